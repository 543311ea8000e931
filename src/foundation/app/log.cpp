// log.cpp: the log router: tidies a message, prefixes it and hands it to the
// console window, standard output and the block-buffered log file, and passes
// GUI-thread errors to the project script's OnError.
#include "foundation/app/log.h"

#include <QByteArray>
#include <QSet>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "foundation/app/appenv.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/data/ranges.h"
#include "foundation/files/vxfile.h"
#include "foundation/os/sys.h"
#include "foundation/text/fmt.h"

namespace {

// Sends every message down one path, LOG_Write, which tidies the text, offers it to the outputs
// its flag bits ask for and hands GUI-thread errors to the script service. The GUI helpers, the Qt
// handler and the ELF reader callback only choose flags and filter before they call it. File lines
// gather in a shared buffer up to a byte threshold, so the last ones reach the file only through
// LOG_FlushFile. The mutex is held while consolePrint runs, so that service must not call
// LOG_FlushFile.
std::mutex _logMutex;               // serialises the three outputs
QByteArray _fileBuffer;             // prefixed lines not yet in the file
int _threshold = -1;                // bytes at which the buffer is written; -1 until first use
U32 _startTime = 0;                 // clock of the first prefixed line; 0 = not yet stored
FILE* _stdout = nullptr;            // standard output stream (null: stdout)
thread_local bool _inLogWrite = false;   // a message raised while logging is dropped

QSet<U32> _elfSeen;                 // hashes of ELF reader messages already shown
const void* _elfCurrentFile = nullptr;   // the reader's current file
const void* _elfRecordedFile = nullptr;  // the file for which _elfSeen was filled

bool _LogFileInUse() { return APP_GetLogFilePath() != nullptr; }

// The lowest set source bit wins: 0x80 is bit 7 and gives kTags[0], "FRM"; 0x900 has bits 8 and 11
// and gives "ELF".
const char* _SourceTag(U32 flags) {
  static const char* const kTags[] = {"FRM", "ELF", "VXO", "SCR", "GUI", "BCK", "COR", "STO", "STE"};
  for (int bit = 7; bit <= 15; ++bit)
    if (flags & (1u << bit)) return kTags[bit - 7];
  return "UNK";
}

// The order of the tests is the priority: a script message keeps class 15 even when it is an
// error, while an error from another source gets 14 whatever its tag.
int _ConsoleClass(U32 flags) {
  if (flags & MSG_SRC_SCR) return 15;
  if (flags & MSG_ERROR) return 14;
  if (flags & MSG_WARNING) return 13;
  if (flags & MSG_SRC_VXO) return 16;
  if (flags & MSG_SRC_STO) return 17;
  if (flags & MSG_SRC_STE) return 18;
  return -1;
}

bool _IsRouted(U32 flags) {
  if ((flags & (MSG_TO_LOGFILE | MSG_TO_ALL)) && _LogFileInUse()) return true;
  if ((flags & (MSG_TO_STDOUT | MSG_TO_ALL)) && APP_CmdLineOptions.debug) return true;
  return (flags & (MSG_TO_CONSOLE | MSG_TO_ALL)) != 0;
}

// Parses the option once and keeps the result; LOG_Write calls it with _logMutex held. "100" gives
// 100, "-5" gives 0, which writes each line at once, and text that is no decimal number gives 512.
int _Threshold() {
  if (_threshold < 0) {
    bool ok = false;
    int v = APP_CmdLineOptions.logInterval.trimmed().toInt(&ok, 10);
    _threshold = ok ? (v < 0 ? 0 : v) : LOG_DEFAULT_THRESHOLD;
  }
  return _threshold;
}

}  // namespace

// Works in place, so the buffer must hold LOG_LINE_SIZE + 1 bytes. With the usual prefix of 20
// bytes, text of up to 2028 bytes gets one and longer text is left as it is.
void LOG_Prefix(char* buffer, U32 flags) {
  if (!buffer || !buffer[0]) return;
  if (!SYS_TIME_Table.hLib) SYS_TIME_LoadWinmm();
  U32 now = SYS_TIME_Table.timeGetTime ? SYS_TIME_Table.timeGetTime() : 0;
  if (_startTime == 0) _startTime = now;
  // Unsigned subtraction stays right when the 32-bit millisecond clock wraps. An elapsed 83456 is
  // printed as 83 seconds and 456 milliseconds.
  U32 elapsed = _startTime ? now - _startTime : 0;
  const char* level = (flags & MSG_WARNING) ? "[W]" : (flags & MSG_ERROR) ? "[E]" : "[i]";
  char prefix[128];
  FMT_Print(prefix, sizeof prefix, "%s  %s  %.04llu:%.03llu  ", level, _SourceTag(flags),
            (unsigned long long)(elapsed / 1000), (unsigned long long)(elapsed % 1000));
  size_t pl = strlen(prefix), tl = strlen(buffer);
  if (pl + tl > LOG_LINE_SIZE) return;
  memmove(buffer + pl, buffer, tl + 1);
  memcpy(buffer, prefix, pl);
}

static const LOG_SERVICES* _services = nullptr;

void LOG_SetServices(const LOG_SERVICES* services) { _services = services; }
const LOG_SERVICES* LOG_GetServices() { return _services; }

