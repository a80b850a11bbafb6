#pragma once
// Starting a helper program hidden, without waiting for it: the MP3 decoder of the speech file.
#include <vector>

#include "platform/text.h"

namespace tolmaro::platform {

// The decoder program, started without a path.
#ifdef _WIN32
inline constexpr const char* kDecoderProgram = "lame.exe";
#else
inline constexpr const char* kDecoderProgram = "lame";
#endif

class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  // Starts `program` with `args` (each one argument, never read by a shell) in `working_dir`,
  // hidden and without waiting for it. Never throws: a program that cannot be started is
  // silently not started.
  virtual void StartHidden(const Text& program, const std::vector<Text>& args,
                           const Text& working_dir) = 0;
};

// The system's launcher. On POSIX: a program named without a path is looked for first in the
// folder of the running executable, then on PATH; its standard input and output go to
// /dev/null, and a thread of ours reaps it when it ends, so it never lingers as a zombie.
ProcessLauncher& SystemLauncher();

}  // namespace tolmaro::platform
