// testhost.h: stands in for the main window in the framework tests: a
// CWindow named "MainWindow" that puts each test window in its own named
// CDockWindow, relays the docks' visibility and floating changes, keeps the
// window list, runs the user-file loop, restores a minimal dock layout and
// answers the Window. commands (Clear, Close, Export, SetDisplayFormat)
// as the main window's handlers do. It stands in for no drawing, menus or
// tool bars of the real main window.
#pragma once

#include <QDockWidget>
#include <QList>
#include <QStringList>
#include <QVariantList>

#include "ui/framework/window.h"
#include "ui/widgets/dockwindow.h"

class CUserFile;

// A debug window whose emptiness and updates the tests control.
class CTestWindow : public CWindow {
  Q_OBJECT
 public:
  CTestWindow(QWidget* parent, const QString& name) : CWindow(parent, name) {}
  bool IsEmpty() const override { return empty; }
  void Update(U64 pc, U8 pcStatus) override { updates.append({pc, pcStatus}); }
  void Clear() override {
    ++clears;
    CWindow::Clear();
  }
  bool empty = false;
  int clears = 0;
  QList<QPair<U64, U8>> updates;  // every Update call
};

class CTestHost : public CWindow {
  Q_OBJECT
 public:
  CTestHost();
  ~CTestHost() override;

  // A window in a new dock of the given area (0: floating).
  CTestWindow* AddWindow(const QString& name, Qt::DockWidgetArea area);
  CDockWindow* DockOf(CWindow* window) const { return qobject_cast<CDockWindow*>(window->parentWidget()); }
  CWindow* Find(const QString& name) const;

  // The user-file loop of the main window.
  QStringList CollectLines(const CUserFile& file) const;
  void ApplyUserFile(const CUserFile& file);
  // Places the docks by their stored DockArea, x, y, w, h, TabPos, TopOfStack.
  void RestoreLayout();

  QList<CWindow*> windows;       // the window list, in creation order
  QList<CWindow*> closed;        // WindowClosed emitted for these
  QStringList displayFormatEdits;  // arguments of Edit.DisplayFormat

 private:
  void OnWindowClear();
  void OnWindowClose();
  void OnWindowExport();
  void OnWindowSetDisplayFormat();
  void OnEditDisplayFormat();
  CWindow* FindByArgument(int command);
};
