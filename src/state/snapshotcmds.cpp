// snapshotcmds.cpp: the debug snapshot commands: a snapshot file saved and
// loaded through the session-file layer, and the values a project script
// keeps in a snapshot of its own: register and 32-bit items added while the
// snapshot is saved, read back or written to the target after it is loaded.
#include "state/snapshotcmds.h"

#include <QFileInfo>
#include <cstring>

#include "commands/cmdrun.h"
#include "core/corehost.h"
#include "device/device.h"
#include "device/devsnap.h"
#include "expr/datamgr.h"
#include "foundation/app/cmdids.h"
#include "foundation/data/ranges.h"
#include "foundation/files/filefinder.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/str.h"
#include "project/session.h"
#include "trace/memcache.h"
#include "state/cmdframe.h"
#include "state/statecmds.h"

namespace {

// Debug.SaveSnapshot's results besides -1.
enum { _DONE = 1, _SAVE_CANCELLED = 2 };
// The session-file layer takes paths of at most this many UTF-8 bytes.
enum { _PATH_BYTES_MAX = 2047 };

// Items the script adds: user items by register identifier, by memory
// range of a register, and 32-bit values.
const U64 _ITEM_REGISTER = DEVSNAP_STORED | DEVSNAP_CORE_REG;
const U64 _ITEM_REGISTER_RANGE = DEVSNAP_STORED | DEVSNAP_PERIPH_REG;
const U64 _ITEM_VALUE = DEVSNAP_STORED | DEVSNAP_MEMORY;

const STATECMD_SERVICES& _Snap() { return *STATECMD_GetServices(); }

bool _Connected() {
  const CDevice* device = CDevice::Instance();
  return device && device->IsConnected();
}

bool _BigEndianData() {
  const CDevice* device = CDevice::Instance();
  return device && device->GetDataEndian() == 1;
}

// The value's four bytes in the target's byte order, and back.
void _ToTarget(U32 value, U8 bytes[4]) {
  for (int i = 0; i < 4; i++) bytes[_BigEndianData() ? 3 - i : i] = (U8)(value >> (8 * i));
}
U32 _FromTarget(const std::vector<U8>& bytes) {
  U32 value = 0;
  for (int i = 0; i < 4; i++) value |= (U32)bytes[_BigEndianData() ? 3 - i : i] << (8 * i);
  return value;
}

// A register's bytes as a little-endian number, at most eight of them.
U64 _RegisterValue(const std::vector<U8>& bytes) {
  U64 value = 0;
  memcpy(&value, bytes.data(), std::min<size_t>(bytes.size(), sizeof value));
  return value;
}

U64 _RegisterSize() {
  const CORE_STATIC_INFO* info = COREHOST_GetStaticInfo();
  const U64 size = info ? info->RegSize : 0;
  return size >= 1 && size <= 8 ? size : 4;
}

// An address or value argument: plain hexadecimal, "0x" allowed.
bool _ParseHexText(const QString& text, U64* value) {
  bool ok = false;
  *value = text.trimmed().toULongLong(&ok, 16);
  return ok;
}

void _Diagnostic(const QString& text) {
  if (_Snap().snapshotDiagnostic) _Snap().snapshotDiagnostic(text);
}

// What the register description tells of a register: its identifier (-1 none)
// and the memory ranges of a memory-mapped one.
struct _REGISTER {
  I64 id = -1;
  QList<STATECMD_ADDR_RANGE> ranges;
};
_REGISTER _FindRegister(const QString& name) {
  _REGISTER r;
  if (name.isEmpty()) return r;
  if (_Snap().registerId) r.id = _Snap().registerId(name);
  if (const auto ranges = _Snap().registerAddrRanges) r.ranges = ranges(name);
  return r;
}

// A register's saved data: the register item's bytes, or one entry per
// memory range (range i pairs with entry i).
struct _REGISTER_DATA {
  _REGISTER reg;
  std::vector<std::vector<U8>> data;
};

// The snapshot's data of a register by the name in the command's argument;
// false with the failure recorded (and listed in the diagnostics).
bool _LookupRegister(I32 cmd, _REGISTER_DATA* out) {
  QString name;
  if (!CMD_CheckNumArgs(cmd) || !CMDFRAME_SingleArg(cmd, &name)) return false;
  out->reg = _FindRegister(name);
  bool found = false;
  if (!out->reg.ranges.isEmpty()) {
    // Every range must be there: part of a register is not its value.
    found = true;
    for (const STATECMD_ADDR_RANGE& range : out->reg.ranges) {
      out->data.emplace_back();
      found = DEVSNAP_FindItemData({_ITEM_REGISTER_RANGE, range.addr, range.size}, &out->data.back()) && found;
    }
  } else if (out->reg.id != -1) {
    out->data.emplace_back();
    found = DEVSNAP_FindItemData({_ITEM_REGISTER, (U64)out->reg.id, _RegisterSize()}, &out->data.back());
  }
  if (found) return true;
  const QString text = QStringLiteral("snapshot does not contain data for register ") + name;
  _Diagnostic(text);
  CMD_SetError(cmd, text);
  return false;
}

}  // namespace

