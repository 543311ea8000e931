// semihost_ops.cpp: the semihosting operations: a trap's dispatch and the
// operation table (console text and input, host files, time, command line,
// exit, formatted output).
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "commands/cmdrun.h"
#include "core/corehost.h"
#include "device/devevt.h"
#include "device/device.h"
#include "expr/datamgr.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/inputdialog.h"
#include "ui/widgets/messagebox.h"
#include "ui/widgets/style.h"
#include "ui/windows/console/consolewindow.h"
#include "ui/windows/console/semicfg.h"
#include "ui/windows/console/semihost.h"
#include "ui/windows/console/terminalwindow.h"
#include "ui/windows/console/tfmt.h"

// Carries out the target's semihosting requests on the host. OnDeviceSemihostingTrap passes a
// known operation to PerformOperation, which lets Result pick the handler and then reports the
// value through CompleteOperation. Handlers with several parameters first read them as a block of
// words from target memory, and open host files are shared between the handlers in a map keyed by
// their handle. Input through the terminal leaves the operation open, without a result for now.
// Transfer loops and steps after a dialog look at the abort flag, because the session can end in
// between.
bool SEMIHOST_IsAborting();

namespace {

// Served as a small read-only file; its size is the limit for seeks, reads and the reported
// length.
const U8 _features[5] = {0x53, 0x48, 0x46, 0x42, 0x01};
// A name of 254 bytes still leaves room for a zero in the 256-byte buffer of ReadName. The other
// sizes bound a single transfer, so the loops can notice an abort between two of them.
enum { _NAME_MAX = 254, _WRITE_CHUNK = 4095, _READ_CHUNK = 32767, _WRITE0_PIECE = 256 };

void _Error(const QString& text) { CConsoleWindow::Print(text, CONSOLE_CLASS_ERROR); }
void _Info(const QString& text) { CConsoleWindow::Print(text, CONSOLE_CLASS_STANDARD); }

U32 _ReadFlags() {
  const CDevice* d = CDevice::Instance();
  return d ? d->GetMemReadFlags() : 0;
}

// The terminal shows what the formatter flushes.
void _TerminalFlush(TFMT_OUTPUT* out) {
  // Only the first fill bytes count. As Latin-1 each byte is one character, so text may be split
  // between two flushes at any byte.
  CTerminalWindow::Instance()->AddText(QString::fromLatin1(out->buffer, out->fill));
}

// The bytes from an address, up to want, that target memory holds: the
// leading bytes a read of the range gets, the range halved while none come.
// The read also waits for the writes posted before it, so a long transfer
// goes at the target's pace.
U32 _TargetRoom(U64 address, U32 want, U8* scratch) {
  // The scratch buffer must hold want bytes; its contents do not matter, only the count does. If
  // 100 bytes are wanted and the first read gets 30, the result is 30. If nothing comes, the tries
  // go on with 50, 25, 12, 6, 3 and 1 before the result is 0.
  for (U32 n = want; n > 0; n /= 2) {
    const int good = TFMT_ReadTargetMem(address, scratch, n);
    if (good > 0) return (U32)good;
  }
  return 0;
}

const char* _Name(U32 op) {
  // Static, so that the returned pointer outlives the call. It is good until the next call, which
  // replaces the text.
  static QByteArray name;
  name = CSemiHost::GetOperationName(op).toLatin1();
  return name.constData();
}

}  // namespace

U32 CSemiHost::WordSize() const {
  const CORE_STATIC_INFO* info = COREHOST_GetStaticInfo();
  // Without core information the words are taken as 4 bytes.
  return info && info->AddrSize == 8 ? 8 : 4;
}

bool CSemiHost::ReadWord(U64 address, U64* value) const {
  U64 v = 0;
  const U32 size = WordSize();
  // The cache is bypassed because the target may have filled the block just before the trap, and a
  // cached copy could be older. On failure the caller's value is left as it was.
  if (CDeviceDataManager::Instance()->ReadMemValue(address, size, _ReadFlags() | DATAMGR_FLAG_BYPASS_CACHE, &v) != (int)size) return false;
  *value = size == 4 ? (v & 0xFFFFFFFFull) : v;
  return true;
}

