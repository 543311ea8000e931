// memcmds.cpp: the commands on target memory, registers and the memory
// map: integer reads and writes, block reads, fills, dumps to and loads from
// files, the access defaults, registers by name and the memory segments.
#include "state/memcmds.h"

#include <QFileInfo>
#include <QtGlobal>
#include <algorithm>
#include <new>
#include <vector>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "device/device.h"
#include "device/memmap.h"
#include "expr/datamgr.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/app/msgids.h"
#include "foundation/files/filefinder.h"
#include "foundation/files/mxml.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/numparse.h"
#include "project/sysvar.h"
#include "script/vxconst.h"
#include "state/cmdframe.h"
#include "state/statecmds.h"

namespace {


// Read flag words: background memory access, else halt for the read.
enum { _READ_FLAGS_BMA = 19, _READ_FLAGS_HALT = 27 };

// Largest block Target.ReadMemory reads, and the device job buffer's limit
// for fills and dumps.
const U64 _maxReadSize = 0x4000000;
const U64 _maxJobBuffer = 1000000000;

const char _notHaltedMemory[] =
    "Invalid command usage: cannot access target memory: target not halted and background memory access not supported";
const char _notHaltedRegisters[] = "Invalid command usage: cannot access target register(s): target not halted";

// Argument count for the slots that take optional trailing arguments beyond
// their prototype: too few is the caller's own parse failure, too many is
// refused here so that nothing is silently dropped.
bool _AtMostArgs(I32 id, const QStringList& args, int most) {
  if (args.size() <= most) return true;
  CMDFRAME_Error(id, MSG_WRONG_PARAM_COUNT);
  return false;
}

// Plain hexadecimal: 1000 means 0x1000, an optional "0x" prefix.
bool _ParseHex(const QString& text, U64* value) {
  bool ok = false;
  *value = text.trimmed().toULongLong(&ok, 16);
  return ok;
}

// Extended hexadecimal: blanks, digit groups and unit suffixes allowed.
bool _ParseHexEx(const QString& text, U64* value) {
  bool ok = false;
  *value = (U64)STR_ParseInteger(text, 16, &ok);
  return ok && !text.trimmed().isEmpty();
}

// An integer with C prefixes (0x hexadecimal, leading 0 octal).
bool _ParseInt(const QString& text, U64* value) {
  bool ok = false;
  const QString t = text.trimmed();
  *value = t.toULongLong(&ok, 0);
  if (!ok) *value = (U64)t.toLongLong(&ok, 0);
  return ok;
}

bool _Quiet(const QStringList& args, int index) { return args.size() > index && STR_ParseBool(args[index]); }

QByteArray _ZoneOf(const QStringList& args, int index) { return args.value(index).toUtf8(); }
const char* _ZoneArg(const QByteArray& zone) { return zone.isEmpty() ? nullptr : zone.constData(); }

// The number of bytes from addr to the end of the address space, so that
// address arithmetic saturates instead of wrapping.
U64 _ClampToSpace(U64 addr, U64 size) {
  const U64 room = ~0ull - addr + 1;  // 0 means the whole space
  return (room != 0 && size > room) ? room : size;
}

bool _DeviceUsable(const CDevice* device) { return device && device->isRunning() && !STATECMD_ShuttingDown(); }

bool _BackgroundAccess(const CDevice* device) { return device && device->GetHWCapability(HW_CAP_BMA) != 0; }

// A single value of n bytes: from the target-memory cache while
// disconnected, through the target-data cache while halted or while the
// probe reads a running target. False on any failure.
bool _ReadValue(U64 addr, U32 n, U8* buffer) {
  CDevice* device = CDevice::Instance();
  CDeviceDataManager* data = CDeviceDataManager::Instance();
  if (!device || !device->IsConnected()) return data->ReadMemValue(addr, n, 0, buffer) == (int)n;
  if (!_DeviceUsable(device)) return false;
  const bool bma = _BackgroundAccess(device);
  if (!device->IsHalted() && !bma) {
    LOG_GuiWarning(QString::fromLatin1(_notHaltedMemory));
    return false;
  }
  return data->ReadMemValue(addr, n, bma ? _READ_FLAGS_BMA : _READ_FLAGS_HALT, buffer) == (int)n;
}

I32 _ReadCommand(U8 size) {
  switch (size) {
    case 8: return CMD_TARGET_READ_U64;
    case 4: return CMD_TARGET_READ_U64 + 1;
    case 2: return CMD_TARGET_READ_U64 + 2;
    case 1: return CMD_TARGET_READ_U64 + 3;
    default: return -1;
  }
}

I32 _WriteCommand(U8 size) {
  switch (size) {
    case 8: return CMD_TARGET_WRITE_U64;
    case 4: return CMD_TARGET_WRITE_U64 + 1;
    case 2: return CMD_TARGET_WRITE_U64 + 2;
    case 1: return CMD_TARGET_WRITE_U64 + 3;
    default: return -1;
  }
}

// The write jobs a command queued run on the device's thread: the command
// waits for them, then a write that came up short (or a download bracket
// that failed) is the command's error, with the bytes written and the first
// address not written. True when every byte of [addr, addr + size) went.
// mark: the device's GetWriteJobsDone before the command queued its writes.
// The error goes to the client and the console as every command error does,
// and to the log file.
bool _WrittenWhole(I32 id, CDevice* device, U64 mark, U64 addr, U64 size, bool download = false) {
  if (!device || !device->IsConnected() || size == 0) return true;
  QString why;
  U64 written = 0, failedAt = 0;
  if (!device->DrainMemWrites(false))
    why = QStringLiteral("the writes did not finish");
  else if (DEVICE_SumShortfalls(device->GetWriteShortfallsSince(mark, addr, size), addr, size, &written, &failedAt))
    why = QString::fromStdString(DEVICE_ShortWriteText(written, size, failedAt));
  else if (download && device->GetDownloadErrorCode() < 0)
    why = QStringLiteral("the download failed (error %1)").arg(device->GetDownloadErrorCode());
  if (why.isEmpty()) return true;
  const QString text = QStringLiteral("Could not write target memory: ") + why;
  CMD_SetError(id, text);
  LOG_Write((CMD_GetName(id) + QStringLiteral(": ") + text).toUtf8().constData(),
            MSG_SRC_GUI | MSG_TO_LOGFILE | MSG_ERROR);
  return false;
}

}  // namespace

