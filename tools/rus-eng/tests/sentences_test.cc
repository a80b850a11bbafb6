// The sentence splitter on the streams a transfer reads (lt-proc -b output): where a text the
// program sent as one line breaks into sentences.
#include "tools/rus-eng/sentences.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolmaro::ruseng {
namespace {

// The sentences of a stream, each as the stream text it came as.
std::vector<std::string> Split(const std::string& stream, const CapitalInside& inside) {
  // Tokenize splits the stream into units and the text between them; SplitSentences returns index
  // ranges into that same vector, so tokens must stay alive while the ranges are read.
  const auto tokens = Tokenize(stream);
  std::vector<std::string> out;
  for (const auto& span : SplitSentences(tokens, inside)) {
    std::string text;
    // Each range is half-open, with begin included and end excluded. Consecutive ranges cover the
    // tokens in order, so joining the sentences rebuilds the whole stream, blanks included.
    for (std::size_t k = span.begin; k < span.end; ++k) {
      // A unit's text is kept without its ^ and $ delimiters, so they are put back here. Blanks,
      // line breaks and formatting such as [x] are copied as they stand.
      text += tokens[k].unit ? "^" + tokens[k].text + "$" : tokens[k].text;
    }
    out.push_back(text);
  }
  return out;
}

// Units as short as the splitter allows: a word "^Word<tag>/x<tag>$", marks as lt-proc -b writes
// them.
const std::string kComma = "^,<cm>/@,<cm>$";
// Each sentence mark is a unit of its own, so "?!" is two units in a row and the splitter must
// keep the second with the first.
const std::string kQuestion = "^?<sent>/@?<sent>$";
const std::string kBang = "^!<sent>/@!<sent>$";
const std::string kSp = " ";
// W("дом") gives "^дом<n>/x<n>$": the lemma and tag on the source side and a fixed x on the target
// side, so these cases depend only on the source side.
std::string W(const std::string& lemma, const std::string& tag = "n") {
  return "^" + lemma + "<" + tag + ">/x<" + tag + ">$";
}

// In these cases a comma ends a sentence only when a capitalised unit follows it that the inside
// predicate rejects. ? and ! end one whatever follows, and a line break never does.
TEST(Sentences, SplitsAtMarksAndAtACommaBeforeACapitalThatIsNoName) {
  // Accepts proper nouns and any unit whose source side starts with I<prn>, so an English "I"
  // after a comma continues the sentence instead of starting one. substr at position 0 never
  // throws, even on a shorter source.
  const auto english_i = [](std::string_view unit) {
    return IsProperNoun(unit) || SourceOf(unit).substr(0, 6) == "I<prn>";
  };
  // cases is an array of an unnamed struct, so the default below fills inside for every case that
  // leaves it out.
  const struct {
    const char* what;
    std::string stream;
    std::vector<std::string> sentences;
    // Under IsProperNoun an unknown word such as *Мэри counts as no name, so a comma before it
    // splits.
    CapitalInside inside = IsProperNoun;
  } cases[] = {
      {"a full stop made a comma, then a question",
       W("Мы", "prn") + kSp + W("город") + kComma + kSp + W("Где", "adv") + kSp + W("аптека") +
           kQuestion,
       {W("Мы", "prn") + kSp + W("город") + kComma,
        kSp + W("Где", "adv") + kSp + W("аптека") + kQuestion}},
      {"a comma before a lower-case word",
       W("Она", "prn") + kComma + kSp + W("что", "cnjsub"),
       {W("Она", "prn") + kComma + kSp + W("что", "cnjsub")}},
      {"a comma before a name",
       W("Привет", "ij") + kComma + kSp + W("Мария", "np"),
       {W("Привет", "ij") + kComma + kSp + W("Мария", "np")}},
      {"a comma before the caller's capital word",
       W("know", "vblex") + kComma + kSp + W("I", "prn"),
       {W("know", "vblex") + kComma + kSp + W("I", "prn")},
       english_i},
      {"an unknown capitalised word is no name by default",
       W("хлеб") + kComma + std::string(" ^*Мэри/*Мэри$ ") + W("пришла", "vblex"),
       {W("хлеб") + kComma, std::string(" ^*Мэри/*Мэри$ ") + W("пришла", "vblex")}},
      {"a comma before an opening quote and a capital",
       W("сказал", "vblex") + kComma + std::string(" ^«<lquot>/@«<lquot>$") + W("Привет", "ij"),
       {W("сказал", "vblex") + kComma, std::string(" ^«<lquot>/@«<lquot>$") + W("Привет", "ij")}},
      {"? and ! end sentences, also before a lower-case word",
       W("да", "ij") + kQuestion + kSp + W("нет", "ij") + kBang + kSp + W("ладно", "adv"),
       {W("да", "ij") + kQuestion, kSp + W("нет", "ij") + kBang, kSp + W("ладно", "adv")}},
      {"?! and a closing quote stay with their sentence",
       W("Да", "ij") + kQuestion + kBang + "^»<rquot>/@»<rquot>$ " + W("Он", "prn"),
       {W("Да", "ij") + kQuestion + kBang + "^»<rquot>/@»<rquot>$", kSp + W("Он", "prn")}},
      {"a line break is no sentence end",
       W("дом") + "\n" + W("Город"),
       {W("дом") + "\n" + W("Город")}},
      {"the marks at the end and the blanks after them stay with the last sentence",
       W("дом") + kComma + kSp + W("Дом") + kComma + " [x]\n",
       {W("дом") + kComma, kSp + W("Дом") + kComma + " [x]\n"}},
      {"blanks alone", " \n", {" \n"}},
      {"nothing", "", {}},
  };
  // Each failure prints the case's description after the two lists.
  for (const auto& c : cases) EXPECT_EQ(Split(c.stream, c.inside), c.sentences) << c.what;
}

}  // namespace
}  // namespace tolmaro::ruseng
