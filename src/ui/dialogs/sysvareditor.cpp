// sysvareditor.cpp: CSysVarsEditor.
#include "ui/dialogs/sysvareditor.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStyleOptionViewItem>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "foundation/text/str.h"
#include "project/sysvar.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/smallwidgets.h"
#include "ui/widgets/style.h"

static const char* const _sysvarIndicatorDark = "menu-indicator-small.png";
static const char* const _sysvarIndicatorLight = "menu-indicator-small-white.png";

static QString _SysVarHeaderText(const char* text) { return QCoreApplication::translate("SysVarsEditor", text); }

static const SYSVAR_INFO* _SysVarRowOf(int id) { return id >= 0 && id <= SYSVAR_LAST ? SYSVAR_GetByIndex(id) : nullptr; }

// The value text as a cell shows it: a doubled "&" is a single one.
static QString _SysVarCellText(const QString& text) {
  QString t = text;
  t.replace(QStringLiteral("&&"), QStringLiteral("&"));
  return t;
}

CSysVarsEditor::CSysVarsEditor(QWidget* parent) : QTableWidget(parent) {
  setColumnCount(SYSVAREDITOR_COL_COUNT);
  setHorizontalHeaderLabels({_SysVarHeaderText("Description"), _SysVarHeaderText("Value"), _SysVarHeaderText("Range"),
                             _SysVarHeaderText("Reset"), _SysVarHeaderText("Display Name"), _SysVarHeaderText("Name")});
  setObjectName(QStringLiteral("SysVarsEditor"));
  resize(760, 218);
  setContextMenuPolicy(Qt::CustomContextMenu);
  setAutoFillBackground(true);
  setFrameShape(QFrame::Box);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setTextElideMode(Qt::ElideNone);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  QHeaderView* header = horizontalHeader();
  header->setDefaultSectionSize(120);
  header->setMinimumSectionSize(32);
  verticalHeader()->setVisible(false);

  setSortingEnabled(false);
  header->setSectionsMovable(true);
  header->setStretchLastSection(false);
  header->setHighlightSections(false);
  const int lineHeight = GUI_GetLineHeight(FONT_APP);
  rowHeight = lineHeight + 7;
  verticalHeader()->setDefaultSectionSize(rowHeight);
  verticalHeader()->setMinimumSectionSize(qMin(rowHeight, verticalHeader()->minimumSectionSize()));
  header->setFixedHeight(lineHeight + 10);
  header->hideSection(SYSVAREDITOR_COL_RANGE);
  setColumnHidden(SYSVAREDITOR_COL_DISPLAY, true);
  setColumnHidden(SYSVAREDITOR_COL_NAME, false);
  setColumnHidden(SYSVAREDITOR_COL_DESCRIPTION, false);
  header->setSectionResizeMode(SYSVAREDITOR_COL_VALUE, QHeaderView::Interactive);

  dropDown = new CComboBox(this);
  dropDown->setObjectName(QStringLiteral("comboBoxDropDown"));
  dropDown->hide();

  CMD_BindActions(this);
  connect(this, &QTableWidget::cellClicked, this, &CSysVarsEditor::OnCellClicked);
  connect(this, &QTableWidget::itemChanged, this, &CSysVarsEditor::OnItemTextChanged);
  connect(this, &QTableWidget::cellActivated, this, &CSysVarsEditor::OnItemActivated);
  connect(this, &QTableWidget::currentCellChanged, this,
          [this](int row, int column, int, int) { OnCurrentItemChanged(row, column); });
  connect(dropDown, &QComboBox::textActivated, this, &CSysVarsEditor::OnComboBoxItemSelected);
}

void CSysVarsEditor::initViewItemOption(QStyleOptionViewItem* option) const {
  QTableWidget::initViewItemOption(option);
  option->textElideMode = Qt::ElideRight;
  option->decorationPosition = QStyleOptionViewItem::Right;
}

// ---- rows -------------------------------------------------------------------------

QTableWidgetItem* CSysVarsEditor::_MakeItem(const QString& text, bool editable, bool selection) const {
  QTableWidgetItem* item = new QTableWidgetItem(QStringLiteral(" ") + text);
  Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
  if (editable) flags |= Qt::ItemIsEditable;
  item->setFlags(flags);
  item->setData(Qt::UserRole, selection);
  item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  item->setSizeHint(QFontMetrics(font()).size(0, item->text() + QStringLiteral("0000")));
  return item;
}

// Selection variables with items carry the drop-down indicator.
bool CSysVarsEditor::_HasIndicator(int id) const {
  const SYSVAR_INFO* row = _SysVarRowOf(id);
  return row && SYSVAR_IsSelectionType(row) && !SYSVAR_GetEnumNames(row).isEmpty();
}

void CSysVarsEditor::SetVariables(const QList<int>& ids) {
  variables = ids;
  Rebuild();
  resizeColumnsToContents();
  horizontalHeader()->setSectionResizeMode(SYSVAREDITOR_COL_RESET, QHeaderView::ResizeToContents);
  horizontalHeader()->setSortIndicator(SYSVAREDITOR_COL_NAME, Qt::AscendingOrder);
  horizontalHeader()->setSortIndicatorShown(true);
}

