// sourcewindow_test.cpp: the source window on files of a temporary folder:
// construction, opening modes and look-ups, line-end formats, tabs, the edit
// restriction and confirmation, saving with codecs and line ends, closing
// and reopening (also of a project file written while open), the prompts,
// and the two refusals that keep data safe.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QToolButton>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "device/device.h"
#include "foundation/app/appvars.h"
#include "foundation/files/filefinder.h"
#include "project/project.h"
#include "ui/widgets/messagebox.h"
#include "ui/windows/code/sidebar.h"
#include "ui/windows/code/sourcewindow.h"

namespace {

// The answers the next message boxes get, in order; what they said.
QList<QDialogButtonBox::StandardButton> g_answers;
QStringList g_boxTexts;

void AnswerBox(CMessageBox* box) {
  g_boxTexts.append(box->labelMessage->text());
  const QDialogButtonBox::StandardButton b = g_answers.isEmpty() ? QDialogButtonBox::Cancel : g_answers.takeFirst();
  if (QPushButton* button = box->buttonBox->button(b)) button->click();
  else box->reject();
}

QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

QString RunTool(const QString& command) {
  QString out;
  FILE* p = popen(command.toUtf8().constData(), "r");
  if (!p) return out;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += QString::fromUtf8(buf);
  pclose(p);
  return out;
}

class SourceWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    w = CSourceWindow::Instance();
    w->resize(700, 400);
    w->show();
    w->CloseAll();
    w->ResetFileSaveStates();
    CMessageBox::ExecHook = AnswerBox;
    g_answers.clear();
    g_boxTexts.clear();
    APPVAR_Set(PREF_RESTRICT_SRC_EDIT, 0);
  }
  void TearDown() override {
    w->CloseAll();
    CMessageBox::ExecHook = nullptr;
    CSourceWindow::AskLineEndsHook = nullptr;
    APPVAR_Set(PREF_RESTRICT_SRC_EDIT, 0);
  }
  QString File(const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    WriteBytes(path, bytes);
    return path;
  }
  void Type(const QString& text) {
    for (QChar c : text) {
      QKeyEvent e(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      w->GetTextEditor()->OnKeyPressed(&e);
    }
  }
  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyPress, key, mods, key == Qt::Key_Return ? QString("\r") : QString());
    w->GetTextEditor()->OnKeyPressed(&e);
  }
  QTemporaryDir dir;
  CSourceWindow* w = nullptr;
};

TEST_F(SourceWindowTest, StartsEmpty) {
  EXPECT_EQ(w->tabWidget->count(), 0);
  EXPECT_EQ(w->activeFileNo, -1);
  EXPECT_TRUE(w->IsEmpty());
  EXPECT_EQ(w->GetName(), "Source");
  EXPECT_GE(w->GetSideBar()->rowHeight, 1);
  QSignalSpy reset(w, SIGNAL(ResetExecCounters()));
  QSignalSpy before(w, SIGNAL(ActionTriggered(QAction*)));
  QSignalSpy after(w, SIGNAL(ActionPerformed(QAction*)));
  w->actionSrcResetCodeProfile->setEnabled(true);
  w->actionSrcResetCodeProfile->trigger();
  EXPECT_EQ(reset.count(), 1);
  EXPECT_EQ(before.count(), 1);
  EXPECT_EQ(after.count(), 1);
  for (QAction* a : {w->actionSrcBreakOnChange, w->actionSrcSetNextPC, w->actionSrcShowInstEncodings,
                     w->actionSrcLockHeaderBar})
    EXPECT_TRUE(a->shortcut().isEmpty()) << a->objectName().toStdString();
}

// The window's frames paint every pixel of it (Qt's visible region, which
// leaves out opaque children, is empty); it counts as visible while shown
// and not covered, and not behind another widget or hidden.
TEST_F(SourceWindowTest, VisibleWhileShownAndUncovered) {
  QWidget host;
  host.resize(500, 300);
  QWidget* const oldParent = w->parentWidget();
  w->setParent(&host);
  w->setGeometry(0, 0, 500, 300);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  EXPECT_TRUE(w->IsVisible());
  QWidget cover(&host);
  cover.setAutoFillBackground(true);
  cover.setGeometry(0, 0, 500, 300);
  cover.show();
  EXPECT_FALSE(w->IsVisible()) << "covered by a sibling";
  cover.hide();
  EXPECT_TRUE(w->IsVisible());
  w->hide();
  EXPECT_FALSE(w->IsVisible());
  w->setParent(oldParent);
  w->resize(700, 400);
  w->show();
  EXPECT_TRUE(w->IsVisible()) << "a shown top-level window";
}

