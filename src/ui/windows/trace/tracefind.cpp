// tracefind.cpp: the find-in-trace dialog: its form (tracefind.ui), options,
// single searches, find all, history, settings and placement beside the main
// window.
#include "ui/windows/trace/tracefind.h"

#include <QApplication>
#include <QCheckBox>
#include <QCompleter>
#include <QDateTime>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <climits>

#include "commands/cmdrun.h"
#include "foundation/app/cfg.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/smallwidgets.h"
#include "ui/widgets/style.h"
#include "ui/windows/trace/tfind.h"
#include "ui/windows/trace/trace_hooks.h"
#include "ui/windows/trace/traceitem.h"
#include "ui/windows/trace/tracewindow.h"
#include "ui_tracefind.h"

namespace {

// Searches the text of the trace rows, one match at a time or all at once, through one shared
// dialog. User edits reach the members through the widget slots; ApplyState goes the other way
// under the updating flag. Single searches start at StartPosition, walk row by row in Find and
// announce a match with MatchFound, which selects it in the trace window. FindAll walks from the
// top and sends matches to the results service. Both walks run between BeginLayoutWalk and
// EndLayoutWalk. The dialog's place is kept as an anchor and an offset relative to the main
// window.
CFindInTraceDialog* _dialog = nullptr;
const CFG_GROUP_PATH& _Group() {
  static const CFG_GROUP_PATH g{QStringLiteral("AppData"), QStringLiteral("FindInTraceDialog")};
  return g;
}
// Indexed by the bit number in lookInMask: bit 0 is Address, bit 4 Function Header. The order must
// match the masks in OnCheckboxLookInStateChanged and ApplyState.
const char* const _lookInNames[] = {"Address", "Encoding", "Assembly Code", "Source Line", "Function Header"};

// A point of a rectangle by anchor kind.
QPointF _AnchorPoint(const QRectF& r, int anchor) {
  // The numbers are stored in the settings, so they must keep their meaning: 0 top left, 1 top
  // right, 2 bottom right, 3 bottom left, 4 centre. QRectF's right and bottom are the true edges,
  // x plus width and y plus height.
  switch (anchor) {
    case 1: return QPointF(r.right(), r.top());
    case 2: return QPointF(r.right(), r.bottom());
    case 3: return QPointF(r.left(), r.bottom());
    case 4: return r.center();
    default: return r.topLeft();
  }
}

// The searched text of a row and its instruction.
QString _RowSearchText(CInstTraceWindow* w, const TRIPLE& p, U64* addr) {
  *addr = ~0ull;
  // Row -1 is the section header; it has no instruction, so addr stays at all ones.
  if (p.row == -1) return w->GetRowText(p);
  *addr = ITVIEW_GetInstAddr((I64)ITVIEW_GetSectionFirstInst(p.section) + p.row);
  return TFIND_GetItemText(*addr);
}

// Drops the sizes a layout and the layouts inside it keep.
void _ForgetSizes(QLayout* layout) {
  if (!layout) return;
  layout->invalidate();
  for (int i = 0; i < layout->count(); ++i)
    if (QLayoutItem* item = layout->itemAt(i)) _ForgetSizes(item->layout());
}

}  // namespace

// Picks the anchor at which dialog and parent lie closest, by horizontal plus vertical distance,
// and returns that point of the parent. Example: in a parent of 1000 by 800, a frame of 280 by 300
// at (700, 20) is 720 away at the top left and 40 at the top right, so the anchor is 1 and the
// point (1000, 0). On a tie the lower number wins. Without a parent the result is anchor 0 and the
// origin.
QPointF TFIND_GetNearestAnchor(const QWidget* widget, int* anchor) {
  const QWidget* parent = widget ? widget->parentWidget() : nullptr;
  if (!parent) {
    if (anchor) *anchor = 0;
    return QPointF();
  }
  // Both rectangles in the parent's coordinates.
  const QRectF p(QPointF(0, 0), QSizeF(parent->size()));
  const QRect frame = widget->frameGeometry();
  const QRectF d(QPointF(parent->mapFromGlobal(frame.topLeft())), QSizeF(frame.size()));
  int best = 0;
  double bestDistance = 1e300;
  for (int k = 0; k < 5; ++k) {
    const QPointF a = _AnchorPoint(p, k), b = _AnchorPoint(d, k);
    const double distance = std::abs(a.x() - b.x()) + std::abs(a.y() - b.y());
    if (distance < bestDistance) {
      bestDistance = distance;
      best = k;
    }
  }
  if (anchor) *anchor = best;
  return _AnchorPoint(p, best);
}