int LOG_Write(const char* text, U32 flags) {
  if (!text || !*text) return -1;
  // Has to come before the lock: a service that logs from inside LOG_Write runs on the thread that
  // already holds the non-recursive mutex.
  if (_inLogWrite) return -1;
  // The two spare bytes take the newline and the terminator after a text of full length.
  char buf[LOG_LINE_SIZE + 2];
  {
    std::lock_guard<std::mutex> lock(_logMutex);
    _inLogWrite = true;
    size_t n = strnlen(text, LOG_LINE_SIZE);
    memcpy(buf, text, n);
    buf[n] = 0;
    while (n > 0 && (buf[n - 1] == ' ' || buf[n - 1] == '\r' || buf[n - 1] == '\n')) buf[--n] = 0;
    if (buf[0] >= 'a' && buf[0] <= 'z') buf[0] = (char)(buf[0] - 'a' + 'A');

    if ((flags & (MSG_TO_CONSOLE | MSG_TO_ALL)) && _services && _services->consolePrint)
      _services->consolePrint(QString::fromUtf8(buf), _ConsoleClass(flags));

    bool prefixed = false;
    if ((flags & (MSG_TO_STDOUT | MSG_TO_ALL)) && APP_CmdLineOptions.debug) {
      LOG_Prefix(buf, flags);
      prefixed = true;
      FILE* out = _stdout ? _stdout : stdout;
      fputs(buf, out);
      fputc('\n', out);
      fflush(out);
    }
    if ((flags & (MSG_TO_LOGFILE | MSG_TO_ALL)) && _LogFileInUse()) {
      n = strlen(buf);
      if (n > 0) {
        buf[n] = '\n';
        buf[n + 1] = 0;
      }
      if (!prefixed) LOG_Prefix(buf, flags);
      _fileBuffer.append(buf);
      // With a threshold of 512, a line of 300 bytes waits; a second one brings the buffer to 600
      // and both are written in one call.
      if (_fileBuffer.size() >= _Threshold()) {
        VxFile::WriteLogFile(VxFile::LOG_SLOT_APP, _fileBuffer.constData());
        _fileBuffer.clear();
      }
    }
    // Cleared before scriptError runs, so a message logged by the script is written instead of
    // dropped.
    _inLogWrite = false;
  }
  // Outside the lock: a script function that logs again must not dead-lock.
  if ((flags & MSG_ERROR) && APP_IsGuiThread() && _services && _services->scriptError)
    _services->scriptError(QString::fromUtf8(buf));
  return 0;
}

void LOG_FlushFile() {
  std::lock_guard<std::mutex> lock(_logMutex);
  if (!_LogFileInUse()) return;
  if (!_fileBuffer.isEmpty()) VxFile::WriteLogFile(VxFile::LOG_SLOT_APP, _fileBuffer.constData());
  _fileBuffer.clear();
}

static int _WriteQString(const QString& text, U32 flags) {
  QByteArray utf8 = text.toUtf8();
  return LOG_Write(utf8.constData(), flags);
}

int LOG_GuiFileOnly(const QString& text) {
  if (!_LogFileInUse()) return -1;
  return _WriteQString(text, MSG_SRC_GUI | MSG_TO_LOGFILE | MSG_INFO);
}
int LOG_GuiInfo(const QString& text) { return _WriteQString(text, MSG_SRC_GUI | MSG_TO_ALL | MSG_INFO); }
int LOG_GuiWarning(const QString& text) { return _WriteQString(text, MSG_SRC_GUI | MSG_TO_ALL | MSG_WARNING); }
int LOG_GuiError(const QString& text) { return _WriteQString(text, MSG_SRC_GUI | MSG_TO_ALL | MSG_ERROR); }

int LOG_WriteIfRouted(const char* text, U32 flags) { return _IsRouted(flags) ? LOG_Write(text, flags) : -1; }

void LOG_QtMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& text) {
  U32 flags;
  switch (type) {
    case QtCriticalMsg:
    case QtFatalMsg: flags = 0xBC; break;
    case QtWarningMsg: flags = 0x9A; break;
    default: flags = 0x99; break;
  }
  // 0x9A and 0x99 ask for standard output and the log file only, so without either there is
  // nothing to do. 0xBC also carries the console and error bits and goes on.
  if (flags != 0xBC && !_LogFileInUse() && !APP_CmdLineOptions.debug) return;
  _WriteQString(text, flags);
}

void LOG_SetElfReaderFile(const void* file) { _elfCurrentFile = file; }

// Prefers the catalogue's text and flags and falls back to the reader's own when MSG_FormatEvent
// fails. The entry has to live until LOG_Write returns, as text may point into it.
void LOG_ElfReaderCallback(const ELF_MESSAGE* msg) {
  if (!msg) return;
  MSG_ENTRY entry;
  U32 flags = msg->flags;
  const char* text = msg->text;
  if (MSG_FormatEvent(msg, &entry) == 0) {
    flags = entry.flags;
    text = entry.text;
  }
  const bool gui = APP_IsGuiThread();
  if (_elfCurrentFile != _elfRecordedFile) {
    _elfRecordedFile = _elfCurrentFile;
    if (gui) _elfSeen.clear();
  }
  // Tested before the hash is stored, so a message that had no output is not taken for a repeat
  // later.
  if (!_IsRouted(flags)) return;
  if (gui) {
    U32 hash = UTIL_HashBytes(text);
    if (_elfSeen.contains(hash)) return;
    _elfSeen.insert(hash);
  }
  LOG_Write(text, flags | MSG_SRC_ELF);
}

int LOG_GetThreshold() { return _threshold; }

void LOG_ResetForTest() {
  std::lock_guard<std::mutex> lock(_logMutex);
  _fileBuffer.clear();
  _threshold = -1;
  _startTime = 0;
  _elfSeen.clear();
  _elfCurrentFile = _elfRecordedFile = nullptr;
}

void LOG_SetStdout(FILE* stream) { _stdout = stream; }
