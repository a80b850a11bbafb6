// The pair's shared pieces: UTF-8 and letter case, the data-file loader, transliteration.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tools/rus-eng/data_file.h"
#include "tools/rus-eng/translit.h"
#include "tools/rus-eng/utf8.h"

namespace tolmaro::ruseng {
namespace {

// Each pair is checked both ways, Upper on the lower form and Lower on the upper form. The last
// pairs show that digits, blanks, punctuation and letters outside Latin and Cyrillic pass through
// both unchanged.
TEST(Utf8, CaseMappingTable) {
  struct Case {
    const char* lower;
    const char* upper;
  };
  for (const Case& c : {
           Case{"abcxyz", "ABCXYZ"},
           Case{"абвгдежзийклмнопрстуфхцчшщъыьэюя", "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"},
           Case{"ёлка", "ЁЛКА"}, Case{"їжак і ґанок, єнот", "ЇЖАК І ҐАНОК, ЄНОТ"},  // Ukrainian
           Case{"ўсё", "ЎСЁ"},                                                      // Belarusian
           Case{"mix 12 мы!", "MIX 12 МЫ!"},
           Case{"çé€", "çé€"},  // outside Latin and Cyrillic: unchanged
       }) {
    EXPECT_EQ(utf8::Upper(c.lower), c.upper) << c.lower;
    EXPECT_EQ(utf8::Lower(c.upper), c.lower) << c.upper;
  }
  // Only the first letter changes and the rest is copied; an empty string comes back empty rather
  // than failing.
  EXPECT_EQ(utf8::WithFirstUpper("мэри"), "Мэри");
  EXPECT_EQ(utf8::WithFirstUpper("ёж"), "Ёж");
  EXPECT_EQ(utf8::WithFirstUpper(""), "");
  EXPECT_EQ(utf8::WithFirstLower("Boston"), "boston");
  EXPECT_TRUE(utf8::FirstIsUpper("Ёлка"));
  EXPECT_TRUE(utf8::FirstIsUpper("Tom"));
  EXPECT_FALSE(utf8::FirstIsUpper("том"));
  // The test looks at the first character only, so a digit first gives false even when a capital
  // follows.
  EXPECT_FALSE(utf8::FirstIsUpper("1A"));
  EXPECT_FALSE(utf8::FirstIsUpper(""));
}

TEST(Utf8, DecodesAndReplacesBadBytesOneAtATime) {
  // One character each of one, two, three and four UTF-8 bytes, so every sequence length is
  // decoded once.
  std::string s = "aя€😀";
  std::size_t i = 0;
  // Next decodes the character at i and moves i past its bytes; after four calls i must sit
  // exactly at the end.
  EXPECT_EQ(utf8::Next(s, i), U'a');
  EXPECT_EQ(utf8::Next(s, i), U'я');
  EXPECT_EQ(utf8::Next(s, i), U'€');
  EXPECT_EQ(utf8::Next(s, i), U'😀');
  EXPECT_EQ(i, s.size());
  // A lone continuation byte, a cut sequence, an overlong form, a surrogate: U+FFFD, one byte.
  for (const std::string bad : {"\x80", "\xD0", "\xC0\xAF", "\xED\xA0\x80", "\xF5\x80\x80\x80"}) {
    // k starts at 0 for each bad input. Advancing by exactly one byte lets decoding pick up again
    // at the very next byte instead of skipping a whole sequence.
    std::size_t k = 0;
    EXPECT_EQ(utf8::Next(bad, k), 0xFFFDu);
    EXPECT_EQ(k, 1u);
  }
  std::string out;
  // Append encodes each character back, and the result must equal s byte for byte, so decoding and
  // encoding round-trip.
  for (char32_t c : {U'a', U'я', U'€', U'😀'}) utf8::Append(out, c);
  EXPECT_EQ(out, s);
  EXPECT_EQ(utf8::Upper("я\xFFя"), "Я\xFFЯ");  // a bad byte passes through case mapping
  EXPECT_TRUE(utf8::IsCyrillic(U'ё'));
  EXPECT_FALSE(utf8::IsCyrillic(U'e'));
  EXPECT_TRUE(utf8::IsLatin(U'Z'));
  EXPECT_FALSE(utf8::IsLatin(U'é'));
}

// Each test gets a fresh folder of its own under /tmp, made in SetUp and removed in TearDown, so
// the files of one test never reach another.
class DataFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, so the template must be a writable array and
    // not a string literal.
    char folder[] = "/tmp/rus_eng_data_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    dir_ = folder;
  }
  // The path is wrapped in single quotes for the shell; names from mkdtemp contain none.
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  // Binary mode keeps "\r\n" and any raw bytes exactly as the test wrote them; the full path is
  // returned for the call under test and the expected message.
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // Returns the DataError message, or "(no error)" when f returns normally, so a missing throw
  // shows up as a plain string mismatch. Exceptions of other types are not caught here.
  std::string ErrorOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const DataError& e) {
      return e.what();
    }
    return "(no error)";
  }
  std::string dir_;
};

