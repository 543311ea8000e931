// dockwindow.h: the dock widget that holds one debug window: focus highlight,
// title from the window, close through Window.Close, shortcut forwarding,
// staying on screen and the layout answers for the user file.
#pragma once

#include <QDockWidget>
#include <QList>

enum { DOCK_AREA_FLOATING = 22 };

class CDockWindow : public QDockWidget {
  Q_OBJECT
 public:
  explicit CDockWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  // A dock that starts with another style sheet than the normal one: each
  // sheet set costs a pass over the dock's title bar, so it gets only one.
  CDockWindow(QWidget* parent, const char* styleSheet);
  void SetFocused(bool focused);
  bool IsFocused() const { return m_focused; }
  QSize sizeHint() const override;

  static int GetDockArea(QDockWidget* dock);
  static int GetTabIndex(QDockWidget* dock);
  static QDockWidget* FindVisibleTabifiedDock(QDockWidget* dock);
  static QList<CDockWindow*> GetVisibleDocksInArea(int area);
  static QList<int> GetRowPositions(int area);
  static QList<int> GetColumnPositions(int area);
  static int GetRowIndex(QDockWidget* dock);
  static int GetColumnIndex(QDockWidget* dock);
  static int GetFloatingX(QDockWidget* dock);
  static int GetFloatingY(QDockWidget* dock);
  static int GetStoredUserSetting(QDockWidget* dock, int id);
  static QSize GetTitleMinimumSize(QDockWidget* dock);
  static void EnsureOnScreen(QWidget* dock);

  static const char* const NormalStyleSheet;
  static const char* const FocusedStyleSheet;

 public slots:
  void OnScreenCountChanged();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  CDockWindow(QWidget* parent, Qt::WindowFlags flags, const char* styleSheet);
  bool m_focused;  // the held window has the keyboard focus
};
