// findsearch_test.cpp: the find dialog over the demo program's sources:
// Find All with scope Current Project against grep (file and line of every
// match, python3's overlapping count), an expanded line keeping the line
// numbers below it; F3 and Shift+F3 wrapping in a document and across the
// open documents; the not-found message; the option boxes; the history;
// Return and Escape; the settings written at exit and read back.
#include <optional>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <memory>
#include <sys/stat.h>

#include "common/services_guard.h"
#include "common/log_capture.h"
#include "foundation/app/cfg.h"
#include "ui/widgets/smallwidgets.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "proginfo/proginfo.h"
#include "ui/windows/code/code_fixture.h"
#include "ui/windows/code/code_hooks.h"
#include "ui/windows/code/sourceeditor.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/code/srcfileswindow.h"
#include "ui/windows/search/findreplacedialog.h"
#include "ui/windows/search/findresultswindow.h"
#include "ui/windows/search/search_hooks.h"
#include "ui/widgets/formattedtext.h"
#include "ui/widgets/textviewer.h"

using namespace codetest;

namespace {

// Holds the latest status text, as each call overwrites it. Nothing in these tests clears it, so a
// check for an empty status also depends on the searches run before it in the same process.
QString _status;
void _RecordStatus(const QString& text) { _status = text; }
const SEARCH_SERVICES _recordingSearch = {_RecordStatus, nullptr};
// The source window's find keys reach the dialog as the application wires
// them.
const CODE_SERVICES _editorFind = [] {
  // Value-initialised, so the services not set here are null instead of indeterminate.
  CODE_SERVICES s{};
  s.findFromEditor = CFindReplaceDialog::FindFromEditor;
  return s;
}();

// Sets up the program, the two service tables and the source window for one test, and undoes it at
// the end. If the program doesn't come up, source stays null and project empty, so a test must
// check program->up before anything else.
struct SearchSession {
  std::unique_ptr<PROGRAM> program;
  // Optional, so that the services are replaced only once the program is up, and the destructor
  // can choose when each guard ends.
  std::optional<TEST_ServicesGuard<SEARCH_SERVICES>> search;
  std::optional<TEST_ServicesGuard<CODE_SERVICES>> code;
  CSourceWindow* source = nullptr;
  QStringList project;
  SearchSession() {
    program = std::make_unique<PROGRAM>("demo_cm3_O0_dw5", CORE_ID_CORTEX_M3);
    if (!program->up) return;
    search.emplace(SEARCH_SetServices, SEARCH_GetServices, _recordingSearch);
    code.emplace(CODE_SetServices, CODE_GetServices, _editorFind);
    source = CSourceWindow::Instance();
    source->resize(900, 600);
    source->show();
    CSourceFilesWindow* files = CSourceFilesWindow::Instance();
    // Called directly to fill the file list from the program file.
    files->OnProgramFileOpened(QString::fromStdString(FirmwarePath("demo_cm3_O0_dw5")));
    project = files->GetFilePaths();
    // The list also goes to the Python count, which would add the matches of a repeated path
    // twice.
    project.removeDuplicates();
    QApplication::processEvents();
  }
  ~SearchSession() {
    // The documents close while the test's services are still installed. The guards then end in
    // reverse order of their creation, and program, declared first, is destroyed last.
    if (source) source->CloseAll();
    code.reset();
    search.reset();
  }
  // A fresh dialog with the default options and the project scope.
  CFindReplaceDialog* Dialog() {
    // The dialog is one shared instance that keeps the options of the test before, so each of them
    // is set again here.
    CFindReplaceDialog* d = CFindReplaceDialog::Instance();
    d->matchCase = d->matchWholeWord = d->useWildcards = d->useRegexp = d->searchInlineAsm = false;
    d->showFilePaths = true;
    d->backward = false;
    d->projectDocuments = project;
    // A snapshot: documents opened after this call are not in the list unless it is set again.
    d->openDocuments = source->GetFilePaths();
    // Copies the fields to the boxes of the form. A test that changes fields afterwards calls it
    // again to keep both in step.
    d->ApplyOptionsToForm();
    return d;
  }
};

QString _DemoFile(const QStringList& paths, const char* suffix) {
  // The first path with this ending wins; an empty string means none was found, which the tests
  // check.
  for (const QString& p : paths)
    if (p.endsWith(QLatin1String(suffix))) return p;
  return QString();
}

QString _Run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  // Waits without a time limit. A program that can't be started gives empty output, so it shows up
  // as a failed comparison and not as an error of its own.
  p.waitForFinished(-1);
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The (file, line) pairs of grep over the files that exist.
QSet<QPair<QString, int>> _Grep(const QString& text, const QStringList& options, const QStringList& files) {
  QStringList existing;
  for (const QString& f : files)
    if (QFileInfo(f).isFile()) existing << f;
  // A set, since grep prints a line once however many matches it holds; the number of matches is
  // checked separately through Python.
  QSet<QPair<QString, int>> pairs;
  // -F takes the text literally, -H prints the file name even for a single file, which the parsing
  // below needs, and "--" keeps a text starting with a dash from being read as an option.
  const QString out = _Run(QStringLiteral("grep"), QStringList{"-n", "-H", "-F"} + options + QStringList{"--", text} + existing);
  for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    // The output is path:line:text. Colons in the text just add more parts, but the path itself
    // must not contain one.
    const QStringList parts = line.split(QLatin1Char(':'));
    if (parts.size() >= 3) pairs.insert({parts[0], parts[1].toInt()});
  }
  return pairs;
}

