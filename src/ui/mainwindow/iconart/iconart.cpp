// iconart.cpp: a build-time tool that draws the program's pictures.
// Given an output folder and the program's source files, it collects every
// picture file name the sources quote (a name ending in .png), draws each one into
// <folder>/Resources/Icons/ and writes the resource list that rcc compiles
// into the program. The pictures are the program's own drawings (the widgets
// layer draws every name the program asks for).
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTextStream>
#include <cstdio>
#include <cstdlib>
#include "ui/widgets/icons.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: iconart <output folder> <source files...>\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString out = QString::fromLocal8Bit(argv[1]);
  const QString iconDir = out + "/Resources/Icons";
  if (!QDir().mkpath(iconDir)) {
    fprintf(stderr, "iconart: cannot create %s\n", qPrintable(iconDir));
    return 1;
  }
  // Names as the sources write them: a quoted file name ending in ".png",
  // alone or with the icon folder's path, or a style sheet's url() of one.
  const QRegularExpression literal(
      "(?:\"(?::/Resources/Icons/)?|url\\(:/Resources/Icons/)([A-Za-z0-9_.-]+\\.png)[\")]");
  QStringList names;
  QSet<QString> seen;
  for (int i = 2; i < argc; ++i) {
    QFile file(QString::fromLocal8Bit(argv[i]));
    if (!file.open(QIODevice::ReadOnly)) {
      fprintf(stderr, "iconart: cannot read %s\n", argv[i]);
      return 1;
    }
    const QString text = QString::fromUtf8(file.readAll());
    for (auto it = literal.globalMatch(text); it.hasNext();) {
      const QString name = it.next().captured(1);
      if (!seen.contains(name)) {
        seen.insert(name);
        names << name;
      }
    }
  }
  names.sort();
  QString qrc = "<RCC>\n  <qresource prefix=\"/\">\n";
  bool changed = false;
  for (const QString& name : names) {
    const QPixmap pm = GUI_GetPixmap(name, true);
    if (pm.isNull()) {
      // A name of another kind of file, or one the program draws at run time.
      fprintf(stderr, "iconart: no picture for %s, left out\n", qPrintable(name));
      continue;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!pm.save(&buffer, "PNG")) {
      fprintf(stderr, "iconart: cannot draw %s\n", qPrintable(name));
      return 1;
    }
    QFile file(iconDir + "/" + name);
    const bool same = file.open(QIODevice::ReadOnly) && file.readAll() == png;
    file.close();
    if (!same) {
      changed = true;
      if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(png) != png.size()) {
        fprintf(stderr, "iconart: cannot write %s\n", qPrintable(name));
        return 1;
      }
    }
    qrc += "    <file>Resources/Icons/" + name + "</file>\n";
  }
  qrc += "  </qresource>\n</RCC>\n";
  // Files are written only when they change, and the list then too: a
  // source edit that names and draws no new picture compiles no resources
  // again.
  QFile list(out + "/mainwindow_icons.qrc");
  if (!changed && list.open(QIODevice::ReadOnly) && list.readAll() == qrc.toUtf8()) return 0;
  list.close();
  if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate) || list.write(qrc.toUtf8()) < 0) {
    fprintf(stderr, "iconart: cannot write the resource list\n");
    return 1;
  }
  return 0;
}
