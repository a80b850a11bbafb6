#pragma once
// A small Russian/English phrase table, a fixture for tests and benchmarks: fixed translations
// without the engine. The service program uses it only when started with --phrase-table.
#include <string>
#include <string_view>

#include "tools/local-service/local_service.h"

namespace tolmaro::localservice {

// Translates UTF-8 text from `source_lang` to `target_lang` with the phrase table (Russian and
// English both ways): the whole phrase first, then the longest known run of words,
// case-insensitive, keeping the capital of the first letter. A word it does not know comes back
// in brackets: "[word]". "auto" or an empty source language is guessed from the letters. Text
// between the same languages comes back unchanged.
std::string PhraseTableText(std::string_view utf8, std::string_view source_lang,
                            std::string_view target_lang);

// The table as a Translator: every request is done.
class PhraseTable final : public Translator {
 public:
  Translation Translate(std::string_view utf8, std::string_view source_lang,
                        std::string_view target_lang) override;
};

}  // namespace tolmaro::localservice
