// displaycmds.cpp: the Edit commands that change how things are shown.
#include "state/displaycmds.h"

#include "commands/cmdrun.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/msgids.h"
#include "foundation/text/str.h"
#include "script/vxconst.h"
#include "state/cmdframe.h"

namespace {


const WINCMD_SERVICES& _S() { return *WINCMD_GetServices(); }

}  // namespace

int STATE_FindNamedSlot(const QString& text, const QList<WINCMD_NAMED_SLOT>& named) {
  bool ok = false;
  const qulonglong n = text.trimmed().toULongLong(&ok, 0);
  if (ok && n < (qulonglong)named.size()) return (int)n;
  for (int i = 0; i < named.size(); i++)
    if (text.compare(named[i].name, Qt::CaseInsensitive) == 0 || text.compare(named[i].label, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

bool STATE_ColorValue(const QString& given, U32* argb) {
  const QString text = given.trimmed();
  if (_S().parseColor && _S().parseColor(text, argb)) return true;
  bool ok = false;
  const qulonglong value = text.toULongLong(&ok, 0);
  if (!ok || value > 0xFFFFFFFFull) return false;
  *argb = (U32)value;
  return true;
}

I32 STATE_RefreshRateOf(const QString& text) {
  if (text.trimmed().compare(QLatin1String("off"), Qt::CaseInsensitive) == 0) return 0;
  return VXAPI::ParseFrequencyText(text.toUtf8().constData());
}

void STATE_EditDisplayFormat() {
  const I32 cmd = CMD_EDIT_DISPLAY_FORMAT;
  if (!CMD_CheckNumArgs(cmd, 0)) return;
  const QStringList args = CMD_GetArgs(cmd);
  const QString name = args.value(0);
  const I64 format = VXAPI::ParseValue(args.value(1));
  if (!CMDFRAME_IsDisplayFormat(format))
    return CMDFRAME_Error(cmd, MSG_INVALID_PARAMETER, STR_QuoteIfSpaces(args.value(1)));
  // The focused window's item, else the window of that name, else that
  // item in every window, else the register.
  const auto setItem = _S().setItemDisplayFormat;
  if (setItem && _S().focusedWindow && setItem(_S().focusedWindow(), name, (int)format)) return;
  if (WINCMD_WINDOW window = _S().findWindow ? _S().findWindow(name, false) : nullptr) {
    if (_S().setDisplayFormat) _S().setDisplayFormat(window, (int)format);
    return;
  }
  bool any = false;
  const QList<WINCMD_WINDOW> windows = _S().debugWindows ? _S().debugWindows() : QList<WINCMD_WINDOW>();
  for (WINCMD_WINDOW w : windows)
    if (setItem && setItem(w, name, (int)format)) any = true;
  if (any) return;
  if (!_S().setRegisterDisplayFormat || !_S().setRegisterDisplayFormat(name, (int)format))
    CMDFRAME_Error(cmd, MSG_UNKNOWN_SYMBOL, name);
}

void STATE_EditColor() {
  const I32 cmd = CMD_EDIT_COLOR;
  if (!CMD_CheckNumArgs(cmd, -1)) return;
  const QStringList args = CMD_GetArgs(cmd);
  const QList<WINCMD_NAMED_SLOT> named = _S().colorSlots ? _S().colorSlots() : QList<WINCMD_NAMED_SLOT>();
  const int slot = STATE_FindNamedSlot(args.value(0), named);
  if (slot < 0) return CMDFRAME_Error(cmd, MSG_UNKNOWN_COLOR, args.value(0));
  U32 argb = 0;
  if (!STATE_ColorValue(args.value(1), &argb))
    return CMDFRAME_Error(cmd, MSG_INVALID_PARAMETER, args.value(1));
  if (_S().setColor) _S().setColor(slot, argb);
  const QString value = QStringLiteral("0x") + QString::number(0xFF000000u | (argb & 0xFFFFFFu), 16).toUpper();
  CMD_SetArgsFromVariants(cmd, {named[slot].name, value});
}

void STATE_EditFont() {
  const I32 cmd = CMD_EDIT_FONT;
  const QStringList args = CMD_GetArgs(cmd);
  const QList<WINCMD_NAMED_SLOT> named = _S().fontSlots ? _S().fontSlots() : QList<WINCMD_NAMED_SLOT>();
  const int slot = STATE_FindNamedSlot(args.value(0), named);
  if (slot < 0) return CMDFRAME_Error(cmd, MSG_UNKNOWN_FONT, STR_QuoteIfSpaces(args.value(0)));
  const bool persistent = args.value(2).trimmed().toInt(nullptr, 10) != 0;
  if (!_S().setFont || !_S().setFont(slot, args.value(1), persistent))
    return CMDFRAME_Error(cmd, MSG_INVALID_PARAMETER, STR_QuoteString(args.value(1)));
  CMD_SetArgsFromVariants(cmd, {named[slot].name, args.value(1)});
}

void STATE_EditMemZone() {
  const I32 cmd = CMD_EDIT_MEM_ZONE;
  if (!CMD_CheckNumArgs(cmd, -1)) return;
  const QStringList args = CMD_GetArgs(cmd);
  const QString name = args.value(0);
  const QString zone = args.value(1);
  if (_S().setWatchItemMemZone && _S().setWatchItemMemZone(name, zone)) return;
  if (_S().setRegisterMemZone && _S().setRegisterMemZone(name, zone)) return;
  CMDFRAME_FailJoined(cmd, MSG_INVALID_PARAMETER, name);
}

void STATE_EditRefreshRate() {
  const I32 cmd = CMD_EDIT_REFRESH_RATE;
  if (!CMD_CheckNumArgs(cmd, -1)) return;
  const QStringList args = CMD_GetArgs(cmd);
  const QString name = args.value(0);
  const I32 rate = STATE_RefreshRateOf(args.value(1));
  if (rate < 0) return CMDFRAME_FailJoined(cmd, MSG_INVALID_PARAMETER, args.value(1));
  if (_S().setWatchItemRefreshRate && _S().setWatchItemRefreshRate(name, rate)) return;
  if (WINCMD_WINDOW window = _S().findWindow ? _S().findWindow(name, false) : nullptr) {
    if (_S().setRefreshRate) _S().setRefreshRate(window, rate);
    return;
  }
  CMDFRAME_FailJoined(cmd, MSG_INVALID_PARAMETER, name);
}

void STATE_EditCopy() {
  const I32 cmd = CMD_EDIT_COPY;
  QString text = CMD_GetArgs(cmd).value(0);
  if (text.isEmpty()) {
    if (!_S().selectedText || !_S().selectedText(&text)) return CMD_SetResult(cmd, -1);
    CMD_SetArgsFromVariants(cmd, {text});
  }
  if (_S().copyToClipboard) _S().copyToClipboard(text);
  CMD_SetResult(cmd, 0);
}
