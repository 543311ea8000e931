// quickfind.cpp: the quick find popup: its form (quickfind.ui), modes,
// option buttons, keys, placement and settings; its candidates, search
// expression, filter and order, current match and live selection; its
// views, accepting and cancelling.
#include "ui/windows/search/quickfind.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPainter>
#include <QScrollBar>
#include <QSizeGrip>
#include <QStringListModel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cmath>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "core/corehost.h"
#include "foundation/app/cfg.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/numformat.h"
#include "foundation/text/cutil.h"
#include "proginfo/proginfo.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/smallwidgets.h"
#include "ui/widgets/style.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/search/findreplacedialog.h"
#include "ui_quickfind.h"

// The completion model and the item delegate read these statics instead of asking the widget, so
// the widget must set them before it resets a model or lets a view repaint. They also outlive a
// popup: a new one starts with the mode the last one left until its constructor calls SetMode.
int CQuickFindWidget::mode = QFM_FUNCTION;
CQuickFindWidget* CQuickFindWidget::instance = nullptr;
QRegExp CQuickFindWidget::searchExpression;
QList<int> CQuickFindWidget::matchStartOffsets;
QPoint CQuickFindWidget::currentMatchCopy(-1, -1);
QSize CQuickFindWidget::rowSize(-1, -1);

namespace {

// Commands the popup runs or whose shortcuts it reads.

const CFG_GROUP_PATH& _QuickGroup() {
  static const CFG_GROUP_PATH g{QStringLiteral("AppData"), QStringLiteral("QuickFind")};
  return g;
}

// A stored option read back as a boolean: the store gives "true" as text
// after a restart.
bool _QuickBool(const QString& key) {
  // A missing key reads as false, whose text is neither "true" nor a number, so the result is
  // false. Numbers count by value: "1" gives true and "0" false, while a text such as "yes" fails
  // the conversion and gives false.
  const QString text = CFG_GetValue(_QuickGroup(), key, false).toString().trimmed().toLower();
  if (text == QLatin1String("true")) return true;
  bool ok = false;
  const int n = text.toInt(&ok);
  return ok && n != 0;
}

// The bounds are inclusive. A missing key reads as the fallback and passes through the same check,
// so a first start gives no warning; the warning needs a stored value that is no number or lies
// outside low to high.
int _QuickInt(const QString& key, int fallback, int low, int high) {
  bool ok = false;
  const int v = CFG_GetValue(_QuickGroup(), key, fallback).toString().toInt(&ok);
  if (ok && v >= low && v <= high) return v;
  if (CFG_Contains(_QuickGroup(), key))
    LOG_GuiWarning(QStringLiteral("Quick find: setting \"%1\" is out of range; the default is used").arg(key));
  return fallback;
}

// The point of a rectangle by anchor, in integer arithmetic (right and
// bottom are the last pixel).
QPoint _QuickAnchorPoint(const QRect& r, int anchor) {
  // Anchors run clockwise from the top left corner, 0 to 3, and 4 is the centre. For a rectangle
  // at (0, 0) of 100 by 50 pixels, anchor 2 is (99, 49) and anchor 4 is (49, 24).
  switch (anchor) {
    case 0: return r.topLeft();
    case 1: return QPoint(r.right(), r.top());
    case 2: return r.bottomRight();
    case 3: return QPoint(r.left(), r.bottom());
    case 4: return QPoint((r.left() + r.right()) / 2, (r.top() + r.bottom()) / 2);
    default: return QPoint(0, 0);
  }
}

// Two hex digits are asked for per address byte, so an address size of 8 gives 16. Without core
// information, or with a size outside 1 to 8, 4 bytes are assumed, which gives 8 digits.
QString _AddrText(U64 addr) {
  const CORE_STATIC_INFO* info = COREHOST_GetStaticInfo();
  const int bytes = info && info->AddrSize >= 1 && info->AddrSize <= 8 ? static_cast<int>(info->AddrSize) : 4;
  return STR_FormatHexGrouped(addr, 2 * bytes, true, false, false);
}

void _RunCommand(int id, const QString& argument) { CMD_Execute(id, {argument}); }

}  // namespace

// ---- the candidate model ---------------------------------------------------------------------

CQuickFindCandidateModel::CQuickFindCandidateModel(CQuickFindWidget* owner) : QAbstractListModel(owner), owner(owner) {}

CQuickFindCandidateModel::~CQuickFindCandidateModel() = default;

// The list is flat: a valid parent is itself a row and has no children, hence 0. Count and texts
// are read from the owner at each call, so the model holds no copy that could differ from the
// owner's lists.
int CQuickFindCandidateModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : owner->CandidateCount();
}

QVariant CQuickFindCandidateModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return QVariant();
  return owner->CandidateText(index.row());
}

// The owner has already changed its lists when it calls this. The reset makes the proxy and the
// views drop their old indexes, which might point past the end of a shorter list, and read the
// rows again.
void CQuickFindCandidateModel::Reset() {
  beginResetModel();
  endResetModel();
}

// ---- the completion model --------------------------------------------------------------------

CCompletionModel::~CCompletionModel() = default;

// Two starts are found for a text: where it matches at all, and where it matches with the typed
// case. Searching "main" without regard to case in "Main_main" gives 0 and 5. With a case
// sensitive search both are the same, and without a match both are -1.
void CCompletionModel::MatchStarts(const QString& text, int* at, int* exactAt) const {
  const QRegExp& e = CQuickFindWidget::searchExpression;
  *at = e.indexIn(text);
  *exactAt = *at;
  if (*at < 0 || e.caseSensitivity() != Qt::CaseInsensitive) return;
  // This runs for row after row, so the case sensitive twin of the expression is kept and built
  // again only when the pattern, syntax or minimal setting has changed. The two cannot be compared
  // as a whole, since their case settings differ on purpose.
  if (exactExpression.pattern() != e.pattern() || exactExpression.patternSyntax() != e.patternSyntax() ||
      exactExpression.isMinimal() != e.isMinimal() || exactExpression.caseSensitivity() != Qt::CaseSensitive) {
    exactExpression = e;
    exactExpression.setCaseSensitivity(Qt::CaseSensitive);
  }
  *exactAt = exactExpression.indexIn(text);
}

// Besides deciding on the row, the filter notes where it matched, so that lessThan need not run
// the expression again for each comparison of the sort.
bool CCompletionModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
  const QRegExp& e = CQuickFindWidget::searchExpression;
  // With nothing typed, the symbol and file modes list all their candidates, while text mode lists
  // none.
  if (e.pattern().isEmpty()) return CQuickFindWidget::mode != QFM_TEXT;
  // Text mode's candidates are the matches themselves.
  if (CQuickFindWidget::mode == QFM_TEXT && qobject_cast<CQuickFindCandidateModel*>(sourceModel())) return true;
  const QString text = sourceModel()->index(sourceRow, 0, sourceParent).data(Qt::DisplayRole).toString();
  int at = -1, exactAt = -1;
  MatchStarts(text, &at, &exactAt);
  const int rows = sourceModel()->rowCount(sourceParent);
  // A different row count means other candidates, so the old starts are thrown away; -1 marks a
  // row not yet noted or not matching.
  if (starts.size() != rows) {
    starts.fill(-1, rows);
    exactStarts.fill(-1, rows);
  }
  if (sourceRow >= 0 && sourceRow < rows) {
    starts[sourceRow] = at;
    // A row that matches only in another case gets INT_MAX, which puts it behind the rows that
    // match exactly as typed.
    exactStarts[sourceRow] = exactAt < 0 ? INT_MAX : exactAt;
  }
  // The noted starts hold for this pattern alone. lessThan compares it with the current one and
  // matches the text itself when they differ, for instance after the line edit was emptied.
  startsPattern = e.pattern();
  return at >= 0;
}

