// dialog.h: the base of the program's dialogs (Escape handling, a result that
// survives closing, user-file hooks, export notice) and the file selection
// dialog.
#pragma once

#include <QDialog>
#include <QString>

class CUserFile;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QToolButton;

class CDialog : public QDialog {
  Q_OBJECT
 public:
  explicit CDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  virtual void ConfigureUser(const CUserFile& file);
  virtual QString GetUserConfigStr();
  virtual int GetResult();
  void SetResult(int result) { m_result = result; }

 signals:
  void FileExported(const QString& path);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  int m_result;  // 0, 1, 2 as written by the dialog; -1 while not set
};

class CFileSelectionDialog : public QDialog {
  Q_OBJECT
 public:
  explicit CFileSelectionDialog(QWidget* parent = nullptr);
  QString GetPath() const { return m_path; }

  // the form
  QLabel* label;
  QLineEdit* editBoxFile;
  QToolButton* buttonSelectFile;
  QDialogButtonBox* buttonBox;

 public slots:
  void OnButtonSelectFileClicked();
  void OnAcceptButtonClicked();
  void OnRejectButtonClicked();

 private:
  QString m_path;  // last loaded or accepted path
};
