// Apertium pipelines: mode files read without a shell, warm pipelines in null-flush mode.
#include "tools/local-service/apertium.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "translate/languages/languages.h"

extern char** environ;

namespace tolmaro::localservice {
namespace {

using Clock = std::chrono::steady_clock;

// The program's language codes and the engine's names for them: the program's one table.
using languages::kLanguages;

// The names a mode may use for a program code: the code itself, then the engine's names.
std::vector<std::string> EngineNames(std::string_view code) {
  std::vector<std::string> names;
  if (code.empty()) return names;
  names.emplace_back(code);
  for (const auto& language : kLanguages) {
    if (code != language.code) continue;
    for (const char* name : language.engine) {
      if (name != nullptr) names.emplace_back(name);
    }
  }
  return names;
}

// The engine's programs, which take the null-flush switch.
bool IsEngineProgram(const std::string& program) {
  const auto slash = program.rfind('/');
  const std::string name = slash == std::string::npos ? program : program.substr(slash + 1);
  for (const char* prefix :
       {"lt-", "apertium-", "cg-proc", "lrx-proc", "hfst-proc", "lsx-proc", "rtx-proc"}) {
    if (name.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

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
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  ::pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
  const ssize_t n = ::write(fd, data, size);
  if (n < 0 && errno == EPIPE && !was_pending) {
    const int saved = errno;
    const timespec zero{0, 0};
    ::sigtimedwait(&pipe_only, nullptr, &zero);
    errno = saved;
  }
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return n;
}

constexpr std::size_t kMaxAnswer = 8 * 1024 * 1024;

}  // namespace

// --- Mode files -----------------------------------------------------------------------------

std::optional<std::vector<Command>> ParseModePipeline(std::string_view text,
                                                      const std::string& generation_switch) {
  std::vector<Command> stages(1);
  std::string word;
  bool in_word = false;  // a word has begun (it may be an empty quoted one)
  bool quoted = false;   // the word holds quoted text: "$1" in quotes is no switch slot
  const auto end_word = [&]() -> bool {
    if (!in_word) return true;
    if (!quoted && word == "$1") {
      stages.back().push_back(generation_switch);
    } else if (!quoted && word == "$2") {
      // the tagger's optional switch: none
    } else {
      if (!quoted && word.find('$') != std::string::npos) return false;
      stages.back().push_back(word);
    }
    word.clear();
    in_word = false;
    quoted = false;
    return true;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (!end_word()) return std::nullopt;
    } else if (c == '|') {
      if (!end_word() || stages.back().empty()) return std::nullopt;
      stages.emplace_back();
    } else if (c == '\'') {
      const auto close = text.find('\'', i + 1);
      if (close == std::string_view::npos) return std::nullopt;
      word.append(text.substr(i + 1, close - i - 1));
      in_word = quoted = true;
      i = close;
    } else if (c == '"') {
      const auto close = text.find('"', i + 1);
      if (close == std::string_view::npos) return std::nullopt;
      const auto inside = text.substr(i + 1, close - i - 1);
      if (inside.find_first_of("$`\\") != std::string_view::npos) return std::nullopt;
      word.append(inside);
      in_word = quoted = true;
      i = close;
    } else if (c == '\\') {
      if (i + 1 >= text.size()) return std::nullopt;
      word.push_back(text[++i]);
      in_word = quoted = true;
    } else if (std::strchr(";&<>`(){}*?[]~#!", c) != nullptr && !(c == '#' && in_word)) {
      return std::nullopt;
    } else {
      word.push_back(c);
      in_word = true;
    }
  }
  if (!end_word() || stages.back().empty()) return std::nullopt;
  return stages;
}

void ResolveRelativePaths(std::vector<Command>& stages, const std::string& dir) {
  for (auto& stage : stages) {
    for (auto& word : stage) {
      if (word.rfind("./", 0) == 0 || word.rfind("../", 0) == 0) word = dir + "/" + word;
    }
  }
}

void AddNullFlush(std::vector<Command>& stages) {
  for (auto& stage : stages) {
    if (!stage.empty() && IsEngineProgram(stage[0])) stage.insert(stage.begin() + 1, "-z");
  }
}

// --- The stream format -----------------------------------------------------------------------

std::string ToEngineStream(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + utf8.size() / 8 + 8);
  for (const char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '\0') {
      out.push_back(' ');  // NUL ends a request in null-flush mode
    } else if (std::strchr("\\^$/@<>[]{}", c) != nullptr) {
      out.push_back('\\');
      out.push_back(c);
    } else if (c == '~' || (b < 0x20 && c != '\t')) {
      // Kept aside as a blank of its own: the engine passes it on untouched.
      out.push_back('[');
      out.push_back(c);
      out.push_back(']');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string FromEngineStream(std::string_view stream) {
  std::string out;
  out.reserve(stream.size());
  bool in_blank = false;
  for (std::size_t i = 0; i < stream.size(); ++i) {
    const char c = stream[i];
    if (c == '\\' && i + 1 < stream.size()) {
      out.push_back(stream[++i]);
    } else if (c == '[' && !in_blank) {
      in_blank = true;
    } else if (c == ']' && in_blank) {
      in_blank = false;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string FindMode(const std::set<std::string>& available, std::string_view source,
                     std::string_view target) {
  for (const auto& from : EngineNames(source)) {
    for (const auto& to : EngineNames(target)) {
      const std::string mode = from + "-" + to;
      if (available.count(mode) != 0) return mode;
    }
  }
  return std::string();
}

// --- One warm pipeline -------------------------------------------------------------------------

class Pipeline {
 public:
  Pipeline(std::vector<Command> stages, std::size_t restart_after)
      : stages_(std::move(stages)), restart_after_(restart_after) {}
  ~Pipeline() { Stop(); }
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  Translation Run(std::string_view utf8, Clock::time_point deadline) {
    std::unique_lock<std::timed_mutex> turn(mutex_, std::defer_lock);
    if (!turn.try_lock_until(deadline)) return {Translation::Outcome::kTimedOut, {}};
    for (int attempt = 0;; ++attempt) {
      if (!pids_.empty() && !Alive()) Stop();  // crashed since the last request
      const bool warm = !pids_.empty();
      if (!warm && !Start()) {
        Stop();
        return {Translation::Outcome::kFailed, {}};
      }
      Translation result = Once(utf8, deadline);
      last_used_ = Clock::now();
      if (result.outcome == Translation::Outcome::kDone && restart_after_ != 0 &&
          ++served_ >= restart_after_) {
        Stop();  // served its share: the next request starts it afresh
      }
      // A warm pipeline may have crashed just before this request came: once more on a fresh
      // one. A fresh pipeline that fails is not tried again.
      if (result.outcome != Translation::Outcome::kFailed || !warm || attempt > 0) return result;
    }
  }

  // Stops the pipeline unless a request is running on it; true when it stopped.
  bool StopIfIdle() {
    std::unique_lock<std::timed_mutex> turn(mutex_, std::try_to_lock);
    if (!turn.owns_lock()) return false;
    Stop();
    return true;
  }

  // Stops the pipeline when it runs, no request is on it and none came for `idle`.
  void StopIfIdleFor(std::chrono::milliseconds idle) {
    std::unique_lock<std::timed_mutex> turn(mutex_, std::try_to_lock);
    if (!turn.owns_lock() || pids_.empty() || Clock::now() - last_used_ < idle) return;
    Stop();
  }

  // Safe while a request runs.
  std::vector<pid_t> Pids() {
    std::lock_guard<std::mutex> lock(pids_mutex_);
    std::vector<pid_t> pids;
    for (const pid_t pid : pids_) {
      if (pid > 0) pids.push_back(pid);
    }
    return pids;
  }

 private:
  bool Start() {
    posix_spawnattr_t attr;
    if (::posix_spawnattr_init(&attr) != 0) return false;
    // The children start with no signal blocked and SIGPIPE at its default, whatever this
    // process does with them.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    ::posix_spawnattr_setsigmask(&attr, &none);
    ::posix_spawnattr_setsigdefault(&attr, &defaults);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    int first[2];
    if (::pipe2(first, O_CLOEXEC) != 0) {
      ::posix_spawnattr_destroy(&attr);
      return false;
    }
    in_ = first[1];
    int stage_in = first[0];
    bool ok = true;
    for (std::size_t k = 0; k < stages_.size() && ok; ++k) {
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
      std::vector<std::string> owned = stages_[k];
      std::vector<char*> argv;
      for (auto& a : owned) argv.push_back(a.data());
      argv.push_back(nullptr);
      pid_t pid = -1;
      if (::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ) != 0) ok = false;
      ::posix_spawn_file_actions_destroy(&actions);
      if (ok) {
        std::lock_guard<std::mutex> lock(pids_mutex_);
        pids_.push_back(pid);
      }
      ::close(stage_in);
      ::close(next[1]);
      stage_in = next[0];
    }
    out_ = stage_in;
    ::posix_spawnattr_destroy(&attr);
    if (!ok) return false;
    ::fcntl(in_, F_SETFL, ::fcntl(in_, F_GETFL) | O_NONBLOCK);
    ::fcntl(out_, F_SETFL, ::fcntl(out_, F_GETFL) | O_NONBLOCK);
    return true;
  }

  // One request on the running pipeline; on any failure the pipeline is stopped.
  Translation Once(std::string_view utf8, Clock::time_point deadline) {
    const std::string marker = "[tolmaro-" + std::to_string(++sequence_) + "]";
    // The request: the marker, the text, an empty blank (the engine holds back a word that
    // stands right before the NUL), and the NUL that makes every stage flush.
    std::string request = marker + ToEngineStream(utf8) + "[]";
    request.push_back('\0');
    std::string answer;
    const auto outcome = Exchange(request, deadline, answer);
    if (outcome != Translation::Outcome::kDone) {
      Stop();
      return {outcome, {}};
    }
    const auto at = answer.find(marker);
    if (at == std::string::npos) {
      Stop();  // an answer that is not this request's: the pipeline is out of step
      return {Translation::Outcome::kFailed, {}};
    }
    answer.erase(at, marker.size());
    if (stale_) Stop();
    return {Translation::Outcome::kDone, FromEngineStream(answer)};
  }

  // Kills every stage and reaps it.
  void Stop() {
    stale_ = false;
    served_ = 0;
    CloseFd(in_);
    CloseFd(out_);
    for (const pid_t pid : pids_) {
      if (pid <= 0) continue;
      ::kill(pid, SIGKILL);
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
    std::lock_guard<std::mutex> lock(pids_mutex_);
    pids_.clear();
  }

  // Whether every stage still runs; a stage that ended is reaped.
  bool Alive() {
    bool alive = true;
    for (pid_t& pid : pids_) {
      if (pid <= 0) {
        alive = false;
        continue;
      }
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        std::lock_guard<std::mutex> lock(pids_mutex_);
        pid = -1;
        alive = false;
      }
    }
    return alive;
  }

  // Writes the request and reads up to the first NUL, both at once (a long text may fill the
  // pipes both ways), until the deadline.
  Translation::Outcome Exchange(const std::string& request, Clock::time_point deadline,
                                std::string& answer) {
    std::size_t sent = 0;
    char buffer[16384];
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return Translation::Outcome::kTimedOut;
      pollfd fds[2] = {{out_, POLLIN, 0}, {sent < request.size() ? in_ : -1, POLLOUT, 0}};
      const int r = ::poll(fds, 2, static_cast<int>(left.count()));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return Translation::Outcome::kFailed;
      if (r == 0) continue;  // the deadline check above ends it
      if (fds[1].revents & (POLLERR | POLLHUP)) return Translation::Outcome::kFailed;
      if (fds[1].revents & POLLOUT) {
        const ssize_t n = WriteNoSigpipe(in_, request.data() + sent, request.size() - sent);
        if (n < 0 && errno != EAGAIN && errno != EINTR) return Translation::Outcome::kFailed;
        if (n > 0) sent += static_cast<std::size_t>(n);
      }
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        const ssize_t n = ::read(out_, buffer, sizeof buffer);
        if (n == 0) return Translation::Outcome::kFailed;  // the pipeline ended
        if (n < 0 && errno != EAGAIN && errno != EINTR) return Translation::Outcome::kFailed;
        if (n > 0) {
          const std::size_t before = answer.size();
          answer.append(buffer, static_cast<std::size_t>(n));
          const auto nul = answer.find('\0', before);
          if (nul != std::string::npos) {
            // Bytes behind the NUL belong to no request: the pipeline is out of step. This
            // answer still proves itself by its marker; the pipeline is started afresh.
            const bool extra = nul + 1 != answer.size() || sent != request.size();
            answer.resize(nul);
            if (extra) stale_ = true;
            return Translation::Outcome::kDone;
          }
          if (answer.size() > kMaxAnswer) return Translation::Outcome::kFailed;
        }
      }
    }
  }

 private:
  std::vector<Command> stages_;
  std::vector<pid_t> pids_;  // changed under both locks; read by Pids() under pids_mutex_
  std::mutex pids_mutex_;
  int in_ = -1;
  int out_ = -1;
  std::uint64_t sequence_ = 0;
  bool stale_ = false;
  std::size_t restart_after_ = 0;
  std::size_t served_ = 0;  // requests since the pipeline started
  Clock::time_point last_used_ = Clock::now();
  std::timed_mutex mutex_;
};

// --- The translator ----------------------------------------------------------------------------

ApertiumTranslator::ApertiumTranslator(EngineOptions options) : options_(std::move(options)) {
  std::vector<std::string> folders = options_.own_modes_dirs;
  folders.push_back(options_.modes_dir);
  for (const auto& folder : folders) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) continue;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      const std::string suffix = ".mode";
      if (name.size() > suffix.size() &&
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        const std::string mode = name.substr(0, name.size() - suffix.size());
        if (modes_.insert(mode).second) mode_dirs_[mode] = folder;  // the first folder wins
      }
    }
    ::closedir(dir);
  }
  // The pairs no single direction serves, each with its route (if it has one).
  std::vector<std::string> codes;
  for (const auto& language : kLanguages) codes.emplace_back(language.code);
  for (auto& [pair, route] : PlanRoutes(Installed(), codes, options_.route_policy)) {
    if (route.modes.size() > 1) routed_.emplace(pair, std::move(route));
  }
  for (const auto& [code, mode] : options_.route_policy.prepare) {
    if (modes_.count(mode) != 0) prepare_[code] = mode;
  }
  if (options_.idle_stop.count() > 0) {
    // The thread starts with every signal blocked: signals are for the process's own threads.
    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    idle_thread_ = std::thread([this] { StopIdlePipelines(); });
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
}

ApertiumTranslator::~ApertiumTranslator() {
  {
    std::lock_guard<std::mutex> lock(idle_mutex_);
    ending_ = true;
  }
  idle_wake_.notify_all();
  if (idle_thread_.joinable()) idle_thread_.join();
}

// Looks for idle pipelines a few times per idle period (at most every 30 s).
void ApertiumTranslator::StopIdlePipelines() {
  const auto period = std::clamp<std::chrono::milliseconds>(
      options_.idle_stop / 4, std::chrono::milliseconds(50), std::chrono::seconds(30));
  std::unique_lock<std::mutex> idle_lock(idle_mutex_);
  while (!idle_wake_.wait_for(idle_lock, period, [this] { return ending_; })) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [name, pipeline] : pipelines_) pipeline->StopIfIdleFor(options_.idle_stop);
  }
}

