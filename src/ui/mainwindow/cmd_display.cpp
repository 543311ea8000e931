// cmd_display.cpp: the Edit commands that change how things are shown:
// display formats of items and windows, application colours and fonts,
// memory zones and refresh rates of items, and copying to the clipboard.
#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QLineEdit>

#include "commands/cmdrun.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/text/str.h"
#include "foundation/uitypes.h"
#include "script/vxconst.h"
#include "ui/framework/modelview.h"
#include "ui/framework/tablemodel.h"
#include "ui/mainwindow/cmd_calls.h"
#include "ui/mainwindow/cmd_frame.h"
#include "ui/mainwindow/cmd_ids.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/style.h"

namespace {

enum {
  _MSG_UNKNOWN_COLOR = 52,
  _MSG_UNKNOWN_FONT = 62,
};

// Custom item roles of the debug-window models.
enum { _ROLE_DISPLAY_FORMAT = 43, _ROLE_REFRESH_RATE = 46, _ROLE_MEM_ZONE = 47 };

// A table slot by number (base from its prefix) below count, else by its
// identifier or label, without regard to case; -1 when none.
template <typename ROW>
int _FindSlot(const QString& text, const ROW* rows, int count) {
  bool ok = false;
  const qulonglong n = text.trimmed().toULongLong(&ok, 0);
  if (ok && n < (qulonglong)count) return (int)n;
  for (int i = 0; i < count; i++)
    if (text.compare(QLatin1String(rows[i].name), Qt::CaseInsensitive) == 0 ||
        text.compare(QLatin1String(rows[i].displayName), Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

// Writes a role into the item of a model-view window whose text equals the
// name exactly; false when the window has no such item.
bool _SetItemRole(CWindow* window, const QString& name, int role, const QVariant& value) {
  CModelViewWindow* view = qobject_cast<CModelViewWindow*>(window);
  if (!view || !view->dataModel) return false;
  const QModelIndex index = view->FindItem(name, Qt::CaseSensitive);
  if (!index.isValid()) return false;
  return view->dataModel->setData(index, value, role);
}

bool _SetRegisterRole(const CMainWindow* mw, const QString& name, int role, const QVariant& value) {
  const MWCMD_SERVICES* s = MWCMD_GetServices();
  CWindow* registers = mw->registerWindows.value(0);
  return registers && s->setRegisterRole && s->setRegisterRole(registers, name, role, value);
}

}  // namespace

int CMainWindow::ApplyItemDisplayFormat(CWindow* window, QString item, int format) {
  CModelViewWindow* view = qobject_cast<CModelViewWindow*>(window);
  if (!view || !view->dataModel) return -1;
  const QModelIndex index = view->FindItem(item, Qt::CaseSensitive);
  if (!index.isValid()) return -1;
  view->dataModel->SetItemRoleRecursive(index, _ROLE_DISPLAY_FORMAT, (uint)format, false, true);
  return 0;
}

void CMainWindow::OnActionEditDisplayFormatTriggered() {
  const I32 id = CMD_EDIT_DISPLAY_FORMAT;
  if (!CMD_CheckNumArgs(id, 0)) return;
  const QStringList args = CMD_GetArgs(id);
  const QString name = args.value(0);
  const QString formatText = args.value(1);
  const I64 format = VXAPI::ParseValue(formatText);
  if (!CMDFRAME_IsDisplayFormat(format)) return CMDFRAME_Error(id, _MSG_INVALID_PARAMETER, STR_QuoteIfSpaces(formatText));
  if (ApplyItemDisplayFormat(GetFocusedWindow(), name, (int)format) == 0) return;
  if (CWindow* window = FindWindowByName(name, false)) {
    window->SetDisplayFormat((int)format);
    return;
  }
  bool any = false;
  for (CWindow* w : windows)
    if (w && w != this && ApplyItemDisplayFormat(w, name, (int)format) == 0) any = true;
  if (any) return;
  if (!_SetRegisterRole(this, name, _ROLE_DISPLAY_FORMAT, QVariant((uint)format)))
    CMDFRAME_Error(id, _MSG_UNKNOWN_SYMBOL, name);
}

void CMainWindow::OnActionEditColorTriggered() {
  const I32 id = CMD_EDIT_COLOR;
  if (!CMD_CheckNumArgs(id, -1)) return;
  const QStringList args = CMD_GetArgs(id);
  const int slot = _FindSlot(args.value(0), ColorTable, COLOR_COUNT);
  if (slot < 0) return CMDFRAME_Error(id, _MSG_UNKNOWN_COLOR, args.value(0));
  const QString text = args.value(1).trimmed();
  QColor color = QColor::fromString(text);
  if (!color.isValid()) {
    bool ok = false;
    const qulonglong argb = text.toULongLong(&ok, 0);
    if (!ok || argb > 0xFFFFFFFFull) return CMDFRAME_Error(id, _MSG_INVALID_PARAMETER, args.value(1));
    color = QColor::fromRgba((QRgb)argb);
  }
  GUI_SetColor(slot, color, true);
  for (CWindow* w : windows) {
    if (!w || w == this) continue;
    w->SetColor(slot, color);
    w->Repaint();
  }
  const QString value = QStringLiteral("0x") + QString::number(0xFF000000u | (color.rgb() & 0xFFFFFFu), 16).toUpper();
  CMD_SetArgsFromVariants(id, {QString::fromLatin1(ColorTable[slot].name), value});
}

void CMainWindow::OnActionEditFontTriggered() {
  const I32 id = CMD_EDIT_FONT;
  const QStringList args = CMD_GetArgs(id);
  const int slot = _FindSlot(args.value(0), FontTable, FONT_COUNT);
  if (slot < 0) return CMDFRAME_Error(id, _MSG_UNKNOWN_FONT, STR_QuoteIfSpaces(args.value(0)));
  bool ok = false;
  const QFont font = GUI_FontFromString(args.value(1), &ok);
  if (!ok) return CMDFRAME_Error(id, _MSG_INVALID_PARAMETER, STR_QuoteString(args.value(1)));
  const bool persistent = args.value(2).trimmed().toInt(nullptr, 10) != 0;
  GUI_SetFont(slot, font, persistent);
  ApplyGUIFontsToDebugWindows();
  CMD_SetArgsFromVariants(id, {QString::fromLatin1(FontTable[slot].name), args.value(1)});
}

void CMainWindow::OnActionEditMemZoneTriggered() {
  const I32 id = CMD_EDIT_MEM_ZONE;
  if (!CMD_CheckNumArgs(id, -1)) return;
  const QStringList args = CMD_GetArgs(id);
  const QString name = args.value(0);
  const QVariant zone(args.value(1));
  if (_SetItemRole(CMDFRAME_ActiveWatchWindow(this), name, _ROLE_MEM_ZONE, zone)) return;
  if (_SetRegisterRole(this, name, _ROLE_MEM_ZONE, zone)) return;
  CMDFRAME_FailJoined(id, _MSG_INVALID_PARAMETER, name);
}

void CMainWindow::OnActionEditRefreshRateTriggered() {
  const I32 id = CMD_EDIT_REFRESH_RATE;
  if (!CMD_CheckNumArgs(id, -1)) return;
  const QStringList args = CMD_GetArgs(id);
  const QString name = args.value(0);
  const QString rateText = args.value(1);
  I32 rate = 0;
  if (rateText.trimmed().compare(QLatin1String("off"), Qt::CaseInsensitive) != 0)
    rate = VXAPI::ParseFrequencyText(rateText.toUtf8().constData());
  if (rate < 0) return CMDFRAME_FailJoined(id, _MSG_INVALID_PARAMETER, rateText);
  const MWCMD_SERVICES* s = MWCMD_GetServices();
  CWindow* watch = CMDFRAME_ActiveWatchWindow(this);
  if (watch && s->setWatchItemRefreshRate && s->setWatchItemRefreshRate(watch, name, rate)) return;
  if (CWindow* window = FindWindowByName(name, false)) {
    window->SetRefreshRate(rate);
    return;
  }
  CMDFRAME_FailJoined(id, _MSG_INVALID_PARAMETER, name);
}

void CMainWindow::OnActionEditCopyTriggered() {
  const I32 id = CMD_EDIT_COPY;
  const QString given = CMD_GetArgs(id).value(0);
  if (!given.isEmpty()) {
    QApplication::clipboard()->setText(given);
    CMD_SetResult(id, 0);
    return;
  }
  CWindow* window = GetFocusedWindow();
  if (qobject_cast<QLineEdit*>(QApplication::focusWidget()) || !window) {
    CMD_SetResult(id, -1);
    return;
  }
  QString text = window->GetSelectedText();
  if (text.isEmpty()) text = window->GetWordUnderCursor();
  CMD_SetArgsFromVariants(id, {text});
  QApplication::clipboard()->setText(text);
  CMD_SetResult(id, 0);
}
