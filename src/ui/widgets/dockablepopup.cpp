// dockablepopup.cpp: CDockablePopup and CDocTabWidget.
#include "ui/widgets/dockablepopup.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QVBoxLayout>
#include "foundation/files/vxfile.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/smallwidgets.h"

CDockablePopup::CDockablePopup(QWidget* parent)
    : QWidget(parent, Qt::Popup), dragArmed(false), pressOnControl(false) {
  qApp->installEventFilter(this);
}

void CDockablePopup::MoveTo(const QPoint& globalPos) {
  QWidget* owner = GetOwner();
  if (!owner) return;
  QPoint p = owner->mapFromGlobal(globalPos);
  const int R = owner->width() - 1;
  const int w = width();
  if (qAbs(p.x() + w - R) < 14 && qAbs(p.y()) < 14) p = QPoint(R - w - 4, 2);
  move(owner->mapToGlobal(p));
}

bool CDockablePopup::eventFilter(QObject*, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    QMouseEvent* me = static_cast<QMouseEvent*>(event);
    const QPoint global = me->globalPosition().toPoint();
    const QPoint local = mapFromGlobal(global);
    if (rect().contains(local)) {
      pressPosition = global;
      startPosition = pos();
      dragArmed = geometry().contains(global);
      pressOnControl = GUI_IsInteractiveControl(childAt(local), true);
    }
  } else if (event->type() == QEvent::MouseMove) {
    QMouseEvent* me = static_cast<QMouseEvent*>(event);
    if (dragArmed && !pressOnControl && (me->buttons() & Qt::LeftButton))
      MoveTo(startPosition + (me->globalPosition().toPoint() - pressPosition));
  }
  return false;
}

enum { _ROLE_PATH = Qt::UserRole + 1 };  // 33

CDocTabWidget::CDocTabWidget(QWidget* parent) : CDockablePopup(parent) {
  setObjectName("DocTabWidget");
  resize(546, 349);
  setWindowTitle("Find Function");
  QVBoxLayout* verticalLayout = new QVBoxLayout(this);
  verticalLayout->setSpacing(0);
  verticalLayout->setContentsMargins(0, 0, 0, 0);
  FrameOuter = new QFrame(this);
  FrameOuter->setObjectName("FrameOuter");
  FrameOuter->setFrameShape(QFrame::Box);
  FrameOuter->setFrameShadow(QFrame::Plain);
  QVBoxLayout* verticalLayout_2 = new QVBoxLayout(FrameOuter);
  verticalLayout_2->setSpacing(0);
  verticalLayout_2->setContentsMargins(0, 0, 0, 0);
  FrameHeader = new QFrame(FrameOuter);
  FrameHeader->setObjectName("FrameHeader");
  FrameHeader->setFrameShape(QFrame::NoFrame);
  FrameHeader->setFrameShadow(QFrame::Raised);
  QVBoxLayout* verticalLayout_3 = new QVBoxLayout(FrameHeader);
  verticalLayout_3->setContentsMargins(9, 9, 9, 9);
  labelFileName = new QLabel(FrameHeader);
  labelFileName->setObjectName("labelFileName");
  verticalLayout_3->addWidget(labelFileName);
  verticalLayout_2->addWidget(FrameHeader);
  listWidget = new QListWidget(FrameOuter);
  listWidget->setObjectName("listWidget");
  listWidget->setFrameShape(QFrame::NoFrame);
  listWidget->setUniformItemSizes(true);
  verticalLayout_2->addWidget(listWidget);
  frameFooter = new QFrame(FrameOuter);
  frameFooter->setObjectName("frameFooter");
  frameFooter->setFrameShape(QFrame::NoFrame);
  frameFooter->setFrameShadow(QFrame::Raised);
  QVBoxLayout* verticalLayout_4 = new QVBoxLayout(frameFooter);
  verticalLayout_4->setContentsMargins(9, 9, 9, 9);
  labelFileType = new QLabel(frameFooter);
  labelFileType->setObjectName("labelFileType");
  verticalLayout_4->addWidget(labelFileType);
  labelDirPath = new QLabel(frameFooter);
  labelDirPath->setObjectName("labelDirPath");
  verticalLayout_4->addWidget(labelDirPath);
  verticalLayout_2->addWidget(frameFooter);
  verticalLayout->addWidget(FrameOuter);

  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setWindowModality(Qt::NonModal);
  connect(listWidget, &QListWidget::currentRowChanged, this, &CDocTabWidget::OnCurrentRowChanged);
  // The source window connects its DocumentOpened, DocumentClosed and
  // ActiveDocumentChanged signals and its Open slot when it creates the list.
  if (parent && parent->metaObject()->indexOfSlot("Open(QString)") >= 0)
    connect(this, SIGNAL(DocumentSelected(QString)), parent, SLOT(Open(QString)));
  installEventFilter(this);
}

