#pragma once
// The Russian -> English transfer stage of the rus-eng pair. It reads the output of the
// bilingual dictionary (lt-proc -b: units "^русский<tags>/english<tags>$", "@" before a word
// the dictionary lacks, "*" before a word the analysis did not know) and writes what the English
// generator reads: units "^english<tags>$" for words that inflect, plain text for everything
// else, with the blanks (and [superblanks]) of the input kept in their places.
//
// Rules, sentence by sentence: personal pronouns in their English case, and subject pronouns
// that Russian drops put back; verbs agreeing with their subject; do-support for negation and
// questions; will + infinitive for the future; "to" before an infinitive after a verb; the
// copula where Russian has none; у меня есть/нет/был -> have/don't have/had; мне нравится ->
// I like, мне нужно -> I need (to); object pronouns after their verb; "of" before a genitive
// noun; prepositions by the case they govern; possessive его/её/их; the article "the" (or "a"
// after have and the copula) before a singular noun with no determiner. An unknown word passes
// through as it was written.
#include <string>
#include <string_view>

namespace tolmaro::ruseng {

std::string TransferRuEn(std::string_view stream);

}  // namespace tolmaro::ruseng
