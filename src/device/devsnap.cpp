// devsnap.cpp: the host side of debug snapshots: the snapshot store, item
// reads and writes through the target-data cache and the register window,
// the flash check of a load, texts and the save and load brackets.
#include "device/devsnap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "device/device.h"
#include "foundation/app/log.h"
#include "foundation/data/image.h"
#include "foundation/text/numformat.h"

namespace {

const DEVSNAP_SERVICES* _services = nullptr;
const DEVSNAP_SERVICES _none{};

// The snapshot store: the items of a save, or the stored items of a load
// with their bytes, in the same order.
std::vector<DEVSNAP_ITEM> _items;
std::vector<std::vector<U8>> _itemData;

enum { READ_CHUNK = 32000, FLAGS_READ = 16, FLAGS_READ_HALTING = 24, FILE_ERROR_MAX = 255 };

const DEVSNAP_SERVICES& _S() { return _services ? *_services : _none; }

CDevice* _Dev() { return CDevice::Instance(); }
bool _Connected() { return _Dev() && _Dev()->IsConnected(); }
bool _HaltHandled() { return _Dev() && _Dev()->IsHaltHandled(); }
I8 _Width() { return (I8)DEVICE_GetSysVar(DSV_ACCESS_WIDTH); }

void _Store(const DEVSNAP_ITEM& item, const U8* data) {
  _items.push_back(item);
  _itemData.emplace_back(data, data + item.Size);
}

// The text copy rule of the getters: the length, and the text only when it fits.
U32 _CopyText(const std::string& text, U32 size, char* buffer, bool emptyWhenShort) {
  const U32 n = (U32)text.size();
  if (buffer && size) {
    if (n < size)
      memcpy(buffer, text.c_str(), (size_t)n + 1);
    else if (emptyWhenShort)
      buffer[0] = 0;
  }
  return n;
}

// The header rule: the text cut to the buffer.
I32 _CopyHeader(const std::string& text, U32 size, char* buffer) {
  if (buffer && size) snprintf(buffer, size, "%s", text.c_str());
  return 0;
}

std::string _GetText(DEVSNAP_TEXTS which) { return _S().getText ? _S().getText(which) : std::string(); }

// Clears a window and feeds the text back part by part; a separator at the
// very end makes no empty last part, so a text survives a round trip.
I32 _SetText(DEVSNAP_TEXTS which, U32 flag, const char* text, char separator, const char* suffix) {
  if (_S().clearText) _S().clearText(which);
  if (!flag || !text || !_S().addText) return 0;
  std::string all(text);
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find(separator, start);
    if (end == std::string::npos) end = all.size();
    _S().addText(which, (all.substr(start, end - start) + suffix).c_str());
    start = end + 1;
  }
  return 0;
}

// Overlaps of a memory item with the program image that differ from it.
void _CheckFlash(const DEVSNAP_ITEM& item, const U8* data) {
  bool inFlash = false;
  for (const DEV_ADDR_RANGE& a : _Dev()->GetFlashAreas())
    inFlash = inFlash || (item.Addr >= a.Start && item.Addr - a.Start < a.Size);
  if (!inFlash || !_S().addDiagnostic) return;
  const U64 end = item.Addr + item.Size;
  for (U32 i = 0; i < IMG_State.segmentCount; i++) {
    const IMG_SEGMENT& s = IMG_State.segments[i];
    if (!s.data) continue;
    const U64 lo = std::max(item.Addr, s.address), hi = std::min(end, s.address + std::min(s.size, s.dataSize));
    if (lo >= hi) continue;
    if (memcmp(data + (lo - item.Addr), s.data + (lo - s.address), (size_t)(hi - lo)) == 0) continue;
    // The hexadecimal texts live in one per-thread buffer: one at a time.
    std::string text = std::string("FLASH memory data @ ") + STR_HexDigitsC(lo, 0, true) + ", ";
    text += std::string(STR_HexDigitsC(hi - lo, 0, true)) + " bytes,  does not match program file";
    _S().addDiagnostic(text.c_str());
  }
}

}  // namespace