TEST_F(SourceWindowTest, OpenModes) {
  const QString a = File("a.c", "int a;\n");
  const QString b = File("b.c", "int b;\nint bb;\n");
  QSignalSpy opened(w, SIGNAL(DocumentOpened(QString)));
  w->Open(b, DOC_OPEN_LOAD_ONLY);
  EXPECT_EQ(w->tabWidget->count(), 0);
  EXPECT_EQ(opened.count(), 0);
  EXPECT_EQ(w->GetFile(b).text, "int b;\nint bb;\n");
  // A later open shows the text read then, not the file as it is now.
  WriteBytes(b, "changed\n");
  w->Open(a, DOC_OPEN_SHOW);
  w->Open(b, DOC_OPEN_BACKGROUND, 120, QPoint(0, 0));
  EXPECT_EQ(w->tabWidget->count(), 2);
  EXPECT_EQ(opened.count(), 2);
  EXPECT_EQ(w->GetFile(b).text, "int b;\nint bb;\n");
  EXPECT_EQ(w->GetFile(b).tabIndex, 1);
  EXPECT_EQ(w->GetActiveFile().path, a);
  // Already open: background changes nothing, show only switches.
  w->Open(b, DOC_OPEN_BACKGROUND);
  EXPECT_EQ(w->tabWidget->count(), 2);
  EXPECT_EQ(w->GetActiveFile().path, a);
  w->Open(b, DOC_OPEN_SHOW);
  EXPECT_EQ(w->tabWidget->count(), 2);
  EXPECT_EQ(w->GetActiveFile().path, b);
  EXPECT_EQ(w->GetTextEditor()->GetText(), "int b;\nint bb;\n");
  EXPECT_EQ(opened.count(), 2);
}

// The tab bar has the sheets of a window with documents from the start: the
// first document shown in a window without the focus restyles nothing in
// it (a new sheet polishes the tab widget and all of its children again).
TEST_F(SourceWindowTest, FirstDocumentRestylesNothing) {
  if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
  ASSERT_FALSE(w->HasFocus());
  struct StyleChanges : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::StyleChange) count++;
      return false;
    }
  } changes;
  QTabBar* bar = w->tabWidget->findChild<QTabBar*>();
  ASSERT_NE(bar, nullptr);
  for (QObject* o : {static_cast<QObject*>(w->tabWidget), static_cast<QObject*>(bar)}) o->installEventFilter(&changes);
  const QString sheet = w->tabWidget->styleSheet();
  w->Open(File("first.c", "int first;\n"), DOC_OPEN_SHOW);
  EXPECT_EQ(w->tabWidget->count(), 1);
  EXPECT_EQ(w->tabWidget->styleSheet(), sheet);
  EXPECT_EQ(changes.count, 0);
}

TEST_F(SourceWindowTest, LineEndFormatsAgainstFile) {
  struct CASE {
    const char* name;
    QByteArray bytes;
    U32 format;
    const char* fileSays;  // what `file` reports, empty: nothing to check
  };
  const CASE cases[] = {
      {"crlf.c", "one\r\ntwo\r\nthree\r\n", EOL_FORMAT_WIN, "CRLF"},
      {"mixed.c", "one\ntwo\r\nthree\n", EOL_FORMAT_NONE, "CRLF, LF"},
      {"none.c", "one line only", EOL_FORMAT_MAC, "no line terminators"},
      {"cr.c", "one\rtwo\rthree\r", EOL_FORMAT_MAC, "CR line terminators"},
      {"lf.c", "1\n2\n3\n4\n5\n", EOL_FORMAT_UNIX, ""},
      {"lonecr.c", "one\ntwo\rthree\n", EOL_FORMAT_NONE, ""},
  };
  const bool haveFile = !RunTool("command -v file").isEmpty();
  for (const CASE& c : cases) {
    const QString path = File(c.name, c.bytes);
    w->Open(path, DOC_OPEN_LOAD_ONLY);
    EXPECT_EQ(w->GetFile(path).eolFormat, c.format) << c.name;
    EXPECT_FALSE(w->GetFile(path).text.contains('\r')) << c.name;
    if (haveFile && *c.fileSays) {
      EXPECT_TRUE(RunTool("file " + path).contains(c.fileSays)) << c.name;
    }
  }
}

