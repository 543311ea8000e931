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
  // A sample of the title bar: a dock that carries the title bar's sheet
  // itself, for the docks that draw their title bar after it.
  enum TITLE_SAMPLE_TAG { TITLE_SAMPLE };
  CDockWindow(QWidget* parent, TITLE_SAMPLE_TAG);
  // The held window has the keyboard focus: the title bar is drawn focused
  // (the "focused" property, which the title bar's style sheet draws).
  void SetFocused(bool focused);
  bool IsFocused() const { return focusedTitle; }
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

  // The title bar's style, normal and focused: a window whose style sheet
  // holds it styles its docks; a dock of any other window draws its title
  // bar after samples that carry it.
  static const char* const TitleStyleSheet;

 public slots:
  void OnScreenCountChanged();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // The "focused" property's value, read on every question the title bar's
  // style is asked (a property is looked up by name).
  bool focusedTitle = false;
};
