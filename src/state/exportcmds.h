// exportcmds.h: the export commands that write the code profile, the
// instruction trace, the sampling tables and the disassembly to files
// without a dialog, each over its command's invocation, and what they ask
// of the windows whose data they write: the code profile, instruction trace
// and disassembly exporters and the sample tables of the power and data
// sampling windows, as one table of narrow calls. src/app installs it;
// tests install recording fakes. A null slot means the window is not in
// this build: the export fails with the command's export error.
// GUI thread only.
#pragma once

#include <QString>
#include <QStringList>

#include "foundation/types.h"

enum EXPORTCMD_SAMPLE_TABLES { EXPORTCMD_POWER_SAMPLES = 0, EXPORTCMD_DATA_SAMPLES = 1 };

struct EXPORTCMD_SERVICES {
  // The code profile written without its dialog: as CSV when the option
  // bit EXPORT_AS_CSV is set, else as the text report, of the items listed;
  // false when the export failed.
  bool (*exportCodeProfile)(const QString& path, U32 options, const QStringList& items);
  // The recorded instruction trace written without its dialog, at most the
  // count of instructions (0: every recorded one); false on failure.
  bool (*exportTrace)(const QString& path, U32 maxInstCount);
  // The sample table of a sampling window (EXPORTCMD_SAMPLE_TABLES) written
  // as CSV (an empty path: into memory); false when there is no table or
  // the export failed.
  bool (*exportSamples)(int which, const QString& path);
  // The disassembly of an entity (a range or a function) written as CSV
  // when the flags hold the CSV bit, else as assembler source; negative on
  // failure.
  int (*exportDisassembly)(const QString& path, const QString& entity, U32 flags);
};
void EXPORTCMD_SetServices(const EXPORTCMD_SERVICES* services);
const EXPORTCMD_SERVICES* EXPORTCMD_GetServices();  // never null: an empty table when none is installed

// Profile.ExportCSV (converted to Export.CodeProfile), Export.CodeProfile,
// Export.Trace, Export.PowerGraphs, Export.DataGraphs, Export.Disassembly.
void STATE_ExportCodeProfileCSV();
void STATE_ExportCodeProfile();
void STATE_ExportTrace();
void STATE_ExportPowerGraphs();
void STATE_ExportDataGraphs();
void STATE_ExportDisassembly();
