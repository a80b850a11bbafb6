// The rus-eng pair as the service runs it: the transfer's rules sentence by sentence through the
// real pipeline (built data, Debian's analysers and generators), its errors, our Russian <->
// Ukrainian modes, and the service program serving it with no switches, from the build tree and
// from an install.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "tools/local-service/apertium.h"
#include "tools/rus-eng/tests/pair_support.h"

namespace tolmaro::localservice {
namespace {

using namespace std::chrono_literals;
using pairtest::Engine;
using pairtest::Post;
using pairtest::Service;

std::string RuEn(const std::string& ru) {
  const Translation t = Engine().Translate(ru, "ru", "en");
  EXPECT_EQ(t.outcome, Translation::Outcome::kDone) << ru;
  return t.text;
}

// One table per rule of the transfer: a Russian sentence and the English the pair makes of it.
TEST(RusEngTransfer, RulesSentenceBySentence) {
  const struct {
    const char* rule;
    const char* ru;
    const char* en;
  } cases[] = {
      {"agreement, preposition by case, the", "Мы живём в большом городе.",
       "We live in the big city."},
      {"agreement, third person", "Моя сестра работает в больнице.",
       "My sister works in the hospital."},
      {"subject pronoun put back", "Читаю книгу.", "I read the book."},
      {"subject pronoun put back, second person", "Знаешь, где он живёт?",
       "Do you know, where he lives?"},
      {"do-support, negation", "Она не любит кофе.", "She doesn't love the coffee."},
      {"do-support, negation in the past", "Я не видел его.", "I didn't see him."},
      {"do-support, question", "Ты знаешь его?", "Do you know him?"},
      {"question with the past of быть", "Он был дома вчера?", "Was he at home yesterday?"},
      {"will-future of a perfective verb", "Завтра я увижу брата.",
       "Tomorrow I will see the brother."},
      {"will-future with быть", "Мы будем читать.", "We will read."},
      {"copula", "Он дома.", "He is at home."},
      {"copula after это", "Это мой дом.", "This is my house."},
      {"copula in a question", "Где вокзал?", "Where is the station?"},
      {"у меня есть: have", "У меня есть кошка.", "I have a cat."},
      {"у меня нет: don't have", "У нас нет времени.", "We don't have time."},
      {"у меня был: had", "У него была машина.", "He had a car."},
      {"мне нравится: like", "Мне нравится читать книги.", "I like to read books."},
      {"мне нужно: need to", "Мне нужно идти.", "I need to go."},
      {"of before a genitive noun", "Книга брата лежит на столе.",
       "The book of the brother lies on the table."},
      {"object pronoun after its verb", "Я его люблю.", "I love him."},
      {"possessive его", "Я знаю его брата.", "I know his brother."},
      {"to before an infinitive", "Я хочу пить воду.", "I want to drink the water."},
      {"plural after a number, no article", "У меня два брата.", "I have two brothers."},
      {"have with a noun phrase as the owner", "У моего друга есть большая собака.",
       "My friend has a big dog."},
      {"нет + genitive: there is no", "В холодильнике нет молока.",
       "In the refrigerator there is no milk."},
      {"question word as the object", "Что ты читаешь?", "What do you read?"},
      {"вы + the form that looks imperative", "Вы говорите по-английски?", "Do you speak English?"},
      {"a name the dictionary lacks, in Latin letters", "Они жили в Новосибирске.",
       "They lived in Novosibirsk."},
      {"perfective partner of a dictionary verb", "Мы купили новый холодильник.",
       "We bought the new refrigerator."},
      {"весь as a determiner", "Я был дома весь день.", "I was at home all day."},
      {"one negation with a negative word", "Он никогда не пьёт вино.",
       "He never drinks the wine."},
      {"есть with no owner: there is", "На кухне есть большой стол.",
       "On the kitchen there is a big table."},
      {"a verb that translates as be; a homonym mark", "Где находится вокзал?",
       "Where is the station?"},
      {"time in the instrumental; future of a perfective verb", "Летом мы поедем в Москву.",
       "In summer we will go to Moscow."},
      {"a subject pronoun before a noun in the nominative", "Каждый вечер мы смотрим новости.",
       "Every evening we watch news."},
      {"ничего не: don't ... anything", "Я ничего не слышу.", "I don't hear anything."},
      {"сколько stays before the auxiliary", "Сколько это стоит?", "How much does this cost?"},
      {"these", "Эти туфли слишком маленькие.", "These shoes are too small."},
      {"a language: the adjective alone", "Я знаю английский язык.", "I know English."},
      {"impersonal predicative: it is", "Зимой здесь очень холодно.",
       "In winter here it is very cold."},
      {"impersonal predicative in the past", "Вчера было холодно.", "Yesterday it was cold."},
      {"copula before a subject that ends the clause", "Сегодня понедельник.", "Today is Monday."},
      {"an English verb of two words; object pronoun after both", "Он ждёт нас на вокзале.",
       "He waits for us on the station."},
      {"question word and это: the copula between", "Кто это?", "Who is this?"},
      {"object pronoun after the infinitive", "Вы можете мне помочь?", "Can you help me?"},
      {"по-немецки split by the analysis", "Ты говоришь по-немецки?", "Do you speak German?"},
      {"copula before the predicative adjective", "Вода в реке холодная.",
       "The water in the river is cold."},
      {"age", "Моей дочери пять лет.", "My daughter is five years old."},
      {"age in a question", "Сколько тебе лет?", "How old are you?"},
      {"an ordinal keeps the article", "Мы живём на третьем этаже.", "We live on the third floor."},
      {"weather: it is raining", "Сегодня идёт дождь.", "Today it is raining."},
      {"last week: no preposition, no article", "На прошлой неделе мы были в Москве.",
       "Last week we were in Moscow."},
      {"at eight o'clock", "Поезд отправляется в восемь часов.",
       "The train goes at eight o'clock."},
      {"weather in the past", "Вчера шёл снег.", "Yesterday it snowed."},
      {"свой: the subject's possessive", "Мой брат спит в своей комнате.",
       "My brother sleeps in his room."},
      {"need with a noun; no copula for an object", "Мне нужен килограмм яблок.",
       "I need the kilogram of apples."},
  };
  for (const auto& c : cases) EXPECT_EQ(RuEn(c.ru), c.en) << c.rule << ": " << c.ru;
}

TEST(RusEngErrors, UnknownWordsPassUnchangedEmptyTextIsEmpty) {
  // A word no dictionary knows comes out as it was written, with no marker of any kind.
  const std::string out = RuEn("Мы видели кваказябру в городе.");
  EXPECT_NE(out.find("кваказябру"), std::string::npos) << out;
  EXPECT_EQ(out.find_first_of("[]*@#^$<>"), std::string::npos) << out;
  EXPECT_EQ(RuEn(""), "");
  // Line breaks and other formatting between sentences stay where they were.
  EXPECT_EQ(RuEn("Он дома.\nМы живём в городе."), "He is at home.\nWe live in the city.");
}

TEST(RusEngErrors, AStageThatDiesGivesWayToAFreshPipeline) {
  ASSERT_EQ(RuEn("Он дома."), "He is at home.");
  const auto pids = Engine().StagePids("ru", "en");
  ASSERT_EQ(pids.size(), 8u);
  ::kill(pids[5], SIGKILL);  // tolmaro-transfer-ru-en
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(RuEn("Он дома."), "He is at home.");
  EXPECT_NE(Engine().StagePids("ru", "en"), pids);
}

// Debian's rus-ukr and ukr-rus modes crash in apertium-tagger on such sentences; ours answer.
TEST(RusUkr, EverydaySentencesAreTranslatedBothWays) {
  const struct {
    const char* text;
    const char* sl;
    const char* tl;
    const char* out;
  } cases[] = {
      {"Он дома.", "ru", "uk", "Він дому."},
      {"Он был дома вчера?", "ru", "uk", "Він був дому вчора?"},
      {"Привет, как дела?", "ru", "uk", nullptr},
      {"Я живу в Москве.", "ru", "uk", nullptr},
      {"Привіт, як справи?", "uk", "ru", nullptr},
      {"Він був вдома вчора?", "uk", "ru", "Он был дома вчера?"},
  };
  for (const auto& c : cases) {
    const Translation t = Engine().Translate(c.text, c.sl, c.tl);
    EXPECT_EQ(t.outcome, Translation::Outcome::kDone) << c.text;
    if (c.out != nullptr) {
      EXPECT_EQ(t.text, c.out) << c.text;
    }
    EXPECT_EQ(t.text.find_first_of("*@#"), std::string::npos) << t.text;
  }
}

// ---- The service program -------------------------------------------------------------------

// What a post of the program's translation form answers: "STATUS TRANSLATION" (the answer's
// KOI8-R read back; "?" where KOI8-R has no letter).
void ServesRuEnWithNoSwitches(const std::string& program) {
  Service service(program);
  ASSERT_FALSE(service.port.empty()) << program;
  EXPECT_EQ(Post(service.port, "Мы живём в большом городе.", "ru", "en"),
            "200 We live in the big city.");
  EXPECT_EQ(Post(service.port, "Он был дома вчера?", "ru", "uk"), "200 В?н був дому вчора?");
}

TEST(RusEngService, ServesRuEnWithNoSwitchesFromTheBuildTree) {
  ServesRuEnWithNoSwitches(TOLMARO_TEST_SERVICE);
}

TEST(RusEngService, ServesRuEnWithNoSwitchesFromAnInstall) {
  // The pair installed under a fresh prefix, the service beside it in bin/: the mode files'
  // relative paths and the service's search from its own place make it work there.
  char pattern[] = "/tmp/tolmaro-prefix-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string prefix = pattern;
  const std::string install = std::string("cmake --install ") + TOLMARO_TEST_BUILD_DIR +
                              " --component tolmaro-rus-eng --prefix " + prefix + " >/dev/null";
  ASSERT_EQ(std::system(install.c_str()), 0);
  std::filesystem::create_directories(prefix + "/bin");
  std::filesystem::copy_file(TOLMARO_TEST_SERVICE, prefix + "/bin/tolmaro-local-service");
  std::filesystem::permissions(prefix + "/bin/tolmaro-local-service",
                               std::filesystem::perms::owner_all);
  ServesRuEnWithNoSwitches(prefix + "/bin/tolmaro-local-service");
  std::filesystem::remove_all(prefix);
}

}  // namespace
}  // namespace tolmaro::localservice
