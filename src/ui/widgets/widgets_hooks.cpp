// widgets_hooks.cpp: stand-ins for the command table, the preferences and the
// debug-window base that the widgets use until those subsystems exist.
#include "ui/widgets/widgets_hooks.h"

#include "commands/cmdrun.h"

#include <QHash>
#include <QWidget>

static WIDGETS_COMMAND_OBSERVER _commandObserver = nullptr;

void WIDGETS_SetCommandObserver(WIDGETS_COMMAND_OBSERVER observer) { _commandObserver = observer; }

int WIDGETS_ExecuteCommand(int id, const QVariantList& args) {
  if (_commandObserver) _commandObserver(id, args);
  return (int)CMD_Execute(id, args);
}

static QHash<int, I64>& _Prefs() {
  static QHash<int, I64> prefs = {
    {PREF_DIALOG_SHOW_DNSA, 1}, {PREF_FILTER_BARS_DISABLED, 0}, {PREF_MAX_SYMBOL_MEMBERS, 512},
    {PREF_RESET_DIALOG_DNSA, 0}, {PREF_SHOW_TOOLTIPS, 1},       {PREF_SESSION_SAVE_FLAGS, 0},
  };
  return prefs;
}

I64 WIDGETS_GetPreference(int id) { return _Prefs().value(id, 0); }
void WIDGETS_SetPreference(int id, I64 value) { _Prefs().insert(id, value); }

static QHash<int, QString>& _SysVarTexts() {
  static QHash<int, QString> texts = {{VAR_BREAK_AT_THIS_SYMBOL, "main"}};
  return texts;
}

QString WIDGETS_GetSysVarText(int id) { return _SysVarTexts().value(id); }
void WIDGETS_SetSysVarText(int id, const QString& text) { _SysVarTexts().insert(id, text); }

WIDGETS_CLEAR_POSTFIX_FN WIDGETS_ClearPostfixHook = nullptr;
WIDGETS_POPUP_CLOSED_FN WIDGETS_PopupClosedHook = nullptr;

WIDGETS_SYNTAX_SPANS_FN WIDGETS_SyntaxSpansHook = nullptr;
WIDGETS_MEMBER_LIMIT_FN WIDGETS_MemberLimitHook = nullptr;
WIDGETS_IS_CONNECTED_FN WIDGETS_IsConnectedHook = nullptr;
WIDGETS_WINDOW_INFO_FN WIDGETS_WindowInfoHook = nullptr;
WIDGETS_WINDOW_SETTING_FN WIDGETS_WindowSettingHook = nullptr;

bool WIDGETS_IsConnected() { return WIDGETS_IsConnectedHook && WIDGETS_IsConnectedHook(); }
