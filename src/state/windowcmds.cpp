// windowcmds.cpp: the Window commands: showing and closing debug windows by
// name, the items of the windows the user fills, waiting for the windows'
// updates, exporting a window, and the full screen mode.
#include "state/windowcmds.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QTimer>

#include "commands/cmdrun.h"
#include "device/device.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/app/msgids.h"
#include "foundation/files/filefinder.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/numparse.h"
#include "foundation/text/str.h"
#include "script/vxconst.h"
#include "state/cmdframe.h"

namespace {

// Window.Show adds a window of a multi-instance kind when all are open, up
// to this many of the kind; a client repeating it gets an error after that.
enum { _MAX_WINDOWS_OF_KIND = 16 };

const WINCMD_SERVICES _noServices = {};
const WINCMD_SERVICES* _services = &_noServices;

const WINCMD_SERVICES& _S() { return *_services; }

WINCMD_WINDOW _Find(const QString& name, bool onlyVisible) {
  return _S().findWindow ? _S().findWindow(name, onlyVisible) : nullptr;
}

QString _Name(WINCMD_WINDOW window) { return _S().windowName ? _S().windowName(window) : QString(); }

void _Show(WINCMD_WINDOW window, bool activate) {
  if (_S().showWindow) _S().showWindow(window, activate);
}

bool _IsOpen(WINCMD_WINDOW window) { return _S().isOpen && _S().isOpen(window); }

// The window a command names (hidden ones included); null with "Unknown
// window" recorded.
WINCMD_WINDOW _FindNamed(I32 cmd, const QString& name) {
  WINCMD_WINDOW window = _Find(name, false);
  if (!window) CMDFRAME_Error(cmd, MSG_UNKNOWN_WINDOW, STR_QuoteIfSpaces(name));
  return window;
}

// The window of a one-argument command that names it, after the count check.
WINCMD_WINDOW _NamedByArg(I32 cmd) {
  if (!CMD_CheckNumArgs(cmd, -1)) return nullptr;
  return _FindNamed(cmd, CMD_GetSingleArg(cmd));
}

// The item window of an item command and its item text; null with the
// failing message recorded.
WINCMD_WINDOW _ItemWindow(I32 cmd, QStringList* args) {
  if (!CMD_CheckNumArgs(cmd, -1)) return nullptr;
  *args = CMD_GetArgs(cmd);
  const QString name = args->value(0);
  WINCMD_WINDOW window = _FindNamed(cmd, name);
  if (!window) return nullptr;
  if (!_S().isItemWindow || !_S().isItemWindow(window)) {
    CMDFRAME_Error(cmd, MSG_INVALID_PARAMETER, STR_QuoteIfSpaces(name));
    return nullptr;
  }
  if (args->value(1).isEmpty()) {
    CMDFRAME_Error(cmd, MSG_UNKNOWN_SYMBOL);
    return nullptr;
  }
  return window;
}

void _InsertItem(I32 cmd, bool append) {
  QStringList args;
  WINCMD_WINDOW window = _ItemWindow(cmd, &args);
  if (!window) return;
  int row = -1;
  if (!append) {
    bool ok = false;
    row = args.value(2).trimmed().toInt(&ok, 10);
    if (!ok || row < 0) row = 0;
  }
  if (_S().insertItem) _S().insertItem(window, args.value(1), row);
  if (!_IsOpen(window)) _Show(window, false);
}

// The probe library's web control panel, opened in the desktop's browser.
void _ShowProbePanel(I32 cmd) {
  const CDevice* device = CDevice::Instance();
  const QString url = device ? QString::fromStdString(device->GetVexoWebserverURL()) : QString();
  if (url.isEmpty())
    CMD_SetError(cmd, QStringLiteral("The %1 is not available: the probe library offers no web control panel")
                          .arg(QLatin1String(WINCMD_PROBE_PANEL_NAME)));
  else if (_S().openUrl)
    _S().openUrl(cmd, url, QStringLiteral("the ") + QLatin1String(WINCMD_PROBE_PANEL_NAME));
}

}  // namespace

const char WINCMD_PROBE_PANEL_NAME[] = "Vexo Control Panel";

