// widgets_hooks.h: what the widgets need from later subsystems (command
// table, debug windows, target connection, source-text highlighting), as one
// service table that src/app installs at start-up, and the short-cuts through
// which the widgets read preferences and run commands. GUI thread only.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariantList>
#include "foundation/app/cmdids.h"
#include "foundation/app/appvars.h"
#include "foundation/types.h"

class QAbstractItemModel;
class QHeaderView;
class QWidget;
class CWindow;

// Services the widgets need from above; a null table or slot means "none".
struct WIDGETS_SERVICES {
  // Binds the QActions in a widget tree to the command table; null: forms
  // keep their actions as they are.
  void (*bindActions)(QWidget* widget);
  // Whether a widget is a debug window, and its clear-all postfix; null: no
  // widget is one.
  bool (*clearPostfix)(QWidget* widget, QString* postfix);
  // Delivers a notification deferred while a message box was open; null:
  // the notification is dropped.
  void (*popupClosed)(CWindow* window, int id);
  // Splits a cell text into styled spans for a language (1-3 C/C++ modes, 4
  // assembler, 5 comments only), gaps filled with style 0; null: plain text.
  void (*syntaxSpans)(int language, const QString& text, QList<QPair<int, int>>* spans, QList<int>* styles);
  // Whether a model cuts its member lists; null: no model does.
  bool (*memberLimit)(const QAbstractItemModel* model);
  // Whether a target connection exists; null: never connected.
  bool (*isConnected)();
  // The held debug window's name and title, for docks; null: none known.
  bool (*windowInfo)(QWidget* window, QString* name, QString* title);
  // A stored user setting of a held debug window; null: 0.
  int (*windowSetting)(QWidget* window, int id);
  // Makes the horizontal header of a tree view; null: a plain movable
  // QHeaderView.
  QHeaderView* (*makeHeader)(QWidget* view);
  // The file name a sampling window proposes for its sample table's export
  // (power true: the power sampling window); null: a neutral name.
  QString (*sampleExportName)(bool power);
};
void WIDGETS_SetServices(const WIDGETS_SERVICES* services);
const WIDGETS_SERVICES* WIDGETS_GetServices();

// Short-cuts through the table (each answers "none" for a null slot).
void WIDGETS_BindActions(QWidget* widget);
bool WIDGETS_ClearPostfix(QWidget* widget, QString* postfix);
void WIDGETS_PopupClosed(CWindow* window, int id);
bool WIDGETS_HasSyntaxSpans();
void WIDGETS_SyntaxSpans(int language, const QString& text, QList<QPair<int, int>>* spans, QList<int>* styles);
bool WIDGETS_IsMemberLimited(const QAbstractItemModel* model);
bool WIDGETS_IsConnected();
bool WIDGETS_WindowInfo(QWidget* window, QString* name, QString* title);
int WIDGETS_WindowSetting(QWidget* window, int id);
QHeaderView* WIDGETS_MakeHeader(QWidget* view);
// "PowerSampling.csv" or "DataSampling.csv" when no window proposes a name.
QString WIDGETS_SampleExportName(bool power);

// Runs a command of the command table; the command's result, -1 when it
// could not run (no bound action, or disabled).
int WIDGETS_ExecuteCommand(int id, const QVariantList& args);
// Test hook: every command that the widgets issue passes here first.
typedef void (*WIDGETS_COMMAND_OBSERVER)(int id, const QVariantList& args);
void WIDGETS_SetCommandObserver(WIDGETS_COMMAND_OBSERVER observer);

// System variables' texts, read from the program's one store.
QString WIDGETS_GetSysVarText(int id);
