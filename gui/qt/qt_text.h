#pragma once
// Text (Windows-1251 bytes, CR LF between lines) at the Qt boundary.
#include <QList>
#include <QString>

#include "platform/text.h"

namespace tolmaro::gui::qt {

// Windows-1251 to Unicode; every CR LF (and a lone CR or LF) becomes "\n".
QString ToQString(const Text& text);
// Windows-1251 to Unicode, byte for byte (line breaks kept as they are).
QString ToQStringExact(const Text& text);
// Unicode to Windows-1251: "\n", U+2029 and U+2028 become CR LF (a "\r\n" pair stays one line
// break); characters the code page cannot hold become "?".
Text FromQString(const QString& text);
// One character of a key event or input method, as a Windows-1251 byte ("?" when the code
// page cannot hold it).
char ByteOf(char32_t code_point);

}  // namespace tolmaro::gui::qt