// Overlapping matches over tab-expanded lines, as python3 counts them.
int _PythonCount(const QString& text, const QString& mode, const QStringList& files) {
  // Tries each start position and counts a match only if it begins exactly there, so overlapping
  // ones count: "aa" occurs 3 times in "aaaa". The condition m.end()>s leaves out empty matches.
  // Tabs become 4 columns first, like the lines being searched.
  const char* script =
      "import re,sys,os\n"
      "text,mode=sys.argv[1],sys.argv[2]\n"
      "rx=re.escape(text)\n"
      "if mode=='word': rx=r'\\b('+rx+r')\\b'\n"
      "r=re.compile(rx, re.I if mode=='nocase' else 0)\n"
      "n=0\n"
      "for f in sys.argv[3:]:\n"
      "  if not os.path.isfile(f): continue\n"
      "  for line in open(f,encoding='utf-8',errors='replace').read().split('\\n'):\n"
      "    line=line.expandtabs(4)\n"
      "    n+=sum(1 for s in range(len(line)+1) if (lambda m: m and m.start()==s and m.end()>s)(r.search(line,s)))\n"
      "print(n)\n";
  // The script reads the text, then the mode, then the files from its arguments. If Python fails,
  // the output is no number and the count becomes 0.
  return _Run(QStringLiteral("python3"), QStringList{"-c", QString::fromLatin1(script), text, mode} + files)
      .trimmed()
      .toInt();
}

// The (file, line) pairs of the current results tab.
QSet<QPair<QString, int>> _ResultPairs(int* count) {
  CFindResultsWindow* w = CFindResultsWindow::Instance();
  QSet<QPair<QString, int>> pairs;
  *count = 0;
  // Without an open tab the result is an empty set and a count of 0.
  const FIND_RESULTS_TAB* tab = w->GetCurrentTab();
  if (!tab) return pairs;
  for (const CFormattedTextLine* line : tab->lines->lines)
    if (const auto* f = dynamic_cast<const CFindingSrc*>(line)) {
      // Results hold a file number, which is turned back into a path to be comparable with grep's
      // output. Two matches on one line make one pair but add 2 to the count.
      pairs.insert({ELF_GetFilePath(static_cast<U32>(f->position[0])), f->position[1]});
      ++*count;
    }
  return pairs;
}

}  // namespace

