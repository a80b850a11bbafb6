#include "tools/rus-eng/transfer_ru_en.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "tools/rus-eng/stream.h"

namespace tolmaro::ruseng {
namespace {

struct Word {
  std::string blank;  // the blank before the word
  std::string lemma;  // the Russian lemma (escaped; homonym marks dropped), or the surface
  std::vector<std::string> st;  // Russian tags
  std::string en;               // English lemma (escaped), empty when the dictionary has none
  std::vector<std::string> et;  // English tags
  bool unknown = false;         // the analysis did not know it: `lemma` is the word as written
  // What the rules make of it.
  std::vector<std::string> before;  // plain English words before it
  std::string out;                  // "^lemma<tags>$" or plain (escaped) text; empty: nothing
  std::vector<std::string> after;
  bool done = false;  // taken by a rule; the later rules leave it alone
  bool subject = false;
  bool indefinite = false;  // a noun that takes "a" rather than "the"
  bool no_article = false;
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
enum class PronCase { kSubject, kObject, kPossessive };
std::string Pronoun(int person, bool plural, std::string_view gender, PronCase c) {
  static const std::array<const char*, 3> kI = {"I", "me", "my"};
  static const std::array<const char*, 3> kWe = {"we", "us", "our"};
  static const std::array<const char*, 3> kYou = {"you", "you", "your"};
  static const std::array<const char*, 3> kHe = {"he", "him", "his"};
  static const std::array<const char*, 3> kShe = {"she", "her", "her"};
  static const std::array<const char*, 3> kIt = {"it", "it", "its"};
  static const std::array<const char*, 3> kThey = {"they", "them", "their"};
  const auto* row = &kThey;
  if (person == 1) {
    row = plural ? &kWe : &kI;
  } else if (person == 2) {
    row = &kYou;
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

// A Russian name in Latin letters (the common English way of writing them).
std::string Transliterate(const std::string& utf8) {
  static const char* kLower[] = {"a",  "b",  "v",  "g",    "d", "e", "zh", "z", "i",  "y", "k",
                                 "l",  "m",  "n",  "o",    "p", "r", "s",  "t", "u",  "f", "kh",
                                 "ts", "ch", "sh", "shch", "",  "y", "",   "e", "yu", "ya"};
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c0 = static_cast<unsigned char>(utf8[i]);
    if ((c0 == 0xD0 || c0 == 0xD1) && i + 1 < utf8.size()) {
      const unsigned code = ((c0 & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
      std::string latin;
      bool upper = false;
      if (code >= 0x410 && code <= 0x42F) {
        latin = kLower[code - 0x410];
        upper = true;
      } else if (code >= 0x430 && code <= 0x44F) {
        latin = kLower[code - 0x430];
      } else if (code == 0x401 || code == 0x451) {
        latin = "yo";
        upper = code == 0x401;
      } else {
        latin = utf8.substr(i, 2);
      }
      if (upper && !latin.empty()) latin[0] = static_cast<char>(latin[0] - 32);
      out += latin;
      i += 2;
    } else {
      out.push_back(utf8[i++]);
    }
  }
  return out;
}

// The English of a word that does not inflect (or whose form the rules do not change).
std::string PlainEnglish(const Word& w) {
  if (!w.unknown && w.en.empty() && Pos(w) == "np") return Transliterate(Plain(w.lemma));
  if (w.unknown || w.en.empty()) return Plain(w.lemma);
  std::string en = w.en;
  std::replace(en.begin(), en.end(), '_', ' ');
  return en;
}

struct Subject {
  int person = 3;
  bool plural = false;
  bool found = false;
  int index = -1;  // the word, when there is one
  int start = -1;  // where its noun phrase begins
};

bool ThirdSingular(const Subject& s) {
  return s.person == 3 && !s.plural;
}

std::string Be(const Subject& s, bool past) {
  if (past) return (s.plural || s.person == 2) ? "were" : "was";
  if (s.person == 1 && !s.plural) return "am";
  return ThirdSingular(s) ? "is" : "are";
}

// The English preposition for a Russian one and the case of what it governs.
std::string Preposition(const std::string& lemma, const std::string& kase,
                        const std::string& dflt) {
  struct Row {
    const char* ru;
    const char* kase;
    const char* en;
  };
  static const Row kRows[] = {
      {"в", "prp", "in"},      {"в", "acc", "to"},      {"во", "prp", "in"},
      {"во", "acc", "to"},     {"на", "prp", "on"},     {"на", "acc", "to"},
      {"с", "ins", "with"},    {"с", "gen", "from"},    {"со", "ins", "with"},
      {"со", "gen", "from"},   {"за", "ins", "behind"}, {"за", "acc", "for"},
      {"под", "ins", "under"}, {"под", "acc", "under"}, {"по", "dat", "on"},
      {"о", "prp", "about"},   {"об", "prp", "about"},  {"обо", "prp", "about"},
  };
  for (const auto& row : kRows) {
    if (lemma == row.ru && kase == row.kase) return row.en;
  }
  return dflt;
}

// Predicative adverbs of impersonal sentences (холодно: it is cold) and their adjectives.
const char* PredicativeAdjective(const std::string& lemma) {
  static const char* kRows[][2] = {{"холодно", "cold"},
                                   {"жарко", "hot"},
                                   {"тепло", "warm"},
                                   {"интересно", "interesting"},
                                   {"скучно", "boring"},
                                   {"трудно", "difficult"},
                                   {"легко", "easy"},
                                   {"весело", "fun"},
                                   {"грустно", "sad"},
                                   {"поздно", "late"},
                                   {"рано", "early"},
                                   {"темно", "dark"},
                                   {"светло", "light"},
                                   {"тихо", "quiet"},
                                   {"шумно", "noisy"},
                                   {"важно", "important"},
                                   {"опасно", "dangerous"},
                                   {"дорого", "expensive"},
                                   {"дёшево", "cheap"},
                                   {"далеко", "far"},
                                   {"близко", "near"},
                                   {"хорошо", "good"},
                                   {"плохо", "bad"},
                                   {"приятно", "nice"},
                                   {"невозможно", "impossible"},
                                   {"возможно", "possible"},
                                   {"удобно", "convenient"}};
  for (const auto& row : kRows) {
    if (lemma == row[0]) return row[1];
  }
  return nullptr;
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

class Sentence {
 public:
  explicit Sentence(std::vector<Word>& words) : w_(words) {}

  void Translate() {
    question_ = false;
    for (const auto& w : w_) {
      if (Pos(w) == "sent" && Plain(w.lemma) == "?") question_ = true;
    }
    for (auto& w : w_) First(w);
    std::size_t begin = 0;
    for (std::size_t i = 0; i <= w_.size(); ++i) {
      if (i == w_.size() || IsBoundary(w_[i])) {
        if (i > begin) Clause(static_cast<int>(begin), static_cast<int>(i), begin == 0);
        begin = i + 1;
      }
    }
    // по-немецки when the analysis splits it (по, -, немецкий): the language's name.
    for (std::size_t i = 0; i + 2 < w_.size(); ++i) {
      Word& a = w_[i + 2];
      if (Plain(w_[i].lemma) == "по" && Pos(w_[i + 1]) == "guio" && Pos(a) == "adj" &&
          !a.en.empty() && a.en[0] >= 'A' && a.en[0] <= 'Z') {
        w_[i].out.clear();
        w_[i].done = true;
        w_[i + 1].out.clear();
        // по keeps its blank (and any superblank in it) for the name; the name stood close.
        w_[i + 1].blank = Superblanks(w_[i + 1].blank);
        w_[i + 2].blank = " " + Superblanks(w_[i + 2].blank);
      }
    }
    // больше/меньше before a noun or a verb: more/less.
    for (std::size_t i = 0; i + 1 < w_.size(); ++i) {
      Word& a = w_[i];
      const Word& next = w_[i + 1];
      if (Pos(a) != "adj" || !Has(a, "comp") || !(IsNoun(next) || IsVerb(next))) continue;
      if (Plain(a.lemma) == "большой") a.out = "more";
      if (Plain(a.lemma) == "маленький") a.out = "less";
    }
    // на прошлой неделе, в следующем году: last week, next year.
    for (std::size_t i = 0; i + 2 < w_.size(); ++i) {
      Word& a = w_[i + 1];
      Word& n = w_[i + 2];
      const std::string al = Plain(a.lemma);
      if (Pos(w_[i]) != "pr" || Pos(a) != "adj" || Pos(n) != "n" ||
          (al != "прошлый" && al != "следующий")) {
        continue;
      }
      w_[i].out.clear();
      w_[i].done = true;
      a.out = al == "прошлый" ? "last" : "next";
      a.done = true;
      n.no_article = true;
      n.done = true;
    }
    // в восемь часов: at eight o'clock.
    for (std::size_t i = 0; i + 2 < w_.size(); ++i) {
      if (Plain(w_[i].lemma) == "в" && Pos(w_[i + 1]) == "num" && Pos(w_[i + 2]) == "n" &&
          Plain(w_[i + 2].lemma) == "час") {
        w_[i + 2].out = "o'clock";
        w_[i + 2].done = true;
      }
    }
    // английский язык: English.
    for (std::size_t i = 1; i < w_.size(); ++i) {
      const Word& a = w_[i - 1];
      if (Pos(w_[i]) == "n" && Plain(w_[i].lemma) == "язык" && Pos(a) == "adj" && !a.en.empty() &&
          a.en[0] >= 'A' && a.en[0] <= 'Z') {
        w_[i].out.clear();
        w_[i].done = true;
      }
    }
    Genitives();
    Prepositions();
    Articles();
  }

 private:
  static bool IsBoundary(const Word& w) {
    const std::string pos = Pos(w);
    return pos == "sent" || pos == "cm" || pos == "cnjcoo" || pos == "cnjsub" || pos == "lpar" ||
           pos == "rpar";
  }

  // Every word's English as it stands alone.
  void First(Word& w) {
    const std::string pos = Pos(w);
    if (w.unknown) {
      w.out = w.lemma;
    } else if (IsPers(w)) {
      w.out = PronounOf(w, IsNom(w) ? PronCase::kSubject : PronCase::kObject);
    } else if (pos == "n" && !w.en.empty() && !w.et.empty() && w.et[0] == "n") {
      w.out = Unit(w.en, {"n", Has(w, "pl") ? "pl" : "sg"});
      // утром, вечером, летом ...: the instrumental of a time of day or year is "when".
      static const char* kTimes[][2] = {{"утро", "in the morning"},   {"вечер", "in the evening"},
                                        {"день", "in the afternoon"}, {"ночь", "at night"},
                                        {"лето", "in summer"},        {"зима", "in winter"},
                                        {"весна", "in spring"},       {"осень", "in autumn"}};
      if (Has(w, "ins") && Has(w, "sg")) {
        for (const auto& t : kTimes) {
          if (Plain(w.lemma) == t[0]) {
            w.out = t[1];
            w.done = true;
          }
        }
      }
    } else if (pos == "det" && Has(w, "dem") && Has(w, "pl") &&
               (Plain(w.lemma) == "этот" || Plain(w.lemma) == "тот")) {
      w.out = Plain(w.lemma) == "этот" ? "these" : "those";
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
      w.out = Unit(w.en, {"vblex", "inf"});
    } else {
      w.out = PlainEnglish(w);
    }
    // дома: "at home" (the genitive of дом standing alone).
    if (pos == "n" && Plain(w.lemma) == "дом" && Has(w, "gen") && Has(w, "sg")) home_.push_back(&w);
  }

  int NounPhraseStart(int head, int begin) const {
    int start = head;
    while (start - 1 >= begin) {
      const Word& p = w_[static_cast<std::size_t>(start - 1)];
      const std::string pos = Pos(p);
      if (Plain(p.lemma) == "сколько" || p.done || Has(p, "short")) break;
      if (pos == "adj" || pos == "det" || pos == "num" || IsDeterminerPronoun(p) ||
          (IsPers(p) && Has(p, "gen") && Person(p) == 3)) {
        --start;
      } else {
        break;
      }
    }
    return start;
  }

  void Clause(int b, int e, bool first_clause) {
    // у меня есть / нет / был: have.
    for (int i = b; i + 2 < e; ++i) {
      Word& u = w_[static_cast<std::size_t>(i)];
      if (Pos(u) != "pr" || Plain(u.lemma) != "у") continue;
      // The owner: a pronoun, or a noun with its determiners and adjectives.
      int head = i + 1;
      while (head + 1 < e && (Pos(w_[static_cast<std::size_t>(head)]) == "det" ||
                              Pos(w_[static_cast<std::size_t>(head)]) == "adj")) {
        ++head;
      }
      if (head + 1 >= e) continue;
      Word& who = w_[static_cast<std::size_t>(head)];
      if (!(IsPers(who) || IsNoun(who)) || !Has(who, "gen")) continue;
      Word& v = w_[static_cast<std::size_t>(head + 1)];
      const std::string vl = Plain(v.lemma);
      Subject s{IsPers(who) ? Person(who) : 3, Has(who, "pl"), true, head, i + 1};
      std::string have;
      bool object_article = true;
      if (vl == "есть" && (Pos(v) == "vblex" || Pos(v) == "vbser")) {
        have = ThirdSingular(s) ? "has" : "have";
      } else if (vl == "нет") {
        have = ThirdSingular(s) ? "doesn't have" : "don't have";
        object_article = false;
      } else if (vl == "быть" && Has(v, "past")) {
        have = "had";
      } else if (vl == "быть" && Has(v, "fut")) {
        have = "will have";
      } else if ((Pos(v) == "num" || IsNoun(v) || Pos(v) == "adj") && IsNom(v) && i == b &&
                 head == i + 1 && std::none_of(w_.begin() + b, w_.begin() + e, IsFinite)) {
        // у меня два брата: the possession with no verb at all.
        have = ThirdSingular(s) ? "has" : "have";
        v.before.insert(v.before.begin(), have);
        have.clear();
      } else {
        continue;
      }
      u.out.clear();
      u.done = true;
      if (IsPers(who))
        who.out = PronounOf(who, PronCase::kSubject);
      else if (!who.en.empty())
        who.out = Unit(who.en, {"n", Has(who, "pl") ? "pl" : "sg"});
      who.done = true;
      for (int k = i + 1; k < head; ++k) w_[static_cast<std::size_t>(k)].done = true;
      who.subject = true;
      if (question_ && first_clause && vl != "нет") {
        // Do you have ...?
        const std::string aux = vl == "быть" && Has(v, "past") ? "did"
                                : vl == "быть"                 ? "will"
                                : ThirdSingular(s)             ? "does"
                                                               : "do";
        u.out = aux;
        v.out = "have";
      } else if (!have.empty()) {
        v.out = have;
      }
      if (!have.empty()) v.done = true;
      for (int k = head + 2; k < e; ++k) {
        if (IsNoun(w_[static_cast<std::size_t>(k)])) {
          w_[static_cast<std::size_t>(k)].indefinite = object_article;
          w_[static_cast<std::size_t>(k)].no_article = !object_article;
          break;
        }
      }
      return;
    }
    // мне нравится / мне нужно: I like / I need (to).
    for (int i = b; i < e; ++i) {
      Word& who = w_[static_cast<std::size_t>(i)];
      if (!IsPers(who) || !Has(who, "dat")) continue;
      for (int k : {i + 1, i - 1}) {
        if (k < b || k >= e) continue;
        Word& v = w_[static_cast<std::size_t>(k)];
        const std::string vl = Plain(v.lemma);
        const Subject s{Person(who) == 0 ? 3 : Person(who), Has(who, "pl"), true, i, i};
        std::string verb;
        if (vl == "нравиться" || vl == "понравиться") {
          verb = Has(v, "past") ? "liked" : ThirdSingular(s) ? "likes" : "like";
        } else if (vl == "нужно" || vl == "надо" || vl == "нужный") {
          verb = ThirdSingular(s) ? "needs" : "need";
        } else {
          continue;
        }
        const int first = std::min(i, k);
        const int second = std::max(i, k);
        Word& f = w_[static_cast<std::size_t>(first)];
        Word& g = w_[static_cast<std::size_t>(second)];
        f.out = PronounOf(who, PronCase::kSubject);
        g.out = verb;
        f.done = g.done = true;
        who.subject = true;
        if (first > b && Plain(w_[static_cast<std::size_t>(first - 1)].lemma) == "не") {
          Word& neg = w_[static_cast<std::size_t>(first - 1)];
          neg.out.clear();
          neg.done = true;
          g.out = (Has(v, "past")     ? "didn't "
                   : ThirdSingular(s) ? "doesn't "
                                      : "don't ") +
                  std::string(vl == "нравиться" || vl == "понравиться" ? "like" : "need");
        } else if (second + 1 < e &&
                   Plain(w_[static_cast<std::size_t>(second + 1)].lemma) == "не") {
          Word& neg = w_[static_cast<std::size_t>(second + 1)];
          neg.out.clear();
          neg.done = true;
          g.out = (ThirdSingular(s) ? "doesn't " : "don't ") + std::string("like");
        }
        for (int j = second + 1; j < e; ++j) {
          Word& x = w_[static_cast<std::size_t>(j)];
          if (Pos(x) == "vblex" && Has(x, "inf")) {
            x.before.push_back("to");
            x.done = true;
            break;
          }
        }
        // The liked thing, in the nominative, follows as the object.
        return;
      }
    }
    // Dative pronouns left: after the predicate (мне холодно: "I am cold" is not attempted).

    // Моей дочери пять лет / сколько тебе лет: "is five years old", "how old are you".
    for (int i = b; i + 1 < e; ++i) {
      Word& num = w_[static_cast<std::size_t>(i)];
      Word& years = w_[static_cast<std::size_t>(i + 1)];
      const bool how_many = Plain(num.lemma) == "сколько";
      int owner = -1;
      int year_word = -1;
      for (int k = b; k < e; ++k) {
        const Word& x = w_[static_cast<std::size_t>(k)];
        if ((IsPers(x) || IsNoun(x)) && Has(x, "dat") && owner < 0) owner = k;
        if (Pos(x) == "n" && Plain(x.lemma) == "год" && Has(x, "gen") && Has(x, "pl"))
          year_word = k;
      }
      if (Pos(num) != "num" || year_word < 0 || owner < 0 || num.done) continue;
      Word& o = w_[static_cast<std::size_t>(owner)];
      const Subject s{IsPers(o) ? (Person(o) == 0 ? 3 : Person(o)) : 3, Has(o, "pl"), true, owner,
                      NounPhraseStart(owner, b)};
      if (IsPers(o))
        o.out = PronounOf(o, PronCase::kSubject);
      else if (!o.en.empty())
        o.out = Unit(o.en, {"n", Has(o, "pl") ? "pl" : "sg"});
      o.done = true;
      o.subject = true;
      Word& y = w_[static_cast<std::size_t>(year_word)];
      y.done = true;
      if (how_many) {
        num.out = "how old " + Be(s, false);
        num.done = true;
        y.out.clear();
      } else {
        w_[static_cast<std::size_t>(s.start)].before.clear();
        num.before.insert(num.before.begin(), Be(s, false));
        y.out = "years old";
      }
      (void)years;
      return;
    }

    // есть with no owner before it: there is.
    for (int i = b; i < e; ++i) {
      Word& is = w_[static_cast<std::size_t>(i)];
      if (is.done || Plain(is.lemma) != "есть" || !Has(is, "inf")) continue;
      bool verb_before = false;
      for (int k = b; k < i; ++k)
        verb_before = verb_before || IsVerb(w_[static_cast<std::size_t>(k)]);
      if (verb_before) continue;
      is.out = question_ && first_clause ? "is there" : "there is";
      is.done = true;
      for (int k = i + 1; k < e; ++k) {
        if (IsNoun(w_[static_cast<std::size_t>(k)])) {
          w_[static_cast<std::size_t>(k)].indefinite = true;
          break;
        }
      }
      return;
    }

    // нет + genitive: there is no ...
    for (int i = b; i + 1 < e; ++i) {
      Word& no = w_[static_cast<std::size_t>(i)];
      if (no.done || Plain(no.lemma) != "нет") continue;
      int k = i + 1;
      while (k < e && (Pos(w_[static_cast<std::size_t>(k)]) == "adj" ||
                       Pos(w_[static_cast<std::size_t>(k)]) == "det")) {
        ++k;
      }
      if (k >= e || !IsNoun(w_[static_cast<std::size_t>(k)]) ||
          !Has(w_[static_cast<std::size_t>(k)], "gen")) {
        continue;
      }
      no.out = question_ && first_clause ? "is there no" : "there is no";
      no.done = true;
      w_[static_cast<std::size_t>(k)].no_article = true;
      return;
    }

    // The finite verb and the subject.
    int verb = -1;
    for (int i = b; i < e; ++i) {
      if (IsFinite(w_[static_cast<std::size_t>(i)]) && !w_[static_cast<std::size_t>(i)].done) {
        verb = i;
        break;
      }
    }
    Subject s;
    // A personal pronoun in the nominative is the subject before any noun (каждый вечер мы ...).
    int pers_subject = -1;
    for (int i = b; i < e && pers_subject < 0; ++i) {
      const Word& x = w_[static_cast<std::size_t>(i)];
      if (!x.done && IsPers(x) && IsNom(x)) pers_subject = i;
    }
    for (int i = b; i < e; ++i) {
      const Word& x = w_[static_cast<std::size_t>(i)];
      if (x.done || !IsNom(x) || !(IsNoun(x) || Pos(x) == "prn")) continue;
      if (pers_subject >= 0 && i != pers_subject) continue;
      if (i > b && Pos(w_[static_cast<std::size_t>(i - 1)]) == "pr") continue;
      if (verb >= 0 && i > verb && Pos(x) == "prn" && !IsPers(x)) continue;
      if (Has(x, "itg") && !s.found) {
        // что/кто may be the object: a nominative pronoun or noun before the verb is the subject.
        bool other = false;
        for (int k = i + 1; k < (verb >= 0 ? verb : e); ++k) {
          const Word& y = w_[static_cast<std::size_t>(k)];
          if (IsNom(y) && (IsPers(y) || IsNoun(y) || (Pos(y) == "prn" && Has(y, "dem")))) {
            other = true;
          }
        }
        if (other) continue;
      }
      s.found = true;
      s.index = i;
      s.start = NounPhraseStart(i, b);
      s.person = IsPers(x) ? (Person(x) == 0 ? 3 : Person(x)) : 3;
      s.plural = Has(x, "pl");
      if (Pos(x) == "prn" && !IsPers(x) && Plain(x.lemma) == "это") s.plural = false;
      break;
    }
    if (s.found) w_[static_cast<std::size_t>(s.index)].subject = true;

    // идёт дождь / шёл снег / будет дождь: it rains, it snowed, it will rain.
    for (int i = b; s.found && i < e; ++i) {
      Word& v = w_[static_cast<std::size_t>(i)];
      Word& subj = w_[static_cast<std::size_t>(s.index)];
      const std::string weather = Plain(subj.lemma) == "дождь"  ? "rain"
                                  : Plain(subj.lemma) == "снег" ? "snow"
                                                                : "";
      const std::string vl = Plain(v.lemma);
      if (weather.empty() || v.done || !(vl == "идти" || vl == "пойти" || vl == "быть") ||
          !IsFinite(v)) {
        continue;
      }
      v.out = Has(v, "past")                  ? "it " + weather + "ed"
              : Has(v, "fut") || vl != "идти" ? "it will " + weather
              : question_                     ? "is it " + weather + "ing"
                                              : "it is " + weather + "ing";
      if (vl == "быть" && Has(v, "past")) v.out = "it " + weather + "ed";
      v.done = true;
      subj.out.clear();
      subj.done = true;
      for (int k = NounPhraseStart(s.index, b); k < s.index; ++k) {
        w_[static_cast<std::size_t>(k)].out.clear();
      }
      return;
    }

    // свой: the possessive of the clause's subject.
    for (int i = b; i < e; ++i) {
      Word& x = w_[static_cast<std::size_t>(i)];
      if (Pos(x) != "det" || Plain(x.lemma) != "свой" || x.done) continue;
      if (s.found && s.index >= 0 && IsPers(w_[static_cast<std::size_t>(s.index)])) {
        x.out = PronounOf(w_[static_cast<std::size_t>(s.index)], PronCase::kPossessive);
      } else if (s.found && s.index >= 0) {
        const Word& subj = w_[static_cast<std::size_t>(s.index)];
        x.out = Has(subj, "pl")   ? "their"
                : Has(subj, "f")  ? "her"
                : Has(subj, "nt") ? "its"
                                  : "his";
      } else {
        int person = 3;
        for (int k = b; k < e; ++k) {
          if (IsFinite(w_[static_cast<std::size_t>(k)]))
            person = Person(w_[static_cast<std::size_t>(k)]);
        }
        x.out = Pronoun(person == 0 ? 3 : person, false, "m", PronCase::kPossessive);
      }
      x.done = true;
    }
    const bool wh_first = b < e && Has(w_[static_cast<std::size_t>(b)], "itg");
    const bool subject_is_wh = s.found && Has(w_[static_cast<std::size_t>(s.index)], "itg");

    if (!s.found && Impersonal(b, e, verb)) return;
    if (verb < 0) {
      Copula(b, e, s, wh_first, first_clause);
      ObjectPronouns(b, e, -1);
      Home(b, e);
      return;
    }
    Word& v = w_[static_cast<std::size_t>(verb)];
    if (!s.found) {
      const int person = Person(v);
      if ((person == 1 || person == 2) && !Has(v, "imp")) {
        s.found = true;
        s.person = person;
        s.plural = Has(v, "pl");
        s.start = verb;
        const std::string pronoun = Pronoun(person, s.plural, "", PronCase::kSubject);
        int at = verb;
        if (at > b && Plain(w_[static_cast<std::size_t>(at - 1)].lemma) == "не") --at;
        w_[static_cast<std::size_t>(at)].before.push_back(pronoun);
        s.start = at;
        s.index = -2;  // put in
      } else {
        s.person = person == 0 ? 3 : person;
        s.plural = Has(v, "pl");
      }
    }
    bool negated = false;
    if (verb > b && Plain(w_[static_cast<std::size_t>(verb - 1)].lemma) == "не") {
      Word& neg = w_[static_cast<std::size_t>(verb - 1)];
      neg.out.clear();
      neg.done = true;
      // никогда не, ничего не ...: English says it once, with the negative word.
      // ничего не, никого не: "don't ... anything", the pronoun after the verb.
      bool negative_word = false;
      for (int i = b; i < e; ++i) {
        Word& x = w_[static_cast<std::size_t>(i)];
        const std::string l = Plain(x.lemma);
        if (l == "никогда" || l == "нигде" || l == "никуда") negative_word = true;
        if ((l == "ничто" || l == "ничего" || (l == "никто" && !IsNom(x))) && !x.done) {
          const std::string any = l == "никто" ? "anybody" : "anything";
          x.done = true;
          x.out.clear();
          if (i < verb) {
            w_[static_cast<std::size_t>(verb)].after.push_back(any);
          } else {
            x.out = any;
          }
        }
      }
      negated = !negative_word;
    }
    const bool past = Has(v, "past");
    // будем + infinitive is the future, though the disambiguation may call it an imperative.
    const bool be_future = Pos(v) == "vbser" && Has(v, "imp") &&
                           ((s.found && s.index >= 0) ||
                            (verb + 1 < e && Has(w_[static_cast<std::size_t>(verb + 1)], "inf")));
    // Вы говорите, мы поедем: with a subject pronoun, the form that the disambiguation calls
    // an imperative is the present (the future of a perfective verb).
    const bool present_p2 =
        Has(v, "imp") && s.found && s.index >= 0 && IsPers(w_[static_cast<std::size_t>(s.index)]);
    const bool future = Has(v, "fut") || be_future || (present_p2 && Has(v, "perf"));
    const bool imperative = Has(v, "imp") && !be_future && !present_p2;
    const std::string vl = Plain(v.lemma);
    // Questions take an auxiliary before the subject (not when the question word is it).
    const bool invert = question_ && first_clause && s.found && !subject_is_wh && !imperative &&
                        s.start >= 0 && s.start <= verb;
    Word* front = invert ? &w_[static_cast<std::size_t>(s.start)] : nullptr;
    std::string infinitive_prefix;  // "to" after a lexical verb, nothing after can/will
    if (Pos(v) == "vbser" || v.en == "be") {
      if (future) {
        const bool with_inf = verb + 1 < e && Has(w_[static_cast<std::size_t>(verb + 1)], "inf");
        std::string tail = with_inf ? "" : " be";
        if (invert) {
          front->before.insert(front->before.begin(), "will");
          v.out = negated ? "not" + tail : tail.empty() ? "" : "be";
        } else {
          v.out = (negated ? "will not" : "will") + tail;
        }
      } else {
        const std::string be = Be(s, past);
        if (invert) {
          front->before.insert(front->before.begin(), be);
          v.out = negated ? "not" : "";
        } else {
          v.out = negated ? be + " not" : be;
        }
      }
      v.done = true;
      if (past || !future) {
        // "был дома" and the like keep their predicate as it is.
      }
    } else if (vl == "мочь" || vl == "смочь") {
      std::string can = past ? "could" : future ? "will be able to" : "can";
      if (negated) can = past ? "could not" : future ? "will not be able to" : "cannot";
      if (invert) {
        front->before.insert(front->before.begin(), past ? "could" : "can");
        v.out = negated ? "not" : "";
      } else {
        v.out = can;
      }
      v.done = true;
    } else {
      const std::string en = v.en.empty() ? Plain(v.lemma) : v.en;
      const bool known = !v.en.empty();
      const auto inf = known ? Unit(en, {"vblex", "inf"}) : en;
      std::string finite;
      if (past) {
        finite = known ? Unit(en, {"vblex", "past"}) : en;
      } else if (imperative || future) {
        finite = inf;
      } else {
        finite = known ? (ThirdSingular(s) ? Unit(en, {"vblex", "pres", "p3", "sg"})
                                           : Unit(en, {"vblex", "pres"}))
                       : en;
      }
      std::string aux;  // do-support and will
      if (future) {
        aux = "will";
      } else if (imperative) {
        aux = negated ? "don't" : "";
      } else if (negated || invert) {
        aux = past ? "did" : ThirdSingular(s) ? "does" : "do";
      }
      if (invert && !aux.empty()) {
        front->before.insert(front->before.begin(), aux);
        v.out = negated ? "not " + inf : inf;
      } else if (!aux.empty()) {
        std::string a = aux;
        if (negated && aux != "don't") a = aux == "will" ? "will not" : aux + "n't";
        v.out = a + " " + inf;
      } else {
        v.out = finite;
      }
      v.done = true;
      infinitive_prefix = "to";
    }
    if (vl == "быть" && future) infinitive_prefix = "";
    if (vl == "мочь" || vl == "смочь") infinitive_prefix = "";
    for (int i = verb + 1; i < e; ++i) {
      Word& x = w_[static_cast<std::size_t>(i)];
      if (Pos(x) == "vblex" && Has(x, "inf") && !x.done) {
        if (!infinitive_prefix.empty()) x.before.push_back(infinitive_prefix);
        x.done = true;
        break;
      }
    }
    ObjectPronouns(b, e, verb);
    Home(b, e);
  }

  // холодно, было холодно: "it is cold", "it was cold". True when the clause was taken.
  bool Impersonal(int b, int e, int verb) {
    int pred = -1;
    for (int i = b; i < e; ++i) {
      const Word& x = w_[static_cast<std::size_t>(i)];
      if (!x.done && Pos(x) == "adv" && PredicativeAdjective(Plain(x.lemma)) != nullptr) pred = i;
    }
    if (pred < 0) return false;
    Word& p = w_[static_cast<std::size_t>(pred)];
    std::string be = "it is";
    if (verb >= 0) {
      Word& v = w_[static_cast<std::size_t>(verb)];
      if (Plain(v.lemma) != "быть" || !(Has(v, "nt") || Has(v, "fut"))) return false;
      be = Has(v, "fut") ? "it will be" : "it was";
      v.out.clear();
      v.done = true;
    }
    if (question_) be = verb >= 0 ? (be == "it was" ? "was it" : "will it be") : "is it";
    int at = pred;
    if (at > b && Plain(w_[static_cast<std::size_t>(at - 1)].lemma) == "очень") --at;
    if (question_ && Has(w_[static_cast<std::size_t>(b)], "itg")) at = b + 1;
    w_[static_cast<std::size_t>(at)].before.insert(w_[static_cast<std::size_t>(at)].before.begin(),
                                                   be);
    p.out = PredicativeAdjective(Plain(p.lemma));
    p.done = true;
    return true;
  }

  // No verb: the copula after the subject (before it in a question).
  void Copula(int b, int e, const Subject& s, bool wh_first, bool first_clause) {
    if (!s.found) return;
    // The subject opens the clause, after adverbs and question words at most (not бутылку
    // воды, an object with its genitive).
    for (int i = b; i < s.start; ++i) {
      const std::string pos = Pos(w_[static_cast<std::size_t>(i)]);
      if (pos != "adv" && pos != "cnjcoo" && pos != "cnjsub" &&
          !Has(w_[static_cast<std::size_t>(i)], "itg")) {
        return;
      }
    }
    int end = s.index + 1;
    // Something must follow the subject for it to be a sentence with a predicate.
    int rest = 0;
    for (int i = end; i < e; ++i) rest += IsPunct(w_[static_cast<std::size_t>(i)]) ? 0 : 1;
    if (rest == 0 && !wh_first && s.start > b && !question_) {
      // Сегодня понедельник: the copula before the subject that ends the clause.
      Word& first = w_[static_cast<std::size_t>(s.start)];
      first.before.insert(first.before.begin(), Be(s, false));
      return;
    }
    if (rest == 0 && !(wh_first && s.start > b)) return;
    const std::string be = Be(s, false);
    Word& subj = w_[static_cast<std::size_t>(s.index)];
    if (Pos(subj) == "prn" && !IsPers(subj) && Plain(subj.lemma) == "это") subj.out = "this";
    // Вода в реке холодная: the copula before the adjective that is the predicate.
    int predicate = -1;
    if (end < e && Pos(w_[static_cast<std::size_t>(end)]) == "pr") {
      for (int i = end; i < e; ++i) {
        const Word& x = w_[static_cast<std::size_t>(i)];
        if (Pos(x) == "adj" && (IsNom(x) || Has(x, "short")) &&
            !(i + 1 < e && IsNoun(w_[static_cast<std::size_t>(i + 1)]))) {
          predicate = i;
        }
      }
    }
    if (question_ && first_clause) {
      w_[static_cast<std::size_t>(s.start)].before.insert(
          w_[static_cast<std::size_t>(s.start)].before.begin(), be);
    } else if (predicate >= 0) {
      int at = predicate;
      if (at > end && Plain(w_[static_cast<std::size_t>(at - 1)].lemma) == "очень") --at;
      w_[static_cast<std::size_t>(at)].before.insert(
          w_[static_cast<std::size_t>(at)].before.begin(), be);
    } else if (end < e) {
      w_[static_cast<std::size_t>(end)].before.insert(
          w_[static_cast<std::size_t>(end)].before.begin(), be);
    } else {
      return;
    }
    // The noun of the predicate takes "a".
    for (int i = end; i < e; ++i) {
      Word& x = w_[static_cast<std::size_t>(i)];
      if (Pos(x) == "pr") break;
      if (IsNoun(x) && IsNom(x)) {
        x.indefinite = true;
        break;
      }
    }
  }

  // Object pronouns in the object case, after their verb; его/её/их before a noun: possessive.
  void ObjectPronouns(int b, int e, int verb) {
    for (int i = b; i < e; ++i) {
      Word& x = w_[static_cast<std::size_t>(i)];
      if (!IsPers(x) || x.done || x.subject || IsNom(x)) continue;
      const bool after_pr = i > b && Pos(w_[static_cast<std::size_t>(i - 1)]) == "pr";
      if (!after_pr && Person(x) == 3 && Has(x, "gen") && i + 1 < e &&
          (IsNoun(w_[static_cast<std::size_t>(i + 1)]) ||
           Pos(w_[static_cast<std::size_t>(i + 1)]) == "adj")) {
        x.out = PronounOf(x, PronCase::kPossessive);
        x.done = true;
        continue;
      }
      x.out = PronounOf(x, PronCase::kObject);
      x.done = true;
      if (after_pr) continue;
      // Before its verb in Russian, after it in English: the finite verb, or the infinitive
      // that follows the pronoun at once (можете мне помочь).
      int host = verb >= 0 && i < verb ? verb : -1;
      if (i + 1 < e && Pos(w_[static_cast<std::size_t>(i + 1)]) == "vblex" &&
          Has(w_[static_cast<std::size_t>(i + 1)], "inf")) {
        host = i + 1;
      }
      if (host >= 0) {
        w_[static_cast<std::size_t>(host)].after.push_back(x.out);
        x.out.clear();
      }
    }
  }

  void Home(int b, int e) {
    for (Word* h : home_) {
      const auto i = static_cast<int>(h - w_.data());
      if (i < b || i >= e || h->done) continue;
      if (i > b && (Pos(w_[static_cast<std::size_t>(i - 1)]) == "pr" ||
                    IsNoun(w_[static_cast<std::size_t>(i - 1)]) ||
                    Pos(w_[static_cast<std::size_t>(i - 1)]) == "adj")) {
        continue;
      }
      h->out = "at home";
      h->done = true;
      h->no_article = true;
    }
  }

  // A noun followed by a noun phrase in the genitive: "of" between them.
  void Genitives() {
    for (std::size_t i = 0; i + 1 < w_.size(); ++i) {
      if (Pos(w_[i]) != "n" || w_[i].out.empty()) continue;
      std::size_t k = i + 1;
      while (k < w_.size() && (Pos(w_[k]) == "adj" || Pos(w_[k]) == "det") && Has(w_[k], "gen"))
        ++k;
      if (k >= w_.size() || !IsNoun(w_[k]) || !Has(w_[k], "gen") || w_[k].done) continue;
      w_[i + 1].before.insert(w_[i + 1].before.begin(), "of");
      w_[k].done = true;
    }
  }

  void Prepositions() {
    for (std::size_t i = 0; i < w_.size(); ++i) {
      Word& p = w_[i];
      if (Pos(p) != "pr" || p.done || p.out.empty()) continue;
      std::string kase;
      for (std::size_t k = i + 1; k < w_.size() && k < i + 4; ++k) {
        if (IsNoun(w_[k]) || Pos(w_[k]) == "prn" || Pos(w_[k]) == "adj" || Pos(w_[k]) == "det") {
          kase = CaseOf(w_[k]);
          break;
        }
      }
      p.out = Preposition(Plain(p.lemma), kase, p.out);
      // в восемь (часов): at; в понедельник: on.
      if (Plain(p.lemma) == "в" && i + 1 < w_.size()) {
        const Word& next = w_[i + 1];
        if (Pos(next) == "num") p.out = "at";
        if (Pos(next) == "n" && !next.et.empty() && next.et[0] == "np" && Has(next, "acc")) {
          p.out = "on";
        }
      }
    }
  }

  // "the" (or "a") before a singular common noun with no determiner.
  void Articles() {
    for (std::size_t i = 0; i < w_.size(); ++i) {
      Word& n = w_[i];
      if (Pos(n) != "n" || n.en.empty() || n.no_article || n.out.empty() || n.out[0] != '^') {
        continue;
      }
      const int start = NounPhraseStart(static_cast<int>(i), 0);
      bool determined = false;
      for (int k = start; k < static_cast<int>(i); ++k) {
        const Word& d = w_[static_cast<std::size_t>(k)];
        // An ordinal (третий) still takes "the".
        if ((Pos(d) == "det" && !Has(d, "ord")) || Pos(d) == "num" || IsPers(d) ||
            IsDeterminerPronoun(d)) {
          determined = true;
        }
      }
      if (start > 0) {
        const Word& p = w_[static_cast<std::size_t>(start - 1)];
        if (Pos(p) == "num" || Pos(p) == "det") determined = true;
      }
      // After a number other than one the noun is plural (Russian has the genitive singular
      // after два, три, четыре).
      for (int k = std::max(start - 1, 0); k < static_cast<int>(i); ++k) {
        const Word& d = w_[static_cast<std::size_t>(k)];
        const std::string num = Plain(d.lemma);
        if (Pos(d) == "num" && num != "1" && num != "один") n.out = Unit(n.en, {"n", "pl"});
      }
      const bool plural = n.out.find("<pl>") != std::string::npos;
      if (determined || plural) continue;
      Word& first = w_[static_cast<std::size_t>(start)];
      std::string article = "the";
      if (n.indefinite) {
        const std::string& next = first.out;
        const std::size_t at = next[0] == '^' ? 1 : 0;
        article = (at < next.size() && std::strchr("aeiouAEIOU", next[at]) != nullptr) ? "an" : "a";
      }
      first.before.insert(first.before.end(), article);
    }
  }

  std::vector<Word>& w_;
  std::vector<Word*> home_;
  bool question_ = false;
};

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

void Capitalise(std::string& text) {
  const std::size_t at = !text.empty() && text[0] == '^' ? 1 : 0;
  if (at < text.size() && text[at] >= 'a' && text[at] <= 'z')
    text[at] = static_cast<char>(text[at] - 32);
}

}  // namespace

std::string TransferRuEn(std::string_view stream) {
  std::vector<Word> words;
  std::string tail;
  for (auto& token : Tokenize(stream)) {
    if (!token.unit) {
      tail += token.text;
      continue;
    }
    Word w;
    w.blank = std::move(tail);
    tail.clear();
    const auto parts = SplitReadings(token.text);
    if (!parts[0].empty() && parts[0][0] == '*') {
      w.unknown = true;
      w.lemma = parts[0].substr(1);
    } else {
      const Reading src = ParseReading(parts[0]);
      w.lemma = Plain(src.lemma);
      w.st = src.tags;
      if (parts.size() > 1 && !parts[1].empty() && parts[1][0] != '@' && parts[1][0] != '*') {
        const Reading tgt = ParseReading(parts[1]);
        w.en = tgt.lemma;
        w.et = tgt.tags;
      }
    }
    words.push_back(std::move(w));
  }

  std::string out;
  std::size_t begin = 0;
  for (std::size_t i = 0; i <= words.size(); ++i) {
    if (i < words.size() && Pos(words[i]) != "sent") continue;
    const std::size_t end = std::min(i + 1, words.size());
    std::vector<Word> sentence(std::make_move_iterator(words.begin() + static_cast<long>(begin)),
                               std::make_move_iterator(words.begin() + static_cast<long>(end)));
    Sentence(sentence).Translate();
    bool capitalised = false;
    std::string carried;  // the blank of a dropped word, which the next word takes
    bool carrying = false;
    for (auto& w : sentence) {
      std::vector<std::string> items = w.before;
      if (!w.out.empty()) items.push_back(w.out);
      items.insert(items.end(), w.after.begin(), w.after.end());
      if (items.empty()) {
        // A dropped word's blank goes to the next word in place of that one's spaces.
        if (!carrying)
          carried = w.blank;
        else
          carried += Superblanks(w.blank);
        carrying = true;
        continue;
      }
      if (!capitalised && !IsPunct(w)) {
        Capitalise(items[0]);
        capitalised = true;
      }
      if (carrying) {
        // The spaces of the dropped word's blank, unless this word stood close to it (a
        // full stop after it); the superblanks of both.
        const std::string own_spaces = WithoutSuperblanks(w.blank);
        out += Superblanks(carried) + (own_spaces.empty() ? "" : WithoutSuperblanks(carried)) +
               Superblanks(w.blank);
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
    begin = end;
    if (i >= words.size()) break;
  }
  return out + tail;
}

}  // namespace tolmaro::ruseng
