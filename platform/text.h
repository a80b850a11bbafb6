#pragma once
// Text is how the program holds every string: 8-bit bytes in the Windows-1251 code page, lines
// separated by CR LF. Positions used by the algorithms on it are 1-based where so stated.
#include <string>

namespace tolmaro {

using Text = std::string;

}  // namespace tolmaro