TEST(FindSearch, FindAllOverTheProjectEqualsGrep) {
  SearchSession s;
  ASSERT_TRUE(s.program->up);
  ASSERT_GT(s.project.size(), 3);
  struct GREP_CASE {
    const char* text;
    bool matchCase;
    bool wholeWord;
    QStringList grepOptions;
    const char* pythonMode;
  };
  // The options of a row must mean the same to all three tools: ignoring case is -i for grep and
  // "nocase" for the script, whole words are -w and "word".
  const GREP_CASE cases[] = {
      {"g_loop_counter", true, false, {}, "plain"},
      {"demo", false, false, {"-i"}, "nocase"},
      {"tick", true, true, {"-w"}, "word"},
  };
  for (const GREP_CASE& c : cases) {
    CFindReplaceDialog* d = s.Dialog();
    d->findText = QString::fromLatin1(c.text);
    d->matchCase = c.matchCase;
    d->matchWholeWord = c.wholeWord;
    // The scopes are 0 for the current document, 1 for all open documents and 2 for the current
    // project.
    d->lookIn = 2;
    d->ApplyOptionsToForm();
    d->FindAll();
    int count = 0;
    const QSet<QPair<QString, int>> got = _ResultPairs(&count);
    const QSet<QPair<QString, int>> want = _Grep(d->findText, c.grepOptions, s.project);
    // Guards against a hollow pass: if grep fails or finds nothing, an empty result would equal
    // it.
    EXPECT_FALSE(want.isEmpty()) << c.text;
    EXPECT_EQ(got, want) << c.text;
    EXPECT_EQ(count, _PythonCount(d->findText, QString::fromLatin1(c.pythonMode), s.project)) << c.text;
    const QString heading = CFindResultsWindow::Instance()->GetLineText(0);
    EXPECT_TRUE(heading.endsWith(QStringLiteral(", Current Project"))) << heading.toStdString();
  }
}

TEST(FindSearch, AnExpandedLineKeepsTheNumbersBelowIt) {
  SearchSession s;
  ASSERT_TRUE(s.program->up);
  const QString main = _DemoFile(s.project, "/demo/main.c");
  ASSERT_FALSE(main.isEmpty());
  s.source->Open(main);
  CSourceEditor* e = s.source->GetTextEditor();
  // The first line with code near the top, expanded with its instructions.
  int row = -1;
  // Rows count from 0 and source lines from 1, hence r + 1. At least two instructions are
  // required, so the expansion inserts more than one line and an error of one can't hide.
  for (int r = 0; r < e->GetRowCount() && row < 0; ++r)
    if (e->IsStatementRow(r) && ELF_GetSrcLineInstAddrs(CSrcLoc(e->GetFileNo(), static_cast<U32>(r + 1))).size() >= 2)
      row = r;
  ASSERT_GE(row, 0);
  e->ToggleLineExpansion(row);
  QApplication::processEvents();
  ASSERT_TRUE(e->IsLineExpanded(CSrcLoc(e->GetFileNo(), static_cast<U32>(row + 1))));
  CFindReplaceDialog* d = s.Dialog();
  d->findText = QStringLiteral("g_loop_counter");
  d->matchCase = true;
  d->lookIn = 0;
  // Scope 0 searches this document, so it has to be named before the search.
  d->SetCurrentDocument(main);
  d->ApplyOptionsToForm();
  d->FindAll();
  int count = 0;
  const QSet<QPair<QString, int>> got = _ResultPairs(&count);
  // The pairs must match the file on disk, although the editor's text now has extra lines.
  EXPECT_EQ(got, _Grep(d->findText, {}, {main}));
  // The text positions count the instruction lines; the shown line numbers do not.
  const FIND_RESULTS_TAB* tab = CFindResultsWindow::Instance()->GetCurrentTab();
  const int n = static_cast<int>(ELF_GetSrcLineInstAddrs(CSrcLoc(e->GetFileNo(), static_cast<U32>(row + 1))).size());
  for (const CFormattedTextLine* line : tab->lines->lines)
    if (const auto* f = dynamic_cast<const CFindingSrc*>(line)) {
      const int textLine = f->match.y();
      EXPECT_EQ(f->position[1], textLine > row ? textLine + 1 - n : textLine + 1);
    }
}