bool CSemiHost::ReadBlock(U64 address, int count, U64* words, const char* failure) const {
  for (int i = 0; i < count; i++) {
    // An abort fails without a message here; PerformOperation reports it once.
    if (SEMIHOST_IsAborting()) return false;
    // Word i lies i word sizes behind the start: the third word is at offset 8 on a 32-bit target
    // and at 16 on a 64-bit one.
    if (!ReadWord(address + (U64)i * WordSize(), &words[i])) {
      // A null text keeps the failure silent, as SysExit wants for the extended exit.
      if (failure) _Error(QString::fromLatin1(failure));
      return false;
    }
  }
  return true;
}

int CSemiHost::ReadTarget(U64 address, U32 count, U8* data) const {
  // Nothing to read counts as success, so ReadName accepts a length of 0 and yields an empty name.
  if (count == 0) return 0;
  return CDeviceDataManager::Instance()->ReadMem(address, nullptr, count, 0, 0, _ReadFlags(), data, nullptr);
}

void CSemiHost::WriteTargetMem(U64 address, const QByteArray& bytes) const {
  // SysRead relies on this when the features file is at its end and there is nothing to copy.
  if (bytes.isEmpty()) return;
  CDeviceDataManager::Instance()->WriteMem(address, (U32)bytes.size(), reinterpret_cast<const U8*>(bytes.constData()),
                                           (I8)APPVAR_Get(VAR_ACCESS_WIDTH), 0, nullptr);
}

// A target's name is resolved once, against the current directory, to the
// absolute path that the question shows and the operation uses.
bool CSemiHost::ReadName(U64 address, U64 length, const char* command, QString* name) const {
  // Compared in 64 bits, before the length is cut to 32 bits below: 0x100000005 is refused and not
  // taken as 5. It also keeps the read within the buffer.
  if (length > _NAME_MAX) {
    _Error(QStringLiteral("Command %1 failed: max. file name size exceeded.").arg(QLatin1String(command)));
    return false;
  }
  U8 buffer[256] = {0};
  if (ReadTarget(address, (U32)length, buffer) != (int)length) {
    _Error(QStringLiteral("Command %1 failed: target memory could not be read.").arg(QLatin1String(command)));
    return false;
  }
  // A zero byte ends the name early, so the given length may include the terminator: "a.txt" with
  // length 5 or 6 gives the same name.
  const QString raw = QString::fromLatin1(reinterpret_cast<const char*>(buffer), (int)strnlen((const char*)buffer, length));
  // A name with a leading colon is not resolved, so that SysOpen can compare it with its special
  // names. An empty name stays empty and is turned down by the callers.
  if (raw.startsWith(QLatin1Char(':'))) *name = raw;
  else *name = raw.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(raw).absoluteFilePath());
  return true;
}

bool CSemiHost::IsConsoleHandle(U64 handle) const {
  // Only the low 32 bits count, so the sign-extended 0xFFFFFFFFFFFFFF00 of a 64-bit target matches
  // the console handle as 0xFFFFFF00 does.
  const I32 h = (I32)(U32)handle;
  return h == 0 || h == 1 || h == 2 || (U32)h == SEMIHOST_CONSOLE_HANDLE;
}

// ---- the trap and its dispatch -----------------------------------------------------------

void CSemiHost::OnDeviceSemihostingTrap(U64 operation, U64 parameter) {
  if (SEMIHOST_IsAborting()) return;
  // All ones means that the halt came without an operation number.
  if (operation != ~0ull) {
    PerformOperation(operation, parameter);
    return;
  }
  const CORE_PLUGIN_API* api = COREHOST_GetPluginApi();
  const char* text = api && api->GetSemihostingHaltText ? api->GetSemihostingHaltText() : nullptr;
  // With no text from the plug-in there is no question, and the target is resumed below.
  if (text && *text) {
    const int answer = CMessageBox::AskYesNoDontShowAgain(
        QStringLiteral("Application halt on semihosting trap"), QString::fromUtf8(text), 0,
        QStringLiteral("warning-48.png"), QDialogButtonBox::Yes | QDialogButtonBox::No,
        QStringLiteral("Disable Semihosting"), QStringLiteral("Continue"));
    // Answer 1 is the choice to disable. The modes are put into the list, then applied, then
    // saved, and the method returns without resuming the target. ModeBP 1 is the value for which
    // Start posts no trap address.
    if (answer == 1) {
      SEMICFG_SetNumber(QStringLiteral("ModeBKPT"), 2);
      SEMICFG_SetNumber(QStringLiteral("ModeBP"), 1);
      SEMICFG_SetNumber(QStringLiteral("ModeSVC"), 2);
      SEMICFG_Apply();
      SEMICFG_SaveToProject();
      return;
    }
  }
  // Listeners are told before the job is queued, so the notice comes ahead of the resume itself.
  DEVEVT_NotifyAboutToResume(0);  // a normal resume
  if (CDevice* d = CDevice::Instance()) {
    DEVICE_JOB job{};
    job.JobType = JT_CONTINUE;
    job.Param0 = 0;
    d->ScheduleJob(&job, CDevice::GetDefaultJobPrio(JT_CONTINUE));
  }
}

