// standins.h: the start-up step whose subsystem is not built yet (the main
// window), under a name of the application's own so that no later class is
// defined here. It reports to the start-up trace under the step it takes the
// place of; the entry calls the real object once its subsystem exists.
// GUI thread only.
#pragma once

#include <QObject>
#include <QVariantList>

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
