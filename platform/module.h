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

// The full path of the running executable, as the system reports it. Paths are given to the
// system's calls in this form; PathText turns one into the Text of a message or a title.
Text ModuleFileName();

// A path as the system gives it, as Text to show. POSIX file names are UTF-8 whatever the
// locale: they are converted, and characters Windows-1251 cannot hold become "?". The ANSI
// calls of Windows already give code page text, which stays as it is.
Text PathText(const Text& system_path);

// The folder of a full path: everything before its last separator; a folder that is the root
// keeps its separator ("C:\" on Windows, "/" here). A path without a separator gives "".
Text FolderOf(const Text& full_path);

// The file name of a full path: everything after its last separator.
Text FileNameOf(const Text& full_path);

}  // namespace tolmaro::platform