// Makes the dialog at first use as a child of the main window, which then owns it. The destructor
// clears the pointer, so a later call makes a new one.
CFindInTraceDialog* CFindInTraceDialog::Instance() {
  if (!_dialog) _dialog = new CFindInTraceDialog(GUI_GetMainWindow());
  return _dialog;
}

CFindInTraceDialog* CFindInTraceDialog::Existing() { return _dialog; }

CFindInTraceDialog::CFindInTraceDialog(QWidget* parent) : CDialog(parent) {
  // Set here and not just in Instance, so that Instance and Existing already return this object
  // while the constructor runs; Instance would otherwise start a second dialog.
  if (!_dialog) _dialog = this;
  BuildForm();
  GUI_SetFontRecursive(this, GUI_GetFont(FONT_APP));
  GUI_InitDialog(this);
  // The page was laid out when it joined its tab widget, before the buttons'
  // widths and the fonts were set: its rows forget the sizes found then.
  _ForgetSizes(comboBoxFindWhat->parentWidget()->layout());
  setFocusProxy(comboBoxFindWhat);
  connect(comboBoxFindWhat, &QComboBox::currentIndexChanged, this, &CFindInTraceDialog::OnComboboxFindWhatTextChanged);
  connect(comboBoxFindWhat->lineEdit(), &QLineEdit::textChanged, this,
          &CFindInTraceDialog::OnComboboxFindWhatTextChanged);
  for (QCheckBox* b : {checkBoxLookInAddr, checkBoxLookInEncoding, checkBoxLookInAsmCode, checkBoxLookInSrcLine,
                       checkBoxLookInFuncHeader})
    connect(b, &QCheckBox::stateChanged, this, &CFindInTraceDialog::OnCheckboxLookInStateChanged);
  connect(checkBoxMatchWholeWord, &QCheckBox::stateChanged, this,
          &CFindInTraceDialog::OnCheckboxMatchWholeWordStateChanged);
  connect(checkBoxMatchCase, &QCheckBox::stateChanged, this, &CFindInTraceDialog::OnCheckboxMatchCaseStateChanged);
  connect(checkBoxUseWildcards, &QCheckBox::stateChanged, this,
          &CFindInTraceDialog::OnCheckboxUseWildcardsStateChanged);
  connect(checkBoxUseRegexp, &QCheckBox::stateChanged, this, &CFindInTraceDialog::OnCheckboxUseRegexpStateChanged);
  connect(buttonFindNext, &QPushButton::clicked, this, &CFindInTraceDialog::OnButtonFindNextClicked);
  connect(buttonFindPrev, &QPushButton::clicked, this, &CFindInTraceDialog::OnButtonFindPrevClicked);
  connect(buttonFindAll, &QPushButton::clicked, this, &CFindInTraceDialog::OnButtonFindAllClicked);
  connect(buttonClose, &QPushButton::clicked, this, &CFindInTraceDialog::OnButtonCloseClicked);
  connect(this, &CFindInTraceDialog::MatchFound, CInstTraceWindow::Instance(), &CInstTraceWindow::SelectItemText);
  buttonFindOptions->installEventFilter(this);
  buttonLocationOptions->installEventFilter(this);
  comboBoxFindWhat->installEventFilter(this);
  comboBoxFindWhat->lineEdit()->installEventFilter(this);
  if (parent) parent->installEventFilter(this);
  // The order counts: settings fill the members, ApplyState shows them in the widgets, and the
  // last call shows or hides the option frames.
  ReadSettings();
  ApplyState();
  UpdateOptionSections();
}

