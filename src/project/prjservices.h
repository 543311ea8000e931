// prjservices.h: what the project layer needs from the windows and dialogs
// above it, as one table that src/app (or the main window) installs; tests
// install recording fakes. A null table or slot means "none" as said per slot.
// Thread rule: installed before the GUI thread opens a project; read there.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include "foundation/types.h"

struct PROJECT_SERVICES {
  // CWindow::Init on every debug window that shows what the description
  // files hold (the register windows), CWindow::Clear on every debug
  // window, in list order; null: no windows.
  void (*initWindows)();
  void (*clearWindows)();
  // The save dialog of "save as" (caption, start path, filters): the
  // chosen path, a null string when cancelled; null slot: cancelled.
  QString (*askSaveFilePath)(const QString& title, const QString& dir, const QString& filter);
  // The settings-warning box; null: not shown.
  void (*showWarning)(const QString& title, const QString& text);
  // Whether the first register window holds a CPU register group; null: yes.
  bool (*hasCpuRegisterSet)();
  // Path of the core's default CPU register description; null: none.
  QString (*defaultCpuSvdFilePath)(U32 coreId);
  // A native RTOS plug-in library or an RTOS-awareness script plug-in is
  // loaded; null: none.
  bool (*rtosPluginLoaded)();
  // The diagnostics dialog: shows the lines and gives its result (1
  // accepted, 0 rejected or closed, 2 Escape) and the standard button last
  // clicked; null: no dialog (result 1, no button).
  int (*runDiagnosticsDialog)(const QStringList& lines, int* button);
};
void PROJECT_SetServices(const PROJECT_SERVICES* services);
const PROJECT_SERVICES* PROJECT_GetServices();

// The standard buttons of the diagnostics dialog (QDialogButtonBox values).
enum {
  PROJECT_BUTTON_OPEN = 0x00002000,    // " Edit Project File "
  PROJECT_BUTTON_RETRY = 0x00080000,   // " Reload Project "
  PROJECT_BUTTON_IGNORE = 0x00100000,  // " Continue "
  PROJECT_BUTTON_CANCEL = 0x00400000
};

/* What the load checks need to know of the target, the core support and
   the program; src/app fills it from the device, the core host and the
   program information. A null table or slot means "not known". */
struct PROJECT_TARGET_SERVICES {
  U32 (*coreId)();            // the device's core identifier; 0: none
  QString (*deviceName)();    // the device name of the project
  bool (*corePluginReady)();  // loaded and initialised
  bool (*programOpen)();      // a program file is open
  int (*elfExecutable)();     // the plug-in's ELF test: non-zero confirmed
  // The plug-in's byte-order query: 0 with the program's data and
  // instruction byte order.
  int (*elfByteOrder)(U32* data, U32* inst);
  void (*targetEndianness)(U32* data, U32* inst);  // the configured byte orders
  bool (*hasSymbol)(const char* name);             // any kind of symbol
  QStringList (*ghsProducers)();                   // producers holding the word "GHS"
  QList<QPair<U64, U64>> (*segments)();            // program image: {physical, virtual}
  // The device's connection settings: host interface (1 USB, 2 IP, 4 GDB
  // server), target interface (0 JTAG, 1 SWD, 3 FINE, 7 cJTAG) and
  // interface speed in Hz (0 automatic, 0xFFFF adaptive).
  int (*hostInterface)();
  int (*targetInterface)();
  U32 (*interfaceSpeed)();
  // The core identifier the probe library lists for a device name; 0: none.
  U32 (*deviceCoreId)(const QString& device);
};
void PROJECT_SetTargetServices(const PROJECT_TARGET_SERVICES* services);

// The program information's answers for the table's program slots: a
// program is open; a symbol of any kind by that name; the producers that
// name "GHS"; the loadable segments' {physical, virtual} addresses.
bool PROJECT_ProgramOpen();
bool PROJECT_ProgramHasSymbol(const char* name);
QStringList PROJECT_ProgramGhsProducers();
QList<QPair<U64, U64>> PROJECT_ProgramSegments();
const PROJECT_TARGET_SERVICES* PROJECT_GetTargetServices();
