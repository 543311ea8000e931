// mainwindow_init.cpp: the program-wide start-up state that the main
// window's constructor puts in place before the form is built: Qt meta-type
// names, the probe backend, system variables and preferences, colours and
// fonts, the snapshot host table, the core plug-ins' log function and the
// instruction-trace store.
#include <QMetaType>
#include <QStringList>
#include <vector>

#include "core/callstack.h"
#include "core/corehost.h"
#include "device/device.h"
#include "device/devjob.h"
#include "device/devsnap.h"
#include "device/probeapi.h"
#include "elf/parser/elf_query.h"
#include "expr/symbol.h"
#include "foundation/app/appvars.h"
#include "foundation/app/log.h"
#include "foundation/records.h"
#include "project/session.h"
#include "project/snapshothost.h"
#include "project/sysvar.h"
#include "proginfo/srcloc.h"
#include "trace/itrace.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/style.h"

namespace {

// Registers T under a name and, where asked, under the name with "&" as well.
template <typename T>
void _Register(const char* name, bool withReference) {
  qRegisterMetaType<T>(name);
  if (withReference) qRegisterMetaType<T>((QByteArray(name) + "&").constData());
}

}  // namespace

// Program version word beside the snapshot host table: 3.40d.
enum { _VERSION_WORD = 34004 };

void CMainWindow::RegisterMetaTypes() {
  qRegisterMetaType<QStringList>("QStringList&");
  _Register<CCallFrame>("CCallFrame", true);
  _Register<CAddrRange>("CAddrRange", true);
  _Register<CMemBlock>("CMemBlock", false);
  _Register<CSymbol>("CSymbol", false);
  _Register<CSrcLoc>("QSrcLoc", false);
  _Register<U64>("ELF_SYM_HANDLE", true);
  _Register<ELF_SYM_LOC>("ELF_SYM_LOC", true);
  _Register<ELF_SYM_LOCS>("ELF_SYM_LOCS", true);
  _Register<QList<U32>>("QList<U32>", true);
  _Register<QList<I64>>("QList<I64>", true);
  _Register<QList<U64>>("QAddrList", false);
  _Register<QList<QString>>("QList<QString>", false);
  _Register<QMemBlocks>("QList<CMemBlock>", false);
  _Register<QMemBlocks>("QMemBlocks", false);
  _Register<QAddrRanges>("QList<CAddrRange>", false);
  _Register<QAddrRanges>("QAddrRanges", false);
  _Register<DEVICE_JOB>("DEVICE_JOB", true);
  _Register<U32>("U32", false);
  _Register<I32>("I32", false);
  _Register<I64>("I64", false);
  _Register<U64>("U64", false);
  _Register<U8>("U8", false);
  _Register<PLUGIN_TYPES>("PLUGIN_TYPES", false);
}

void CMainWindow::InitGlobalState() {
  ActiveProbeBackend.store(&VexoProbeBackend);

  SYSVAR_ResetAll();
  GetDevice();
  SYSVAR_LoadPreferences();

  GUI_ClearFontCaches();
  for (int id = 0; id < COLOR_COUNT; id++) GUI_ResetColor(id);
  backtraceSelected = false;
  GUI_LoadStyleSettings();

  SESSION_SetVersion(_VERSION_WORD);

  ITRACE_Init();
  ITRACE_SetClock((U64)SYSVAR_GetValueByIndex(VAR_TRACE_CORE_CLOCK));
  ITRACE_SetLimit((U64)SYSVAR_GetValueByIndex(VAR_TRACE_MAX_INST_CNT));
}
