// screvents.h: the 21 event functions of a project script (the table the
// program calls them by) and the generator of new project scripts.
// Thread rule: GUI thread only; the table is constant data.
#pragma once

#include <QString>
#include <QStringList>

#include "foundation/text/cutil.h"
#include "foundation/types.h"

enum SCR_EVENT_ID {
  SCR_EVENT_ON_PROJECT_LOAD = 0,
  SCR_EVENT_ON_STARTUP_COMPLETE = 1,
  SCR_EVENT_TARGET_RESET = 2,
  SCR_EVENT_BEFORE_TARGET_RESET = 3,
  SCR_EVENT_AFTER_TARGET_RESET = 4,
  SCR_EVENT_DEBUG_START = 5,
  SCR_EVENT_TARGET_CONNECT = 6,
  SCR_EVENT_BEFORE_TARGET_CONNECT = 7,
  SCR_EVENT_AFTER_TARGET_CONNECT = 8,
  SCR_EVENT_TARGET_DOWNLOAD = 9,
  SCR_EVENT_BEFORE_TARGET_DOWNLOAD = 10,
  SCR_EVENT_AFTER_TARGET_DOWNLOAD = 11,
  SCR_EVENT_BEFORE_TARGET_DISCONNECT = 12,
  SCR_EVENT_AFTER_TARGET_DISCONNECT = 13,
  SCR_EVENT_AFTER_TARGET_HALT = 14,
  SCR_EVENT_BEFORE_TARGET_RESUME = 15,
  SCR_EVENT_ON_SNAPSHOT_LOAD = 16,
  SCR_EVENT_ON_SNAPSHOT_SAVE = 17,
  SCR_EVENT_ON_ERROR = 18,
  SCR_EVENT_AFTER_PROJECT_LOAD = 19,
  SCR_EVENT_ON_DEBUG_START_BREAK_SYM_REACHED = 20,
  SCR_EVENT_COUNT = 21,
};

struct SCR_EVENT_INFO {
  I32 id;               // event id, equal to the row's index
  const char* prototype;
  QString header;       // comment header, each line ended by a line feed
  QString defaultBody;  // commented example or empty
};

const SCR_EVENT_INFO* SCR_FindEvent(int id);  // null outside 0 .. 20
QString SCR_GetEventFunctionName(int id);     // empty outside 0 .. 20
int SCR_CallEventFunction(int id);
bool SCR_HasEventFunction(int id);

// Generator. paras is the core plug-in's creation block (opaque here), or null.
QString SCR_GenerateProjectScript(const QString& filePath, const void* paras, const QStringList& settingsLines);
// The same for a given creation time and version text.
QString SCR_GenerateProjectScriptAt(const QString& filePath, const void* paras, const QStringList& settingsLines,
                                    CUTIL_DATETIME created, const QString& version);
// The text with the banner's empty "File          : " line (a project
// generated before it had a file, by the new-project wizard) naming path;
// any other text as it is.
QString SCR_NameFileInBanner(const QString& text, const QString& path);
QString SCR_GenerateEventFunction(int id, const void* paras, const QStringList& settingsLines, QString* bodyUsed);
QString SCR_GetEventBody(int id, const void* paras, bool* fromPlugin);
QString SCR_GenerateOnProjectLoadBody(const QStringList& settingsLines);
