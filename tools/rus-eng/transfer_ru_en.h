#pragma once
// The Russian -> English transfer stage of the rus-eng pair. It reads the output of the
// bilingual dictionary (lt-proc -b after cg-proc -w: units "^Русский<tags>/English<tags>$" with
// the lemma in the case it was written, "@" before a word the dictionary lacks, "*" before a
// word the analysis did not know) and writes what the English generator reads: units
// "^english<tags>$" for words that inflect, plain text for everything else, with the blanks (and
// [superblanks]) of the input kept in their places.
//
// The text is cut into sentences (sentences.h: a question mark, or a comma made from a full stop
// before a capital that is no name), each translated on its own and capitalised. A sentence's
// rules are the ordered table kSentenceRules in transfer_ru_en.cc, one small function a rule;
// one row of it applies the clause rules (kClauseRules) to every clause in turn; the clause's
// state is one struct (Clause). What the rules know of words comes from the data folder:
// lists.tsv (the word classes they test, lists named *_RU), prepositions.tsv (the English of a
// preposition with a case) and the names of core.tsv (its <np> rows).
//
// Unknown words: a name (an <np>, a capitalised noun or unknown word inside a sentence, or a
// first word that is one of core.tsv's names) comes in Latin letters, the dictionary's English or
// transliterated (translit.h); any other word the dictionary lacks passes through as it was
// written. No marker of the engine reaches the output.
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/rus-eng/data_file.h"

namespace tolmaro::ruseng {

// What the rules know, read from the pair's data folder.
struct RuEnKnowledge {
  WordLists lists;
  // (Russian preposition, case tag) -> English: the first row of prepositions.tsv with both.
  std::map<std::pair<std::string, std::string>, std::string, std::less<>> prepositions;
  // Names: the Russian lemma in lower case -> the English (core.tsv's <np> rows).
  std::map<std::string, std::string, std::less<>> names;
  // Formulas of several words that do not inflect (до свидания, не за что, вообще-то): their
  // words as written, in lower case, -> the English (core.tsv's LR rows of <ij> or <adv> whose
  // Russian has a blank or a hyphen).
  std::map<std::vector<std::string>, std::string> formulas;

  // Reads lists.tsv, prepositions.tsv and core.tsv of the folder; throws DataError
  // ("FILE:LINE: reason") on a bad line or a file that cannot be read.
  static RuEnKnowledge Load(const std::string& data_folder);
};

std::string TransferRuEn(std::string_view stream, const RuEnKnowledge& knowledge);

// The names of the rules in the order they apply: the sentence rules, then the clause rules.
std::vector<std::string> RuEnRuleNames();

}  // namespace tolmaro::ruseng
