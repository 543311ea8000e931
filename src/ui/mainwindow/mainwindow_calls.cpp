// mainwindow_calls.cpp: the installed table of the main window's narrow
// calls on windows, dialogs and plug-in managers.
#include "ui/mainwindow/mainwindow_calls.h"

namespace {
const MW_PEER_CALLS _noPeerCalls = {};
const MW_PEER_CALLS* _peerCalls = &_noPeerCalls;
}  // namespace

void MW_SetPeerCalls(const MW_PEER_CALLS* calls) { _peerCalls = calls ? calls : &_noPeerCalls; }
const MW_PEER_CALLS& MW_GetPeerCalls() { return *_peerCalls; }
