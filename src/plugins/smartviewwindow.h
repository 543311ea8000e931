// smartviewwindow.h: CSmartViewWindow, a window showing one page of a
// SmartView script plug-in as a table: the plug-in and page chosen in the
// tool bar's drop-down, the page read again after a halt or step, when shown
// and on demand, exported as CSV, its binding kept in the user file.
// Several may exist ("SmartView 1", "SmartView 2", ...). GUI thread only.
#pragma once

#include <QStringList>

#include "plugins/pluginwindow.h"

class CComboBox;
class CJavaScriptSmartView;
class CUserFile;
class QMenu;

class CSmartViewDataModel : public CPluginDataModel {
  Q_OBJECT
 public:
  explicit CSmartViewDataModel(CTreeView* view) : CPluginDataModel(view) {}
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  // The widest text of a column (header and cells, each with "00"
  // appended) in the view's font; at least 27.
  int GetContentWidth(int column) const;
};

class CSmartViewWindow : public CPluginWindow {
  Q_OBJECT
 public:
  explicit CSmartViewWindow(QWidget* parent);
  ~CSmartViewWindow() override;

  // "SmartView n".
  static QString MakeWindowName(int n);
  // The name, then " (page key)" when the window shows a page.
  QString MakeWindowTitle(int n) const;
  // The plug-in's display name and "/page"; empty when unbound.
  QString GetPageKey() const;
  QString GetMenuText() const;
  QString GetTitleText() const;

  // Overrides of the framework and plug-in windows.
  QString GetDisplayName() const override { return GetMenuText(); }
  bool Export(QString path, QString& error) override;
  void SetName(QString name) override;
  QString GetEmptyWindowText(DEBUG_STATES state) const override;
  bool IsMatched(QString name) const override;
  bool IsEmpty() const override;
  void ConfigureUser(const CUserFile& file) override;
  QString GetUserConfigStr(const CUserFile& file) const override;
  void OnProgramFileOpened(QString path) override;
  void OnContextMenuRequested(QPoint point) override;
  void UpdateEmptyWindowText() override;
  int AddView(const QString& name, bool flag) override;
  using CPluginWindow::AddView;
  void Refresh(bool force) override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceHaltDone(U64 pc, HALT_REASONS reason) override;
  void OnDeviceStepped(U64 pc) override;

  // The drop-down lists every page of every loaded SmartView plug-in.
  void UpdatePageComboBox();
  void SelectCurrentPageItem();
  // The path of the first loaded SmartView plug-in of that display name.
  QString FindPluginPath(const QString& name) const;
  // The plug-in of the path was unloaded: the window lets go of it.
  void DetachPlugin(const QString& path);
  // The plug-in of the window's path was reloaded: the window takes the
  // new object (none when it is no SmartView plug-in) and reads again.
  void RebindPlugin();
  // The table no longer matches the target; the next refresh reads again.
  void InvalidateContent() { m_contentValid = false; }

  // Questions to the bound plug-in; empty when none is bound.
  QStringList GetColHeaders() const;
  QStringList GetFirstRow() const;
  QStringList GetNextRow() const;
  int GetColHeaderCount() const { return GetColHeaders().size(); }
  void NotifyTargetChanged();
  QStringList GetPages() const;
  bool HasPage() const;

  void LoadColumns();
  void LoadRows();
  void AddContextMenuActions(QMenu* menu);

  QString GetPluginPath() const { return m_pluginPath; }
  QString GetPage() const { return m_page; }
  bool IsContentValid() const { return m_contentValid; }
  CComboBox* GetPageBox() const { return m_pageBox; }
  // The bound plug-in while it is still the one loaded under its path.
  CJavaScriptSmartView* GetPlugin() const;

  // Rows read per refresh or export at most; a plug-in that never ends a
  // page cannot hold the debugger.
  static constexpr int kMaxRows = 100000;
  static int s_count;

 public slots:
  void OnPlugInPageDropDownChanged(const QString& text);
  void OnActionEditTriggered();
  void OnActionRefreshTriggered();
  void OnActionRemoveSortTriggered();
  void OnActionReloadTriggered();
  void OnPluginChanged(const QString& path);
  void OnPageChanged(const QString& page);
  void OnGeometriesChanged();
  QStringList GetUserConfigLines() const;
  // The SmartView lines of the user file that apply to this window; the
  // last one fills the outs. The number of lines that applied.
  int ParseUserFileInfo(const CUserFile& file, QString* path, QString* page, bool* toolbarVisible) const;

 private:
  void CreateToolBar();
  void ClearTable();

  QString m_pluginPath;
  QString m_page;
  bool m_contentValid = false;
  CComboBox* m_pageBox = nullptr;
  bool m_updatingPageBox = false;
  CJavaScriptSmartView* m_plugin = nullptr;
  // The display name of the bound plug-in, kept for the overlay once the
  // plug-in itself is gone.
  QString m_pluginName;
  bool m_columnsResized = false;
  bool m_filling = false;
};
