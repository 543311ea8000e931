// bench_program.h: the core services and the one-time program open the
// code window benchmarks share.
#pragma once

#include <QString>
#include <string>

#include "core/corehost.h"
#include "core/coremodule.h"
#include "core/instcache.h"
#include "core/instwalk.h"
#include "elf/parser/elf_services.h"
#include "proginfo/proginfo.h"
#include "proginfo/proginfo_hooks.h"

namespace benchprog {

// Gives the ELF reader and the program information their way into the core through tables of
// function pointers, and opens one program per process. BENCH_OpenProgram installs the ELF and
// core tables before it selects and initialises the plug-in, and the program-information table
// after that, so all three are in place when the file is opened.
inline bool CoreReady() { return COREHOST_IsPluginInitialized(); }
// A null file never reaches the core and counts as success (0).
inline int SetProgramFile(ELF_FILE* f) { return f && Core::SetProgramFile(f) < 0 ? -1 : 0; }
inline U32 AddrSize() { return 4; }
inline U32 MaxInstLen() { return 4; }
inline U32 InstLen(U64 a) { return Core::GetInstLen(a); }
inline bool IsDataAddr(U64 a) { return Core::IsDataAddr(a); }
inline U64 Anchor() { return Core::DataSplitAddr; }
inline const ELF_SERVICES kElf = {Core::GetInstAlign, Core::GetSPIndex, Core::GetPCIndex};
inline const PROGINFO_SERVICES kProginfo = {CoreReady, SetProgramFile, AddrSize, MaxInstLen, InstLen, IsDataAddr,
                                     Core::GetCodeLabelAt, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     INSTWALK_CountInstructions, INSTWALK_CountInstructionsInRanges};
inline const CORE_SERVICES kCore = {Anchor, nullptr, nullptr, nullptr, nullptr, nullptr};

inline bool BENCH_OpenProgram(const std::string& program) {
  // 0 is untried, 1 open, -1 failed. The first call settles it: -1 is stored before the work, so
  // an early return leaves the failure on record, and later calls answer from here whatever path
  // they pass.
  static int state = 0;
  if (state) return state > 0;
  state = -1;
  ELF_SetServices(&kElf);
  CORE_SetServices(&kCore);
  COREHOST_SetPluginsDir(ZELTA_BIN_DIR "/Plugins");
  CORE_PLUGIN_CONFIG c;
  COREHOST_SelectInputs()->Interactive = false;
  if (COREHOST_SelectPlugin(CORE_ID_CORTEX_M3, &c) != 0 || COREHOST_InitPlugin(&c) != 0) return false;
  PROGINFO_SetServices(&kProginfo);
  if (ELF_Open(QString::fromStdString(program)) != 0) return false;
  INSTCACHE_Update(0);
  state = 1;
  return true;
}

}  // namespace benchprog
