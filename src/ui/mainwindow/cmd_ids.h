// cmd_ids.h: message, command, event and tag numbers that more than one of
// the main window's command files uses, defined once so those files can
// share a compile unit.
// Thread rule: constants only.
#pragma once

// Message catalogue numbers.
constexpr int _MSG_EXPORT_FAILED = 20;
constexpr int _MSG_NOT_CONNECTED = 29;
constexpr int _MSG_NOT_A_NUMBER = 33;
constexpr int _MSG_WRONG_PARAM_COUNT = 34;
constexpr int _MSG_INVALID_PARAMETER = 35;
constexpr int _MSG_INVALID_FILENAME = 38;
constexpr int _MSG_INVALID_PATH = 39;
constexpr int _MSG_FILE_NOT_FOUND = 42;
constexpr int _MSG_UNKNOWN_SYMBOL = 55;
constexpr int _MSG_BAD_COMPLETION_POINT = 151;
constexpr int _MSG_SCHEDULING_FAILED = 175;
constexpr int _MSG_CPU_RUNNING = 204;
constexpr int _MSG_READY = 208;

// Command numbers run from other commands.
constexpr int _CMD_SET_RESET_MODE = 53;
constexpr int _CMD_SET_CONNECT_MODE = 54;
constexpr int _CMD_WINDOW_UNDOCK = 111;

// Script event numbers.
constexpr int _EVENT_ON_PROJECT_LOAD = 0;

// Pop-up kinds, the adaptive interface speed and the delay step.
constexpr int _POPUP_CONNECTION_LOST = 1;
constexpr int _ADAPTIVE = 0xFFFF;
constexpr int _DELAY_STEP_PS = 50;

// Debug-information tags.
constexpr int _TAG_SUBPROGRAM = 0x2e;
