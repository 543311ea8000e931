// findreplacedialog.cpp: the find dialog: its form (findreplacedialog.ui),
// options, Find Next / Find Prev across the scope, Find All, history,
// settings and placement beside the main window.
#include "ui/windows/search/findreplacedialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCompleter>
#include <QDateTime>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <algorithm>
#include <climits>
#include <cmath>

#include "commands/cmdrun.h"
#include "foundation/app/cfg.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "script/scrservices.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/smallwidgets.h"
#include "ui/widgets/style.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/search/findresultswindow.h"
#include "ui/windows/search/search_hooks.h"
#include "ui/windows/trace/tracefind.h"
#include "ui_findreplacedialog.h"

namespace {

// Keeps the search options as plain fields mirrored by the form's widgets: a change in a widget
// runs a slot that updates its field, and ApplyOptionsToForm carries the fields back. FindNext
// walks the documents of the chosen scope, wrapping round, and hands a match to the source window
// by the MatchFound signal; FindAll fills a tab of the results window instead. Both record the
// text in the history box. Settings are read once in the constructor and written in the
// destructor. The place is held as an anchor plus a fraction of the parent's size, so it survives
// a resized main window.
CFindReplaceDialog* _findDialog = nullptr;
// Limits both the combo box and the number of stored entries taken over by ReadSettings.
const int _historySize = 20;
// The source window's GUI commands Find Next (F3) and Find Prev (Shift+F3).

const CFG_GROUP_PATH& _FindGroup() {
  // Built on the first call and shared by all the reads and writes below, so the keys stay in one
  // group.
  static const CFG_GROUP_PATH g{QStringLiteral("AppData"), QStringLiteral("FindReplaceDialog")};
  return g;
}

// A corner (or the centre) of a rectangle by anchor: 0 top-left, 1
// top-right, 2 bottom-right, 3 bottom-left, 4 centre (whole pixels).
QPointF _FindAnchorPoint(const QRect& r, int anchor) {
  // Adds the width and height rather than using QRect::right() and bottom(), which are one pixel
  // less. For a rectangle at (0, 0) of 800 x 600, anchor 2 gives (800, 600) and anchor 4 gives
  // (400, 300). Saving and restoring a place both use this function, so the convention cancels
  // out.
  switch (anchor) {
    case 1: return QPointF(r.left() + r.width(), r.top());
    case 2: return QPointF(r.left() + r.width(), r.top() + r.height());
    case 3: return QPointF(r.left(), r.top() + r.height());
    case 4: return QPointF((2 * r.left() + r.width()) / 2, (2 * r.top() + r.height()) / 2);
    default: return QPointF(r.topLeft());
  }
}

// A stored value read back as a boolean; anything else than a boolean word
// or number is the default.
bool _ReadBool(const QString& key, bool fallback) {
  // The value is compared as text, so a stored bool, the word "TRUE" and the number 1 all give the
  // same result. A value such as "2" matches nothing and ends at the warning with the fallback.
  const QVariant v = CFG_GetValue(_FindGroup(), key, fallback);
  const QString text = v.toString().trimmed().toLower();
  if (text == QLatin1String("true") || text == QLatin1String("1")) return true;
  if (text == QLatin1String("false") || text == QLatin1String("0")) return false;
  LOG_GuiWarning(QStringLiteral("Find dialog: setting \"%1\" is not a boolean; the default is used").arg(key));
  return fallback;
}

// Takes the value only if it parses completely and lies in low..high, both ends included. With
// 0..2, a stored "3" or "abc" is logged and replaced by the fallback, not clamped.
int _ReadInt(const QString& key, int low, int high, int fallback) {
  bool ok = false;
  const int v = CFG_GetValue(_FindGroup(), key, fallback).toString().toInt(&ok);
  if (ok && v >= low && v <= high) return v;
  LOG_GuiWarning(QStringLiteral("Find dialog: setting \"%1\" is out of range; the default is used").arg(key));
  return fallback;
}


}  // namespace

CFindReplaceDialog* CFindReplaceDialog::Instance() {
  // The result of new is not assigned here because the constructor itself sets _findDialog. The
  // parent is the main window, which placement and the move filter rely on.
  if (!_findDialog) new CFindReplaceDialog(GUI_GetMainWindow());
  return _findDialog;
}

// Never makes a dialog; the result is null until one has been constructed and after it is
// destroyed.
CFindReplaceDialog* CFindReplaceDialog::Existing() { return _findDialog; }

