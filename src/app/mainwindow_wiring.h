// mainwindow_wiring.h: the service tables of the main window's commands,
// documents, peer calls, snapshots and exports and of the dialogs. GUI thread only.
#pragma once

#include "foundation/types.h"

struct DOCCMD_SERVICES;
struct MW_PEER_CALLS;
struct DLGS_SERVICES;
struct MWSNAP_SERVICES;
struct EXPORTCMD_SERVICES;
class CWindow;
class QString;

// The tables as APP_InstallServices installs them.
const DOCCMD_SERVICES* APP_DocServices();
const MW_PEER_CALLS* APP_PeerCalls();
const DLGS_SERVICES* APP_DialogServices();
const MWSNAP_SERVICES* APP_MwSnapServices();
const EXPORTCMD_SERVICES* APP_MwExportServices();

// The main window's name and address texts of a symbol a symbol window
// selected (CMainWindow::FindSymbolHook).
bool APP_MainFindSymbol(U64 id, QString* name, QString* addressText);
// CMainWindow::SelectHeaderBarHook and InstructionAlignmentHook.
void APP_MainSelectHeaderBar(CWindow* source, U64 function);
int APP_MainInstructionAlignment();