// Files of some MB are read and decoded in large blocks: their text, codec,
// byte-order mark, line-end format and line starts are those a small file of
// the same lines gets.
TEST_F(SourceWindowTest, LargeFilesReadAsSmallOnes) {
  struct CASE {
    const char* name;
    QByteArray head;  // once, before the lines
    QByteArray line;  // repeated to some MB
    QString shown;    // the line as the text holds it
    U32 format;
    const char* codec;
    bool bom;
  };
  const CASE cases[] = {
      {"lf.c", "", "int a;\n", "int a;\n", EOL_FORMAT_UNIX, "UTF-8", false},
      {"crlf.c", "", "int a;\r\n", "int a;\n", EOL_FORMAT_WIN, "UTF-8", false},
      {"bom.c", "\xEF\xBB\xBF", "/* gr\xC3\xBC\xC3\x9F" "e */\n", QString::fromUtf8("/* gr\xC3\xBC\xC3\x9F" "e */\n"),
       EOL_FORMAT_UNIX, "UTF-8", true},
      {"latin.c", "", "caf\xE9;\n", QString::fromLatin1("caf\xE9;\n"), EOL_FORMAT_UNIX, "ISO-8859-1", false},
      {"lonecr.c", "", "a\rb\n", "a\nb\n", EOL_FORMAT_NONE, "UTF-8", false},
  };
  for (const CASE& c : cases) {
    for (const int lines : {3, (5 << 20) / int(c.line.size())}) {
      const QString path = File(QString::number(lines) + c.name, c.head + c.line.repeated(lines));
      w->Open(path, DOC_OPEN_LOAD_ONLY);
      const CSourceFile& f = w->GetFile(path);
      EXPECT_FALSE(f.readFailed) << c.name << " " << lines;
      EXPECT_TRUE(f.text == c.shown.repeated(lines)) << c.name << " " << lines;
      EXPECT_EQ(f.codecName, c.codec) << c.name << " " << lines;
      EXPECT_EQ(f.bom, c.bom) << c.name << " " << lines;
      EXPECT_EQ(f.eolFormat, c.format) << c.name << " " << lines;
      EXPECT_EQ(f.lineStarts.size(), qsizetype(f.text.count('\n')) + 1) << c.name << " " << lines;
      EXPECT_EQ(f.contentHash, I32(qHash(c.head + c.line.repeated(lines)))) << c.name << " " << lines;
    }
  }
}

TEST_F(SourceWindowTest, LookUpsAndTextLines) {
  const QString a = File("x/main.c", "a1\na2\n");
  const QString b = File("y/main.c", "b1\nb2");
  const QString c = File("util.c", "u\n");
  w->Open(a, DOC_OPEN_BACKGROUND);
  w->Open(c, DOC_OPEN_BACKGROUND);
  EXPECT_EQ(w->GetFile("main.c").path, a);
  w->Open(b, DOC_OPEN_BACKGROUND);
  EXPECT_TRUE(w->GetFile("main.c").path.isEmpty());  // two records share the name
  EXPECT_EQ(w->GetFile("util.c").path, c);
  EXPECT_EQ(w->GetFile(b).tabIndex, 2);
  const CSourceFile rb = w->GetFile(b);
  EXPECT_EQ(w->GetFileTextLine(CSrcLoc(rb.fileNo, 2)), "b2");  // last line without a line feed
  EXPECT_EQ(w->GetFileTextLine(CSrcLoc(rb.fileNo, 1)), "b1");
  EXPECT_EQ(w->GetFileTextLine(CSrcLoc(rb.fileNo, 3)), "");
  // Paths are case-sensitive: another spelling is another document.
  EXPECT_NE(CSourceWindow::GetFileNo(dir.filePath("util.c")), CSourceWindow::GetFileNo(dir.filePath("Util.c")));
}

TEST_F(SourceWindowTest, TabSwitchRestoresViewAndOneStar) {
  QByteArray big;
  for (int i = 1; i <= 300; i++) big += "line " + QByteArray::number(i) + "\n";
  const QString a = File("big.c", big);
  const QString b = File("small.c", "s\n");
  w->Open(b, DOC_OPEN_SHOW);
  w->Open(a, DOC_OPEN_SHOW);
  w->verticalScrollBar->setValue(150);
  w->SetCursorTextPos(QPoint(4, 160));
  w->Open(b, DOC_OPEN_SHOW);
  EXPECT_EQ(w->GetTextEditor()->GetText(), "s\n");
  w->Open(a, DOC_OPEN_SHOW);
  EXPECT_EQ(w->verticalScrollBar->value(), 150);
  EXPECT_EQ(w->GetTextEditor()->GetCursor(), QPoint(4, 160));
  // A cursor column beyond a shorter row is clamped when restored.
  w->SetCursorTextPos(QPoint(40, 10));
  EXPECT_EQ(w->GetTextEditor()->GetCursor(), QPoint(7, 10));
  EXPECT_EQ(w->GetTextEditor()->GetStickyColumn(), 40);
  // Edits reported again and again: one "*".
  Type("x");
  const U32 no = w->GetActiveFile().fileNo;
  for (int i = 0; i < 3; i++) w->OnDocumentStateChanged(no, true);
  const int tab = w->GetFile(a).tabIndex;
  EXPECT_EQ(w->tabWidget->tabText(tab).count('*'), 1);
  w->OnDocumentStateChanged(no, false);
  EXPECT_EQ(w->tabWidget->tabText(tab).count('*'), 0);
}

