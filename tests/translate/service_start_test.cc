// The offline program's start of its local service (translate/local_service_start.h): its
// decisions on a table, with a fake starter, a port that answers from a given moment and a fake
// clock; and a run that passes the gate before it posts.
#include "translate/local_service_start.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/service_error.h"
#include "platform/cp1251.h"
#include "tests/support/fakes.h"
#include "tests/support/scripted_server.h"
#include "translate/translate.h"

namespace tolmaro {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Time as the fakes see it: it passes only when the code under test sleeps.
struct FakeTime {
  Clock::time_point start = Clock::now();
  Clock::duration elapsed{};
  Clock::time_point Now() const { return start + elapsed; }
};

class FakeProcess final : public platform::BoundProcess {
 public:
  FakeProcess(const FakeTime& time, std::optional<Clock::duration> ends_at, long code)
      : time_(time), ends_at_(ends_at), code_(code) {}
  bool Running() override { return !ends_at_ || time_.elapsed < *ends_at_; }
  long ExitCode() override { return Running() ? -1 : code_; }

 private:
  const FakeTime& time_;
  std::optional<Clock::duration> ends_at_;
  long code_;
};

class FakeStarter final : public platform::BoundProcessStarter {
 public:
  explicit FakeStarter(const FakeTime& time) : time_(time) {}
  std::unique_ptr<platform::BoundProcess> Start(const Text& program, const std::vector<Text>& args,
                                                const Text& working_dir, Text& failure) override {
    std::string call = program + " in " + working_dir + ":";
    for (const Text& arg : args) call += " [" + arg + "]";
    calls.push_back(call);
    if (missing) {
      failure = "file not found";
      return nullptr;
    }
    return std::make_unique<FakeProcess>(time_, ends_at, exit_code);
  }
  bool missing = false;
  std::optional<Clock::duration> ends_at;
  long exit_code = 0;
  std::vector<std::string> calls;

 private:
  const FakeTime& time_;
};

constexpr char kProgram[] = "C:\\t\\tolmaro-local-service.exe";

TEST(LocalServiceStart, Decisions) {
  const struct {
    const char* why;
    std::optional<Clock::duration> answers_from;  // when something answers on the port
    bool missing;                                 // the program cannot be started
    std::optional<Clock::duration> ends_at;       // when the started program ends
    bool started;
    const char* message;       // of the failure (UTF-8); null: the run may post
    Clock::duration waited;    // fake time the run waited, at least (and less than 200 ms more)
  } cases[] = {
      {"something answers already: nothing is started, the run posts at once", 0s, false,
       std::nullopt, false, nullptr, 0s},
      {"nothing answers: the service is started and the run waits until it listens", 3s, false,
       std::nullopt, true, nullptr, 3s},
      {"the service never listens: the message after the wait limit", std::nullopt, false,
       std::nullopt, true,
       "Локальная служба перевода не ответила за 15 с на 127.0.0.1:28080: "
       "C:\\t\\tolmaro-local-service.exe.",
       15s},
      {"the program is not there: the message at once, with the system's text", std::nullopt,
       true, std::nullopt, true,
       "Не удалось запустить локальную службу перевода C:\\t\\tolmaro-local-service.exe: "
       "file not found.",
       0s},
      {"the service ends at its start: the message with its exit code", std::nullopt, false, 1s,
       true,
       "Локальная служба перевода завершилась при запуске (код 3): "
       "C:\\t\\tolmaro-local-service.exe. Запустите её из командной строки, чтобы увидеть "
       "причину.",
       1s},
      {"the service ends because something else took the port: the run posts there", 500ms,
       false, 500ms, true, nullptr, 500ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    FakeTime time;
    FakeStarter starter(time);
    starter.missing = c.missing;
    starter.ends_at = c.ends_at;
    starter.exit_code = 3;
    int looks = 0;
    LocalServiceStartOptions options;
    options.program = kProgram;
    options.working_dir = "C:\\t";
    options.port = 28080;
    // The start looks once at elapsed 0; "answers from 0" means it answered then.
    options.listening = [&] {
      ++looks;
      return c.answers_from && time.elapsed >= *c.answers_from;
    };
    options.now = [&] { return time.Now(); };
    options.sleep = [&](std::chrono::milliseconds d) { time.elapsed += d; };
    LocalServiceStart start(starter, options);
    start.FinishStart();
    EXPECT_EQ(starter.calls, c.started ? std::vector<std::string>{std::string(kProgram) +
                                                                  " in C:\\t: [--port] [28080]"}
                                       : std::vector<std::string>{});
    if (c.message == nullptr) {
      EXPECT_NO_THROW(start.AwaitService());
      // Once it answered, a later run posts without looking again.
      const int looked = looks;
      EXPECT_NO_THROW(start.AwaitService());
      EXPECT_EQ(looks, looked);
    } else {
      try {
        start.AwaitService();
        ADD_FAILURE() << "no failure";
      } catch (const net::ServiceError& e) {
        EXPECT_EQ(cp1251::ToUtf8(e.Message()), c.message);
        EXPECT_EQ(e.Kind(), net::ServiceErrorKind::kOther);
      }
    }
    EXPECT_GE(time.elapsed, c.waited);
    EXPECT_LT(time.elapsed, c.waited + 200ms);
  }
}

TEST(LocalServiceStart, TheRunPassesTheGateBeforeItPostsAndAFailureStopsIt) {
  class Gate final : public ServiceGate {
   public:
    Gate(test::EventLog& log, bool fail) : log_(log), fail_(fail) {}
    void AwaitService() override {
      log_.Add("gate");
      if (fail_) throw net::ServiceError(net::ServiceErrorKind::kOther, 0, "no service");
    }

   private:
    test::EventLog& log_;
    bool fail_;
  };
  const std::string body = "{\"sentences\":[{\"trans\":\"hi\",\"orig\":\"x\"}]}";
  const auto ok = [](const std::string& b) {
    return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(b.size()) + "\r\n\r\n" + b;
  };
  for (const bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "the gate fails" : "the gate passes");
    test::ScriptedServer server(
        {test::Script::Answer(ok(body)), test::Script::Answer(ok("speech"))});
    test::EventLog log([&server] { return server.Requests(); });
    test::RecordingMedia media(log);
    test::RecordingLauncher launcher(log);
    test::RecordingFiles files(log);
    Gate gate(log, fail);
    RunServices services;
    services.media = &media;
    services.launcher = &launcher;
    services.files = &files;
    services.translate_endpoint = server.Url("/translate_a/t");
    services.speech_endpoint = server.Url("/translate_tts");
    services.service_gate = &gate;
    if (fail) {
      EXPECT_THROW(RunTranslation("x", "en", "ru", kSpeechFile, false, services),
                   net::ServiceError);
      EXPECT_EQ(log.Finish(), (std::vector<std::string>{"media: stop 1.mp3", "gate"}));
      EXPECT_EQ(server.AcceptedCount(), 0u);
    } else {
      RunTranslation("x", "en", "ru", kSpeechFile, false, services);
      ASSERT_GE(log.Finish().size(), 3u);
      EXPECT_EQ(std::vector<std::string>(log.Finish().begin(), log.Finish().begin() + 3),
                (std::vector<std::string>{"media: stop 1.mp3", "gate", "POST /translate_a/t"}));
    }
  }
}

}  // namespace
}  // namespace tolmaro
