// regwindow.h: CRegisterWindow, the debug window that shows the core
// registers and the memory-mapped peripheral registers with their fields as
// a tree, refreshes ticked registers while the target runs, and answers the
// register questions of the rest of the program (names, locations, address
// ranges, writes by identifier, tool tips, default CPU description files).
// GUI thread only.
#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include "elf/parser/elf_query.h"
#include "foundation/records.h"
#include "ui/framework/modelview.h"

class CComboBox;
class CRegisterProxyModel;
class CRegistersDataModel;
class CTreeView;
class QAction;
class QMenu;

class CRegisterWindow : public CModelViewWindow {
  Q_OBJECT
 public:
  explicit CRegisterWindow(QWidget* parent);
  ~CRegisterWindow() override;

  // ---- services ----
  static CRegisterWindow* GetRegisterWindow(int index);
  static QStringList GetProjectSvdFiles();
  static QString GetDefaultCpuSvdFilePath(U32 core);
  static QString GetSvdDisplayName(const QString& path);
  // Publishes the core register names in use (regnames.h): the first
  // register window's CPU register set when loaded under the current core,
  // else the current core's default CPU file, else none.
  static void PublishCoreRegisterNames();
  QStringList GetCoreRegisterNames(int id) const;
  QAddrRanges GetRegisterAddrRanges(const QString& name) const;
  ELF_SYM_LOC GetRegisterLocation(const QString& name) const;
  bool WriteRegisterByIndex(U32 id, U64 value);
  bool ShowRegisterToolTip(const QString& name, int delayMs);
  bool HasCpuRegisterSet() const;
  bool ReplaceDefaultCpuSvdFile(U32 oldCore, U32 newCore, QStringList* files) const;
  QString GetFilteredItemsText() const;
  bool SetFilteredItemsText(const QString& text);

  CRegistersDataModel* Model() const { return m_model; }
  CRegisterProxyModel* Proxy() const { return m_proxy; }
  CComboBox* RateBox() const { return m_rate; }
  QTimer* RefreshTimer() { return &m_refreshTimer; }
  // The refresh-rate submenu as the context menu shows it; the caller owns it.
  QMenu* CreateRefreshRateMenu();
  void ExpandDefaultItems();
  void StartPeriodicRefresh();
  void UpdateWindowTitle();
  QString GetFrameText(bool noTask) const;
  void UpdateAutoUpdateColumn();
  U64 GetCurrentItemValue(bool* valid) const;

  // Test seam: the filter dialog's modal run (tests tick items and accept).
  static int (*RunFilterDialogHook)(QDialog* dialog);

  // ---- CWindow and CModelViewWindow ----
  void Clear() override;
  void Init() override;
  void BackupState() override;
  void SetRefreshRate(int rate) override;
  int GetRefreshRate() const override;
  void SetPreference(int id, I64 value) override;
  void SetName(QString name) override;
  QString GetDisplayName() const override;
  bool IsMatched(QString name) const override;
  QList<int> GetUserSettings() const override;
  int GetUserSetting(QString name) const override;
  QString GetUserSettingName(int id) const override;
  QString GetUserSettingValueStr(int id) const override;
  bool IsUserSettingSaveDisabled(int id) const override;
  bool SetUserSetting(QString name, QString value) override;
  void OnCallFrameEvaluated(int frame, U32 count, U64* values, U8* states) override;
  void OnProjectFileOpened(QString path) override;
  void OnStartupComplete(U64 addr) override;
  void UpdateActions() override;
  void SetupActions() override;
  void SetColumnVisible(I32 column, bool visible, bool resize) override;
  QModelIndex FindItem(const QString& text, Qt::CaseSensitivity cs) const override;
  QList<QAction*> GetWindowActions() override;

  // ---- device events ----
  void OnDeviceConnectDone(CONNECT_MODES mode) override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceResumeDone(RESUME_MODES mode) override;
  void OnDeviceHaltDone(U64 pc, HALT_REASONS reason) override;
  void OnDeviceResetDone(U64 pc, RESET_MODES mode) override;
  void OnDeviceStepped(U64 pc) override;
  void OnDeviceConfigParamChanged(int param, int value) override;
  void Update(U64 pc, U8 pcStatus) override;

  QAction* actionRegShowFilterDialog;
  QAction* actionRegAddSVDFile;

 public slots:
  void OnUpdateTimerTimeout() override;
  void OnContentChanged() override;
  void OnVisibilityChanged(bool visible) override;
  void OnDisplayFormatChanged(int format) override;
  void OnPeriodicRefreshTimeout();
  void OnItemExpanded(const QModelIndex& index) override;
  void OnDropDownItemSelected(const QModelIndex& index, int item, const QString& text) override;
  void OnContextMenuRequested(QPoint point);
  void OnActionRefreshItemTriggered() override;
  void OnActionRefreshAllTriggered() override;
  void OnActionFilterDialogTriggered();
  void OnActionAddSVDFileTriggered();
  void OnSamplingFreqMenuActionTriggered(QAction* action);
  void OnFilterSettingsChanged();
  void OnMemoryRead(U64 addr);

 private:
  void CreateToolBar();

  QTimer m_refreshTimer;               // single-shot periodic refresh while running
  int m_refreshInterval = 0;           // the interval it last had
  CTreeView* m_view;
  CRegistersDataModel* m_model;        // owned
  CRegisterProxyModel* m_proxy;
  CComboBox* m_rate = nullptr;         // the tool bar's refresh rates
  bool m_updateColumnWanted = false;   // the user wants column 1 shown
  U32 m_cpuSetCore = 0xFFFFFFFFu;      // the core the tree was last loaded under
  class CRefreshListener* m_reads;     // receives the periodic refresh's reads
};