int CSemiHost::PerformOperation(U64 operation, U64 parameter) {
  // Stays set until CompleteOperation resets it to -1, so GetCurrentOperation names the open
  // request while terminal input is awaited.
  currentOperation = (I32)operation;
  char text[256];
  LOG_GuiInfo(QString::fromUtf8(MSG_FormatText(234, text, (int)sizeof text, _Name((U32)operation))));
  // Leaves before a result exists, so nothing is reported to the device; the caller learns of it
  // from the return value.
  if (operation == SEMIHOST_SYS_ENTER_SVC) return SEMIHOST_NOT_PERFORMED;
  bool waiting = false;
  const U64 result = Result((I32)operation, parameter, &waiting);
  // The session may have ended while a handler waited in a dialog. The result is then dropped and
  // no exit command runs.
  if (SEMIHOST_IsAborting()) {
    _Error(QStringLiteral("semihosting operation %1 aborted by user").arg(GetOperationName((U32)operation)));
    return SEMIHOST_DONE;
  }
  // A waiting request has no result yet; the 0 its handler returned is only a placeholder and must
  // not reach the target.
  if (!waiting) CompleteOperation((U32)operation, result);
  // Comes after the completion, so the result is handed over before the command runs. It also runs
  // when SysExit returned a failure. ExitMode 1 halts; another value or a missing key stops.
  if ((operation == SEMIHOST_SYS_EXIT || operation == SEMIHOST_SYS_EXIT_EXTENDED) && !SEMIHOST_IsAborting())
    CMD_Execute(SEMICFG_GetNumber(QStringLiteral("ExitMode")) == 1 ? CMD_DEBUG_HALT : CMD_DEBUG_STOP);
  return waiting ? SEMIHOST_WAITING : SEMIHOST_DONE;
}

U64 CSemiHost::Result(I32 op, U64 parameter, bool* waiting) {
  // All ones, which is -1 as a signed number, tells the target that an operation failed.
  const U64 fail = ~0ull;
  switch (op) {
    case SEMIHOST_SYS_IS_CONNECTED: return 1;
    case SEMIHOST_SYS_OPEN: return SysOpen(parameter);
    case SEMIHOST_SYS_CLOSE: return SysClose(parameter);
    case SEMIHOST_SYS_WRITEC: {
      U8 c = 0;
      // A failed read is only reported in the console; the target gets 0 either way.
      if (ReadTarget(parameter, 1, &c) != 1)
        _Error(QStringLiteral("Command SYS_WRITEC failed: target memory could not be read."));
      else
        CTerminalWindow::Instance()->AddText(QString(QChar((ushort)c)));
      return 0;
    }
    case SEMIHOST_SYS_WRITE0: return SysWrite0(parameter);
    case SEMIHOST_SYS_WRITE: return SysWrite(parameter);
    case SEMIHOST_SYS_READ: return SysRead(parameter, waiting);
    case SEMIHOST_SYS_READC: return SysReadC(waiting);
    case SEMIHOST_SYS_ISERROR: return 0;
    case SEMIHOST_SYS_ISTTY: {
      U64 h = 0;
      if (!ReadBlock(parameter, 1, &h, "Command SysIsTty failed: target memory could not be read.")) return fail;
      return (h == 1 || h == SEMIHOST_CONSOLE_HANDLE) ? 1 : 0;
    }
    case SEMIHOST_SYS_SEEK: return SysSeek(parameter);
    case SEMIHOST_SYS_FLEN: return SysFlen(parameter);
    case SEMIHOST_SYS_TMPNAM: _Error(QStringLiteral("Command SYS_TMPNAM failed: declined for security reasons.")); return fail;
    case SEMIHOST_SYS_REMOVE: return SysRemove(parameter);
    case SEMIHOST_SYS_RENAME: return SysRename(parameter);
    // Milliseconds divided by ten give hundredths of a second: 1234567 becomes 123456.
    case SEMIHOST_SYS_CLOCK: return (U64)(QDateTime::currentMSecsSinceEpoch() / 10);
    case SEMIHOST_SYS_TIME: return (U64)QDateTime::currentSecsSinceEpoch();
    case SEMIHOST_SYS_SYSTEM:
      _Error(QStringLiteral("Command SYS_SYSTEM failed: target tries to pass a command to host command interpreter. "
                            "Declined for security reasons."));
      return fail;
    // This is the host's own errno. The file handlers set it to EBADF for an unknown handle, so
    // the target can ask for the reason after a failure.
    case SEMIHOST_SYS_ERRNO: return (U64)(I64)errno;
    case SEMIHOST_SYS_GET_CMDLINE: return SysGetCmdLine(parameter);
    case SEMIHOST_SYS_HEAPINFO: _Error(QStringLiteral("Command SYS_HeapInfo not implemented.")); return 0;
    case SEMIHOST_SYS_EXIT:
    case SEMIHOST_SYS_EXIT_EXTENDED: return SysExit(op, parameter);
    case SEMIHOST_SYS_ELAPSED: _Error(QStringLiteral("Command SYS_ELAPSED failed: command is not supported.")); return fail;
    case SEMIHOST_SYS_TICKFREQ: _Error(QStringLiteral("Command SYS_TICKFREQ failed: command not supported.")); return fail;
    case SEMIHOST_SYS_WRITEF: return SysWriteF(parameter);
    default: _Error(QStringLiteral("unsupported semihosting opcode %1").arg(op)); return fail;
  }
}

