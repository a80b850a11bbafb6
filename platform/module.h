#pragma once
// The running executable: where it lies.
#include "platform/text.h"

namespace tolmaro::platform {

// The separator between the folders of a path on this system.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// The full path of the running executable, as the system reports it.
Text ModuleFileName();

// The folder of a full path: everything before its last separator; a folder that is the root
// keeps its separator ("C:\" on Windows, "/" here). A path without a separator gives "".
Text FolderOf(const Text& full_path);

// The file name of a full path: everything after its last separator.
Text FileNameOf(const Text& full_path);

}  // namespace tolmaro::platform
