// The source window while the code of a large program is analysed in the
// background, with the real main window: a document of the program is shown
// (and edited), then the program is opened again by File.Open (as after a
// rebuild) and its code analysed anew. When the end of the analysis is
// told, the document gets its code marks (the side bar's address
// ranges and grey dots beside gdb's lines with code) without a question and
// without being read again: its text, edits and undo history, cursor,
// scroll position and tabs stay.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTextDocument>
#include <map>
#include <string>
#include <unistd.h>

#include "common/qemu_gdb.h"
#include "common/shell.h"
#include "core/instcache.h"
#include "foundation/app/appvars.h"
#include "handlers_env.h"
#include "project/project.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/messagebox.h"
#include "ui/windows/code/sidebar.h"
#include "ui/windows/code/sourcewindow.h"

namespace {

// A program with more code than is analysed at once: main.c, the document,
// with a small function every six lines, and big.c with 96 functions of
// 12 KiB each: far more than the opening and the steps of a test could
// analyse on the way.
struct SA_PROGRAM {
  QString dir, elf, mainC, bigC;
  bool built = false;
  SA_PROGRAM() {
    dir = handlers::TempDir() + QStringLiteral("/source_analysis_%1").arg(getpid());
    QDir().mkpath(dir);
    mainC = dir + QStringLiteral("/main.c");
    bigC = dir + QStringLiteral("/big.c");
    elf = dir + QStringLiteral("/big.elf");
    QByteArray main = "volatile int counter;\nvoid big0(void);\n\n";
    for (int i = 0; i < 60; i++)
      main += "int f" + QByteArray::number(i) + "(int a)\n{\n    counter++;\n    return a + " + QByteArray::number(i) +
              ";\n}\n\n";
    main += "int main(void)\n{\n    for (;;)\n        big0();\n}\n\nvoid _start(void)\n{\n    main();\n}\n";
    QByteArray big;
    for (int i = 0; i < 96; i++)
      big += "void big" + QByteArray::number(i) +
             "(void) { __asm__ volatile(\".rept 2000\\n add.w r0, r0, #1000\\n nop\\n .endr\"); }\n";
    if (!_Write(mainC, main) || !_Write(bigC, big)) return;
    testcommon::Shell("cd '" + dir.toStdString() +
                      "' && arm-none-eabi-gcc -mcpu=cortex-m3 -mthumb -O0 -g -nostdlib -o big.elf main.c big.c 2>&1");
    built = QFile::exists(elf);
  }
  ~SA_PROGRAM() { QDir(dir).removeRecursively(); }
  static bool _Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
  }
};

// gdb's address range [start, end) of each line of a file that has code.
std::map<int, std::pair<U64, U64>> _GdbCodeLines(const QString& elf, const char* file, int first, int last) {
  std::string cmd = "timeout 60 gdb-multiarch -batch";
  for (int l = first; l <= last; l++) cmd += " -ex 'info line " + std::string(file) + ":" + std::to_string(l) + "'";
  cmd += " '" + elf.toStdString() + "' 2>/dev/null";
  std::map<int, std::pair<U64, U64>> out;
  for (const std::string& line : testcommon::Lines(testcommon::Shell(cmd))) {
    int n = 0;
    if (sscanf(line.c_str(), "Line %d of", &n) != 1) continue;
    const size_t s = line.find("starts at address 0x"), e = line.find("and ends at 0x");
    if (s == std::string::npos || e == std::string::npos) continue;
    const U64 start = std::stoull(line.substr(s + 18), nullptr, 16), end = std::stoull(line.substr(e + 12), nullptr, 16);
    if (end > start) out[n] = {start, end};
  }
  return out;
}

