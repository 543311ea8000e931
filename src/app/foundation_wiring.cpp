// foundation_wiring.cpp: the foundation's tables (program environment, log,
// file finder, value texts) and the source-text highlighter's host.
#include "app/foundation_wiring.h"

#include <QApplication>
#include <QThread>
#include <cstring>

#include "app/wiring_shared.h"
#include "core/corehost.h"
#include "foundation/app/appenv.h"
#include "foundation/app/log.h"
#include "foundation/files/filefinder.h"
#include "foundation/text/valuetext.h"
#include "proginfo/highlight.h"
#include "project/project.h"
#include "script/scrhost.h"
#include "ui/windows/code/srcfileswindow.h"
#include "ui/windows/console/consolewindow.h"

using namespace Wiring;

namespace {

int _BaseTypeInfo(U32 context, U32 baseType, STR_BASE_TYPE_INFO* info) {
  const CORE_PLUGIN_API* api = COREHOST_GetPluginApi();
  if (!_core.ready || !api->GetCTypeInfo) return -1;
  CORE_CTYPE_INFO t;
  memset(&t, 0, sizeof t);
  if (api->GetCTypeInfo(context, baseType, &t) != 0) return -1;
  info->size = t.Size;
  info->isSigned = (t.Flags & (CORE_CTYPE_FLAG_SIGNED | CORE_CTYPE_FLAG_FLOAT)) ? 1 : 0;
  return 0;
}

// --- the project -> foundation's path macros -----------------------------------------

QString _ProgramFilePath() { return CProject::Instance()->GetProgramFile(); }

// --- the tables ----------------------------------------------------------------------

const APP_SERVICES _appServices = {
    SCR_GetProjectFilePath,      // projectFilePath: the project script's file
    _ProgramFilePath,            // programFilePath: the project's program file
};

const LOG_SERVICES _logServices = {
    CConsoleWindow::Print,   // consolePrint: the console window (none yet: dropped)
    SCR_OnLogError,   // scriptError: the project script's OnError
};

// The path under which the source files window lists a program file; the
// window is a widget, so only the GUI thread asks it.
QString _SourceWindowPath(int fileNo) {
  if (fileNo < 0 || !qApp || QThread::currentThread() != qApp->thread()) return QString();
  return CSourceFilesWindow::Files()->GetFile((U32)fileNo).path;
}

const FINDER_SERVICES _finderServices = {
    _SourceWindowPath,   // sourceWindowPath: the source files window's record
};

// The source-text highlighter: the mnemonic column's width from the core
// plug-in's static information, register names from the register window.
U32 _MaxMnemonicLength() { return COREHOST_GetStaticInfo()->MaxMnemonicLen; }
const SRCTXT_HOST _srcTextHost = {
    _MaxMnemonicLength,   // maxMnemonicLength
    _RegLocation,         // registerLocation: the first register window
};

const STR_VALUE_SERVICES _valueServices = {
    _BaseTypeInfo,   // baseTypeInfo
};

}  // namespace

const APP_SERVICES* APP_AppServices() { return &_appServices; }
const LOG_SERVICES* APP_LogServices() { return &_logServices; }
const FINDER_SERVICES* APP_FinderServices() { return &_finderServices; }
const STR_VALUE_SERVICES* APP_ValueServices() { return &_valueServices; }
const SRCTXT_HOST* APP_SourceTextHost() { return &_srcTextHost; }
