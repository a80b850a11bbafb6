// English->Russian structural transfer: the stage between the bilingual dictionary (lt-proc -b)
// and the Russian generator (lt-proc -g/-n with ukr-rus.autogen.bin).
//
// It reads the engine's stream format, lexical units "^source<tags>/target<tags>$" with the
// blanks between them, and writes what the generator reads: "^lemma<tags>$" units carrying the
// generator's full tag sequences (cases after prepositions, agreement of adjectives and
// determiners with their noun, verbs agreeing with the subject, future with будет or the
// perfective), fixed Russian words as plain text, English articles and "do" dropped. A word the
// dictionary does not know passes through as plain text, without any marker.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tools/rus-eng/data_file.h"

namespace tolmaro::ruseng {

// The tags the generator wants between a lemma's part of speech and its inflection: gender and
// animacy of nouns (<f><nn>), <sint> of adjectives, aspect and transitivity of verbs
// (<perf><tv>). Lines "lemma TAB pos TAB tags"; the first line of a lemma and part of speech wins.
class RussianLexicon {
 public:
  bool Load(const std::string& path);
  void Add(std::string_view line);
  // The inherent tags ("<f><nn>"), or nullptr when the lemma is not known with that part of speech.
  const std::string* Find(std::string_view lemma, std::string_view pos) const;
  bool empty() const { return entries_.empty(); }

 private:
  // Compact, for the 130,000 lemmas of the generator: the keys ("lemma TAB pos") one after the
  // other in one string, the entries sorted by key, each tag sequence stored once.
  struct Entry {
    std::uint32_t offset;
    std::uint32_t length;
    const std::string* tags;
  };
  std::string_view KeyOf(const Entry& e) const {
    return std::string_view(keys_).substr(e.offset, e.length);
  }
  bool Append(std::string_view line);  // to keys_ and entries_, unsorted; false for a bad line
  void SortEntries();                  // sorted by key, the first line of a key kept

  std::string keys_;
  std::vector<Entry> entries_;
  std::set<std::string, std::less<>> tags_;
};

// English words with their Russian and how it is written, compact for the builder's 26,000 words
// for English the analyser does not know: the lines "english TAB russian TAB kind" one after the
// other in one string, found by binary search.
class MadeWords {
 public:
  // Adds a line (Sort() before Find()).
  void Add(std::string_view english, std::string_view russian, std::string_view kind);
  void Sort();  // sorted by English, the first line of a word kept
  // {russian, kind}, or nullopt.
  std::optional<std::pair<std::string_view, std::string_view>> Find(std::string_view english) const;

 private:
  std::string_view Line(std::uint32_t start) const;
  static std::string_view English(std::string_view line) { return line.substr(0, line.find('\t')); }

  std::string text_;
  std::vector<std::uint32_t> starts_;
};

// What the stage knows beyond the stream, read from the pair's data folder at start: the
// generator's inherent tags (en_ru_lexicon.txt), the word classes the rules test (lists.tsv:
// MOTION_VERB_EN, HABIT_WORD_EN, POLITE_YOU_EN ...), the case each Russian preposition governs
// (prepositions.tsv, its first row) and the perfective partners of imperfective verbs
// (aspect.tsv), and words of its own (en_ru_words.tsv).
struct EnRuData {
  RussianLexicon lexicon;
  WordLists lists;
  std::map<std::string, std::string, std::less<>> preposition_case;  // в -> prp
  std::map<std::string, std::string, std::less<>>
      preposition_for;  // in, on -> в, на (their first rows)
  std::map<std::string, std::string, std::less<>> perfective;    // покупать -> купить
  std::map<std::string, std::string, std::less<>> imperfective;  // купить -> покупать
  // en_ru_words.tsv: English lemma -> Russian and how it is written (n, vblex, adv, pr, det.ind)
  std::map<std::string, std::pair<std::string, std::string>, std::less<>> own_words;
  // en_ru_unknown.tsv: the same for English the analyser does not know, made by the builder
  MadeWords made_words;

  // Reads the folder's files; throws DataError "FILE:LINE: reason" (or "FILE: cannot read") on
  // the first fault.
  void Load(const std::string& folder);
  // The transfer's own words (en_ru_words.tsv), or with `made` the builder's words for English
  // the analyser does not know (en_ru_unknown.tsv, into made_words).
  void LoadOwnWords(const std::string& path, bool made = false);
  void AddPrepositions(const std::vector<Preposition>& rows);
};

// Transfers one request of the stream (the text before a NUL, without it).
std::string TransferEnRu(std::string_view stream, const EnRuData& data);

// The names of the transfer's rules, in the order they are tried (the rule test has a row for
// each).
std::vector<std::string> EnRuRuleNames();

}  // namespace tolmaro::ruseng
