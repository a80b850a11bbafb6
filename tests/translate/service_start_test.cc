// The offline program's start of its local service (translate/local_service_start.h): its
// decisions on a table, run after run, with a fake starter whose services listen and end when
// told, something else that answers on the port for a while, and a fake clock; and a run that
// passes the gate before it posts.
#include "translate/local_service_start.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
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

// Time as the fakes see it: it passes only when the code under test sleeps, or between two
// runs of a case.
struct FakeTime {
  Clock::time_point start = Clock::now();
  Clock::duration elapsed{};
  Clock::time_point Now() const { return start + elapsed; }
};

constexpr auto kNever = std::chrono::hours(1000);

// What one start of the service does: it cannot be started, or it listens from `listens_after`
// after its start until it ends, `ends_after` after its start, with `code`.
struct Plan {
  bool missing = false;
  Clock::duration listens_after = kNever;
  Clock::duration ends_after = kNever;
  long code = 0;
};

class FakeProcess {
 public:
  FakeProcess(const FakeTime& time, const Plan& plan)
      : time_(time), plan_(plan), started_(time.elapsed) {}
  bool Running() const { return time_.elapsed - started_ < plan_.ends_after; }
  long ExitCode() const { return Running() ? -1 : plan_.code; }
  bool Listening() const { return Running() && time_.elapsed - started_ >= plan_.listens_after; }

 private:
  const FakeTime& time_;
  Plan plan_;
  Clock::duration started_;
};

// Starts by the plans in turn (the last one again when they run out). The processes stay
// here, so that the port answers for ours as long as it runs.
class FakeStarter final : public platform::BoundProcessStarter {
 public:
  FakeStarter(const FakeTime& time, std::vector<Plan> plans)
      : time_(time), plans_(std::move(plans)) {}
  std::unique_ptr<platform::BoundProcess> Start(const Text& program, const std::vector<Text>& args,
                                                const Text& working_dir, Text& failure) override {
    std::string call = program + " in " + working_dir + ":";
    for (const Text& arg : args) call += " [" + arg + "]";
    calls.push_back(call);
    const Plan& plan = plans_.at(std::min(calls.size(), plans_.size()) - 1);
    if (plan.missing) {
      failure = "file not found";
      return nullptr;
    }
    auto process = std::make_shared<FakeProcess>(time_, plan);
    started.push_back(process);
    // The code under test owns the handle; the fake keeps its state.
    class Handle final : public platform::BoundProcess {
     public:
      explicit Handle(std::shared_ptr<FakeProcess> p) : p_(std::move(p)) {}
      bool Running() override { return p_->Running(); }
      long ExitCode() override { return p_->ExitCode(); }

     private:
      std::shared_ptr<FakeProcess> p_;
    };
    return std::make_unique<Handle>(process);
  }
  bool OursListening() {
    for (const auto& p : started) {
      if (p->Listening()) return true;
    }
    return false;
  }
  std::vector<std::string> calls;
  std::vector<std::shared_ptr<FakeProcess>> started;

 private:
  const FakeTime& time_;
  std::vector<Plan> plans_;
};

constexpr char kProgram[] = "C:\\t\\tolmaro-local-service.exe";
constexpr char kNotStarted[] =
    "Не удалось запустить локальную службу перевода C:\\t\\tolmaro-local-service.exe: "
    "file not found.";
constexpr char kEndedCode3[] =
    "Локальная служба перевода завершилась при запуске (код 3): "
    "C:\\t\\tolmaro-local-service.exe. Запустите её из командной строки, чтобы увидеть "
    "причину.";
constexpr char kNoAnswer[] =
    "Локальная служба перевода не ответила за 15 с на 127.0.0.1:28080: "
    "C:\\t\\tolmaro-local-service.exe.";

struct Press {
  Clock::duration at;      // fake time of the press (later if the one before waited past it)
  const char* message;     // of the failure (UTF-8); null: the run may post
  Clock::duration waited;  // fake time it waited, at least (and less than 200 ms more)
  std::size_t starts;      // starts of the service made by then, the program's start's among them
};

TEST(LocalServiceStart, Decisions) {
  const struct {
    const char* why;
    Clock::duration other_from, other_until;  // something else answers on the port then
    std::vector<Plan> plans;
    std::vector<Press> presses;
  } cases[] = {
      {"something answers already: nothing is started, the runs post at once", 0s, kNever, {},
       {{0s, nullptr, 0s, 0}, {1min, nullptr, 0s, 0}}},
      {"nothing answers: the service is started and the run waits until it listens; a later run "
       "finds it there",
       kNever, kNever, {{false, 3s}}, {{0s, nullptr, 3s, 1}, {1min, nullptr, 0s, 1}}},
      {"the service never listens: the message after the wait limit", kNever, kNever, {{}},
       {{0s, kNoAnswer, 15s, 1}}},
      {"the program is not there: the message at once, with the system's text; every run tries "
       "again",
       kNever, kNever, {{true}}, {{0s, kNotStarted, 0s, 2}, {1min, kNotStarted, 0s, 3}}},
      {"the service ends at its start: the message with its exit code; the next run starts it "
       "again and posts",
       kNever, kNever, {{false, kNever, 1s, 3}, {false, 2s}},
       {{0s, kEndedCode3, 1s, 1}, {1min, nullptr, 2s, 2}}},
      {"the service ends because something else took the port: the run posts there", 500ms,
       kNever, {{false, kNever, 500ms}}, {{0s, nullptr, 500ms, 1}}},
      {"our service was ready, then ended (it crashed): the next run starts it again and posts",
       kNever, kNever, {{false, 1s, 30s, 3}, {false, 2s}},
       {{0s, nullptr, 1s, 1}, {1min, nullptr, 2s, 2}}},
      {"something else answered at the start, then went away (its window closed): the run starts "
       "ours and posts",
       0s, 30s, {{false, 1s}}, {{0s, nullptr, 0s, 0}, {1min, nullptr, 1s, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    FakeTime time;
    FakeStarter starter(time, c.plans);
    LocalServiceStartOptions options;
    options.program = kProgram;
    options.working_dir = "C:\\t";
    options.port = 28080;
    options.listening = [&] {
      return (time.elapsed >= c.other_from && time.elapsed < c.other_until) ||
             starter.OursListening();
    };
    options.now = [&] { return time.Now(); };
    options.sleep = [&](std::chrono::milliseconds d) { time.elapsed += d; };
    LocalServiceStart start(starter, options);
    start.FinishStart();
    for (const Press& press : c.presses) {
      SCOPED_TRACE("the run at " + std::to_string(press.at / 1ms) + " ms");
      time.elapsed = std::max(time.elapsed, press.at);
      const Clock::duration before = time.elapsed;
      if (press.message == nullptr) {
        EXPECT_NO_THROW(start.AwaitService());
      } else {
        try {
          start.AwaitService();
          ADD_FAILURE() << "no failure";
        } catch (const net::ServiceError& e) {
          EXPECT_EQ(cp1251::ToUtf8(e.Message()), press.message);
          EXPECT_EQ(e.Kind(), net::ServiceErrorKind::kOther);
        }
      }
      EXPECT_EQ(starter.calls, std::vector<std::string>(
                                   press.starts,
                                   std::string(kProgram) + " in C:\\t: [--port] [28080]"));
      EXPECT_GE(time.elapsed - before, press.waited);
      EXPECT_LT(time.elapsed - before, press.waited + 200ms);
    }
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