void CSysVarsEditor::Rebuild() {
  rebuilding = true;
  clearContents();
  setRowCount(variables.size());
  currentValueRow = -1;
  int widest = 0;
  for (int r = 0; r < variables.size(); r++) {
    const int id = variables[r];
    const SYSVAR_INFO* info = _SysVarRowOf(id);
    if (!info) continue;
    const bool selection = SYSVAR_IsSelectionType(info);
    setItem(r, SYSVAREDITOR_COL_NAME, _MakeItem(QString::fromLatin1(info->name), false, false));
    setItem(r, SYSVAREDITOR_COL_DISPLAY, _MakeItem(QString::fromUtf8(info->label), false, false));
    QTableWidgetItem* value = _MakeItem(_SysVarCellText(SYSVAR_GetValueText(info)), !selection, selection);
    if (_HasIndicator(id)) value->setIcon(GUI_GetIcon(QString::fromLatin1(_sysvarIndicatorDark)));
    setItem(r, SYSVAREDITOR_COL_VALUE, value);
    setItem(r, SYSVAREDITOR_COL_RANGE, _MakeItem(SYSVAR_GetRangeText(info), false, false));
    QTableWidgetItem* description = _MakeItem(QString::fromUtf8(info->description), false, false);
    widest = qMax(widest, description->sizeHint().width());
    setItem(r, SYSVAREDITOR_COL_DESCRIPTION, description);

    QWidget* cell = new QWidget();
    QHBoxLayout* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QPushButton* reset = new QPushButton(cell);
    reset->setObjectName(QStringLiteral("buttonReset"));
    reset->setIcon(GUI_GetIcon(QStringLiteral("reset-11.png")));
    reset->setMaximumWidth(26);
    reset->setFocusPolicy(Qt::NoFocus);
    reset->setEnabled(SYSVAR_DiffersFromDefault(info));
    layout->addWidget(reset, 0, Qt::AlignCenter);
    connect(reset, &QPushButton::pressed, this, &CSysVarsEditor::OnResetButtonPressed);
    setCellWidget(r, SYSVAREDITOR_COL_RESET, cell);
  }
  setColumnWidth(SYSVAREDITOR_COL_DESCRIPTION, widest);
  rebuilding = false;
}

void CSysVarsEditor::SetValueCellText(int row, const QString& text) {
  QTableWidgetItem* cell = item(row, SYSVAREDITOR_COL_VALUE);
  if (cell) cell->setText(QStringLiteral(" ") + _SysVarCellText(text));
}

int CSysVarsEditor::GetVarIdOfRow(int row) const {
  const QTableWidgetItem* cell = item(row, SYSVAREDITOR_COL_NAME);
  const QString name = cell ? cell->text().trimmed() : QString();
  if (!name.isEmpty())
    for (int id = 0; id <= SYSVAR_LAST; id++)
      if (SYSVAR_Table[id].name && name == QLatin1String(SYSVAR_Table[id].name)) return id;
  return row;
}

QAbstractButton* CSysVarsEditor::GetResetButton(int row) const {
  QWidget* cell = cellWidget(row, SYSVAREDITOR_COL_RESET);
  return cell ? cell->findChild<QAbstractButton*>() : nullptr;
}

void CSysVarsEditor::SetResetEnabled(int row, bool enabled) {
  if (QAbstractButton* b = GetResetButton(row)) b->setEnabled(enabled);
}

void CSysVarsEditor::SetDropDownIndicator(int row, bool selected) {
  QTableWidgetItem* cell = item(row, SYSVAREDITOR_COL_VALUE);
  if (!cell || !_HasIndicator(GetVarIdOfRow(row))) return;
  indicatorUpdating = true;
  const QColor background = selected ? GUI_GetColor(COLOR_SELECTION_HIGHLIGHT) : GUI_GetBaseColor();
  cell->setIcon(GUI_GetIcon(QString::fromLatin1(background.lightness() > 100 ? _sysvarIndicatorDark : _sysvarIndicatorLight)));
  indicatorUpdating = false;
}

// ---- editing ----------------------------------------------------------------------

void CSysVarsEditor::OnItemTextChanged(QTableWidgetItem* cell) {
  if (!cell || cell->column() != SYSVAREDITOR_COL_VALUE || rebuilding || indicatorUpdating) return;
  const int row = cell->row();
  const int id = GetVarIdOfRow(row);
  const SYSVAR_INFO* info = _SysVarRowOf(id);
  if (!info) return;
  QString text = STR_UnquoteString(cell->text().trimmed());
  const bool ok = SYSVAR_SetValueText(info, text.toUtf8().constData(), false) == SYSVAR_OK;
  if (ok) {
    text = SYSVAR_GetValueText(info);
    rebuilding = true;
    SetValueCellText(row, text);
    rebuilding = false;
  }
  const QString name = QString::fromLatin1(info->name);
  if (id < SYSVAR_FIRST_PERSISTED)
    CMD_Execute(CMD_EDIT_SYSVAR, {name, text});
  else
    CMD_Execute(CMD_EDIT_PREFERENCE, {name, text, QStringLiteral("1")});
  SetResetEnabled(row, !ok || SYSVAR_DiffersFromDefault(info));
}

