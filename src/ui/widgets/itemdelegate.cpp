// itemdelegate.cpp: CItemDelegate and its filter-header, call-stack and
// code-profile variants.
#include "ui/widgets/itemdelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSortFilterProxyModel>
#include <QStyle>
#include "foundation/app/appvars.h"
#include "ui/widgets/style.h"
#include "ui/widgets/treeview.h"
#include "ui/widgets/widgets_hooks.h"

// Paints and edits the cells of a view. paint() prepares the option, has PaintCell draw
// background, check box and text, and then adds grid lines, the drop marker and the member-limit
// text on top. PaintCell calls the virtual draw methods, which is how the code-profile variant
// slips its bar under the text. Coloured ranges are stored by source-model cell, so drawDisplay
// first maps the view's index through the proxy. createEditor and OnEditorClosed keep the editor
// state that the context menu code relies on.
static const char* const _MEMBER_LIMIT_TEXT = " <member display limited by user preference>";

CItemDelegate::CItemDelegate(QAbstractItemView* view)
    : QItemDelegate(view), view(view), proxy(nullptr), editor(nullptr), editorOpen(false), verticalGridLines(true),
      horizontalGridLines(true), syntaxColoring(false), textMargin(4) {
  // The view may have no model yet; proxy then stays null and drawDisplay looks again.
  if (view) proxy = qobject_cast<QSortFilterProxyModel*>(view->model());
  connect(this, &QAbstractItemDelegate::closeEditor, this, &CItemDelegate::OnEditorClosed);
}

// Builds the key from item id and column, not from the row, so ranges follow an item when sorting
// moves it. The sum wraps in 32 bits and is then sign-extended: id 2, column 3 gives 62 + 3 +
// 22103 = 22168. Neighbouring ids stay apart as long as columns are below 31, since id 1, column
// 31 equals id 2, column 0.
I64 CItemDelegate::CellKey(const QModelIndex& sourceIndex) {
  const U32 id = sourceIndex.data(ROLE_ITEM_ID).toUInt();
  return I64(I32(id * 31u + U32(sourceIndex.column()) + 22103u));
}

void CItemDelegate::AddTextRanges(const QModelIndex& sourceIndex, const QList<TEXT_RANGE>& ranges) {
  if (!sourceIndex.isValid()) return;
  const I64 key = CellKey(sourceIndex);
  // insert adds to the ranges a cell already has, so repeated calls pile up until ClearTextRanges.
  for (const TEXT_RANGE& r : ranges) textRanges.insert(key, r);
}

void CItemDelegate::ClearTextRanges() { textRanges.clear(); }

QList<TEXT_RANGE> CItemDelegate::RangesOf(const QModelIndex& sourceIndex) const {
  if (!sourceIndex.isValid()) return {};
  // values() returns the latest insertion first. drawDisplay paints in that order, so where ranges
  // overlap the one added first ends up on top.
  return textRanges.values(CellKey(sourceIndex));
}

// Takes an index of the view's model. With a limit of 100, child rows 0 to 99 are ordinary and row
// 100 is the marker; top-level rows never are. The row test stands first because this is asked for
// every painted cell and nearly always ends there.
bool CItemDelegate::IsMemberLimitRow(const QModelIndex& index) const {
  if (index.row() != APPVAR_Get(PREF_MAX_SYMBOL_MEMBERS)) return false;
  if (!index.parent().isValid()) return false;
  if (!proxy || !proxy->sourceModel()) return false;
  return WIDGETS_IsMemberLimited(proxy->sourceModel());
}

