// semihost.cpp: the semihosting handler: its start and stop with the core
// plug-in and the device, the completion of an operation and the input
// written into the target.
#include "ui/windows/console/semihost.h"

#include <QFile>
#include <atomic>

#include "core/corehost.h"
#include "device/devevt.h"
#include "device/device.h"
#include "expr/datamgr.h"
#include "foundation/app/appvars.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "proginfo/proginfo.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/style.h"
#include "ui/windows/console/semicfg.h"
#include "ui/windows/console/semidialog.h"
#include "ui/windows/console/tfmt.h"

namespace {

// Starts and stops semihosting and carries results and typed input back to the target. Start gives
// the settings text to the core plug-in, posts the trap address to the device thread and sets up
// the formatter; Stop takes these back. Device events keep an abort flag and a session count,
// which running operations and open questions look at. The one handler is made on first use and
// owns the settings dialog and the open host files.
CSemiHost* _instance = nullptr;
std::atomic<bool> _active{false};    // read by the device thread
// Set when a disconnect begins and cleared by the next finished connect or reset.
std::atomic<bool> _aborting{false};
std::atomic<U32> _session{0};        // sessions ended so far

void _PostTrapAddress(U64 address) {
  CDevice* d = CDevice::Instance();
  // Without a device the address is dropped.
  if (!d) return;
  DEVICE_JOB job{};
  job.JobType = JT_SET_CONFIG_PARAM;
  job.Param0 = DCP_SEMIHOSTING_TRAP_ADDR;
  job.Param1 = address;
  d->ScheduleJob(&job, CDevice::GetDefaultJobPrio(JT_SET_CONFIG_PARAM));
}

}  // namespace

bool SEMIHOST_IsAborting() { return _aborting.load(); }
U32 SEMIHOST_SessionNumber() { return _session.load(); }

// The settings dialog, made with the main window as parent on first use
// (the handler owns it).
CSemihostSettingsDialog* _dialog = nullptr;
// Null until ShowSettingsDialog has run once, so callers test it.
CSemihostSettingsDialog* SEMICFG_Dialog() { return _dialog; }

// The formatter's output goes to the terminal (SysWriteF sets the buffer).
CSemiHost::CSemiHost() { DEVEVT_AddListener(this); }

CSemiHost::~CSemiHost() {
  if (_instance == this) _instance = nullptr;
  delete _dialog;
  _dialog = nullptr;
  // Deleting a QFile also closes it.
  qDeleteAll(files);
  files.clear();
}

int (*CSemiHost::SettingsExecHook)(QDialog* dialog) = nullptr;

CSemiHost* CSemiHost::Instance() {
  if (!_instance) _instance = new CSemiHost();
  return _instance;
}

// Makes no handler, unlike Instance, and can return null.
CSemiHost* CSemiHost::Existing() { return _instance; }

bool CSemiHost::IsActive() { return _active.load(); }

QString CSemiHost::GetOperationName(U32 operation) {
  // These three have no entry in the settings module's table, which would give "?" for them.
  if (operation == SEMIHOST_SYS_IS_CONNECTED) return QStringLiteral("SysIsConnected");
  if (operation == SEMIHOST_SYS_EXIT_EXTENDED) return QStringLiteral("SysExitExtended");
  if (operation == SEMIHOST_SYS_WRITEF) return QStringLiteral("SysWriteF");
  return SEMICFG_GetOperationName(operation);
}

