#include "tools/rus-eng/transfer_ru_en.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "tools/rus-eng/sentences.h"
#include "tools/rus-eng/stream.h"
#include "tools/rus-eng/translit.h"
#include "tools/rus-eng/utf8.h"

namespace tolmaro::ruseng {
namespace {

struct Word {
  std::string blank;    // the blank before the word
  std::string lemma;    // the Russian lemma in lower case (escaped; homonym marks dropped)
  std::string surface;  // the word as written when the stream has it, else the lemma as written
  std::vector<std::string> st;  // Russian tags
  std::string en;               // English lemma (escaped), empty when the dictionary has none
  std::vector<std::string> et;  // English tags
  bool unknown = false;         // the analysis did not know it
  bool capital = false;         // written with a capital letter
  bool name = false;            // a name: `out` is its English, in Latin letters
  // What the rules make of it.
  std::vector<std::string> before;  // plain English words before it
  std::string out;                  // "^lemma<tags>$" or plain (escaped) text; empty: nothing
  std::vector<std::string> after;
  bool done = false;  // taken by a rule; the later rules leave it alone
  bool subject = false;
  bool indefinite = false;  // a noun that takes "a" rather than "the"
  bool no_article = false;
  bool joined = false;  // a comma or conjunction that is no clause boundary (ни ..., ни ...)
};

bool Has(const std::vector<std::string>& tags, std::string_view tag) {
  return std::find(tags.begin(), tags.end(), tag) != tags.end();
}
bool Has(const Word& w, std::string_view tag) {
  return Has(w.st, tag);
}
std::string Pos(const Word& w) {
  return w.st.empty() ? std::string() : w.st[0];
}

bool IsPunct(const Word& w) {
  static const char* kPunct[] = {"sent",  "cm",   "lpar", "rpar",    "lquot",
                                 "rquot", "guio", "apos", "percent", "punct"};
  const std::string pos = Pos(w);
  for (const char* p : kPunct) {
    if (pos == p) return true;
  }
  return false;
}
bool IsNoun(const Word& w) {
  return Pos(w) == "n" || Pos(w) == "np";
}
bool IsPers(const Word& w) {
  return Pos(w) == "prn" && Has(w, "pers");
}
bool IsVerb(const Word& w) {
  const std::string pos = Pos(w);
  return pos == "vblex" || pos == "vbser" || pos == "vbmod" || pos == "vbhaver";
}
bool IsFinite(const Word& w) {
  return IsVerb(w) && (Has(w, "pres") || Has(w, "past") || Has(w, "fut") || Has(w, "imp"));
}
bool IsNom(const Word& w) {
  return Has(w, "nom");
}
// весь, этот and the like when the analysis calls them pronouns.
bool IsDeterminerPronoun(const Word& w) {
  return Pos(w) == "prn" && (Has(w, "def") || Has(w, "dem") || Has(w, "pos")) && !Has(w, "pers");
}
bool IsEnglishProper(const Word& w) {
  return !w.en.empty() && !w.et.empty() && w.et[0] == "np";
}
// An English lemma that starts with a capital (English, Monday): a language or a day.
bool EnglishCapitalised(const Word& w) {
  return !w.en.empty() && w.en[0] >= 'A' && w.en[0] <= 'Z';
}

// A unit for the generator. An English lemma of several words ("get_up", "ice_cream") has its
// verb (the first word) or its noun (the last word) inflected and the others as plain text.
std::string Unit(const std::string& lemma, std::initializer_list<const char*> tags) {
  std::string tag_text;
  for (const char* t : tags) tag_text += std::string("<") + t + ">";
  const bool noun = tags.size() > 0 && std::string_view(*tags.begin()) == "n";
  const auto split = noun ? lemma.rfind('_') : lemma.find('_');
  if (split == std::string::npos) return "^" + lemma + tag_text + "$";
  std::string head = lemma.substr(0, split);
  std::string rest = lemma.substr(split + 1);
  std::replace(head.begin(), head.end(), '_', ' ');
  std::replace(rest.begin(), rest.end(), '_', ' ');
  return noun ? head + " ^" + rest + tag_text + "$" : "^" + head + tag_text + "$ " + rest;
}

// Personal pronouns: person 1-3, plural, gender (m, f, nt) for the third person singular.
enum class PronCase { kSubject, kObject, kPossessive, kReflexive };
std::string Pronoun(int person, bool plural, std::string_view gender, PronCase c) {
  static const std::array<const char*, 4> kI = {"I", "me", "my", "myself"};
  static const std::array<const char*, 4> kWe = {"we", "us", "our", "ourselves"};
  static const std::array<const char*, 4> kYou = {"you", "you", "your", "yourself"};
  static const std::array<const char*, 4> kYouAll = {"you", "you", "your", "yourselves"};
  static const std::array<const char*, 4> kHe = {"he", "him", "his", "himself"};
  static const std::array<const char*, 4> kShe = {"she", "her", "her", "herself"};
  static const std::array<const char*, 4> kIt = {"it", "it", "its", "itself"};
  static const std::array<const char*, 4> kThey = {"they", "them", "their", "themselves"};
  const auto* row = &kThey;
  if (person == 1) {
    row = plural ? &kWe : &kI;
  } else if (person == 2) {
    row = plural ? &kYouAll : &kYou;
  } else if (!plural) {
    row = gender == "f" ? &kShe : gender == "nt" ? &kIt : &kHe;
  }
  return (*row)[static_cast<std::size_t>(c)];
}
int Person(const Word& w) {
  return Has(w, "p1") ? 1 : Has(w, "p2") ? 2 : Has(w, "p3") ? 3 : 0;
}
std::string Gender(const Word& w) {
  return Has(w, "f") ? "f" : Has(w, "nt") ? "nt" : Has(w, "m") ? "m" : "";
}
std::string PronounOf(const Word& w, PronCase c) {
  return Pronoun(Person(w) == 0 ? 3 : Person(w), Has(w, "pl"), Gender(w), c);
}

std::string Plain(const std::string& escaped_lemma) {
  // Homonym marks of the Russian dictionaries (¹ ² ³) are not part of the word.
  std::string out = escaped_lemma;
  for (const char* mark : {"¹", "²", "³", "⁴"}) {
    for (auto at = out.find(mark); at != std::string::npos; at = out.find(mark)) {
      out.erase(at, std::strlen(mark));
    }
  }
  return out;
}

// The English of a word that does not inflect (or whose form the rules do not change): a word
// the dictionary lacks as it was written.
std::string PlainEnglish(const Word& w) {
  if (w.unknown || w.en.empty()) return w.surface;
  std::string en = w.en;
  std::replace(en.begin(), en.end(), '_', ' ');
  return en;
}

struct Subject {
  int person = 3;
  bool plural = false;
  bool found = false;
  int index = -1;  // the word, when there is one; -2: a pronoun put back
  int start = -1;  // where its noun phrase begins
  std::string gender;
};

bool ThirdSingular(const Subject& s) {
  return s.person == 3 && !s.plural;
}

std::string Be(const Subject& s, bool past) {
  if (past) return (s.plural || s.person == 2) ? "were" : "was";
  if (s.person == 1 && !s.plural) return "am";
  return ThirdSingular(s) ? "is" : "are";
}

std::string CaseOf(const Word& w) {
  for (const char* c : {"nom", "gen", "dat", "acc", "ins", "prp", "loc"}) {
    if (Has(w, c)) return c;
  }
  return "";
}

// The [superblanks] of a blank (formatting and request markers), without its plain spaces.
std::string Superblanks(const std::string& blank) {
  std::string out;
  for (std::size_t k = 0; k < blank.size(); ++k) {
    if (blank[k] == '\\') {
      ++k;
      continue;
    }
    if (blank[k] != '[') continue;
    std::size_t close = k + 1;
    while (close < blank.size() && blank[close] != ']') close += blank[close] == '\\' ? 2 : 1;
    out += blank.substr(k, close - k + 1);
    k = close;
  }
  return out;
}

std::string WithoutSuperblanks(const std::string& blank) {
  std::string out;
  for (std::size_t k = 0; k < blank.size(); ++k) {
    if (blank[k] == '\\' && k + 1 < blank.size()) {
      out += blank.substr(k, 2);
      ++k;
    } else if (blank[k] == '[') {
      while (k < blank.size() && blank[k] != ']') k += blank[k] == '\\' ? 2 : 1;
    } else {
      out.push_back(blank[k]);
    }
  }
  return out;
}

// The first letter of a generator unit ("^lemma<...>$") or of plain text in upper case.
void Capitalise(std::string& text) {
  if (!text.empty() && text[0] == '^') {
    text = "^" + utf8::WithFirstUpper(std::string_view(text).substr(1));
  } else {
    text = utf8::WithFirstUpper(text);
  }
}

// ---- The state of a clause -----------------------------------------------------------------

// A clause: the words between two boundaries (a comma, a conjunction, the sentence's end), and
// what the clause rules found in it so far.
struct Clause {
  int b = 0;  // its words are [b, e)
  int e = 0;
  bool first = false;     // the sentence's first clause that says something: a question inverts it
  int verb = -1;          // its finite verb, not yet taken by a rule
  Subject subject;        // its subject (found, or put back)
  bool wh_first = false;  // it opens with a question word
  bool conditional = false;  // бы: would
  bool reported = false;     // what was said or thought: the clause after "said that"
  bool negated = false;      // не before its verb, said once in English
};

// What one clause leaves for the next: its subject, and whether its verb said or thought
// something in the past (the next clause's tense shifts: "she said that she would come").
struct PreviousClause {
  bool valid = false;
  Subject subject;
  std::string subject_pronoun;  // the subject as a pronoun ("she")
  bool says = false;
  bool past = false;
};

class Sentence;
using SentenceRule = void (Sentence::*)();
using ClauseRule = bool (Sentence::*)(Clause&);  // true: the clause is done

// ---- A sentence and its rules --------------------------------------------------------------

class Sentence {
 public:
  Sentence(std::vector<Word>& words, const RuEnKnowledge& k) : w_(words), k_(k) {}

  void Translate();

  // The rules, each a pattern and its action; the tables below apply them in order.
  void Question();
  void Names();
  void FirstEnglish();
  void Formulas();
  void DroppedParticles();
  void QuestionWordPreposition();
  void Whether();
  void Seems();
  void Such();
  void Greetings();
  void VeryMuch();
  void MannerAdverbs();
  void AsA();
  void WantSomeoneTo();
  void DativeObjects();
  void ThankYou();
  void IndefinitePronouns();
  void Superlatives();
  void NeitherNor();
  void WeWith();
  void Cost();
  void SubordinateCommas();
  void Clauses();
  void PoLanguage();
  void MoreLess();
  void LastNext();
  void OClock();
  void LanguageNoun();
  void Genitives();
  void Prepositions();
  void Articles();

  bool Have(Clause& c);
  bool Experiencer(Clause& c);
  bool Age(Clause& c);
  bool TimeTo(Clause& c);
  bool NothingTo(Clause& c);
  bool ThereIs(Clause& c);
  bool ThereIsNo(Clause& c);
  bool ThereAreMany(Clause& c);
  bool HereIs(Clause& c);
  bool HowAreYou(Clause& c);
  bool NameIs(Clause& c);
  bool Farewell(Clause& c);
  bool LetUs(Clause& c);
  bool FindVerbAndSubject(Clause& c);
  bool Weather(Clause& c);
  bool Continuous(Clause& c);
  bool Possessive(Clause& c);
  bool Reflexives(Clause& c);
  bool Conditional(Clause& c);
  bool Must(Clause& c);
  bool Impersonal(Clause& c);
  bool Copula(Clause& c);
  bool Verb(Clause& c);

 private:
  Word& W(int i) { return w_[static_cast<std::size_t>(i)]; }
  const Word& W(int i) const { return w_[static_cast<std::size_t>(i)]; }
  int Size() const { return static_cast<int>(w_.size()); }
  bool In(const Word& w, std::string_view list) const { return k_.lists.Has(list, w.lemma); }
  static bool IsBoundary(const Word& w);
  int NounPhraseStart(int head, int begin) const;
  bool IsNameWord(const Word& w, bool first_word) const;
  void ObjectPronouns(const Clause& c);
  void Home(const Clause& c);
  void ToBeforeInfinitive(int from, int e, bool to);
  bool Negated(const Clause& c, int at) const;
  void DropNegation(const Clause& c, int at);
  std::string SubjectPronoun(const Clause& c) const;
  std::string VerbLemma(int i) const;