TEST(FindSearch, F3AndShiftF3WrapInADocumentAndAcrossOpenDocuments) {
  SearchSession s;
  ASSERT_TRUE(s.program->up);
  const QString main = _DemoFile(s.project, "/demo/main.c");
  const QString calc = _DemoFile(s.project, "/demo/calc.c");
  ASSERT_FALSE(main.isEmpty());
  ASSERT_FALSE(calc.isEmpty());
  s.source->Open(calc);
  // Opened last, so main.c is the active document and the editor fetched next is its own.
  s.source->Open(main);
  CSourceEditor* e = s.source->GetTextEditor();
  CFindReplaceDialog* d = s.Dialog();
  d->findText = QStringLiteral("g_loop_counter");
  d->matchCase = true;
  d->lookIn = 0;
  d->ApplyOptionsToForm();
  // The rows of main.c holding the text.
  QList<int> rows;
  const QStringList lines = CFindReplaceDialog::GetDocumentLines(main, false);
  for (int r = 0; r < lines.size(); ++r)
    if (lines[r].contains(d->findText)) rows << r;
  // With fewer than two matching rows, wrapping could not be told from staying in place.
  ASSERT_GE(rows.size(), 2);
  // F3 from the last match wraps to the first; Shift+F3 from the first
  // wraps back to the last.
  e->SetCursor(QPoint(0, rows.last()));
  s.source->OnActionFindNextTriggered();
  EXPECT_EQ(e->GetCursor().y(), rows.last());
  s.source->OnActionFindNextTriggered();
  EXPECT_EQ(e->GetCursor().y(), rows.first());
  s.source->OnActionFindPrevTriggered();
  EXPECT_EQ(e->GetCursor().y(), rows.last());
  EXPECT_FALSE(d->backward) << "the backward flag is restored";
  // Wrapping around is no failure and must not be reported in the status bar.
  EXPECT_TRUE(_status.isEmpty());
  // Not found: message 248 in the status bar and the log.
  TEST_LogCapture log;
  d->findText = QStringLiteral("no_such_text_anywhere");
  // Kept to show that a search without a match leaves the cursor where it was.
  const QPoint before = e->GetCursor();
  s.source->OnActionFindNextTriggered();
  char buffer[256];
  // Built from the message catalogue with the window's name and the searched text, so the status
  // bar and the log are compared with the same wording.
  const QString message = QString::fromUtf8(MSG_Format(248, buffer, sizeof buffer,
                                                       s.source->GetName().toUtf8().constData(),
                                                       "no_such_text_anywhere"));
  EXPECT_EQ(_status, message);
  EXPECT_TRUE(message.contains("no occurence of \"no_such_text_anywhere\" found"));
  EXPECT_EQ(log.Count(message.toStdString()), 1) << log.Text();
  EXPECT_EQ(e->GetCursor(), before);
  // All open documents, backward: from the first match of main.c to the
  // last match of the document before it in the list.
  d->findText = QStringLiteral("calc_");
  d->lookIn = 1;
  d->openDocuments = s.source->GetFilePaths();
  // Exactly two documents are needed, as 1 - mainAt picks the other one: 0 gives 1 and 1 gives 0.
  ASSERT_EQ(d->openDocuments.size(), 2);
  const int mainAt = static_cast<int>(d->openDocuments.indexOf(main));
  const QString other = d->openDocuments[1 - mainAt];
  QList<int> mainRows;
  const QStringList mainLines = CFindReplaceDialog::GetDocumentLines(main, false);
  for (int r = 0; r < mainLines.size(); ++r)
    if (mainLines[r].contains("calc_")) mainRows << r;
  ASSERT_FALSE(mainRows.isEmpty());
  // Column 0 of the first matching row has no match before it, so going backward has to leave
  // main.c.
  e->SetCursor(QPoint(0, mainRows.first()));
  e->ResetSelection();
  s.source->OnActionFindPrevTriggered();
  EXPECT_EQ(s.source->GetActiveFile().path, other);
  const QStringList otherLines = CFindReplaceDialog::GetDocumentLines(other, false);
  // The loop runs to the end without a break, so the last matching row remains.
  int lastOther = -1;
  for (int r = 0; r < otherLines.size(); ++r)
    if (otherLines[r].contains("calc_")) lastOther = r;
  // The editor is fetched again because the active document has changed; e still belongs to
  // main.c.
  EXPECT_EQ(s.source->GetTextEditor()->GetCursor().y(), lastOther);
}