// The Current Project scope of a dialog not made yet.
static QStringList& _ProjectDocuments() {
  // A function static, so the list can be filled before there is a dialog; the constructor copies
  // it into projectDocuments.
  static QStringList paths;
  return paths;
}

// Both copies are updated: the static one for a dialog made later, the member for the one in use.
void CFindReplaceDialog::SetProjectDocuments(const QStringList& paths) {
  _ProjectDocuments() = paths;
  if (_findDialog) _findDialog->projectDocuments = paths;
}

CFindReplaceDialog::CFindReplaceDialog(QWidget* parent, Qt::WindowFlags flags) : CDialog(parent, flags) {
  // Set before anything else, so a call of Instance() during construction returns this object
  // instead of making another. A further dialog constructed directly does not replace the first.
  if (!_findDialog) _findDialog = this;
  projectDocuments = _ProjectDocuments();
  // The widget pointers have no initial value, so the form must be built before the focus proxy,
  // connections and filters below use them.
  BuildForm();
  GUI_InitDialog(this);
  GUI_SetFontRecursive(this, GUI_GetFont(FONT_APP));
  setFocusProxy(comboBoxFindWhat);
  // Picking a history entry and typing both end in the same slot, which reads the box's current
  // text and ignores the signals' arguments.
  connect(comboBoxFindWhat, &QComboBox::currentIndexChanged, this,
          &CFindReplaceDialog::OnComboboxFindWhatTextChanged);
  connect(comboBoxFindWhat->lineEdit(), &QLineEdit::textChanged, this,
          &CFindReplaceDialog::OnComboboxFindWhatTextChanged);
  connect(comboBoxLookIn, &QComboBox::currentIndexChanged, this, &CFindReplaceDialog::OnComboboxLookInTextChanged);
  connect(checkBoxMatchWholeWord, &QCheckBox::stateChanged, this,
          &CFindReplaceDialog::OnCheckboxMatchWholeWordStateChanged);
  connect(checkBoxMatchCase, &QCheckBox::stateChanged, this, &CFindReplaceDialog::OnCheckboxMatchCaseStateChanged);
  connect(checkBoxSearchAsmCode, &QCheckBox::stateChanged, this,
          &CFindReplaceDialog::OnCheckboxSearchAsmCodeStateChanged);
  connect(checkBoxUseWildcards, &QCheckBox::stateChanged, this,
          &CFindReplaceDialog::OnCheckboxUseWildcardsStateChanged);
  connect(checkBoxUseRegexp, &QCheckBox::stateChanged, this, &CFindReplaceDialog::OnCheckboxUseRegexpStateChanged);
  connect(checkBoxShowFilePaths, &QCheckBox::stateChanged, this,
          &CFindReplaceDialog::OnCheckboxShowFilePathsStateChanged);
  connect(buttonFindNext, &QPushButton::clicked, this, &CFindReplaceDialog::OnButtonFindNextClicked);
  connect(buttonFindPrev, &QPushButton::clicked, this, &CFindReplaceDialog::OnButtonFindPrevClicked);
  connect(buttonFindAll, &QPushButton::clicked, this, &CFindReplaceDialog::OnButtonFindAllClicked);
  connect(buttonClose, &QPushButton::clicked, this, &CFindReplaceDialog::OnButtonCloseClicked);
  connect(this, &CFindReplaceDialog::MatchFound, CSourceWindow::Instance(), &CSourceWindow::SelectTextIn);
  // The two option buttons are labels without a clicked signal, so eventFilter turns mouse presses
  // on them into calls. The find box and its line edit are filtered for Enter, the parent for its
  // moves.
  buttonFindOptions->installEventFilter(this);
  buttonResultOptions->installEventFilter(this);
  comboBoxFindWhat->installEventFilter(this);
  comboBoxFindWhat->lineEdit()->installEventFilter(this);
  if (parent) parent->installEventFilter(this);
  // ReadSettings fills the fields and the history list; ApplyOptionsToForm below then shows them.
  // In the other order the form would show the defaults.
  ReadSettings();
  currentDocIndex = -1;
  searchPos = QPoint(0, 0);
  ApplyOptionsToForm();
  UpdateOptionFrames();
}

CFindReplaceDialog::~CFindReplaceDialog() {
  // The history is read from the combo box, which still exists here: child widgets are deleted
  // later, by the base class destructor.
  WriteSettings();
  if (_findDialog == this) _findDialog = nullptr;
}