// ---- files ----------------------------------------------------------------------------------

U64 CSemiHost::SysOpen(U64 parameter) {
  U64 w[3];
  if (!ReadBlock(parameter, 3, w, "Command SYS_OPEN failed: target memory could not be read.")) return ~0ull;
  QString name;
  if (!ReadName(w[0], w[2], "SYS_OPEN", &name)) return ~0ull;
  const U64 mode = w[1];
  // The two special names are handled before the permission check, since no host file is opened
  // for them.
  if (name == QLatin1String(":tt")) return SEMIHOST_CONSOLE_HANDLE;
  if (name == QLatin1String(":semihosting-features")) {
    if (mode > 1) {
      _Error(QStringLiteral("Command SYS_OPEN failed: Invalid mode flags for request of supported features."));
      return ~0ull;
    }
    // There is one read position for the features file, so each open starts it again from the
    // beginning.
    featuresPos = 0;
    return SEMIHOST_FEATURES_HANDLE;
  }
  // Modes 0 to 3 need an existing file. Qt's ReadWrite would create a missing one, so the mode
  // stays NotOpen and the open fails further down. The permission bits are set all the same, so
  // the check still runs.
  const bool exists = QFileInfo::exists(name);
  QIODevice::OpenMode open = QIODevice::NotOpen;
  U32 bits = 0;
  // The modes come in pairs that differ in fopen's binary flag. Both of a pair open alike, so
  // bytes pass unchanged in text mode too.
  switch (mode) {
    case 0: case 1: if (exists) open = QIODevice::ReadOnly; bits = SEMICFG_MODE_READ; break;
    case 2: case 3: if (exists) open = QIODevice::ReadWrite; bits = SEMICFG_MODE_READ | SEMICFG_MODE_WRITE; break;
    case 4: case 5: open = QIODevice::WriteOnly | QIODevice::Truncate; bits = SEMICFG_MODE_WRITE; break;
    case 6: case 7: open = QIODevice::ReadWrite | QIODevice::Truncate; bits = SEMICFG_MODE_READ | SEMICFG_MODE_WRITE; break;
    case 8: case 9: open = QIODevice::WriteOnly | QIODevice::Append; bits = SEMICFG_MODE_WRITE; break;
    case 10: case 11: open = QIODevice::ReadWrite; bits = SEMICFG_MODE_READ | SEMICFG_MODE_WRITE; break;
    // An unknown mode such as 12 leaves no permission bits, so no question is asked, and NotOpen,
    // so the open fails.
    default: break;
  }
  // Must come before the open, because Truncate would already have emptied the file.
  if (SEMICFG_AskPermission(SEMIHOST_SYS_OPEN, bits, name, QString()) != SEMICFG_ALLOWED) return ~0ull;
  // No folder is made: a name in a missing folder fails.
  auto* file = new QFile(name);
  if (name.isEmpty() || open == QIODevice::NotOpen || !file->open(open)) {
    delete file;
    _Error(QStringLiteral("Command SYS_OPEN failed: file could not be opened."));
    return ~0ull;
  }
  LOG_GuiInfo(QStringLiteral("Semihosting SysOpen of ") + name);
  // The host's descriptor is the handle. It is widened with its sign, and the lookups widen the
  // low 32 bits in the same way, so the keys agree for 32-bit and 64-bit targets.
  const U64 handle = (U64)(I64)file->handle();
  // An entry left under the same number would lose its only pointer in the insert below. If there
  // is none, take gives null and the delete does nothing.
  delete files.take(handle);
  files.insert(handle, file);
  return handle;
}