void WINCMD_SetServices(const WINCMD_SERVICES* services) { _services = services ? services : &_noServices; }
const WINCMD_SERVICES* WINCMD_GetServices() { return _services; }

int STATE_WindowKindOfName(const QString& name) {
  static const char* const kindNames[WINCMD_KIND_COUNT] = {"Memory", "Registers", "Watched Data", "SmartView"};
  for (int i = 0; i < WINCMD_KIND_COUNT; i++)
    if (name == QLatin1String(kindNames[i])) return i;
  return -1;
}

void STATE_WindowShow() {
  const I32 cmd = CMD_WINDOW_SHOW;
  const QStringList args = CMD_GetArgs(cmd);
  if (args.size() > 2) return CMD_SetError(cmd, CMDFRAME_Message(MSG_WRONG_PARAM_COUNT), QString());
  const QString name = args.value(0);
  const bool editFocus = args.size() > 1 && STR_ParseBool(args[1]);
  WINCMD_WINDOW window = nullptr;
  const int kind = STATE_WindowKindOfName(name);
  if (kind >= 0) {
    // A closed window of the kind, else a new one up to the limit.
    const int count = _S().windowsOfKind ? _S().windowsOfKind(kind, &window) : 0;
    if (!window && count >= _MAX_WINDOWS_OF_KIND) {
      CMD_SetError(cmd, QStringLiteral("%1 %2 windows are open; no more are added").arg(count).arg(name));
      return;
    }
    if (!window && _S().addWindowOfKind) window = _S().addWindowOfKind(kind);
    if (!window) return;
  } else if (name == QLatin1String(WINCMD_PROBE_PANEL_NAME)) {
    return _ShowProbePanel(cmd);
  } else {
    window = _Find(name, false);
  }
  if (!window) return CMDFRAME_Error(cmd, MSG_UNKNOWN_WINDOW, STR_QuoteIfSpaces(name));
  CMD_SetArgsFromVariants(cmd, {_Name(window)});
  _Show(window, true);
  if (editFocus && _S().applyEditFocus) _S().applyEditFocus(window);
}

void STATE_WindowClose() {
  const I32 cmd = CMD_WINDOW_CLOSE;
  if (!CMD_CheckNumArgs(cmd, 0)) return;
  const QString name = CMD_GetSingleArg(cmd);
  WINCMD_WINDOW window = name.isEmpty() ? (_S().focusedWindow ? _S().focusedWindow() : nullptr) : _Find(name, true);
  if (window && _S().isFixedWindow && _S().isFixedWindow(window)) return CMD_Abort(cmd);
  if (!window) return CMDFRAME_Error(cmd, MSG_UNKNOWN_WINDOW, name.isEmpty() ? QString() : STR_QuoteIfSpaces(name));
  CMD_SetArgsFromVariants(cmd, {_Name(window)});
  if (_S().closeWindow) _S().closeWindow(window);
}

void STATE_WindowClear() {
  const I32 cmd = CMD_WINDOW_CLEAR;
  WINCMD_WINDOW window = _NamedByArg(cmd);
  if (!window) return;
  if (!_S().isContentsModifiable || !_S().isContentsModifiable(window))
    return CMDFRAME_Error(cmd, MSG_INVALID_PARAMETER, STR_QuoteIfSpaces(CMD_GetSingleArg(cmd)));
  if (_S().clear) _S().clear(window);
}

void STATE_WindowExpandAll() {
  WINCMD_WINDOW window = _NamedByArg(CMD_WINDOW_EXPAND_ALL);
  if (window && _S().expandAll) _S().expandAll(window, true);
}

void STATE_WindowCollapseAll() {
  WINCMD_WINDOW window = _NamedByArg(CMD_WINDOW_COLLAPSE_ALL);
  if (window && _S().expandAll) _S().expandAll(window, false);
}

