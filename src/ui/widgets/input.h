// input.h: the last kind of user input, the edit-key test and the popup
// menus with their program-wide open flag.
#pragma once

#include <QMenu>
#include <QObject>
#include <QPoint>

class QKeyEvent;

enum INPUT_KINDS { INPUT_KIND_NONE = 0, INPUT_KIND_WHEEL = 1, INPUT_KIND_KEY = 2, INPUT_KIND_MOUSE = 3 };

class CInput : public QObject {
  Q_OBJECT
 public:
  static CInput* Instance();
  static bool IsEditKey(QKeyEvent* event);
  int lastInputKind;  // INPUT_KINDS

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  CInput();
};

extern bool PopupMenuOpen;

class CPopupMenu : public QMenu {
  Q_OBJECT
 public:
  explicit CPopupMenu(const QPoint& globalPos);
  explicit CPopupMenu(QWidget* parent);
  // Shows the menu and returns the action picked (already triggered), or
  // null. Tests replace the modal step: ExecHook sees the built menu and
  // returns the action to pick, which Exec then triggers as a click would.
  static QAction* Exec(QMenu* menu, const QPoint& globalPos);
  static QAction* (*ExecHook)(QMenu* menu, const QPoint& globalPos);
  static QAction* FindActionByPrefix(QWidget* widget, const QString& prefix);
  static void SetCopyPasteIcons(QWidget* widget);
};
