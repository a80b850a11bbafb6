#pragma once
// Command lines as Windows programs read them back (the C run-time's and CommandLineToArgvW's
// rules): what the Windows starters of platform/ build from an argument vector.
#include <vector>

#include "platform/text.h"

namespace tolmaro::platform {

// One argument: unchanged when it is not empty and holds no blank, tab or quotation mark;
// otherwise quoted, with its quotation marks and the backslashes before them (and before the
// closing mark) escaped.
Text CommandLineArgument(const Text& arg);

// The program (quoted the same way) and its arguments, separated by blanks.
Text CommandLine(const Text& program, const std::vector<Text>& args);

}  // namespace tolmaro::platform