void CFindReplaceDialog::BuildForm() {
  // The generated object is only a set of pointers. The widgets become children of this dialog, so
  // they outlive the local variable once their pointers are copied out.
  Ui::FindReplaceDialog f;
  f.setupUi(this);
  tabWidget = f.tabWidget;
  labelFindWhat = f.labelFindWhat;
  comboBoxFindWhat = f.comboBoxFindWhat;
  labelLookIn = f.labelLookIn;
  comboBoxLookIn = f.comboBoxLookIn;
  buttonFindOptions = f.buttonFindOptions;
  labelFindOptions = f.labelFindOptions;
  frameFindOptions = f.frameFindOptions;
  checkBoxSearchAsmCode = f.checkBoxSearchAsmCode;
  checkBoxMatchCase = f.checkBoxMatchCase;
  checkBoxMatchWholeWord = f.checkBoxMatchWholeWord;
  checkBoxUseWildcards = f.checkBoxUseWildcards;
  checkBoxUseRegexp = f.checkBoxUseRegexp;
  buttonResultOptions = f.buttonResultOptions;
  labelResultOptions = f.labelResultOptions;
  frameResultOptions = f.frameResultOptions;
  checkBoxShowFilePaths = f.checkBoxShowFilePaths;
  buttonFindPrev = f.buttonFindPrev;
  buttonFindNext = f.buttonFindNext;
  buttonFindAll = f.buttonFindAll;
  buttonClose = f.buttonClose;
  // What the designer file leaves to the program: the tab rules, the
  // history's length and case-sensitive completion, and one width for the
  // four buttons, the widest one's. (The form's Replace tab is not offered:
  // nothing here replaces.)
  tabWidget->setStyleSheet(QStringLiteral(GUI_TAB_BAR_RULES GUI_TAB_WIDGET_RULES));
  // With the box full at 20 entries, a text inserted at the top pushes the last one out.
  comboBoxFindWhat->setMaxCount(_historySize);
  if (comboBoxFindWhat->completer()) comboBoxFindWhat->completer()->setCaseSensitivity(Qt::CaseSensitive);
  int widest = 0;
  for (QPushButton* b : {buttonFindPrev, buttonFindNext, buttonFindAll, buttonClose})
    widest = std::max(widest, b->sizeHint().width());
  // For width hints of 70, 82, 64 and 60 the four buttons get a minimum of 82. It is a minimum, so
  // the layout can still widen them.
  for (QPushButton* b : {buttonFindPrev, buttonFindNext, buttonFindAll, buttonClose}) b->setMinimumWidth(widest);
  // The tab measured its page's rows as the page was added, before they had
  // their texts and widths; the page is hidden, so nothing measures them
  // again before it shows: they forget those sizes here.
  for (QLayout* l : f.tabFind->findChildren<QLayout*>()) l->invalidate();
}

// ---- options ---------------------------------------------------------------------------------

void CFindReplaceDialog::OnComboboxFindWhatTextChanged() {
  // While historyGuard is set the box may change without touching findText; that lets entries be
  // added without replacing the text in use.
  if (!historyGuard) findText = comboBoxFindWhat->currentText();
}

void CFindReplaceDialog::OnComboboxFindWhatReturnPressed() { RunFindAll(); }

// The index is the scope number, so the order of the box's entries must match the cases in
// ScopeList.
void CFindReplaceDialog::OnComboboxLookInTextChanged() { lookIn = comboBoxLookIn->currentIndex(); }

// Whole word, wildcards and regexp exclude each other. Clearing the other two boxes runs their
// slots, which set their own flags to false and return early, so the calls do not circle.
// Switching this box off leaves the others alone, so all three may be off.
void CFindReplaceDialog::OnCheckboxMatchWholeWordStateChanged() {
  matchWholeWord = checkBoxMatchWholeWord->isChecked();
  if (!matchWholeWord) return;
  checkBoxUseWildcards->setChecked(false);
  checkBoxUseRegexp->setChecked(false);
}

void CFindReplaceDialog::OnCheckboxMatchCaseStateChanged() { matchCase = checkBoxMatchCase->isChecked(); }

void CFindReplaceDialog::OnCheckboxSearchAsmCodeStateChanged() {
  searchInlineAsm = checkBoxSearchAsmCode->isChecked();
}