TEST_F(SourceWindowTest, EightTabsKeepCurrentInView) {
  w->resize(300, 300);
  QApplication::processEvents();
  QStringList paths;
  for (int i = 0; i < 8; i++) {
    paths.append(File(QString("a_rather_long_file_name_%1.c").arg(i), "x" + QByteArray::number(i) + "\n"));
    w->Open(paths.last(), DOC_OPEN_BACKGROUND);
  }
  QApplication::processEvents();
  w->SetCurrentTab(7);
  w->UpdateDocTabBar();
  EXPECT_EQ(w->tabWidget->currentIndex(), 0);
  EXPECT_EQ(w->GetActiveFile().path, paths[7]);
  EXPECT_EQ(w->GetFile(paths[7]).tabIndex, 0);
  // Tab 7 and tab 0 change places; the others keep theirs. The page shown is
  // the current tab's, with its document, and each tab's tip is its path.
  QStringList expected = paths;
  expected.swapItemsAt(0, 7);
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(w->GetTabFilePath(i), expected[i]) << i;
    EXPECT_EQ(w->GetFile(expected[i]).tabIndex, i) << i;
    EXPECT_EQ(w->tabWidget->tabToolTip(i), expected[i]) << i;
    EXPECT_EQ(w->tabWidget->tabText(i), QFileInfo(expected[i]).fileName()) << i;
  }
  EXPECT_EQ(w->tabWidget->currentWidget(), w->tabWidget->widget(0));
  EXPECT_TRUE(w->tabWidget->widget(0)->isVisible());
  for (int i = 1; i < 8; i++) EXPECT_FALSE(w->tabWidget->widget(i)->isVisible()) << i;
  EXPECT_EQ(w->GetTextEditor()->GetText(), "x7\n");
  // A neighbour of tab 0 swaps with it as well.
  w->MoveTabToFront(1);
  EXPECT_EQ(w->GetTabFilePath(0), paths[1]);
  EXPECT_EQ(w->GetTabFilePath(1), paths[7]);
  EXPECT_EQ(w->GetTabFilePath(7), paths[0]);
  w->resize(700, 400);
}

TEST_F(SourceWindowTest, NextAndPreviousDocument) {
  APPVAR_Set(PREF_DOC_TAB_CYCLE_WIDGET_ENABLED, 0);
  const QString a = File("a.c", "a\n");
  w->Open(a, DOC_OPEN_SHOW);
  w->OnActionShowNextDocumentTriggered();  // one tab: nothing
  EXPECT_EQ(w->tabWidget->currentIndex(), 0);
  w->Open(File("b.c", "b\n"), DOC_OPEN_BACKGROUND);
  w->Open(File("c.c", "c\n"), DOC_OPEN_BACKGROUND);
  w->OnActionShowNextDocumentTriggered();
  EXPECT_EQ(w->tabWidget->currentIndex(), 1);
  w->OnActionShowPrevDocumentTriggered();
  w->OnActionShowPrevDocumentTriggered();
  EXPECT_EQ(w->tabWidget->currentIndex(), 2);
  EXPECT_EQ(w->GetTextEditor()->GetText(), "c\n");
}

TEST_F(SourceWindowTest, EditRestrictionAndConfirmation) {
  const QString path = File("prog.c", "int main;\n");
  CFileFinder::Instance()->AddTrackedSourcePaths({path});
  CDevice device(false);
  w->Open(path, DOC_OPEN_SHOW);
  CSourceEditor* e = w->GetTextEditor();
  e->SetCursor(QPoint(0, 0));

  // Not while debugging: refused and not consumed; disconnected: edits.
  APPVAR_Set(PREF_RESTRICT_SRC_EDIT, SRC_EDIT_NOT_WHILE_DEBUGGING);
  device.SetConnectedForTest(true);
  QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  EXPECT_FALSE(e->OnKeyPressed(&a));
  EXPECT_EQ(e->GetText(), "int main;\n");
  device.SetConnectedForTest(false);
  EXPECT_TRUE(e->OnKeyPressed(&a));
  EXPECT_EQ(e->GetText(), "aint main;\n");
  EXPECT_TRUE(g_boxTexts.isEmpty());

  // No restriction, connected: asks once; No leaves the text, Yes edits
  // and later keys do not ask again.
  APPVAR_Set(PREF_RESTRICT_SRC_EDIT, SRC_EDIT_ANY);
  device.SetConnectedForTest(true);
  g_answers = {QDialogButtonBox::No};
  EXPECT_TRUE(e->OnKeyPressed(&a));
  EXPECT_EQ(e->GetText(), "aint main;\n");
  ASSERT_EQ(g_boxTexts.size(), 1);
  EXPECT_TRUE(g_boxTexts[0].startsWith("You are about to edit this document."));
  g_answers = {QDialogButtonBox::Yes};
  EXPECT_TRUE(e->OnKeyPressed(&a));
  EXPECT_TRUE(e->OnKeyPressed(&a));
  EXPECT_EQ(e->GetText(), "aaaint main;\n");
  EXPECT_EQ(g_boxTexts.size(), 2);

  // Never: refused. Cut goes through the same path; copy does not.
  e->SetSelection(QPoint(0, 0), QPoint(3, 0), false);
  w->actionSrcCut->setEnabled(true);
  APPVAR_Set(PREF_RESTRICT_SRC_EDIT, SRC_EDIT_NEVER);
  e->OnActionCopyTriggered();
  EXPECT_EQ(QApplication::clipboard()->text(), "aaa");
  w->OnActionCutTriggered();
  EXPECT_EQ(e->GetText(), "aaaint main;\n");
  APPVAR_Set(PREF_RESTRICT_SRC_EDIT, SRC_EDIT_ANY);
  w->OnActionCutTriggered();
  EXPECT_EQ(e->GetText(), "int main;\n");
  device.SetConnectedForTest(false);
}