  std::vector<Word>& w_;
  const RuEnKnowledge& k_;
  bool question_ = false;
  PreviousClause previous_;
};

// The sentence's rules in the order they apply.
constexpr struct {
  const char* name;
  SentenceRule apply;
} kSentenceRules[] = {
    {"a question mark makes a question", &Sentence::Question},
    {"names in Latin letters", &Sentence::Names},
    {"every word's English alone", &Sentence::FirstEnglish},
    {"до свидания, не за что: a formula of several words (core.tsv)", &Sentence::Formulas},
    {"же, ведь: dropped", &Sentence::DroppedParticles},
    {"откуда: where ... from", &Sentence::QuestionWordPreposition},
    {"придёт ли он: if he will come", &Sentence::Whether},
    {"похоже, ...: it looks like", &Sentence::Seems},
    {"такой: such a, so", &Sentence::Such},
    {"доброе утро: good morning", &Sentence::Greetings},
    {"работать врачом, стать врачом: work as a doctor, become a doctor", &Sentence::AsA},
    {"что-нибудь: something, anything", &Sentence::IndefinitePronouns},
    {"самый + adjective: the most", &Sentence::Superlatives},
    {"ни ... ни: neither ... nor", &Sentence::NeitherNor},
    {"мы с другом: my friend and I", &Sentence::WeWith},
    {"сколько стоит: cost", &Sentence::Cost},
    {"no comma before that, who, which", &Sentence::SubordinateCommas},
    {"хочу, чтобы ты пришёл: I want you to come", &Sentence::WantSomeoneTo},
    {"пишу письма друзьям: to before a dative noun after a verb", &Sentence::DativeObjects},
    {"спасибо большое: thank you very much", &Sentence::ThankYou},
    {"clause by clause (kClauseRules)", &Sentence::Clauses},
    {"очень before a verb: very much after it", &Sentence::VeryMuch},
    {"хорошо говорит: speaks well (the adverb of manner after the verb)", &Sentence::MannerAdverbs},
    {"по-немецки: German", &Sentence::PoLanguage},
    {"больше, меньше: more, less", &Sentence::MoreLess},
    {"на прошлой неделе: last week", &Sentence::LastNext},
    {"в восемь часов: at eight o'clock, in 1990", &Sentence::OClock},
    {"английский язык: English", &Sentence::LanguageNoun},
    {"of before a genitive: Andrei's before a name", &Sentence::Genitives},
    {"prepositions by case", &Sentence::Prepositions},
    {"the, a", &Sentence::Articles},
};

// A clause's rules in the order they apply; the first that returns true ends the clause.
constexpr struct {
  const char* name;
  ClauseRule apply;
} kClauseRules[] = {
    {"у меня есть / нет / был: have", &Sentence::Have},
    {"мне нравится, нужно, придётся, можно, нельзя: like, need, will have to, can, can't",
     &Sentence::Experiencer},
    {"мне пять лет: I am five years old", &Sentence::Age},
    {"мне пора, пора спать: I have to go, it is time to sleep", &Sentence::TimeTo},
    {"мне нечего сказать: I have nothing to say", &Sentence::NothingTo},
    {"есть alone: there is", &Sentence::ThereIs},
    {"нет + genitive: there is no", &Sentence::ThereIsNo},
    {"много людей, no subject: there are a lot of people", &Sentence::ThereAreMany},
    {"вот: here is", &Sentence::HereIs},
    {"как дела: how are you", &Sentence::HowAreYou},
    {"меня зовут Анна: my name is Anna", &Sentence::NameIs},
    {"пока, до завтра: bye, see you tomorrow", &Sentence::Farewell},
    {"давай, пойдём: let's", &Sentence::LetUs},
    {"the finite verb and the subject", &Sentence::FindVerbAndSubject},
    {"идёт дождь: it is raining", &Sentence::Weather},
    {"сейчас читаю, куда идёшь: the present continuous", &Sentence::Continuous},
    {"свой: the subject's possessive", &Sentence::Possessive},
    {"себя, сам: myself", &Sentence::Reflexives},
    {"бы + past: would", &Sentence::Conditional},
    {"должен + infinitive: must, had to", &Sentence::Must},
    {"холодно: it is cold", &Sentence::Impersonal},
    {"no verb: the copula", &Sentence::Copula},
    {"the verb: tense, agreement, do-support, will, would", &Sentence::Verb},
};

void Sentence::Translate() {
  for (const auto& rule : kSentenceRules) (this->*rule.apply)();
}

bool Sentence::IsBoundary(const Word& w) {
  if (w.joined) return false;
  const std::string pos = Pos(w);
  return pos == "sent" || pos == "cm" || pos == "cnjcoo" || pos == "cnjsub" || pos == "lpar" ||
         pos == "rpar";
}

void Sentence::Question() {
  for (const auto& w : w_) {
    if (Pos(w) == "sent" && Plain(w.lemma) == "?") question_ = true;
  }
}

// A name: what the analyser calls one, a capitalised noun or unknown word inside the sentence,
// or a first word that is one of core.tsv's names. Any other word the dictionary lacks, the first
// word of a sentence too, passes through as it was written.
bool Sentence::IsNameWord(const Word& w, bool first_word) const {
  if (Pos(w) == "np") return true;
  if (!w.capital) return false;
  if (w.unknown) return !first_word;
  if (Pos(w) != "n") return false;
  return k_.names.count(w.lemma) > 0 || !first_word;
}

void Sentence::Names() {
  bool first_word = true;
  for (auto& w : w_) {
    if (IsPunct(w)) continue;
    const bool first = first_word;
    first_word = false;
    if (!IsNameWord(w, first)) continue;
    w.name = true;
    const auto listed = k_.names.find(w.lemma);
    if (listed != k_.names.end()) {
      w.out = listed->second;
    } else if (IsEnglishProper(w)) {
      w.out = w.en;
      std::replace(w.out.begin(), w.out.end(), '_', ' ');
    } else {
      // The lemma (Бостоне: Бостон) unless the analysis did not know the word.
      w.out = CyrillicToLatin(utf8::WithFirstUpper(w.unknown ? w.surface : w.lemma));
    }
    w.no_article = true;
    if (Pos(w).empty()) w.st = {"np"};  // unknown: a name all the same
  }
}

// Every word's English as it stands alone.
void Sentence::FirstEnglish() {
  for (auto& w : w_) {
    if (w.name) continue;
    const std::string pos = Pos(w);
    if (w.unknown) {
      w.out = w.surface;
    } else if (IsPers(w)) {
      w.out = PronounOf(w, IsNom(w) ? PronCase::kSubject : PronCase::kObject);
    } else if (pos == "n" && !w.en.empty() && !w.et.empty() && w.et[0] == "n") {
      // деньги: money (a mass noun has no plural in English).
      w.out = Unit(w.en, {"n", Has(w, "pl") && !In(w, "MASS_RU") ? "pl" : "sg"});
      // утром, летом ...: the instrumental of a time of day or year is "when".
      if (Has(w, "ins") && Has(w, "sg") && In(w, "TIME_OF_DAY_RU")) {
        w.out = (In(w, "SEASON_RU") ? "in " : In(w, "TIME_AT_RU") ? "at " : "in the ") + w.en;
        w.done = true;
      }
    } else if (pos == "det" && Has(w, "dem") && Has(w, "pl") && In(w, "THIS_RU")) {
      w.out = "these";
    } else if (pos == "det" && Has(w, "dem") && Has(w, "pl") && In(w, "THAT_RU")) {
      w.out = "those";
    } else if (pos == "adj" && !w.en.empty()) {
      const bool sint = w.et.size() > 1 && w.et[1] == "sint";
      if (Has(w, "comp")) {
        w.out = sint ? Unit(w.en, {"adj", "sint", "comp"}) : "more " + w.en;
      } else if (Has(w, "sup")) {
        w.out = sint ? Unit(w.en, {"adj", "sint", "sup"}) : "most " + w.en;
      } else {
        w.out = PlainEnglish(w);
      }
    } else if (IsVerb(w) && !w.en.empty() && w.et.size() > 0 && w.et[0] == "vblex") {
      w.out = Unit(VerbLemma(static_cast<int>(&w - w_.data())), {"vblex", "inf"});
    } else {
      w.out = PlainEnglish(w);
    }
  }
}

// A formula of core.tsv (до свидания, не за что, вообще-то): its words as written, one after
// the other, give its English on the first word; the others say nothing. The longest wins.
void Sentence::Formulas() {
  for (int i = 0; i < Size(); ++i) {
    std::size_t best = 0;
    const std::string* english = nullptr;
    for (const auto& [words, en] : k_.formulas) {
      if (words.size() <= best || i + static_cast<int>(words.size()) > Size()) continue;
      bool match = true;
      for (std::size_t k = 0; k < words.size() && match; ++k) {
        match = utf8::Lower(W(i + static_cast<int>(k)).surface) == words[k];
      }
      if (match) {
        best = words.size();
        english = &en;
      }
    }
    if (english == nullptr) continue;
    const int last = i + static_cast<int>(best) - 1;
    // A dropped word hands its blank to the next: theirs is the blank after the formula.
    const std::string after = last + 1 < Size() ? W(last + 1).blank : std::string();
    for (int k = i; k <= last; ++k) {
      Word& x = W(k);
      x.out = k == i ? *english : "";
      if (k > i) x.blank = after;
      x.st = {"adv"};  // no noun, verb or preposition for the later rules, nor a list member
      x.lemma.clear();
      x.done = true;
      x.name = false;
    }
    i += static_cast<int>(best) - 1;
  }
}

// же, ведь: emphasis English does not say with a word.
void Sentence::DroppedParticles() {
  for (auto& w : w_) {
    if (!In(w, "DROPPED_RU") || w.done) continue;
    w.out.clear();
    w.done = true;
  }
}

// ли after the verb of a clause: in a clause after a comma "if" before it (не знаю, придёт ли он:
// I don't know if he will come); in a question it only marks the question (знаешь ли ты).
void Sentence::Whether() {
  for (int i = 1; i < Size(); ++i) {
    Word& li = W(i);
    if (!In(li, "WHETHER_RU") || li.done) continue;
    li.out.clear();
    li.done = true;
    Word& verb = W(i - 1);
    if (IsVerb(verb) && i >= 2 && Pos(W(i - 2)) == "cm") {
      W(i - 2).out.clear();  // no comma before "if"
      verb.before.push_back("if");
    }
  }
}

// A question word whose English ends in a preposition (откуда: where_from): the preposition at
// the clause's end (where are you from).
void Sentence::QuestionWordPreposition() {
  for (int i = 0; i < Size(); ++i) {
    Word& wh = W(i);
    const auto tail = wh.en.rfind('_');
    if (!Has(wh, "itg") || wh.done || tail == std::string::npos) continue;
    const std::string particle = wh.en.substr(tail + 1);
    if (std::none_of(k_.prepositions.begin(), k_.prepositions.end(),
                     [&](const auto& row) { return row.second == particle; })) {
      continue;
    }
    int last = i;
    while (last + 1 < Size() && !IsBoundary(W(last + 1))) ++last;
    if (last == i) continue;
    wh.out = wh.en.substr(0, tail);
    std::replace(wh.out.begin(), wh.out.end(), '_', ' ');
    W(last).after.push_back(particle);
  }
}

// похоже, кажется at the head of a clause, a comma after it: "it looks like", no comma.
void Sentence::Seems() {
  for (int i = 0; i + 1 < Size(); ++i) {
    Word& x = W(i);
    if (!In(x, "SEEMS_RU") || Pos(W(i + 1)) != "cm" || x.done) continue;
    if (i > 0 && !IsBoundary(W(i - 1))) continue;
    x.out = "it looks like";
    x.done = true;
    W(i + 1).out.clear();
  }
}

// an "a" after the word at k (an before a vowel).
std::string IndefiniteArticle(const std::string& next) {
  const std::size_t at = !next.empty() && next[0] == '^' ? 1 : 0;
  return (at < next.size() && std::strchr("aeiouAEIOU", next[at]) != nullptr) ? "an" : "a";
}

// такой before a singular noun (with its adjectives): such a; before an adjective alone: so.
void Sentence::Such() {
  for (int i = 0; i + 1 < Size(); ++i) {
    Word& x = W(i);
    if (!In(x, "SUCH_RU") || x.done) continue;
    int k = i + 1;
    while (k < Size() && Pos(W(k)) == "adj") ++k;
    if (k < Size() && IsNoun(W(k))) {
      x.out = Has(W(k), "pl") || In(W(k), "MASS_RU") ? "such"
                                                     : "such " + IndefiniteArticle(W(i + 1).out);
    } else if (k > i + 1) {
      x.out = "so";
    } else {
      continue;
    }
    x.done = true;
  }
}

// доброе утро, спокойной ночи: good morning, good night (no article).
void Sentence::Greetings() {
  for (int i = 0; i + 1 < Size(); ++i) {
    Word& adj = W(i);
    Word& n = W(i + 1);
    if (!In(adj, "GREETING_RU") || !In(n, "TIME_OF_DAY_RU") || !IsNoun(n)) continue;
    adj.out = "good";
    adj.done = true;
    n.out = n.en.empty() ? n.out : n.en;
    n.no_article = true;
    n.done = true;
  }
}

// очень right before a verb: "very much" after the verb (мне очень понравилось: I liked it very
// much).
void Sentence::VeryMuch() {
  for (int i = 0; i + 1 < Size(); ++i) {
    Word& very = W(i);
    Word& v = W(i + 1);
    if (!In(very, "VERY_RU") || very.done || !IsVerb(v)) continue;
    very.out.clear();
    very.done = true;
    int last = i + 1;  // after the verb's object: the clause's last word
    while (last + 1 < Size() && !IsBoundary(W(last + 1))) ++last;
    W(last).after.push_back("very much");
  }
}

// An adverb of manner before its verb goes after the verb and its object (он хорошо говорит
// по-английски: he speaks English well).
void Sentence::MannerAdverbs() {
  for (int i = 0; i + 1 < Size(); ++i) {
    Word& adverb = W(i);
    if (!In(adverb, "MANNER_RU") || adverb.done || Pos(adverb) != "adv" || !IsVerb(W(i + 1))) {
      continue;
    }
    int last = i + 1;
    while (last + 1 < Size() && !IsBoundary(W(last + 1))) ++last;
    W(last).after.push_back(adverb.out);
    adverb.out.clear();
    adverb.done = true;
  }
}

// хочу, чтобы ты пришёл: I want you to come (the subject of чтобы as the object, its verb an
// infinitive with to).
void Sentence::WantSomeoneTo() {
  for (int i = 1; i + 2 < Size(); ++i) {
    if (Pos(W(i)) != "cm" || !In(W(i + 1), "SO_THAT_RU")) continue;
    bool want = false;
    for (int k = i - 1; k >= 0 && !IsBoundary(W(k)); --k) want = want || In(W(k), "WANT_RU");
    if (!want) continue;
    int who = -1;
    int verb = -1;
    for (int k = i + 2; k < Size() && !IsBoundary(W(k)); ++k) {
      if (who < 0 && IsPers(W(k)) && IsNom(W(k))) who = k;
      if (verb < 0 && IsFinite(W(k)) && !W(k).en.empty()) verb = k;
    }
    if (who < 0 || verb < 0) continue;
    W(i).out.clear();
    W(i + 1).out.clear();
    W(i + 1).done = true;
    W(who).out = PronounOf(W(who), PronCase::kObject);
    W(who).done = true;
    W(verb).out = Unit(VerbLemma(verb), {"vblex", "inf"});
    W(verb).before.push_back(In(W(verb - 1), "NEGATION_RU") ? "not to" : "to");
    W(verb).done = true;
    if (In(W(verb - 1), "NEGATION_RU")) {
      W(verb - 1).out.clear();
      W(verb - 1).done = true;
    }
  }
}

// A noun in the dative after a verb whose object is not a dative one (DATIVE_VERB_RU: помогать
// другу, help a friend): "to" before its noun phrase (пишу письма друзьям: write letters to
// friends).
void Sentence::DativeObjects() {
  for (int i = 1; i < Size(); ++i) {
    Word& n = W(i);
    // чаю, сахару: the partitive of a mass noun, no person.
    if (Pos(n) != "n" || !Has(n, "dat") || n.done || In(n, "MASS_RU")) continue;
    int start = i;
    while (start > 0 && (Pos(W(start - 1)) == "adj" || Pos(W(start - 1)) == "det")) --start;
    if (start > 0 && Pos(W(start - 1)) == "pr") continue;
    int verb = -1;
    for (int k = start - 1; k >= 0 && !IsBoundary(W(k)); --k) {
      if (IsVerb(W(k))) verb = k;
    }
    if (verb < 0 || In(W(verb), "DATIVE_VERB_RU") || In(W(verb), "LIKE_RU") ||
        In(W(verb), "HAVE_TO_RU") || In(W(verb), "SEEMS_TO_RU")) {
      continue;
    }
    W(start).before.insert(W(start).before.begin(), "to");
  }
}

// спасибо большое, большое спасибо: thank you very much.
void Sentence::ThankYou() {
  for (int i = 0; i + 1 < Size(); ++i) {
    Word& a = W(i);
    Word& b = W(i + 1);
    Word* thanks = In(a, "THANKS_RU") ? &a : In(b, "THANKS_RU") ? &b : nullptr;
    Word* big = In(a, "MORE_RU") ? &a : In(b, "MORE_RU") ? &b : nullptr;
    if (thanks == nullptr || big == nullptr || thanks == big) continue;
    a.out = "thank you very much";
    b.out.clear();
    a.done = b.done = true;
  }
}

// An instrumental noun after работать (as a doctor) or after стать (became a doctor).
void Sentence::AsA() {
  for (int i = 0; i + 1 < Size(); ++i) {
    const Word& v = W(i);
    const bool as = In(v, "AS_VERB_RU");
    if (!as && !In(v, "BECOME_RU")) continue;
    int k = i + 1;
    while (k < Size() && Pos(W(k)) == "adj") ++k;
    if (k >= Size() || !IsNoun(W(k)) || !Has(W(k), "ins") || W(k).name) continue;
    W(k).indefinite = true;
    if (as) W(i + 1).before.insert(W(i + 1).before.begin(), "as");
  }
}

// что-нибудь, кто-нибудь, где-нибудь (the dictionary's anything, anyone, anywhere): some- outside
// questions and negations; a thing or a place after the verb that follows (ты что-нибудь видел:
// did you see anything), a subject where it stands.
void Sentence::IndefinitePronouns() {
  bool negated = false;
  for (const auto& w : w_) negated = negated || In(w, "NEGATION_RU");
  for (int i = 0; i < Size(); ++i) {
    Word& x = W(i);
    if (!In(x, "INDEFINITE_RU") || x.en.empty() || x.done) continue;
    std::string en = PlainEnglish(x);
    if (!question_ && !negated && en.rfind("any", 0) == 0) en = "some" + en.substr(3);
    x.out = en;
    x.done = true;
    // The subject, unless a nominative pronoun or noun of its clause is (ты что-нибудь видел).
    bool other_subject = false;
    for (int k = i - 1; k >= 0 && !IsBoundary(W(k)); --k) {
      other_subject = other_subject || ((IsPers(W(k)) || IsNoun(W(k))) && IsNom(W(k)));
    }
    if (IsNom(x) && !other_subject) continue;
    for (int k = i + 1; k < Size() && !IsBoundary(W(k)); ++k) {
      if (IsVerb(W(k))) {
        W(k).after.push_back(x.out);
        x.out.clear();
        break;
      }
    }
  }
}

// самый большой: the biggest (the article stays: the noun after it has none of its own).
void Sentence::Superlatives() {
  for (int i = 0; i + 1 < Size(); ++i) {
    Word& most = W(i);
    Word& adj = W(i + 1);
    if (!In(most, "SUPERLATIVE_RU") || Pos(adj) != "adj" || adj.en.empty()) continue;
    const bool sint = adj.et.size() > 1 && adj.et[1] == "sint";
    adj.out = sint ? Unit(adj.en, {"adj", "sint", "sup"}) : "most " + adj.en;
    most.out.clear();
    most.st = {"adj"};  // the noun phrase goes on through it: "the" before it
  }
}

// ни ... ни: neither ... nor (either ... or after a negated verb); the comma between goes.
void Sentence::NeitherNor() {
  std::vector<int> at;
  for (int i = 0; i < Size(); ++i) {
    if (In(W(i), "NEITHER_RU")) at.push_back(i);
  }
  if (at.size() < 2) return;
  // не люблю ни чай, ни кофе: don't like either ... or; ни он, ни она не знают: neither ... nor,
  // and the verb's negation goes (the Verb rule: NEITHER_RU before the verb).
  bool verb_negated = false;
  for (int i = 0; i < at[0]; ++i) verb_negated = verb_negated || In(W(i), "NEGATION_RU");
  for (std::size_t n = 0; n < at.size(); ++n) {
    Word& ni = W(at[n]);
    ni.out = n == 0 ? (verb_negated ? "either" : "neither") : (verb_negated ? "or" : "nor");
    ni.done = true;
    ni.joined = true;
    if (n > 0 && at[n] > 0 && Pos(W(at[n] - 1)) == "cm") {
      W(at[n] - 1).out.clear();
      W(at[n] - 1).joined = true;
    }
  }
}

// мы с другом, мы с Анной (we, with the one in the instrumental): "my friend and I", "Anna and
// I"; a common noun with no determiner of its own takes "my". The subject stays мы (plural).
void Sentence::WeWith() {
  for (int i = 0; i + 2 < Size(); ++i) {
    Word& we = W(i);
    Word& with = W(i + 1);
    if (!IsPers(we) || !IsNom(we) || Person(we) != 1 || !Has(we, "pl") || we.done ||
        Pos(with) != "pr" || !In(with, "WITH_RU")) {
      continue;
    }
    int head = i + 2;
    while (head < Size() && (Pos(W(head)) == "adj" || Pos(W(head)) == "det")) ++head;
    if (head >= Size() || !(IsNoun(W(head)) || W(head).name) || !Has(W(head), "ins")) continue;
    Word& who = W(head);
    const bool determined = head > i + 2 && Pos(W(i + 2)) == "det";
    if (!who.name && !determined) W(i + 2).before.insert(W(i + 2).before.begin(), "my");
    who.no_article = true;
    who.after.push_back("and I");
    we.out.clear();  // still the clause's subject (plural, first person)
    with.out.clear();
    with.done = true;
  }
}

// стоит with a price in its clause (сколько, a number, дорого): the analysis may have taken it for
// стоять (stands); it is стоить, "cost".
void Sentence::Cost() {
  for (int i = 0; i < Size(); ++i) {
    Word& v = W(i);
    if (!In(v, "COST_RU") || !IsVerb(v) || v.done) continue;
    int b = i;
    while (b > 0 && !IsBoundary(W(b - 1))) --b;
    bool price = false;
    for (int k = b; k < Size() && (k == i || !IsBoundary(W(k))); ++k) {
      price =
          price || In(W(k), "HOW_MANY_RU") || In(W(k), "PRICE_RU") || (k > i && Pos(W(k)) == "num");
    }
    if (!price) continue;
    v.en = "cost";
    v.out = Unit(v.en, {"vblex", "inf"});
  }
}

// "She said, that ..." and "the man, who ...": English has no comma before a clause of what is
// said or known, nor before "who", "which" that tell which one.
void Sentence::SubordinateCommas() {
  for (int i = 1; i + 1 < Size(); ++i) {
    Word& comma = W(i);
    const Word& next = W(i + 1);
    if (Pos(comma) != "cm") continue;
    if (In(next, "RELATIVE_RU")) {
      comma.out.clear();
      const Word& before = W(i - 1);
      Word& rel = W(i + 1);
      rel.out = IsNoun(before) && (Has(before, "aa") || before.name) ? "who" : "which";
      if (!IsNom(rel)) rel.out = Has(before, "aa") || before.name ? "whom" : "which";
      rel.done = true;
      continue;
    }
    if (!(Pos(next) == "cnjsub" || Has(next, "itg"))) continue;
    bool says = false;
    for (int k = i - 1; k >= 0 && !IsBoundary(W(k)); --k) says = says || In(W(k), "SAYING_RU");
    if (says) comma.out.clear();
    // не знаю, что делать: what to do (что before an infinitive is the pronoun).
    if (says && Pos(next) == "cnjsub" && i + 2 < Size() && IsVerb(W(i + 2)) &&
        Has(W(i + 2), "inf") && In(next, "WHAT_RU")) {
      W(i + 1).out = "what";
      W(i + 1).done = true;
    }
  }
}

void Sentence::Clauses() {
  std::vector<Clause> clauses;
  std::size_t begin = 0;
  for (std::size_t i = 0; i <= w_.size(); ++i) {
    if (i < w_.size() && !IsBoundary(w_[i])) continue;
    if (i > begin) {
      Clause c;
      c.b = static_cast<int>(begin);
      c.e = static_cast<int>(i);
      clauses.push_back(c);
    }
    begin = i + 1;
  }
  if (clauses.empty()) return;
  // A question inverts its first clause that says something (a verb, or a subject and another
  // word), not a greeting or a name called before it (Привет, Анна, ты дома?); else its first.
  const auto says_something = [&](const Clause& c) {
    bool subject = false;
    bool verb = false;
    for (int i = c.b; i < c.e; ++i) {
      verb = verb || (IsFinite(W(i)) && !Has(W(i), "imp"));
      subject = subject || (IsNom(W(i)) && (IsNoun(W(i)) || Pos(W(i)) == "prn"));
    }
    return verb || (subject && c.e - c.b > 1);
  };
  const auto asked = std::find_if(clauses.begin(), clauses.end(), says_something);
  (asked == clauses.end() ? clauses.front() : *asked).first = true;
  for (Clause& c : clauses) {
    // The clause after "she said that" (что after a verb of saying, the comma gone).
    if (c.b > 0 && Pos(W(c.b - 1)) == "cnjsub" && previous_.valid && previous_.says) {
      c.reported = true;
    }
    for (const auto& rule : kClauseRules) {
      if ((this->*rule.apply)(c)) break;
    }
    previous_.valid = true;
    previous_.subject = c.subject;
    previous_.subject_pronoun = SubjectPronoun(c);
    previous_.says = c.verb >= 0 && In(W(c.verb), "SAYING_RU");
    previous_.past = c.verb >= 0 && Has(W(c.verb), "past");
  }
}

// A verb's English lemma; "wait", not "wait_for", with nothing after it in its clause (я буду
// ждать: I will wait).
std::string Sentence::VerbLemma(int i) const {
  std::string en = W(i).en;
  const auto tail = en.rfind('_');
  if (tail == std::string::npos || (i + 1 < Size() && !IsBoundary(W(i + 1)))) return en;
  // мы тебя ждём: the object pronoun before the verb goes after it (wait for you).
  for (int k = i - 1; k >= 0 && !IsBoundary(W(k)); --k) {
    if (IsPers(W(k)) && !IsNom(W(k)) && (k == 0 || Pos(W(k - 1)) != "pr")) return en;
  }
  const std::string particle = en.substr(tail + 1);
  const bool preposition = std::any_of(k_.prepositions.begin(), k_.prepositions.end(),
                                       [&](const auto& row) { return row.second == particle; });
  if (preposition) en.erase(tail);
  return en;
}

// The clause's subject as an English subject pronoun (the past verb's gender for a name).
std::string Sentence::SubjectPronoun(const Clause& c) const {
  const Subject& s = c.subject;
  if (!s.found) return "";
  if (s.person != 3) return Pronoun(s.person, s.plural, "", PronCase::kSubject);
  std::string gender = s.gender;
  if (gender.empty() && c.verb >= 0) gender = Gender(W(c.verb));
  return Pronoun(3, s.plural, gender.empty() ? "m" : gender, PronCase::kSubject);
}

int Sentence::NounPhraseStart(int head, int begin) const {
  int start = head;
  while (start - 1 >= begin) {
    const Word& p = W(start - 1);
    const std::string pos = Pos(p);
    if (In(p, "HOW_MANY_RU") || p.done || p.subject || Has(p, "short")) break;
    if (pos == "adj" || pos == "det" || pos == "num" || IsDeterminerPronoun(p) ||
        (IsPers(p) && Has(p, "gen") && Person(p) == 3)) {
      --start;
    } else {
      break;
    }
  }
  return start;
}

// "to" (or nothing, after can, must, will) before the first infinitive from `from` on.
void Sentence::ToBeforeInfinitive(int from, int e, bool to) {
  for (int i = from; i < e; ++i) {
    Word& x = W(i);
    if (Pos(x) == "vblex" && Has(x, "inf") && !x.done) {
      if (to) x.before.push_back("to");
      x.done = true;
      return;
    }
  }
}

bool Sentence::Negated(const Clause& c, int at) const {
  return at > c.b && In(W(at - 1), "NEGATION_RU");
}
void Sentence::DropNegation(const Clause& c, int at) {
  if (!Negated(c, at)) return;
  W(at - 1).out.clear();
  W(at - 1).done = true;
}

// ---- The clause rules ----------------------------------------------------------------------

// у меня есть / нет / был: have, don't have, had.
bool Sentence::Have(Clause& c) {
  const int b = c.b;
  const int e = c.e;
  for (int i = b; i + 2 < e; ++i) {
    Word& u = W(i);
    if (Pos(u) != "pr" || !In(u, "OWNER_PREP_RU")) continue;
    // The owner: a pronoun, or a noun with its determiners and adjectives.
    int head = i + 1;
    while (head + 1 < e && (Pos(W(head)) == "det" || Pos(W(head)) == "adj")) ++head;
    if (head + 1 >= e) continue;
    Word& who = W(head);
    if (!(IsPers(who) || IsNoun(who)) || !Has(who, "gen")) continue;
    Word& v = W(head + 1);
    const bool be = Pos(v) == "vbser";
    const bool none = In(v, "NOT_EXIST_RU");
    Subject s{IsPers(who) ? Person(who) : 3, Has(who, "pl"), true, head, i + 1, Gender(who)};
    std::string have;
    bool object_article = true;
    if (In(v, "EXIST_RU") && (Pos(v) == "vblex" || be)) {
      have = ThirdSingular(s) ? "has" : "have";
    } else if (none) {
      have = ThirdSingular(s) ? "doesn't have" : "don't have";
      object_article = false;
    } else if (be && Has(v, "past")) {
      have = "had";
    } else if (be && Has(v, "fut")) {
      have = "will have";
    } else if (In(v, "ACHE_RU") && IsFinite(v)) {
      // у меня болит голова: my head hurts.
      int part = -1;
      for (int k = head + 2; k < e && part < 0; ++k) {
        if (IsNoun(W(k)) && IsNom(W(k))) part = k;
      }
      if (part < 0) continue;
      u.out.clear();
      u.done = true;
      const std::string whose = IsPers(who) ? PronounOf(who, PronCase::kPossessive)
                                            : (who.out.empty() ? who.surface : who.out) + "'s";
      who.out.clear();
      who.done = true;
      W(part).before.insert(W(part).before.begin(), whose);
      W(part).no_article = true;
      W(part).after.push_back(Has(v, "past")                        ? "hurt"
                              : Has(W(part), "pl") || !Has(v, "sg") ? "hurt"
                                                                    : "hurts");
      v.out.clear();
      v.done = true;
      return true;
    } else if ((((Pos(v) == "num" || IsNoun(v) || Pos(v) == "adj") && IsNom(v)) ||
                In(v, "QUANTITY_RU")) &&
               i == b && head == i + 1 && std::none_of(w_.begin() + b, w_.begin() + e, IsFinite)) {
      // у меня два брата: the possession with no verb at all.
      have = ThirdSingular(s) ? "has" : "have";
      v.before.insert(v.before.begin(), have);
      have.clear();
    } else {
      continue;
    }
    u.out.clear();
    u.done = true;
    if (IsPers(who)) {
      who.out = PronounOf(who, PronCase::kSubject);
    } else if (!who.en.empty() && !who.name) {
      who.out = Unit(who.en, {"n", Has(who, "pl") ? "pl" : "sg"});
    }
    who.done = true;
    for (int k = i + 1; k < head; ++k) W(k).done = true;
    who.subject = true;
    c.subject = s;
    if (question_ && c.first && !none) {
      // Do you have ...?
      u.out = be && Has(v, "past") ? "did" : be ? "will" : ThirdSingular(s) ? "does" : "do";
      v.out = "have";
    } else if (!have.empty()) {
      v.out = have;
    }
    if (!have.empty()) v.done = true;
    for (int k = head + 2; k < e; ++k) {
      if (IsNoun(W(k))) {
        W(k).indefinite = object_article;
        W(k).no_article = !object_article;
        break;
      }
    }
    return true;
  }
  return false;
}

// A dative person and a verb or predicative whose English subject it is: мне нравится (I like),
// мне нужно (I need to), мне придётся (I will have to), мне можно (I can), мне нельзя (I can't).
// Without the dative person the predicative says "you".
bool Sentence::Experiencer(Clause& c) {
  int pred = -1;
  for (int i = c.b; i < c.e && pred < 0; ++i) {
    const Word& x = W(i);
    if (x.done) continue;
    if (In(x, "LIKE_RU") || In(x, "NEED_RU") || In(x, "HAVE_TO_RU") || In(x, "MAY_RU") ||
        In(x, "MAY_NOT_RU") || In(x, "SEEMS_TO_RU")) {
      pred = i;
    }
  }
  if (pred < 0) return false;
  Word& v = W(pred);
  // The person: a dative pronoun or noun next to it (мне нужно, нужно мне), or none.
  int who = -1;
  for (int k : {pred - 1, pred + 1, pred - 2}) {
    if (k < c.b || k >= c.e) continue;
    if ((IsPers(W(k)) || IsNoun(W(k))) && Has(W(k), "dat")) {
      who = k;
      break;
    }
  }
  const bool like = In(v, "LIKE_RU");
  const bool think = In(v, "SEEMS_TO_RU");  // мне кажется: I think
  if ((like || think) && who < 0) return false;
  Subject s{2, false, true, who, who, ""};
  std::string subject = "you";
  if (who >= 0) {
    Word& x = W(who);
    s = Subject{
        IsPers(x) ? (Person(x) == 0 ? 3 : Person(x)) : 3, Has(x, "pl"), true, who, who, Gender(x)};
    if (IsPers(x)) {
      x.out = PronounOf(x, PronCase::kSubject);
    } else if (!x.name && !x.en.empty()) {
      x.out = Unit(x.en, {"n", Has(x, "pl") ? "pl" : "sg"});
    }
    subject = x.out;
    x.done = true;
    x.subject = true;
  }
  // The tense: нравилось, нужно было, пришлось (past); будет нужно, придётся (future).
  bool past = Has(v, "past");
  bool future = Has(v, "fut");
  for (int i = c.b; i < c.e; ++i) {
    Word& x = W(i);
    if (i != pred && Pos(x) == "vbser" && !x.done) {
      past = past || Has(x, "past");
      future = future || Has(x, "fut");
      x.out.clear();
      x.done = true;
    }
  }
  const bool negated = Negated(c, pred) || Negated(c, std::min(pred, who < 0 ? pred : who));
  DropNegation(c, pred);
  if (who >= 0) DropNegation(c, std::min(pred, who));
  const bool third = ThirdSingular(s);
  const bool ask = question_ && c.first;
  std::string verb;
  bool to = true;     // "to" before the infinitive
  std::string front;  // the auxiliary of a question, before the subject
  if (think) {
    verb = past ? "thought" : third ? "thinks" : "think";
  } else if (like || In(v, "NEED_RU")) {
    const std::string base = like ? "like" : "need";
    if (negated || ask) {
      const std::string aux = past ? "did" : future ? "will" : third ? "does" : "do";
      front = ask ? aux : "";
      verb =
          ask ? (negated ? "not " + base : base) : aux + (aux == "will" ? " not " : "n't ") + base;
    } else {
      verb = past     ? base + (like ? "d" : "ed")
             : future ? "will " + base
             : third  ? base + "s"
                      : base;
    }
  } else if (In(v, "HAVE_TO_RU")) {
    verb = past ? (negated ? "didn't have to" : "had to")
                : (negated ? "won't have to" : "will have to");
    to = false;
  } else {
    const bool may = In(v, "MAY_RU") != negated;
    if (ask) {
      front = past ? "could" : "can";
      verb = may ? "" : "not";
      if (who < 0) subject = "I";
      // Можно я сяду здесь?: the subject is there already (can I sit here).
      for (int i = c.b; i < c.e && who < 0; ++i) {
        if (IsPers(W(i)) && IsNom(W(i))) subject.clear();
      }
    } else {
      verb = past     ? (may ? "could" : "couldn't")
             : future ? (may ? "will be able to" : "won't be able to")
                      : (may ? "can" : "can't");
    }
    to = false;
  }
  v.out.clear();
  v.done = true;
  v.subject = false;
  if (who < 0) {
    v.out = front.empty()     ? subject + (verb.empty() ? "" : " " + verb)
            : subject.empty() ? front
                              : front + " " + subject + (verb.empty() ? "" : " " + verb);
  } else if (!front.empty()) {
    W(std::min(pred, who)).before.insert(W(std::min(pred, who)).before.begin(), front);
    W(std::max(pred, who)).after.push_back(verb);
  } else {
    // Subject first, then the verb, whatever the Russian order.
    Word& first = W(std::min(pred, who));
    Word& second = W(std::max(pred, who));
    first.out = subject;
    second.out = verb;
  }
  if (In(v, "HAVE_TO_RU") || In(v, "MAY_RU") || In(v, "MAY_NOT_RU")) {
    ToBeforeInfinitive(pred + 1, c.e, false);
  } else {
    ToBeforeInfinitive(pred + 1, c.e, to);
  }
  c.subject = s;
  ObjectPronouns(c);
  return true;
}

// Моей дочери пять лет / сколько тебе лет: "is five years old", "how old are you".
bool Sentence::Age(Clause& c) {
  int owner = -1;
  int year_word = -1;
  for (int k = c.b; k < c.e; ++k) {
    const Word& x = W(k);
    if ((IsPers(x) || IsNoun(x)) && Has(x, "dat") && owner < 0) owner = k;
    if (Pos(x) == "n" && In(x, "YEAR_RU") && Has(x, "gen") && Has(x, "pl")) year_word = k;
  }
  if (year_word < 0 || owner < 0) return false;
  for (int i = c.b; i + 1 < c.e; ++i) {
    Word& num = W(i);
    if (Pos(num) != "num" || num.done) continue;
    Word& o = W(owner);
    const Subject s{IsPers(o) ? (Person(o) == 0 ? 3 : Person(o)) : 3,
                    Has(o, "pl"),
                    true,
                    owner,
                    NounPhraseStart(owner, c.b),
                    Gender(o)};
    if (IsPers(o)) {
      o.out = PronounOf(o, PronCase::kSubject);
    } else if (!o.en.empty() && !o.name) {
      o.out = Unit(o.en, {"n", Has(o, "pl") ? "pl" : "sg"});
    }
    o.done = true;
    o.subject = true;
    Word& y = W(year_word);
    y.done = true;
    if (In(num, "HOW_MANY_RU")) {
      num.out = "how old " + Be(s, false);
      num.done = true;
      y.out.clear();
    } else {
      W(s.start).before.clear();
      // мне исполнилось тридцать лет: I turned thirty.
      int turned = -1;
      for (int k = c.b; k < c.e; ++k) {
        if (In(W(k), "TURN_RU") && IsFinite(W(k))) turned = k;
      }
      if (turned >= 0) {
        W(turned).out.clear();
        W(turned).done = true;
        num.before.insert(num.before.begin(), Has(W(turned), "past") ? "turned" : "will turn");
        y.out.clear();
      } else {
        num.before.insert(num.before.begin(), Be(s, false));
        y.out = "years old";
      }
    }
    c.subject = s;
    return true;
  }
  return false;
}

// пора with no verb: with a dative person "I have to" + the infinitive, or "go" with none (мне
// пора: I have to go); with no person "it is time to" (пора спать: it is time to sleep).
bool Sentence::TimeTo(Clause& c) {
  int pora = -1;
  int who = -1;
  for (int i = c.b; i < c.e; ++i) {
    const Word& x = W(i);
    if (IsFinite(x) && !x.done) return false;
    if (In(x, "TIME_TO_RU") && IsNoun(x) && IsNom(x) && !x.done) pora = i;
    if (IsPers(x) && Has(x, "dat") && !x.done) who = i;
  }
  if (pora < 0) return false;
  Word& p = W(pora);
  bool infinitive = false;
  for (int i = pora + 1; i < c.e; ++i)
    infinitive = infinitive || (IsVerb(W(i)) && Has(W(i), "inf"));
  if (who >= 0) {
    Word& x = W(who);
    const bool third = Person(x) == 3 && !Has(x, "pl");
    x.out = PronounOf(x, PronCase::kSubject);
    x.done = true;
    if (question_) x.before.insert(x.before.begin(), third ? "does" : "do");
    p.out = std::string(third && !question_ ? "has" : "have") + (infinitive ? "" : " to go");
  } else {
    p.out = "it is time";
  }
  p.done = true;
  ToBeforeInfinitive(pora + 1, c.e, true);
  ObjectPronouns(c);
  return true;
}

// нечего, некого + infinitive: (I) have nothing / nobody to ...; without a dative person:
// there is nothing to ...
bool Sentence::NothingTo(Clause& c) {
  int at = -1;
  for (int i = c.b; i < c.e; ++i) {
    if (!W(i).done && (In(W(i), "NOTHING_TO_RU") || In(W(i), "NOBODY_TO_RU"))) at = i;
  }
  if (at < 0) return false;
  Word& none = W(at);
  int who = -1;
  for (int k = c.b; k < c.e; ++k) {
    if (IsPers(W(k)) && Has(W(k), "dat")) who = k;
  }
  bool past = false;
  bool future = false;
  for (int i = c.b; i < c.e; ++i) {
    Word& x = W(i);
    if (Pos(x) == "vbser" && !x.done) {
      past = Has(x, "past");
      future = Has(x, "fut");
      x.out.clear();
      x.done = true;
    }
  }
  const std::string what = In(none, "NOBODY_TO_RU") ? "nobody to" : "nothing to";
  if (who >= 0) {
    Word& x = W(who);
    const bool third = Person(x) == 3 && !Has(x, "pl");
    x.out = PronounOf(x, PronCase::kSubject);
    x.done = true;
    x.subject = true;
    none.out = (past ? "had " : future ? "will have " : third ? "has " : "have ") + what;
  } else {
    none.out = (past ? "there was " : future ? "there will be " : "there is ") + what;
  }
  none.done = true;
  ToBeforeInfinitive(at + 1, c.e, false);
  return true;
}

// есть with no owner before it: there is.
bool Sentence::ThereIs(Clause& c) {
  for (int i = c.b; i < c.e; ++i) {
    Word& is = W(i);
    if (is.done || !In(is, "EXIST_RU") || !Has(is, "inf")) continue;
    bool verb_before = false;
    for (int k = c.b; k < i; ++k) verb_before = verb_before || IsVerb(W(k));
    if (verb_before) continue;
    is.out = question_ && c.first ? "is there" : "there is";
    is.done = true;
    for (int k = i + 1; k < c.e; ++k) {
      if (IsNoun(W(k))) {
        W(k).indefinite = true;
        break;
      }
    }
    return true;
  }
  return false;
}

// нет + genitive: there is no ...
bool Sentence::ThereIsNo(Clause& c) {
  for (int i = c.b; i + 1 < c.e; ++i) {
    Word& no = W(i);
    if (no.done || !In(no, "NOT_EXIST_RU")) continue;
    int k = i + 1;
    while (k < c.e && (Pos(W(k)) == "adj" || Pos(W(k)) == "det")) ++k;
    if (k >= c.e || !IsNoun(W(k)) || !Has(W(k), "gen")) continue;
    no.out = question_ && c.first ? "is there no" : "there is no";
    no.done = true;
    W(k).no_article = true;
    return true;
  }
  return false;
}

// A quantity (много, мало) and a genitive noun with no subject and no verb but быть: there are
// (were, will be) a lot of (в магазине было много людей).
bool Sentence::ThereAreMany(Clause& c) {
  int many = -1;
  for (int i = c.b; i + 1 < c.e && many < 0; ++i) {
    if (In(W(i), "QUANTITY_RU") && IsNoun(W(i + 1)) && Has(W(i + 1), "gen")) many = i;
  }
  if (many < 0) return false;
  int be = -1;
  for (int i = c.b; i < c.e; ++i) {
    const Word& x = W(i);
    if (IsNom(x) && (IsNoun(x) || Pos(x) == "prn")) return false;  // a subject: not this
    if (IsFinite(x)) {
      if (Pos(x) != "vbser" || be >= 0) return false;
      be = i;
    }
  }
  const bool plural = Has(W(many + 1), "pl");
  std::string there = plural ? "there are" : "there is";
  if (be >= 0) {
    Word& v = W(be);
    there = Has(v, "past") ? (plural ? "there were" : "there was") : "there will be";
    v.out.clear();
    v.done = true;
  }
  W(many).before.insert(W(many).before.begin(), question_ && c.first ? "is " + there : there);
  W(many + 1).no_article = true;
  return true;
}

// вот at the head of a clause with no verb: here is (here are before a plural).
bool Sentence::HereIs(Clause& c) {
  Word& here = W(c.b);
  if (!In(here, "HERE_IS_RU")) return false;
  if (std::any_of(w_.begin() + c.b, w_.begin() + c.e, IsFinite)) {
    here.out.clear();
    here.done = true;
    return false;
  }
  bool plural = false;
  for (int k = c.b + 1; k < c.e; ++k) {
    if (IsNoun(W(k)) || IsPers(W(k))) {
      plural = Has(W(k), "pl");
      W(k).indefinite = true;
      break;
    }
  }
  here.out = plural ? "here are" : "here is";
  here.done = true;
  ObjectPronouns(c);
  return true;
}

// как дела (у тебя): how are you (how is he: у него).
bool Sentence::HowAreYou(Clause& c) {
  if (c.e - c.b < 2 || !In(W(c.b), "HOW_RU") || !In(W(c.b + 1), "THINGS_RU")) return false;
  std::string who = "you";
  std::string be = "are";
  for (int i = c.b + 2; i < c.e; ++i) {
    Word& x = W(i);
    if (IsPers(x)) {
      who = PronounOf(x, PronCase::kSubject);
      be = Person(x) == 3 && !Has(x, "pl") ? "is" : who == "I" ? "am" : "are";
    }
    x.out.clear();
    x.done = true;
  }
  W(c.b).out = "how " + be;
  W(c.b + 1).out = who;
  W(c.b).done = W(c.b + 1).done = true;
  return true;
}

// меня зовут Анна: my name is Anna; как тебя зовут: what is your name.
bool Sentence::NameIs(Clause& c) {
  int verb = -1;
  int who = -1;
  for (int i = c.b; i < c.e; ++i) {
    const Word& x = W(i);
    if (In(x, "CALLED_RU") && IsFinite(x) && Has(x, "p3") && Has(x, "pl")) verb = i;
    if (IsPers(x) && (Has(x, "acc") || Has(x, "gen"))) who = i;
  }
  if (verb < 0 || who < 0) return false;
  Word& x = W(who);
  // A person has a name: его (the analysis may say оно) is his.
  const std::string gender = Gender(x) == "nt" ? "m" : Gender(x);
  const std::string whose =
      Pronoun(Person(x) == 0 ? 3 : Person(x), Has(x, "pl"), gender, PronCase::kPossessive);
  const bool past = Has(W(verb), "past");
  const std::string be = past ? (Has(x, "pl") ? "were" : "was") : (Has(x, "pl") ? "are" : "is");
  const bool plural = Has(x, "pl");
  const std::string name = plural ? "names" : "name";
  if (In(W(c.b), "HOW_RU")) {
    W(c.b).out = "what " + be + " " + whose + " " + name;
    W(c.b).done = true;
  } else {
    W(std::min(who, verb)).before.push_back(whose + " " + name + " " + be);
  }
  x.out.clear();
  x.done = true;
  W(verb).out.clear();
  W(verb).done = true;
  return true;
}

// пока alone: bye; до завтра, до встречи: see you tomorrow, see you.
bool Sentence::Farewell(Clause& c) {
  Word& first = W(c.b);
  if (c.e - c.b == 1 && In(first, "BYE_RU")) {
    first.out = "bye";
    first.done = true;
    return true;
  }
  if (c.e - c.b != 2 || !In(first, "UNTIL_RU") || !In(W(c.b + 1), "SEE_YOU_RU")) return false;
  Word& when = W(c.b + 1);
  first.out = "see you";
  first.done = true;
  when.out = Pos(when) == "adv" ? PlainEnglish(when) : "";
  when.done = true;
  return true;
}

// давай + verb, пойдём: let's + the verb.
bool Sentence::LetUs(Clause& c) {
  for (int i = c.b; i < c.e; ++i) {
    Word& x = W(i);
    if (x.done || !IsVerb(x) || !Has(x, "imp")) continue;
    int verb = -1;
    if (In(x, "LET_US_RU")) {
      if (i + 1 < c.e && IsVerb(W(i + 1)) && !W(i + 1).en.empty()) verb = i + 1;
      if (verb < 0) return false;
      x.out.clear();
      x.done = true;
    } else if (Has(x, "p1") && Has(x, "pl") && !x.en.empty()) {
      // пойдём, not мы пойдём (the present of a perfective verb the analysis calls imperative).
      for (int k = c.b; k < c.e; ++k) {
        if (IsPers(W(k)) && IsNom(W(k))) return false;
      }
      verb = i;
    } else {
      return false;
    }
    Word& v = W(verb);
    v.out = Unit(v.en, {"vblex", "inf"});
    v.before.insert(v.before.begin(), Negated(c, i) ? "let's not" : "let's");
    DropNegation(c, i);
    v.done = true;
    c.verb = verb;
    ObjectPronouns(c);
    Home(c);
    return true;
  }
  return false;
}

// The finite verb and the subject (a nominative noun or pronoun) of the clause.
bool Sentence::FindVerbAndSubject(Clause& c) {
  const int b = c.b;
  const int e = c.e;
  for (int i = b; i < e; ++i) {
    if (IsFinite(W(i)) && !W(i).done) {
      c.verb = i;
      break;
    }
  }
  const int verb = c.verb;
  Subject& s = c.subject;
  // A personal pronoun in the nominative is the subject before any noun (каждый вечер мы ...).
  int pers_subject = -1;
  for (int i = b; i < e && pers_subject < 0; ++i) {
    if (!W(i).done && IsPers(W(i)) && IsNom(W(i))) pers_subject = i;
  }
  for (int i = b; i < e; ++i) {
    const Word& x = W(i);
    if (x.done || !IsNom(x) || !(IsNoun(x) || Pos(x) == "prn")) continue;
    if (pers_subject >= 0 && i != pers_subject) continue;
    if (i > b && Pos(W(i - 1)) == "pr") continue;
    if (verb >= 0 && i > verb && Pos(x) == "prn" && !IsPers(x) && !Has(x, "neg")) continue;
    if (verb >= 0 && i > verb && Has(W(verb), "imp") && !IsPers(x)) continue;  // купи хлеб
    if (Has(x, "itg") && !s.found) {
      // что/кто may be the object: a nominative pronoun or noun before the verb is the subject,
      // and one after it too for что (что делает твой брат: what does your brother do).
      bool other = false;
      const int until = verb >= 0 && !Has(x, "nt") ? verb : e;
      for (int k = i + 1; k < until; ++k) {
        const Word& y = W(k);
        // это is the subject only with no verb (кто это?; кто это сделал: who did this).
        if (IsNom(y) &&
            (IsPers(y) || IsNoun(y) || (Pos(y) == "prn" && Has(y, "dem") && verb < 0))) {
          other = true;
        }
      }
      if (other) continue;
    }
    // Это сделал Петя: a pronoun whose gender the past verb does not share is its object.
    if (verb >= 0 && Has(W(verb), "past") && Pos(x) == "prn" && !IsPers(x) && !Has(x, "itg") &&
        !Gender(W(verb)).empty() && !Gender(x).empty() && Gender(x) != Gender(W(verb))) {
      continue;
    }
    s.found = true;
    s.index = i;
    s.start = NounPhraseStart(i, b);
    s.person = IsPers(x) ? (Person(x) == 0 ? 3 : Person(x)) : 3;
    s.plural = Has(x, "pl") && !In(x, "MASS_RU");  // деньги: the money is
    s.gender = Gender(x);
    if (Pos(x) == "prn" && !IsPers(x) && In(x, "THIS_PRONOUN_RU")) s.plural = false;
    break;
  }
  // A name the analysis did not know, before the verb or else right after it: the subject.
  for (int i = b; !s.found && verb >= 0 && i < e; ++i) {
    if (i > verb + 1) break;
    if (W(i).name && CaseOf(W(i)).empty() && (i == b || Pos(W(i - 1)) != "pr")) {
      s = Subject{3, Has(W(verb), "pl"), true, i, i, Gender(W(verb))};
    }
  }
  if (s.found) W(s.index).subject = true;
  c.wh_first = b < e && (Has(W(b), "itg") || In(W(b), "HOW_MANY_RU"));
  return false;
}

// идёт дождь / шёл снег / будет дождь: it is raining, it snowed, it will rain.
bool Sentence::Weather(Clause& c) {
  const Subject& s = c.subject;
  if (!s.found || s.index < 0) return false;
  Word& subj = W(s.index);
  if (!In(subj, "WEATHER_RU") || subj.en.empty()) return false;
  const std::string weather = subj.en;
  for (int i = c.b; i < c.e; ++i) {
    Word& v = W(i);
    if (v.done || !In(v, "WEATHER_VERB_RU") || !IsFinite(v)) continue;
    const bool be = Pos(v) == "vbser";
    const bool condition = c.b > 0 && In(W(c.b - 1), "IF_RU");  // если будет дождь: if it rains
    v.out = Has(v, "past")        ? "it " + weather + "ed"
            : condition           ? "it " + weather + "s"
            : Has(v, "fut") || be ? "it will " + weather
            : question_           ? "is it " + weather + "ing"
                                  : "it is " + weather + "ing";
    v.done = true;
    subj.out.clear();
    subj.done = true;
    for (int k = NounPhraseStart(s.index, c.b); k < s.index; ++k) W(k).out.clear();
    return true;
  }
  return false;
}

// The present of an imperfective verb that happens now: with сейчас in its clause (я сейчас
// читаю: I am reading), a verb of motion one way (куда ты идёшь: where are you going), делать in a
// question (что ты делаешь: what are you doing). The verb becomes be + -ing, which the verb rule
// inflects like родиться's "be born".
bool Sentence::Continuous(Clause& c) {
  if (c.verb < 0 || c.conditional) return false;
  Word& v = W(c.verb);
  const Subject& s = c.subject;
  // мы едем: the present, though the disambiguation may call it an imperative.
  const bool present =
      Has(v, "pres") || (Has(v, "imp") && s.found && s.index >= 0 && IsPers(W(s.index)));
  if (Pos(v) != "vblex" || !Has(v, "impf") || !present || v.en.empty() ||
      v.en.rfind("be_", 0) == 0 || In(v, "CAN_RU")) {
    return false;
  }
  int now = -1;
  for (int i = c.b; i < c.e && now < 0; ++i) now = In(W(i), "NOW_RU") ? i : -1;
  // этот автобус идёт в аэропорт: a thing that goes somewhere goes there as a rule (does it go).
  const bool someone =
      !s.found || s.index < 0 || IsPers(W(s.index)) || Has(W(s.index), "aa") || W(s.index).name;
  const bool moves = In(v, "PROGRESSIVE_RU") && someone;
  if (now < 0 && !moves && !(question_ && In(v, "DOING_RU"))) return false;
  v.en = "be_" + Unit(VerbLemma(c.verb), {"vblex", "ger"});
  v.st.erase(std::remove(v.st.begin(), v.st.end(), "imp"), v.st.end());
  if (!Has(v, "pres")) v.st.push_back("pres");
  // я сейчас читаю книгу: "now" at the clause's end (I am reading the book now).
  if (now > c.b && now < c.verb && !W(now).done) {
    W(c.e - 1).after.push_back(W(now).out);
    W(now).out.clear();
    W(now).done = true;
  }
  return false;
}

// свой: the possessive of the clause's subject.
bool Sentence::Possessive(Clause& c) {
  const Subject& s = c.subject;
  for (int i = c.b; i < c.e; ++i) {
    Word& x = W(i);
    if (Pos(x) != "det" || !In(x, "OWN_RU") || x.done) continue;
    if (s.found && s.index >= 0 && IsPers(W(s.index))) {
      x.out = PronounOf(W(s.index), PronCase::kPossessive);
    } else if (s.found && s.index >= 0) {
      const Word& subj = W(s.index);
      x.out = Has(subj, "pl") ? "their" : Has(subj, "f") ? "her" : Has(subj, "nt") ? "its" : "his";
    } else {
      int person = 3;
      for (int k = c.b; k < c.e; ++k) {
        if (IsFinite(W(k))) person = Person(W(k));
      }
      x.out = Pronoun(person == 0 ? 3 : person, false, "m", PronCase::kPossessive);
    }
    x.done = true;
  }
  return false;
}

// себя: the subject's reflexive (myself, herself) after the verb; сам: the same, for emphasis.
bool Sentence::Reflexives(Clause& c) {
  for (int i = c.b; i < c.e; ++i) {
    Word& x = W(i);
    const bool reflexive = In(x, "REFLEXIVE_RU");
    if (x.done || (!reflexive && !In(x, "EMPHATIC_RU"))) continue;
    int person = c.subject.found ? c.subject.person : 3;
    bool plural = c.subject.found && c.subject.plural;
    std::string gender = c.subject.gender;
    if (!c.subject.found && c.verb >= 0) {
      person = Person(W(c.verb)) == 0 ? 3 : Person(W(c.verb));
      plural = Has(W(c.verb), "pl");
    }
    if (!reflexive && Gender(x) != "") gender = Gender(x);
    if (gender.empty() && c.verb >= 0) gender = Gender(W(c.verb));
    x.out = Pronoun(person, plural, gender.empty() ? "m" : gender, PronCase::kReflexive);
    x.done = true;
    if (reflexive && c.verb >= 0 && i < c.verb) {
      W(c.verb).after.push_back(x.out);
      x.out.clear();
    } else if (!reflexive && c.verb >= 0 && i < c.verb) {
      // Я сам сделаю: I will do it myself; at the clause's end.
      W(c.e - 1).after.push_back(x.out);
      x.out.clear();
    }
  }
  return false;
}

// бы: the clause is conditional (would + infinitive; хотел бы: would like).
bool Sentence::Conditional(Clause& c) {
  for (int i = c.b; i < c.e; ++i) {
    Word& x = W(i);
    if (!In(x, "CONDITIONAL_RU") || x.done) continue;
    x.out.clear();
    x.done = true;
    c.conditional = true;
  }
  return false;
}

// должен + infinitive: must; был должен: had to; будет должен: will have to.
bool Sentence::Must(Clause& c) {
  int must = -1;
  for (int i = c.b; i < c.e; ++i) {
    if (!W(i).done && In(W(i), "MUST_RU")) must = i;
  }
  if (must < 0) return false;
  bool past = false;
  bool future = false;
  for (int i = c.b; i < c.e; ++i) {
    Word& x = W(i);
    if (Pos(x) == "vbser" && !x.done) {
      past = past || Has(x, "past");
      future = future || Has(x, "fut");
      x.out.clear();
      x.done = true;
    }
  }
  const bool negated = Negated(c, must);
  DropNegation(c, must);
  Word& m = W(must);
  Subject& s = c.subject;
  const bool ask = question_ && c.first && s.found && s.start >= 0 && s.start < must;
  std::string modal = past            ? (negated ? "didn't have to" : "had to")
                      : future        ? (negated ? "won't have to" : "will have to")
                      : c.conditional ? (negated ? "shouldn't" : "should")
                                      : (negated ? "must not" : "must");
  if (ask) {
    const std::string front = past ? "did" : future ? "will" : c.conditional ? "should" : "must";
    W(s.start).before.insert(W(s.start).before.begin(), front);
    modal = past || future ? "have to" : "";
  }
  if (!s.found) {
    // Должен идти: the subject from the gender and number of должен.
    s = Subject{3, Has(m, "pl"), true, -2, must, Gender(m)};
    modal = Pronoun(3, s.plural, s.gender.empty() ? "m" : s.gender, PronCase::kSubject) +
            (modal.empty() ? "" : " " + modal);
  }
  m.out = modal;
  m.done = true;
  ToBeforeInfinitive(must + 1, c.e, false);  // "had to", "will have to" carry their "to"
  ObjectPronouns(c);
  Home(c);
  return true;
}

// холодно, было холодно: "it is cold", "it was cold" (no subject; the dictionary's English of the
// predicative is its adjective).
bool Sentence::Impersonal(Clause& c) {
  if (c.subject.found) return false;
  int pred = -1;
  for (int i = c.b; i < c.e; ++i) {
    const Word& x = W(i);
    if (!x.done && (Pos(x) == "adv" || Pos(x) == "pred") && In(x, "PREDICATIVE_RU")) pred = i;
  }
  if (pred < 0) return false;
  Word& p = W(pred);
  std::string be = "it is";
  if (c.verb >= 0) {
    Word& v = W(c.verb);
    if (Pos(v) != "vbser" || !(Has(v, "nt") || Has(v, "fut"))) return false;
    be = Has(v, "fut") ? "it will be" : "it was";
    v.out.clear();
    v.done = true;
  }
  if (question_) be = c.verb >= 0 ? (be == "it was" ? "was it" : "will it be") : "is it";
  // мне холодно: I am cold (a feeling of the dative person).
  for (int i = c.b; i < c.e && In(p, "FEELING_RU"); ++i) {
    Word& x = W(i);
    if (!IsPers(x) || !Has(x, "dat") || x.done) continue;
    const Subject s{Person(x) == 0 ? 3 : Person(x), Has(x, "pl"), true, i, i, Gender(x)};
    const bool past = be.find("was") != std::string::npos;
    const bool future = be.find("will") != std::string::npos;
    x.out = PronounOf(x, PronCase::kSubject);
    x.after.push_back(future ? "will be" : Be(s, past));
    x.done = true;
    p.out = p.en.empty() ? p.surface : p.en;
    p.done = true;
    return true;
  }
  int at = pred;
  while (at > c.b && In(W(at - 1), "DEGREE_RU")) --at;  // it is already very cold
  if (question_ && Has(W(c.b), "itg")) at = c.b + 1;
  W(at).before.insert(W(at).before.begin(), be);
  p.out = p.en.empty() ? p.surface : p.en;
  p.done = true;
  return true;
}

// No verb: the copula after the subject (before it in a question).
bool Sentence::Copula(Clause& c) {
  if (c.verb >= 0) return false;
  const int b = c.b;
  const int e = c.e;
  const Subject& s = c.subject;
  const auto finish = [&] {
    ToBeforeInfinitive(b, e, true);  // я рад тебя видеть: glad to see you
    ObjectPronouns(c);
    Home(c);
    return true;
  };
  if (!s.found || s.index < 0) return finish();
  // The subject opens the clause, after adverbs and question words at most (not бутылку
  // воды, an object with its genitive).
  for (int i = b; i < s.start; ++i) {
    const std::string pos = Pos(W(i));
    if (pos != "adv" && pos != "cnjcoo" && pos != "cnjsub" && !Has(W(i), "itg")) return finish();
  }
  // Анна Петровна, Иван Петрович: the name goes on through the patronymic.
  int end = s.index + 1;
  while (W(s.index).name && end < e && W(end).name) ++end;
  // Something must follow the subject for it to be a sentence with a predicate.
  int rest = 0;
  for (int i = end; i < e; ++i) rest += IsPunct(W(i)) || W(i).out.empty() ? 0 : 1;
  if (rest == 0 && !c.wh_first && s.start > b && !question_) {
    // Сегодня понедельник: the copula before the subject that ends the clause.
    W(s.start).before.insert(W(s.start).before.begin(), Be(s, false));
    return finish();
  }
  if (rest == 0 && !(c.wh_first && s.start > b)) return finish();
  const std::string be = Be(s, c.reported && previous_.past);
  Word& subj = W(s.index);
  if (Pos(subj) == "prn" && !IsPers(subj) && In(subj, "THIS_PRONOUN_RU")) subj.out = "this";
  // Вода в реке холодная: the copula before the adjective that is the predicate.
  int predicate = -1;
  if (end < e && Pos(W(end)) == "pr") {
    for (int i = end; i < e; ++i) {
      const Word& x = W(i);
      if (Pos(x) == "adj" && (IsNom(x) || Has(x, "short")) && !(i + 1 < e && IsNoun(W(i + 1)))) {
        predicate = i;
      }
    }
  }
  // Ты где?: the question word first (where are you).
  int wh_after = -1;
  for (int i = end; i < e && question_ && c.first; ++i) {
    if (Has(W(i), "itg") && !W(i).done) wh_after = i;
  }
  if (wh_after >= 0) {
    Word& wh = W(wh_after);
    W(s.start).before.insert(W(s.start).before.begin(), {wh.out, be});
    wh.out.clear();
    wh.done = true;
  } else if (question_ && c.first && Has(subj, "itg")) {
    subj.after.push_back(be);  // Что с тобой?: what is with you
  } else if (question_ && c.first) {
    W(s.start).before.insert(W(s.start).before.begin(), be);
  } else if (predicate >= 0) {
    int at = predicate;
    while (at > end && In(W(at - 1), "DEGREE_RU")) --at;
    W(at).before.insert(W(at).before.begin(), be);
  } else if (end >= e && c.wh_first && !c.first) {
    // ..., где вокзал: where the station is.
    W(s.index).after.push_back(be);
  } else if (end < e) {
    int at = end;
    while (at + 1 < e && In(W(at), "DROPPED_RU")) ++at;  // past a dropped же
    // Москва — столица: the dash stands for the copula.
    if (at + 1 < e && Pos(W(at)) == "guio") {
      W(at).out.clear();
      W(at).done = true;
      ++at;
    }
    W(at).before.insert(W(at).before.begin(), be);
  } else {
    return finish();
  }
  // The noun of the predicate takes "a".
  for (int i = end; i < e; ++i) {
    Word& x = W(i);
    if (Pos(x) == "pr") break;
    if (IsNoun(x) && IsNom(x)) {
      x.indefinite = true;
      break;
    }
  }
  return finish();
}

// The finite verb: the subject pronoun Russian drops put back; tense, agreement, one negation,
// do-support in negations and questions, will for the future, would for бы and for the future
// of what was said in the past.
bool Sentence::Verb(Clause& c) {
  if (c.verb < 0) return false;
  const int b = c.b;
  const int e = c.e;
  const int verb = c.verb;
  Subject& s = c.subject;
  Word& v = W(verb);
  const bool subject_is_wh = s.found && s.index >= 0 && Has(W(s.index), "itg");
  // никто не пришёл, ничего не случилось: the negative word is the subject; said once.
  int negative_subject = -1;
  for (int i = b; !s.found && i < verb; ++i) {
    if (In(W(i), "NOBODY_RU") || In(W(i), "NOTHING_RU")) negative_subject = i;
  }
  if (negative_subject >= 0) {
    s = Subject{3, false, true, negative_subject, negative_subject, "nt"};
    W(negative_subject).out = In(W(negative_subject), "NOBODY_RU") ? "nobody" : "nothing";
    W(negative_subject).done = true;
    W(negative_subject).subject = true;
  }
  if (!s.found) {
    const int person = Person(v);
    std::string pronoun;
    if ((person == 1 || person == 2) && !Has(v, "imp")) {
      s = Subject{person, Has(v, "pl"), true, -2, verb, ""};
      pronoun = Pronoun(person, s.plural, "", PronCase::kSubject);
    } else if (c.reported && !previous_.subject_pronoun.empty() && !Has(v, "imp")) {
      // Она сказала, что придёт: she said that she would come.
      s = previous_.subject;
      s.index = -2;
      pronoun = previous_.subject_pronoun;
    } else {
      s.person = person == 0 ? 3 : person;
      s.plural = Has(v, "pl");
    }
    if (!pronoun.empty()) {
      int at = verb;
      if (Negated(c, at)) --at;
      W(at).before.push_back(pronoun);
      s.start = at;
    }
  }
  bool negated = false;
  if (Negated(c, verb)) {
    DropNegation(c, verb);
    // никогда не, ничего не ...: English says it once, with the negative word; ничего не,
    // никого не: "don't ... anything", the pronoun after the verb.
    bool negative_word = negative_subject >= 0;
    for (int i = b; i < e; ++i) {
      Word& x = W(i);
      if (In(x, "NEVER_RU") || (In(x, "NEITHER_RU") && i < verb)) negative_word = true;
      if (i == s.index && (In(x, "NOBODY_RU") || In(x, "NOTHING_RU"))) negative_word = true;
      if ((In(x, "NOTHING_RU") || (In(x, "NOBODY_RU") && !IsNom(x))) && !x.done) {
        const std::string any = In(x, "NOBODY_RU") ? "anybody" : "anything";
        x.done = true;
        x.out.clear();
        if (i < verb) {
          v.after.push_back(any);
        } else {
          x.out = any;
        }
      }
    }
    negated = !negative_word;
  }
  // Ты не мог бы ...?: could you ...? (the negation of a polite request is not said).
  if (question_ && c.conditional && negated) negated = false;
  c.negated = negated;
  bool past = Has(v, "past");
  // будем + infinitive is the future, though the disambiguation may call it an imperative.
  const bool be_future = Pos(v) == "vbser" && Has(v, "imp") &&
                         ((s.found && s.index >= 0) || (verb + 1 < e && Has(W(verb + 1), "inf")));
  // Вы говорите, мы поедем: with a subject pronoun, the form that the disambiguation calls an
  // imperative is the present (the future of a perfective verb).
  const bool present_p2 = Has(v, "imp") && s.found && s.index >= 0 && IsPers(W(s.index));
  bool future = Has(v, "fut") || be_future || (present_p2 && Has(v, "perf"));
  const bool imperative = Has(v, "imp") && !be_future && !present_p2;
  // What was said in the past: the future becomes would, the present the past.
  bool would = c.conditional && past;
  // если будет дождь: if it rains (the present after if and when).
  if (c.b > 0 && In(W(c.b - 1), "IF_RU") && future && !would) {
    future = false;
  }
  if (c.reported && previous_.past) {
    if (future) would = true;
    if (!future && !imperative) past = true;
    future = false;
  }
  if (would) past = false;
  // Questions take an auxiliary before the subject (not when the question word is it).
  const bool invert = question_ && c.first && s.found && !subject_is_wh && !imperative &&
                      s.start >= 0 && s.start <= verb;
  Word* front = invert ? &W(s.start) : nullptr;
  const auto put_front = [&](const std::string& aux) {
    front->before.insert(front->before.begin(), aux);
  };
  bool to = false;  // "to" before the infinitive after a lexical verb, not after can or will
  // родиться: be_born, said as be with its predicate (when were you born).
  std::string be_predicate;
  if (v.en.rfind("be_", 0) == 0) {
    be_predicate = v.en.substr(3);
    std::replace(be_predicate.begin(), be_predicate.end(), '_', ' ');
  }
  if (Pos(v) == "vbser" || v.en == "be" || !be_predicate.empty()) {
    const bool with_inf = verb + 1 < e && Has(W(verb + 1), "inf") && be_predicate.empty();
    if (future || would) {
      const std::string aux = would ? "would" : "will";
      const std::string tail = with_inf ? "" : " be";
      if (invert) {
        put_front(aux);
        v.out = negated ? "not" + tail : tail.empty() ? "" : "be";
      } else {
        v.out = aux + (negated ? " not" : "") + tail;
      }
    } else {
      const std::string be = Be(s, past);
      if (invert) {
        put_front(be);
        v.out = negated ? "not" : "";
      } else {
        v.out = negated ? be + " not" : be;
      }
    }
    if (!be_predicate.empty()) v.out += (v.out.empty() ? "" : " ") + be_predicate;
  } else if (In(v, "CAN_RU")) {
    std::string can = would || (past && c.conditional) ? "could"
                      : past                           ? "could"
                      : future                         ? "will be able to"
                                                       : "can";
    if (negated)
      can = can == "can" ? "cannot" : can == "could" ? "could not" : "will not be able to";
    if (invert) {
      put_front(past || would ? "could" : "can");
      v.out = negated ? "not" : "";
    } else {
      v.out = can;
    }
  } else {
    const bool known = !v.en.empty();
    // хотел бы: would like.
    std::string en = would && In(v, "WANT_RU") ? "like" : known ? v.en : v.surface;
    if (known && en == v.en) en = VerbLemma(verb);
    const auto inf = known ? Unit(en, {"vblex", "inf"}) : en;
    std::string finite;
    if (past) {
      finite = known ? Unit(en, {"vblex", "past"}) : en;
    } else if (imperative || future || would) {
      finite = inf;
    } else {
      finite = known ? (ThirdSingular(s) ? Unit(en, {"vblex", "pres", "p3", "sg"})
                                         : Unit(en, {"vblex", "pres"}))
                     : en;
    }
    std::string aux;  // do-support, will, would
    if (would) {
      aux = "would";
    } else if (future) {
      aux = "will";
    } else if (imperative) {
      aux = negated ? "don't" : "";
    } else if (negated || invert) {
      aux = past ? "did" : ThirdSingular(s) ? "does" : "do";
    }
    // Где живёт твой брат?: where does your brother live (the subject after the verb).
    // Знаешь ли ты его?: do you know him (a question with the subject after the verb).
    const bool after = question_ && c.first && !invert && !subject_is_wh && s.found &&
                       s.index > verb && !imperative && !would && !future;
    if (after) {
      const std::string do_aux = past ? "did" : ThirdSingular(s) ? "does" : "do";
      v.out = negated ? do_aux + "n't" : do_aux;
      W(s.index).after.push_back(inf);
    } else if (invert && !aux.empty()) {
      // вы не знаете?: don't you know?
      const bool contract = negated && aux != "will" && aux != "would";
      put_front(contract ? aux + "n't" : aux);
      // Вы где живёте?: the question word before the auxiliary (where do you live).
      for (int i = s.start + 1; i < verb; ++i) {
        Word& wh = W(i);
        if (!Has(wh, "itg") || wh.out.empty()) continue;
        put_front(wh.out);
        wh.out.clear();
        wh.done = true;
        break;
      }
      v.out = negated && !contract ? "not " + inf : inf;
    } else if (!aux.empty()) {
      std::string a = aux;
      if (negated && aux != "don't")
        a = aux == "will" || aux == "would" ? aux + " not" : aux + "n't";
      v.out = a + " " + inf;
    } else {
      v.out = finite;
    }
    to = true;
  }
  v.done = true;
  // Кто это сделал: это, no subject, before the verb is its object (who did this).
  for (int i = c.b; i < verb; ++i) {
    Word& x = W(i);
    if (i == s.index || x.subject || x.done || Pos(x) != "prn" || !Has(x, "dem")) continue;
    v.after.insert(v.after.begin(), x.out);
    x.out.clear();
    x.done = true;
  }
  // придёт ли он: "he will come"; это сделал Петя: "Petya did this" (a pronoun or a name as
  // the subject after the verb, no question).
  if (!(question_ && c.first) && s.found && s.index > verb &&
      (IsPers(W(s.index)) || W(s.index).name)) {
    v.before.push_back(W(s.index).out);
    W(s.index).out.clear();
  }
  ToBeforeInfinitive(verb + 1, e, to);
  ObjectPronouns(c);
  Home(c);
  return true;
}

// Object pronouns in the object case, after their verb; его/её/их before a noun: possessive.
void Sentence::ObjectPronouns(const Clause& c) {
  const int b = c.b;
  const int e = c.e;
  const int verb = c.verb;
  for (int i = b; i < e; ++i) {
    Word& x = W(i);
    if (!IsPers(x) || x.done || x.subject || IsNom(x)) continue;
    const bool after_pr = i > b && Pos(W(i - 1)) == "pr";
    if (!after_pr && Person(x) == 3 && Has(x, "gen") && i + 1 < e &&
        (IsNoun(W(i + 1)) || Pos(W(i + 1)) == "adj")) {
      x.out = PronounOf(x, PronCase::kPossessive);
      x.done = true;
      continue;
    }
    x.out = PronounOf(x, PronCase::kObject);
    x.done = true;
    if (after_pr) continue;
    // Before its verb in Russian, after it in English: the finite verb, or the infinitive that
    // follows the pronoun at once (можете мне помочь).
    int host = verb >= 0 && i < verb ? verb : -1;
    if (i + 1 < e && Pos(W(i + 1)) == "vblex" && Has(W(i + 1), "inf")) host = i + 1;
    if (host >= 0) {
      W(host).after.push_back(x.out);
      x.out.clear();
    }
  }
}

// дома (the genitive of дом standing alone): at home.
void Sentence::Home(const Clause& c) {
  for (int i = c.b; i < c.e; ++i) {
    Word& h = W(i);
    if (h.done || Pos(h) != "n" || !In(h, "HOME_RU") || !Has(h, "gen") || !Has(h, "sg")) continue;
    if (i > c.b && (Pos(W(i - 1)) == "pr" || IsNoun(W(i - 1)) || Pos(W(i - 1)) == "adj")) continue;
    h.out = "at home";
    h.done = true;
    h.no_article = true;
  }
}

// ---- The sentence rules after the clauses --------------------------------------------------

// по-немецки when the analysis splits it (по, -, немецкий): the language's name.
void Sentence::PoLanguage() {
  for (int i = 0; i + 2 < Size(); ++i) {
    Word& a = W(i + 2);
    if (!In(W(i), "PO_RU") || Pos(W(i + 1)) != "guio" || Pos(a) != "adj" ||
        !EnglishCapitalised(a)) {
      continue;
    }
    W(i).out.clear();
    W(i).done = true;
    W(i + 1).out.clear();
    // по keeps its blank (and any superblank in it) for the name; the name stood close.
    W(i + 1).blank = Superblanks(W(i + 1).blank);
    a.blank = std::string(" ") + Superblanks(a.blank);
  }
}

// больше/меньше before a noun or a verb: more/less.
void Sentence::MoreLess() {
  for (int i = 0; i + 1 < Size(); ++i) {
    Word& a = W(i);
    const Word& next = W(i + 1);
    if (Pos(a) != "adj" || !Has(a, "comp") || !(IsNoun(next) || IsVerb(next))) continue;
    if (In(a, "MORE_RU")) a.out = "more";
    if (In(a, "LESS_RU")) a.out = "less";
  }
}

// на прошлой неделе, в следующем году: last week, next year.
void Sentence::LastNext() {
  for (int i = 0; i + 2 < Size(); ++i) {
    Word& a = W(i + 1);
    Word& n = W(i + 2);
    const bool last = In(a, "LAST_RU");
    if (Pos(W(i)) != "pr" || Pos(a) != "adj" || Pos(n) != "n" || !(last || In(a, "NEXT_RU"))) {
      continue;
    }
    W(i).out.clear();
    W(i).done = true;
    a.out = last ? "last" : "next";
    a.done = true;
    n.no_article = true;
    n.done = true;
  }
}

// в восемь часов: at eight o'clock; в 1990 году: in 1990.
void Sentence::OClock() {
  for (int i = 0; i + 2 < Size(); ++i) {
    if (In(W(i), "IN_RU") && Pos(W(i + 1)) == "num" && In(W(i + 2), "YEAR_RU") &&
        Has(W(i + 2), "sg")) {
      W(i).out = "in";
      W(i).done = true;
      W(i + 2).before.clear();  // году: no "to" of a dative
      W(i + 2).out.clear();
      W(i + 2).done = true;
      continue;
    }
    if (In(W(i), "IN_RU") && Pos(W(i + 1)) == "num" && Pos(W(i + 2)) == "n" &&
        In(W(i + 2), "HOUR_RU")) {
      W(i + 2).out = "o'clock";
      W(i + 2).done = true;
    }
    // в десять утра, в шесть вечера, в два часа ночи: at ten in the morning, at two at night.
    for (int k = i + 2; k <= i + 3 && k < Size() && In(W(i), "IN_RU") && Pos(W(i + 1)) == "num";
         ++k) {
      Word& when = W(k);
      if (Pos(when) != "n" || !Has(when, "gen") || !In(when, "TIME_OF_DAY_RU") ||
          In(when, "SEASON_RU") || when.en.empty()) {
        continue;
      }
      when.before.clear();
      when.out = (In(when, "TIME_AT_RU") ? "at " : "in the ") + when.en;
      when.done = true;
      when.no_article = true;
    }
  }
}

// английский язык: English.
void Sentence::LanguageNoun() {
  for (int i = 1; i < Size(); ++i) {
    const Word& a = W(i - 1);
    if (Pos(W(i)) == "n" && In(W(i), "LANGUAGE_NOUN_RU") && Pos(a) == "adj" &&
        EnglishCapitalised(a)) {
      W(i).out.clear();
      W(i).done = true;
    }
  }
}

// A noun followed by a noun phrase in the genitive: "of" between them; a name: "Andrei's".
void Sentence::Genitives() {
  for (int i = 0; i + 1 < Size(); ++i) {
    if (Pos(W(i)) != "n" || W(i).out.empty()) continue;
    int k = i + 1;
    while (k < Size() && (Pos(W(k)) == "adj" || Pos(W(k)) == "det") && Has(W(k), "gen")) ++k;
    if (k >= Size() || !IsNoun(W(k)) || !Has(W(k), "gen") || W(k).done) continue;
    if (W(k).name && k == i + 1 && !W(i).name) {
      // машина Андрея: Andrei's car, before the car's adjectives and no article.
      Word& front = W(NounPhraseStart(i, 0));
      front.before.push_back(W(k).out + "'s");
      W(k).out.clear();
      W(k).done = true;
      W(i).no_article = true;
      continue;
    }
    W(i + 1).before.insert(W(i + 1).before.begin(), "of");
    W(k).done = true;
  }
}

// A preposition in the English of its case (prepositions.tsv); в before a number: at; в before
// a day: on.
void Sentence::Prepositions() {
  for (int i = 0; i < Size(); ++i) {
    Word& p = W(i);
    if (Pos(p) != "pr" || p.done || p.out.empty()) continue;
    std::string kase;
    for (int k = i + 1; k < Size() && k < i + 4; ++k) {
      const Word& x = W(k);
      if (IsNoun(x) || Pos(x) == "prn" || Pos(x) == "adj" || Pos(x) == "det") {
        kase = CaseOf(x);
        break;
      }
    }
    const auto row = k_.prepositions.find(std::make_pair(p.lemma, kase));
    if (row != k_.prepositions.end()) p.out = row->second;
    if (In(p, "IN_RU") && i + 1 < Size()) {
      const Word& next = W(i + 1);
      if (Pos(next) == "num") p.out = "at";
      if (Pos(next) == "n" && IsEnglishProper(next) && Has(next, "acc")) p.out = "on";
    }
  }
}

// "the" (or "a") before a singular common noun with no determiner; none before a mass noun
// that is no subject and follows no preposition (купил хлеб: bought bread).
void Sentence::Articles() {
  for (int i = 0; i < Size(); ++i) {
    Word& n = W(i);
    if (Pos(n) != "n" || n.en.empty() || n.no_article || n.name || n.out.empty() ||
        n.out[0] != '^') {
      continue;
    }
    int start = NounPhraseStart(i, 0);
    // самый большой: "the" before the superlative, whatever stands before it (это самый ...).
    bool superlative = false;
    for (int k = start; k < i; ++k) {
      if (In(W(k), "SUPERLATIVE_RU")) {
        superlative = true;
        start = k;
      }
    }
    bool determined = false;
    for (int k = start; k < i; ++k) {
      const Word& d = W(k);
      // An ordinal (третий) still takes "the".
      if ((Pos(d) == "det" && !Has(d, "ord")) || Pos(d) == "num" || IsPers(d) ||
          IsDeterminerPronoun(d)) {
        determined = true;
      }
    }
    if (superlative) determined = false;
    if (start > 0) {
      const Word& p = W(start - 1);
      if (Pos(p) == "num" || (Pos(p) == "det" && !In(p, "SUPERLATIVE_RU"))) determined = true;
    }
    // After a number other than one the noun is plural (Russian has the genitive singular
    // after два, три, четыре).
    for (int k = std::max(start - 1, 0); k < i; ++k) {
      const Word& d = W(k);
      if (Pos(d) == "num" && !In(d, "ONE_RU")) n.out = Unit(n.en, {"n", "pl"});
    }
    const bool plural = n.out.find("<pl>") != std::string::npos;
    // Дети не хотят спать: the children (a plural subject is a definite group); a plural object
    // stays general (I write programs).
    bool counted = false;  // a number, a quantity or a noun before it in its clause
    for (int k = start - 1; k >= 0 && !IsBoundary(W(k)); --k) {
      counted = counted || Pos(W(k)) == "num" || IsNoun(W(k)) || In(W(k), "MORE_RU");
    }
    if (determined || (plural && (!n.subject || counted))) continue;
    const bool after_preposition = start > 0 && Pos(W(start - 1)) == "pr";
    if (In(n, "MASS_RU") && !n.subject && !after_preposition && !superlative) continue;
    // молоко и хлеб: milk and bread (the second of two mass nouns like the first).
    if (In(n, "MASS_RU") && start >= 2 && Pos(W(start - 1)) == "cnjcoo" &&
        In(W(start - 2), "MASS_RU") && !W(start - 2).subject) {
      continue;
    }
    // мама, папа: Mom calls, she calls mother (a family word used as a name).
    if (In(n, "FAMILY_RU") && !superlative) continue;
    Word& first = W(start);
    std::string article = "the";
    if (n.indefinite && !superlative) {
      article =
          IndefiniteArticle(first.out.empty() && start + 1 <= i ? W(start + 1).out : first.out);
    }
    first.before.insert(first.before.end(), article);
  }
}

// ---- The stream ----------------------------------------------------------------------------

// A unit of the bilingual dictionary's output as a word.
Word ReadWord(const std::string& unit) {
  Word w;
  const auto parts = SplitReadings(unit);
  if (!parts[0].empty() && parts[0][0] == '*') {
    w.unknown = true;
    w.surface = parts[0].substr(1);
    w.lemma = utf8::Lower(w.surface);
    w.capital = utf8::FirstIsUpper(w.surface);
    return w;
  }
  // The word as written, when the analysis put it in a tag (tolmaro-best-readings -s).
  const auto take_surface = [&w](std::vector<std::string>& tags) {
    for (auto it = tags.begin(); it != tags.end(); ++it) {
      if (it->rfind("sf:", 0) != 0) continue;
      w.surface = it->substr(3);
      tags.erase(it);
      return;
    }
  };
  Reading src = ParseReading(parts[0]);
  const std::string written = Plain(src.lemma);  // the case as written (cg-proc -w)
  w.lemma = utf8::Lower(written);
  w.capital = utf8::FirstIsUpper(written);
  w.surface = written;
  w.st = std::move(src.tags);
  take_surface(w.st);
  if (parts.size() > 1 && !parts[1].empty() && parts[1][0] != '@' && parts[1][0] != '*') {
    Reading tgt = ParseReading(parts[1]);
    w.en = tgt.lemma;
    w.et = std::move(tgt.tags);
    take_surface(w.et);
    // The dictionary gives a capitalised word's English capitalised too; a name keeps it.
    if (w.capital && !IsEnglishProper(w)) {
      w.en =
          utf8::Upper(written) == written && utf8::Lower(written) != written && written.size() > 2
              ? utf8::Lower(w.en)
              : utf8::WithFirstLower(w.en);
    }
  }
  return w;
}

// The words of one sentence in English, with their blanks.
std::string Write(std::vector<Word>& sentence) {
  std::string out;
  bool capitalised = false;
  std::string carried;  // the blank of a dropped word, which the next word takes
  bool carrying = false;
  bool carried_mark = false;  // the dropped word was a mark (a comma) that stood close
  for (auto& w : sentence) {
    std::vector<std::string> items = w.before;
    if (!w.out.empty()) items.push_back(w.out);
    items.insert(items.end(), w.after.begin(), w.after.end());
    items.erase(std::remove(items.begin(), items.end(), std::string()), items.end());
    if (items.empty()) {
      // A dropped word's blank goes to the next word in place of that one's spaces.
      if (!carrying) {
        carried = w.blank;
        carried_mark = IsPunct(w);
      } else {
        carried += Superblanks(w.blank);
      }
      carrying = true;
      continue;
    }
    if (!capitalised && !IsPunct(w)) {
      Capitalise(items[0]);
      capitalised = true;
    }
    if (carrying) {
      // The spaces of the dropped word's blank, unless this word stood close to it (a full
      // stop after it) or the dropped word was a mark; the superblanks of both.
      const std::string own_spaces = WithoutSuperblanks(w.blank);
      const std::string spaces = carried_mark ? own_spaces : WithoutSuperblanks(carried);
      out += Superblanks(carried) + (own_spaces.empty() ? "" : spaces) + Superblanks(w.blank);
    } else {
      out += w.blank;
    }
    carrying = false;
    for (std::size_t k = 0; k < items.size(); ++k) {
      if (k > 0) out += " ";
      out += items[k];
    }
  }
  if (carrying) out += carried;
  return out;
}

}  // namespace

RuEnKnowledge RuEnKnowledge::Load(const std::string& data_folder) {
  RuEnKnowledge k;
  k.lists.Load(DataPath(data_folder, "lists.tsv"));
  for (const Preposition& p : LoadPrepositions(DataPath(data_folder, "prepositions.tsv"))) {
    k.prepositions.emplace(std::make_pair(p.russian, p.grammatical_case), p.english);
  }
  // core.tsv: "Том<np> TAB Tom<np> [TAB LR|RL]"; the names are its <np> rows read left to right.
  const std::string core = DataPath(data_folder, "core.tsv");
  for (const Row& row : ReadTable(core, 2, 3)) {
    const std::string& ru = row.fields[0];
    const auto tags = ru.find('<');
    if (tags == std::string::npos || tags == 0)
      throw RowError(core, row, "no <tags> after the word");
    if (row.fields.size() == 3 && row.fields[2] == "RL") continue;
    const std::string word = ru.substr(0, tags);
    if ((ru.compare(tags, 4, "<ij>") == 0 || ru.compare(tags, 5, "<adv>") == 0) &&
        word.find_first_of(" -") != std::string::npos) {
      std::vector<std::string> words;  // "вообще-то": вообще, -, то (the analyser's units)
      std::string current;
      for (const char ch : utf8::Lower(word)) {
        if (ch != ' ' && ch != '-') {
          current.push_back(ch);
          continue;
        }
        if (!current.empty()) words.push_back(current);
        current.clear();
        if (ch == '-') words.emplace_back("-");
      }
      if (!current.empty()) words.push_back(current);
      std::string en = row.fields[1].substr(0, row.fields[1].find('<'));
      std::replace(en.begin(), en.end(), '_', ' ');
      k.formulas.emplace(std::move(words), en);
      continue;
    }
    if (ru.compare(tags, 4, "<np>") != 0) continue;
    std::string en = row.fields[1].substr(0, row.fields[1].find('<'));
    std::replace(en.begin(), en.end(), '_', ' ');
    k.names.emplace(utf8::Lower(ru.substr(0, tags)), en);
  }
  return k;
}

std::vector<std::string> RuEnRuleNames() {
  std::vector<std::string> names;
  for (const auto& rule : kSentenceRules) names.emplace_back(rule.name);
  for (const auto& rule : kClauseRules) names.emplace_back(rule.name);
  return names;
}

std::string TransferRuEn(std::string_view stream, const RuEnKnowledge& knowledge) {
  const auto tokens = Tokenize(stream);
  // A capital after a comma starts a sentence unless the word is a name.
  const auto capital_inside = [&](std::string_view unit) {
    if (IsProperNoun(unit)) return true;
    const std::string text(unit);
    const Word w = ReadWord(text);
    if (w.unknown) return true;
    if (Pos(w) != "n") return false;
    return knowledge.names.count(w.lemma) > 0 || w.en.empty();
  };
  std::string out;
  for (const SentenceSpan& span : SplitSentences(tokens, capital_inside)) {
    std::vector<Word> words;
    std::string tail;
    for (std::size_t k = span.begin; k < span.end; ++k) {
      const Token& token = tokens[k];
      if (!token.unit) {
        tail += token.text;
        continue;
      }
      words.push_back(ReadWord(token.text));
      words.back().blank = std::move(tail);
      tail.clear();
    }
    Sentence(words, knowledge).Translate();
    out += Write(words) + tail;
  }
  return out;
}

}  // namespace tolmaro::ruseng
