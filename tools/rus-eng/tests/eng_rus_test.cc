// English->Russian as the service runs it: the built eng-rus mode through the real pipeline
// (eng-cat's English analysis and tagger, our dictionary turned round, our transfer, the
// Russian generator), its errors, and the service program serving en > ru with no switches.
#include <gtest/gtest.h>

#include <string>

#include "tools/local-service/apertium.h"
#include "tools/rus-eng/tests/pair_support.h"

namespace tolmaro::localservice {
namespace {

using pairtest::Engine;
using pairtest::Post;
using pairtest::Service;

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
      {"names in Cyrillic letters and declined, two subjects and a plural verb (the program's "
       "full stop as a comma)",
       "Tom and Mary live in Boston,", "Том и Мэри живут в Бостоне,"},
      {"the verb, not a plural noun, after a singular subject; a name the generator knows",
       "My brother works in London.", "Мой брат работает в Лондоне."},
      {"two sentences joined by the program: the second on its own",
       "We live in a big city, Where is Tom?", "Мы живём в большом городе, Где Том?"},
      {"a single event in the past: the perfective; the person in the dative; the everyday sense",
       "Who sent you this letter?", "Кто послал тебе это письмо?"},
      {"you: вы in a text with please", "Can you wait, please?", "Вы можете ждать, пожалуйста?"},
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
  Service service(TOLMARO_TEST_SERVICE);
  ASSERT_FALSE(service.port.empty());
  // KOI8-R read back as it came: the letters all have their KOI8-R form.
  EXPECT_EQ(Post(service.port, "We live in a big city.", "en", "ru"),
            "200 Мы живём в большом городе.");
}

}  // namespace
}  // namespace tolmaro::localservice
