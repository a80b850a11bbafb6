// Starting the decoder on Windows: ShellExecuteA, verb "open", hidden, not waited for.
#include <windows.h>
// After <windows.h>.
#include <shellapi.h>

#include "platform/launcher.h"

namespace tolmaro::platform {
namespace {

// One argument as the program's command-line parser reads it back: unchanged when it holds no
// blank, tab or quotation mark ("--decode", "1.mp3"), otherwise quoted with its quotation marks
// and the backslashes before them escaped.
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

class ShellLauncher final : public ProcessLauncher {
 public:
  void StartHidden(const Text& program, const std::vector<Text>& args,
                   const Text& working_dir) override {
    try {
      Text parameters;
      for (const auto& arg : args) {
        if (!parameters.empty()) parameters.push_back(' ');
        parameters += CommandLineArgument(arg);
      }
      // The result is not looked at: a decoder that cannot start is silent.
      ::ShellExecuteA(nullptr, "open", program.c_str(),
                      parameters.empty() ? nullptr : parameters.c_str(),
                      working_dir.empty() ? nullptr : working_dir.c_str(), SW_HIDE);
    } catch (...) {
    }
  }
};

}  // namespace

ProcessLauncher& SystemLauncher() {
  static ShellLauncher launcher;
  return launcher;
}

}  // namespace tolmaro::platform