TEST_F(SourceWindowTest, CaretBlinksOnlyWithFocus) {
  const QString path = File("blink.c", "x\n");
  w->Open(path, DOC_OPEN_SHOW);
  w->activateWindow();
  w->GetTextEditor()->setFocus();
  QApplication::processEvents();
  if (!w->GetTextEditor()->hasFocus()) GTEST_SKIP() << "no keyboard focus on this platform";
  EXPECT_TRUE(w->GetTextEditor()->IsBlinking());
  w->tabBarDropDownButton->setFocusPolicy(Qt::StrongFocus);
  w->tabBarDropDownButton->setFocus();
  QApplication::processEvents();
  EXPECT_FALSE(w->GetTextEditor()->IsBlinking());
}

TEST_F(SourceWindowTest, SaveKeepsCodecAndLineEnds) {
  // Latin-1 with CR LF: one edited line, the rest byte for byte (the
  // no-break space too).
  QByteArray latin1 = "/* caf\xE9\xA0 */\r\nint x;\r\nint y;\r\n";
  const QString path = File("latin.c", latin1);
  w->Open(path, DOC_OPEN_SHOW);
  EXPECT_EQ(w->GetActiveFile().eolFormat, EOL_FORMAT_WIN);
  EXPECT_EQ(w->GetActiveFile().codecName, "ISO-8859-1");
  w->GetTextEditor()->SetCursor(QPoint(0, 1));
  Type("z");
  ASSERT_TRUE(w->GetActiveFile().unsavedEdits);
  QSignalSpy saved(w, SIGNAL(DocumentSaved(QString)));
  EXPECT_EQ(w->Save(path), 0);
  EXPECT_EQ(saved.count(), 1);
  EXPECT_EQ(ReadBytes(path), QByteArray("/* caf\xE9\xA0 */\r\nzint x;\r\nint y;\r\n"));
  EXPECT_FALSE(w->GetActiveFile().unsavedEdits);
  EXPECT_TRUE(w->HasModifiedDocument());
  w->ResetFileSaveStates();
  EXPECT_FALSE(w->HasModifiedDocument());

  // UTF-16 with a byte-order mark keeps both.
  QByteArray utf16("\xFF\xFE", 2);
  for (char c : QByteArray("ab\ncd\n")) utf16 += QByteArray(1, c) + QByteArray(1, '\0');
  const QString p16 = File("wide.c", utf16);
  w->Open(p16, DOC_OPEN_SHOW);
  EXPECT_EQ(w->GetTextEditor()->GetText(), "ab\ncd\n");
  w->GetTextEditor()->SetCursor(QPoint(0, 1));
  Type("Q");
  EXPECT_EQ(w->Save(p16), 0);
  QByteArray expect("\xFF\xFE", 2);
  for (char c : QByteArray("ab\nQcd\n")) expect += QByteArray(1, c) + QByteArray(1, '\0');
  EXPECT_EQ(ReadBytes(p16), expect);

  // A mixed file asks for its line ends; cancelling keeps them as loaded.
  const QString mixed = File("mixed.c", "a\nb\r\nc\n");
  int asked = 0;
  static int* askedRef = nullptr;
  askedRef = &asked;
  CSourceWindow::AskLineEndsHook = [] {
    ++*askedRef;
    return 0;  // CR LF
  };
  w->Open(mixed, DOC_OPEN_SHOW);
  Type("x");
  EXPECT_EQ(w->Save(mixed), 0);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(ReadBytes(mixed), QByteArray("xa\r\nb\r\nc\r\n"));
}