CFindInTraceDialog::~CFindInTraceDialog() {
  // The child widgets still exist in the destructor body, which WriteSettings needs to read the
  // history from the combo box.
  WriteSettings();
  if (_dialog == this) _dialog = nullptr;
}

void CFindInTraceDialog::BuildForm() {
  Ui::FindInTraceDialog f;
  f.setupUi(this);
  comboBoxFindWhat = f.comboBoxFindWhat;
  buttonLocationOptions = f.buttonLocationOptions;
  frameLocationOptions = f.frameLocationOptions;
  checkBoxLookInAddr = f.checkBoxLookInAddr;
  checkBoxLookInEncoding = f.checkBoxLookInEncoding;
  checkBoxLookInAsmCode = f.checkBoxLookInAsmCode;
  checkBoxLookInSrcLine = f.checkBoxLookInSrcLine;
  checkBoxLookInFuncHeader = f.checkBoxLookInFuncHeader;
  buttonFindOptions = f.buttonFindOptions;
  frameFindOptions = f.frameFindOptions;
  checkBoxMatchCase = f.checkBoxMatchCase;
  checkBoxMatchWholeWord = f.checkBoxMatchWholeWord;
  checkBoxUseWildcards = f.checkBoxUseWildcards;
  checkBoxUseRegexp = f.checkBoxUseRegexp;
  buttonFindPrev = f.buttonFindPrev;
  buttonFindNext = f.buttonFindNext;
  buttonFindAll = f.buttonFindAll;
  buttonClose = f.buttonClose;
  // What the designer file leaves to the program: the tab bar's rules, the
  // history's case-sensitive completion and the buttons' common width.
  f.tabWidget->setStyleSheet(QStringLiteral(GUI_TAB_BAR_RULES GUI_TAB_WIDGET_RULES));
  if (comboBoxFindWhat->completer()) comboBoxFindWhat->completer()->setCaseSensitivity(Qt::CaseSensitive);
  int widest = 0;
  for (QPushButton* b : {buttonFindPrev, buttonFindNext, buttonFindAll, buttonClose})
    widest = std::max(widest, b->sizeHint().width());
  for (QPushButton* b : {buttonFindPrev, buttonFindNext, buttonFindAll, buttonClose}) b->setMinimumWidth(widest);
}

// ---- options --------------------------------------------------------------------------

void CFindInTraceDialog::OnComboboxFindWhatTextChanged() {
  // Texts set by the program itself arrive here too; the flag keeps them from overwriting
  // searchText.
  if (!updating) searchText = comboBoxFindWhat->currentText();
}

void CFindInTraceDialog::OnComboboxFindWhatReturnPressed() { OnFindAllRequested(); }

void CFindInTraceDialog::OnCheckboxLookInStateChanged() {
  // The mask is rebuilt from all five boxes. While ApplyState sets them one by one, a run would
  // pick up boxes not yet set and spoil the mask that is being copied.
  if (updating) return;
  lookInMask = (checkBoxLookInAddr->isChecked() ? 0x1 : 0) | (checkBoxLookInEncoding->isChecked() ? 0x2 : 0) |
               (checkBoxLookInAsmCode->isChecked() ? 0x4 : 0) | (checkBoxLookInSrcLine->isChecked() ? 0x8 : 0) |
               (checkBoxLookInFuncHeader->isChecked() ? 0x10 : 0);
}

// Whole word, wildcards and regular expression exclude each other. Unchecking another box runs its
// own handler, which clears its member and, being off, touches nothing more, so the chain ends.
void CFindInTraceDialog::OnCheckboxMatchWholeWordStateChanged() {
  matchWholeWord = checkBoxMatchWholeWord->isChecked();
  if (matchWholeWord) {
    checkBoxUseWildcards->setChecked(false);
    checkBoxUseRegexp->setChecked(false);
  }
}

