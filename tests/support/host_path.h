#pragma once
// Paths that the build writes into the tests are paths of the machine that built them. A
// Windows test built on Linux runs under Wine, which shows the Linux file system as drive Z:.
#include <string>

namespace tolmaro::testing {

// `build_path` as this process opens it: unchanged on the system that built it; on Windows a
// Linux path "/a/b" becomes "Z:\a\b".
inline std::string HostPath(std::string build_path) {
#ifdef _WIN32
  if (!build_path.empty() && build_path.front() == '/') {
    for (char& c : build_path) {
      if (c == '/') c = '\\';
    }
    build_path = "Z:" + build_path;
  }
#endif
  return build_path;
}

}  // namespace tolmaro::testing
