// mainwindow_peers.h: the main window's calls on the dialogs and windows
// below it (settings dialogs, the target exception dialog, the quick find,
// the find results, the trace and timeline records, the terminal's QVT
// capture). The wiring in src/app calls the shared ones too. GUI thread only.
#pragma once

#include <QByteArray>
#include <QString>

class CWindow;
class QWidget;

// Tools.DebugSettings: the debug settings dialog, modal over the parent;
// 1 after OK or Save to Project, else 0.
int MW_RunDebugSettings(QWidget* parent);
// Tools.TraceSettings: the trace settings dialog's exec result.
int MW_RunTraceSettings(QWidget* parent);
// Tools.SemihostingSettings: the semihosting handler's dialog; always 1.
int MW_RunSemihostSettings();

// The target exception dialog: the user's "do not show again" for this
// session, and a report record shown.
bool MW_ExceptionDialogSuppressed();
void MW_ShowException(const QByteArray& record);

// The quick find popup in a mode (0 functions, 1 global data, 2 source
// files, 3 text) with a text, over the source window's editor.
void MW_ShowQuickFind(int mode, const QString& text);

// The find results window (none: nothing): its trace result tabs closed;
// its cursor one line down (+1) or up (-1) and the result there opened.
void MW_CloseTraceResultTabs(CWindow* findResults);
void MW_ShowNextResult(CWindow* findResults, int direction);

// The time references the trace window and the timeline share are cleared.
void MW_ClearTimeReferences();
// Every recorded timeline, trace and sample record goes, without asking.
void MW_ResetAllTraceData();

// The terminal window (none: nothing) captures QVT output or stops.
void MW_SetCaptureQVT(CWindow* terminal, bool on);
