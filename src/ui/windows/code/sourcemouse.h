// sourcemouse.h: the source window's view of the mouse and keyboard state
// and the drag of a selected word. The reads of global input state go
// through one replaceable table, so that tests can place the mouse and hold
// keys, and run a drag without the blocking platform loop.
// GUI thread only.
#pragma once

#include <QPoint>
#include <QString>
#include <Qt>

class QDrag;
class QFont;
class QObject;

struct SRCWIN_INPUT {
  QPoint (*cursorPos)();                   // global mouse position
  Qt::KeyboardModifiers (*modifiers)();    // keys held
  Qt::MouseButtons (*buttons)();           // mouse buttons held
  void (*runDrag)(QDrag* drag);            // runs a drag to its end (copy only)
  bool (*hasActiveWindow)();               // the application has an active window
};
// The table in use; tests replace entries and restore them.
extern SRCWIN_INPUT SRCWIN_Input;
const SRCWIN_INPUT& SRCWIN_DefaultInput();

// The drag object of a word: a framed pixmap of the plain text in the
// source-code font, the mime text (the word qualified for its location) and
// the hot spot in the pixmap's middle.
QDrag* SRCWIN_CreateTextDrag(QObject* source, const QString& text, const QString& mimeText, const QFont& font);
