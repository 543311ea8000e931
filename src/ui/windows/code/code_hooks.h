// code_hooks.h: what the code windows need from the subsystems above them
// (code profile, register window, script plug-ins, instruction trace, main
// window status bar), as one service table that src/app installs at
// start-up. A null table or slot gives the least answer named beside it.
// GUI thread only.
#pragma once

#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QStringList>
#include "foundation/records.h"
#include "foundation/types.h"

struct CODE_SERVICES {
  // Code profile counts; null: nothing was recorded (0).
  U64 (*totalFetchCount)();
  U64 (*fetchCount)(U64 addr);
  U64 (*skipCount)(U64 addr);
  U64 (*rangeFetchCount)(U64 start, U64 end);
  U64 (*rangeSkipCount)(U64 start, U64 end);
  // Coverage bars of one instruction or a range; null: no bar.
  QPixmap (*instCoverageBar)(U64 addr, int width, int height);
  QPixmap (*rangeCoverageBar)(U64 start, U64 end, int width, int height);
  // Shows a register's tool tip at the mouse when the register window
  // knows the name; null: no register tool tips (false).
  bool (*showRegisterToolTip)(const QString& name, int delayMs);
  // File paths of the loaded disassembly support plug-ins that are valid,
  // in the host's order; null: none loaded.
  QStringList (*dasmPlugins)();
  // Address of the instruction-trace row that is selected; null or false:
  // no backtrace selection.
  bool (*traceSelection)(U64* addr);
  // The source window's active state (the hand-over between the two code
  // windows); null: there is no source window.
  void (*setSourceWindowActive)(bool active);
  // Status-bar progress of a long export; null: no progress shown.
  void (*progressStart)(const QString& text, U32 maximum);
  void (*progressValue)(U32 value);
  void (*progressEnd)();
  // The code ranges a window shows, counted by the code profile: one list
  // per owning window, replaced each time (empty: none); the profile
  // rebuilds the ranges it counts and repaints its window. Null: no code
  // profile.
  void (*setOwnerCodeRanges)(const void* owner, const QAddrRanges& ranges);
  // The editor's find keys: F3 (how 0), Shift+F3 (1) and Ctrl+F3 (2, with
  // the text under the cursor), from a position of the active document
  // (path). An open quick find steps its matches on F3 and Shift+F3;
  // otherwise the find dialog searches with its text and options. Null:
  // nothing is searched.
  void (*findFromEditor)(int how, const QString& path, QPoint position, const QString& text);
  // Whether the data sampling window can sample an expression. Null:
  // nothing is graphable.
  bool (*isExpressionGraphable)(const QString& expression);
};
void CODE_SetServices(const CODE_SERVICES* services);
const CODE_SERVICES* CODE_GetServices();

// Short-cuts with the least answers above.
U64 CODE_TotalFetchCount();
U64 CODE_FetchCount(U64 addr);
U64 CODE_SkipCount(U64 addr);
U64 CODE_RangeFetchCount(U64 start, U64 end);
U64 CODE_RangeSkipCount(U64 start, U64 end);
QPixmap CODE_InstCoverageBar(U64 addr, int width, int height);
QPixmap CODE_RangeCoverageBar(U64 start, U64 end, int width, int height);
bool CODE_ShowRegisterToolTip(const QString& name, int delayMs);
QStringList CODE_DasmPlugins();
bool CODE_TraceSelection(U64* addr);
void CODE_SetSourceWindowActive(bool active);
void CODE_ProgressStart(const QString& text, U32 maximum);
void CODE_ProgressValue(U32 value);
void CODE_ProgressEnd();
void CODE_SetOwnerCodeRanges(const void* owner, const QAddrRanges& ranges);
void CODE_FindFromEditor(int how, const QString& path, QPoint position, const QString& text);
bool CODE_IsExpressionGraphable(const QString& expression);
