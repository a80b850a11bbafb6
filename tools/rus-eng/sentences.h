#pragma once
// Sentence ends in the stream a transfer stage reads (the bilingual dictionary's output, lt-proc
// -b): the program sends a text of several sentences as one line, with every full stop made a
// comma ("Мы живём в городе, Где аптека?"), so a sentence ends
//  - at a unit tagged <sent> ("?", "!", "." and the like), and
//  - at a comma (<cm>) whose next unit starts with a capital letter, unless that unit is a name
//    or another word that is capitalised inside a sentence too (the caller says which).
// Blanks end nothing: the line breaks the program turned into spaces are no sentence ends. A
// transfer translates each sentence on its own and writes them one after the other, so the
// commas, marks and blanks between them come back as they came.
#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "tools/rus-eng/stream.h"

namespace tolmaro::ruseng {

// The tokens [begin, end) of one sentence: from the blank before its first unit (the first
// sentence: from the stream's start) to its end mark, the last sentence to the stream's end.
struct SentenceSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// True for a unit (its text between ^ and $) that is capitalised inside a sentence: a name
// (or English "I"), so a comma before it is a comma.
using CapitalInside = std::function<bool(std::string_view unit)>;

// The source side of a unit (its first part, before an unescaped '/'), without the engine's
// marks of unknown words ('*', '@', '#').
std::string_view SourceOf(std::string_view unit);

// True for a unit whose source reading's first tag is <np> (the analyser's proper nouns).
bool IsProperNoun(std::string_view unit);

// The sentences of a stream's tokens, in order; they cover every token (none when there is none).
std::vector<SentenceSpan> SplitSentences(const std::vector<Token>& tokens,
                                         const CapitalInside& capital_inside = IsProperNoun);

}  // namespace tolmaro::ruseng
