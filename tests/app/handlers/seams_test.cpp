// Every call upward that the program's wiring installs is filled: the real
// tables as the running program holds them (after the main window's start
// and with the Cortex-M3 core plug-in selected) are walked slot by slot, each
// slot named from its struct's declaration. A null slot fails unless the
// list below names it with the window or dialog this build does not have
// yet. The list only shrinks: a window's arrival deletes its entries.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <cstring>

#include "app/wiring.h"
#include "handlers_env.h"
#include "proginfo/proginfo.h"
#include "trace/itrace.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/timeline/tl_engine.h"
#include "ui/windows/timeline/tl_engine_state.h"
#include "ui/windows/trace/itview.h"

namespace {

// "TABLE.slot" -> the window or dialog the slot waits for.
struct AWAITED {
  const char* slot;
  const char* owner;
};
const AWAITED _awaited[] = {
    // Slots whose null is the owner's own behaviour, named by the table:
    // nothing to join.
    {"SCR_SERVICES.waitForEvents", "none: the event pass is Qt's, input excluded"},
    {"DEVEVT_SERVICES.dropRequests", "none: a data listener drops its own requests when destroyed"},
    {"DEVCORE_SERVICES.isDataAddr", "none: the core's mapping symbols are read on the GUI thread only; "
                                    "the device thread's analysis marks data itself"},
    {"BP_SERVICES.srcLineText", "none: the program information's document text, which the source window gives"},
    {"INSTCACHE_SERVICES.readMemAsync", "none: the instruction cache reads through the target-data cache itself"},
};

// The member declarations of a struct as its header has them, in order,
// comments left out. Empty when no header under src declares the struct.
QStringList _Declarations(const QString& type) {
  static QHash<QString, QStringList> known;
  if (known.contains(type)) return known.value(type);
  const QRegularExpression head(QStringLiteral("\\bstruct\\s+") + type + QStringLiteral("\\s*\\{"));
  QDirIterator it(QStringLiteral(ZELTA_SOURCE_DIR "/src"), {QStringLiteral("*.h")}, QDir::Files,
                  QDirIterator::Subdirectories);
  QStringList declarations;
  while (it.hasNext() && declarations.isEmpty()) {
    QFile f(it.next());
    if (!f.open(QIODevice::ReadOnly)) continue;
    QString text = QString::fromUtf8(f.readAll());
    const QRegularExpressionMatch m = head.match(text);
    if (!m.hasMatch()) continue;
    const int end = text.indexOf(QStringLiteral("\n};"), m.capturedEnd());
    QString body = text.mid(m.capturedEnd(), end - m.capturedEnd());
    body.remove(QRegularExpression(QStringLiteral("//[^\n]*")));
    body.remove(QRegularExpression(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption));
    for (const QString& statement : body.split(QLatin1Char(';')))
      if (!statement.trimmed().isEmpty()) declarations.append(statement.simplified());
  }
  known.insert(type, declarations);
  return declarations;
}

// The members of a struct as its header declares them, in order: the name
// inside "(*name)" for a call, else the last word before ';'.
QStringList _Members(const QString& type) {
  const QRegularExpression call(QStringLiteral("\\(\\s*\\*\\s*(\\w+)\\s*\\)"));
  const QRegularExpression last(QStringLiteral("(\\w+)\\s*$"));
  QStringList members;
  for (const QString& statement : _Declarations(type)) {
    const QRegularExpressionMatch c = call.match(statement);
    members.append(c.hasMatch() ? c.captured(1) : last.match(statement).captured(1));
  }
  return members;
}

// The named null slots of the installed tables.
QStringList _NullSlots(const std::vector<APP_SERVICE_TABLE>& tables) {
  QStringList nulls;
  for (const APP_SERVICE_TABLE& t : tables) {
    const QString type = QString::fromLatin1(t.type);
    const QStringList members = _Members(type);
    const size_t slotCount = t.size / sizeof(void*);
    EXPECT_EQ(t.size % sizeof(void*), 0u) << t.type;
    EXPECT_EQ((size_t)members.size(), slotCount) << t.type << ": its declaration names " << members.size()
                                             << " members, the table has " << slotCount << " slots";
    const auto* words = static_cast<const unsigned char*>(t.table);
    for (size_t i = 0; i < slotCount; i++) {
      void* slot = nullptr;
      memcpy(&slot, words + i * sizeof(void*), sizeof slot);
      if (!slot) nulls.append(type + QLatin1Char('.') + (i < (size_t)members.size() ? members[(int)i] : QString::number(i)));
    }
  }
  return nulls;
}

// The walk installs the program's own tables; the next test in this
// process gets the recording console back.
class Seams : public handlers::SimSession {
 protected:
  void TearDown() override {
    handlers::InstallRecorders();
    SimSession::TearDown();
  }
};

TEST_F(Seams, EveryInstalledSlotIsFilledOrWaitsForANamedWindow) {
  handlers::Window();
  APP_InstallServices();
  const std::vector<APP_SERVICE_TABLE> tables = APP_InstalledServiceTables();
  ASSERT_GE(tables.size(), 30u);
  QSet<QString> awaited;
  for (const AWAITED& a : _awaited) {
    EXPECT_TRUE(a.owner && a.owner[0]) << a.slot;
    awaited.insert(QString::fromLatin1(a.slot));
  }
  const QStringList nulls = _NullSlots(tables);
  QStringList open;
  for (const QString& slot : nulls)
    if (!awaited.contains(slot)) open.append(slot);
  EXPECT_TRUE(open.isEmpty()) << "null slots no window waits for: " << open.join(QStringLiteral(", ")).toStdString();
  // An entry whose slot is filled (or misnamed) must leave the list.
  QStringList stale;
  for (const QString& slot : awaited)
    if (!nulls.contains(slot)) stale.append(slot);
  EXPECT_TRUE(stale.isEmpty()) << "entries whose slot is filled: " << stale.join(QStringLiteral(", ")).toStdString();
}

// Every call upward says what it does: no slot runs whatever a number names
// with arguments of any kind (a command id with a list of variants, say),
// which would let a lower layer reach every command past the types.
TEST_F(Seams, NoInstalledSlotTakesUntypedArguments) {
  handlers::Window();
  APP_InstallServices();
  const QRegularExpression untyped(QStringLiteral("\\bQVariantList\\b|QList\\s*<\\s*QVariant\\s*>"));
  QStringList found;
  for (const APP_SERVICE_TABLE& t : APP_InstalledServiceTables()) {
    const QString type = QString::fromLatin1(t.type);
    const QStringList declarations = _Declarations(type);
    EXPECT_FALSE(declarations.isEmpty()) << t.type << ": no header declares it";
    for (const QString& d : declarations)
      if (untyped.match(d).hasMatch()) found << type + QStringLiteral(": ") + d;
  }
  EXPECT_TRUE(found.isEmpty()) << found.join(QStringLiteral("\n")).toStdString();
}

// The single callbacks of the stores below the windows are the wiring's,
// there from the start whether or not a window was ever made: the trace
// store's reports reach the log, the timeline engine's lines the routed
// outputs.
TEST_F(Seams, StoreCallbacksAreInstalledWithoutTheirWindows) {
  ITRACE_SetReportCallback(nullptr);
  TL_SetLogCallback(nullptr);
  APP_InstallServices();
  EXPECT_EQ(ITRACE_Store.report, &ITVIEW_ReportStoreMessage);
  EXPECT_NE(TL_E.log, nullptr);
}

// Each table is installed once: two entries of one type, or two types over
// one object, would be two ways up for the same calls.
TEST_F(Seams, EachTableIsListedOnce) {
  handlers::Window();
  APP_InstallServices();
  QSet<QString> types;
  QSet<const void*> objects;
  for (const APP_SERVICE_TABLE& t : APP_InstalledServiceTables()) {
    EXPECT_FALSE(types.contains(QString::fromLatin1(t.type))) << t.type << " listed twice";
    EXPECT_FALSE(objects.contains(t.table)) << t.type << " shares its object with another entry";
    types.insert(QString::fromLatin1(t.type));
    objects.insert(t.table);
  }
}

// The walk sees a slot emptied on purpose.
TEST_F(Seams, TheWalkFindsASlotSetToNull) {
  handlers::Window();
  APP_InstallServices();
  std::vector<APP_SERVICE_TABLE> tables = APP_InstalledServiceTables();
  const QStringList before = _NullSlots(tables);
  for (APP_SERVICE_TABLE& t : tables) {
    if (strcmp(t.type, "BP_SERVICES") != 0) continue;
    static std::vector<unsigned char> copy;
    copy.assign(static_cast<const unsigned char*>(t.table), static_cast<const unsigned char*>(t.table) + t.size);
    memset(copy.data() + sizeof(void*), 0, sizeof(void*));  // refreshSideBars
    t.table = copy.data();
  }
  const QStringList after = _NullSlots(tables);
  EXPECT_FALSE(before.contains(QStringLiteral("BP_SERVICES.refreshSideBars")));
  EXPECT_TRUE(after.contains(QStringLiteral("BP_SERVICES.refreshSideBars")));
}

}  // namespace