TEST_F(SourceWindowTest, SaveAsAndCopy) {
  const QString path = File("orig.c", "o\n");
  w->Open(path, DOC_OPEN_SHOW);
  Type("1");
  EXPECT_EQ(w->SaveCopyAs(path, dir.filePath("copy.c")), 0);
  EXPECT_EQ(ReadBytes(dir.filePath("copy.c")), "1o\n");
  EXPECT_TRUE(w->GetFile(path).unsavedEdits);
  EXPECT_EQ(ReadBytes(path), "o\n");
  // Another letter case is another file here.
  EXPECT_EQ(w->SaveAs(path, dir.filePath("Orig.c")), 0);
  EXPECT_EQ(ReadBytes(path), "o\n");
  EXPECT_EQ(ReadBytes(dir.filePath("Orig.c")), "1o\n");
  EXPECT_TRUE(w->GetFile(path).path.isEmpty());
  EXPECT_EQ(w->GetActiveFile().path, dir.filePath("Orig.c"));
  EXPECT_FALSE(w->HasModifiedDocument());
}

TEST_F(SourceWindowTest, UnreadableDocumentIsNeverWritten) {
  // The record was made while the file was missing ("File not found"); the
  // file that exists later must not be emptied by a save.
  const QString path = dir.filePath("late.c");
  w->Open(path, DOC_OPEN_SHOW);
  EXPECT_TRUE(w->GetTextEditor()->GetText().startsWith("File not found:"));
  Type("q");  // placeholders are not edited
  EXPECT_TRUE(w->GetTextEditor()->GetText().startsWith("File not found:"));
  WriteBytes(path, "precious\n");
  EXPECT_EQ(w->Save(path), -1);
  EXPECT_EQ(ReadBytes(path), "precious\n");
  EXPECT_FALSE(w->HasModifiedDocument());
}

TEST_F(SourceWindowTest, FailedSaveStopsTheClose) {
  const QString path = File("gone/doc.c", "d\n");
  w->Open(path, DOC_OPEN_SHOW);
  Type("e");
  // A plain file where the folder was: the write can only fail now.
  QDir(dir.filePath("gone")).removeRecursively();
  WriteBytes(dir.filePath("gone"), "not a folder");
  g_answers = {QDialogButtonBox::Yes};
  EXPECT_EQ(w->NotifyUserClose(path), 2);
  EXPECT_TRUE(w->IsOpen(path));
  EXPECT_TRUE(w->GetFile(path).unsavedEdits);
  EXPECT_EQ(w->GetTextEditor()->GetText(), "ed\n");
  g_answers = {QDialogButtonBox::Yes};
  EXPECT_EQ(w->NotifyUserCloseAll(), 2);
  EXPECT_TRUE(w->IsOpen(path));
  g_answers = {QDialogButtonBox::No};
  EXPECT_EQ(w->NotifyUserCloseAll(), 0);
  EXPECT_FALSE(w->IsOpen(path));
}

TEST_F(SourceWindowTest, ClosePromptsAndVariants) {
  const QString a = File("one/main.c", "a\n");
  const QString b = File("two/main.c", "b\n");
  const QString c = File("other.c", "c\n");
  w->Open(c, DOC_OPEN_SHOW);
  w->Open(b, DOC_OPEN_SHOW);
  w->Open(a, DOC_OPEN_SHOW);
  // Only the active document has edits: no prompt, the others close...
  Type("1");
  EXPECT_EQ(w->NotifyUserCloseAllButThis(), 0);
  EXPECT_TRUE(g_boxTexts.isEmpty());
  // ...except a tab of another file with the same name.
  EXPECT_TRUE(w->IsOpen(a));
  EXPECT_TRUE(w->IsOpen(b));
  EXPECT_FALSE(w->IsOpen(c));
  // Cancel keeps everything; Yes saves and closes; closing the last tab
  // empties the window.
  g_answers = {QDialogButtonBox::Cancel};
  EXPECT_EQ(w->NotifyUserClose(a), 2);
  EXPECT_TRUE(w->IsOpen(a));
  ASSERT_EQ(g_boxTexts.size(), 1);
  EXPECT_EQ(g_boxTexts[0], "main.c is modified. Save changes?");
  g_answers = {QDialogButtonBox::Yes};
  EXPECT_EQ(w->NotifyUserClose(a), 1);
  EXPECT_EQ(ReadBytes(a), "1a\n");
  EXPECT_EQ(w->NotifyUserClose(dir.filePath("unknown.c")), 1);
  QSignalSpy closed(w, SIGNAL(DocumentClosed(QString)));
  w->Close(b);
  EXPECT_EQ(closed.count(), 1);
  EXPECT_EQ(w->activeFileNo, -1);
  EXPECT_EQ(w->comboBoxScope->count(), 0);
  EXPECT_TRUE(w->IsEmpty());
  // Close all unedited documents leaves the edited one.
  w->Open(a, DOC_OPEN_SHOW);
  w->Open(c, DOC_OPEN_SHOW);
  Type("2");
  w->CloseAllUneditedDocuments();
  EXPECT_FALSE(w->IsOpen(a));
  EXPECT_TRUE(w->IsOpen(c));
  // Several documents: the list prompt; No discards.
  w->Open(a, DOC_OPEN_SHOW);
  Type("3");
  g_answers = {QDialogButtonBox::No};
  EXPECT_EQ(w->NotifyUserCloseAll(), 0);
  EXPECT_TRUE(g_boxTexts.last().startsWith("The following documents are modified:\n\n"));
  EXPECT_TRUE(w->IsEmpty());
  EXPECT_EQ(ReadBytes(c), "c\n");
}

