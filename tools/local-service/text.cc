// The service's text work: form decoding, UTF-8, KOI8-R, the answer body.
#include <array>

#include "platform/cp1251.h"
#include "tools/local-service/local_service.h"
#include "translate/koi_to_win.h"

namespace tolmaro::localservice {
namespace {

// KOI8-R's Russian letters: ё and Ё, and the 64 letters 0xC0..0xFF.
bool IsKoi8Letter(unsigned b) {
  return b == 0xA3 || b == 0xB3 || b >= 0xC0;
}

// The program's own KOI8 table (KoiToWinTable, KOI8 to Windows-1251) the other way, for the
// Russian letters of KOI8-R only: the Windows-1251 byte > its KOI8-R byte, 0 for none.
constexpr std::array<unsigned char, 128> MakeWinToKoi() {
  std::array<unsigned char, 128> table{};
  for (unsigned b = 0x80; b < 0x100; ++b) {
    if (b == 0xA3 || b == 0xB3 || b >= 0xC0) {
      table[KoiToWinTable[b - 0x80] - 0x80] = static_cast<unsigned char>(b);
    }
  }
  return table;
}

constexpr std::array<unsigned char, 128> kWinToKoi = MakeWinToKoi();

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A JSON string's content. The quotation mark goes out as \u0022, not as \", so that no
// quotation mark stands inside the text: a reader that cuts up to the next "," (as the
// translation run does, decoding nothing) then always gets the whole text.
void AppendJsonString(std::string& out, std::string_view bytes) {
  static const char* const kHex = "0123456789abcdef";
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (b < 0x20 || c == '"') {
      out += "\\u00";
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 15]);
    } else {
      out.push_back(c);
    }
  }
}

}  // namespace

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
               HexDigit(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::map<std::string, std::string> ParseForm(std::string_view body) {
  std::map<std::string, std::string> fields;
  std::size_t i = 0;
  while (i <= body.size()) {
    const auto amp = body.find('&', i);
    const auto end = amp == std::string_view::npos ? body.size() : amp;
    const auto pair = body.substr(i, end - i);
    if (!pair.empty()) {
      const auto eq = pair.find('=');
      if (eq == std::string_view::npos) {
        fields[PercentDecode(pair)] = "";
      } else {
        fields[PercentDecode(pair.substr(0, eq))] = PercentDecode(pair.substr(eq + 1));
      }
    }
    if (amp == std::string_view::npos) break;
    i = amp + 1;
  }
  return fields;
}

std::string Utf8ToKoi8(std::string_view utf8) {
  std::string out = cp1251::FromUtf8(std::string(utf8));  // "?" for what it cannot hold
  for (char& c : out) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) continue;
    const unsigned char koi = kWinToKoi[b - 0x80];
    c = koi != 0 && IsKoi8Letter(koi) ? static_cast<char>(koi) : '?';
  }
  return out;
}

std::string Koi8ToUtf8(std::string_view koi8) {
  std::string win(koi8);
  for (char& c : win) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80) c = static_cast<char>(KoiToWinTable[b - 0x80]);
  }
  return cp1251::ToUtf8(win);
}

std::string TranslationAnswerBody(std::string_view translated_utf8, std::string_view orig_utf8,
                                  std::string_view source_lang) {
  std::string body = "{\"sentences\":[{\"trans\":\"";
  AppendJsonString(body, Utf8ToKoi8(translated_utf8));
  body += "\",\"orig\":\"";
  AppendJsonString(body, Utf8ToKoi8(orig_utf8));
  body += "\",\"backend\":1}],\"src\":\"";
  AppendJsonString(body, Utf8ToKoi8(source_lang));
  body += "\"}";
  return body;
}

}  // namespace tolmaro::localservice