void CFindInTraceDialog::OnCheckboxMatchCaseStateChanged() { matchCase = checkBoxMatchCase->isChecked(); }

void CFindInTraceDialog::OnCheckboxUseWildcardsStateChanged() {
  useWildcards = checkBoxUseWildcards->isChecked();
  if (useWildcards) {
    checkBoxMatchWholeWord->setChecked(false);
    checkBoxUseRegexp->setChecked(false);
  }
}

void CFindInTraceDialog::OnCheckboxUseRegexpStateChanged() {
  useRegexp = checkBoxUseRegexp->isChecked();
  if (useRegexp) {
    checkBoxMatchWholeWord->setChecked(false);
    checkBoxUseWildcards->setChecked(false);
  }
}

void CFindInTraceDialog::OnButtonLocationOptionsClicked() {
  locationOptionsVisible = !locationOptionsVisible;
  UpdateOptionSections();
}

void CFindInTraceDialog::OnButtonFindOptionsClicked() {
  findOptionsVisible = !findOptionsVisible;
  UpdateOptionSections();
}

void CFindInTraceDialog::OnButtonFindNextClicked() { FindNext(); }
void CFindInTraceDialog::OnButtonFindPrevClicked() { FindPrevious(); }
void CFindInTraceDialog::OnButtonFindAllClicked() { OnFindAllRequested(); }
void CFindInTraceDialog::OnButtonCloseClicked() { accept(); }

void CFindInTraceDialog::ApplyState() {
  // The flag protects searchText and lookInMask; the handlers of the exclusive options still run.
  // If whole word and regular expression are both stored as on and the boxes start clear, setting
  // the second unchecks the first, and the regular expression stays.
  updating = true;
  checkBoxMatchWholeWord->setChecked(matchWholeWord);
  checkBoxMatchCase->setChecked(matchCase);
  checkBoxUseRegexp->setChecked(useRegexp);
  checkBoxLookInAddr->setChecked(lookInMask & 0x1);
  checkBoxLookInEncoding->setChecked(lookInMask & 0x2);
  checkBoxLookInAsmCode->setChecked(lookInMask & 0x4);
  checkBoxLookInSrcLine->setChecked(lookInMask & 0x8);
  checkBoxLookInFuncHeader->setChecked(lookInMask & 0x10);
  comboBoxFindWhat->lineEdit()->setText(searchText);
  updating = false;
}

void CFindInTraceDialog::UpdateOptionSections() {
  buttonFindOptions->setPixmap(
      GUI_GetPixmap(findOptionsVisible ? QStringLiteral("toggle.png") : QStringLiteral("toggle-expand.png"), true));
  buttonLocationOptions->setPixmap(GUI_GetPixmap(
      locationOptionsVisible ? QStringLiteral("toggle.png") : QStringLiteral("toggle-expand.png"), true));
  frameFindOptions->setVisible(findOptionsVisible);
  frameLocationOptions->setVisible(locationOptionsVisible);
}

QRegularExpression CFindInTraceDialog::BuildRegExp() const {
  return TFIND_BuildExpression(searchText, useWildcards, useRegexp, matchWholeWord, matchCase);
}

// For the text ldr with match case and mask 0x5 the result is: Find all 'ldr', Match Case, Look
// in: Address, Assembly Code.
QString CFindInTraceDialog::GetFindAllSummary() const {
  QString s = QStringLiteral("Find all '") + searchText + QLatin1Char('\'');
  if (matchCase) s += QStringLiteral(", Match Case");
  if (matchWholeWord) s += QStringLiteral(", Whole Word");
  if (useRegexp) s += QStringLiteral(", Use Regexp");
  s += QStringLiteral(", ");
  QStringList names;
  for (int bit = 0; bit < 5; ++bit)
    if (lookInMask & (1 << bit)) names.append(QString::fromLatin1(_lookInNames[bit]));
  if (!names.isEmpty()) s += QStringLiteral("Look in: ") + names.join(QStringLiteral(", "));
  return s;
}