// QItemDelegate::paint, without its text layout where the cell has no
// icon and a text: that layout only sized the text's rectangle, and the
// cell's text is drawn in one line within the cell (drawDisplay), placed by
// the rectangle's aligned edge, which the cell's full width gives alike.
void CItemDelegate::PaintCell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QVariant display = index.data(Qt::DisplayRole);
  // An icon, a display value that is not a string, or an icon placed above or below needs the base
  // class's full layout. A cell with no display value stays here and may still show a check box.
  if (index.data(Qt::DecorationRole).isValid() || (display.isValid() && display.userType() != QMetaType::QString) ||
      (option.decorationPosition != QStyleOptionViewItem::Left &&
       option.decorationPosition != QStyleOptionViewItem::Right)) {
    QItemDelegate::paint(painter, option, index);
    return;
  }
  QStyleOptionViewItem opt = setOptions(index, option);
  painter->save();
  if (hasClipping()) painter->setClipRect(opt.rect);
  QRect decorationRect;
  QRect checkRect;
  Qt::CheckState checkState = Qt::Unchecked;
  const QVariant check = index.data(Qt::CheckStateRole);
  if (check.isValid()) {
    checkState = static_cast<Qt::CheckState>(check.toInt());
    checkRect = doCheck(opt, opt.rect, check);
  }
  QString text;
  QRect displayRect;
  if (display.isValid() && !display.isNull()) {
    text = display.toString();
    // One character replaces one character, so the offsets in TEXT_RANGE still fit the text.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    // At least one pixel wide, so that the rectangle stays valid in a column of no width.
    displayRect = QRect(0, 0, qMax(opt.rect.width(), 1), opt.fontMetrics.height());
  }
  // Moves the rectangles from their provisional places to their final ones within the cell; the
  // drawing calls depend on it.
  doLayout(opt, &checkRect, &decorationRect, &displayRect, false);
  // The background goes first, since it would cover the check box and the text.
  drawBackground(painter, opt, index);
  drawCheck(painter, opt, checkRect, checkState);
  drawDisplay(painter, opt, displayRect, text);
  drawFocus(painter, opt, displayRect);
  painter->restore();
}

void CItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (!view || !view->model() || !painter) return;
  QStyleOptionViewItem opt(option);
  opt.state &= ~QStyle::State_HasFocus;
  opt.showDecorationSelected = false;
  // A model that does not answer the role yields 0, which is Left; 1 is Right. drawCheck later
  // reads the position to choose the side of the check box.
  opt.decorationPosition = QStyleOptionViewItem::Position(index.data(ROLE_DECORATION_POS).toInt());
  opt.decorationAlignment = Qt::AlignCenter;
  PaintCell(painter, opt, index);

  // Shifted up by one pixel so that neighbouring rows share a line. A cell from y 20 to 39 gives r
  // from 19 to 38 and lines at 19 and 39; the next row, from 40, draws its top line at 39 as well.
  QRect r = view->visualRect(index).translated(0, -1);
  painter->save();
  const bool limitRow = IsMemberLimitRow(index);
  // One-pixel lines as fills: a fill is a span, a line goes through the
  // stroker.
  const QColor grid = GUI_GetColor(COLOR_TABLE_GRID_LINES);
  // The limit row has no vertical lines because its text runs across the columns.
  if (verticalGridLines && !limitRow)
    painter->fillRect(QRect(r.right(), r.top(), 1, r.height()), gridColor.isValid() ? gridColor.lighter(210) : grid);
  if (horizontalGridLines) {
    const QColor c = gridColor.isValid() ? gridColor : grid;
    painter->fillRect(QRect(r.left(), r.top(), r.width(), 1), c);
    painter->fillRect(QRect(r.left(), r.bottom() + 1, r.width(), 1), c);
  }
  const CTreeView* tree = qobject_cast<const CTreeView*>(view);
  // The marker is two pixels thick and sits on the upper edge of a top-level row, showing that a
  // drop lands in front of it.
  if (tree && !index.parent().isValid() && index.row() == tree->dropTargetRow) {
    painter->setPen(Qt::green);
    painter->drawLine(r.left(), r.top(), r.right(), r.top());
    painter->drawLine(r.left(), r.top() + 1, r.right(), r.top() + 1);
  }
  // Drawn only by a cell that reaches the view's right edge, from column 0 onward, so that the
  // text can run over the cells to its left. In a view 600 pixels wide that cell must end at 590
  // or later.
  if (limitRow && r.right() >= view->width() - 10) {
    QRect tr = view->visualRect(index.siblingAtColumn(0)).translated(0, -1);
    // Far wider than the column, so the text is not cut at its edge.
    tr.setRight(tr.left() + 9999);
    const QModelIndex cur = view->currentIndex();
    // Row and parent are compared instead of the index, so the current cell may be in any column
    // of the row.
    const bool current = cur.row() == index.row() && cur.parent() == index.parent();
    painter->setPen(current ? GUI_GetColor(COLOR_SELECTION_HIGHLIGHT_TEXT) : GUI_GetTextColor(false));
    painter->drawText(tr, Qt::AlignLeft | Qt::AlignVCenter, _MEMBER_LIMIT_TEXT);
  }
  painter->restore();
}

