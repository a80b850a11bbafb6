#pragma once
// The program's title, shown on its task-bar entry and as the caption of the message boxes of
// the running window. The program sets none of its own: it follows the executable's name.
#include "platform/text.h"

namespace tolmaro {

// The title for the executable at `executable_path` (as Text: platform::PathText): its file name
// (after the last path separator), cut before the first ".", with every character after the first
// in lower case (Windows-1251 letters included); the first character keeps its case.
Text TitleFromExecutablePath(const Text& executable_path);

}  // namespace tolmaro
