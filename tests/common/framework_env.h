// framework_env.h: the tests' start-up of the window framework in the place
// of src/app: the framework's answers go into the widgets' table for the
// rest of the process, as the program installs them before its main window.
// GUI thread only.
#pragma once

#include "common/services_guard.h"
#include "ui/framework/framework.h"
#include "ui/widgets/widgets_hooks.h"

inline void TEST_StartFramework() {
  static TEST_ServicesGuard<WIDGETS_SERVICES> framework(WIDGETS_SetServices, WIDGETS_GetServices,
                                                        *FRAMEWORK_WidgetsServices());
  (void)framework;
}
