// sourceactions_test.cpp: the source window's action states and arguments,
// its editor commands, its context menus and a document's rows for the
// searches, on the demo program.
#include <QApplication>
#include <QLineEdit>
#include <QTabBar>
#include <QMenu>
#include <QTemporaryDir>

#include "code_fixture.h"
#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/msgcatalog.h"
#include "ui/widgets/inputdialog.h"
#include "ui/windows/code/code_hooks.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/code/srcfileswindow.h"
#include "common/services_guard.h"

using namespace codetest;

namespace {

// The main window's actions of the commands the source window uses, bound
// once for the run as its form binds them.
void _BindCommandActions() {
  static QObject* holder = nullptr;
  if (holder) return;
  holder = new QObject;
  for (I32 id : {CMD_WATCH_ADD, CMD_WATCH_QUICK, CMD_DATA_GRAPH_ADD, CMD_SHOW_DEFINITION, CMD_SHOW_DECLARATION,
                 CMD_SHOW_DISASSEMBLY, CMD_SHOW_DATA, CMD_SHOW_MEMORY_MAP, CMD_SHOW_CALL_GRAPH, CMD_SHOW_VALUE_SOURCE,
                 CMD_SHOW_VALUE_DISASSEMBLY, CMD_SHOW_VALUE_DATA, CMD_FILE_CLOSE, CMD_FILE_CLOSE_ALL_BUT_THIS,
                 CMD_FILE_SELECT_IN_EXPLORER, CMD_FILE_LOCATE, CMD_FILE_RELOAD, CMD_FILE_CLOSE_ALL_UNEDITED,
                 CMD_EDIT_COPY, CMD_SHOW_LINE, CMD_BREAK_SET_ON_SYMBOL, CMD_FILE_OPEN}) {
    const QString name = CMD_FindInfo(id).ActionName;
    if (name.isEmpty() || CMD_GetAction(id)) continue;
    QAction* a = new QAction(holder);
    a->setObjectName(name);
  }
  CMD_BindActions(holder);
}

CSourceWindow* _Window() {
  _BindCommandActions();
  CSourceWindow* w = CSourceWindow::Instance();
  if (!w->isVisible()) {
    w->resize(900, 600);
    w->show();
    QApplication::processEvents();
  }
  return w;
}

QString _DemoPath(const char* suffix) {
  for (const QString& p : ELF_GetFilePaths())
    if (p.endsWith(suffix)) return p;
  return QString();
}

// The first row of the shown document whose text contains the pattern.
I32 _RowWith(CSourceEditor* e, const QString& pattern) {
  for (I32 r = 0; r < e->GetRowCount(); ++r)
    if (e->GetRow(r).Text().toString().contains(pattern)) return r;
  return -1;
}

void _CursorOn(CSourceWindow* w, I32 row, const QString& word) {
  CSourceEditor* e = w->GetTextEditor();
  const int col = static_cast<int>(e->GetRow(row).Text().toString().indexOf(word));
  e->SetCursor(QPoint(col < 0 ? 0 : col, row));
  e->EnsureTextLineVisible(row, 1);
}

// The cursor at the start of a row, the row in view (the row of interest).
void _CursorAt(CSourceEditor* e, I32 row) {
  e->SetCursor(QPoint(0, row));
  e->EnsureTextLineVisible(row, 1);
}

QStringList _Names(QMenu* menu) {
  QStringList names;
  for (QAction* a : menu->actions())
    if (!a->isSeparator() && a->isVisible()) names << (a->objectName().isEmpty() ? a->text() : a->objectName());
  return names;
}

}  // namespace

