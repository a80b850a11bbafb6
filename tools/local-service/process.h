#pragma once
// The service's outside programs: a chain of stage programs joined by pipes (one direction's
// engine pipeline) that a request is written to and its answer read from, bounded by a
// deadline; and one tool run to its end within a time limit (speech). The programs are started
// without a shell, from argument vectors. POSIX: process_posix.cc (posix_spawn, pipes, poll);
// Windows: process_win32.cc (CreateProcessW in a Job object, overlapped named pipes).
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tolmaro::localservice {

using Command = std::vector<std::string>;  // a program and its arguments (UTF-8)

struct StageOptions {
  // Added to the programs' environment, each "NAME=value" (replacing a variable of that name).
  std::vector<std::string> environment;
  // The programs' working folder (UTF-8); empty: the service's own.
  std::string working_dir;
};

// A running chain of stages: the first reads what Exchange writes, each next one reads the
// output of the one before, Exchange reads the last one's output; standard error goes nowhere.
// Destroying it kills every stage and reaps it.
class StageChain {
 public:
  enum class Result { kDone, kFailed, kTimedOut };

  // Starts the stages. A program named without a folder is looked up in PATH (POSIX) or taken
  // as given (Windows: the caller names it with its folder). Null when a stage cannot be
  // started; `error` (when given) then names its program and why.
  static std::unique_ptr<StageChain> Start(const std::vector<Command>& stages,
                                           const StageOptions& options, std::string* error);

  virtual ~StageChain() = default;

  // Writes `request` to the first stage and, at the same time (a long text may fill the pipes
  // both ways), reads the last stage's output into `answer` up to and with the first `end`
  // byte. kFailed: a stage ended or closed its end (or the answer grew past kMaxAnswer);
  // kTimedOut: the deadline passed. `all_written` tells whether the whole request went out.
  virtual Result Exchange(std::string_view request, char end,
                          std::chrono::steady_clock::time_point deadline, std::string& answer,
                          bool& all_written) = 0;

  // Whether every stage still runs.
  virtual bool Alive() = 0;

  // The process ids of the stages, in order.
  virtual std::vector<pid_t> Ids() const = 0;

  static constexpr std::size_t kMaxAnswer = 8 * 1024 * 1024;

 protected:
  // False, with `error` (when given) saying so, when a stage names no program.
  static bool EveryStageNamesAProgram(const std::vector<Command>& stages, std::string* error) {
    for (const auto& stage : stages) {
      if (stage.empty()) {
        if (error != nullptr) *error = "an empty stage";
        return false;
      }
    }
    return true;
  }
};

// Runs one program (no shell), its standard input, output and error at the null device, and
// waits at most `limit` (then kills it); true when it ended with status 0.
bool RunTool(const Command& args, std::chrono::milliseconds limit,
             const StageOptions& options = {});

// A new folder that only this user can read, for one tool run's files (UTF-8 path); empty when
// none could be made.
std::string MakePrivateFolder();

// The folder of the running program (UTF-8); empty when it cannot be told.
std::string ProgramFolder();

// A form of an existing path that an older program can take through its narrow (code page)
// arguments and environment: on Windows its short (8.3) form when it has one; elsewhere, and
// otherwise, the path itself.
std::string NarrowSafePath(const std::string& utf8_path);

// A UTF-8 path as the system's path type (wide on Windows).
inline std::filesystem::path PathFromUtf8(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// A path in UTF-8.
inline std::string PathToUtf8(const std::filesystem::path& path) {
  const std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}

// The program's arguments in UTF-8 (on Windows read again from the wide command line, so that a
// folder name outside the system's narrow code page arrives whole).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Stopping the program: HoldStopRequests() before any thread starts, then WaitForStop() until
// SIGTERM or SIGINT comes (on Windows Ctrl+C, Ctrl+Break, or the console or session closing);
// it returns the name of what came. POSIX: the two signals are held on every thread and taken
// by sigwait, and SIGPIPE is ignored.
void HoldStopRequests();
std::string WaitForStop();

// While one lives, the threads this thread starts begin with every signal blocked (POSIX:
// signals are for the program's main thread); nothing on Windows.
class SignalsHeldForNewThreads {
 public:
  SignalsHeldForNewThreads();
  ~SignalsHeldForNewThreads();
  SignalsHeldForNewThreads(const SignalsHeldForNewThreads&) = delete;
  SignalsHeldForNewThreads& operator=(const SignalsHeldForNewThreads&) = delete;

 private:
  alignas(16) unsigned char saved_[256];
};

}  // namespace tolmaro::localservice
