// memmapdialog.h: CMemMapConfigDialog, the editor of a list of named memory
// regions (name, start, size): add, remove, load defaults, import the
// MemorySegment elements of a memory-map XML file, and write the list into
// the project as Target.AddMemorySegment lines. The owner decides what the
// regions are used for after the dialog closes. GUI thread only.
#pragma once

#include <QList>
#include <QStringList>

#include "foundation/records.h"
#include "foundation/types.h"
#include "ui/widgets/dialog.h"

class QAction;
class QDialogButtonBox;
class QFrame;
class QPushButton;
class QShowEvent;
class QTableWidget;

class CMemMapConfigDialog : public CDialog {
  Q_OBJECT
 public:
  CMemMapConfigDialog(QWidget* parent, Qt::WindowFlags flags);

  // Runs the dialog modally; tests answer through the hook.
  int Run();
  static int (*ExecHook)(CMemMapConfigDialog* dialog);

  void UpdateTable();
  void LoadDefaultRegions();
  void LoadMemMapSegments();
  void LoadDeviceRegions();
  void LoadElfRegions();
  I32 ImportMemoryMap(const QString& path);
  void SaveToProject();
  void AddRegion();
  QString GetImportFileName();
  // Appends a region; a size whose end would pass 2^64 becomes 0.
  void AppendRegion(U64 start, U64 size, const QString& name);

  QList<CAddrRange> Regions;
  QStringList RegionNames;
  I32 ClosingButton = -1;
  bool TableReady = true;

  // the form
  QAction* actionAdd = nullptr;
  QAction* actionRemove = nullptr;
  QAction* actionRemoveAll = nullptr;
  QAction* actionImport = nullptr;
  QAction* actionLoadDefault = nullptr;
  QTableWidget* tableWidget = nullptr;
  QFrame* frameToolButtons = nullptr;
  QPushButton* buttonAdd = nullptr;
  QPushButton* buttonRemove = nullptr;
  QPushButton* buttonRemoveAll = nullptr;
  QPushButton* buttonImport = nullptr;
  QPushButton* buttonLoadDefault = nullptr;
  QDialogButtonBox* buttonBox = nullptr;

 public slots:
  void reject() override;
  void showEvent(QShowEvent* event) override;
  void OnButtonSaveToProjectClicked();
  void OnButtonOkClicked();
  void OnButtonCancelClicked();
  void OnTableCellEditingDone(int row, int column);
  void OnContextMenuRequested(QPoint point);
  void OnActionTriggered();
  void OnActionButtonPressed();

 private:
  void Init();
  void SetupUi();
  void InitTable();
  void ConnectSignals();
  bool ParseMemorySegment(const struct MXML_ELEMENT* element);

  QList<CAddrRange> backupRegions;
  QStringList backupNames;
};