TEST(SourceActions, ArgumentsAndVisibilityAtTheCursor) {
  PROGRAM program("demo_cm3_O0_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  CSourceWindow* w = _Window();
  w->CloseAll();
  w->Open(_DemoPath("/demo/main.c"));
  CSourceEditor* e = w->GetTextEditor();
  const I32 counter = _RowWith(e, "g_loop_counter");
  ASSERT_GE(counter, 0);

  // On an identifier: the symbol commands are shown with the qualified name.
  _CursorOn(w, counter, "g_loop_counter");
  w->UpdateActions();
  const QStringList args = CMD_GetStoredArgs(CMD_WATCH_ADD);
  ASSERT_EQ(args.size(), 1);
  EXPECT_TRUE(args[0].endsWith("g_loop_counter")) << args[0].toStdString();
  EXPECT_TRUE(CMD_GetAction(CMD_WATCH_ADD)->isVisible());
  EXPECT_TRUE(CMD_GetAction(CMD_SHOW_DEFINITION)->isVisible());

  // On blank space: hidden, arguments dropped, still enabled.
  _CursorAt(e, counter);
  const QString at0 = e->GetRow(counter).Text().toString();
  if (at0.isEmpty() || at0.at(0).isSpace()) {
    w->UpdateActions();
    EXPECT_FALSE(CMD_GetAction(CMD_WATCH_ADD)->isVisible());
    EXPECT_TRUE(CMD_GetStoredArgs(CMD_WATCH_ADD).isEmpty());
    EXPECT_TRUE(CMD_IsEnabled(CMD_WATCH_ADD));
  }

  // Show.Disassembly: hidden on a row without code, with the address on one.
  I32 noCode = -1, withCode = -1;
  for (I32 r = 0; r < e->GetRowCount() && (noCode < 0 || withCode < 0); ++r) {
    const U64 a = e->GetRowAddr(r);
    if (a == ~0ull && noCode < 0) noCode = r;
    if (a != ~0ull && withCode < 0) withCode = r;
  }
  ASSERT_GE(noCode, 0);
  ASSERT_GE(withCode, 0);
  _CursorAt(e, noCode);
  w->UpdateActions();
  EXPECT_FALSE(CMD_GetAction(CMD_SHOW_DISASSEMBLY)->isVisible());
  _CursorAt(e, withCode);
  w->UpdateActions();
  EXPECT_TRUE(CMD_GetAction(CMD_SHOW_DISASSEMBLY)->isVisible());
  EXPECT_EQ(CMD_GetStoredArgs(CMD_SHOW_DISASSEMBLY),
            QStringList{QString("0x%1").arg(e->GetRowAddr(withCode), 8, 16, QChar('0')).toUpper().replace("0X", "0x")});

  // The include action names the file the program knows.
  const I32 include = _RowWith(e, "#include \"demo.h\"");
  ASSERT_GE(include, 0);
  _CursorAt(e, include);
  w->UpdateActions();
  EXPECT_EQ(w->actionSrcOpenIncludeFile->text(), "Open demo.h");
  EXPECT_TRUE(w->actionSrcOpenIncludeFile->isVisible());
  _CursorAt(e, counter);
  w->UpdateActions();
  EXPECT_EQ(w->actionSrcOpenIncludeFile->text(), "Open Incl&ude File");
  EXPECT_FALSE(w->actionSrcOpenIncludeFile->isVisible());

  // Not connected: the run actions are hidden; Go To PC only with a PC.
  EXPECT_FALSE(w->actionSrcRunToCursor->isVisible());
  EXPECT_FALSE(w->actionSrcSetNextStmnt->isVisible());
  w->CloseAll();
}

TEST(SourceActions, ExpansionActionsAndShortcuts) {
  PROGRAM program("demo_cm3_O0_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  CSourceWindow* w = _Window();
  w->CloseAll();
  w->Open(_DemoPath("/demo/main.c"));
  CSourceEditor* e = w->GetTextEditor();
  I32 stmt = -1, plain = -1;
  for (I32 r = 0; r < e->GetRowCount() && (stmt < 0 || plain < 0); ++r) {
    if (e->IsStatementRow(r) && stmt < 0) stmt = r;
    if (!e->IsStatementRow(r) && plain < 0) plain = r;
  }
  ASSERT_GE(stmt, 0);
  ASSERT_GE(plain, 0);
  const I64 ind = APPVAR_Get(PREF_SHOW_EXP_INDICATORS);
  APPVAR_Set(PREF_SHOW_EXP_INDICATORS, 1);
  _CursorAt(e, stmt);
  w->UpdateActions();
  EXPECT_TRUE(w->actionSrcExpandLine->isEnabled());
  EXPECT_EQ(w->actionSrcExpandLine->shortcut().toString(), QKeySequence(CMD_GetShortcut(CMD_GetActionId(w->actionSrcExpandLine))).toString());
  EXPECT_TRUE(w->actionSrcCollapseLine->shortcut().isEmpty());
  _CursorAt(e, plain);
  w->UpdateActions();
  EXPECT_FALSE(w->actionSrcExpandLine->isEnabled());
  EXPECT_TRUE(w->actionSrcExpandLine->shortcut().isEmpty());
  EXPECT_TRUE(w->actionSrcCollapseLine->shortcut().isEmpty());
  APPVAR_Set(PREF_SHOW_EXP_INDICATORS, 0);
  w->UpdateActions();
  for (QAction* a : {w->actionSrcExpandLine, w->actionSrcCollapseLine, w->actionSrcExpandAllLines,
                     w->actionSrcCollapseAllLines}) {
    EXPECT_FALSE(a->isVisible()) << a->objectName().toStdString();
    EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
  }
  APPVAR_Set(PREF_SHOW_EXP_INDICATORS, ind);
  w->CloseAll();
}

TEST(SourceActions, EditorCommands) {
  PROGRAM program("demo_cm3_O0_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  CSourceWindow* w = _Window();
  w->CloseAll();
  w->Open(_DemoPath("/demo/main.c"));
  CSourceEditor* e = w->GetTextEditor();

  // Break on Change on a function: no breakpoint, error 57.
  QObject context;
  int sets = 0;
  CMD_ConnectSlot(CMD_BREAK_SET_ON_SYMBOL, &context, [&sets] { ++sets; });
  const I32 onChange = CMD_GetActionId(w->actionSrcBreakOnChange);
  ASSERT_GE(onChange, 0);
  CMD_SetArgsFromVariants(onChange, {QStringLiteral("main")});
  w->OnActionBreakOnChangeTriggered();
  EXPECT_EQ(sets, 0);
  EXPECT_EQ(CMD_GetError(onChange), QString::fromUtf8(MSG_Format(57, nullptr, 0)));

  // Go To Line: "1" offered; cancel runs nothing, OK runs Show.Line.
  int lines = 0;
  CMD_ConnectSlot(CMD_SHOW_LINE, &context, [&lines] { ++lines; });
  static QString offered;
  auto old = CInputDialog::RunHook;
  CInputDialog::RunHook = [](CInputDialog* d) {
    offered = d->lineEdit->text();
    d->setResult(0);
    return 0;
  };
  w->OnActionGotoLineTriggered();
  EXPECT_EQ(offered, "1");
  EXPECT_EQ(lines, 0);
  CInputDialog::RunHook = [](CInputDialog* d) {
    d->lineEdit->setText("10");
    d->setResult(1);
    return 1;
  };
  w->OnActionGotoLineTriggered();
  EXPECT_EQ(lines, 1);
  CInputDialog::RunHook = old;

  // The find keys hand the active document, the editor's position and
  // (Ctrl+F3) the word to the search above: F3 from the cursor, Shift+F3
  // from a selection's start.
  struct FIND_CALL {
    int how;
    QString path;
    QPoint position;
    QString text;
  };
  static QList<FIND_CALL> calls;
  calls.clear();
  CODE_SERVICES services{};
  services.findFromEditor = [](int how, const QString& path, QPoint position, const QString& text) {
    calls.append({how, path, position, text});
  };
  TEST_ServicesGuard<CODE_SERVICES> savedGuard(CODE_SetServices, CODE_GetServices, services);
  const I32 row = _RowWith(e, "g_loop_counter");
  ASSERT_GE(row, 0);
  const int column = static_cast<int>(e->GetRow(row).Text().toString().indexOf("g_loop_counter"));
  e->SetCursor(QPoint(column + 3, row));
  w->OnActionFindNextTriggered();
  e->SelectText(QPoint(column, row), 14);
  w->OnActionFindPrevTriggered();
  e->SetCursor(QPoint(column + 3, row));
  w->OnActionFindNextUnderCursorTriggered();
  savedGuard.Restore();
  ASSERT_EQ(calls.size(), 3);
  const QString path = w->GetActiveFile().path;
  EXPECT_EQ(calls[0].how, 0);
  EXPECT_EQ(calls[0].position, QPoint(column + 3, row));
  EXPECT_EQ(calls[1].how, 1);
  EXPECT_EQ(calls[1].position, QPoint(column, row));
  EXPECT_EQ(calls[2].how, 2);
  EXPECT_EQ(calls[2].text, "g_loop_counter");
  for (const FIND_CALL& c : calls) EXPECT_EQ(c.path, path);
  w->CloseAll();
}

TEST(SourceActions, MenusAndDocumentRows) {
  PROGRAM program("demo_cm3_O0_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  CSourceWindow* w = _Window();
  w->CloseAll();
  QTemporaryDir dir;
  const QString gone = dir.filePath("gone.c");
  w->Open(gone);
  w->Open(_DemoPath("/demo/main.c"));
  CSourceEditor* e = w->GetTextEditor();
  static QStringList shown;
  auto old = CSourceWindow::RunMenuHook;
  CSourceWindow::RunMenuHook = [](QMenu* menu, const QPoint&) { shown = _Names(menu); };

  // Tab bar: the missing file offers Locate, the existing one Select.
  QTabBar* bar = w->GetTabBar();
  ASSERT_TRUE(bar);
  for (int t = 0; t < bar->count(); ++t) {
    shown.clear();
    w->OnTabBarContextMenuRequested(bar->tabRect(t).center());
    const bool missing = w->GetTabFilePath(t) == gone;
    EXPECT_EQ(shown.contains("actionFileLocateOnDisk"), missing) << t;
    EXPECT_EQ(shown.contains("actionFileSelectInExplorer"), !missing) << t;
  }

  // Editor: a source row offers Set Next Statement, an instruction row Set
  // Next PC (both hidden while not connected, so checked on the built menu
  // through the row kind), and the expansion action of the owner line.
  I32 stmt = -1;
  for (I32 r = 0; r < e->GetRowCount() && stmt < 0; ++r)
    if (e->IsStatementRow(r) && ELF_GetSrcLineInstAddrs(CSrcLoc(e->GetFileNo(), e->GetRow(r).line)).size() >= 2) stmt = r;
  ASSERT_GE(stmt, 0);
  const I64 ind = APPVAR_Get(PREF_SHOW_EXP_INDICATORS);
  APPVAR_Set(PREF_SHOW_EXP_INDICATORS, 1);
  e->SetCursor(QPoint(0, stmt));
  shown.clear();
  w->OnContextMenuRequested(QPoint(10, 10));
  EXPECT_TRUE(shown.contains("actionSrcExpandLine"));
  EXPECT_FALSE(shown.contains("actionSrcCollapseLine"));
  const U32 line = static_cast<U32>(e->GetRow(stmt).line);
  e->RequestLineExpansion(CSrcLoc(e->GetFileNo(), line));
  QApplication::processEvents();
  ASSERT_TRUE(e->IsLineExpanded(CSrcLoc(e->GetFileNo(), line)));
  e->SetCursor(QPoint(0, stmt + 1));  // an instruction row
  shown.clear();
  w->OnContextMenuRequested(QPoint(10, 10));
  EXPECT_TRUE(shown.contains("actionSrcCollapseLine"));
  EXPECT_TRUE(shown.contains("actionSrcCollapseAllLines"));
  APPVAR_Set(PREF_SHOW_EXP_INDICATORS, ind);

  // A document's rows: the expanded line's instructions follow it and carry
  // its number.
  const int n = static_cast<int>(ELF_GetSrcLineInstAddrs(CSrcLoc(e->GetFileNo(), line)).size());
  const QString path = _DemoPath("/demo/main.c");
  const QStringList rows = w->GetDocTextLines(path, true);
  const QStringList plain = w->GetDocTextLines(path, false);
  EXPECT_EQ(rows.size(), plain.size());
  EXPECT_EQ(rows.mid(static_cast<int>(line), n), e->GetLineInstTexts(CSrcLoc(e->GetFileNo(), line)));
  for (int k = 0; k < n; ++k) EXPECT_TRUE(plain[static_cast<int>(line) + k].isEmpty());
  const U32 count = line + n + 2;
  QList<I32> expected;
  for (U32 l = 1; l <= line; ++l) expected << static_cast<I32>(l);
  for (int k = 0; k < n; ++k) expected << static_cast<I32>(line);
  expected << static_cast<I32>(line + 1) << static_cast<I32>(line + 2);
  EXPECT_EQ(w->GetDocSrcLineNumbers(e->GetFileNo(), count), expected);
  EXPECT_TRUE(w->GetDocSrcLineNumbers(e->GetFileNo(), 0).isEmpty());

  CSourceWindow::RunMenuHook = old;
  w->CloseAll();
}
