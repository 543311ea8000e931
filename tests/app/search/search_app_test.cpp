// search_app_test.cpp: the search windows and the snapshot dialog in the
// real main window on the simulated probe: Find.TextInFiles shows the find
// dialog, Find All fills a tab of the docked results window and
// Show.NextResult from its heading selects the first result in the source
// window; the quick find popup shows a function at addr2line's line and a
// second Ctrl+M shows the Functions window; F3 goes on from an accepted
// Text quick find; Debug.SaveSnapshot asks through the snapshot dialog
// (Console Log off leaves the console log out and keeps the flags),
// Debug.LoadSnapshot shows the file's header; damaged snapshot files are
// refused or fail with their message; the load diagnostics' Reload Project
// and Cancel; the fix-ups through the diagnostics dialog.
#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cfg.h"
#include "foundation/app/msgcatalog.h"
#include "device/device.h"
#include "device/devsnap.h"
#include "device/probeapi.h"
#include "device/probelib.h"
#include "handlers_env.h"
#include "proginfo/proginfo.h"
#include "project/project.h"
#include "ui/dialogs/warningsdialog.h"
#include "ui/windows/console/consolewindow.h"
#include "ui/widgets/dockwindow.h"
#include "script/scrhost.h"
#include "ui/dialogs/snapshotdialog.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/textviewer.h"
#include "ui/windows/code/dasmwindow.h"
#include "ui/windows/code/sourceeditor.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/search/findreplacedialog.h"
#include "ui/windows/search/findresultswindow.h"
#include "ui/windows/search/quickfind.h"

namespace {

QString _SearchWalk(const QString& path) {
  QProcess p;
  p.start("python3", {ZELTA_SOURCE_DIR "/tests/project/session_walk.py", path});
  p.waitForFinished(-1);
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed().replace('\n', " / ");
}

class SearchApp : public handlers::SimSession {};

// A project file in the test folder naming the device and the program.
QString _SearchProject(const QString& name, const QString& program) {
  const QString path = handlers::TempDir() + "/" + name;
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write("void OnProjectLoad (void) {\n  Project.SetDevice (\"VexoSim-CM3\");\n  File.Open (\"" + program.toUtf8() +
          "\");\n}\n");
  return path;
}

// A copy of a fixture program with bytes of its ELF header patched.
QString _SearchPatchedProgram(const char* fixture, const QString& name, int at, const QByteArray& bytes) {
  QFile in(QString::fromStdString(handlers::Fixture(fixture, ".elf")));
  EXPECT_TRUE(in.open(QIODevice::ReadOnly));
  QByteArray data = in.readAll();
  data.replace(at, bytes.size(), bytes);
  const QString path = handlers::TempDir() + "/" + name;
  QFile out(path);
  EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
  out.write(data);
  return path;
}

}  // namespace

TEST_F(SearchApp, FindInFilesListsAndShowsResults) {
  CMainWindow* w = handlers::Window();
  handlers::Console("Find.TextInFiles \"g_loop_counter\"");
  CFindReplaceDialog* d = CFindReplaceDialog::Existing();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(d->findText, "g_loop_counter");
  ASSERT_FALSE(d->projectDocuments.isEmpty());
  d->comboBoxLookIn->setCurrentIndex(2);
  d->buttonFindAll->click();
  EXPECT_FALSE(d->isVisible());
  auto* results = qobject_cast<CFindResultsWindow*>(w->findResultsWindow);
  ASSERT_NE(results, nullptr);
  ASSERT_NE(results->GetCurrentTab(), nullptr);
  EXPECT_GT(results->GetTextLineCnt(), 2);
  QDockWidget* dock = CWindow::FindDockWindow(results);
  ASSERT_NE(dock, nullptr);
  EXPECT_TRUE(dock->isVisible());
  // From the heading, Show.NextResult selects the first result.
  results->GetViewer()->SetCursorPos(QPoint(0, 0), false, false);
  handlers::Console("Show.NextResult");
  const auto* first = dynamic_cast<const CFindingSrc*>(results->GetCurrentTab()->lines->lines.value(1));
  ASSERT_NE(first, nullptr);
  CSourceWindow* source = CSourceWindow::Instance();
  EXPECT_EQ(source->GetActiveFile().path, ELF_GetFilePath(static_cast<U32>(first->position[0])));
  EXPECT_EQ(source->GetTextEditor()->GetCursor().y(), first->match.y());
}

