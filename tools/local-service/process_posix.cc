// The service's outside programs on POSIX: posix_spawn, pipes, poll, SIGKILL and waitpid.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "tools/local-service/process.h"

// POSIX declares environ in no header, so it is declared here for Environment.
extern char** environ;

namespace tolmaro::localservice {
namespace {

using Clock = std::chrono::steady_clock;

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// write() with SIGPIPE held back on this thread: a pipeline that died gives EPIPE here, and the
// signal it raised is taken off again, so the process is not ended by it.
ssize_t WriteNoSigpipe(int fd, const char* data, std::size_t size) {
  sigset_t pipe_only, old;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  sigset_t pending;
  sigemptyset(&pending);
  ::sigpending(&pending);
  // A SIGPIPE that was already pending before the write belongs to something else and is left
  // alone.
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  ::pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
  const ssize_t n = ::write(fd, data, size);
  // The failed write raised SIGPIPE, which stays pending while blocked; taking it with a
  // zero-timeout sigtimedwait keeps it from arriving once the old mask is restored. errno is saved
  // because that call may change it.
  if (n < 0 && errno == EPIPE && !was_pending) {
    const int saved = errno;
    const timespec zero{0, 0};
    ::sigtimedwait(&pipe_only, nullptr, &zero);
    errno = saved;
  }
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return n;
}

// The spawn attributes every program starts with: no signal blocked and SIGPIPE at its
// default, whatever this process does with them.
void InitSpawnAttributes(posix_spawnattr_t& attr) {
  // A spawned program would otherwise inherit the blocked SIGTERM and SIGINT and the ignored
  // SIGPIPE set by HoldStopRequests; the empty mask and SIGPIPE back at its default undo both.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  ::posix_spawnattr_setsigmask(&attr, &none);
  ::posix_spawnattr_setsigdefault(&attr, &defaults);
  ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

// The environment the programs get: this process's with `extra` put in.
class Environment {
 public:
  // With no extra variables the pointer list stays empty, and get() hands back environ itself.
  explicit Environment(const std::vector<std::string>& extra) {
    if (extra.empty()) return;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      bool replaced = false;
      for (const auto& x : extra) {
        const auto eq = x.find('=');
        // An inherited entry is dropped when its name and '=' match the start of an extra entry,
        // so PATH=x replaces PATH but not PATHEXT.
        if (entry.compare(0, eq + 1, x, 0, eq + 1) == 0) replaced = true;
      }
      if (!replaced) owned_.push_back(entry);
    }
    for (const auto& x : extra) owned_.push_back(x);
    // Pointers are taken only once owned_ is complete, since a push_back that reallocates could
    // move the strings' characters.
    for (auto& s : owned_) pointers_.push_back(s.data());
    pointers_.push_back(nullptr);
  }
  char** get() { return pointers_.empty() ? environ : pointers_.data(); }

 private:
  std::vector<std::string> owned_;
  std::vector<char*> pointers_;
};

void AddWorkingDir(posix_spawn_file_actions_t& actions, const std::string& dir) {
  if (!dir.empty()) ::posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
}

class PosixChain final : public StageChain {
 public:
  ~PosixChain() override { Stop(); }

