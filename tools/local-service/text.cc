// The service's text work: form decoding, UTF-8, KOI8-R, the answer body.
#include <array>
#include <cstdint>

#include "platform/cp1251.h"
#include "tools/local-service/local_service.h"

namespace tolmaro::localservice {
namespace {

// KOI8-R letters 0xC0..0xDF (small) in code order; 0xE0..0xFF are their capitals.
constexpr std::array<char16_t, 32> kKoiSmall = {
    u'ю', u'а', u'б', u'ц', u'д', u'е', u'ф', u'г', u'х', u'и', u'й', u'к', u'л', u'м', u'н', u'о',
    u'п', u'я', u'р', u'с', u'т', u'у', u'ж', u'в', u'ь', u'ы', u'з', u'ш', u'э', u'щ', u'ч', u'ъ'};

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

std::u32string DecodeUtf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    int len = 0;
    char32_t cp = 0;
    if (b < 0x80) {
      len = 1;
      cp = b;
    } else if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      cp = b & 0x07;
    }
    bool ok = len > 0 && i + static_cast<std::size_t>(len) <= s.size();
    for (int k = 1; ok && k < len; ++k) {
      const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((c & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (ok && ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
               (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))) {
      ok = false;
    }
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
    } else {
      out.push_back(cp);
      i += static_cast<std::size_t>(len);
    }
  }
  return out;
}

std::string EncodeUtf8(std::u32string_view s) {
  std::string out;
  for (const char32_t c : s) cp1251::AppendUtf8(out, c);
  return out;
}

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
  std::string out;
  for (const char32_t c : DecodeUtf8(utf8)) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    char byte = '?';
    if (c == u'ё') byte = static_cast<char>(0xA3);
    if (c == u'Ё') byte = static_cast<char>(0xB3);
    for (std::size_t k = 0; k < kKoiSmall.size(); ++k) {
      if (c == kKoiSmall[k]) byte = static_cast<char>(0xC0 + k);
      if (c == static_cast<char32_t>(kKoiSmall[k] - 0x20)) byte = static_cast<char>(0xE0 + k);
    }
    out.push_back(byte);
  }
  return out;
}

std::string Koi8ToUtf8(std::string_view koi8) {
  std::u32string out;
  for (const char ch : koi8) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out.push_back(b);
    } else if (b >= 0xC0) {
      const char32_t small = kKoiSmall[(b - 0xC0) & 31];
      out.push_back(b >= 0xE0 ? small - 0x20 : small);
    } else if (b == 0xA3) {
      out.push_back(u'ё');
    } else if (b == 0xB3) {
      out.push_back(u'Ё');
    } else {
      out.push_back(0xFFFD);
    }
  }
  return EncodeUtf8(out);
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
