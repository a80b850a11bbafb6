#pragma once
// Names the dictionary lacks, written in the other alphabet. Russian -> Latin as Russian names
// are commonly spelled in English (not a standard romanisation: ж zh, х kh, ц ts, щ shch, ю yu,
// я ya, е ye at the start of a word and after a vowel, -ий -y); Latin -> Russian by the
// patterns of English spelling, as Russian writes English names (sh ш, ch ч, th т, j дж,
// -ary эри, a silent final e). The commonest names are dictionary entries (core.tsv); these
// functions are the fallback. Characters of neither alphabet pass unchanged; the case of the
// first letter is kept, and a word written all in capitals stays in capitals.
#include <string>
#include <string_view>

namespace tolmaro::ruseng {

std::string CyrillicToLatin(std::string_view word);  // "Бостон" -> "Boston", "Юлия" -> "Yulia"
std::string LatinToCyrillic(std::string_view word);  // "Boston" -> "Бостон", "Mary" -> "Мэри"

}  // namespace tolmaro::ruseng
