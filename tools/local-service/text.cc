// The service's text work: form decoding, UTF-8, KOI8-R, the answer body.
#include <iconv.h>

#include <cerrno>
#include <stdexcept>

#include "tools/local-service/local_service.h"

namespace tolmaro::localservice {
namespace {

// One conversion of the C library's iconv.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(::iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    }
  }
  ~Iconv() { ::iconv_close(cd_); }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  // Converts `in` onto the end of `out`, up to its end (true) or to the first character that
  // cannot be converted or is incomplete (false; `in` then starts there).
  bool Convert(std::string_view& in, std::string& out) {
    ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char buffer[1024];
    while (!in.empty()) {
      char* in_p = const_cast<char*>(in.data());
      std::size_t in_left = in.size();
      char* out_p = buffer;
      std::size_t out_left = sizeof buffer;
      const std::size_t r = ::iconv(cd_, &in_p, &in_left, &out_p, &out_left);
      const int error = errno;
      out.append(buffer, sizeof buffer - out_left);
      in.remove_prefix(in.size() - in_left);
      if (r == static_cast<std::size_t>(-1) && error != E2BIG) return false;
    }
    return true;
  }

 private:
  iconv_t cd_;
};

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
  Iconv to_koi("KOI8-R", "UTF-8");
  Iconv to_utf32("UTF-32LE", "UTF-8");
  std::string out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    if (to_koi.Convert(utf8, out)) break;
    // A character KOI8-R has no place for, or a malformed byte: "?" for the whole character
    // (as far as it is well formed), or for the one byte.
    out.push_back('?');
    std::size_t length = 1;
    for (std::size_t n = 2; n <= 4 && n <= utf8.size(); ++n) {
      std::string ignored;
      std::string_view one = utf8.substr(0, n);
      if (to_utf32.Convert(one, ignored)) {
        length = n;
        break;
      }
    }
    utf8.remove_prefix(length);
  }
  return out;
}

std::string Koi8ToUtf8(std::string_view koi8) {
  std::string out;
  out.reserve(koi8.size() * 2);
  Iconv("UTF-8", "KOI8-R").Convert(koi8, out);  // every byte has its character in KOI8-R
  return out;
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
