// mainwindow_env.h: the one main window of a test process, built and shown
// by main() before any test runs, and what its construction logged.
#pragma once

#include <QObject>
#include <QString>

class CMainWindow;

// The shown main window whose start-up continuation has run.
CMainWindow* TEST_MainWindow();
// Standard-output log lines written while the window was built and shown.
const QString& TEST_StartupLog();

// Calls QObject's protected receiver count of a signal.
int TEST_Receivers(const QObject* sender, const char* signal);
