#include "translate/koi_to_win.h"

namespace tolmaro {
namespace {

// All 256 bytes, so that the loop below is one load per byte with no branch.
constexpr std::array<unsigned char, 256> MakeFullTable() {
  std::array<unsigned char, 256> full{};
  for (std::size_t b = 0; b < 0x80; ++b) full[b] = static_cast<unsigned char>(b);
  for (std::size_t b = 0x80; b < 0x100; ++b) full[b] = KoiToWinTable[b - 0x80];
  return full;
}

constexpr std::array<unsigned char, 256> kFull = MakeFullTable();

}  // namespace

void KoiToWin(const char* in, char* out, std::size_t size) noexcept {
  const auto* src = reinterpret_cast<const unsigned char*>(in);
  auto* dst = reinterpret_cast<unsigned char*>(out);
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    const unsigned char b0 = kFull[src[i]], b1 = kFull[src[i + 1]], b2 = kFull[src[i + 2]],
                        b3 = kFull[src[i + 3]], b4 = kFull[src[i + 4]], b5 = kFull[src[i + 5]],
                        b6 = kFull[src[i + 6]], b7 = kFull[src[i + 7]];
    dst[i] = b0;
    dst[i + 1] = b1;
    dst[i + 2] = b2;
    dst[i + 3] = b3;
    dst[i + 4] = b4;
    dst[i + 5] = b5;
    dst[i + 6] = b6;
    dst[i + 7] = b7;
  }
  for (; i < size; ++i) dst[i] = kFull[src[i]];
}

Text KoiToWin(const Text& text) {
  Text result(text.size(), '\0');
  KoiToWin(text.data(), result.data(), text.size());
  return result;
}

}  // namespace tolmaro
