#pragma once
// The program's title, shown on its task-bar entry and as the caption of the message boxes of
// the running window. The program sets none of its own: the window framework's application
// takes it from the executable's name (gui::Application), by this one rule.
#include "platform/text.h"

namespace tolmaro::platform {

// The title for the executable at `executable_path` (as Text: PathText): its file name
// (after the last path separator), cut before the first ".", with every character after the first
// in lower case (Windows-1251 letters included); the first character keeps its case.
Text TitleFromExecutablePath(const Text& executable_path);

}  // namespace tolmaro::platform