// With regexp on, checking this box sets useWildcards, then unchecks the regexp box, whose slot
// clears useRegexp. A box that is already clear raises no signal.
void CFindReplaceDialog::OnCheckboxUseWildcardsStateChanged() {
  useWildcards = checkBoxUseWildcards->isChecked();
  if (!useWildcards) return;
  checkBoxMatchWholeWord->setChecked(false);
  checkBoxUseRegexp->setChecked(false);
}

void CFindReplaceDialog::OnCheckboxUseRegexpStateChanged() {
  useRegexp = checkBoxUseRegexp->isChecked();
  if (!useRegexp) return;
  checkBoxMatchWholeWord->setChecked(false);
  checkBoxUseWildcards->setChecked(false);
}

void CFindReplaceDialog::OnCheckboxShowFilePathsStateChanged() { showFilePaths = checkBoxShowFilePaths->isChecked(); }

// Called from eventFilter on a mouse press. The flag is changed first because UpdateOptionFrames
// derives both the frame and the icon from it.
void CFindReplaceDialog::OnButtonFindOptionsClicked() {
  findOptionsVisible = !findOptionsVisible;
  UpdateOptionFrames();
}

void CFindReplaceDialog::OnButtonResultOptionsClicked() {
  resultOptionsVisible = !resultOptionsVisible;
  UpdateOptionFrames();
}

// The two step buttons go through the command layer instead of calling FindNext here, since
// FindNext needs a document and a position that the dialog does not have.
void CFindReplaceDialog::OnButtonFindNextClicked() { CMD_Execute(CMD_SRC_FIND_NEXT); }
void CFindReplaceDialog::OnButtonFindPrevClicked() { CMD_Execute(CMD_SRC_FIND_PREV); }
void CFindReplaceDialog::OnButtonFindAllClicked() { RunFindAll(); }

// The place is taken while the dialog is still on screen, before closing hides it.
void CFindReplaceDialog::OnButtonCloseClicked() {
  RememberAnchor();
  close();
}

// Sets both frames and both icons from the flags each time, so it can be called after any change
// and from the constructor.
void CFindReplaceDialog::UpdateOptionFrames() {
  frameFindOptions->setVisible(findOptionsVisible);
  frameResultOptions->setVisible(resultOptionsVisible);
  const QString open = QStringLiteral("toggle.png"), closed = QStringLiteral("toggle-expand.png");
  buttonFindOptions->setPixmap(GUI_GetPixmap(findOptionsVisible ? open : closed, true));
  buttonResultOptions->setPixmap(GUI_GetPixmap(resultOptionsVisible ? open : closed, true));
}

// For callers that write the public fields directly. Each setChecked may run a slot that writes
// the same field again, which is why values that a slot could overwrite are copied first.
void CFindReplaceDialog::ApplyOptionsToForm() {
  checkBoxMatchCase->setChecked(matchCase);
  checkBoxSearchAsmCode->setChecked(searchInlineAsm);
  checkBoxShowFilePaths->setChecked(showFilePaths);
  // The three exclusive boxes: the ones switched off first, so that one
  // switched on does not clear a flag still to be applied.
  const bool word = matchWholeWord, wild = useWildcards, regexp = useRegexp;
  // With wildcards on, unchecking its box makes the slot clear useWildcards, but the copy in wild
  // still switches it on again below. If a caller set two of the three flags, the one applied
  // later clears the earlier.
  checkBoxMatchWholeWord->setChecked(false);
  checkBoxUseWildcards->setChecked(false);
  checkBoxUseRegexp->setChecked(false);
  checkBoxMatchWholeWord->setChecked(word);
  checkBoxUseWildcards->setChecked(wild);
  checkBoxUseRegexp->setChecked(regexp);
  // setText runs the text slot, which writes findText from the box. The copy is put back
  // afterwards, so the field holds exactly the caller's text.
  const QString text = findText;
  comboBoxFindWhat->lineEdit()->setText(text);
  findText = text;
  // lookIn can be written from outside, so the index is held to the three entries: 5 selects entry
  // 2.
  comboBoxLookIn->setCurrentIndex(qBound(0, lookIn, 2));
}

// The scope is a list of exactly one path, so the document loop works the same for all three
// scopes.
void CFindReplaceDialog::SetCurrentDocument(const QString& path) { currentDocuments = QStringList{path}; }

// Returns a reference to the live list, not a copy. A lookIn outside 1 and 2 means the current
// document.
const QStringList& CFindReplaceDialog::ScopeList() const {
  switch (lookIn) {
    case 1: return openDocuments;
    case 2: return projectDocuments;
    default: return currentDocuments;
  }
}

