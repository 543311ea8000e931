// aboutdialog.h: the about box with logo, product name, version, build date
// and copyright. Its form is the designer file aboutdialog.ui.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTextEdit;

class CAboutDialog : public QDialog {
  Q_OBJECT
 public:
  explicit CAboutDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  void BuildAboutText();
  // The template with fonts adapted and placeholders filled in.
  static QString MakeAboutHtml(const QString& templateHtml, const QFont& appFont);
  static QString TemplateHtml();

  QLabel* labelMARVEK;
  QTextEdit* textEdit;
  QPushButton* buttonClose;
};
