// Starting the decoder on POSIX: posix_spawn (no shell) with the standard streams on /dev/null,
// in its own session, in the given folder; a detached thread waits for it so that it is reaped.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/launcher.h"
#include "platform/module.h"

extern char** environ;

namespace tolmaro::platform {
namespace {

bool IsExecutableFile(const Text& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The full path of `program`: as given when it names a path, else from the executable's folder,
// else from the absolute folders of PATH (empty or relative entries are skipped, so the current
// directory is never searched by accident). Empty when it is nowhere.
Text Locate(const Text& program) {
  if (program.empty()) return Text();
  if (program.find('/') != Text::npos) return IsExecutableFile(program) ? program : Text();
  const Text own_folder = FolderOf(ModuleFileName());
  if (!own_folder.empty()) {
    const Text candidate = own_folder + (own_folder.back() == '/' ? "" : "/") + program;
    if (IsExecutableFile(candidate)) return candidate;
  }
  const char* path_env = std::getenv("PATH");
  const Text path_list = path_env != nullptr ? path_env : "/usr/local/bin:/usr/bin:/bin";
  std::size_t i = 0;
  while (i <= path_list.size()) {
    const auto colon = path_list.find(':', i);
    const auto end = colon == Text::npos ? path_list.size() : colon;
    const Text dir = path_list.substr(i, end - i);
    if (!dir.empty() && dir[0] == '/') {
      const Text candidate = dir + (dir.back() == '/' ? "" : "/") + program;
      if (IsExecutableFile(candidate)) return candidate;
    }
    if (colon == Text::npos) break;
    i = colon + 1;
  }
  return Text();
}

class FileActions {
 public:
  FileActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
  ~FileActions() {
    if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
  }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  bool ok() const { return ok_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};

class SpawnAttr {
 public:
  SpawnAttr() { ok_ = ::posix_spawnattr_init(&attr_) == 0; }
  ~SpawnAttr() {
    if (ok_) ::posix_spawnattr_destroy(&attr_);
  }
  SpawnAttr(const SpawnAttr&) = delete;
  SpawnAttr& operator=(const SpawnAttr&) = delete;
  bool ok() const { return ok_; }
  posix_spawnattr_t* get() { return &attr_; }

 private:
  posix_spawnattr_t attr_{};
  bool ok_ = false;
};

class PosixLauncher final : public ProcessLauncher {
 public:
  void StartHidden(const Text& program, const std::vector<Text>& args,
                   const Text& working_dir) override {
    try {
      ReapLeftovers();
      const Text path = Locate(program);
      if (path.empty()) return;  // a missing program is silent

      FileActions actions;
      SpawnAttr attr;
      if (!actions.ok() || !attr.ok()) return;
      if (::posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0) != 0 ||
          ::posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0) != 0 ||
          ::posix_spawn_file_actions_addopen(actions.get(), 2, "/dev/null", O_WRONLY, 0) != 0) {
        return;
      }
      if (!working_dir.empty() &&
          ::posix_spawn_file_actions_addchdir_np(actions.get(), working_dir.c_str()) != 0) {
        return;
      }
      // Its own session (no terminal of ours), default signal handling, nothing blocked.
      sigset_t none;
      sigset_t defaults;
      sigemptyset(&none);
      sigemptyset(&defaults);
      sigaddset(&defaults, SIGPIPE);
      sigaddset(&defaults, SIGINT);
      sigaddset(&defaults, SIGTERM);
      sigaddset(&defaults, SIGHUP);
      ::posix_spawnattr_setsigmask(attr.get(), &none);
      ::posix_spawnattr_setsigdefault(attr.get(), &defaults);
      ::posix_spawnattr_setflags(
          attr.get(), POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

      std::vector<Text> owned;
      owned.reserve(args.size() + 1);
      owned.push_back(program);
      owned.insert(owned.end(), args.begin(), args.end());
      std::vector<char*> argv;
      argv.reserve(owned.size() + 1);
      for (auto& a : owned) argv.push_back(a.data());
      argv.push_back(nullptr);

      pid_t pid = 0;
      if (::posix_spawn(&pid, path.c_str(), actions.get(), attr.get(), argv.data(), environ) != 0) {
        return;
      }
      Reap(pid);
    } catch (...) {
      // Out of memory while preparing the start: the decoder is not started, silently.
    }
  }

 private:
  // A detached thread waits for the child. Should no thread be available, the pid is kept and
  // reaped without blocking at the next start.
  void Reap(pid_t pid) {
    try {
      std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
      }).detach();
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      leftovers_.push_back(pid);
    }
  }

  void ReapLeftovers() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<pid_t> still;
    for (const pid_t pid : leftovers_) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == 0) still.push_back(pid);
    }
    leftovers_.swap(still);
  }

  std::mutex mutex_;
  std::vector<pid_t> leftovers_;
};

}  // namespace

ProcessLauncher& SystemLauncher() {
  static PosixLauncher launcher;
  return launcher;
}

}  // namespace tolmaro::platform
