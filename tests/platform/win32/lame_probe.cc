// A stand-in for the decoder, built as lame.exe: it writes how it was started (arguments,
// current folder, its own path, the show state asked for) to the file that TOLMARO_PROBE_OUT
// names, written to a side file first and then renamed, so a reader never sees half of it.
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  const char* out = std::getenv("TOLMARO_PROBE_OUT");
  if (out == nullptr) return 2;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  ::GetStartupInfoA(&startup);
  char cwd[MAX_PATH + 1] = {};
  ::GetCurrentDirectoryA(sizeof cwd, cwd);
  char self[MAX_PATH + 1] = {};
  ::GetModuleFileNameA(nullptr, self, sizeof self);
  const std::string side = std::string(out) + ".tmp";
  {
    std::ofstream report(side, std::ios::binary);
    for (int i = 1; i < argc; ++i) report << "arg=" << argv[i] << "\n";
    report << "cwd=" << cwd << "\n";
    report << "self=" << self << "\n";
    report << "show="
           << ((startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? int{startup.wShowWindow} : -1)
           << "\n";
  }
  return ::MoveFileExA(side.c_str(), out, MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
