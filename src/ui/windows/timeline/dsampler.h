// dsampler.h: the data sampling of the session, kept apart from the data
// sampling window that shows it so that commands, project scripts and the
// socket sample whether or not that window was made: the changes of the
// session's expression list (with the checks and messages of an addition),
// the raw-sample layout they give the store, the probe's high-speed
// sampling started and stopped through device jobs, the 20 ms read cycle
// with its stop rule, the data limit, and the reset of the stored samples.
// One per program, made on the first call; it hears the device itself.
// GUI thread only; the jobs run on the device thread.
#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

#include "device/devlistener.h"
#include "foundation/types.h"

class CDataSampler : public QObject, public CDeviceEventListener {
  Q_OBJECT
 public:
  static CDataSampler* Instance();
  ~CDataSampler() override;

  // Adds the expressions the checks accept (texts already sampled are
  // skipped) and starts sampling again with the new layout; returns the
  // rows added. Texts accepted before (the user file's, a saved state) come
  // back unchecked while no target is connected: their checks read the
  // target; their results and the layout are made again at the next start.
  int AddExpressions(const QStringList& texts, bool acceptedBefore = false);
  // Removes the row of the text; false when no row shows it.
  bool RemoveExpression(const QString& text);
  // Every row goes, with the samples.
  void ClearExpressions();

  void StartSampling();
  void PostStopHSS();
  void SetReadTimerActive(bool active);
  // Empties the store (the tables start over).
  void ResetSampleData();
  // The data limit preference in KB: a new length empties the store.
  void SetDataLimit(I64 kb);
  // What was read while an export held the tables goes in after it.
  void StoreHeldSamples();
  bool IsUpdating() const { return updating; }
  // The number of empty reads since the last check.
  static I32 EmptyReadCount();

  QTimer readTimer;

  // CDeviceEventListener.
  void OnDeviceConnectDone(CONNECT_MODES mode) override;
  void OnDeviceResetDone(U64 pc, RESET_MODES mode) override;
  void OnDeviceStartHSSDone(U32 count, U64* ranges, int period, int flags) override;
  void OnDeviceStartHSSFailed(U32 count, U64* ranges, int period, int flags) override;
  void OnDeviceReadHSSDone(U32 size, U32 bytes, U8* data) override;
  void OnDeviceAboutToDisconnect() override;
  void OnDeviceAboutToResume(RESUME_MODES mode) override;
  void OnDeviceResumeDone(RESUME_MODES mode) override;

 public slots:
  void OnReadTimerTimeout();
  // The main window's: the start-up's end and the frequency's changes.
  void OnStartupComplete(U64 addr);
  void OnSysVarChanged(int id, I64 value);
  // A program opened: the same one again brings the rows back checked
  // against it, another one's rows go (the first program keeps the rows
  // restored before it).
  void OnProgramFileOpened(const QString& path);

 signals:
  // The expression list is about to change, and changed (its layout made).
  void ExpressionsAboutToChange();
  void ExpressionsChanged();
  // The store was emptied; samples were stored.
  void SamplesReset();
  void SamplesStored();
  // A read came back (with samples or none): views update their marks.
  void ReadDone();
  // The sampling started (its reads begin).
  void SamplingStarted();

 private:
  CDataSampler();
  bool updating = false;
  QString programFile;  // the program last opened
};

class CUserFile;

// The expression lines of the user file, with the colours, scales and
// shown states the data graph shows: written and restored (the rows added
// through the sampler's checks) whether or not the window was made.
QStringList DSAMP_GetUserFileLines(const CUserFile& file);
void DSAMP_RestoreUserFile(const CUserFile& file);

// Marks the raw-sample layout changed: reads arriving before the next
// start are dropped.
void DSAMP_MarkLayoutChanged();
