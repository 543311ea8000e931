// diagnostics.cpp: the checks run after a project was opened or created,
// their logging once per project, and the diagnostics dialog's outcome.
#include <QFileInfo>

#include "commands/cmdrun.h"
#include "foundation/app/appenv.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/data/ranges.h"
#include "foundation/files/filefinder.h"
#include "foundation/files/vxfile.h"
#include "project/prjservices.h"
#include "project/project.h"
#include "project/sysvar.h"
#include "script/scrhost.h"

// Finds problems with a loaded project and brings them to the log and the dialog.
// CollectLoadDiagnostics builds two parallel lists, message ids and their arguments, from recorded
// entries, script checks and the two service tables. RunLoadDiagnostics collects once to see
// whether there is anything to tell, then lets the logging and the dialog collect again for
// themselves. The shared set m_reported keeps repeated texts out of the log, while the dialog
// still shows the whole list.
static const PROJECT_TARGET_SERVICES* _target = nullptr;

// Only the pointer is kept, so the table must outlive its use here.
void PROJECT_SetTargetServices(const PROJECT_TARGET_SERVICES* services) { _target = services; }
const PROJECT_TARGET_SERVICES* PROJECT_GetTargetServices() { return _target; }

// Core families for which an RTOS plug-in for the second kernel exists.
static bool _HasFreeRtosPlugin(U32 family) {
  // These are values of the core identifier's top byte: an identifier of 0x0E000000 shifted right
  // by 24 gives 14, which is listed.
  static const U32 families[] = {1, 3, 6, 7, 8, 9, 10, 11, 12, 14, 15, 19};
  for (U32 f : families)
    if (f == family) return true;
  return false;
}

// Virtual files are never looked up on disk and count as present. A folder at the resolved path
// counts as missing.
static bool _FileMissing(const QString& path) {
  const QString resolved = CFileFinder::Instance()->ResolvePath(path, false);
  if (VxFile::IsVirtualFile(resolved)) return false;
  const QFileInfo fi(resolved);
  return !(fi.exists() && fi.isFile());
}

// ids and args must stay equally long, since the callers index both with one counter. The add
// helper ensures this by appending to both, with an empty string where a message takes no
// argument.
int CProject::CollectLoadDiagnostics(QList<int>& ids, QStringList& args) {
  ids = m_diagIds;
  args = m_diagTexts;
  auto add = [&](int id, const QString& arg) {
    ids << id;
    args << arg;
  };
  const QString scriptError = SCR_GetLastError();
  if (!scriptError.isEmpty()) add(86, scriptError);
  QStringList names;
  GetRepeatedCommands(names);
  for (const QString& n : names) add(139, n);
  names.clear();
  GetRunControlCommandsInOnStartupComplete(names);
  for (const QString& n : names) add(183, n);

  const PROJECT_SERVICES* ui = PROJECT_GetServices();
  const PROJECT_TARGET_SERVICES* t = _target;
  const U32 core = t && t->coreId ? t->coreId() : 0;
  const U32 family = core >> 24;
  const bool rtosLoaded = ui && ui->rtosPluginLoaded && ui->rtosPluginLoaded();
  if (!rtosLoaded && t && t->hasSymbol) {
    if (t->hasSymbol("OS_Global")) add(137, QString());
    // With family 14 the result is message 138, with family 13 it is 184. Having no usable core
    // also leads to 184.
    if (t->hasSymbol("pxCurrentTCB")) add((I32)core > 0 && _HasFreeRtosPlugin(family) ? 138 : 184, QString());
  }
  // The signed comparison sends 0 and identifiers with the top bit set to the else branch, as
  // 0xFFFFFFFF becomes -1.
  if ((I32)core > 0) {
    // A missing slot counts as "registers present" here and suppresses the check of the default
    // file, whereas a missing corePluginReady below counts as "not ready".
    const bool cpuRegs = !ui || !ui->hasCpuRegisterSet || ui->hasCpuRegisterSet();
    const QString svd = ui && ui->defaultCpuSvdFilePath ? ui->defaultCpuSvdFilePath(core) : QString();
    if (!cpuRegs && !svd.isEmpty() && _FileMissing(svd)) add(90, QString());
    for (const QString& f : m_svdFiles)
      if (!f.isEmpty() && _FileMissing(f)) add(90, f);
    if (!t || !t->corePluginReady || !t->corePluginReady()) add(88, QString());
    if (t && t->programOpen && t->programOpen() && !(t->elfExecutable && t->elfExecutable() != 0))
      add(12, QString());
    U32 dataOrder = 0, instOrder = 0, dataTarget = 0, instTarget = 0;
    // The byte orders are compared only after the program's query returned 0. Data and
    // instructions are checked separately because they can differ.
    if (t && t->programOpen && t->programOpen() && t->elfByteOrder && t->targetEndianness &&
        t->elfByteOrder(&dataOrder, &instOrder) == 0) {
      t->targetEndianness(&dataTarget, &instTarget);
      if (dataOrder != dataTarget) add(13, QString());
      if (instOrder != instTarget) add(14, QString());
    }
    if (t && t->segments) {
      bool anyPhys = false, anyVirt = false, any = false;
      for (const auto& s : t->segments()) {
        any = true;
        anyPhys |= s.first != 0;
        anyVirt |= s.second != 0;
      }
      const I64 mode = APPVAR_Get(VAR_DOWNLOAD_ADDR);
      // One non-zero address is enough to count. In mode 0, segments {0, 0x8000} and {0, 0x9000}
      // have no physical but some virtual addresses and give 178; mode 1 is the mirror case.
      if (any && mode == 0 && !anyPhys && anyVirt) add(178, QString());
      if (any && mode == 1 && anyPhys && !anyVirt) add(179, QString());
    }
    if (APPVAR_Get(VAR_CALLSTACK_UNWIND_INFO_SRC) == 1 && t && t->ghsProducers) {
      const QStringList producers = t->ghsProducers();
      if (!producers.isEmpty()) {
        QStringList quoted;
        for (const QString& p : producers) quoted << QLatin1Char('\'') + p + QLatin1Char('\'');
        // This list differs from the one in _HasFreeRtosPlugin: 20 is only here, 1 and 19 only
        // there, so the two cannot be merged.
        static const U32 withInfo[] = {3, 6, 7, 8, 9, 10, 11, 12, 14, 15, 20};
        bool known = false;
        for (U32 f : withInfo) known |= f == family;
        add(known ? 180 : 181, quoted.join(QLatin1Char(',')));
      }
    }
  } else {
    const QString device = t && t->deviceName ? t->deviceName() : QString();
    if (!device.isEmpty()) add(89, device);
    else add(91, QString());
  }
  return ids.size();
}

