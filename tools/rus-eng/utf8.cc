/*
 * Converts between UTF-8 and code points and changes the case of Latin and Cyrillic letters. Next
 * decodes one character and Append encodes one, and the string functions are built on these two.
 * Lower and Upper run through Map, which copies a malformed byte through untouched, while Decode
 * turns it into U+FFFD. Characters outside the listed ranges keep their case.
 */
#include "tools/rus-eng/utf8.h"

namespace tolmaro::ruseng::utf8 {

char32_t Next(std::string_view s, std::size_t& i) {
  constexpr char32_t kBad = 0xFFFD;
  // Precondition: i < s.size(); s[i] is read without a check.
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  std::size_t len = 0;
  char32_t c = 0;
  char32_t min = 0;
  // C0 and C1 are left out because they can only start overlong forms, and F5..FF because they
  // would pass U+10FFFF. Example: D0 96 gives c = 0x10, then (0x10 << 6) | 0x16 = U+0416, Ж.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, c = b0 & 0x1Fu, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, c = b0 & 0x0Fu, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, c = b0 & 0x07u, min = 0x10000;
  } else {
    ++i;
    return kBad;
  }
  // A sequence cut short by the end of s consumes only its lead byte, so the caller goes on from
  // the next byte.
  if (i + len > s.size()) {
    ++i;
    return kBad;
  }
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0u) != 0x80u) {
      ++i;
      return kBad;
    }
    c = (c << 6) | (b & 0x3Fu);
  }
  // min catches the overlong forms that the lead byte ranges let through, such as E0 80 80 for
  // U+0000.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return kBad;
  }
  i += len;
  return c;
}

// Encodes in the shortest form, which Next requires when it reads the bytes back: U+0416 goes out
// as 0xC0 | 0x10 = D0, then 0x80 | 0x16 = 96.
void Append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Cyrillic case pairs: А..Я <-> а..я (U+0410..042F, +0x20), Ѐ..Џ <-> ѐ..џ (U+0400..040F, +0x50:
// ё, є, і, ї, ў and the rest), and Ґ <-> ґ (U+0490/0491).
bool IsUpper(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 0x0400 && c <= 0x042F) || c == 0x0490;
}
bool IsLower(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 0x0430 && c <= 0x045F) || c == 0x0491;
}

char32_t ToLower(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 0x20;
  if (c >= 0x0410 && c <= 0x042F) return c + 0x20;
  if (c >= 0x0400 && c <= 0x040F) return c + 0x50;
  if (c == 0x0490) return 0x0491;
  return c;
}

char32_t ToUpper(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 0x20;
  if (c >= 0x0430 && c <= 0x044F) return c - 0x20;
  if (c >= 0x0450 && c <= 0x045F) return c - 0x50;
  if (c == 0x0491) return 0x0490;
  return c;
}

namespace {
template <typename F>
std::string Map(std::string_view s, F f) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t at = i;
    const char32_t c = Next(s, i);
    // A real U+FFFD in the input is three bytes long, so it fails the i == at + 1 test and is
    // re-encoded like any other character.
    if (c == 0xFFFD && i == at + 1 && static_cast<unsigned char>(s[at]) >= 0x80) {
      out.push_back(s[at]);  // a bad byte passes unchanged
    } else {
      Append(out, f(c));
    }
  }
  return out;
}
}  // namespace

std::string Lower(std::string_view s) {
  return Map(s, ToLower);
}
std::string Upper(std::string_view s) {
  return Map(s, ToUpper);
}

std::string WithFirstUpper(std::string_view s) {
  if (s.empty()) return {};
  std::size_t i = 0;
  const char32_t c = Next(s, i);
  // A first byte that cannot be decoded also counts as not lower, so s comes back unchanged; after
  // the first character the bytes are copied without being read.
  if (!IsLower(c)) return std::string(s);
  std::string out;
  Append(out, ToUpper(c));
  out.append(s.substr(i));
  return out;
}

std::string WithFirstLower(std::string_view s) {
  if (s.empty()) return {};
  std::size_t i = 0;
  const char32_t c = Next(s, i);
  if (!IsUpper(c)) return std::string(s);
  std::string out;
  Append(out, ToLower(c));
  out.append(s.substr(i));
  return out;
}

bool FirstIsUpper(std::string_view s) {
  if (s.empty()) return false;
  std::size_t i = 0;
  return IsUpper(Next(s, i));
}

bool IsCyrillic(char32_t c) {
  return c >= 0x0400 && c <= 0x04FF;
}
bool IsLatin(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsLetter(char32_t c) {
  return IsLatin(c) || IsCyrillic(c);
}

// Here a malformed byte does become U+FFFD, so Encode(Decode(s)) equals s only when s is valid
// UTF-8.
std::u32string Decode(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) out.push_back(Next(s, i));
  return out;
}

std::string Encode(std::u32string_view s) {
  std::string out;
  out.reserve(s.size() * 2);
  for (char32_t c : s) Append(out, c);
  return out;
}

}  // namespace tolmaro::ruseng::utf8
