#pragma once
// Routes through a bridge language: for a pair of languages that no installed direction serves,
// the directions to run one after another (uk > en: ukr-rus, then rus-eng). The table is worked
// out from what is installed, by a pure function, so that it can be tested on a fixture.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolmaro::localservice {

// One installed direction between two program codes, with what the route choice weighs.
struct InstalledDirection {
  std::string source;  // program codes ("uk", "en")
  std::string target;
  std::string mode;  // the engine's mode behind it ("ukr-rus")
  bool own = false;  // one of tolmaro's own pairs (preferred)
  // The size of the direction's bilingual dictionary in bytes: the bigger pair is preferred.
  std::uint64_t dictionary_bytes = 0;
};

using LanguagePair = std::pair<std::string, std::string>;  // (source, target) codes

// What the measured figures allow: pairs that may take two bridges (one is the default), and
// pairs whose route is not served (its translations were measured too poor); and for a source
// language, a mode that prepares its text before its first direction when that mode is
// installed (Serbian in Cyrillic letters to the Latin ones the hbs pairs read).
struct RoutePolicy {
  std::set<LanguagePair> two_bridges;
  std::set<LanguagePair> excluded;
  std::map<std::string, std::string> prepare;  // source code > mode
};

// The policy file: one rule a line, "two-bridges SL TL", "exclude SL TL" or "prepare SL MODE";
// "#" starts a comment, blank lines are skipped. A line that is none of them is an error: the
// line number in `error`.
RoutePolicy ParseRoutePolicy(std::string_view text, std::string* error = nullptr);

// The policy built into the service (routes.tsv beside this header, compiled in).
const RoutePolicy& BuiltInRoutePolicy();

struct Route {
  std::vector<std::string> modes;    // run in this order; one mode: a direct direction
  std::vector<std::string> bridges;  // the languages in between, in order
};

// The route for every ordered pair of distinct `codes`: the direct direction when one is
// installed; otherwise the shortest chain of installed directions through other codes (one
// bridge; two where `policy` allows), none for a pair the policy excludes. Among chains of the
// same length the one with more of our own directions wins, then the one whose smallest
// bilingual dictionary is the largest, then the one whose bridge codes come first in `codes`.
// The first installed direction of a pair stands for it. Pairs with no route are left out.
std::map<LanguagePair, Route> PlanRoutes(const std::vector<InstalledDirection>& installed,
                                         const std::vector<std::string>& codes,
                                         const RoutePolicy& policy);

}  // namespace tolmaro::localservice
