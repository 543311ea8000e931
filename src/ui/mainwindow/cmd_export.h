// cmd_export.h: what the export commands ask of the windows whose data they
// write without a dialog: the code profile and instruction trace exporters
// and the sample tables of the power and data sampling windows, as one
// table of narrow calls. src/app installs it; tests install recording
// fakes. A null slot means the window is not in this build: the export
// fails with the command's export error.
// GUI thread only.
#pragma once

#include <QString>
#include <QStringList>

#include "foundation/types.h"

class CTableWidget;

enum MWEXPORT_SAMPLE_TABLES { MWEXPORT_POWER_SAMPLES = 0, MWEXPORT_DATA_SAMPLES = 1 };

struct MWEXPORT_SERVICES {
  // The code profile written without its dialog: as CSV when the option
  // bit EXPORT_AS_CSV is set, else as the text report, of the items listed;
  // false when the export failed.
  bool (*exportCodeProfile)(const QString& path, U32 options, const QStringList& items);
  // The recorded instruction trace written without its dialog, at most the
  // count of instructions (0: every recorded one); false on failure.
  bool (*exportTrace)(const QString& path, U32 maxInstCount);
  // The sample table of a sampling window (MWEXPORT_SAMPLE_TABLES).
  CTableWidget* (*sampleTable)(int which);
};
void MWEXPORT_SetServices(const MWEXPORT_SERVICES* services);
const MWEXPORT_SERVICES* MWEXPORT_GetServices();  // never null: an empty table when none is installed
