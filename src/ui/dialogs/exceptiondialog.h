// exceptiondialog.h: CTargetExceptionDialog, the non-modal dialog that
// explains a fault of the target program from the core plug-in's report:
// its title, its text, and the registers it names with their values and bit
// fields in a read-only copy of the register window's tree. One dialog
// exists; the main window decides when it shows. GUI thread only.
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <QStringList>

#include "core/core_plugin_api.h"
#include "device/devlistener.h"

class CFilterHeaderView;
class CRegisterProxyModel;
class CRegistersDataModel;
class CTreeView;
class QCheckBox;
class QDialogButtonBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QSplitter;
class QVBoxLayout;
class QWidget;

// A report's fields as texts. Each field is read up to its first NUL and
// never past its end, whether or not the plug-in ended it with a NUL.
struct EXCDLG_REPORT {
  bool show;              // the flag byte is non-zero
  QString title;          // at most 100 characters
  QString text;           // at most 2,048 characters
  QStringList registers;  // the name field split at ",", empty parts kept
};
// A record shorter than the report is read as if zero-padded.
EXCDLG_REPORT EXCDLG_ParseReport(const QByteArray& record);

class CTargetExceptionDialog : public QDialog, public CDeviceEventListener {
  Q_OBJECT
 public:
  // The dialog, made on first use as a child of the main window.
  static CTargetExceptionDialog* Instance();
  static CTargetExceptionDialog* Existing();
  ~CTargetExceptionDialog() override;

  void ShowException(const CORE_EXCEPTION_INFO* report);
  void ShowException(const QByteArray& record);
  // Reads the values of the shown registers anew.
  void UpdateRegisterValues();
  void RestoreSettings();
  void SaveSettings();
  const CORE_EXCEPTION_INFO& LastReport() const { return m_report; }
  CTreeView* View() const { return m_view; }
  CRegistersDataModel* Model() const { return m_model; }
  CRegisterProxyModel* Proxy() const { return m_proxy; }

  // "Do not show again for this session" lasts until the next completed
  // connect or reset.
  void OnDeviceConnectDone(CONNECT_MODES mode) override;
  void OnDeviceResetDone(U64 pc, RESET_MODES mode) override;

  // the form
  QVBoxLayout* verticalLayout_2;
  QSplitter* splitter;
  QPlainTextEdit* textEdit;
  QFrame* frameBottom;
  QVBoxLayout* verticalLayout_3;
  QLabel* labelExceptionRegs;
  QFrame* frameRegs;
  QVBoxLayout* verticalLayout;
  CFilterHeaderView* filterHeader;
  QWidget* widget;
  QHBoxLayout* hboxLayout;
  QCheckBox* checkBoxDoNotShowAgain;
  QDialogButtonBox* buttonBox;

 public slots:
  void OnButtonOkClicked();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  explicit CTargetExceptionDialog(QWidget* parent);
  void _BuildForm();
  void _SplitHeights(const QString& text);

  CORE_EXCEPTION_INFO m_report;  // the last report shown
  CTreeView* m_view;
  CRegistersDataModel* m_model;
  CRegisterProxyModel* m_proxy;
};
