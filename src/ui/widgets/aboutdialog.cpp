// aboutdialog.cpp: CAboutDialog.
#include "ui/widgets/aboutdialog.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextEdit>
#include <QVBoxLayout>
#include "foundation/app/appenv.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/widgets_hooks.h"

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
  if (objectName().isEmpty()) setObjectName("AboutDialog");
  resize(400, 550);
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
  setWindowIcon(GUI_GetIcon("magnifier-medium-left.png"));
  setModal(true);
  setWindowTitle("About Zelta");
  QVBoxLayout* verticalLayout = new QVBoxLayout(this);
  verticalLayout->setSpacing(7);
  verticalLayout->setContentsMargins(6, 6, 6, 7);
  QFrame* frame = new QFrame(this);
  frame->setObjectName("frame");
  frame->setFrameShape(QFrame::Box);
  frame->setFrameShadow(QFrame::Sunken);
  frame->setLineWidth(1);
  frame->setMidLineWidth(0);
  frame->setAutoFillBackground(true);
  frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  QVBoxLayout* verticalLayout_2 = new QVBoxLayout(frame);
  verticalLayout_2->setSpacing(9);
  verticalLayout_2->setContentsMargins(1, 1, 1, 1);
  QFrame* frame_2 = new QFrame(frame);
  frame_2->setObjectName("frame_2");
  frame_2->setFrameShape(QFrame::NoFrame);
  frame_2->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  QHBoxLayout* horizontalLayout = new QHBoxLayout(frame_2);
  horizontalLayout->setSpacing(0);
  horizontalLayout->setContentsMargins(0, 4, 0, 0);
  horizontalLayout->addSpacerItem(new QSpacerItem(14, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  labelMARVEK = new QLabel(frame_2);
  labelMARVEK->setObjectName("labelMARVEK");
  labelMARVEK->setPixmap(GUI_GetPixmap("marvek-logo-small.png", true));
  labelMARVEK->setScaledContents(true);
  labelMARVEK->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  labelMARVEK->setMaximumSize(300, 150);
  labelMARVEK->setAlignment(Qt::AlignCenter);
  labelMARVEK->setMargin(10);
  horizontalLayout->addWidget(labelMARVEK);
  horizontalLayout->addSpacerItem(new QSpacerItem(15, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  verticalLayout_2->addWidget(frame_2);
  textEdit = new QTextEdit(frame);
  textEdit->setObjectName("textEdit");
  textEdit->setReadOnly(true);
  textEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  textEdit->setMaximumSize(16777215, 1000);
  textEdit->setFocusPolicy(Qt::NoFocus);
  textEdit->setFrameShape(QFrame::NoFrame);
  textEdit->setLineWidth(0);
  textEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  textEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  textEdit->setTextInteractionFlags(Qt::NoTextInteraction);
  verticalLayout_2->addWidget(textEdit);
  verticalLayout_2->addSpacerItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Maximum));
  verticalLayout->addWidget(frame);
  QWidget* widget = new QWidget(this);
  widget->setObjectName("widget");
  QHBoxLayout* horizontalLayout_2 = new QHBoxLayout(widget);
  horizontalLayout_2->setSpacing(0);
  horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
  horizontalLayout_2->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  buttonClose = new QPushButton("  OK  ", widget);
  buttonClose->setObjectName("buttonClose");
  horizontalLayout_2->addWidget(buttonClose);
  verticalLayout->addWidget(widget);

  WIDGETS_BindActions(this);
  GUI_InitDialog(this);
  // The template is kept in the form's own words; the view would rewrite it.
  textEdit->setHtml(MakeAboutHtml(TemplateHtml(), QApplication::font()));
  GUI_SetBackgroundRole(textEdit, QPalette::Window);
}
