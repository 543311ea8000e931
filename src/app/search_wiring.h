// search_wiring.h: the find dialog, the find results window and the quick
// find for the layers below them (the main window's commands, the trace
// and source windows). GUI thread only.
#pragma once

#include <QPoint>
#include <QString>

#include "foundation/types.h"

class CWindow;
struct SEARCH_SERVICES;

// The source editor's find keys (CODE_SERVICES.findFromEditor).
void APP_FindFromEditor(int how, const QString& path, QPoint position, const QString& text);

// The trace window's find-in-trace results.
void APP_AddTraceResultsTab(const QString& text, const QString& summary, bool source);
void APP_AddTraceResult(const QString& rowText, I32 section, I32 row, I32 column, I32 length, const QString& label,
                        I32 instColumn, I32 srcColumn);
void APP_AddTraceResultNoLabel(const QString& rowText, I32 section, I32 row, I32 column, I32 length, I32 instColumn,
                               I32 srcColumn);
void APP_FinishTraceResults();
void APP_CloseTraceResultTabs();

// The search windows' own service table.
const SEARCH_SERVICES* APP_SearchServices();