TEST_F(DataFileTest, ReadsRowsSkippingCommentsAndBlankLines) {
  const std::string path = Write("t.tsv", "# header\n\nа\tb\tc\r\nx\ty\n   \n#z\tz\nlast\tline");
  // The last two arguments are the fewest and most fields a row may have, here 2 to 3.
  const auto rows = ReadTable(path, 2, 3);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].line, 3);
  EXPECT_EQ(rows[0].fields, (std::vector<std::string>{"а", "b", "c"}));
  EXPECT_EQ(rows[1].line, 4);
  EXPECT_EQ(rows[2].line, 7);
  EXPECT_EQ(rows[2].fields[1], "line");
}

TEST_F(DataFileTest, BadLineGivesFileAndLine) {
  const std::string path = Write("lists.tsv", "# lists\nMOTION\tидти\nMOTION идти\nX\ty\n");
  EXPECT_EQ(ErrorOf([&] { ReadTable(path, 2, 2); }),
            path + ":3: 1 field(s), expected 2 (TAB-separated)");
  const std::string many = Write("many.tsv", "a\tb\tc\td\n");
  // With fewest and most fields unequal, the message gives the range "2-3"; with both equal, as
  // above, it gives one number.
  EXPECT_EQ(ErrorOf([&] { ReadTable(many, 2, 3); }),
            many + ":1: 4 field(s), expected 2-3 (TAB-separated)");
  const std::string empty = Write("empty.tsv", "a\tb\na\t\n");
  // "a\t" splits into two fields with the second one empty, and fields are numbered from 1 in the
  // message.
  EXPECT_EQ(ErrorOf([&] { ReadTable(empty, 2, 2); }), empty + ":2: field 2 is empty");
  const std::string bytes = Write("bytes.tsv", "a\t\xD0\n");
  EXPECT_EQ(ErrorOf([&] { ReadTable(bytes, 2, 2); }), bytes + ":1: field 2 is not valid UTF-8");
  // A missing file and a folder both give "cannot read" with no line number.
  EXPECT_EQ(ErrorOf([&] { ReadTable(dir_ + "/none.tsv", 1, 1); }), dir_ + "/none.tsv: cannot read");
  EXPECT_EQ(ErrorOf([&] { ReadTable(dir_, 1, 1); }), dir_ + ": cannot read");  // a folder
}

TEST_F(DataFileTest, WordListsAndTheirErrors) {
  const std::string path = Write("lists.tsv",
                                 "# motion verbs\nMOTION\tидти\nMOTION\tехать\n"
                                 "# weekdays\nWEEKDAY\tпонедельник\nPHRASAL\tget up\n");
  // List names group their members. Has needs both the name and the member to match, so a word in
  // another list or an unknown list gives false.
  WordLists lists;
  lists.Load(path);
  EXPECT_TRUE(lists.Has("MOTION", "ехать"));
  EXPECT_TRUE(lists.Has("PHRASAL", "get up"));
  EXPECT_FALSE(lists.Has("MOTION", "понедельник"));
  EXPECT_FALSE(lists.Has("NONE", "идти"));
  // Members keeps the file's order, and an unknown name gives an empty vector. Names comes back
  // sorted, since the file order would be MOTION, WEEKDAY, PHRASAL.
  EXPECT_EQ(lists.Members("MOTION"), (std::vector<std::string>{"идти", "ехать"}));
  EXPECT_TRUE(lists.Members("NONE").empty());
  EXPECT_EQ(lists.Names(), (std::vector<std::string>{"MOTION", "PHRASAL", "WEEKDAY"}));

  const std::string bad = Write("bad.tsv", "MOTION\tидти\nmotion\tехать\n");
  WordLists other;
  EXPECT_EQ(ErrorOf([&] { other.Load(bad); }), bad + ":2: list name \"motion\" is not UPPER_CASE");
}

