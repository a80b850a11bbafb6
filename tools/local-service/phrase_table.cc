// A small Russian/English phrase table: a fixture that gives tests and benchmarks fixed,
// known translations without the engine. The service program does not use it.
#include "tools/local-service/phrase_table.h"

#include <optional>

#include <utility>
#include <vector>
#include "platform/cp1251.h"

namespace tolmaro::localservice {
namespace {

// UTF-8 to code points; a malformed sequence gives U+FFFD for its first byte.
std::u32string DecodeUtf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    int len = 0;
    char32_t cp = 0;
    if (b < 0x80) {
      len = 1;
      cp = b;
    } else if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      cp = b & 0x07;
    }
    // A sequence cut short by the end of the input fails here, before any byte past the end is
    // read.
    bool ok = len > 0 && i + static_cast<std::size_t>(len) <= s.size();
    for (int k = 1; ok && k < len; ++k) {
      const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((c & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong three- and four-byte forms, UTF-16 surrogates and values above U+10FFFF are refused
    // even when every continuation byte is well formed.
    if (ok && ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
               (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))) {
      ok = false;
    }
    // A failure moves on by one byte only, so the bytes after a bad lead are examined again: E0 41
    // gives U+FFFD and then 'A'.
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
    } else {
      out.push_back(cp);
      i += static_cast<std::size_t>(len);
    }
  }
  return out;
}

std::string EncodeUtf8(std::u32string_view s) {
  std::string out;
  for (const char32_t c : s) cp1251::AppendUtf8(out, c);
  return out;
}

// Only the basic block А–я plus Ё and ё count; other Cyrillic letters are neither word characters
// nor a reason to guess Russian.
bool IsCyrillic(char32_t c) {
  return (c >= 0x0410 && c <= 0x044F) || c == 0x0401 || c == 0x0451;
}

bool IsUpper(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 0x0410 && c <= 0x042F) || c == 0x0401;
}

// Capital and small letters of А–Я/а–я are 32 apart, as in ASCII; Ё (U+0401) and ё (U+0451) are
// 0x50 apart, so they get their own case.
char32_t Lower(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0x0410 && c <= 0x042F) return c + 32;
  if (c == 0x0401) return 0x0451;
  return c;
}

char32_t Upper(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c >= 0x0430 && c <= 0x044F) return c - 32;
  if (c == 0x0451) return 0x0401;
  return c;
}

// Apostrophe and hyphen count as letters, so forms like don't or кто-то stay one word piece.
bool IsWordChar(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         IsCyrillic(c) || c == '\'' || c == '-';
}

std::u32string LowerAll(std::u32string s) {
  for (auto& c : s) c = Lower(c);
  return s;
}

// Russian and English phrases, both ways. Keys are small letters, words separated by a blank.
constexpr std::pair<std::u32string_view, std::u32string_view> kRuEn[] = {
    {U"привет", U"hello"},
    {U"привет, мир", U"hello, world"},
    {U"привет мир", U"hello world"},
    {U"мир", U"world"},
    {U"как дела", U"how are you"},
    {U"как дела?", U"how are you?"},
    {U"спасибо", U"thank you"},
    {U"большое спасибо", U"thank you very much"},
    {U"пожалуйста", U"please"},
    {U"доброе утро", U"good morning"},
    {U"добрый день", U"good afternoon"},
    {U"добрый вечер", U"good evening"},
    {U"спокойной ночи", U"good night"},
    {U"до свидания", U"goodbye"},
    {U"да", U"yes"},
    {U"нет", U"no"},
    {U"я", U"I"},
    {U"ты", U"you"},
    {U"он", U"he"},
    {U"она", U"she"},
    {U"мы", U"we"},
    {U"они", U"they"},
    {U"люблю", U"love"},
    {U"тебя", U"you"},
    {U"это", U"this"},
    {U"и", U"and"},
    {U"в", U"in"},
    {U"на", U"on"},
    {U"не", U"not"},
    {U"хорошо", U"good"},
    {U"плохо", U"bad"},
    {U"день", U"day"},
    {U"ночь", U"night"},
    {U"утро", U"morning"},
    {U"вечер", U"evening"},
    {U"друг", U"friend"},
    {U"время", U"time"},
    {U"язык", U"language"},
    {U"перевод", U"translation"},
    {U"переводчик", U"translator"},
    {U"русский", U"Russian"},
    {U"английский", U"English"},
    {U"текст", U"text"},
    {U"кошка", U"cat"},
    {U"собака", U"dog"},
    {U"дом", U"house"},
    {U"книга", U"book"},
    {U"вода", U"water"},
    {U"хлеб", U"bread"},
    {U"один", U"one"},
    {U"два", U"two"},
    {U"три", U"three"},
};

