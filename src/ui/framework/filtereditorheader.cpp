// filtereditorheader.cpp: UtilFilterHeader, the column header with filter
// editors of the plain tables (the device selection).
#include "ui/framework/filtereditorheader.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScrollBar>

// No editors exist yet after construction. Until CreateEditors runs, editorCount is 0, which keeps
// the filter strip at height 0 and makes AdjustPositions and SetComboEditor return at once.
UtilFilterHeader::UtilFilterHeader(QAbstractItemView* owner, bool shown, bool filterSwitch, bool columns,
                                   bool customMenu, bool live)
    : QHeaderView(Qt::Horizontal, owner),
      filtersShown(shown),
      filterSwitchInMenu(filterSwitch),
      columnsInMenu(columns),
      customContextMenu(customMenu),
      liveFiltering(live),
      margin(4),
      editorCount(0),
      visibleColumns(0),
      lastVisible(-1),
      ownerView(owner),
      filterAction(nullptr) {
  Init();
}

UtilFilterHeader::~UtilFilterHeader() {
  // The editors are children of ownerView, not of this header, so Qt does not delete them along
  // with it.
  for (EDITOR& e : editors) delete e.widget.data();
}

void UtilFilterHeader::Init() {
  margin = 4;
  editorCount = 0;
  filterAction = new QAction(tr("Filter"), this);
  filterAction->setCheckable(true);
  // The action is checked before it is connected, so the initial state does not run
  // OnToggleFilter.
  filterAction->setChecked(filtersShown);
  connect(filterAction, &QAction::toggled, this, &UtilFilterHeader::OnToggleFilter);
  // An editor's place depends on section sizes, section order and the scroll position, hence a
  // connection for each of them.
  connect(this, &QHeaderView::sectionResized, this, &UtilFilterHeader::AdjustPositions);
  connect(this, &QHeaderView::sectionMoved, this, &UtilFilterHeader::OnSectionMoved);
  if (ownerView && ownerView->horizontalScrollBar())
    connect(ownerView->horizontalScrollBar(), &QScrollBar::valueChanged, this, &UtilFilterHeader::AdjustPositions);
  if (customContextMenu) setContextMenuPolicy(Qt::CustomContextMenu);
  // Qt emits this signal only under the CustomContextMenu policy, so the connection stays idle
  // when customContextMenu is off.
  connect(this, &QWidget::customContextMenuRequested, this, &UtilFilterHeader::OnContextMenu);
}

void UtilFilterHeader::CreateEditors() {
  // Repeated calls do nothing, which keeps combo boxes set by SetComboEditor in place.
  if (editorCount == EDITOR_COUNT) return;
  editors.reserve(EDITOR_COUNT);
  while (editors.size() < EDITOR_COUNT) {
    QLineEdit* edit = new QLineEdit(ownerView);
    edit->setPlaceholderText(tr("Filter"));
    connect(edit, &QLineEdit::returnPressed, this, &UtilFilterHeader::OnEditorChanged);
    // Pressing Enter raises both returnPressed and editingFinished, so one key press can emit
    // SignalFilterChanged twice.
    connect(edit, &QLineEdit::editingFinished, this, &UtilFilterHeader::OnEditorChanged);
    if (liveFiltering) connect(edit, &QLineEdit::textChanged, this, &UtilFilterHeader::OnEditorChanged);
    editors.append(EDITOR{EDITOR_LINE_EDIT, edit});
    edit->setVisible(filtersShown);
  }
  editorCount = EDITOR_COUNT;
  // The bookkeeping starts from all EDITOR_COUNT columns being visible in their original order.
  // OnToggleColumn then keeps both values current, and OnSectionMoved keeps lastVisible.
  visibleColumns = EDITOR_COUNT;
  lastVisible = EDITOR_COUNT - 1;
  AdjustPositions();
}

