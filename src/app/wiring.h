// wiring.h: installs the service tables through which lower layers reach
// the higher ones. Called once at start-up, before the program entry runs.
#pragma once

void APP_InstallServices();
