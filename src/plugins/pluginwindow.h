// pluginwindow.h: CPluginWindow, the debug window through which plug-ins
// show tables: named table views stacked in a splitter, one of them current,
// each a tree view over a CPluginDataModel behind a sorting proxy. The RTOS
// and SmartView windows derive from it. GUI thread only.
#pragma once

#include <QList>
#include <QMap>
#include <QPixmap>
#include <QSortFilterProxyModel>
#include <QAbstractTableModel>
#include <QStringList>
#include <QVariant>

#include "ui/framework/window.h"

// Declares the layers of a plug-in table: the model that owns the cells, the proxy that sorts
// them, and the window that names and stacks the views. The window's table methods work through
// GetCurrentModel, so m_currentView decides which table a call reads or changes. m_views and
// m_models share their keys, while m_viewNames remembers the order of adding. Derived windows plug
// in by overriding virtual methods, such as GetIcon in the model or Refresh and OnItemActivated in
// the window.
class CTreeView;
class QKeyEvent;
class QSplitter;

// One cell of a plug-in table.
struct PLUGIN_CELL {
  QString text;
  QPixmap icon;  // null: none
};

// The user-file setting listing the views shown.
enum { USER_SETTING_SHOWING = 28 };

// A flat table in which m_rows[r][c] is the cell at row r and column c. Each row has one cell per
// entry of m_headers, which the methods that add and remove columns maintain. Row numbers here are
// source rows and do not change when the view is sorted.
class CPluginDataModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit CPluginDataModel(CTreeView* view);
  ~CPluginDataModel() override;

  virtual int GetColumnIndex(const QString& name) const;
  virtual QString GetValue(int row, int column) const;
  virtual const QPixmap& GetIcon(int row, int column) const;
  virtual QFont GetColumnFont(int column) const;
  virtual QFont GetHeaderFont() const;
  virtual bool IsValueColumn(int column) const;
  virtual int AddRow();
  virtual int AddColumn(const QString& name);
  virtual int SetColumns(const QStringList& names);
  virtual void Clear();
  virtual int RemoveColumn(int column);
  virtual int RemoveAllColumns();
  virtual int RemoveRow(int row);
  virtual int RemoveAllRows();
  virtual void SetValueColumn(int column, bool flag);
  virtual int SetValue(int row, int column, const QString& text);
  virtual int SetRow(int row, const QStringList& texts);
  virtual int SetIcon(int row, int column, const QString& name);
  virtual void EmitDataChanged();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  QVariant GetBackgroundColor(const QModelIndex& index) const;
  QVariant GetForegroundColor(const QModelIndex& index) const;
  CTreeView* View() const { return m_view; }
  const QStringList& Headers() const { return m_headers; }

  // The height every cell reports; set from the item fonts.
  static int s_rowHeight;
  static const QPixmap& EmptyPixmap();

 protected:
  bool IsCurrentRow(const QModelIndex& index) const;

  QStringList m_headers;
  // Keyed by column number. A column without an entry is an ordinary name column: it gets the name
  // font and sorts as text.
  QMap<int, bool> m_valueColumns;
  // The model owns the cells through plain pointers: code that takes a cell or a row out must
  // delete it, and a copy of the list shares the same cells.
  QList<QList<PLUGIN_CELL*>> m_rows;
  // Also the QObject parent. The colour methods need it for the current row and the focus, and
  // cope with null.
  CTreeView* m_view;
};

// Sorts and does not filter. Indices obtained from a view are this proxy's; mapToSource and
// mapFromSource convert them to and from model rows.
class CPluginProxyDataModel : public QSortFilterProxyModel {
  Q_OBJECT
 public:
  explicit CPluginProxyDataModel(QObject* parent) : QSortFilterProxyModel(parent) {}

 protected:
  // Qt passes source indices, so their column can be tested directly against the model's value
  // columns.
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

// Holds any number of tables under unique names. A view is registered by AddView and stays until
// RemoveAllViews; there is no call here that removes a single one. Calls that take no view name
// act on the current view, so a caller that fills several tables selects each one first.
class CPluginWindow : public CWindow {
  Q_OBJECT
 public:
  CPluginWindow(QWidget* parent, const QString& name, Qt::WindowFlags flags = Qt::WindowFlags());
  ~CPluginWindow() override;

