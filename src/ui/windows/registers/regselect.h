// regselect.h: CRegisterSelectionDialog, the dialog in which the user picks
// the registers a debug snapshot holds. It shows the first register
// window's tree with a check box on every row and publishes the choice as
// three program-wide lists: core register identifiers, the address ranges
// of memory-mapped registers and the qualified names of fully ticked rows.
// GUI thread only; one dialog of this kind exists at a time.
#pragma once

#include <QDialog>
#include <QList>
#include <QModelIndex>
#include <QStringList>

#include "foundation/records.h"

class CFilterHeaderView;
class CTreeView;
class QDialogButtonBox;
class QFrame;
class QVBoxLayout;

class CRegisterSelectionDialog : public QDialog {
  Q_OBJECT
 public:
  explicit CRegisterSelectionDialog(QWidget* parent);
  ~CRegisterSelectionDialog() override;

  // Rebuild the published lists without showing the dialog: from the
  // default selection (the plain core registers), or from saved names.
  static void ResetSelection();
  static void SetSelection(const QStringList& names);

  // The standard-button code of the button that last closed the dialog:
  // 2048 Save to Project, 1024 OK, 0x400000 Cancel; -1 before any.
  int ResultButton = -1;

  static QList<U32> SelectedRegisterIds;
  static QAddrRanges SelectedAddressRanges;
  static QStringList SelectedItemNames;

  // the form
  QVBoxLayout* verticalLayout_2;
  QFrame* frame;
  QVBoxLayout* verticalLayout;
  CFilterHeaderView* filterHeader;
  QDialogButtonBox* buttonBox;
  CTreeView* view;

 public slots:
  void OnButtonSaveToProjectClicked();
  void OnButtonCancelClicked();
  void OnButtonOkClicked();
  void OnActionSelectAllTriggered();
  void OnActionUnselectAllTriggered();

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void reject() override;

 private:
  void SetTopLevelCheckState(int state);
  static void PublishSelection();
};