// Both indexes are source rows. Outside text mode, rows with an exact case match come first,
// ordered by where it starts, then the others by their start in any case. For "main" without
// regard to case, the order is "main" (exact start 0), "do_main" (exact start 3), "Main" (no exact
// start).
bool CCompletionModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  if (CQuickFindWidget::mode == QFM_TEXT) return left.row() < right.row();
  const QRegExp& e = CQuickFindWidget::searchExpression;
  // The starts the filter noted; a row it did not see is matched here.
  auto noted = [&](const QModelIndex& index, int* at, int* exactAt) {
    const int row = index.row();
    if (startsPattern == e.pattern() && row >= 0 && row < starts.size() && starts[row] >= 0) {
      *at = starts[row];
      *exactAt = exactStarts[row];
      return;
    }
    MatchStarts(index.data(Qt::DisplayRole).toString(), at, exactAt);
    if (*exactAt < 0) *exactAt = INT_MAX;
  };
  int a = -1, exactA = -1, b = -1, exactB = -1;
  noted(left, &a, &exactA);
  noted(right, &b, &exactB);
  if (e.caseSensitivity() == Qt::CaseInsensitive && exactA != exactB) return exactA < exactB;
  return a < b;
}

// ---- the item delegate -------------------------------------------------------------------

CQuickFindWidgetItemDelegate::~CQuickFindWidgetItemDelegate() = default;

void CQuickFindWidgetItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
  QItemDelegate::paint(painter, option, index);
}

// One size serves all rows, measured beforehand by UpdateRowSize, so the views need not measure
// each text. The width must therefore be set again whenever the candidates or the font change.
QSize CQuickFindWidgetItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  return CQuickFindWidget::rowSize;
}

// The text is first drawn as usual, then the matched part is filled and drawn a second time in its
// own colours. Position and width of that part come from the metrics of the painter's font, so the
// mark lies over the same letters.
void CQuickFindWidgetItemDelegate::drawDisplay(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                                               const QString& text) const {
  QItemDelegate::drawDisplay(painter, option, rect, text);
  auto* view = qobject_cast<QAbstractItemView*>(parent());
  if (!view) return;
  // This function is given no index, so the current row is recognised by its rectangle. It relies
  // on the delegate's parent being the view it draws for, as the constructor of the widget
  // arranges.
  const bool current = view->visualRect(view->currentIndex()).intersects(rect);
  int start = 0;
  if (matchList) {
    // The current row of the match list keeps the plain selection look, so that a second colour
    // does not cover the highlight.
    if (current) return;
    const QModelIndex index = view->indexAt(rect.center());
    const auto* proxy = qobject_cast<const QSortFilterProxyModel*>(view->model());
    const int row = proxy ? proxy->mapToSource(index).row() : index.row();
    // A line with several matches has one row for each. The row's start offset decides which of
    // them is marked: for "foo" in "foo = foo", the second row searches from 1 and so marks the
    // one at 6.
    start = CQuickFindWidget::matchStartOffsets.value(row, 0);
  } else if (current) {
    // In the context view, the current row is the line of the current match. The column includes
    // the indent, as the rows of that view do, and -1 for no match becomes 0.
    start = qMax(0, CQuickFindWidget::currentMatchCopy.x());
  }
  // indexIn keeps its result in the expression. Working on a copy prevents a repaint from changing
  // the matched length that PublishCurrentMatch reads from the shared expression.
  QRegExp e = CQuickFindWidget::searchExpression;
  if (e.pattern().isEmpty()) return;
  const int at = e.indexIn(text, start);
  // An expression such as "x*" can match nothing at all; a match of length 0 leaves no letters to
  // mark.
  if (at < 0 || e.matchedLength() <= 0) return;
  const QFontMetrics metrics(painter->font());
  const QString matched = text.mid(at, e.matchedLength());
  const QRect mark(rect.left() + metrics.horizontalAdvance(text.left(at)) + 3, rect.top(),
                   metrics.horizontalAdvance(matched), rect.height());
  const bool selected = !matchList && current;
  painter->fillRect(mark, selected ? GUI_GetColor(COLOR_SELECTION_HIGHLIGHT) : GUI_GetBaseColor());
  painter->setPen(selected ? GUI_GetColor(COLOR_SELECTION_HIGHLIGHT_TEXT) : GUI_GetColor(COLOR_MATCH_HIGHLIGHT));
  painter->drawText(mark, matched, QTextOption());
}

// ---- construction and form ---------------------------------------------------------------

CQuickFindWidget::CQuickFindWidget(QWidget* parent, int newMode) : CDockablePopup(parent) {
  // The shared expression may still hold the search of an earlier popup. It is emptied before the
  // models are made, since they filter by it.
  searchExpression = QRegExp(QString(), Qt::CaseSensitive);
  instance = this;
  BuildForm();
  candidateModel = new CQuickFindCandidateModel(this);
  completionModel = new CCompletionModel(this);
  // Rows travel from the widget's lists through the candidate model to the proxy, which filters
  // and sorts them for the match list. View rows and candidate rows can therefore differ, and
  // GetMatchPos maps between them.
  completionModel->setSourceModel(candidateModel);
  listView->setModel(completionModel);
  listWidgetContext->setItemDelegate(new CQuickFindWidgetItemDelegate(listWidgetContext, false));
  listView->setItemDelegate(new CQuickFindWidgetItemDelegate(listView, true));
  for (QWidget* view : {static_cast<QWidget*>(listView), static_cast<QWidget*>(listWidgetContext)}) {
    QPalette p = view->palette();
    // The line edit has the focus while the user types, so the lists are mostly drawn as
    // unfocused. Giving the three colour groups the same highlight keeps the current row looking
    // the same wherever the focus is.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
      if (view == listView) {
        p.setColor(g, QPalette::Highlight, GUI_GetColor(COLOR_SELECTION_HIGHLIGHT));
        p.setColor(g, QPalette::HighlightedText, GUI_GetColor(COLOR_SELECTION_HIGHLIGHT_TEXT));
      } else {
        p.setColor(g, QPalette::Highlight, view->palette().color(QPalette::Inactive, QPalette::Highlight));
        p.setColor(g, QPalette::HighlightedText, view->palette().color(QPalette::Inactive, QPalette::HighlightedText));
      }
    }
    view->setPalette(p);
  }
  // Focus given to the popup goes to the line edit, so the setFocus call in OnShow lets the user
  // type at once.
  setFocusProxy(lineEdit);
  // close() then also ends the popup's life, but by a deferred delete. Methods that go on after
  // closing, such as Cancel, may still use the object until control is back in the event loop.
  setAttribute(Qt::WA_DeleteOnClose);
  labelTitle->setMinimumWidth(labelTitle->fontMetrics().horizontalAdvance(QStringLiteral(" Find Global Data ")));
  UpdateTitle();
  UpdateRowSize();
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // The 9 rows are the match line with four lines above and below it, as UpdateContextView fills
  // them. UpdateRowSize must have run before, because the row height is -1 until then.
  listWidgetContext->setMinimumHeight(9 * qMax(1, rowSize.height()) + bar);
  listView->setMinimumHeight(5 * qMax(1, rowSize.height()) + bar);
  listView->setTextElideMode(Qt::ElideNone);
  listView->maxVisibleRows = 10;
  buttonShowMatches->setShortcut(QKeySequence(QStringLiteral("Ctrl+1")));
  buttonShowCurrentMatch->setShortcut(QKeySequence(QStringLiteral("Ctrl+2")));
  gripRight = new QSizeGrip(this);
  gripLeft = new QSizeGrip(this);
  gripRight->resize(gripRight->sizeHint());
  gripLeft->resize(gripLeft->sizeHint());

  connect(listView, &QAbstractItemView::activated, this, &CQuickFindWidget::OnMatchListItemActivated);
  connect(listWidgetContext, &QAbstractItemView::activated, this, &CQuickFindWidget::OnMatchListItemActivated);
  connect(lineEdit, &QLineEdit::returnPressed, this, &CQuickFindWidget::OnLineEditReturnPressed);
  connect(lineEdit, &QLineEdit::textChanged, this, &CQuickFindWidget::OnLineEditTextChanged);
  connect(buttonFindFunc, &QToolButton::pressed, this, &CQuickFindWidget::OnButtonFindFuncPressed);
  connect(buttonFindGlobalData, &QToolButton::pressed, this, &CQuickFindWidget::OnButtonFindGlobalDataPressed);
  connect(buttonFindSrcFile, &QToolButton::pressed, this, &CQuickFindWidget::OnButtonFindSrcFilePressed);
  connect(buttonFindText, &QToolButton::pressed, this, &CQuickFindWidget::OnButtonFindTextPressed);
  connect(buttonFindNext, &QToolButton::pressed, this, &CQuickFindWidget::OnButtonFindNextPressed);
  connect(buttonFindPrev, &QToolButton::pressed, this, &CQuickFindWidget::OnButtonFindPrevPressed);
  connect(buttonShowMatches, &QToolButton::toggled, this, &CQuickFindWidget::OnButtonMatchListToggled);
  connect(buttonShowCurrentMatch, &QToolButton::toggled, this, &CQuickFindWidget::OnButtonCurrentMatchToggled);
  connect(buttonMatchCase, &QToolButton::toggled, this, &CQuickFindWidget::OnSearchSettingChanged);
  connect(buttonMatchWord, &QToolButton::toggled, this, &CQuickFindWidget::OnButtonMatchWordPressed);
  connect(buttonUseWildcards, &QToolButton::toggled, this, &CQuickFindWidget::OnButtonUseWildcardsPressed);
  connect(buttonUseRegexp, &QToolButton::toggled, this, &CQuickFindWidget::OnButtonUseRegexpPressed);
  connect(buttonSearchInlineAsm, &QToolButton::toggled, this, &CQuickFindWidget::OnButtonSearchInlineAsmToggled);
  connect(completionModel, &QAbstractItemModel::layoutChanged, this, &CQuickFindWidget::OnDataLayoutChanged);
  // The selection model is created by setModel, so these connections must come after it. Both
  // signals lead to the same slot, which may run twice for one move; it works out its values anew
  // each time, so the second run gives the same result.
  connect(listView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &CQuickFindWidget::OnMatchListSelectionChanged);
  connect(listView->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &CQuickFindWidget::OnMatchListSelectionChanged);
  // This is the live selection: each published match is at once shown in the source window, and a
  // length of 0 only places the position without selecting text.
  connect(this, &CQuickFindWidget::MatchSelected, this, [](U32 fileNo, QPoint position, int length) {
    CSourceWindow::Instance()->SelectTextIn(fileNo, position, length);
  });
  installEventFilter(this);
  lineEdit->installEventFilter(this);

  // The settings must be read before SetMode, which begins by writing the options of the mode
  // still in force. If the last popup ended in text mode, that write would otherwise replace the
  // stored options with the bare defaults of the form.
  ReadSettings();
  SetMode(newMode);
  // The stored height is 0 until one has been saved, so the minimum size hint is what gives the
  // first popup a usable size.
  resize(storedSize.expandedTo(minimumSizeHint()));
  // From here on eventFilter handles events. Before this point it lets them pass, as the buttons,
  // views and settings it works with may not be ready.
  constructed = true;
}

