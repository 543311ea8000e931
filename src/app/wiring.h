// wiring.h: the one place that joins the subsystems: fills every lower
// module's service table and installs it, at start-up and again wherever
// the core support plug-in is (re)configured. GUI thread only; the start-up
// install runs before any thread starts.
#pragma once

#include <cstddef>
#include <vector>

#include "core/corehost.h"
#include "foundation/types.h"

// Installs every service table (idempotent).
void APP_InstallServices();

// One table of calls upward as it stands installed: its struct's name, the
// table and its size (every member one pointer).
struct APP_SERVICE_TABLE {
  const char* type;
  const void* table;
  size_t size;
};
// Every table APP_InstallServices installs, with the main window's window
// and peer calls, as they stand now; for the check that no seam stays open.
std::vector<APP_SERVICE_TABLE> APP_InstalledServiceTables();

// Initialises the core support plug-in through the core host and installs
// the core's facts (instruction alignment, register numbers, address width)
// into the ELF reader and the program information model; on failure they
// fall back to "no core". Returns the host's result.
I32 APP_InitCorePlugin(const CORE_PLUGIN_CONFIG* config);
// Follows the connection settings of the device: the GDB server host
// interface makes GDB_BackendOps the active backend table (with the server's
// address and type), USB and IP the probe library's. Nothing changes while
// the device is connected. GUI thread.
void APP_SelectProbeBackend();
// Reconfigures the plug-in through the core host and installs the facts again.
I32 APP_ReconfigureCorePlugin();
// Deinitialises the plug-in; the reader and the model see no core again.
I32 APP_DeinitCorePlugin();
