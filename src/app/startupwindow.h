// startupwindow.h: the window step of start-up in this build, which has no
// main window: it loads the configuration, installs the Qt message handler,
// logs that the program ends, and quits the event loop. It reports to the
// start-up trace under the main window's step names; the main window
// replaces it in the entry when that subsystem arrives.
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