void CDocTabWidget::AddDocument(const QString& path, bool atTop) {
  QListWidgetItem* item = new QListWidgetItem(GUI_GetFileTypeIcon(VxFile::GetExtension(path)), VxFile::GetFileName(path));
  item->setData(_ROLE_PATH, path);
  listWidget->insertItem(atTop ? 0 : listWidget->count(), item);
}

void CDocTabWidget::RemoveDocument(const QString& path) {
  for (int i = 0; i < listWidget->count(); ++i) {
    if (listWidget->item(i)->data(_ROLE_PATH).toString() == path) {
      delete listWidget->takeItem(i);
      return;
    }
  }
}

QString CDocTabWidget::GetCurrentPath() const {
  QListWidgetItem* item = listWidget->currentItem();
  return item ? item->data(_ROLE_PATH).toString() : QString();
}

void CDocTabWidget::OnDocumentOpened(const QString& path) { AddDocument(path, false); }
void CDocTabWidget::OnDocumentClosed(const QString& path) { RemoveDocument(path); }

void CDocTabWidget::OnActiveDocumentChanged(const QString& path) {
  RemoveDocument(path);
  AddDocument(path, true);
}

void CDocTabWidget::OnCurrentRowChanged(int) { UpdateLabels(); }

void CDocTabWidget::UpdateLabels() {
  const QString path = GetCurrentPath();
  const QFontMetrics fm(font());
  const int width = listWidget->width() - 20;
  labelDirPath->setText(fm.elidedText(VxFile::GetDirPath(path) + "/", Qt::ElideLeft, width));
  labelFileType->setText(
      fm.elidedText(VxFile::GetFileTypeName(VxFile::GetExtension(path)), Qt::ElideLeft, width));
  labelFileName->setText(fm.elidedText(VxFile::GetFileName(path), Qt::ElideLeft, width));
}

bool CDocTabWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched == this && event->type() == QEvent::WindowDeactivate && isVisible()) close();
  return CDockablePopup::eventFilter(watched, event);
}

void CDocTabWidget::keyPressEvent(QKeyEvent* event) {
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const int count = listWidget->count();
  if (event->key() == Qt::Key_Escape) {
    close();
  } else if (event->key() == Qt::Key_Tab && ctrl && count > 0) {
    const int row = listWidget->currentRow();
    listWidget->setCurrentRow(row + 1 >= count ? 0 : row + 1);
  } else if (event->key() == Qt::Key_Backtab && ctrl && count > 0) {
    const int row = listWidget->currentRow();
    listWidget->setCurrentRow(row <= 0 ? count - 1 : row - 1);
  }
}

void CDocTabWidget::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Control) {
    // With nothing listed or selected there is no document to switch to.
    const QString path = GetCurrentPath();
    if (!path.isEmpty()) emit DocumentSelected(path);
    close();
  }
}

void CDocTabWidget::showEvent(QShowEvent* event) {
  if (QWidget* owner = GetOwner()) {
    const QRect r = owner->rect();
    move(owner->mapToGlobal(QPoint((r.left() + r.right()) / 2 - width() / 2, (r.top() + r.bottom()) / 2 - height() / 2)));
  }
  CDockablePopup::showEvent(event);
}
