// framework.cpp: the widgets' service table, filled from the window
// framework and the subsystems below it.
#include "ui/framework/framework.h"

#include <QAbstractItemModel>
#include <QAbstractProxyModel>
#include <QList>
#include <QPair>

#include "commands/cmdtable.h"
#include "device/device.h"
#include "proginfo/highlight.h"
#include "ui/framework/tableheader.h"
#include "ui/framework/tablemodel.h"
#include "ui/framework/window.h"
#include "ui/widgets/widgets_hooks.h"

namespace {

void _BindActions(QWidget* widget) { CMD_BindActions(widget); }

bool _ClearPostfix(QWidget* widget, QString* postfix) {
  CWindow* window = qobject_cast<CWindow*>(widget);
  if (!window) return false;
  if (postfix) *postfix = window->GetClearAllPostfix();
  return true;
}

void _PopupClosed(CWindow* window, int id) {
  if (window) window->OnPopupClosed(id);
}

// The widgets' languages are the highlighting modes of the program
// information model (1-3 C, C++ and assembler source, 4 disassembly, 5
// comments only); each cell is one line, lexed from the start state, gaps
// filled with style 0.
void _SyntaxSpans(int language, const QString& text, QList<QPair<int, int>>* spans, QList<int>* styles) {
  SRCTXT_SPANS s;
  SRCTXT_STYLES st;
  int state = SRCTXT_STATE_NONE;
  SRCTXT_Highlight(language, text, s, st, state);
  SRCTXT_FillSpanGaps(s, st, text.size());
  spans->clear();
  styles->clear();
  for (int i = 0; i < s.size() && i < st.size(); i++) {
    spans->append(qMakePair(s[i].start, s[i].length));
    styles->append(int(st[i]));
  }
}

// The data model behind a view's model, through any proxies.
bool _MemberLimit(const QAbstractItemModel* model) {
  while (const QAbstractProxyModel* proxy = qobject_cast<const QAbstractProxyModel*>(model))
    model = proxy->sourceModel();
  const CTableModel* table = dynamic_cast<const CTableModel*>(model);
  return table && table->IsMemberDisplayLimited();
}

bool _IsConnected() {
  const CDevice* device = CDevice::Instance();
  return device && device->IsConnected();
}

bool _WindowInfo(QWidget* widget, QString* name, QString* title) {
  CWindow* window = qobject_cast<CWindow*>(widget);
  if (!window) return false;
  if (name) *name = window->GetName();
  if (title) *title = window->GetWindowTitle();
  return true;
}

int _WindowSetting(QWidget* widget, int id) {
  CWindow* window = qobject_cast<CWindow*>(widget);
  return window ? window->GetUserSettingValue(id, true) : 0;
}

QHeaderView* _MakeHeader(QWidget* view) { return new CTableHeader(view); }

const WIDGETS_SERVICES _widgetsServices = {
    _BindActions,    // bindActions: the command table
    _ClearPostfix,   // clearPostfix: the debug windows
    _PopupClosed,    // popupClosed: the debug windows
    _SyntaxSpans,    // syntaxSpans: the program information model's lexers
    _MemberLimit,    // memberLimit: the data models
    _IsConnected,    // isConnected: the device's connection state
    _WindowInfo,     // windowInfo: the debug windows
    _WindowSetting,  // windowSetting: the windows' stored user settings
    _MakeHeader,     // makeHeader: the table header
    nullptr,         // sampleExportName: the sampling windows, installed by src/app
};

}  // namespace

const WIDGETS_SERVICES* FRAMEWORK_WidgetsServices() { return &_widgetsServices; }
