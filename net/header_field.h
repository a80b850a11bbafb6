#pragma once
// The header lines of an answer, as the answer reader gives them to the cookie store.
#include <string>
#include <vector>

namespace tolmaro::net {

// One header line of an answer, unfolded: name as sent, value with blanks trimmed at both ends.
struct HeaderField {
  std::string name;
  std::string value;
};
using HeaderFields = std::vector<HeaderField>;

}  // namespace tolmaro::net
