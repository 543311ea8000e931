// The debug snapshot dialog on its own: Select All's three states, the
// flags kept in the settings store, the file field in load mode (a file
// that is no snapshot, a FIFO answered at once, a folder), the default
// file name, and the selections' user-file lines written and read back.
#include <gtest/gtest.h>

#include <memory>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdlib>
#include <sys/stat.h>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "common/log_capture.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/cfg.h"
#include "foundation/app/msgcatalog.h"
#include "project/userfile.h"
#include "ui/dialogs/snapshotdialog.h"
#include "ui/dialogs/warningsdialog.h"
#include "ui/widgets/messagebox.h"
#include "common/framework_env.h"
#include "ui/windows/memory/memmapdialog.h"

namespace {

// Runs before the first test, because no widget can be built without a QApplication. Both
// environment variables must be set before the application is constructed, since Qt picks its
// platform plugin then. The temporary folder keeps the user's own settings out of the tests.
class SnapshotDialogApp : public ::testing::Environment {
 public:
  void SetUp() override {
    // Qt allows one application object per process. If one exists, everything below is skipped,
    // the temporary settings folder included.
    if (QApplication::instance()) return;
    // The last argument 0 leaves a platform already chosen in the environment as it is; the 1 for
    // XDG_CONFIG_HOME below replaces whatever is there.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    config_ = std::make_unique<QTemporaryDir>();
    setenv("XDG_CONFIG_HOME", config_->path().toUtf8().constData(), 1);
    // QApplication keeps references to argc and argv for its whole life, so they have to outlive
    // this method.
    static int argc = 1;
    static char arg0[] = "ui_dialogs_tests";
    static char* argv[] = {arg0, nullptr};
    new QApplication(argc, argv);
    MSG_Init();
    TEST_StartFramework();
  }

 private:
  // A member and not a local, because QTemporaryDir removes its folder when destroyed and the
  // tests run after SetUp returns.
  std::unique_ptr<QTemporaryDir> config_;
};
::testing::Environment* const _snapshotDialogApp = ::testing::AddGlobalTestEnvironment(new SnapshotDialogApp);

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// The system's font configuration library keeps its pattern caches until
// the process ends; those are its own, not leaks of the dialogs under test.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace {

// The seven options without Select All. The loops below compare against this list, so an option
// added to the dialog has to be added here too.
QList<QCheckBox*> _Options(CSnapshotDialog& d) {
  return {d.checkBoxRAM, d.checkBoxRegs, d.checkBoxTrace, d.checkBoxPowerTrace, d.checkBoxHSS, d.checkBoxTerminal,
          d.checkBoxConsole};
}

}  // namespace

// The flags count what is off: a set bit is an unchecked option, so 0 means all on and 0x7F, seven
// bits, all off.
TEST(SnapshotDialog, SelectAllFollowsTheOptionsAndSetsThem) {
  CFG_Clear();
  CSnapshotDialog d(nullptr);
  d.SetSaveMode(true);
  EXPECT_EQ(d.checkBoxSelectAll->checkState(), Qt::Checked);
  EXPECT_EQ(d.GetFlags(), 0u);
  // One box off: partial; the last one off: unchecked.
  d.checkBoxConsole->setChecked(false);
  EXPECT_EQ(d.checkBoxSelectAll->checkState(), Qt::PartiallyChecked);
  // Only the console box is off, and its bit is 1 << 6 = 0x40.
  EXPECT_EQ(d.GetFlags(), 0x40u);
  // Select All clicked while partial: every box off.
  d.checkBoxSelectAll->click();
  for (QCheckBox* b : _Options(d)) EXPECT_FALSE(b->isChecked()) << b->objectName().toStdString();
  EXPECT_EQ(d.checkBoxSelectAll->checkState(), Qt::Unchecked);
  EXPECT_EQ(d.GetFlags(), 0x7Fu);
  // Clicked while unchecked: every enabled box on; a disabled one stays off.
  d.checkBoxHSS->setEnabled(false);
  d.checkBoxSelectAll->click();
  // The comparison is the expected state: true for six boxes, false for the disabled one. That box
  // still counts towards Select All, which therefore ends partial and not checked.
  for (QCheckBox* b : _Options(d)) EXPECT_EQ(b->isChecked(), b != d.checkBoxHSS) << b->objectName().toStdString();
  EXPECT_EQ(d.checkBoxSelectAll->checkState(), Qt::PartiallyChecked);
  d.checkBoxHSS->setEnabled(true);
  d.checkBoxHSS->setChecked(true);
  EXPECT_EQ(d.checkBoxSelectAll->checkState(), Qt::Checked);
  // Clicked while checked: every box off.
  d.checkBoxSelectAll->click();
  EXPECT_EQ(d.GetFlags(), 0x7Fu);
}