CQuickFindWidget::~CQuickFindWidget() {
  // A newer popup may already have taken the place (a second Find command
  // from the console or the socket): only this popup's own entry goes.
  if (instance == this) instance = nullptr;
  // The anchor and its offset were taken by StoreAnchor when the popup was hidden. Only the size
  // and the option buttons are read here.
  WriteSettings(true);
}

void CQuickFindWidget::BuildForm() {
  // The form object is only a set of pointers and goes away at the end of this function. The
  // widgets themselves belong to the popup as their parent, so the copied pointers stay valid as
  // long as it lives.
  Ui::QuickFindWidget f;
  f.setupUi(this);
  frameDialog = f.frameDialog;
  frameTitleBar = f.frameTitleBar;
  labelTitle = f.labelTitle;
  frameModelButtons = f.frameModelButtons;
  buttonFindText = f.buttonFindText;
  buttonFindFunc = f.buttonFindFunc;
  buttonFindGlobalData = f.buttonFindGlobalData;
  buttonFindSrcFile = f.buttonFindSrcFile;
  frameArrowButtons = f.frameArrowButtons;
  buttonFindPrev = f.buttonFindPrev;
  buttonFindNext = f.buttonFindNext;
  frameLineEdit = f.frameLineEdit;
  lineEdit = f.lineEdit;
  labelMatchInfo = f.labelMatchInfo;
  frameOptions = f.frameOptions;
  labelMatches = f.labelMatches;
  frameOptionButtons = f.frameOptionButtons;
  buttonMatchCase = f.buttonMatchCase;
  buttonMatchWord = f.buttonMatchWord;
  buttonUseWildcards = f.buttonUseWildcards;
  buttonUseRegexp = f.buttonUseRegexp;
  buttonSearchInlineAsm = f.buttonSearchInlineAsm;
  frameViewButtons = f.frameViewButtons;
  buttonShowMatches = f.buttonShowMatches;
  buttonShowCurrentMatch = f.buttonShowCurrentMatch;
  frameMatchList = f.frameMatchList;
  listView = f.listView;
  frameCurrentMatch = f.frameCurrentMatch;
  labelCurrentMatch = f.labelCurrentMatch;
  listWidgetContext = f.listWidgetContext;
  // What the designer file leaves to the program: the icons (drawn by the
  // program's icon set where the resources lack a picture) and the line
  // edit's frameless look.
  const struct {
    QToolButton* button;
    const char* icon;
  } icons[] = {{buttonFindText, "document-search-text.png"},
               {buttonFindFunc, "document-search-func.png"},
               {buttonFindGlobalData, "document-search-symbol.png"},
               {buttonFindSrcFile, "document-search-file.png"},
               {buttonFindPrev, "arrow-left.png"},
               {buttonFindNext, "arrow-right.png"},
               {buttonMatchCase, "match-case.png"},
               {buttonMatchWord, "match-word.png"},
               {buttonUseWildcards, "match-wildcards.png"},
               {buttonUseRegexp, "match-regexp.png"},
               {buttonSearchInlineAsm, "match-inline-disassembly.png"},
               {buttonShowMatches, "rows.png"},
               {buttonShowCurrentMatch, "edit-rule.png"}};
  for (const auto& i : icons) i.button->setIcon(GUI_GetIcon(QString::fromLatin1(i.icon)));
  GUI_SetFrameless(lineEdit);
}

// ---- modes, options and views --------------------------------------------------------------

void CQuickFindWidget::SetMode(int newMode) {
  // The options must be saved before the mode changes, because WriteSettings stores them only
  // while the mode is still text. The lines below then set the same buttons to fixed values for
  // the other modes.
  WriteSettings(false);
  mode = newMode >= QFM_FUNCTION && newMode <= QFM_TEXT ? newMode : QFM_FUNCTION;
  listView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  SetViewFont(GUI_GetFont(mode == QFM_TEXT ? FONT_SRC_CODE : FONT_APP));
  if (mode != QFM_TEXT) {
    static const char* const names[] = {"Functions", "Global Data", "Source Files"};
    windowName = QString::fromLatin1(names[mode]);
    buttonShowMatches->setChecked(true);
    for (QToolButton* b : {buttonShowCurrentMatch, buttonUseRegexp, buttonMatchCase, buttonMatchWord})
      b->setChecked(false);
    frameViewButtons->hide();
    frameOptions->hide();
    // The offsets belong to text matches. Left in place, they would make GetMatchPos and the
    // delegate begin their search in the middle of a symbol or file name.
    matchStartOffsets.clear();
  } else {
    windowName.clear();
    frameViewButtons->show();
    frameOptions->show();
  }
  // The options come before the candidates, since the inline assembly button decides which
  // document lines UpdateCandidates loads.
  ReadSettings(false);
  UpdateCandidates();
  UpdateMatchInfo();
  PublishCurrentMatch();
  UpdateContextView();
  UpdateTitle();
  frameCurrentMatch->setVisible(buttonShowCurrentMatch->isChecked());
  OnDisplayModeChanged();
  frameMatchList->setVisible(buttonShowMatches->isChecked());
  OnDisplayModeChanged();
}

