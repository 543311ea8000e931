// customtoolbar.h: a button that the project script puts on the Custom
// toolbar; a click runs Script.Exec with the button's call list (the
// script function's name, then its arguments as texts).
#pragma once

#include <QPushButton>
#include <QStringList>

class CCustomButton : public QPushButton {
  Q_OBJECT
 public:
  CCustomButton(const QString& text, QWidget* parent);

  // A call text "Name(a, b)" as a call list: the name as written, then the
  // arguments with every blank removed, split at each comma (empty parts
  // kept). Empty for a text without "(" or that does not end with ")".
  static QStringList ParseCommand(const QString& command);

  QStringList callList;

 public slots:
  void OnClicked();
};
