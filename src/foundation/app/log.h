// log.h: the log router: one sink for every log message, with its outputs
// (console window, standard output, log file), line prefix and the entries
// for GUI code, plug-ins, Qt and the ELF reader.
#pragma once

#include <QString>
#include <QtGlobal>
#include "foundation/types.h"

struct ELF_MESSAGE;

// Services the log router needs from later subsystems; src/app installs
// them at start-up. A null table or slot means "none".
struct LOG_SERVICES {
  // Prints a line in the console window; null: no console window (yet).
  void (*consolePrint)(const QString& text, int messageClass);
  // Hands an error text to the project script's error event (GUI thread);
  // null: no project script host.
  void (*scriptError)(const QString& text);
};
void LOG_SetServices(const LOG_SERVICES* services);
const LOG_SERVICES* LOG_GetServices();

// MSG_FLAGS: severity, outputs and source tag of a message.
enum MSG_FLAGS : U32 {
  MSG_INFO = 0x1,
  MSG_WARNING = 0x2,
  MSG_ERROR = 0x4,
  MSG_TO_STDOUT = 0x8,      // only with the debug option
  MSG_TO_LOGFILE = 0x10,    // only with a log file
  MSG_TO_CONSOLE = 0x20,
  MSG_TO_ALL = 0x40,
  MSG_SRC_FRM = 0x80,
  MSG_SRC_ELF = 0x100,
  MSG_SRC_VXO = 0x200,
  MSG_SRC_SCR = 0x400,
  MSG_SRC_GUI = 0x800,
  MSG_SRC_BCK = 0x1000,
  MSG_SRC_COR = 0x2000,
  MSG_SRC_STO = 0x4000,
  MSG_SRC_STE = 0x8000,
};

enum { LOG_LINE_SIZE = 2048, LOG_DEFAULT_THRESHOLD = 512 };

int LOG_Write(const char* text, U32 flags);
void LOG_FlushFile();
void LOG_Prefix(char* buffer, U32 flags);
int LOG_GuiFileOnly(const QString& text);
int LOG_GuiInfo(const QString& text);
int LOG_GuiWarning(const QString& text);
int LOG_GuiError(const QString& text);
int LOG_WriteIfRouted(const char* text, U32 flags);
void LOG_QtMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text);
void LOG_ElfReaderCallback(const ELF_MESSAGE* msg);

// The ELF reader's current file as the log router sees it; the reader sets
// it when it opens a file (the repeat filter starts again per file).
void LOG_SetElfReaderFile(const void* file);

// Test seams: the threshold in use (-1 before the first file output), and a
// reset of the router's state (buffer, threshold, start time, seen set).
int LOG_GetThreshold();
void LOG_ResetForTest();
// Standard output stream of the router (stdout by default).
void LOG_SetStdout(FILE* stream);