// ---- snapshot files ------------------------------------------------------------------

void STATE_DebugLoadSnapshot() {
  const I32 cmd = CMD_DEBUG_LOAD_SNAPSHOT;
  QString path;
  if (!CMD_CheckNumArgs(cmd, 0) || !CMDFRAME_SingleArg(cmd, &path)) return;
  if (!path.isEmpty()) path = CFileFinder::Instance()->ResolvePath(path, false);
  if (path.isEmpty()) {
    U32 unused = 0;
    if (!_Snap().runSnapshotDialog || !_Snap().runSnapshotDialog(false, &path, &unused) || path.isEmpty()) return CMD_Abort(cmd);
    CMD_SetArgsFromVariants(cmd, {path});
  }
  if (!VxFile::IsVirtualFile(path) && !QFileInfo(path).isFile()) return CMDFRAME_Error(cmd, MSG_FILE_NOT_FOUND);
  const QByteArray file = path.toUtf8();
  // A longer path would reach the layer cut, naming another file.
  if (file.size() > _PATH_BYTES_MAX) return CMDFRAME_Error(cmd, MSG_INVALID_FILENAME);
  CMD_SetResult(cmd, _DONE);
  if (_Snap().snapshotLoading) _Snap().snapshotLoading(path);
  if (SESSION_Load(file.constData()) == -1) {
    SESSION_CopyLastError();
    CMD_SetError(cmd, QString::fromUtf8(SESSION_GetCopiedError()));
  }
}

void STATE_DebugSaveSnapshot() {
  const I32 cmd = CMD_DEBUG_SAVE_SNAPSHOT;
  const QStringList args = CMD_GetArgs(cmd);
  QString path = CFileFinder::ExpandMacros(args.value(0));
  bool ok = false;
  U32 flags = (U32)args.value(1).trimmed().toULongLong(&ok, 0);
  if (!ok) flags = 0;
  if (path.isEmpty()) {
    if (!_Snap().runSnapshotDialog || !_Snap().runSnapshotDialog(true, &path, &flags) || path.isEmpty()) {
      CMD_SetResult(cmd, _SAVE_CANCELLED);
      return CMD_Abort(cmd);
    }
  }
  const QByteArray file = path.toUtf8();
  if (VxFile::IsValidFilePath(path) && file.size() <= _PATH_BYTES_MAX) {
    CMD_SetArgsFromVariants(cmd, {path, QString::number(flags)});
    CMD_SetResult(cmd, _DONE);
    if (SESSION_Save(file.constData(), flags) != 0) {
      SESSION_CopyLastError();
      CMD_SetError(cmd, QString::fromUtf8(SESSION_GetCopiedError()));
    }
    return;
  }
  CMD_SetResult(cmd, _SAVE_CANCELLED);
  CMDFRAME_Error(cmd, MSG_INVALID_FILENAME, STR_QuoteIfSpaces(path));
}

// ---- the script's own values ---------------------------------------------------------

bool STATE_LookupSnapshotU32(I32 cmd, U64* address, U32* value) {
  *value = 0;
  QStringList args;
  if (!CMDFRAME_Args(cmd, &args)) return false;
  const QString text = args.value(0);
  if (!_ParseHexText(text, address)) {
    CMDFRAME_Error(cmd, MSG_INVALID_PARAMETER);
    return false;
  }
  std::vector<U8> bytes;
  if (DEVSNAP_FindItemData({_ITEM_VALUE, *address, 4}, &bytes)) {
    *value = _FromTarget(bytes);
    return true;
  }
  const QString missing = QStringLiteral("snapshot does not contain 32 bit integer value @ ") + text;
  _Diagnostic(missing);
  CMD_SetError(cmd, missing);
  return false;
}