// ---- integers -------------------------------------------------------------------

void STATE_TargetReadX(U8 size) {
  const I32 id = _ReadCommand(size);
  if (id < 0) {
    qWarning("cannot read integers of size %d from target memory", int(size));
    return;
  }
  const QStringList args = CMD_GetArgs(id);
  if (!_AtMostArgs(id, args, 2)) return;
  const QString addrText = args.value(0);
  const bool quiet = _Quiet(args, 1);
  CMD_SetArgsFromVariants(id, {addrText});
  U64 addr = 0;
  if (!_ParseHex(addrText, &addr)) {
    CMDFRAME_Error(id, MSG_INVALID_PARAMETER, addrText);
    CMD_SetResult(id, -1);
    return;
  }
  U8 buffer[8] = {};
  if (!_ReadValue(addr, size, buffer)) {
    CMDFRAME_Error(id, MSG_READ_FAILED, addrText);
    CMD_SetResultData(id, QByteArray((const char*)buffer, size));
    CMD_SetResult(id, -1);
    return;
  }
  CMD_SetResultData(id, QByteArray((const char*)buffer, size));
  CMD_SetResult(id, size);
  if (quiet) CMD_Abort(id);
}

void STATE_TargetWriteX(U8 size) {
  const I32 id = _WriteCommand(size);
  if (id < 0) {
    qWarning("cannot write integers of size %d to target memory", int(size));
    return;
  }
  const CDevice* device = CDevice::Instance();
  if (!device || !device->IsConnected()) {
    CMDFRAME_Error(id, MSG_NOT_CONNECTED);
    return;
  }
  const QStringList args = CMD_GetArgs(id);
  if (!_AtMostArgs(id, args, 3)) return;
  const QString addrText = args.value(0);
  const QString valueText = args.value(1);
  const bool quiet = _Quiet(args, 2);
  CMD_SetArgsFromVariants(id, {addrText, valueText});
  U64 addr = 0;
  U64 value = 0;
  if (!_ParseHex(addrText, &addr)) {
    CMDFRAME_Error(id, MSG_INVALID_PARAMETER, addrText);
    return;
  }
  if (!_ParseInt(valueText, &value)) {
    CMDFRAME_Error(id, MSG_INVALID_PARAMETER, valueText);
    return;
  }
  // The low n bytes of the value, in host order; the cache layer swaps them
  // for a big-endian target.
  CDevice* writer = CDevice::Instance();
  const U64 mark = writer->GetWriteJobsDone();
  if (CDeviceDataManager::Instance()->WriteMemValue(addr, size, &value, device->GetMemFlagsAt(addr)) < 0) {
    CMDFRAME_Error(id, MSG_SCHEDULING_FAILED);
    return;
  }
  if (!_WrittenWhole(id, writer, mark, addr, size)) return;
  if (quiet) CMD_Abort(id);
}


