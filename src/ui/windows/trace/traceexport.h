// traceexport.h: the instruction trace export: the dialog that asks for the
// maximum instruction count and the file, and the writer of the CSV file
// (newest instruction first, one empty line between function sections).
// GUI thread only.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include "foundation/types.h"
#include "ui/widgets/dialog.h"

class QDialogButtonBox;
class QLineEdit;
class QTimer;
class QToolButton;

class CInstTraceExportDialog : public CDialog {
  Q_OBJECT
 public:
  explicit CInstTraceExportDialog(QWidget* parent, Qt::WindowFlags flags = Qt::WindowFlags());

  QString GetFilePath() const;
  static QString GetDefaultFileName();
  // Writes the file; 0, or -1 (an invalid path is reported, as is a write
  // that did not reach the disk).
  static int WriteFile(CInstTraceExportDialog* dialog, const QString& path);
  // The maximum count of the count box: decimal unit suffixes ("1.2M");
  // 0 when it does not parse.
  U64 GetMaxCount() const;

  U64 availableRows = 0;        // rows the window can export, the halt row included
  I32 sectionCount = 0;         // function sections of the layout
  QTimer* validateTimer;        // 100 ms, single shot
  QList<QPair<U64, U64>> ranges;  // code ranges prepared by the caller

  QLineEdit* editBoxInstCnt;
  QLineEdit* editBoxFile;
  QToolButton* buttonSelectFile;
  QDialogButtonBox* buttonBox;

 public slots:
  void OnButtonSelectFileClicked();
  void OnValidateTimerTimeout();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 public:
  void accept() override;
};

// The Operands field of a disassembly text: the text after its opcode (the
// first word, removed once where the text begins), trimmed, quoted, then
// every character from 0x80 up dropped.
QString TRACEEXPORT_OperandsField(const QString& text, const QString& opcode);
