// The stages' system layer on Windows: the arguments from the wide command line, standard
// input and output in binary mode, files opened by their wide (UTF-16) paths.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <climits>

#include "tools/rus-eng/stage_system.h"

namespace tolmaro::ruseng {

namespace {

std::string Utf8FromWide(const wchar_t* wide) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), size, nullptr, nullptr);
  out.pop_back();  // the terminating NUL
  return out;
}

// Empty when `text` is not valid UTF-8.
std::wstring WideFromUtf8(const std::string& text) {
  const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.c_str(), -1, nullptr, 0);
  if (size <= 1) return {};
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.c_str(), -1, out.data(), size);
  out.pop_back();
  return out;
}

}  // namespace

std::vector<std::string> StageArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(Utf8FromWide(wide[i]));
  LocalFree(wide);
  return args;
}

void UseBinaryStandardStreams() {
  _setmode(0, _O_BINARY);
  _setmode(1, _O_BINARY);
}

long ReadStandardInput(char* into, std::size_t size) {
  const int n = _read(0, into, static_cast<unsigned>(size > INT_MAX ? INT_MAX : size));
  return n < 0 ? -1 : n;
}

bool WriteStandardOutput(const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const std::size_t chunk = size - done > INT_MAX ? INT_MAX : size - done;
    const int n = _write(1, data + done, static_cast<unsigned>(chunk));
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::FILE* OpenForReading(const std::string& path) {
  const std::wstring wide = WideFromUtf8(path);
  if (wide.empty()) return std::fopen(path.c_str(), "rb");
  return _wfopen(wide.c_str(), L"rb");
}

}  // namespace tolmaro::ruseng
