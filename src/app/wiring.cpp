// wiring.cpp: fills and installs the service tables of the lower modules.
// Where a service's owner does not exist yet, the slot stays null ("none")
// or holds the stand-in of standins.h; the owner's arrival replaces it here.
#include "app/wiring.h"

#include "foundation/app/appenv.h"
#include "foundation/app/log.h"
#include "foundation/files/filefinder.h"
#include "ui/widgets/widgets_hooks.h"

#include "app/standins.h"

namespace {

// --- foundation ----------------------------------------------------------------

const APP_SERVICES _appServices = {
    nullptr,                     // projectFilePath: no project subsystem yet
    nullptr,                     // programFilePath: no project subsystem yet
    APP_StandInExecuteCommand,   // executeCommand
};

const LOG_SERVICES _logServices = {
    nullptr,   // consolePrint: no console window yet
    nullptr,   // scriptError: no project script host yet
};

const FINDER_SERVICES _finderServices = {
    nullptr,   // sourceWindowPath: no source files window yet
};

// --- widgets ---------------------------------------------------------------------

const WIDGETS_SERVICES _widgetsServices = {
    nullptr,   // bindActions: no command table yet
    nullptr,   // clearPostfix: no debug windows yet
    nullptr,   // popupClosed: no debug windows yet
    nullptr,   // syntaxSpans
    nullptr,   // memberLimit: no data models yet
    nullptr,   // isConnected: no target connection yet
    nullptr,   // windowInfo: no debug windows yet
    nullptr,   // windowSetting: no debug windows yet
};

}  // namespace

void APP_InstallServices() {
  APP_SetServices(&_appServices);
  LOG_SetServices(&_logServices);
  FINDER_SetServices(&_finderServices);
  WIDGETS_SetServices(&_widgetsServices);
}