// ---- blocks ---------------------------------------------------------------------

void STATE_TargetReadMemory() {
  const I32 id = CMD_TARGET_READ_MEMORY;
  // The data of an earlier read never stands for this one.
  CMD_SetResultData(id, QByteArray());
  const QStringList args = CMD_GetArgs(id);
  if (!_AtMostArgs(id, args, 3)) return;
  const QString addrText = args.value(0);
  const QString sizeText = args.value(1);
  const bool quiet = _Quiet(args, 2);
  CMD_SetArgsFromVariants(id, {addrText, sizeText});
  U64 addr = 0;
  if (!_ParseHexEx(addrText, &addr)) {
    CMDFRAME_Error(id, MSG_INVALID_PARAMETER, addrText);
    CMD_SetResult(id, -1);
    return;
  }
  bool ok = false;
  const U64 size = sizeText.trimmed().toULongLong(&ok, 0);
  if (!ok || size > _maxReadSize) {
    CMDFRAME_Error(id, MSG_INVALID_PARAMETER, sizeText);
    CMD_SetResult(id, -1);
    return;
  }
  const U32 count = (U32)_ClampToSpace(addr, size);
  if (count == 0) {
    CMD_SetResultData(id, QByteArray());
    CMD_SetResult(id, 0);
    return;
  }
  QByteArray data(count, '\0');
  std::vector<U8> states(count, CS_INVALID);
  const CDevice* device = CDevice::Instance();
  const U32 flags = device ? device->GetMemReadFlags() : 0;
  const int n = CDeviceDataManager::Instance()->ReadMem(addr, nullptr, count, 0, 0, flags, (U8*)data.data(),
                                                        states.data());
  int good = 0;
  while (good < n && good < (int)count && states[good] == CS_VALID) good++;
  data.truncate(good);
  CMD_SetResultData(id, data);
  if (good == 0) {
    CMDFRAME_Error(id, MSG_READ_FAILED);
    CMD_SetResult(id, 0);
    return;
  }
  CMD_SetResult(id, good);
  if (quiet) CMD_Abort(id);
}