TEST_F(SourceWindowTest, ReopenKeepsPlaceAndAsks) {
  QByteArray big;
  for (int i = 1; i <= 200; i++) big += "row " + QByteArray::number(i) + "\n";
  const QString a = File("r1.c", big);
  const QString b = File("r2.c", "x\n");
  w->Open(b, DOC_OPEN_SHOW);
  w->Open(a, DOC_OPEN_BACKGROUND);
  w->Open(a, DOC_OPEN_SHOW);
  ASSERT_EQ(w->GetFile(a).tabIndex, 1);
  w->verticalScrollBar->setValue(80);
  w->SetCursorTextPos(QPoint(2, 90));
  w->ReopenDocument(a, true);
  EXPECT_TRUE(g_boxTexts.isEmpty());
  EXPECT_EQ(w->GetFile(a).tabIndex, 1);
  EXPECT_EQ(w->verticalScrollBar->value(), 80);
  EXPECT_EQ(w->GetTextEditor()->GetCursor(), QPoint(2, 90));
  // Edited here and on disk: the second text; No keeps the edits.
  Type("E");
  WriteBytes(a, "outside\n");
  g_answers = {QDialogButtonBox::No};
  w->ReopenDocument(a, true);
  ASSERT_EQ(g_boxTexts.size(), 1);
  EXPECT_TRUE(g_boxTexts[0].contains("has also been modified externally"));
  EXPECT_TRUE(w->GetTextEditor()->GetText().startsWith("row 1\n"));
  g_answers = {QDialogButtonBox::Yes};
  w->ReopenDocument(a, true);
  EXPECT_EQ(w->GetTextEditor()->GetText(), "outside\n");
  EXPECT_FALSE(w->GetFile(a).unsavedEdits);
}

// The project file written (a setting saved) while it is open: unedited,
// it shows the text written in its tab's place and the document that was
// current stays so; with unsaved edits the user is asked, and No keeps them.
TEST_F(SourceWindowTest, AProjectFileWrittenWhileOpenKeepsItsPlaceAndItsEdits) {
  const QString project = File("p.jdebug", "void OnProjectLoad (void) {\n}\n");
  const QString other = File("o.c", "o\n");
  w->Open(other, DOC_OPEN_SHOW);
  w->Open(project, DOC_OPEN_BACKGROUND);
  ASSERT_EQ(w->GetFile(project).tabIndex, 1);
  WriteBytes(project, "written\n");
  emit CProject::Instance()->Saved(project);
  EXPECT_TRUE(g_boxTexts.isEmpty());
  EXPECT_EQ(w->GetFile(project).tabIndex, 1);
  EXPECT_EQ(w->GetActiveFile().path, other);
  EXPECT_EQ(w->GetDocText(project), "written\n");

  w->Open(project, DOC_OPEN_SHOW);
  Type("E");
  ASSERT_TRUE(w->GetFile(project).unsavedEdits);
  WriteBytes(project, "again\n");
  g_answers = {QDialogButtonBox::No};
  emit CProject::Instance()->Saved(project);
  ASSERT_EQ(g_boxTexts.size(), 1);
  EXPECT_EQ(w->GetDocText(project), "Ewritten\n");
  EXPECT_TRUE(w->GetFile(project).unsavedEdits);
  EXPECT_EQ(w->GetFile(project).tabIndex, 1);
}

TEST_F(SourceWindowTest, HistoryRestoresScrollValues) {
  QByteArray big;
  for (int i = 1; i <= 400; i++) big += "h " + QByteArray::number(i) + "\n";
  const QString a = File("hist.c", big);
  w->Open(a, DOC_OPEN_SHOW);
  // Empty history: nothing happens either way.
  w->navHistory.clear();
  w->navIndex = 0;
  w->SelectPrevObsvPoint();
  w->SelectNextObsvPoint();
  EXPECT_TRUE(w->navHistory.isEmpty());
  w->verticalScrollBar->setValue(10);
  w->AddNavigationPoint(QPoint(0, 12));
  w->verticalScrollBar->setValue(200);
  w->AddNavigationPoint(QPoint(3, 210));
  w->AddNavigationPoint(QPoint(5, 210));  // same line: not appended
  ASSERT_EQ(w->navHistory.size(), 2);
  EXPECT_EQ(w->navIndex, 1);
  w->SelectNextObsvPoint();  // at the end: nothing
  EXPECT_EQ(w->navIndex, 1);
  // History entries name the active file number; the document of a
  // temporary file is found by that number.
  w->verticalScrollBar->setValue(300);
  w->SelectPrevObsvPoint();
  EXPECT_EQ(w->navIndex, 0);
  EXPECT_EQ(w->verticalScrollBar->value(), 10);
  w->SelectNextObsvPoint();
  EXPECT_EQ(w->verticalScrollBar->value(), 200);
}

