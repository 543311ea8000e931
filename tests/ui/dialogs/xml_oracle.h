// xml_oracle.h: outside readers of the settings texts the dialogs write:
// xmllint's well-formedness check and python3's xml.etree reading one
// element's text back. Each runs as its own process on a temporary file.
#pragma once

#include <QDir>
#include <QProcess>
#include <QString>
#include <QTemporaryFile>

// Empty when xmllint --noout accepts the text, else its complaint (or why
// it could not run).
inline QString XMLORACLE_Lint(const QString& text) {
  QTemporaryFile file;
  if (!file.open()) return QStringLiteral("no temporary file");
  file.write(text.toUtf8());
  file.flush();
  QProcess p;
  p.setWorkingDirectory(QDir::tempPath());
  p.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file.fileName()});
  if (!p.waitForFinished(-1)) return QStringLiteral("xmllint did not run");
  if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return QString();
  const QString err = QString::fromUtf8(p.readAllStandardError());
  return err.isEmpty() ? QStringLiteral("xmllint failed") : err;
}

// The text of the first element named tag, as python3's xml.etree reads it
// ("<parse error>" when it cannot).
inline QString XMLORACLE_EtreeText(const QString& text, const char* tag) {
  QTemporaryFile file;
  if (!file.open()) return QStringLiteral("<no file>");
  file.write(text.toUtf8());
  file.flush();
  QProcess p;
  p.setWorkingDirectory(QDir::tempPath());
  p.start(QStringLiteral("python3"),
          {QStringLiteral("-c"),
           QStringLiteral("import sys, xml.etree.ElementTree as E\n"
                          "try:\n"
                          "  r = E.parse(sys.argv[1]).getroot()\n"
                          "except Exception:\n"
                          "  sys.stdout.write('<parse error>'); sys.exit(0)\n"
                          "e = r if r.tag == sys.argv[2] else r.find('.//' + sys.argv[2])\n"
                          "sys.stdout.buffer.write(((e.text or '') if e is not None else '<none>').encode('utf-8'))\n"),
           file.fileName(), QString::fromLatin1(tag)});
  if (!p.waitForFinished(-1)) return QStringLiteral("<python3 did not run>");
  return QString::fromUtf8(p.readAllStandardOutput());
}
