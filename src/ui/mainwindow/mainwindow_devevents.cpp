// mainwindow_devevents.cpp: the main window as a device-event listener.
// Every report that changes what the actions depend on (connection, run
// state, downloads) ends with the action state and the window title; the
// progress and status reports go to the status bar. The debug-session
// reactions themselves (connect, halt, reset sequences) build on these.
#include "foundation/app/log.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/statusbar.h"

namespace {

CStatusBar* _StatusBar() { return CStatusBar::Existing(); }

}  // namespace

// Brings the actions and the title in line after a device report changed the
// connection or run state.
#define _AFTER_INPUT_CHANGE() \
  do {                        \
    if (GUI_ShuttingDown) break; \
    UpdateActions();          \
    UpdateWindowTitle();      \
  } while (0)

void CMainWindow::OnDeviceDisconnectDone() {
  CWindow::OnDeviceDisconnectDone();
  SessionDisconnectDone();
  _AFTER_INPUT_CHANGE();
}

void CMainWindow::OnDeviceConnectDone(CONNECT_MODES mode) {
  CWindow::OnDeviceConnectDone(mode);
  SessionConnectDone(mode);
  _AFTER_INPUT_CHANGE();
}

void CMainWindow::OnDeviceConnectFailed(CONNECT_MODES mode) {
  CWindow::OnDeviceConnectFailed(mode);
  SessionConnectFailed();
  _AFTER_INPUT_CHANGE();
}

void CMainWindow::OnDeviceConnectCanceled(CONNECT_MODES mode) {
  CWindow::OnDeviceConnectCanceled(mode);
  SessionConnectCanceled();
  _AFTER_INPUT_CHANGE();
}

void CMainWindow::OnDeviceAboutToResume(RESUME_MODES mode) {
  CWindow::OnDeviceAboutToResume(mode);
  SessionAboutToResume(mode);
}

void CMainWindow::OnDeviceResumeDone(RESUME_MODES mode) {
  CWindow::OnDeviceResumeDone(mode);
  _AFTER_INPUT_CHANGE();
}

void CMainWindow::OnDeviceResetDone(U64 pc, RESET_MODES mode) {
  CWindow::OnDeviceResetDone(pc, mode);
  SessionResetDone(pc, mode);
  _AFTER_INPUT_CHANGE();
}

void CMainWindow::AfterDeviceResetDone(U64 pc, RESET_MODES mode) {
  CWindow::AfterDeviceResetDone(pc, mode);
  SessionAfterResetDone(pc, mode);
  _AFTER_INPUT_CHANGE();
}

void CMainWindow::OnDeviceHaltDone(U64 pc, HALT_REASONS reason) {
  CWindow::OnDeviceHaltDone(pc, reason);
  SessionHaltDone(pc, reason);
  _AFTER_INPUT_CHANGE();
}

void CMainWindow::OnDeviceSetExecStateDone(U64 pc, U8 pcStatus, U64 sp, U8 spStatus) {
  CWindow::OnDeviceSetExecStateDone(pc, pcStatus, sp, spStatus);
  _AFTER_INPUT_CHANGE();
}

void CMainWindow::OnDeviceEndDownloadDone(const char* path, DOWNLOAD_MODES mode) {
  CWindow::OnDeviceEndDownloadDone(path, mode);
  OnDownloadDone(mode, QString::fromUtf8(path ? path : ""));
  _AFTER_INPUT_CHANGE();
}

void CMainWindow::OnDeviceEndDownloadFailed(const char* path, DOWNLOAD_MODES mode, int error) {
  CWindow::OnDeviceEndDownloadFailed(path, mode, error);
  OnDownloadFailed(mode, error);
  _AFTER_INPUT_CHANGE();
}

void CMainWindow::OnDeviceReadMemDone(U64 addr, U32 count, const char* zone, U8* data, U8* status) {
  CWindow::OnDeviceReadMemDone(addr, count, zone, data, status);
}

// The main window does not react to a failed read.
void CMainWindow::OnDeviceReadMemFailed(U64, U32, const char*) {}

// The device's messages reach the outputs they name when one of those is on.
void CMainWindow::OnDeviceLogMsg(const char* text, U32 flags) { LOG_WriteIfRouted(text, flags); }

void CMainWindow::OnDeviceAboutToDisconnect() {
  CWindow::OnDeviceAboutToDisconnect();
  SessionAboutToDisconnect();
  _AFTER_INPUT_CHANGE();
}

void CMainWindow::OnDeviceConnectionLost() {
  CWindow::OnDeviceConnectionLost();
  emit DeviceConnectionLostSignalled();
  _AFTER_INPUT_CHANGE();
}

void CMainWindow::OnDeviceStepped(U64 pc) {
  CWindow::OnDeviceStepped(pc);
  SessionStepped(pc);
  _AFTER_INPUT_CHANGE();
}

void CMainWindow::OnDeviceStartInstTraceDone() { CWindow::OnDeviceStartInstTraceDone(); }

void CMainWindow::OnDeviceConfigParamChanged(int id, int value) {
  CWindow::OnDeviceConfigParamChanged(id, value);
  _AFTER_INPUT_CHANGE();
}

// ---- progress and status texts: the status bar ----------------------------------------

void CMainWindow::OnDeviceStartProgress(int minimum, int maximum) {
  CWindow::OnDeviceStartProgress(minimum, maximum);
  if (CStatusBar* bar = _StatusBar()) bar->StartProgress(minimum, maximum);
}

void CMainWindow::OnDeviceEndProgress() {
  CWindow::OnDeviceEndProgress();
  if (CStatusBar* bar = _StatusBar()) bar->EndProgress();
}

void CMainWindow::OnDeviceSetProgressValue(int value) {
  CWindow::OnDeviceSetProgressValue(value);
  if (CStatusBar* bar = _StatusBar()) bar->SetProgressValue(value);
}

void CMainWindow::OnDeviceSetProgressMsg(const char* text) {
  CWindow::OnDeviceSetProgressMsg(text);
  if (CStatusBar* bar = _StatusBar()) bar->SetProgressMessage(QString::fromUtf8(text ? text : ""));
}

// The bar schedules nothing for a text equal to the one it holds.
void CMainWindow::OnDeviceSetStatusMsg(const char* text) {
  CWindow::OnDeviceSetStatusMsg(text);
  if (CStatusBar* bar = _StatusBar()) bar->SetStatusMessage(QString::fromUtf8(text ? text : ""));
}
