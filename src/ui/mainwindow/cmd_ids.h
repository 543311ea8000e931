// cmd_ids.h: message, command, event and tag numbers that more than one of
// the main window's command files uses, defined once so those files can
// share a compile unit.
// Thread rule: constants only.
#pragma once

// Message catalogue numbers.

// Command numbers run from other commands.

// Script event numbers.
constexpr int _EVENT_ON_PROJECT_LOAD = 0;

// Pop-up kinds, the adaptive interface speed and the delay step.
constexpr int _POPUP_CONNECTION_LOST = 1;
constexpr int _ADAPTIVE = 0xFFFF;
constexpr int _DELAY_STEP_PS = 50;

// Debug-information tags.
constexpr int _TAG_SUBPROGRAM = 0x2e;
