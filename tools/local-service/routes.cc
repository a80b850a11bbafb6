// Routes through a bridge language, worked out from the installed directions.
#include "tools/local-service/routes.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <sstream>

namespace tolmaro::localservice {
namespace {

// A candidate chain, with what ranks it.
struct Candidate {
  // Pointers into the `installed` vector given to PlanRoutes, so a candidate is valid only while
  // that vector is unchanged.
  std::vector<const InstalledDirection*> steps;
  // Compared lexicographically as the last tie-break: bridges {1} beat {3}, and {0, 4} beat {1,
  // 0}.
  std::vector<std::size_t> bridge_order;  // positions of the bridges in the code list

  int Own() const {
    int own = 0;
    for (const auto* step : steps) own += step->own ? 1 : 0;
    return own;
  }
  // The weakest link of the chain. On a chain with no steps this would be the largest uint64, but
  // every candidate built below has two or three steps.
  std::uint64_t SmallestDictionary() const {
    std::uint64_t smallest = std::numeric_limits<std::uint64_t>::max();
    for (const auto* step : steps) smallest = std::min(smallest, step->dictionary_bytes);
    return smallest;
  }
  // Whether this chain is to be preferred to `other` (of the same length).
  bool Better(const Candidate& other) const {
    if (Own() != other.Own()) return Own() > other.Own();
    if (SmallestDictionary() != other.SmallestDictionary()) {
      return SmallestDictionary() > other.SmallestDictionary();
    }
    return bridge_order < other.bridge_order;
  }
};

}  // namespace

RoutePolicy ParseRoutePolicy(std::string_view text, std::string* error) {
  RoutePolicy policy;
  std::istringstream lines{std::string(text)};
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    // A '#' anywhere cuts the rest of the line, even inside a word.
    const auto hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string rule, source, target, extra;
    // Lines left empty, or holding only a comment, are skipped without error.
    if (!(words >> rule)) continue;
    // Exactly three words: "exclude uk" or "exclude uk en x" is incomplete.
    const bool complete = static_cast<bool>(words >> source >> target) && !(words >> extra);
    if (complete && rule == "two-bridges") {
      policy.two_bridges.emplace(source, target);
    } else if (complete && rule == "exclude") {
      policy.excluded.emplace(source, target);
    } else if (complete && rule == "prepare") {
      // A later "prepare" line for the same source overwrites the earlier one, while repeated pair
      // rules collapse in their sets.
      policy.prepare[source] = target;
    } else {
      // Only the first bad line is reported, and only if `error` came in empty. Parsing goes on,
      // and the good lines still count.
      if (error != nullptr && error->empty()) *error = "line " + std::to_string(number);
    }
  }
  return policy;
}

std::map<LanguagePair, Route> PlanRoutes(const std::vector<InstalledDirection>& installed,
                                         const std::vector<std::string>& codes,
                                         const RoutePolicy& policy) {
  // The direction of each pair: the first one listed.
  std::map<LanguagePair, const InstalledDirection*> edges;
  for (const auto& direction : installed) {
    // emplace leaves an existing key alone, so the first installed direction of a pair is the one
    // kept.
    edges.emplace(LanguagePair(direction.source, direction.target), &direction);
  }
  const auto edge = [&](const std::string& from,
                        const std::string& to) -> const InstalledDirection* {
    const auto found = edges.find({from, to});
    return found == edges.end() ? nullptr : found->second;
  };
  std::map<LanguagePair, Route> routes;
  for (std::size_t s = 0; s < codes.size(); ++s) {
    for (std::size_t t = 0; t < codes.size(); ++t) {
      const std::string& source = codes[s];
      const std::string& target = codes[t];
      // Also skips a code listed twice as both source and target.
      if (s == t || source == target) continue;
      const LanguagePair pair(source, target);
      // The direct direction is taken before the exclusion check, so an excluded pair still keeps
      // its direct route.
      if (const auto* direct = edge(source, target)) {
        routes[pair] = Route{{direct->mode}, {}};
        continue;
      }
      if (policy.excluded.count(pair) != 0) continue;
      std::optional<Candidate> best;
      const auto consider = [&](Candidate candidate) {
        if (!best || candidate.Better(*best)) best = std::move(candidate);
      };
      for (std::size_t b = 0; b < codes.size(); ++b) {
        if (b == s || b == t) continue;
        const auto* first = edge(source, codes[b]);
        const auto* second = first ? edge(codes[b], target) : nullptr;
        if (second) consider(Candidate{{first, second}, {b}});
      }
      // Two bridges are tried only when no one-bridge chain exists and the policy lists the pair.
      if (!best && policy.two_bridges.count(pair) != 0) {
        for (std::size_t b1 = 0; b1 < codes.size(); ++b1) {
          if (b1 == s || b1 == t) continue;
          const auto* first = edge(source, codes[b1]);
          if (!first) continue;
          for (std::size_t b2 = 0; b2 < codes.size(); ++b2) {
            // The two bridges must differ from each other and from both ends, so no language
            // repeats in the chain.
            if (b2 == s || b2 == t || b2 == b1) continue;
            const auto* second = edge(codes[b1], codes[b2]);
            const auto* third = second ? edge(codes[b2], target) : nullptr;
            if (third) consider(Candidate{{first, second, third}, {b1, b2}});
          }
        }
      }
      if (!best) continue;
      Route route;
      for (const auto* step : best->steps) route.modes.push_back(step->mode);
      for (const std::size_t b : best->bridge_order) route.bridges.push_back(codes[b]);
      routes[pair] = std::move(route);
    }
  }
  return routes;
}

}  // namespace tolmaro::localservice
