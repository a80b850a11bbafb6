#include "tools/rus-eng/sentences.h"

#include "tools/rus-eng/utf8.h"

namespace tolmaro::ruseng {
namespace {

// The first tag of a unit's source reading ("cm" of ",<cm>/@,<cm>"), empty when it has none.
std::string_view FirstTag(std::string_view unit) {
  const std::string_view source = SourceOf(unit);
  std::size_t open = 0;
  while (open < source.size() && source[open] != '<') open += source[open] == '\\' ? 2 : 1;
  if (open >= source.size()) return {};
  const auto close = source.find('>', open);
  if (close == std::string_view::npos) return {};
  return source.substr(open + 1, close - open - 1);
}

bool OpensText(std::string_view tag) {
  return tag == "lquot" || tag == "lpar";
}
// Marks that stay with the sentence before them: "?!", "!»", "?)".
bool ClosesText(std::string_view tag) {
  return tag == "sent" || tag == "rquot" || tag == "rpar";
}

}  // namespace

std::string_view SourceOf(std::string_view unit) {
  std::size_t end = 0;
  while (end < unit.size() && unit[end] != '/') end += unit[end] == '\\' ? 2 : 1;
  std::string_view source = unit.substr(0, std::min(end, unit.size()));
  while (!source.empty() && (source[0] == '*' || source[0] == '@' || source[0] == '#')) {
    source.remove_prefix(1);
  }
  return source;
}

bool IsProperNoun(std::string_view unit) {
  return FirstTag(unit) == "np";
}

std::vector<SentenceSpan> SplitSentences(const std::vector<Token>& tokens,
                                         const CapitalInside& capital_inside) {
  std::vector<SentenceSpan> spans;
  if (tokens.empty()) return spans;
  // The next unit from k on that is not an opening quote or bracket; tokens.size() if none.
  const auto next_word = [&](std::size_t k) {
    for (; k < tokens.size(); ++k) {
      if (tokens[k].unit && !OpensText(FirstTag(tokens[k].text))) break;
    }
    return k;
  };
  const auto next_unit = [&](std::size_t k) {
    while (k < tokens.size() && !tokens[k].unit) ++k;
    return k;
  };
  std::size_t begin = 0;
  bool after_mark = false;  // a closing quote or bracket after "?" or "!" ends the sentence
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (!tokens[i].unit) continue;
    // Nothing but blanks after it: the last sentence takes them.
    const std::size_t next = next_unit(i + 1);
    if (next >= tokens.size()) break;
    const std::string_view tag = FirstTag(tokens[i].text);
    const bool mark = tag == "sent" || (after_mark && ClosesText(tag));
    bool ends = mark && !ClosesText(FirstTag(tokens[next].text));
    after_mark = mark && !ends;
    if (tag == "cm") {
      const std::size_t k = next_word(i + 1);
      ends = k < tokens.size() && utf8::FirstIsUpper(SourceOf(tokens[k].text)) &&
             !capital_inside(tokens[k].text);
    }
    if (!ends) continue;
    spans.push_back({begin, i + 1});
    begin = i + 1;
  }
  spans.push_back({begin, tokens.size()});
  return spans;
}

}  // namespace tolmaro::ruseng
