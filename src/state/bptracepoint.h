// bptracepoint.h: the tracepoint record TP that the device keeps (device.h),
// as the breakpoint subsystem builds, reads and writes it: location texts,
// the user-file line and the two operations.
// Thread rule: GUI thread only.
#pragma once

#include <QList>
#include <QString>

#include "device/device.h"
#include "proginfo/srcloc.h"

enum TP_KEYS { TP_KEY_LOCATION = 0, TP_KEY_TYPE, TP_KEY_STATE, TP_KEY_COUNT };
extern const char* const TP_KeyNames[TP_KEY_COUNT];

typedef QList<TP> QTracepoints;

// The record of no tracepoint: all zero, Addr -1, Handle -1.
TP TP_Cleared();
// A record for an operation at a location text typed by the user; state off.
TP TP_Make(TP_OPS op, const QString& location);
TP TP_FromUserFileLine(const QString& line);
QString TP_ToUserFileLine(const TP& tp);
QString TP_GetPropertyText(const TP& tp, int key);
void TP_SetProperty(TP* tp, int key, const QString& value);
CSrcLoc TP_GetSrcLoc(const TP& tp);
bool TP_IsValid(const TP& tp);
bool TP_IsEmpty(const TP& tp);  // all bytes zero: a free device slot
// The location the breakpoint window shows: a function name, a short
// source location or the grouped address.
QString TP_GetLocationText(const TP& tp);
