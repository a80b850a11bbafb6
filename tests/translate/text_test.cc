// The text work of a run: normalising the source, PosFrom, the cut, and KoiToWin.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

#include <random>
#include <string>
#include <vector>

#include "translate/answer_text.h"
#include "translate/koi_to_win.h"

namespace tolmaro {
namespace {

// Builds a byte string from unsigned values, so that bytes above 0x7F can be listed without string
// escapes that would run into a following hex digit.
std::string Bytes(std::initializer_list<unsigned char> bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// ---- Normalisation ----------------------------------------------------------------------------

// The three replacements done literally, one after another over the whole text.
std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to) {
  std::string out;
  std::size_t i = 0;
  for (;;) {
    // Each search resumes just past the previous match, so replaced text is never searched again.
    // For example, removing "..." from "...." finds a match at index 0, resumes at index 3 and
    // keeps the last ".".
    const auto found = text.find(from, i);
    if (found == std::string::npos) break;
    out += text.substr(i, found - i) + to;
    i = found + from.size();
  }
  return out + text.substr(i);
}

// The order matters: "..." must be removed before single dots become commas, or every dot would
// turn into a comma. For example, "....." loses its first three dots, and the remaining ".." then
// gives ",,"; "......" loses both triples and becomes empty.
std::string ReferenceNormalise(const std::string& text) {
  return ReplaceAll(ReplaceAll(ReplaceAll(text, "\r\n", " "), "...", ""), ".", ",");
}

// One row of the table; `why` is printed when the row fails.
struct NormaliseCase {
  const char* why;
  std::string in;
  std::string out;
};

TEST(NormaliseSource, Table) {
  const NormaliseCase cases[] = {
      {"empty stays empty", "", ""},
      {"CR LF joins two lines with one blank", "first\r\nsecond", "first second"},
      {"a lone CR stays", "a\rb", "a\rb"},
      {"a lone LF stays", "a\nb", "a\nb"},
      {"LF CR is no pair", "a\n\rb", "a\n\rb"},
      {"CR CR LF keeps the first CR", "a\r\r\nb", "a\r b"},
      {"two line breaks, two blanks", "a\r\n\r\nb", "a  b"},
      {"one dot becomes a comma", "end.", "end,"},
      {"two dots, two commas", "..", ",,"},
      {"three dots vanish", "wait...", "wait"},
      {"four dots become one comma", "....", ","},
      {"five dots become two commas", ".....", ",,"},
      {"six dots vanish", "......", ""},
      {"seven dots become one comma", ".......", ","},
      {"a decimal point becomes a comma", "3.14", "3,14"},
      {"runs apart are counted apart", "a...b..c.", "ab,,c,"},
      {"dots around a line break", ".\r\n.", ", ,"},
      {"high bytes pass", Bytes({0xCF, 0xF0, 0xE8, 0x2E}), Bytes({0xCF, 0xF0, 0xE8, 0x2C})},
      {"commas and other signs stay", "a, b! c?", "a, b! c?"},
  };
  // Each row is checked against both the code under test and the reference, so a wrong expected
  // value would show up as a disagreement of the reference.
  for (const auto& c : cases) {
    EXPECT_EQ(NormaliseSource(c.in), c.out) << c.why;
    EXPECT_EQ(ReferenceNormalise(c.in), c.out) << "reference disagrees: " << c.why;
  }
}

TEST(NormaliseSource, AgreesWithTheThreeReplacementsDoneOneByOne) {
  // The fixed seed makes every run draw the same 3000 texts, so a failure can be reproduced.
  std::mt19937 random(20261215);
  // The dot is listed twice, so that runs of dots of every length come up often. CR and LF are
  // both present to form pairs, lone bytes and reversed pairs.
  const char alphabet[] = {'.', '.', '\r', '\n', 'a'};
  for (int n = 0; n < 3000; ++n) {
    // The length is 0 to 13, and the empty text is included.
    std::string text(random() % 14, ' ');
    for (auto& c : text) c = alphabet[random() % sizeof alphabet];
    ASSERT_EQ(NormaliseSource(text), ReferenceNormalise(text)) << "text of " << text.size();
  }
}

// ---- PosFrom ------------------------------------------------------------------------------------

TEST(PosFrom, Table) {
  // The rows pin these rules: the start and the result are 1-based, 0 means not found, a start of
  // 0 counts as 1, and an empty pattern is never found. For example, "ab" in "xabab" from 3 gives
  // 4.
  struct Case {
    const char* why;
    std::string pattern, text;
    std::size_t start, expected;
  } const cases[] = {
      {"plain search from the beginning", "ab", "xabab", 1, 2},
      {"start on a match", "ab", "xabab", 2, 2},
      {"start behind the first match", "ab", "xabab", 3, 4},
      {"start on the last candidate", "ab", "xabab", 4, 4},
      {"start beyond the last candidate", "ab", "xabab", 5, 0},
      {"start far beyond the text", "ab", "xabab", 100, 0},
      {"pattern longer than the text", "abc", "ab", 1, 0},
      {"pattern equal to the text", "ab", "ab", 1, 1},
      {"case-sensitive", "AB", "xabab", 1, 0},
      {"none there", "zz", "xabab", 1, 0},
      {"empty text", "a", "", 1, 0},
      {"empty pattern finds nothing", "", "abc", 1, 0},
      {"start 0 counts as 1", "a", "abc", 0, 1},
      {"overlapping candidates", "aa", "aaa", 2, 2},
      {"high bytes compared as bytes", Bytes({0xE0}), Bytes({0x61, 0xE0}), 1, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PosFrom(c.pattern, c.text, c.start), c.expected) << c.why;
  }
}

// ---- The cut ------------------------------------------------------------------------------------

TEST(CutTranslation, Table) {
  // The rows pin that the end marker is searched from the start marker's closing quote onward. In
  // "trans":"," that quote, the comma and the next quote already form the end marker, so the cut
  // is empty, while ",," is cut whole.
  const struct {
    const char* why;
    std::string answer;
    std::string expected;
  } cases[] = {
      {"a usual answer",
       R"({"sentences":[{"trans":"Hello, world!","orig":"x","backend":1}],"src":"ru"})",
       "Hello, world!"},
      {"markers adjacent: empty", R"({"trans":"","orig":"x"})", ""},
      {"no end marker behind the start marker: empty", R"({"trans":"Hello"})", ""},
      {"a single comma: the end marker overlaps the start marker", R"({"trans":",","orig":"x"})",
       ""},
      {"two commas are cut whole", R"({"trans":",,","orig":"x"})", ",,"},
      {"only the first start marker counts", R"({"trans":"one","x":{"trans":"two","y":1}})", "one"},
      {"no start marker at all: empty, not a cut from the 8th character",
       R"({"error":"something went wrong","code":"403"})", ""},
      {"an end marker before the start marker only: empty", R"(a","btrans":"tail)", ""},
      {"the start marker at the very beginning", R"(trans":"abc","d)", "abc"},
      {"the start marker ends the answer", R"(xx trans":")", ""},
      {"escapes are not decoded", R"({"trans":"a\"b\u0041","o":"x"})", R"(a\"b\u0041)"},
      {"KOI8 bytes are cut unchanged",
       std::string(R"({"trans":")") + Bytes({0xF0, 0xD2, 0xC9}) + R"(","o":"x"})",
       Bytes({0xF0, 0xD2, 0xC9})},
      {"an empty answer", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CutTranslation(c.answer), c.expected) << c.why;
  }
}

// ---- KoiToWin -----------------------------------------------------------------------------------

TEST(KoiToWin, Vectors) {
  // Each row gives the input bytes and the expected Windows-1251 bytes. The output always has the
  // input's length, because every byte maps to exactly one byte.
  const struct {
    const char* why;
    std::string in, out;
  } cases[] = {
      {"empty", "", ""},
      {"ASCII and controls pass", std::string("Hello,\r\n\t\0\x7F!", 12),
       std::string("Hello,\r\n\t\0\x7F!", 12)},
      {"the Russian word for hello", Bytes({0xF0, 0xD2, 0xC9, 0xD7, 0xC5, 0xD4}),
       Bytes({0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2})},
      {"small and capital io", Bytes({0xA3, 0xB3}), Bytes({0xB8, 0xA8})},
      {"0x9A and 0xFF both give the capital hard sign", Bytes({0x9A, 0xFF}), Bytes({0xDA, 0xDA})},
      {"four Ukrainian letters pass unchanged", Bytes({0xA6, 0xAD, 0xB6, 0xBD}),
       Bytes({0xA6, 0xAD, 0xB6, 0xBD})},
      {"the ends of the letter block", Bytes({0xC0, 0xC1, 0xDF, 0xE0, 0xE1, 0xFF}),
       Bytes({0xFE, 0xE0, 0xFA, 0xDE, 0xC0, 0xDA})},
      {"0x9C and 0xB0 trade places", Bytes({0x9C, 0xB0}), Bytes({0xB0, 0x9C})},
      {"a UTF-8 sequence is converted byte by byte", Bytes({0xD0, 0x9F}), Bytes({0xEF, 0x9F})},
      {"mixed text keeps its length and ASCII", std::string("a") + Bytes({0xC1}) + "b",
       std::string("a") + Bytes({0xE0}) + "b"},
  };
  for (const auto& c : cases) {
    // The input is kept in its own variable and compared again after the call, which checks that
    // the string overload leaves its argument unchanged.
    const std::string input = c.in;
    EXPECT_EQ(KoiToWin(input), c.out) << c.why;
    EXPECT_EQ(input, c.in) << "input changed: " << c.why;
  }
}

// Windows-1251 for one KOI8-R byte, by the system's own converter (-2: it knows neither).
#ifdef _WIN32
int SystemKoi8rToCp1251(unsigned char byte) {
  const char in[1] = {static_cast<char>(byte)};
  wchar_t wide[2] = {};
  // MB_ERR_INVALID_CHARS makes a byte without a mapping fail instead of becoming a replacement
  // character. Such a failure is reported as -2, the same as a missing code page.
  if (::MultiByteToWideChar(20866, MB_ERR_INVALID_CHARS, in, 1, wide, 2) != 1) return -2;
  char out[4] = {};
  BOOL lossy = FALSE;
  // The `lossy` flag is set when the encoder had to substitute a default character, so -1 means
  // the letter has no exact single byte in the target.
  if (::WideCharToMultiByte(1251, 0, wide, 1, out, sizeof out, nullptr, &lossy) != 1 || lossy) {
    return -1;
  }
  return static_cast<unsigned char>(out[0]);
}
#else
int SystemKoi8rToCp1251(unsigned char byte) {
  // A converter is opened and closed for each byte, so a call leaves no shared state behind.
  iconv_t cd = iconv_open("CP1251", "KOI8-R");
  if (cd == reinterpret_cast<iconv_t>(-1)) return -2;
  char in[1] = {static_cast<char>(byte)};
  char out[4] = {};
  char* in_p = in;
  char* out_p = out;
  std::size_t in_left = 1, out_left = sizeof out;
  const std::size_t r = iconv(cd, &in_p, &in_left, &out_p, &out_left);
  iconv_close(cd);
  // Exactly one output byte must have been written: `out_left` drops from 4 to 3. Anything else,
  // or a failed conversion, gives -1, which no table entry can equal.
  if (r == static_cast<std::size_t>(-1) || out_left != sizeof out - 1) return -1;
  return static_cast<unsigned char>(out[0]);
}
#endif

TEST(KoiToWinTable, LettersAgreeWithTheSystemsConverter) {
  // A probe on one letter first, so that a system without the converters fails once with a clear
  // message instead of 64 times.
  ASSERT_NE(SystemKoi8rToCp1251(0xC1), -2) << "the system knows no KOI8-R or CP1251";
  // The table holds only the upper half and is indexed from 0x80. The 64 bytes 0xC0 to 0xFF are
  // the letter block that is checked against the system.
  for (int b = 0xC0; b <= 0xFF; ++b) {
    EXPECT_EQ(KoiToWinTable[static_cast<std::size_t>(b - 0x80)],
              SystemKoi8rToCp1251(static_cast<unsigned char>(b)))
        << "KOI8-R byte 0x" << std::hex << b;
  }
}

// Every byte from 0x80 to 0xBF not listed below must map to itself.
TEST(KoiToWinTable, UpperHalfBelowLettersIsIdentityButElevenEntries) {
  const std::pair<int, int> exceptions[] = {
      {0x9A, 0xDA}, {0x9C, 0xB0}, {0x9E, 0xB7}, {0xA3, 0xB8}, {0xA4, 0xBA}, {0xA7, 0xBF},
      {0xB0, 0x9C}, {0xB3, 0xA8}, {0xB4, 0xAA}, {0xB7, 0xAF}, {0xBF, 0xB9},
  };
  for (int b = 0x80; b <= 0xBF; ++b) {
    int expected = b;
    // The keys are distinct, so at most one pair matches a given byte.
    for (const auto& [in, out] : exceptions) {
      if (in == b) expected = out;
    }
    EXPECT_EQ(KoiToWinTable[static_cast<std::size_t>(b - 0x80)], expected)
        << "byte 0x" << std::hex << b;
  }
}

// The result byte by byte from the table, as the reference for the fast paths.
std::string ByTable(std::string text) {
  for (auto& c : text) {
    const auto b = static_cast<unsigned char>(c);
    // Bytes below 0x80 are never looked up and pass unchanged.
    if (b >= 0x80) c = static_cast<char>(KoiToWinTable[b - 0x80]);
  }
  return text;
}

TEST(KoiToWin, EveryPathAgreesWithTheTable) {
  // All 256 bytes in order, then random texts of letters and ASCII (the 16-byte path) with now
  // and then a byte from 0x80..0xBF (the table path), at lengths around the block size, both
  // into another buffer and in place.
  std::string all(256, '\0');
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<char>(i);
  // The fixed texts are: the full 256-byte run, a 7-byte prefix, the 64 letter bytes from 0xC0,
  // and 20 bytes from 0xB8 that cross from the table range into the letters.
  std::vector<std::string> texts = {all, all.substr(0, 7), all.substr(0xC0), all.substr(0xB8, 20)};
  std::mt19937 random(1489);
  for (int n = 0; n < 2000; ++n) {
    // The length is 0 to 69, so texts fall below, on and across several 16-byte blocks.
    std::string text(random() % 70, '\0');
    for (auto& c : text) {
      // Of the 100 values, 0 to 59 give a letter (60%), 60 to 97 give ASCII (38%), and 98 to 99
      // give a byte from 0x80 to 0xBF (2%).
      const unsigned r = random() % 100;
      c = static_cast<char>(r < 60   ? 0xC0 + random() % 64
                            : r < 98 ? random() % 0x80
                                     : 0x80 + random() % 64);
    }
    texts.push_back(text);
  }
  for (const auto& text : texts) {
    const std::string expected = ByTable(text);
    ASSERT_EQ(KoiToWin(text), expected);
    std::string in_place = text;
    // Source and destination are the same pointer, so each byte must be read before it is
    // overwritten.
    KoiToWin(in_place.data(), in_place.data(), in_place.size());
    ASSERT_EQ(in_place, expected);
    // Starting at an odd address too, so that no path relies on alignment.
    std::string shifted = "x" + text;
    KoiToWin(shifted.data() + 1, shifted.data() + 1, text.size());
    // The leading "x" must come back unchanged, which shows that no path writes before the given
    // range.
    ASSERT_EQ(shifted, "x" + expected);
  }
}

}  // namespace
}  // namespace tolmaro
