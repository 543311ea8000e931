// formattedtext.cpp: formatted text lines.
#include "ui/widgets/formattedtext.h"

#include "foundation/text/cutil.h"

// Holds a line's text with its colour ranges and optional attributes, and keeps the ranges aligned
// when ReplaceChar changes the length.
CFormattedTextLine::CFormattedTextLine(const QString& text, const FORMAT_RANGES& ranges)
    : text(text), ranges(ranges) {}

CFormattedTextLine::~CFormattedTextLine() {}

void CFormattedTextLine::GetText(QString* outText, FORMAT_RANGES* outRanges) const {
  if (outText) *outText = text;
  if (outRanges) *outRanges = ranges;
}

QVariant CFormattedTextLine::GetAttribute(int key) const { return attributes.value(key); }

void CFormattedTextLine::SetAttribute(int key, const QVariant& value) { attributes.insert(key, value); }

QVariant CFormattedTextLineConsole::GetAttribute(int key) const {
  // Both attributes are computed from stampUs on request, so values set for these two keys are not
  // seen here.
  if (key == FTL_ATTR_TIMESTAMP) return QVariant::fromValue<qint64>(stampUs);
  if (key == FTL_ATTR_PREFIX) return QString::fromLatin1(CUTIL_FormatTime((U64)stampUs, false, false, true));
  return CFormattedTextLine::GetAttribute(key);
}

void CFormattedTextLine::ReplaceChar(int index, const QString& replacement) {
  if (index < 0 || index >= text.length()) return;
  text.replace(index, 1, replacement);
  const int d = int(replacement.length()) - 1;
  // Replacing index 3 by three characters (d = 2) turns a range 2+3 into 2+5 and moves a start of
  // 5 to 7. An empty replacement (d = -1) shrinks a one-character range to nothing, and the loop
  // below drops it.
  for (FORMAT_RANGE& r : ranges) {
    if (r.start + r.length <= index) continue;
    if (r.start <= index)
      r.length += d;
    else
      r.start += d;
  }
  for (int i = int(ranges.size()) - 1; i >= 0; --i)
    if (ranges[i].length <= 0) ranges.removeAt(i);
}