void CItemDelegate::drawDisplay(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                                const QString& text) const {
  if (!painter) return;
  painter->setFont(option.font);
  // This method is handed no index, so the cell is found by position; rect must therefore lie in
  // the view's viewport coordinates.
  const QModelIndex viewIndex = view ? view->indexAt(rect.topLeft()) : QModelIndex();
  if (!proxy && view) proxy = qobject_cast<QSortFilterProxyModel*>(view->model());
  // Without a proxy the source index stays invalid and the cell gets no coloured ranges.
  const QModelIndex sourceIndex = proxy ? proxy->mapToSource(viewIndex) : QModelIndex();
  const QColor textColor = option.palette.color(QPalette::Text);
  // Asked of every cell painted: the coloured ranges only when there are
  // any, the row's background once.
  const QList<TEXT_RANGE> ranges = textRanges.isEmpty() ? QList<TEXT_RANGE>() : RangesOf(sourceIndex);
  // The text of this row comes from paint(), after the cell's content.
  if (viewIndex.isValid() && IsMemberLimitRow(viewIndex)) return;
  const int language = viewIndex.data(ROLE_SYNTAX_LANG).toInt();
  const QVariant backgroundData = viewIndex.data(Qt::BackgroundRole);
  // Selection is recognised by the background colour the model answers, not by the option's state.
  const bool selected = backgroundData == QVariant(GUI_GetColor(COLOR_SELECTION_HIGHLIGHT));
  const QFontMetrics fm(option.font);
  const bool right = option.displayAlignment & Qt::AlignRight;
  const auto drawText = [&](QRect r, const QString& t) {
    if (right) r.setRight(r.right() - textMargin);
    const int align = (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    // NoRole makes the style draw with the painter's current pen, so each caller sets the pen
    // first.
    QApplication::style()->drawItemText(painter, r, align, option.palette, true, t, QPalette::NoRole);
  };
  if (syntaxColoring && language != 0 && !selected && WIDGETS_HasSyntaxSpans()) {
    QList<QPair<int, int>> spans;
    QList<int> styles;
    // Each span is a start and a length in characters. Nothing else draws the text in this branch,
    // so characters outside the spans do not appear.
    WIDGETS_SyntaxSpans(language, text, &spans, &styles);
    for (int j = 0; j < spans.size(); ++j) {
      QRect r = rect;
      // The span starts after the width of the text in front of it: for "int x" and span 4,1 that
      // is the width of "int " plus 4.
      r.setLeft(rect.left() + fm.horizontalAdvance(text.left(spans[j].first)) + 4);
      painter->setPen(GUI_GetSyntaxColor(styles.value(j, 0)));
      drawText(r, text.mid(spans[j].first, spans[j].second));
    }
  } else {
    QRect r = rect;
    r.setLeft(rect.left() + textMargin);
    painter->setPen(selected ? GUI_GetColor(COLOR_SELECTION_HIGHLIGHT_TEXT) : textColor);
    drawText(r, text);
    // The highlight's text colour holds for the whole cell, so ranges are not drawn over it.
    if (selected) return;
  }
  const QColor background = backgroundData.value<QColor>();
  // The plain text is already there, so each range is first covered with the background and then
  // drawn again in its colour. With 28 pixels of text before it and a width of 21, the range spans
  // 32 to 52 from the cell's left, and the fill starts one pixel earlier.
  for (const TEXT_RANGE& tr : ranges) {
    const int w1 = fm.horizontalAdvance(text.left(tr.start));
    const int w2 = fm.horizontalAdvance(text.mid(tr.start, tr.length));
    QRect r = rect;
    r.setLeft(rect.left() + w1 + 4);
    r.setRight(rect.left() + w1 + 4 + w2 - 1);
    painter->fillRect(r.adjusted(-1, 0, 0, 0), background);
    painter->setPen(QColor::fromRgb(tr.color & 0xFFFFFFu));
    drawText(r, text.mid(tr.start, tr.length));
  }
}

void CItemDelegate::drawCheck(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                              Qt::CheckState state) const {
  // A cell without a check box (QItemDelegate draws none for it).
  if (!rect.isValid()) return;
  QStyleOptionViewItem opt(option);
  // On the right side a cell of 200 pixels with a decoration width of 16 shifts the box by 179.
  // editorEvent applies the same shifts, and the two must change together or clicks miss the box.
  const int dx = option.decorationPosition != QStyleOptionViewItem::Left
                     ? option.rect.width() - option.decorationSize.width() - 5
                     : -5;
  if (QApplication::style()->objectName() == "cleanlooks")
    opt.palette.setColor(QPalette::Text, GUI_GetTextColor(true));
  QItemDelegate::drawCheck(painter, opt, rect.translated(dx, 0), state);
}

bool CItemDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                const QModelIndex& index) {
  QStyleOptionViewItem opt(option);
  if (index.flags() & Qt::ItemIsUserCheckable) {
    // The side is read from the column's header here, while paint() reads it from the cell; a
    // model has to answer both alike.
    const bool rightSide = model && model->headerData(index.column(), Qt::Horizontal, ROLE_DECORATION_POS) == QVariant(1);
    opt.rect.translate(rightSide ? option.rect.width() - option.decorationSize.width() - 5 : -5, 0);
  }
  return QItemDelegate::editorEvent(event, model, opt, index);
}