void CSemiHost::Start() {
  const QString settings = SEMICFG_ToString();
  U64 trap = SEMICFG_GetNumber(QStringLiteral("BPAddress"));
  // All ones can be a stored value as well as an absent key, so the key itself is looked up. Only
  // without it is the address taken from the first matching program symbol, or left at all ones if
  // there is none.
  if (SEMICFG_Find(QStringLiteral("BPAddress")) < 0) {
    trap = ~0ull;
    for (ELF_SYM_HANDLE s : ELF_FindSymbolsByName(QStringLiteral("MARVEK_SEMIHOST_DebugHalt"), true, true, true, true, true)) {
      trap = ELF_GetSymAddr(s);
      break;
    }
  }
  // ModeBP 1 turns the breakpoint trap off: all ones is sent, whatever address was found.
  _PostTrapAddress(SEMICFG_GetNumber(QStringLiteral("ModeBP")) == 1 ? ~0ull : trap);
  const CORE_PLUGIN_API* api = COREHOST_GetPluginApi();
  const I32 rc = api && api->InitSemihosting ? api->InitSemihosting(settings.toUtf8().constData()) : -1;
  // Semihosting counts as active only when the plug-in has the function and it returned 0.
  _active.store(api && api->InitSemihosting && rc == 0);
  if (rc == -1)
    LOG_GuiError(QStringLiteral("Failed to initialize target-specific semihosting IO: target core support plugin "
                                "function 'InitSemihosting' returned error code"));
  const CORE_STATIC_INFO* info = COREHOST_GetStaticInfo();
  CDevice* d = CDevice::Instance();
  // RISC-V's long double is the 16-byte quad; ARM's is the double.
  const bool riscv = (COREHOST_GetCurrentCore() >> 24) == (CORE_ID_RV32 >> 24);
  // Without core information the formatter gets 4-byte addresses, and without a device it is not
  // told big-endian.
  TFMT_Install(info && info->AddrSize == 8 ? 8 : 4, d && d->GetDataEndian() == ENDIAN_BIG, riscv);
}

void CSemiHost::Stop() {
  // The trap address is withdrawn and the active flag cleared before the plug-in is shut down.
  _PostTrapAddress(~0ull);
  _active.store(false);
  const CORE_PLUGIN_API* api = COREHOST_GetPluginApi();
  if (api && api->DeinitSemihosting) api->DeinitSemihosting();
  TFMT_Clear();
}


void CSemiHost::ShowSettingsDialog() {
  if (!_dialog) _dialog = new CSemihostSettingsDialog(GUI_GetMainWindow());
  // Fetched anew at each call, so a changed application font reaches a dialog made earlier. Each
  // child is set as well, since one with a font of its own would not follow the dialog.
  const QFont font = GUI_GetFont(FONT_APP);
  _dialog->setFont(font);
  for (QWidget* w : _dialog->findChildren<QWidget*>()) w->setFont(font);
  if (SettingsExecHook) SettingsExecHook(_dialog);
  else _dialog->exec();
}

void CSemiHost::CompleteOperation(U32 operation, U64 result) {
  char text[256];
  LOG_GuiInfo(QString::fromUtf8(MSG_FormatText(235, text, (int)sizeof text,
                                               GetOperationName(operation).toUtf8().constData(), (long long)result)));
  if (CDevice* d = CDevice::Instance()) d->NotifySemihostingResult(result);
  // No operation is open from here on.
  currentOperation = -1;
}

I32 CSemiHost::WriteInput(const char* text, U64 address, U32 count) {
  const U32 length = text ? (U32)strlen(text) : 0;
  if (count == 0 || length == 0) return -1;
  // At most count bytes are written, and a zero byte is added only if it fits. With count 10,
  // "abc" writes four bytes and returns 7, as the zero is not counted. With count 3, "abcdef"
  // writes "abc" without a zero and returns 0.
  QByteArray bytes(text, (int)std::min(length, count));
  if (length < count) bytes.append('\0');
  CDeviceDataManager::Instance()->WriteMem(address, (U32)bytes.size(), reinterpret_cast<const U8*>(bytes.constData()),
                                           (I8)APPVAR_Get(VAR_ACCESS_WIDTH), 0, nullptr);
  return length < count ? (I32)(count - length) : 0;
}

void CSemiHost::OnDeviceConnectDone(CONNECT_MODES) { _aborting.store(false); }

void CSemiHost::OnDeviceResetDone(U64, RESET_MODES) { _aborting.store(false); }

void CSemiHost::OnDeviceAboutToDisconnect() {
  // The flag stops operations that are under way. The count is needed besides it, because a new
  // connection clears the flag while an old question may still be open.
  _aborting.store(true);
  _session.fetch_add(1);
}
