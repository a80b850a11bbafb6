#pragma once
// A PulseAudio daemon of the caller's own with a null sink, and a recorder of that sink's
// monitor: what a player sends to the sound server, heard back. The daemon keeps everything
// (socket, HOME, runtime files, log) in a scratch folder, never the user's, and is pointed to
// through PULSE_SERVER while it lives. For tests and benchmarks on Linux; link libpulse-simple.
#include <fcntl.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tolmaro::test {

// The full path of `program` on PATH; "" when it is not there.
inline std::string FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string list = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t i = 0;
  while (i <= list.size()) {
    const auto colon = list.find(':', i);
    const auto end = colon == std::string::npos ? list.size() : colon;
    const std::string dir = list.substr(i, end - i);
    if (!dir.empty()) {
      const std::string candidate = dir + "/" + program;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (colon == std::string::npos) break;
    i = colon + 1;
  }
  return std::string();
}

// Sets an environment variable for its lifetime, then puts back what was there.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

class PrivatePulse {
 public:
  static constexpr const char* kSink = "tolmaro_null";

  // Starts the daemon and waits (at most 15 s) until it takes connections; Error() tells why
  // it did not.
  PrivatePulse() {
    const std::string program = FindOnPath("pulseaudio");
    if (program.empty()) {
      error_ = "pulseaudio is not installed (scripts/setup-deps.sh installs it)";
      return;
    }
    char pattern[] = "/tmp/tolmaro-pulse-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
      error_ = "no scratch folder";
      return;
    }
    dir_ = pattern;
    std::filesystem::create_directories(dir_ + "/home");
    std::filesystem::create_directories(dir_ + "/runtime");
    const std::string socket = dir_ + "/native";
    std::vector<std::string> args = {
        program,
        "-n",
        "--daemonize=no",
        "--exit-idle-time=-1",
        "--realtime=no",
        "--high-priority=no",
        "--use-pid-file=no",
        "--log-target=file:" + dir_ + "/log",
        std::string("--load=module-null-sink sink_name=") + kSink,
        "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket};
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      bool own = false;
      for (const char* name :
           {"HOME=", "XDG_RUNTIME_DIR=", "PULSE_RUNTIME_PATH=", "PULSE_SERVER="}) {
        own = own || entry.rfind(name, 0) == 0;
      }
      if (!own) env.push_back(entry);
    }
    env.push_back("HOME=" + dir_ + "/home");
    env.push_back("XDG_RUNTIME_DIR=" + dir_ + "/runtime");
    env.push_back("PULSE_RUNTIME_PATH=" + dir_ + "/runtime");
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned =
        ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      pid_ = -1;
      error_ = "pulseaudio did not start";
      return;
    }
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!Connectable(socket)) {
      if (std::chrono::steady_clock::now() > limit || ::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        error_ = "pulseaudio did not take connections on " + socket;
        Stop();
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    server_ = "unix:" + socket;
    env_.emplace("PULSE_SERVER", server_);
  }

  ~PrivatePulse() { Stop(); }
  PrivatePulse(const PrivatePulse&) = delete;
  PrivatePulse& operator=(const PrivatePulse&) = delete;

  bool Started() const { return !server_.empty(); }
  const std::string& Error() const { return error_; }
  const std::string& Server() const { return server_; }
  std::string Monitor() const { return std::string(kSink) + ".monitor"; }

  // Whether a Unix socket at `path` takes a connection.
  static bool Connectable(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
  }

 private:
  void Stop() {
    env_.reset();
    server_.clear();
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (!dir_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(dir_, ignored);
      dir_.clear();
    }
  }

  pid_t pid_ = -1;
  std::string dir_, server_, error_;
  std::optional<ScopedEnv> env_;
};

// Records a source (the null sink's monitor) in a thread of its own, in fragments of a few
// milliseconds, and notes when sound above a threshold arrives.
class MonitorRecorder {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr unsigned kRate = 48000;
  static constexpr unsigned kFragmentSamples = kRate / 500;  // 2 ms

  // `threshold`: the magnitude (of 32767) from which a sample counts as sound.
  explicit MonitorRecorder(const std::string& source, int threshold = 1000)
      : threshold_(threshold) {
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_S16NE;
    spec.rate = kRate;
    spec.channels = 1;
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.fragsize = kFragmentSamples * 2;
    attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
    int error = 0;
    simple_ = pa_simple_new(nullptr, "tolmaro-recorder", PA_STREAM_RECORD, source.c_str(),
                            "monitor", &spec, nullptr, &attr, &error);
    if (simple_ == nullptr) {
      error_ = pa_strerror(error);
      return;
    }
    thread_ = std::thread([this] { Record(); });
    // The null sink takes up this recording's small latency only at its next wake-up, which
    // may be as far away as its longest latency (2 s): until then a new stream waits for it,
    // and what it plays meanwhile is cut short. Recording starts once that has passed.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  }
  ~MonitorRecorder() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    if (simple_ != nullptr) pa_simple_free(simple_);
  }
  MonitorRecorder(const MonitorRecorder&) = delete;
  MonitorRecorder& operator=(const MonitorRecorder&) = delete;

  bool Recording() const { return simple_ != nullptr; }
  const std::string& Error() const { return error_; }

  // From now on: forget sound heard before.
  void Arm() {
    std::lock_guard<std::mutex> lock(mutex_);
    first_sound_.reset();
    armed_at_ = Clock::now();
  }
  // Waits (at most `limit`) for sound since Arm(); when it came, the moment its first sample
  // reached the monitor.
  std::optional<Clock::time_point> WaitForSound(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return first_sound_.has_value(); });
    return first_sound_;
  }
  // Whether nothing above the threshold was heard for `span` from now.
  bool SilentFor(std::chrono::milliseconds span) {
    Arm();
    return !WaitForSound(span).has_value();
  }

 private:
  void Record() {
    std::vector<std::int16_t> fragment(kFragmentSamples);
    while (!stop_.load()) {
      int error = 0;
      if (pa_simple_read(simple_, fragment.data(), fragment.size() * 2, &error) < 0) break;
      const auto arrived = Clock::now();
      for (std::size_t i = 0; i < fragment.size(); ++i) {
        if (std::abs(static_cast<int>(fragment[i])) <= threshold_) continue;
        // The sample came that many samples before the end of its fragment.
        const auto at =
            arrived - std::chrono::microseconds((fragment.size() - i) * 1000000ull / kRate);
        std::lock_guard<std::mutex> lock(mutex_);
        if (!first_sound_ && arrived > armed_at_) {
          first_sound_ = std::max(at, armed_at_);
          changed_.notify_all();
        }
        break;
      }
    }
  }

  const int threshold_;
  pa_simple* simple_ = nullptr;
  std::string error_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  Clock::time_point armed_at_ = Clock::now();
  std::optional<Clock::time_point> first_sound_;
};

}  // namespace tolmaro::test
