// Keyboard layouts on X11: lock the XKB group of the asked layout when the session's keymap
// holds one. The session's list of layouts is never changed.
#include "platform/x11/keyboard_x11.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XKBrules.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/keyboard.h"

namespace tolmaro::platform {
namespace x11 {

std::string XkbLayoutOf(const std::string& layout_id) {
  // The low word of the identifier is the language; only the ones the program asks for.
  if (layout_id.size() != 8) return "";
  const std::string language = layout_id.substr(4);
  if (language == "0419") return "ru";
  if (language == "0409") return "us";
  if (language == "0422") return "ua";
  if (language == "0407") return "de";
  return "";
}

namespace {

// The names of XKB groups that belong to a layout, as the keymaps of xkeyboard-config name them.
const char* DescriptiveNameOf(const std::string& layout) {
  if (layout == "ru") return "Russian";
  if (layout == "us") return "English (US)";
  if (layout == "ua") return "Ukrainian";
  if (layout == "de") return "German";
  return nullptr;
}

std::string LayoutWithoutVariant(const std::string& name) {
  const auto bracket = name.find('(');
  std::string base = bracket == std::string::npos ? name : name.substr(0, bracket);
  base.erase(std::remove(base.begin(), base.end(), ' '), base.end());
  return base;
}

}  // namespace

int GroupOfLayout(const std::string& layout, const std::vector<std::string>& layouts,
                  const std::vector<std::string>& group_names) {
  if (layout.empty()) return -1;
  for (std::size_t i = 0; i < layouts.size() && i < XkbNumKbdGroups; ++i) {
    if (LayoutWithoutVariant(layouts[i]) == layout) return static_cast<int>(i);
  }
  // No rules names (some servers set none): fall back to the groups' descriptive names.
  if (const char* descriptive = DescriptiveNameOf(layout)) {
    const std::size_t length = std::strlen(descriptive);
    for (std::size_t i = 0; i < group_names.size() && i < XkbNumKbdGroups; ++i) {
      const std::string& name = group_names[i];
      if (name.compare(0, length, descriptive) == 0 &&
          (name.size() == length || name[length] == ' ')) {
        return static_cast<int>(i);
      }
    }
  }
  return -1;
}

}  // namespace x11

namespace {

std::vector<std::string> SplitAtCommas(const char* list) {
  std::vector<std::string> parts;
  if (list == nullptr) return parts;
  std::string current;
  for (const char* p = list; *p != '\0'; ++p) {
    if (*p == ',') {
      parts.push_back(current);
      current.clear();
    } else {
      current.push_back(*p);
    }
  }
  parts.push_back(current);
  return parts;
}

class X11Keyboard final : public KeyboardService {
 public:
  void LoadKeyboardLayout(const Text& layout_id, unsigned flags) override {
    if ((flags & kKlfActivate) == 0) return;  // loading alone changes nothing here
    const std::string layout = x11::XkbLayoutOf(layout_id);
    if (layout.empty() || std::getenv("DISPLAY") == nullptr) return;
    int event = 0, error = 0, reason = 0;
    int major = XkbMajorVersion, minor = XkbMinorVersion;
    Display* display = XkbOpenDisplay(nullptr, &event, &error, &major, &minor, &reason);
    if (display == nullptr) return;
    std::unique_ptr<Display, int (*)(Display*)> closer(display, XCloseDisplay);

    std::vector<std::string> layouts;
    XkbRF_VarDefsRec names{};
    char* rules_file = nullptr;
    if (XkbRF_GetNamesProp(display, &rules_file, &names)) {
      layouts = SplitAtCommas(names.layout);
      std::free(rules_file);
      std::free(names.model);
      std::free(names.layout);
      std::free(names.variant);
      std::free(names.options);
    }
    std::vector<std::string> group_names;
    if (XkbDescPtr keymap = XkbGetKeyboard(display, XkbGroupNamesMask, XkbUseCoreKbd)) {
      if (keymap->names != nullptr) {
        for (int i = 0; i < XkbNumKbdGroups; ++i) {
          const Atom atom = keymap->names->groups[i];
          if (atom == None) break;
          if (char* name = XGetAtomName(display, atom)) {
            group_names.emplace_back(name);
            XFree(name);
          }
        }
      }
      XkbFreeKeyboard(keymap, 0, True);
    }
    const int group = x11::GroupOfLayout(layout, layouts, group_names);
    if (group < 0) return;
    XkbLockGroup(display, XkbUseCoreKbd, static_cast<unsigned>(group));
    XFlush(display);
  }
};

}  // namespace

KeyboardService& SystemKeyboard() {
  static X11Keyboard keyboard;
  return keyboard;
}

}  // namespace tolmaro::platform
