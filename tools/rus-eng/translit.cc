/*
 * Converts a single word between Cyrillic and Latin letters, in both directions, and keeps the
 * case of the source word. CyrillicToLatin maps letter by letter through RuLetter, applying a few
 * context rules for е, ё, a final ий, ый or ия, and ь, and copies any code point that has no
 * mapping unchanged. LatinToCyrillic lowers the word, spells it in Cyrillic by English spelling
 * patterns in EnglishToRussian, then puts back the source case using CaseOf and Apply. Both rely
 * on the utf8 helpers for decoding, letter tests and case changes.
 */
#include "tools/rus-eng/translit.h"

#include <cstring>

#include "tools/rus-eng/utf8.h"

namespace tolmaro::ruseng {

namespace {

// The case of the source word, applied to the result.
enum class Case { kLower, kFirst, kAll };

// Gives kAll only when more than one letter exists and all are capitals, so "ООН" is kAll but a
// one-letter "Я" is kFirst. Otherwise the first letter decides, and a word with no letters is
// kLower.
Case CaseOf(const std::u32string& w) {
  int letters = 0;
  int upper = 0;
  for (char32_t c : w) {
    if (!utf8::IsLetter(c)) continue;
    ++letters;
    if (utf8::IsUpper(c)) ++upper;
  }
  if (letters > 1 && upper == letters) return Case::kAll;
  for (char32_t c : w) {
    if (utf8::IsLetter(c)) return utf8::IsUpper(c) ? Case::kFirst : Case::kLower;
  }
  return Case::kLower;
}

std::string Apply(Case c, const std::string& lower) {
  switch (c) {
    case Case::kAll:
      return utf8::Upper(lower);
    case Case::kFirst: {
      // The first letter, which may follow a hyphen or a quote.
      std::string out;
      // Only the first letter changes, so "o'neil" with kFirst becomes "O'neil" and the later
      // letters stay lower.
      bool done = false;
      for (std::size_t i = 0; i < lower.size();) {
        char32_t ch = utf8::Next(lower, i);
        if (!done && utf8::IsLetter(ch)) {
          ch = utf8::ToUpper(ch);
          done = true;
        }
        utf8::Append(out, ch);
      }
      return out;
    }
    case Case::kLower:
      break;
  }
  return lower;
}

// --- Russian -> Latin ---------------------------------------------------------------------

bool RuVowel(char32_t c) {
  // Used only to decide that е after a vowel is written "ye".
  return std::u32string_view(U"аеёиоуыэюя").find(c) != std::u32string_view::npos;
}
bool RuHushing(char32_t c) {
  return c == U'ж' || c == U'ч' || c == U'ш' || c == U'щ';
}

// Expects a lower-case letter, since callers lower the word first. ъ and ь give an empty string,
// so they vanish unless a rule in CyrillicToLatin replaces them. nullptr means the code point has
// no mapping and is copied as it is.
const char* RuLetter(char32_t c) {
  switch (c) {
    case U'а':
      return "a";
    case U'б':
      return "b";
    case U'в':
      return "v";
    case U'г':
      return "g";
    case U'д':
      return "d";
    case U'е':
      return "e";
    case U'ё':
      return "yo";
    case U'ж':
      return "zh";
    case U'з':
      return "z";
    case U'и':
      return "i";
    case U'й':
      return "y";
    case U'к':
      return "k";
    case U'л':
      return "l";
    case U'м':
      return "m";
    case U'н':
      return "n";
    case U'о':
      return "o";
    case U'п':
      return "p";
    case U'р':
      return "r";
    case U'с':
      return "s";
    case U'т':
      return "t";
    case U'у':
      return "u";
    case U'ф':
      return "f";
    case U'х':
      return "kh";
    case U'ц':
      return "ts";
    case U'ч':
      return "ch";
    case U'ш':
      return "sh";
    case U'щ':
      return "shch";
    case U'ъ':
      return "";
    case U'ы':
      return "y";
    case U'ь':
      return "";
    case U'э':
      return "e";
    case U'ю':
      return "yu";
    case U'я':
      return "ya";
    // Ukrainian and Belarusian letters, for names that come through unchanged.
    case U'є':
      return "ye";
    case U'і':
      return "i";
    case U'ї':
      return "yi";
    case U'ґ':
      return "g";
    case U'ў':
      return "w";
    default:
      return nullptr;
  }
}

// --- Latin -> Russian ---------------------------------------------------------------------

bool EnVowel(char c) {
  return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u';
}
bool EnVowelY(char c) {
  return EnVowel(c) || c == 'y';
}
bool EnConsonant(char c) {
  return c >= 'a' && c <= 'z' && !EnVowel(c) && c != 'y';
}
// Compares raw UTF-8 byte suffixes of the Cyrillic already written, so the two-letter "дж" is
// checked as four bytes.
bool EnHushing(const std::string& out) {
  for (const char* h : {"дж", "ч", "ш", "ж", "щ"}) {
    const std::size_t n = std::strlen(h);
    if (out.size() >= n && out.compare(out.size() - n, n, h) == 0) return true;
  }
  return false;
}

// A lower-case word of Latin letters (and others, passed through) in Cyrillic.
std::string EnglishToRussian(const std::string& w) {
  const std::size_t n = w.size();
  auto at = [&](std::size_t k) -> char { return k < n ? w[k] : '\0'; };
  // Counts a hyphen, an apostrophe or any other non-letter as a word end, so each part of
  // "mary-kate" is handled like its own word.
  auto ends_at = [&](std::size_t k) { return k >= n || !(w[k] >= 'a' && w[k] <= 'z'); };
  // Vowel groups: a word of one ("Jack", "Tom", "Smith") reads its a as in "cat".
  int groups = 0;
  for (std::size_t k = 0; k < n; ++k) {
    if (EnVowelY(w[k]) && (k == 0 || !EnVowelY(w[k - 1]))) ++groups;
  }
  if (n > 2 && w[n - 1] == 'e' && EnConsonant(w[n - 2])) --groups;  // silent final e
  std::string out;
  std::size_t i = 0;
  // Patterns are tried in order and the first match wins, which is why "sch" must come before "sh"
  // and the pattern-specific "ge" and "gh" before the plain letters.
  while (i < n) {
    const char c = w[i];
    if (!(c >= 'a' && c <= 'z')) {
      out.push_back(c);
      ++i;
      continue;
    }
    const char c1 = at(i + 1);
    const char c2 = at(i + 2);
    const bool start = i == 0 || !(w[i - 1] >= 'a' && w[i - 1] <= 'z');
    const bool after_vowel = !start && EnVowelY(w[i - 1]);
    // A vowel, one consonant and a silent final e: the long vowel (Kate, Mike, Luke, Steve).
    const bool magic_e = EnConsonant(c1) && c1 != 'r' && c1 != 'w' && c2 == 'e' &&
                         (ends_at(i + 3) || (at(i + 3) == 's' && ends_at(i + 4))) && !start;
    // Appends the Cyrillic and skips the letters the pattern used.
    auto take = [&](const char* ru, std::size_t used) {
      out += ru;
      i += used;
    };
    // Digraphs and longer patterns first.
    if (c == 's' && c1 == 'c' && c2 == 'h') {
      take("ш", 3);
      continue;
    }
    if (c == 'i' && c1 == 'g' && c2 == 'h') {
      take("ай", 3);
      continue;
    }
    // "mary": m gives "м", then "ary" at the word end gives "эри", so the result is "мэри".
    if (c == 'a' && c1 == 'r' && c2 == 'y' && ends_at(i + 3)) {
      take("эри", 3);
      continue;
    }
    if (c == 's' && c1 == 'h') {
      take("ш", 2);
      continue;
    }
    if (c == 'c' && c1 == 'h') {
      take("ч", 2);
      continue;
    }
    if (c == 't' && c1 == 'h') {
      take("т", 2);
      continue;
    }
    if (c == 'p' && c1 == 'h') {
      take("ф", 2);
      continue;
    }
    if (c == 'k' && c1 == 'h') {
      take("х", 2);
      continue;
    }
    if (c == 'z' && c1 == 'h') {
      take("ж", 2);
      continue;
    }
    if (c == 'c' && c1 == 'k') {
      take("к", 2);
      continue;
    }
    if (c == 'q' && c1 == 'u') {
      take("кв", 2);
      continue;
    }
    if (c == 'w' && c1 == 'h') {
      take("у", 2);
      continue;
    }
    // At the start of a word, w before r and k before n are silent.
    if (c == 'w' && c1 == 'r' && start) {
      take("р", 2);
      continue;
    }
    if (c == 'k' && c1 == 'n' && start) {
      take("н", 2);
      continue;
    }
    if (c == 'o' && c1 == 'o') {
      take("у", 2);
      continue;
    }
    if (c == 'e' && (c1 == 'e' || c1 == 'a')) {
      take("и", 2);
      continue;
    }
    if (c == 'o' && c1 == 'u') {
      take("у", 2);
      continue;
    }
    if (c == 'a' && (c1 == 'u' || c1 == 'w')) {
      take("о", 2);
      continue;
    }
    if (c == 'a' && (c1 == 'y' || c1 == 'i')) {
      // The group is read "эй" at the start of a word and "ей" elsewhere.
      take(start ? "эй" : "ей", 2);
      continue;
    }
    if (c == 'e' && c1 == 'y' && ends_at(i + 2)) {
      take("и", 2);
      continue;
    }
    if (c == 'e' && c1 == 'w') {
      take("ью", 2);
      continue;
    }
    if (c == 'o' && c1 == 'y') {
      take("ой", 2);
      continue;
    }
    if (c == 'o' && c1 == 'w' && ends_at(i + 2)) {
      take("оу", 2);
      continue;
    }
    // "ge" at the end of a word, but not as the whole word, also uses up the final e.
    if (c == 'g' && c1 == 'e' && ends_at(i + 2) && !start) {
      take("дж", 2);
      continue;
    }
    if (c == 'g' && c1 == 'h') {
      // gh is silent after a vowel and is "г" elsewhere.
      take(after_vowel ? "" : "г", 2);
      continue;
    }
    // "kate": groups is 1 after the silent e. At i=1, 'a' with c1 't' and c2 'e' at the end gives
    // "ей". The recursive call spells 't' alone as "т", and i jumps past the e, so the result is
    // "кейт".
    if (EnVowel(c) && magic_e) {
      const char* vowel = c == 'a' ? "ей" : c == 'i' ? "ай" : c == 'e' ? "и" : c == 'u' ? "ю" : "о";
      out += vowel;
      out += EnglishToRussian(std::string(1, c1));
      i += 3;
      continue;
    }
    switch (c) {
      case 'a':
        // "jack": there is one group, the a is not at the start and a consonant follows, and out
        // ends in "дж", so it gives "е" and the result is "джек".
        if (groups == 1 && !start && EnConsonant(c1)) {
          out += EnHushing(out) ? "е" : "э";
        } else {
          out += "а";
        }
        break;
      case 'e':
        // "claire": the final e follows r, is not at the start and i is 5, so nothing is written
        // and the result is "клейр".
        if (ends_at(i + 1) && !start && groups > 0 && i > 0 && EnConsonant(w[i - 1]) && i >= 2) {
          // silent final e (Bruce, Claire)
        } else {
          out += (start || after_vowel) ? "э" : "е";
        }
        break;
      case 'i':
        out += "и";
        break;
      case 'o':
        out += "о";
        break;
      case 'u':
        // A u after a vowel adds nothing.
        out += (after_vowel ? "" : "у");
        break;
      case 'y':
        // y is "й" at the start of a word before a vowel or after a vowel, and "и" elsewhere.
        if ((start && EnVowel(c1)) || after_vowel) {
          out += "й";
        } else {
          out += "и";
        }
        break;
      case 'b':
        out += "б";
        break;
      case 'c':
        // c is soft before e, i or y.
        out += (c1 == 'e' || c1 == 'i' || c1 == 'y') ? "с" : "к";
        break;
      case 'd':
        out += "д";
        break;
      case 'f':
        out += "ф";
        break;
      case 'g':
        // g at the start of a word before e or i gives "дж", as in "gina".
        out += (start && (c1 == 'e' || c1 == 'i')) ? "дж" : "г";
        break;
      case 'h':
        // h is dropped after a vowel except at the start of a word.
        out += (start || !after_vowel) ? "х" : "";
        break;
      case 'j':
        out += "дж";
        break;
      case 'k':
        out += "к";
        break;
      case 'l':
        out += "л";
        break;
      case 'm':
        out += "м";
        break;
      case 'n':
        out += "н";
        break;
      case 'p':
        out += "п";
        break;
      case 'q':
        out += "к";
        break;
      case 'r':
        out += "р";
        break;
      case 's':
        out += "с";
        break;
      case 't':
        out += "т";
        break;
      case 'v':
        out += "в";
        break;
      case 'w':
        // w is "в" before a vowel and "у" elsewhere.
        out += (EnVowel(c1) ? "в" : "у");
        break;
      case 'x':
        out += "кс";
        break;
      case 'z':
        out += "з";
        break;
      default:
        break;
    }
    ++i;
  }
  return out;
}

}  // namespace

std::string CyrillicToLatin(std::string_view word) {
  const std::u32string w = utf8::Decode(word);
  const Case kase = CaseOf(w);
  std::u32string low;
  for (char32_t c : w) low.push_back(utf8::ToLower(c));
  std::string out;
  const std::size_t n = low.size();
  // low and w are indexed in parallel, which holds because ToLower maps one code point to one.
  for (std::size_t i = 0; i < n; ++i) {
    const char32_t c = low[i];
    const char* latin = RuLetter(c);
    if (latin == nullptr) {
      // Taken from w rather than low, so an unmapped character keeps its own case.
      utf8::Append(out, w[i]);
      continue;
    }
    const bool start = i == 0 || !utf8::IsLetter(low[i - 1]);
    const bool end = i + 1 == n || !utf8::IsLetter(low[i + 1]);
    const char32_t prev = start ? 0 : low[i - 1];
    const bool upper = utf8::IsUpper(w[i]);
    // "Елена": the first е is at the start and gives "Ye", and the second follows л and gives "e",
    // so the result is "Yelena".
    if (c == U'е' && (start || RuVowel(prev) || prev == U'ь' || prev == U'ъ')) {
      latin = "ye";
    } else if (c == U'ё' && RuHushing(prev)) {
      latin = "o";
    } else if ((c == U'и' || c == U'ы') && i + 2 == n && low[i + 1] == U'й' && !start) {
      latin = "y";  // Дмитрий -> Dmitry, Красный -> Krasny
      ++i;
    } else if (c == U'и' && !end && low[i + 1] == U'я' && i + 2 == n && !start) {
      latin = "ia";  // Юлия -> Yulia, Мария -> Maria
      ++i;
    } else if (c == U'ь' && !end && (low[i + 1] == U'и' || low[i + 1] == U'о')) {
      latin = "y";  // Ильин -> Ilyin
    }
    // Each capital letter gives a capital (Нью-Йорк -> Nyu-York).
    std::string part = latin;
    if (upper && !part.empty() && kase != Case::kAll) part[0] = static_cast<char>(part[0] - 32);
    out += part;
  }
  return kase == Case::kAll ? utf8::Upper(out) : out;
}

// Takes the case from the original word and spells the lowered word. kFirst then capitalises the
// first Cyrillic letter and kAll all of them.
std::string LatinToCyrillic(std::string_view word) {
  const std::u32string w = utf8::Decode(word);
  const Case kase = CaseOf(w);
  return Apply(kase, EnglishToRussian(utf8::Lower(word)));
}

}  // namespace tolmaro::ruseng
