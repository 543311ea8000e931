// aboutdialog.cpp: CAboutDialog: its form (aboutdialog.ui), the about text
// from its template and the pictures.
#include "ui/widgets/aboutdialog.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextEdit>
#include "foundation/app/appenv.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/widgets_hooks.h"
#include "ui_aboutdialog.h"

static QString _Para(const QString& size, const QString& text, bool bold = false) {
  const QString span = text.isEmpty()
                           ? QString("<br />")
                           : QString("<span style=\" font-size:%1;%2\">%3</span>")
                                 .arg(size, bold ? " font-weight:600;" : "", text);
  return "<p align=\"center\" style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; "
         "-qt-block-indent:0; text-indent:0px; font-size:" + size + ";\">" + span + "</p>\n";
}

QString CAboutDialog::TemplateHtml() {
  QString html =
      "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">\n"
      "<html><head><meta name=\"qrichtext\" content=\"1\" /><style type=\"text/css\">\n"
      "p, li { white-space: pre-wrap; }\n</style></head>"
      "<body style=\" font-family:'MS Shell Dlg 2'; font-size:7.8pt; font-weight:400; font-style:normal;\">\n";
  html += "<p align=\"center\" style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; "
          "-qt-block-indent:0; text-indent:0px;\"><span style=\" font-size:11pt;\">$PRODUCT$</span>"
          "<span style=\" font-size:9pt;\"> </span></p>\n";
  html += _Para("9pt", "The Vexo Debugger");
  html += _Para("9pt", "");
  html += _Para("9pt", "$VERSION$", true);
  html += _Para("9pt", "");
  html += _Para("9pt", "Compiled on:");
  html += _Para("9pt", "$DATE$", true);
  html += _Para("9pt", "$TIME$");
  html += _Para("9pt", "");
  html += _Para("9pt", "$COPYRIGHT$");
  html += _Para("9pt", "MARVEK Debug Tools");
  html += _Para("9pt", "www.marvek.example");
  html += "</body></html>";
  return html;
}

QString CAboutDialog::MakeAboutHtml(const QString& templateHtml, const QFont& appFont) {
  const int pt = appFont.pointSize() > 0 ? appFont.pointSize() : 9;
  // Both sizes are rewritten in one pass so that a size written by one
  // substitution is never taken up by the other.
  QString html;
  static const QRegularExpression sizes("\\b(9|11)pt");
  int last = 0;
  for (auto it = sizes.globalMatch(templateHtml); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    html += templateHtml.mid(last, m.capturedStart() - last);
    html += QString::number(m.captured(1) == "9" ? pt : pt + 2) + "pt";
    last = int(m.capturedEnd());
  }
  html += templateHtml.mid(last);
  html.replace("MS Shell Dlg 2", appFont.family());
  int year = 0;
  APP_ParseBuildDate(&year, nullptr, nullptr);
  html.replace("$PRODUCT$", "Zelta (x64)");
  html.replace("$VERSION$", APP_GetVersionString());
  html.replace("$DATE$", APP_GetBuildDate());
  html.replace("$TIME$", QString(__TIME__));
  html.replace("$COPYRIGHT$", QString("Copyright (c) 2014-%1 MARVEK").arg(year, 4, 10, QChar('0')));
  return html;
}

CAboutDialog::CAboutDialog(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) { BuildAboutText(); }

void CAboutDialog::BuildAboutText() {
  Ui::AboutDialog f;
  f.setupUi(this);
  labelMARVEK = f.labelMARVEK;
  textEdit = f.textEdit;
  buttonClose = f.buttonClose;
  // What the designer file leaves to the program: the window's icon, the
  // logo, the text with the build's figures and the text's background.
  setWindowIcon(GUI_GetIcon("magnifier-medium-left.png"));
  labelMARVEK->setPixmap(GUI_GetPixmap("marvek-logo-small.png", true));

  WIDGETS_BindActions(this);
  GUI_InitDialog(this);
  // The template is kept in the form's own words; the view would rewrite it.
  textEdit->setHtml(MakeAboutHtml(TemplateHtml(), QApplication::font()));
  GUI_SetBackgroundRole(textEdit, QPalette::Window);
}
