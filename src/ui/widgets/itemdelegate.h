// itemdelegate.h: the delegate through which every tree and table view draws
// and edits its cells: margins, syntax colours, coloured ranges, own grid
// lines, right-side check boxes, drop line and member-limit rows.
#pragma once

#include <QItemDelegate>
#include <QList>
#include <QMultiMap>
#include "foundation/types.h"
#include "foundation/uitypes.h"

class QAbstractItemView;
class QAction;
class QLineEdit;
class QSortFilterProxyModel;

struct TEXT_RANGE {
  I32 start;   // first character in the cell text
  I32 length;  // characters
  U32 color;   // 0xAARRGGBB, alpha ignored
};

// The code profile's bar values, a role its model answers privately.
enum { ROLE_PROFILE_BAR = 61 };

class CItemDelegate : public QItemDelegate {
  Q_OBJECT
 public:
  explicit CItemDelegate(QAbstractItemView* view);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
  virtual bool ShowEditorContextMenu(const QPoint& point);

  void AddTextRanges(const QModelIndex& sourceIndex, const QList<TEXT_RANGE>& ranges);
  void ClearTextRanges();
  bool IsMemberLimitRow(const QModelIndex& index) const;
  static I64 CellKey(const QModelIndex& sourceIndex);
  QList<TEXT_RANGE> RangesOf(const QModelIndex& sourceIndex) const;
  void PaintCell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

  QAbstractItemView* view;               // the view drawn for; also the Qt parent
  mutable QSortFilterProxyModel* proxy;  // the view's model when a sort/filter proxy
  mutable QWidget* editor;               // open editor, or null
  mutable bool editorOpen;               // from createEditor until the editor closes
  bool verticalGridLines;                // draw each cell's vertical grid line
  bool horizontalGridLines;              // draw each cell's horizontal grid lines
  bool syntaxColoring;                   // colour texts by their source language
  I32 textMargin;                        // pixels between cell edge and text
  QColor gridColor;                      // invalid: COLOR_TABLE_GRID_LINES
  QList<QAction*> leadingMenuActions;    // in front of the editor menu; not owned
  QList<QAction*> trailingMenuActions;   // after the editor menu; not owned
  QMultiMap<I64, TEXT_RANGE> textRanges; // coloured ranges per cell key

 signals:
  void editorTextChanged(const QString& text);
  void editorContextMenuRequested(QLineEdit* editor, const QPoint& point);

 public slots:
  void OnEditorContextMenuRequested(const QPoint& point);
  void OnEditorClosed(QWidget* editor);

 protected:
  void drawDisplay(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                   const QString& text) const override;
  void drawDecoration(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                      const QPixmap& pixmap) const override;
  void drawFocus(QPainter*, const QStyleOptionViewItem&, const QRect&) const override {}
  void drawCheck(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                 Qt::CheckState state) const override;
};

class CFilterHeaderItemDelegate : public CItemDelegate {
  Q_OBJECT
 public:
  using CItemDelegate::CItemDelegate;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const override;
  bool ShowEditorContextMenu(const QPoint&) override { return true; }
};

class CCallStackItemDelegate : public CItemDelegate {
  Q_OBJECT
 public:
  using CItemDelegate::CItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The code profile tree's cells: a statistics bar behind every cell (role
// 61: two fractions in 1/10000, bits 32-47 and 0-15), and line-number
// prefixes of source-line items drawn dimmer. Ordinary cells are drawn as
// CItemDelegate draws them.
class CCodeProfileItemDelegate : public CItemDelegate {
  Q_OBJECT
 public:
  using CItemDelegate::CItemDelegate;

 protected:
  void drawDisplay(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                   const QString& text) const override;

 private:
  void DrawBar(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
               const QModelIndex& index) const;
};