// ---- searching -------------------------------------------------------------------------

CInstTraceWindow* CFindInTraceDialog::TraceWindow() {
  CInstTraceWindow* w = CInstTraceWindow::Instance();
  if (!w->IsOpen()) CMD_Execute(CMD_WINDOW_SHOW, {w->GetName()});
  return w;
}

TRIPLE CFindInTraceDialog::StartPosition(bool back) {
  CInstTraceWindow* w = TraceWindow();
  TRIPLE a = w->GetAnchor();
  if (a.IsNone() || !ITVIEW_GetSection(a.section)) {
    // Without a selection: from the top downwards, from the newest row upwards.
    const I32 n = ITVIEW_GetSectionCount();
    if (n == 0) return TRIPLE{};
    // The newest row is the last one on screen, in section 0. If that section is collapsed the
    // search starts at its header, row -1. INT_MAX stands for the end of the text, and Find
    // replaces it by the row's length.
    if (back) {
      const ITVIEW_SECTION* s0 = ITVIEW_GetSection(0);
      return TRIPLE{0, s0 && s0->expanded ? 0 : -1, INT_MAX};
    }
    return TRIPLE{n - 1, -1, -1};
  }
  // Columns of instruction rows count after the timestamp column; the
  // header text has none.
  if (a.row != -1) a.column -= w->GetTimeColumnWidth();
  // One column further, so a forward search does not stop again at the match that starts at the
  // anchor. With a time column of 12, an anchor at column 30 searches from 19; one at column 5
  // lies in the timestamp, gives -6 and is raised to 0.
  if (!back) a.column += 1;
  a.column = std::max(a.column, 0);
  return a;
}

// Inserting or removing combo box items can change the shown text, so the flag keeps the handler
// out and the search text is put back. runHistory holds the texts of this run, while the combo box
// also has the saved ones, up to 30.
void CFindInTraceDialog::Remember(const QString& text) {
  if (runHistory.contains(text, Qt::CaseSensitive)) return;
  updating = true;
  runHistory.append(text);
  comboBoxFindWhat->insertItem(0, text);
  if (comboBoxFindWhat->count() > 30) comboBoxFindWhat->removeItem(comboBoxFindWhat->count() - 1);
  comboBoxFindWhat->lineEdit()->setText(searchText);
  updating = false;
}

void CFindInTraceDialog::ReportNotFound() {
  char buffer[1024];
  const QString name = CInstTraceWindow::Existing() ? CInstTraceWindow::Existing()->GetName()
                                                     : QStringLiteral("Instruction Trace");
  const QByteArray n = name.toUtf8(), t = searchText.toUtf8();
  MSG_Format(249, buffer, sizeof buffer, n.constData(), t.constData());
  const QString text = QString::fromUtf8(buffer);
  LOG_GuiInfo(text);
  TRACEWIN_StatusMessage(text);
}

// Searches from the position in the direction of the member backwards. A non-empty text replaces
// the search text, an empty one repeats the current search. On a match the position is moved to it
// and true is returned; otherwise the position stays and the miss is reported.
bool CFindInTraceDialog::Find(const QString& text, TRIPLE* position) {
  if (!text.isEmpty()) searchText = text;
  CInstTraceWindow* w = CInstTraceWindow::Instance();
  if (searchText.isEmpty() || !position || position->IsNone()) {
    ReportNotFound();
    return false;
  }
  const QRegularExpression re = BuildRegExp();
  TFIND_ClearCaches();
  w->BeginLayoutWalk();
  TRIPLE p = *position;
  bool found = false;
  QList<TRIPLE> positions;
  QList<int> lengths;
  while (!p.IsNone() && !QCoreApplication::closingDown()) {
    U64 addr = 0;
    const QString row = _RowSearchText(w, p, &addr);
    const I64 column = p.column == INT_MAX ? (I64)row.length() : p.column;
    TFIND_FindInLine(p, addr, row, re, column, backwards, true, lookInMask, &positions, &lengths);
    if (!positions.isEmpty()) {
      found = true;
      break;
    }
    TFIND_StepRow(&p, backwards);
  }
  // Reached on both outcomes, and before MatchFound, so the selection works on a layout that is no
  // longer held.
  w->EndLayoutWalk();
  if (!found) {
    ReportNotFound();
    return false;
  }
  *position = positions[0];
  emit MatchFound(positions[0], lengths[0]);
  TRACEWIN_StatusMessage(QString());
  Remember(searchText);
  return true;
}

