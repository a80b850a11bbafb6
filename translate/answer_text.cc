#include "translate/answer_text.h"

namespace tolmaro {

std::size_t PosFrom(std::string_view pattern, std::string_view text, std::size_t start) {
  if (pattern.empty()) return 0;
  if (start == 0) start = 1;
  if (pattern.size() > text.size() || start > text.size() - pattern.size() + 1) return 0;
  const auto found = text.find(pattern, start - 1);
  return found == std::string_view::npos ? 0 : found + 1;
}

Text NormaliseSource(std::string_view source) {
  // One pass does the three replacements: CR LF and dots never overlap, and removing "..."
  // from a run of n dots, left to right, leaves n mod 3 of them, which then become commas.
  Text out;
  out.reserve(source.size());
  std::size_t i = 0;
  const std::size_t n = source.size();
  while (i < n) {
    const char c = source[i];
    if (c == '\r' && i + 1 < n && source[i + 1] == '\n') {
      out.push_back(' ');
      i += 2;
    } else if (c == '.') {
      std::size_t run = 0;
      while (i < n && source[i] == '.') {
        ++run;
        ++i;
      }
      out.append(run % 3, ',');
    } else {
      out.push_back(c);
      ++i;
    }
  }
  return out;
}

Text CutTranslation(std::string_view answer) {
  const std::size_t m = PosFrom(kStartMarker, answer, 1);
  if (m == 0) return Text();  // no start marker: nothing was translated
  const std::size_t e = PosFrom(kEndMarker, answer, m);
  const std::size_t begin = m + kStartMarker.size();  // 1-based, first character behind it
  if (e <= begin) return Text();                      // no end marker, or length <= 0
  return Text(answer.substr(begin - 1, e - begin));
}

}  // namespace tolmaro
