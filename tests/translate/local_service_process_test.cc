// The local service's process layer on stand-in stages (stage_standin, built beside this test):
// what a direction's pipeline answers when a stage crashes, stalls, ends, is killed or is not
// there, and that the next request finds a fresh pipeline. The same tests run on Linux and,
// under Wine, on Windows.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

#include "tools/local-service/apertium.h"
#include "tools/local-service/process.h"

namespace tolmaro::localservice {
namespace {

using namespace std::chrono_literals;
using Outcome = Translation::Outcome;

#ifdef _WIN32
constexpr const char* kExe = ".exe";
void KillStage(pid_t id) {
  HANDLE process = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
  ASSERT_NE(process, nullptr) << "no process " << id;
  ::TerminateProcess(process, 9);
  ::WaitForSingleObject(process, 10000);
  ::CloseHandle(process);
}
#else
constexpr const char* kExe = "";
void KillStage(pid_t id) {
  ASSERT_EQ(::kill(id, SIGKILL), 0);
}
#endif

// A folder of mode files ("aa-XX.mode") whose stages are the stand-in, named bare and found in
// this test's own folder; removed at the end.
class StandInModes {
 public:
  StandInModes() {
    static int count = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("tolmaro-process-test-" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
            std::to_string(++count));
    std::filesystem::create_directories(dir_ / "modes");
    std::filesystem::create_directories(dir_ / "pair");
    std::ofstream(dir_ / "pair" / "word.txt") << "from-file:\n";
    std::filesystem::create_directories(dir_ / "pair two");
    std::ofstream(dir_ / "pair two" / "word.txt") << "from-the-other-file:\n";
  }
  ~StandInModes() {
    std::error_code error;
    std::filesystem::remove_all(dir_, error);
  }
  void Add(const std::string& name, const std::string& pipeline) {
    std::ofstream(dir_ / "modes" / (name + ".mode"), std::ios::binary) << pipeline << "\n";
  }
  EngineOptions Options(std::chrono::milliseconds timeout) const {
    EngineOptions options;
    options.modes_dir = PathToUtf8(dir_ / "modes");
    options.own_modes_dirs.clear();
    options.timeout = timeout;
    options.idle_stop = 0ms;
    options.program_dir = ProgramFolder();
    options.program_suffix = kExe;
    return options;
  }

