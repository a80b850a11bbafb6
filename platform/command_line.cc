/*
 * Builds Windows command lines from an argument vector, quoting each argument so that the C
 * run-time's parsing gives back the same strings.
 */
#include "platform/command_line.h"

namespace tolmaro::platform {

Text CommandLineArgument(const Text& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == Text::npos) return arg;
  Text out = "\"";
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // Backslashes before a quote are doubled, plus one to escape the quote: a\"b gives "a\\\"b".
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, '\\');
  out.push_back('"');
  return out;
}

Text CommandLine(const Text& program, const std::vector<Text>& args) {
  Text line = CommandLineArgument(program);
  for (const Text& arg : args) line += " " + CommandLineArgument(arg);
  return line;
}

}  // namespace tolmaro::platform
