/*
 * Converts between Text, which holds Windows-1251 bytes with CR LF line breaks, and Qt's UTF-16
 * strings. Going to Qt, each byte maps through the cp1251 table to one code point, and
 * AppendCodePoint writes that as one or two UTF-16 units. Coming back, the string is read as UCS-4
 * code points, so a surrogate pair counts as one character and becomes one byte. ToQString and
 * FromQString also translate line breaks, while ToQStringExact keeps them.
 */
#include "gui/qt/qt_text.h"

#include "platform/cp1251.h"

namespace tolmaro::gui::qt {
namespace {

void AppendCodePoint(QString& out, char32_t code_point) {
  if (QChar::requiresSurrogates(code_point)) {
    out.append(QChar(QChar::highSurrogate(code_point)));
    out.append(QChar(QChar::lowSurrogate(code_point)));
  } else {
    out.append(QChar(static_cast<char16_t>(code_point)));
  }
}

}  // namespace

QString ToQString(const Text& text) {
  QString out;
  out.reserve(static_cast<qsizetype>(text.size()));
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\r') {
      // A CR followed by LF is consumed as one "\n", and a lone CR also gives "\n".
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out.append(QChar(u'\n'));
    } else {
      AppendCodePoint(out, cp1251::ToUnicode(byte));
    }
  }
  return out;
}

QString ToQStringExact(const Text& text) {
  QString out;
  out.reserve(static_cast<qsizetype>(text.size()));
  for (const char c : text) AppendCodePoint(out, cp1251::ToUnicode(static_cast<unsigned char>(c)));
  return out;
}

char ByteOf(char32_t code_point) {
  const int byte = cp1251::FromUnicode(code_point);
  return byte < 0 ? '?' : static_cast<char>(byte);
}

Text FromQString(const QString& text) {
  Text out;
  out.reserve(static_cast<std::size_t>(text.size()));
  const QList<uint> code_points = text.toUcs4();  // unpaired surrogates come as U+FFFD
  for (qsizetype i = 0; i < code_points.size(); ++i) {
    const char32_t cp = code_points[i];
    // For example, Qt "a\r\nb" gives "a", CR LF, "b" with one break, not two; a lone "\r" goes
    // through ByteOf.
    if (cp == u'\r' && i + 1 < code_points.size() && code_points[i + 1] == u'\n') {
      out += "\r\n";
      ++i;
    } else if (cp == u'\n' || cp == 0x2029 || cp == 0x2028) {
      out += "\r\n";
    } else {
      out.push_back(ByteOf(cp));
    }
  }
  return out;
}

}  // namespace tolmaro::gui::qt