std::vector<std::pair<std::string, std::string>> ApertiumTranslator::Directions() const {
  std::vector<std::pair<std::string, std::string>> directions;
  for (const auto& from : kLanguages) {
    for (const auto& to : kLanguages) {
      if (&from == &to) continue;
      const std::string mode = FindMode(modes_, from.code, to.code);
      if (!mode.empty()) directions.emplace_back(std::string(from.code) + "-" + to.code, mode);
    }
  }
  return directions;
}

std::vector<InstalledDirection> ApertiumTranslator::Installed() const {
  std::vector<InstalledDirection> installed;
  for (const auto& [codes, mode] : Directions()) {
    InstalledDirection direction;
    const auto dash = codes.find('-');
    direction.source = codes.substr(0, dash);
    direction.target = codes.substr(dash + 1);
    direction.mode = mode;
    const auto folder = mode_dirs_.find(mode);
    const std::string dir = folder == mode_dirs_.end() ? options_.modes_dir : folder->second;
    direction.own = dir != options_.modes_dir;
    // The size of the bilingual dictionaries its stages read (the engine names them
    // *.autobil.bin): a cheap measure of how much the pair knows.
    std::ifstream in(dir + "/" + mode + ".mode", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (auto stages = ParseModePipeline(text.str(), "-n")) {
      ResolveRelativePaths(*stages, dir);
      for (const auto& stage : *stages) {
        for (const auto& word : stage) {
          const std::string suffix = ".autobil.bin";
          struct stat st {};
          if (word.size() > suffix.size() &&
              word.compare(word.size() - suffix.size(), suffix.size(), suffix) == 0 &&
              ::stat(word.c_str(), &st) == 0) {
            direction.dictionary_bytes += static_cast<std::uint64_t>(st.st_size);
          }
        }
      }
    }
    installed.push_back(std::move(direction));
  }
  return installed;
}

Pipeline* ApertiumTranslator::PipelineFor(const std::string& mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  last_use_[mode] = ++uses_;
  // Bounded: when more directions than kMaxWarm have run, the one used longest ago that is
  // idle is stopped (it starts again when asked for).
  std::size_t running = 0;
  for (const auto& [name, other] : pipelines_) running += other->Pids().empty() ? 0 : 1;
  const auto found = pipelines_.find(mode);
  const bool warm = found != pipelines_.end() && !found->second->Pids().empty();
  while (!warm && running >= kMaxWarm) {
    Pipeline* oldest = nullptr;
    std::uint64_t oldest_use = 0;
    for (const auto& [name, other] : pipelines_) {
      if (name == mode || other->Pids().empty()) continue;
      if (oldest == nullptr || last_use_[name] < oldest_use) {
        oldest = other.get();
        oldest_use = last_use_[name];
      }
    }
    if (oldest == nullptr || !oldest->StopIfIdle()) break;
    --running;
  }
  auto& pipeline = pipelines_[mode];
  if (!pipeline) {
    const auto folder = mode_dirs_.find(mode);
    const std::string dir = folder == mode_dirs_.end() ? options_.modes_dir : folder->second;
    std::ifstream in(dir + "/" + mode + ".mode", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // "-n": the generator marks no unknown word with "*" and no failed one with "#".
    auto stages = ParseModePipeline(text.str(), "-n");
    if (!in || !stages) return nullptr;
    ResolveRelativePaths(*stages, dir);
    AddNullFlush(*stages);
    pipeline = std::make_unique<Pipeline>(std::move(*stages), options_.restart_after);
  }
  return pipeline.get();
}

Translation ApertiumTranslator::RunMode(const std::string& mode, std::string_view utf8,
                                        Clock::time_point deadline) {
  if (utf8.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    return {Translation::Outcome::kDone, std::string(utf8)};
  }
  Pipeline* pipeline = PipelineFor(mode);
  if (pipeline == nullptr) return {Translation::Outcome::kFailed, {}};
  // Blanks and "^" at the end stay out of the engine and go back as they came: a "^" with
  // nothing but blanks behind it stalls the engine's lexical selection stage.
  const auto keep = utf8.find_last_not_of(" \t\r\n^");
  const std::string_view tail = utf8.substr(keep + 1);
  Translation result = pipeline->Run(utf8.substr(0, keep + 1), deadline);
  if (result.outcome == Translation::Outcome::kDone) result.text.append(tail);
  return result;
}

Translation ApertiumTranslator::Translate(std::string_view utf8, std::string_view source_lang,
                                          std::string_view target_lang) {
  const auto deadline = Clock::now() + options_.timeout;
  if (source_lang == target_lang) return {Translation::Outcome::kDone, std::string(utf8)};
  std::vector<std::string> steps;
  const std::string mode = FindMode(modes_, source_lang, target_lang);
  const auto route = routed_.find(LanguagePair(std::string(source_lang), std::string(target_lang)));
  if (!mode.empty()) {
    steps = {mode};
  } else if (route != routed_.end()) {
    steps = route->second.modes;
  } else {
    return {Translation::Outcome::kNoDirection, {}};
  }
  const auto prepare = prepare_.find(std::string(source_lang));
  if (prepare != prepare_.end()) steps.insert(steps.begin(), prepare->second);
  if (steps.size() == 1) return RunMode(steps[0], utf8, deadline);
  // Each direction's pipeline in turn (a preparing mode's first), the text between them plain (the
  // generator marks no unknown word, so no engine mark travels into the next direction). A pair
  // that drops a word at the start (eng-spa leaves out the subject "I") leaves its blank in front:
  // blanks the text did not start with are not passed on.
  const bool leading_blank = !utf8.empty() && (utf8[0] == ' ' || utf8[0] == '\t');
  Translation result{Translation::Outcome::kDone, std::string(utf8)};
  for (const auto& step : steps) {
    result = RunMode(step, result.text, deadline);
    if (result.outcome != Translation::Outcome::kDone) return result;
    if (!leading_blank) {
      result.text.erase(0, std::min(result.text.find_first_not_of(" \t"), result.text.size()));
    }
  }
  return result;
}

bool ApertiumTranslator::Warm(std::string_view source_lang, std::string_view target_lang) {
  if (FindMode(modes_, source_lang, target_lang).empty() &&
      routed_.count(LanguagePair(std::string(source_lang), std::string(target_lang))) == 0) {
    return false;
  }
  return Translate("Привет.", source_lang, target_lang).outcome == Translation::Outcome::kDone;
}

std::vector<pid_t> ApertiumTranslator::StagePids(std::string_view source_lang,
                                                 std::string_view target_lang) {
  const std::string mode = FindMode(modes_, source_lang, target_lang);
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = pipelines_.find(mode);
  return found == pipelines_.end() ? std::vector<pid_t>{} : found->second->Pids();
}

}  // namespace tolmaro::localservice