void CQuickFindWidget::UpdateTitle() {
  static const char* const titles[] = {"Function", "Global Data", "Source File", "Text"};
  labelTitle->setText(QStringLiteral("Find ") + QString::fromLatin1(titles[qBound(0, mode, 3)]));
}

void CQuickFindWidget::SetViewFont(const QFont& font) {
  listView->setFont(font);
  listView->viewport()->setFont(font);
  listWidgetContext->setFont(font);
  listWidgetContext->viewport()->setFont(font);
}

void CQuickFindWidget::ModeButton(int buttonMode) {
  if (mode != buttonMode) {
    // Emptying the line first lets a visible popup rebuild the shared expression as empty, so the
    // new mode does not start with the text typed for the old one.
    lineEdit->clear();
    SetMode(buttonMode);
    return;
  }
  // Clicking the button of the mode already active does nothing. Pressing its shortcut again moves
  // on to the larger tool: the window listing these items, or the search in files with the text
  // typed so far.
  if (!shortcutRepeat) return;
  if (buttonMode != QFM_TEXT) {
    CMD_Execute(CMD_WINDOW_SHOW, {windowName, QStringLiteral("1")});
    Cancel();
  } else {
    // The text is taken before Cancel closes the popup and handed to the command afterwards.
    const QString text = lineEdit->text();
    Cancel();
    CMD_Execute(CMD_FIND_TEXT_IN_FILES, {text});
  }
}

void CQuickFindWidget::OnButtonFindFuncPressed() { ModeButton(QFM_FUNCTION); }
void CQuickFindWidget::OnButtonFindGlobalDataPressed() { ModeButton(QFM_GLOBAL_DATA); }
void CQuickFindWidget::OnButtonFindSrcFilePressed() { ModeButton(QFM_SOURCE_FILE); }
void CQuickFindWidget::OnButtonFindTextPressed() { ModeButton(QFM_TEXT); }

// Of whole word, wildcards and regular expression at most one stays on; switching one off leaves
// the others alone, so all three can be off, which means plain text. The others are changed with
// their signals blocked, so one click runs one search and not a nested one for each button.
void CQuickFindWidget::Exclusive(QToolButton* changed) {
  if (changed->isChecked())
    for (QToolButton* b : {buttonMatchWord, buttonUseWildcards, buttonUseRegexp})
      if (b != changed) {
        const QSignalBlocker block(b);
        b->setChecked(false);
      }
  UpdateSearch();
}

void CQuickFindWidget::OnButtonMatchWordPressed() { Exclusive(buttonMatchWord); }
void CQuickFindWidget::OnButtonUseWildcardsPressed() { Exclusive(buttonUseWildcards); }
void CQuickFindWidget::OnButtonUseRegexpPressed() { Exclusive(buttonUseRegexp); }
void CQuickFindWidget::OnSearchSettingChanged() { UpdateSearch(); }
void CQuickFindWidget::OnButtonSearchInlineAsmToggled() { UpdateSearch(); }

void CQuickFindWidget::OnButtonMatchListToggled() {
  frameMatchList->setVisible(buttonShowMatches->isChecked());
  OnDisplayModeChanged();
}

void CQuickFindWidget::OnButtonCurrentMatchToggled() {
  frameCurrentMatch->setVisible(buttonShowCurrentMatch->isChecked());
  OnDisplayModeChanged();
}

// Three layouts are possible. With the match list shown the height is free; with only the current
// match shown the popup shrinks once and can then be enlarged; with neither it is held at its
// minimum height.
void CQuickFindWidget::OnDisplayModeChanged() {
  auto shrink = [this] {
    frameDialog->updateGeometry();
    // The layout learns of hidden or shown frames through posted events. Handling them now gives
    // the popup its new minimum height, to which the resize to 0 is then raised. User input is
    // left out so that a key or click cannot enter this code halfway.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 100);
    resize(width(), 0);
  };
  if (buttonShowMatches->isChecked()) {
    labelMatches->setText(QStringLiteral("Matches"));
    labelCurrentMatch->show();
    setMaximumHeight(QWIDGETSIZE_MAX);
  } else if (buttonShowCurrentMatch->isChecked()) {
    labelMatches->setText(QStringLiteral("Current Match"));
    labelCurrentMatch->hide();
    shrink();
    setMaximumHeight(QWIDGETSIZE_MAX);
  } else {
    labelMatches->clear();
    shrink();
    // The limit is set after shrinking, when the size hint reflects the hidden frames. The other
    // two branches lift it again.
    setMaximumHeight(minimumSizeHint().height());
  }
}

// ---- keys and dragging -----------------------------------------------------------------------

bool CQuickFindWidget::OnLineEditKeyPressed(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Escape) {
    Cancel();
    return true;
  }
  // Home and End alone move the caret in the typed text; only together with Ctrl do they go to the
  // match list.
  const bool homeEnd = key == Qt::Key_Home || key == Qt::Key_End;
  if ((homeEnd && (event->modifiers() & Qt::ControlModifier)) || key == Qt::Key_Up || key == Qt::Key_Down ||
      key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
    // The list moves its current row as if it had the focus, while the caret stays in the line
    // edit. Returning true keeps the line edit from handling the same key too.
    QKeyEvent copy(event->type(), key, event->modifiers(), event->text());
    QCoreApplication::sendEvent(listView, &copy);
    return true;
  }
  return false;
}

bool CQuickFindWidget::OnKeyPressed(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    Cancel();
    return true;
  }
  // Going up from the first match leads back to the line edit, so the arrow keys connect the two.
  if (event->key() == Qt::Key_Up && listView->currentIndex().row() == 0) {
    lineEdit->setFocus();
    return true;
  }
  const QKeySequence pressed(event->keyCombination());
  struct KEY_ACTION {
    QKeySequence sequence;
    void (CQuickFindWidget::*slot)();
  };
  // The table is built at each key press, so a shortcut changed in the meantime is honoured at
  // once.
  const KEY_ACTION actions[] = {
      {QKeySequence(QStringLiteral("F3")), &CQuickFindWidget::OnButtonFindNextPressed},
      {QKeySequence(QStringLiteral("Shift+F3")), &CQuickFindWidget::OnButtonFindPrevPressed},
      {QKeySequence(CMD_GetShortcut(CMD_FIND_TEXT)), &CQuickFindWidget::OnButtonFindTextPressed},
      {QKeySequence(CMD_GetShortcut(CMD_FIND_FUNCTION)), &CQuickFindWidget::OnButtonFindFuncPressed},
      {QKeySequence(CMD_GetShortcut(CMD_FIND_SOURCE_FILE)), &CQuickFindWidget::OnButtonFindSrcFilePressed},
      {QKeySequence(CMD_GetShortcut(CMD_FIND_GLOBAL_DATA)), &CQuickFindWidget::OnButtonFindGlobalDataPressed},
  };
  for (const KEY_ACTION& a : actions) {
    // A command without a shortcut gives an empty sequence, which is skipped.
    if (a.sequence.isEmpty() || a.sequence != pressed) continue;
    // The flag tells ModeButton that the call comes from the keyboard and not from a mouse press.
    // The slot may close the popup; the flag can still be cleared afterwards because the deletion
    // is deferred.
    shortcutRepeat = true;
    (this->*a.slot)();
    shortcutRepeat = false;
    return true;
  }
  return false;
}

