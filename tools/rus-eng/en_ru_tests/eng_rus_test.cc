// English->Russian as the service runs it: the built eng-rus mode through the real pipeline
// (eng-cat's English analysis and tagger, our dictionary turned round, our transfer, the
// Russian generator), its errors, and the service program serving en > ru with no switches.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/local-service/apertium.h"

namespace tolmaro::localservice {
namespace {

using namespace std::chrono_literals;

ApertiumTranslator& Engine() {
  // Our modes only, no Debian modes behind them.
  static ApertiumTranslator engine(
      EngineOptions{"/nonexistent", 20s, {std::string(TOLMARO_TEST_MODES_DIR)}});
  return engine;
}

std::string EnRu(const std::string& en) {
  const Translation t = Engine().Translate(en, "en", "ru");
  EXPECT_EQ(t.outcome, Translation::Outcome::kDone) << en;
  return t.text;
}

TEST(EngRus, SentencesThroughThePipeline) {
  const struct {
    const char* rule;
    const char* en;
    const char* ru;
  } cases[] = {
      {"case after a preposition, adjective agreement, articles", "We live in a big city.",
       "Мы живём в большом городе."},
      {"do dropped, negation", "I do not know.", "Я не знаю."},
      {"will with an imperfective verb", "We will not wait.", "Мы не будем ждать."},
      {"have: у меня есть", "I have a car.", "У меня есть машина."},
      {"have no: нет and the genitive", "We have no hot water.", "У нас нет горячей воды."},
      {"possessor after its noun, copula dropped", "My brother's car is new.",
       "Машина моего брата новая."},
      {"question with do, object pronoun", "Do you know him?", "Ты знаешь его?"},
      {"past of be agreeing with the subject", "She was at home yesterday.",
       "Она была дома вчера."},
  };
  for (const auto& c : cases) EXPECT_EQ(EnRu(c.en), c.ru) << c.rule;
}

TEST(EngRus, UnknownWordsPassUnchangedEmptyTextIsEmpty) {
  const std::string out = EnRu("We saw a kvakazyabra in the city.");
  EXPECT_NE(out.find("kvakazyabra"), std::string::npos) << out;
  EXPECT_EQ(out.find_first_of("[]*@#^$<>"), std::string::npos) << out;
  // Joined English words the dictionary lacks lose the engine's join mark.
  const std::string joined = EnRu("Please turn off the light and give up.");
  EXPECT_EQ(joined.find_first_of("[]*@#^$<>"), std::string::npos) << joined;
  EXPECT_EQ(EnRu(""), "");
}

TEST(EngRusService, ServesEnRuWithNoSwitches) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    std::FILE* quiet = std::freopen("/dev/null", "w", stderr);
    (void)quiet;
    ::execl(TOLMARO_TEST_SERVICE, TOLMARO_TEST_SERVICE, "--port", "0", "--bundled-speech",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string line;
  char c;
  while (line.find('\n') == std::string::npos && ::read(fds[0], &c, 1) == 1) line.push_back(c);
  ::close(fds[0]);
  ASSERT_EQ(line.rfind("listening 127.0.0.1:", 0), 0u) << line;
  const std::string port = line.substr(20, line.size() - 21);
  const std::string out = std::filesystem::temp_directory_path() / ("tolmaro-eng-rus-" + port);
  const std::string command =
      "python3 " + std::string(TOLMARO_TEST_POST) + " " + port + " en ru " + out;
  FILE* p = ::popen(command.c_str(), "w");
  ASSERT_NE(p, nullptr);
  const std::string text = "We live in a big city.";
  std::fwrite(text.data(), 1, text.size(), p);
  EXPECT_EQ(::pclose(p), 0);
  std::ifstream in(out);
  const std::string answer((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(out);
  // KOI8-R read back as it came: the letters all have their KOI8-R form.
  EXPECT_EQ(answer, "200 Мы живём в большом городе.");
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

}  // namespace
}  // namespace tolmaro::localservice