void CItemDelegate::drawDecoration(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                                   const QPixmap& pixmap) const {
  QStyleOptionViewItem opt(option);
  // The base class tints the pixmap of a selected cell; without the flag the icon keeps its own
  // colours.
  opt.state &= ~QStyle::State_Selected;
  opt.showDecorationSelected = false;
  QItemDelegate::drawDecoration(painter, opt, rect, pixmap);
}

QWidget* CItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
  QWidget* w = QItemDelegate::createEditor(parent, option, index);
  // Kept for the context menu, in a mutable member because the base method is const.
  editor = w;
  if (!w) return nullptr;
  editorOpen = true;
  if (QLineEdit* le = qobject_cast<QLineEdit*>(w)) {
    le->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(le, &QWidget::customContextMenuRequested, this, &CItemDelegate::OnEditorContextMenuRequested);
    connect(le, &QLineEdit::textChanged, this, &CItemDelegate::editorTextChanged);
  }
  return w;
}

void CItemDelegate::updateEditorGeometry(QWidget* w, const QStyleOptionViewItem&, const QModelIndex& index) const {
  // The editor covers the whole cell, not just the text area the base class would give it.
  if (w && view) w->setGeometry(view->visualRect(index));
}

// Returns false when no line edit is open, and the caller then emits editorContextMenuRequested
// instead. An empty standard menu is not shown but still counts as handled.
bool CItemDelegate::ShowEditorContextMenu(const QPoint& point) {
  QLineEdit* le = qobject_cast<QLineEdit*>(editor);
  if (!editorOpen || !le) return false;
  QMenu* menu = le->createStandardContextMenu();
  if (!menu->actions().isEmpty()) {
    QAction* first = menu->actions().first();
    // Inserting each one before the same first action keeps their order: A and B before Undo give
    // A, B, Undo.
    for (QAction* a : leadingMenuActions) menu->insertAction(first, a);
    for (QAction* a : trailingMenuActions) menu->addAction(a);
    menu->exec(le->mapToGlobal(point));
  }
  // The added actions are not owned by the menu, so they outlive it and can be used the next time.
  delete menu;
  return true;
}

void CItemDelegate::OnEditorContextMenuRequested(const QPoint& point) {
  if (!ShowEditorContextMenu(point)) emit editorContextMenuRequested(qobject_cast<QLineEdit*>(editor), point);
}

void CItemDelegate::OnEditorClosed(QWidget*) {
  // The view disposes of the widget after closing it, so the pointer must not be kept.
  editor = nullptr;
  editorOpen = false;
}

void CFilterHeaderItemDelegate::updateEditorGeometry(QWidget* w, const QStyleOptionViewItem& option,
                                                     const QModelIndex& index) const {
  QItemDelegate::updateEditorGeometry(w, option, index);
  if (w) w->setMaximumSize(w->width() - 1, w->height() - 1);
}

void CCallStackItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
  // Sortable rows are ordinary cells. Any other is written as one line over the full viewport
  // width, without grid lines, syntax colours or ranges.
  if (index.data(ROLE_SORTABLE).toBool()) {
    CItemDelegate::paint(painter, option, index);
    return;
  }
  if (!view || !painter) return;
  QStyleOptionViewItem opt = setOptions(index, option);
  const QRect r(4, option.rect.top(), view->viewport()->width() - 4, option.rect.height());
  QItemDelegate::drawDisplay(painter, opt, r, index.data(Qt::DisplayRole).toString());
}

// "Show source line numbers" of the code profile window's preferences.
static const int _PREF_CP_SHOW_LINE_NUMBERS = 122;
// Foreground the code profile model gives column 0 of source-line items.
static const QColor _SOURCE_LINE_MARK(0, 0, 1);

