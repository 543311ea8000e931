// prjservices.h: what the project layer needs from the windows and dialogs
// above it, as one table that src/app (or the main window) installs; tests
// install recording fakes. A null table or slot means "none" as said per slot.
// Thread rule: installed before the GUI thread opens a project; read there.
#pragma once

#include <QString>
#include <QStringList>

#include "foundation/types.h"

struct PROJECT_SERVICES {
  // CWindow::Init / CWindow::Clear on every debug window, in list order;
  // null: no windows.
  void (*initWindows)();
  void (*clearWindows)();
  // The save dialog of "save as": the chosen path, empty when cancelled;
  // null: cancelled.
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
