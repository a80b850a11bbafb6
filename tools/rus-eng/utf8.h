#pragma once
// The one UTF-8 and letter-case helper of the rus-eng pair: decoding and encoding, and the case of
// Latin and Cyrillic letters (Russian with ё, Ukrainian, Belarusian); other characters are left
// as they are.
#include <cstddef>
#include <string>
#include <string_view>

namespace tolmaro::ruseng::utf8 {

// Decodes the character at byte i and moves i past it. A byte that does not start a valid,
// shortest-form sequence decodes as U+FFFD and moves i on by one byte only.
char32_t Next(std::string_view s, std::size_t& i);
void Append(std::string& out, char32_t c);

char32_t ToLower(char32_t c);
char32_t ToUpper(char32_t c);
std::string Lower(std::string_view s);
std::string Upper(std::string_view s);
std::string WithFirstUpper(std::string_view s);  // "мэри" -> "Мэри"
std::string WithFirstLower(std::string_view s);  // "Мэри" -> "мэри"
bool FirstIsUpper(std::string_view s);
bool IsUpper(char32_t c);
bool IsLower(char32_t c);
bool IsCyrillic(char32_t c);  // U+0400..U+04FF
bool IsLatin(char32_t c);     // a-z, A-Z
bool IsLetter(char32_t c);    // Latin or Cyrillic

// The characters of s, decoded.
std::u32string Decode(std::string_view s);
std::string Encode(std::u32string_view s);

}  // namespace tolmaro::ruseng::utf8