namespace {

// Parses a fill or dump size: the count must fit the 32-bit count of the
// write path and the device's job buffer; a larger size is refused before
// anything is allocated.
bool _ParseBlockSize(const QString& text, U64* size) {
  if (!_ParseInt(text, size)) return false;
  return *size <= _maxJobBuffer;
}

// Fills: the parse, the buffer and the write common to both commands; width
// 0 means Target.FillMemory (the value's low byte).
void _Fill(I32 id, const QStringList& args, bool withWidth) {
  const int declared = withWidth ? 4 : 3;
  if (args.size() < declared) CMD_SetResult(id, -1);
  if (args.size() > declared + 1) {
    CMDFRAME_Error(id, MSG_WRONG_PARAM_COUNT);
    return;
  }
  const CDevice* device = CDevice::Instance();
  if (!device || !device->IsConnected()) CMDFRAME_Error(id, MSG_NOT_CONNECTED);
  const QString addrText = args.value(0);
  const QString sizeText = args.value(1);
  const QString widthText = withWidth ? args.value(2) : QString();
  const QString valueText = args.value(withWidth ? 3 : 2);
  U64 addr = 0;
  U64 size = 0;
  U64 width = 1;
  U64 value = 0;
  if (!_ParseHexEx(addrText, &addr)) return CMDFRAME_Error(id, MSG_INVALID_PARAMETER, addrText);
  if (!_ParseBlockSize(sizeText, &size)) return CMDFRAME_Error(id, MSG_INVALID_PARAMETER, sizeText);
  if (withWidth) {
    if (!_ParseInt(widthText, &width) || (width != 1 && width != 2 && width != 3 && width != 4 && width != 8))
      return CMDFRAME_Error(id, MSG_INVALID_PARAMETER, widthText);
  }
  if (!_ParseInt(valueText, &value)) return CMDFRAME_Error(id, MSG_INVALID_PARAMETER, valueText);
  size = _ClampToSpace(addr, size);
  QByteArray buffer;
  try {
    buffer = QByteArray((qsizetype)size, '\0');
  } catch (const std::bad_alloc&) {
    return CMDFRAME_Error(id, MSG_OUT_OF_MEMORY);
  }
  // Byte i of the block is byte i mod width of the value, least significant
  // first, whatever the target's byte order.
  char* p = buffer.data();
  for (U64 i = 0; i < size; i++) p[i] = (char)(U8)(value >> (8 * (i % width)));
  const QByteArray zone = _ZoneOf(args, declared);
  const I8 accessWidth = (I8)(SYSVAR_GetValueByIndex(VAR_ACCESS_WIDTH) & 0xFF);
  const U32 flags = device ? device->GetMemFlagsAt(addr) : 0;
  QVariantList shown = {addrText, sizeText};
  if (withWidth) shown.append(widthText);
  shown.append(valueText);
  const QString error = CMD_GetError(id);
  CMD_SetArgsFromVariants(id, shown);
  CDevice* writer = CDevice::Instance();
  const U64 mark = writer ? writer->GetWriteJobsDone() : 0;
  if (size != 0 &&
      CDeviceDataManager::Instance()->WriteMem(addr, (U32)size, (const U8*)buffer.constData(), accessWidth, flags,
                                               _ZoneArg(zone)) < 0) {
    return CMDFRAME_Error(id, device && device->IsConnected() ? int(MSG_SCHEDULING_FAILED) : MSG_OUT_OF_MEMORY);
  }
  if (!_WrittenWhole(id, writer, mark, addr, size)) return;
  CMD_SetResult(id, 0);
  // A disconnected fill changed the cached image; its "Not connected" stays
  // the echoed error while the run itself counts as done.
  if (!error.isEmpty()) CMD_SetError(id, error);
  CMD_SetResult(id, 0);
}

}  // namespace

void STATE_TargetFillMemory() { _Fill(CMD_TARGET_FILL_MEMORY, CMD_GetArgs(CMD_TARGET_FILL_MEMORY), false); }

void STATE_TargetFillMemoryEx() { _Fill(CMD_TARGET_FILL_MEMORY_EX, CMD_GetArgs(CMD_TARGET_FILL_MEMORY_EX), true); }