// English words that the table above does not give back, or gives another way.
constexpr std::pair<std::u32string_view, std::u32string_view> kEnRuExtra[] = {
    {U"hi", U"привет"},    {U"thanks", U"спасибо"},
    {U"love", U"любовь"},  {U"i love you", U"я люблю тебя"},
    {U"the", U""},         {U"a", U""},
    {U"an", U""},          {U"is", U""},
    {U"am", U""},          {U"are", U""},
    {U"good", U"хороший"}, {U"world", U"мир"},
};

using Dictionary = std::vector<std::pair<std::u32string, std::u32string>>;

// A linear scan that returns the first entry with this key, so where a key appears twice the
// earlier entry wins.
std::optional<std::u32string> Look(const Dictionary& dict, const std::u32string& key) {
  for (const auto& [from, to] : dict) {
    if (from == key) return to;
  }
  return std::nullopt;
}

const Dictionary& RuToEn() {
  // Built once, on the first call; C++ runs the initialisation of a function-local static only
  // once, even across threads.
  static const Dictionary dict = [] {
    Dictionary d;
    for (const auto& [ru, en] : kRuEn) d.emplace_back(ru, en);
    return d;
  }();
  return dict;
}

const Dictionary& EnToRu() {
  // The extra entries go in first so that they override reversed ones: good becomes хороший, not
  // хорошо. Reversed keys are put in small letters (Russian gives russian), and a key already
  // present is skipped, so you maps to ты, the first of ты and тебя.
  static const Dictionary dict = [] {
    Dictionary d;
    for (const auto& [en, ru] : kEnRuExtra) d.emplace_back(en, ru);
    for (const auto& [ru, en] : kRuEn) {
      const auto key = LowerAll(std::u32string(en));
      if (!Look(d, key)) d.emplace_back(key, ru);
    }
    return d;
  }();
  return dict;
}

std::u32string Capitalised(std::u32string s, bool capital) {
  if (capital && !s.empty()) s[0] = Upper(s[0]);
  return s;
}

