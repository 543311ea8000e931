// dockablepopup.cpp: CDockablePopup and CDocTabWidget, whose form is
// doctabwidget.ui.
#include "ui/widgets/dockablepopup.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include "foundation/files/vxfile.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/smallwidgets.h"
#include "ui_doctabwidget.h"

// Lets a floating panel be dragged by its body, and builds on it a document list worked with
// Ctrl+Tab. The base filters the whole application's events: a press inside the panel records the
// starting state, and later moves feed MoveTo. The list is filled by the document slots and walked
// while Ctrl is held; releasing Ctrl emits DocumentSelected, whereas Escape closes without it. The
// path stored in each item ties these steps together.
CDockablePopup::CDockablePopup(QWidget* parent)
    : QWidget(parent, Qt::Popup), dragArmed(false), pressOnControl(false) {
  qApp->installEventFilter(this);
}

// Works in the owner's coordinates, because the snap corner belongs to the owner, and does nothing
// without one. For an owner 800 wide and a popup 200 wide, R is 799: an x from 586 to 612 with a y
// from -13 to 13 snaps to (595, 2).
void CDockablePopup::MoveTo(const QPoint& globalPos) {
  QWidget* owner = GetOwner();
  if (!owner) return;
  QPoint p = owner->mapFromGlobal(globalPos);
  const int R = owner->width() - 1;
  const int w = width();
  if (qAbs(p.x() + w - R) < 14 && qAbs(p.y()) < 14) p = QPoint(R - w - 4, 2);
  move(owner->mapToGlobal(p));
}

// Answers false throughout, so the controls still get their mouse events. A move is computed from
// the stored press, not from the previous move, so rounding or a snap does not add up during a
// drag.
bool CDockablePopup::eventFilter(QObject*, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    QMouseEvent* me = static_cast<QMouseEvent*>(event);
    const QPoint global = me->globalPosition().toPoint();
    const QPoint local = mapFromGlobal(global);
    if (rect().contains(local)) {
      pressPosition = global;
      startPosition = pos();
      dragArmed = geometry().contains(global);
      // A press on a control must not drag the popup, or selecting in the list would move the
      // window.
      pressOnControl = GUI_IsInteractiveControl(childAt(local), true);
    }
  } else if (event->type() == QEvent::MouseMove) {
    QMouseEvent* me = static_cast<QMouseEvent*>(event);
    if (dragArmed && !pressOnControl && (me->buttons() & Qt::LeftButton))
      MoveTo(startPosition + (me->globalPosition().toPoint() - pressPosition));
  }
  return false;
}

// Holds the full path, since the item's text is only the file name and two documents may share
// one.
enum { _ROLE_PATH = Qt::UserRole + 1 };  // 33

CDocTabWidget::CDocTabWidget(QWidget* parent) : CDockablePopup(parent) {
  Ui::DocTabWidget f;
  f.setupUi(this);
  FrameOuter = f.FrameOuter;
  FrameHeader = f.FrameHeader;
  labelFileName = f.labelFileName;
  listWidget = f.listWidget;
  frameFooter = f.frameFooter;
  labelFileType = f.labelFileType;
  labelDirPath = f.labelDirPath;

  // What the designer file leaves to the program: the frameless window the
  // list shows in, and the connections; the documents come at run time.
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

// Removes the first item with this exact path and does nothing if there is none. takeItem hands
// the item over to the caller, hence the delete.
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

// Moves the document to the top, or adds it there if it was not listed: a, b, c becomes c, a, b
// when c turns active.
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
  // The application-wide filter also brings other widgets' events here, so the check of watched
  // keeps their deactivation from closing the list. Once hidden, it is not closed again.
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
    // Wraps at the top, and row -1, meaning no selection, also goes to the last item: with three
    // documents, 0 and -1 both lead to 2. Going forward, -1 leads to 0.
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
    // Centres the list on its owner at each show, so a dragged position is not kept. An owner of
    // 800 by 600 and a list of 300 by 200 give (249, 199) in the owner's coordinates.
    move(owner->mapToGlobal(QPoint((r.left() + r.right()) / 2 - width() / 2, (r.top() + r.bottom()) / 2 - height() / 2)));
  }
  CDockablePopup::showEvent(event);
}
