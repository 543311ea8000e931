// widgets_hooks.cpp: the widgets' service table and the short-cuts through
// it, to the command table and to the preference store.
#include "ui/widgets/widgets_hooks.h"

#include <QHeaderView>
#include <QWidget>

#include "commands/cmdrun.h"

static const WIDGETS_SERVICES* _services = nullptr;

void WIDGETS_SetServices(const WIDGETS_SERVICES* services) { _services = services; }
const WIDGETS_SERVICES* WIDGETS_GetServices() { return _services; }

void WIDGETS_BindActions(QWidget* widget) {
  if (_services && _services->bindActions) _services->bindActions(widget);
}

bool WIDGETS_ClearPostfix(QWidget* widget, QString* postfix) {
  return _services && _services->clearPostfix && _services->clearPostfix(widget, postfix);
}

void WIDGETS_PopupClosed(CWindow* window, int id) {
  if (_services && _services->popupClosed) _services->popupClosed(window, id);
}

bool WIDGETS_HasSyntaxSpans() { return _services && _services->syntaxSpans; }

void WIDGETS_SyntaxSpans(int language, const QString& text, QList<QPair<int, int>>* spans, QList<int>* styles) {
  if (WIDGETS_HasSyntaxSpans()) _services->syntaxSpans(language, text, spans, styles);
}

bool WIDGETS_IsMemberLimited(const QAbstractItemModel* model) {
  return _services && _services->memberLimit && _services->memberLimit(model);
}

bool WIDGETS_IsConnected() { return _services && _services->isConnected && _services->isConnected(); }

bool WIDGETS_WindowInfo(QWidget* window, QString* name, QString* title) {
  return _services && _services->windowInfo && _services->windowInfo(window, name, title);
}

int WIDGETS_WindowSetting(QWidget* window, int id) {
  return _services && _services->windowSetting ? _services->windowSetting(window, id) : 0;
}

QHeaderView* WIDGETS_MakeHeader(QWidget* view) {
  if (_services && _services->makeHeader) return _services->makeHeader(view);
  QHeaderView* header = new QHeaderView(Qt::Horizontal, view);
  header->setSectionsMovable(true);
  return header;
}

QString WIDGETS_SampleExportName(bool power) {
  if (_services && _services->sampleExportName) return _services->sampleExportName(power);
  return QString::fromLatin1(power ? "PowerSampling.csv" : "DataSampling.csv");
}

static WIDGETS_COMMAND_OBSERVER _commandObserver = nullptr;

void WIDGETS_SetCommandObserver(WIDGETS_COMMAND_OBSERVER observer) { _commandObserver = observer; }

int WIDGETS_ExecuteCommand(int id, const QVariantList& args) {
  if (_commandObserver) _commandObserver(id, args);
  return (int)CMD_Execute(id, args);
}

QString WIDGETS_GetSysVarText(int id) { return APPVAR_GetText(id); }
