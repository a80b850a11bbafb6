// The decimal reader behind every number of the net layer, and the numeric host form.
#include "net/ascii_text.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tolmaro::net {
namespace {

// ParseDecimal accepts only ASCII digits, leading zeros included; a sign, blank, other byte or
// empty text gives nullopt. Above the limit, kRefuse gives nullopt and kClamp gives the limit, and
// clamping never rescues text that is not all digits.
TEST(AsciiText, ReadsDecimalNumbers) {
  struct Case {
    std::string text;
    std::uint64_t limit;
    AboveLimit above;
    std::optional<std::uint64_t> number;
  };
  const std::uint64_t max = UINT64_MAX;
  // The two UINT64_MAX cases straddle the type's end: one more is refused even with the largest
  // limit, so reading never wraps.
  const std::vector<Case> cases = {
      {"0", 10, AboveLimit::kRefuse, 0},
      {"0080", 65535, AboveLimit::kRefuse, 80},
      {"65535", 65535, AboveLimit::kRefuse, 65535},
      {"65536", 65535, AboveLimit::kRefuse, std::nullopt},
      {"65536", 65535, AboveLimit::kClamp, 65535},
      {"99999999999999999999999", 100, AboveLimit::kClamp, 100},
      {"18446744073709551615", max, AboveLimit::kRefuse, max},
      {"18446744073709551616", max, AboveLimit::kRefuse, std::nullopt},
      {"5", 0, AboveLimit::kRefuse, std::nullopt},
      {"", 10, AboveLimit::kClamp, std::nullopt},
      {"+1", 10, AboveLimit::kRefuse, std::nullopt},
      {"-1", 10, AboveLimit::kRefuse, std::nullopt},
      {" 1", 10, AboveLimit::kRefuse, std::nullopt},
      {"1 ", 10, AboveLimit::kRefuse, std::nullopt},
      {"12a", 1000, AboveLimit::kRefuse, std::nullopt},
      {"99999999999x", 10, AboveLimit::kClamp, std::nullopt},  // no number, however long
      {"\xd9", 10, AboveLimit::kRefuse, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseDecimal(c.text, c.limit, c.above), c.number);
  }
}

// Exactly four parts of decimal digits, leading zeros read as decimal, each at most 255:
// "0127.00.008.0255" gives 127, 0, 8, 255, that is 0x7f0008ff.
TEST(AsciiText, ReadsDottedQuadsAsDecimal) {
  struct Case {
    std::string text;
    std::optional<std::uint32_t> address;
  };
  const std::vector<Case> cases = {
      {"127.0.0.1", 0x7f000001u},        {"010.0.0.1", 0x0a000001u},  // ten, not octal eight
      {"0127.00.008.0255", 0x7f0008ffu}, {"0.0.0.0", 0u},
      {"255.255.255.255", 0xffffffffu},  {"256.0.0.1", std::nullopt},
      {"1.2.3", std::nullopt},           {"1.2.3.4.5", std::nullopt},
      {"1.2.3.", std::nullopt},          {".1.2.3", std::nullopt},
      {"1..2.3", std::nullopt},          {"0x7f.0.0.1", std::nullopt},
      {"1.2.3.4 ", std::nullopt},        {"-1.2.3.4", std::nullopt},
      {"localhost", std::nullopt},       {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseDottedQuad(c.text), c.address);
  }
}

TEST(AsciiText, ComparesAndTrims) {
  // Comparisons fold only ASCII letters and count every byte, trailing blanks included.
  EXPECT_TRUE(EqualsNoCase("Keep-Alive", "keep-ALIVE"));
  EXPECT_FALSE(EqualsNoCase("keep-alive", "keep-alive "));
  EXPECT_FALSE(EqualsNoCase("\xc0", "\xe0"));  // bytes above 0x7F have no case here
  EXPECT_TRUE(ContainsNoCase("gzip, CHUNKED", "chunked"));
  EXPECT_TRUE(StartsWithNoCase("HTTP://h", "http://"));
  EXPECT_TRUE(EndsWithNoCase("www.Example.COM", ".example.com"));
  EXPECT_EQ(TrimSpaceAndTab(" \t a\x01 \t"), "a\x01");
  // TrimSpaceAndControl drops the leading blanks, tab and 0x01, but the final 0x7F is not trimmed,
  // so the CR in front of it stays too.
  EXPECT_EQ(TrimSpaceAndControl(" \t\x01 a b\r\x7f"), "a b\r\x7f");
}

}  // namespace
}  // namespace tolmaro::net
