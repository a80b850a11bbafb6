#pragma once
// The Russian -> English transfer stage of the rus-eng pair. It reads the output of the
// bilingual dictionary (lt-proc -b: units "^русский<tags>/english<tags>$", "@" before a word
// the dictionary lacks, "*" before a word the analysis did not know) and writes what the English
// generator reads: units "^english<tags>$" for words that inflect, plain text for everything
// else, with the blanks (and [superblanks]) of the input kept in their places.
//
// Rules, clause by clause: personal pronouns in their English case, and subject pronouns
// that Russian drops put back; verbs agreeing with their subject; do-support for negation and
// questions (one negation with никогда and the like; ничего не -> not ... anything); will +
// infinitive for the future; "to" before an infinitive after a verb; the copula where Russian
// has none (after the subject, before a predicative adjective, before a clause-final subject);
// impersonal predicatives (холодно -> it is cold); у меня есть/нет/был -> have/don't have/had;
// есть/нет alone -> there is (no); мне нравится -> I like, мне нужно -> I need (to); ages
// (мне пять лет -> I am five years old); object pronouns after their verb or infinitive; "of"
// before a genitive noun; prepositions by the case they govern (and at/on before numbers and
// days); possessive его/её/их; times in the instrumental (летом -> in summer); plural after a
// number; names the dictionary lacks in Latin letters; the article "the" (or "a" after have,
// there is and the copula) before a singular noun with no determiner. Sentences are capitalised.
// A word the analysis does not know passes through as it was written; one the dictionary lacks
// comes as its Russian lemma; no marker of the engine reaches the output.
#include <string>
#include <string_view>

namespace tolmaro::ruseng {

std::string TransferRuEn(std::string_view stream);

}  // namespace tolmaro::ruseng
