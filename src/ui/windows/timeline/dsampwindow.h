// dsampwindow.h: CDataSamplingWindow ("Data Sampling"): shows the
// expressions the probe samples in the background while the target runs
// (the session's, which the data sampler keeps and samples whether or not
// this window was made): the Setup page (expressions with statistics) and
// the Samples page (every stored sample), the sampling frequency, and the
// expression lines of the user file. A singleton. GUI thread only. The
// window's frame (tab bar, tool bar frame, pages) is dsampwindow.ui.
#pragma once

#include <QStringList>

#include "expr/expression.h"
#include "ui/framework/modelview.h"

class CDataSamplingModel;
class CDataSamplingSetupModel;
class CTableWidget;
class CTreeView;
class QComboBox;
class QFrame;
class QStackedWidget;
class QTabWidget;
class QToolBar;
class QWidget;

// A line of the user file's expression lines as read.
struct GRAPHED_EXPRESSION_SETTING {
  I32 displayFormat = 0;
  QString expression;
  QString zone;
  double yScale = 1.0;
  bool show = true;
  QColor color = QColor(QStringLiteral("#000000"));
};

// The pairs of a settings line: split at commas outside double quotes, each
// part at its first '='; keys and values trimmed and unquoted (a doubled
// quote inside quotes stands for one).
QList<QPair<QString, QString>> DSAMP_SplitSettingLine(const QString& line);
GRAPHED_EXPRESSION_SETTING DSAMP_ParseSettingLine(const QString& line);
// A text in double quotes, inner double quotes doubled.
QString DSAMP_QuoteSettingText(const QString& text);

// DataGraph.Add: after the question whether to discard the samples (when
// there are any), Window.Add on the data sampling window, which adds the
// row to the session's expressions and shows the window.
void DSAMP_RunDataGraphAdd();

class CDataSamplingWindow : public CModelViewWindow {
  Q_OBJECT
 public:
  static CDataSamplingWindow* Instance(QWidget* parent = nullptr);
  static CDataSamplingWindow* Existing();
  // Set by the owner that keeps the window in its place (the main window,
  // which makes it only when first shown): the first Instance() has the
  // owner make it there rather than make a window without a place.
  static void (*MakeHook)();
  ~CDataSamplingWindow() override;

  // Whether an expression can be sampled (the symbol windows ask).
  static bool IsExpressionGraphable(const QString& text);
  // The nine frequency texts of the combo box, in order.
  static QStringList FrequencyTexts();

  void CreateWidgets();
  void CreateToolBar();
  void CreateSetupView();
  void CreateSampleTable();
  // Adds the rows the checks accept. Texts accepted before (the user
  // file's, the window's saved state) come back unchecked while no target
  // is connected: their checks read the target; the layout is then made
  // again at the next start of sampling.
  // New rows take the default format of their type (the sampler's).
  void AddExpressions(const QStringList& texts, bool acceptedBefore = false);
  QStringList FilterNewExpressions(const QStringList& texts) const;
  QStringList GetExpressionTexts() const;
  CExpression& GetExpression(int row);
  QString GetExportFileName() const;
  CDataSamplingSetupModel* SetupModel() const { return setupModel; }
  CDataSamplingModel* SampleModel() const { return sampleModel; }
  CTableWidget* SampleTable() const { return tableWidgetSamples; }

  QMenu* BuildFrequencyMenu();

  // Window operations.
  void AddItem(const QString& text) override;
  void RemoveItem(const QString& text) override;
  QString GetName() const override;
  QString GetClearAllPostfix() const override;
  QString GetEmptyWindowText(DEBUG_STATES state) const override;
  QString GetStatusText() const override;
  bool IsEscapeKeyOpActive() const override;
  bool IsUpdating() const override;
  int GetRefreshRate() const override;
  QList<QAction*> GetWindowActions() override;
  QDrag* CreateItemDrag(const QModelIndex& index) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  // User file.
  QList<int> GetUserSettings() const override;
  int GetUserSetting(QString name) const override;
  QString GetUserSettingName(int id) const override;
  QString GetUserSettingValueStr(int id) const override;
  bool SetUserSetting(QString name, QString value) override;
  QString GetUserConfigStr(const CUserFile& file) const override;
  void ConfigureUser(const CUserFile& file) override;

  // Device events.
  void OnDeviceConnectDone(CONNECT_MODES mode) override;
  void OnDeviceResetDone(U64 pc, RESET_MODES mode) override;

  // The form.
  QAction* actionDataGraphRemove;
  QAction* actionDataGraphAdd;  // the main window's, or the window's own without one
  bool ownsGraphAdd = false;
  QFrame* frameTabBar;
  QTabWidget* tabWidget;
  QFrame* frameToolBar;
  QStackedWidget* stackedWidget;
  QWidget* pageSetup;
  QWidget* pageSamples;
  CTableWidget* tableWidgetSamples;
  QComboBox* comboBoxSamplFreq;
  CTreeView* setupView;
  qint64 lastColumnFit;
  qint64 lastRepaint;
  qint64 lastStatus;

 public slots:
  void OnContentChanged() override;
  void OnFlagChanged(WINDOW_FLAGS flags, bool set) override;
  void OnFocusChanged(bool focused) override;
  void OnUpdateTimerTimeout() override;
  void OnContextMenuRequested(QPoint point) override;
  void OnTimeSelected(I64 time) override;
  void OnDragEnter(QDragEnterEvent* event) override;
  void OnDragDrop(QDropEvent* event) override;
  void OnTabIndexChanged();
  void OnTabKeyPressed();
  void OnSampleListRowSelected(U64 row);
  void OnSamplingFreqMenuActionTriggered(QAction* action);
  void OnComboBoxSamplFreqIdxChanged(int index);
  void OnActionAddTriggered() override;
  void OnActionDataGraphAddTriggered();
  void OnActionShowToolbarTriggered() override;
  void OnActionRemoveAllTriggered();
  void OnActionRemoveTriggered();
  void OnContextMenuSetupRequested(QPoint point);
  void OnContextMenuSamplesRequested(QPoint point);
  void OnGuiInitComplete() override;
  void OnDisplayFormatChanged(int format) override;
  void OnSysVarChanged(int id, I64 value) override;
  // The sampler follows the program's changes with the session's rows:
  // no clearing or restoring of them waits for this window's next show.
  void OnProgramFileOpened(QString path) override;
  void Clear() override;
  void BackupState() override;
  void RestoreState(VIEW_STATE_ELEM_FLAGS flags) override;
  void Repaint() override;
  void CancelOperation() override;
  void SetRefreshRate(int rate) override;
  void SetFont(int fontId, QFont& font) override;

 public:
  using CModelViewWindow::OnFocusChanged;
  using CModelViewWindow::RestoreState;

 private:
  explicit CDataSamplingWindow(QWidget* parent, Qt::WindowFlags flags = Qt::WindowFlags());
  void SelectFrequencyItem(I64 value);

  CDataSamplingSetupModel* setupModel;
  CDataSamplingModel* sampleModel;
  QToolBar* freqToolBar;
};