// The inner block matters: the dialog is destroyed at its end, so the store is read with no dialog
// alive and the second dialog can only know the flags from there.
TEST(SnapshotDialog, FlagsKeptInTheSettingsStore) {
  CFG_Clear();
  {
    CSnapshotDialog d(nullptr);
    for (QCheckBox* b : _Options(d)) b->setChecked(b != d.checkBoxConsole);
  }
  EXPECT_EQ(CFG_GetValue({"AppData", "SnapshotDialog"}, "Flags").toUInt(), 0x40u);
  CSnapshotDialog again(nullptr);
  EXPECT_EQ(again.GetFlags(), 0x40u);
  EXPECT_FALSE(again.checkBoxConsole->isChecked());
  EXPECT_TRUE(again.checkBoxTrace->isChecked());
  // A text or a number beyond the options: every option on, one warning.
  for (const QVariant& bad : {QVariant(QStringLiteral("all")), QVariant(0x1FF)}) {
    // 0x1FF has bits above 0x7F and is refused as a whole. Masked to the seven options it would
    // give 0x7F, every option off, whereas the dialog must come up with 0.
    CFG_SetValue({"AppData", "SnapshotDialog"}, "Flags", bad);
    // Set up before the dialog, since the flags are read and the warning logged while it is
    // constructed.
    TEST_LogCapture log;
    CSnapshotDialog d(nullptr);
    EXPECT_EQ(d.GetFlags(), 0u);
    EXPECT_EQ(log.Count("\"Flags\""), 1) << log.Text();
  }
  // The store is shared by the whole process, so the bad value must not reach later tests.
  CFG_Clear();
}

TEST(SnapshotDialog, LoadModeShowsAHeaderOrNone) {
  CSnapshotDialog d(nullptr);
  d.SetSaveMode(false);
  EXPECT_EQ(d.windowTitle(), "Load Debug Snapshot");
  // The dialog is never shown, so isVisible() would be false for any child. isVisibleTo() tells
  // whether the frame would appear if the dialog did.
  EXPECT_FALSE(d.frameSaveSnapshot->isVisibleTo(&d));
  QTemporaryDir dir;
  // Not a snapshot: an empty file, another file type, a folder.
  const QString empty = dir.filePath("empty.vxsnap");
  // Opening for writing creates the file, and the temporary QFile closes it at the end of the
  // statement, leaving zero bytes.
  QFile(empty).open(QIODevice::WriteOnly);
  const QString text = dir.filePath("text.vxsnap");
  {
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("int main(void) { return 0; }\n");
  }
  for (const QString& path : {empty, text, dir.path(), dir.filePath("missing.vxsnap")}) {
    // The check runs inside setText: the labels and the button are read straight after it, with no
    // event loop in between.
    d.editBoxFile->setText(path);
    EXPECT_EQ(d.labelProperty->text(), "not a valid snapshot file") << path.toStdString();
    EXPECT_TRUE(d.labelValue->text().isEmpty());
    EXPECT_FALSE(d.buttonBox->button(QDialogButtonBox::Ok)->isEnabled()) << path.toStdString();
  }
  // A FIFO nobody writes to: answered at once, not read.
  const QString fifo = dir.filePath("pipe.vxsnap");
  // A plain blocking open of a FIFO for reading waits until somebody opens it for writing. A
  // dialog that did so would hang in setText below and never reach the time check.
  ASSERT_EQ(mkfifo(fifo.toUtf8().constData(), 0600), 0);
  QElapsedTimer t;
  t.start();
  d.editBoxFile->setText(fifo);
  EXPECT_LT(t.elapsed(), 1000);
  EXPECT_EQ(d.labelProperty->text(), "not a valid snapshot file");
  EXPECT_FALSE(d.buttonBox->button(QDialogButtonBox::Ok)->isEnabled());
  // Save mode takes any valid path.
  d.SetSaveMode(true);
  // The field still holds the FIFO's path, so the change of mode alone has to enable the button
  // again.
  EXPECT_TRUE(d.buttonBox->button(QDialogButtonBox::Ok)->isEnabled());
  EXPECT_EQ(d.groupBoxFile->title(), "Output File");
}

