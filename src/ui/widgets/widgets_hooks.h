// widgets_hooks.h: the least stand-ins for services of later subsystems that
// the widgets call (command table binding, preferences, debug windows). Each
// owner replaces its stand-in here when it arrives.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariantList>
#include "commands/cmdtable.h"
#include "foundation/types.h"

class QWidget;
class CWindow;

// --- command table (subsystem 7) ---------------------------------------------
enum { CMD_EDIT_COLOR = 23, CMD_EDIT_FONT = 24 };
// Test hook: every CMD_Execute that the widgets issue passes here first.
typedef void (*WIDGETS_COMMAND_OBSERVER)(int id, const QVariantList& args);
void WIDGETS_SetCommandObserver(WIDGETS_COMMAND_OBSERVER observer);
int WIDGETS_ExecuteCommand(int id, const QVariantList& args);

// --- preferences (subsystem 9) -----------------------------------------------
enum {
  PREF_DIALOG_SHOW_DNSA = 57,
  PREF_FILTER_BARS_DISABLED = 59,
  PREF_MAX_SYMBOL_MEMBERS = 67,
  PREF_RESET_DIALOG_DNSA = 72,
  PREF_SHOW_TOOLTIPS = 91,
  PREF_SESSION_SAVE_FLAGS = 100,
  VAR_BREAK_AT_THIS_SYMBOL = 2
};
// Current value of a preference; until the system-variable table exists the
// defaults of the preferences that the widgets read are kept here.
I64 WIDGETS_GetPreference(int id);
void WIDGETS_SetPreference(int id, I64 value);
// Display text of a system variable's current value.
QString WIDGETS_GetSysVarText(int id);
void WIDGETS_SetSysVarText(int id, const QString& text);

// --- debug windows (subsystem 11) ---------------------------------------------
// Whether a widget is a debug window, and its clear-all postfix.
typedef bool (*WIDGETS_CLEAR_POSTFIX_FN)(QWidget* widget, QString* postfix);
// Delivers a notification deferred while a message box was open.
typedef void (*WIDGETS_POPUP_CLOSED_FN)(CWindow* window, int id);
extern WIDGETS_CLEAR_POSTFIX_FN WIDGETS_ClearPostfixHook;
extern WIDGETS_POPUP_CLOSED_FN WIDGETS_PopupClosedHook;

// --- program information (subsystem 3): source-text highlighting -------------
// Splits a cell text into styled spans for a language (1-3 C/C++ modes, 4
// assembler, 5 comments only), gaps filled with style 0. Without a hook the
// delegate draws plain text.
typedef void (*WIDGETS_SYNTAX_SPANS_FN)(int language, const QString& text, QList<QPair<int, int>>* spans,
                                        QList<int>* styles);
extern WIDGETS_SYNTAX_SPANS_FN WIDGETS_SyntaxSpansHook;

// --- data model base (subsystem 11) ---------------------------------------------
class QAbstractItemModel;
// Whether a model cuts its member lists (CTableModel::IsMemberDisplayLimited).
typedef bool (*WIDGETS_MEMBER_LIMIT_FN)(const QAbstractItemModel* model);
extern WIDGETS_MEMBER_LIMIT_FN WIDGETS_MemberLimitHook;

// --- target connection (subsystem 5) ---------------------------------------------
// Whether a target connection exists (CDevice's connection flag).
typedef bool (*WIDGETS_IS_CONNECTED_FN)();
extern WIDGETS_IS_CONNECTED_FN WIDGETS_IsConnectedHook;
bool WIDGETS_IsConnected();

// --- debug window base (subsystem 11) --------------------------------------------
// The held window's name, title, stored user setting and actions, for docks.
typedef bool (*WIDGETS_WINDOW_INFO_FN)(QWidget* window, QString* name, QString* title);
typedef int (*WIDGETS_WINDOW_SETTING_FN)(QWidget* window, int id);
extern WIDGETS_WINDOW_INFO_FN WIDGETS_WindowInfoHook;
extern WIDGETS_WINDOW_SETTING_FN WIDGETS_WindowSettingHook;
enum { CMD_WINDOW_CLOSE = 108, CMD_TOOLBAR_CLOSE = 127 };
