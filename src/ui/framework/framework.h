// framework.h: start-up of the window framework: installs the widgets'
// service table with the real answers of the debug windows, the data
// models, the table header and the subsystems below. Called once by the
// program entry before the main window is built (and by the tests' main).
// GUI thread only.
#pragma once

void FRAMEWORK_Init();
