// bptracepoint.cpp: the tracepoint record's text forms.
#include "state/bptracepoint.h"

#include <QMutexLocker>
#include <QStringList>
#include <cstring>

#include "foundation/app/log.h"
#include "proginfo/proginfo.h"
#include "script/vxconst.h"
#include "state/bprecord.h"

const char* const TP_KeyNames[TP_KEY_COUNT] = {"Tracepoint", "Type", "State"};

TP TP_Cleared() {
  TP tp;
  memset(&tp, 0, sizeof tp);
  tp.Addr = ~0ull;
  tp.Handle = -1;
  return tp;
}

bool TP_IsEmpty(const TP& tp) {
  static const char zero[sizeof(TP)] = {};
  return memcmp(&tp, zero, sizeof zero) == 0;
}

CSrcLoc TP_GetSrcLoc(const TP& tp) { return CSrcLoc(tp.File, tp.Line, tp.Column, 0); }

bool TP_IsValid(const TP& tp) { return tp.Addr != ~0ull || TP_GetSrcLoc(tp).IsValid(); }

TP TP_Make(TP_OPS op, const QString& location) {
  TP tp = TP_Cleared();
  tp.Op = op;
  TP_SetProperty(&tp, TP_KEY_LOCATION, location);
  return tp;
}

QString TP_GetPropertyText(const TP& tp, int key) {
  switch (key) {
    case TP_KEY_LOCATION: {
      const CSrcLoc loc = TP_GetSrcLoc(tp);
      return loc.IsValid() ? loc.ToFilePathText() : BP_FormatAddr(tp.Addr);
    }
    case TP_KEY_TYPE:
      return tp.Op == TP_OP_START_TRACE  ? QStringLiteral("Start")
             : tp.Op == TP_OP_STOP_TRACE ? QStringLiteral("Stop")
                                         : QString();
    case TP_KEY_STATE: return BP_ConstText(VXAPI::GetBPStateName(tp.State));
    default: return QString();
  }
}

void TP_SetProperty(TP* tp, int key, const QString& value) {
  switch (key) {
    case TP_KEY_LOCATION: {
      U64 a = 0;
      // A tracepoint address is read as 32 bits; a longer number goes to
      // the source-location reading.
      if (BP_ParseHex(value, &a) && a <= 0xFFFFFFFFull) {
        tp->Addr = a;
        tp->File = 0;
        tp->Line = 0;
      } else {
        const CSrcLoc loc = CSrcLoc::Resolve(value, true);
        tp->File = loc.fileNo;
        tp->Line = loc.line;
        tp->Addr = loc.IsValid() ? ELF_GetSrcLineAddr(CSrcLoc(loc.fileNo, loc.line)) : ~0ull;
      }
      tp->Column = 0;
      return;
    }
    case TP_KEY_TYPE: {
      const I64 v = VXAPI::ParseValue(value);
      if ((v & 0xFF) <= 1) {
        tp->Op = (U8)(v & 0xFF);
      } else {
        tp->Op = TP_OP_START_TRACE;
        LOG_GuiWarning(QStringLiteral("configuration error. not a valid tracepoint operation ") + value);
      }
      return;
    }
    case TP_KEY_STATE: {
      const I64 v = VXAPI::ParseValue(value);
      if ((v & 0xFF) <= BP_STATE_UNKNOWN) {
        tp->State = (U8)(v & 0xFF);
      } else {
        tp->State = BP_STATE_OFF;
        LOG_GuiWarning(QStringLiteral("configuration error. not a valid breakpoint state ") + value);
      }
      return;
    }
    default: return;
  }
}

QString TP_ToUserFileLine(const TP& tp) {
  const TP def = TP_Cleared();
  QString line;
  for (int key = 0; key < TP_KEY_COUNT; key++) {
    const QString text = TP_GetPropertyText(tp, key);
    if (text.isEmpty() || text == TP_GetPropertyText(def, key)) continue;
    if (!line.isEmpty()) line += QLatin1String(", ");
    line += QLatin1String(TP_KeyNames[key]) + QLatin1Char('=') + text;
  }
  return line;
}

TP TP_FromUserFileLine(const QString& line) {
  TP tp = TP_Cleared();
  for (const QString& part : line.split(QLatin1Char(','))) {
    const QStringList kv = part.split(QLatin1Char('='));
    if (kv.size() < 2) continue;
    const QString key = kv[0].trimmed();
    for (int k = 0; k < TP_KEY_COUNT; k++)
      if (key == QLatin1String(TP_KeyNames[k])) TP_SetProperty(&tp, k, kv[1].trimmed());
  }
  return tp;
}

QString TP_GetLocationText(const TP& tp) {
  const CSrcLoc loc = TP_GetSrcLoc(tp);
  if (!loc.IsValid()) return BP_FormatAddrDisplay(tp.Addr);
  QMutexLocker lock(&ProgramInfoMutex);
  CSrcLoc code(loc.fileNo, loc.line);
  const U64 own = ELF_GetSrcLineAddr(code);
  if (!ELF_IsCodeLine(code)) code = ELF_GetPrevCodeLine(code);
  const U64 first = code.line ? ELF_GetSrcLineAddr(code) : ~0ull;
  const ELF_SYM_HANDLE func = first != ~0ull ? ELF_GetFuncAtAddr(first) : 0;
  if (func && ELF_GetSymAddr(func) == own) return ELF_GetSymDisplayName(func);
  return loc.ToText();
}
