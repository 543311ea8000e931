// dockablepopup.h: small floating panels that belong to an owner widget,
// drag by their body and snap to the owner's top-right corner; the source
// window's document list, whose form is the designer file doctabwidget.ui.
#pragma once

#include <QPoint>
#include <QWidget>

class QFrame;
class QLabel;
class QListWidget;
class QListWidgetItem;

class CDockablePopup : public QWidget {
 public:
  explicit CDockablePopup(QWidget* parent = nullptr);
  QWidget* GetOwner() const { return parentWidget(); }
  void MoveTo(const QPoint& globalPos);
  bool eventFilter(QObject* watched, QEvent* event) override;

  QPoint pressPosition;  // global, of the last press on the popup
  QPoint startPosition;  // the popup's position at that press
  bool dragArmed;        // the last press lay inside the popup
  bool pressOnControl;   // the last press hit an interactive control
};

class CDocTabWidget : public CDockablePopup {
  Q_OBJECT
 public:
  explicit CDocTabWidget(QWidget* parent = nullptr);
  void AddDocument(const QString& path, bool atTop);
  void RemoveDocument(const QString& path);
  QString GetCurrentPath() const;
  void UpdateLabels();
  bool eventFilter(QObject* watched, QEvent* event) override;

  // the form
  QFrame* FrameOuter;
  QFrame* FrameHeader;
  QLabel* labelFileName;
  QListWidget* listWidget;
  QFrame* frameFooter;
  QLabel* labelFileType;
  QLabel* labelDirPath;

 signals:
  void DocumentSelected(const QString& path);

 public slots:
  void OnDocumentOpened(const QString& path);
  void OnDocumentClosed(const QString& path);
  void OnActiveDocumentChanged(const QString& path);
  void OnCurrentRowChanged(int row);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
};