// ---- searching -----------------------------------------------------------------------------------

void CFindReplaceDialog::AdvanceDocument() {
  // Wraps round: with three documents, index 2 goes to 0, and the initial -1 also goes to 0. An
  // empty scope leaves the index unchanged and avoids a division by zero.
  const int n = static_cast<int>(ScopeList().size());
  if (n > 0) currentDocIndex = (currentDocIndex + 1) % n;
}

// Searches from the given position, then through the rest of the scope, and emits MatchFound for
// the first hit or reports that there was none. An empty text repeats the last find text; if that
// is empty too, nothing happens.
void CFindReplaceDialog::FindNext(const QString& text, const QString& path, QPoint position) {
  if (!text.isEmpty()) findText = text;
  if (findText.isEmpty()) return;
  const QStringList documents = ScopeList();
  // A path outside the scope leaves currentDocIndex where the last search put it, so the search
  // goes on from there.
  if (!path.isEmpty()) {
    const int at = static_cast<int>(documents.indexOf(path));
    if (at >= 0) currentDocIndex = at;
  }
  searchPos = position;
  const QRegExp matcher = BuildMatcher();
  const int n = static_cast<int>(documents.size());
  int length = 0;
  QString foundIn;
  // Runs n + 1 times so that the starting document is visited twice: first from the position, and
  // last from its edge, which covers the part skipped at first. With three documents and index 1
  // the order is 1, 2, 0, 1; with one document the second pass finds matches before the cursor.
  for (int step = 0; step <= n; ++step) {
    // An index of -1 or one left over from a longer scope gives an empty path. That costs one
    // step, and the n steps that follow still cover the scope.
    const QString document = currentDocIndex >= 0 && currentDocIndex < n ? documents[currentDocIndex] : QString();
    // The search works on a copy, so searchPos changes only on a real hit. A match of length 0, as
    // a regexp like "a*" can give, does not count as one.
    QPoint at = searchPos;
    length = FindInDocument(matcher, document, at, backward, searchInlineAsm);
    if (length > 0) {
      searchPos = at;
      foundIn = document;
      break;
    }
    AdvanceDocument();
    // The following document is entered at its far end when going backward and at its start
    // otherwise; column -1 stands for the end of the line.
    searchPos = backward ? QPoint(-1, INT_MAX) : QPoint(0, 0);
    // Checked between documents, so a long scope does not hold up the program's exit.
    if (SCR_AppClosing()) break;
  }
  if (length > 0) {
    // searchPos now holds the start of the match. The empty status text removes a "not found"
    // message left by an earlier search.
    emit MatchFound(CSourceWindow::GetFileNo(foundIn), searchPos, length);
    SEARCH_StatusMessage(QString());
  } else {
    char buffer[256];
    // The byte arrays are named variables because MSG_Format receives pointers into them, which
    // must stay valid during the call.
    const QByteArray name = CSourceWindow::Instance()->GetName().toUtf8();
    const QByteArray what = findText.toUtf8();
    MSG_Format(248, buffer, sizeof buffer, name.constData(), what.constData());
    const QString message = QString::fromUtf8(buffer);
    LOG_GuiInfo(message);
    SEARCH_StatusMessage(message);
  }
  // A text enters the history even if it was not found, but only once per run, so repeated F3 does
  // not fill the box with copies.
  if (!searchedTexts.contains(findText)) {
    searchedTexts.append(findText);
    AddToHistory(true);
  }
}

// With the default options and the text foo this gives "Find all 'foo', Show Filepaths, " and then
// the selected entry of the look-in box.
QString CFindReplaceDialog::BuildResultsHeading() const {
  QString heading = QStringLiteral("Find all '") + findText + QLatin1Char('\'');
  if (matchCase) heading += QStringLiteral(", Match Case");
  if (matchWholeWord) heading += QStringLiteral(", Whole Word");
  if (searchInlineAsm) heading += QStringLiteral(", Include Inline Assembly Code");
  if (useWildcards) heading += QStringLiteral(", Use Wildcards");
  if (useRegexp) heading += QStringLiteral(", Use Regexp");
  if (showFilePaths) heading += QStringLiteral(", Show Filepaths");
  return heading + QStringLiteral(", ") + comboBoxLookIn->currentText();
}

