// The English->Russian transfer, rule by rule: the stream as lt-proc -b writes it in, the
// Russian generator's input out.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "tools/rus-eng/transfer_en_ru.h"

namespace tolmaro::ruseng {
namespace {

// The pair's own tables (lists, prepositions, the transfer's words) and a small lexicon and aspect
// table of the test's own.
EnRuData Lexicon() {
  // The lexicon lines use the same format as a lexicon file: lemma, category and tags, separated
  // by tabs. A lemma may appear twice with different tags, as купить does once transitive and once
  // not.
  EnRuData data;
  RussianLexicon& lexicon = data.lexicon;
  // The tags after the category come back in the expected units: квартира's <f><nn> reappears in
  // ^квартира<n><f><nn><sg><prp>$, and the aspect tag decides between the future and будет with
  // the infinitive.
  for (const char* line : {
           "квартира\tn\t<f><nn>",
           "маленький\tadj\t<sint>",
           "жить\tvblex\t<impf><iv>",
           "купить\tvblex\t<perf><tv>",
           "купить\tvblex\t<perf><iv>",
           "читать\tvblex\t<impf><tv>",
           "телефон\tn\t<m><nn>",
           "новый\tadj\t<sint>",
           "стол\tn\t<m><nn>",
           "большой\tadj\t<sint>",
           "кухня\tn\t<f><nn>",
           "машина\tn\t<f><nn>",
           "брат\tn\t<m><aa>",
           "дверь\tn\t<f><nn>",
           "открытый\tadj\t<sint>",
           "платье\tn\t<nt><nn>",
           "красный\tadj\t<sint>",
           "дать\tvblex\t<perf><tv>",
           "бутылка\tn\t<f><nn>",
           "вода\tn\t<f><nn>",
           "окно\tn\t<nt><nn>",
           "холодный\tadj\t<sint>",
           "комната\tn\t<f><nn>",
           "молоко\tn\t<nt><nn>",
           "ждать\tvblex\t<impf><tv>",
           "друг\tn\t<m><aa>",
           "мочь\tvbmod\t<impf><iv>",
           "посылать\tvblex\t<impf><tv>",
           "послать\tvblex\t<perf><tv>",
           "письмо\tn\t<nt><nn>",
           "Лондон\tnp\t<top><m>",
           "утро\tn\t<nt><nn>",
           "город\tn\t<m><nn>",
           "вернуться\tvblex\t<perf><iv>",
           "уходить¹\tvblex\t<impf><iv>",
           "уходить²\tvblex\t<perf><tv>",
           "поезд\tn\t<m><nn>",
           "весь\tdet\t<ind>",
           "прочитать\tvblex\t<perf><tv>",
           "нужный\tadj\t<sint>",
           "поработать\tvblex\t<perf><iv>",
           "закрывать\tvblex\t<impf><tv>",
           "закрываться\tvblex\t<impf><iv>",
       }) {
    // Two lemmas with homonym marks (уходить¹, уходить²) are separate entries; one case expects
    // the one whose aspect matches the dictionary's <impf> to be chosen.
    lexicon.Add(line);
  }
  // The lists, prepositions and the transfer's own words are read from the real source folder,
  // whose path is fixed at build time. So these cases depend on those files, and changing a row
  // there can change expected outputs here.
  data.lists.Load(TOLMARO_RUS_ENG_SOURCE_DIR "/lists.tsv");
  data.AddPrepositions(LoadPrepositions(TOLMARO_RUS_ENG_SOURCE_DIR "/prepositions.tsv"));
  data.LoadOwnWords(TOLMARO_RUS_ENG_SOURCE_DIR "/en_ru_words.tsv");
  // The aspect table is set directly instead of loaded. The three pairs feed the cases for a past
  // single event (послать), an infinitive with an object after want or let's (прочитать), and a
  // state verb in the future that keeps работать.
  data.perfective = {{"посылать", "послать"}, {"читать", "прочитать"}, {"работать", "поработать"}};
  return data;
}

// One row of the rule table: what the row checks, the lt-proc -b stream going in, and the exact
// text expected for the Russian generator.
struct Case {
  const char* rule;
  const char* in;
  const char* out;
};

// English "I", "she", ... as eng-cat's tagger writes them, with the dictionary's echo.
#define I "^prpers<prn><subj><p1><mf><sg>/prpers<prn><subj><p1><mf><sg>$"
// These macros expand to string literals, so a case can write SHE " ^will..." and the compiler
// joins the adjacent literals into one input string.
#define SHE "^prpers<prn><subj><p3><f><sg>/prpers<prn><subj><p3><f><sg>$"
#define WE "^prpers<prn><subj><p1><mf><pl>/prpers<prn><subj><p1><mf><pl>$"
// The sentence mark comes out as a bare "." in every expected output, not as a unit.
#define DOT "^.<sent>/.<sent>$"

// In the outputs, words for the generator stay as ^lemma<tags>$ units with case, person and
// agreement added. Words the transfer settles itself come out as plain text (в, есть, дома,
// Бостоне). For example, "two windows, five tables" gives ^окно<...><sg><gen>$ after два and
// ^стол<...><pl><gen>$ after пять.
const Case kCases[] = {
    {"articles dropped, the preposition's case, the adjective agreeing with its noun",
     I " ^live<vblex><pres>/жить<vblex><impf><pres>$ ^in<pr>/в<pr>$ "
       "^a<det><ind><sg>/@a<det><ind><sg>$"
       " ^small<adj><sint>/маленький<adj><sint>$ ^apartment<n><sg>/квартира<n><f><nn><sg>$" DOT,
     "^я<prn><pers><p1><mf><sg><nom>$ ^жить<vblex><impf><iv><pres><p1><sg>$ в"
     " ^маленький<adj><sint><f><an><sg><prp>$ ^квартира<n><f><nn><sg><prp>$."},
    {"will with a perfective verb: its future; the object in the accusative",
     SHE " ^will<vbmod><pres>/@will<vbmod><pres>$ ^buy<vblex><inf>/купить<vblex><perf><inf>$"
         " ^a<det><ind><sg>$ ^new<adj><sint>/новый<adj><sint>$ "
         "^phone<n><sg>/телефон<n><m><nn><sg>$" DOT,
     "^она<prn><pers><p3><f><sg><nom>$ ^купить<vblex><perf><tv><fut><p3><sg>$"
     " ^новый<adj><sint><m><nn><sg><acc>$ ^телефон<n><m><nn><sg><acc>$."},
    {"will with an imperfective verb: будет and the infinitive; not before it",
     WE " ^will<vbmod><pres>$ ^not<adv>/не<adv>$ ^wait<vblex><inf>/ждать<vblex><impf><inf>$" DOT,
     "^мы<prn><pers><p1><mf><pl><nom>$ не ^быть<vbser><fut><p1><pl>$ "
     "^ждать<vblex><impf><tv><inf>$."},
    {"there is: есть, the noun in the nominative, the place first",
     "^there<adv>/там<adv>$ ^be<vbser><pres><p3><sg>/быть<vbser><pres>$ ^a<det><ind><sg>$"
     " ^big<adj><sint>/большой<adj><sint>$ ^table<n><sg>/стол<n><m><nn><sg>$ ^in<pr>/в<pr>$"
     " ^the<det><def><sp>$ ^kitchen<n><sg>/кухня<n><f><nn><sg>$" DOT,
     "в ^кухня<n><f><nn><sg><prp>$ есть ^большой<adj><sint><m><an><sg><nom>$ "
     "^стол<n><m><nn><sg><nom>$."},
    {"have: у меня есть; do and articles dropped; not have: нет and the genitive",
     I " ^have<vblex><pres>/иметь<vblex><impf><pres>$ ^a<det><ind><sg>$ "
       "^car<n><sg>/машина<n><f><nn><sg>$" DOT " " I
       " ^do<vbdo><pres>$ ^not<adv>/не<adv>$ ^have<vblex><inf>/иметь<vblex><impf><inf>$"
       " ^milk<n><sg>/молоко<n><nt><nn><sg>$" DOT,
     "у ^я<prn><pers><p1><mf><sg><gen>$ есть ^машина<n><f><nn><sg><nom>$."
     " у ^я<prn><pers><p1><mf><sg><gen>$ нет ^молоко<n><nt><nn><sg><gen>$."},
    {"past: the verb agrees with the subject's gender; the adjective with a neuter object",
     SHE " ^buy<vblex><past>/купить<vblex><perf><past>$ ^a<det><ind><sg>$"
         " ^red<adj><sint>/красный<adj><sint>$ ^dress<n><sg>/платье<n><nt><nn><sg>$" DOT,
     "^она<prn><pers><p3><f><sg><nom>$ ^купить<vblex><perf><tv><past><f><sg>$"
     " ^красный<adj><sint><nt><an><sg><acc>$ ^платье<n><nt><nn><sg><acc>$."},
    {"possessives: мой agreeing, the owner after the noun in the genitive (its blank first); be "
     "dropped",
     "[m]^my<det><pos><sp>/@my<det><pos><sp>$ ^brother<n><sg>/брат<n><m><aa><sg>$^'s<gen>/@'s<gen>$"
     " ^car<n><sg>/машина<n><f><nn><sg>$ ^be<vbser><pres><p3><sg>$ "
     "^new<adj><sint>/новый<adj><sint>$" DOT,
     "[m]^машина<n><f><nn><sg><nom>$ ^мой<det><pos><m><an><sg><gen>$ ^брат<n><m><aa><sg><gen>$"
     " ^новый<adj><sint><f><an><sg><nom>$."},
    {"the imperative (singular: ты); a person before the object in the dative; of: the genitive",
     "^give<vblex><imp>/дать<vblex><perf><imp>$ "
     "^prpers<prn><obj><p1><mf><sg>/prpers<prn><obj><p1><mf><sg>$"
     " ^a<det><ind><sg>$ ^bottle<n><sg>/бутылка<n><f><nn><sg>$ ^of<pr>/из<pr>$"
     " ^water<n><sg>/вода<n><f><nn><sg>$" DOT,
     "^дать<vblex><perf><tv><imp><p2><sg>$ ^я<prn><pers><p1><mf><sg><dat>$"
     " ^бутылка<n><f><nn><sg><acc>$ ^вода<n><f><nn><sg><gen>$."},
    {"two to four: the noun in the genitive singular; five and more: genitive plural",
     "^two<num><pl>/два<num>$ ^window<n><pl>/окно<n><nt><nn><pl>$^,<cm>$"
     " ^five<num><pl>/пять<num>$ ^table<n><pl>/стол<n><m><nn><pl>$" DOT,
     "два ^окно<n><nt><nn><sg><gen>$, пять ^стол<n><m><nn><pl><gen>$."},
    {"it is cold: no subject, the adjective short and neuter",
     "^prpers<prn><subj><p3><nt><sg>/x$ ^be<vbser><pres><p3><sg>$ ^very<preadv>/очень<adv>$"
     " ^cold<adj><sint>/холодный<adj><sint>$ ^in<pr>/в<pr>$ ^the<det><def><sp>$"
     " ^room<n><sg>/комната<n><f><nn><sg>$" DOT,
     "очень ^холодный<adj><sint><short><nt><sg>$ в ^комната<n><f><nn><sg><prp>$."},
    {"it with the weather: идёт дождь; be late: опоздать",
     "^prpers<prn><subj><p3><nt><sg>/x$ ^be<vbser><pres><p3><sg>$ "
     "^rain<vblex><ger>/дождить<vblex><impf>$" DOT " " SHE
     " ^be<vbser><past><p3><sg>$ ^late<adv>/поздно<adv>$" DOT,
     "^идти<vblex><impf><iv><pres><p3><sg>$ дождь."
     " ^она<prn><pers><p3><f><sg><nom>$ ^опоздать<vblex><perf><iv><past><f><sg>$."},
    {"a question with do: do dropped, the verb agrees with the subject after it; can: мочь, "
     "its subject first",
     "^Do<vbdo><pres>$ ^prpers<prn><subj><p2><mf><sp>/x$ "
     "^know<vblex><inf>/знать<vblex><impf><inf>$^?<sent>$"
     " ^can<vbmod><pres>$ ^prpers<prn><subj><p2><mf><sp>/x$ "
     "^wait<vblex><inf>/ждать<vblex><impf><inf>$^?<sent>$",
     "^Ты<prn><pers><p2><mf><sg><nom>$ ^знать<vblex><impf><pres><p2><sg>$?"
     " ^ты<prn><pers><p2><mf><sg><nom>$ ^мочь<vbmod><impf><iv><pres><p2><sg>$ "
     "^ждать<vblex><impf><tv><inf>$?"},
    {"object pronouns: его without a preposition, него after one",
     I " ^know<vblex><pres>/знать<vblex><impf><pres>$ ^prpers<prn><obj><p3><m><sg>/x$ "
       "^and<cnjcoo>/и<cnjcoo>$"
       " ^wait<vblex><pres>/ждать<vblex><impf><pres>$ ^from<pr>/от<pr>$ "
       "^prpers<prn><obj><p3><m><sg>/x$" DOT,
     "^я<prn><pers><p1><mf><sg><nom>$ ^знать<vblex><impf><pres><p1><sg>$ "
     "^он<prn><pers><p3><m><sg><gen>$ и"
     " ^ждать<vblex><impf><tv><pres><p1><sg>$ от ^он<prn><pers><p3><m><sg><gen><pprep>$."},
    {"the object of помогать in the dative",
     SHE " ^help<vblex><pres>/помогать<vblex><impf><pres>$ ^prpers<prn><obj><p1><mf><sg>/x$" DOT
         " ^prpers<prn><subj><p3><m><sg>/x$ ^help<vblex><pres>/помогать<vblex><impf><pres>$"
         " ^his<det><pos><sp>$ ^brother<n><sg>/брат<n><m><aa><sg>$" DOT,
     "^она<prn><pers><p3><f><sg><nom>$ ^помогать<vblex><impf><pres><p3><sg>$ "
     "^я<prn><pers><p1><mf><sg><dat>$."
     " ^он<prn><pers><p3><m><sg><nom>$ ^помогать<vblex><impf><pres><p3><sg>$"
     " ^свой<det><pos><m><an><sg><dat>$ ^брат<n><m><aa><sg><dat>$."},
    {"two phrases joined by and: the second in the first one's case",
     WE " ^wait<vblex><pres>/ждать<vblex><impf><pres>$ ^in<pr>/в<pr>$ ^the<det><def><sp>$"
        " ^kitchen<n><sg>/кухня<n><f><nn><sg>$ ^and<cnjcoo>/и<cnjcoo>$ ^the<det><def><sp>$ "
        "^room<n><sg>/комната<n><f><nn><sg>$" DOT,
     "^мы<prn><pers><p1><mf><pl><nom>$ ^ждать<vblex><impf><tv><pres><p1><pl>$ в "
     "^кухня<n><f><nn><sg><prp>$ и"
     " ^комната<n><f><nn><sg><prp>$."},
    {"questions Russian asks its own way: how old, what is your name; my name is",
     "^How<adv><itg>/как<adv>$ ^old<adj><sint>/старый<adj><sint>$ ^be<vbser><pres>$"
     " ^prpers<prn><obj><p2><mf><sp>/x$^?<sent>$ ^what<prn><itg><nt><sg>/что<prn>$ "
     "^be<vbser><pres><p3><sg>$"
     " ^his<det><pos><sp>$ ^name<n><sg>/имя<n><nt><nn><sg>$^?<sent>$ ^My<det><pos><sp>$ "
     "^name<n><sg>/имя<n><nt><nn><sg>$"
     " ^be<vbser><pres><p3><sg>$ ^*Anna$" DOT,
     "Сколько ^ты<prn><pers><p2><mf><sg><dat>$ лет? как ^он<prn><pers><p3><m><sg><gen>$ зовут?"
     " ^Я<prn><pers><p1><mf><sg><acc>$ зовут Анна."},
    {"need: the subject in the dative, нужен agreeing with what is needed; need to: нужно",
     WE " ^need<vblex><pres>/нуждаться<vblex><impf><pres>$ ^a<det><ind><sg>$ "
        "^car<n><sg>/машина<n><f><nn><sg>$" DOT " " I
        " ^need<vblex><pres>/нуждаться<vblex><impf><pres>$ ^to<pr>/к<pr>$ "
        "^wait<vblex><inf>/ждать<vblex><impf><inf>$" DOT,
     "^мы<prn><pers><p1><mf><pl><dat>$ ^нужный<adj><sint><short><f><sg>$"
     " ^машина<n><f><nn><sg><nom>$. ^я<prn><pers><p1><mf><sg><dat>$"
     " ^нужный<adj><sint><short><nt><sg>$ ^ждать<vblex><impf><tv><inf>$."},
    {"there are many: много and the genitive plural, no есть; too before an adjective",
     "^there<adv>$ ^be<vbser><pres>$ ^many<det><qnt><pl>$ "
     "^window<n><pl>/окно<n><nt><nn><pl>$^,<cm>$"
     " ^too<adv>/тоже<adv>$ ^big<adj><sint>/большой<adj><sint>$" DOT,
     "много ^окно<n><nt><nn><pl><gen>$, слишком ^большой<adj><sint><m><an><sg><nom>$."},
    {"time: at before a number, for before a duration, last year; две with a feminine noun",
     WE " ^wait<vblex><past>/ждать<vblex><impf><past>$ ^for<pr>/для<pr>$ ^two<num><pl>/два<num>$"
        " ^week<n><pl>/неделя<n><f><nn><pl>$ ^last<adj><sint>/последний<adj><sint>$ "
        "^year<n><sg>/год<n><m><nn><sg>$"
        " ^at<pr>/на<pr>$ ^five<num><pl>/пять<num>$" DOT,
     "^мы<prn><pers><p1><mf><pl><nom>$ ^ждать<vblex><impf><tv><past><mfn><pl>$ две"
     " ^неделя<n><f><nn><sg><gen>$ в прошлом году в пять."},
    {"words the dictionary or the analyser lacks pass unchanged, without any mark; свой for the "
     "subject's own",
     I " ^see<vblex><past>/@see<vblex><past>$ ^*xyzzy/@*xyzzy$ ^with<pr>/с<pr>$ ^my<det><pos><sp>$"
       " ^friend<n><sg>/друг<n><m><aa><sg>$" DOT,
     "^я<prn><pers><p1><mf><sg><nom>$ see xyzzy с ^свой<det><pos><m><an><sg><ins>$"
     " ^друг<n><m><aa><sg><ins>$."},
    {"capitalised as the English sentence was; formatting kept",
     "[<b>]^The<det><def><sp>$ ^door<n><sg>/дверь<n><f><nn><sg>$"
     " ^be<vbser><pres><p3><sg>$ ^open<adj>/открытый<adj><sint>$" DOT "[]\n",
     "[<b>]^Дверь<n><f><nn><sg><nom>$ ^открытый<adj><sint><f><an><sg><nom>$.[]\n"},
    {"names the dictionary lacks in Cyrillic letters, declined by their ending (a person's and a "
     "place's accusative, the prepositional); one the generator knows through it; two subjects "
     "joined by and: a plural verb",
     "^Tom<np><ant><m><sg>/@Tom<np><ant><m><sg>$ ^and<cnjcoo>/и<cnjcoo>$ "
     "^Mary<np><ant><f><sg>/@Mary<np><ant><f><sg>$ ^live<vblex><pres>/жить<vblex><impf><pres>$"
     " ^in<pr>/в<pr>$ ^Boston<np><top><sg>/@Boston<np><top><sg>$ ^and<cnjcoo>/и<cnjcoo>$"
     " ^London<np><top><sg>/Лондон<np><top><sg>$" DOT " " I
     " ^see<vblex><past>/@see<vblex><past>$ ^Boston<np><top><sg>/@Boston<np><top><sg>$"
     " ^and<cnjcoo>/и<cnjcoo>$ ^*Anna$ ^with<pr>/с<pr>$ ^*Sasha$" DOT,
     "Том и Мэри ^жить<vblex><impf><iv><pres><p3><pl>$ в Бостоне и ^Лондон<np><top><m><sg><prp>$."
     " ^я<prn><pers><p1><mf><sg><nom>$ see Бостон и Анну с Сашей."},
    {"a capitalised noun inside a sentence is a name, not its common sense; a title from the "
     "transfer's own words",
     I
     " ^know<vblex><pres>/знать<vblex><impf><pres>$ ^*Mr$ ^Smith<n><sg>/кузнец<n><m><aa><sg>$" DOT,
     "^я<prn><pers><p1><mf><sg><nom>$ ^знать<vblex><impf><pres><p1><sg>$ мистера Смита."},
    {"a single event in the past: the perfective partner from the aspect table; the person before "
     "the object in the dative",
     "^Who<prn><rel><an><mf><sp>/Кто<prn><rel><an><mf><sp>$ "
     "^send<vblex><past>/посылать<vblex><impf><past>$ ^prpers<prn><obj><p2><mf><sp>/x$"
     " ^this<det><dem><sg>/этот<det><dem><sg>$ ^letter<n><sg>/письмо<n><nt><nn><sg>$^?<sent>$",
     "Кто ^послать<vblex><perf><tv><past><m><sg>$ ^ты<prn><pers><p2><mf><sg><dat>$"
     " ^этот<det><dem><nt><an><sg><acc>$ ^письмо<n><nt><nn><sg><acc>$?"},
    {"you: вы, ваш and the plural imperative in a text with please (ты elsewhere, as in the rows "
     "above)",
     "^Please<ij>/Пожалуйста<ij>$ ^read<vblex><imp>/читать<vblex><impf><imp>$ "
     "^your<det><pos><sp>/твой<det><pos><sp>$ ^letter<n><sg>/письмо<n><nt><nn><sg>$^,<cm>$"
     " ^can<vbmod><pres>$ ^prpers<prn><subj><p2><mf><sp>/x$ "
     "^wait<vblex><inf>/ждать<vblex><impf><inf>$^?<sent>$",
     "Пожалуйста ^читать<vblex><impf><tv><imp><p2><pl>$ ^ваш<det><pos><nt><an><sg><acc>$"
     " ^письмо<n><nt><nn><sg><acc>$, ^мочь<vbmod><impf><iv><pres><p2><pl>$"
     " ^вы<prn><pers><p2><mf><pl><nom>$ ^ждать<vblex><impf><tv><inf>$?"},
    {"sentences the program joined with a comma: each on its own (its capital, its subject); "
     "not before a name; in the morning: the instrumental; a phrasal verb from the own words",
     WE " ^live<vblex><pres>/жить<vblex><impf><pres>$ ^in<pr>/в<pr>$ ^a<det><ind><sg>$"
        " ^city<n><sg>/город<n><m><nn><sg>$^,<cm>$ ^Where<adv><itg>/где<adv>$ ^be<vbser><pres>$"
        " ^London<np><top><sg>/Лондон<np><top><sg>$^?<sent>$ " I
        " ^read<vblex><pres>/читать<vblex><impf><pres>$ ^in<pr>/в<pr>$ ^the<det><def><sp>$"
        " ^morning<n><sg>/утро<n><nt><nn><sg>$^,<cm>$ ^Tom<np><ant><m><sg>/@Tom<np><ant><m><sg>$"
        " ^go# back<vblex><past>/@go# back<vblex><past>$ ^the<det><def><sp>$ ^*xyzzy$" DOT,
     "^мы<prn><pers><p1><mf><pl><nom>$ ^жить<vblex><impf><iv><pres><p1><pl>$ в"
     " ^город<n><m><nn><sg><prp>$, Где ^Лондон<np><top><m><sg><nom>$?"
     " ^я<prn><pers><p1><mf><sg><nom>$ ^читать<vblex><impf><tv><pres><p1><sg>$"
     " ^утро<n><nt><nn><sg><ins>$, Том ^вернуться<vblex><perf><iv><past><m><sg>$ xyzzy."},
    {"language: its adverb after speak",
     I " ^speak<vblex><pres>/говорить<vblex><impf><pres>$ ^Russian<adj>/@Russian<adj>$" DOT,
     "^я<prn><pers><p1><mf><sg><nom>$ ^говорить<vblex><impf><pres><p1><sg>$ по-русски."},
    {"no after there is: нет and the genitive; so at a clause start (No car: нет машины)",
     "^There<adv>/Там<adv>$ ^be<vbser><pres><p3><sg>$ ^no<det><ind><sp>$"
     " ^milk<n><sg>/молоко<n><nt><nn><sg>$" DOT
     " ^No<det><ind><sp>$ ^car<n><sg>/машина<n><f><nn><sg>$" DOT,
     "Нет ^молоко<n><nt><nn><sg><gen>$. Нет ^машина<n><f><nn><sg><gen>$."},
    {"like as a verb: любить after its subject, however tagged",
     I " ^like<pr>/@like<pr>$ ^milk<n><sg>/молоко<n><nt><nn><sg>$" DOT,
     "^я<prn><pers><p1><mf><sg><nom>$ ^любить<vblex><impf><tv><pres><p1><sg>$ "
     "^молоко<n><nt><nn><sg><acc>$."},
    {"to before an infinitive: dropped, the verb in the infinitive",
     I " ^try<vblex><past>/пытаться<vblex><impf><past>$ ^to<pr>/к<pr>$ "
       "^read<vblex><inf>/читать<vblex><impf><inf>$" DOT,
     "^я<prn><pers><p1><mf><sg><nom>$ ^пытаться<vblex><impf><past><m><sg>$ "
     "^читать<vblex><impf><tv><inf>$."},
    {"at home: дома",
     I " ^be<vbser><pres><p1><sg>$ ^at<pr>/на<pr>$ ^home<n><sg>/дом<n><m><nn><sg>$" DOT,
     "^я<prn><pers><p1><mf><sg><nom>$ дома."},
    {"as a role: the instrumental",
     SHE " ^work<vblex><pres><p3><sg>/работать<vblex><impf><pres><p3><sg>$ ^as a<pr>/@as a<pr>$"
         " ^doctor<n><sg>/врач<n><m><aa><sg>$" DOT,
     "^она<prn><pers><p3><f><sg><nom>$ ^работать<vblex><impf><pres><p3><sg>$ "
     "^врач<n><m><aa><sg><ins>$."},
    {"to after a noun: до and the genitive",
     "^A<det><ind><sg>$ ^ticket<n><sg>/билет<n><m><nn><sg>$ ^to<pr>/к<pr>$"
     " ^London<np><top><sg>/Лондон<np><top><sg>$" DOT,
     "^Билет<n><m><nn><sg><nom>$ до ^Лондон<np><top><m><sg><gen>$."},
    {"to: the dative after a verb that is no motion",
     I " ^write<vblex><past>/писать<vblex><impf><past>$ ^to<pr>/к<pr>$ "
       "^prpers<prn><obj><p3><f><sg>/x$" DOT,
     "^я<prn><pers><p1><mf><sg><nom>$ ^писать<vblex><impf><past><m><sg>$ "
     "^она<prn><pers><p3><f><sg><dat>$."},
    {"going to: the future",
     I " ^be<vbser><pres><p1><sg>$ ^go<vblex><ger>/идти<vblex><impf><ger>$ ^to<pr>/к<pr>$"
       " ^buy<vblex><inf>/купить<vblex><perf><inf>$ ^a<det><ind><sg>$ "
       "^car<n><sg>/машина<n><f><nn><sg>$" DOT,
     "^я<prn><pers><p1><mf><sg><nom>$ ^купить<vblex><perf><tv><fut><p1><sg>$ "
     "^машина<n><f><nn><sg><acc>$."},
    {"o'clock: часов after five",
     "^At<pr>/На<pr>$ ^five<num><pl>/пять<num><pl>$ ^o'clock<adv>$" DOT, "В пять часов."},
    {"conjunction and comma: a new clause with a subject of its own",
     I " ^read<vblex><past>/читать<vblex><impf><past>$^,<cm>$ ^and<cnjcoo>/и<cnjcoo>$ " SHE
       " ^wait<vblex><pres><p3><sg>/ждать<vblex><impf><pres><p3><sg>$" DOT,
     "^я<prn><pers><p1><mf><sg><nom>$ ^прочитать<vblex><perf><tv><past><m><sg>$, и "
     "^она<prn><pers><p3><f><sg><nom>$ ^ждать<vblex><impf><tv><pres><p3><sg>$."},
    {"any other word: the dictionary's word", "^Hello<ij>/привет<ij>$^!<sent>$", "Привет!"},
    {"the generator's lemma: a homonym mark of the dictionary's aspect (уходить¹); been to: в and "
     "the prepositional",
     "^The<det><def><sp>$ ^train<n><sg>/поезд<n><m><nn><sg>$ "
     "^leave<vblex><pres><p3><sg>/уходить<vblex><impf><pres><p3><sg>$" DOT " " I
     " ^have<vbhaver><pres>$ ^be<vbser><pp>$ ^to<pr>/к<pr>$ "
     "^London<np><top><sg>/Лондон<np><top><sg>$" DOT,
     "^Поезд<n><m><nn><sg><nom>$ ^уходить¹<vblex><impf><iv><pres><p3><sg>$. "
     "^я<prn><pers><p1><mf><sg><nom>$ ^быть<vbser><past><m><sg>$ в ^Лондон<np><top><m><sg><prp>$."},
    {"question: the subject first after a question word too",
     "^Where<adv><itg>/где<adv>$ ^can<vbmod><pres>$ ^prpers<prn><subj><p1><mf><sg>/x$"
     " ^wait<vblex><inf>/ждать<vblex><impf><inf>$^?<sent>$",
     "Где ^я<prn><pers><p1><mf><sg><nom>$ ^мочь<vbmod><impf><iv><pres><p1><sg>$ "
     "^ждать<vblex><impf><tv><inf>$?"},
    {"cannot: не before the modal; all the ...: весь agreeing, the article inside dropped",
     I " ^can<vbmod><pres>$ ^not<adv>/не<adv>$ ^wait<vblex><inf>/ждать<vblex><impf><inf>$" DOT
       " ^all<predet><sp>/весь<det><sp>$ ^the<det><def><sp>$ ^window<n><pl>/окно<n><nt><nn><pl>$"
       " ^be<vbser><pres>$ ^open<adj>/открытый<adj><sint>$" DOT,
     "^я<prn><pers><p1><mf><sg><nom>$ не ^мочь<vbmod><impf><iv><pres><p1><sg>$ "
     "^ждать<vblex><impf><tv><inf>$. ^весь<det><ind><mfn><an><pl><nom>$ ^окно<n><nt><nn><pl><nom>$ "
     "^открытый<adj><sint><mfn><an><pl><nom>$."},
    {"years old: the person in the dative, лет; than: , чем",
     "^My<det><pos><sp>$ ^brother<n><sg>/брат<n><m><aa><sg>$ ^be<vbser><pres><p3><sg>$"
     " ^five<num><pl>/пять<num><pl>$ ^year<n><pl>/год<n><m><nn><pl>$ "
     "^old<adj><sint>/старый<adj><sint>$" DOT
     " ^prpers<prn><subj><p3><nt><sg>/x$ ^be<vbser><pres><p3><sg>$"
     " ^cold<adj><sint><comp>/холодный<adj><sint><comp>$ ^than<cnjadv>/чем<cnjadv>$"
     " ^yesterday<adv>/вчера<adv>$" DOT,
     "^Мой<det><pos><m><an><sg><dat>$ ^брат<n><m><aa><sg><dat>$ пять лет. "
     "^холодный<adj><sint><comp>$, чем вчера."},
    {"there will be: будет; to a person after a noun: the dative",
     "^there<adv>/там<adv>$ ^will<vbmod><pres>$ ^be<vbser><inf>$ ^a<det><ind><sg>$"
     " ^window<n><sg>/окно<n><nt><nn><sg>$" DOT " " SHE
     " ^give<vblex><past>/дать<vblex><perf><past>$ ^a<det><ind><sg>$"
     " ^car<n><sg>/машина<n><f><nn><sg>$ ^to<pr>/к<pr>$ ^my<det><pos><sp>$"
     " ^brother<n><sg>/брат<n><m><aa><sg>$" DOT,
     "^быть<vbser><fut><p3><sg>$ ^окно<n><nt><nn><sg><nom>$. ^она<prn><pers><p3><f><sg><nom>$ "
     "^дать<vblex><perf><tv><past><f><sg>$ ^машина<n><f><nn><sg><acc>$ "
     "^мой<det><pos><m><an><sg><dat>$ ^брат<n><m><aa><sg><dat>$."},
    {"no as an answer: нет; I after a comma goes on the sentence (no capital); could you: можешь",
     "^No<adv>/не<adv>$^,<cm>$ ^Prpers<prn><subj><p1><mf><sg>/x$"
     " ^know<vblex><pres>/знать<vblex><impf><pres>$" DOT " ^Could<vbmod><past>$"
     " ^prpers<prn><subj><p2><mf><sp>/x$ ^wait<vblex><inf>/ждать<vblex><impf><inf>$^?<sent>$",
     "Нет, ^я<prn><pers><p1><mf><sg><nom>$ ^знать<vblex><impf><pres><p1><sg>$. "
     "^Ты<prn><pers><p2><mf><sg><nom>$ ^мочь<vbmod><impf><iv><pres><p2><sg>$ "
     "^ждать<vblex><impf><tv><inf>$?"},
    {"home after a verb of motion: домой; what time is it: который час",
     WE " ^go<vblex><past>/идти<vblex><impf><past>$ ^home<n><sg>/дом<n><m><nn><sg>$" DOT
        " ^What<det><itg><sp>/какой<det><itg><sp>$ ^time<n><sg>/время<n><nt><nn><sg>$"
        " ^be<vbser><pres><p3><sg>$ ^prpers<prn><obj><p3><nt><sg>/x$^?<sent>$",
     "^мы<prn><pers><p1><mf><pl><nom>$ ^идти<vblex><impf><past><mfn><pl>$ домой. Который час?"},
    {"an infinitive with its object after want: the perfective partner (one action)",
     I " ^want# to<vbmod><pres>$ ^read<vblex><inf>/читать<vblex><impf><inf>$ "
       "^this<det><dem><sg>/этот<det><dem><sg>$"
       " ^letter<n><sg>/письмо<n><nt><nn><sg>$" DOT,
     "^я<prn><pers><p1><mf><sg><nom>$ ^хотеть<vbmod><impf><pres><p1><sg>$ "
     "^прочитать<vblex><perf><tv><inf>$ ^этот<det><dem><nt><an><sg><acc>$ "
     "^письмо<n><nt><nn><sg><acc>$."},
    {"how are you doing: как дела; it as the subject of a verb: это",
     "^How<adv><itg>/как<adv><itg>$ ^be<vbser><pres>$ ^prpers<prn><subj><p2><mf><sp>/x$"
     " ^do<vblex><ger>/делать<vblex><impf><ger>$^?<sent>$ ^Prpers<prn><subj><p3><nt><sg>/x$"
     " ^wait<vblex><pres><p3><sg>/ждать<vblex><impf><pres><p3><sg>$" DOT,
     "Как дела? Это ^ждать<vblex><impf><tv><pres><p3><sg>$."},
    {"let's: давай and the perfective future of the first person plural",
     "^Let<vblex><imp>/Позволять<vblex><impf><imp>$ "
     "^prpers<prn><obj><p1><mf><pl>/@prpers<prn><obj><p1><mf><pl>$"
     " ^read<vblex><inf>/читать<vblex><impf><inf>$ ^this<det><dem><sg>/этот<det><dem><sg>$"
     " ^letter<n><sg>/письмо<n><nt><nn><sg>$" DOT,
     "Давай ^прочитать<vblex><perf><tv><fut><p1><pl>$ ^этот<det><dem><nt><an><sg><acc>$ "
     "^письмо<n><nt><nn><sg><acc>$."},
    {"sorry: I'm (really) sorry is мне (очень) жаль; sorry first in a sentence is извини",
     I " ^be<vbser><pres><p1><sg>/@be<vbser><pres><p1><sg>$ ^really<preadv>/@really<preadv>$"
       " ^sorry<adj><sint>/жалкий<adj><sint>$" DOT
       " ^Sorry<adj><sint>/Жалкий<adj><sint>$^,<cm>$ " SHE
       " ^wait<vblex><past>/ждать<vblex><impf><past>$" DOT,
     "мне очень жаль. Извини, ^она<prn><pers><p3><f><sg><nom>$ "
     "^ждать<vblex><impf><tv><past><f><sg>$."},
    {"a title's stop goes (Mr, Brown as the program sends Mr. Brown); the title takes the name's "
     "case, миссис and the woman's name after it do not change",
     I " ^wait<vblex><past>/ждать<vblex><impf><past>$ ^*Mr/*Mr$^,<cm>/@,<cm>$ "
       "^Brown<np><cog><sg>/@Brown<np><cog><sg>$ ^and<cnjcoo>/и<cnjcoo>$ ^*Mrs/*Mrs$^,<cm>/@,<cm>$ "
       "^Smith<np><cog><sg>/@Smith<np><cog><sg>$" DOT,
     "^я<prn><pers><p1><mf><sg><nom>$ ^ждать<vblex><impf><tv><past><m><sg>$ мистера Броуна и "
     "миссис Смит."},
    {"words the analyser does not know from en_ru_words.tsv, lower-case and first in a sentence; "
     "a number written with a hyphen",
     "^*Okay/*Okay$^,<cm>/@,<cm>$ ^*okay/*okay$ ^*awesome/*awesome$" DOT
     " ^twenty-five<num><pl>/@twenty-five<num><pl>$ ^window<n><pl>/окно<n><nt><nn><pl>$" DOT,
     "Хорошо, хорошо здорово. двадцать пять ^окно<n><nt><nn><pl><gen>$."},
    {"fine after be: в порядке; so after think: так",
     I " ^be<vbser><pres><p1><sg>/@be<vbser><pres><p1><sg>$ ^fine<adj><sint>/штраф<adj>$" DOT " " I
       " ^think<vblex><pres>/думать<vblex><impf><pres>$ ^so<cnjadv>/поэтому<adv>$" DOT,
     "^я<prn><pers><p1><mf><sg><nom>$ в порядке. ^я<prn><pers><p1><mf><sg><nom>$ "
     "^думать<vblex><impf><pres><p1><sg>$ так."},
    {"from, until ... a number: с, до and the genitive; not before a noun",
     WE
     " ^wait<vblex><pres>/ждать<vblex><impf><pres>$ ^from<pr>/из<pr>$ "
     "^nine<num><pl>/девять<num><pl>$ ^to<pr>/к<pr>$ ^twenty-one<num><pl>/@twenty-one<num><pl>$" DOT
     " " WE " ^wait<vblex><pres>/ждать<vblex><impf><pres>$ ^until<pr>/до<pr>$ "
     "^eight<num><pl>/восемь<num><pl>$" DOT " " SHE
     " ^buy<vblex><past>/купить<vblex><perf><past>$ ^five<num><pl>/пять<num><pl>$"
     " ^phone<n><pl>/телефон<n><m><nn><pl>$ ^from<pr>/из<pr>$ ^two<num><pl>/два<num><pl>$ "
     "^city<n><pl>/город<n><m><nn><pl>$" DOT,
     "^мы<prn><pers><p1><mf><pl><nom>$ ^ждать<vblex><impf><tv><pres><p1><pl>$ с девяти до двадцати "
     "одного. ^мы<prn><pers><p1><mf><pl><nom>$ ^ждать<vblex><impf><tv><pres><p1><pl>$ до восьми. "
     "^она<prn><pers><p3><f><sg><nom>$ ^купить<vblex><perf><tv><past><f><sg>$ пять "
     "^телефон<n><m><nn><pl><gen>$ из двух ^город<n><m><nn><pl><gen>$."},
    {"like this before a noun: the verb and этот (the analyser joins them into an adverb)",
     I " ^do<vbdo><pres>/@do<vbdo><pres>$ ^not<adv>/не<adv>$ ^like this<adv>/@like this<adv>$"
       " ^letter<n><sg>/письмо<n><nt><nn><sg>$" DOT,
     "^я<prn><pers><p1><mf><sg><nom>$ не ^любить<vblex><impf><pres><p1><sg>$ "
     "^этот<det><dem><nt><an><sg><acc>$ ^письмо<n><nt><nn><sg><acc>$."},
    {"a verb of a state keeps the imperfective in the future (будет работать, not поработает); "
     "a verb of SELF_WITHOUT_OBJECT_RU without an object is its -ся verb",
     SHE " ^will<vbmod><pres>$ ^work<vblex><inf>/работать<vblex><impf><inf>$" DOT
         " ^The<det><def><sp>$ ^door<n><sg>/дверь<n><f><nn><sg>$"
         " ^close<vblex><pres><p3><sg>/закрывать<vblex><impf><pres>$" DOT,
     "^она<prn><pers><p3><f><sg><nom>$ ^быть<vbser><fut><p3><sg>$ ^работать<vblex><impf><inf>$."
     " ^Дверь<n><f><nn><sg><nom>$ ^закрываться<vblex><impf><iv><pres><p3><sg>$."},
    {"see you: увидимся; excuse me: извини",
     "^See<vblex><imp>/Видеть<vblex><impf><imp>$ "
     "^prpers<prn><obj><p2><mf><sp>/@prpers<prn><obj><p2><mf><sp>$ ^tomorrow<adv>/завтра<adv>$" DOT
     " ^Excuse<vblex><imp>/Извинять<vblex><impf><imp>$ "
     "^prpers<prn><obj><p1><mf><sg>/@prpers<prn><obj><p1><mf><sg>$" DOT,
     "Увидимся завтра. Извини."},
    {"an empty request", "", ""},
};

// The data is built once and passed to every case read-only, and the cases run in table order.
TEST(EnRuTransfer, RuleTable) {
  const EnRuData lexicon = Lexicon();
  for (const Case& c : kCases) {
    // On a mismatch the case's rule text is printed, which names what it checks.
    EXPECT_EQ(TransferEnRu(c.in, lexicon), c.out) << c.rule;
  }
}

// With -z every NUL ends a request: its answer and a NUL come back before any more input.
TEST(EnRuTransfer, NullFlushAnswersEachRequestAtOnce) {
  // to_child carries requests into the stage's standard input, and from_child carries its answers
  // back.
  int to_child[2];
  int from_child[2];
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(from_child), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // The child points its standard input and output at the pipes and closes the parent's ends. If
  // it kept to_child[1] open, its input would never reach end of file after the parent closes its
  // own copy.
  if (pid == 0) {
    dup2(to_child[0], STDIN_FILENO);
    dup2(from_child[1], STDOUT_FILENO);
    close(to_child[1]);
    close(from_child[0]);
    // The built stage runs with -z and the data folder. If execl fails, _exit(127) ends the child
    // at once, so it never runs the rest of the test as a second copy.
    execl(TOLMARO_TRANSFER_EN_RU, TOLMARO_TRANSFER_EN_RU, "-z", TOLMARO_RUS_ENG_DATA_DIR,
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent closes the child's ends, so a dying child makes read return 0 here instead of
  // blocking.
  close(to_child[0]);
  close(from_child[1]);
  // Each request is sent with a NUL after it, and the answer is read byte by byte up to the NUL.
  // poll waits at most 10 seconds per byte, so a stage that holds its answer until more input
  // arrives gives "(no answer)" instead of hanging.
  const auto ask = [&](const std::string& request) {
    const std::string bytes = request + '\0';
    EXPECT_EQ(write(to_child[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    std::string answer;
    for (;;) {
      pollfd p{from_child[0], POLLIN, 0};
      if (poll(&p, 1, 10000) != 1) return std::string("(no answer)");
      char c;
      if (read(from_child[0], &c, 1) != 1) return std::string("(closed)");
      if (c == '\0') return answer;
      answer.push_back(c);
    }
  };
  // The article is dropped and the next word takes the capital. The "@" mark on the unknown word
  // cat is removed, so "The cat." comes back as "Cat.".
  EXPECT_EQ(ask("^The<det><def><sp>$ ^cat<n><sg>/@cat<n><sg>$^.<sent>$"), "Cat.");
  // An empty request still gets an answer, an empty one followed by a NUL, so the reader never
  // waits on it.
  EXPECT_EQ(ask(""), "");
  // The "*" of a word the analyser lacks is dropped, and so is the article.
  EXPECT_EQ(ask("^a<det><ind><sg>$ ^*zzz$"), "zzz");
  // Closing the only write end gives the stage end of file, after which it must exit by itself
  // with status 0.
  close(to_child[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(from_child[0]);
}

// A bad line in the data folder stops the stage at start: "FILE:LINE: reason" on standard error
// and a non-zero exit, before it reads any request.
TEST(EnRuTransfer, BadDataLineStopsTheStageAtStart) {
  // A minimal data folder that loads fine. Each case below swaps one of its files for a bad
  // version or leaves it out, so the error can only come from that file.
  const std::map<std::string, std::string> good = {{"en_ru_lexicon.txt", "дом\tn\t<m><nn>\n"},
                                                   {"lists.tsv", "# days\nWEEKDAY_EN\tmonday\n"},
                                                   {"prepositions.tsv", "in\tв\tprp\n"},
                                                   {"aspect.tsv", "читать\tпрочитать\n"},
                                                   {"en_ru_words.tsv", "very\tочень\tadv\n"}};
  const struct {
    const char* file;
    const char* text;  // nullptr: the file is missing
    // The part of the message after the folder path, looked for anywhere in the stage's combined
    // output.
    const char* error;
  } cases[] = {
      {"lists.tsv", "# days\nWEEKDAY_EN\tmonday\textra\n", "/lists.tsv:2: "},
      {"prepositions.tsv", "in\tв\tlocative\n", "/prepositions.tsv:1: "},
      {"en_ru_words.tsv", "very\tочень\tadv\n\nmr\tмистер\ttitle\n", "/en_ru_words.tsv:3: "},
      {"en_ru_words.tsv", "very\tочень\tadv\nvery\tвесьма\tadv\n", "/en_ru_words.tsv:2: "},
      {"aspect.tsv", nullptr, "/aspect.tsv: cannot read"},
  };
  for (const auto& c : cases) {
    // A fresh folder for each case, so one case's files never leak into the next.
    char dir[] = "/tmp/tolmaro-en-ru-test-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    for (const auto& [file, text] : good) {
      // The case's file gets its bad text and every other file its good text; a nullptr text means
      // the file is skipped by the next line and never written.
      const std::string content = file == c.file ? (c.text ? c.text : "") : text;
      if (file == c.file && !c.text) continue;
      std::ofstream(std::string(dir) + "/" + file) << content;
    }
    const std::string command =
        std::string(TOLMARO_TRANSFER_EN_RU) + " -z " + dir + " 2>&1 </dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
    // pclose returns the wait status, so WIFEXITED and WEXITSTATUS apply to it.
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << c.file;
    // The message must begin with the full path of the bad file followed by the line, as
    // "FOLDER/lists.tsv:2: ".
    EXPECT_NE(output.find(std::string(dir) + c.error), std::string::npos) << output;
    // Removes every file the folder could hold. For a file that was never written, std::remove
    // simply fails, so rmdir finds the folder empty.
    for (const auto& [file, text] : good) std::remove((std::string(dir) + "/" + file).c_str());
    rmdir(dir);
  }
}

}  // namespace
}  // namespace tolmaro::ruseng