U64 CSemiHost::SysClose(U64 parameter) {
  U64 h = 0;
  if (!ReadBlock(parameter, 1, &h, "Command SYS_CLOSE failed: target memory could not be read.")) return ~0ull;
  // No host file stands behind this handle, so there is nothing to release.
  if ((U32)h == SEMIHOST_FEATURES_HANDLE) return 0;
  const U64 key = (U64)(I64)(I32)(U32)h;
  // Taking the entry out of the map before deleting leaves no dangling pointer there, and a second
  // close of the handle ends in EBADF.
  if (QFile* f = files.take(key)) {
    f->close();
    delete f;
    return 0;
  }
  errno = EBADF;
  _Error(QStringLiteral("Command SYS_CLOSE failed: invalid file handle."));
  return ~0ull;
}

U64 CSemiHost::SysSeek(U64 parameter) {
  U64 w[2];
  if (!ReadBlock(parameter, 2, w, "Command SYS_SEEK failed: target memory could not be read.")) return ~0ull;
  if ((U32)w[0] == SEMIHOST_FEATURES_HANDLE) {
    // The end itself, position 5, is allowed and 6 is not. This keeps the position within the
    // size, so the subtraction in SysRead cannot wrap.
    if (w[1] > sizeof _features) {
      _Error(QStringLiteral("Command SYS_SEEK failed. Could not seek position."));
      return ~0ull;
    }
    featuresPos = (U32)w[1];
    return 0;
  }
  // For an unknown handle value returns null without adding an entry.
  if (QFile* f = files.value((U64)(I64)(I32)(U32)w[0])) {
    if (f->seek((qint64)w[1])) return 0;
    _Error(QStringLiteral("Command SYS_SEEK failed. Could not seek position."));
    return ~0ull;
  }
  errno = EBADF;
  _Error(QStringLiteral("Command SYS_SEEK failed: invalid file handle."));
  return ~0ull;
}

U64 CSemiHost::SysFlen(U64 parameter) {
  U64 h = 0;
  if (!ReadBlock(parameter, 1, &h, "Command SYS_FLEN failed: target memory could not be read.")) return ~0ull;
  // The console has no length and reports 0, without an error.
  if (IsConsoleHandle(h)) return 0;
  if ((U32)h == SEMIHOST_FEATURES_HANDLE) return sizeof _features;
  if (QFile* f = files.value((U64)(I64)(I32)(U32)h)) return (U64)(U32)f->size();
  errno = EBADF;
  _Error(QStringLiteral("Command SYS_FLEN failed: invalid file handle."));
  return ~0ull;
}

U64 CSemiHost::SysRemove(U64 parameter) {
  U64 w[2];
  if (!ReadBlock(parameter, 2, w, "Command SYS_REMOVE failed: target memory could not be read.")) return ~0ull;
  QString name;
  if (!ReadName(w[0], w[1], "SYS_REMOVE", &name)) return ~0ull;
  // A refusal needs no message here, as SEMICFG_AskPermission has logged it.
  if (SEMICFG_AskPermission(SEMIHOST_SYS_REMOVE, 0, name, QString()) != SEMICFG_ALLOWED) return ~0ull;
  if (name.isEmpty() || !QFile::remove(name)) {
    _Error(QStringLiteral("Command SYS_REMOVE failed. File could not be removed, possibly because it does not exist."));
    return ~0ull;
  }
  LOG_GuiInfo(QStringLiteral("Semihosting SysRemove of ") + name);
  return 0;
}