// Relies on the results window's order of calls: AddResultsTab makes the tab current, the search
// adds its lines to that tab, and FinishResults closes it with the count.
void CFindReplaceDialog::FindAll() {
  if (findText.isEmpty()) return;
  CFindResultsWindow* results = CFindResultsWindow::Instance();
  results->AddResultsTab(findText, BuildResultsHeading(), true);
  SEARCH_ShowWindow(results);
  // Resets the walk, so AdvanceDocument below puts the index on the first document, or leaves it
  // at -1 for an empty scope.
  currentDocIndex = -1;
  searchPos = QPoint(0, 0);
  // Settles the three exclusive options before BuildMatcher reads them, in case a caller had set
  // several.
  ApplyOptionsToForm();
  AdvanceDocument();
  FindAllInDocuments(BuildMatcher(), ScopeList(), searchInlineAsm, showFilePaths);
  results->FinishResults();
  if (!searchedTexts.contains(findText)) {
    searchedTexts.append(findText);
    AddToHistory(false);
  }
}

void CFindReplaceDialog::RunFindAll() {
  // Every override must be paired with one restore. FindAll returns normally even for an empty
  // text, so the restore is reached, and the dialog closes in that case too.
  QApplication::setOverrideCursor(Qt::BusyCursor);
  FindAll();
  QApplication::restoreOverrideCursor();
  RememberAnchor();
  close();
}

// Inserting into an empty box makes the new entry current and runs the text slot; guarded decides
// whether that slot may write findText. The old guard value is put back rather than false, so the
// call can be nested.
void CFindReplaceDialog::AddToHistory(bool guarded) {
  const bool old = historyGuard;
  historyGuard = guarded;
  const QString text = findText;
  comboBoxFindWhat->insertItem(0, text);
  // Written only when different, because setText moves the cursor and drops the selection.
  if (comboBoxFindWhat->lineEdit()->text() != text) comboBoxFindWhat->lineEdit()->setText(text);
  findText = text;
  historyGuard = old;
}

// The given path becomes the current-document scope, but lookIn is kept, so F3 still goes through
// all open or project documents if that scope is chosen.
void CFindReplaceDialog::FindFromEditor(int how, const QString& path, QPoint position, const QString& text) {
  CFindReplaceDialog* d = Instance();
  d->SetCurrentDocument(path);
  if (how == 1) {
    // backward is a public field that callers may have set, so its value is restored after this
    // one search.
    const bool old = d->backward;
    d->backward = true;
    d->FindNext(d->findText, path, position);
    d->backward = old;
    return;
  }
  d->FindNext(how == 2 ? text : d->findText, path, position);
}

void CFindReplaceDialog::ShowWithText(const QString& text) {
  // Replaces the find text even when text is empty, unlike FindNext, which keeps the old one.
  findText = text;
  ApplyOptionsToForm();
  comboBoxFindWhat->lineEdit()->setFocus();
  comboBoxFindWhat->lineEdit()->selectAll();
  GUI_SetFontRecursive(this, GUI_GetFont(FONT_APP));
  // Must be set before show(): moveEvent uses it to tell the moves made while the dialog is being
  // placed from those of the user.
  shownAt = static_cast<U64>(QDateTime::currentMSecsSinceEpoch());
  show();
  raise();
  activateWindow();
}

// ---- closing, settings and placement ----------------------------------------------------------------

void CFindReplaceDialog::reject() {
  // Goes back to the first text searched in this run: after foo and then bar, the box shows foo
  // again. Without a search the text stays as typed.
  if (!searchedTexts.isEmpty()) {
    findText = searchedTexts.first();
    // The box follows, or its editing end (when the dialog hides) would
    // take the find text back from it.
    comboBoxFindWhat->lineEdit()->setText(findText);
  }
  CDialog::reject();
}

