// mainwindow_calls.cpp: the installed table of the main window's narrow
// calls on windows, dialogs and plug-in managers.
#include "ui/mainwindow/mainwindow_calls.h"

namespace {
const MW_PEER_CALLS _none = {};
const MW_PEER_CALLS* _calls = &_none;
}  // namespace

void MW_SetPeerCalls(const MW_PEER_CALLS* calls) { _calls = calls ? calls : &_none; }
const MW_PEER_CALLS& MW_GetPeerCalls() { return *_calls; }
