#include "tools/rus-eng/transfer_en_ru.h"

#include "tools/rus-eng/sentences.h"
#include "tools/rus-eng/stage_system.h"
#include "tools/rus-eng/stream.h"
#include "tools/rus-eng/translit.h"
#include "tools/rus-eng/utf8.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

namespace tolmaro::ruseng {

bool RussianLexicon::Load(const std::string& path) {
  // Line by line through a small buffer: the file (megabytes) is never held whole.
  std::FILE* file = OpenForReading(path);
  if (file == nullptr) return false;
  std::string pending;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
    pending.append(buffer, n);
    std::size_t at = 0;
    for (std::size_t end; (end = pending.find('\n', at)) != std::string::npos; at = end + 1) {
      Append(std::string_view(pending).substr(at, end - at));
    }
    pending.erase(0, at);
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return false;
  if (!pending.empty()) Append(pending);
  SortEntries();
  return true;
}

bool RussianLexicon::Append(std::string_view line) {
  const auto tab1 = line.find('\t');
  if (tab1 == std::string_view::npos) return false;
  const auto tab2 = line.find('\t', tab1 + 1);
  if (tab2 == std::string_view::npos) return false;
  const std::string* tags = &*tags_.emplace(line.substr(tab2 + 1)).first;
  entries_.push_back(
      {static_cast<std::uint32_t>(keys_.size()), static_cast<std::uint32_t>(tab2), tags});
  keys_.append(line.substr(0, tab2));
  return true;
}

void RussianLexicon::SortEntries() {
  std::stable_sort(entries_.begin(), entries_.end(),
                   [this](const Entry& a, const Entry& b) { return KeyOf(a) < KeyOf(b); });
  entries_.erase(
      std::unique(entries_.begin(), entries_.end(),
                  [this](const Entry& a, const Entry& b) { return KeyOf(a) == KeyOf(b); }),
      entries_.end());
  entries_.shrink_to_fit();
}

void RussianLexicon::Add(std::string_view line) {
  if (Append(line)) SortEntries();
}

const std::string* RussianLexicon::Find(std::string_view lemma, std::string_view pos) const {
  std::string key(lemma);
  key += '\t';
  key += pos;
  const auto it =
      std::lower_bound(entries_.begin(), entries_.end(), key,
                       [this](const Entry& e, const std::string& k) { return KeyOf(e) < k; });
  return it != entries_.end() && KeyOf(*it) == key ? it->tags : nullptr;
}

namespace {
std::string WithoutHomonymMark(std::string_view lemma);
}  // namespace

void EnRuData::Load(const std::string& folder) {
  const std::string path = DataPath(folder, "en_ru_lexicon.txt");
  if (!lexicon.Load(path)) throw DataError(path + ": cannot read");
  lists.Load(DataPath(folder, "lists.tsv"));
  AddPrepositions(LoadPrepositions(DataPath(folder, "prepositions.tsv")));
  perfective = LoadAspectPartners(DataPath(folder, "aspect.tsv"));
  for (const auto& [impf, perf] : perfective) imperfective.emplace(WithoutHomonymMark(perf), impf);
  LoadOwnWords(DataPath(folder, "en_ru_words.tsv"));
  // The dictionary builder's words for English the analyser does not know (puppy: щенок), after
  // the hand-written ones, which win; a folder without the file (an older build) has none.
  const std::string made = DataPath(folder, "en_ru_unknown.tsv");
  if (std::FILE* file = OpenForReading(made)) {
    std::fclose(file);
    LoadOwnWords(made, true);
    made_words.Sort();
  }
}

void EnRuData::AddPrepositions(const std::vector<Preposition>& rows) {
  for (const Preposition& p : rows) {
    preposition_case.emplace(p.russian, p.grammatical_case);  // the first row's case
    if (p.english == "in" || p.english == "on") preposition_for.emplace(p.english, p.russian);
  }
}

void MadeWords::Add(std::string_view english, std::string_view russian, std::string_view kind) {
  starts_.push_back(static_cast<std::uint32_t>(text_.size()));
  text_.append(english).append("\t").append(russian).append("\t").append(kind).append("\n");
}

std::string_view MadeWords::Line(std::uint32_t start) const {
  const std::string_view rest = std::string_view(text_).substr(start);
  return rest.substr(0, rest.find('\n'));
}

void MadeWords::Sort() {
  std::stable_sort(starts_.begin(), starts_.end(), [this](std::uint32_t a, std::uint32_t b) {
    return English(Line(a)) < English(Line(b));
  });
  starts_.erase(std::unique(starts_.begin(), starts_.end(),
                            [this](std::uint32_t a, std::uint32_t b) {
                              return English(Line(a)) == English(Line(b));
                            }),
                starts_.end());
  starts_.shrink_to_fit();
  text_.shrink_to_fit();
}

std::optional<std::pair<std::string_view, std::string_view>> MadeWords::Find(
    std::string_view english) const {
  const auto it = std::lower_bound(
      starts_.begin(), starts_.end(), english,
      [this](std::uint32_t start, std::string_view key) { return English(Line(start)) < key; });
  if (it == starts_.end() || English(Line(*it)) != english) return std::nullopt;
  std::string_view line = Line(*it);
  line.remove_prefix(english.size() + 1);
  const auto tab = line.find('\t');
  return std::make_pair(line.substr(0, tab), line.substr(tab + 1));
}

void EnRuData::LoadOwnWords(const std::string& path, bool made) {
  static const std::string_view kKinds[] = {"n",       "vblex",    "adv", "pr",
                                            "det.ind", "language", "adj"};
  for (const Row& row : ReadTable(path, 3, 3)) {
    if (std::find(std::begin(kKinds), std::end(kKinds), row.fields[2]) == std::end(kKinds)) {
      throw RowError(
          path, row,
          "kind \"" + row.fields[2] + "\" is none of n vblex adv pr det.ind language adj");
    }
    if (made) {
      made_words.Add(row.fields[0], row.fields[1], row.fields[2]);
    } else if (!own_words.emplace(row.fields[0], std::make_pair(row.fields[1], row.fields[2]))
                    .second) {
      throw RowError(path, row, "\"" + row.fields[0] + "\" given twice");
    }
  }
}

namespace {

// ---- letters ----------------------------------------------------------------------------------

using utf8::FirstIsUpper;
using utf8::Lower;

std::string WithFirstCase(std::string_view s, bool upper) {
  return upper ? utf8::WithFirstUpper(s) : utf8::WithFirstLower(s);
}

// The generator's homonym marks (покупать², знать¹) taken off a lemma: the word tables know the
// words without them.
std::string WithoutHomonymMark(std::string_view lemma) {
  for (const std::string_view mark : {"¹", "²", "³"}) {
    if (lemma.size() > mark.size() && lemma.substr(lemma.size() - mark.size()) == mark) {
      return std::string(lemma.substr(0, lemma.size() - mark.size()));
    }
  }
  return std::string(lemma);
}

// ---- the stream ------------------------------------------------------------------------------

struct Unit {
  std::string blank;  // the stream text before the unit, escapes kept
  std::string src;    // source lemma, escapes kept
  std::vector<std::string> stags;
  std::string tgt;  // first translation's lemma; empty when the dictionary has none
  std::vector<std::string> ttags;
  bool unknown = false;        // the analyser did not know the word
  bool ends_sentence = false;  // the last unit of a sentence (its mark, or a comma before one)

  std::string_view pos() const { return stags.empty() ? std::string_view() : stags[0]; }
  bool Has(std::string_view tag) const {
    return std::find(stags.begin(), stags.end(), tag) != stags.end();
  }
  bool TgtHas(std::string_view tag) const {
    return std::find(ttags.begin(), ttags.end(), tag) != ttags.end();
  }
  std::string lemma() const { return Lower(src); }
  bool translated() const { return !tgt.empty(); }
};

// A unit of the stream: its first reading the source, its second (the dictionary's first
// translation) the target; "*" before the source marks a word the analyser did not know, "@",
// "*" or "#" before the target one the dictionary lacks.
void ParseUnit(std::string_view body, Unit& u) {
  const std::vector<std::string> parts = SplitReadings(body);
  std::string_view source = parts[0];
  if (!source.empty() && source[0] == '*') {
    u.unknown = true;
    source.remove_prefix(1);
  }
  Reading src = ParseReading(source);
  u.src = std::move(src.lemma);
  u.stags = std::move(src.tags);
  if (parts.size() > 1) {
    const std::string_view target = parts[1];
    if (!target.empty() && (target[0] == '@' || target[0] == '*' || target[0] == '#')) return;
    Reading tgt = ParseReading(target);
    u.tgt = std::move(tgt.lemma);
    u.ttags = std::move(tgt.tags);
  }
}

// The transfer's own word for a unit (en_ru_words.tsv), where the dictionary has none.
void AddOwnTranslation(Unit& u, const EnRuData& data, bool sentence_start) {
  // "too" before an adjective is "слишком", not the dictionary's "тоже".
  if (!u.stags.empty() && u.stags[0] == "preadv" && Lower(u.src) == "too") {
    u.tgt = "слишком";
    u.ttags = {"adv"};
    return;
  }
  if (!u.tgt.empty()) return;
  const std::string en = Lower(u.src);
  std::string ru, kind;
  if (const auto found = data.own_words.find(en); found != data.own_words.end()) {
    ru = found->second.first;
    kind = found->second.second;
  } else if (u.unknown && (sentence_start || !FirstIsUpper(u.src))) {
    // The builder's words for English the analyser does not know, for a word written in lower
    // case or starting a sentence (a capital inside one is a name: Greta, not a common noun).
    if (const auto made = data.made_words.Find(en)) {
      ru = made->first;
      kind = made->second;
    }
  }
  if (kind.empty()) {
    // A number written with a hyphen (twenty-five): its parts' words (двадцать пять).
    const auto hyphen = en.find('-');
    if (u.pos() != "num" || hyphen == std::string::npos) return;
    const auto tens = data.own_words.find(en.substr(0, hyphen));
    const auto units = data.own_words.find(en.substr(hyphen + 1));
    if (tens == data.own_words.end() || units == data.own_words.end()) return;
    u.tgt = tens->second.first + " " + units->second.first;
    u.ttags = {"adv"};
    return;
  }
  if (kind == "adj") {
    // "be hungry" (the analyser's unit for a state): the adjective after the subject, agreeing
    // with it as after be (мы голодны).
    if (en.rfind("be# ", 0) != 0 && u.pos() != "adj") return;
    u.stags = {"adj"};
    u.tgt = ru;
    u.ttags = {"adj"};
    return;
  }
  if (u.unknown && kind != "vblex" && kind != "language" &&
      (u.stags.empty() || kind == "n" || (sentence_start && !data.lists.Has("TITLE_EN", en)))) {
    // A word the analyser does not know ("okay", "awesome", "Okay" at a sentence start): its
    // tags are the kind's (a noun in the singular; otherwise a word written as it is). A
    // capitalised one inside a sentence stays a name ("saw Mr Brown": мистера Брауна).
    u.stags = {kind == "n" ? "n" : kind == "pr" ? "pr" : "adv"};
  }
  if (u.stags.empty()) return;
  const bool verb = u.stags[0] == "vbmod" || u.stags[0] == "vblex";
  // Names of days and months are np to the analyser, nouns here; "may" the modal stays.
  if (kind == "n" && u.stags[0] != "np" && u.stags[0] != "n") return;
  if (kind == "vblex" && u.stags[0] != "vblex") return;
  if (kind != "n" && kind != "vblex" && verb) return;
  u.tgt = ru;
  u.ttags.clear();
  std::string_view tags = kind;
  while (!tags.empty()) {
    const auto dot = tags.find('.');
    u.ttags.emplace_back(tags.substr(0, dot));
    tags = dot == std::string_view::npos ? std::string_view() : tags.substr(dot + 1);
  }
  if (kind == "n") {
    u.stags[0] = "n";
    if (std::find(u.stags.begin(), u.stags.end(), "sg") == u.stags.end() &&
        std::find(u.stags.begin(), u.stags.end(), "pl") == u.stags.end()) {
      u.stags.emplace_back("sg");
    }
  }
}

// "Mr. Brown" comes as "Mr, Brown" (the program sends "." as ","): the mark right after a title
// (TITLE_EN in lists.tsv) before a capitalised word is the title's full stop; it goes, so that
// the title and the name stay one sentence and one phrase.
void DropTitleStops(std::vector<Token>& tokens, const EnRuData& data) {
  const auto lemma = [](std::string_view unit) {
    std::string_view source = SourceOf(unit);
    if (!source.empty() && source[0] == '*') source.remove_prefix(1);
    return Lower(source.substr(0, source.find('<')));
  };
  for (std::size_t k = 0; k + 2 < tokens.size(); ++k) {
    if (!tokens[k].unit || !data.lists.Has("TITLE_EN", lemma(tokens[k].text))) continue;
    if (!tokens[k + 1].unit) continue;
    const std::string mark = lemma(tokens[k + 1].text);
    if (mark != "," && mark != ".") continue;
    std::size_t next = k + 2;
    while (next < tokens.size() && !tokens[next].unit) ++next;
    if (next == tokens.size()) continue;
    std::string_view name = SourceOf(tokens[next].text);
    if (!name.empty() && name[0] == '*') name.remove_prefix(1);
    if (!FirstIsUpper(name)) continue;
    tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(k + 1));
  }
}

// Units of a request, and the text after the last one.
std::vector<Unit> Parse(std::string_view s, const EnRuData& data, std::string& tail) {
  std::vector<Token> tokens = Tokenize(s);
  DropTitleStops(tokens, data);
  // Sentence ends: <sent> units, and a comma before a capital that is no name (the program
  // sends "." as ","): a proper noun or a capitalised word the analyser does not know is a name.
  std::vector<bool> ends(tokens.size(), false);
  for (const SentenceSpan& span : SplitSentences(tokens, [](std::string_view unit) {
         // ("I" too: the analyser writes its lemma capitalised, "Prpers<prn><subj><p1><mf><sg>")
         return IsProperNoun(unit) ||
                SourceOf(unit).rfind("Prpers<prn><subj><p1><mf><sg>", 0) == 0 ||
                (!unit.empty() && unit[0] == '*' && FirstIsUpper(unit.substr(1)));
       })) {
    for (std::size_t k = span.end; k > span.begin; --k) {
      if (tokens[k - 1].unit) {
        ends[k - 1] = true;
        break;
      }
    }
  }
  std::vector<Unit> units;
  std::string blank;
  bool first = true;  // the unit starts a sentence
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    const Token& token = tokens[k];
    if (!token.unit) {
      blank += token.text;
      continue;
    }
    Unit u;
    u.blank = std::move(blank);
    blank.clear();
    ParseUnit(token.text, u);
    u.ends_sentence = ends[k];
    if (FirstIsUpper(u.src) && u.stags.empty() && u.unknown) {
      // A capitalised word the analyser does not know stands where a name stands: a name.
      u.stags = {"np", "sg"};
    } else if (FirstIsUpper(u.src) && !first &&
               (u.pos() == "n" ||
                (u.pos() == "adj" && !units.empty() && units.back().pos() == "np"))) {
      // A capitalised noun inside a sentence is a name (Smith), not its common sense; so is a
      // capitalised adjective after a name or title (Mr Brown).
      u.stags[0] = "np";
      u.tgt.clear();
      u.ttags.clear();
    }
    const std::vector<std::string> read_tags = u.stags;
    AddOwnTranslation(u, data, first);
    first = u.ends_sentence;
    if (u.pos() == "adj" && u.lemma().rfind("be# ", 0) == 0 && read_tags.size() > 1 &&
        read_tags[0] == "vblex" &&
        (read_tags[1] == "past" || read_tags[1] == "pres" || read_tags[1] == "inf")) {
      // The analyser's "be# hungry" as an adjective keeps its be as a verb of its own, with
      // its tense: "I was hungry", я был голоден; "I will be hungry", я буду голоден.
      Unit be;
      be.src = "be";
      be.stags = read_tags;
      be.stags[0] = "vbser";
      be.blank = std::move(u.blank);
      u.blank = " ";
      units.push_back(std::move(be));
    }
    units.push_back(std::move(u));
  }
  // "in" and "on" that the tagger left as adverbs before a name or a noun phrase ("born in
  // Kyiv") are prepositions: the Russian of their first row in prepositions.tsv.
  for (std::size_t k = 0; k + 1 < units.size(); ++k) {
    Unit& u = units[k];
    const auto p = units[k + 1].pos();
    if (u.pos() != "adv" || (p != "np" && p != "n" && p != "det" && p != "num")) continue;
    const auto russian = data.preposition_for.find(Lower(u.src));
    if (russian == data.preposition_for.end()) continue;
    u.stags = {"pr"};
    u.tgt = russian->second;
    u.ttags = {"pr"};
  }
  // "floor" after an ordinal is a storey (на третьем этаже), not the floor one stands on (пол).
  for (std::size_t k = 1; k < units.size(); ++k) {
    Unit& u = units[k];
    if (u.pos() != "n" || u.lemma() != "floor" || !u.translated()) continue;
    if (units[k - 1].pos() != "adj" || !units[k - 1].Has("ord")) continue;
    u.tgt = "этаж";
    u.ttags = {"n", "m", "nn", u.Has("pl") ? "pl" : "sg"};
  }
  // "I like this song": the analyser joins "like this" ("like that") into an adverb (as in "do
  // it like this"); before a noun phrase it is the verb and a determiner.
  for (std::size_t k = 0; k + 1 < units.size(); ++k) {
    Unit& u = units[k];
    const std::string joined = Lower(u.src);
    if (u.pos() != "adv" || (joined != "like this" && joined != "like that")) continue;
    const auto next = units[k + 1].pos();
    if (next != "n" && next != "adj" && next != "num") continue;
    const bool after_do =
        k > 0 && (units[k - 1].pos() == "vbdo" ||
                  (units[k - 1].lemma() == "not" && k > 1 && units[k - 2].pos() == "vbdo"));
    Unit det;
    det.blank = " ";
    det.src = joined.substr(5);
    det.stags = {"det", "dem", "sg"};
    det.tgt = joined == "like this" ? "этот" : "тот";
    det.ttags = {"det", "dem"};
    u.src = "like";
    u.stags = {"vblex", after_do ? "inf" : "pres"};
    u.tgt = "любить";
    u.ttags = {"vblex", "impf"};
    units.insert(units.begin() + static_cast<std::ptrdiff_t>(k + 1), std::move(det));
  }
  tail = std::move(blank);
  return units;
}