class SourceAnalysis : public handlers::SimSession {
 protected:
  void SetUp() override {
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    if (!testcommon::HaveTool("arm-none-eabi-gcc") || !testcommon::HaveTool("gdb-multiarch"))
      GTEST_SKIP() << "arm-none-eabi-gcc or gdb-multiarch not available";
    ASSERT_TRUE(program.built) << "the large program is not built";
    w = CSourceWindow::Existing();
    ASSERT_NE(w, nullptr);
    restrictEdit = APPVAR_Get(PREF_RESTRICT_SRC_EDIT);
    APPVAR_Set(PREF_RESTRICT_SRC_EDIT, 0);
    FailOnMessageBoxes();
  }
  void TearDown() override {
    if (w) {
      w->GetTextEditor()->CloseAllDocuments();
      w->ResetFileSaveStates();
      w->CloseAll();
    }
    // The fixture's program back, analysed, before the large one's files go.
    if (opened) {
      handlers::Console(QStringLiteral("File.Open (\"") + QString::fromStdString(elf) + QStringLiteral("\")"));
      handlers::WaitFor([] { return !INSTCACHE_AnalysisDue(); });
    }
    APPVAR_Set(PREF_RESTRICT_SRC_EDIT, restrictEdit);
    SimSession::TearDown();
  }
  // The large program opened by the command and its main.c shown.
  void OpenProgramAndDocument() {
    handlers::Console(QStringLiteral("File.Open (\"") + program.elf + QStringLiteral("\")"));
    opened = true;
    ASSERT_TRUE(handlers::WaitFor([] { return !INSTCACHE_AnalysisDue(); }));
    w->Open(program.mainC);
    ASSERT_EQ(w->GetActiveFile().path, program.mainC);
  }
  // The program opened again (as after a rebuild) under the open document:
  // its code is analysed anew, in the background; true once the end of the
  // analysis was told.
  bool ReopenProgramToTheEndOfItsAnalysis() {
    QSignalSpy updated(handlers::Window(), &CMainWindow::InstCacheUpdated);
    handlers::Console(QStringLiteral("File.Open (\"") + program.elf + QStringLiteral("\")"));
    return handlers::WaitFor([&] { return updated.count() > 0 && !INSTCACHE_AnalysisDue(); });
  }
  // The rows in view: the side bar's address range of each starts where
  // gdb's range of its line starts and ends within it (none for a line
  // without code); with markers, the rows of gdb's lines with code have
  // the grey dot, the others none.
  void ExpectCodeMarks(bool markers) {
    CSourceEditor* e = w->GetTextEditor();
    const I32 top = e->GetTopRow();
    const int n = std::min(w->GetViewRows(), e->GetRowCount() - top);
    ASSERT_GT(n, 10);
    const auto gdb = _GdbCodeLines(program.elf, "main.c", e->GetRow(top).line, e->GetRow(top + n - 1).line);
    ASSERT_FALSE(gdb.empty()) << "gdb has the lines in view";
    const auto& ranges = w->GetSideBar()->GetRowRanges();
    for (int i = 0; i < n; i++) {
      const int line = e->GetRow(top + i).line;
      const auto it = gdb.find(line);
      SCOPED_TRACE(testing::Message() << "line " << line);
      if (it == gdb.end()) {
        EXPECT_FALSE(ranges.contains(i));
        if (markers) {
          EXPECT_EQ(w->GetSideBar()->GetMarkerCode(i), 0);
        }
        continue;
      }
      ASSERT_TRUE(ranges.contains(i));
      EXPECT_EQ(ranges.value(i).start, it->second.first);
      // The line's range ends with its last instruction: a literal pool
      // after it is gdb's line's but no code.
      EXPECT_GT(ranges.value(i).size, 0u);
      EXPECT_LE(ranges.value(i).start + ranges.value(i).size, it->second.second);
      if (markers) {
        EXPECT_EQ(w->GetSideBar()->GetMarkerCode(i), SRC_MARK_STATEMENT);
      }
    }
  }
  void Key(int key, Qt::KeyboardModifiers mods, const QString& text) {
    QKeyEvent event(QEvent::KeyPress, key, mods, text);
    w->GetTextEditor()->OnKeyPressed(&event);
  }
  SA_PROGRAM program;
  CSourceWindow* w = nullptr;
  bool opened = false;
  I64 restrictEdit = 0;
};

