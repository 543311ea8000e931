// cpexport.h: the code profile export: the dialog that picks scope, format,
// paths and output file, its two-level item tree with check marks, and the
// writers of the CSV file (functions, source lines or instructions) and of
// the text report. GUI thread only.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <vector>

#include "foundation/types.h"
#include "ui/widgets/dialog.h"
#include "ui/windows/profile/cpmodel.h"

class QFile;
class QFrame;
class QGroupBox;
class QCheckBox;
class QDialogButtonBox;
class QLineEdit;
class QRadioButton;
class QToolButton;
class QTreeView;

// The options word of Export.CodeProfile.
enum CP_EXPORT_OPTIONS : U32 {
  CP_EXPORT_FILE_PATHS = 0x01,
  CP_EXPORT_CSV = 0x02,
  CP_EXPORT_FUNCTIONS = 0x04,
  CP_EXPORT_LINES = 0x08,
  CP_EXPORT_INSTRUCTIONS = 0x10,
  CP_EXPORT_SELECTED = 0x20,
  CP_EXPORT_APPLICATION = 0x40,
};

// One instruction row of the CSV: the instruction, the location of its line
// and its counts (those of its item where there is one).
struct CP_INST_ROW {
  U64 addr = 0;
  U64 size = 0;
  CSrcLoc srcLoc;
  U64 fetchCount = 0;
  U64 execCount = 0;
};

// The dialog's item tree: files (or functions) and their children, with
// check marks kept by item identity (0 unchecked, 2 checked).
class CCodeProfileExportDataModel : public CCodeProfileDataModel {
 public:
  explicit CCodeProfileExportDataModel(QAbstractItemView* view);
  ~CCodeProfileExportDataModel() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  int GetItemCheckState(const CCodeProfileItem& item) const;
  void SetItemCheckState(const CCodeProfileItem& item, int state);
  void SetIndexCheckState(const QModelIndex& index, int state);
  bool AreAllChildrenChecked(const CCodeProfileItem& item) const;
  bool IsNoChildChecked(const CCodeProfileItem& item) const;

  QHash<U32, int> checkStates;
};

class CCodeProfileExportDialog : public CDialog {
  Q_OBJECT
 public:
  explicit CCodeProfileExportDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~CCodeProfileExportDialog() override;

  // ---- the export run ----
  // 0 when written, -1 when the file cannot be opened or writing failed.
  int Export(const QString& fileName, U32 options, const QStringList& items);
  void ApplyOptions(U32 options, const QStringList& items);
  int WriteCsv(const QString& fileName, U32 options);
  int WriteReport(const QString& fileName, U32 options, const QStringList& items);
  void CollectItems(const CCodeProfileItem& item, U32 options);
  void SortItems(U32 options);
  void PrepareDisassembly();
  int GetMaxNameLength(const CCodeProfileItem& item, int length) const;
  bool PassesScope(const CCodeProfileItem& item) const;

  static QStringList GetCsvHeader(U32 options);
  QString GetFunctionCsvField(const CCodeProfileItem& item, int column, U32 options) const;
  QString GetLineCsvField(const CCodeProfileItem& item, int column, U32 options) const;
  QString GetInstCsvField(const CP_INST_ROW& row, int column, U32 options) const;
  // The instruction row, its fields as GetInstCsvField gives them, appended
  // in UTF-8 without a text of its own per field.
  void AppendInstCsvRow(const CP_INST_ROW& row, U32 options, QByteArray& out) const;
  static QString GetFileField(const CCodeProfileItem& item, U32 options);
  static QString GetFileField(U32 fileNo, U32 options);

  // ---- report lines ----
  struct REPORT_TABLE {
    int widths[3] = {0, 0, 0};
    QString titles[3];
    U64 totals[4] = {0, 0, 0, 0};  // coverage: insts, lines, covered insts, covered lines; profile: run, fetch, exec
  };
  static QString GetReportHeadingLine(const REPORT_TABLE& table, const QString t[3]);
  static QString GetReportRuleLine(const REPORT_TABLE& table);
  static QString GetDashes(int n);
  static QString GetCoverageRow(const REPORT_TABLE& table, const QString& name, U64 coveredLines, U64 lineCount,
                                U64 coveredInsts, U64 instCount);
  static QString GetProfileRow(const REPORT_TABLE& table, const QString& name, U64 runCount, U64 fetchCount);
  void WriteReportRows(const CCodeProfileItem& item, REPORT_TABLE& table, int depth, bool coverage, QFile& file);