U64 CSemiHost::SysRename(U64 parameter) {
  U64 w[4];
  if (!ReadBlock(parameter, 4, w, "Command SYS_RENAME failed: target memory could not be read.")) return ~0ull;
  QString from, to;
  // The block holds address and length of the old name, then of the new one. The second name is
  // not read when the first fails, so there is one message at most.
  if (!ReadName(w[0], w[1], "SYS_RENAME", &from) || !ReadName(w[2], w[3], "SYS_RENAME", &to)) return ~0ull;
  if (SEMICFG_AskPermission(SEMIHOST_SYS_RENAME, 0, to, from) != SEMICFG_ALLOWED) return ~0ull;
  // Only an explicit Yes replaces a file; the replacement is the rename
  // itself, so a failing rename loses nothing.
  if (QFileInfo::exists(to) && (CMessageBox::ConfirmOverwrite(to) != 1 || SEMIHOST_IsAborting())) {
    _Error(QStringLiteral("Command SYS_RENAME rejected by user."));
    return ~0ull;
  }
  // The C library's rename is called since QFile::rename refuses a destination that exists.
  // encodeName gives the path in the host's 8-bit file name encoding, which that function takes.
  if (from.isEmpty() || to.isEmpty() || ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
    _Error(QStringLiteral("Command SYS_RENAME failed. File could not be renamed, possibly because a file with the "
                          "destination name already exists."));
    return ~0ull;
  }
  LOG_GuiInfo(QStringLiteral("Semihosting SysRename of ") + from + QStringLiteral(" to ") + to);
  return 0;
}

// ---- console text --------------------------------------------------------------------------

U64 CSemiHost::SysWrite0(U64 address) {
  // Shows a zero-terminated string of unknown length in pieces of up to 256 bytes. A text of 300
  // characters comes as two reads of 128 for the first piece; the second piece finds the zero
  // after 44 characters and ends the loop.
  for (;;) {
    QByteArray piece;
    U32 chunk = 128;
    int failures = 0;
    bool ended = false;
    while (piece.size() < _WRITE0_PIECE && !SEMIHOST_IsAborting()) {
      U8 buffer[_WRITE0_PIECE];
      // Never asks for more than the piece still lacks, so a full piece has exactly 256 bytes.
      const U32 want = std::min<U32>(_WRITE0_PIECE - (U32)piece.size(), chunk);
      const int got = ReadTarget(address + (U64)piece.size(), want, buffer);
      // A short read may mean that the range runs past readable memory, so its bytes are ignored
      // and a smaller range is tried: 128, 64, 32, then 16. The fourth failure ends the text. Size
      // and failure count start afresh with each piece.
      if (got < (int)want) {
        if (++failures >= 4) {
          ended = true;
          break;
        }
        chunk = std::max<U32>(1, chunk / 2);
        continue;
      }
      // A length below want means that the zero byte was found; the zero itself is not shown.
      const U32 n = (U32)strnlen((const char*)buffer, want);
      piece.append((const char*)buffer, (int)n);
      if (n < want) {
        ended = true;
        break;
      }
    }
    if (!piece.isEmpty()) CTerminalWindow::Instance()->AddText(QString::fromLatin1(piece));
    address += (U64)piece.size();
    // Only a full piece without an end leads to another round.
    if (ended || piece.size() < _WRITE0_PIECE || SEMIHOST_IsAborting()) return 0;
  }
}

U64 CSemiHost::SysWrite(U64 parameter) {
  U64 w[3];
  if (!ReadBlock(parameter, 3, w, "Command SYS_WRITE failed: target memory could not be read.")) return ~0ull;
  const I32 count = (I32)(U32)w[2];
  // The count is taken as signed, so 0x80000000 and above are negative and nothing is written.
  if (count <= 0) return 0;
  const bool console = IsConsoleHandle(w[0]);
  QFile* file = console ? nullptr : files.value((U64)(I64)(I32)(U32)w[0]);
  if (!console && !file) {
    errno = EBADF;
    _Error(QStringLiteral("Command SYS_WRITE failed: invalid file handle."));
    return ~0ull;
  }
  // The result is the number of bytes not written, 0 for complete success. A count of 10000 goes
  // in chunks of 4095, 4095 and 1810; if the second cannot be read, 5905 is returned.
  U32 left = (U32)count;
  U64 address = w[1];
  QByteArray buffer(_WRITE_CHUNK, 0);
  while (left > 0 && !SEMIHOST_IsAborting()) {
    const U32 n = std::min<U32>(left, _WRITE_CHUNK);
    if (ReadTarget(address, n, reinterpret_cast<U8*>(buffer.data())) != (int)n) break;
    if (console) {
      // On the console a zero byte ends the text of its chunk, yet the whole chunk counts as
      // written.
      const QString text = QString::fromLatin1(buffer.constData(), (int)strnlen(buffer.constData(), n));
      if ((U32)w[0] == 2) CTerminalWindow::Instance()->AddText(text, GUI_GetColor(COLOR_LOGGING_ERROR));
      else CTerminalWindow::Instance()->AddText(text);
    } else if (file->write(buffer.constData(), n) != (qint64)n) {
      break;
    }
    left -= n;
    address += n;
  }
  // Hands Qt's buffered bytes to the system at the end of each request, while the file stays open.
  if (file) file->flush();
  return left;
}