void CSysVarsEditor::ResetRow(int row) {
  const int id = GetVarIdOfRow(row);
  const SYSVAR_INFO* info = _SysVarRowOf(id);
  if (!info) return;
  if (SYSVAR_IsStringType(info)) {
    APPVAR_SetText(id, QString::fromUtf8(APPVAR_Rows[id].defaultText));
  } else {
    SYSVAR_SetValueRaw(info, SYSVAR_GetDefault(info), false);
    SYSVAR_MarkExplicitlySet(id, 1);
  }
  QTableWidgetItem* cell = item(row, SYSVAREDITOR_COL_VALUE);
  if (!cell) return;
  const QString before = cell->text();
  SetValueCellText(row, SYSVAR_GetValueText(info));
  // A cell that already showed the default text reports no change; the
  // command still has to run.
  if (cell->text() == before) OnItemTextChanged(cell);
}

// ---- drop-down list ---------------------------------------------------------------

void CSysVarsEditor::ShowDropDown(const QRect& cellRect, int id) {
  const SYSVAR_INFO* info = _SysVarRowOf(id);
  dropDown->clear();
  dropDown->setFixedHeight(rowHeight);
  if (!info) return;
  const QStringList names = SYSVAR_GetEnumNames(info);
  const QString current = SYSVAR_GetValueText(info);
  const QFontMetrics metrics(GUI_GetFont(FONT_ITEM_NAME));
  int widest = 0;
  for (const QString& n : names) {
    dropDown->addItem(n);
    if (n == current) dropDown->setCurrentIndex(dropDown->count() - 1);
    widest = qMax(widest, metrics.horizontalAdvance(n) + 10);
  }
  dropDown->setFixedWidth(qMax(cellRect.width(), widest));
  dropDown->move(cellRect.left(), cellRect.bottom() + 6);
  dropDown->showPopup();
}

void CSysVarsEditor::OnComboBoxItemSelected(QString text) {
  const QString t = STR_UnquoteString(text.trimmed());
  if (!t.isEmpty() && currentValueRow >= 0) SetValueCellText(currentValueRow, t);
  dropDownOpened = false;
}

void CSysVarsEditor::OnDropDownMenuRequested(QRect rect, int id) { ShowDropDown(rect, id); }

// ---- mouse and keyboard -----------------------------------------------------------

void CSysVarsEditor::OnCellClicked(int row, int column) {
  if (row != currentValueRow) dropDownOpened = false;
  if (column != SYSVAREDITOR_COL_VALUE || dropDownOpened) {
    dropDownOpened = false;
    return;
  }
  const int id = GetVarIdOfRow(row);
  const SYSVAR_INFO* info = _SysVarRowOf(id);
  if (!info || !SYSVAR_IsSelectionType(info)) return;
  currentValueRow = row;
  dropDownOpened = true;
  ShowDropDown(visualItemRect(item(row, column)), id);
}

void CSysVarsEditor::OnItemActivated(int row, int column) {
  if (column == SYSVAREDITOR_COL_VALUE) {
    const int id = GetVarIdOfRow(row);
    const SYSVAR_INFO* info = _SysVarRowOf(id);
    if (!info) return;
    if (SYSVAR_IsSelectionType(info)) {
      currentValueRow = row;
      ShowDropDown(visualItemRect(item(row, column)), id);
    } else if (QTableWidgetItem* cell = item(row, column)) {
      editItem(cell);
    }
  } else if (column == SYSVAREDITOR_COL_RESET) {
    if (QAbstractButton* b = GetResetButton(row)) b->click();
  }
}

void CSysVarsEditor::OnCurrentItemChanged(int row, int column) {
  const int previous = currentValueRow;
  if (previous >= 0 && (row != previous || column != SYSVAREDITOR_COL_VALUE)) {
    const SYSVAR_INFO* info = _SysVarRowOf(GetVarIdOfRow(previous));
    if (info && SYSVAR_IsSelectionType(info)) SetDropDownIndicator(previous, false);
  }
  if (column == SYSVAREDITOR_COL_VALUE && row >= 0) {
    currentValueRow = row;
    dropDownOpened = false;
    const SYSVAR_INFO* info = _SysVarRowOf(GetVarIdOfRow(row));
    if (info && SYSVAR_IsSelectionType(info)) SetDropDownIndicator(row, true);
  } else {
    currentValueRow = -1;
  }
}

void CSysVarsEditor::OnResetButtonPressed() {
  QWidget* button = qobject_cast<QWidget*>(sender());
  if (!button) return;
  for (int r = 0; r < rowCount(); r++)
    if (cellWidget(r, SYSVAREDITOR_COL_RESET) == button->parentWidget()) {
      ResetRow(r);
      return;
    }
}

void CSysVarsEditor::OnActionResetTriggered(int row) { ResetRow(row); }
