// sourcemouse.cpp: the source window's reads of the mouse and keyboard
// state, and the drag of a selected word out of the editor.
#include "windows/code/sourcemouse.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QFont>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>

#include "ui/widgets/style.h"

namespace {

// Routes the reads of cursor, modifier keys and buttons, and the running of a drag, through a
// table of function pointers. SRCWIN_Input starts as a copy of the default table and can be
// reassigned; SRCWIN_DefaultInput gives the table to put back. SRCWIN_CreateTextDrag only builds a
// drag and does not run it.
QPoint _CursorPos() { return QCursor::pos(); }
Qt::KeyboardModifiers _Modifiers() { return QApplication::keyboardModifiers(); }
Qt::MouseButtons _Buttons() { return QApplication::mouseButtons(); }
void _RunDrag(QDrag* drag) { drag->exec(Qt::CopyAction); }

const SRCWIN_INPUT _default = {_CursorPos, _Modifiers, _Buttons, _RunDrag};

}  // namespace

SRCWIN_INPUT SRCWIN_Input = _default;

const SRCWIN_INPUT& SRCWIN_DefaultInput() { return _default; }

QDrag* SRCWIN_CreateTextDrag(QObject* source, const QString& text, const QString& mimeText, const QFont& font) {
  const int w = GUI_GetTextWidth(FONT_SRC_CODE, text);
  const int h = GUI_GetLineHeight(FONT_SRC_CODE) + 3;
  // The 8 extra pixels leave 4 on each side of the text, which is drawn from x = 4.
  QPixmap pixmap(w + 8, h);
  QPainter painter(&pixmap);
  painter.setFont(font);
  painter.setPen(GUI_GetTextColor(true));
  painter.setBrush(GUI_GetBaseColor());
  painter.drawRect(0, 0, pixmap.width() - 1, pixmap.height() - 1);
  painter.drawText(QRect(4, 1, pixmap.width(), pixmap.height() - 2), text);
  painter.end();
  QMimeData* mime = new QMimeData;
  // The drop delivers mimeText; text is only what the picture shows.
  mime->setText(mimeText);
  QDrag* drag = new QDrag(source);
  drag->setMimeData(mime);
  drag->setPixmap(pixmap);
  drag->setHotSpot(QPoint((w + 8) / 2, h / 2));
  return drag;
}
