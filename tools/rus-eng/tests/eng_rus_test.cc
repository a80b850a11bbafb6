// English->Russian as the service runs it: the built eng-rus mode through the real pipeline
// (eng-cat's English analysis and tagger, our dictionary turned round, our transfer, the
// Russian generator), its errors, and the service program serving en > ru with no switches.
#include <gtest/gtest.h>

#include <string>

#include "tools/local-service/apertium.h"
#include "tools/rus-eng/tests/pair_support.h"
#include "tools/rus-eng/transfer_en_ru.h"

namespace tolmaro::localservice {
namespace {

using pairtest::Engine;
using pairtest::Post;
using pairtest::Service;

// Translates through the shared engine from Engine(). An outcome other than kDone is reported with
// the sentence, but the text is still returned, so the caller's comparison reports too.
std::string EnRu(const std::string& en) {
  // "en" and "ru" choose the mode by source and target language.
  const Translation t = Engine().Translate(en, "en", "ru");
  EXPECT_EQ(t.outcome, Translation::Outcome::kDone) << en;
  return t.text;
}

// The transfer's rule table, one row per rule (named by the rule's name before its ":", then
// " - " and what the row shows), through the real pipeline: one English sentence in, its Russian
// out. A rule of the table without a row fails the test.
TEST(EngRus, RulesSentenceBySentence) {
  // The rows are read only by the two loops below, so their order does not matter.
  const struct {
    // The rule's name up to its ':', optionally followed by " - " and what the row shows. Only the
    // start is matched against the rule list.
    const char* rule;
    // One sentence of English, as the service would receive it.
    const char* en;
    // The exact Russian the whole pipeline must return, with case endings, capitals and
    // punctuation.
    const char* ru;
  } cases[] = {
      {"idiom - how old: the person in the dative", "How old are you?", "Сколько тебе лет?"},
      {"no as an answer", "No, thank you.", "Нет, спасибо."},
      {"sorry", "I'm sorry.", "Мне жаль."},
      {"see you", "See you tomorrow.", "Увидимся завтра."},
      {"fine after be - a question: the pronoun the tagger takes for an object", "Are you okay?",
       "Ты в порядке?"},
      {"so after think", "I think so.", "Я думаю так."},
      {"home after a verb of motion - and a single event: the perfective", "We went home.",
       "Мы пошли домой."},
      {"language - its adverb after speak", "She speaks Russian.", "Она говорит по-русски."},
      {"date", "She was born on the fifth of May.", "Она родилась пятого мая."},
      {"than", "It is colder than yesterday.", "Холоднее, чем вчера."},
      {"article - dropped", "I live in a small apartment.", "Я живу в маленькой квартире."},
      {"no after there is", "There is no milk.", "Нет молока."},
      {"no after have", "We have no hot water.", "У нас нет горячей воды."},
      {"no dropped - нет and the genitive at a clause start", "No milk, no bread.",
       "Нет молока, нет хлеба."},
      {"many", "I have many friends.", "У меня есть много друзей."},
      {"noun phrase - the owner after its noun in the genitive; be dropped",
       "My brother's car is new.", "Машина моего брата новая."},
      {"reported clause - after a verb of saying, would stays the future",
       "She said she would come.", "Она сказала, что она придёт."},
      {"noun phrase - an adjective after be in the short form (SHORT_PREDICATE_RU)",
       "You are right, I am busy.", "Ты прав, я занят."},
      {"noun phrase - the analyser's \"be hungry\" as an adjective after the subject",
       "We are hungry.", "Мы голодны."},
      {"noun phrase - \"be hungry\" and the short form keep be's past and future",
       "I was hungry, we will be busy.", "Я был голоден, мы будем заняты."},
      {"noun phrase - a short form the generator lacks in the feminine: the full form "
       "(NO_SHORT_FEMININE_RU)",
       "She is right.", "Она правая."},
      {"noun phrase - a noun singular in Russian with a plural verb in English "
       "(SINGULAR_ONLY_RU)",
       "The police came.", "Полиция пришла."},
      {"noun phrase - floor after an ordinal: этаж", "I live on the third floor.",
       "Я живу на третьем этаже."},
      {"noun phrase - tired after be as the adjective (our constraint grammar)", "We were tired.",
       "Мы были усталые."},
      {"pronoun - the object after a question with do", "Do you know him?", "Ты знаешь его?"},
      {"like as a verb - the analyser's \"like this\" before a noun", "I like this city.",
       "Я люблю этот город."},
      {"to before an infinitive", "I want to sleep.", "Я хочу спать."},
      {"from, until ... a number", "We work from nine to five.", "Мы работаем с девяти до пяти."},
      {"at home", "She was at home yesterday.", "Она была дома вчера."},
      {"time of day", "She works in the evening.", "Она работает вечером."},
      {"duration", "We stayed there for two weeks.", "Мы оставались там две недели."},
      {"in a time", "I will be there in five minutes.", "Я буду там через пять минут."},
      {"preposition - a number in its case", "I was there with two friends.",
       "Я был там с двумя друзьями."},
      {"at a number", "I get up at seven.", "Я встаю в семь."},
      {"as a role", "My mother works as a nurse.", "Моя мать работает медсестрой."},
      {"of", "I need a bottle of water.", "Мне нужна бутылка воды."},
      {"to after a noun", "This is the road to the station.", "Это дорога до станции."},
      {"to - the dative", "I wrote a letter to my mother.", "Я писал письмо своей матери."},
      {"preposition - its case, the adjective agreeing, articles dropped", "We live in a big city.",
       "Мы живём в большом городе."},
      {"preposition - on a weekday: в", "The meeting is on Monday.", "Встреча в понедельник."},
      {"question - the subject first; вы in a text with please", "Can you wait, please?",
       "Вы можете ждать, пожалуйста?"},
      {"years old", "My daughter is five years old.", "Моей дочери пять лет."},
      {"be - the past agreeing with the subject", "She was at home yesterday.",
       "Она была дома вчера."},
      {"have - у меня есть", "I have a car.", "У меня есть машина."},
      {"do - dropped", "I do not know.", "Я не знаю."},
      {"modal - must: должен", "You must stay in bed.", "Ты должен оставаться в кровати."},
      {"going to", "I'm going to buy a new car.", "Я куплю новую машину."},
      {"modal - would: бы and the past", "I would help you.", "Я бы помог тебе."},
      {"modal - would like: хотел бы, the subject first in a question",
       "Would you like to go home?", "Ты хотел бы идти домой?"},
      {"conjunction - if in a sentence with would: если бы",
       "If you had called me, I would have helped you.",
       "Если бы ты позвонил мне, я бы помог тебе."},
      {"need to", "I need to go.", "Мне нужно идти."},
      {"need a thing", "I need some help.", "Мне нужна некоторая помощь."},
      {"weather", "It's raining.", "Идёт дождь."},
      {"let's - the perfective's first person plural", "Let's go.", "Давай пойдём."},
      {"used to", "He used to smoke.", "Он раньше курил."},
      {"verb - a single event in the past: the perfective; the person in the dative; the everyday "
       "sense",
       "Who sent you this letter?", "Кто послал тебе это письмо?"},
      {"verb - not a plural noun after a singular subject; a name the generator knows",
       "My brother works in London.", "Мой брат работает в Лондоне."},
      {"there is - the place first", "There is a big table in the kitchen.",
       "В кухне есть большой стол."},
      {"not - with will and an imperfective verb: будет", "We will not wait.",
       "Мы не будем ждать."},
      {"particle after a verb - dropped rather than left in English (the verb alone is not yet "
       "its phrasal sense)",
       "I took my shoes off.", "Я взял свои туфли."},
      {"too before an adjective", "The soup is too salty.", "Суп слишком солёный."},
      {"o'clock", "The meeting is at ten o'clock.", "Встреча в десять часов."},
      {"adverb", "Speak slowly, please.", "Говорите медленно, пожалуйста."},
      {"adverb - right after turn: направо", "Turn right.", "Поворачивай направо."},
      {"joined subject - names in Cyrillic letters and declined, a plural verb (the program's full "
       "stop as a comma)",
       "Tom and Mary live in Boston,", "Том и Мэри живут в Бостоне,"},
      {"and - the same case", "I saw Tom and his sister.", "Я увидел Тома и его сестру."},
      {"conjunction - a new clause", "I know that he is at home.", "Я знаю что он дома."},
      {"comma - two sentences joined by the program: the second on its own",
       "We live in a big city, Where is Tom?", "Мы живём в большом городе, Где Том?"},
      {"possessive 's - left over: dropped", "We were at Tom's.", "Мы были на Томе."},
      {"punctuation", "\"Hello!\"", "\"Привет!\""},
      {"any other word - one the English analyser does not know, from the builder's table; a "
       "capital inside a sentence stays a name",
       "We saw Greta and a puppy.", "Мы увидели Грету и щенка."},
      {"any other word - as written when the dictionary lacks it",
       "We saw a kvakazyabra in the city.", "Мы увидели kvakazyabra в городе."},
  };
  // Every row is checked on its own, so one failing rule does not hide the others, and the message
  // names the rule and the sentence.
  for (const auto& c : cases) EXPECT_EQ(EnRu(c.en), c.ru) << c.rule << ": " << c.en;
  // Checks coverage: every rule name the transfer lists must open at least one row's rule text, so
  // a new rule without a row fails here even when every row passes.
  for (const std::string& rule : ruseng::EnRuRuleNames()) {
    // The prefix is the name up to its first ':'. A name with no ':' is used whole, because find
    // then gives npos and substr takes everything. For example, "no after have: ..." gives "no
    // after have".
    const std::string prefix = rule.substr(0, rule.find(':'));
    bool shown = false;
    // rfind at position 0 is a starts-with test. One row can cover several rules whose prefixes it
    // begins with.
    for (const auto& c : cases) shown = shown || std::string(c.rule).rfind(prefix, 0) == 0;
    // The message names the uncovered rule, so the row to add is clear.
    EXPECT_TRUE(shown) << "no row for the rule \"" << rule << "\"";
  }
}

// Checks that an unknown word survives as written, that joined phrasal verbs lose their markers,
// and that empty input gives empty output.
TEST(EngRus, UnknownWordsPassUnchangedEmptyTextIsEmpty) {
  const std::string out = EnRu("We saw a kvakazyabra in the city.");
  // The word must appear in the Russian just as it was written.
  EXPECT_NE(out.find("kvakazyabra"), std::string::npos) << out;
  // The set holds the stream's own delimiters and the marks the engine can put on words it could
  // not handle, so none of them may leak into the text.
  EXPECT_EQ(out.find_first_of("[]*@#^$<>"), std::string::npos) << out;
  // Joined English words the dictionary lacks lose the engine's join mark.
  const std::string joined = EnRu("Please turn off the light and give up.");
  // The sentence holds two phrasal verbs, "turn off" and "give up", which exercise the join mark.
  EXPECT_EQ(joined.find_first_of("[]*@#^$<>"), std::string::npos) << joined;
  // Empty input must also pass EnRu's outcome check, so it is a finished translation and not an
  // error.
  EXPECT_EQ(EnRu(""), "");
}

// Starts the built service program, which must pick the en-ru mode with no switches on its command
// line.
TEST(EngRusService, ServesEnRuWithNoSwitches) {
  // Service stops the program with SIGTERM and waits for it when it goes out of scope at the end
  // of the test.
  Service service(TOLMARO_TEST_SERVICE);
  // An empty port means the program never printed its listening line; the ASSERT then ends the
  // test before any post goes nowhere.
  ASSERT_FALSE(service.port.empty());
  // KOI8-R read back as it came: the letters all have their KOI8-R form.
  EXPECT_EQ(Post(service.port, "We live in a big city.", "en", "ru"),
            "200 Мы живём в большом городе.");
}

}  // namespace
}  // namespace tolmaro::localservice
