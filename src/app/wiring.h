// wiring.h: the one place that joins the subsystems: fills every lower
// module's service table and installs it. GUI thread, at start-up, before
// any thread starts.
#pragma once

// Installs every service table (idempotent).
void APP_InstallServices();