U64 CSemiHost::SysRead(U64 parameter, bool* waiting) {
  U64 w[3];
  if (!ReadBlock(parameter, 3, w, "Semihosting Command SYS_READ failed: target memory could not be read."))
    return ~0ull;
  const I32 count = (I32)(U32)w[2];
  if (count <= 0) return 0;
  const U64 buffer = w[1];
  if (IsConsoleHandle(w[0])) {
    if (SEMICFG_GetNumber(QStringLiteral("InputViaTerminal")) == 1) {
      // Kept for the time the input arrives: this method returns now, and the buffer address and
      // size would otherwise be lost.
      pendingReadBuffer = buffer;
      pendingReadCount = (U32)count;
      _Info(QStringLiteral("Semihosting input request started"));
      CTerminalWindow::Instance()->WaitForInput();
      *waiting = true;
      return 0;
    }
    CInputDialog dialog(GUI_GetMainWindow());
    dialog.setWindowTitle(QStringLiteral("Target application is waiting for input"));
    dialog.maxTextLength = count;
    const QString text = dialog.GetMultiLineText();
    // The session can end while the dialog is open, and its buffer must then not be written.
    if (SEMIHOST_IsAborting()) return ~0ull;
    const QByteArray bytes = text.toUtf8();
    // UTF-8 can need more bytes than the text has characters; WriteInput cuts it at count. Its -1
    // for empty input becomes all ones.
    return (U64)(I64)WriteInput(bytes.constData(), buffer, (U32)count);
  }
  if ((U32)w[0] == SEMIHOST_FEATURES_HANDLE) {
    // With the position at 0 and a count of 8, five bytes are copied and 3 is returned. At the end
    // n is 0 and the whole count comes back, which tells the target that nothing was read.
    const U32 n = std::min<U32>((U32)count, (U32)sizeof _features - featuresPos);
    WriteTargetMem(buffer, QByteArray(reinterpret_cast<const char*>(_features) + featuresPos, (int)n));
    featuresPos += n;
    return (U64)((U32)count - n);
  }
  QFile* file = files.value((U64)(I64)(I32)(U32)w[0]);
  if (!file) {
    errno = EBADF;
    _Error(QStringLiteral("Command SYS_READ failed: invalid file handle."));
    return ~0ull;
  }
  U32 left = (U32)count;
  U64 address = buffer;
  QByteArray scratch(_READ_CHUNK, 0);
  while (left > 0 && !SEMIHOST_IsAborting()) {
    // The target memory the bytes go to bounds the transfer, whatever count
    // the target gave: no more of the file is read than fits there.
    const U32 fits = _TargetRoom(address, std::min<U32>(left, _READ_CHUNK), reinterpret_cast<U8*>(scratch.data()));
    if (fits == 0) {
      _Error(QStringLiteral("Command SYS_READ ended at 0x%1: no target memory there.").arg(address, 0, 16));
      break;
    }
    // A read error ends the transfer as the end of the file does.
    const QByteArray chunk = file->read(fits);
    // An empty chunk ends the loop; a short one only leads to another round. With 10 bytes left in
    // the file and a count of 100, the result is 90.
    if (chunk.isEmpty()) break;
    WriteTargetMem(address, chunk);
    left -= (U32)chunk.size();
    // Both counters move by what the file gave, which can be less than fits.
    address += (U64)chunk.size();
  }
  return left;
}

U64 CSemiHost::SysReadC(bool* waiting) {
  if (SEMICFG_GetNumber(QStringLiteral("InputViaTerminal")) == 1) {
    _Info(QStringLiteral("Semihosting input request started"));
    CTerminalWindow::Instance()->WaitForInput();
    *waiting = true;
    return 0;
  }
  CInputDialog dialog(GUI_GetMainWindow());
  dialog.setWindowTitle(QStringLiteral("Target application is waiting for input"));
  const QChar c = dialog.GetChar();
  // A null character means that the dialog gave none.
  if (c.isNull()) return ~0ull;
  // Characters beyond one byte become a question mark. The rest is sign-extended as a signed char
  // would be: 0xE9 returns as 0xFFFFFFFFFFFFFFE9.
  return (U64)(I64)(I8)(U8)(c.unicode() > 255 ? '?' : c.unicode());
}

