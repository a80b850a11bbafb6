#include "translate/koi_to_win.h"

#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <immintrin.h>
#define TOLMARO_KOI_SSSE3 1
#endif

namespace tolmaro {
namespace {

// All 256 bytes, so that the plain loop is one load per byte with no branch.
constexpr std::array<unsigned char, 256> MakeFullTable() {
  std::array<unsigned char, 256> full{};
  for (std::size_t b = 0; b < 0x80; ++b) full[b] = static_cast<unsigned char>(b);
  for (std::size_t b = 0x80; b < 0x100; ++b) full[b] = KoiToWinTable[b - 0x80];
  return full;
}

constexpr std::array<unsigned char, 256> kFull = MakeFullTable();

// Capital letters (0xE0..0xFF) map to their small letters' entries minus 0x20; the vector path
// relies on it.
constexpr bool CapitalsAreSmallMinus20() {
  for (std::size_t k = 0; k < 32; ++k) {
    if (KoiToWinTable[0x60 + k] + 0x20 != KoiToWinTable[0x40 + k]) return false;
  }
  return true;
}
static_assert(CapitalsAreSmallMinus20());

void Plain(const unsigned char* src, unsigned char* dst, std::size_t size) noexcept {
  for (std::size_t i = 0; i < size; ++i) dst[i] = kFull[src[i]];
}

#ifdef TOLMARO_KOI_SSSE3
// 16 bytes at a time: ASCII stays, letters (0xC0..0xFF) are looked up by their low five bits
// with two byte shuffles; a block that holds any byte 0x80..0xBF goes through the table.
__attribute__((target("ssse3"))) std::size_t Vector(const unsigned char* src, unsigned char* dst,
                                                    std::size_t size) noexcept {
  const __m128i small_lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&KoiToWinTable[0x40]));
  const __m128i small_hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&KoiToWinTable[0x50]));
  const __m128i c0 = _mm_set1_epi8(static_cast<char>(0xC0));
  const __m128i c80 = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i c0f = _mm_set1_epi8(0x0F);
  const __m128i c10 = _mm_set1_epi8(0x10);
  const __m128i c20 = _mm_set1_epi8(0x20);
  std::size_t i = 0;
  for (; i + 16 <= size; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i top = _mm_and_si128(v, c0);
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(top, c80)) != 0) {
      Plain(src + i, dst + i, 16);
      continue;
    }
    const __m128i letter = _mm_cmpeq_epi8(top, c0);
    const __m128i index = _mm_and_si128(v, c0f);
    const __m128i upper_half = _mm_cmpeq_epi8(_mm_and_si128(v, c10), c10);
    const __m128i small =
        _mm_or_si128(_mm_and_si128(upper_half, _mm_shuffle_epi8(small_hi, index)),
                     _mm_andnot_si128(upper_half, _mm_shuffle_epi8(small_lo, index)));
    const __m128i mapped = _mm_sub_epi8(small, _mm_and_si128(v, c20));
    const __m128i out = _mm_or_si128(_mm_and_si128(letter, mapped), _mm_andnot_si128(letter, v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), out);
  }
  return i;
}

bool HasSsse3() noexcept {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
#endif

}  // namespace

void KoiToWin(const char* in, char* out, std::size_t size) noexcept {
  const auto* src = reinterpret_cast<const unsigned char*>(in);
  auto* dst = reinterpret_cast<unsigned char*>(out);
  std::size_t done = 0;
#ifdef TOLMARO_KOI_SSSE3
  if (HasSsse3()) done = Vector(src, dst, size);
#endif
  Plain(src + done, dst + done, size - done);
}

Text KoiToWin(const Text& text) {
  Text result(text.size(), '\0');
  KoiToWin(text.data(), result.data(), text.size());
  return result;
}

}  // namespace tolmaro