  bool Start(const std::vector<Command>& stages, const StageOptions& options, std::string* error) {
    posix_spawnattr_t attr;
    if (::posix_spawnattr_init(&attr) != 0) return false;
    InitSpawnAttributes(attr);
    Environment environment(options.environment);

    // Every pipe is close-on-exec; the dup2 file actions give each child its own copies on
    // descriptors 0 and 1, so no stage holds stray pipe ends that would keep another stage's input
    // open.
    int first[2];
    if (::pipe2(first, O_CLOEXEC) != 0) {
      ::posix_spawnattr_destroy(&attr);
      return false;
    }
    in_ = first[1];
    int stage_in = first[0];
    bool ok = true;
    // For two stages there are three pipes: the service writes the first, stage 0 reads it and
    // writes the second, stage 1 reads that and writes the third, which the service reads.
    for (std::size_t k = 0; k < stages.size() && ok; ++k) {
      int next[2];
      if (::pipe2(next, O_CLOEXEC) != 0) {
        ok = false;
        break;
      }
      posix_spawn_file_actions_t actions;
      ::posix_spawn_file_actions_init(&actions);
      ::posix_spawn_file_actions_adddup2(&actions, stage_in, 0);
      ::posix_spawn_file_actions_adddup2(&actions, next[1], 1);
      ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
      AddWorkingDir(actions, options.working_dir);
      std::vector<std::string> owned = stages[k];
      std::vector<char*> argv;
      for (auto& a : owned) argv.push_back(a.data());
      argv.push_back(nullptr);
      pid_t pid = -1;
      const int rc = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environment.get());
      if (rc != 0) {
        ok = false;
        if (error != nullptr) *error = "cannot start " + stages[k][0] + ": " + std::strerror(rc);
      }
      ::posix_spawn_file_actions_destroy(&actions);
      if (ok) pids_.push_back(pid);
      ::close(stage_in);
      ::close(next[1]);
      // The service keeps only the read end of the new pipe; its copies of the old read end and
      // the new write end were closed above, so out_ sees end of file once the last stage exits.
      stage_in = next[0];
    }
    // out_ is set even after a failure, so that the destructor closes it along with in_.
    out_ = stage_in;
    ::posix_spawnattr_destroy(&attr);
    // On success both service ends become non-blocking, so a write or read inside Exchange takes
    // only what poll reported ready and never waits.
    if (!ok) return false;
    ::fcntl(in_, F_SETFL, ::fcntl(in_, F_GETFL) | O_NONBLOCK);
    ::fcntl(out_, F_SETFL, ::fcntl(out_, F_GETFL) | O_NONBLOCK);
    return true;
  }

  Result Exchange(std::string_view request, char end, Clock::time_point deadline,
                  std::string& answer, bool& all_written) override {
    // answer is appended to, not cleared, and bytes after the end byte in the last read stay in
    // it; an empty request counts as fully written at once.
    std::size_t sent = 0;
    all_written = request.empty();
    char buffer[16384];
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return Result::kTimedOut;
      // Once the request is all sent, the write slot gets fd -1, which poll skips, so only the
      // answer is waited for.
      pollfd fds[2] = {{out_, POLLIN, 0}, {sent < request.size() ? in_ : -1, POLLOUT, 0}};
      const int r = ::poll(fds, 2, static_cast<int>(left.count()));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return Result::kFailed;
      if (r == 0) continue;  // the deadline check above ends it
      if (fds[1].revents & (POLLERR | POLLHUP)) return Result::kFailed;
      if (fds[1].revents & POLLOUT) {
        const ssize_t n = WriteNoSigpipe(in_, request.data() + sent, request.size() - sent);
        if (n < 0 && errno != EAGAIN && errno != EINTR) return Result::kFailed;
        if (n > 0) sent += static_cast<std::size_t>(n);
        all_written = sent == request.size();
      }
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        const ssize_t n = ::read(out_, buffer, sizeof buffer);
        if (n == 0) return Result::kFailed;  // the pipeline ended
        if (n < 0 && errno != EAGAIN && errno != EINTR) return Result::kFailed;
        if (n > 0) {
          const std::size_t before = answer.size();
          answer.append(buffer, static_cast<std::size_t>(n));
          // The search covers only the new bytes, so bytes the caller already had in answer do not
          // end the exchange.
          if (answer.find(end, before) != std::string::npos) return Result::kDone;
          if (answer.size() > kMaxAnswer) return Result::kFailed;
        }
      }
    }
  }

  bool Alive() override {
    bool alive = true;
    for (pid_t& pid : pids_) {
      if (pid <= 0) {
        alive = false;
        continue;
      }
      int status = 0;
      // A stage that ended is reaped here and marked -1, so Stop neither kills nor waits for a
      // process id that may have been reused.
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        alive = false;
      }
    }
    return alive;
  }

  std::vector<pid_t> Ids() const override {
    std::vector<pid_t> ids;
    for (const pid_t pid : pids_) {
      if (pid > 0) ids.push_back(pid);
    }
    return ids;
  }

 private:
  // Kills every stage and reaps it.
  void Stop() {
    // The pipes close first; then each remaining stage gets SIGKILL and a blocking waitpid,
    // retried on EINTR, so no stage is left a zombie.
    CloseFd(in_);
    CloseFd(out_);
    for (const pid_t pid : pids_) {
      if (pid <= 0) continue;
      ::kill(pid, SIGKILL);
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
    pids_.clear();
  }

  std::vector<pid_t> pids_;
  int in_ = -1;
  int out_ = -1;
};

}  // namespace

