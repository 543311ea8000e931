// cmd_session.cpp: the debug-session requests the main window posts to the
// device thread: connect, disconnect, resume, and the program download.
// The project-script hooks around them are not run here yet.
#include "device/devevt.h"
#include "device/device.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/statusbar.h"

namespace {

enum { _MSG_WRITING_MEMORY = 199, _MSG_CONNECTING = 203 };

void _SetStatusText(int msgId) {
  if (CStatusBar* bar = CStatusBar::Existing()) bar->SetStatusMessage(QString::fromUtf8(MSG_Format(msgId, nullptr, 0)));
}

// Posts a job with its first parameter at the type's default priority; the
// queue's result (negative when refused).
int _Post(int type, U64 param0) {
  DEVICE_JOB job{};
  job.JobType = type;
  job.Param0 = param0;
  return GetDevice()->ScheduleJob(&job, 3);
}

}  // namespace

void CMainWindow::RequestConnect(CONNECT_MODES mode) {
  if (GetDevice()->IsConnected()) return;
  _SetStatusText(_MSG_CONNECTING);
  _Post(JT_CONNECT, (U64)(I64)mode);
}

void CMainWindow::RequestDisconnect() {
  if (!GetDevice()->IsConnected()) return;
  DEVEVT_NotifyAboutToDisconnect();
  _Post(JT_DISCONNECT, 0);
}

void CMainWindow::RequestResume() {
  CDevice* device = GetDevice();
  if (!device->IsConnected() || !device->IsHalted()) return;
  DEVEVT_NotifyAboutToResume(0);
  _Post(JT_CONTINUE, 0);
}

// The download itself (hooks, image chunks, the begin and end jobs) is not in
// this build: the request is announced and reported as not possible.
void CMainWindow::DownloadProgram(QString path, QString, DOWNLOAD_MODES mode) {
  if (!GetDevice()->IsConnected()) return;
  if (path.isEmpty() && mode != 0) return;
  _SetStatusText(_MSG_WRITING_MEMORY);
  emit ProgramFileAboutToDownload(path);
  LOG_GuiWarning(QStringLiteral("Downloading is not available in this build: ") + path);
}