void STATE_TargetSaveMemory() {
  const I32 id = CMD_TARGET_SAVE_MEMORY;
  const QStringList args = CMD_GetArgs(id);
  // Too few arguments save nothing and say so (a silent return would read
  // as a saved file).
  if (args.size() < 3) return CMDFRAME_Error(id, MSG_WRONG_PARAM_COUNT);
  if (!_AtMostArgs(id, args, 4)) return;
  const CDevice* device = CDevice::Instance();
  if (!device || !device->IsConnected()) return CMDFRAME_Error(id, MSG_NOT_CONNECTED);
  const QString pathText = args[0];
  const QString path = CFileFinder::ExpandMacros(pathText);
  if (!VxFile::IsValidFilePath(path)) return CMDFRAME_Error(id, MSG_INVALID_FILENAME, pathText);
  U64 addr = 0;
  U64 size = 0;
  if (!_ParseHexEx(args[1], &addr)) return CMDFRAME_Error(id, MSG_INVALID_PARAMETER, args[1]);
  if (!_ParseInt(args[2], &size)) return CMDFRAME_Error(id, MSG_INVALID_PARAMETER, args[2]);
  if (size > _maxJobBuffer) return CMDFRAME_Error(id, MSG_INVALID_PARAMETER, args[2]);
  const bool virtualFile = VxFile::IsVirtualFile(path);
  // The old file stays as it was until every byte has been read: the data
  // goes to a temporary file that replaces it only on success (a device
  // node is written in place, never replaced).
  VxFile::CReplacingWriter file(path);
  // A file that cannot be opened or written says why, as the system gives
  // it (a full disk); the old file stays as it was.
  auto failed = [&](int msgId) {
    const QString why = file.ErrorText();
    file.Cancel();
    if (why.isEmpty()) return CMDFRAME_Error(id, msgId);
    CMDFRAME_FailJoined(id, msgId, why);
  };
  if (!virtualFile && !file.Open()) return failed(MSG_OPEN_FAILED);
  size = _ClampToSpace(addr, size);
  if (size == 0) {
    file.Cancel();
    return CMDFRAME_Error(id, MSG_OUT_OF_MEMORY);
  }
  QByteArray buffer;
  try {
    buffer = QByteArray((qsizetype)size, '\0');
  } catch (const std::bad_alloc&) {
    file.Cancel();
    return CMDFRAME_Error(id, MSG_OUT_OF_MEMORY);
  }
  std::vector<U8> states(size, CS_INVALID);
  const QByteArray zone = _ZoneOf(args, 3);
  const int n = CDeviceDataManager::Instance()->ReadMem(addr, _ZoneArg(zone), (U32)size, 0, 0,
                                                        device->GetMemReadFlags(), (U8*)buffer.data(), states.data());
  bool complete = n == (int)size;
  for (U64 i = 0; complete && i < size; i++) complete = states[i] == CS_VALID;
  if (!complete) {
    file.Cancel();
    return CMDFRAME_Error(id, MSG_READ_FAILED);
  }
  if (virtualFile) {
    VxFile::GetVirtualFileData(path) = buffer;
  } else if (!file.Write(buffer.constData(), buffer.size()) || !file.Commit()) {
    return failed(MSG_WRITE_FAILED);
  }
  CMD_SetArgsFromVariants(id, {pathText, args[1], args[2]});
}

void STATE_TargetLoadMemory() {
  const I32 id = CMD_TARGET_LOAD_MEMORY;
  const QStringList args = CMD_GetArgs(id);
  if (args.size() < 2) return CMDFRAME_Error(id, MSG_WRONG_PARAM_COUNT);
  if (!_AtMostArgs(id, args, 3)) return;
  const CDevice* device = CDevice::Instance();
  if (!device || !device->IsConnected()) return CMDFRAME_Error(id, MSG_NOT_CONNECTED);
  const QString path = CFileFinder::Instance()->ResolvePath(args[0], false);
  const bool virtualFile = VxFile::IsVirtualFile(path);
  if (!virtualFile && !QFileInfo(path).isFile())
    return CMDFRAME_Error(id, MSG_FILE_NOT_FOUND, path.isEmpty() ? args[0] : path);
  U64 addr = 0;
  if (!_ParseHexEx(args[1], &addr)) return CMDFRAME_Error(id, MSG_INVALID_PARAMETER, args[1]);
  // The file's bytes must fit between the address and the end of the
  // address space; the all-ones address would mean "where the file says".
  const U64 size = virtualFile ? (U64)VxFile::GetVirtualFileData(path).size() : (U64)QFileInfo(path).size();
  if (addr == ~0ull || (size > 0 && size - 1 > ~0ull - addr))
    return CMDFRAME_Error(id, MSG_INVALID_PARAMETER, args[1]);
  CDevice* writer = GetDevice();
  const U64 mark = writer->GetWriteJobsDone();
  if (const auto download = STATECMD_GetServices()->downloadBinary) download(path, args.value(2), addr);
  CMD_SetArgsFromVariants(id, {path, args[1]});
  _WrittenWhole(id, writer, mark, addr, size, true);
}