// Turns the column's editor into a combo box, or refills the one it already has. CreateEditors has
// to run first; before that no column is in range and the call does nothing. Filling and selecting
// pass through the connected signals, so SignalFilterChanged can be emitted during the call.
void UtilFilterHeader::SetComboEditor(int column, const QStringList& texts, const QString& currentText,
                                      const QList<QIcon>& icons, const QList<QVariant>& data) {
  if (column < 0 || column >= editorCount) return;
  EDITOR& e = editors[column];
  QComboBox* box = e.type == EDITOR_COMBO_BOX ? qobject_cast<QComboBox*>(e.widget.data()) : nullptr;
  if (box) {
    box->clear();
  } else {
    delete e.widget.data();
    box = new QComboBox(ownerView);
    box->setEditable(true);
    box->setAutoFillBackground(true);
    if (QAbstractItemView* list = box->view()) list->setTextElideMode(Qt::ElideNone);
    connect(box, &QComboBox::currentTextChanged, this, &UtilFilterHeader::OnEditorChanged);
    connect(box, &QComboBox::editTextChanged, this, &UtilFilterHeader::OnEditorChanged);
    box->setVisible(filtersShown);
    e.type = EDITOR_COMBO_BOX;
    e.widget = box;
  }
  if (!texts.isEmpty()) {
    // Qt selects the first entry added to an empty box. The blank one takes that place, so no
    // filter is set until a text is chosen.
    box->addItem(QString());
    // Icons and data go entry by entry; both lists then match the texts.
    bool plain = icons.isEmpty() && data.isEmpty();
    for (int i = 0; i < texts.size(); ++i) {
      if (plain)
        box->addItem(texts[i]);
      else
        box->addItem(i < icons.size() ? icons[i] : QIcon(), texts[i], i < data.size() ? data[i] : QVariant());
    }
  }
  if (QAbstractItemView* list = box->view())
    list->setMinimumWidth(list->sizeHintForColumn(0) + list->verticalScrollBar()->sizeHint().width() + 4);
  AdjustPositions();
  // Selecting has to wait until the entries are in. A text that is not among them, compared with
  // case, leaves the blank entry selected.
  if (!currentText.isEmpty()) {
    int i = box->findText(currentText, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i >= 0) box->setCurrentIndex(i);
  }
}

QWidget* UtilFilterHeader::GetEditor(int column) const {
  if (column < 0 || column >= editorCount) return nullptr;
  return editors[column].widget.data();
}

int UtilFilterHeader::GetEditorType(int column) const {
  if (column < 0 || column >= editorCount) return -1;
  return editors[column].type;
}