TEST(SnapshotDialog, DefaultFileNameWithoutAProject) {
  const QString name = CSnapshotDialog::GetDefaultFileName();
  EXPECT_TRUE(name.startsWith('_')) << name.toStdString();
  EXPECT_TRUE(name.endsWith(".vxsnap"));
  // The underscore, six characters that are counted but not checked, and the seven of ".vxsnap":
  // 14 in all.
  EXPECT_EQ(name.size(), 1 + 6 + 7);
}

TEST(SnapshotDialog, UserFileLinesReadKeptAndWritten) {
  QTemporaryDir dir;
  const QString path = dir.filePath("demo.user");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("OpenWindow=\"Console\", DockArea=BOTTOM\n"
            "SnapshotMemoryRegion=\"RAM\", Address=0x20000000, Size=0x10000\n"
            "SnapshotMemoryRegion=\"Bad\", Address=0x20000000, Size=12G\n"
            "SnapshotMemoryRegion=\"Flash\", Address=0, Size=0x40000\n"
            "SnapshotRegister=\"R0\"\n"
            "SnapshotRegister=\"R0\"\n"
            "SnapshotRegister\n");
  }
  CSnapshotDialog d(nullptr);
  TEST_LogCapture log;
  d.ConfigureUser(CUserFile(path));
  ASSERT_EQ(d.memorySelection->Regions.size(), 2);
  // Names and regions are parallel lists, so a refused line must add to neither; otherwise "Flash"
  // would no longer stand at the index of its region.
  EXPECT_EQ(d.memorySelection->RegionNames, (QStringList{"RAM", "Flash"}));
  EXPECT_EQ(d.memorySelection->Regions[0].start, 0x20000000u);
  EXPECT_EQ(d.memorySelection->Regions[0].size, 0x10000u);
  EXPECT_EQ(log.Count("Invalid argument 12G at user file line 2"), 1) << log.Text();
  EXPECT_EQ(log.Count("Invalid format at user file line 6"), 1) << log.Text();
  // Not saved to the project: the lines read come back unchanged (the bad
  // region line too), a repeated register once.
  EXPECT_EQ(d.GetUserConfigStr().split('\n'),
            (QStringList{"SnapshotMemoryRegion=\"RAM\", Address=0x20000000, Size=0x10000",
                         "SnapshotMemoryRegion=\"Bad\", Address=0x20000000, Size=12G",
                         "SnapshotMemoryRegion=\"Flash\", Address=0, Size=0x40000", "SnapshotRegister=\"R0\""}));
  // Saved to the project: one line per region in the selection's format.
  d.memorySelection->ClosingButton = 0x800;
  // Now the text is built from the regions themselves: "Bad" never became one and drops out, and
  // the address of "Flash", read as 0, is written as 0x0.
  EXPECT_EQ(d.GetUserConfigStr().split('\n'),
            (QStringList{"SnapshotMemoryRegion=\"RAM\", Address=0x20000000, Size=0x10000",
                         "SnapshotMemoryRegion=\"Flash\", Address=0x0, Size=0x40000", "SnapshotRegister=\"R0\""}));
  // Read again: only the second reading's lines.
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("SnapshotMemoryRegion=\"Only\", Address=0x100, Size=0x10\n");
  }
  d.memorySelection->ClosingButton = -1;
  d.ConfigureUser(CUserFile(path));
  // This line looks the same as read and as formatted, so the check is about what is gone: RAM,
  // Flash and the register R0 of the first reading.
  EXPECT_EQ(d.GetUserConfigStr(), "SnapshotMemoryRegion=\"Only\", Address=0x100, Size=0x10");
  EXPECT_EQ(d.memorySelection->RegionNames, QStringList{"Only"});
}

