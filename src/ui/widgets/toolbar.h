// toolbar.h: the main window's tool bar with its saved placement values.
#pragma once

#include <QList>
#include <QToolBar>

// Gives a window's tool bar the program's tool bar looks (GUI_TOOL_BAR_RULES)
// without a sheet of its own, drawn after a sample that carries them: the
// bar's buttons then draw without the style-sheet engine.
void GUI_StyleToolBar(QToolBar* bar);

class CToolBar : public QToolBar {
  Q_OBJECT
 public:
  explicit CToolBar(QWidget* parent = nullptr);
  bool ParseUserLine(const QString& line);
  static int GetSetting(QToolBar* toolBar, int index);
  static bool IsEmpty(QWidget* widget);
  static QList<CToolBar*> GetAllToolBars();
  static QList<int> GetRowPositions();
  static int GetRowIndex(int y);
  static QList<int> GetColumnPositions(int rowFilter);
  static bool ParseSetting(const QString& text, int* index, int* value);
  static int ParseSettingValue(int index, const QString& text);

  int values[4];  // OpenToolbar (title hash), Floating (22/4), x, y

 protected:
  void closeEvent(QCloseEvent* event) override;
};
