#pragma once
// X11 keyboard layouts through XKB (internal to the keyboard service, exposed for tests).
#include <string>
#include <vector>

namespace tolmaro::platform::x11 {

// The XKB layout name ("ru", "us", ...) of a Windows layout identifier, or "" when unknown.
std::string XkbLayoutOf(const std::string& layout_id);

// The keymap group whose layout is `layout`: `layouts` is the session's layout list as the
// rules name it ("us,ru" split at the commas, variants in brackets allowed: "ru(phonetic)"),
// `group_names` the groups' descriptive names ("English (US)", "Russian"). Returns the group's
// index, or -1 when the keymap has none.
int GroupOfLayout(const std::string& layout, const std::vector<std::string>& layouts,
                  const std::vector<std::string>& group_names);

}  // namespace tolmaro::platform::x11
