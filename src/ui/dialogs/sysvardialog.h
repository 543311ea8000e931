// sysvardialog.h: CSysVarsDialog, the "System Variables" dialog of
// Tools.SysVars: an editor over the project-setting variables with the
// buttons "Save to Project" and Close. Edits take effect at once; only Save
// writes them into the project file.
// GUI thread only.
#pragma once

#include <QList>

#include "ui/widgets/dialog.h"

class CSysVarsEditor;
class QAbstractButton;
class QDialogButtonBox;
class QFrame;
class QGridLayout;

class CSysVarsDialog : public CDialog {
  Q_OBJECT
 public:
  explicit CSysVarsDialog(QWidget* parent = nullptr);

  // The ids of the project-setting variables in id order, collected once.
  static const QList<int>& GetVariables();
  // Tools.SysVars: runs the dialog modally over the parent and deletes it;
  // the dialog's result.
  static int Run(QWidget* parent);

  // the form
  QGridLayout* gridLayout;
  CSysVarsEditor* tableWidget;
  QFrame* line;
  QDialogButtonBox* buttonBox;

 public slots:
  void OnButtonClicked(QAbstractButton* button);
};
