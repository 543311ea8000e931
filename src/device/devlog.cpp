// devlog.cpp: the device's log messages, each handed to the GUI as a log
// event with its flag word, gated as the settings and start-up options say,
// and the three last-error texts.
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "device/devevt.h"
#include "device/device.h"
#include "foundation/app/appenv.h"
#include "foundation/app/log.h"

namespace {

// Info and error messages carry MSG_TO_ALL, while debug messages and warnings name just stdout and
// the log file.
enum : U32 {
  FLAGS_INFO = MSG_SRC_BCK | MSG_TO_ALL | MSG_INFO,                       // 0x1041
  FLAGS_ERROR = MSG_SRC_BCK | MSG_TO_ALL | MSG_ERROR,                     // 0x1044
  FLAGS_DEBUG = MSG_SRC_BCK | MSG_TO_STDOUT | MSG_TO_LOGFILE | MSG_INFO,  // 0x1019
  FLAGS_WARN = MSG_SRC_BCK | MSG_TO_STDOUT | MSG_TO_LOGFILE | MSG_WARNING // 0x101A
};

// Without a device instance this answers false, so the probe library's messages still go out.
bool _Suppressed() {
  CDevice* d = CDevice::Instance();
  return d && (d->GetConfig().SuppressLog != 0 || d->IsLogSilenced());
}

}  // namespace

// A non-empty log file path or the debug option opens the gate. LogDebugMsg and LogWarnMsg ask
// this gate alone and pay no heed to SuppressLog or IsLogSilenced.
bool CDevice::_LogGateOpen() {
  const char* path = APP_GetLogFilePath();
  return (path && path[0]) || APP_CmdLineOptions.debug;
}

void CDevice::LogInfoMsg(const char* text) {
  if (text && !GetConfig().SuppressLog && !IsLogSilenced()) DEVEVT_PostLogMsg(text, FLAGS_INFO);
}
void CDevice::LogErrorMsg(const char* text) {
  if (text && !GetConfig().SuppressLog && !IsLogSilenced()) DEVEVT_PostLogMsg(text, FLAGS_ERROR);
}
void CDevice::LogDebugMsg(const char* text) {
  if (text && _LogGateOpen()) DEVEVT_PostLogMsg(text, FLAGS_DEBUG);
}
void CDevice::LogWarnMsg(const char* text) {
  if (text && _LogGateOpen()) DEVEVT_PostLogMsg(text, FLAGS_WARN);
}

// Keeps the first 2047 characters, so a text of 3000 loses its last 953; null stores an empty
// text.
void CDevice::_SetErrorText(DEVICE_ERR_MSGS id, const char* text) {
  std::lock_guard<std::mutex> g(m_textMu);
  m_errMsgs[id] = std::string(text ? text : "").substr(0, 2047);
}

// A null text leaves the stored one in place and logs it once more. GetErrorMsg returns a copy, so
// m_textMu is free again before the message is posted.
void CDevice::SetErrorMsg(DEVICE_ERR_MSGS id, const char* text) {
  if (id < 0 || id > 2) return;
  if (text) _SetErrorText(id, text);
  std::string current = GetErrorMsg(id);
  if (!current.empty()) LogDebugMsg(current.c_str());
}

std::string CDevice::GetErrorMsg(int id) const {
  if (id < 0 || id >= DEVICE_ERR_MSG_COUNT) return std::string();
  std::lock_guard<std::mutex> g(m_textMu);
  return m_errMsgs[id];
}

// The probe library's output handlers, registered when a connection opens.
void _VexoLogOutHandler(const char* text) {
  if (text && !_Suppressed()) DEVEVT_PostLogMsg(text, MSG_SRC_VXO | MSG_TO_ALL | MSG_INFO);
}
void _VexoWarnOutHandler(const char* text) {
  if (text && !_Suppressed()) DEVEVT_PostLogMsg(text, MSG_SRC_VXO | MSG_TO_ALL | MSG_WARNING);
}
void _VexoErrorOutHandler(const char* text) {
  if (text && !_Suppressed()) DEVEVT_PostLogMsg(text, MSG_SRC_VXO | MSG_TO_ALL | MSG_ERROR);
}

namespace {
std::mutex _backendErrorMu;
std::string _backendError;
std::atomic<U32> _backendErrors{0};
}  // namespace

// Text and count change under one lock, so DEVICE_BackendErrorSince can't pair a new count with an
// old text.
void DEVICE_NoteBackendError(const char* text) {
  std::lock_guard<std::mutex> g(_backendErrorMu);
  _backendError = text ? text : "";
  _backendErrors++;
}

U32 DEVICE_BackendErrorCount() { return _backendErrors.load(); }

// Pass the count taken before a call: if it was 4 and an error has been noted since, the count is
// 5 and the latest text comes back. An equal count gives an empty string; earlier texts are
// overwritten, not queued.
std::string DEVICE_BackendErrorSince(U32 count) {
  std::lock_guard<std::mutex> g(_backendErrorMu);
  return _backendErrors.load() != count ? _backendError : std::string();
}