TEST(FindSearch, OptionBoxesExcludeEachOther) {
  SearchSession s;
  ASSERT_TRUE(s.program->up);
  CFindReplaceDialog* d = s.Dialog();
  struct EXCL_CASE {
    QCheckBox* on;
    bool word, wild, regexp;  // afterwards
  };
  // The rows run in order and each starts from the state the row before left. That way each tick
  // has to clear the box that was on, and the last row returns to wildcards from whole word.
  const EXCL_CASE cases[] = {
      {d->checkBoxUseWildcards, false, true, false},
      {d->checkBoxUseRegexp, false, false, true},
      {d->checkBoxMatchWholeWord, true, false, false},
      {d->checkBoxUseWildcards, false, true, false},
  };
  for (const EXCL_CASE& c : cases) {
    c.on->setChecked(true);
    EXPECT_EQ(d->checkBoxMatchWholeWord->isChecked(), c.word) << c.on->objectName().toStdString();
    EXPECT_EQ(d->checkBoxUseWildcards->isChecked(), c.wild) << c.on->objectName().toStdString();
    EXPECT_EQ(d->checkBoxUseRegexp->isChecked(), c.regexp) << c.on->objectName().toStdString();
    // The fields must follow the boxes by themselves; nothing here copies the form back.
    EXPECT_EQ(d->matchWholeWord, c.word);
    EXPECT_EQ(d->useWildcards, c.wild);
    EXPECT_EQ(d->useRegexp, c.regexp);
  }
  // The heading names the options in order, then the scope.
  d->findText = QStringLiteral("count");
  d->matchCase = true;
  // Options that are off do not appear in the heading, so just Match Case and Show Filepaths are
  // expected.
  d->matchWholeWord = d->useWildcards = d->useRegexp = d->searchInlineAsm = false;
  d->showFilePaths = true;
  d->lookIn = 2;
  d->ApplyOptionsToForm();
  EXPECT_EQ(d->BuildResultsHeading(), "Find all 'count', Match Case, Show Filepaths, Current Project");
}

TEST(FindSearch, ReturnRunsFindAllEscapeOnlyClosesHistoryKeepsTwenty) {
  SearchSession s;
  ASSERT_TRUE(s.program->up);
  CFindReplaceDialog* d = s.Dialog();
  d->lookIn = 2;
  d->ShowWithText(QStringLiteral("g_loop_counter"));
  QApplication::processEvents();
  ASSERT_TRUE(d->isVisible());
  // Compared relatively, since the results window is shared and may hold tabs from other tests.
  const int tabs = CFindResultsWindow::Instance()->GetTabCount();
  // Return closes the dialog and runs Find All, which adds one tab.
  QTest::keyClick(d->comboBoxFindWhat->lineEdit(), Qt::Key_Return);
  EXPECT_FALSE(d->isVisible());
  EXPECT_EQ(CFindResultsWindow::Instance()->GetTabCount(), tabs + 1);
  d->ShowWithText(QStringLiteral("demo"));
  QApplication::processEvents();
  // Escape closes the dialog too, but the number of tabs must stay the same.
  QTest::keyClick(d->comboBoxFindWhat->lineEdit(), Qt::Key_Escape);
  EXPECT_FALSE(d->isVisible());
  EXPECT_EQ(CFindResultsWindow::Instance()->GetTabCount(), tabs + 1);
  // Closing leaves the first text searched in this run for F3.
  EXPECT_EQ(d->findText, d->searchedTexts.first());
  // 21 texts: the 20 newest, newest first; a repeat is not listed again.
  d->lookIn = 0;
  // No document is set, so these searches find nothing, and yet each text has to enter the
  // history.
  d->SetCurrentDocument(QString());
  // Texts text0 to text20 make 21; with room for 20 the oldest, text0, drops out and text1 becomes
  // the last. Searching text20 again leaves it first and listed once.
  for (int i = 0; i < 21; ++i) d->FindNext(QStringLiteral("text%1").arg(i), QString(), QPoint(0, 0));
  d->FindNext(QStringLiteral("text20"), QString(), QPoint(0, 0));
  const QStringList items = CComboBox::GetItemTexts(d->comboBoxFindWhat);
  ASSERT_EQ(items.size(), 20);
  EXPECT_EQ(items.first(), "text20");
  EXPECT_EQ(items.last(), "text1");
  EXPECT_EQ(items.count("text20"), 1);
}