void CCodeProfileItemDelegate::DrawBar(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                                       const QModelIndex& index) const {
  const QVariant data = index.data(ROLE_PROFILE_BAR);
  if (!data.isValid()) return;
  const U64 v = data.toULongLong();
  // Unpacks both fractions: (5000 << 32) | 2500 gives 0.5 and 0.25, so a bar 200 pixels wide is
  // filled to 100 with the first colour and on to 150 with the second.
  const double first = double((v >> 32) & 0xFFFF) / 10000.0;
  const double second = double(v & 0xFFFF) / 10000.0;
  QColor firstColor = GUI_GetColor(COLOR_PROGRESS_BAR_PROGRESS);
  firstColor.setAlpha(255);
  // A full bar stands out by a stronger saturation, capped at 255, the highest value fromHsv
  // takes.
  if (qAbs(first - 1.0) < 1e-15)
    firstColor = QColor::fromHsv(firstColor.hsvHue(), qMin(int(firstColor.hsvSaturation() * 2.5), 255),
                                 firstColor.value());
  const QColor secondColor = GUI_GetColor(COLOR_EXEC_PROFILE_BAD_INSTR).lighter(170);
  QRect bar = option.rect.translated(1, 0);
  // A check box in the cell: the bar starts after it.
  if (rect.left() > option.rect.left())
    bar.setLeft(bar.left() + QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth));
  // Covers the whole bar area first, so the part beyond both fractions shows the base colour.
  painter->fillRect(bar, GUI_GetBaseColor());
  const int x = bar.left(), w = bar.width();
  const int firstEnd = x + qRound(w * first);
  // Rounded from the sum rather than from the second fraction alone, and the second fill starts at
  // firstEnd, so no gap opens between the two.
  const int secondEnd = x + qRound(w * (first + second));
  if (firstEnd > x) painter->fillRect(QRect(x, bar.top(), firstEnd - x, bar.height()), firstColor);
  if (secondEnd > firstEnd)
    painter->fillRect(QRect(firstEnd, bar.top(), secondEnd - firstEnd, bar.height()), secondColor);
}

void CCodeProfileItemDelegate::drawDisplay(QPainter* painter, const QStyleOptionViewItem& option,
                                           const QRect& rect, const QString& text) const {
  if (!painter) return;
  const QModelIndex index = view ? view->indexAt(option.rect.topLeft()) : QModelIndex();
  const QVariant background = index.data(Qt::BackgroundRole);
  const bool selected = background == QVariant(GUI_GetColor(COLOR_SELECTION_HIGHLIGHT));
  // The bar fills the cell, so it has to come before the text.
  DrawBar(painter, option, rect, index);
  CItemDelegate::drawDisplay(painter, option, rect, text);
  // Instruction items (foreground shifted by 80) are drawn as plain text
  // until the disassembly's own instruction drawing is available here.
  if (option.palette.color(QPalette::Text) != _SOURCE_LINE_MARK || selected ||
      !APPVAR_Get(_PREF_CP_SHOW_LINE_NUMBERS))
    return;
  // Only a colon among the first ten characters ends a line number: "123: x = 1;" gives the prefix
  // "123:". Other texts stay as drawn above.
  const int colon = int(text.indexOf(QLatin1Char(':')));
  if (colon < 0 || colon >= 10) return;
  const QString prefix = text.left(colon + 1);
  painter->setFont(option.font);
  const int w = QFontMetrics(option.font).horizontalAdvance(prefix);
  const int x = rect.left();
  const bool right = option.displayAlignment & Qt::AlignRight;
  QRect r(x + 4, rect.top(), w, rect.height());
  if (right) r = QRect(rect.right() - textMargin - w + 1, rect.top(), w, rect.height());
  // The prefix already stands there in the normal colour; it is wiped before the dimmer one is
  // drawn in the same place.
  painter->fillRect(r, background.value<QColor>());
  // The background role may hold no colour; the base colour is then used to choose the pen.
  const QColor under = background.value<QColor>().isValid() ? background.value<QColor>() : GUI_GetBaseColor();
  painter->setPen(GUI_ReadableOn(GUI_ShiftColor(GUI_GetTextColor(true), 120), under));
  QApplication::style()->drawItemText(painter, r, (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                                      option.palette, true, prefix, QPalette::NoRole);
}
