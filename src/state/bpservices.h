// bpservices.h: what the breakpoint subsystem needs from the windows above it
// (source window, main window, console window, RTOS window), as one table of
// function pointers that the program installs at start-up. A null table or
// slot gives the least answer named beside it.
// Thread rule: GUI thread only.
#pragma once

#include <QList>
#include <QString>

#include "foundation/types.h"
#include "proginfo/srcloc.h"

class CSymbol;

// One row of the RTOS window's task list.
struct BP_RTOS_TASK {
  U64 Id;        // the ID column as hexadecimal, row + 1 when it is none
  QString Name;  // the name column
};

struct BP_SERVICES {
  // The text of a source line as the source window holds it; null: the
  // program information's document text, line by line.
  QString (*srcLineText)(const CSrcLoc& loc);
  // Let the source and disassembly windows recompute their side-bar rows
  // and icons; null: nothing.
  void (*refreshSideBars)();
  // The symbol object of a watch, locals or globals item id; null or a
  // false answer: none.
  bool (*findSymbolById)(U64 id, CSymbol* out);
  // Text for the console window in a message class; null: the log.
  void (*consolePrint)(const QString& text, int msgClass);
  // A modal information box; null: the log.
  void (*showMessage)(const QString& title, const QString& text);
  // The source window holds the file's document with unsaved changes;
  // null: never.
  bool (*isDocumentModified)(U32 fileNo);
  // The main window has begun to close (no script functions then); null:
  // never.
  bool (*appClosing)();
  // The RTOS window's task list after a forced re-sort and the row of the
  // task that runs (-1 none); null or false: there is no RTOS window.
  bool (*rtosTasks)(QList<BP_RTOS_TASK>* tasks, int* currentRow);
};

void BP_SetServices(const BP_SERVICES* services);
const BP_SERVICES& BP_Services();

// The answers with their least defaults applied.
QString BP_SrcLineText(const CSrcLoc& loc);
void BP_RefreshSideBars();
bool BP_FindSymbolById(U64 id, CSymbol* out);
void BP_ConsolePrint(const QString& text, int msgClass);
void BP_ShowMessage(const QString& title, const QString& text);
bool BP_GetRtosTasks(QList<BP_RTOS_TASK>* tasks, int* currentRow);
bool BP_IsDocumentModified(U32 fileNo);
bool BP_IsAppClosing();
