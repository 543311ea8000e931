// standins.h: the least stand-ins for the later subsystems that the program
// entry starts (target-data cache, automation task, main window). Each
// reports to the start-up trace; the subsystem that owns the name deletes
// its stand-in here when it arrives and the entry or the wiring uses the
// real one. GUI thread only.
#pragma once

#include <QObject>
#include <QVariantList>

// --- target-data cache ---------------------------------------------------------
class CDeviceDataManager {
 public:
  static CDeviceDataManager* Instance();
};

// --- automation task -------------------------------------------------------------
class CAutomationTask : public QObject {
  Q_OBJECT
 public:
  static CAutomationTask* Instance();
 public slots:
  void Init();
  void Quit();
};


// --- main window ---------------------------------------------------------------------
class CMainWindow : public QObject {
 public:
  CMainWindow();
  ~CMainWindow() override;
  void show();
 private:
  void OnAboutToQuit();
};
CMainWindow* GetMainWindow();
// Destroys the main window; the next GetMainWindow builds a new one.
void DestroyMainWindow();
