// ansi.cpp: finding escape sequences and applying the colour ones.
#include "ui/windows/console/ansi.h"

#include <QStringList>

// Strips escape sequences from console text and turns the colour ones into runs of foreground and
// background. ANSI_ParseLine drives the work: it finds a sequence, closes the run before it,
// applies the sequence and cuts it out. The ANSI_STATE passed in carries colours from one line to
// the next, so lines must be parsed in order with the same state. An invalid QColor stands for no
// colour set.
const QColor ANSI_Palette16[16] = {
    QColor(0, 0, 0),     QColor(128, 0, 0),   QColor(0, 128, 0),   QColor(128, 128, 0),
    QColor(0, 0, 128),   QColor(128, 0, 128), QColor(0, 128, 128), QColor(192, 192, 192),
    QColor(128, 128, 128), QColor(255, 0, 0), QColor(0, 255, 0),   QColor(255, 255, 0),
    QColor(0, 0, 255),   QColor(255, 0, 255), QColor(0, 255, 255), QColor(255, 255, 255),
};

static QColor _Grey(int i) { return QColor(8 + 10 * i, 8 + 10 * i, 8 + 10 * i); }

// Runs from 8 to 238 in steps of 10, for palette indexes 232 to 255.
const QColor ANSI_GreyRamp[24] = {
    _Grey(0),  _Grey(1),  _Grey(2),  _Grey(3),  _Grey(4),  _Grey(5),  _Grey(6),  _Grey(7),
    _Grey(8),  _Grey(9),  _Grey(10), _Grey(11), _Grey(12), _Grey(13), _Grey(14), _Grey(15),
    _Grey(16), _Grey(17), _Grey(18), _Grey(19), _Grey(20), _Grey(21), _Grey(22), _Grey(23),
};

// The palette index of a colour, -1 when it is none of the 16.
static int _PaletteIndex(const QColor& c) {
  if (!c.isValid()) return -1;
  for (int i = 0; i < 16; i++)
    if (ANSI_Palette16[i] == c) return i;
  return -1;
}

// Indexes 16 to 231 form a 6x6x6 cube with red as the slowest digit and steps of 51. For 208, a is
// 192, giving digits 5, 2, 0 and the colour (255, 102, 0).
QColor ANSI_ColorFromIndex(I32 index) {
  if (index < 0 || index > 255) return QColor();
  if (index < 16) return ANSI_Palette16[index];
  if (index >= 232) return ANSI_GreyRamp[index - 232];
  const int a = index - 16;
  return QColor((a / 36) * 51, ((a / 6) % 6) * 51, (a % 6) * 51);
}

// Returns the first complete sequence at or after from, with its length counting ESC and the final
// character. When none is found length is -1 and start is left untouched.
bool ANSI_FindSequence(const QString& text, I32 from, I32* start, I32* length) {
  *length = -1;
  if (from < 0) from = 0;
  const int n = int(text.size());
  for (int i = from; i + 1 < n; i++) {
    if (text.at(i).unicode() != 27 || text.at(i + 1).unicode() != '[') continue;
    for (int j = i + 2; j < n; j++) {
      const ushort c = text.at(j).unicode();
      if (c >= 0x40 && c <= 0x7E) {
        *start = i;
        *length = j - i + 1;
        return true;
      }
    }
    return false;  // the first ESC "[" is incomplete: it stays, and so does the rest
  }
  return false;
}

// The colour of an extended form (38 or 48) from the parameters after it:
// 5 and a palette index, or 2 and red, green, blue. Advances *i past those it
// used. A list cut short changes nothing.
enum { _SGR_COLOR_RGB = 2, _SGR_COLOR_INDEXED = 5 };
static void _ExtendedColor(const QList<int>& p, int* i, QColor* colour) {
  if (*i + 1 >= p.size()) return;
  const int kind = p[++*i];
  if (kind == _SGR_COLOR_INDEXED) {
    if (*i + 1 >= p.size()) return;
    *colour = ANSI_ColorFromIndex(p[++*i]);
  } else if (kind == _SGR_COLOR_RGB) {
    // Skips to the end of the list, so the leftover numbers are not read as codes of their own.
    if (*i + 3 >= p.size()) {
      *i = int(p.size()) - 1;
      return;
    }
    const int r = p[*i + 1], g = p[*i + 2], b = p[*i + 3];
    *i += 3;
    const bool ok = r >= 0 && r <= 255 && g >= 0 && g <= 255 && b >= 0 && b <= 255;
    *colour = ok ? QColor(r, g, b) : QColor();
  }
}

