// srcfileswindow_test.cpp: the source files window against the file tables
// that readelf reads from the same programs, and its actions, menu, edits,
// warning rule and view state across a reopened program.
#include <algorithm>

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTreeView>

#include "code_fixture.h"
#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/numformat.h"
#include "ui/framework/sortfilter.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/treeview.h"
#include "ui/windows/code/srcfileswindow.h"
#include "common/services_guard.h"
#include "common/qstring_print.h"

using namespace codetest;

// GoogleTest finds this by argument-dependent lookup, which searches the global namespace where
// QStringList lives, so it has to stay outside the unnamed namespace below. A failed list
// comparison then prints as "a | b".
static void PrintTo(const QStringList& list, std::ostream* os) { *os << list.join(" | ").toStdString(); }

namespace {

// Runs the command through the shell and hands back its whole standard output. A command that
// can't start, one that fails and one that prints nothing all give an empty string, because the
// exit status is not passed on.
QString _RunFilesWindow(const QString& command) {
  QString out;
  FILE* p = popen(command.toUtf8().constData(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  QByteArray bytes;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) bytes.append(buf, (int)n);
  pclose(p);
  // Decoded only once all chunks are joined: a multi-byte character can straddle two 4096-byte
  // reads, and decoding chunk by chunk would break it.
  return QString::fromUtf8(bytes);
}

// The compilation folder of each line table, by the table's offset.
QMap<QString, QString> _CompDirs(const QString& elf) {
  QMap<QString, QString> dirs;
  // Group 1 tells which attribute matched, group 2 its value. The optional middle part skips
  // readelf's note on where a string is stored, so "DW_AT_comp_dir : (indirect string, offset:
  // 0x1f): /src" yields "/src".
  static const QRegularExpression attr(QStringLiteral("DW_AT_(comp_dir|stmt_list)\\s*:\\s*(?:\\(.*\\):\\s*)?(.+)$"));
  QString dir, stmt;
  // Stores the unit gathered so far and starts afresh. Waiting until the unit is over lets its two
  // attributes come in either order; a unit without a line table offset is dropped.
  auto flush = [&] {
    if (!stmt.isEmpty()) dirs[stmt] = dir;
    dir.clear();
    stmt.clear();
  };
  for (const QString& line : _RunFilesWindow("readelf --debug-dump=info " + elf + " 2>/dev/null").split('\n')) {
    if (line.contains("Compilation Unit @")) flush();
    QRegularExpressionMatch m = attr.match(line);
    if (!m.hasMatch()) continue;
    if (m.captured(1) == "comp_dir") dir = m.captured(2).trimmed();
    else stmt = QString::number(m.captured(2).trimmed().toULongLong(nullptr, 0));
  }
  // No further unit header follows the last unit, so it is stored here.
  flush();
  return dirs;
}

// Every file of every line table of the program, as readelf lists them:
// absolute names as they are, others below their directory entry (entry 0
// or a relative folder below the table's compilation folder).
QSet<QString> _ReadelfFiles(const QString& elf, const QString& fallbackDir) {
  // Walks the dump as a small state machine: an Offset row picks the compilation folder, the two
  // table titles switch between directory and file rows, and the line statements end both. A set
  // is used because several line tables can name the same header.
  QSet<QString> files;
  const QMap<QString, QString> compDirs = _CompDirs(elf);
  const QStringList lines = _RunFilesWindow("readelf --debug-dump=line " + elf + " 2>/dev/null").split('\n');
  static const QRegularExpression indirect(QStringLiteral("^\\(.*\\):\\s*"));
  static const QRegularExpression offset(QStringLiteral("^\\s+Offset:\\s+(\\S+)"));
  static const QRegularExpression dirRow(QStringLiteral("^\\s+(\\d+)\\s+(.+)$"));
  // Version 4 rows hold entry, directory, time, size and name; version 5 rows hold entry,
  // directory and name. The name is group 3 in both patterns, so the code after the match serves
  // either.
  static const QRegularExpression fileRow4(QStringLiteral("^\\s+(\\d+)\\s+(\\d+)\\s+\\d+\\s+\\d+\\s+(.+)$"));
  static const QRegularExpression fileRow5(QStringLiteral("^\\s+(\\d+)\\s+(\\d+)\\s+(.+)$"));
  enum { NONE, DIRS, FILES } part = NONE;
  QMap<int, QString> dirs;
  QString compDir = fallbackDir;
  for (const QString& line : lines) {
    QRegularExpressionMatch o = offset.match(line);
    if (o.hasMatch()) {
      compDir = compDirs.value(QString::number(o.captured(1).toULongLong(nullptr, 0)), fallbackDir);
      // The lookup's default covers only a table no unit refers to. A unit that has a line table
      // but no compilation folder is stored with an empty string, which is replaced here.
      if (compDir.isEmpty()) compDir = fallbackDir;
      continue;
    }
    if (line.contains("The Directory Table")) {
      part = DIRS;
      // Directory numbers start over in each table, so entries of the previous one must not
      // remain.
      dirs.clear();
      continue;
    }
    if (line.contains("The File Name Table")) {
      part = FILES;
      continue;
    }
    if (line.contains("Line Number Statements")) part = NONE;
    if (part == NONE || line.trimmed().isEmpty()) continue;
    if (part == DIRS) {
      QRegularExpressionMatch m = dirRow.match(line);
      if (m.hasMatch()) dirs[m.captured(1).toInt()] = m.captured(2).remove(indirect).trimmed();
    } else {
      // The longer pattern has to be tried first. The shorter one also matches a version 4 row: "1
      // 2 0 0 main.c" would give the name "0 0 main.c".
      QRegularExpressionMatch m = fileRow4.match(line);
      if (!m.hasMatch()) m = fileRow5.match(line);
      if (!m.hasMatch()) continue;
      QString name = m.captured(3).remove(indirect).trimmed();
      if (!name.startsWith('/')) {
        // A directory number without an entry, such as 0 in a version 4 table, means the
        // compilation folder. With the folder "/w" and entry 1 as "src", the row "1 1 0 0 a.c"
        // becomes "/w/src/a.c".
        QString dir = dirs.value(m.captured(2).toInt(), compDir);
        if (!dir.startsWith('/')) dir = compDir + "/" + dir;
        name = dir + "/" + name;
      }
      // Cleaning turns "/w/src/../a.h" into "/w/a.h", so different spellings of one file collapse
      // into one entry. _ModelFiles cleans its paths the same way, which the comparison depends
      // on.
      files.insert(QDir::cleanPath(name));
    }
  }
  files.remove(QString());
  // The loop header has no increment because erase already returns the next element. The names
  // dropped are the compiler's own placeholders, not files on disk.
  for (auto it = files.begin(); it != files.end();)
    it = it->endsWith("<built-in>") || it->endsWith("<stdin>") ? files.erase(it) : std::next(it);
  return files;
}

// Sorting gives both sides the same order, and one path per line lets GoogleTest print a
// line-by-line difference when they don't match.
std::string _Sorted(const QSet<QString>& set) {
  QStringList list(set.begin(), set.end());
  list.sort();
  return list.join('\n').toStdString();
}

// Rows whose paths are equal after cleaning fall together here, so comparing this set's size with
// the row count reveals duplicates.
QSet<QString> _ModelFiles(const CSourceFilesDataModel* m) {
  QSet<QString> files;
  for (int r = 0; r < m->rowCount(); ++r) files.insert(QDir::cleanPath(m->GetFileAt(m->index(r, 0)).path));
  return files;
}

QString _Cell(const CSourceFilesDataModel* m, int row, int column, int role = Qt::DisplayRole) {
  return m->data(m->index(row, column), role).toString();
}

// Returns a row of the source model, or -1 if the name is absent. Such a row must go through
// MapFromSource before it is used in the view, which sorts and filters.
int _FilesRowOf(const CSourceFilesDataModel* m, const QString& fileName) {
  for (int r = 0; r < m->rowCount(); ++r)
    if (m->GetFileAt(m->index(r, 0)).fileName == fileName) return r;
  return -1;
}

// The main window's file and project actions, bound once for the run as its
// form binds them.
void _BindFileActions() {
  // Set on the first call and never deleted, so the actions last as long as the process and later
  // calls return at once.
  static QObject* holder = nullptr;
  if (holder) return;
  holder = new QObject;
  for (const char* name : {"actionFileOpen", "actionFileLocateOnDisk", "actionFileSelectInExplorer",
                           "actionProjAddFileAlias"}) {
    QAction* a = new QAction(holder);
    a->setObjectName(name);
  }
  // Called only after the actions have their object names and their parent, so the holder is
  // complete when it is handed over.
  CMD_BindActions(holder);
}

// The window is a single instance shared by the tests, so rows left by one are still there in the
// next. Each test therefore fills it again, with Init or OnProgramFileOpened, after opening its
// program.
CSourceFilesWindow* _FilesWindow() {
  _BindFileActions();
  CSourceFilesWindow* w = CSourceFilesWindow::Instance(nullptr);
  if (!w->isVisible()) {
    w->show();
    QApplication::processEvents();
  }
  return w;
}

// Commands the window runs, with their arguments.
struct FILES_COMMAND_LOG {
  QObject context;
  QList<QPair<I32, QStringList>> runs;
  explicit FILES_COMMAND_LOG(std::initializer_list<I32> ids) {
    _BindFileActions();
    // The arguments are copied while the command runs, so each entry keeps those of its own run
    // even if the stored ones change later. The lambda holds a pointer to this log, which is why
    // the context object is a member with the same lifetime.
    for (I32 id : ids) CMD_ConnectSlot(id, &context, [this, id] { runs.append({id, CMD_GetStoredArgs(id)}); });
  }
};

// A program compiled here, so that its files can be taken away: t.c with
// code, defs.h and inc.c included without code.
struct SCRATCH_PROGRAM {
  // Deleted with its contents on destruction, so the struct must outlive every use of the sources
  // and the program.
  QTemporaryDir dir;
  QString elf;
  // Stays false if the compiler is absent or the build fails; check it before using elf.
  bool built = false;
  SCRATCH_PROGRAM() {
    if (!HaveTool("arm-none-eabi-gcc")) return;
    auto write = [this](const char* name, const char* text) {
      QFile f(dir.filePath(name));
      return f.open(QIODevice::WriteOnly) && f.write(text) >= 0;
    };
    write("inc.c", "int h = 2;\n");
    write("defs.h", "int g;\n");
    write("t.c", "#include \"defs.h\"\n#include \"inc.c\"\nint f(int a) { return a + g + h; }\n"
                 "void _start(void) { f(1); for (;;) {} }\n");
    elf = dir.filePath("t.elf");
    // Compiling from inside the folder makes it the compilation folder and keeps the source name
    // relative. With -nostdlib no start-up code is linked, so t.c supplies _start itself.
    built = system(("cd " + dir.path() + " && arm-none-eabi-gcc -mcpu=cortex-m3 -mthumb -O0 -g -gdwarf-5 "
                    "-nostdlib -o t.elf t.c 2>/dev/null")
                       .toUtf8()
                       .constData()) == 0;
  }
};

}  // namespace

TEST(SourceFilesWindow, RowsEqualReadelfFileTables) {
  for (const char* name : {"demo_cm3_O0_dw5", "demo_cm3_O2_dw4", "cxx_cm3_O0_dw5", "names_cm3_O0_dw5"}) {
    PROGRAM program(name, CORE_ID_CORTEX_M3);
    ASSERT_TRUE(program.up) << name;
    CSourceFilesWindow* w = _FilesWindow();
    w->Init();
    const CSourceFilesDataModel* m = w->GetModel();
    const QString elf = QString::fromStdString(FirmwarePath(name));
    EXPECT_EQ(_Sorted(_ModelFiles(m)), _Sorted(_ReadelfFiles(elf, QString()))) << name;
    // One row per normalised path, and every row reachable by its number.
    EXPECT_EQ(m->rowCount(), _ModelFiles(m).size()) << name;
    for (int r = 0; r < m->rowCount(); ++r) {
      const CSourceFile& f = m->GetFileAt(m->index(r, 0));
      // Numbers are path hashes, and the fixtures hold paths that hash alike.
      EXPECT_EQ(m->GetFile(f.fileNo).fileNo, f.fileNo) << name;
      // A file without code has an empty size cell, whereas the instruction count below is always
      // written out, even as 0.
      EXPECT_EQ(_Cell(m, r, SRCFILES_COL_SIZE), f.codeSize ? STR_FormatUInt64(ELF_GetFileCodeSize(f.fileNo), true) : "")
          << name << " " << f.path.toStdString();
      EXPECT_EQ(_Cell(m, r, SRCFILES_COL_INSTS), STR_FormatUInt64(ELF_GetFileInstCount(f.fileNo), true)) << name;
      EXPECT_EQ(_Cell(m, r, SRCFILES_COL_PATH), f.path);
      EXPECT_EQ(_Cell(m, r, SRCFILES_COL_PATH, Qt::ToolTipRole), f.path);
    }
    EXPECT_EQ(w->GetFilePaths().size(), m->rowCount());
    // An unknown number and an invalid index both give a file with an empty path, which is how
    // callers recognise a miss.
    EXPECT_TRUE(m->GetFile(0xFFFFFFF0u).path.isEmpty());
    EXPECT_TRUE(m->GetFileAt(QModelIndex()).path.isEmpty());
  }
}

// A row's instruction count is counted when shown, and counted again once
// the instruction information changes: emptied, then analysed anew.
TEST(SourceFilesWindow, InstCountsFollowTheInstructionCache) {
  PROGRAM program("demo_cm3_O0_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  CSourceFilesWindow* w = _FilesWindow();
  w->Init();
  const CSourceFilesDataModel* m = w->GetModel();
  auto counts = [m]() {
    QStringList cells;
    for (int r = 0; r < m->rowCount(); ++r) cells << _Cell(m, r, SRCFILES_COL_INSTS);
    return cells;
  };
  const QStringList analysed = counts();
  // If every count were 0 to begin with, the check after the clearing would prove nothing.
  ASSERT_TRUE(std::any_of(analysed.begin(), analysed.end(), [](const QString& c) { return c != "0"; }));
  INSTCACHE_Clear();
  INSTWALK_ClearCaches();
  w->OnInstCacheUpdated();
  for (const QString& c : counts()) EXPECT_EQ(c, "0");
  INSTCACHE_Update(0);
  // Reading the cells above counted against an empty store, so the walk caches are dropped once
  // more before the window recounts.
  INSTWALK_ClearCaches();
  w->OnInstCacheUpdated();
  EXPECT_EQ(counts(), analysed);
}

TEST(SourceFilesWindow, StatusIconsAndMissingFiles) {
  SCRATCH_PROGRAM scratch;
  if (!scratch.built) GTEST_SKIP() << "arm-none-eabi-gcc not available";
  // This test opens its program directly, so it installs the ELF services itself; the guard puts
  // the previous ones back at the end of the test.
  TEST_ServicesGuard<ELF_SERVICES> elfGuard(ELF_SetServices, ELF_GetServices, kElf);
  ASSERT_EQ(ELF_Open(scratch.elf), 0);
  CSourceFilesWindow* w = _FilesWindow();
  w->Init();
  const CSourceFilesDataModel* m = w->GetModel();
  EXPECT_EQ(_Sorted(_ModelFiles(m)), _Sorted(_ReadelfFiles(scratch.elf, scratch.dir.path())));
  struct Case {
    const char* file;
    const char* status;
    const char* icon;
  } cases[] = {
      {"t.c", "compiled", "document-binary.png"},
      {"defs.h", "included", "document-empty.png"},
      {"inc.c", "external", "document-empty.png"},
  };
  for (const Case& c : cases) {
    const int row = _FilesRowOf(m, c.file);
    ASSERT_GE(row, 0) << c.file;
    EXPECT_EQ(_Cell(m, row, SRCFILES_COL_STATUS), c.status) << c.file;
    // QIcon has no equality operator. Equal cache keys show that the model handed out the very
    // icon GUI_GetIcon returns.
    const QIcon icon = m->data(m->index(row, SRCFILES_COL_FILE), Qt::DecorationRole).value<QIcon>();
    EXPECT_EQ(icon.cacheKey(), GUI_GetIcon(c.icon).cacheKey()) << c.file;
    EXPECT_TRUE(m->data(m->index(row, 0), ROLE_SORTABLE).toBool()) << c.file;
  }
  // Taken away, t.c keeps its row with the warning icon; its menu offers only
  // Locate, and Locate carries the path.
  QFile::remove(scratch.dir.filePath("t.c"));
  // Fills the model again now that the file is gone, so the row reflects the disk as it is.
  w->Init();
  const int row = _FilesRowOf(m, "t.c");
  ASSERT_GE(row, 0);
  EXPECT_EQ(m->data(m->index(row, 0), Qt::DecorationRole).value<QIcon>().cacheKey(),
            GUI_GetIcon("document--exclamation.png").cacheKey());
  EXPECT_FALSE(m->data(m->index(row, 0), ROLE_SORTABLE).toBool());
  w->GetView()->setCurrentIndex(w->MapFromSource(m->index(row, SRCFILES_COL_FILE)));
  // The menu is the window's child: the hook finds the log through it.
  QStringList shown;
  w->setProperty("menuLog", QVariant::fromValue<void*>(&shown));
  auto old = CSourceFilesWindow::RunMenuHook;
  // Stands in for running the menu, so the test doesn't wait for a user; it notes the object names
  // in menu order and leaves out separators.
  CSourceFilesWindow::RunMenuHook = [](QMenu* menu, const QPoint&) {
    QStringList* out = static_cast<QStringList*>(menu->parent()->property("menuLog").value<void*>());
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) out->append(a->objectName());
  };
  struct MenuCase {
    const char* file;
    QStringList first;
  } menus[] = {
      {"t.c", {"actionFileLocateOnDisk"}},
      {"defs.h", {"actionSrcFilesOpen", "actionFileSelectInExplorer"}},
  };
  for (const MenuCase& c : menus) {
    shown.clear();
    w->GetView()->setCurrentIndex(w->MapFromSource(m->index(_FilesRowOf(m, c.file), SRCFILES_COL_FILE)));
    w->OnContextMenuRequested(QPoint(5, 5));
    ASSERT_GE(shown.size(), c.first.size()) << c.file;
    EXPECT_EQ(shown.mid(0, c.first.size()), c.first) << c.file;
    // Wrapping the literal in QString makes this compare text; two plain char pointers would
    // compare addresses.
    EXPECT_FALSE(shown.contains(c.file == QString("t.c") ? "actionSrcFilesOpen" : "actionFileLocateOnDisk")) << c.file;
    const QString path = m->GetFileAt(m->index(_FilesRowOf(m, c.file), 0)).path;
    EXPECT_EQ(CMD_GetStoredArgs(CMD_FILE_LOCATE), QStringList{path}) << c.file;
    const bool exists = c.file != QString("t.c");
    // Locate has its argument for both files, but selecting in the explorer has one only when the
    // file exists.
    EXPECT_EQ(CMD_HasArgs(CMD_FILE_SELECT_IN_EXPLORER), exists) << c.file;
  }
  CSourceFilesWindow::RunMenuHook = old;
  // No PROGRAM object cleans up here. The model is emptied first, so no rows of a closed program
  // remain in the shared window.
  w->GetModel()->Clear();
  ELF_Close();
}

TEST(SourceFilesWindow, OpenAndPathEdits) {
  PROGRAM program("demo_cm3_O0_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  CSourceFilesWindow* w = _FilesWindow();
  w->Init();
  CSourceFilesDataModel* m = w->GetModel();
  const int row = _FilesRowOf(m, "calc.c");
  ASSERT_GE(row, 0);
  // Kept as a copy, because the row's own path is replaced at the end of the test.
  const QString path = m->GetFileAt(m->index(row, 0)).path;
  FILES_COMMAND_LOG log({CMD_FILE_OPEN, CMD_PROJECT_ADD_FILE_ALIAS});

  // Activating the name opens the file; activating the path edits instead.
  w->GetView()->setCurrentIndex(w->MapFromSource(m->index(row, SRCFILES_COL_FILE)));
  w->OnItemActivated(w->GetView()->currentIndex());
  w->OnItemActivated(w->MapFromSource(m->index(row, SRCFILES_COL_PATH)));
  ASSERT_EQ(log.runs.size(), 1);
  EXPECT_EQ(log.runs[0].first, CMD_FILE_OPEN);
  // The path is passed in quotes, which the expected argument has to include.
  EXPECT_EQ(log.runs[0].second, QStringList{"\"" + path + "\""});

  // Exact equality also establishes that the path cell is not selectable.
  EXPECT_EQ(m->flags(m->index(row, SRCFILES_COL_PATH)), Qt::ItemIsEnabled | Qt::ItemIsEditable);
  EXPECT_FALSE(m->flags(m->index(row, SRCFILES_COL_FILE)) & Qt::ItemIsEditable);
  log.runs.clear();
  m->setData(m->index(row, SRCFILES_COL_PATH), path);  // unchanged: nothing runs
  EXPECT_TRUE(log.runs.isEmpty());
  m->setData(m->index(row, SRCFILES_COL_PATH), "/elsewhere/calc.c");
  ASSERT_EQ(log.runs.size(), 1);
  EXPECT_EQ(log.runs[0].first, CMD_PROJECT_ADD_FILE_ALIAS);
  EXPECT_EQ(log.runs[0].second.size(), 2);
  EXPECT_EQ(m->GetFileAt(m->index(row, 0)).path, path);  // the edit alone changes nothing

  // A located file takes its new path in every column.
  m->ReplaceFilePath(path, "/elsewhere/calc.c");
  EXPECT_EQ(_Cell(m, row, SRCFILES_COL_PATH), "/elsewhere/calc.c");
  // File numbers derive from paths, so the number is read from the row again after the
  // replacement.
  EXPECT_EQ(m->GetFile(m->GetFileAt(m->index(row, 0)).fileNo).path, "/elsewhere/calc.c");
}

TEST(SourceFilesWindow, InstCountWarningBeforeStartup) {
  // calc.c runs from RAM in the demo: its code is not there until start-up.
  PROGRAM program("demo_cm3_O0_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  CSourceFilesWindow* w = _FilesWindow();
  w->Init();
  CSourceFilesDataModel* m = w->GetModel();
  m->startupComplete = false;
  bool sawDoubt = false;
  for (int r = 0; r < m->rowCount(); ++r) {
    const CSourceFile& f = m->GetFileAt(m->index(r, 0));
    // The rule for a doubtful count before start-up: the file has a code range, yet no
    // instructions were counted in it. A range of 0x80 to 0x90 with count 0 qualifies; an empty
    // range does not.
    const bool doubtful = f.codeStart != f.codeEnd && f.InstCount() == 0;
    const QModelIndex cell = m->index(r, SRCFILES_COL_INSTS);
    EXPECT_EQ(m->data(cell, Qt::DecorationRole).isValid(), doubtful) << f.path.toStdString();
    EXPECT_EQ(m->data(cell, Qt::ToolTipRole).toString(),
              doubtful ? QString::fromUtf8(MSG_Format(170, nullptr, 0)) : QString());
    sawDoubt |= doubtful;
  }
  if (sawDoubt) {
    EXPECT_EQ(QString::fromUtf8(MSG_Format(170, nullptr, 0)),
              "Value may be incorrect: runtime code areas (RAM) not yet initialized");
  }
  // A file with code and no count after start-up: doubtful only while the
  // instruction store has nothing at its start.
  CSourceFile fake;
  fake.codeStart = 0x80;
  fake.codeEnd = 0x90;
  fake.SetInstCount(0);
  m->startupComplete = false;
  EXPECT_TRUE(m->IsInstCountDoubtful(fake));
  m->startupComplete = true;
  INST_INFO info{};
  // Whether the store has an instruction at 0x80 depends on the loaded program, so the expectation
  // is looked up rather than fixed.
  EXPECT_EQ(m->IsInstCountDoubtful(fake), Core::StoreLookup(&info, 0x80) < 0);
  fake.codeStart = 0xFFFF0000;
  fake.codeEnd = 0xFFFF0010;
  EXPECT_TRUE(m->IsInstCountDoubtful(fake));
  // A count other than zero settles it: the same unreadable range is no longer doubtful.
  fake.SetInstCount(3);
  EXPECT_FALSE(m->IsInstCountDoubtful(fake));
  // Headers of the columns and their flags.
  const char* headers[] = {"File", "Status", "Size", "#Insts", "Path"};
  for (int c = 0; c < SRCFILES_COL_COUNT; ++c) {
    EXPECT_EQ(m->headerData(c, Qt::Horizontal).toString(), headers[c]);
    EXPECT_EQ(m->headerData(c, Qt::Horizontal, ROLE_COLUMN_FLAGS).toInt(),
              c == SRCFILES_COL_SIZE || c == SRCFILES_COL_INSTS ? 20 : 1);
  }
  // The model belongs to the shared window, so the flag is put back for the tests that follow.
  m->startupComplete = false;
}

TEST(SourceFilesWindow, ReopenKeepsViewStateOnlyForTheSameProgram) {
  PROGRAM program("demo_cm3_O0_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  CSourceFilesWindow* w = _FilesWindow();
  const QString elf = QString::fromStdString(FirmwarePath("demo_cm3_O0_dw5"));
  w->OnProgramFileOpened(elf);
  CSourceFilesDataModel* m = w->GetModel();
  QTreeView* v = w->GetView();
  // Guarantees that view row 2, selected below, exists.
  ASSERT_GT(m->rowCount(), 3);
  v->sortByColumn(SRCFILES_COL_SIZE, Qt::DescendingOrder);
  v->header()->resizeSection(SRCFILES_COL_STATUS, 77);
  v->setCurrentIndex(v->model()->index(2, SRCFILES_COL_FILE));
  // The path is remembered rather than the index, since reopening rebuilds the rows. The view's
  // index is mapped first because sorting by size puts other files at its row numbers.
  const QString current = m->GetFileAt(w->MapToSource(v->currentIndex())).path;

  w->OnProgramFileOpened(elf);
  EXPECT_EQ(m->GetFileAt(w->MapToSource(v->currentIndex())).path, current);
  EXPECT_EQ(v->header()->sectionSize(SRCFILES_COL_STATUS), 77);
  EXPECT_EQ(v->header()->sortIndicatorSection(), SRCFILES_COL_SIZE);
  EXPECT_EQ(v->header()->sortIndicatorOrder(), Qt::DescendingOrder);

  // Another program: the list is rebuilt without the saved state.
  w->OnProgramFileOpened(elf + ".other");
  EXPECT_FALSE(w->HasSavedState());
  w->OnProgramFileOpened(QString());
}
