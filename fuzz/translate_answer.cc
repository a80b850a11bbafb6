// fuzz-libs: tolmaro_translate tolmaro_service_host_offline
// The text work of a run on arbitrary bytes. Beyond not crashing:
//  - the cut equals a plain search done with std::search, and holds no end marker;
//  - the normalised text equals the three replacements done one after another;
//  - KoiToWin keeps the length, keeps bytes below 0x80, and agrees with its table everywhere,
//    also at an odd offset and in place.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "translate/answer_text.h"
#include "translate/koi_to_win.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

std::string ReferenceCut(std::string_view answer) {
  const std::string_view start = "trans\":\"";
  const std::string_view end = "\",\"";
  const auto m = std::search(answer.begin(), answer.end(), start.begin(), start.end());
  if (m == answer.end()) return std::string();
  const auto e = std::search(m, answer.end(), end.begin(), end.end());
  if (e == answer.end() || e - m <= 8) return std::string();
  return std::string(m + 8, e);
}

std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to) {
  std::string out;
  std::size_t i = 0;
  for (;;) {
    const auto found = text.find(from, i);
    if (found == std::string::npos) break;
    out += text.substr(i, found - i) + to;
    i = found + from.size();
  }
  return out + text.substr(i);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);

  const std::string cut = tolmaro::CutTranslation(input);
  Check(cut == ReferenceCut(input));
  Check(cut.find("\",\"") == std::string::npos);

  Check(tolmaro::NormaliseSource(input) ==
        ReplaceAll(ReplaceAll(ReplaceAll(input, "\r\n", " "), "...", ""), ".", ","));

  const std::string converted = tolmaro::KoiToWin(input);
  Check(converted.size() == input.size());
  for (std::size_t i = 0; i < size; ++i) {
    const auto b = static_cast<unsigned char>(input[i]);
    const auto c = static_cast<unsigned char>(converted[i]);
    Check(b < 0x80 ? c == b : c == tolmaro::KoiToWinTable[b - 0x80]);
  }
  std::string shifted = "x" + input;
  tolmaro::KoiToWin(shifted.data() + 1, shifted.data() + 1, size);
  Check(shifted == "x" + converted);
  return 0;
}