void CQuickFindWidget::OnMouseButtonPressed(QMouseEvent* event) {
  // The area for dragging is the title bar widened by 10 pixels on each side.
  if (!frameTitleBar->geometry().adjusted(-10, -10, 10, 10).contains(event->position().toPoint())) return;
  dragging = true;
  dragMouse = event->globalPosition().toPoint();
  dragStart = pos();
}

void CQuickFindWidget::OnMouseMoved(QMouseEvent* event) {
  // The position is worked out from the start of the drag and not from the last move, so rounding
  // or skipped events do not add up. With the popup at (100, 100), pressed at (300, 200) and moved
  // to (310, 195), it goes to (110, 95).
  if (dragging) MoveTo(dragStart + event->globalPosition().toPoint() - dragMouse);
}

// ---- placement and settings --------------------------------------------------------------

void CQuickFindWidget::OnShow() {
  // OnLineEditTextChanged ignores text set while the popup is hidden, so the search for it is made
  // up here.
  if (isVisible()) UpdateSearch();
  lineEdit->selectAll();
  setFocus();
  if (QWidget* owner = GetOwner()) MoveTo(owner->mapToGlobal(GetAnchoredPos()));
}

// The result is in the owner's coordinates, and OnShow maps it to the screen. The popup's own
// anchor point is laid on that of the owner, shifted by a fraction of the owner's size. For an
// owner 1000 wide, a popup 200 wide, anchor 1 and no offset, x is 999 - 199 = 800, so the right
// edges meet.
QPoint CQuickFindWidget::GetAnchoredPos() const {
  const QWidget* owner = GetOwner();
  if (!owner) return QPoint(0, 0);
  const QRect r(QPoint(0, 0), owner->size());
  const QPoint base = _QuickAnchorPoint(r, anchor);
  const QRect f = frameGeometry();
  QPoint own(0, 0);
  switch (anchor) {
    case 1: own = QPoint(f.right() - f.left(), 0); break;
    case 2: own = QPoint(f.right() - f.left(), f.bottom() - f.top()); break;
    case 3: own = QPoint(0, f.bottom() - f.top()); break;
    case 4: own = f.center() - f.topLeft(); break;
    default: break;
  }
  const double x = base.x() + r.width() * anchorOffset.x() - own.x();
  const double y = base.y() + r.height() * anchorOffset.y() - own.y();
  return QPoint(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
}

// Each anchor point of the popup is compared with the same point of the owner, both in the owner's
// coordinates. The closest pair wins, and on a tie the lower number, as only a smaller distance
// replaces the best.
int CQuickFindWidget::FindNearestAnchor() const {
  const QWidget* owner = GetOwner();
  if (!owner) return anchor;
  const QRect r(QPoint(0, 0), owner->size());
  const QRect g = frameGeometry();
  const QRect f(owner->mapFromGlobal(g.topLeft()), g.size());
  int best = 0, bestDistance = INT_MAX;
  for (int k = 0; k < 5; ++k) {
    const int d = (_QuickAnchorPoint(f, k) - _QuickAnchorPoint(r, k)).manhattanLength();
    if (d < bestDistance) {
      bestDistance = d;
      best = k;
    }
  }
  return best;
}

// The offset is kept as a fraction of the owner's size, so the popup finds its relative place
// again after the owner was resized: 50 pixels left of the right edge at a width of 1000 is -0.05,
// which gives 100 pixels at a width of 2000. An owner without width or height leaves that part
// unchanged.
void CQuickFindWidget::StoreAnchor() {
  const QWidget* owner = GetOwner();
  if (!owner) return;
  anchor = FindNearestAnchor();
  const QRect r(QPoint(0, 0), owner->size());
  const QRect g = frameGeometry();
  const QRect f(owner->mapFromGlobal(g.topLeft()), g.size());
  const QPoint d = _QuickAnchorPoint(f, anchor) - _QuickAnchorPoint(r, anchor);
  if (r.width() > 0) anchorOffset.setX(std::min(1.0, double(d.x()) / r.width()));
  if (r.height() > 0) anchorOffset.setY(std::min(1.0, double(d.y()) / r.height()));
}

void CQuickFindWidget::ReadSettings(bool withGeometry) {
  if (mode == QFM_TEXT) {
    buttonShowMatches->setChecked(_QuickBool(QStringLiteral("ShowMatches")));
    buttonShowCurrentMatch->setChecked(_QuickBool(QStringLiteral("ShowCurrentMatch")));
    // Signals are blocked because each changed option would otherwise start a search of its own.
    // SetMode brings the candidates up to date after reading. The two view buttons above are left
    // unblocked, so their slots show or hide the frames.
    const QSignalBlocker a(buttonMatchCase), b(buttonMatchWord), c(buttonUseRegexp), d(buttonSearchInlineAsm);
    buttonMatchCase->setChecked(_QuickBool(QStringLiteral("MatchCase")));
    buttonMatchWord->setChecked(_QuickBool(QStringLiteral("MatchWord")));
    // If both are stored as on, whole word wins, which keeps the rule that Exclusive enforces for
    // clicks.
    buttonUseRegexp->setChecked(_QuickBool(QStringLiteral("UseRegexp")) && !buttonMatchWord->isChecked());
    buttonSearchInlineAsm->setChecked(_QuickBool(QStringLiteral("SearchInlineAsm")));
    if (buttonUseRegexp->isChecked() || buttonMatchWord->isChecked()) {
      const QSignalBlocker w(buttonUseWildcards);
      buttonUseWildcards->setChecked(false);
    }
  }
  // The geometry is the constructor's to apply: a change of mode rereads
  // the options alone (and warns of a stored value out of range once).
  if (!withGeometry) return;
  const QPointF offset = CFG_GetValue(_QuickGroup(), QStringLiteral("AnchorOffset"), QPointF(0, 0)).toPointF();
  // A stored offset that is not a finite number counts as 0, and others are held within one owner
  // size either way, so a damaged setting cannot throw the popup far off.
  auto clampUnit = [](double v) { return std::isfinite(v) ? std::clamp(v, -1.0, 1.0) : 0.0; };
  anchorOffset = QPointF(clampUnit(offset.x()), clampUnit(offset.y()));
  anchor = _QuickInt(QStringLiteral("Anchor"), 1, 0, 4);
  storedSize = QSize(_QuickInt(QStringLiteral("Width"), 200, 0, 100000), _QuickInt(QStringLiteral("Height"), 0, 0, 100000));
}

void CQuickFindWidget::WriteSettings(bool withGeometry) {
  // In the other modes SetMode has forced these buttons to fixed values; saving them there would
  // wipe out what the user chose for text searches.
  if (mode == QFM_TEXT) {
    CFG_SetValue(_QuickGroup(), QStringLiteral("ShowMatches"), buttonShowMatches->isChecked());
    CFG_SetValue(_QuickGroup(), QStringLiteral("ShowCurrentMatch"), buttonShowCurrentMatch->isChecked());
    CFG_SetValue(_QuickGroup(), QStringLiteral("MatchCase"), buttonMatchCase->isChecked());
    CFG_SetValue(_QuickGroup(), QStringLiteral("MatchWord"), buttonMatchWord->isChecked());
    CFG_SetValue(_QuickGroup(), QStringLiteral("UseRegexp"), buttonUseRegexp->isChecked());
    CFG_SetValue(_QuickGroup(), QStringLiteral("SearchInlineAsm"), buttonSearchInlineAsm->isChecked());
  }
  if (!withGeometry) return;
  CFG_SetValue(_QuickGroup(), QStringLiteral("AnchorOffset"), anchorOffset);
  CFG_SetValue(_QuickGroup(), QStringLiteral("Anchor"), anchor);
  CFG_SetValue(_QuickGroup(), QStringLiteral("Width"), geometry().width());
  CFG_SetValue(_QuickGroup(), QStringLiteral("Height"), geometry().height());
}

bool CQuickFindWidget::eventFilter(QObject* watched, QEvent* event) {
  if (!constructed) return false;
  if (watched == lineEdit && event->type() == QEvent::KeyPress &&
      OnLineEditKeyPressed(static_cast<QKeyEvent*>(event)))
    return true;
  if (watched == gripRight && event->type() == QEvent::Paint) {
    event->ignore();
    return true;
  }
  if (watched == this) {
    switch (event->type()) {
      case QEvent::KeyPress:
        if (OnKeyPressed(static_cast<QKeyEvent*>(event))) return true;
        break;
      case QEvent::Resize:
        // The grips are in no layout, so they are put back into the bottom corners at each resize
        // and raised above the frames that cover the popup.
        gripLeft->move(0, height() - gripLeft->height());
        gripRight->move(width() - gripRight->width(), height() - gripRight->height());
        gripLeft->raise();
        gripRight->raise();
        break;
      case QEvent::Show: OnShow(); break;
      // The place has to be taken now, before the popup is deleted; the destructor only writes
      // what was stored here.
      case QEvent::Hide: StoreAnchor(); break;
      case QEvent::WindowDeactivate:
        // Leaving the popup in text mode counts as accepting: the match stays selected and the
        // search goes to the find dialog. In the other modes it cancels, so a click elsewhere does
        // not open a symbol or file.
        if (mode == QFM_TEXT) AcceptMatch();
        else Cancel();
        return false;
      default: break;
    }
  }
  return CDockablePopup::eventFilter(watched, event);
}

// ---- candidates --------------------------------------------------------------------------

void CQuickFindWidget::SetSourceFiles(const QStringList& paths) {
  QStringList cleaned;
  for (const QString& p : paths) cleaned << QDir::cleanPath(VxFile::NormalizePath(p));
  // Equal names (case aside) end up in the reverse of their input order.
  std::reverse(cleaned.begin(), cleaned.end());
  std::stable_sort(cleaned.begin(), cleaned.end(), [](const QString& a, const QString& b) {
    return VxFile::GetFileName(a).toLower() < VxFile::GetFileName(b).toLower();
  });
  // Paths and display names share one index, which is also the candidate row in source file mode.
  // OpenSourceFile relies on it to get from the chosen name back to its path, so the two lists
  // must change together.
  sourceFilePaths = cleaned;
  sourceFileNames = BuildFileDisplayNames(cleaned);
  UpdateCandidates();
}

// The paths must be sorted by file name, since only the neighbours are checked for an equal name.
// Of /a/util.c, /b/util.c and /b/zip.c the first two get their directory in brackets, and the last
// stays "zip.c".
QStringList CQuickFindWidget::BuildFileDisplayNames(const QStringList& sortedPaths) {
  QStringList names;
  for (int i = 0; i < sortedPaths.size(); ++i) {
    const QString name = VxFile::GetFileName(sortedPaths[i]);
    const bool twin = (i > 0 && VxFile::GetFileName(sortedPaths[i - 1]) == name) ||
                      (i + 1 < sortedPaths.size() && VxFile::GetFileName(sortedPaths[i + 1]) == name);
    names << (twin ? name + QStringLiteral(" (") + VxFile::GetDirPath(sortedPaths[i]) + QLatin1Char(')') : name);
  }
  return names;
}

void CQuickFindWidget::CollectSymbols() {
  symbols.clear();
  if (mode != QFM_FUNCTION && mode != QFM_GLOBAL_DATA) return;
  {
    // The lock is held just long enough to copy the list; reading names and sorting happen outside
    // it, so others waiting for the program information are not held up.
    QMutexLocker lock(&ProgramInfoMutex);
    symbols = mode == QFM_FUNCTION ? FuncList : GlobalVarList;
  }
  QList<QPair<QString, ELF_SYM_HANDLE>> named;
  named.reserve(symbols.size());
  // The list is walked backwards, so after the stable sort symbols of equal name stand in the
  // reverse of their original order. The lower case names are made once here and not in each
  // comparison of the sort.
  for (int i = static_cast<int>(symbols.size()) - 1; i >= 0; --i)
    named.append({ELF_GetSymName(symbols[i]).toLower(), symbols[i]});
  std::stable_sort(named.begin(), named.end(),
                   [](const QPair<QString, ELF_SYM_HANDLE>& a, const QPair<QString, ELF_SYM_HANDLE>& b) {
                     return a.first < b.first;
                   });
  symbols.clear();
  // The sorted handles are the order of the candidate rows as well: ShowSymbol uses a candidate
  // row as index into this list.
  for (const auto& n : named) symbols.append(n.second);
}

void CQuickFindWidget::LoadDocumentLines() {
  // The document cannot change while the popup has the focus: its lines
  // are read again only for another document or inline assembly setting.
  const CSourceFile file = CSourceWindow::Instance()->GetActiveFile();
  const int withAsm = buttonSearchInlineAsm->isChecked() ? 1 : 0;
  if (file.path == loadedPath && withAsm == loadedWithAsm) return;
  loadedPath = file.path;
  loadedWithAsm = withAsm;
  documentRows.clear();
  rowIndents.clear();
  const QStringList rows = CSourceWindow::Instance()->GetDocTextLines(file.path, withAsm != 0);
  documentRows.reserve(rows.size());
  rowIndents.reserve(rows.size());
  for (const QString& row : rows) {
    // Rows are kept without the blanks around them so that the match list starts at the text, and
    // the indent is kept apart. For "    x = 1;" the row is "x = 1;" with indent 4, and
    // GetMatchPos adds the 4 back to a column.
    const QString trimmed = row.trimmed();
    int indent = 0;
    while (indent < row.size() && row[indent].isSpace()) ++indent;
    documentRows << trimmed;
    rowIndents << (trimmed.isEmpty() ? 0 : indent);
  }
}

void CQuickFindWidget::FindDocumentMatches() {
  matchLines.clear();
  matchStartOffsets.clear();
  QRegExp& e = searchExpression;
  // A regular expression is often invalid while it is still being typed; it then simply gives no
  // matches.
  if (e.pattern().isEmpty() || !e.isValid()) return;
  // Plain text (no word bounds): the text itself, found without the
  // expression engine.
  const bool plain = !buttonUseWildcards->isChecked() && !buttonUseRegexp->isChecked() &&
                     !buttonMatchWord->isChecked() && !lineEdit->text().isEmpty();
  const QString literal = lineEdit->text();
  const Qt::CaseSensitivity cs = e.caseSensitivity();
  // Every match, overlapping ones too: the next search starts one after
  // the previous match's start, and that start is kept with the match.
  for (int line = 0; line < documentRows.size(); ++line) {
    const QString& row = documentRows[line];
    // The end of the row is included, so that an expression able to match nothing is tried there
    // as well. Moving to one after the match start always advances, so even empty matches end the
    // loop. For "aa" in "aaaa" the matches are at 0, 1 and 2.
    for (int start = 0; start <= row.size();) {
      const int at = plain ? static_cast<int>(row.indexOf(literal, start, cs)) : e.indexIn(row, start);
      if (at < 0) break;
      matchLines << line;
      matchStartOffsets << start;
      start = at + 1;
    }
  }
}

int CQuickFindWidget::CandidateCount() const {
  return static_cast<int>(mode == QFM_TEXT ? matchLines.size() : candidates.size());
}

QString CQuickFindWidget::CandidateText(int row) const {
  if (mode != QFM_TEXT) return candidates.value(row);
  // Text mode stores a line number per match and not the text, so two matches in one line share
  // one document row. A row out of range gives an empty text.
  return row >= 0 && row < matchLines.size() ? documentRows.value(matchLines[row]) : QString();
}

void CQuickFindWidget::UpdateCandidates() {
  candidates.clear();
  matchLines.clear();
  if (mode == QFM_SOURCE_FILE) {
    candidates = sourceFileNames;
  } else if (mode == QFM_TEXT) {
    LoadDocumentLines();
    FindDocumentMatches();
  } else {
    CollectSymbols();
    for (ELF_SYM_HANDLE h : symbols) candidates << ELF_GetSymDisplayName(h);
  }
  // The lists must be complete before the reset, since the proxy and the views may ask for rows as
  // soon as it is done.
  candidateModel->Reset();
  UpdateRowSize();
  listWidgetContext->setMinimumHeight(9 * qMax(1, rowSize.height()) + style()->pixelMetric(QStyle::PM_ScrollBarExtent));
}

void CQuickFindWidget::UpdateRowSize() {
  const QFontMetrics metrics(listView->font());
  int widest = 0, longest = -1;
  auto measure = [&](const QString& c) {
    // Measuring is slow for long lists, so only a text with more characters than those before it
    // is measured. The width therefore follows the longest text by count of characters.
    if (c.size() <= longest) return;
    longest = static_cast<int>(c.size());
    widest = qMax(widest, metrics.horizontalAdvance(c));
  };
  if (mode == QFM_TEXT) {
    // Matches of one line follow each other, so comparing with the last line is enough to look at
    // each line once.
    for (int r = 0, last = -1; r < matchLines.size(); ++r)
      if (matchLines[r] != last) measure(documentRows.value(last = matchLines[r]));
  } else {
    for (const QString& c : candidates) measure(c);
  }
  rowSize = QSize(12 + widest, metrics.lineSpacing());
}

void CQuickFindWidget::BuildSearchExpression() {
  const QString text = lineEdit->text();
  QRegExp e;
  if (buttonUseWildcards->isChecked()) {
    e = QRegExp(text, Qt::CaseSensitive, QRegExp::WildcardUnix);
  } else if (buttonUseRegexp->isChecked()) {
    e = QRegExp(text, Qt::CaseSensitive, QRegExp::RegExp2);
  } else {
    // Typed characters with a special meaning are escaped and stand for themselves. With whole
    // word on, "a+b" becomes \b(a\+b)\b.
    QString pattern = QRegExp::escape(text);
    // An empty text must stay an empty pattern, because the filter and the document search take
    // that as nothing typed; word bounds around nothing would hide it from them.
    if (!pattern.isEmpty() && buttonMatchWord->isChecked()) pattern = QStringLiteral("\\b(") + pattern + QStringLiteral(")\\b");
    e = QRegExp(pattern, Qt::CaseSensitive, QRegExp::RegExp);
  }
  e.setCaseSensitivity(buttonMatchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive);
  // Minimal matching takes the shortest text: "a.*b" finds "axb" in "axbxb" and not the whole of
  // it.
  e.setMinimal(true);
  searchExpression = e;
}

void CQuickFindWidget::UpdateSearch() {
  // The proxy cannot see that the shared expression has changed, so after building it the rows are
  // filtered again by a reset of the candidates in text mode or by invalidating the proxy in the
  // others.
  BuildSearchExpression();
  // Text mode's candidates are made anew (the proxy follows their reset).
  if (mode == QFM_TEXT) UpdateCandidates();
  else completionModel->invalidate();
  // Text mode keeps the document order, which is the candidates' own: the
  // proxy need not sort them.
  completionModel->sort(mode == QFM_TEXT ? -1 : 0, Qt::AscendingOrder);
  // After a reset the list has no current row, so this returns the source selection to the
  // reference position. If the search has matches, OnDataLayoutChanged below picks one and
  // publishes that; if not, the source window is left at the place the search started from.
  PublishCurrentMatch();
  UpdateContextView();
  UpdateMatchInfo();
  // A reset of the candidates does not signal layoutChanged, and sorting again by the same column
  // may do nothing, so the current match is chosen by a direct call.
  OnDataLayoutChanged();
}

void CQuickFindWidget::OnLineEditTextChanged() {
  if (isVisible()) UpdateSearch();
}

// ---- the current match -------------------------------------------------------------------

void CQuickFindWidget::OnDataLayoutChanged() {
  const int rows = completionModel->rowCount();
  // Without rows there is nothing to make current, and the text "No Matches" is left to
  // UpdateMatchInfo.
  if (rows == 0) return;
  int chosen = -1;
  if (mode == QFM_TEXT) {
    // The rows are in document order: the first on the reference line or
    // below, then on to the first at or after the reference column.
    const int first = static_cast<int>(std::lower_bound(matchLines.begin(), matchLines.end(), referencePos.y()) -
                                       matchLines.begin());
    for (int r = first; r < rows && chosen < 0; ++r) {
      const QPoint p = GetMatchPos(r);
      if (p.y() > referencePos.y() || (p.y() == referencePos.y() && p.x() >= referencePos.x())) chosen = r;
    }
  }
  // If the reference lies behind the last match, or in the other modes, the row at the top of the
  // view is taken, and failing that the first row.
  QModelIndex index = chosen >= 0 ? completionModel->index(chosen, 0) : listView->indexAt(QPoint(0, 0));
  if (!index.isValid()) index = completionModel->index(0, 0);
  // Changing the current index is what triggers publishing the match, the count and the context
  // view, through OnMatchListSelectionChanged.
  listView->setCurrentIndex(index);
  if (mode == QFM_TEXT) listView->scrollTo(index, QAbstractItemView::PositionAtTop);
}

void CQuickFindWidget::OnButtonFindNextPressed() {
  const QModelIndex current = listView->currentIndex();
  const int n = completionModel->rowCount();
  if (!current.isValid() || n == 0) return;
  const int r = current.row();
  // After the last match the search goes on at the first. Nothing else is needed here, since the
  // selection signals do the rest.
  listView->setCurrentIndex(completionModel->index(r < n - 1 ? r + 1 : 0, current.column()));
}

void CQuickFindWidget::OnButtonFindPrevPressed() {
  const QModelIndex current = listView->currentIndex();
  const int n = completionModel->rowCount();
  if (!current.isValid() || n == 0) return;
  const int r = current.row();
  listView->setCurrentIndex(completionModel->index(r > 0 ? r - 1 : n - 1, current.column()));
}

// A negative row means the current one. In text mode the result is the column and line in the
// document; in the other modes y is the candidate row, which indexes the symbols or the file
// paths. An absent row gives a y of -1.
QPoint CQuickFindWidget::GetMatchPos(int row) const {
  const QModelIndex index = row < 0 ? listView->currentIndex() : completionModel->index(row, 0);
  const int b = index.isValid() ? completionModel->mapToSource(index).row() : -1;
  const QString text = CandidateText(b);
  // Searching from the kept start finds the same match again. It also leaves that match's length
  // in the shared expression, where PublishCurrentMatch picks it up directly afterwards.
  const int column = searchExpression.indexIn(text, matchStartOffsets.value(b, 0));
  if (mode != QFM_TEXT) return QPoint(column, b);
  if (b < 0 || b >= matchLines.size()) return QPoint(column, -1);
  const int line = matchLines[b];
  // The column was found in the trimmed row, so the indent is added: column 2 in a row indented by
  // 4 is column 6 of the document. A -1 for no match is kept as it is.
  return QPoint(column < 0 ? column : column + rowIndents.value(line, 0), line);
}

void CQuickFindWidget::UpdateMatchInfo() {
  const int n = completionModel->rowCount();
  // Rows count from 0 and the label from 1. Without a current row the index is -1, which shows as
  // "0 of n".
  labelMatchInfo->setText(n == 0 ? QStringLiteral("No Matches")
                                 : QStringLiteral("%1 of %2").arg(listView->currentIndex().row() + 1).arg(n));
}

U32 CQuickFindWidget::ActiveFileNo() const { return CSourceWindow::Instance()->GetActiveFile().fileNo; }

void CQuickFindWidget::PublishCurrentMatch() {
  currentMatchPos = GetMatchPos(-1);
  // The delegate of the context view reads this static copy to know which match of the current
  // line to mark.
  currentMatchCopy = currentMatchPos;
  if (!isVisible() || mode != QFM_TEXT) return;
  // A missing or empty match selects nothing and puts the source window back to the reference
  // position, from which the search counts.
  if (searchExpression.matchedLength() > 0 && currentMatchPos.x() >= 0)
    emit MatchSelected(ActiveFileNo(), currentMatchPos, searchExpression.matchedLength());
  else
    emit MatchSelected(ActiveFileNo(), referencePos, 0);
}

void CQuickFindWidget::OnMatchListSelectionChanged() {
  // The order matters: publishing works out the current position, which the context view then
  // reads.
  PublishCurrentMatch();
  UpdateMatchInfo();
  UpdateContextView();
}

// ---- views and activation ----------------------------------------------------------------

void CQuickFindWidget::UpdateContextView() {
  if (mode != QFM_TEXT) return;
  listWidgetContext->clear();
  const int line = currentMatchPos.y();
  if (line < 0) return;
  for (int r = line - 4; r <= line + 4; ++r) {
    const bool inside = r >= 0 && r < documentRows.size();
    listWidgetContext->addItem(inside ? QString::fromLatin1(CUTIL_GetSpaces(rowIndents.value(r))) + documentRows[r] : QString());
  }
  // The column of the match is brought to the middle of the view. At column 100, with characters 8
  // pixels wide and a view of 400, the value is 800 - 200 = 600; values below the range are raised
  // by the scroll bar itself.
  listWidgetContext->horizontalScrollBar()->setValue(currentMatchPos.x() * GUI_GetTextWidth(FONT_SRC_CODE, "0") -
                                                     listWidgetContext->width() / 2);
  listWidgetContext->setCurrentRow(4);
}

void CQuickFindWidget::OnMatchListItemActivated() {
  // A closed popup still exists until its deferred deletion, so a late activation must not accept
  // the match a second time.
  if (!isHidden()) AcceptMatch();
}

void CQuickFindWidget::OnLineEditReturnPressed() {
  if (!isHidden()) AcceptMatch();
}

void CQuickFindWidget::AcceptMatch() {
  switch (mode) {
    case QFM_FUNCTION:
    case QFM_GLOBAL_DATA: ShowSymbol(); break;
    case QFM_SOURCE_FILE: OpenSourceFile(); break;
    default: {
      CFindReplaceDialog* d = CFindReplaceDialog::Instance();
      d->findText = searchExpression.pattern();
      // The pattern is the built expression (an escaped text, word bounds,
      // a regular expression or the wildcards): the dialog reads it the
      // same way, or its Find Next would search for the pattern's text.
      d->useWildcards = buttonUseWildcards->isChecked();
      d->useRegexp = !d->useWildcards;
      // The word bounds are already part of the pattern, so the dialog must not add its own.
      d->matchWholeWord = false;
      d->matchCase = buttonMatchCase->isChecked();
      d->searchInlineAsm = buttonSearchInlineAsm->isChecked();
      d->ApplyOptionsToForm();
      d->comboBoxFindWhat->lineEdit()->setFocus();
      d->comboBoxFindWhat->lineEdit()->selectAll();
      d->lookIn = 0;
      d->comboBoxLookIn->setCurrentIndex(0);
      // Closing without Cancel leaves the current match selected in the source window.
      close();
      break;
    }
  }
}

void CQuickFindWidget::ShowSymbol() {
  const int index = currentMatchPos.y();
  const ELF_SYM_HANDLE h = index >= 0 && index < symbols.size() ? symbols[index] : 0;
  if (!h) {
    close();
    return;
  }
  const QString qualified = ELF_GetSymQualifiedName(h, false);
  // An ELF symbol whose own name differs from its qualified name is not looked up by name; its
  // address leads to the place.
  if (ELF_IsElfSymHandle(h) && ELF_GetSymName(h) != qualified) {
    ShowSymbolByAddress(h);
    return;
  }
  const CSrcLoc loc = ELF_GetSymSrcLoc(h);
  const QString where = loc.ToText();
  // File numbers 0 and 0xFFFFFFFF both mean that there is no source file.
  const bool validFile = loc.fileNo != 0 && loc.fileNo != 0xFFFFFFFFu;
  const QByteArray name = qualified.toUtf8();
  char buffer[256];
  if (loc.line != 0 && validFile) _RunCommand(CMD_SHOW_SOURCE, where);
  else LOG_GuiError(QString::fromUtf8(MSG_Format(96, buffer, sizeof buffer, name.constData())));
  // A function is also shown as disassembly when its source file is unknown or does not exist,
  // since the source window would have no text to show. Data symbols end with the source step.
  if (ELF_IsFunction(h) && !(validFile && ELF_FileExists(loc.fileNo))) {
    // The place is tried in three forms: the qualified name if it resolves to an address, the
    // source line if it has code, and last the plain address. ~0 stands for no address, and if all
    // three fail only the message is left.
    QString target;
    if (!qualified.isEmpty()) {
      // The lock covers only the name lookup and ends with the block, so the command below runs
      // without it.
      QMutexLocker lock(&ProgramInfoMutex);
      I32 kind = -1;
      const CAddrRange r = ELF_ResolveLocationText(qualified, &kind);
      if (kind >= 0 && r.start != ~0ull) target = qualified;
    }
    if (target.isEmpty() && loc.line != 0 && validFile && ELF_IsCodeLine(loc)) target = where;
    if (target.isEmpty()) {
      const U64 addr = ELF_GetSymAddr(h, true);
      if (addr != ~0ull) target = _AddrText(addr);
    }
    if (target.isEmpty()) {
      LOG_GuiError(QString::fromUtf8(MSG_Format(95, buffer, sizeof buffer, name.constData())));
      close();
      return;
    }
    _RunCommand(CMD_SHOW_DISASSEMBLY, target);
  }
  close();
}

void CQuickFindWidget::ShowSymbolByAddress(ELF_SYM_HANDLE handle) {
  if (!handle || !ELF_IsFunction(handle)) {
    close();
    return;
  }
  const U64 start = ELF_GetSymAddrRange(handle).start;
  // The location comes from the first address of the function and not from the symbol's own
  // record. If it names no source, this is logged as information only, because the disassembly is
  // shown in that case.
  const CSrcLoc loc = ELF_GetSrcLocAtAddr(start);
  const bool validFile = loc.fileNo != 0 && loc.fileNo != 0xFFFFFFFFu;
  if (loc.line != 0 && validFile)
    _RunCommand(CMD_SHOW_SOURCE, loc.ToText());
  else
    LOG_GuiInfo(QStringLiteral("Show.Source (\"") + ELF_GetSymQualifiedName(handle, false) +
                QStringLiteral("\"): no source info"));
  if (!(validFile && ELF_FileExists(loc.fileNo))) _RunCommand(CMD_SHOW_DISASSEMBLY, _AddrText(start));
  close();
}

void CQuickFindWidget::OpenSourceFile() {
  const int index = currentMatchPos.y();
  const QString path = index >= 0 && index < sourceFilePaths.size() ? sourceFilePaths[index] : QString();
  // Without a chosen file the popup stays open, so the user can correct the text.
  if (path.isEmpty()) return;
  close();
  _RunCommand(CMD_FILE_OPEN, path);
}

void CQuickFindWidget::Cancel() {
  // File number and reference position are read before closing, as closing may change what is
  // active. The position is then sent with length 0, which undoes the live selection made while
  // searching.
  const U32 fileNo = ActiveFileNo();
  const QPoint back = referencePos;
  close();
  emit MatchSelected(fileNo, back, 0);
}