void CFindReplaceDialog::ReadSettings() {
  findOptionsVisible = _ReadBool(QStringLiteral("FindOptionsVisible"), false);
  resultOptionsVisible = _ReadBool(QStringLiteral("ResultOptionsVisible"), false);
  matchWholeWord = _ReadBool(QStringLiteral("MatchWholeWordChecked"), false);
  searchInlineAsm = _ReadBool(QStringLiteral("SearchInlineAsmCode"), false);
  matchCase = _ReadBool(QStringLiteral("MatchCaseChecked"), false);
  useWildcards = _ReadBool(QStringLiteral("UseWildcardsChecked"), false);
  useRegexp = _ReadBool(QStringLiteral("UseRegexpChecked"), false);
  showFilePaths = _ReadBool(QStringLiteral("ShowFilePaths"), true);
  // A hand-edited file may switch on more than one exclusive option; the
  // first in the dialog's order wins.
  if (useWildcards) matchWholeWord = useRegexp = false;
  // Wildcards beat both other options and regexp beats whole word, so a store with all three on
  // leaves only useWildcards set.
  if (useRegexp) matchWholeWord = false;
  findText = CFG_GetValue(_FindGroup(), QStringLiteral("FindWhatText"), QString()).toString();
  lookIn = _ReadInt(QStringLiteral("LookInText"), 0, 2, 0);
  anchor = _ReadInt(QStringLiteral("Anchor"), 0, 4, 0);
  const QVariant offset = CFG_GetValue(_FindGroup(), QStringLiteral("AnchorOffset"), QPointF(0, 0));
  // toPointF gives (0, 0) for a value that is not a point, so the type is tested separately to get
  // the warning. The finite test drops NaN and infinity; offsets up to twice the parent's size are
  // kept.
  const QPointF point = offset.toPointF();
  // A dialog placed more than a main window's size away is lost from view.
  if (offset.canConvert<QPointF>() && std::isfinite(point.x()) && std::isfinite(point.y()) &&
      std::fabs(point.x()) <= 2.0 && std::fabs(point.y()) <= 2.0) {
    anchorOffset = point;
  } else {
    // (0, 0) stands for "not placed", which makes showEvent centre the dialog.
    anchorOffset = QPointF(0, 0);
    LOG_GuiWarning(QStringLiteral("Find dialog: setting \"AnchorOffset\" is out of range; the default is used"));
  }
  const QVariant saved = CFG_GetValue(_FindGroup(), QStringLiteral("SearchHistory"), QStringList());
  QStringList history;
  if (saved.typeId() == QMetaType::QStringList || saved.typeId() == QMetaType::QVariantList) {
    history = saved.toStringList();
  } else if (saved.typeId() == QMetaType::QString) {
    // The store gives a one-item list back as its text.
    history = QStringList{saved.toString()};
  } else if (!saved.isValid()) {
    // An empty list as older versions stored it: nothing to warn about.
  } else {
    LOG_GuiWarning(QStringLiteral("Find dialog: setting \"SearchHistory\" is not a list; it is dropped"));
  }
  // Drops empty entries; a null QString compares equal to an empty one.
  history.removeAll(QString());
  // The check against repeats covers only the current run, so a text searched in two runs can be
  // stored twice; the upper, newer entry is the one kept.
  history.removeDuplicates();
  const bool old = historyGuard;
  // Adding to an empty box selects its first entry. Without the guard that entry would overwrite
  // the findText just read.
  historyGuard = true;
  comboBoxFindWhat->addItems(history.mid(0, _historySize));
  historyGuard = old;
}

// The keys must match those in ReadSettings. The document lists, searchedTexts and backward belong
// to the run and are not stored.
void CFindReplaceDialog::WriteSettings() {
  CFG_SetValue(_FindGroup(), QStringLiteral("FindOptionsVisible"), findOptionsVisible);
  CFG_SetValue(_FindGroup(), QStringLiteral("ResultOptionsVisible"), resultOptionsVisible);
  CFG_SetValue(_FindGroup(), QStringLiteral("MatchWholeWordChecked"), matchWholeWord);
  CFG_SetValue(_FindGroup(), QStringLiteral("SearchInlineAsmCode"), searchInlineAsm);
  CFG_SetValue(_FindGroup(), QStringLiteral("MatchCaseChecked"), matchCase);
  CFG_SetValue(_FindGroup(), QStringLiteral("UseWildcardsChecked"), useWildcards);
  CFG_SetValue(_FindGroup(), QStringLiteral("UseRegexpChecked"), useRegexp);
  CFG_SetValue(_FindGroup(), QStringLiteral("ShowFilePaths"), showFilePaths);
  CFG_SetValue(_FindGroup(), QStringLiteral("FindWhatText"), findText);
  CFG_SetValue(_FindGroup(), QStringLiteral("LookInText"), lookIn);
  CFG_SetValue(_FindGroup(), QStringLiteral("AnchorOffset"), anchorOffset);
  CFG_SetValue(_FindGroup(), QStringLiteral("Anchor"), anchor);
  // The settings file cannot hold an empty list (it would read back as no
  // value at all): no history is no entry.
  const QStringList history = CComboBox::GetItemTexts(comboBoxFindWhat);
  if (history.isEmpty())
    CFG_RemoveKey(_FindGroup(), QStringLiteral("SearchHistory"));
  else
    CFG_SetValue(_FindGroup(), QStringLiteral("SearchHistory"), history);
}

