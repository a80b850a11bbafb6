// fuzz-libs: tolmaro_phrase_table_fixture tolmaro_translate tolmaro_service_host_offline
// The local service's form decoding, engine stream format and answers on arbitrary bytes. Beyond
// not crashing:
//  - decoding never makes a value longer than its encoded form;
//  - any text put into the engine's stream format and read back plainly is the same text (NUL
//    aside, which becomes a blank);
//  - whatever the translated text, the run cuts out of the service's answer exactly the text
//    as the answer carries it (KOI8-R, escaped), except the single comma, which the run's cut
//    reads as an empty text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/local-service/apertium.h"
#include "tools/local-service/phrase_table.h"
#include "translate/answer_text.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// The text as the answer body carries it.
std::string Carried(const std::string& utf8) {
  const std::string body = tolmaro::localservice::TranslationAnswerBody(utf8, "", "");
  const std::string head = "{\"sentences\":[{\"trans\":\"";
  const auto end = body.find("\",\"orig\":\"\",\"backend\":1}");
  Check(body.compare(0, head.size(), head) == 0 && end != std::string::npos);
  return body.substr(head.size(), end - head.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  Check(tolmaro::localservice::PercentDecode(input).size() <= input.size());
  for (const auto& [key, value] : tolmaro::localservice::ParseForm(input)) {
    Check(key.size() + value.size() <= input.size());
  }
  std::string no_nul = input;
  for (auto& c : no_nul) {
    if (c == '\0') c = ' ';
  }
  Check(tolmaro::localservice::FromEngineStream(tolmaro::localservice::ToEngineStream(input)) ==
        no_nul);
  // The input as a translation, and the phrase table's translation of it.
  for (const std::string& text :
       {input, tolmaro::localservice::PhraseTableText(input.substr(0, 200), "auto", "en")}) {
    const std::string carried = Carried(text);
    const std::string body = tolmaro::localservice::TranslationAnswerBody(text, input, "ru");
    Check(tolmaro::CutTranslation(body) == (carried == "," ? std::string() : carried));
  }
  return 0;
}
