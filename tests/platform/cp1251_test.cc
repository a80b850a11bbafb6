/*
 * Checks the Windows-1251 conversions in cp1251 against the operating system's own converter,
 * MultiByteToWideChar on Windows and iconv elsewhere. Each of the 256 bytes is read as a code
 * point, mapped back and round-tripped through UTF-8. A table of UTF-8 inputs checks what the code
 * page cannot hold and what is malformed, and each such piece must come out as '?'.
 */
#include "platform/cp1251.h"

#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace tolmaro {
namespace {

// The system's own converter, as an independent reading of the code page.
#ifdef _WIN32
std::string SystemCp1251ToUtf8(unsigned char byte, bool* ok) {
  // One byte goes in and at most four UTF-16 units come out. MB_ERR_INVALID_CHARS makes a byte the
  // code page leaves unassigned fail with units == 0, so ok becomes false and the string is empty.
  const char in[1] = {static_cast<char>(byte)};
  wchar_t wide[4] = {};
  const int units = ::MultiByteToWideChar(1251, MB_ERR_INVALID_CHARS, in, 1, wide, 4);
  char out[8] = {};
  const int bytes =
      units > 0 ? ::WideCharToMultiByte(CP_UTF8, 0, wide, units, out, sizeof out, nullptr, nullptr)
                : 0;
  *ok = bytes > 0;
  return std::string(out, static_cast<std::size_t>(bytes > 0 ? bytes : 0));
}
#else
std::string SystemCp1251ToUtf8(unsigned char byte, bool* ok) {
  // A fresh descriptor is opened for each byte and closed right after. This keeps no shift state
  // between calls.
  iconv_t cd = iconv_open("UTF-8", "CP1251");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  char in[1] = {static_cast<char>(byte)};
  char out[8] = {};
  char* inp = in;
  char* outp = out;
  size_t inleft = 1, outleft = sizeof out;
  *ok = iconv(cd, &inp, &inleft, &outp, &outleft) != static_cast<size_t>(-1);
  iconv_close(cd);
  // The bytes written are the buffer size minus what iconv left unused.
  return std::string(out, sizeof out - outleft);
}
#endif

TEST(Cp1251, EveryByteAgreesWithTheSystemsConverterAndRoundTrips) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    const char32_t cp = cp1251::ToUnicode(byte);
    EXPECT_EQ(cp1251::FromUnicode(cp), b) << "byte " << b;
    bool ok = false;
    const std::string expected = SystemCp1251ToUtf8(byte, &ok);
    std::string ours;
    cp1251::AppendUtf8(ours, cp);
    // The system's answer for 0x98 is not checked, since the code page assigns it nothing. Only
    // our own reading of that byte is fixed.
    if (b == 0x98) {
      // Unassigned in the code page: read as the C1 control of the same number.
      EXPECT_EQ(cp, U'\u0098');
    } else {
      ASSERT_TRUE(ok) << "byte " << b;
      EXPECT_EQ(ours, expected) << "byte " << b;
    }
    // Every byte, including 0x00 and 0x98, must survive a trip through UTF-8 and back unchanged.
    EXPECT_EQ(cp1251::FromUtf8(cp1251::ToUtf8(std::string(1, static_cast<char>(byte)))),
              std::string(1, static_cast<char>(byte)));
  }
}

TEST(Cp1251, FromUtf8ReplacesWhatTheCodePageCannotHold) {
  struct Case {
    const char* utf8;
    const char* cp1251;
    const char* why;
  };
  const Case cases[] = {
      {"\xD0\x9F\xD1\x80\xD0\xB8", "\xCF\xF0\xE8", "Cyrillic letters"},
      {"\xE2\x84\x96", "\xB9", "numero sign"},
      {"\xE4\xB8\xAD", "?", "CJK character has no byte"},
      {"\xF0\x9F\x98\x80!", "?!", "emoji outside the BMP"},
      {"a\xC3\x28", "a?(", "broken two-byte sequence"},
      {"\xFF", "?", "byte that never starts UTF-8"},
      {"\xE2\x82", "??", "sequence cut at the end"},
  };
  for (const auto& c : cases) EXPECT_EQ(cp1251::FromUtf8(c.utf8), c.cp1251) << c.why;
}

}  // namespace
}  // namespace tolmaro
