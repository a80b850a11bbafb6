/*
 * Splits the engine's stream into blanks and ^...$ units, units into their '/' parts and parts
 * into a lemma and tags, and formats readings back. BestReadings chains these steps for one stage,
 * and RunStage feeds a stage's process function from standard input and writes its answers.
 * Tokenize has to run first, since SplitReadings and ParseReading take a unit's text without its ^
 * and $. Escapes are copied as two characters at every level, so only Unescape removes them.
 */
#include "tools/rus-eng/stream.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "tools/rus-eng/stage_system.h"

namespace tolmaro::ruseng {

// Plain text, escapes and superblanks all gather in one blank string that is flushed only before a
// unit and at the end, so two blank tokens are never adjacent.
std::vector<Token> Tokenize(std::string_view stream) {
  std::vector<Token> tokens;
  std::string blank;
  std::size_t i = 0;
  const auto flush_blank = [&] {
    if (!blank.empty()) tokens.push_back({false, std::move(blank)});
    // A moved-from string has no guaranteed content, and clearing it makes it empty for the next
    // blank.
    blank.clear();
  };
  while (i < stream.size()) {
    const char c = stream[i];
    // A backslash and the character after it go in together, so an escaped '[' or '^' opens
    // nothing. A lone backslash at the very end falls to the plain-text branch.
    if (c == '\\' && i + 1 < stream.size()) {
      blank.append(stream.substr(i, 2));
      i += 2;
    } else if (c == '[') {
      // A superblank: everything up to its unescaped ']' belongs to the blank.
      std::size_t j = i + 1;
      while (j < stream.size() && stream[j] != ']') j += stream[j] == '\\' ? 2 : 1;
      // An unclosed superblank runs to the end of the stream, and the min keeps j within the
      // stream.
      j = std::min(j + 1, stream.size());
      blank.append(stream.substr(i, j - i));
      i = j;
    } else if (c == '^') {
      std::size_t j = i + 1;
      while (j < stream.size() && stream[j] != '$') j += stream[j] == '\\' ? 2 : 1;
      if (j >= stream.size()) {  // no end: kept as text
        blank.append(stream.substr(i));
        break;
      }
      flush_blank();
      // For example, "a^b<n>$c" gives the blank "a", the unit "b<n>" and the blank "c".
      tokens.push_back({true, std::string(stream.substr(i + 1, j - i - 1))});
      i = j + 1;
    } else {
      blank.push_back(c);
      ++i;
    }
  }
  flush_blank();
  return tokens;
}

std::vector<std::string> SplitReadings(std::string_view unit) {
  // Starts with one empty part, so "took/take<vblex>/took<n>" gives the surface form "took" as
  // parts[0] and then the readings. An empty unit gives a single empty part.
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < unit.size(); ++i) {
    if (unit[i] == '\\' && i + 1 < unit.size()) {
      parts.back().append(unit.substr(i, 2));
      ++i;
    } else if (unit[i] == '/') {
      parts.emplace_back();
    } else {
      parts.back().push_back(unit[i]);
    }
  }
  return parts;
}

Reading ParseReading(std::string_view text) {
  Reading r;
  std::size_t i = 0;
  // The lemma runs up to the first unescaped '<': "house<n><sg>" gives the lemma "house" and the
  // tags "n" and "sg".
  while (i < text.size() && text[i] != '<') {
    if (text[i] == '\\' && i + 1 < text.size()) {
      r.lemma.append(text.substr(i, 2));
      i += 2;
    } else {
      r.lemma.push_back(text[i++]);
    }
  }
  while (i < text.size()) {
    const auto close = text.find('>', i);
    if (text[i] != '<' || close == std::string_view::npos) {
      // Text after the tags (a joined unit "+..."): kept in the last tag's place as it came.
      r.tags.emplace_back(text.substr(i));
      break;
    }
    r.tags.emplace_back(text.substr(i + 1, close - i - 1));
    i = close + 1;
  }
  return r;
}

std::string FormatReading(const Reading& reading) {
  std::string out = reading.lemma;
  for (const auto& tag : reading.tags) out += "<" + tag + ">";
  return out;
}

std::string Escape(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // Each character of this set gets a backslash before it, so "a/b" becomes "a\/b".
    if (std::strchr("\\^$/@<>[]{}", c) != nullptr) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

std::string Unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash that ends the text has nothing to escape and is kept as it is.
    if (text[i] == '\\' && i + 1 < text.size()) ++i;
    out.push_back(text[i]);
  }
  return out;
}

std::string BestReadings(std::string_view stream, bool surface_tags) {
  std::string out;
  for (const auto& token : Tokenize(stream)) {
    if (!token.unit) {
      out += token.text;
      continue;
    }
    auto parts = SplitReadings(token.text);
    std::vector<std::pair<double, std::string>> readings;
    double best = std::numeric_limits<double>::infinity();
    // The loop starts at 1 because parts[0] is the surface form and not a reading.
    for (std::size_t k = 1; k < parts.size(); ++k) {
      Reading r = ParseReading(parts[k]);
      double weight = 0;
      for (auto it = r.tags.begin(); it != r.tags.end();) {
        // A tag such as "W:1.5" gives that weight and is removed. A reading with no weight tag
        // weighs 0, and when there are several weight tags the last one counts.
        if (it->rfind("W:", 0) == 0) {
          weight = std::strtod(it->c_str() + 2, nullptr);
          it = r.tags.erase(it);
        } else {
          ++it;
        }
      }
      best = std::min(best, weight);
      readings.emplace_back(weight, FormatReading(r));
    }
    out += "^" + parts[0];
    for (auto& [weight, text] : readings) {
      // Ties are all kept: readings weighing 1, 1 and 2 keep the first two, in their order.
      if (weight > best) continue;
      // The surface tag is added only when the surface form has no '<' or '>', which the tag's own
      // brackets could not hold.
      if (surface_tags && parts[0].find_first_of("<>") == std::string::npos) {
        std::size_t at = 0;  // before an unescaped '#' (the invariable part of a multiword)
        while (at < text.size() && text[at] != '#') at += text[at] == '\\' ? 2 : 1;
        text.insert(std::min(at, text.size()), "<sf:" + parts[0] + ">");
      }
      out += "/" + text;
    }
    out += "$";
  }
  return out;
}

int RunStage(const std::vector<std::string>& args,
             const std::function<std::string(std::string_view)>& process) {
  bool null_flush = false;
  // "-z" turns on null-flush wherever it stands among the arguments.
  for (const std::string& arg : args) null_flush = null_flush || arg == "-z";
  UseBinaryStandardStreams();
  std::string pending;
  char buffer[65536];
  for (;;) {
    const long n = ReadStandardInput(buffer, sizeof buffer);
    if (n < 0) return 1;
    if (n == 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    // Without -z, input only accumulates until its end.
    if (!null_flush) continue;
    std::size_t nul;
    // Each NUL-ended block is answered as soon as its NUL arrives, so a block is never held back
    // waiting for more input. Several blocks in one read are answered in order.
    while ((nul = pending.find('\0')) != std::string::npos) {
      std::string answer = process(std::string_view(pending).substr(0, nul));
      answer.push_back('\0');
      pending.erase(0, nul + 1);
      if (!WriteStandardOutput(answer.data(), answer.size())) return 1;
    }
  }
  // Bytes after the last NUL, or the whole input without -z, are processed once. Empty input
  // writes nothing.
  if (!pending.empty()) {
    const std::string answer = process(pending);
    if (!WriteStandardOutput(answer.data(), answer.size())) return 1;
  }
  return 0;
}

}  // namespace tolmaro::ruseng
