// framework.h: the window framework's answers to the widgets: the widgets'
// service table filled from the debug windows, the data models, the table
// header and the subsystems below. src/app installs it before the main
// window is built (the tests' start-up installs it in its place).
// GUI thread only.
#pragma once

struct WIDGETS_SERVICES;

const WIDGETS_SERVICES* FRAMEWORK_WidgetsServices();
