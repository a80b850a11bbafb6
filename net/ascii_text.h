#pragma once
// The small text helpers of the net layer: ASCII case, the two kinds of blank that HTTP and the
// cookie rules use, and the one decimal reader behind every number in a header, a URL or an
// address. Bytes above 0x7F are never letters here.
#include <cstdint>
#include <optional>
#include <string_view>

namespace tolmaro::net {

constexpr char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A blank of a header or cookie line: space or horizontal tab.
constexpr bool IsSpaceOrTab(char c) {
  return c == ' ' || c == '\t';
}

// A space or any control byte (0x00 to 0x20); what the answer reader trims around header
// values and chunk size lines.
constexpr bool IsSpaceOrControl(char c) {
  return static_cast<unsigned char>(c) <= ' ';
}

// A control byte: 0x00 to 0x1F and DEL.
constexpr bool IsControl(char c) {
  return static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0x7f;
}

// `text` without spaces and tabs at both ends.
std::string_view TrimSpaceAndTab(std::string_view text);

// `text` without spaces and control bytes at both ends.
std::string_view TrimSpaceAndControl(std::string_view text);

// Comparisons without regard to ASCII case.
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
bool EndsWithNoCase(std::string_view text, std::string_view suffix);
bool ContainsNoCase(std::string_view text, std::string_view part);

// What ParseDecimal does with a number above its limit.
enum class AboveLimit { kRefuse, kClamp };

// `text` read as a decimal number: one or more digits and nothing else (no sign, no blank).
// Nothing when it is no such number. A number above `limit` gives nothing (kRefuse) or `limit`
// (kClamp); numbers of any length are read without overflow.
std::optional<std::uint64_t> ParseDecimal(std::string_view text, std::uint64_t limit,
                                          AboveLimit above = AboveLimit::kRefuse);

// Four decimal numbers of 0 to 255 separated by dots ("127.0.0.1"), as an IPv4 address in host
// byte order. Leading zeros change nothing: "010.0.0.1" is 10.0.0.1, never read as octal.
// Nothing for any other text.
std::optional<std::uint32_t> ParseDottedQuad(std::string_view text);

}  // namespace tolmaro::net