std::unique_ptr<StageChain> StageChain::Start(const std::vector<Command>& stages,
                                              const StageOptions& options, std::string* error) {
  if (!EveryStageNamesAProgram(stages, error)) return nullptr;
  auto chain = std::make_unique<PosixChain>();
  if (!chain->Start(stages, options, error)) return nullptr;  // its destructor reaps the rest
  return chain;
}

bool RunTool(const Command& args, std::chrono::milliseconds limit, const StageOptions& options) {
  if (args.empty()) return false;
  std::vector<std::string> owned = args;
  std::vector<char*> argv;
  for (auto& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  // All three standard streams of the tool point at /dev/null, so it can neither block on input
  // nor write into the service's own output.
  posix_spawn_file_actions_t actions;
  if (::posix_spawn_file_actions_init(&actions) != 0) return false;
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  AddWorkingDir(actions, options.working_dir);
  posix_spawnattr_t attr;
  ::posix_spawnattr_init(&attr);
  InitSpawnAttributes(attr);
  Environment environment(options.environment);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environment.get());
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attr);
  if (rc != 0) return false;
  const auto deadline = Clock::now() + limit;
  int status = 0;
  // waitpid with WNOHANG returns 0 while the tool runs; it is polled every 5 ms until the tool
  // ends or the deadline passes.
  for (;;) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) return false;
    // Past the limit the tool is killed and reaped, and the run counts as failed.
    if (Clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string MakePrivateFolder() {
  // mkdtemp fills in the XXXXXX in place, so the template must be a writable array; the folder it
  // makes has mode 0700.
  char dir_template[] = "/tmp/tolmaro-local-service-XXXXXX";
  const char* dir = ::mkdtemp(dir_template);
  return dir == nullptr ? std::string() : std::string(dir);
}

std::string ProgramFolder() {
  char buffer[PATH_MAX + 1];
  // readlink adds no terminating NUL, so the string is built from its returned length.
  const ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
  if (n <= 0) return std::string();
  const std::string exe(buffer, static_cast<std::size_t>(n));
  // Everything before the last slash: /opt/app/bin/service gives /opt/app/bin.
  return exe.substr(0, exe.rfind('/'));
}

std::string NarrowSafePath(const std::string& utf8_path) {
  return utf8_path;
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

namespace {
sigset_t StopSignals() {
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  return stop_signals;
}
}  // namespace

void HoldStopRequests() {
  // Every other thread of the process inherits the blocked mask, so they are blocked before any
  // of them starts.
  const sigset_t stop_signals = StopSignals();
  ::pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
}

std::string WaitForStop() {
  const sigset_t stop_signals = StopSignals();
  int signal_number = 0;
  // sigwait returns an error number on failure, so the wait is retried; it relies on
  // HoldStopRequests having blocked both signals first.
  while (::sigwait(&stop_signals, &signal_number) != 0) {
  }
  return signal_number == SIGTERM ? "SIGTERM" : "SIGINT";
}

// pthread_sigmask acts on this thread only: threads it starts inherit the all-blocked mask, and
// the old mask is kept in saved_ for the destructor, which must therefore run on the same thread.
SignalsHeldForNewThreads::SignalsHeldForNewThreads() {
  static_assert(sizeof(sigset_t) <= sizeof saved_);
  sigset_t all;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, reinterpret_cast<sigset_t*>(saved_));
}

SignalsHeldForNewThreads::~SignalsHeldForNewThreads() {
  ::pthread_sigmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(saved_), nullptr);
}

}  // namespace tolmaro::localservice
