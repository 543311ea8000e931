// code_fixture.h: a program file opened with the core support plug-in of its
// family initialised, the services the application wires between the
// program information and the core module, the disassembly window shown
// offscreen, and the cross tools' views of the same file as oracles.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "common/services_guard.h"
#include "common/objdump.h"
#include "core/corehost.h"
#include "core/coremodule.h"
#include "core/instcache.h"
#include "core/instwalk.h"
#include "elf/parser/elf_api.h"
#include "elf/parser/elf_query.h"
#include "elf/parser/elf_services.h"
#include "proginfo/proginfo.h"
#include "proginfo/proginfo_hooks.h"
#include "ui/windows/code/dasmwindow.h"

namespace codetest {

inline bool CoreReady() { return COREHOST_IsPluginInitialized(); }
inline int SetProgramFile(ELF_FILE* f) { return f && Core::SetProgramFile(f) < 0 ? -1 : 0; }
inline U32 AddrSize() { return COREHOST_GetStaticInfo() ? COREHOST_GetStaticInfo()->AddrSize : 0; }
inline U32 MaxInstLen() { return COREHOST_GetStaticInfo() ? COREHOST_GetStaticInfo()->MaxInstLen : 0; }
inline U32 InstLen(U64 a) { return COREHOST_IsPluginInitialized() ? Core::GetInstLen(a) : 0; }
inline bool IsDataAddr(U64 a) { return Core::IsDataAddr(a); }
inline U64 Anchor() { return Core::DataSplitAddr; }

inline const ELF_SERVICES kElf = {Core::GetInstAlign, Core::GetSPIndex, Core::GetPCIndex};
inline const PROGINFO_SERVICES kProginfo = {CoreReady, SetProgramFile, AddrSize, MaxInstLen, InstLen, IsDataAddr,
                                            Core::GetCodeLabelAt, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            INSTWALK_CountInstructions, INSTWALK_CountInstructionsInRanges};
inline const CORE_SERVICES kCore = {Anchor, nullptr, nullptr, nullptr, nullptr, nullptr};

inline std::string FirmwarePath(const std::string& name) {
  return std::string(ZELTA_FIRMWARE_DIR) + "/" + name + ".elf";
}

// The program open, the plug-in initialised, or a reason why not.
struct PROGRAM {
  // As the application orders it: the core's plug-in first, so that the
  // reader aligns function addresses with the core's alignment.
  TEST_ServicesGuard<ELF_SERVICES> elfServices{ELF_SetServices, ELF_GetServices, kElf};
  TEST_ServicesGuard<CORE_SERVICES> coreServices{CORE_SetServices, CORE_GetServices, kCore};
  std::optional<TEST_ServicesGuard<PROGINFO_SERVICES>> proginfoServices;
  bool up = false;
  explicit PROGRAM(const std::string& name, U32 core) {
    COREHOST_SetPluginsDir(ZELTA_BIN_DIR "/Plugins");
    CORE_PLUGIN_CONFIG c;
    COREHOST_SelectInputs()->Interactive = false;
    if (COREHOST_SelectPlugin(core, &c) != 0 || COREHOST_InitPlugin(&c) != 0) return;
    proginfoServices.emplace(PROGINFO_SetServices, PROGINFO_GetServices, kProginfo);
    if (ELF_Open(QString::fromStdString(FirmwarePath(name))) != 0) return;
    // The program's code analysed into the instruction store, as the main
    // window has it done once a program is open.
    INSTCACHE_Update(0);
    up = true;
  }
  ~PROGRAM() {
    INSTWALK_ClearCaches();
    INSTCACHE_Clear();
    ELF_Close();
    COREHOST_DeinitPlugin();
  }
};

// The one disassembly window of the run, shown offscreen at a fixed size.
inline CDisassemblyWindow* Window() {
  CDisassemblyWindow* w = CDisassemblyWindow::Instance(nullptr);
  if (!w->isVisible()) {
    w->resize(900, 400);
    w->show();
    QApplication::processEvents();
  }
  return w;
}

// Runs the work timer until the view is covered (or a generous deadline).
inline void Settle(CDisassemblyWindow* w, int ms = 5000) {
  QApplication::processEvents();
  (void)QTest::qWaitFor([w] { return !w->GetWorkTimer()->isActive(); }, ms);
}

// One line of objdump -d: address -> encoding bytes in objdump's grouping,
// length and mnemonic.
struct OBJDUMP_ITEM {
  U32 length;
  std::string encoding;
  std::string mnemonic;
};
inline std::map<U64, OBJDUMP_ITEM> Objdump(const std::string& tool, const std::string& elf) {
  std::map<U64, OBJDUMP_ITEM> out;
  for (const auto& [addr, l] : testcommon::ObjdumpLines(tool, elf)) out[addr] = OBJDUMP_ITEM{l.length, l.encoding, l.mnemonic};
  return out;
}

inline bool HaveTool(const std::string& tool) {
  return system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace codetest