// ---- access defaults ------------------------------------------------------------

void STATE_SetAccessWidth() {
  const I32 id = CMD_TARGET_SET_ACCESS_WIDTH;
  if (!CMD_CheckNumArgs(id, -1)) return;
  const QString text = CMD_GetSingleArg(id);
  const I64 value = VXAPI::ParseValue(text);
  if (value == -1) return CMDFRAME_Error(id, MSG_INVALID_PARAMETER, text);
  // Stored as given and without a change notice: the fills read it at their
  // next run.
  SYSVAR_SetValueRaw(SYSVAR_GetByIndex(VAR_ACCESS_WIDTH), (U64)value, false);
}

void STATE_TargetPower() {
  const I32 id = CMD_TARGET_POWER_ON;
  if (!CMD_CheckNumArgs(id, -1)) return;
  const QString text = CMD_GetSingleArg(id);
  bool recognised = false;
  const bool on = STR_ParseBool(text, &recognised);
  if (!recognised) return CMDFRAME_Error(id, MSG_INVALID_PARAMETER, text);
  APP_EditSysVar(VAR_TARGET_POWER_ON, on ? 1 : 0, false);
}

void STATE_TargetSetEndianess() {
  const I32 id = CMD_TARGET_SET_ENDIANESS;
  if (!CMD_CheckNumArgs(id, -1)) return;
  const QString text = CMD_GetSingleArg(id);
  bool ok = false;
  const U32 value = text.trimmed().toUInt(&ok, 10);
  if (!ok) return CMDFRAME_Error(id, MSG_INVALID_PARAMETER, text);
  CDevice* device = CDevice::Instance();
  DEVICE_JOB job{};
  job.JobType = JT_SET_CONFIG_PARAM;
  job.Param0 = (U64)DCP_ENDIAN;
  job.Param1 = value != 0 ? 1 : 0;
  if (!device || device->ScheduleJob(&job, 3) < 0) CMDFRAME_Error(id, MSG_SCHEDULING_FAILED);
}

// ---- registers --------------------------------------------------------------------

int STATE_SetRegisterByName(const char* name, U64 value) {
  if (!name || !name[0]) return -1;
  const CDevice* device = CDevice::Instance();
  if (!_DeviceUsable(device)) return -2;
  if (device->IsConnected() && !device->IsHalted()) {
    LOG_GuiWarning(QString::fromLatin1(_notHaltedRegisters));
    return -2;
  }
  const STATECMD_SERVICES* s = STATECMD_GetServices();
  const QString n = QString::fromUtf8(name);
  if (!s->hasRegister || !s->writeRegister || !s->hasRegister(n)) return -1;
  return s->writeRegister(n, value) == 1 ? 0 : -1;
}

void STATE_TargetSetReg() {
  const I32 id = CMD_TARGET_SET_REG;
  const CDevice* device = CDevice::Instance();
  if (!device || !device->IsConnected()) return CMDFRAME_Error(id, MSG_NOT_CONNECTED);
  if (!device->IsHalted()) return CMDFRAME_Error(id, MSG_PROGRAM_RUNNING);
  const QStringList args = CMD_GetArgs(id);
  if (args.size() < 2 || args.size() > 3) return CMDFRAME_Error(id, MSG_WRONG_PARAM_COUNT);
  const QString name = args[0];
  const QString valueText = args[1];
  const bool quiet = _Quiet(args, 2);
  bool ok = false;
  const U64 value = valueText.trimmed().toULongLong(&ok, 0);
  if (!ok) return CMDFRAME_Error(id, MSG_NOT_A_NUMBER, valueText);
  CMD_SetArgsFromVariants(id, {name, valueText});
  CMD_SetResult(id, 0);
  const int r = STATE_SetRegisterByName(name.toUtf8().constData(), value);
  if (r == -2) return CMDFRAME_Error(id, MSG_REGISTERS_NOT_READY, name);
  if (r != 0) return CMDFRAME_Error(id, MSG_INVALID_PARAMETER, name);
  if (quiet) CMD_Abort(id);
}

