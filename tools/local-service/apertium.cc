// Apertium pipelines: mode files read without a shell, warm pipelines in null-flush mode.
#include "tools/local-service/apertium.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/local-service/process.h"
#include "translate/languages/languages.h"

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

// A mode file's text; empty when it cannot be read.
std::string ReadModeFile(const std::string& dir, const std::string& mode) {
  std::ifstream in(PathFromUtf8(dir) / PathFromUtf8(mode + ".mode"), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return in ? text.str() : std::string();
}

// A word of a stage that names a file: one with a folder in it that is no switch.
bool IsPathWord(const std::string& word) {
  return !word.empty() && word[0] != '-' && word.find_first_of("/\\") != std::string::npos;
}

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
  Pipeline(std::vector<Command> stages, StageOptions stage_options, std::size_t restart_after)
      : stages_(std::move(stages)),
        stage_options_(std::move(stage_options)),
        restart_after_(restart_after) {}
  ~Pipeline() { Stop(); }
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  Translation Run(std::string_view utf8, Clock::time_point deadline) {
    std::unique_lock<std::timed_mutex> turn(mutex_, std::defer_lock);
    if (!turn.try_lock_until(deadline)) return {Translation::Outcome::kTimedOut, {}};
    for (int attempt = 0;; ++attempt) {
      if (chain_ && !chain_->Alive()) Stop();  // crashed since the last request
      const bool warm = chain_ != nullptr;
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
    if (!turn.owns_lock() || !chain_ || Clock::now() - last_used_ < idle) return;
    Stop();
  }

  // Safe while a request runs.
  std::vector<pid_t> Pids() {
    std::lock_guard<std::mutex> lock(pids_mutex_);
    return pids_;
  }

 private:
  bool Start() {
    chain_ = StageChain::Start(stages_, stage_options_, nullptr);
    if (!chain_) return false;
    std::lock_guard<std::mutex> lock(pids_mutex_);
    pids_ = chain_->Ids();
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
    bool all_written = false;
    const auto result = chain_->Exchange(request, '\0', deadline, answer, all_written);
    if (result != StageChain::Result::kDone) {
      Stop();
      return {result == StageChain::Result::kTimedOut ? Translation::Outcome::kTimedOut
                                                      : Translation::Outcome::kFailed,
              {}};
    }
    // Bytes behind the NUL belong to no request: the pipeline is out of step. This answer
    // still proves itself by its marker; the pipeline is started afresh.
    const auto nul = answer.find('\0');
    const bool stale = nul + 1 != answer.size() || !all_written;
    answer.resize(nul);
    const auto at = answer.find(marker);
    if (at == std::string::npos) {
      Stop();  // an answer that is not this request's: the pipeline is out of step
      return {Translation::Outcome::kFailed, {}};
    }
    answer.erase(at, marker.size());
    if (stale) Stop();
    return {Translation::Outcome::kDone, FromEngineStream(answer)};
  }

  // Kills every stage and reaps it.
  void Stop() {
    served_ = 0;
    chain_.reset();
    std::lock_guard<std::mutex> lock(pids_mutex_);
    pids_.clear();
  }

  std::vector<Command> stages_;
  StageOptions stage_options_;
  std::unique_ptr<StageChain> chain_;  // null: not running
  std::vector<pid_t> pids_;            // the running stages' ids, for Pids()
  std::mutex pids_mutex_;
  std::uint64_t sequence_ = 0;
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
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(PathFromUtf8(folder), error)) {
      const std::string name = PathToUtf8(entry.path().filename());
      const std::string suffix = ".mode";
      if (name.size() > suffix.size() &&
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        const std::string mode = name.substr(0, name.size() - suffix.size());
        if (modes_.insert(mode).second) mode_dirs_[mode] = folder;  // the first folder wins
      }
    }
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
    const SignalsHeldForNewThreads held;
    idle_thread_ = std::thread([this] { StopIdlePipelines(); });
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
    if (auto stages = ParseModePipeline(ReadModeFile(dir, mode), "-n")) {
      ResolveRelativePaths(*stages, dir);
      for (const auto& stage : *stages) {
        for (const auto& word : stage) {
          const std::string suffix = ".autobil.bin";
          std::error_code error;
          if (word.size() > suffix.size() &&
              word.compare(word.size() - suffix.size(), suffix.size(), suffix) == 0) {
            const auto size = std::filesystem::file_size(PathFromUtf8(word), error);
            if (!error) direction.dictionary_bytes += static_cast<std::uint64_t>(size);
          }
        }
      }
    }
    installed.push_back(std::move(direction));
  }
  return installed;
}

std::optional<std::vector<Command>> ApertiumTranslator::StagesOf(
    const std::string& mode, const std::string& dir, StageOptions& stage_options) const {
  // "-n": the generator marks no unknown word with "*" and no failed one with "#".
  auto stages = ParseModePipeline(ReadModeFile(dir, mode), "-n");
  if (!stages) return std::nullopt;
  if (options_.run_in_mode_folder) {
    stage_options.working_dir = dir;
  } else {
    ResolveRelativePaths(*stages, dir);
  }
  AddNullFlush(*stages);
  if (!options_.program_dir.empty()) {
    for (auto& stage : *stages) {
      if (stage[0].find_first_of("/\\") == std::string::npos) {
        stage[0] = PathToUtf8(PathFromUtf8(options_.program_dir) /
                              PathFromUtf8(stage[0] + options_.program_suffix));
      }
    }
  }
  stage_options.environment = options_.environment;
  return stages;
}

std::vector<std::string> ApertiumTranslator::MissingFiles() const {
  std::vector<std::string> missing;
  for (const auto& [mode, dir] : mode_dirs_) {
    StageOptions stage_options;
    const auto stages = StagesOf(mode, dir, stage_options);
    if (!stages) {
      missing.push_back(PathToUtf8(PathFromUtf8(dir) / PathFromUtf8(mode + ".mode")) +
                        " (unreadable, or not a pipeline of programs)");
      continue;
    }
    for (const auto& stage : *stages) {
      for (std::size_t k = 0; k < stage.size(); ++k) {
        const std::string& word = stage[k];
        // A program found through PATH is not checked; one named with its folder is.
        if (k > 0 ? !IsPathWord(word) : word.find_first_of("/\\") == std::string::npos) {
          continue;
        }
        std::filesystem::path path = PathFromUtf8(word);
        if (path.is_relative()) path = PathFromUtf8(dir) / path;
        std::error_code error;
        if (!std::filesystem::exists(path, error)) {
          missing.push_back(PathToUtf8(path.lexically_normal()) + " (named by " + mode + ")");
        }
      }
    }
  }
  return missing;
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
    StageOptions stage_options;
    auto stages = StagesOf(mode, dir, stage_options);
    if (!stages) return nullptr;
    pipeline = std::make_unique<Pipeline>(std::move(*stages), std::move(stage_options),
                                          options_.restart_after);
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
