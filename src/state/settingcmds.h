// settingcmds.h: the commands that set how the target is reached: the
// device, flash loaders, probe script and log file, host and target
// interface, interface speed and the JTAG scan-chain position, each over
// the command's current invocation. Each value goes to the device thread
// as a configuration job; nothing waits for it.
// GUI thread only.
#pragma once

// Without a name, Target.SetDevice asks the device selection dialog
// (STATECMD_SERVICES.selectDevice).
void STATE_SetDevice();
void STATE_SetFlashLoader();
void STATE_SetVexoScript();
void STATE_SetVexoLogFile();
void STATE_SetHostIF();
void STATE_SetTargetIF();
void STATE_SetTIFSpeed();
void STATE_SetJTAGConfig();
