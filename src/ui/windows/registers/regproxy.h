// regproxy.h: CRegisterProxyModel, the register window's proxy that hides
// rows by qualified name (or shows only the listed rows), and
// CRegisterFilterDialog, the "Display Registers" dialog that chooses the
// hidden rows. GUI thread only.
#pragma once

#include <QDialog>
#include <QMap>
#include <QModelIndex>
#include <QStringList>

#include "ui/framework/sortfilter.h"

class QListWidget;
class QListWidgetItem;

class CRegisterProxyModel : public CSortFilter {
  Q_OBJECT
 public:
  CRegisterProxyModel(QTreeView* view, CTableModel* model);

  void SetItemList(QStringList names, bool selectionMode);
  const QStringList& ItemList() const { return m_items; }
  bool IsSelectionMode() const { return m_selectionMode; }

  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

 private:
  QStringList m_items;          // qualified names
  bool m_selectionMode = false; // true: only the listed rows (and fields) are shown
};

class CRegisterFilterDialog : public QDialog {
  Q_OBJECT
 public:
  explicit CRegisterFilterDialog(QWidget* parent);
  void Init(CRegisterProxyModel* proxy);
  QListWidget* List() const { return m_list; }

 public slots:
  void OnActionSelectAllTriggered();
  void OnActionUnselectAllTriggered();
  void OnItemChanged(QListWidgetItem* item);
  void accept() override;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void AddItems(const QModelIndex& index, int depth, int& counter);
  void SetItemCheckState(const QModelIndex& index, Qt::CheckState state);
  void SetCheckStateRecursive(const QModelIndex& index, Qt::CheckState state);
  Qt::CheckState UpdateCheckStates(const QModelIndex& index);
  void CollectUncheckedItems(const QModelIndex& index, QStringList& names);
  QListWidgetItem* ItemOf(const QModelIndex& index) const;

  QListWidget* m_list;                       // "listWidget"
  CRegisterProxyModel* m_proxy = nullptr;    // the window's proxy
  QMap<QPersistentModelIndex, int> m_rows;   // source row -> list row
  bool m_quiet = false;                      // item changes made by the dialog itself
};
