// cmd_snapshot.h: what the snapshot commands ask of the snapshot dialog and
// the first register window, as one table of narrow calls. src/app installs
// it; tests install recording fakes. A null slot means "none": no dialog
// (the command is cancelled), no diagnostics list, no register by name.
// GUI thread only.
#pragma once

#include <QString>

#include "foundation/types.h"

class CWindow;
class QWidget;

struct MWSNAP_SERVICES {
  // The snapshot dialog run modally in save or load mode with the window
  // font: true when accepted, with its path and, in save mode, the bits of
  // the parts left out (SESSION_SAVE_FLAGS).
  bool (*runDialog)(QWidget* mainWindow, bool save, QString* path, U32* excludeFlags);
  // Appends a line to the snapshot dialog's diagnostics list.
  void (*addDiagnostic)(const QString& text);
  // The identifier of a register the register window knows by name, as a
  // snapshot's register items hold it (a core register: its probe index);
  // -1 for an unknown name or a register without one.
  I64 (*registerId)(CWindow* registers, const QString& name);
  // Writes the register of that identifier; false when none has it.
  bool (*writeRegisterById)(CWindow* registers, U32 id, U64 value);
  // The file a load is about to read: the diagnostics name it, not what
  // the dialog's path box last held.
  void (*loading)(const QString& path);
};
void MWSNAP_SetServices(const MWSNAP_SERVICES* services);
const MWSNAP_SERVICES* MWSNAP_GetServices();  // never null: an empty table when none is installed