TEST(SnapshotDialog, AnExistingFileAskedAndTheLoadDiagnosticsShown) {
  QTemporaryDir dir;
  const QString path = dir.filePath("old.vxsnap");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
  }
  CSnapshotDialog d(nullptr);
  d.SetSaveMode(true);
  d.editBoxFile->setText(path);
  // The hooks capture nothing and can reach only statics. Statics are initialised once per
  // process, hence the separate assignments, which keep the counts right when the test is
  // repeated.
  static int asked;
  static QDialogButtonBox::StandardButton answer;
  asked = 0;
  // Answers the message box in the user's place by pressing the button held in answer at that
  // moment, so the same hook serves both No and Yes.
  CMessageBox::ExecHook = [](CMessageBox* box) {
    ++asked;
    box->OnButtonClicked(box->buttonBox->button(answer));
  };
  answer = QDialogButtonBox::No;
  d.OnButtonOkClicked();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(d.result(), 0) << "No: the dialog stays";
  answer = QDialogButtonBox::Yes;
  d.OnButtonOkClicked();
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(d.GetResult(), 1);
  // The hook is static and would go on answering the message boxes of later tests.
  CMessageBox::ExecHook = nullptr;
  // Warnings of a load: shown once with the file's path, then gone.
  static QString title, label;
  static int shown;
  shown = 0;
  CWarningsDialog::ExecHook = [](CWarningsDialog* w) {
    ++shown;
    title = w->windowTitle();
    label = w->labelWarnings->text();
    EXPECT_EQ(w->listBoxWarnings->count(), 2);
    w->OnButtonClicked(w->buttonBox->button(QDialogButtonBox::Close));
    return 1;
  };
  d.ShowLoadDiagnostics();
  EXPECT_EQ(shown, 0) << "nothing to show";
  d.AddDiagnostic(QStringLiteral("snapshot does not contain data for register R99"));
  d.AddDiagnostic(QStringLiteral("another warning"));
  d.ShowLoadDiagnostics();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(title, "Snapshot Load Diagnostics");
  EXPECT_EQ(label, QStringLiteral("Warnings occurred during loading of debug snapshot: \n") + path);
  // Showing empties the list, so the next round below starts with only its own warning.
  EXPECT_EQ(d.diagnostics->WarningCount(), 0);
  // " Edit Project File " (Open) runs File.OpenProjectInEditor.
  static int edited;
  edited = 0;
  QObject recorder;
  // Connecting fails while the command has no action, which depends on what ran earlier in this
  // process. In that case an action is made under the name the command table gives, bound, and the
  // connection tried again.
  if (!CMD_ConnectSlot(CMD_FILE_OPEN_PROJECT_IN_EDITOR, &recorder, [] { ++edited; }, false)) {
    // A child of recorder, so the form and its action are deleted when the test ends.
    QObject* form = new QObject(&recorder);
    (new QAction(form))->setObjectName(CMD_FindInfo(CMD_FILE_OPEN_PROJECT_IN_EDITOR).ActionName);
    CMD_BindActions(form);
    ASSERT_TRUE(CMD_ConnectSlot(CMD_FILE_OPEN_PROJECT_IN_EDITOR, &recorder, [] { ++edited; }, false));
  }
  CWarningsDialog::ExecHook = [](CWarningsDialog* w) {
    EXPECT_EQ(w->buttonBox->button(QDialogButtonBox::Open)->text(), " Edit Project File ");
    w->OnButtonClicked(w->buttonBox->button(QDialogButtonBox::Open));
    return 1;
  };
  d.AddDiagnostic(QStringLiteral("snapshot does not contain data for register R99"));
  d.ShowLoadDiagnostics();
  EXPECT_EQ(edited, 1);
  // Close does not.
  CWarningsDialog::ExecHook = [](CWarningsDialog* w) {
    w->OnButtonClicked(w->buttonBox->button(QDialogButtonBox::Close));
    return 1;
  };
  d.AddDiagnostic(QStringLiteral("another warning"));
  d.ShowLoadDiagnostics();
  // The count is not reset after the Open round, so 1 means that Close added nothing.
  EXPECT_EQ(edited, 1);
  CWarningsDialog::ExecHook = nullptr;
}

