#pragma once
// The report of a failure that ends the program before its message loop runs: one box without
// an owner, captioned "Application Error", with the stop icon and OK.
#include <cstdint>
#include <exception>

#include "platform/text.h"

namespace tolmaro {

inline constexpr const char* kStartupErrorCaption = "Application Error";

// The class name the report names: ClassName() of the program's own failures, "EOutOfMemory"
// for a failed allocation, the type's name for another standard exception, "Exception" when
// nothing is known (`failure` is nullptr).
Text FailureClassName(const std::exception* failure);

// The report's text: "Exception <class> in module <module> at <offset>." CR LF, the message, a
// final "." when the message is not empty and does not end in one, CR LF. The offset is shown
// as eight upper-case hexadecimal digits.
Text StartupErrorText(const Text& class_name, const Text& module_name, std::uintptr_t offset,
                      const Text& message);

// Shows the report for `failure` (nullptr: a failure that is no standard exception), raised
// while the code at `code_address` ran. The module is the running executable's file name.
// Returns when the box is closed.
void ReportStartupError(const std::exception* failure, std::uintptr_t code_address);

}  // namespace tolmaro