TEST_F(SourceWindowTest, RobustInputs) {
  // Binary bytes, a NUL, a long line, many documents: open, scroll, select,
  // copy, edit and save without a crash.
  QByteArray binary;
  for (int i = 0; i < 4096; i++) binary += static_cast<char>((i * 131 + 7) & 0xFF);
  const QString bin = File("blob.bin", binary);
  w->Open(bin, DOC_OPEN_SHOW);
  w->GetTextEditor()->SelectAll();
  EXPECT_FALSE(w->GetTextEditor()->GetSelectedText().isEmpty());
  w->verticalScrollBar->setValue(w->verticalScrollBar->maximum());
  QApplication::processEvents();
  const QString longLine = File("long.c", QByteArray(1 << 20, 'x') + "\n");
  w->Open(longLine, DOC_OPEN_SHOW);
  w->GetTextEditor()->SetCursor(QPoint(0, 0));
  Key(Qt::Key_End);
  Type("y");
  EXPECT_EQ(w->Save(longLine), 0);
  EXPECT_EQ(ReadBytes(longLine).size(), (1 << 20) + 2);
  for (int i = 0; i < 200; i++) w->Open(File(QString("many/%1.c").arg(i), "m\n"), DOC_OPEN_BACKGROUND);
  EXPECT_EQ(w->tabWidget->count(), 202);
  w->SetCurrentTab(150);
  EXPECT_EQ(w->GetTextEditor()->GetText(), "m\n");
  // A file deleted on disk while open: its text stays, saving writes it back.
  const QString gone = File("deleted.c", "keep\n");
  w->Open(gone, DOC_OPEN_SHOW);
  QFile::remove(gone);
  Type("k");
  EXPECT_EQ(w->Save(gone), 0);
  EXPECT_EQ(ReadBytes(gone), "kkeep\n");
}


// A 50 MB source of a million lines: open, scroll to the end and back,
// select all and copy, type a character in the middle and save; nothing
// hangs, and the saved file differs from the original by that character.
TEST_F(SourceWindowTest, FiftyMegabyteFile) {
  const int lines = 1000000;
  QByteArray text;
  text.reserve(lines * 56);
  for (int i = 0; i < lines; i++)
    text += "int v" + QByteArray::number(i).rightJustified(8, '0') + " = 0; /* ................................ */\n";
  ASSERT_GT(text.size(), 50 * 1000 * 1000);
  const int lineLength = text.size() / lines;
  const QString path = File("huge.c", text);
  QElapsedTimer clock;
  clock.start();
  w->Open(path, DOC_OPEN_SHOW);
  QApplication::processEvents();
  const qint64 opened = clock.restart();
  EXPECT_EQ(w->GetTextEditor()->GetRowCount(), lines + 1);
  w->verticalScrollBar->setValue(w->verticalScrollBar->maximum());
  QApplication::processEvents();
  w->verticalScrollBar->setValue(0);
  QApplication::processEvents();
  const qint64 scrolled = clock.restart();
  w->GetTextEditor()->SelectAll();
  w->GetTextEditor()->OnActionCopyTriggered();
  EXPECT_TRUE(QApplication::clipboard()->text() == QString::fromLatin1(text));
  w->UnselectAll();
  const qint64 selected = clock.restart();
  w->GetTextEditor()->SetCursor(QPoint(0, lines / 2));
  Type("z");
  QApplication::processEvents();
  const qint64 edited = clock.restart();
  // Later keys touch only their line.
  Type("y");
  QApplication::processEvents();
  const qint64 editedAgain = clock.restart();
  EXPECT_EQ(w->GetTextEditor()->GetRowCount(), lines + 1);
  EXPECT_EQ(w->GetTextEditor()->GetRow(lines / 2).Text().left(3).toString(), "zyi");
  EXPECT_EQ(w->Save(path), 0);
  const qint64 saved = clock.restart();
  QByteArray want = text;
  want.insert((lines / 2) * lineLength, "zy");
  EXPECT_TRUE(ReadBytes(path) == want);
  printf("50 MB file: open %lld ms, scroll %lld ms, select and copy %lld ms, first key (edit buffer made) %lld ms, "
         "next key %lld ms, save %lld ms\n",
         static_cast<long long>(opened), static_cast<long long>(scrolled), static_cast<long long>(selected),
         static_cast<long long>(edited), static_cast<long long>(editedAgain), static_cast<long long>(saved));
}

}  // namespace
