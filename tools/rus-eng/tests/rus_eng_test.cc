// The rus-eng pair as the service runs it: the transfer's rules sentence by sentence through the
// real pipeline (built data, Debian's analysers and generators), its errors, our Russian <->
// Ukrainian modes, and the service program serving it with no switches, from the build tree and
// from an install.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>

#include "tools/local-service/apertium.h"
#include "tools/rus-eng/tests/pair_support.h"
#include "tools/rus-eng/transfer_ru_en.h"

namespace tolmaro::localservice {
namespace {

using namespace std::chrono_literals;
using pairtest::Engine;
using pairtest::Post;
using pairtest::Service;

// Translates through the shared engine from Engine(), which is made once per test program on the
// test modes folder. An outcome other than kDone is reported with the sentence, but the text is
// still returned, so the caller's comparison fails too.
std::string RuEn(const std::string& ru) {
  // "ru" and "en" choose the mode by source and target language. The same engine serves every test
  // here, so a pipeline started by one test can be reused by the next.
  const Translation t = Engine().Translate(ru, "ru", "en");
  // The sentence is streamed into the message, so a failed outcome in a long table shows which
  // input caused it.
  EXPECT_EQ(t.outcome, Translation::Outcome::kDone) << ru;
  return t.text;
}

// The transfer's rule table, one row per rule (the rule's name as the transfer's tables give it,
// with what the row shows after " - " where a rule has several rows): a Russian sentence and the
// English the pair makes of it through the real pipeline.
TEST(RusEngTransfer, RulesSentenceBySentence) {
  // The rows are read only by the loops below, so they can be added or reordered freely. The
  // sentence rules come first, then the clause rules.
  const struct {
    // The rule's name as the transfer lists it, or its part before the ':', optionally followed by
    // " - " and what this row shows. Only the start of this text is matched against the rule list.
    const char* rule;
    // One Russian sentence as the service would receive it, punctuation included.
    const char* ru;
    // The exact English the whole pipeline must return, compared character by character, so
    // articles, capitals, contractions and punctuation all count.
    const char* en;
  } cases[] = {
      // The sentence rules.
      {"a question mark makes a question", "Ты знаешь его?", "Do you know him?"},
      {"names in Latin letters - a name the dictionary lacks", "Они жили в Новосибирске.",
       "They lived in Novosibirsk."},
      {"names in Latin letters - a capitalised noun inside a sentence", "Я видел Веру вчера.",
       "I saw Vera yesterday."},
      {"names in Latin letters - the analyser's name", "Мы говорили с Анной и Иваном.",
       "We spoke with Anna and Ivan."},
      {"names in Latin letters - an unknown word first in a sentence is no name",
       "Кваказябра пришла, Я видел Кваказябру,", "Кваказябра came, I saw Kvakazyabru,"},
      {"every word's English alone", "Мы живём в большом городе.", "We live in the big city."},
      {"до свидания, не за что: a formula of several words", "Спасибо, до свидания!",
       "Thank you, goodbye!"},
      {"до свидания - with a hyphen", "Вообще-то я занят.", "Actually I am busy."},
      {"же, ведь: dropped", "Он же врач.", "He is a doctor."},
      {"придёт ли он: if he will come", "Я не знаю, придёт ли он.",
       "I don't know if he will come."},
      {"придёт ли он - a question", "Знаешь ли ты его?", "Do you know him?"},
      {"откуда: where ... from", "Откуда ты?", "Where are you from?"},
      {"похоже, ...: it looks like", "Похоже, будет дождь.", "It looks like it will rain."},
      {"такой: such a, so", "Такой большой дом!", "Such a big house!"},
      {"доброе утро: good morning", "Доброе утро!", "Good morning!"},
      {"очень before a verb: very much after it", "Я очень люблю музыку.",
       "I love music very much."},
      {"очень before a verb - after an object pronoun", "Ты мне очень помог.",
       "You helped me very much."},
      {"хорошо говорит: speaks well", "Он хорошо говорит по-английски.", "He speaks English well."},
      {"работать врачом, стать врачом: work as a doctor, become a doctor", "Он работает врачом.",
       "He works as a doctor."},
      {"работать врачом, стать врачом - become", "Он стал врачом.", "He became a doctor."},
      {"что-нибудь: something, anything", "Ты что-нибудь видел?", "Did you see anything?"},
      {"что-нибудь: something, anything - in a statement", "Купи что-нибудь.", "Buy something."},
      {"самый + adjective: the most", "Это самый интересный фильм.",
       "This is the most interesting film."},
      {"ни ... ни: neither ... nor", "Ни он, ни она не знают.", "Neither he nor she knows."},
      {"ни ... ни: neither ... nor - after a negated verb", "Я не люблю ни чай, ни кофе.",
       "I don't love either tea or coffee."},
      {"мы с другом: my friend and I", "Мы с другом ходили в кино.",
       "My friend and I went to the cinema."},
      {"мы с другом - a name", "Мы с Анной живём в Москве.", "Anna and I live in Moscow."},
      {"сколько стоит: cost", "Это стоит сто рублей.", "This costs a hundred roubles."},
      {"no comma before that, who, which", "Я знаю человека, который живёт здесь.",
       "I know the person who lives here."},
      {"no comma before that, who, which - a question word", "Знаешь, где он живёт?",
       "Do you know where he lives?"},
      {"no comma before that, who, which - what to do", "Я не знаю, что делать.",
       "I don't know what to do."},
      {"хочу, чтобы ты пришёл: I want you to come", "Я хочу, чтобы ты пришёл.",
       "I want you to come."},
      {"пишу письма друзьям: to before a dative noun after a verb", "Я дал книгу брату.",
       "I gave the book to the brother."},
      {"спасибо большое: thank you very much", "Спасибо большое!", "Thank you very much!"},
      {"clause by clause (kClauseRules)", "Я читаю, а она спит.", "I read, and she sleeps."},
      {"по-немецки: German", "Ты говоришь по-немецки?", "Do you speak German?"},
      {"больше, меньше: more, less", "Мне нужно больше времени.", "I need more time."},
      {"на прошлой неделе: last week", "На прошлой неделе мы были в Москве.",
       "Last week we were in Moscow."},
      {"в восемь часов: at eight o'clock", "Поезд отправляется в восемь часов.",
       "The train leaves at eight o'clock."},
      {"в восемь часов - a year", "В 2005 году мы жили в Москве.", "In 2005 we lived in Moscow."},
      {"в восемь часов - a year after the verb", "Мы переехали сюда в 2005 году.",
       "We moved here in 2005."},
      {"в восемь часов - the time of day", "Поезд отправляется в десять утра.",
       "The train leaves at ten in the morning."},
      {"английский язык: English", "Я знаю английский язык.", "I know English."},
      {"of before a genitive", "Книга брата лежит на столе.",
       "The book of the brother lies on the table."},
      {"of before a genitive - a name's", "Это новая машина Андрея.", "This is Andrei's new car."},
      {"prepositions by case", "Летом мы поедем в Москву.", "In summer we will go to Moscow."},
      {"the, a - the", "Где вокзал?", "Where is the station?"},
      {"the, a - an ordinal keeps the", "Мы живём на третьем этаже.",
       "We live on the third floor."},
      {"the, a - none before a mass noun object", "Я хочу пить воду.", "I want to drink water."},
      {"the, a - two mass nouns", "Мне нужно купить молоко и хлеб.",
       "I need to buy milk and bread."},
      {"the, a - a plural subject", "Дети не хотят спать.", "The children don't want to sleep."},
      {"the, a - a mass noun has no plural", "Нам нужны деньги.", "We need money."},
      {"the, a - plural after a number", "У меня два брата.", "I have two brothers."},
      // The clause rules.
      {"у меня есть / нет / был: have", "У меня есть кошка.", "I have a cat."},
      {"у меня есть / нет / был: have - у меня болит: my head hurts", "У меня болит голова.",
       "My head hurts."},
      {"у меня есть / нет / был: have - a quantity", "У меня много друзей.",
       "I have a lot of friends."},
      {"у меня есть / нет / был: have - don't have", "У нас нет времени.", "We don't have time."},
      {"у меня есть / нет / был: have - had", "У него была машина.", "He had a car."},
      {"у меня есть / нет / был: have - a noun phrase as the owner",
       "У моего друга есть большая собака.", "My friend has a big dog."},
      {"мне нравится, нужно, придётся, можно, нельзя: like, need, will have to, can, can't",
       "Мне нравится читать книги.", "I like to read books."},
      {"мне нравится, нужно, придётся, можно, нельзя - мне кажется: I think",
       "Мне кажется, что она дома.", "I think that she is at home."},
      {"мне нравится, нужно, придётся, можно, нельзя - need to", "Мне нужно идти.",
       "I need to go."},
      {"мне нравится, нужно, придётся, можно, нельзя - need with a noun",
       "Мне нужен килограмм яблок.", "I need the kilogram of apples."},
      {"мне нравится, нужно, придётся, можно, нельзя - will have to", "Мне придётся работать.",
       "I will have to work."},
      {"мне нравится, нужно, придётся, можно, нельзя - can't, no person", "Здесь нельзя курить.",
       "Here you can't smoke."},
      {"мне нравится, нужно, придётся, можно, нельзя - can I, the subject there",
       "Можно я сяду здесь?", "Can I sit here?"},
      {"мне пять лет: I am five years old", "Моей дочери пять лет.",
       "My daughter is five years old."},
      {"мне пять лет: I am five years old - a question", "Сколько тебе лет?", "How old are you?"},
      {"мне пора, пора спать: I have to go, it is time to sleep", "Ладно, мне пора.",
       "Okay, I have to go."},
      {"мне пора - an infinitive, no person", "Пора спать.", "It is time to sleep."},
      {"мне пять лет: I am five years old - turned", "Вчера мне исполнилось тридцать лет.",
       "Yesterday I turned thirty."},
      {"мне нечего сказать: I have nothing to say", "Мне нечего сказать.",
       "I have nothing to say."},
      {"есть alone: there is", "На кухне есть большой стол.",
       "On the kitchen there is a big table."},
      {"нет + genitive: there is no", "В холодильнике нет молока.",
       "In the refrigerator there is no milk."},
      {"много людей, no subject: there are a lot of people", "Здесь много туристов.",
       "Here there are a lot of tourists."},
      {"вот: here is", "Вот мой дом.", "Here is my house."},
      {"как дела: how are you", "Как дела?", "How are you?"},
      {"меня зовут Анна: my name is Anna", "Меня зовут Анна.", "My name is Anna."},
      {"меня зовут Анна: my name is Anna - a question", "Как тебя зовут?", "What is your name?"},
      {"пока, до завтра: bye, see you tomorrow", "Пока! До завтра!", "Bye! See you tomorrow!"},
      {"давай, пойдём: let's", "Давай встретимся завтра.", "Let's meet tomorrow."},
      {"the finite verb and the subject", "Моя сестра работает в больнице.",
       "My sister works in the hospital."},
      {"the finite verb and the subject - a pronoun before a nominative noun",
       "Каждый вечер мы смотрим новости.", "Every evening we watch news."},
      {"the finite verb and the subject - a question word as the object", "Что ты читаешь?",
       "What do you read?"},
      {"the finite verb and the subject - это as the object", "Кто это сделал?", "Who did this?"},
      {"the finite verb and the subject - a name after the verb", "Это сделал Петя.",
       "Petya did this."},
      {"идёт дождь: it is raining", "Сегодня идёт дождь.", "Today it is raining."},
      {"сейчас читаю, куда идёшь: the present continuous", "Я сейчас читаю книгу.",
       "I am reading the book now."},
      {"сейчас читаю - a verb of motion in a question", "Куда вы идёте?", "Where are you going?"},
      {"сейчас читаю - negated", "Он не едет домой.", "He is not going home."},
      {"сейчас читаю - not for a thing that goes somewhere", "Этот автобус идёт в аэропорт?",
       "Does this bus go to the airport?"},
      {"идёт дождь: it is raining - in the past", "Вчера шёл снег.", "Yesterday it snowed."},
      {"свой: the subject's possessive", "Мой брат спит в своей комнате.",
       "My brother sleeps in his room."},
      {"себя, сам: myself", "Он любит себя.", "He loves himself."},
      {"себя, сам: myself - сам", "Я сам сделаю это.", "I will do this myself."},
      {"бы + past: would", "Я бы хотел чаю.", "I would like tea."},
      {"бы + past: would - a polite request", "Ты не мог бы закрыть окно?",
       "Could you close the window?"},
      {"бы + past: would - could", "Ты мог бы помочь мне?", "Could you help me?"},
      {"должен + infinitive: must, had to", "Ты должен прийти завтра.", "You must come tomorrow."},
      {"холодно: it is cold", "Зимой здесь очень холодно.", "In winter here it is very cold."},
      {"холодно: it is cold - already", "Уже поздно.", "It is already late."},
      {"холодно: it is cold - in the past", "Вчера было холодно.", "Yesterday it was cold."},
      {"холодно: it is cold - a feeling of the dative person", "Мне холодно.", "I am cold."},
      {"no verb: the copula", "Он дома.", "He is at home."},
      {"no verb: the copula - after это", "Это мой дом.", "This is my house."},
      {"no verb: the copula - for a dash", "Мой брат - врач.", "My brother is a doctor."},
      {"no verb: the copula - not inside a name and patronymic", "Доброе утро, Анна Петровна.",
       "Good morning, Anna Petrovna."},
      {"no verb: the copula - before the predicative adjective", "Вода в реке холодная.",
       "The water in the river is cold."},
      {"no verb: the copula - before a subject that ends the clause", "Сегодня понедельник.",
       "Today is Monday."},
      {"no verb: the copula - a question word and это", "Кто это?", "Who is this?"},
      {"no verb: the copula - the question word after the subject", "Ты где?", "Where are you?"},
      {"no verb: the copula - a question word as the subject", "Что с тобой?", "What is with you?"},
      {"no verb: the copula - to before an infinitive", "Я рад тебя видеть.",
       "I am glad to see you."},
      {"no verb: the copula - a question inside a question", "Вы не знаете, где вокзал?",
       "Don't you know where the station is?"},
      {"the verb: tense, agreement, do-support, will, would", "Она не любит кофе.",
       "She doesn't love coffee."},
      {"the verb - subject pronoun put back", "Читаю книгу.", "I read the book."},
      {"the verb - do-support, negation in the past", "Я не видел его.", "I didn't see him."},
      {"the verb - question with the past of быть", "Он был дома вчера?",
       "Was he at home yesterday?"},
      {"the verb - will-future of a perfective verb", "Завтра я увижу брата.",
       "Tomorrow I will see the brother."},
      {"the verb - will-future with быть", "Мы будем читать.", "We will read."},
      {"the verb - one negation with a negative word", "Он никогда не пьёт вино.",
       "He never drinks wine."},
      {"the verb - nobody as the subject", "Никто не пришёл.", "Nobody came."},
      {"the verb - ничего не: not ... anything", "Я ничего не слышу.", "I don't hear anything."},
      {"the verb - what was said: that, the subject back, would", "Она сказала, что придёт.",
       "She said that she would come."},
      {"the verb - вы + the form that looks imperative", "Вы говорите по-английски?",
       "Do you speak English?"},
      {"the verb - object pronoun after the infinitive", "Вы можете мне помочь?",
       "Can you help me?"},
      {"the verb - a question with the subject after the verb", "Где живёт твой брат?",
       "Where does your brother live?"},
      {"the verb - be born", "Когда ты родился?", "When were you born?"},
      {"the verb - no subject after an imperative", "Не забудь купить хлеб!",
       "Don't forget to buy bread!"},
      {"the verb - a negated question", "Ты не знаешь его?", "Don't you know him?"},
      {"the verb - the question word after the subject", "Вы где живёте?", "Where do you live?"},
      {"the verb - the present after if", "Если ты придёшь, я буду рад.",
       "If you come, I will be glad."},
      {"the verb - the verb's preposition before a moved object", "Мы тебя ждём.",
       "We wait for you."},
      {"the verb - no preposition of the verb with nothing after it", "Я буду ждать.",
       "I will wait."},
      {"the verb - сколько before the auxiliary", "Сколько это стоит?", "How much does this cost?"},
  };
  // Every row is compared on its own, so one failing rule does not hide the others, and the
  // message gives the rule and the Russian sentence.
  for (const auto& c : cases) EXPECT_EQ(RuEn(c.ru), c.en) << c.rule << ": " << c.ru;
  // Every rule of the transfer has its row: the row's name starts with the rule's.
  for (const std::string& rule : ruseng::RuEnRuleNames()) {
    // The prefix is the name up to its first ':'. A name with no ':' is used whole, because find
    // then gives npos and substr takes the rest. For example, "the verb: tense, agreement, ..."
    // gives "the verb", which the rows "the verb - ..." begin with.
    const std::string prefix = rule.substr(0, rule.find(':'));
    bool shown = false;
    // rfind at position 0 is a starts-with test. A row counts for every rule whose prefix it
    // begins with, so one row can cover several rules that share a start.
    for (const auto& c : cases) shown = shown || std::string(c.rule).rfind(prefix, 0) == 0;
    // A rule added to the transfer without a row fails here even when every row passes. The
    // message quotes the whole rule name.
    EXPECT_TRUE(shown) << "no row for the rule \"" << rule << "\"";
  }
}

// The texts the program sends (every full stop made a comma, lines joined), sentence by
// sentence: each its own statement or question, names kept.
TEST(RusEngTransfer, TextsAsTheProgramSendsThem) {
  // Each row pairs one such joined text with the English expected for it.
  const struct {
    // The text as the program sends it: full stops turned into commas and lines joined.
    const char* ru;
    // A capital after a comma must open its own sentence, as in the first row, while a name after
    // a comma must stay a name inside one question, as in the third.
    const char* en;
  } cases[] = {
      {"Мы живём в большом городе, Где ближайшая аптека?",
       "We live in the big city, Where is the nearest pharmacy?"},
      {"Я говорил с Анной, Она дома,", "I spoke with Anna, She is at home,"},
      {"Привет, Анна, ты дома?", "Hello, Anna, are you at home?"},
      {"Том купил хлеб,", "Tom bought bread,"},
      {"Мэри живёт в Бостоне,", "Mary lives in Boston,"},
      {"Кто прислал это письмо? Не знаю,", "Who sent this letter? I don't know,"},
      {"Я бы хотел чаю, Ты должен прийти завтра,", "I would like tea, You must come tomorrow,"},
      {"Она сказала, что придёт,", "She said that she would come,"},
  };
  // Each input is compared whole. A trailing comma must come back where it was, since it stands
  // for the program's full stop.
  for (const auto& c : cases) EXPECT_EQ(RuEn(c.ru), c.en) << c.ru;
}

// Checks three edges of the same engine: an unknown word, an empty text, and formatting between
// sentences.
TEST(RusEngErrors, UnknownWordsPassUnchangedEmptyTextIsEmpty) {
  // A word no dictionary knows comes out as it was written, with no marker of any kind.
  const std::string out = RuEn("Мы видели кваказябру в городе.");
  // Checks the whole inflected form, ending included, not just its stem.
  EXPECT_NE(out.find("кваказябру"), std::string::npos) << out;
  // The set holds the stream's own delimiters and the marks the engine can put on words it could
  // not handle. Any of them in the output would mean markup leaked through.
  EXPECT_EQ(out.find_first_of("[]*@#^$<>"), std::string::npos) << out;
  // Empty input must also pass RuEn's outcome check, so it is a finished translation and not an
  // error.
  EXPECT_EQ(RuEn(""), "");
  // Line breaks and other formatting between sentences stay where they were.
  EXPECT_EQ(RuEn("Он дома.\nМы живём в городе."), "He is at home.\nWe live in the city.");
}

// The transfer reads its data folder at start; a bad line stops it there with FILE:LINE, and
// a good folder with one of ours in it works.
TEST(RusEngErrors, TheTransferStopsAtStartOnABadDataLine) {
  namespace fs = std::filesystem;
  // The build folder comes from a definition the test is compiled with. The stage program is run
  // directly, without the engine.
  const std::string build = TOLMARO_TEST_BUILD_DIR;
  // The transfer stage alone, as the pipeline would start it, so only its own start-up checks are
  // tested.
  const std::string stage = build + "/libexec/tolmaro/tolmaro-transfer-ru-en";
  // mkdtemp replaces the XXXXXX in the array itself, so after the call pattern holds the new
  // folder's name.
  char pattern[] = "/tmp/tolmaro-ru-en-data-XXXXXX";
  // Without a folder nothing below could run, so the test stops here.
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  // The three tables are copied from the build's share folder, so the edits below never touch the
  // built data.
  for (const char* table : {"lists.tsv", "prepositions.tsv", "core.tsv"}) {
    fs::copy_file(build + "/share/tolmaro/rus-eng/" + table, folder + "/" + table);
  }
  // Runs the stage once with the given arguments, one fixed unit on its input and its error stream
  // sent to the file err in the folder. Returns the exit code, the output and the error text.
  const auto run = [&](const std::string& args) {
    // The unit is already in transfer form: the Russian analysis, then '/', then the English
    // reading. The single quotes keep ^, $, < and > away from the shell.
    const std::string command = "echo '^дом<n><m><nn><sg><nom>/house<n><sg><nom>$' | " + stage +
                                " " + args + " 2>" + folder + "/err";
    // popen in read mode gives the stage's standard output. The loop reads it until end of file,
    // when the stage has closed it.
    FILE* p = ::popen(command.c_str(), "r");
    std::string out;
    char buffer[256];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    // pclose waits for the shell and gives a wait status. WEXITSTATUS takes the exit code out of
    // it.
    const int status = ::pclose(p);
    std::string err;
    // The error file is read after pclose, so the stage has ended and its error text is complete.
    // If the file is missing, err stays empty.
    if (FILE* f = std::fopen((folder + "/err").c_str(), "r")) {
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) err.append(buffer, n);
      std::fclose(f);
    }
    // The tuple is unpacked with structured bindings at each call below.
    return std::make_tuple(WEXITSTATUS(status), out, err);
  };
  {
    // With the unchanged folder the stage must start and translate. The folder is passed as the
    // only argument.
    const auto [code, out, err] = run(folder);
    // On failure the stage's error text is shown, which normally says why it stopped.
    EXPECT_EQ(code, 0) << err;
    // The transfer puts "The " before the unit as text and drops the case tag <nom>. The trailing
    // newline is echo's, passed on as a blank.
    EXPECT_EQ(out, "The ^house<n><sg>$\n");
  }
  // Each bad line is appended to one table in turn, so each of the three tables gets one refusal
  // to prove.
  const struct {
    const char* table;
    const char* line;
  } bad[] = {
      {"lists.tsv", "NEGATION_RU\tне\textra"},
      {"prepositions.tsv", "in\tв\tloc"},
      {"core.tsv", "Том<np>"},
  };
  // Each case edits one table, runs the stage and restores the table, so every run sees exactly
  // one bad line.
  for (const auto& b : bad) {
    const std::string path = folder + "/" + b.table;
    const std::string saved = path + ".good";
    // overwrite_existing lets the backup be written again on every pass.
    fs::copy_file(path, saved, fs::copy_options::overwrite_existing);
    std::size_t lines = 0;
    {
      std::ifstream in(path);
      for (std::string l; std::getline(in, l);) ++lines;
    }
    // The temporary stream is flushed and closed at the end of this statement, before the stage
    // reads the table.
    std::ofstream(path, std::ios::app) << b.line << "\n";
    const auto [code, out, err] = run(folder);
    // A nonzero code shows that the stage refused to start.
    EXPECT_NE(code, 0) << b.table;
    // No output at all shows that it stopped while reading its data, before handling the unit
    // waiting on its input.
    EXPECT_EQ(out, "") << b.table;
    // rfind at position 0 is a starts-with test: the message must begin with the table's path, the
    // bad line's number and ": ".
    EXPECT_EQ(err.rfind(path + ":" + std::to_string(lines + 1) + ": ", 0), 0u) << err;
    // Restoring the good table keeps the next case's bad line the only one.
    fs::copy_file(saved, path, fs::copy_options::overwrite_existing);
  }
  {
    // With no arguments the command holds only a trailing space, and the stage must answer with
    // exit code 2 and a usage text.
    const auto [code, out, err] = run("");
    EXPECT_EQ(code, 2);
    EXPECT_NE(err.find("usage"), std::string::npos) << err;
  }
  // The folder is removed even when expectations failed, since only EXPECT checks follow its
  // making.
  fs::remove_all(folder);
}

// Checks that the engine notices a stage process that has died and answers the next request
// through a new pipeline.
TEST(RusEngErrors, AStageThatDiesGivesWayToAFreshPipeline) {
  // The first translation starts the ru-en pipeline, so its stage processes exist before they are
  // counted.
  ASSERT_EQ(RuEn("Он дома."), "He is at home.");
  // StagePids gives the processes of the running pipeline for the pair.
  const auto pids = Engine().StagePids("ru", "en");
  // The test expects eight processes, and index 5 below depends on that order.
  ASSERT_EQ(pids.size(), 8u);
  ::kill(pids[5], SIGKILL);  // tolmaro-transfer-ru-en
  // A short pause lets the killed process end before the next request reaches the pipeline.
  std::this_thread::sleep_for(50ms);
  // The same sentence must still be translated in full after the kill.
  EXPECT_EQ(RuEn("Он дома."), "He is at home.");
  // Different process ids show that a fresh pipeline was started rather than the old one reused.
  EXPECT_NE(Engine().StagePids("ru", "en"), pids);
}

// Debian's rus-ukr and ukr-rus modes crash in apertium-tagger on such sentences; ours answer.
TEST(RusUkr, EverydaySentencesAreTranslatedBothWays) {
  // Each row gives the text, its source and target languages, and optionally the exact output.
  const struct {
    const char* text;
    const char* sl;
    const char* tl;
    // A null out means only the outcome and the absence of word marks are checked, not the
    // wording.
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
    // The same engine serves these modes, chosen by the language codes of the row.
    const Translation t = Engine().Translate(c.text, c.sl, c.tl);
    // kDone shows that the mode answered; a stage that crashed would give another outcome.
    EXPECT_EQ(t.outcome, Translation::Outcome::kDone) << c.text;
    // Only rows with an expected text are compared word for word.
    if (c.out != nullptr) {
      EXPECT_EQ(t.text, c.out) << c.text;
    }
    // None of the engine's marks for unknown or ungenerated words may be left, whatever the
    // wording.
    EXPECT_EQ(t.text.find_first_of("*@#"), std::string::npos) << t.text;
  }
}

// ---- The service program -------------------------------------------------------------------

// What a post of the program's translation form answers: "STATUS TRANSLATION" (the answer's
// KOI8-R read back; "?" where KOI8-R has no letter).
void ServesRuEnWithNoSwitches(const std::string& program) {
  // Starts the program on a port it chooses itself and reads that port from its listening line.
  // Stopped with SIGTERM when this function returns.
  Service service(program);
  // A failed ASSERT here returns only from this helper, so the calling test carries on to its own
  // clean-up.
  ASSERT_FALSE(service.port.empty()) << program;
  // The answer is the HTTP status, a space and the translation, as Post reads it back.
  EXPECT_EQ(Post(service.port, "Мы живём в большом городе.", "ru", "en"),
            "200 We live in the big city.");
  // The Ukrainian letter in "Він" has no KOI8-R form, so the expected answer holds "?" in its
  // place. The other letters come back as they were.
  EXPECT_EQ(Post(service.port, "Он был дома вчера?", "ru", "uk"), "200 В?н був дому вчора?");
}

TEST(RusEngService, ServesRuEnWithNoSwitchesFromTheBuildTree) {
  // The program in the build tree, found through its definition at compile time.
  ServesRuEnWithNoSwitches(TOLMARO_TEST_SERVICE);
}

TEST(RusEngService, ServesRuEnWithNoSwitchesFromAnInstall) {
  // The pair installed under a fresh prefix, the service beside it in bin/: the mode files'
  // relative paths and the service's search from its own place make it work there.
  char pattern[] = "/tmp/tolmaro-prefix-XXXXXX";
  // mkdtemp replaces the XXXXXX in the array itself, giving an empty prefix that no other run
  // shares.
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string prefix = pattern;
  // Installs only the pair's component into the prefix, with its output discarded.
  const std::string install = std::string("cmake --install ") + TOLMARO_TEST_BUILD_DIR +
                              " --component tolmaro-rus-eng --prefix " + prefix + " >/dev/null";
  // system returns 0 only when the install command succeeded. Otherwise the test stops here.
  ASSERT_EQ(std::system(install.c_str()), 0);
  std::filesystem::create_directories(prefix + "/bin");
  // The service is copied into bin beside the installed pair, so it has to find the pair from its
  // own place and not from the build tree.
  std::filesystem::copy_file(TOLMARO_TEST_SERVICE, prefix + "/bin/tolmaro-local-service");
  // owner_all gives the owner read, write and execute rights and, by default replacing the rights,
  // clears those of group and others, so the copy can be run.
  std::filesystem::permissions(prefix + "/bin/tolmaro-local-service",
                               std::filesystem::perms::owner_all);
  ServesRuEnWithNoSwitches(prefix + "/bin/tolmaro-local-service");
  // A failed ASSERT inside the helper returns only from the helper, so the prefix is removed even
  // then.
  std::filesystem::remove_all(prefix);
}

}  // namespace
}  // namespace tolmaro::localservice
