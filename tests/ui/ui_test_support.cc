/*
 * Builds the two scripted answers of a good run, reads a recorded request's form body back into
 * fields, and points the run's default services at a scope's fakes and server. RunServicesScope
 * copies the defaults into a heap-held Saved on construction and writes them back on destruction,
 * so nested scopes must end in reverse order.
 */
#include "tests/ui/ui_test_support.h"

#include <chrono>

#include "platform/cp1251.h"
#include "translate/translate.h"

namespace tolmaro::test {

std::vector<Script> GoodRun(const std::string& translated_koi8) {
  // The KOI8 bytes go into the body as they are, and Content-Length counts bytes; for "Hello" the
  // body is 32 bytes.
  const std::string body = "[[[\"trans\":\"" + translated_koi8 + "\",\"orig\":\"x\"]]]";
  return {Script::Answer("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\n\r\n" + body),
          Script::Answer("HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: 4\r\n"
                         "\r\nID3\x03")};
}

std::map<std::string, Text> FormFields(const std::string& request) {
  std::map<std::string, Text> fields;
  const auto head_end = request.find("\r\n\r\n");
  if (head_end == std::string::npos) return fields;
  const std::string body = request.substr(head_end + 4);
  std::size_t start = 0;
  // The bound is <=, so a trailing '&' adds one more pair: "a=1&" gives a=1 and an empty key with
  // an empty value.
  while (start <= body.size()) {
    auto end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    const std::string pair = body.substr(start, end - start);
    const auto eq = pair.find('=');
    std::string utf8;
    const std::string encoded = eq == std::string::npos ? "" : pair.substr(eq + 1);
    for (std::size_t i = 0; i < encoded.size(); ++i) {
      // A '%' without two characters after it stays literal, and '+' is never turned into a blank.
      if (encoded[i] == '%' && i + 2 < encoded.size()) {
        utf8.push_back(static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16)));
        i += 2;
      } else {
        utf8.push_back(encoded[i]);
      }
    }
    // A pair without '=' becomes the key as a whole, with an empty value.
    fields[pair.substr(0, eq)] = cp1251::FromUtf8(utf8);
    start = end + 1;
  }
  return fields;
}

struct RunServicesScope::Saved {
  RunServices services;
};

RunServicesScope::RunServicesScope(const ScriptedServer& server)
    : saved_(new Saved{DefaultRunServices()}) {
  RunServices& services = DefaultRunServices();
  services.media = &media;
  services.launcher = &launcher;
  services.files = &files;
  services.translate_endpoint = server.Url("/translate_a/t");
  services.speech_endpoint = server.Url("/translate_tts");
  services.client_options.connect_timeout = std::chrono::seconds(10);
  services.client_options.read_timeout = std::chrono::seconds(10);
}

RunServicesScope::~RunServicesScope() {
  DefaultRunServices() = saved_->services;
  delete saved_;
}

}  // namespace tolmaro::test
