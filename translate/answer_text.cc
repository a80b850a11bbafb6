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
  // Text between a CR or a dot and the next is copied in one piece.
  Text out;
  out.reserve(source.size());
  const char* p = source.data();
  const char* const end = p + source.size();
  while (p < end) {
    const char* q = p;
    while (q < end && *q != '\r' && *q != '.') ++q;
    out.append(p, static_cast<std::size_t>(q - p));
    if (q == end) break;
    if (*q == '\r') {
      if (q + 1 < end && q[1] == '\n') {
        out.push_back(' ');
        p = q + 2;
      } else {
        out.push_back('\r');
        p = q + 1;
      }
    } else {
      const char* r = q;
      while (r < end && *r == '.') ++r;
      out.append(static_cast<std::size_t>(r - q) % 3, ',');
      p = r;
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