void DEVSNAP_SetServices(const DEVSNAP_SERVICES* services) { _services = services; }
const DEVSNAP_SERVICES* DEVSNAP_GetServices() { return _services; }

void DEVSNAP_AddItem(const DEVSNAP_ITEM& item, const U8* data, U32 count) {
  _items.push_back(item);
  _itemData.emplace_back(data, data + (data ? count : 0));
}

bool DEVSNAP_FindItemData(const DEVSNAP_ITEM& item, std::vector<U8>* data) {
  for (size_t i = 0; i < _items.size(); i++) {
    const DEVSNAP_ITEM& s = _items[i];
    U64 offset;
    if ((s.Kind & DEVSNAP_CORE_REG) && (item.Kind & DEVSNAP_CORE_REG)) {
      if (s.Addr != item.Addr) continue;
      offset = 0;
    } else if ((s.Kind | item.Kind) & DEVSNAP_CORE_REG) {
      // A register's index is no memory address.
      continue;
    } else {
      if (item.Addr < s.Addr || item.Addr - s.Addr > s.Size || item.Size > s.Size - (item.Addr - s.Addr)) continue;
      offset = item.Addr - s.Addr;
    }
    const std::vector<U8>& bytes = _itemData[i];
    if (bytes.size() < offset + item.Size) continue;
    if (data) data->assign(bytes.begin() + (long)offset, bytes.begin() + (long)(offset + item.Size));
    return true;
  }
  return false;
}

void DEVSNAP_ClearStore() {
  _items.clear();
  _itemData.clear();
}

U32 DEVSNAP_GetStoreCount() { return (U32)_items.size(); }

I32 DEVSNAP_ReadItem(const DEVSNAP_ITEM* item, U8* data, U8* status, DEVSNAP_PROGRESS progress) {
  if (!item || !data) return -1;
  if (item->Kind & DEVSNAP_STORED) {
    std::vector<U8> bytes;
    if (DEVSNAP_FindItemData(*item, &bytes)) {
      memcpy(data, bytes.data(), std::min<size_t>(bytes.size(), item->Size));
      if (status) memset(status, 0, std::min<size_t>(bytes.size(), item->Size));
      return 0;
    }
  }
  if (item->Kind & (DEVSNAP_MEMORY | DEVSNAP_PERIPH_REG)) {
    if (!_S().readMem) return -1;
    const U32 flags = (_Dev() && _Dev()->GetHWCapability(HW_CAP_BMA) == 1) ? FLAGS_READ : FLAGS_READ_HALTING;
    for (U64 done = 0; done < item->Size;) {
      const U32 n = (U32)std::min<U64>(READ_CHUNK, item->Size - done);
      const int got = _S().readMem(item->Addr + done, n, _Width(), flags, data + done, status ? status + done : nullptr);
      if (got < (int)n) return -1;
      done += n;
      if (progress) progress(n);
    }
    return 0;
  }
  if (item->Kind & DEVSNAP_CORE_REG) {
    if (!_Connected() || !_HaltHandled()) return -1;
    if (item->Addr == ~0ull) {
      LOG_GuiWarning("Attempting to read from invalid Vexo register index");
      return -1;
    }
    U64 value = 0;
    const bool ok = _S().readReg && _S().readReg((U32)item->Addr, &value) == 0;
    if (ok) {
      const size_t n = (size_t)std::min<U64>(item->Size, sizeof value);
      memcpy(data, &value, n);
      if (status) memset(status, 0, n);
    }
    if (progress) progress(item->Size);
    return ok ? 0 : -1;
  }
  return -1;
}

