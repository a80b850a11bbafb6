#pragma once
// The program's 64 languages, in the order of the window's lists, with what the local
// translation service calls each: the engine's names (Apertium's mode files use the codes
// themselves or these) and the speech synthesiser's voice. One table for the window and the
// service; it depends on nothing.
#include <array>
#include <string_view>

namespace tolmaro::languages {

struct Language {
  const char* code;       // the program's code, as posted ("ru", "zh-CN", "iw")
  const char* engine[3];  // the engine's other names for it, most usual first; unused: nullptr
  const char* voice;      // espeak-ng's voice; "" when it has none
};

extern const std::array<Language, 64> kLanguages;

// The entry of a program code (exactly as the program writes it); nullptr when none.
const Language* Find(std::string_view code);

}  // namespace tolmaro::languages