TEST(FindSearch, SettingsWrittenAtExitAndReadBack) {
  SearchSession s;
  ASSERT_TRUE(s.program->up);
  // A dialog of its own (the program's one stays): options set, destroyed.
  CFG_Clear();
  {
    // The inner block ends this dialog's life, and its settings reach the store when it is
    // destroyed.
    CFindReplaceDialog d(nullptr);
    d.findText = QStringLiteral("alpha");
    d.matchCase = true;
    d.useRegexp = true;
    d.searchInlineAsm = true;
    d.showFilePaths = false;
    d.findOptionsVisible = true;
    d.lookIn = 2;
    d.anchor = 2;
    // Both numbers are exact in binary, so they can be compared for equality after the trip
    // through text.
    d.anchorOffset = QPointF(-0.25, -0.125);
    d.ApplyOptionsToForm();
    // Searching replaces the find text: "beta" is what gets saved and enters the history, while
    // "alpha" was set but never searched.
    d.FindNext(QStringLiteral("beta"), QString(), QPoint(0, 0));
  }
  // The store written at exit as the program writes it (the per-user file).
  ASSERT_TRUE(CFG_Save());
  // Used just to learn where the settings file lies.
  const QString ini = QSettings(QStringLiteral("MARVEK"), QStringLiteral("Zelta")).fileName();
  // Empties the store in memory first, so whatever the new dialog reads must have come from the
  // file.
  CFG_Clear();
  CFG_Load();
  // Reads the file with Python's parser, independently of Qt. Setting optionxform to str keeps the
  // case of the keys, which would otherwise be lowered, and without interpolation a percent sign
  // stays plain text. After both levels of escaping the keys contain one backslash.
  const char* check =
      "import configparser,sys\n"
      "c=configparser.ConfigParser(interpolation=None)\n"
      "c.optionxform=str\n"
      "c.read(sys.argv[1])\n"
      "print(len([k for k in c['AppData'] if k.startswith('FindReplaceDialog\\\\')]))\n"
      "print(c['AppData']['FindReplaceDialog\\\\MatchCaseChecked'], c['AppData']['FindReplaceDialog\\\\LookInText'])\n";
  const QStringList out = _Run(QStringLiteral("python3"), {"-c", QString::fromLatin1(check), ini}).split('\n');
  ASSERT_GE(out.size(), 2);
  // The number of keys saved for the dialog; adding or removing a setting changes it.
  EXPECT_EQ(out[0].trimmed(), "13");
  EXPECT_EQ(out[1].trimmed(), "true 2");
  // Read back by a new dialog: the booleans as booleans.
  CFindReplaceDialog again(nullptr);
  EXPECT_TRUE(again.matchCase);
  EXPECT_TRUE(again.useRegexp);
  EXPECT_TRUE(again.searchInlineAsm);
  EXPECT_FALSE(again.showFilePaths);
  EXPECT_TRUE(again.findOptionsVisible);
  EXPECT_EQ(again.lookIn, 2);
  EXPECT_EQ(again.anchor, 2);
  EXPECT_EQ(again.anchorOffset, QPointF(-0.25, -0.125));
  EXPECT_EQ(again.findText, "beta");
  EXPECT_EQ(CComboBox::GetItemTexts(again.comboBoxFindWhat), QStringList{"beta"});
  EXPECT_TRUE(again.checkBoxUseRegexp->isChecked());
  EXPECT_EQ(again.comboBoxLookIn->currentIndex(), 2);
}

// Nothing searched yet: the settings file keeps no history, and the next
// start reads none back without a word.
TEST(FindSearch, AnEmptyHistoryIsKeptWithoutAWarning) {
  SearchSession s;
  ASSERT_TRUE(s.program->up);
  CFG_Clear();
  { CFindReplaceDialog d(nullptr); }
  ASSERT_TRUE(CFG_Save());
  const QString ini = QSettings(QStringLiteral("MARVEK"), QStringLiteral("Zelta")).fileName();
  QFile file(ini);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // QSettings writes @Invalid() for an invalid value, so the marker must not appear for a history
  // that is merely empty.
  EXPECT_FALSE(file.readAll().contains("@Invalid"));
  CFG_Clear();
  CFG_Load();
  // Created before the dialog, whose constructor reads the settings and would log the warning.
  TEST_LogCapture log;
  CFindReplaceDialog again(nullptr);
  EXPECT_EQ(log.Count("SearchHistory"), 0) << log.Text();
  EXPECT_TRUE(CComboBox::GetItemTexts(again.comboBoxFindWhat).isEmpty());
  // Leaves no values in the store for the tests that follow.
  CFG_Clear();
}

