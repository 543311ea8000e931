// powerwindow.h: the "Power Sampling" window: the table of the supply-current
// samples the probe records, with the toolbar that picks the sampling
// frequency. The recording itself (the power trace's start and stop at
// connect, resume, halt and frequency changes, the read cycle while the
// target runs, the power store) is the power recorder's, which runs from the
// start whether or not this window was made: the window passes its events on
// to it. GUI thread only; the jobs run on the device thread. The window's
// frame (tool bar frame, table) is powerwindow.ui.
#pragma once

#include <QString>

#include "foundation/types.h"
#include "ui/framework/window.h"

class CPowerSamplingModel;
class CTableWidget;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QTimer;
class QToolBar;
class QVBoxLayout;

enum {
  POWERWIN_READ_PERIOD_MS = 10,        // single-shot read timer
  POWERWIN_READ_SAMPLES = 10000,       // most samples one read job fetches
  POWERWIN_EMPTY_READS_TO_STOP = 3,    // empty reads after a halt before the stop
  POWERWIN_REPAINT_PERIOD_MS = 50,     // repaints while samples arrive, at most one per
  POWERWIN_USER_UNIFORM_SPACING = 19,  // user-file setting id
};

// The combo box of the frequency toolbar (the window's, program-wide).
extern QComboBox* PowerFreqComboBox;
// True while the window polls the probe (its IsUpdating).
extern bool PowerReadingActive;
// Consecutive read jobs that returned no samples.
extern U64 PowerEmptyReads;
// Samples the probe dropped (its buffer full) since the last clear.
extern U64 PowerSamplesLost;

class CPowerSamplingWindow : public CWindow {
  Q_OBJECT
 public:
  // The window, made on first use with the given parent.
  static CPowerSamplingWindow* Instance(QWidget* parent = nullptr);
  // The window, or null while none exists.
  static CPowerSamplingWindow* Existing();
  // Set by the owner that keeps the window in its place (the main window,
  // which makes it only when first shown): the first Instance() has the
  // owner make it there rather than make a window without a place.
  static void (*MakeHook)();
  // "Ch 0 [mA]", "Ch 0 Avg [mA]": the power legend's texts.
  static QString GetChannelLabel(int channel);
  static QString GetDefaultExportFileName();
  // The monotonic clock (ms) the repaint pacing reads; tests replace it.
  static I64 (*ClockHook)();

  explicit CPowerSamplingWindow(QWidget* parent = nullptr);
  ~CPowerSamplingWindow() override;

  // Posts the power trace start unless halted, before start-up completed,
  // with sampling "Off" or while it already runs.
  void StartPowerTrace();
  void StopPowerTrace();
  // Starts or stops the read cycle; on only while connected with a speed.
  void EnableReading(bool on);
  QMenu* CreateSamplingFreqMenu();
  QTimer* GetReadTimer() const { return readTimer; }

  int GetRefreshRate() const override;
  void SetRefreshRate(int rate) override;
  bool IsUpdating() const override;
  // The window's contents as CSV are its sample table (Export.PowerGraphs).
  bool Export(QString path, QString& error) override;
  QList<int> GetUserSettings() const override;
  int GetUserSetting(QString name) const override;
  QString GetUserSettingName(int id) const override;
  QString GetUserSettingValueStr(int id) const override;
  bool SetUserSetting(QString name, QString value) override;
  void OnStartupComplete(U64 addr) override;

  void OnDeviceConnectDone(CONNECT_MODES mode) override;
  void OnDeviceStartPowerTraceDone(U32 channels, U32 frequency, U32 reference, U32 condition) override;
  void OnDeviceStartPowerTraceFailed(U32 channels, U32 frequency, U32 reference, U32 condition) override;
  void OnDeviceReadPowerTraceDone(U32 maximum, U32 count, U8* data) override;
  // Appends a batch of the probe's records (or ones held while an export ran).
  void StoreRecords(const U64* records, U32 count);
  void OnDeviceAboutToDisconnect() override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceReadPowerTraceFailed(U32 maximum) override;
  void OnDevicePowerSamplesLost(U64 count) override;
  void OnDeviceAboutToResume(RESUME_MODES mode) override;

  // The form.
  QWidget* centralwidget;
  QVBoxLayout* verticalLayout;
  QFrame* frameToolBar;
  CTableWidget* tableWidgetSamples;
  QToolBar* samplingToolBar;
  QLabel* labelSamplingFreq;

 public slots:
  void Clear() override;
  void CancelOperation() override;
  void Repaint() override;
  void SetFont(int fontId, QFont& font) override;
  void SetPreference(int id, I64 value) override;
  bool IsEscapeKeyOpActive() const override;
  QString GetStatusText() const override;
  void OnReadTimerTimeout();
  void OnSampleListRowSelected(U64 row);
  void OnActionShowToolbarTriggered() override;
  void OnSamplingFreqMenuActionTriggered(QAction* action);
  void OnComboBoxSamplFreqIdxChanged(int index);
  void OnContextMenuRequested(QPoint pos) override;
  void OnTimeSelected(I64 time) override;
  void OnDebugSnapshotLoaded() override;
  void OnSysVarChanged(int id, I64 value) override;

 private:
  void SetupUi();
  void SetFallbackHeight();

  QTimer* readTimer;  // the recorder's: single-shot, 10 ms
  bool preferenceTaken = false;
};
