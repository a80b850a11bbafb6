#pragma once
// Translations by Apertium, the rule-based engine that Debian ships with its language pairs as
// packages. Every direction is a pipeline of the engine's programs, described by a mode file
// (/usr/share/apertium/modes/bel-rus.mode and so on). The translator keeps one pipeline per
// direction running in the engine's null-flush mode, so that a request costs milliseconds
// instead of the start of a dozen programs; requests of one direction take turns on it.
//
// The engine is an outside process that can fail: a request is bounded by a deadline, every
// request carries a marker that its answer must bring back (so that an answer out of step is
// never taken for another's), and a pipeline that crashed, hung or fell out of step is killed
// and started afresh for the next request. The programs are started without a shell; the text
// travels on their standard input only.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "tools/local-service/local_service.h"
#include "tools/local-service/process.h"
#include "tools/local-service/routes.h"

namespace tolmaro::localservice {

// --- Pieces, exposed for tests ---------------------------------------------------------------

// The stages of a mode file's pipeline, read without a shell: words separated by blanks,
// '...' and "..." quoting, a backslash escaping the next character, "|" between stages; the
// word $1 becomes `generation_switch` and the word $2 is left out (the engine's two switch
// slots). Anything else a shell would act on (";", "&", "<", ">", "`", "(", ")", any other "$")
// makes the mode unusable: nullopt.
std::optional<std::vector<Command>> ParseModePipeline(std::string_view text,
                                                      const std::string& generation_switch);

// Words of the stages that start with "./" or "../" made relative to `dir` (the mode file's
// folder), so that a pair of ours works from the build tree and from any install prefix.
void ResolveRelativePaths(std::vector<Command>& stages, const std::string& dir);

// Adds the null-flush switch "-z" after the program name of every stage that is one of the
// engine's own programs (lt-*, apertium-*, cg-proc, lrx-proc, ...); other stages stay as they are.
void AddNullFlush(std::vector<Command>& stages);

// UTF-8 text in the engine's stream format: the format's own characters escaped, line breaks
// and the like kept aside as blanks that the engine passes on untouched; NUL becomes a blank.
std::string ToEngineStream(std::string_view utf8);

// The engine's output back to plain text: escapes undone, blanks kept aside unwrapped.
std::string FromEngineStream(std::string_view stream);

// The engine's name of a direction from one program language code to another, among the
// `available` mode names (file names without ".mode"): the two-letter codes as they are
// ("eu-en") or their three-letter forms ("bel-rus"). Empty when none is there.
std::string FindMode(const std::set<std::string>& available, std::string_view source,
                     std::string_view target);

// --- The translator ----------------------------------------------------------------------------

struct EngineOptions {
  std::string modes_dir = "/usr/share/apertium/modes";
  // The longest a request may take, counted from its arrival at the translator (waiting for
  // its turn and starting the pipeline included).
  std::chrono::milliseconds timeout{10000};
  // Folders of mode files looked up before `modes_dir` (our own pairs, built with tolmaro): a
  // mode found in an earlier folder takes precedence over one of the same name in a later one.
  std::vector<std::string> own_modes_dirs = {};
  // A pipeline that served no request for this long is stopped (it starts again when asked
  // for); zero: never. As the engine's own HTTP server does (its --max-idle-secs).
  std::chrono::milliseconds idle_stop{std::chrono::minutes(5)};
  // A pipeline is started afresh after this many requests, so that whatever its programs
  // gather over time is let go; zero: never (its --restart-pipe-after).
  std::size_t restart_after = 1000;
  // Which routes through a bridge language are served beyond the default (see routes.h).
  RoutePolicy route_policy = BuiltInRoutePolicy();
  // A program a mode names without a folder ("lt-proc") is taken from this folder, with
  // `program_suffix` after its name; empty: looked up in PATH.
  std::string program_dir = {};
  std::string program_suffix = {};
  // Put into the stages' environment, each "NAME=value".
  std::vector<std::string> environment = {};
  // The stages run in their mode file's folder, and the mode's relative paths ("../pair/x.bin")
  // reach them as they are written (so no folder name outside the system's narrow code page
  // reaches a stage's arguments); otherwise they are made absolute (ResolveRelativePaths).
  bool run_in_mode_folder = false;
};

class Pipeline;

class ApertiumTranslator final : public Translator {
 public:
  // At most this many pipelines are kept running (each holds some 100-200 MB of dictionaries);
  // the least recently used idle one makes room for another direction.
  static constexpr std::size_t kMaxWarm = 6;

  // Reads the mode names in `options.own_modes_dirs` and `options.modes_dir`; starts no
  // program yet (a thread of its own stops idle pipelines).
  explicit ApertiumTranslator(EngineOptions options = {});
  ~ApertiumTranslator() override;  // stops every pipeline
  ApertiumTranslator(const ApertiumTranslator&) = delete;
  ApertiumTranslator& operator=(const ApertiumTranslator&) = delete;

  // The same language: the text unchanged. A direction with neither a mode nor a route:
  // kNoDirection. Otherwise the engine's translation, kTimedOut or kFailed (a route: from the
  // first of its directions that failed; the deadline covers the whole route). A source language
  // the route policy prepares has its text through that mode first. An empty text is done at
  // once.
  Translation Translate(std::string_view utf8, std::string_view source_lang,
                        std::string_view target_lang) override;

  // The directions served, as pairs of program codes ("be", "ru") with the mode behind each.
  std::vector<std::pair<std::string, std::string>> Directions() const;

  // The directions served by a route through a bridge language ("uk", "en") > its route,
  // worked out at start from the installed directions among the program's codes.
  const std::map<LanguagePair, Route>& Routes() const { return routed_; }

  // The installed directions among the program's codes, as the route table weighs them.
  std::vector<InstalledDirection> Installed() const;

  // Starts the pipeline of a direction and has it translate a short text, so that the first
  // request finds it warm; false when the direction is not served or the engine failed.
  bool Warm(std::string_view source_lang, std::string_view target_lang);

  // Every program and data file the modes name that is not there, each as "PATH (named by
  // MODE)" (a mode that cannot be read is named itself). Programs looked up in PATH are not
  // checked.
  std::vector<std::string> MissingFiles() const;

  // The process ids of the running pipeline of a direction (empty when none runs); for tests.
  std::vector<pid_t> StagePids(std::string_view source_lang, std::string_view target_lang);

 private:
  Pipeline* PipelineFor(const std::string& mode);
  // A mode's stages as they are started, and the options they start with.
  std::optional<std::vector<Command>> StagesOf(const std::string& mode, const std::string& dir,
                                               StageOptions& stage_options) const;
  // One direction's pipeline on `utf8`, with the blanks and "^" at its end kept out.
  Translation RunMode(const std::string& mode, std::string_view utf8,
                      std::chrono::steady_clock::time_point deadline);
  void StopIdlePipelines();

  EngineOptions options_;
  std::set<std::string> modes_;
  std::map<std::string, std::string> mode_dirs_;  // the folder of each mode
  std::map<LanguagePair, Route> routed_;          // pairs no single direction serves
  std::map<std::string, std::string> prepare_;    // source code > installed mode run first
  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<Pipeline>> pipelines_;  // by mode name
  std::map<std::string, std::uint64_t> last_use_;               // by mode name
  std::uint64_t uses_ = 0;
  std::mutex idle_mutex_;
  std::condition_variable idle_wake_;
  bool ending_ = false;
  std::thread idle_thread_;
};

}  // namespace tolmaro::localservice
