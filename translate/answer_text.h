#pragma once
// The text work of a translation run: normalising the source text before it is posted, and
// cutting the translated text out of the translation answer.
#include <cstddef>
#include <string_view>

#include "platform/text.h"

namespace tolmaro {

// The markers around the translated text in the translation answer, compared byte for byte.
inline constexpr std::string_view kStartMarker = "trans\":\"";  // 8 characters
inline constexpr std::string_view kEndMarker = "\",\"";         // 3 characters

// The 1-based position of the first occurrence of `pattern` in `text` that begins at position
// `start` or later, 0 when there is none. Case-sensitive, byte for byte. A start beyond the
// last possible position gives 0. An empty pattern gives 0, and a start of 0 counts as 1.
std::size_t PosFrom(std::string_view pattern, std::string_view text, std::size_t start);

// The source text as it is posted: every CR LF becomes one blank, every "..." (counted from the
// left, never overlapping) is removed, and every "." left becomes ",". A lone CR or LF stays.
Text NormaliseSource(std::string_view source);

// The translated text: what lies between the first start marker and the first end marker that
// begins at or after that start marker. Empty when the answer holds no start marker, when no
// end marker follows, or when the end marker overlaps the start marker (a single-comma text).
// Nothing in the cut is decoded.
Text CutTranslation(std::string_view answer);

}  // namespace tolmaro
