// srcfileswindow.h: the "Source Files" window: every source file of the
// loaded program with its status, code size, instruction count and path;
// files not found on this machine can be located, and editing a path adds
// a file alias to the project. Its model is also the program-wide look-up
// of source document records by file number.
// GUI thread only.
#pragma once

#include <QHash>
#include <QList>
#include <QModelIndex>
#include <QPoint>
#include <QString>
#include <QStringList>

#include "ui/framework/modelview.h"
#include "ui/framework/tablemodel.h"
#include "ui/windows/code/sourcefile.h"

class QAction;
class QMenu;
class CTreeView;

// Columns of the list.
enum SRCFILES_COLUMNS {
  SRCFILES_COL_FILE = 0,
  SRCFILES_COL_STATUS = 1,
  SRCFILES_COL_SIZE = 2,
  SRCFILES_COL_INSTS = 3,
  SRCFILES_COL_PATH = 4,
  SRCFILES_COL_COUNT = 5
};

class CSourceFilesDataModel : public CTableModel {
 public:
  explicit CSourceFilesDataModel(QAbstractItemView* view);
  ~CSourceFilesDataModel() override;

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& index) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // The record of a program file number, or the shared empty record.
  const CSourceFile& GetFile(U32 fileNo) const;
  // The record at a model index's row, or the shared empty record.
  const CSourceFile& GetFileAt(const QModelIndex& index) const;
  // Rebuilds the list from the program information.
  void LoadFiles();
  // Looks again for the files not found and recounts every file's code.
  void RefreshFiles();
  // Every record listed under the old path takes the new one.
  void ReplaceFilePath(const QString& oldPath, const QString& newPath);
  void Clear() override;

  // The "#Insts" warning: the file has code, no instruction was counted and
  // the instruction information for its code start is not there yet.
  bool IsInstCountDoubtful(const CSourceFile& file) const;
  QStringList GetFilePaths() const;
  int GetFileCount() const { return m_files.size(); }

  bool startupComplete;  // the debug session's start-up has completed

 private:
  static CSourceFile* _BuildRecord(const QString& path);
  void _RebuildIndex();

  QList<CSourceFile*> m_files;   // the listed records; owned
  QHash<U32, int> m_fileIndex;   // file number -> position in m_files
};

class CSourceFilesWindow : public CModelViewWindow {
  Q_OBJECT
 public:
  // The window, constructed with the given parent on first use.
  static CSourceFilesWindow* Instance(QWidget* parent = nullptr);
  // The window when it exists, without creating it.
  static CSourceFilesWindow* Existing();
  // Set by the owner that keeps the window in its place (the main window,
  // which makes it only when first shown): the first Instance() has the
  // owner make it there rather than make a window without a place.
  static void (*MakeHook)();
  // The program's source file list: the window's when the window is made,
  // otherwise a list kept for the program (built on the first ask) that the
  // window takes when it is made. The source window, the find scopes and
  // the exports read it without making the window.
  static CSourceFilesDataModel* Files();
  // The paths of the program's source files (the window's GetFilePaths
  // when it is made).
  static QStringList FilePaths();
  // The kept list or the window's, whichever there is; null before either.
  static CSourceFilesDataModel* ExistingFiles();
  // A program was opened (the main window's first news of it): the kept
  // list is built again on the next ask; the window builds its own on the
  // same event.
  static void ProgramFileOpened();
  ~CSourceFilesWindow() override;

  QStringList GetFilePaths() const;
  CSourceFilesDataModel* GetModel() const { return m_model; }
  CTreeView* GetView() const { return m_view; }

  // CWindow operations.
  QString GetEmptyWindowText(DEBUG_STATES state) const override;
  void OnProgramFileOpened(QString path) override;
  void OnInstCacheUpdated() override;
  void OnStartupComplete(U64 addr) override;
  void OnDeviceResetDone(U64 pc, RESET_MODES mode) override;
  void OnDeviceDisconnectDone() override;

  // Runs a context menu at a global point; tests replace it.
  static void (*RunMenuHook)(QMenu* menu, const QPoint& globalPos);

  QAction* actionSrcFilesOpen;  // "&Show Source"

 public slots:
  void Init() override;
  void Update();
  bool IsFlat();
  void OnActionOpenTriggered();
  void OnItemClicked(const QModelIndex& index) override;
  void OnItemActivated(const QModelIndex& index) override;
  void OnContextMenuRequested(QPoint point) override;
  void UpdateActions() override;

 private:
  explicit CSourceFilesWindow(QWidget* parent);

  CTreeView* m_view;
  CSourceFilesDataModel* m_model;
  QString m_programFile;  // the program the list was last built for
};