// ---- command line, exit, formatted output -------------------------------------------------

U64 CSemiHost::SysGetCmdLine(U64 parameter) {
  const I32 i = SEMICFG_Find(QStringLiteral("TargetCmdLine"));
  const QByteArray line = i < 0 ? QByteArray() : SEMICFG_Settings[i].second.toUtf8();
  if (line.isEmpty()) {
    _Error(QStringLiteral("Command SYS_GetCmdLine failed: command line was not specified."));
    return ~0ull;
  }
  U64 w[2];
  if (!ReadBlock(parameter, 2, w, "Command SYS_GetCmdLine failed: target memory could not be read.")) return ~0ull;
  // One more than the line, for its zero byte. With "abc" and a buffer of 16 this is 4; with a
  // buffer of 2 the target gets "ab" and no zero.
  const U64 n = std::min<U64>(w[1], (U64)line.size() + 1);
  if (n == 0) {
    _Error(QStringLiteral("Command SYS_GetCmdLine failed: invalid buffer size."));
    return ~0ull;
  }
  WriteTargetMem(w[0], QByteArray(line.constData(), (int)n));  // the zero byte only when n reaches it
  const U64 length = n;
  // The second word of the block, which held the buffer size, receives the number of bytes
  // written, including the zero if it was.
  CDeviceDataManager::Instance()->WriteMemValue(parameter + WordSize(), WordSize(), &length, 0);
  return 0;
}

U64 CSemiHost::SysExit(I32 op, U64 parameter) {
  char text[200];
  if (op == SEMIHOST_SYS_EXIT) {
    U64 code = parameter;
    // A small parameter is the exit code itself; from 0x200000 on it is taken as the address of a
    // block whose first word holds the code.
    if (parameter >= 0x200000) {
      U64 w[2] = {0, 0};
      if (!ReadBlock(parameter, 1, w, "Command SysExit failed: target memory could not be read.")) return ~0ull;
      code = (U32)w[0];
      // With this first word the second one holds the actual code. If that cannot be read, an
      // error is shown and the first word remains the code.
      if (code == 0x20026 && ReadBlock(parameter + WordSize(), 1, &w[1], "Command SysExit failed: target memory could not be read."))
        code = (U32)w[1];
    }
    snprintf(text, sizeof text, "Target application exited with exit code (0x%llX).", (unsigned long long)code);
    _Info(QString::fromLatin1(text));
    return code;
  }
  U64 w[2] = {0, 0};
  if (!ReadBlock(parameter, 1, w, nullptr)) return ~0ull;
  const U32 reason = (U32)w[0];
  // Only reasons in these two ranges are accepted: 0x20007 and 0x20020 pass, 0x20010 fails.
  // Nothing is printed for a refused one.
  if (!((reason >= 0x20000 && reason <= 0x20007) || (reason >= 0x20020 && reason <= 0x20029))) return ~0ull;
  U64 code = reason;
  if (reason == 0x20026) {
    if (!ReadBlock(parameter + WordSize(), 1, &w[1], nullptr)) return ~0ull;
    code = (U32)w[1];
  }
  snprintf(text, sizeof text, "Target application exited with code (0x%X).", (unsigned)code);
  _Info(QString::fromLatin1(text));
  return code;
}

U64 CSemiHost::SysWriteF(U64 parameter) {
  U64 w[2];
  if (!ReadBlock(parameter, 2, w, "Command SYS_WRITEF failed: target memory could not be read.")) return ~0ull;
  U64 args = 0;
  // The second word of the block is not the argument address but points to where it is stored, so
  // one more read is needed.
  if (!ReadWord(w[1], &args)) {
    _Error(QStringLiteral("Command SYS_WRITEF failed: argument block address could not be read from target memory @ 0x") +
           QString::number(parameter, 16).toUpper());
    return ~0ull;
  }
  char area[512] = {0};
  // Longer output passes through this 512-byte area in parts, each shown in the terminal by the
  // flush function.
  TFMT_OUTPUT out{area, (int)sizeof area, 0, 0, _TerminalFlush};
  const int n = TFMT_Format(&out, w[0], args);
  // A negative count from the formatter becomes the common failure value.
  return n < 0 ? ~0ull : (U64)n;
}