// The lemma as plain text: its escapes kept, the engine's marks of unknown words removed.
std::string PlainLemma(std::string_view lemma) {
  std::string out;
  for (std::size_t i = 0; i < lemma.size(); ++i) {
    const char c = lemma[i];
    if (c == '\\' && i + 1 < lemma.size()) {
      // "\#" and the like: the character itself, escaped again only where the stream needs it
      out.append(lemma.substr(i, 2));
      ++i;
    } else if (c == '#' || ((c == '*' || c == '@') && out.empty())) {
      continue;  // the engine's marks: unknown word, untranslated word, a multiword's join
    } else {
      out.push_back(c);
    }
  }
  return out;
}

bool OnlySpace(std::string_view s) {
  return s.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// ---- names ------------------------------------------------------------------------------------

// A name the dictionary lacks, in Cyrillic letters: its gender (m, f) and whether it names a
// person (the English analyser's <ant> given names and <cog> surnames, and unknown words) or a
// place or thing (<top>, <al>).
struct Name {
  std::string russian;
  bool feminine = false;
  bool person = true;
};

bool EndsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// The name a unit stands for: the dictionary's Russian (names of core.tsv) or, when it has none,
// the English in Cyrillic letters; its gender and kind from the tags of either side.
Name NameOf(const Unit& u) {
  Name n;
  n.russian = u.tgt.empty() ? LatinToCyrillic(Unescape(u.src)) : u.tgt;
  const auto has = [&u](std::string_view tag) {
    return std::find(u.stags.begin(), u.stags.end(), tag) != u.stags.end() ||
           std::find(u.ttags.begin(), u.ttags.end(), tag) != u.ttags.end();
  };
  n.person = !has("top") && !has("al");
  if (has("f"))
    n.feminine = true;
  else if (!has("m"))
    n.feminine = EndsWith(n.russian, "а") || EndsWith(n.russian, "я");
  return n;
}

// The singular forms of a Russian name the generator does not know, by its ending, as Russian
// declines borrowed names: a masculine name ending in a consonant, -й or -ь, and any name in -а
// or -я, inflect (Бостон -> в Бостоне, Анна -> с Анной); feminine names ending in a consonant and
// names ending in another vowel (Мэри, Чикаго) do not.
std::string DeclineName(const Name& name, std::string_view grammatical_case) {
  const std::string& w = name.russian;
  const auto c = grammatical_case;
  if (c == "nom" || w.size() < 4 || w.find(' ') != std::string::npos) return w;
  const std::u32string letters = utf8::Decode(w);
  const char32_t last = letters.back();
  const char32_t before = letters.size() > 1 ? letters[letters.size() - 2] : 0;
  const std::string stem = w.substr(0, w.size() - 2);  // without a two-byte Cyrillic last letter
  const bool hushing = std::u32string_view(U"жшчщц").find(before) != std::u32string_view::npos;
  const bool velar = std::u32string_view(U"гкхжшчщ").find(before) != std::u32string_view::npos;
  if (last == U'а') {
    if (c == "gen") return stem + (velar ? "и" : "ы");
    if (c == "dat" || c == "prp") return stem + "е";
    if (c == "acc") return stem + "у";
    return stem + (hushing ? "ей" : "ой");
  }
  if (last == U'я') {
    const bool ia = before == U'и';
    if (c == "gen") return stem + "и";
    if (c == "dat" || c == "prp") return stem + (ia ? "и" : "е");
    if (c == "acc") return stem + "ю";
    return stem + "ей";
  }
  if (name.feminine) return w;
  if (last == U'й' || last == U'ь') {
    if (c == "gen" || (c == "acc" && name.person)) return stem + "я";
    if (c == "acc") return w;
    if (c == "dat") return stem + "ю";
    if (c == "ins") return stem + "ем";
    return stem + "е";
  }
  if (utf8::IsCyrillic(last) &&
      std::u32string_view(U"аеёиоуыэюяъ").find(last) == std::u32string_view::npos) {
    const bool hushing_end = std::u32string_view(U"жшчщц").find(last) != std::u32string_view::npos;
    if (c == "gen" || (c == "acc" && name.person)) return w + "а";
    if (c == "acc") return w;
    if (c == "dat") return w + "у";
    if (c == "ins") return w + (hushing_end ? "ем" : "ом");
    return w + "е";
  }
  return w;
}

// ---- grammar ---------------------------------------------------------------------------------

enum class Case { kNom, kGen, kDat, kAcc, kIns, kPrp };

const char* CaseTag(Case c) {
  switch (c) {
    case Case::kNom:
      return "<nom>";
    case Case::kGen:
      return "<gen>";
    case Case::kDat:
      return "<dat>";
    case Case::kAcc:
      return "<acc>";
    case Case::kIns:
      return "<ins>";
    case Case::kPrp:
      return "<prp>";
  }
  return "<nom>";
}

std::optional<Case> CaseNamed(std::string_view name) {
  static const std::pair<std::string_view, Case> kNames[] = {
      {"nom", Case::kNom}, {"gen", Case::kGen}, {"dat", Case::kDat},
      {"acc", Case::kAcc}, {"ins", Case::kIns}, {"prp", Case::kPrp}};
  for (const auto& [n, c] : kNames) {
    if (n == name) return c;
  }
  return std::nullopt;
}

// A Russian number in words in the genitive (девять -> девяти, двадцать пять -> двадцати пяти):
// "до девяти", "с девяти до пяти". Words it does not know (digits) stay as they are.
std::string NumberGenitive(std::string_view number) {
  static const std::pair<std::string_view, std::string_view> kIrregular[] = {
      {"один", "одного"},
      {"два", "двух"},
      {"три", "трёх"},
      {"четыре", "четырёх"},
      {"восемь", "восьми"},
      {"сорок", "сорока"},
      {"девяносто", "девяноста"},
      {"сто", "ста"},
      {"пятьдесят", "пятидесяти"},
      {"шестьдесят", "шестидесяти"},
      {"семьдесят", "семидесяти"},
      {"восемьдесят", "восьмидесяти"},
  };
  std::string out;
  std::size_t start = 0;
  while (start <= number.size()) {
    const std::size_t blank = std::min(number.find(' ', start), number.size());
    std::string_view word = number.substr(start, blank - start);
    std::string genitive(word);
    bool found = false;
    for (const auto& [nom, gen] : kIrregular) {
      if (word == nom) {
        genitive = gen;
        found = true;
      }
    }
    if (!found && word.size() > 2 && word.substr(word.size() - 2) == "ь") {
      genitive = std::string(word.substr(0, word.size() - 2)) + "и";  // пять -> пяти
    }
    if (!out.empty()) out += ' ';
    out += genitive;
    start = blank + 1;
  }
  return out;
}

// A Russian number in words in the dative, instrumental or prepositional, for the generator (с
// двумя друзьями, двадцатью пятью): each word with the tags the generator declines it by (один
// and два by gender, три and четыре animate plural, сто singular, the rest plural).
std::string NumberForms(std::string_view number, std::string_view case_tag, bool feminine) {
  std::string out;
  std::size_t start = 0;
  while (start < number.size()) {
    const std::size_t blank = std::min(number.find(' ', start), number.size());
    const std::string_view word = number.substr(start, blank - start);
    std::string tags;
    if (word == "один" || word == "два")
      tags = feminine ? "<f><an><sg>" : "<m><an><sg>";
    else if (word == "три" || word == "четыре")
      tags = "<mfn><an><pl>";
    else if (word == "сто")
      tags = "<mfn><sg>";
    else
      tags = "<mfn><pl>";
    if (!out.empty()) out += ' ';
    out += "^" + std::string(word) + "<num>" + tags + std::string(case_tag) + "$";
    start = blank + 1;
  }
  return out;
}

// 1 for a number of COUNT_ONE_EN (one), 2 for one of COUNT_FEW_EN (two to four: a noun in the
// genitive singular), 5 for more (the genitive plural).
int CountClass(std::string_view en, const WordLists& lists) {
  // twenty-one counts as one, twenty-two as two
  if (const auto hyphen = en.rfind('-'); hyphen != std::string_view::npos) {
    en = en.substr(hyphen + 1);
  }
  if (lists.Has("COUNT_ONE_EN", en)) return 1;
  if (lists.Has("COUNT_FEW_EN", en)) return 2;
  return 5;
}

struct Agreement {
  std::string gender = "m";  // m, f, nt, mfn
  std::string animacy = "nn";
  std::string number = "sg";
};

struct Subject {
  std::string person = "p3";
  std::string number = "sg";
  std::string gender = "m";
};

// Adjectives, determiners and participles: gender (singular), animacy (accusative), number, case.
std::string AdjectiveAgreement(const Agreement& a, Case c) {
  const std::string anim = c == Case::kAcc ? a.animacy : "an";
  if (a.number == "pl" || a.gender == "mfn") return "<mfn><" + anim + "><pl>" + CaseTag(c);
  if (a.gender == "f") return std::string("<f><an><sg>") + CaseTag(c);
  if (a.gender == "nt") return std::string("<nt><an><sg>") + CaseTag(c);
  return "<m><" + anim + "><sg>" + CaseTag(c);
}

std::string PastAgreement(const Subject& s) {
  return s.number == "pl" ? "<mfn><pl>" : "<" + s.gender + "><sg>";
}

std::string PresentAgreement(const Subject& s) {
  return "<" + s.person + "><" + s.number + ">";
}

enum class Tense { kNone, kPres, kPast, kFut, kImp, kInf };

struct Out {
  std::string blank;
  std::string text;  // "^lemma<tags>$" or plain text
  bool word = true;
};

// What the rules know of the sentence so far: its subject, and the clause being written (its
// verb, tense, the case the next noun phrase takes). One value per sentence; NewClause() forgets
// the clause's part at a conjunction or comma.
struct ClauseState {
  // The subject: its person, number and gender, once written (or joined by "and").
  Subject subject;
  bool subject_set = false;
  bool subject_phrase = false;             // the noun phrase being written is the subject
  bool joined_subject = false;             // "and" after the subject: the next subject joins it
  std::optional<std::size_t> subject_out;  // where the subject was written, for a new case
  std::optional<std::pair<std::size_t, std::size_t>> subject_span;  // its units (a noun phrase)
  struct {
    std::string lemma, person, number, gender;
  } subject_pronoun;  // or the pronoun it was
  // The clause.
  bool verb_seen = false;
  bool copula = false;                   // be: what follows is in the nominative
  bool possession = false;               // have: у меня есть
  bool past_with_object = false;         // had: было, agreeing with the thing had
  std::optional<std::size_t> need_out;   // нужен, agreeing with the thing needed
  bool impersonal = false;               // it is cold: холодно
  bool many = false;                     // много: the genitive
  Tense tense = Tense::kNone;            // the tense an auxiliary gave the verb to come
  bool progressive = false;              // be + -ing
  bool lets = false;                     // let's: давай and the verb's first person plural
  bool number_from = false;              // "from nine": the "to" of "to five" is до
  bool infinitive_next = false;          // to, a modal: the next verb is an infinitive
  std::string infinitive_after;          // ... and the English word it follows (want# to, can)
  std::optional<Case> prep;              // the case a preposition gave the next noun phrase
  bool prep_emitted = false;             // ... and the preposition was written
  bool there_pending = false;            // "there" before be
  Tense there = Tense::kNone;            // there is/was/will be: есть/был/будет
  std::string last_verb;                 // the English lemma of the last verb
  Case object_case = Case::kAcc;         // the case the last verb wants of its object
  std::optional<Case> last_phrase_case;  // the case of the last noun phrase (for "and")

  void NewClause() {
    object_case = Case::kAcc;
    verb_seen = false;
    copula = false;
    tense = Tense::kNone;
    progressive = false;
    lets = false;
    number_from = false;
    infinitive_next = false;
    infinitive_after.clear();
    prep.reset();
    possession = false;
  }
};

class SentenceTransfer {
 public:
  SentenceTransfer(const std::vector<Unit>& units, std::size_t begin, std::size_t end,
                   const EnRuData& data, bool polite, std::vector<Out>& out)
      : u_(units),
        begin_(begin),
        end_(end),
        data_(data),
        lexicon_(data.lexicon),
        polite_(polite),
        out_(out) {}

  void Run() {
    const std::size_t first_out = out_.size();
    const bool capital = begin_ < end_ && FirstIsUpper(u_[begin_].src);
    for (i_ = begin_; i_ < end_;) Step();
    PlaceFirst();
    if (carry_) out_.push_back({*carry_, "", false});
    if (capital) {
      for (std::size_t k = first_out; k < out_.size(); ++k) {
        if (!out_[k].word || out_[k].text.empty()) continue;
        std::string& t = out_[k].text;
        if (t[0] == '^')
          t = "^" + WithFirstCase(t.substr(1), true);
        else
          t = WithFirstCase(t, true);
        break;
      }
    }
  }

 private:
  // "There are two windows in the room": В комнате есть два окна, the place first (when it ends
  // the sentence).
  void PlaceFirst() {
    if (!there_out_ || !place_out_) return;
    const std::size_t first = *there_out_;
    const std::size_t place = *place_out_;
    std::size_t end = out_.size();
    while (end > place && (!out_[end - 1].word || out_[end - 1].text == "." ||
                           out_[end - 1].text == "?" || out_[end - 1].text == "!")) {
      --end;
    }
    if (end <= place || place <= first) return;
    const std::string first_blank = out_[first].blank;
    const std::string place_blank = out_[place].blank;
    std::rotate(out_.begin() + static_cast<std::ptrdiff_t>(first),
                out_.begin() + static_cast<std::ptrdiff_t>(place),
                out_.begin() + static_cast<std::ptrdiff_t>(end));
    out_[first].blank = first_blank;
    out_[first + (end - place)].blank = place_blank;
  }

  // ---- output ----
  std::string TakeBlank(const Unit* u) {
    std::string own = u ? u->blank : " ";
    if (!carry_) return own;
    if (OnlySpace(*carry_) && OnlySpace(own)) {
      // A dropped word's space and this one's: the narrower ("The door" at the start keeps
      // none, "last year ." after a dropped word keeps the full stop's none).
      std::string b = carry_->size() < own.size() ? *carry_ : own;
      carry_.reset();
      return b;
    }
    std::string b = *carry_;
    if (!OnlySpace(own)) b += own;
    carry_.reset();
    return b;
  }
  void Drop(const Unit& u) {
    if (!carry_)
      carry_ = u.blank;
    else if (!OnlySpace(u.blank))
      *carry_ += u.blank;
  }
  void EmitText(const Unit* u, std::string_view text) {
    out_.push_back({TakeBlank(u), std::string(text), true});
  }
  void EmitForm(const Unit* u, std::string_view lemma, std::string_view tags) {
    out_.push_back({TakeBlank(u), "^" + std::string(lemma) + std::string(tags) + "$", true});
  }
  // The unit's translation as plain text, or its own lemma when it has none.
  void EmitAsIs(const Unit& u) {
    if (u.translated())
      EmitText(&u, u.pos() == "np" ? u.tgt : WithFirstCase(u.tgt, false));
    else
      EmitText(&u, u.pos() == "np" ? NameOf(u).russian : PlainLemma(Lower(u.src)));
  }

  // The clause's subject is s; after "and" it joins the subject before it ("Tom and Mary",
  // "my wife and I"): plural, in the first person when one of them is. Returns false then (the
  // joined subject is not one phrase that another case could rewrite).
  bool SetSubject(Subject s) {
    const bool joined = st_.joined_subject && st_.subject_set;
    st_.joined_subject = false;
    if (joined) {
      s = Subject{std::min(st_.subject.person, s.person), "pl", "mfn"};
      st_.subject_out.reset();
    }
    st_.subject_set = true;
    st_.subject = s;
    return !joined;
  }

  // The generator's short form of an adjective (должен, нужна) agreeing in gender and number.
  std::string ShortForm(std::string_view adjective, std::string_view gender,
                        std::string_view number) const {
    const std::string* inherent = lexicon_.Find(adjective, "adj");
    const bool plural = number == "pl" || gender == "mfn";
    return "^" + std::string(adjective) + "<adj>" + (inherent ? *inherent : std::string()) +
           "<short>" +
           (plural ? "<mfn><pl>" : "<" + std::string(gender == "mf" ? "m" : gender) + "><sg>") +
           "$";
  }
  std::string Must(const Subject& s) const { return ShortForm("должен", s.gender, s.number); }

  // ---- looking around ----
  // A personal pronoun's number; "you" is plural (вы) in a text that speaks to several people or
  // politely.
  std::string NumberOf(const Unit& prn) const {
    return prn.Has("pl") || (polite_ && prn.Has("p2")) ? "pl" : "sg";
  }
  bool In(std::string_view list, std::string_view lemma) const {
    return data_.lists.Has(list, lemma);
  }
  const Unit* At(std::size_t k) const { return k < end_ ? &u_[k] : nullptr; }
  // The unit at i_ is the English word `lemma` (of the part of speech `pos`, when given): the
  // pattern of a rule that writes one fixed word for it.
  bool Word(std::string_view lemma, std::string_view pos = {}) const {
    return u_[i_].lemma() == lemma && (pos.empty() || u_[i_].pos() == pos);
  }
  // The clause ends at k: a comma, a sentence mark, or the end of the sentence.
  bool ClauseEndsAt(std::size_t k) const {
    return k >= end_ || u_[k].pos() == "cm" || u_[k].pos() == "sent";
  }
  // The action of such a rule: the unit at i_ written as `russian`, and the next unit's turn.
  // Returns true, so that a rule is its pattern && Put(...).
  bool Put(std::string_view russian) {
    EmitText(&u_[i_], russian);
    ++i_;
    return true;
  }
  std::size_t SkipAdverbs(std::size_t k) const {
    while (k < end_ && (u_[k].pos() == "adv" || u_[k].pos() == "preadv")) ++k;
    return k;
  }
  bool StartsNounPhrase(std::size_t k) const { return NounPhraseEnd(k) > k; }
  // The end of a noun phrase starting at k (determiners, numbers, adjectives, nouns), ending
  // with its last noun; k when there is none.
  std::size_t NounPhraseEnd(std::size_t k) const {
    std::size_t last_noun = k;
    for (std::size_t j = k; j < end_; ++j) {
      const auto p = u_[j].pos();
      if (p == "n" || p == "np")
        last_noun = j + 1;
      else if (p == "det" || p == "predet" || p == "num" || p == "adj" || p == "preadv") {
        if (last_noun > k) break;  // a new phrase begins
      } else {
        break;
      }
    }
    return last_noun;
  }
  // The translation's lemma as the generator knows it: a lemma the generator has only with a
  // homonym mark (уходить¹, уходить²) takes the mark whose entry has the dictionary's aspect.
  std::string RussianLemma(const Unit& u) const {
    if (u.pos() == "np") return u.tgt;
    std::string lemma = WithFirstCase(u.tgt, false);
    if (u.ttags.empty() || lemma.empty() || lexicon_.Find(lemma, u.ttags[0])) return lemma;
    std::string first;
    for (const std::string_view mark : {"¹", "²", "³"}) {
      const std::string marked = lemma + std::string(mark);
      const std::string* tags = lexicon_.Find(marked, u.ttags[0]);
      if (!tags) continue;
      if (first.empty()) first = marked;
      for (const std::string_view aspect : {"impf", "perf"}) {
        if (u.TgtHas(aspect) && tags->find("<" + std::string(aspect) + ">") != std::string::npos) {
          return marked;
        }
      }
    }
    return first.empty() ? lemma : first;
  }
  std::string Inherent(const Unit& u, std::string_view pos) const {
    const std::string lemma = RussianLemma(u);
    if (const std::string* tags = lexicon_.Find(lemma, pos)) return *tags;
    // Not in the generator's list: what the dictionary says, in the generator's order.
    std::string tags;
    static const std::string_view kOrder[] = {"sint", "impf", "perf", "tv", "iv", "m",
                                              "f",    "nt",   "mfn",  "aa", "nn"};
    for (const auto tag : kOrder) {
      if (u.TgtHas(tag)) tags += "<" + std::string(tag) + ">";
    }
    return tags;
  }

  Agreement NounAgreement(const Unit& noun) const {
    Agreement a;
    if (noun.pos() == "np") {
      const Name name = NameOf(noun);
      if (const std::string* tags = lexicon_.Find(name.russian, "np")) {
        if (tags->find("<f>") != std::string::npos) a.gender = "f";
        if (tags->find("<nt>") != std::string::npos) a.gender = "nt";
      } else if (name.feminine) {
        a.gender = "f";
      }
      a.animacy = name.person ? "aa" : "nn";
      if (noun.Has("pl")) a.number = "pl";
      return a;
    }
    const std::string inherent = Inherent(noun, "n");
    if (inherent.find("<f>") != std::string::npos)
      a.gender = "f";
    else if (inherent.find("<nt>") != std::string::npos)
      a.gender = "nt";
    else if (inherent.find("<mfn>") != std::string::npos)
      a.gender = "mfn";
    if (inherent.find("<aa>") != std::string::npos) a.animacy = "aa";
    // A Russian noun that is singular where English takes a plural verb (the police: полиция)
    // stays singular, and so does its verb.
    if ((noun.Has("pl") && !SingularOnly(noun)) || a.gender == "mfn") a.number = "pl";
    return a;
  }
  bool SingularOnly(const Unit& noun) const {
    return noun.translated() && In("SINGULAR_ONLY_RU", WithoutHomonymMark(RussianLemma(noun)));
  }

  // A language (en_ru_words.tsv, kind "language": its Russian adjective): after speak, read and
  // the like its adverb (speak Russian: по-русски), elsewhere the adjective and язык (learn
  // Russian: русский язык).
  bool Language() {
    const Unit& u = u_[i_];
    if (u.pos() != "n" && u.pos() != "np" && u.pos() != "adj") return false;
    if (u.pos() == "adj" && StartsNounPhrase(i_)) return false;
    const auto found = data_.own_words.find(u.lemma());
    if (found == data_.own_words.end() || found->second.second != "language") return false;
    const std::string& adjective = found->second.first;  // русский
    if (In("LANGUAGE_VERB_EN", st_.last_verb)) {
      EmitText(&u, "по-" + adjective.substr(0, adjective.size() - std::string_view("й").size()));
    } else {
      EmitText(&u, adjective + " язык");
    }
    ++i_;
    return true;
  }

  // The Russian personal pronoun for an English one or a possessive: я for I/me/my.
  static const char* PronounFor(std::string_view person, std::string_view number,
                                std::string_view gender, const char** tags) {
    if (person == "p1") {
      *tags = number == "pl" ? "<p1><mf><pl>" : "<p1><mf><sg>";
      return number == "pl" ? "мы" : "я";
    }
    if (person == "p2") {
      *tags = number == "pl" ? "<p2><mf><pl>" : "<p2><mf><sg>";
      return number == "pl" ? "вы" : "ты";
    }
    if (number == "pl") {
      *tags = "<p3><mfn><pl>";
      return "они";
    }
    *tags = gender == "f" ? "<p3><f><sg>" : gender == "nt" ? "<p3><nt><sg>" : "<p3><m><sg>";
    return gender == "f" ? "она" : gender == "nt" ? "оно" : "он";
  }

  // Everyday questions Russian asks its own way: "How old are you?" -> Сколько тебе лет?,
  // "What is your name?" -> Как тебя зовут?, "My name is ..." -> Меня зовут ...
  bool Idiom() {
    const Unit& u = u_[i_];
    const std::string en = u.lemma();
    const Unit* a = At(i_ + 1);
    const Unit* b = At(i_ + 2);
    const Unit* c = At(i_ + 3);
    const auto possessive = [this](const Unit* d, std::string& person, std::string& number,
                                   std::string& gender) {
      if (!d || d->pos() != "det" || !d->Has("pos")) return false;
      const std::string w = d->lemma();
      person = w == "my" || w == "our" ? "p1" : w == "your" ? "p2" : "p3";
      number = w == "our" || w == "their" || (w == "your" && polite_) ? "pl" : "sg";
      gender = w == "her" ? "f" : w == "its" ? "nt" : "m";
      return true;
    };
    const char* tags = nullptr;
    std::string person, number, gender;
    if (en == "how" && a && a->lemma() == "old" && b && b->pos() == "vbser" && c &&
        c->pos() == "prn" && c->lemma() == "prpers") {
      person = c->Has("p1") ? "p1" : c->Has("p2") ? "p2" : "p3";
      number = NumberOf(*c);
      gender = c->Has("f") ? "f" : c->Has("nt") ? "nt" : "m";
      const char* lemma = PronounFor(person, number, gender, &tags);
      EmitText(&u, "сколько");
      EmitForm(nullptr, lemma, std::string("<prn><pers>") + tags + "<dat>");
      EmitText(nullptr, "лет");
      Drop(*a);
      Drop(*b);
      Drop(*c);
      i_ += 4;
      return true;
    }
    if (en == "how" && a && a->pos() == "vbser" && b && b->lemma() == "prpers" && b->Has("p2") &&
        c && c->lemma() == "do" && c->Has("ger")) {
      EmitText(&u, "как дела");  // "How are you doing?"
      Drop(*a);
      Drop(*b);
      Drop(*c);
      i_ += 4;
      return true;
    }
    if (en == "what" && a && a->lemma() == "time" && b && b->pos() == "vbser" && c &&
        c->lemma() == "prpers" && c->Has("nt")) {
      EmitText(&u, "который час");  // "What time is it?"
      Drop(*a);
      Drop(*b);
      Drop(*c);
      i_ += 4;
      return true;
    }
    if (en == "what" && a && a->pos() == "vbser" && possessive(b, person, number, gender) && c &&
        c->lemma() == "name") {
      const char* lemma = PronounFor(person, number, gender, &tags);
      EmitText(&u, "как");
      EmitForm(nullptr, lemma,
               std::string("<prn><pers>") + tags + (person == "p3" ? "<gen>" : "<acc>"));
      EmitText(nullptr, "зовут");
      Drop(*a);
      Drop(*b);
      Drop(*c);
      i_ += 4;
      return true;
    }
    if (u.pos() == "det" && possessive(&u, person, number, gender) && a && a->lemma() == "name" &&
        b && b->pos() == "vbser" && b->Has("pres")) {
      const char* lemma = PronounFor(person, number, gender, &tags);
      EmitForm(&u, lemma, std::string("<prn><pers>") + tags + (person == "p3" ? "<gen>" : "<acc>"));
      EmitText(nullptr, "зовут");
      Drop(*a);
      Drop(*b);
      i_ += 3;
      st_.verb_seen = true;
      st_.copula = true;
      return true;
    }
    return false;
  }

  // "I'm (really) sorry": мне (очень) жаль; "Sorry" starting a sentence: извини (извините to
  // several people or politely). The dictionary's жалкий is another sense.
  bool Sorry() {
    const Unit& u = u_[i_];
    const auto is_sorry = [](const Unit* w) {
      return w && w->pos() == "adj" && w->lemma() == "sorry";
    };
    if (is_sorry(&u) && i_ == FirstWord()) {
      EmitText(&u, polite_ ? "извините" : "извини");
      ++i_;
      return true;
    }
    const Unit* be = At(i_ + 1);
    if (!(u.pos() == "prn" && u.Has("subj") && u.Has("p1") && u.Has("sg") && be &&
          be->pos() == "vbser" && be->Has("pres"))) {
      return false;
    }
    const std::size_t adj = SkipAdverbs(i_ + 2);
    if (!is_sorry(At(adj))) return false;
    EmitText(&u, "мне");
    Drop(*be);
    for (std::size_t k = i_ + 2; k < adj; ++k) EmitAsIs(u_[k]);
    EmitText(&u_[adj], "жаль");
    i_ = adj + 1;
    st_.verb_seen = true;
    return true;
  }

  // "fine", "okay" after be (FINE_WORD_EN): в порядке ("I'm fine", "Are you okay?",
  // "Everything is fine"); after "it" or "that" the word's own translation (это хорошо).
  bool FineAfterBe() {
    const Unit& u = u_[i_];
    if (!In("FINE_WORD_EN", u.lemma()) || i_ == begin_) return false;
    // after be, or after the pronoun of a question ("Are you okay?": the tagger reads "you"
    // there as an object)
    const bool after_be = u_[i_ - 1].pos() == "vbser" ||
                          (i_ >= begin_ + 2 && u_[i_ - 1].pos() == "prn" &&
                           u_[i_ - 1].lemma() == "prpers" && u_[i_ - 2].pos() == "vbser");
    if (!after_be) return false;
    if (StartsNounPhrase(i_ + 1)) return false;
    const Unit* subject = i_ >= begin_ + 2 ? &u_[i_ - 2] : nullptr;
    if (subject && ((subject->pos() == "prn" && subject->Has("nt")) || subject->Has("dem"))) {
      return false;
    }
    EmitText(&u, "в порядке");
    ++i_;
    return true;
  }

  // "so" after think, hope, guess (SO_VERB_EN) ending the clause: так ("I think so": я думаю
  // так), not поэтому.
  bool SoAfterThink() {
    return Word("so") && i_ > begin_ && In("SO_VERB_EN", u_[i_ - 1].lemma()) &&
           ClauseEndsAt(i_ + 1) && Put("так");
  }

  // A time given by a number after from, until, after ... : the Russian preposition and the
  // number in the genitive ("from nine to five": с девяти до пяти, "until nine": до девяти).
  // NUMBER_FROM_EN give с, NUMBER_UNTIL_EN до, NUMBER_AFTER_EN после; "to" is до after a "from".
  bool NumberAfterPreposition() {
    const Unit& u = u_[i_];
    const std::string en = u.lemma();
    const Unit* number = At(i_ + 1);
    if (u.pos() != "pr" || !number || number->pos() != "num") return false;
    const Unit* after = At(i_ + 2);
    if (after && (after->pos() == "n" || after->pos() == "adj")) return false;  // from two friends
    const char* russian = In("NUMBER_FROM_EN", en)        ? "с"
                          : In("NUMBER_UNTIL_EN", en)     ? "до"
                          : In("NUMBER_AFTER_EN", en)     ? "после"
                          : en == "to" && st_.number_from ? "до"
                                                          : nullptr;
    if (!russian) return false;
    st_.number_from = In("NUMBER_FROM_EN", en);
    EmitText(&u, russian);
    const std::string words =
        number->translated() ? WithFirstCase(number->tgt, false) : PlainLemma(number->src);
    EmitText(number, NumberGenitive(words));
    i_ += 2;
    return true;
  }

  // Leave-takings and apologies said with an imperative and a pronoun: "See you (tomorrow)":
  // увидимся; "Excuse me": извини (извините to several people or politely).
  bool SeeYouExcuseMe() {
    const Unit& u = u_[i_];
    const Unit* prn = At(i_ + 1);
    if (!(u.pos() == "vblex" && u.Has("imp") && i_ == FirstWord() && prn && prn->pos() == "prn" &&
          prn->Has("obj"))) {
      return false;
    }
    if (u.lemma() == "see" && prn->Has("p2")) {
      EmitText(&u, "увидимся");
    } else if (u.lemma() == "excuse" && prn->Has("p1") && prn->Has("sg")) {
      EmitText(&u, polite_ ? "извините" : "извини");
    } else {
      return false;
    }
    Drop(*prn);
    i_ += 2;
    return true;
  }

  // ---- the rules ----
 public:
  // The rules, in the order they are tried at each unit: the first whose pattern matches writes
  // the unit's Russian (and any units it takes with it) and moves on. Each is one member function,
  // its pattern first (false when it does not match), then its action.
  struct Rule {
    const char* name;
    bool (SentenceTransfer::*apply)();
  };

  static std::span<const Rule> Rules() {
    static constexpr Rule kRules[] = {
        {"idiom", &SentenceTransfer::Idiom},
        {"no as an answer", &SentenceTransfer::NoAnswer},
        {"sorry: мне жаль, извини", &SentenceTransfer::Sorry},
        {"see you: увидимся; excuse me: извини", &SentenceTransfer::SeeYouExcuseMe},
        {"fine after be: в порядке", &SentenceTransfer::FineAfterBe},
        {"so after think: так", &SentenceTransfer::SoAfterThink},
        {"home after a verb of motion", &SentenceTransfer::HomeAfterMotion},
        {"language", &SentenceTransfer::Language},
        {"date: пятого мая", &SentenceTransfer::Date},
        {"than", &SentenceTransfer::Than},
        {"article", &SentenceTransfer::Article},
        {"no after there is", &SentenceTransfer::NoAfterThere},
        {"no after have", &SentenceTransfer::NoAfterHave},
        {"no dropped", &SentenceTransfer::NoDropped},
        {"many", &SentenceTransfer::Many},
        {"noun phrase", &SentenceTransfer::NounPhraseOrWord},
        {"reported clause: , что", &SentenceTransfer::ReportedClause},
        {"pronoun", &SentenceTransfer::Pronoun},
        {"like as a verb", &SentenceTransfer::LikeAsVerb},
        {"to before an infinitive", &SentenceTransfer::ToInfinitive},
        {"from, until ... a number: с, до and the genitive",
         &SentenceTransfer::NumberAfterPreposition},
        {"at home", &SentenceTransfer::AtHome},
        {"time of day", &SentenceTransfer::TimeOfDay},
        {"duration", &SentenceTransfer::Duration},
        {"in a time: через", &SentenceTransfer::InTime},
        {"at a number", &SentenceTransfer::AtNumber},
        {"as a role", &SentenceTransfer::AsRole},
        {"of", &SentenceTransfer::Of},
        {"to after a noun", &SentenceTransfer::ToAfterNoun},
        {"to: the dative", &SentenceTransfer::ToDative},
        {"preposition", &SentenceTransfer::Preposition},
        {"question: the subject first", &SentenceTransfer::QuestionSubjectFirst},
        {"years old", &SentenceTransfer::YearsOld},
        {"be", &SentenceTransfer::Be},
        {"have", &SentenceTransfer::Have},
        {"do", &SentenceTransfer::Do},
        {"modal", &SentenceTransfer::Modal},
        {"going to", &SentenceTransfer::GoingTo},
        {"need to", &SentenceTransfer::NeedTo},
        {"need a thing", &SentenceTransfer::NeedThing},
        {"weather", &SentenceTransfer::Weather},
        {"let's: давай", &SentenceTransfer::LetUs},
        {"used to: раньше", &SentenceTransfer::UsedTo},
        {"verb", &SentenceTransfer::Verb},
        {"there is", &SentenceTransfer::ThereIs},  // and PlaceFirst() at the sentence end
        {"not", &SentenceTransfer::Not},
        {"particle after a verb", &SentenceTransfer::ParticleAfterVerb},
        {"too before an adjective", &SentenceTransfer::TooAdjective},
        {"o'clock", &SentenceTransfer::OClock},
        {"adverb", &SentenceTransfer::Adverb},
        {"joined subject", &SentenceTransfer::JoinedSubject},
        {"and: the same case", &SentenceTransfer::SameCaseAfterAnd},
        {"conjunction", &SentenceTransfer::Conjunction},
        {"comma", &SentenceTransfer::Comma},
        {"possessive 's", &SentenceTransfer::PossessiveMark},
        {"punctuation", &SentenceTransfer::Punctuation},
        {"any other word", &SentenceTransfer::OtherWord},
    };
    return kRules;
  }

 private:
  void Step() {
    for (const Rule& rule : Rules()) {
      if ((this->*rule.apply)()) return;
    }
  }

  // "Tom and Mary live": "and" between the subject and another noun phrase or pronoun before any
  // verb joins them into one plural subject.
  bool JoinedSubject() {
    const Unit& u = u_[i_];
    if (!(u.pos() == "cnjcoo" && u.lemma() == "and" && st_.subject_set && !st_.verb_seen &&
          !st_.prep &&
          (StartsNounPhrase(i_ + 1) ||
           (At(i_ + 1) && At(i_ + 1)->pos() == "prn" && At(i_ + 1)->Has("subj"))))) {
      return false;
    }
    EmitAsIs(u);
    st_.joined_subject = true;
    ++i_;
    return true;
  }

  // "me and my brother", "bread and cheese": the second phrase in the first one's case, unless a
  // verb of its own follows it.
  bool SameCaseAfterAnd() {
    const Unit& u = u_[i_];
    if (!(u.pos() == "cnjcoo" && st_.last_phrase_case && StartsNounPhrase(i_ + 1))) return false;
    const Unit* after = At(NounPhraseEnd(i_ + 1));
    const bool own_verb =
        after && (after->pos() == "vblex" || after->pos() == "vbser" || after->pos() == "vbmod" ||
                  after->pos() == "vbhaver" || after->pos() == "vbdo");
    if (own_verb) return false;
    EmitAsIs(u);
    if (*st_.last_phrase_case != Case::kNom) {
      st_.prep = *st_.last_phrase_case;
      st_.prep_emitted = false;
    }
    ++i_;
    return true;
  }

  // A conjunction or relative word starts a new clause. "if" (IF_EN) in a sentence with "would"
  // is если бы ("If I had known, I would have come": если бы я знал, я бы пришёл).
  bool Conjunction() {
    const Unit& u = u_[i_];
    if (!(u.pos() == "cnjcoo" || u.pos() == "cnjsub" || u.pos() == "cnjadv" || u.pos() == "rel")) {
      return false;
    }
    const bool unreal =
        In("IF_EN", u.lemma()) &&
        std::any_of(u_.begin() + static_cast<std::ptrdiff_t>(i_),
                    u_.begin() + static_cast<std::ptrdiff_t>(end_), [this](const Unit& w) {
                      return w.pos() == "vbmod" && In("FUTURE_AUX_EN", w.lemma()) && w.Has("past");
                    });
    if (unreal && u.translated()) {
      EmitText(&u, WithFirstCase(u.tgt, false) + " бы");
    } else {
      EmitAsIs(u);
    }
    st_.NewClause();
    ++i_;
    return true;
  }

  // A comma starts a new clause with a subject of its own.
  bool Comma() {
    const Unit& u = u_[i_];
    if (u.pos() != "cm") return false;
    EmitText(&u, ",");
    st_.NewClause();
    st_.subject_set = false;
    st_.subject = Subject();
    ++i_;
    return true;
  }

  // The possessive 's (left over where no noun phrase took it) is dropped.
  bool PossessiveMark() {
    const Unit& u = u_[i_];
    if (u.pos() != "gen") return false;
    Drop(u);
    ++i_;
    return true;
  }

  // Punctuation and words the analyser does not know: as they were written.
  bool Punctuation() {
    const Unit& u = u_[i_];
    const auto pos = u.pos();
    if (!(pos.empty() || pos == "sent" || pos == "lpar" || pos == "rpar" || pos == "lquot" ||
          pos == "rquot" || pos == "guio" || pos == "apos")) {
      return false;
    }
    EmitText(&u, PlainLemma(u.src));
    ++i_;
    return true;
  }

  // A question that opens with can/could or was/were (after a question word or not) and its
  // subject pronoun: Russian puts the subject first ("Can you wait?" -> Ты можешь ждать?, "Were you
  // at home?" -> Ты был дома?).
  bool QuestionSubjectFirst() {
    const Unit& u = u_[i_];
    const bool modal = u.pos() == "vbmod" && In("CAN_EN", u.lemma());
    const bool was = u.pos() == "vbser" && u.Has("past");
    const Unit* next = At(i_ + 1);
    // (at the start, or after a question word at the start: "Where can I ...?")
    const bool opens = i_ == FirstWord() || (i_ == FirstWord() + 1 && u_[i_ - 1].Has("itg"));
    if (!(modal || was) || !opens || !next || next->pos() != "prn" || next->lemma() != "prpers" ||
        !(next->Has("subj") || next->Has("p2"))) {
      return false;
    }
    const std::size_t before = out_.size();
    if (modal)
      Modal();
    else
      Be();
    if (i_ < end_ && &u_[i_] == next) Pronoun();
    if (out_.size() == before + 2) std::swap(out_[before].text, out_[before + 1].text);
    return true;
  }

  // than: чем, after a comma (холоднее, чем вчера).
  bool Than() {
    const Unit& u = u_[i_];
    if (u.lemma() != "than" || !u.translated()) return false;
    EmitText(&u, u.tgt);
    out_.back().blank = "," + out_.back().blank;
    ++i_;
    return true;
  }

  // "My daughter is five years old": Моей дочери пять лет, the person in the dative.
  bool YearsOld() {
    const Unit& u = u_[i_];
    const Unit* number = At(i_ + 1);
    const Unit* years = At(i_ + 2);
    const Unit* old = At(i_ + 3);
    if (u.pos() != "vbser" || u.Has("past") || !number || number->pos() != "num" || !years ||
        years->lemma() != "year" || !old || old->lemma() != "old" || !st_.subject_out ||
        *st_.subject_out >= out_.size()) {
      return false;
    }
    RewriteSubject(Case::kDat, "");
    Drop(u);
    const int count = CountClass(number->lemma(), data_.lists);
    EmitText(number,
             number->translated() ? WithFirstCase(number->tgt, false) : PlainLemma(number->src));
    EmitText(years, count == 1 ? "год" : count == 2 ? "года" : "лет");
    Drop(*old);
    st_.verb_seen = true;
    i_ += 4;
    return true;
  }

  // "No," and "No." as an answer: нет.
  bool NoAnswer() { return Word("no") && At(i_ + 1) && ClauseEndsAt(i_ + 1) && Put("нет"); }

  // "go home", "come home": домой.
  bool HomeAfterMotion() {
    return (Word("home", "n") || Word("home", "adv")) && In("MOTION_VERB_EN", st_.last_verb) &&
           !st_.prep && i_ > begin_ && u_[i_ - 1].pos() == "vblex" && Put("домой");
  }

  // Anything else: the dictionary's word as it is.
  bool OtherWord() {
    EmitAsIs(u_[i_]);
    ++i_;
    return true;
  }

  // "for two weeks": две недели, the accusative of time; "wait for us": ждать нас.
  bool Duration() {
    const Unit& u = u_[i_];
    const std::string en = u.lemma();
    if (u.pos() != "pr" || !In("DURATION_PREPOSITION_EN", en)) return false;
    const std::size_t k = SkipArticles(i_ + 1);
    const Unit* noun = At(k);
    const bool span =
        noun && noun->pos() == "num" && At(k + 1) && In("TIME_UNIT_EN", At(k + 1)->lemma());
    if (!span && !(en == "for" && st_.last_verb == "wait")) return false;
    Drop(u);
    st_.prep = Case::kAcc;
    st_.prep_emitted = false;
    ++i_;
    return true;
  }

  // "in five minutes", "in an hour": через and the accusative (через пять минут, через час).
  bool InTime() {
    if (!Word("in", "pr")) return false;
    const Unit* a = At(i_ + 1);
    const Unit* b = At(i_ + 2);
    const bool number = a && a->pos() == "num" && b && In("TIME_UNIT_EN", b->lemma());
    const bool one = a && a->pos() == "det" && a->Has("ind") && b && b->pos() == "n" &&
                     In("TIME_UNIT_EN", b->lemma());
    if (!number && !one) return false;
    st_.prep = Case::kAcc;
    st_.prep_emitted = true;
    return Put("через");
  }

  // "used to" and a verb (USED_TO_EN): раньше and the verb's imperfective past ("We used to play
  // outside": мы раньше играли на улице; USED_TO_EN is a habit word too).
  bool UsedTo() {
    const Unit& u = u_[i_];
    if (!(u.pos() == "vblex" && In("USED_TO_EN", u.lemma()) && u.Has("past"))) return false;
    st_.tense = Tense::kPast;
    return Put("раньше");
  }

  // A particle of a phrasal verb (VERB_PARTICLE_EN) that the analyser left on its own after the
  // verb ("called off the meeting", "I'm off today") is dropped: the verb alone says it.
  bool ParticleAfterVerb() {
    const Unit& u = u_[i_];
    if (!(u.pos() == "adv" && st_.verb_seen && In("VERB_PARTICLE_EN", u.lemma()))) return false;
    Drop(u);
    ++i_;
    return true;
  }

  // A pronoun right after a verb of saying or thinking (REPORTING_VERB_EN) and before a verb of
  // its own starts the reported clause: ", что" and the pronoun as its subject ("I think you're
  // right": я думаю, что ты прав; "She said she would come": она сказала, что она придёт).
  bool ReportedClause() {
    const Unit& u = u_[i_];
    if (!(u.pos() == "prn" && u.lemma() == "prpers" && !st_.prep && i_ > begin_ &&
          u_[i_ - 1].pos() == "vblex" && In("REPORTING_VERB_EN", u_[i_ - 1].lemma()))) {
      return false;
    }
    const Unit* next = At(i_ + 1);
    const auto p = next ? next->pos() : std::string_view();
    if (!(p == "vbser" || p == "vbmod" || p == "vbhaver" || p == "vbdo" ||
          (p == "vblex" && !next->Has("inf")))) {
      return false;
    }
    EmitText(&u, "что");
    out_.back().blank = "," + out_.back().blank;
    st_.NewClause();
    st_.subject_set = false;
    st_.subject = Subject();
    return Pronoun();
  }

  // Articles are dropped.
  bool Article() {
    const Unit& u = u_[i_];
    const std::string en = u.lemma();
    if (!(u.pos() == "det" && In("ARTICLE_EN", en))) return false;
    Drop(u);
    ++i_;
    return true;
  }

  // "there is no": нет (не было, не будет) and the genitive.
  bool NoAfterThere() {
    const Unit& u = u_[i_];
    const std::string en = u.lemma();
    if (!(u.pos() == "det" && en == "no" && st_.there != Tense::kNone)) return false;
    EmitText(&u, st_.there == Tense::kPast  ? "не было"
                 : st_.there == Tense::kFut ? "не будет"
                                            : "нет");
    st_.there = Tense::kNone;
    st_.prep = Case::kGen;
    ++i_;
    return true;
  }

  // "have no": есть becomes нет, the genitive.
  bool NoAfterHave() {
    const Unit& u = u_[i_];
    const std::string en = u.lemma();
    if (!(u.pos() == "det" && en == "no" && st_.possession && !out_.empty() &&
          out_.back().text == "есть"))
      return false;
    out_.back().text = "нет";
    st_.prep = Case::kGen;
    st_.prep_emitted = false;
    Drop(u);
    ++i_;
    return true;
  }

  // "no" elsewhere: before a noun phrase that starts its clause нет and the genitive ("No
  // problem": нет проблемы); after a verb it is dropped.
  bool NoDropped() {
    if (!Word("no", "det")) return false;
    if (!st_.verb_seen && !st_.prep && StartsNounPhrase(i_ + 1)) {
      st_.prep = Case::kGen;
      st_.prep_emitted = true;
      return Put("нет");
    }
    Drop(u_[i_]);
    ++i_;
    return true;
  }

  // many, much, a lot of: много and the genitive (было много after there was).
  bool Many() {
    const Unit& u = u_[i_];
    const std::string en = u.lemma();
    if (!(u.pos() == "det" && In("MANY_EN", en))) return false;
    // "there are many people": много людей, "there were many": было много
    if (st_.there == Tense::kPast) EmitText(nullptr, "было");
    if (st_.there == Tense::kFut) EmitText(nullptr, "будет");
    st_.there = Tense::kNone;
    EmitText(&u, "много");
    st_.many = true;
    ++i_;
    // "a lot of": the "of" goes with "lot".
    if (At(i_) && At(i_)->pos() == "pr" && At(i_)->lemma() == "of") Drop(u_[i_++]);
    return true;
  }

  // "like" right after its subject is the verb, whatever the tagger took it for.
  bool LikeAsVerb() {
    const Unit& u = u_[i_];
    const std::string en = u.lemma();
    if (!(u.pos() == "pr")) return false;
    if (!(en == "like" && st_.subject_set && !st_.verb_seen && !st_.prep)) return false;
    Unit verb = u;
    verb.stags = {"vblex", st_.tense == Tense::kPast ? "past" : "pres"};
    const Tense t = st_.tense == Tense::kNone ? Tense::kPres : st_.tense;
    st_.tense = Tense::kNone;
    const std::string* tags = lexicon_.Find("любить", "vblex");
    const std::string base = "<vblex>" + (tags ? *tags : std::string("<impf><tv>"));
    if (t == Tense::kPast)
      EmitForm(&u, "любить", base + "<past>" + PastAgreement(st_.subject));
    else if (t == Tense::kFut) {
      EmitForm(&u, "быть", "<vbser><fut>" + PresentAgreement(st_.subject));
      EmitForm(nullptr, "любить", base + "<inf>");
    } else
      EmitForm(&u, "любить", base + "<pres>" + PresentAgreement(st_.subject));
    st_.verb_seen = true;
    st_.last_verb = "like";
    ++i_;
    return true;
  }

  // "to" before a verb marks its infinitive.
  bool ToInfinitive() {
    const Unit& u = u_[i_];
    const std::string en = u.lemma();
    const Unit* next = At(i_ + 1);
    if (!(u.pos() == "pr")) return false;
    if (!(en == "to" && next &&
          (next->pos() == "vblex" || next->pos() == "vbser" || next->pos() == "vbhaver")))
      return false;
    st_.infinitive_next = true;
    st_.infinitive_after = st_.last_verb;
    Drop(u);
    ++i_;
    return true;
  }

  // at home: дома, (to) home: домой.
  bool AtHome() {
    const Unit& u = u_[i_];
    const std::string en = u.lemma();
    if (!(u.pos() == "pr")) return false;
    std::size_t k = SkipArticles(i_ + 1);
    const Unit* noun = At(k);
    const std::string noun_en = noun ? noun->lemma() : "";
    if (!(noun && noun->pos() == "n" && noun_en == "home" && (en == "at" || en == "to")))
      return false;
    EmitText(&u, en == "at" ? "дома" : "домой");
    for (std::size_t j = i_ + 1; j <= k; ++j) Drop(u_[j]);
    i_ = k + 1;
    return true;
  }

  bool TimeOfDay() {
    const Unit& u = u_[i_];
    const std::string en = u.lemma();
    if (!(u.pos() == "pr")) return false;
    std::size_t k = SkipArticles(i_ + 1);
    const Unit* noun = At(k);
    const std::string noun_en = noun ? noun->lemma() : "";
    if (!(noun && noun->pos() == "n" && In("TIME_PREPOSITION_EN", en) &&
          In("TIME_OF_DAY_EN", noun_en) && NounPhraseEnd(k) == k + 1 &&
          In("TIME_OF_DAY_RU", WithoutHomonymMark(RussianLemma(*noun)))))
      return false;
    // "in the morning", "in winter": the noun's instrumental alone (утром, зимой)
    Unit when = *noun;
    when.blank = u.blank;
    Noun(when, &when, NounAgreement(when), Case::kIns);
    for (std::size_t j = i_ + 1; j <= k; ++j) Drop(u_[j]);
    i_ = k + 1;
    return true;
  }

  // A date: "(on) the fifth of May", "(on) May 5th", "May 5": the day's ordinal in the neuter
  // genitive (a day in digits as it is) and the month's genitive, with no preposition (пятого
  // мая, 5 мая). The months are MONTH_EN.
  bool Date() {
    std::size_t k = i_;
    if (u_[k].pos() == "pr" && In("DATE_PREPOSITION_EN", u_[k].lemma())) ++k;
    k = SkipArticles(k);
    const auto is_day = [this](std::size_t j) {
      return j < end_ && (u_[j].pos() == "num" || (u_[j].pos() == "adj" && u_[j].Has("ord")));
    };
    const auto is_month = [this](std::size_t j) {
      return j < end_ && (u_[j].pos() == "n" || u_[j].pos() == "np") &&
             In("MONTH_EN", u_[j].lemma()) && u_[j].translated();
    };
    std::size_t day = k, month = k + 1;
    if (is_day(k)) {
      if (At(month) && At(month)->pos() == "pr" && At(month)->lemma() == "of") ++month;
    } else {
      month = k;
      day = k + 1;
    }
    if (!is_day(day) || !is_month(month) || (day == k && u_[day].pos() == "num")) return false;
    const Unit& d = u_[day];
    const std::string* kind = d.translated() ? lexicon_.Find(RussianLemma(d), "det") : nullptr;
    if (kind) {
      EmitForm(&u_[i_], RussianLemma(d), "<det>" + *kind + "<nt><an><sg><gen>");
    } else {
      EmitText(&u_[i_], PlainLemma(d.src));
    }
    const Unit& m = u_[month];
    Noun(m, nullptr, NounAgreement(m), Case::kGen);
    i_ = std::max(day, month) + 1;
    return true;
  }

  bool AtNumber() {
    const Unit& u = u_[i_];
    const std::string en = u.lemma();
    if (!(u.pos() == "pr")) return false;
    std::size_t k = SkipArticles(i_ + 1);
    const Unit* noun = At(k);
    const std::string noun_en = noun ? noun->lemma() : "";
    if (!(en == "at" && noun && noun->pos() == "num")) return false;
    EmitText(&u, "в");  // "at seven": в семь
    st_.prep = Case::kAcc;
    st_.prep_emitted = true;
    ++i_;
    return true;
  }

  bool AsRole() {
    const Unit& u = u_[i_];
    const std::string en = u.lemma();
    if (!(u.pos() == "pr")) return false;
    std::size_t k = SkipArticles(i_ + 1);
    const Unit* noun = At(k);
    const std::string noun_en = noun ? noun->lemma() : "";
    // (the analyser joins "as a" into one unit)
    if (!(In("AS_ROLE_EN", en) && st_.verb_seen && noun &&
          (noun->pos() == "n" || noun->pos() == "adj"))) {
      return false;
    }
    st_.prep = Case::kIns;  // "works as a doctor": работает врачом
    st_.prep_emitted = false;
    Drop(u);
    ++i_;
    return true;
  }

  // of: the genitive, no preposition.
  bool Of() {
    const Unit& u = u_[i_];
    const std::string en = u.lemma();
    if (!(u.pos() == "pr")) return false;
    if (!(en == "of")) return false;
    st_.prep = Case::kGen;
    st_.prep_emitted = false;
    Drop(u);
    ++i_;
    return true;
  }

  bool ToAfterNoun() {
    const Unit& u = u_[i_];
    const std::string en = u.lemma();
    if (!(u.pos() == "pr")) return false;
    if (!(en == "to" && i_ > begin_ && u_[i_ - 1].pos() == "n")) return false;
    // (a person after it is the one something is done to: "reads a tale to the children")
    const std::size_t phrase_end = NounPhraseEnd(i_ + 1);
    const Unit* to = phrase_end > i_ + 1 ? At(phrase_end - 1) : nullptr;
    if (to && to->pos() == "n" && to->translated() && NounAgreement(*to).animacy == "aa") {
      return false;
    }
    EmitText(&u, "до");  // "a ticket to Moscow", "the road to the village": до and the genitive
    st_.prep = Case::kGen;
    st_.prep_emitted = true;
    ++i_;
    return true;
  }

  bool ToDative() {
    const Unit& u = u_[i_];
    const std::string en = u.lemma();
    if (!(u.pos() == "pr")) return false;
    if (!(en == "to" && !In("MOTION_VERB_EN", st_.last_verb) && st_.last_verb != "be"))
      return false;
    st_.prep = Case::kDat;  // "write to her": the dative, no preposition
    st_.prep_emitted = false;
    Drop(u);
    ++i_;
    return true;
  }

  // "is going to buy": the future.
  bool GoingTo() {
    const Unit& u = u_[i_];
    const std::string en = u.lemma();
    if (!(u.pos() == "vblex")) return false;
    if (!(en == "go" && u.Has("ger") && At(i_ + 1) && At(i_ + 1)->pos() == "pr" &&
          At(i_ + 1)->lemma() == "to" && At(i_ + 2) && At(i_ + 2)->pos() == "vblex"))
      return false;
    st_.tense = Tense::kFut;
    st_.progressive = false;
    Drop(u);
    Drop(u_[i_ + 1]);
    i_ += 2;
    return true;
  }

  // "I need to go": мне нужно идти.
  bool NeedTo() {
    const Unit& u = u_[i_];
    const std::string en = u.lemma();
    if (!(u.pos() == "vblex")) return false;
    if (!(en == "need" && !st_.infinitive_next && u.Has("pres") && At(i_ + 1) &&
          At(i_ + 1)->pos() == "pr" && At(i_ + 1)->lemma() == "to" && At(i_ + 2) &&
          At(i_ + 2)->pos() == "vblex" && st_.subject_out && *st_.subject_out < out_.size()))
      return false;
    RewriteSubject(Case::kDat, "");  // "I need to go": мне нужно идти
    EmitText(&u, ShortForm("нужный", "nt", "sg"));
    st_.verb_seen = true;
    ++i_;
    return true;
  }

  // "I need a map": мне нужна карта.
  bool NeedThing() {
    const Unit& u = u_[i_];
    const std::string en = u.lemma();
    if (!(u.pos() == "vblex")) return false;
    if (!(en == "need" && !st_.infinitive_next && (u.Has("pres") || u.Has("inf")) &&
          st_.tense != Tense::kFut && st_.tense != Tense::kPast && Need(u)))
      return false;
    return true;
  }

  bool Weather() {
    const Unit& u = u_[i_];
    const std::string en = u.lemma();
    if (!(u.pos() == "vblex")) return false;
    if (!((en == "rain" || en == "snow") && st_.impersonal)) return false;
    // "it is raining": идёт дождь, "it snowed": шёл снег
    const Tense w = u.Has("past") || st_.tense == Tense::kPast ? Tense::kPast
                    : st_.tense == Tense::kFut                 ? Tense::kFut
                                                               : Tense::kPres;
    const Subject s{"p3", "sg", "m"};
    if (w == Tense::kPast)
      EmitForm(&u, "идти", "<vblex><impf><iv><past>" + PastAgreement(s));
    else if (w == Tense::kFut)
      EmitText(&u, "будет");
    else
      EmitForm(&u, "идти", "<vblex><impf><iv><pres>" + PresentAgreement(s));
    EmitText(nullptr, en == "rain" ? "дождь" : "снег");
    st_.tense = Tense::kNone;
    st_.progressive = false;
    st_.verb_seen = true;
    ++i_;
    return true;
  }

  // "there" before be: есть, был, будет with the noun phrase that follows.
  bool ThereIs() {
    const Unit& u = u_[i_];
    const std::string en = u.lemma();
    const Unit* next = At(i_ + 1);
    if (!(u.pos() == "adv")) return false;
    // (or before will be: "there will be a wind")
    const Unit* be =
        next && next->pos() == "vbmod" && In("FUTURE_AUX_EN", next->lemma()) ? At(i_ + 2) : next;
    if (!(en == "there" && be && be->pos() == "vbser")) return false;
    st_.there_pending = true;
    if (i_ == FirstWord()) there_out_ = out_.size();
    Drop(u);
    ++i_;
    return true;
  }

  // not: не.
  bool Not() { return Word("not", "adv") && Put("не"); }

  // "too" before an adjective: слишком.
  bool TooAdjective() {
    return Word("too", "adv") && At(i_ + 1) && At(i_ + 1)->pos() == "adj" && Put("слишком");
  }

  // o'clock: час, часа, часов after the number.
  bool OClock() {
    if (!Word("o'clock", "adv")) return false;
    const int cls =
        i_ > begin_ && u_[i_ - 1].pos() == "num" ? CountClass(u_[i_ - 1].lemma(), data_.lists) : 1;
    return Put(cls == 1 ? "час" : cls == 2 ? "часа" : "часов");
  }

  // Determiners, adjectives, nouns and numbers: a noun phrase when there is a noun; otherwise
  // the word alone. Returns false when the caller should treat the unit as something else.
  bool NounPhraseOrWord() {
    const Unit& u = u_[i_];
    if (u.pos() != "det" && u.pos() != "predet" && u.pos() != "adj" && u.pos() != "n" &&
        u.pos() != "np" && u.pos() != "num" && u.pos() != "preadv") {
      return false;
    }
    const std::string en = u.lemma();
    if (!st_.prep && (en == "last" || en == "next" || en == "this") && At(i_ + 1) &&
        At(i_ + 1)->pos() == "n" && NounPhraseEnd(i_) == i_ + 2) {
      const std::string noun = At(i_ + 1)->lemma();
      const char* when = nullptr;
      if (noun == "year")
        when = en == "last" ? "в прошлом году" : en == "next" ? "в следующем году" : "в этом году";
      if (noun == "week")
        when = en == "last"   ? "на прошлой неделе"
               : en == "next" ? "на следующей неделе"
                              : "на этой неделе";
      if (noun == "month")
        when = en == "last"   ? "в прошлом месяце"
               : en == "next" ? "в следующем месяце"
                              : "в этом месяце";
      if (when) {
        EmitText(&u, when);
        Drop(u_[i_ + 1]);
        i_ += 2;
        return true;
      }
    }
    const std::size_t np_end = NounPhraseEnd(i_);
    if (np_end == i_) {
      return Predicative();
    }
    // "my brother's car": the possessor follows the possessed noun, in the genitive.
    if (np_end < end_ && u_[np_end].pos() == "gen" && StartsNounPhrase(np_end + 1)) {
      const std::size_t possessor_begin = i_;
      // The possessor's blanks (formatting, the service's marker) go with the phrase that now
      // comes first.
      for (std::size_t k = possessor_begin; k <= np_end; ++k) Drop(u_[k]);
      i_ = np_end + 1;
      const std::size_t owned_end = NounPhraseEnd(i_);
      NounPhrase(i_, owned_end, PhraseCase());
      i_ = owned_end;
      NounPhrase(possessor_begin, np_end, Case::kGen, /*inserted=*/true);
      return true;
    }
    NounPhrase(i_, np_end, PhraseCase());
    i_ = np_end;
    return true;
  }

  // The case of a noun phrase here, and what it does to the clause (a subject before the verb).
  Case PhraseCase() {
    if (st_.prep) {
      const Case c = *st_.prep;
      st_.prep.reset();
      return c;
    }
    if (st_.many) return Case::kGen;
    if (st_.copula && !st_.subject_set) {
      st_.subject_phrase = true;  // "Is the bathroom free?": the subject after the verb
      return Case::kNom;
    }
    if (st_.there != Tense::kNone || st_.copula || st_.possession) return Case::kNom;
    if (!st_.verb_seen) {
      st_.subject_phrase = true;
      return Case::kNom;
    }
    return st_.object_case;
  }

  void NounPhrase(std::size_t b, std::size_t e, Case c, bool inserted = false) {
    st_.last_phrase_case = c;
    std::size_t head = e - 1;
    const Unit& h = u_[head];
    Agreement a = NounAgreement(h);
    Case noun_case = c;
    Agreement noun = a;
    Agreement mods = a;
    Case mods_case = c;
    for (std::size_t k = b; k < head; ++k) {
      if (u_[k].pos() == "num" && (c == Case::kNom || c == Case::kAcc)) {
        const int cls = CountClass(u_[k].lemma(), data_.lists);
        if (cls == 2) {
          noun_case = Case::kGen;
          noun.number = "sg";
          mods_case = Case::kGen;
          mods.number = "pl";
        } else if (cls == 5) {
          noun_case = Case::kGen;
          noun.number = "pl";
          mods_case = Case::kGen;
          mods.number = "pl";
        }
      }
    }
    if (st_.many) {
      noun_case = mods_case = Case::kGen;
      if (h.Has("pl")) noun.number = mods.number = "pl";
      st_.many = false;
    }
    const bool is_subject = st_.subject_phrase;
    if (st_.subject_phrase) {
      st_.subject_phrase = false;
      if (SetSubject(Subject{"p3", a.number, a.gender == "mfn" ? "m" : a.gender})) {
        st_.subject_out = out_.size();
        st_.subject_span = {b, e};
      }
    }
    if (st_.there != Tense::kNone) {
      Subject s{"p3", a.number, a.gender == "mfn" ? "m" : a.gender};
      if (st_.there == Tense::kPres)
        EmitText(nullptr, "есть");
      else if (st_.there == Tense::kPast)
        EmitForm(nullptr, "быть", "<vbser><past>" + PastAgreement(s));
      else
        EmitForm(nullptr, "быть", "<vbser><fut>" + PresentAgreement(s));
      st_.there = Tense::kNone;
    }
    if (st_.need_out) {
      const std::string& g = a.gender;
      out_[*st_.need_out].text = ShortForm("нужный", g, a.number);
      st_.need_out.reset();
    }
    if (st_.past_with_object) {
      Subject s{"p3", a.number, a.gender == "mfn" ? "m" : a.gender};
      EmitForm(nullptr, "быть", "<vbser><past>" + PastAgreement(s));
      st_.past_with_object = false;
    }
    std::vector<std::size_t> compound;  // nouns before the head: after it, in the genitive
    for (std::size_t k = b; k <= head; ++k) {
      const Unit& m = u_[k];
      const Unit* blank_of = inserted ? nullptr : &m;
      const auto p = m.pos();
      const std::string en = m.lemma();
      if (k == head) {
        Noun(m, blank_of, noun, noun_case, k > b && In("FEMININE_TITLE_EN", u_[k - 1].lemma()));
        for (const std::size_t n : compound) {
          Agreement g = NounAgreement(u_[n]);
          g.number = u_[n].Has("pl") && !SingularOnly(u_[n]) ? "pl" : "sg";
          Noun(u_[n], nullptr, g, Case::kGen);
        }
        continue;
      }
      if (In("TITLE_EN", en) && h.pos() == "np") {
        // a title takes the name's case (мистера Брауна); миссис, мисс do not change
        Name title = NameOf(m);
        title.feminine = In("FEMININE_TITLE_EN", en);
        EmitText(blank_of, DeclineName(title, std::string_view(CaseTag(noun_case)).substr(1, 3)));
        continue;
      }
      if (p == "np" || h.pos() == "np") {
        // names ("Mr Smith", "New York") keep their order, uninflected before the last
        Noun(m, blank_of, NounAgreement(m), Case::kNom);
        continue;
      }
      if (p == "n") {
        compound.push_back(k);
        if (!inserted) Drop(m);
        continue;
      }
      if (p == "det" || p == "predet") {
        Determiner(m, blank_of, mods, mods_case, !is_subject && !inserted);
      } else if (p == "adj") {
        Adjective(m, blank_of, mods, mods_case);
      } else if (p == "num") {
        std::string number = m.translated() ? WithFirstCase(m.tgt, false) : "";
        // один and два agree with a feminine or neuter noun in the nominative and accusative
        if ((c == Case::kNom || c == Case::kAcc) && a.number == "sg" && number == "один") {
          number = a.gender == "f"    ? (c == Case::kAcc ? "одну" : "одна")
                   : a.gender == "nt" ? "одно"
                                      : number;
        }
        if ((c == Case::kNom || c == Case::kAcc) && number == "два" && a.gender == "f")
          number = "две";
        if (c == Case::kGen) number = NumberGenitive(number);  // из двух городов
        if ((c == Case::kDat || c == Case::kIns || c == Case::kPrp) && !number.empty() &&
            utf8::IsCyrillic(utf8::Decode(number)[0])) {
          number = NumberForms(number, CaseTag(c), a.gender == "f");  // с двумя друзьями
        }
        if (!number.empty())
          EmitText(blank_of, number);
        else
          EmitText(blank_of, PlainLemma(m.src));
      } else {
        EmitAsIs(m);
      }
    }
  }

  void Noun(const Unit& n, const Unit* blank_of, const Agreement& a, Case c,
            bool feminine_name = false) {
    if (n.pos() == "np") {
      // A name: through the generator when it knows the name, else declined by its ending (the
      // dictionary's Russian, or the English in Cyrillic letters); a woman's after Mrs, Ms.
      Name name = NameOf(n);
      if (feminine_name) name.feminine = true;
      const std::string tag(CaseTag(c));
      if (const std::string* tags = lexicon_.Find(name.russian, "np")) {
        EmitForm(blank_of, name.russian, "<np>" + *tags + "<sg>" + tag);
      } else {
        EmitText(blank_of, DeclineName(name, std::string_view(tag).substr(1, 3)));
      }
      return;
    }
    if (!n.translated()) {
      EmitText(blank_of, PlainLemma(Lower(n.src)));
      return;
    }
    const std::string gender = a.gender == "mfn" ? "mfn" : a.gender;
    if (RussianLemma(n) == "год" && a.number == "pl" && c == Case::kGen) {
      EmitText(blank_of, "лет");  // the genitive plural of год after numbers and много
      return;
    }
    EmitForm(blank_of, RussianLemma(n),
             "<n><" + gender + "><" + a.animacy + "><" + a.number + ">" + CaseTag(c));
  }

  void Adjective(const Unit& adj, const Unit* blank_of, const Agreement& a, Case c) {
    if (!adj.translated()) {
      EmitText(blank_of, PlainLemma(Lower(adj.src)));
      return;
    }
    const std::string lemma = RussianLemma(adj);
    if (!adj.ttags.empty() && adj.ttags[0] == "det" && !adj.Has("sup") && !adj.Has("comp")) {
      // An ordinal the dictionary gives as a determiner (third: третий<det><ord>) agrees as one
      // (на третьем этаже).
      if (const std::string* kind = lexicon_.Find(lemma, "det")) {
        EmitForm(blank_of, lemma, "<det>" + *kind + AdjectiveAgreement(a, c));
        return;
      }
    }
    const std::string inherent = Inherent(adj, "adj");
    if (adj.Has("sup")) {
      // the superlative: самый, agreeing, before the adjective (самом большом)
      EmitForm(blank_of, "самый", "<det><def>" + AdjectiveAgreement(a, c));
      blank_of = nullptr;
    }
    if (adj.Has("comp")) {
      EmitForm(blank_of, lemma, "<adj>" + inherent + "<comp>");
      return;
    }
    EmitForm(blank_of, lemma, "<adj>" + inherent + AdjectiveAgreement(a, c));
  }

  // The English possessive's owner is the clause's subject: "I lost my passport".
  bool OwnerIsSubject(std::string_view en) const {
    if (!st_.subject_set) return false;
    const Subject& s = st_.subject;
    if (en == "my") return s.person == "p1" && s.number == "sg";
    if (en == "our") return s.person == "p1" && s.number == "pl";
    if (en == "your") return s.person == "p2";
    if (en == "his") return s.person == "p3" && s.number == "sg" && s.gender == "m";
    if (en == "her") return s.person == "p3" && s.number == "sg" && s.gender == "f";
    if (en == "their") return s.person == "p3" && s.number == "pl";
    return false;
  }

  void Determiner(const Unit& d, const Unit* blank_of, const Agreement& a, Case c,
                  bool may_be_own = false) {
    const std::string en = d.lemma();
    if (In("ARTICLE_EN", en)) {  // "all the documents": the article inside the phrase
      if (blank_of) Drop(d);
      return;
    }
    const std::string agree = AdjectiveAgreement(a, c);
    if (may_be_own && d.Has("pos") && OwnerIsSubject(en)) {
      return EmitForm(blank_of, "свой", "<det><pos>" + agree);  // свой: the subject's own
    }
    if (en == "my") return EmitForm(blank_of, "мой", "<det><pos>" + agree);
    if (en == "your") return EmitForm(blank_of, polite_ ? "ваш" : "твой", "<det><pos>" + agree);
    if (en == "our") return EmitForm(blank_of, "наш", "<det><pos>" + agree);
    if (en == "his" || en == "its") return EmitText(blank_of, "его");
    if (en == "her") return EmitText(blank_of, "её");
    if (en == "their") return EmitText(blank_of, "их");
    if (en == "this" || en == "these") return EmitForm(blank_of, "этот", "<det><dem>" + agree);
    if (en == "that" || en == "those") return EmitForm(blank_of, "тот", "<det><dem>" + agree);
    if (!d.translated()) return EmitText(blank_of, PlainLemma(Lower(d.src)));
    const std::string lemma = RussianLemma(d);
    if (const std::string* kind = lexicon_.Find(lemma, "det")) {
      return EmitForm(blank_of, lemma, "<det>" + *kind + agree);
    }
    if (!d.ttags.empty() && (d.ttags[0] == "det" || d.ttags[0] == "prn") && d.ttags.size() > 1) {
      return EmitForm(blank_of, lemma, "<det><" + d.ttags[1] + ">" + agree);
    }
    if (!d.ttags.empty() && d.ttags[0] == "adj") {
      return EmitForm(blank_of, lemma, "<adj>" + Inherent(d, "adj") + agree);
    }
    EmitText(blank_of, lemma);
  }

  // An adjective (or a lone determiner or number) that is not followed by its noun.
  bool Predicative() {
    const Unit& u = u_[i_];
    const std::string en = u.lemma();
    if (u.pos() == "det") {
      if (u.Has("dem")) {
        EmitText(&u, "это");
        if (!st_.verb_seen) {
          st_.subject_set = true;
          st_.subject = Subject{"p3", "sg", "nt"};
        }
        ++i_;
        return true;
      }
      return false;
    }
    if (u.pos() != "adj") return false;
    if (!u.translated()) {
      EmitText(&u, PlainLemma(Lower(u.src)));
      ++i_;
      return true;
    }
    const std::string lemma = RussianLemma(u);
    const std::string inherent = Inherent(u, "adj");
    if (u.Has("comp")) {
      EmitForm(&u, lemma, "<adj>" + inherent + "<comp>");
    } else if (st_.impersonal) {
      EmitForm(&u, lemma, "<adj>" + inherent + "<short><nt><sg>");
    } else if (In("SHORT_PREDICATE_RU", WithoutHomonymMark(lemma)) &&
               !(st_.subject.gender == "f" && st_.subject.number == "sg" &&
                 In("NO_SHORT_FEMININE_RU", WithoutHomonymMark(lemma)))) {
      // "I'm busy": я занят, the short form (SHORT_PREDICATE_RU), agreeing with the subject
      EmitText(&u, ShortForm(lemma, st_.subject.gender, st_.subject.number));
    } else {
      Agreement a;
      a.gender = st_.subject.gender == "mf" ? "m" : st_.subject.gender;
      a.number = st_.subject.number;
      EmitForm(&u, lemma, "<adj>" + inherent + AdjectiveAgreement(a, Case::kNom));
    }
    ++i_;
    return true;
  }

  bool Pronoun() {
    if (!(u_[i_].pos() == "prn")) return false;
    const Unit& u = u_[i_];
    const std::string en = u.lemma();
    if (en != "prpers") {
      // who, what, nothing, somebody: the dictionary's word as it is.
      if (!st_.verb_seen && !st_.prep) {
        st_.subject_set = true;
        st_.subject = Subject{"p3", "sg", In("NEUTER_PRONOUN_EN", en) ? "nt" : "m"};
      }
      EmitAsIs(u);
      if (In("NEGATIVE_EN", en)) EmitText(nullptr, "не");
      st_.prep.reset();
      ++i_;
      return true;
    }
    std::string person = u.Has("p1") ? "p1" : u.Has("p2") ? "p2" : "p3";
    std::string number = NumberOf(u);
    std::string gender = u.Has("f") ? "f" : u.Has("nt") ? "nt" : u.Has("m") ? "m" : "mf";
    const char* lemma = "я";
    if (person == "p1")
      lemma = number == "pl" ? "мы" : "я";
    else if (person == "p2")
      lemma = number == "pl" ? "вы" : "ты";
    else if (number == "pl")
      lemma = "они";
    else
      lemma = gender == "f" ? "она" : gender == "nt" ? "оно" : "он";
    const std::string gtag = person != "p3"   ? "mf"
                             : number == "pl" ? "mfn"
                             : gender == "mf" ? "m"
                                              : gender;

    bool subject = !st_.verb_seen && !st_.prep;
    // In a question the subject follows the verb: "Are you hungry?", "Can you help me?".
    if (!subject && st_.verb_seen && !st_.subject_set && !st_.prep && u.Has("subj")) subject = true;
    if (subject) {
      const bool alone = SetSubject(Subject{person, number,
                                            number == "pl"                     ? "mfn"
                                            : person == "p3" && gender != "mf" ? gender
                                                                               : "m"});
      // "It is cold", "It is raining": no subject in Russian, the adjective goes neuter short.
      if (person == "p3" && gender == "nt" && number == "sg") {
        std::size_t k = i_ + 1;
        if (At(k) && At(k)->pos() == "vbmod" && At(k)->lemma() == "will") ++k;  // "it will be"
        const std::size_t v = SkipAdverbs(k);
        if (At(v) && At(v)->pos() == "vblex" &&
            (At(v)->lemma() == "rain" || At(v)->lemma() == "snow")) {
          st_.impersonal = true;  // "it snowed", "it often rains"
          Drop(u);
          ++i_;
          return true;
        }
        if (At(k) && At(k)->pos() == "vbser") {
          const std::size_t a = SkipAdverbs(k + 1);
          if (At(a) && ((At(a)->pos() == "adj" && !StartsNounPhrase(a)) ||
                        (At(a)->pos() == "vblex" && At(a)->Has("ger")))) {
            st_.impersonal = true;
            Drop(u);
            ++i_;
            return true;
          }
          EmitText(&u, "это");
          ++i_;
          return true;
        }
      }
      if (person == "p3" && gender == "nt" && number == "sg") {
        EmitText(&u, "это");  // "Is it far?": Это далеко?; "It costs ...": Это стоит ...
        ++i_;
        return true;
      }
      if (alone) {
        st_.subject_out = out_.size();
        st_.subject_span.reset();
        st_.subject_pronoun = {lemma, person, number, gtag};
      }
      EmitForm(&u, lemma, "<prn><pers><" + person + "><" + gtag + "><" + number + "><nom>");
      ++i_;
      return true;
    }
    Case c = st_.object_case;
    bool after_prep = false;
    if (st_.prep) {
      c = *st_.prep;
      after_prep = st_.prep_emitted;
      st_.prep.reset();
    } else if (st_.copula) {
      c = Case::kNom;
      if (person == "p3" && gender == "nt" && number == "sg") {
        EmitText(&u, "это");  // "Is it far?": Это далеко?
        ++i_;
        return true;
      }
    } else if (StartsNounPhrase(i_ + 1)) {
      c = Case::kDat;  // "give me a bottle": the person in the dative
    }
    // The generator's accusative of он/она/они is the form after a preposition (него); without
    // one the accusative is the genitive's form (его, её, их).
    if (person == "p3" && c == Case::kAcc && !after_prep) c = Case::kGen;
    std::string tags = "<prn><pers><" + person + "><" + gtag + "><" + number + ">" + CaseTag(c);
    if (after_prep && person == "p3" && (c == Case::kGen || c == Case::kDat)) tags += "<pprep>";
    EmitForm(&u, lemma, tags);
    ++i_;
    return true;
  }

  bool Preposition() {
    if (!(u_[i_].pos() == "pr")) return false;
    const Unit& u = u_[i_];
    const std::string en = u.lemma();
    const std::size_t k = SkipArticles(i_ + 1);
    const Unit* noun = At(k);
    const std::string noun_en = noun ? noun->lemma() : "";
    std::string ru = u.translated() ? WithFirstCase(u.tgt, false) : "";
    if (en == "to") ru = "в";
    if (ru == "на" && noun && In("WEEKDAY_EN", noun_en)) ru = "в";  // on Monday: в понедельник
    if (ru.empty()) {
      Drop(u);
      ++i_;
      return true;
    }
    Case c = Case::kGen;
    if (const auto it = data_.preposition_case.find(ru); it != data_.preposition_case.end()) {
      c = CaseNamed(it->second).value_or(Case::kGen);
    }
    // Where to: "to", "into", and "in"/"on" after verbs of putting; "in"/"on" after other
    // verbs, going ones included ("runs in the park"), say where.
    const bool putting = In("PUTTING_VERB_EN", st_.last_verb);
    // "have been to London": where, not where to (в Лондоне).
    const bool direction = (In("DIRECTION_PREPOSITION_EN", en) && st_.last_verb != "be") ||
                           ((en == "in" || en == "on") && putting);
    if ((ru == "в" || ru == "на") && (direction || (noun && In("WEEKDAY_EN", noun_en)))) {
      c = Case::kAcc;
    }
    // The place after "there is" and its noun phrase: it will open the sentence.
    if (there_out_ && !place_out_ && out_.size() > *there_out_ + 1 && st_.there == Tense::kNone) {
      place_out_ = out_.size();
    }
    EmitText(&u, Escape(ru));
    st_.prep = c;
    st_.prep_emitted = true;
    ++i_;
    return true;
  }

  bool Be() {
    if (!(u_[i_].pos() == "vbser")) return false;
    const Unit& u = u_[i_];
    std::size_t k = SkipAdverbs(i_ + 1);
    if (At(k) && At(k)->pos() == "prn" && At(k + 1) && At(k + 1)->pos() == "vblex" &&
        At(k + 1)->Has("ger")) {
      ++k;  // "are you doing": the subject between
    }
    const Unit* next = At(k);
    Tense t = u.Has("past")  ? Tense::kPast
              : u.Has("inf") ? Tense::kInf
              : u.Has("pp")  ? Tense::kPast
                             : Tense::kPres;
    if (t == Tense::kInf && st_.tense == Tense::kFut) t = Tense::kFut;
    if (u.Has("pp") && st_.tense == Tense::kPast) t = Tense::kPast;
    if (st_.there_pending) {
      st_.there_pending = false;
      st_.there = t == Tense::kInf ? Tense::kPres : t;
      st_.verb_seen = true;
      Drop(u);
      ++i_;
      return true;
    }
    if (next && next->pos() == "vblex" && (next->Has("ger") || next->Has("pp"))) {
      // "is cooking", "was closed": the tense goes to the verb.
      st_.progressive = true;
      st_.tense = t == Tense::kInf ? st_.tense : t;
      Drop(u);
      ++i_;
      return true;
    }
    std::size_t late = i_ + 1;
    while (At(late) && (At(late)->pos() == "adv" || At(late)->pos() == "preadv") &&
           At(late)->lemma() != "late") {
      ++late;
    }
    if (At(late) && At(late)->lemma() == "late" &&
        (At(late)->pos() == "adv" || At(late)->pos() == "adj")) {
      // "be late": опаздывать, a single time in the past or future опоздать
      k = late;
      next = At(k);
      const Subject s = AgreementSubject();
      for (std::size_t j = i_ + 1; j < k; ++j) Step1(j);
      if (t == Tense::kPast)
        EmitForm(&u, "опоздать", "<vblex><perf><iv><past>" + PastAgreement(s));
      else if (t == Tense::kFut)
        EmitForm(&u, "опоздать", "<vblex><perf><iv><fut>" + PresentAgreement(s));
      else
        EmitForm(&u, "опаздывать", "<vblex><impf><iv><pres>" + PresentAgreement(s));
      Drop(*next);
      st_.verb_seen = true;
      st_.last_verb = "be";
      st_.tense = Tense::kNone;
      i_ = k + 1;
      return true;
    }
    st_.verb_seen = true;
    st_.copula = true;
    st_.last_verb = "be";
    if (t == Tense::kPres) {
      Drop(u);
    } else if (t == Tense::kPast) {
      Subject s = AgreementSubject();
      if (st_.impersonal) s = Subject{"p3", "sg", "nt"};
      EmitForm(&u, "быть", "<vbser><past>" + PastAgreement(s));
    } else if (t == Tense::kFut) {
      EmitForm(&u, "быть", "<vbser><fut>" + PresentAgreement(AgreementSubject()));
    } else {
      EmitForm(&u, "быть", "<vbser><inf>");
    }
    st_.tense = Tense::kNone;
    ++i_;
    return true;
  }

  bool Have() {
    if (!(u_[i_].pos() == "vbhaver" || (u_[i_].pos() == "vblex" && u_[i_].lemma() == "have")))
      return false;
    const Unit& u = u_[i_];
    std::size_t k = SkipAdverbs(i_ + 1);
    if (At(k) && At(k)->pos() == "prn" && At(k + 1) &&
        (At(k + 1)->pos() == "vblex" || At(k + 1)->pos() == "vbser") && At(k + 1)->Has("pp")) {
      ++k;  // "Have you seen ...?"
    }
    const Unit* next = At(k);
    if (next && (next->pos() == "vblex" || next->pos() == "vbser") && next->Has("pp")) {
      st_.tense = Tense::kPast;  // "have seen": the past
      Drop(u);
      ++i_;
      return true;
    }
    if (next && next->pos() == "pr" && next->lemma() == "to") {
      // "have to go": должен идти
      Subject s = st_.subject;
      EmitText(&u, Must(s));
      st_.verb_seen = true;
      ++i_;
      return true;
    }
    // Possession: "I have a car" -> у меня есть машина.
    Tense t = u.Has("past") ? Tense::kPast : Tense::kPres;
    if (st_.tense == Tense::kFut) t = Tense::kFut;
    if (st_.tense == Tense::kPast) t = Tense::kPast;
    if (st_.subject_out && *st_.subject_out < out_.size()) RewriteSubject(Case::kGen, "у");
    bool negated = false;
    if (!out_.empty() && out_.back().text == "не") {
      out_.back().text = t == Tense::kPast ? "не было" : t == Tense::kFut ? "не будет" : "нет";
      negated = true;
      st_.prep = Case::kGen;
      st_.prep_emitted = false;
      Drop(u);
    } else if (t == Tense::kPres) {
      EmitText(&u, "есть");
    } else if (t == Tense::kFut) {
      EmitText(&u, "будет");
    } else {
      Drop(u);
      st_.past_with_object = true;
    }
    (void)negated;
    st_.verb_seen = true;
    st_.possession = true;
    st_.tense = Tense::kNone;
    st_.last_verb = "have";
    ++i_;
    return true;
  }

  // The subject already written takes another case, after a preposition when one is given:
  // "я" -> "у меня" (have), "я" -> "мне" (need).
  void RewriteSubject(Case c, std::string_view preposition) {
    const std::size_t at = *st_.subject_out;
    st_.subject_out.reset();
    const std::string blank = out_[at].blank;
    const bool capital = out_[at].text.size() > 1 && FirstIsUpper(out_[at].text.substr(1));
    if (st_.subject_span) {
      // Only the subject's own words follow it so far: write them again in the new case.
      out_.resize(at);
      if (!preposition.empty()) out_.push_back({blank, std::string(preposition), true});
      const std::size_t first = out_.size();
      const auto [b, e] = *st_.subject_span;
      NounPhrase(b, e, c, /*inserted=*/true);
      if (preposition.empty() && first < out_.size()) out_[first].blank = blank;
    } else {
      const auto& p = st_.subject_pronoun;
      std::string tags =
          "<prn><pers><" + p.person + "><" + p.gender + "><" + p.number + ">" + CaseTag(c);
      if (p.person == "p3" && !preposition.empty()) tags += "<pprep>";
      out_[at].text = "^" + p.lemma + tags + "$";
      if (!preposition.empty()) {
        out_.insert(out_.begin() + static_cast<std::ptrdiff_t>(at),
                    Out{blank, std::string(preposition), true});
        out_[at + 1].blank = " ";
      }
    }
    if (capital) {
      std::string& t = out_[at].text;
      t = t[0] == '^' ? "^" + WithFirstCase(t.substr(1), true) : WithFirstCase(t, true);
    }
  }

  // "I need a map" -> мне нужна карта: the subject in the dative, нужен agreeing with the
  // thing needed (set when its phrase is written).
  bool Need(const Unit& u) {
    if (!st_.subject_out || *st_.subject_out >= out_.size() ||
        !StartsNounPhrase(SkipArticles(i_ + 1))) {
      return false;
    }
    RewriteSubject(Case::kDat, "");
    EmitText(&u, ShortForm("нужный", "m", "sg"));
    st_.need_out = out_.size() - 1;
    st_.verb_seen = true;
    st_.copula = true;
    st_.last_verb = "need";
    ++i_;
    return true;
  }
  std::size_t SkipArticles(std::size_t k) const {
    while (k < end_ && u_[k].pos() == "det" && In("ARTICLE_EN", u_[k].lemma())) ++k;
    return k;
  }

  bool Do() {
    if (!(u_[i_].pos() == "vbdo" || (u_[i_].pos() == "vblex" && u_[i_].lemma() == "do")))
      return false;
    const Unit& u = u_[i_];
    // An auxiliary when a verb follows in the clause; otherwise the verb "do" itself.
    bool aux = false;
    for (std::size_t k = i_ + 1; k < end_; ++k) {
      const auto p = u_[k].pos();
      if (p == "vblex" || p == "vbhaver" || p == "vbser") {
        aux = !u_[k].Has("ger");
        break;
      }
      if (p == "pr" &&
          u_[k].lemma() == "like") {  // "Do you like ...?", like taken for a preposition
        aux = true;
        break;
      }
      if (p == "cm" || p == "sent" || p == "cnjcoo" || p == "cnjsub") break;
    }
    if (!aux) return Verb();
    if (u.Has("past"))
      st_.tense = Tense::kPast;
    else if (u.Has("imp") && (i_ == begin_ || !st_.subject_set) && !st_.verb_seen &&
             !(At(i_ + 1) && At(i_ + 1)->pos() == "prn"))
      st_.tense = Tense::kImp;
    else
      st_.tense = Tense::kPres;
    Drop(u);
    ++i_;
    return true;
  }

  // would (the analyser's past of will): бы and the past ("I would help": я бы помог); would
  // like: хотел бы ("Would you like some tea?": ты хотел бы чаю?, the subject first).
  bool Conditional() {
    const Unit& u = u_[i_];
    std::size_t k = i_ + 1;
    const Unit* prn = At(k);
    const bool asks = !st_.subject_set && prn && prn->pos() == "prn" && prn->lemma() == "prpers";
    if (asks) ++k;
    const Unit* like = At(k);
    const bool wants =
        like && like->pos() == "vblex" && In("LIKE_VERB_EN", like->lemma()) && like->Has("inf");
    const Unit* blank_of = &u;
    if (asks) {
      // "Would you ...?": the subject first (ты бы помог?, ты хотел бы?)
      const std::string person = prn->Has("p1") ? "p1" : prn->Has("p2") ? "p2" : "p3";
      const std::string number = NumberOf(*prn);
      const std::string gender = prn->Has("f") ? "f" : prn->Has("nt") ? "nt" : "m";
      const char* tags = nullptr;
      const char* lemma = PronounFor(person, number, gender, &tags);
      EmitForm(&u, lemma, std::string("<prn><pers>") + tags + "<nom>");
      SetSubject(Subject{person, number, gender});
      blank_of = nullptr;
      Drop(*prn);
    }
    if (!wants) {
      EmitText(blank_of, "бы");
      st_.tense = Tense::kPast;
      i_ = k;
      return true;
    }
    EmitForm(blank_of, "хотеть", "<vbmod><impf><past>" + PastAgreement(AgreementSubject()));
    EmitText(nullptr, "бы");
    Drop(*like);
    st_.verb_seen = true;
    st_.last_verb = "want";
    st_.infinitive_next = true;
    st_.infinitive_after = "want# to";
    st_.object_case = Case::kAcc;
    i_ = k + 1;
    return true;
  }

  bool Modal() {
    if (!(u_[i_].pos() == "vbmod")) return false;
    const Unit& u = u_[i_];
    const std::string en = u.lemma();
    // (after a verb of saying or thinking, REPORTING_VERB_EN, would is the future of the
    // reported speech: "She said she would come": она сказала, что придёт)
    const bool reported = std::any_of(
        u_.begin() + static_cast<std::ptrdiff_t>(begin_),
        u_.begin() + static_cast<std::ptrdiff_t>(i_),
        [this](const Unit& w) { return w.pos() == "vblex" && In("REPORTING_VERB_EN", w.lemma()); });
    if (In("FUTURE_AUX_EN", en) && u.Has("past") && !reported) return Conditional();
    if (In("FUTURE_AUX_EN", en)) {
      st_.tense = Tense::kFut;
      Drop(u);
      ++i_;
      return true;
    }
    if (en == "would") {
      st_.tense = Tense::kPast;
      Drop(u);
      ++i_;
      return true;
    }
    // "cannot", "must not": не before the modal (не могу), the "not" taken with it.
    const Unit* after = At(i_ + 1);
    const bool negated = (In("CAN_EN", en) || In("MUST_EN", en)) && after &&
                         after->pos() == "adv" && after->lemma() == "not";
    const Unit* blank_of = &u;
    if (negated) {
      EmitText(&u, "не");
      blank_of = nullptr;
    }
    if (en == "want# to") {
      const Subject s = AgreementSubject();
      const std::string tags =
          u.Has("past") ? "<past>" + PastAgreement(s) : "<pres>" + PresentAgreement(s);
      EmitForm(&u, "хотеть", "<vbmod><impf>" + tags);
    } else if (In("LIKE_TO_EN", en)) {
      const Subject s = AgreementSubject();
      const std::string tags =
          u.Has("past") ? "<past>" + PastAgreement(s) : "<pres>" + PresentAgreement(s);
      EmitForm(&u, "любить", "<vblex><impf><tv>" + tags);
    } else if (en == "need# to" && st_.subject_out && *st_.subject_out < out_.size() &&
               !u.Has("past")) {
      RewriteSubject(Case::kDat, "");
      EmitText(&u, ShortForm("нужный", "nt", "sg"));
    } else if (In("HAVE_TO_EN", en)) {
      const Subject s = AgreementSubject();
      EmitText(&u, Must(s));
    } else if (In("CAN_EN", en)) {
      // "Could you ...?" asks now: можешь
      const bool request = after && after->lemma() == "prpers" && after->Has("p2");
      const bool past = (u.Has("past") || en == "could") && !request;
      const Subject s = AgreementSubject();
      if (past)
        EmitForm(blank_of, "мочь", "<vbmod><impf><iv><past>" + PastAgreement(s));
      else
        EmitForm(blank_of, "мочь", "<vbmod><impf><iv><pres>" + PresentAgreement(s));
    } else if (In("MUST_EN", en)) {
      const Subject& s = st_.subject;
      EmitText(blank_of, Must(s));
    } else {
      EmitAsIs(u);
    }
    st_.verb_seen = true;
    st_.infinitive_next = true;
    st_.infinitive_after = en;
    ++i_;
    if (negated) {
      Drop(*after);
      ++i_;
    }
    return true;
  }

  // "let's" + a verb (let, us): давай (давайте to several people or politely) and the verb's
  // perfective future in the first person plural (давай закажем пиццу), or the infinitive of a
  // verb without a partner (давай гулять).
  bool LetUs() {
    const Unit& u = u_[i_];
    const Unit* us = At(i_ + 1);
    const Unit* verb = At(i_ + 2);
    if (!(u.pos() == "vblex" && u.lemma() == "let" && u.Has("imp") && us && us->pos() == "prn" &&
          us->Has("obj") && us->Has("p1") && us->Has("pl") && verb && verb->pos() == "vblex")) {
      return false;
    }
    EmitText(&u, polite_ ? "давайте" : "давай");
    Drop(*us);
    SetSubject(Subject{"p1", "pl", "mfn"});
    st_.tense = Tense::kFut;
    st_.lets = true;
    i_ += 2;
    return true;
  }

  bool Verb() {
    if (!(u_[i_].pos() == "vblex" || u_[i_].pos() == "vbdo")) return false;
    const Unit& u = u_[i_];
    const std::string en = u.lemma();
    Tense t;
    if (st_.infinitive_next || (u.Has("ger") && !st_.progressive)) {
      t = Tense::kInf;
    } else if (st_.tense != Tense::kNone) {
      t = st_.tense;
    } else if (u.Has("imp") || (u.Has("inf") && !st_.subject_set && i_ == FirstWord())) {
      t = Tense::kImp;
    } else if (u.Has("past") || u.Has("pp")) {
      t = Tense::kPast;
    } else if (u.Has("inf") && st_.verb_seen) {
      t = Tense::kInf;
    } else {
      t = Tense::kPres;
    }
    st_.infinitive_next = false;
    const bool was_progressive = st_.progressive;
    st_.progressive = false;
    st_.tense = Tense::kNone;
    const bool finite = t != Tense::kInf;
    std::string lemma = u.translated() ? RussianLemma(u) : "";
    // "like": любить, which keeps the English order (нравиться would want the dative).
    if (In("LIKE_VERB_EN", en)) lemma = "любить";
    std::string inherent;
    if (!lemma.empty()) {
      inherent = u.translated() ? Inherent(u, "vblex") : "";
      if (const std::string* tags = lexicon_.Find(lemma, "vblex"); tags && inherent.empty()) {
        inherent = *tags;
      }
      // A single finished event in the past, or a future one: the perfective, when the verb
      // has a partner the generator knows and nothing in the clause speaks of a habit or a span.
      // A future that will not happen is imperfective too (мы не будем ждать).
      const bool negated = !out_.empty() && out_.back().text == "не";
      // An infinitive after want, can, need to, forget ... (PERFECTIVE_AFTER_EN) with its object
      // is one action too: хочу купить билет, можешь помочь мне.
      const Unit* object = At(i_ + 1);
      const bool action = t == Tense::kInf && In("PERFECTIVE_AFTER_EN", st_.infinitive_after) &&
                          object && (StartsNounPhrase(i_ + 1) || object->pos() == "prn") &&
                          !HabitInSentence() && !negated;
      const bool event = (t == Tense::kPast && !was_progressive && !HabitInSentence()) ||
                         (t == Tense::kFut && !HabitInSentence() && !negated) || action;
      const bool marked = WithoutHomonymMark(lemma) != lemma;
      // Verbs of a state (STATE_VERB_RU: жить, любить, работать) keep the imperfective: their
      // partners (прожить, полюбить, поработать) say something else.
      if (event && (inherent.find("<impf>") != std::string::npos || marked) &&
          !In("STATE_VERB_RU", WithoutHomonymMark(lemma))) {
        const auto partner = data_.perfective.find(WithoutHomonymMark(lemma));
        if (const std::string* tags = partner == data_.perfective.end()
                                          ? nullptr
                                          : lexicon_.Find(partner->second, "vblex")) {
          lemma = partner->second;
          inherent = *tags;
        }
      } else if (!event && t != Tense::kInf && t != Tense::kImp &&
                 inherent.find("<perf>") != std::string::npos) {
        // The present, a habit, a process or a future that will not happen: the imperfective,
        // when the dictionary gave a perfective (закрыться -> закрывается).
        const auto partner = data_.imperfective.find(WithoutHomonymMark(lemma));
        if (const std::string* tags = partner == data_.imperfective.end()
                                          ? nullptr
                                          : lexicon_.Find(partner->second, "vblex")) {
          lemma = partner->second;
          inherent = *tags;
        }
      }
    }
    // "The shop closes at eight": with no object, a verb of SELF_WITHOUT_OBJECT_RU is its -ся
    // verb (закрывается), when the generator knows it.
    if (!lemma.empty() && In("SELF_WITHOUT_OBJECT_RU", WithoutHomonymMark(lemma)) &&
        t != Tense::kImp && !StartsNounPhrase(i_ + 1) &&
        !(At(i_ + 1) && At(i_ + 1)->pos() == "prn")) {
      const std::string self = WithoutHomonymMark(lemma) + "ся";
      if (const std::string* tags = lexicon_.Find(self, "vblex")) {
        lemma = self;
        inherent = *tags;
      }
    }
    if (lemma.empty()) {
      EmitText(&u, PlainLemma(Lower(u.src)));
    } else {
      std::string pos = "<vblex>";
      if (!lexicon_.Find(lemma, "vblex")) {  // хотеть: a modal to the generator
        if (const std::string* m = lexicon_.Find(lemma, "vbmod")) {
          inherent = *m;
          pos = "<vbmod>";
        }
      }
      const bool perfective = inherent.find("<perf>") != std::string::npos;
      const std::string base = pos + inherent;
      switch (t) {
        case Tense::kInf:
          EmitForm(&u, lemma, base + "<inf>");
          break;
        case Tense::kImp:
          EmitForm(&u, lemma, base + (polite_ ? "<imp><p2><pl>" : "<imp><p2><sg>"));
          break;
        case Tense::kPast:
          EmitForm(&u, lemma, base + "<past>" + PastAgreement(st_.subject));
          break;
        case Tense::kFut:
          if (perfective) {
            EmitForm(&u, lemma, base + "<fut>" + PresentAgreement(st_.subject));
          } else if (st_.lets) {
            EmitForm(&u, lemma, base + "<inf>");  // давай гулять
          } else {
            EmitForm(&u, "быть", "<vbser><fut>" + PresentAgreement(st_.subject));
            EmitForm(nullptr, lemma, base + "<inf>");
          }
          break;
        case Tense::kPres:
        case Tense::kNone:
          EmitForm(&u, lemma,
                   base + (perfective ? "<fut>" : "<pres>") + PresentAgreement(st_.subject));
          break;
      }
    }
    if (finite || !st_.verb_seen) {
      st_.verb_seen = true;
      st_.last_verb = en;
    } else if (!In("MOTION_VERB_EN", st_.last_verb)) {
      st_.last_verb = en;
    }
    st_.object_case = In("DATIVE_VERB_RU", WithoutHomonymMark(lemma)) ? Case::kDat : Case::kAcc;
    st_.copula = false;
    st_.possession = false;
    ++i_;
    return true;
  }

  // In a question the subject follows the verb ("Can you ...", "Were they ..."): the verb takes
  // its person, number and gender from the pronoun after it.
  Subject AgreementSubject() const {
    if (st_.subject_set) return st_.subject;
    const Unit* next = At(i_ + 1);
    if (!next || next->pos() != "prn" || next->lemma() != "prpers") return st_.subject;
    Subject s;
    s.person = next->Has("p1") ? "p1" : next->Has("p2") ? "p2" : "p3";
    s.number = NumberOf(*next);
    s.gender = s.number == "pl" ? "mfn" : next->Has("f") ? "f" : next->Has("nt") ? "nt" : "m";
    return s;
  }

  bool HabitInSentence() const {
    for (std::size_t k = begin_; k < end_; ++k) {
      const std::string en = u_[k].lemma();
      if (In("HABIT_WORD_EN", en)) return true;
      if (en == "for" && At(k + 1) && At(k + 1)->pos() == "num" && At(k + 2) &&
          In("TIME_UNIT_EN", At(k + 2)->lemma())) {
        return true;  // "for two weeks"
      }
    }
    return false;
  }

  std::size_t FirstWord() const {
    std::size_t k = begin_;
    while (k < end_ && (u_[k].pos() == "sent" || u_[k].pos() == "cm")) ++k;
    return k;
  }

  // The adverbs between a verb and what it joins with ("is never late"), written in place.
  void Step1(std::size_t j) {
    const std::size_t saved = i_;
    i_ = j;
    (void)(ThereIs() || Not() || TooAdjective() || OClock() || Adverb());
    i_ = saved;
  }

  bool Adverb() {
    if (!(u_[i_].pos() == "adv" || u_[i_].pos() == "preadv")) return false;
    const Unit& u = u_[i_];
    const std::string en = u.lemma();
    if (en == "right" && i_ > begin_ && u_[i_ - 1].lemma() == "turn") {
      // "turn right": направо, the direction (not правильно, the dictionary's "rightly").
      EmitText(&u, "направо");
      ++i_;
      return true;
    }
    EmitAsIs(u);
    if (In("NEGATIVE_EN", en)) EmitText(nullptr, "не");
    ++i_;
    return true;
  }

  const std::vector<Unit>& u_;
  std::size_t begin_;
  std::size_t end_;
  const EnRuData& data_;
  const RussianLexicon& lexicon_;
  const bool polite_;  // "you" is вы in the whole text, and imperatives are plural
  std::vector<Out>& out_;
  std::size_t i_ = 0;
  std::optional<std::string> carry_;
  std::optional<std::size_t> there_out_;  // "There is ..." opens the sentence: its output
  std::optional<std::size_t> place_out_;  // ... and the place after its noun phrase

  ClauseState st_;
};

}  // namespace

std::vector<std::string> EnRuRuleNames() {
  std::vector<std::string> names;
  for (const auto& rule : SentenceTransfer::Rules()) names.emplace_back(rule.name);
  return names;
}

std::string TransferEnRu(std::string_view stream, const EnRuData& data) {
  // "you" is ты unless the text shows several people or politeness (POLITE_YOU_EN: please, sir,
  // Mr, "you all" ...): then вы, in the whole text.
  std::string tail;
  const std::vector<Unit> units = Parse(stream, data, tail);
  bool polite = false;
  for (const Unit& u : units) polite = polite || data.lists.Has("POLITE_YOU_EN", u.lemma());
  // Each sentence on its own, one after the other.
  std::vector<Out> out;
  std::size_t begin = 0;
  for (std::size_t k = 0; k < units.size(); ++k) {
    if (units[k].ends_sentence || k + 1 == units.size()) {
      SentenceTransfer(units, begin, k + 1, data, polite, out).Run();
      begin = k + 1;
    }
  }
  std::string result;
  for (const Out& o : out) {
    result += o.blank;
    result += o.text;
  }
  result += tail;
  return result;
}

}  // namespace tolmaro::ruseng