TEST_F(SearchApp, QuickFindShowsAFunctionAndASecondCtrlMShowsTheWindow) {
  CMainWindow* w = handlers::Window();
  handlers::Console("Find.Function \"calc_factorial\"");
  CQuickFindWidget* popup = CQuickFindWidget::instance;
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(CQuickFindWidget::mode, QFM_FUNCTION);
  ASSERT_GE(popup->currentMatchPos.y(), 0);
  EXPECT_TRUE(popup->candidates.value(popup->currentMatchPos.y()).startsWith("calc_factorial"));
  QTest::keyClick(popup->lineEdit, Qt::Key_Return);
  QApplication::processEvents();
  // addr2line's line of the function's address.
  QProcess a2l;
  a2l.start("arm-none-eabi-addr2line",
            {"-e", QString::fromStdString(handlers::Fixture("demo_cm3_O0_dw5", ".elf")),
             QString::number(Nm("calc_factorial"), 16)});
  a2l.waitForFinished(-1);
  const QString where = QString::fromUtf8(a2l.readAllStandardOutput()).trimmed();
  const int line = where.section(':', -1).section(' ', 0, 0).toInt();
  ASSERT_GT(line, 0) << where.toStdString();
  CSourceWindow* source = CSourceWindow::Instance();
  EXPECT_TRUE(source->GetActiveFile().path.endsWith("calc.c")) << source->GetActiveFile().path.toStdString();
  // The function's own line: the declaration line the debug information
  // gives the definition (readelf), which is addr2line's line (the body's
  // first row, the brace) or the one above it.
  QProcess readelf;
  readelf.start("bash", {"-c", "arm-none-eabi-readelf --debug-dump=info '" +
                                   QString::fromStdString(handlers::Fixture("demo_cm3_O0_dw5", ".elf")) +
                                   "' | grep -A6 'DW_AT_name.*: calc_factorial$' | grep decl_line"});
  readelf.waitForFinished(-1);
  QList<int> declLines;
  for (const QString& l : QString::fromUtf8(readelf.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
    declLines << l.section(':', -1).trimmed().toInt();
  const int shown = source->GetTextEditor()->GetCursor().y() + 1;
  EXPECT_TRUE(declLines.contains(shown)) << shown;
  EXPECT_TRUE(shown == line || shown == line - 1) << shown << " against addr2line " << line;
  // A second Ctrl+M in a Function popup: the Functions window with the focus.
  handlers::Console("Find.Function \"calc\"");
  popup = CQuickFindWidget::instance;
  ASSERT_NE(popup, nullptr);
  QKeyEvent ctrlM(QEvent::KeyPress, Qt::Key_M, Qt::ControlModifier);
  EXPECT_TRUE(popup->OnKeyPressed(&ctrlM));
  QApplication::processEvents();
  EXPECT_TRUE(w->functionsWindow && w->functionsWindow->IsOpen());
  EXPECT_EQ(CQuickFindWidget::instance, nullptr);
}

// Find commands given one after another (console, socket, a script) keep one
// popup: a second open popup would hold the keyboard behind the first.
TEST_F(SearchApp, EachQuickFindReplacesTheOpenOne) {
  for (const char* line : {"Find.Function \"calc\"", "Find.SourceFile \"main\"", "Find.GlobalData \"g_\""})
    handlers::Console(line);
  QApplication::processEvents();
  int shown = 0, made = 0;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (qobject_cast<CQuickFindWidget*>(top)) {
      made++;
      shown += top->isVisible();
    }
  EXPECT_EQ(shown, 1) << made;
  ASSERT_NE(CQuickFindWidget::instance, nullptr);
  EXPECT_EQ(CQuickFindWidget::mode, QFM_GLOBAL_DATA);
  CQuickFindWidget::instance->close();
}

// The program's sources moved away (every source path in the copy names a
// folder that does not exist, the strings kept at their length): accepting
// a function shows the disassembly at the symbol table's address.
TEST_F(SearchApp, QuickFindShowsTheDisassemblyWhenTheSourcesAreGone) {
  const QString elf = QString::fromStdString(handlers::Fixture("demo_cm3_O0_dw5", ".elf"));
  QFile in(elf);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  QByteArray data = in.readAll();
  const QByteArray from = QByteArray(ZELTA_SOURCE_DIR) + "/firmware/", to = QByteArray(ZELTA_SOURCE_DIR) + "/firmwarX/";
  ASSERT_GT(data.count(from), 0);
  data.replace(from, to);
  const QString moved = handlers::TempDir() + "/moved_sources.elf";
  {
    QFile out(moved);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(data);
  }
  QSignalSpy opened(CProject::Instance(), &CProject::Opened);
  handlers::Console("File.Open (\"" + _SearchProject("moved.vxdebug", moved) + "\")");
  ASSERT_TRUE(handlers::WaitFor([&] { return opened.count() >= 1; }, 30000));
  ASSERT_TRUE(handlers::WaitFor([&] { return CProject::Instance()->GetProgramFile() == moved; }, 30000));
  // readelf's value of the function (its Thumb bit taken off).
  QProcess readelf;
  readelf.start("bash", {"-c", "arm-none-eabi-readelf -sW '" + moved + "' | awk '$8 == \"calc_factorial\" {print $2}'"});
  readelf.waitForFinished(-1);
  const U64 at = QString::fromUtf8(readelf.readAllStandardOutput()).trimmed().toULongLong(nullptr, 16) & ~1ull;
  ASSERT_NE(at, 0u);
  handlers::Console("Find.Function \"calc_factorial\"");
  CQuickFindWidget* popup = CQuickFindWidget::instance;
  ASSERT_NE(popup, nullptr);
  QTest::keyClick(popup->lineEdit, Qt::Key_Return);
  QApplication::processEvents();
  auto* dasm = qobject_cast<CDisassemblyWindow*>(handlers::Window()->disassemblyWindow);
  ASSERT_NE(dasm, nullptr);
  EXPECT_TRUE(handlers::WaitFor([&] { return dasm->IsOpen() && dasm->GetCursorAddr() == at; }))
      << std::hex << dasm->GetCursorAddr() << " against readelf 0x" << at;
  EXPECT_FALSE(CSourceWindow::Instance()->GetActiveFile().path.endsWith("calc.c"))
      << CSourceWindow::Instance()->GetActiveFile().path.toStdString();
}

TEST_F(SearchApp, SnapshotDialogSavesAndLoads) {
  Start(0);
  const QString path = handlers::TempDir() + "/dialog.vxsnap";
  const QString full = handlers::TempDir() + "/full.vxsnap";
  QFile::remove(path);
  static QString answer;
  answer = path;
  CSnapshotDialog::ExecHook = [](CSnapshotDialog* d) {
    EXPECT_TRUE(d->IsSaveMode());
    for (QCheckBox* b : {d->checkBoxRAM, d->checkBoxRegs, d->checkBoxTrace, d->checkBoxPowerTrace, d->checkBoxHSS,
                         d->checkBoxTerminal})
      b->setChecked(true);
    d->checkBoxConsole->setChecked(false);
    d->editBoxFile->setText(answer);
    d->OnButtonOkClicked();
    return 1;
  };
  // A line of the console's own, whatever earlier sessions of this process
  // left in it or cleared.
  const QString consoleLine = QStringLiteral("a console line the full snapshot keeps");
  CConsoleWindow::Print(consoleLine, CONSOLE_CLASS_INFO);
  EXPECT_EQ(handlers::Console("Debug.SaveSnapshot").result, 1);
  EXPECT_EQ(CSnapshotDialog::Instance()->GetFlags(), 0x40u);
  EXPECT_EQ(handlers::Console("Debug.SaveSnapshot (\"" + full + "\", 0)").result, 1);
  const QString without = _SearchWalk(path), with = _SearchWalk(full);
  EXPECT_TRUE(without.endsWith("END checked")) << without.toStdString();
  // The console's lines are in the full file only (its log section is left
  // empty).
  EXPECT_TRUE(with.contains(consoleLine)) << with.toStdString();
  EXPECT_FALSE(without.contains(consoleLine)) << without.toStdString();
  // Load mode: the header's properties and the file size; OK loads it.
  static QStringList properties;
  CSnapshotDialog::ExecHook = [](CSnapshotDialog* d) {
    EXPECT_FALSE(d->IsSaveMode());
    d->editBoxFile->setText(answer);
    properties = d->labelProperty->text().split('\n');
    EXPECT_TRUE(d->buttonBox->button(QDialogButtonBox::Ok)->isEnabled());
    d->OnButtonOkClicked();
    return 1;
  };
  EXPECT_EQ(handlers::Console("Debug.LoadSnapshot").result, 1);
  EXPECT_GE(properties.size(), 10) << properties.join('|').toStdString();
  EXPECT_TRUE(properties.last().startsWith("File size")) << properties.join('|').toStdString();
  CSnapshotDialog::ExecHook = nullptr;
  // The flags reach the settings store with the dialog's end.
  delete CSnapshotDialog::Existing();
  EXPECT_EQ(CFG_GetValue({"AppData", "SnapshotDialog"}, "Flags").toUInt(), 0x40u);
}

TEST_F(SearchApp, FixupsChangeTheProjectFileAndTheRunningSettings) {
  const QString project = handlers::TempDir() + "/fixup.vxdebug";
  {
    QFile f(project);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("void OnProjectLoad (void) {\n  Project.SetDevice (\"VexoSim-CM3\");\n}\n");
  }
  QSignalSpy opened(CProject::Instance(), &CProject::Opened);
  handlers::Console("File.Open (\"" + project + "\")");
  ASSERT_TRUE(handlers::WaitFor([&] { return opened.count() >= 1; }));
  const I64 download = APPVAR_Get(VAR_DOWNLOAD_ADDR), show = APPVAR_Get(PREF_SHOW_PROJECT_WARNINGS_DIALOG);
  APPVAR_Set(VAR_DOWNLOAD_ADDR, 0);
  CWarningsDialog d(nullptr);
  char buffer[256];
  d.AddWarning(QString::fromUtf8(MSG_Format(178, buffer, sizeof buffer)));
  ASSERT_EQ(d.listBoxActions->count(), 2);
  QListWidgetItem* fix = d.listBoxActions->item(0);
  QListWidgetItem* off = d.listBoxActions->item(1);
  off->setCheckState(Qt::Checked);
  d.OnButtonApplyFixupsPressed();
  // The project file first, then the program; the lines greyed for good.
  QFile f(project);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(f.readAll());
  EXPECT_TRUE(text.contains(QRegularExpression("Edit\\.SysVar \\(VAR_DOWNLOAD_ADDR, (DL_VMA|1)\\);"))) << text.toStdString();
  EXPECT_EQ(text.count("VAR_DOWNLOAD_ADDR"), 1) << text.toStdString();
  // The whole file as it must be: the setting first in OnProjectLoad, the
  // lines written with CR LF as project files are.
  EXPECT_EQ(text,
            "void OnProjectLoad (void) {\r\n"
            "  Edit.SysVar (VAR_DOWNLOAD_ADDR, DL_VMA);\r\n"
            "  Project.SetDevice (\"VexoSim-CM3\");\r\n"
            "}\r\n");
  EXPECT_EQ(APPVAR_Get(VAR_DOWNLOAD_ADDR), 1);
  EXPECT_EQ(APPVAR_Get(PREF_SHOW_PROJECT_WARNINGS_DIALOG), 0);
  EXPECT_FALSE(fix->flags().testFlag(Qt::ItemIsEnabled));
  EXPECT_FALSE(off->flags().testFlag(Qt::ItemIsEnabled));
  EXPECT_FALSE(d.buttonApplyFixups->isEnabled());
  // Applying again changes nothing.
  APPVAR_Set(VAR_DOWNLOAD_ADDR, 0);
  d.OnButtonApplyFixupsPressed();
  EXPECT_EQ(APPVAR_Get(VAR_DOWNLOAD_ADDR), 0);
  APPVAR_Set(VAR_DOWNLOAD_ADDR, download);
  handlers::Console(QStringLiteral("Edit.Preference (PREF_SHOW_PROJECT_WARNINGS_DIALOG, %1)").arg(show));
}

TEST_F(SearchApp, F3ContinuesAfterATextQuickFindIsAccepted) {
  CSourceWindow* source = CSourceWindow::Instance();
  QString calc;
  for (const QString& p : ELF_GetFilePaths())
    if (p.endsWith("/demo/calc.c")) calc = p;
  ASSERT_FALSE(calc.isEmpty());
  source->Open(calc);
  QApplication::processEvents();
  // The whole-word matches of "count", from the document as the editor
  // shows it.
  const QStringList rows = CFindReplaceDialog::GetDocumentLines(calc, false);
  const QRegularExpression word("\\bcount\\b");
  QList<QPoint> matches;
  for (int r = 0; r < rows.size(); ++r)
    for (auto it = word.globalMatch(rows[r]); it.hasNext();) matches << QPoint(int(it.next().capturedStart()), r);
  ASSERT_GE(matches.size(), 4);
  CSourceEditor* editor = source->GetTextEditor();
  editor->SetCursor(QPoint(0, matches[0].y() + 1));
  CFG_SetValue({"AppData", "QuickFind"}, "MatchWord", true);
  CFG_SetValue({"AppData", "QuickFind"}, "UseRegexp", false);
  handlers::Console("Find.Text \"count\"");
  CQuickFindWidget* popup = CQuickFindWidget::instance;
  ASSERT_NE(popup, nullptr);
  ASSERT_EQ(CQuickFindWidget::mode, QFM_TEXT);
  // The first match at or after the cursor is current.
  const int first = static_cast<int>(matches.indexOf(popup->currentMatchPos));
  ASSERT_GE(first, 1) << popup->currentMatchPos.x() << "," << popup->currentMatchPos.y();
  QTest::keyClick(popup->lineEdit, Qt::Key_Return);
  ASSERT_TRUE(handlers::WaitFor([] { return CQuickFindWidget::instance == nullptr; }, 5000));
  CFindReplaceDialog* d = CFindReplaceDialog::Instance();
  EXPECT_EQ(d->findText, "\\b(count)\\b");
  // F3 and Shift+F3 in the source window step on from the accepted match.
  auto selected = [editor] {
    QPoint start, end;
    editor->GetOrderedSelection(&start, &end);
    return start;
  };
  source->actionSrcFindNext->trigger();
  QApplication::processEvents();
  EXPECT_EQ(selected(), matches[first + 1]);
  source->actionSrcFindNext->trigger();
  QApplication::processEvents();
  EXPECT_EQ(selected(), matches[first + 2]);
  source->actionSrcFindPrev->trigger();
  QApplication::processEvents();
  EXPECT_EQ(selected(), matches[first + 1]);
  CFG_SetValue({"AppData", "QuickFind"}, "MatchWord", false);
  source->CloseAll();
}

TEST_F(SearchApp, LoadDiagnosticsReloadOrCancelTheProject) {
  static QStringList shown;
  static QList<int> answers;
  CWarningsDialog::ExecHook = [](CWarningsDialog* dialog) {
    QStringList lines;
    for (int i = 0; i < dialog->listBoxWarnings->count(); ++i) lines << dialog->listBoxWarnings->item(i)->text();
    shown << lines.join('|');
    const int answer = answers.isEmpty() ? QDialogButtonBox::Ignore : answers.takeFirst();
    dialog->OnButtonClicked(dialog->buttonBox->button(QDialogButtonBox::StandardButton(answer)));
    return 0;
  };
  const I64 showDialog = APPVAR_Get(PREF_SHOW_PROJECT_WARNINGS_DIALOG);
  handlers::Console("Edit.Preference (PREF_SHOW_PROJECT_WARNINGS_DIALOG, 1)");
  // The big-endian build: the target follows the program's byte order
  // before the checks run, so there is nothing to report (13 would need a
  // target that stays little-endian).
  const QString big = QString::fromStdString(handlers::Fixture("demo_cm3be_O0_dw5", ".elf"));
  const QString bigProject = _SearchProject("diagbig.vxdebug", big);
  QSignalSpy opened(CProject::Instance(), &CProject::Opened);
  handlers::Console("File.Open (\"" + bigProject + "\")");
  ASSERT_TRUE(handlers::WaitFor([&] { return opened.count() >= 1; }, 30000));
  handlers::WaitFor([] { return false; }, 200);  // kept: no warning may be shown
  EXPECT_EQ(shown, QStringList());
  EXPECT_EQ(GetDevice()->GetDataEndian(), 1);
  EXPECT_EQ(CProject::Instance()->GetProgramFile(), big);
  // The program's machine patched to RISC-V (e_machine at 18, 243
  // little-endian) on the Cortex-M3: 12.
  const QString program = _SearchPatchedProgram("demo_cm3_O0_dw5", "machine.elf", 18, QByteArray("\xf3\x00", 2));
  const QString project = _SearchProject("diag12.vxdebug", program);
  char buffer[256];
  const QString text = QString::fromUtf8(MSG_Format(12, buffer, sizeof buffer));
  // Reload Project, then Continue: the project is opened twice.
  shown.clear();
  answers = {QDialogButtonBox::Retry, QDialogButtonBox::Ignore};
  opened.clear();
  handlers::Console("File.Open (\"" + project + "\")");
  ASSERT_TRUE(handlers::WaitFor([&] { return shown.size() >= 2 && opened.count() >= 2; }, 30000))
      << shown.size() << " shown, opened " << opened.count();
  handlers::WaitFor([] { return false; }, 200);  // kept: no third warning may follow
  EXPECT_EQ(shown.size(), 2);
  for (const QString& s : shown) EXPECT_TRUE(s.contains(text)) << s.toStdString();
  EXPECT_EQ(SCR_GetProjectFilePath(), project);
  EXPECT_EQ(CProject::Instance()->GetProgramFile(), program);
  // Cancel: an empty project is left.
  shown.clear();
  answers = {QDialogButtonBox::Cancel};
  handlers::Console("File.Open (\"" + project + "\")");
  ASSERT_TRUE(handlers::WaitFor([&] { return shown.size() >= 1; }, 30000));
  handlers::WaitFor([] { return false; }, 200);  // kept: no second warning may follow
  EXPECT_EQ(shown.size(), 1);
  EXPECT_TRUE(SCR_GetProjectFilePath().isEmpty()) << SCR_GetProjectFilePath().toStdString();
  EXPECT_TRUE(CProject::Instance()->GetProgramFile().isEmpty()) << CProject::Instance()->GetProgramFile().toStdString();
  CWarningsDialog::ExecHook = nullptr;
  handlers::Console(QStringLiteral("Edit.Preference (PREF_SHOW_PROJECT_WARNINGS_DIALOG, %1)").arg(showDialog));
}

namespace {

// Damaged copies of a snapshot file, named by what was done: the stream
// cut inside each section (the shortest compressed prefix whose decoding
// reaches the section's middle, found with python's lzma), bits flipped
// in the compressed bytes, a huge declared size, an empty file and another
// file type. Prints the names written.
const char* const kSnapCorpus = R"PY(
import lzma, os, shutil, struct, sys
good, out, other = sys.argv[1], sys.argv[2], sys.argv[3]
raw = open(good, 'rb').read()
data = lzma.decompress(raw, format=lzma.FORMAT_ALONE)
# The sections: (name, start, end) in the decoded stream.
sections, pos = [], 0
def u64(at): return struct.unpack_from('<Q', data, at)[0]
def u32(at): return struct.unpack_from('<I', data, at)[0]
n = u32(8)
sections.append(('FILE', 0, 12 + n))
pos = 12 + n
names = {0xCB43CDDD93231053: 'ITRACE', 0xCBC123CDA32102AB: 'EXECCNT', 0xC4745ABF29951334: 'FIFO',
         0xCFBD1334CABC62AD: 'DS_SETUP', 0xCFBD1254CABC62AD: 'LOG', 0xCFABCD125462ABCD: 'TARGET_DATA'}
while True:
    tag = u64(pos)
    if tag == 0: break
    name = names[tag]
    if name in ('ITRACE', 'EXECCNT', 'FIFO'): end = pos + 16 + u64(pos + 8)
    elif name == 'DS_SETUP': end = pos + 20 + u32(pos + 16)
    elif name == 'LOG': end = pos + 12 + u32(pos + 8)
    else: end = pos + 16 + u64(pos + 8)
    sections.append((name, pos, end))
    pos = end
def decoded(length):
    d = lzma.LZMADecompressor(format=lzma.FORMAT_ALONE)
    try: return len(d.decompress(raw[:length]))
    except lzma.LZMAError: return -1
written = []
def write(name, data):
    open(os.path.join(out, name), 'wb').write(data)
    written.append(name)
for k, (name, start, end) in enumerate(sections):
    middle = (start + end) // 2
    low, high = 13, len(raw) - 1
    while low < high:
        mid = (low + high) // 2
        if decoded(mid) > middle: high = mid
        else: low = mid + 1
    write('cut%d_%s.vxsnap' % (k, name), raw[:low])
write('cut_props.vxsnap', raw[:3])
for at in sorted(set([0, 1, 5, 12, 13, 14, 20, len(raw) // 4, len(raw) // 2, 3 * len(raw) // 4, len(raw) - 2])):
    b = bytearray(raw)
    b[at] ^= 0x10
    write('flip%d.vxsnap' % at, bytes(b))
b = bytearray(raw)
b[5:13] = struct.pack('<Q', 1 << 62)
write('huge.vxsnap', bytes(b))
write('empty.vxsnap', b'')
shutil.copyfile(other, os.path.join(out, 'program.vxsnap'))
written.append('program.vxsnap')
os.mkdir(os.path.join(out, 'folder.vxsnap'))
written.append('folder.vxsnap')
print('\n'.join(written))
)PY";

}  // namespace

TEST_F(SearchApp, DamagedSnapshotFilesAreRefusedOrFailWithTheirMessage) {
  Start(0);
  const QString dir = handlers::TempDir() + "/snapcorpus";
  QDir(dir).removeRecursively();
  ASSERT_TRUE(QDir().mkpath(dir));
  const QString good = dir + "/good.vxsnap";
  ASSERT_EQ(handlers::Console("Debug.SaveSnapshot (\"" + good + "\", 0)").result, 1);
  // A failing save (no file may grow past 64 bytes, as on a full disk)
  // leaves the old file, and nothing beside it.
  {
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    struct rlimit was {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
    struct rlimit small = was;
    small.rlim_cur = 64;
    void (*signalWas)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const handlers::RUN failing = handlers::Console("Debug.SaveSnapshot (\"" + good + "\", 0)");
    setrlimit(RLIMIT_FSIZE, &was);
    signal(SIGXFSZ, signalWas);
    EXPECT_TRUE(failing.lines.value(1).contains("could not write to file")) << failing.lines.join('|').toStdString();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList({"good.vxsnap"}));
  }
  Stop();
  static QStringList shown;
  CWarningsDialog::ExecHook = [](CWarningsDialog* dialog) {
    QStringList lines;
    for (int i = 0; i < dialog->listBoxWarnings->count(); ++i) lines << dialog->listBoxWarnings->item(i)->text();
    shown << lines.join('|');
    dialog->OnButtonClicked(dialog->buttonBox->button(QDialogButtonBox::Close));
    return 0;
  };
  // The good file loads; a stored value stands for the session's data.
  auto loadGood = [&] {
    ASSERT_EQ(handlers::Console("Debug.LoadSnapshot (\"" + good + "\")").result, 1);
    handlers::Console("Snapshot.SaveU32 (300, 7)");
  };
  loadGood();
  ASSERT_EQ(handlers::Console("Snapshot.ReadU32 300").result, 7);
  QProcess corpus;
  corpus.start("python3", {"-c", kSnapCorpus, good, dir, QString::fromStdString(elf)});
  ASSERT_TRUE(corpus.waitForFinished(-1));
  ASSERT_EQ(corpus.exitCode(), 0) << corpus.readAllStandardError().toStdString();
  const QStringList names = QString::fromUtf8(corpus.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  ASSERT_GE(names.size(), 20);
  CSnapshotDialog* d = CSnapshotDialog::Instance();
  d->SetSaveMode(false);
  int refused = 0, untouched = 0, failed = 0;
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    const QString path = dir + "/" + name;
    // The dialog: a file it cannot read a header from is no snapshot.
    d->editBoxFile->setText(path);
    const bool valid = d->headerValid;
    if (!valid) {
      EXPECT_EQ(d->labelProperty->text(), "not a valid snapshot file");
      EXPECT_FALSE(d->buttonBox->button(QDialogButtonBox::Ok)->isEnabled());
    }
    shown.clear();
    QElapsedTimer timer;
    timer.start();
    const handlers::RUN run = handlers::Console("Debug.LoadSnapshot (\"" + path + "\")");
    EXPECT_LT(timer.elapsed(), 20000);
    const QString error = run.lines.mid(1).join('|');
    if (!valid) {
      ++refused;
      EXPECT_EQ(run.result, -1) << run.lines.join('|').toStdString();
    }
    // A file cut inside its header is refused before the stores empty.
    if (name.startsWith("cut0_FILE")) {
      EXPECT_TRUE(shown.isEmpty());
    }
    if (run.result != -1) {
      // A flip in the data itself can load: the file's data replaces ours.
      loadGood();
      continue;
    }
    EXPECT_FALSE(error.isEmpty());
    if (shown.isEmpty()) {
      // Refused before anything was touched: the session's data stays.
      ++untouched;
      EXPECT_EQ(handlers::Console("Snapshot.ReadU32 300").result, 7) << run.lines.join('|').toStdString();
    } else {
      // A load that began and failed says why in the diagnostics dialog.
      ++failed;
      EXPECT_EQ(shown.size(), 1);
      EXPECT_TRUE(shown[0].contains(error)) << shown[0].toStdString() << " / " << error.toStdString();
      loadGood();
    }
  }
  // A file whose body is damaged is read whole before anything is replaced,
  // so the loads that fail leave the session untouched; one that begins and
  // then fails (writing target memory) still says why.
  EXPECT_GE(refused, 5);
  EXPECT_GE(untouched + failed, 8);
  CWarningsDialog::ExecHook = nullptr;
  d->editBoxFile->clear();
}

// Swaps the probe library for the fake one, whose device table names cores
// of families the simulated probe does not have, and puts the simulated one
// back at its end, from the folder the program's start-up bound it to.
TEST_F(SearchApp, FreeRtosFixupWritesThePluginOfTheTargetsFamily) {
  const QString project = handlers::TempDir() + "/rtosfix.vxdebug";
  {
    QFile f(project);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("void OnProjectLoad (void) {\n  Project.SetDevice (\"VexoSim-CM3\");\n"
            "  Project.SetOSPlugin (\"TovixPlugin\");\n}\n");
  }
  QSignalSpy opened(CProject::Instance(), &CProject::Opened);
  handlers::Console("File.Open (\"" + project + "\")");
  ASSERT_TRUE(handlers::WaitFor([&] { return opened.count() >= 1; }));
  const PROBE_BACKEND* saved = ActiveProbeBackend.load();
  ActiveProbeBackend.store(&VexoProbeBackend);
  PROBELIB_ResetForTest(ZELTA_FAKE_VEXO_DIR "/full");
  auto restore = [saved] {
    GetDevice()->SetConfigParam(DCP_DEVICE_NAME, "");
    PROBELIB_ResetForTest(ZELTA_BIN_DIR);
    ActiveProbeBackend.store(saved);
    GetDevice()->SetConfigParam(DCP_DEVICE_NAME, "VexoSim-CM3");
    GetDevice()->UpdateDeviceInfo();
  };
  const int loaded = PROBELIB_LoadOptional();
  auto load = reinterpret_cast<int (*)(const char*)>(PROBELIB_GetProc("FAKEVEXO_LoadDevices"));
  if (!(loaded == 0 || loaded == 1) || !load) {
    restore();
    FAIL() << "fake probe library not loaded: " << loaded;
  }
  const QString table = handlers::TempDir() + "/rtosdevices.tsv";
  {
    QFile f(table);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("Old ARM7\tAcme\t0x070000FF\tFlash=0x0=8*8192=Default\nSome RX\tAcme\t0x0D0000FF\t-\n");
  }
  EXPECT_EQ(load(QFile::encodeName(table).constData()), 2);
  struct FIXUP_CASE {
    const char* device;
    U32 family;
    const char* plugin;
  };
  const FIXUP_CASE cases[] = {
      {"Old ARM7", 7, "FreeRTOSPlugin_ARM"},
      {"Some RX", 13, "FreeRTOSPlugin"},
  };
  char buffer[256];
  const QString diagnostic = QString::fromUtf8(MSG_Format(138, buffer, sizeof buffer));
  for (const FIXUP_CASE& c : cases) {
    SCOPED_TRACE(c.device);
    GetDevice()->SetConfigParam(DCP_DEVICE_NAME, c.device);
    GetDevice()->UpdateDeviceInfo();
    EXPECT_EQ(GetDevice()->GetCoreId() >> 24, c.family);
    CWarningsDialog d(nullptr);
    d.AddWarning(diagnostic);
    ASSERT_GE(d.listBoxActions->count(), 1);
    QListWidgetItem* fix = d.listBoxActions->item(0);
    EXPECT_EQ(fix->checkState(), Qt::Checked);
    d.OnButtonApplyFixupsPressed();
    EXPECT_FALSE(fix->flags().testFlag(Qt::ItemIsEnabled));
    // The project file: the earlier plug-in call replaced by this one.
    QFile f(project);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_EQ(text.count("Project.SetOSPlugin"), 1) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Project\\.SetOSPlugin \\(\"?%1\"?\\);").arg(c.plugin))))
        << text.toStdString();
  }
  restore();
}
