/*
 * Defines the 64 languages in the order the window's lists show them, and looks an entry up by its
 * program code. Engine names left out of an entry's initialiser are null, so a reader stops at the
 * first null. An empty voice marks the three languages with no speech voice: gl, yi and tl.
 */
#include "translate/languages/languages.h"

namespace tolmaro::languages {

// clang-format off
const std::array<Language, 64> kLanguages = {{
    {"ru", {"rus"}, "ru"},            {"en", {"eng"}, "en"},
    {"uk", {"ukr"}, "uk"},            {"de", {"deu"}, "de"},
    {"fr", {"fra"}, "fr"},            {"cs", {"ces"}, "cs"},
    {"az", {"aze"}, "az"},            {"sq", {"sqi"}, "sq"},
    {"ar", {"ara"}, "ar"},            {"hy", {"hye"}, "hy"},
    {"af", {"afr"}, "af"},            {"eu", {"eus"}, "eu"},
    {"be", {"bel"}, "be"},            {"bn", {"ben"}, "bn"},
    {"bg", {"bul"}, "bg"},            {"cy", {"cym"}, "cy"},
    {"hu", {"hun"}, "hu"},            {"vi", {"vie"}, "vi"},
    {"gl", {"glg"}, ""},              {"nl", {"nld"}, "nl"},
    {"el", {"ell"}, "el"},            {"ka", {"kat"}, "ka"},
    {"gu", {"guj"}, "gu"},            {"da", {"dan"}, "da"},
    {"iw", {"heb", "he"}, "he"},      {"yi", {"yid"}, ""},
    {"id", {"ind"}, "id"},            {"ga", {"gle"}, "ga"},
    {"is", {"isl"}, "is"},            {"es", {"spa"}, "es"},
    {"it", {"ita"}, "it"},            {"kn", {"kan"}, "kn"},
    {"ca", {"cat"}, "ca"},            {"zh-CN", {"zho", "cmn"}, "cmn"},
    {"ko", {"kor"}, "ko"},            {"ht", {"hat"}, "ht"},
    {"la", {"lat"}, "la"},            {"lv", {"lav"}, "lv"},
    {"lt", {"lit"}, "lt"},            {"mk", {"mkd"}, "mk"},
    {"ms", {"zlm", "msa"}, "ms"},     {"mt", {"mlt"}, "mt"},
    {"no", {"nob", "nb"}, "nb"},      {"fa", {"fas", "pes"}, "fa"},
    {"pl", {"pol"}, "pl"},            {"pt", {"por"}, "pt"},
    {"ro", {"ron"}, "ro"},            {"sr", {"srp", "hbs_SR", "hbs"}, "sr"},
    {"sk", {"slk"}, "sk"},            {"sl", {"slv"}, "sl"},
    {"sw", {"swa"}, "sw"},            {"tl", {"tgl"}, ""},
    {"th", {"tha"}, "th"},            {"ta", {"tam"}, "ta"},
    {"te", {"tel"}, "te"},            {"tr", {"tur"}, "tr"},
    {"ur", {"urd"}, "ur"},            {"fi", {"fin"}, "fi"},
    {"hi", {"hin"}, "hi"},            {"hr", {"hrv", "hbs_HR", "hbs"}, "hr"},
    {"sv", {"swe"}, "sv"},            {"eo", {"epo"}, "eo"},
    {"et", {"est"}, "et"},            {"ja", {"jpn"}, "ja"},
}};
// clang-format on

const Language* Find(std::string_view code) {
  // The scan is linear and the comparison exact and case-sensitive. "iw" finds the Hebrew entry,
  // but "he" or "zh-cn" finds nothing, since engine names are never searched.
  for (const auto& language : kLanguages) {
    if (code == language.code) return &language;
  }
  // This is reached when no code matches, an empty code included.
  return nullptr;
}

}  // namespace tolmaro::languages