  virtual bool IsViewVisible(const QString& name) const;
  virtual int GetUserData() const;
  virtual const QPixmap& GetIcon(int row, int column) const;
  virtual QString GetValue(int row, int column) const;
  virtual int GetColumnIndex(const QString& name) const;
  virtual U32 GetNameHash() const;
  virtual int GetColumnCount() const;
  virtual int GetRowCount() const;
  virtual int GetViewCount() const;
  virtual QStringList GetVisibleViewNames() const;
  virtual CTreeView* GetView(const QString& name) const;
  virtual CTreeView* GetFirstView() const;
  virtual CTreeView* GetCurrentView() const;
  virtual int AddView(const QString& name, CTreeView* view, CPluginDataModel* model);
  virtual int AddView(const QString& name, bool flag);
  virtual int AddRow();
  virtual int AddColumn(const QString& name);
  virtual int SetColumns(const QStringList& names);
  virtual void ExecCommand(const QString& command, const QVariant& first, const QVariant& second,
                           const QVariant& third);
  virtual void RemoveAllViews();
  virtual int RemoveAllColumns();
  virtual int RemoveColumn(int column);
  virtual int RemoveRow(int row);
  virtual int RemoveAllRows();
  virtual void ShowView(const QString& name, bool show);
  virtual void ShowViews(const QStringList& names);
  virtual void SelectView(const QString& name);
  virtual int SetValue(int row, int column, const QString& text);
  virtual int SetRow(int row, const QStringList& texts);
  virtual int SetIcon(int row, int column, const QString& name);
  virtual void SetSelectedRow(int row);
  virtual int SetColumnWidth(int column, int width);
  virtual void SetValueColumn(const QString& name, bool flag);
  virtual void SetUserData(int value);
  virtual void Refresh(bool force);

  // The model registered under a name; null when none.
  CPluginDataModel* GetModel(const QString& name) const { return m_models.value(name, nullptr); }
  // Null whenever m_currentView names no registered view, so each caller tests the result.
  CPluginDataModel* GetCurrentModel() const { return GetModel(m_currentView); }
  QString GetCurrentViewName() const { return m_currentView; }
  QStringList GetViewNames() const { return m_viewNames; }

  // Overrides of the framework window.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void Clear() override;
  void Repaint() override;
  void SetFont(int fontId, QFont& font) override;
  void ShowContextMenu(QPoint point) override;
  bool IsVisible() const override;
  QList<int> GetUserSettings() const override;
  int GetUserSetting(QString name) const override;
  QString GetUserSettingName(int id) const override;
  QString GetUserSettingValueStr(int id) const override;
  bool SetUserSetting(QString name, QString value) override;
  void OnDebugSnapshotLoaded() override;
  void OnVisibilityChanged(bool visible) override;
  void OnContextMenuRequested(QPoint point) override;

 public slots:
  virtual void OnItemDoubleClicked(const QModelIndex& index);
  // Double clicks, Return and Enter all arrive here, which makes this the one method to override
  // for reacting to a chosen row.
  virtual void OnItemActivated(QObject* view, const QModelIndex& index);
  virtual void OnKeyPressed(QObject* view, QKeyEvent* event);

 protected:
  // Every section at most 27 pixels wide becomes 110 pixels wide.
  void WidenNarrowColumns();
  // Works on the current view only, whereas WidenNarrowColumns goes through all of them.
  void ResizeCurrentColumns();

  // Owned by the central widget; parent of the views.
  QSplitter* m_splitter;
  QStringList m_viewNames;
  QMap<QString, CTreeView*> m_views;
  QMap<QString, CPluginDataModel*> m_models;
  // May name a view that does not exist, after RemoveAllViews or SelectView with an unknown name.
  QString m_currentView;
  // Not interpreted by this class; CRTOSWindow hands it to OSPLUGIN_CallOnUpdate.
  int m_userData;
};