TEST(FindSearch, SettingsOutOfRangeFallBackWithAWarningNamingTheKey) {
  SearchSession s;
  ASSERT_TRUE(s.program->up);
  CFG_Clear();
  const CFG_GROUP_PATH g{QStringLiteral("AppData"), QStringLiteral("FindReplaceDialog")};
  // Each key gets a different kind of bad value: numbers beyond the choices, a point that is huge
  // in one coordinate and not a number in the other, a word that is no boolean, and a number in
  // place of a list.
  CFG_SetValue(g, QStringLiteral("LookInText"), 7);
  CFG_SetValue(g, QStringLiteral("Anchor"), 9);
  CFG_SetValue(g, QStringLiteral("AnchorOffset"), QPointF(1e300, std::nan("")));
  CFG_SetValue(g, QStringLiteral("MatchCaseChecked"), QStringLiteral("maybe"));
  CFG_SetValue(g, QStringLiteral("SearchHistory"), 42);
  TEST_LogCapture log;
  CFindReplaceDialog d(nullptr);
  EXPECT_EQ(d.lookIn, 0);
  EXPECT_EQ(d.anchor, 0);
  EXPECT_EQ(d.anchorOffset, QPointF(0, 0));
  EXPECT_FALSE(d.matchCase);
  EXPECT_TRUE(CComboBox::GetItemTexts(d.comboBoxFindWhat).isEmpty());
  // The key is searched with its quotes, so the warning about "AnchorOffset" isn't counted for
  // "Anchor" as well.
  for (const char* key : {"LookInText", "Anchor", "AnchorOffset", "MatchCaseChecked", "SearchHistory"})
    EXPECT_EQ(log.Count(std::string("\"") + key + "\""), 1) << key << log.Text();
  CFG_Clear();
}

TEST(FindSearch, DevicesFifosAndFoldersAreEmptyDocuments) {
  SearchSession s;
  ASSERT_TRUE(s.program->up);
  QTemporaryDir dir;
  const QString fifo = dir.filePath(QStringLiteral("pipe.c"));
  // Opening a pipe that has no writer normally blocks and /dev/zero never ends, so reading either
  // like a regular file would hang the test.
  ASSERT_EQ(mkfifo(fifo.toUtf8().constData(), 0600), 0);
  // Results need an open tab to go to.
  CFindResultsWindow::Instance()->AddResultsTab(QStringLiteral("x"), QStringLiteral("x"), true);
  QElapsedTimer t;
  t.start();
  // Taken as a regular expression, x* can also match an empty stretch. The expected 0 therefore
  // shows that empty matches are not counted.
  QRegExp any = CFindReplaceDialog::BuildMatcher(QStringLiteral("x*"), true, false, false, true);
  EXPECT_EQ(CFindReplaceDialog::FindAllInDocuments(any, {"/dev/zero", fifo, dir.path()}, true, true), 0);
  for (const QString& path : {QStringLiteral("/dev/zero"), fifo, dir.path()}) {
    // Such a document is one empty line, not an empty list.
    EXPECT_EQ(CFindReplaceDialog::GetDocumentLines(path, true), QStringList{QString()}) << path.toStdString();
    QPoint p(0, 0);
    EXPECT_EQ(CFindReplaceDialog::FindInDocument(any, path, p, false, false), 0);
  }
  // The limit in milliseconds covers all the calls above and catches a read that goes on for long
  // but does end.
  EXPECT_LT(t.elapsed(), 2000);
}

// The program's source files reach the Current Project scope of the dialog
// that exists and of one made only later.
TEST(FindSearch, ProjectDocumentsReachADialogMadeLater) {
  // These files need not exist, as only the lists are compared.
  const QStringList paths = {QStringLiteral("/p/main.c"), QStringLiteral("/p/util.c")};
  CFindReplaceDialog::SetProjectDocuments(paths);
  // Whether a dialog already exists depends on the tests run before, so this part is checked only
  // if there is one.
  if (CFindReplaceDialog* existing = CFindReplaceDialog::Existing()) {
    EXPECT_EQ(existing->projectDocuments, paths);
  }
  // The list was set before this dialog was made, so it must be remembered outside any instance.
  auto later = std::make_unique<CFindReplaceDialog>(nullptr);
  EXPECT_EQ(later->projectDocuments, paths);
  // Takes the made-up paths away again; a living dialog has to follow the change at once.
  CFindReplaceDialog::SetProjectDocuments(QStringList());
  EXPECT_EQ(CFindReplaceDialog::Existing()->projectDocuments, QStringList());
}
