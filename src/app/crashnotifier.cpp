// crashnotifier.cpp: the crash message box of the notifier mode.
#include "app/crashnotifier.h"

#include <QApplication>
#include <QByteArray>
#include <QClipboard>
#include <QMessageBox>
#include <QString>
#include <cstdio>

int APP_RunCrashNotifier(int& argc, char** argv) {
  const QString path = argc >= 3 ? QString::fromLocal8Bit(argv[2]) : QString();
  const QString text = QStringLiteral(
                           "An unexpected exception occurred and Zelta needs to close.\nA crash report was "
                           "stored to:\n\n%1.\n\nPress OK to copy the file path to the clipboard.")
                           .arg(path);
  // Without a screen nobody could answer the box, and an unseen box would
  // keep this process waiting for ever: say it on standard error instead.
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  const bool headless = platform.startsWith("offscreen") || platform.startsWith("minimal") ||
                        (platform.isEmpty() && qEnvironmentVariableIsEmpty("DISPLAY") &&
                         qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"));
  if (headless) {
    fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    return 1;
  }
  QApplication app(argc, argv);
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Exception"), text, QMessageBox::Ok | QMessageBox::Cancel);
  if (box.exec() == QMessageBox::Ok) QApplication::clipboard()->setText(path);
  return 0;
}