QString CProject::FormatDiagnostic(int id, const QString& arg) {
  if (id < 0 || id >= MSG_CATALOG_SIZE) return QString();
  if (arg.isEmpty()) return QString::fromUtf8(MSG_Format(id, nullptr, 0));
  // The temporary from toUtf8 lives until the end of the full expression, so its pointer is valid
  // throughout the MSG_Format call.
  return QString::fromUtf8(MSG_Format(id, nullptr, 0, arg.toUtf8().constData()));
}

// Returns how many messages were newly logged. Keys are made from lower-case text, so messages
// that differ only in case are logged once.
int CProject::LogLoadDiagnostics() {
  QList<int> ids;
  QStringList args;
  CollectLoadDiagnostics(ids, args);
  int logged = 0;
  for (int i = 0; i < ids.size(); i++) {
    const QString text = FormatDiagnostic(ids[i], args[i]);
    const U32 key = UTIL_HashString(text.toLower());
    if (m_reported.contains(key)) continue;
    // An id outside the catalog gets no flags, so it is passed over without being marked as
    // reported.
    const U32 flags = ids[i] >= 0 && ids[i] < MSG_CATALOG_SIZE ? MSG_Catalog[ids[i]].flags : 0;
    if (flags & MSG_WARNING) LOG_GuiWarning(text);
    else if (flags & MSG_ERROR) LOG_GuiError(text);
    else continue;
    m_reported.insert(key);
    logged++;
  }
  return logged;
}

// Returns 0 for nothing found, 1 to carry on and -1 when the dialog was rejected. Any non-zero
// dialog result, including 2 for Escape, counts as carrying on.
int CProject::RunLoadDiagnostics(bool allowDialog) {
  const bool dialog = allowDialog && APPVAR_Get(PREF_SHOW_PROJECT_WARNINGS_DIALOG) != 0;
  QList<int> ids;
  QStringList args;
  if (CollectLoadDiagnostics(ids, args) == 0) return 0;
  LogLoadDiagnostics();
  if (!dialog) return 1;
  return ShowLoadDiagnosticsDialog() != 0 ? 1 : -1;
}

int CProject::ShowLoadDiagnosticsDialog() {
  QList<int> ids;
  QStringList args;
  CollectLoadDiagnostics(ids, args);
  QStringList lines;
  for (int i = 0; i < ids.size(); i++) lines << FormatDiagnostic(ids[i], args[i]);
  const PROJECT_SERVICES* ui = PROJECT_GetServices();
  // Stays -1 when no dialog is installed or no button was clicked, so the switch runs no command.
  int button = -1;
  const int result = ui && ui->runDiagnosticsDialog ? ui->runDiagnosticsDialog(lines, &button) : 1;
  switch (button) {
    case PROJECT_BUTTON_OPEN:
      CMD_Execute(CMD_FILE_OPEN_PROJECT_IN_EDITOR);
      break;
    case PROJECT_BUTTON_RETRY:
      CMD_Execute(CMD_FILE_OPEN, {SCR_GetProjectFilePath()});
      break;
    case PROJECT_BUTTON_CANCEL:
      CMD_Execute(CMD_FILE_NEW_PROJECT);
      break;
    default:
      break;
  }
  return result;
}