void STATE_TargetGetReg() {
  const I32 id = CMD_TARGET_GET_REG;
  const CDevice* device = CDevice::Instance();
  if (!device || !device->IsConnected()) return CMDFRAME_Error(id, MSG_NOT_CONNECTED);
  if (device->IsConnectionLost()) return CMDFRAME_Error(id, MSG_CONNECTION_LOST);
  if (!device->IsHalted()) return CMDFRAME_Error(id, MSG_PROGRAM_RUNNING);
  const QStringList args = CMD_GetArgs(id);
  if (args.size() > 2) return CMDFRAME_Error(id, MSG_WRONG_PARAM_COUNT);
  const QString name = args.value(0);
  const bool quiet = _Quiet(args, 1);
  CMD_SetArgsFromVariants(id, {name});
  const STATECMD_SERVICES* s = STATECMD_GetServices();
  U64 value = 0;
  if (name.isEmpty() || !s->hasRegister || !s->readRegister || !s->hasRegister(name))
    return CMDFRAME_Error(id, MSG_INVALID_PARAMETER, name);
  const U32 failures = DEVICE_BackendErrorCount();
  if (s->readRegister(name, &value) != 1) {
    // A known register whose read the backend refused: the reason, not the
    // name, is what went wrong.
    const std::string why = DEVICE_BackendErrorSince(failures);
    if (!why.empty())
      return CMD_SetError(id, QStringLiteral("Could not read register %1: %2").arg(name, QString::fromStdString(why)));
    return CMDFRAME_Error(id, MSG_INVALID_PARAMETER, name);
  }
  CMD_SetResult(id, (I64)value);
  if (quiet) CMD_Abort(id);
}

void STATE_RegisterGetAddr() {
  const I32 id = CMD_REGISTER_ADDR;
  if (!CMD_CheckNumArgs(id, -1)) return;
  const QString name = CMD_GetSingleArg(id);
  CMD_SetResult(id, -1);
  const STATECMD_SERVICES* s = STATECMD_GetServices();
  if (!s->registerAddrRanges) return;
  const QList<STATECMD_ADDR_RANGE> ranges = s->registerAddrRanges(name);
  if (!ranges.isEmpty()) CMD_SetResult(id, (I64)ranges.first().addr);
}

// ---- memory map -------------------------------------------------------------------

namespace {

const char* _XmlErrorText(I32 code) {
  switch (code) {
    case MXML_ERR_CHARACTER_DATA: return "text where markup was expected";
    case MXML_ERR_NO_NAME: return "tag without a name";
    case MXML_ERR_TAG_MISMATCH: return "closing tag does not match its element";
    case MXML_ERR_BAD_CLOSE: return "unexpected closing tag";
    case MXML_ERR_NO_MEMORY: return "out of memory";
    case MXML_ERR_NO_TAG_END: return "tag not closed";
    case MXML_ERR_TOO_DEEP: return "elements nested too deeply";
    default: return "not an XML document";
  }
}

// Parses a memory-map file completely; -1 with the reader's error text when
// it is not a document, else the number of accepted segments.
struct _SEGMENT {
  MEMMAP_REGION region;
  QByteArray name;
};

int _ReadMapFile(const QString& path, QList<_SEGMENT>* segments, QString* error) {
  QFile f(path);
  QByteArray text;
  if (VxFile::IsVirtualFile(path)) {
    text = VxFile::GetVirtualFileData(path);
  } else {
    if (!f.open(QIODevice::ReadOnly)) {
      *error = QStringLiteral("cannot read the file");
      return -1;
    }
    text = f.readAll();
  }
  if (text.isEmpty()) {
    *error = QStringLiteral("the file is empty");
    return -1;
  }
  SYS_MEM_ARENA* arena = SYS_MEM_NewArenaBlock(nullptr, SYS_MEM_ARENA_BLOCK_SIZE, 0);
  MXML_DOCUMENT* doc = arena ? (MXML_DOCUMENT*)SYS_MEM_ArenaAlloc(arena, sizeof(MXML_DOCUMENT)) : nullptr;
  if (!doc) {
    if (arena) SYS_MEM_FreeArena(arena);
    *error = QString::fromLatin1(_XmlErrorText(MXML_ERR_NO_MEMORY));
    return -1;
  }
  *doc = MXML_DOCUMENT{nullptr, 0, arena};
  MXML_CURSOR cursor{text.constData(), text.constData() + text.size(), doc};
  I32 code = MXML_ParseElements(&cursor, nullptr, 0);
  if (code == MXML_OK && !doc->root) code = 1;
  if (code != MXML_OK) {
    *error = QStringLiteral("line %1: %2").arg(doc->lineCount + 1).arg(QString::fromLatin1(_XmlErrorText(code)));
    MXML_Free(doc);
    return -1;
  }
  for (const MXML_ELEMENT* e = doc->root->firstChild; e; e = e->next) {
    _SEGMENT s{};
    const char* name = nullptr;
    if (MEMMAP_ParseSegmentElement(e, &s.region, &name) != 0) continue;
    s.name = QByteArray(name ? name : "");
    segments->append(s);
  }
  MXML_Free(doc);
  return segments->size();
}

void _UpdateMemoryUsage() {
  if (const auto changed = STATECMD_GetServices()->memoryMapChanged) changed();
}

}  // namespace

