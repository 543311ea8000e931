// bpwatchpoint.h: CWatchpoint, the data-breakpoint record. It is the device's
// WP record under the names the breakpoint subsystem uses (one layout,
// checked at compile time), with its user-file text, the argument list of
// the data-breakpoint commands, its description and location texts.
// Thread rule: GUI thread only (building a record may evaluate expressions).
#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include "device/device.h"
#include "foundation/types.h"

enum WP_KEYS {
  WP_KEY_LOCATION = 0,
  WP_KEY_ADDR_MASK,
  WP_KEY_ACCESS_TYPE,
  WP_KEY_ACCESS_SIZE,
  WP_KEY_MATCH_VALUE,
  WP_KEY_VALUE_MASK,
  WP_KEY_STATE,
  WP_KEY_COUNT
};
extern const char* const WP_KeyNames[WP_KEY_COUNT];

struct CWatchpoint {
  U64 Addr = 0;                 // data address
  U64 AddrMask = 0;             // ignored address bits; 0 = this address exactly
  U64 MatchValue = 0;           // data value to match
  U64 ValueMask = ~0ull;        // ignored data bits; all ones = no value condition
  I32 ErrorCode = 0;            // last device outcome (0 or the probe's negative code)
  U8 InUse = 0;                 // 1 when the record describes a data breakpoint
  I32 State = BP_STATE_UNKNOWN; // BP_STATES
  I32 AccessType = AT_WRITE_ONLY;  // WP_ACCESS_TYPES
  I32 AccessSize = AW_ANY;      // WP_ACCESS_SIZES
  char SymbolName[256] = {};    // the expression the location came from; empty for a number

  bool IsValid() const { return State != BP_STATE_UNKNOWN && Addr != ~0ull; }
  bool IsEmpty() const;  // all bytes zero: a free device slot
  QString GetSymbolName() const { return QString::fromUtf8(SymbolName); }
  void SetSymbolName(const QString& name);

  WP ToWP() const;
  static CWatchpoint FromWP(const WP& wp);

  static CWatchpoint FromExpression(const QString& text, I32 state, I32 accessType, I32 accessSize, U32 matchValue,
                                    U64 valueMask);
  // Sets Addr (and the name for a symbol): 0 number, 1 symbol, 2 source
  // line, -1 nothing found.
  static int ParseLocation(const QString& text, CWatchpoint* wp);

  QString ToUserFileText() const;
  static CWatchpoint FromUserFileText(const QString& text);
  QString GetFieldText(int key) const;

  QStringList ToArgList() const;
  // 0, 1 or 2 as ParseLocation; -1 no location; -(1 + position) for an
  // argument that does not parse.
  static int FromArgList(const QStringList& args, CWatchpoint* wp);
  bool MatchesArgList(const QStringList& args) const;

  QString GetDescription() const;
  static QString GetLocationText(const QString& name, U64 addr, U64 addrMask, bool display);
  QString GetLocationText(bool display) const { return GetLocationText(GetSymbolName(), Addr, AddrMask, display); }
};
typedef QList<CWatchpoint> QWatchpoints;

Q_DECLARE_METATYPE(CWatchpoint)
Q_DECLARE_METATYPE(QWatchpoints)

// One layout with the device's record: lists travel to the device as bytes.
static_assert(sizeof(CWatchpoint) == sizeof(WP), "CWatchpoint and WP differ in size");
static_assert(offsetof(CWatchpoint, Addr) == offsetof(WP, Addr), "Addr");
static_assert(offsetof(CWatchpoint, AddrMask) == offsetof(WP, AddrMask), "AddrMask");
static_assert(offsetof(CWatchpoint, MatchValue) == offsetof(WP, Value), "MatchValue");
static_assert(offsetof(CWatchpoint, ValueMask) == offsetof(WP, ValueMask), "ValueMask");
static_assert(offsetof(CWatchpoint, ErrorCode) == offsetof(WP, ErrorCode), "ErrorCode");
static_assert(offsetof(CWatchpoint, InUse) == offsetof(WP, InUse), "InUse");
static_assert(offsetof(CWatchpoint, State) == offsetof(WP, State), "State");
static_assert(offsetof(CWatchpoint, AccessType) == offsetof(WP, AccessType), "AccessType");
static_assert(offsetof(CWatchpoint, AccessSize) == offsetof(WP, AccessSize), "AccessSize");
static_assert(offsetof(CWatchpoint, SymbolName) == offsetof(WP, Expression), "SymbolName");