I32 DEVSNAP_WriteItem(const DEVSNAP_ITEM* item, const U8* data, DEVSNAP_PROGRESS progress) {
  if (!item || !data) return -1;
  if (item->Kind & (DEVSNAP_MEMORY | DEVSNAP_PERIPH_REG)) {
    if (item->Kind & DEVSNAP_STORED) {
      _Store(*item, data);
      return 0;
    }
    if (_Connected() && (!_HaltHandled() || (item->Kind & DEVSNAP_PERIPH_REG))) return -3;
    if ((item->Kind & DEVSNAP_MEMORY) && _Dev()) _CheckFlash(*item, data);
    if (_S().writeMem && item->Size) {
      const U32 flags = _Dev() ? _Dev()->GetMemWriteFlagsAt(item->Addr) : 0;
      _S().writeMem(item->Addr, (U32)item->Size, data, _Width(), flags);
      if (_Dev()) _Dev()->WaitForJobCompletionOrTO(JT_WRITE_MEM, true, -1);
    }
    if (progress) progress(item->Size);
    return 0;
  }
  if (item->Kind & DEVSNAP_CORE_REG) {
    if (item->Kind & DEVSNAP_STORED) {
      _Store(*item, data);
      return 0;
    }
    if (_Connected() && !_HaltHandled()) return -3;
    // The size comes from the file and may be below 8: only those bytes count.
    U64 value = 0;
    memcpy(&value, data, (size_t)std::min<U64>(item->Size, sizeof value));
    if (_S().writeReg) {
      _S().writeReg((U32)item->Addr, value);
      if (_Dev()) _Dev()->WaitForJobCompletionOrTO(JT_WRITE_REGS, true, -1);
    }
    if (progress) progress(item->Size);
    return 0;
  }
  return -1;
}

U32 DEVSNAP_GetItems(U32 most, DEVSNAP_ITEM* items) {
  if (!most || !items) return (U32)_items.size();
  const U32 n = std::min<U32>(most, (U32)_items.size());
  std::copy(_items.begin(), _items.begin() + n, items);
  return n;
}

I32 DEVSNAP_Progress(U32 percent) {
  if (_S().progress) _S().progress(percent);
  return 0;
}

void DEVSNAP_Error(const char* text) { LOG_GuiError(QString::fromUtf8(text ? text : "")); }

I32 DEVSNAP_SaveBegin(U32 flags) {
  if (_S().busy) _S().busy("Saving debug snapshot...");
  DEVSNAP_ClearStore();
  std::vector<U32> coreRegs;
  std::vector<DEV_ADDR_RANGE> periphRegs, memRegions;
  if (_S().selection) _S().selection(&coreRegs, &periphRegs, &memRegions);
  if (!(flags & 2)) {
    for (U32 r : coreRegs) _items.push_back({DEVSNAP_CORE_REG, r, 8});
    for (const DEV_ADDR_RANGE& p : periphRegs) _items.push_back({DEVSNAP_PERIPH_REG, p.Start, p.Size});
  }
  if (!(flags & 1)) {
    std::stable_sort(memRegions.begin(), memRegions.end(),
                     [](const DEV_ADDR_RANGE& a, const DEV_ADDR_RANGE& b) { return a.Start < b.Start; });
    for (const DEV_ADDR_RANGE& m : memRegions) _items.push_back({DEVSNAP_MEMORY, m.Start, m.Size});
  }
  _itemData.assign(_items.size(), std::vector<U8>());
  return _S().scriptEvent ? _S().scriptEvent(DEVSNAP_EVENT_SNAPSHOT_SAVE) : 0;
}

void DEVSNAP_SaveDone() {
  if (_S().busy) _S().busy(nullptr);
  if (_S().showDiagnostics) _S().showDiagnostics();
}

void DEVSNAP_LoadBegin() {
  if (_S().busy) _S().busy("Loading debug snapshot...");
  if (_S().resetTimeline) _S().resetTimeline();
  if (_S().forgetTargetData) _S().forgetTargetData();
  DEVSNAP_ClearStore();
  // The many writes of a load raise no per-job events.
  if (_Dev()) {
    _Dev()->SetJobReportingOff(JT_WRITE_MEM, true);
    _Dev()->SetJobReportingOff(JT_WRITE_REGS, true);
  }
}