void STATE_TargetLoadMemoryMap() {
  const I32 id = CMD_TARGET_LOAD_MEMORY_MAP;
  if (!CMD_CheckNumArgs(id, -1)) return;
  const QString given = CMD_GetSingleArg(id);
  const QString path = CFileFinder::Instance()->ResolvePath(given, false);
  if (!VxFile::IsVirtualFile(path) && !QFileInfo(path).isFile())
    return CMDFRAME_Error(id, MSG_FILE_NOT_FOUND, path.isEmpty() ? given : path);
  // The whole file is read before the old segments go, so a file that does
  // not parse leaves the map as it was.
  QList<_SEGMENT> segments;
  QString error;
  if (_ReadMapFile(path, &segments, &error) < 0) {
    CMD_SetError(id, QStringLiteral("%1: %2").arg(path, error));
    return;
  }
  // Ascending start, the larger of equal starts first; a stable sort keeps
  // document order among equal segments, so a merge keeps the later one.
  std::stable_sort(segments.begin(), segments.end(), [](const _SEGMENT& a, const _SEGMENT& b) {
    if (a.region.Start != b.region.Start) return a.region.Start < b.region.Start;
    return a.region.Size > b.region.Size;
  });
  MEMMAP_ClearRegions(REGION_TYPE_SEGMENT);
  for (const _SEGMENT& s : segments) MEMMAP_AddRegion(&s.region, s.name.isEmpty() ? nullptr : s.name.constData());
  MEMMAP_MergeDuplicates(REGION_TYPE_SEGMENT);
  MEMMAP_Update();
  _UpdateMemoryUsage();
}

void STATE_TargetAddMemorySegment() {
  const I32 id = CMD_TARGET_ADD_MEMORY_SEGMENT;
  if (!CMD_CheckNumArgs(id, -1)) return;
  const QStringList args = CMD_GetArgs(id);
  bool ok = false;
  const U64 addr = args.value(1).trimmed().toULongLong(&ok, 0);
  if (!ok) return CMDFRAME_Error(id, MSG_INVALID_PARAMETER, args.value(1));
  const U64 size = args.value(2).trimmed().toULongLong(&ok, 0);
  if (!ok || size == 0) return CMDFRAME_Error(id, MSG_INVALID_PARAMETER, args.value(2));
  MEMMAP_REGION region{};
  region.Start = addr;
  region.Size = _ClampToSpace(addr, size);
  region.Type = REGION_TYPE_SEGMENT;
  const QByteArray name = args.value(0).toUtf8();
  if (MEMMAP_InsertRegion(&region, name.isEmpty() ? nullptr : name.constData()) < 0)
    return CMDFRAME_Error(id, MSG_INVALID_PARAMETER, args.value(2));
  _UpdateMemoryUsage();
}