namespace {

// Every hook of the main window, filled by the wiring or named with why it
// stays null; the header's hooks must all be here, so a new one cannot
// slip past.
TEST_F(Seams, EveryMainWindowHookIsFilled) {
  handlers::Window();
  APP_InstallServices();
  struct Hook {
    const char* name;
    bool filled;
    const char* nullBecause;  // null: the wiring fills it
  };
  const Hook hooks[] = {
      {"BinLoadAddressHook", CMainWindow::BinLoadAddressHook != nullptr,
       "none: the memory load dialog asks, tests answer in its place"},
      {"FindSymbolHook", CMainWindow::FindSymbolHook != nullptr, nullptr},
      {"SelectHeaderBarHook", CMainWindow::SelectHeaderBarHook != nullptr, nullptr},
      {"InstructionAlignmentHook", CMainWindow::InstructionAlignmentHook != nullptr, nullptr},
      {"StartupChoiceHook", CMainWindow::StartupChoiceHook != nullptr, "none: a test's observer of the first project"},
  };
  QSet<QString> listed;
  for (const Hook& h : hooks) {
    listed.insert(QString::fromLatin1(h.name));
    EXPECT_EQ(h.filled, h.nullBecause == nullptr) << h.name << (h.filled ? " is filled" : " is null");
  }
  QFile header(QStringLiteral(ZELTA_SOURCE_DIR "/src/ui/mainwindow/mainwindow.h"));
  ASSERT_TRUE(header.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(header.readAll());
  QRegularExpressionMatchIterator it =
      QRegularExpression(QStringLiteral("static\\s[^;(]*\\(\\s*\\*\\s*(\\w+Hook)\\s*\\)")).globalMatch(text);
  int declared = 0;
  while (it.hasNext()) {
    const QString name = it.next().captured(1);
    declared++;
    EXPECT_TRUE(listed.contains(name)) << name.toStdString() << " is not checked here";
  }
  EXPECT_EQ(declared, (int)std::size(hooks));
}

class Hooks : public handlers::SimSession {};

// A function chosen in another window is selected in the source window's
// function box; the start-up's alignment is the program's instruction
// alignment (4 for RISC-V code without compressed instructions).
TEST_F(Hooks, HeaderBarSelectionAndInstructionAlignment) {
  CMainWindow* w = handlers::Window();
  CSourceWindow* source = qobject_cast<CSourceWindow*>(w->sourceWindow);
  ASSERT_NE(source, nullptr);
  ASSERT_EQ(handlers::Console("Show.Source (\"calc_factorial\")").result, 0);
  ASSERT_NE(source->comboBoxSymbols, nullptr);
  EXPECT_TRUE(source->comboBoxSymbols->currentText().contains(QLatin1String("calc_factorial")));
  const CSrcLoc other = ELF_GetFuncSrcLoc(ELF_FindSymbolsByName("calc_ram_checksum", true, false, false, false, false).value(0));
  ASSERT_TRUE(other.IsValid());
  // Inside the function's body: its second line.
  w->OnSrcLocSelected(CSrcLoc(other.fileNo, other.line + 1, 0), 0);
  EXPECT_TRUE(source->comboBoxSymbols->currentText().contains(QLatin1String("calc_ram_checksum")))
      << source->comboBoxSymbols->currentText().toStdString();

  ASSERT_NE(CMainWindow::InstructionAlignmentHook, nullptr);
  EXPECT_EQ(CMainWindow::InstructionAlignmentHook(), 2) << "Thumb";
  struct Case {
    const char* fixture;
    int alignment;
  };
  const Case cases[] = {{"bitfield_rv32_O0_dw5", 2}, {"bitfield_rv32i_O0_dw5", 4}};
  for (const Case& c : cases) {
    ASSERT_EQ(ELF_Open(QString::fromStdString(handlers::Fixture(c.fixture, ".elf"))), 0) << c.fixture;
    EXPECT_EQ(CMainWindow::InstructionAlignmentHook(), c.alignment) << c.fixture;
  }
  ASSERT_EQ(ELF_Open(QString::fromStdString(elf)), 0);
}

}  // namespace