void DEVSNAP_LoadDone(I32 result) {
  if (_Connected() && _S().scriptEvent) _S().scriptEvent(DEVSNAP_EVENT_SNAPSHOT_LOAD);
  if (_Dev()) {
    _Dev()->SetJobReportingOff(JT_WRITE_MEM, false);
    _Dev()->SetJobReportingOff(JT_WRITE_REGS, false);
  }
  if (!_Connected() && _S().updateInstCache) _S().updateInstCache();
  if (_S().resetRtosTask) _S().resetRtosTask();
  if (_S().markSnapshotLoaded) _S().markSnapshotLoaded();
  if (_S().busy) _S().busy(nullptr);
  if (result < 0 && _S().addDiagnostic && _S().lastFileError) {
    std::string e = _S().lastFileError();
    if (e.size() > FILE_ERROR_MAX) e.resize(FILE_ERROR_MAX);
    _S().addDiagnostic(e.c_str());
  }
  if (_S().showDiagnostics) _S().showDiagnostics();
}

I32 DEVSNAP_SetConsoleText(U32 flag, const char* text) { return _SetText(DEVSNAP_CONSOLE, flag, text, '\n', ""); }
U32 DEVSNAP_GetConsoleText(U32 size, char* buffer) { return _CopyText(_GetText(DEVSNAP_CONSOLE), size, buffer, false); }
I32 DEVSNAP_SetTerminalText(U32 flag, const char* text) { return _SetText(DEVSNAP_TERMINAL, flag, text, '\n', "\n"); }
U32 DEVSNAP_GetTerminalText(U32 size, char* buffer) {
  return _CopyText(_GetText(DEVSNAP_TERMINAL), size, buffer, false);
}
I32 DEVSNAP_SetSamplingSetup(U32 flag, const char* text) { return _SetText(DEVSNAP_SAMPLING, flag, text, ';', ""); }
U32 DEVSNAP_GetSamplingSetup(U32 size, char* buffer) { return _CopyText(_GetText(DEVSNAP_SAMPLING), size, buffer, true); }

I32 DEVSNAP_GetDeviceName(U32 size, char* buffer) {
  return _CopyHeader(_Dev() ? std::string(_Dev()->GetConfig().DeviceName) : std::string(), size, buffer);
}

I32 DEVSNAP_GetCoreName(U32 size, char* buffer) {
  return _CopyHeader(_Dev() ? _Dev()->GetCoreName() : std::string(), size, buffer);
}

I32 DEVSNAP_GetProbeFirmware(U32 size, char* buffer) {
  return _CopyHeader(_Dev() ? _Dev()->GetVexoFirmwareStr() : std::string(), size, buffer);
}

I32 DEVSNAP_GetProgramFileName(U32 size, char* buffer) {
  std::string path = _S().programFilePath ? _S().programFilePath() : std::string();
  const size_t slash = path.find_last_of("/\\");
  return _CopyHeader(slash == std::string::npos ? path : path.substr(slash + 1), size, buffer);
}

I32 DEVSNAP_GetProjectFileName(U32 size, char* buffer) {
  return _CopyHeader(_S().projectFileName ? _S().projectFileName() : std::string(), size, buffer);
}

I32 DEVSNAP_GetEndianness(U32 size, char* buffer) {
  auto name = [](I32 e) { return e == 1 ? "big endian" : "little endian"; };
  char text[64];
  snprintf(text, sizeof text, "data: %s, code: %s", name(_Dev() ? _Dev()->GetDataEndian() : 0),
           name(_Dev() ? _Dev()->GetInstEndian() : 0));
  return _CopyHeader(text, size, buffer);
}
