// The program's resources as the system reads them from an executable that links them (this
// test program): the icon group MAINICON with its four images and the version record.
#include <windows.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace {

#pragma pack(push, 2)
// Packing by 2 gives the 14-byte entry layout of icon group data (1+1+1+1+2+2+4+2), with id right
// after bytes. With default alignment the struct would take 16 bytes, and every entry after the
// first would be read at the wrong place.
struct GroupIconEntry {
  BYTE width;
  BYTE height;
  BYTE color_count;
  BYTE reserved;
  WORD planes;
  WORD bit_count;
  DWORD bytes;
  WORD id;
};
// A 6-byte header; the entries follow it at once, which is why they are read at header + 1.
struct GroupIconHeader {
  WORD reserved;
  WORD type;
  WORD count;
};
#pragma pack(pop)

TEST(Resources, IconGroupMainiconHoldsTheFourImages) {
  // The group is looked up in Russian only, so a MAINICON in another language does not count.
  const HRSRC found = ::FindResourceExA(nullptr, MAKEINTRESOURCEA(14) /* RT_GROUP_ICON */,
                                        "MAINICON", MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT));
  ASSERT_NE(found, nullptr) << "no MAINICON in Russian";
  const auto* header =
      static_cast<const GroupIconHeader*>(::LockResource(::LoadResource(nullptr, found)));
  ASSERT_NE(header, nullptr);
  // Type 1 marks icons, as opposed to 2 for cursors.
  ASSERT_EQ(header->type, 1);
  const auto* entries = reinterpret_cast<const GroupIconEntry*>(header + 1);
  std::set<std::tuple<int, int, int>> images;  // width, height, bits per pixel
  for (int i = 0; i < header->count; ++i) {
    images.insert({entries[i].width, entries[i].height, entries[i].bit_count});
    // Each image of the group is there as an icon resource of its own.
    EXPECT_NE(::FindResourceA(nullptr, MAKEINTRESOURCEA(entries[i].id), MAKEINTRESOURCEA(3)),
              nullptr);
  }
  // The set tells the two 16x16 images apart only by their bit depth, 8 and 24.
  EXPECT_EQ(images, (std::set<std::tuple<int, int, int>>{
                        {16, 16, 8}, {16, 16, 24}, {32, 32, 8}, {48, 48, 8}}));
  // The system itself must be able to load the icon by name from this executable.
  EXPECT_NE(::LoadIconA(::GetModuleHandleA(nullptr), "MAINICON"), nullptr);
}

TEST(Resources, VersionRecord) {
  // The buffer has one more element than is passed, so a full-length path still ends in NUL.
  wchar_t self[MAX_PATH + 1] = {};
  ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(self, &ignored);
  ASSERT_GT(size, 0u) << "no version record";
  std::vector<char> info(size);
  ASSERT_TRUE(::GetFileVersionInfoW(self, 0, size, info.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0u);
  // 0x3F is VS_FFI_FILEFLAGSMASK; flags 0 means a file marked neither debug nor prerelease nor any
  // other flag.
  EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
  EXPECT_EQ(fixed->dwFileFlags, 0u);
  EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  WORD* translation = nullptr;
  ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
  // A single translation, two WORDs: language 0x0419 is Russian and code page 1251 is Cyrillic.
  ASSERT_EQ(length, 4u);
  EXPECT_EQ(translation[0], 0x0419);
  EXPECT_EQ(translation[1], 1251);

  struct Field {
    const wchar_t* name;
    std::wstring value;
  };
  const Field fields[] = {
      // Онлайн-переводчик
      {L"FileDescription",
       L"\u041E\u043D\u043B\u0430\u0439\u043D-\u043F\u0435\u0440\u0435"
       L"\u0432\u043E\u0434\u0447\u0438\u043A"},
      {L"FileVersion", L"1.0.0.0"},
      {L"ProductVersion", L"1.0.0.0"},
      {L"InternalName", L""},
      {L"LegalTrademarks", L""},
      {L"OriginalFilename", L""},
      {L"ProductName", L""},
  };
  for (const Field& f : fields) {
    // The block name is that language and code page in hex: 0419 and 04E3, which is 1251.
    const std::wstring key = std::wstring(L"\\StringFileInfo\\041904E3\\") + f.name;
    wchar_t* value = nullptr;
    length = 0;
    // The empty fields must still be present, so a lookup that fails is an error even when the
    // expected value is "".
    const bool present =
        ::VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &length);
    ASSERT_TRUE(present) << "no string " << std::string(f.name, f.name + wcslen(f.name));
    EXPECT_TRUE(std::wstring(value) == f.value)
        << "string " << std::string(f.name, f.name + wcslen(f.name));
  }
}

}  // namespace
