// core_fixture.h: a program file opened as the program-open path leaves it
// for the core module, the core plug-in of its family initialised over it,
// and objdump's view of the same file as the oracle.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "common/services_guard.h"
#include "common/objdump.h"
#include "core/corehost.h"
#include "core/coremodule.h"
#include "elf/parser/elf_api.h"
#include "elf/parser/elf_query.h"
#include "elf/parser/elf_services.h"
#include "foundation/types.h"
#include "proginfo/proginfo.h"

inline const ELF_SERVICES kElfServices = {Core::GetInstAlign, Core::GetSPIndex, Core::GetPCIndex};

struct CORE_TEST_PROGRAM {
  // The reader aligns function addresses with the core's alignment, as
  // the application's wiring has it do.
  TEST_ServicesGuard<ELF_SERVICES> ElfServices{ELF_SetServices, ELF_GetServices, kElfServices};
  ELF_FILE* File = nullptr;
  bool PluginUp = false;

  CORE_TEST_PROGRAM(const std::string& name, U32 core) {
    // A name of the firmware folder, or a path of a program built by the test.
    const std::string path = name[0] == '/' ? name : std::string(ZELTA_FIRMWARE_DIR) + "/" + name + ".elf";
    // The program-open path of the program information model: reader,
    // sections, program image.
    if (ELF_Open(QString::fromStdString(path)) != 0) return;
    File = ELFAPI_GetProgramFile();
    if (!File) return;
    COREHOST_SetPluginsDir(ZELTA_BIN_DIR "/Plugins");
    CORE_PLUGIN_CONFIG c;
    COREHOST_SelectInputs()->Interactive = false;
    if (COREHOST_SelectPlugin(core, &c) == 0 && COREHOST_InitPlugin(&c) == 0) PluginUp = true;
  }
  ~CORE_TEST_PROGRAM() {
    COREHOST_DeinitPlugin();
    if (File) ELF_Close();
  }
};

// One line of objdump -d: an instruction or a data item (".word" etc.).
struct OBJDUMP_ITEM {
  U32 Length;
  bool Data;
  std::string Mnemonic;
};

inline std::map<U64, OBJDUMP_ITEM> OBJDUMP_Read(const std::string& tool, const std::string& elf) {
  std::map<U64, OBJDUMP_ITEM> out;
  for (const auto& [addr, l] : testcommon::ObjdumpLines(tool, elf))
    out[addr] = OBJDUMP_ITEM{l.length, !l.mnemonic.empty() && l.mnemonic[0] == '.', l.mnemonic};
  return out;
}