 private:
  std::filesystem::path dir_;
};

// Each fault on a small table: the outcome the service turns into its status (kFailed: 502,
// kTimedOut: 504), then the same direction serves the next request on a fresh pipeline. (The
// deadline of a request that must fail is long: Wine takes seconds over a crashed program.)
TEST(LocalServiceProcess, AFaultyStageFailsItsRequestAndTheNextOneFindsAFreshPipeline) {
  const struct {
    const char* why;
    const char* pipeline;
    const char* text;
    Outcome expected;
    std::chrono::milliseconds deadline;
  } cases[] = {
      {"a stage that crashes", "stage_standin | stage_standin --crash-on boom | stage_standin",
       "boom", Outcome::kFailed, 60s},
      {"a stage that stalls", "stage_standin | stage_standin --stall-on wait", "wait",
       Outcome::kTimedOut, 1500ms},
      {"the last stage ends, its output closed", "stage_standin | stage_standin --exit-on stop",
       "stop", Outcome::kFailed, 60s},
      {"the first stage ends", "stage_standin --exit-on stop | stage_standin", "stop",
       Outcome::kFailed, 60s},
  };
  for (const auto& c : cases) {
    StandInModes modes;
    modes.Add("aa-bb", c.pipeline);
    ApertiumTranslator engine(modes.Options(c.deadline));
    const std::string target = "bb";
    const Translation first = engine.Translate("Привет [мир]", "aa", target);
    EXPECT_EQ(first.outcome, Outcome::kDone) << c.why;
    EXPECT_EQ(first.text, "Привет [мир]") << c.why;
    const auto before = engine.StagePids("aa", target);
    EXPECT_FALSE(before.empty()) << c.why;

    EXPECT_EQ(engine.Translate(c.text, "aa", target).outcome, c.expected) << c.why;
    EXPECT_TRUE(engine.StagePids("aa", target).empty()) << c.why << ": the pipeline still runs";

    const Translation again = engine.Translate("again", "aa", target);
    EXPECT_EQ(again.outcome, Outcome::kDone) << c.why;
    EXPECT_EQ(again.text, "again") << c.why;
    const auto after = engine.StagePids("aa", target);
    EXPECT_EQ(after.size(), before.size()) << c.why;
    EXPECT_NE(after, before) << c.why << ": not a fresh pipeline";
  }
}

// A stage killed from outside: in the middle of a request that request fails at once (not at
// its deadline); between two requests the next one is served by a fresh pipeline.
TEST(LocalServiceProcess, AKilledStageFailsAtOnceOrIsReplacedForTheNextRequest) {
  StandInModes modes;
  modes.Add("aa-bb", "stage_standin | stage_standin --stall-on wait | stage_standin");
  ApertiumTranslator engine(modes.Options(60s));

  // The request starts the pipeline (a warm one that fails is tried once more on a fresh one,
  // which would stall again).
  Translation stalled;
  std::thread request([&] { stalled = engine.Translate("wait", "aa", "bb"); });
  std::vector<pid_t> during;
  for (int i = 0; i < 1000 && during.empty(); ++i) {
    std::this_thread::sleep_for(10ms);
    during = engine.StagePids("aa", "bb");
  }
  ASSERT_EQ(during.size(), 3u);
  std::this_thread::sleep_for(300ms);  // the request is written and waits for its answer
  KillStage(during[1]);
  request.join();
  EXPECT_EQ(stalled.outcome, Outcome::kFailed) << "a timeout here means the kill went unseen";
  EXPECT_TRUE(engine.StagePids("aa", "bb").empty());

  ASSERT_EQ(engine.Translate("text", "aa", "bb").text, "text");
  const auto between = engine.StagePids("aa", "bb");
  ASSERT_EQ(between.size(), 3u);
  KillStage(between[1]);
  const Translation next = engine.Translate("next", "aa", "bb");
  EXPECT_EQ(next.outcome, Outcome::kDone);
  EXPECT_EQ(next.text, "next");
  const auto after = engine.StagePids("aa", "bb");
  EXPECT_EQ(after.size(), 3u);
  EXPECT_NE(after, between);
}

// A program or data file that is not there: the pipeline cannot start (its request fails, and so
// does the next), the layer's error names the program, and the check the Windows service makes
// at start names both.
TEST(LocalServiceProcess, AMissingProgramOrDataFileIsNamed) {
  std::string error;
  const auto folder = PathFromUtf8(ProgramFolder());
  const std::vector<Command> stages = {
      {PathToUtf8(folder / (std::string("stage_standin") + kExe))},
      {PathToUtf8(folder / (std::string("no_such_stage") + kExe))}};
  EXPECT_EQ(StageChain::Start(stages, {}, &error), nullptr);
  EXPECT_NE(error.find("no_such_stage"), std::string::npos) << error;

  StandInModes modes;
  modes.Add("aa-bb", "stage_standin | no_such_stage");
  modes.Add("aa-cc", "stage_standin --prefix-file ../pair/missing.bin");
  modes.Add("aa-dd", "stage_standin --prefix-file ../pair/word.txt");
  ApertiumTranslator engine(modes.Options(5s));
  EXPECT_EQ(engine.Translate("text", "aa", "bb").outcome, Outcome::kFailed);
  EXPECT_EQ(engine.Translate("text", "aa", "bb").outcome, Outcome::kFailed);
  const auto missing = engine.MissingFiles();
  ASSERT_EQ(missing.size(), 2u);
  EXPECT_NE(missing[0].find("no_such_stage"), std::string::npos) << missing[0];
  EXPECT_NE(missing[0].find("aa-bb"), std::string::npos) << missing[0];
  EXPECT_NE(missing[1].find("missing.bin"), std::string::npos) << missing[1];
}

// The stages get the environment and the paths the options give them: relative paths made
// absolute, or the stages run in the mode's folder with the paths as written; and their
// arguments whole (blanks, quotation marks, backslashes: the Windows command line's quoting).
TEST(LocalServiceProcess, StagesGetTheirEnvironmentAndTheirModesRelativePaths) {
  StandInModes modes;
  modes.Add("aa-bb",
            "stage_standin --prefix-env TOLMARO_STAGE_TEST | stage_standin --prefix-file "
            "../pair/word.txt");
  modes.Add("aa-cc",
            "stage_standin --prefix-arg 'say \"hi\" \\\\x\\' | stage_standin --prefix-arg '' "
            "--prefix-file '../pair two/word.txt'");
  for (const bool in_mode_folder : {false, true}) {
    EngineOptions options = modes.Options(5s);
    options.environment = {"TOLMARO_STAGE_TEST=from-env:"};
    options.run_in_mode_folder = in_mode_folder;
    ApertiumTranslator engine(options);
    EXPECT_EQ(engine.Translate("text", "aa", "bb").text, "from-file:from-env:text")
        << "in the mode's folder: " << in_mode_folder;
    EXPECT_EQ(engine.Translate("text", "aa", "cc").text,
              "from-the-other-file:say \"hi\" \\\\x\\text")
        << "in the mode's folder: " << in_mode_folder;
  }
}

// One tool run to its end: its exit status, and a program that is not there.
TEST(LocalServiceProcess, AToolRunsToItsEndWithinItsLimit) {
  const std::string standin =
      PathToUtf8(PathFromUtf8(ProgramFolder()) / (std::string("stage_standin") + kExe));
  EXPECT_TRUE(RunTool({standin}, 10s));
  EXPECT_FALSE(RunTool({standin, "--exit-status", "3"}, 10s));
  EXPECT_FALSE(RunTool({standin + "-missing"}, 10s));
}

}  // namespace
}  // namespace tolmaro::localservice