void ANSI_ApplySgr(ANSI_STATE* state, const QString& sequence, QColor* foreground, QColor* background) {
  if (sequence.size() < 3 || !sequence.endsWith(QLatin1Char('m'))) return;
  // Drops ESC, "[" and the final "m". The bare form ESC[m leaves one empty part, which reads as 0
  // below and resets the colours.
  const QStringList parts = sequence.mid(2, sequence.size() - 3).split(QLatin1Char(';'));
  QList<int> p;
  for (const QString& part : parts) {
    bool ok = false;
    const int v = part.toInt(&ok, 10);
    p.append(ok ? v : 0);
  }
  bool bold = false;
  for (int i = 0; i < p.size(); i++) {
    const int v = p[i];
    if (v == 0) {
      *foreground = QColor();
      *background = QColor();
      state->foreground = QColor();
      state->background = QColor();
      state->brightBackground = 0;
    } else if (v == 1) {
      bold = true;
    } else if (v == 4) {
      state->brightBackground = 1;
    } else if (v == 24) {
      state->brightBackground = 0;
    } else if (v >= 30 && v <= 37) {
      state->foregroundKind = 1;
      *foreground = ANSI_Palette16[v - 30];
    } else if (v == 38) {
      state->foregroundKind = 4;
      _ExtendedColor(p, &i, foreground);
    } else if (v >= 40 && v <= 47) {
      state->backgroundKind = 1;
      *background = ANSI_Palette16[v - 40];
    } else if (v == 48) {
      state->backgroundKind = 4;
      _ExtendedColor(p, &i, background);
    } else if (v >= 90 && v <= 97) {
      state->foregroundKind = 2;
      *foreground = ANSI_Palette16[v - 82];
    } else if (v >= 100 && v <= 107) {
      state->backgroundKind = 2;
      *background = ANSI_Palette16[v - 92];
      state->brightBackground = 0;
    }
  }
  // Applied after the loop, so "1;31" and "31;1" both turn (128, 0, 0) into (255, 0, 0). Bold
  // lasts for this sequence only, and the kind test keeps extended colours as given.
  if (bold && state->foregroundKind == 1) {
    const int i = _PaletteIndex(*foreground);
    if (i >= 0 && i < 8) *foreground = ANSI_Palette16[i + 8];
  }
  // Works in both directions: "4;41" gives bright red, and a later "24" brings the same background
  // back to dark red.
  if (state->backgroundKind == 1) {
    const int i = _PaletteIndex(*background);
    if (state->brightBackground && i >= 0 && i < 8) *background = ANSI_Palette16[i + 8];
    else if (!state->brightBackground && i >= 8) *background = ANSI_Palette16[i - 8];
  }
}

void ANSI_ParseLine(ANSI_STATE* state, QString* text, FORMAT_RANGES* runs) {
  QColor foreground = state->foreground, background = state->background;
  int previous = 0;
  I32 start = 0, length = -1;
  bool found = ANSI_FindSequence(*text, 0, &start, &length);
  while (found) {
    // Positions refer to the text with sequences already removed: for "a", ESC[31m, "b" the runs
    // are 0 to 1 and 1 to 2 of "ab". A sequence at the start gives a run of length zero.
    runs->append({previous, start - previous, foreground, background});
    ANSI_ApplySgr(state, text->mid(start, length), &foreground, &background);
    text->remove(start, length);
    previous = start;
    // Searches from start again, because the removal moved the following text there.
    found = ANSI_FindSequence(*text, start, &start, &length);
  }
  runs->append({previous, int(text->size()) - previous, foreground, background});
  state->foreground = foreground;
  state->background = background;
}
