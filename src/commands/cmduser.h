// cmduser.h: whether the command running now was started by the user.
// Thread rule: GUI thread only.
#pragma once

// True while a command's slot runs because the user triggered its action
// (menu, tool bar, short-cut), not through CMD_Trigger or CMD_Execute.
bool CMD_IsUserTriggered();
