#pragma once
// One complete translation: normalise, post, cut, fetch the speech, start the decoder, convert.
#include "platform/text.h"

namespace tolmaro {

// The speech file, relative to the current directory of the process.
inline constexpr const char* kSpeechFile = "1.mp3";

// Translates `source` from `source_lang` into `target_lang` and returns the translation in the
// Windows-1251 code page. Fetches the spoken translation into `speech_file`, starts the decoder
// on it and, when `speak` is set, plays it. Throws on every failure (ServiceError,
// EFCreateError, EWriteError); what was done before stays done.
Text RunTranslation(const Text& source, const Text& target_lang, const Text& source_lang,
                    const Text& speech_file, bool speak);

}  // namespace tolmaro
