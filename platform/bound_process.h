#pragma once
// A program started to live no longer than this one: the local translation service that the
// offline program starts beside itself on Windows.
#include <memory>
#include <vector>

#include "platform/text.h"

namespace tolmaro::platform {

// The local translation service's program, beside the offline program.
#ifdef _WIN32
inline constexpr const char* kLocalServiceProgram = "tolmaro-local-service.exe";
#else
inline constexpr const char* kLocalServiceProgram = "tolmaro-local-service";
#endif

// A started program. Releasing the object ends it (if it still runs).
class BoundProcess {
 public:
  virtual ~BoundProcess() = default;
  // False once the program has ended.
  virtual bool Running() = 0;
  // Its exit code once it has ended; -1 while it runs.
  virtual long ExitCode() = 0;
};

class BoundProcessStarter {
 public:
  virtual ~BoundProcessStarter() = default;
  // Starts `program` (its full path) with `args` (each one argument, never read by a shell) in
  // `working_dir`, without a window and without waiting for it, bound to this program: it ends
  // when this program ends, however this program ends, and inherits no handle of it. Gives
  // null when the program cannot be started, with the system's text in `failure`.
  virtual std::unique_ptr<BoundProcess> Start(const Text& program, const std::vector<Text>& args,
                                              const Text& working_dir, Text& failure) = 0;
};

// The system's starter, or null where the program starts no service of its own: on Windows
// CreateProcess into a Job object that kills what it holds when its handle (kept by this
// program, not inheritable) closes; on Linux the service is the user's (its socket unit, or
// scripts/run.sh), so null.
BoundProcessStarter* SystemBoundProcessStarter();

}  // namespace tolmaro::platform
