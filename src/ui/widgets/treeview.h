// treeview.h: the one tree/table view of the program: expansion through the
// window, editor tracking, drop-down choices, own branch painting, tool tips,
// row listings, check toggling and item colours.
#pragma once

#include <QModelIndexList>
#include <QTreeView>
#include "foundation/uitypes.h"

class CComboBox;
class QHelpEvent;

class CTreeView : public QTreeView {
  Q_OBJECT
 public:
  explicit CTreeView(QWidget* parent = nullptr, bool sortable = false);
  ~CTreeView() override;

  void ExpandTopLevelItems();
  void SetTopLevelCheckState(bool check);
  bool ToggleRowCheckState(const QModelIndex& index);
  int GetReferenceColumn() const;
  QModelIndexList GetExpandedRowIndexes(int column) const;
  QModelIndexList GetViewportRowIndexes(int column) const;
  QModelIndexList GetAllRowIndexes() const;
  bool IsInCurrentRow(const QModelIndex& index) const;
  void SortByColumn(int column, int order);
  QColor GetItemTextColor(const QModelIndex& index) const;
  static QColor GetChangeLevelColor(const QModelIndex& index, const QColor& fallback, bool textVariant);
  void OpenDropDown(const QModelIndex& index);
  bool ShowItemToolTip(QHelpEvent* event);
  bool OnMouseButtonPressed(QMouseEvent* event);
  // The square in the branch area that holds the expand box.
  static QRect GetIndicatorRect(const QRect& branchRect);

  int dropTargetRow;           // top-level row under a drag, -1 for none
  bool editing;                // an editor opened through edit() is open
  QModelIndex editedIndex;     // whose editor is open
  QModelIndex dropDownIndex;   // whose choices were opened last
  CComboBox* dropDownBox;      // made on first use; owned

 signals:
  void AboutToExpand(const QModelIndex& index, bool& allow);
  void AboutToCollapse(const QModelIndex& index, bool& allow);
  void ModelAssigned(QAbstractItemModel* model);
  void DropDownItemSelected(const QModelIndex& index, int choice, const QString& text);

 public slots:
  void setModel(QAbstractItemModel* model) override;
  void expand(const QModelIndex& index);
  void collapse(const QModelIndex& index);
  bool edit(const QModelIndex& index, QAbstractItemView::EditTrigger trigger, QEvent* event) override;
  void OnDropDownIndexChanged(int choice);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
  void editorDestroyed(QObject* editor) override;
  void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;

 private:
  void ToggleExpansion(const QModelIndex& index);
  bool ToggleCheck(const QModelIndex& index);
};
