// smallwidgets.h: the list view that sizes to its rows, the table widget with
// fixed icon position, the combo box that gives back the focus after its
// popup, and the draggable panel that sticks to its parent's edges.
#pragma once

#include <QComboBox>
#include <QListView>
#include <QPoint>
#include <QTableWidget>
#include <QTimer>

class CListView : public QListView {
  Q_OBJECT
 public:
  explicit CListView(QWidget* parent = nullptr);
  QSize sizeHint() const override { return m_sizeHint; }
  void setModel(QAbstractItemModel* model) override;
  int maxVisibleRows;  // rows the hint grows to at most

 public slots:
  void OnLayoutChanged();
  void UpdateSizeHint();

 private:
  QSize m_sizeHint;  // (0, extra + rows x row height)
};

class CTableIconPosWidget : public QTableWidget {
  Q_OBJECT
 public:
  using QTableWidget::QTableWidget;
  int decorationPosition = 0;  // 0 left, 1 right, 2 top, 3 bottom
  int textElideMode = 3;       // 0 left, 1 right, 2 middle, 3 none

 protected:
  void initViewItemOption(QStyleOptionViewItem* option) const override;
};

// Set when a CComboBox popup closed; the main window's next Escape clears it
// and does nothing else.
extern bool ComboPopupClosed;

class CComboBox : public QComboBox {
  Q_OBJECT
 public:
  using QComboBox::QComboBox;
  void showPopup() override;
  void hidePopup() override;
  static QStringList GetItemTexts(const QComboBox* box);
  bool popupOpened = false;  // set once the popup was opened
};

class CDockableWidget : public QWidget {
  Q_OBJECT
 public:
  explicit CDockableWidget(QWidget* parent = nullptr);
  void MoveTo(QPoint point);
  // Where the panel stands, or where it will stand once a position given
  // while its parent was hidden has been applied.
  QPoint Position() const;

  QTimer delayTimer;          // 250 ms after the parent is first shown
  bool pressOnControl;        // the last press hit an interactive control
  QPoint pendingPosition;     // (10000, -10000) until used, then (-1, -1)
  int rightMargin;            // parent's right-most column - panel's right-most column
  int bottomMargin;           // parent's bottom row - panel's bottom row
  QPoint pressPosition;       // global
  QPoint startPosition;       // the panel's position at the press
  int anchorFlags;            // Qt::AlignRight (2) and/or Qt::AlignBottom (0x40)

 public slots:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void OnShowAndDelay();
};

// Whether the child at a point is a control that takes the mouse itself.
bool GUI_IsInteractiveControl(QWidget* child, bool lineEditCounts);
