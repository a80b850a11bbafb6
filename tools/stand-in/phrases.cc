// The stand-in's text work: form decoding, KOI8-R, the phrase table, the answer body.
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/cp1251.h"
#include "tools/stand-in/stand_in.h"

namespace tolmaro::standin {
namespace {

// KOI8-R letters 0xC0..0xDF (small) in code order; 0xE0..0xFF are their capitals.
constexpr std::array<char16_t, 32> kKoiSmall = {
    u'ю', u'а', u'б', u'ц', u'д', u'е', u'ф', u'г', u'х', u'и', u'й', u'к', u'л', u'м', u'н', u'о',
    u'п', u'я', u'р', u'с', u'т', u'у', u'ж', u'в', u'ь', u'ы', u'з', u'ш', u'э', u'щ', u'ч', u'ъ'};

// -1 marks a character that is not a hex digit; PercentDecode tests for it before it uses the
// value.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// UTF-8 to code points; a malformed sequence gives U+FFFD for its first byte.
std::u32string Decode(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    // Lead bytes 0x80..0xC1 and 0xF5..0xFF leave len at 0 and fail at once. Example: D0 BF gives
    // (0x10 << 6) | 0x3F = U+043F, п.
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
    bool ok = len > 0 && i + static_cast<std::size_t>(len) <= s.size();
    for (int k = 1; ok && k < len; ++k) {
      const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((c & 0xC0) != 0x80) ok = false;
      // cp keeps shifting after a bad continuation byte, but ok is already false and the value is
      // thrown away.
      cp = (cp << 6) | (c & 0x3F);
    }
    // Two-byte forms need no minimum check, since a lead byte of at least 0xC2 already gives at
    // least U+0080; E0 80 80 decodes to 0, below 0x800, and is rejected here.
    if (ok && ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
               (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))) {
      ok = false;
    }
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

std::string Encode(std::u32string_view s) {
  std::string out;
  for (const char32_t c : s) cp1251::AppendUtf8(out, c);
  return out;
}

bool IsCyrillic(char32_t c) {
  // Only the Russian alphabet counts: А..я plus Ё and ё. Other Cyrillic letters are not word
  // characters and do not trigger Russian detection in TranslateText.
  return (c >= 0x0410 && c <= 0x044F) || c == 0x0401 || c == 0x0451;
}

bool IsUpper(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 0x0410 && c <= 0x042F) || c == 0x0401;
}

char32_t Lower(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0x0410 && c <= 0x042F) return c + 32;
  // Ё U+0401 and ё U+0451 lie outside the А..я block, where capitals sit exactly 0x20 below their
  // small letters, so they are paired one by one.
  if (c == 0x0401) return 0x0451;
  return c;
}

char32_t Upper(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c >= 0x0430 && c <= 0x044F) return c - 32;
  if (c == 0x0451) return 0x0401;
  return c;
}

