// formattedtext.h: one line of text with coloured format ranges and
// attributes: the unit of content of the text viewer.
#pragma once

#include <QColor>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QString>
#include <QVariant>
#include "foundation/types.h"

struct FORMAT_RANGE {
  I32 start;          // first character of the range in the line text
  I32 length;         // characters; ranges of length <= 0 are dropped by ReplaceChar
  QColor foreground;  // invalid: the viewer's text colour
  QColor background;  // invalid: the viewer's background colour
};
typedef QList<FORMAT_RANGE> FORMAT_RANGES;

enum { FTL_ATTR_PREFIX = 0, FTL_ATTR_TIMESTAMP = 1 };

class CFormattedTextLine {
 public:
  CFormattedTextLine(const QString& text, const FORMAT_RANGES& ranges);
  virtual ~CFormattedTextLine();
  virtual void GetText(QString* text, FORMAT_RANGES* ranges) const;
  virtual QVariant GetAttribute(int key) const;
  void SetAttribute(int key, const QVariant& value);
  void ReplaceChar(int index, const QString& replacement);

  QString text;                   // the line text, without a line end
  FORMAT_RANGES ranges;           // ascending, not overlapping
  QMap<int, QVariant> attributes; // per-line attributes (FTL_ATTR_...)
};

// A console line: its time stamp (FTL_ATTR_TIMESTAMP) and the stamp's text
// (FTL_ATTR_PREFIX) come from one number. A console keeps tens of thousands
// of lines, and an attribute map per line cost more than the line itself.
class CFormattedTextLineConsole : public CFormattedTextLine {
 public:
  CFormattedTextLineConsole(const QString& text, const FORMAT_RANGES& ranges, U32 colorId, I64 stampUs)
      : CFormattedTextLine(text, ranges), colorId(colorId), stampUs(stampUs) {}
  QVariant GetAttribute(int key) const override;
  U32 colorId;  // ColorTable id of the message's text colour
  I64 stampUs;  // when the line came, in microseconds of the console's clock
};

class CFinding : public CFormattedTextLine {
 public:
  CFinding(const QString& text, const FORMAT_RANGES& ranges, U32 matchLength, I32 pos0, I32 pos1, I32 pos2)
      : CFormattedTextLine(text, ranges), matchLength(matchLength), position{pos0, pos1, pos2} {}
  U32 matchLength;  // characters of the match
  I32 position[3];  // trace view position, or source file index, line and column
};

class CFindingSrc : public CFinding {
 public:
  using CFinding::CFinding;
  QPoint match;  // column (x) and line (y) of the match in the source file
};
