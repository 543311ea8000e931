// dialogs_hooks.h: what the settings dialogs need from above, installed by
// the program's wiring. GUI thread only.
#pragma once

#include "foundation/types.h"

/* Services the settings dialogs need from above; a null slot means "none". */
struct DLGS_SERVICES {
  int (*initCorePlugin)(U32 coreId, bool interactive);  // null: the core plug-in stays
};
void DLGS_SetServices(const DLGS_SERVICES* services);
const DLGS_SERVICES* DLGS_GetServices();