void STATE_WindowSetDisplayFormat() {
  const I32 cmd = CMD_WINDOW_SET_DISPLAY_FORMAT;
  if (!CMD_CheckNumArgs(cmd, -1)) return;
  const QStringList args = CMD_GetArgs(cmd);
  WINCMD_WINDOW window = _FindNamed(cmd, args.value(0));
  if (!window) return;
  const I64 format = VXAPI::ParseValue(args.value(1));
  if (!CMDFRAME_IsDisplayFormat(format))
    return CMDFRAME_Error(cmd, MSG_INVALID_PARAMETER, STR_QuoteIfSpaces(args.value(1)));
  if (_S().setDisplayFormat) _S().setDisplayFormat(window, (int)format);
}

void STATE_WindowAdd() { _InsertItem(CMD_WINDOW_ADD, true); }
void STATE_WindowInsert() { _InsertItem(CMD_WINDOW_INSERT, false); }

void STATE_WindowRemove() {
  QStringList args;
  WINCMD_WINDOW window = _ItemWindow(CMD_WINDOW_REMOVE, &args);
  if (window && _S().removeItem) _S().removeItem(window, args.value(1));
}

void STATE_WindowWaitForUpdate() {
  const I32 cmd = CMD_WINDOW_WAIT_FOR_UPDATE_COMPLETE;
  if (!CMD_CheckNumArgs(cmd, -1)) return;
  bool ok = false;
  I64 limit = CMD_GetSingleArg(cmd).trimmed().toLongLong(&ok, 0);
  if (!ok || limit < 0) limit = 0;
  const I64 start = QDateTime::currentMSecsSinceEpoch();
  LOG_GuiFileOnly(QStringLiteral("Entering Window.WaitForUpdateComplete loop, Timeout=%1").arg(limit));
  // The wait sleeps in the event loop; a short timer wakes it to look at
  // the windows again when no event comes, so it costs next to no CPU.
  QTimer wake;
  wake.setInterval(20);
  wake.start();
  for (;;) {
    bool updating = false;
    const QList<WINCMD_WINDOW> windows = _S().debugWindows ? _S().debugWindows() : QList<WINCMD_WINDOW>();
    for (WINCMD_WINDOW w : windows)
      if (_S().isUpdating && _S().isUpdating(w)) {
        updating = true;
        break;
      }
    if (!updating) break;
    if (limit != 0 && QDateTime::currentMSecsSinceEpoch() - start >= limit) break;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  LOG_GuiFileOnly(QStringLiteral("Leaving Window.WaitForUpdateComplete loop, Timeout=%1").arg(limit));
}

void STATE_WindowExport() {
  const I32 cmd = CMD_WINDOW_EXPORT;
  if (!CMD_CheckNumArgs(cmd, -1)) return;
  const QStringList args = CMD_GetArgs(cmd);
  QString path = args.value(1);
  if (!path.isEmpty()) path = QDir::cleanPath(VxFile::NormalizePath(CFileFinder::ExpandMacros(path)));
  WINCMD_WINDOW window = _FindNamed(cmd, args.value(0));
  if (!window) return;
  if (!path.isEmpty() && !VxFile::IsValidFilePath(path))
    return CMDFRAME_Error(cmd, MSG_INVALID_FILENAME, path);
  QString error;
  if (!_S().exportWindow || !_S().exportWindow(window, path, &error))
    CMD_SetError(cmd, error.isEmpty() ? CMDFRAME_Message(MSG_EXPORT_FAILED) : error);
}

void STATE_WindowShowFullScreen() {
  const I32 cmd = CMD_WINDOW_SHOW_FULL_SCREEN;
  const QStringList args = CMD_GetArgs(cmd);
  if (args.size() > 1) return CMD_SetError(cmd, CMDFRAME_Message(MSG_WRONG_PARAM_COUNT));
  bool on = !(_S().isFullScreen && _S().isFullScreen());
  if (!args.isEmpty()) {
    bool recognised = false;
    on = STR_ParseBool(args[0], &recognised);
    if (!recognised) CMD_SetError(cmd, CMDFRAME_Message(MSG_INVALID_PARAMETER));
    if (!recognised && _S().updateActions) _S().updateActions();
    if (!recognised) return;
  }
  if (_S().setFullScreen) _S().setFullScreen(on);
  CMD_SetArgsFromVariants(cmd, {on ? QStringLiteral("1") : QStringLiteral("0")});
  if (_S().updateActions) _S().updateActions();
}
