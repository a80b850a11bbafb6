#pragma once
// The Windows-1251 (Cyrillic ANSI) code page, both ways.
//
// 0x98 is the one byte to which Windows-1251 assigns no character. It is read as U+0098 (the C1
// control of the same number), as the system's own conversion does, so every byte maps to one
// code point and back again.
#include <cstdint>
#include <string>

#include "platform/text.h"

namespace tolmaro::cp1251 {

// The Unicode code point of a Windows-1251 byte.
char32_t ToUnicode(unsigned char byte) noexcept;

// The Windows-1251 byte of a code point, or -1 when the code page cannot hold it.
int FromUnicode(char32_t code_point) noexcept;

// Whole strings: Windows-1251 bytes to UTF-8, and UTF-8 to Windows-1251 bytes where every
// character the code page cannot hold (and every malformed UTF-8 sequence) becomes "?".
std::string ToUtf8(const Text& text);
Text FromUtf8(const std::string& utf8);

// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, char32_t code_point);

}  // namespace tolmaro::cp1251
