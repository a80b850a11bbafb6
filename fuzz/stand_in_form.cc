// fuzz-libs: tolmaro_stand_in_core tolmaro_translate tolmaro_service_host_offline
// The stand-in's form decoding and answers on arbitrary bytes. Beyond not crashing:
//  - decoding never makes a value longer than its encoded form;
//  - whatever the translated text, the run cuts out of the stand-in's answer exactly the text
//    as the answer carries it (KOI8-R, escaped), except the single comma, which the run's cut
//    reads as an empty text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/stand-in/stand_in.h"
#include "translate/answer_text.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// The text as the answer body carries it.
std::string Carried(const std::string& utf8) {
  const std::string body = tolmaro::standin::TranslationAnswerBody(utf8, "", "");
  const std::string head = "{\"sentences\":[{\"trans\":\"";
  const auto end = body.find("\",\"orig\":\"\",\"backend\":1}");
  Check(body.compare(0, head.size(), head) == 0 && end != std::string::npos);
  return body.substr(head.size(), end - head.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  Check(tolmaro::standin::PercentDecode(input).size() <= input.size());
  for (const auto& [key, value] : tolmaro::standin::ParseForm(input)) {
    Check(key.size() + value.size() <= input.size());
  }
  // The input as a translation, and the phrase table's translation of it.
  for (const std::string& text :
       {input, tolmaro::standin::TranslateText(input.substr(0, 200), "auto", "en")}) {
    const std::string carried = Carried(text);
    const std::string body = tolmaro::standin::TranslationAnswerBody(text, input, "ru");
    Check(tolmaro::CutTranslation(body) == (carried == "," ? std::string() : carried));
  }
  return 0;
}