// An invalid QVariant means that the column has no editor; an editor left blank gives a valid,
// empty string.
QVariant UtilFilterHeader::GetFilterValue(int column) const {
  QWidget* w = GetEditor(column);
  if (!w) return QVariant();
  if (editors[column].type == EDITOR_LINE_EDIT) {
    if (QLineEdit* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
  } else if (editors[column].type == EDITOR_COMBO_BOX) {
    if (QComboBox* box = qobject_cast<QComboBox*>(w)) return box->currentText();
  }
  return QVariant();
}

// The first editor's height stands for all of them. With a margin of 4 and an editor 22 pixels
// high the strip takes 26; hidden or missing editors take none.
int UtilFilterHeader::_FilterStripHeight() const {
  if (!filtersShown || editorCount <= 0 || editors.isEmpty() || !editors[0].widget) return 0;
  return margin + editors[0].widget->sizeHint().height();
}

QSize UtilFilterHeader::sizeHint() const {
  QSize s = QHeaderView::sizeHint();
  s.setHeight(s.height() + _FilterStripHeight());
  return s;
}

void UtilFilterHeader::updateGeometries() {
  // The sections keep the upper part; the editors sit in the free strip below.
  setViewportMargins(0, 0, 0, _FilterStripHeight());
  QHeaderView::updateGeometries();
  // The editors are placed last because the margins set above change the viewport they are
  // measured against.
  AdjustPositions();
}

void UtilFilterHeader::OnEditorChanged() { emit SignalFilterChanged(); }

// Searches leftwards from the given visual position, clamped to the last section, and returns -1
// when all sections up to there are hidden.
int UtilFilterHeader::_LastVisibleAtOrBelow(int visual) const {
  for (int v = qMin(visual, count() - 1); v >= 0; --v)
    if (!isSectionHidden(logicalIndex(v))) return v;
  return -1;
}

void UtilFilterHeader::OnSectionMoved(int, int oldVisualIndex, int newVisualIndex) {
  // A section dropped at or past the last visible position becomes the last one. If the last one
  // moved left instead, the others closed up behind it, so the search starts again at its old
  // place.
  if (newVisualIndex >= lastVisible)
    lastVisible = newVisualIndex;
  else if (oldVisualIndex == lastVisible)
    lastVisible = _LastVisibleAtOrBelow(oldVisualIndex);
  AdjustPositions();
}

void UtilFilterHeader::AdjustPositions() {
  if (editorCount <= 0) return;
  // Counts down the width not yet taken by editors; the stretched last column gets the rest after
  // the loop. In a viewport of 500 with other sections of 100 and 150, its editor is at least 250
  // wide.
  int remaining = viewport()->width();
  // Uses the base class's size hint, as this class's own already includes the strip and would put
  // the editors below it.
  int y = QHeaderView::sizeHint().height() + margin / 2;
  QWidget* kept = nullptr;
  for (int i = 0; i < editorCount && i < editors.size(); ++i) {
    int v = visualIndex(i);
    QWidget* editor = editors[i].widget.data();
    if (stretchLastSection() && v >= 0 && v == lastVisible) {
      kept = editor;
      continue;
    }
    // A negative visual index means that the header has no such section, as when the model has
    // fewer columns than there are editors.
    if (v < 0 || !editor) continue;
    int width = sectionSize(i);
    // Section positions count from the start of the content, so the scroll offset is subtracted. A
    // hidden section has size 0, which shrinks its editor to no width.
    editor->move(sectionPosition(i) - offset() + 1, y);
    editor->resize(width, editor->sizeHint().height());
    remaining -= width;
  }
  if (kept) {
    int last = logicalIndex(lastVisible);
    kept->move(sectionPosition(last) - offset() + 1, y);
    kept->resize(qMax(sectionSize(last) - 1, remaining), kept->sizeHint().height());
  }
}

// The caller deletes the menu. The column actions belong to it, while filterAction belongs to the
// header and outlives each menu.
QMenu* UtilFilterHeader::BuildContextMenu() {
  QMenu* menu = new QMenu(this);
  if (columnsInMenu && model()) {
    int n = model()->columnCount();
    for (int c = 0; c < n; ++c) {
      QAction* a = menu->addAction(model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
      a->setCheckable(true);
      // Set before the connection below, or building the menu would already toggle columns.
      a->setChecked(!isSectionHidden(c));
      a->setData(c);
      connect(a, &QAction::toggled, this, &UtilFilterHeader::OnToggleColumn);
    }
  }
  if (filterSwitchInMenu) {
    menu->addSeparator();
    menu->addAction(filterAction);
  }
  return menu;
}

void UtilFilterHeader::OnContextMenu(const QPoint& point) {
  QMenu* menu = BuildContextMenu();
  if (!menu->isEmpty()) menu->exec(mapToGlobal(point));
  delete menu;
}

void UtilFilterHeader::OnToggleColumn(bool on) {
  // The column number is read from the action that sent the signal, so a direct call finds no
  // sender and does nothing.
  QAction* a = qobject_cast<QAction*>(sender());
  if (!a) return;
  int column = a->data().toInt();
  if (column < 0 || column >= count()) return;
  if (!on && visibleColumns <= 1) return;  // the last visible column stays
  visibleColumns += on ? 1 : -1;
  setSectionHidden(column, !on);
  int v = visualIndex(column);
  // Showing a column can only move the last visible position right, and hiding matters only if
  // that column was the last; then the next visible one to the left takes over.
  if (on && v > lastVisible)
    lastVisible = v;
  else if (!on && v == lastVisible)
    lastVisible = _LastVisibleAtOrBelow(v);
  AdjustPositions();
}

void UtilFilterHeader::OnToggleFilter(bool on) {
  filtersShown = on;
  for (EDITOR& e : editors)
    if (e.widget) e.widget->setVisible(on);
  // The strip's height has changed with the editors, so the owning view is told to lay out its
  // header again.
  emit geometriesChanged();
}
