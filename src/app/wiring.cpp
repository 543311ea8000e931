// wiring.cpp: the one place where the services of higher layers are handed
// to the lower ones that need them.
#include "app/wiring.h"

#include <QVariantList>

#include "commands/cmdrun.h"
#include "foundation/app/startup_hooks.h"

namespace {

int _ExecuteCommand(int id, const QVariantList& args) { return (int)CMD_Execute(id, args); }

const APP_COMMAND_SERVICES _CommandServices = {&_ExecuteCommand};

}  // namespace

void APP_InstallServices() { APP_SetCommandServices(&_CommandServices); }