void STATE_SnapshotSaveReg() {
  const I32 cmd = CMD_SNAPSHOT_SAVE_REG;
  QString name;
  if (!CMD_CheckNumArgs(cmd) || !CMDFRAME_SingleArg(cmd, &name)) return;
  const _REGISTER reg = _FindRegister(name);
  bool added = false;
  if (reg.id != -1) {
    DEVSNAP_AddItem({_ITEM_REGISTER, (U64)reg.id, _RegisterSize()}, nullptr, 0);
    added = true;
  }
  QAddrRanges ranges;
  for (const STATECMD_ADDR_RANGE& r : reg.ranges) ranges.append(CAddrRange(r.addr, r.size));
  UTIL_MergeAddressRanges(ranges, 0);
  for (const CAddrRange& r : ranges) {
    if (!r.size) continue;
    DEVSNAP_AddItem({_ITEM_REGISTER_RANGE, r.start, r.size}, nullptr, 0);
    added = true;
  }
  if (!added) CMDFRAME_Error(cmd, MSG_INVALID_PARAMETER);
}

void STATE_SnapshotSaveU32() {
  const I32 cmd = CMD_SNAPSHOT_SAVE_U32;
  QStringList args;
  if (!CMDFRAME_Args(cmd, &args)) return;
  U64 address = 0, value = 0;
  // A value beyond 32 bits would be kept cut to another number.
  if (!_ParseHexText(args.value(0), &address) || !_ParseHexText(args.value(1), &value) || value > 0xFFFFFFFFull)
    return CMDFRAME_Error(cmd, MSG_INVALID_PARAMETER);
  U8 bytes[4];
  _ToTarget((U32)value, bytes);
  DEVSNAP_AddItem({_ITEM_VALUE, address, 4}, bytes, 4);
}

void STATE_SnapshotReadReg() {
  const I32 cmd = CMD_SNAPSHOT_READ_REG;
  _REGISTER_DATA found;
  if (!_LookupRegister(cmd, &found)) return;
  CMD_SetResult(cmd, (I64)_RegisterValue(found.data.front()));
}

void STATE_SnapshotReadU32() {
  const I32 cmd = CMD_SNAPSHOT_READ_U32;
  U64 address = 0;
  U32 value = 0;
  if (STATE_LookupSnapshotU32(cmd, &address, &value)) CMD_SetResult(cmd, (I64)value);
}

void STATE_SnapshotLoadReg() {
  const I32 cmd = CMD_SNAPSHOT_LOAD_REG;
  _REGISTER_DATA found;
  if (!_LookupRegister(cmd, &found)) return;
  if (found.reg.ranges.isEmpty()) {
    if (_Snap().writeRegisterById) _Snap().writeRegisterById((U32)found.reg.id, _RegisterValue(found.data.front()));
    return;
  }
  CDevice* device = CDevice::Instance();
  const char* zone = CDeviceDataManager::GetAccessMemZone(nullptr);
  for (int i = 0; i < found.reg.ranges.size(); i++) {
    const STATECMD_ADDR_RANGE& range = found.reg.ranges[i];
    const std::vector<U8>& bytes = found.data[(size_t)i];
    if (_Connected()) {
      if (device->ScheduleWriteMem(range.addr, (U32)bytes.size(), bytes.data(), 0, device->GetMemFlagsAt(range.addr),
                                   zone) < 0)
        return CMDFRAME_Error(cmd, MSG_SCHEDULING_FAILED);
    } else {
      MEMCACHE_Ops.write(zone, range.addr, (U32)bytes.size(), bytes.data(), nullptr);
    }
  }
}

void STATE_SnapshotLoadU32() {
  const I32 cmd = CMD_SNAPSHOT_LOAD_U32;
  U64 address = 0;
  U32 value = 0;
  if (!STATE_LookupSnapshotU32(cmd, &address, &value)) return;
  const char* zone = CDeviceDataManager::GetAccessMemZone(nullptr);
  if (!_Connected()) {
    // Only the cached image changes; the cache keeps the target's order.
    MEMCACHE_Ops.writeValue(zone, address, 4, &value);
    return;
  }
  CDevice* device = CDevice::Instance();
  U8 bytes[4];
  _ToTarget(value, bytes);
  if (device->ScheduleWriteMem(address, 4, bytes, 0, device->GetMemFlagsAt(address), zone) < 0)
    CMDFRAME_Error(cmd, MSG_SCHEDULING_FAILED);
}