bool IsWordChar(char32_t c) {
  // The apostrophe and the hyphen keep words such as "don't" or "по-русски" in one piece, so that
  // they are looked up whole.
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

// Linear scan in which the first entry with a matching key wins; EnToRu relies on this to give its
// extra words precedence.
std::optional<std::u32string> Look(const Dictionary& dict, const std::u32string& key) {
  for (const auto& [from, to] : dict) {
    if (from == key) return to;
  }
  return std::nullopt;
}

const Dictionary& RuToEn() {
  // Built on the first call only; a function-local static is initialised once even when several
  // threads call at the same time.
  static const Dictionary dict = [] {
    Dictionary d;
    for (const auto& [ru, en] : kRuEn) d.emplace_back(ru, en);
    return d;
  }();
  return dict;
}

const Dictionary& EnToRu() {
  // The extra words go in first, so "good" gives "хороший" and not the reverse of "хорошо". Each
  // English side of kRuEn is then lowered and added unless it is already a key, so "you" gives
  // "ты", listed before "тебя", and "I" becomes the key "i".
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
  // Only the first code point is raised, and only Latin and Russian letters change; an empty
  // translation stays empty.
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
  std::u32string key;
  // blank records whitespace seen after some text; it becomes one blank only when another
  // character follows, so leading and trailing whitespace vanish: "  Как   дела " gives "как
  // дела".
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

// Replaces each longest known run of words with its translation and marks every other word. With a
// null dict every word except a digit string comes out in brackets, so "hi 2" becomes "[hi] 2".
std::u32string TranslateWords(std::u32string_view text, const Dictionary* dict) {
  // Split into words and the text between them.
  struct Piece {
    std::u32string text;
    bool word;
  };
  std::vector<Piece> pieces;
  for (const char32_t c : text) {
    const bool w = IsWordChar(c);
    // A new piece starts whenever the kind changes, so word and non-word pieces strictly
    // alternate; the run arithmetic below depends on that.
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
      // Because pieces alternate, n words starting at piece i end at piece i + 2(n - 1): for "good
      // morning" with i = 0, n = 2 gives last = 2.
      const std::size_t last = i + 2 * (n - 1);
      if (last >= pieces.size()) continue;
      std::u32string key;
      bool plain = true;
      for (std::size_t k = i; k <= last; ++k) {
        // A separator counts only if it is whitespace alone, which gives an empty Key, so "good,
        // morning" is never tried as one run. However long a separator is, it enters the key as
        // one blank.
        if (!pieces[k].word && Key(pieces[k].text) != U"") plain = false;
        key += pieces[k].word ? LowerAll(pieces[k].text) : U" ";
      }
      if (!plain || dict == nullptr) continue;
      if (const auto found = Look(*dict, key)) {
        // The first source word's capital decides the capital of the translation: "Good morning"
        // into Russian gives "Доброе утро".
        out += Capitalised(*found, IsUpper(pieces[i].text[0]));
        i = last + 1;
        done = true;
      }
    }
    if (done) continue;
    const auto& word = pieces[i].text;
    bool digits = true;
    for (const char32_t c : word) digits = digits && c >= '0' && c <= '9';
    // A word made only of digits is kept as it stands, and any other unknown word goes out in
    // brackets: "Hi 42 zebra" into Russian gives "Привет 42 [zebra]".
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
    // The fold also turns a run of blanks from the source into one and drops a leading blank: "the
    // cat" gives "" + " " + "кошка", which folds to "кошка".
    if (c == ' ' && (folded.empty() || folded.back() == ' ')) continue;
    folded.push_back(c);
  }
  while (!folded.empty() && folded.back() == ' ') folded.pop_back();
  return folded;
}

// A JSON string's content. The quotation mark goes out as \u0022, not as \", so that no
// quotation mark stands inside the text: a reader that cuts up to the next "," (as the
// translation run does, decoding nothing) then always gets the whole text.
void AppendJsonString(std::string& out, std::string_view bytes) {
  static const char* const kHex = "0123456789abcdef";
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (b < 0x20 || c == '"') {
      out += "\\u00";
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 15]);
    } else {
      out.push_back(c);
    }
  }
}

}  // namespace

// Form decoding: "+" becomes a blank and "%" with two hex digits becomes that byte, so "a%2Cb+c"
// gives "a,b c". A "%" without two hex digits after it is kept, and the resulting bytes are not
// checked as UTF-8.
std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
               HexDigit(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// The body is split on "&" before anything is decoded, so "%26" inside a value does not split it.
// Empty pairs, as in "a=1&&b=2", are skipped, a name without "=" maps to an empty string, and a
// repeated name keeps its last value.
std::map<std::string, std::string> ParseForm(std::string_view body) {
  std::map<std::string, std::string> fields;
  std::size_t i = 0;
  // The <= lets the loop read the text after the last "&", or the whole body when there is none;
  // the break below is what ends it.
  while (i <= body.size()) {
    const auto amp = body.find('&', i);
    const auto end = amp == std::string_view::npos ? body.size() : amp;
    const auto pair = body.substr(i, end - i);
    if (!pair.empty()) {
      const auto eq = pair.find('=');
      if (eq == std::string_view::npos) {
        fields[PercentDecode(pair)] = "";
      } else {
        fields[PercentDecode(pair.substr(0, eq))] = PercentDecode(pair.substr(eq + 1));
      }
    }
    if (amp == std::string_view::npos) break;
    i = amp + 1;
  }
  return fields;
}

std::string Utf8ToKoi8(std::string_view utf8) {
  std::string out;
  for (const char32_t c : Decode(utf8)) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    // Characters outside the KOI8-R Russian letters, U+FFFD from malformed input among them,
    // become "?". Example: а is kKoiSmall[1], so it becomes 0xC1; А is 0x20 below it in Unicode,
    // so it becomes 0xE1.
    char byte = '?';
    if (c == u'ё') byte = static_cast<char>(0xA3);
    if (c == u'Ё') byte = static_cast<char>(0xB3);
    for (std::size_t k = 0; k < kKoiSmall.size(); ++k) {
      if (c == kKoiSmall[k]) byte = static_cast<char>(0xC0 + k);
      if (c == static_cast<char32_t>(kKoiSmall[k] - 0x20)) byte = static_cast<char>(0xE0 + k);
    }
    out.push_back(byte);
  }
  return out;
}

