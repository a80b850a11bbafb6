/*
 * Trims by a blank test, compares text without regard to ASCII case, and reads decimal numbers
 * against a limit without overflow; ParseDottedQuad builds on that reader.
 */
#include "net/ascii_text.h"

namespace tolmaro::net {

namespace {

// Strips matching bytes from the front, then from the back; a text made only of such bytes ends
// empty.
template <typename Strip>
std::string_view TrimBy(std::string_view text, Strip strip) {
  while (!text.empty() && strip(text.front())) text.remove_prefix(1);
  while (!text.empty() && strip(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string_view TrimSpaceAndTab(std::string_view text) {
  return TrimBy(text, IsSpaceOrTab);
}

std::string_view TrimSpaceAndControl(std::string_view text) {
  return TrimBy(text, IsSpaceOrControl);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// An empty `part` matches at position 0, so it is found in any text, the empty one included.
bool ContainsNoCase(std::string_view text, std::string_view part) {
  if (part.size() > text.size()) return false;
  for (std::size_t i = 0; i + part.size() <= text.size(); ++i)
    if (EqualsNoCase(text.substr(i, part.size()), part)) return true;
  return false;
}

std::optional<std::uint64_t> ParseDecimal(std::string_view text, std::uint64_t limit,
                                          AboveLimit above) {
  if (text.empty()) return std::nullopt;
  std::uint64_t number = 0;
  bool over = false;
  for (char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // number * 10 + digit stays within `limit` exactly when number <= (limit - digit) / 10. With
    // limit 255 and number 25, digit 5 gives 250 / 10 = 25 and passes as 255, while digit 6 gives
    // 249 / 10 = 24 and is over. The digit > limit test keeps limit - digit from wrapping.
    if (over || digit > limit || number > (limit - digit) / 10) {
      over = true;  // keep looking at the rest: a later non-digit still makes it no number
      continue;
    }
    number = number * 10 + digit;
  }
  if (over) return above == AboveLimit::kClamp ? std::optional<std::uint64_t>(limit) : std::nullopt;
  return number;
}

std::optional<std::uint32_t> ParseDottedQuad(std::string_view text) {
  std::uint32_t address = 0;
  for (int part = 0; part < 4; ++part) {
    // The fourth part takes all the rest, so "1.2.3.4.5" fails on "4.5". An empty part, as in
    // "1..2.3", fails in ParseDecimal.
    const std::size_t dot = part < 3 ? text.find('.') : text.size();
    if (dot == std::string_view::npos) return std::nullopt;
    const std::optional<std::uint64_t> number = ParseDecimal(text.substr(0, dot), 255);
    if (!number) return std::nullopt;
    // The first number ends up in the highest byte.
    address = (address << 8) | static_cast<std::uint32_t>(*number);
    text.remove_prefix(part < 3 ? dot + 1 : dot);
  }
  return address;
}

}  // namespace tolmaro::net
