// Starting the decoder on Windows: ShellExecuteA, verb "open", hidden, not waited for.
#include <windows.h>
// After <windows.h>.
#include <shellapi.h>

#include "platform/command_line.h"
#include "platform/launcher.h"

namespace tolmaro::platform {
namespace {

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