std::string Koi8ToUtf8(std::string_view koi8) {
  std::u32string out;
  for (const char ch : koi8) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out.push_back(b);
    } else if (b >= 0xC0) {
      // The & 31 maps both halves onto one table index: 0xC1 and 0xE1 both index 1, а, and the
      // second is made a capital by subtracting 0x20.
      const char32_t small = kKoiSmall[(b - 0xC0) & 31];
      out.push_back(b >= 0xE0 ? small - 0x20 : small);
    } else if (b == 0xA3) {
      out.push_back(u'ё');
    } else if (b == 0xB3) {
      out.push_back(u'Ё');
    } else {
      // Bytes 0x80..0xBF other than 0xA3 and 0xB3 are not letters in this table.
      out.push_back(0xFFFD);
    }
  }
  return Encode(out);
}

std::string TranslateText(std::string_view utf8, std::string_view source_lang,
                          std::string_view target_lang) {
  const std::u32string text = Decode(utf8);
  std::string from(source_lang);
  // Auto detection picks "ru" as soon as one Russian letter appears and "en" otherwise. When
  // source and target are the same the input comes back untouched; any pair other than ru to en or
  // en to ru leaves dict null, so every word is bracketed.
  if (from.empty() || from == "auto") {
    from = "en";
    for (const char32_t c : text) {
      if (IsCyrillic(c)) from = "ru";
    }
  }
  if (from == target_lang) return std::string(utf8);
  const Dictionary* dict = nullptr;
  if (from == "ru" && target_lang == "en") dict = &RuToEn();
  if (from == "en" && target_lang == "ru") dict = &EnToRu();

  // The whole phrase, without the blanks around it and the punctuation at its end.
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsSpace(text[begin])) ++begin;
  while (end > begin && (IsSpace(text[end - 1]) || IsTrailingPunct(text[end - 1]))) --end;
  // The whole phrase is tried first so that entries with inner punctuation are found: "Привет,
  // мир!" has the core "Привет, мир", which translates to "Hello, world", and the tail "!" makes
  // "Hello, world!". Leading blanks are lost on this path, and trailing blanks are cut from the
  // tail.
  if (dict != nullptr && begin < end) {
    const std::u32string core = text.substr(begin, end - begin);
    if (const auto found = Look(*dict, Key(core))) {
      std::u32string tail = text.substr(end);
      while (!tail.empty() && IsSpace(tail.back())) tail.pop_back();
      return Encode(Capitalised(*found, IsUpper(core[0])) + tail);
    }
  }
  // Without a whole-phrase match the text goes word by word, with blanks and punctuation kept
  // where they stand.
  return Encode(TranslateWords(text, dict));
}

std::string TranslationAnswerBody(std::string_view translated_utf8, std::string_view orig_utf8,
                                  std::string_view source_lang) {
  // "trans" comes first with "orig" right after it, so the translated text starts behind
  // kStartMarker and is followed by kEndMarker, the pair CutTranslation looks for. Every string is
  // sent as KOI8-R bytes, not as UTF-8.
  std::string body = "{\"sentences\":[{\"trans\":\"";
  AppendJsonString(body, Utf8ToKoi8(translated_utf8));
  body += "\",\"orig\":\"";
  AppendJsonString(body, Utf8ToKoi8(orig_utf8));
  body += "\",\"backend\":1}],\"src\":\"";
  AppendJsonString(body, Utf8ToKoi8(source_lang));
  body += "\"}";
  return body;
}

}  // namespace tolmaro::standin