namespace {

// Mutations of one memory-region line and one register line, written as a
// user file (line k of the file is mutation k), with what each must give
// by the parsing rule: "R|name|start|size" a region, "W|line|text" the
// "Invalid argument" warning, "F|line" the "Invalid format" warning,
// "K|line" a kept register line, nothing for a line that adds nothing.
const char* const kSnapMutations = R"PY(
import re, sys
region = 'SnapshotMemoryRegion="RAM", Address=0x20000000, Size=0x10000'
register = 'SnapshotRegister="R0"'
lines = []
for seed in (region, register):
    for i in range(len(seed) + 1):
        if i < len(seed):
            lines.append(seed[:i] + seed[i + 1:])
            for c in '=,"  xG':
                lines.append(seed[:i] + c + seed[i + 1:])
        if i > 0:
            lines.append(seed[:i])
        lines.append(seed[:i] + '=' + seed[i:])
lines += [
    'SnapshotMemoryRegion="Top", Address=0xFFFFFFFFFFFFFFFF, Size=0x2',
    'SnapshotMemoryRegion="End", Address=0xFFFFFFFFFFFFFFF0, Size=0x10',
    'SnapshotMemoryRegion="Wide", Address=0x10000000000000000, Size=0x1',
    'SnapshotMemoryRegion="Neg", Address=-1, Size=0x1',
    'SnapshotMemoryRegion="", Address="0x10", Size=" 0X20 "',
    'SnapshotMemoryRegion="' + 'n' * 100000 + '", Address=0x1, Size=0x1',
    'SnapshotMemoryRegion=' + '=' * 50,
    'SnapshotRegister=' + '"' * 3,
    'SnapshotRegister="R0"',
    'SnapshotRegister=r0',
]
open(sys.argv[1], 'w', encoding='utf-8').write('\n'.join(lines) + '\n')

def unquote(text):
    # one leading double quote, then one trailing one, each when there
    if text.startswith('"'):
        text = text[1:]
    if text.endswith('"'):
        text = text[:-1]
    return text

def field(line, start):
    eq = line.find('=', start)
    if eq < 0:
        return None, -1
    end = line.find(',', eq + 1)
    if end < 0:
        end = len(line)
    return unquote(line[eq + 1:end].strip()), eq + 2

def hexvalue(text):
    digits = text.strip()
    if digits[:2].lower() == '0x':
        digits = digits[2:]
    if not re.fullmatch('[0-9a-fA-F]+', digits) or int(digits, 16) >= 1 << 64:
        return None
    return int(digits, 16)

names = []
for k, line in enumerate(lines):
    if line.startswith('SnapshotMemoryRegion'):
        name, nxt = field(line, 1)
        if nxt < 0: continue
        start, nxt = field(line, nxt)
        if nxt < 0: continue
        size, nxt = field(line, nxt)
        if nxt < 0: continue
        values = []
        for text in (start, size):
            v = hexvalue(text)
            if v is None:
                print('W|%d|%s' % (k, text))
                break
            values.append(v)
        if len(values) == 2:
            s, n = values
            print('R|%s|%d|%d' % (name, s, 0 if s + n > 1 << 64 else n))
for k, line in enumerate(lines):
    if line.startswith('SnapshotRegister'):
        eq = line.find('=')
        if eq < 0:
            print('F|%d' % k)
            continue
        name = unquote(line[eq + 1:].strip())
        if name and name not in names:
            names.append(name)
            print('K|%d' % k)
)PY";

}  // namespace

