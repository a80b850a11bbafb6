#pragma once
// Files as the program writes them: created or replaced, held by this process alone while they
// are written, every byte written, closed on every path. Failures are the two the user sees.
#include <string_view>

#include "platform/exception.h"
#include "platform/text.h"

namespace tolmaro {

// The file could not be created or opened for writing.
// Message: Cannot create file "<full path>". <system error text>
class EFCreateError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EFCreateError"; }
};

// Fewer bytes were stored than asked. Message: Stream write error
class EWriteError : public Exception {
 public:
  EWriteError() : Exception("Stream write error") {}
  const char* ClassName() const noexcept override { return "EWriteError"; }
};

namespace platform {

// Creates the file `path` (relative names are resolved against the current directory) or
// empties it when it exists, shared with no other process, and writes all of `bytes`.
// Throws EFCreateError when the file cannot be created or taken for exclusive use (an existing
// file then stays unchanged), EWriteError when writing stops short (the file then holds what
// was written). The file is closed on every path.
void WriteWholeFile(const Text& path, std::string_view bytes);

// The full path of `path` as the system resolves it against the current directory, without
// following links: "1.mp3" in /home/u gives /home/u/1.mp3. In the system's form (PathText
// makes it Text to show).
Text FullPathName(const Text& path);

// The system's text for an error number, in the user's language and converted to Text, with
// blanks, line breaks and full stops removed from its end.
Text SystemErrorText(int error_number);

// `text` without the blanks, tabs, line breaks and full stops at its end (a system's error text
// as the messages quote it).
Text WithoutTrailingStops(Text text);

// The seam the translation run writes its speech file through, so that tests can record it.
class FileService {
 public:
  virtual ~FileService() = default;
  virtual void WriteWholeFile(const Text& path, std::string_view bytes) = 0;
};

// The real file system.
FileService& SystemFiles();

}  // namespace platform
}  // namespace tolmaro