bool IsSpace(char32_t c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsTrailingPunct(char32_t c) {
  return c == '.' || c == ',' || c == '!' || c == '?' || c == ';' || c == ':';
}

// Lower-case words of `s` joined by one blank (punctuation kept where it stands).
std::u32string Key(std::u32string_view s) {
  // Leading blanks add no separator because key is still empty, and a trailing run sets blank with
  // nothing after it: "  Как   дела? " gives "как дела?".
  std::u32string key;
  bool blank = false;
  for (const char32_t c : s) {
    if (IsSpace(c)) {
      blank = !key.empty();
      continue;
    }
    if (blank) key.push_back(' ');
    blank = false;
    key.push_back(Lower(c));
  }
  return key;
}

std::u32string TranslateWords(std::u32string_view text, const Dictionary* dict) {
  // Split into words and the text between them.
  struct Piece {
    std::u32string text;
    bool word;
  };
  std::vector<Piece> pieces;
  for (const char32_t c : text) {
    const bool w = IsWordChar(c);
    // Neighbouring characters of the same kind share a piece, so word and non-word pieces
    // alternate.
    if (pieces.empty() || pieces.back().word != w) pieces.push_back({std::u32string(), w});
    pieces.back().text.push_back(c);
  }
  std::u32string out;
  std::size_t i = 0;
  while (i < pieces.size()) {
    if (!pieces[i].word) {
      out += pieces[i].text;
      ++i;
      continue;
    }
    // The longest run of up to three words, separated by blanks only, that the table knows.
    bool done = false;
    for (std::size_t n = 3; n >= 1 && !done; --n) {
      // Because pieces alternate, n words starting at word piece i end at piece i + 2(n−1): three
      // words span five pieces.
      const std::size_t last = i + 2 * (n - 1);
      if (last >= pieces.size()) continue;
      std::u32string key;
      bool plain = true;
      for (std::size_t k = i; k <= last; ++k) {
        // A separator made only of whitespace has an empty Key; any other separator, such as ", ",
        // keeps the run from matching. In the key, each separator becomes one blank.
        if (!pieces[k].word && Key(pieces[k].text) != U"") plain = false;
        key += pieces[k].word ? LowerAll(pieces[k].text) : U" ";
      }
      if (!plain || dict == nullptr) continue;
      if (const auto found = Look(*dict, key)) {
        // Trace of "Доброе утро, друг": three words fail on ", ", two give "good morning",
        // capitalised to "Good morning"; then ", " is copied and друг gives friend.
        out += Capitalised(*found, IsUpper(pieces[i].text[0]));
        i = last + 1;
        done = true;
      }
    }
    if (done) continue;
    const auto& word = pieces[i].text;
    bool digits = true;
    for (const char32_t c : word) digits = digits && c >= '0' && c <= '9';
    // Digit-only words such as 42 pass through; any other unknown word comes back bracketed.
    if (digits) {
      out += word;
    } else {
      out += U"[" + word + U"]";
    }
    ++i;
  }
  // Words that translate to nothing leave doubled blanks behind; fold them.
  std::u32string folded;
  for (const char32_t c : out) {
    // Only the space character is folded, runs already in the input included: "the cat" to Russian
    // gives "" + " " + "кошка", folded to "кошка".
    if (c == ' ' && (folded.empty() || folded.back() == ' ')) continue;
    folded.push_back(c);
  }
  while (!folded.empty() && folded.back() == ' ') folded.pop_back();
  return folded;
}

}  // namespace

std::string PhraseTableText(std::string_view utf8, std::string_view source_lang,
                            std::string_view target_lang) {
  const std::u32string text = DecodeUtf8(utf8);
  std::string from(source_lang);
  // A single Cyrillic letter anywhere makes the guess Russian; text without one is taken as
  // English.
  if (from.empty() || from == "auto") {
    from = "en";
    for (const char32_t c : text) {
      if (IsCyrillic(c)) from = "ru";
    }
  }
  // The input bytes come back exactly as given, so malformed UTF-8 is not replaced on this path.
  if (from == target_lang) return std::string(utf8);
  // Only ru→en and en→ru get a table; any other pair leaves dict null, and every non-digit word
  // comes back bracketed.
  const Dictionary* dict = nullptr;
  if (from == "ru" && target_lang == "en") dict = &RuToEn();
  if (from == "en" && target_lang == "ru") dict = &EnToRu();

  // The whole phrase, without the blanks around it and the punctuation at its end.
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsSpace(text[begin])) ++begin;
  while (end > begin && (IsSpace(text[end - 1]) || IsTrailingPunct(text[end - 1]))) --end;
  if (dict != nullptr && begin < end) {
    const std::u32string core = text.substr(begin, end - begin);
    // Trace of "Привет, мир!": the core "Привет, мир" gives the key "привет, мир", found as
    // "hello, world"; its capital П makes "Hello, world", and the stripped "!" is put back.
    if (const auto found = Look(*dict, Key(core))) {
      // The tail holds the stripped punctuation and blanks; its trailing blanks are dropped, and
      // blanks before the core are not kept either.
      std::u32string tail = text.substr(end);
      while (!tail.empty() && IsSpace(tail.back())) tail.pop_back();
      return EncodeUtf8(Capitalised(*found, IsUpper(core[0])) + tail);
    }
  }
  // Reached when there is no table, when the text is only blanks and punctuation, or when the
  // whole phrase is unknown.
  return EncodeUtf8(TranslateWords(text, dict));
}

Translation PhraseTable::Translate(std::string_view utf8, std::string_view source_lang,
                                   std::string_view target_lang) {
  return {Translation::Outcome::kDone, PhraseTableText(utf8, source_lang, target_lang)};
}

}  // namespace tolmaro::localservice
