// tlkeeper.h: what the timeline window does for the program while it may
// not exist yet: it keeps the target's run time (the time base's fallback)
// and clears the recordings (the sample stores, the instruction trace, the
// code profile) on the timeline's clear event (connect, reset, resume, run
// to), so that a timeline window made when first shown finds the program as
// a window made at start would have left it. One per program, made with the
// main window. While the window exists it passes these events on to the
// keeper; before that the keeper listens itself. GUI thread only.
#pragma once

#include <QObject>

#include "device/devlistener.h"
#include "foundation/types.h"

class CTimelineKeeper : public QObject, public CDeviceEventListener {
  Q_OBJECT
 public:
  // The keeper, made on the first call for the program's life.
  static CTimelineKeeper* Instance();
  // The keeper, or null while none was made (a program without windows).
  static CTimelineKeeper* Existing();
  ~CTimelineKeeper() override;

  // All recorded data: through the timeline window where there is one (it
  // also tells the other windows), else the stores, the trace and the code
  // profile directly.
  static void ResetAllData();
  // The data and power sample stores (the sampling windows' tables with
  // them; the probe's power buffer too).
  static void ClearSampleStores();
  // The instruction trace (with the timeline's time references) and the
  // code profile's counts cleared.
  static void ClearTraceAndProfile();

  // The keeper's reactions; the window's events of the same names reach
  // them.
  void ConnectDone();
  void ResetDone();
  void AboutToResume(RESUME_MODES mode);
  void HaltDone();
  void RunToSymbolDone();

  // CDeviceEventListener: heard here only while no window passes them on.
  void OnDeviceConnectDone(CONNECT_MODES mode) override;
  void OnDeviceResetDone(U64 pc, RESET_MODES mode) override;
  void OnDeviceAboutToResume(RESUME_MODES mode) override;
  void OnDeviceHaltDone(U64 pc, HALT_REASONS reason) override;

 public slots:
  // The main window's run-to, taken only while no window passes it on.
  void OnRunToSymbolDone(U64 addr);

 private:
  CTimelineKeeper();
  static bool WindowListens();

  U64 runTimeMs = 0;     // the target's run time since the last reset
  I64 resumeClock = 0;   // elapsed milliseconds at the last resume
};
