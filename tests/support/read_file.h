#pragma once
// The whole content of a file as bytes; empty when it cannot be read.
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>

namespace tolmaro::test {

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes;
  char buffer[4096];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  return bytes;
}

}  // namespace tolmaro::test
