// standins.h: the start-up steps whose subsystems are not built yet
// (target-data cache, main window), under names of the
// application's own so that no later class is defined here. Each reports to
// the start-up trace under the step it takes the place of; the entry calls
// the real object once its subsystem exists. GUI thread only.
#pragma once

#include <QObject>
#include <QVariantList>

// --- target-data cache ---------------------------------------------------------
class CStartupDataCache {
 public:
  static CStartupDataCache* Instance();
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
