// bpstore.h: CBreakpointState, the session's breakpoint store: code
// breakpoints by address and by source line, data breakpoints and
// tracepoints, each recording what was asked (the source-line records and
// their properties) beside what the device acknowledged (the copies of its
// lists). The store follows the device's events whether or not a window
// shows it: it refreshes on every list change, answers the conditional
// hits, counts the finished jobs and sends everything again on a new
// connection. Windows read it and follow its signals.
// Thread rule: GUI thread only; the device's lists are read as copies.
#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include "device/devlistener.h"
#include "state/bprecord.h"
#include "state/bptracepoint.h"
#include "state/bpwatchpoint.h"

// The key of a pair of numbers: ((23 x 31 + a) x 31 + b) modulo 2^32. It is
// the item id of a row; look-ups compare the exact pair besides.
U64 BP_PairKey(U64 a, U64 b);
QList<CBreakpoint> BP_FilterNonDerived(const QList<CBreakpoint>& list);

// The exact key of a source line in the store.
typedef QPair<U32, U32> BP_LINE_KEY;
inline BP_LINE_KEY BP_LineKey(const CSrcLoc& loc) { return BP_LINE_KEY(loc.fileNo, loc.line); }

class CBreakpointState : public QObject, public CDeviceEventListener {
  Q_OBJECT
 public:
  // The session's store; made on first use, when it joins the device's
  // listeners.
  static CBreakpointState* Instance();

  // ---- Following the device ------------------------------------------------------------
  // Reads the device's lists and brings the records in step with them;
  // AboutToChange before, Changed after.
  void Refresh();
  // A refresh that also reports the data breakpoints the device refused and
  // lets the code windows' side bars follow: the device's events and the
  // edits take this one.
  void Update();
  // Forgets every record (the device keeps its lists); the signals as for
  // a refresh.
  void Clear();

  // ---- Edits ---------------------------------------------------------------------------
  void SetSrcLocState(const CSrcLoc& loc, BP_STATES state, BP_TYPES type);
  void RemoveSrcLoc(const CSrcLoc& loc);
  void ClearSrcLocBreakpoints();
  void UpdateBySrcLoc(const CBreakpoint& bp);
  void UpdateByAddr(const CBreakpoint& bp);
  // Stores the last condition value of a hit decision in the address record
  // and its source-line record.
  void StoreLastValue(U64 address, U64 value);
  // Puts a user-file record back after a program was rebuilt: its
  // properties (and state) stay for the line even without code.
  void PutSrcLocRecord(const CBreakpoint& bp);

  // ---- Look-ups ------------------------------------------------------------------------
  QList<CBreakpoint> GetBreakpoints() const;
  QList<CBreakpoint> GetDerivedBreakpoints(const CBreakpoint& bp) const;
  CBreakpoint FindBreakpoint(const QString& text) const;
  TP FindTracepoint(const QString& text) const;
  // The address record of an address; a default record when there is none.
  CBreakpoint GetAddrBreakpoint(U64 address) const;
  // The source-line record of a location's line; a default record when none.
  CBreakpoint GetSrcLocBreakpoint(const CSrcLoc& loc) const;

  const QMap<U64, CBreakpoint>& AddrBreakpoints() const { return m_addrBreakpoints; }
  const QMap<BP_LINE_KEY, CBreakpoint>& SrcLocBreakpoints() const { return m_srcLocBreakpoints; }
  const QWatchpoints& Watchpoints() const { return m_watchpoints; }
  const QTracepoints& Tracepoints() const { return m_tracepoints; }
  // The device's breakpoint entries as the last refresh read them.
  const BP* DeviceBreakpoints() const { return m_devBps; }

  // A download of the project's program follows the connection: the lists
  // go to the device once it is done.
  bool ResendAfterDownload = false;

  // ---- The session's program ---------------------------------------------------------
  // The same program opened again (rebuilt) sets everything again, another
  // one clears everything, the first one only refreshes.
  void OnProgramFileOpened(const QString& path);
  // A finished download sends the lists when the connection waits for it.
  void OnProgramFileDownloaded(const QString& path);
  // The breakpoint-type variable applies to every code breakpoint.
  void OnSysVarChanged(int id, I64 value);

  // ---- Device events -------------------------------------------------------------------
  void OnDeviceJobProcessed(DEVICE_JOB* job) override;
  void OnDeviceConnectDone(CONNECT_MODES mode) override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceHaltDone(U64 pc, HALT_REASONS reason) override;
  void OnDeviceResetDone(U64 pc, RESET_MODES mode) override;
  void OnDeviceEvalBPCondition(U64 address) override;
  void OnDeviceBPStateChanged() override;
  void OnDeviceWPStateChanged() override;
  void OnDeviceTPStateChanged() override;
  void OnDeviceWriteAccess(bool regAccess) override;

 signals:
  void AboutToChange();
  void Changed();
  // The vector-catch mask was posted.
  void VectorCatchChanged();

 private:
  CBreakpointState();
  void _ReadDevice();
  void _SyncAddressMap();
  void _ReadDeviceState(CBreakpoint* bp) const;
  void _CacheInstructionTexts();
  void _SyncSrcLocMap();
  CBreakpoint _AggregateSrcLoc(const CBreakpoint& bp);
  void _SyncWatchpoints();
  void _SyncTracepoints();
  int _FindDeviceEntry(U64 address) const;
  void _ReportDataBreakpointErrors() const;

  QString m_lastProgramFile;  // the program file opened last, for reapplying

  QMap<U64, CBreakpoint> m_addrBreakpoints;          // by address
  QMap<BP_LINE_KEY, CBreakpoint> m_srcLocBreakpoints; // by (file, line)
  QWatchpoints m_watchpoints;                        // the device's data breakpoints
  QTracepoints m_tracepoints;                        // the device's tracepoints
  BP m_devBps[DEVICE_BP_MAX];                        // copies of the device's lists
  WP m_devWps[DEVICE_BP_MAX];
  TP m_devTps[DEVICE_BP_MAX];
};

// Data breakpoints of the store matching a data-breakpoint command's arguments.
QWatchpoints BP_GetStoreItems(const QStringList& args);