// Checks the dialog against a second parser: the Python script writes the mutated file and prints
// what each line must give by its own reading of the rules, then the dialog reads the same file.
// Needs python3 on the path.
TEST(SnapshotDialog, MutatedUserFileLinesGiveTheirWarningsWithLineNumbers) {
  QTemporaryDir dir;
  const QString path = dir.filePath("mutated.user");
  QProcess oracle;
  oracle.start("python3", {"-c", kSnapMutations, path});
  // -1 waits without a limit. The result is also false when the interpreter could not be started.
  ASSERT_TRUE(oracle.waitForFinished(-1));
  ASSERT_EQ(oracle.exitCode(), 0) << oracle.readAllStandardError().toStdString();
  const QStringList expected = QString::fromUtf8(oracle.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  // Without entries from the script, empty lists would compare equal and the test would pass
  // without checking anything.
  ASSERT_GT(expected.size(), 100);
  CSnapshotDialog d(nullptr);
  TEST_LogCapture log;
  d.ConfigureUser(CUserFile(path));
  const QStringList fileLines = CUserFile(path).GetLines();
  // What the dialog took, in the oracle's terms.
  QStringList regions, argumentWarnings, formatWarnings, kept;
  for (int i = 0; i < d.memorySelection->Regions.size(); ++i)
    regions << QStringLiteral("R|%1|%2|%3")
                   .arg(d.memorySelection->RegionNames.value(i))
                   .arg(d.memorySelection->Regions[i].start)
                   .arg(d.memorySelection->Regions[i].size);
  // indexOf finds the first line with this text. That is the line the script reports too, as equal
  // texts give equal names and only the first line of a name is kept.
  for (const QString& line : d.keptRegisterLines) kept << QStringLiteral("K|%1").arg(fileLines.indexOf(line));
  const QString logText = QString::fromStdString(log.Text());
  // The argument may be empty, as for an Address with nothing after its "=", so the group accepts
  // no characters. The multiline option lets $ match at each line's end.
  const QRegularExpression argument("Invalid argument (.*) at user file line (\\d+)$", QRegularExpression::MultilineOption);
  for (auto it = argument.globalMatch(logText); it.hasNext();) {
    const auto m = it.next();
    // The message has the text first and the line second, the script's entry the other way round.
    // Passing both to one arg() call keeps a "%1" inside the text from being replaced.
    argumentWarnings << QStringLiteral("W|%1|%2").arg(m.captured(2), m.captured(1));
  }
  const QRegularExpression format("Invalid format at user file line (\\d+)$", QRegularExpression::MultilineOption);
  for (auto it = format.globalMatch(logText); it.hasNext();) formatWarnings << "F|" + it.next().captured(1);
  auto only = [&](const QString& kind) {
    QStringList out;
    for (const QString& e : expected)
      if (e.startsWith(kind)) out << e;
    return out;
  };
  // The first entry where two lists differ (cut for the report).
  auto firstDifference = [](const QStringList& a, const QStringList& b) {
    // Runs to the longer list's end; value() gives an empty string past the shorter one's, so a
    // surplus entry is reported as a difference.
    for (int i = 0; i < qMax(a.size(), b.size()); ++i)
      if (a.value(i) != b.value(i))
        return QStringLiteral("entry %1: \"%2\" against \"%3\"").arg(i).arg(a.value(i).left(200), b.value(i).left(200)).toStdString();
    return std::string();
  };
  // A region may end exactly at 2^64 but not beyond: "End", 0xFFFFFFFFFFFFFFF0 plus 0x10, keeps
  // its size 16, while "Top", 0xFFFFFFFFFFFFFFFF plus 2, is expected with size 0.
  EXPECT_EQ(firstDifference(regions, only("R|")), "");
  // At most one warning per line: the script stops at a bad address and does not look at the size.
  EXPECT_EQ(firstDifference(argumentWarnings, only("W|")), "");
  EXPECT_EQ(firstDifference(formatWarnings, only("F|")), "");
  EXPECT_EQ(firstDifference(kept, only("K|")), "");
  // Every region line is kept as read and written back unchanged.
  int regionLines = 0;
  for (const QString& line : fileLines) regionLines += line.startsWith("SnapshotMemoryRegion");
  // Includes the lines with a missing field, which give neither a region nor a warning. Only the
  // number is compared here.
  EXPECT_EQ(d.keptRegionLines.size(), regionLines);
}