// Stores the distance between the dialog's corner and the same corner of the parent as fractions
// of the parent's size. For a 1000 x 800 parent and anchor 1 at (1000, 0), a dialog whose
// top-right is at (900, 80) gives (-0.1, 0.1).
void CFindReplaceDialog::RememberAnchor() {
  const QWidget* parent = parentWidget();
  if (!parent) return;
  int kind = 0;
  const QPointF parentPoint = TFIND_GetNearestAnchor(this, &kind);
  const QRect frame = frameGeometry();
  // frameGeometry is in screen coordinates and includes the title bar; only the top-left needs
  // mapping, since the size is the same in both systems.
  const QRect own(parent->mapFromGlobal(frame.topLeft()), frame.size());
  const QPointF delta = _FindAnchorPoint(own, kind) - parentPoint;
  anchor = kind;
  // A parent without width or height cannot be divided by; the former fraction is then kept.
  if (parent->width() > 0) anchorOffset.setX(delta.x() / parent->width());
  if (parent->height() > 0) anchorOffset.setY(delta.y() / parent->height());
}

// The reverse of RememberAnchor. With anchor 1, offset (-0.1, 0.1) and a 1000 x 800 parent the
// corner lies at (900, 80), and a frame 300 wide starts at (600, 80). Widening the parent to 2000
// moves the corner to 1800 and the start to 1500.
QPoint CFindReplaceDialog::GetAnchoredPos() const {
  const QWidget* parent = parentWidget();
  if (!parent) return pos();
  const QPointF base = _FindAnchorPoint(QRect(QPoint(0, 0), parent->size()), anchor);
  const QPointF point(base.x() + anchorOffset.x() * parent->width(), base.y() + anchorOffset.y() * parent->height());
  const QRect frame = frameGeometry();
  const QPointF own = _FindAnchorPoint(QRect(QPoint(0, 0), frame.size()), anchor);
  // The frame's top-left; the dialog's position is its frame's position.
  return parent->mapToGlobal((point - own).toPoint());
}

void CFindReplaceDialog::showEvent(QShowEvent* event) {
  CDialog::showEvent(event);
  if (parentWidget()) {
    // The exact value (0, 0) selects centring; any other offset restores the remembered place.
    if (anchorOffset == QPointF(0, 0)) GUI_CenterOnParent(this);
    else move(GetAnchoredPos());
  }
  comboBoxFindWhat->lineEdit()->selectAll();
  comboBoxFindWhat->setFocus();
  comboBoxFindWhat->setMinimumWidth(40);
}

void CFindReplaceDialog::moveEvent(QMoveEvent* event) {
  CDialog::moveEvent(event);
  // Moves within a second of ShowWithText come from placing the dialog and would overwrite the
  // remembered anchor. With shownAt 5000, a move at 6000 is ignored and one at 6001 is stored.
  if (isVisible() && static_cast<U64>(QDateTime::currentMSecsSinceEpoch()) > shownAt + 1000) RememberAnchor();
}

bool CFindReplaceDialog::eventFilter(QObject* watched, QEvent* event) {
  QWidget* parent = parentWidget();
  if (event->type() == QEvent::MouseButtonPress) {
    // The press is not consumed; it goes on to the base class below.
    if (watched == buttonFindOptions) OnButtonFindOptionsClicked();
    else if (watched == buttonResultOptions) OnButtonResultOptionsClicked();
  } else if (parent && watched == parent && event->type() == QEvent::Move && isVisible()) {
    // The main window moved, so the dialog follows to the same relative place.
    const QPoint at = GetAnchoredPos();
    const QRect placed(parent->mapFromGlobal(at), frameGeometry().size());
    // Follows only if the place touches the main window's area; a dialog set wholly beside it
    // stays where it is on the screen.
    if (placed.intersects(QRect(QPoint(0, 0), parent->size()))) move(at);
  } else if (watched != parent && event->type() == QEvent::KeyPress) {
    // The parent is excluded above, so Enter typed in the main window does not start a search.
    // Returning true keeps the key from the dialog's own Enter handling, which could press a
    // button as well.
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      RunFindAll();
      return true;
    }
  }
  return CDialog::eventFilter(watched, event);
}
