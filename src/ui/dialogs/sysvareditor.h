// sysvareditor.h: CSysVarsEditor, the table in which the user reads and
// changes a chosen set of system variables and preferences: description,
// value (typed, or picked from a drop-down list for selection variables),
// a reset button and the name. A committed change is set in the variable
// store at once and also run as Edit.SysVar or Edit.Preference, so that it
// is echoed and handled like a typed command.
// GUI thread only.
#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QTableWidget>

class CComboBox;
class QAbstractButton;

enum SYSVAREDITOR_COLUMNS {
  SYSVAREDITOR_COL_DESCRIPTION = 0,
  SYSVAREDITOR_COL_VALUE = 1,
  SYSVAREDITOR_COL_RANGE = 2,   // section hidden
  SYSVAREDITOR_COL_RESET = 3,   // a cell widget holding the reset button
  SYSVAREDITOR_COL_DISPLAY = 4, // column hidden
  SYSVAREDITOR_COL_NAME = 5,
  SYSVAREDITOR_COL_COUNT = 6
};

class CSysVarsEditor : public QTableWidget {
  Q_OBJECT
 public:
  explicit CSysVarsEditor(QWidget* parent = nullptr);

  // Shows these variables (ids of the variable table), one row each in
  // list order.
  void SetVariables(const QList<int>& ids);
  const QList<int>& GetVariables() const { return variables; }

  void Rebuild();
  // Writes " " + text (with "&&" shown as "&") into a row's Value cell.
  void SetValueCellText(int row, const QString& text);
  // The variable of a row: the first table row whose name equals the row's
  // Name cell, else the row number itself.
  int GetVarIdOfRow(int row) const;
  void SetResetEnabled(int row, bool enabled);
  void SetDropDownIndicator(int row, bool selected);
  void ShowDropDown(const QRect& cellRect, int id);
  void ResetRow(int row);

  // The reset button of a row, null for none.
  QAbstractButton* GetResetButton(int row) const;
  CComboBox* GetDropDown() const { return dropDown; }
  int GetCurrentValueRow() const { return currentValueRow; }
  bool IsDropDownOpenedByClick() const { return dropDownOpened; }

 public slots:
  void OnItemActivated(int row, int column);
  void OnItemTextChanged(QTableWidgetItem* item);
  void OnDropDownMenuRequested(QRect rect, int id);
  void OnCurrentItemChanged(int row, int column);
  void OnCellClicked(int row, int column);
  void OnResetButtonPressed();
  void OnActionResetTriggered(int row);
  void OnComboBoxItemSelected(QString text);

 protected:
  void initViewItemOption(QStyleOptionViewItem* option) const override;

 private:
  QTableWidgetItem* _MakeItem(const QString& text, bool editable, bool selection) const;
  bool _HasIndicator(int id) const;

  QList<int> variables;        // ids of the shown variables, in row order
  bool rebuilding = false;     // rows rebuilt or a value cell rewritten: item changes ignored
  int currentValueRow = -1;    // row whose Value cell is current; -1 none
  bool dropDownOpened = false; // a click on the current Value cell opened the drop-down list
  CComboBox* dropDown;         // hidden child; only its pop-up list is ever shown
  bool indicatorUpdating = false;  // a drop-down indicator icon is changed: item changes ignored
  int rowHeight;               // line height of the application font + 7
};