// A document edited while the analysis runs is neither reloaded nor asked
// about: the edit and its undo step stay (the undo gives the file's text
// back), and the code marks follow the analysis.
TEST_F(SourceAnalysis, AnEditedDocumentKeepsItsEditsAndUndoAndGetsItsMarksWithoutAQuestion) {
  OpenProgramAndDocument();
  ASSERT_FALSE(HasFatalFailure());
  CSourceEditor* e = w->GetTextEditor();
  const QString onDisk = e->GetText();
  e->SetCursor(QPoint(0, 0));
  Key(Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
  ASSERT_TRUE(w->GetActiveFile().unsavedEdits);
  const QString edited = e->GetText();
  ASSERT_EQ(edited, QLatin1Char('x') + onDisk);
  const int undoSteps = e->GetEditBuffer()->document()->availableUndoSteps();
  ASSERT_GT(undoSteps, 0);
  w->verticalScrollBar->setValue(e->GetTextPos(CSrcLoc(e->GetFileNo(), 40)).y());

  ASSERT_TRUE(ReopenProgramToTheEndOfItsAnalysis());

  EXPECT_EQ(w->GetActiveFile().path, program.mainC);
  EXPECT_TRUE(w->GetActiveFile().unsavedEdits);
  EXPECT_EQ(e->GetText(), edited);
  EXPECT_EQ(w->GetDocText(program.mainC), edited);
  EXPECT_EQ(e->GetEditBuffer()->document()->availableUndoSteps(), undoSteps);
  EXPECT_EQ(e->GetCursor(), QPoint(1, 0));
  ExpectCodeMarks(false);
  Key(Qt::Key_Z, Qt::ControlModifier, QString());
  EXPECT_EQ(e->GetText(), onDisk) << "the undo history is the one of the edit";
}

// An unedited document is not read again: the editor's and the record's
// text are the ones of the opening, not the file as changed on disk since
// (the update tells of code, not of sources). The cursor, the scroll position, the
// tab order and the current tab stay; the code marks come.
TEST_F(SourceAnalysis, AnUneditedDocumentGetsItsMarksWithoutBeingReadAgain) {
  OpenProgramAndDocument();
  ASSERT_FALSE(HasFatalFailure());
  w->Open(program.bigC, DOC_OPEN_BACKGROUND);
  w->Open(program.mainC);
  CSourceEditor* e = w->GetTextEditor();
  const QStringList tabs = {w->GetTabFilePath(0), w->GetTabFilePath(1)};
  const int current = w->tabWidget->currentIndex();
  ASSERT_EQ(w->tabWidget->count(), 2);
  const I32 top = e->GetTextPos(CSrcLoc(e->GetFileNo(), 100)).y();
  w->verticalScrollBar->setValue(top);
  ASSERT_EQ(e->GetTopRow(), top);
  e->SetCursor(QPoint(4, top + 3));
  const QString opened = e->GetText();
  const QChar* editorText = e->GetText().constData();
  const QChar* recordText = w->GetActiveFile().text.constData();
  // Changed on disk since: a document read again would show the change.
  QFile disk(program.mainC);
  ASSERT_TRUE(disk.open(QIODevice::WriteOnly | QIODevice::Truncate));
  disk.write(QString(opened).replace(QStringLiteral("volatile int counter;"), QStringLiteral("int counter;")).toUtf8());
  disk.close();

  ASSERT_TRUE(ReopenProgramToTheEndOfItsAnalysis());

  EXPECT_EQ(e->GetText(), opened) << "the document was read again";
  EXPECT_EQ(w->GetActiveFile().text, opened) << "the document was read again";
  EXPECT_EQ(e->GetText().constData(), editorText) << "the editor's text is the one read at the opening";
  EXPECT_EQ(w->GetActiveFile().text.constData(), recordText) << "the record's text is the one read at the opening";
  EXPECT_EQ(e->GetTopRow(), top);
  EXPECT_EQ(e->GetCursor(), QPoint(4, top + 3));
  EXPECT_EQ(QStringList({w->GetTabFilePath(0), w->GetTabFilePath(1)}), tabs);
  EXPECT_EQ(w->tabWidget->currentIndex(), current);
  ExpectCodeMarks(true);
}

}  // namespace
