// input.cpp: CInput and CPopupMenu.
#include "ui/widgets/input.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPlainTextEdit>
#include <QTextCursor>
#include "ui/widgets/helpers.h"
#include "ui/widgets/icons.h"

bool PopupMenuOpen = false;

CInput::CInput() : QObject(nullptr), lastInputKind(INPUT_KIND_NONE) {}

CInput* CInput::Instance() {
  static CInput* input = [] {
    CInput* i = new CInput();
    qApp->installEventFilter(i);
    return i;
  }();
  return input;
}

bool CInput::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: lastInputKind = INPUT_KIND_MOUSE; break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: lastInputKind = INPUT_KIND_KEY; break;
    case QEvent::Wheel: lastInputKind = INPUT_KIND_WHEEL; break;
    default: break;
  }
  return false;
}

bool CInput::IsEditKey(QKeyEvent* event) {
  if (!event) return false;
  const QString keyText = GUI_GetShortcutText(event->key(), event->modifiers());
  static const QKeySequence::StandardKey editKeys[] = {
    QKeySequence::Redo, QKeySequence::Undo, QKeySequence::Cut, QKeySequence::Paste, QKeySequence::Delete,
    QKeySequence::AddTab, QKeySequence::Replace, QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord,
    QKeySequence::DeleteEndOfLine, QKeySequence::InsertParagraphSeparator, QKeySequence::InsertLineSeparator};
  for (QKeySequence::StandardKey k : editKeys)
    for (const QKeySequence& seq : QKeySequence::keyBindings(k))
      if (seq.toString(QKeySequence::PortableText) == keyText) return true;
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const bool alt = event->modifiers() & Qt::AltModifier;
  if (ctrl != alt) return false;
  static QPlainTextEdit* editor = new QPlainTextEdit();
  editor->setPlainText("w1 w2 w3 \n w4 w5 \n w6");
  editor->document()->setModified(false);
  editor->moveCursor(QTextCursor::Start);
  editor->moveCursor(QTextCursor::NextCharacter);
  QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text());
  QApplication::sendEvent(editor, &copy);
  return editor->document()->isModified();
}

CPopupMenu::CPopupMenu(const QPoint& globalPos) : QMenu(QApplication::widgetAt(globalPos)) {}

CPopupMenu::CPopupMenu(QWidget* parent) : QMenu(parent) {}

QAction* (*CPopupMenu::ExecHook)(QMenu* menu, const QPoint& globalPos) = nullptr;

QAction* CPopupMenu::Exec(QMenu* menu, const QPoint& globalPos) {
  if (!menu) return nullptr;
  PopupMenuOpen = true;
  QAction* picked = nullptr;
  if (ExecHook) {
    picked = ExecHook(menu, globalPos);
    if (picked && picked->isEnabled()) picked->trigger();
    else picked = nullptr;
  } else {
    picked = menu->exec(globalPos);
  }
  PopupMenuOpen = false;
  return picked;
}

QAction* CPopupMenu::FindActionByPrefix(QWidget* widget, const QString& prefix) {
  if (!widget) return nullptr;
  for (QAction* a : widget->actions()) {
    if (!a) continue;
    QString text = a->text();
    text.remove('&');
    if (text.startsWith(prefix)) return a;
  }
  return nullptr;
}

void CPopupMenu::SetCopyPasteIcons(QWidget* widget) {
  if (QAction* a = FindActionByPrefix(widget, "Copy")) a->setIcon(GUI_GetIcon("document-copy.png"));
  if (QAction* a = FindActionByPrefix(widget, "Paste")) a->setIcon(GUI_GetIcon("clipboard-paste-document-text.png"));
}
