// powerrecorder.h: the recording of the probe's power trace, kept apart from
// the power sampling window that shows it so that a recording starts at the
// connect whether or not that window has been made: the power trace's start
// and stop through device jobs at connect, resume, halt, start-up and
// frequency changes, the read cycle while the target runs, the power store's
// size and clearing, and the table model the window and the timeline read.
// One per program, made with the main window. While the window exists it
// passes its device and main-window events on to the recorder; before that
// the recorder listens itself. GUI thread only; the jobs run on the device
// thread.
#pragma once

#include <QObject>
#include <QString>

#include "device/devlistener.h"
#include "foundation/types.h"

class QTimer;

class CPowerRecorder : public QObject, public CDeviceEventListener {
  Q_OBJECT
 public:
  // The recorder, made on the first call for the program's life.
  static CPowerRecorder* Instance();
  ~CPowerRecorder() override;

  QTimer* ReadTimer() const { return readTimer; }

  // A device job of the recording (with a data buffer of that size); the
  // trace's start at the sampling speed set.
  void PostJob(int type, U64 p0 = 0, U64 p1 = 0, U64 p2 = 0, U64 p3 = 0, U32 bufferSize = 0);
  void PostStart();

  // Posts the power trace start unless halted, before start-up completed,
  // with sampling "Off" or while it already runs.
  void StartPowerTrace();
  void StopPowerTrace();
  // Starts or stops the read cycle; on only while connected with a speed.
  void EnableReading(bool on);
  // Appends a batch of the probe's records (or ones held while an export ran).
  void StoreRecords(const U64* records, U32 count);
  // Empties the probe's buffer and the power store.
  void Clear();
  // The maximum sample count preference: the store is sized to it (when it
  // changes) and emptied.
  void SetMaxSamples(I64 value);
  // The value of the last SetMaxSamples (-1 none yet).
  I64 MaxSamplesApplied() const { return maxSamplesApplied; }
  // "Power Sampling: <n> samples (<span>)[, <lost> lost]".
  static QString StatusText();

  // The recording's reactions to the device, to the frequency and to the
  // start-up; the window's events of the same names reach them.
  void ConnectDone(CONNECT_MODES mode);
  void AboutToResume();
  void StartTraceDone();
  void ReadTraceDone(U32 maximum, U32 count, U8* data);
  void DisconnectDone();
  void SamplesLost(U64 count);
  void SpeedChanged();
  void PostRead();

  // CDeviceEventListener: heard here only while no window passes them on.
  void OnDeviceConnectDone(CONNECT_MODES mode) override;
  void OnDeviceStartPowerTraceDone(U32 channels, U32 frequency, U32 reference, U32 condition) override;
  void OnDeviceStartPowerTraceFailed(U32 channels, U32 frequency, U32 reference, U32 condition) override;
  void OnDeviceReadPowerTraceDone(U32 maximum, U32 count, U8* data) override;
  void OnDeviceAboutToDisconnect() override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceReadPowerTraceFailed(U32 maximum) override;
  void OnDevicePowerSamplesLost(U64 count) override;
  void OnDeviceAboutToResume(RESUME_MODES mode) override;

 signals:
  // Records were appended to the recording (a late read's too).
  void SamplesStored();

 public slots:
  // The main window's signals, taken only while no window passes them on.
  void OnStartupComplete(U64 addr);
  void OnSysVarChanged(int id, I64 value);
  void OnDebugSnapshotLoaded();
  void OnProjectFileClosed();

 private slots:
  void OnReadTimerTimeout();

 private:
  CPowerRecorder();
  // Whether a power sampling window exists (and passes the events on).
  static bool WindowListens();

  QTimer* readTimer;  // single-shot, 10 ms
  I64 maxSamplesApplied = -1;
};