void CFindInTraceDialog::FindNext() {
  TRIPLE p = StartPosition(false);
  Find(QString(), &p);
}

void CFindInTraceDialog::FindPrevious() {
  TRIPLE p = StartPosition(true);
  // Find takes its direction from the member, so it is set for this one search and put back.
  const bool saved = backwards;
  backwards = true;
  Find(QString(), &p);
  backwards = saved;
}

void CFindInTraceDialog::FindNextUnderCursor() {
  CInstTraceWindow* w = TraceWindow();
  QString text = w->GetSelectedText();
  if (text.isEmpty()) text = w->GetWordUnderCursor();
  // All five places are searched, and ApplyState ticks the boxes to match; the setting remains for
  // later searches.
  lookInMask = 0x1F;
  ApplyState();
  TRIPLE p = StartPosition(false);
  Find(text, &p);
}

void CFindInTraceDialog::OnFindAllRequested() {
  // The window is opened first, then the dialog is closed with its place recorded, before the long
  // walk starts.
  TraceWindow();
  accept();
  FindAll();
}

void CFindInTraceDialog::FindAll() {
  if (searchText.isEmpty()) return;
  CInstTraceWindow* w = CInstTraceWindow::Instance();
  const TRACEWIN_SERVICES* s = TRACEWIN_GetServices();
  const I64 T = ITVIEW_GetInstCount(), N = ITVIEW_GetSectionCount();
  // The walk reports in hundredths: 9,900 instructions and 100 sections give P = 100, one step per
  // 100 visited rows. Below 100 in total P is 0, and the test in the loop then skips the progress
  // and the division.
  const I64 P = (T + N) / 100;
  const QRegularExpression re = BuildRegExp();
  if (s && s->addResultsTab) s->addResultsTab(searchText, GetFindAllSummary(), false);
  char buffer[256];
  MSG_Format(250, buffer, sizeof buffer);
  TRACEWIN_ProgressStart(QString::fromUtf8(buffer), 100);
  QApplication::setOverrideCursor(Qt::BusyCursor);
  TFIND_ClearCaches();
  w->BeginLayoutWalk();
  const I32 instColumn = TRACEITEM_InstColumn();
  I32 srcColumn = 0;
  I64 visited = 0;
  I32 progress = 0;
  QList<TRIPLE> positions;
  QList<int> lengths;
  // Starts at the header of the last section, which is at the top of the window. With no sections,
  // N > 0 stops the loop before the position is used.
  for (TRIPLE p{(I32)N - 1, -1, 0}; N > 0 && !p.IsNone() && !QCoreApplication::closingDown(); TFIND_StepRow(&p, false)) {
    U64 addr = 0;
    const QString row = _RowSearchText(w, p, &addr);
    if (p.row != -1) srcColumn = TFIND_GetSrcColumn(addr);
    TFIND_FindInLine(p, addr, row, re, -1, false, false, lookInMask, &positions, &lengths);
    for (int i = 0; i < positions.size(); ++i) {
      const TRIPLE& m = positions[i];
      if (p.row != -1) {
        if (s && s->addTraceResult) {
          // Timestamps count from the halt at -1, so instruction k of the view has index k - 1:
          // the first row of section 0 has k = 0 and gets the halt point's timestamp.
          const I64 k = (I64)ITVIEW_GetSectionFirstInst(p.section) + p.row;
          s->addTraceResult(row, m.section, m.row, m.column, lengths[i], ITVIEW_GetTimestampText(k - 1, true, nullptr),
                            instColumn, srcColumn);
        }
      } else if (s && s->addTraceResultNoLabel) {
        s->addTraceResultNoLabel(row, m.section, m.row, m.column, lengths[i], instColumn, srcColumn);
      }
    }
    if (P != 0 && ++visited % P == 0) {
      TRACEWIN_ProgressValue(++progress);
      // User input is held back so that no second search can start inside this one; the 1 limits
      // the event handling to about a millisecond.
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 1);
    }
  }
  w->EndLayoutWalk();
  if (s && s->finishResults) s->finishResults();
  TRACEWIN_ProgressEnd();
  QApplication::restoreOverrideCursor();
  Remember(searchText);
}

