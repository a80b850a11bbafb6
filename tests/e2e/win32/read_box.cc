// Reads the message box that a Windows program shows under Wine, from another process (Wine's
// boxes have no Ctrl+C copy): prints its caption, a line break and its text, and whether it has
// an owner window and the stop icon ("owner=1 stop=1"). Only boxes of a program whose file name
// is the argument (tolmaro.exe when none is given) count: other programs of the same Wine server
// may show boxes too. Exit code 1 when no such box is open.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

struct Search {
  std::string program;  // the file name of the program whose box is wanted, lower case
  HWND box = nullptr;
};

// The file name of the program that made the window, lower case.
std::string ProgramOf(HWND hwnd) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return std::string();
  char path[MAX_PATH + 1] = {};
  DWORD size = sizeof path;
  const BOOL ok = QueryFullProcessImageNameA(process, 0, path, &size);
  CloseHandle(process);
  if (!ok) return std::string();
  std::string name(path, size);
  const auto slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  CharLowerBuffA(name.data(), static_cast<DWORD>(name.size()));
  return name;
}

BOOL CALLBACK FindBox(HWND hwnd, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  char cls[16] = {};
  GetClassNameA(hwnd, cls, sizeof cls);
  if (lstrcmpA(cls, "#32770") == 0 && IsWindowVisible(hwnd) && ProgramOf(hwnd) == search->program) {
    search->box = hwnd;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  Search search;
  search.program = argc > 1 ? argv[1] : "tolmaro.exe";
  CharLowerBuffA(search.program.data(), static_cast<DWORD>(search.program.size()));
  EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
  HWND box = search.box;
  if (box == nullptr) return 1;
  char caption[1024] = {};
  char text[4096] = {};
  GetWindowTextA(box, caption, sizeof caption);
  GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
  // The icon of the box, by the identifiers Windows and Wine give it.
  HWND icon = GetDlgItem(box, 20);
  if (icon == nullptr) icon = GetDlgItem(box, 1088);
  const bool stop = icon != nullptr && IsWindowVisible(icon);
  std::printf("%s\n%s\nowner=%d stop=%d\n", caption, text, GetWindow(box, GW_OWNER) != nullptr,
              stop ? 1 : 0);
  return 0;
}