  // ---- progress ----
  void StartProgress(int maximum);
  void SetProgress(int value);
  void EndProgress();

  // ---- the dialog ----
  U32 GetOptions() const;
  QString GetOutputFileName() const;
  QStringList GetSelectedItems() const;
  void CollectCheckedItems(const CCodeProfileItem& item, int depth, QStringList& list) const;
  void MarkItems(const QStringList& items, const CCodeProfileItem& item, int depth);
  QString GetDefaultFileName() const;
  void FitNameColumn();
  void ShowContextMenu();
  CCodeProfileExportDataModel* GetModel() const { return model; }
  // The items of the rows, in the export model's tree; for the instruction
  // level its rows.
  const std::vector<const CCodeProfileItem*>& CollectedItems() const { return collected; }
  const std::vector<CP_INST_ROW>& InstRows() const { return instRows; }

  // The date of the report and the default file name; a test fixes it.
  static QDate (*TodayHook)();

  // The form.
  QGroupBox* groupBoxScope;
  QRadioButton* radioButtonApplication;
  QRadioButton* radioButtonSelectedFuncs;
  QFrame* frameTreeView;
  QTreeView* treeView;
  QFrame* frameFormat;
  QGroupBox* groupBoxOutputFormat;
  QRadioButton* radioButtonFormatText;
  QRadioButton* radioButtonFormatCSV;
  QGroupBox* groupBoxCSVOptions;
  QRadioButton* radioButtonCSVFuncs;
  QRadioButton* radioButtonCSVLines;
  QRadioButton* radioButtonCSVInsts;
  QFrame* frame;
  QGroupBox* groupBoxOptions;
  QCheckBox* checkBoxExportFilePaths;
  QGroupBox* groupBoxFile;
  QFrame* frameFile;
  QLineEdit* editBoxFile;
  QToolButton* buttonSelectFile;
  QDialogButtonBox* buttonBox;

 public slots:
  void accept() override;
  void ExpandAll();
  void CollapseAll();
  void SelectAll();
  void UnselectAll();
  void OnExportScopeChanged();
  void OnOutputFormatChanged();
  void OnButtonSelectFileClicked();
  void OnCheckboxPathsToggled();
  void OnContextMenuRequested();
  void OnItemCollapsedOrExpanded(const QModelIndex& index);
  void ValidateInput();

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void BuildForm();
  bool WholeApplication() const;
  bool WriteLine(QFile& file, const QString& line);
  // The quoted CSV fields that repeat from row to row, made once per run.
  QString CsvFileField(U32 fileNo, U32 options) const;
  // The row of an instruction under a line: of its item, if any.
  void AddInstRow(const CAddrRange& inst, const CSrcLoc& loc, const CCodeProfileItem* item);
  QString CsvFuncField(U64 addr) const;
  QString CsvQuoted(const QString& text) const;
  void ClearCsvFields() const;

  CCodeProfileExportDataModel* model;
  QTimer validateTimer;
  std::vector<const CCodeProfileItem*> collected;
  std::vector<CP_INST_ROW> instRows;
  REPORT_TABLE coverageTable;
  REPORT_TABLE profileTable;
  mutable QHash<U32, QString> csvFiles;       // file number: field
  mutable QHash<U64, QString> csvFuncs;       // function handle: field
  mutable QHash<QString, QString> csvQuoted;  // text: field
  mutable QHash<U32, QByteArray> csvFileBytes;       // file number: field in UTF-8
  mutable QHash<U64, QByteArray> csvFuncBytes;       // function handle: field in UTF-8
  mutable U32 csvLastFile = 0;                       // the file of the row before
  mutable QByteArray csvLastFileField;               // and its field (null: none yet)
};