// ---- settings and placement ---------------------------------------------------------------

void CFindInTraceDialog::ReadSettings() {
  QStringList history = CFG_GetValue(_Group(), QStringLiteral("SearchHistory"), QStringList()).toStringList();
  history.removeDuplicates();
  comboBoxFindWhat->addItems(history.mid(0, 30));
  comboBoxFindWhat->setMinimumWidth(50);
  findOptionsVisible = CFG_GetValue(_Group(), QStringLiteral("FindOptionsVisible"), true).toBool();
  locationOptionsVisible = CFG_GetValue(_Group(), QStringLiteral("LocationOptionsVisible"), true).toBool();
  matchWholeWord = CFG_GetValue(_Group(), QStringLiteral("MatchWholeWordChecked"), false).toBool();
  matchCase = CFG_GetValue(_Group(), QStringLiteral("MatchCaseChecked"), false).toBool();
  useRegexp = CFG_GetValue(_Group(), QStringLiteral("UseRegexpChecked"), false).toBool();
  // Read after the history: adding items to an empty combo box can select the first one, and its
  // handler then stores that text in searchText.
  searchText = CFG_GetValue(_Group(), QStringLiteral("FindWhatText"), QString()).toString();
  lookInMask = CFG_GetValue(_Group(), QStringLiteral("LookInText"), 0).toInt();
  anchorOffset = CFG_GetValue(_Group(), QStringLiteral("AnchorOffset"), QPointF(0, 0)).toPointF();
  // Keeps a damaged setting within the kinds _AnchorPoint knows.
  anchor = std::clamp(CFG_GetValue(_Group(), QStringLiteral("Anchor"), 0).toInt(), 0, 4);
}

void CFindInTraceDialog::WriteSettings() {
  CFG_SetValue(_Group(), QStringLiteral("SearchHistory"), CComboBox::GetItemTexts(comboBoxFindWhat));
  CFG_SetValue(_Group(), QStringLiteral("FindOptionsVisible"), findOptionsVisible);
  CFG_SetValue(_Group(), QStringLiteral("LocationOptionsVisible"), locationOptionsVisible);
  CFG_SetValue(_Group(), QStringLiteral("MatchWholeWordChecked"), matchWholeWord);
  CFG_SetValue(_Group(), QStringLiteral("MatchCaseChecked"), matchCase);
  CFG_SetValue(_Group(), QStringLiteral("UseRegexpChecked"), useRegexp);
  CFG_SetValue(_Group(), QStringLiteral("FindWhatText"), searchText);
  CFG_SetValue(_Group(), QStringLiteral("LookInText"), lookInMask);
  CFG_SetValue(_Group(), QStringLiteral("AnchorOffset"), anchorOffset);
  CFG_SetValue(_Group(), QStringLiteral("Anchor"), anchor);
}

// Stores the offset between the nearest anchor points as a share of the parent's size. In the
// example at TFIND_GetNearestAnchor the dialog's corner is at (980, 20), 20 left of and 20 below
// the parent's, so the offset is (-0.02, 0.025).
void CFindInTraceDialog::RecordAnchor() {
  const QWidget* parent = parentWidget();
  if (!parent) return;
  int kind = 0;
  const QPointF parentPoint = TFIND_GetNearestAnchor(this, &kind);
  const QRect frame = frameGeometry();
  const QRectF d(QPointF(parent->mapFromGlobal(frame.topLeft())), QSizeF(frame.size()));
  const QPointF delta = _AnchorPoint(d, kind) - parentPoint;
  anchor = kind;
  anchorOffset = QPointF(parent->width() >= 1 ? delta.x() / parent->width() : delta.x(),
                         parent->height() >= 1 ? delta.y() / parent->height() : delta.y());
}