TEST_F(DataFileTest, PrepositionsAndAspectPartners) {
  const std::string path = Write("p.tsv", "in\tв\tprp\ninto\tв\tacc\nwith\tс\tins\n");
  const auto preps = LoadPrepositions(path);
  ASSERT_EQ(preps.size(), 3u);
  EXPECT_EQ(preps[1].english, "into");
  EXPECT_EQ(preps[1].russian, "в");
  EXPECT_EQ(preps[1].grammatical_case, "acc");
  EXPECT_EQ(preps[1].line, 2);
  const std::string bad = Write("bad.tsv", "in\tв\tprp\non\tна\tloc\n");
  EXPECT_EQ(ErrorOf([&] { LoadPrepositions(bad); }),
            bad + ":2: case \"loc\" is none of nom gen dat acc ins prp");

  // The tabbed comment line is skipped. The map goes from the first column to the second, here
  // imperfective to perfective.
  const auto aspect = LoadAspectPartners(Write("a.tsv", "# impf\tperf\nделать\tсделать\n"));
  ASSERT_EQ(aspect.size(), 1u);
  EXPECT_EQ(aspect.at("делать"), "сделать");
  // DataPath puts exactly one slash between folder and file name, whether or not the folder
  // already ends in one.
  EXPECT_EQ(DataPath("/x/rus-eng", "lists.tsv"), "/x/rus-eng/lists.tsv");
  EXPECT_EQ(DataPath("/x/rus-eng/", "lists.tsv"), "/x/rus-eng/lists.tsv");
}

TEST(Translit, RussianNamesInLatin) {
  struct Case {
    const char* ru;
    const char* en;
  };
  // Cyrillic goes to Latin by sound: ъ writes nothing (Подъячев gives Podyachev), ё gives yo, or o
  // after ч, and е at a word start or after a vowel gives ye. A word in capitals stays in
  // capitals, lower case stays lower, and digits and hyphens pass through.
  for (const Case& c : {
           Case{"Мэри", "Meri"},       Case{"Бостон", "Boston"},
           Case{"Москва", "Moskva"},   Case{"Юлия", "Yulia"},
           Case{"Щукин", "Shchukin"},  Case{"Хабаровск", "Khabarovsk"},
           Case{"Елена", "Yelena"},    Case{"Андреевич", "Andreyevich"},
           Case{"Фёдор", "Fyodor"},    Case{"Горбачёв", "Gorbachov"},
           Case{"Дмитрий", "Dmitry"},  Case{"Игорь", "Igor"},
           Case{"Наталья", "Natalya"}, Case{"Ильин", "Ilyin"},
           Case{"Цой", "Tsoy"},        Case{"Подъячев", "Podyachev"},
           Case{"ЦУМ", "TSUM"},        Case{"Нью-Йорк", "Nyu-York"},
           Case{"петров", "petrov"},   Case{"Тверь2", "Tver2"},
       }) {
    EXPECT_EQ(CyrillicToLatin(c.ru), c.en) << c.ru;
  }
}

TEST(Translit, EnglishNamesInCyrillic) {
  struct Case {
    const char* en;
    const char* ru;
  };
  // The spellings follow pronunciation rather than letters, so Wright gives Райт, Sarah Сара and
  // Kate Кейт. Capitals and lower case carry over as in the Cyrillic-to-Latin direction.
  for (const Case& c : {
           Case{"Boston", "Бостон"},    Case{"Mary", "Мэри"},      Case{"Washington", "Вашингтон"},
           Case{"Jack", "Джек"},        Case{"Chicago", "Чикаго"}, Case{"John", "Джон"},
           Case{"Smith", "Смит"},       Case{"Tom", "Том"},        Case{"Sam", "Сэм"},
           Case{"Kate", "Кейт"},        Case{"Mike", "Майк"},      Case{"Steve", "Стив"},
           Case{"Emma", "Эмма"},        Case{"Scott", "Скотт"},    Case{"Philip", "Филип"},
           Case{"Sarah", "Сара"},       Case{"Bailey", "Бейли"},   Case{"Wright", "Райт"},
           Case{"Jessica", "Джессика"}, Case{"Texas", "Тексас"},   Case{"NASA", "НАСА"},
           Case{"smith", "смит"},
       }) {
    EXPECT_EQ(LatinToCyrillic(c.en), c.ru) << c.en;
  }
}

}  // namespace
}  // namespace tolmaro::ruseng
