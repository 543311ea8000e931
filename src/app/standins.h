// standins.h: the start-up steps whose subsystems are not built yet
// (automation task, main window), under names of the
// application's own so that no later class is defined here. Each reports to
// the start-up trace under the step it takes the place of; the entry calls
// the real object once its subsystem exists. GUI thread only.
#pragma once

#include <QObject>
#include <QVariantList>

// --- automation task -------------------------------------------------------------
class CStartupAutomationTask : public QObject {
  Q_OBJECT
 public:
  static CStartupAutomationTask* Instance();
 public slots:
  void Init();
  void Quit();
};


// --- main window ---------------------------------------------------------------------
class CStartupMainWindow : public QObject {
 public:
  CStartupMainWindow();
  ~CStartupMainWindow() override;
  void show();
 private:
  void OnAboutToQuit();
};
CStartupMainWindow* APP_StartupMainWindow();
// Destroys the main window; the next APP_StartupMainWindow builds a new one.
void APP_DestroyStartupMainWindow();