// The reverse of RecordAnchor, in the parent's coordinates. With that offset and a parent widened
// to 1200 by 800, the corner lands at (1176, 20); less the dialog's width of 280 the position is
// (896, 20).
QPoint CFindInTraceDialog::GetAnchoredPos() const {
  const QWidget* parent = parentWidget();
  if (!parent) return pos();
  const QRectF p(QPointF(0, 0), QSizeF(parent->size()));
  const QPointF base = _AnchorPoint(p, anchor);
  const QPointF point(base.x() + anchorOffset.x() * parent->width(), base.y() + anchorOffset.y() * parent->height());
  const QRectF own(QPointF(0, 0), QSizeF(frameGeometry().size()));
  return (point - _AnchorPoint(own, anchor)).toPoint();
}

void CFindInTraceDialog::ShowWithText(const QString& text) {
  if (!text.isEmpty()) searchText = text;
  ApplyState();
  comboBoxFindWhat->setFocus();
  comboBoxFindWhat->lineEdit()->selectAll();
  GUI_SetFontRecursive(this, GUI_GetFont(FONT_APP));
  // Taken before show, since moveEvent compares with it to ignore the moves of the first second.
  showTime = QDateTime::currentMSecsSinceEpoch();
  show();
  raise();
  activateWindow();
}

void CFindInTraceDialog::showEvent(QShowEvent* event) {
  CDialog::showEvent(event);
  QWidget* parent = parentWidget();
  if (parent) {
    // An offset of (0, 0) is also the default and is taken to mean that no place has been recorded
    // yet.
    if (anchorOffset == QPointF(0, 0)) GUI_CenterOnParent(this);
    else move(parent->mapToGlobal(GetAnchoredPos()));
  }
  comboBoxFindWhat->lineEdit()->selectAll();
  comboBoxFindWhat->lineEdit()->setFocus();
  comboBoxFindWhat->setMinimumWidth(40);
}

void CFindInTraceDialog::moveEvent(QMoveEvent* event) {
  CDialog::moveEvent(event);
  // Moves within a second of ShowWithText can come from placing the dialog and are not recorded as
  // the user's choice.
  if (isVisible() && QDateTime::currentMSecsSinceEpoch() - showTime > 1000) RecordAnchor();
}

void CFindInTraceDialog::accept() {
  RecordAnchor();
  QDialog::accept();
}

void CFindInTraceDialog::reject() {
  if (!runHistory.isEmpty()) searchText = runHistory.first();
  QDialog::reject();
}

bool CFindInTraceDialog::eventFilter(QObject* watched, QEvent* event) {
  QWidget* parent = parentWidget();
  if (event->type() == QEvent::MouseButtonPress) {
    if (watched == buttonFindOptions) OnButtonFindOptionsClicked();
    else if (watched == buttonLocationOptions) OnButtonLocationOptionsClicked();
  } else if (watched == parent && event->type() == QEvent::Move && isVisible()) {
    // The dialog follows the main window as it moves, unless its anchored place no longer overlaps
    // the window; then it stays where it is.
    const QPoint at = GetAnchoredPos();
    if (QRect(at, frameGeometry().size()).intersects(QRect(QPoint(0, 0), parent->size())))
      move(parent->mapToGlobal(at));
  } else if (watched != parent && event->type() == QEvent::KeyPress) {
    // Enter in the search field starts find all. Returning true consumes the key, so the dialog's
    // default button is not pressed as well; keys of the parent are excluded.
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      OnFindAllRequested();
      return true;
    }
  }
  return CDialog::eventFilter(watched, event);
}
