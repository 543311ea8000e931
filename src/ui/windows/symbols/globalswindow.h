// globalswindow.h: CGlobalsWindow ("Global Data"), every global variable and
// constant of the program once, with live values; value reads wait until
// single steps pause. Also the globals a function's source text names, for
// the locals window's auto mode. GUI thread only.
#pragma once

#include <QtGlobal>

#include "proginfo/proginfo.h"
#include "ui/windows/symbols/symwindow.h"

class CGlobalsWindow : public CSymbolsWindow {
  Q_OBJECT
 public:
  static CGlobalsWindow* Instance(QWidget* parent = nullptr);
  static CGlobalsWindow* Existing();
  // Set by the owner that keeps the window in its place (the main window,
  // which makes it only when first shown): the first Instance() has the
  // owner make it there rather than make a window without a place.
  static void (*MakeHook)();
  ~CGlobalsWindow() override;

  // The global variables whose names stand as whole words in a function's
  // source text, in the order of the program's global list.
  static ELF_SYM_HANDLES GetFuncGlobals(ELF_SYM_HANDLE func);
  // The globals the window lists, one per address (constants one per name).
  static QList<CSymbol> BuildGlobalList();
  // Milliseconds clock of the step throttle; tests replace it.
  static qint64 (*ClockHook)();

  bool IsDataUpdateAllowed() const override;
  QString GetEmptyWindowText(DEBUG_STATES state) const override;
  void OnDeviceStepped(U64 pc) override;

 public slots:
  void Init() override;
  void OnContextMenuRequested(QPoint point) override;

 private:
  explicit CGlobalsWindow(QWidget* parent);
};
