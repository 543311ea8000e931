// diagnostics_firmware_test.cpp: the load checks on the real firmware
// fixtures and patched copies of them. The program facts come from the
// program information; the core plug-in is faked from the ELF header, as a
// plug-in answers (machine and byte order). readelf and nm say what each
// file holds, and so which diagnostics it must raise.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>

#include "common/services_guard.h"
#include "project/prjservices.h"
#include "project/project.h"
#include "project/sysvar.h"
#include "proginfo/proginfo.h"
#include "script/scrhost.h"

namespace {

const QString kFirmware = QStringLiteral(ZELTA_FIRMWARE_DIR "/");

enum { EM_ARM = 40, EM_RISCV = 243, EF_ARM_BE8 = 0x00800000 };

// Stands for the connected core. The top byte of the id is the family, so 0x03000000 is family 3
// and 0x13000000 family 19; 1 in the other two fields means big-endian.
struct Core {
  U32 id = 0x03000000;  // Cortex-M3
  U32 targetData = 0, targetInst = 0;
} core;

// Reads the 52 bytes of a 32-bit ELF header afresh on each call, so the answers follow the program
// that is open. A file that cannot be opened gives an empty array, which callers detect by its
// size.
QByteArray Header() {
  QFile f(ProgramFilePath);
  return f.open(QIODevice::ReadOnly) ? f.read(52) : QByteArray();
}

bool BigEndian(const QByteArray& h) { return h.size() > 5 && h[5] == 2; }

// Collects the bytes from the most significant down, whatever the file's byte order. The
// little-endian bytes 28 00 at offset 18 are taken as 00, then 28, and give 40, the ARM machine
// number.
U32 Read(const QByteArray& h, int at, int n) {
  U32 v = 0;
  for (int i = 0; i < n; i++) {
    const U8 b = (U8)h[BigEndian(h) ? at + i : at + n - 1 - i];
    v = (v << 8) | b;
  }
  return v;
}

// The plug-in's ELF test: the machine of the core's family.
int _ElfExecutable() {
  const QByteArray h = Header();
  if (h.size() < 52) return 0;
  const U32 machine = Read(h, 18, 2);
  // Family 19 wants a RISC-V file and every other family an ARM one.
  return (core.id >> 24) == 19 ? machine == EM_RISCV : machine == EM_ARM;
}

// The plug-in's byte-order query: BE8 images keep little-endian code.
int _ElfByteOrder(U32* data, U32* inst) {
  const QByteArray h = Header();
  // On failure the two outputs are left unwritten.
  if (h.size() < 52) return -1;
  *data = BigEndian(h) ? 1 : 0;
  *inst = *data && !(Read(h, 36, 4) & EF_ARM_BE8) ? 1 : 0;
  return 0;
}

PROJECT_TARGET_SERVICES FirmwareTarget() {
  PROJECT_TARGET_SERVICES t{};
  t.coreId = [] { return core.id; };
  t.corePluginReady = [] { return true; };
  t.programOpen = PROJECT_ProgramOpen;
  t.elfExecutable = _ElfExecutable;
  t.elfByteOrder = _ElfByteOrder;
  t.targetEndianness = [](U32* d, U32* i) {
    *d = core.targetData;
    *i = core.targetInst;
  };
  // Symbols, producers and segments come from the loaded program itself; only the answers about
  // the core are made up.
  t.hasSymbol = PROJECT_ProgramHasSymbol;
  t.ghsProducers = PROJECT_ProgramGhsProducers;
  t.segments = PROJECT_ProgramSegments;
  return t;
}

QString Run(const QString& tool, const QStringList& args) {
  QProcess p;
  p.start(tool, args);
  // Waits without a time limit. A tool that cannot be started yields empty text, so the expected
  // list would then come out wrong instead of the test stopping.
  p.waitForFinished(-1);
  return QString::fromUtf8(p.readAllStandardOutput());
}

// What the file must raise, from the tools' view of it.
QList<int> Expected(const QString& path) {
  // The ids are added in the order in which the project must report them, because the test
  // compares lists, not sets.
  QList<int> ids;
  const QString header = Run("readelf", {"-h", path});
  const QString symbols = Run("nm", {path});
  const QString segments = Run("readelf", {"-lW", path});
  const U32 family = core.id >> 24;
  // The symbol must be a whole name at the end of a line, so longer names that contain it do not
  // match.
  if (QRegularExpression("\\spxCurrentTCB$", QRegularExpression::MultilineOption).match(symbols).hasMatch()) {
    static const QList<U32> withPlugin = {1, 3, 6, 7, 8, 9, 10, 11, 12, 14, 15, 19};
    ids << (withPlugin.contains(family) ? 138 : 184);
  }
  const bool riscv = header.contains(QRegularExpression("Machine:\\s+RISC-V"));
  const bool arm = header.contains(QRegularExpression("Machine:\\s+ARM"));
  if (!(family == 19 ? riscv : arm)) ids << 12;
  const bool big = header.contains("big endian");
  if (big != (core.targetData == 1)) ids << 13;
  // A BE8 image has big-endian data but little-endian code, so against a little-endian target it
  // raises 13 without 14.
  const bool bigCode = big && !header.contains("BE8");
  if (bigCode != (core.targetInst == 1)) ids << 14;
  bool anyPhys = false, anyVirt = false;
  // The captures are the virtual address, the physical address and the size in memory. The W
  // option keeps each segment on one line, as the pattern needs.
  const QRegularExpression load("^\\s*LOAD\\s+0x[0-9a-f]+\\s+0x([0-9a-f]+)\\s+0x([0-9a-f]+)\\s+0x[0-9a-f]+\\s+0x([0-9a-f]+)",
                                QRegularExpression::MultilineOption);
  for (auto it = load.globalMatch(segments); it.hasNext();) {
    const auto m = it.next();
    if (m.captured(3).toULongLong(nullptr, 16) == 0) continue;
    anyVirt |= m.captured(1).toULongLong(nullptr, 16) != 0;
    anyPhys |= m.captured(2).toULongLong(nullptr, 16) != 0;
  }
  // One non-zero physical address is enough to prevent 178, and so is a program whose virtual
  // addresses are all 0.
  if (!anyPhys && anyVirt) ids << 178;
  return ids;
}

// A copy of a fixture with patches applied to its bytes.
QString Patched(const QTemporaryDir& dir, const QString& fixture, const char* name,
                const std::function<void(QByteArray&)>& patch) {
  QFile in(kFirmware + fixture);
  // ASSERT_TRUE cannot be used in a function that returns a value, so a missing fixture is
  // recorded and the copy goes on.
  EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << fixture.toStdString();
  QByteArray bytes = in.readAll();
  patch(bytes);
  const QString path = dir.filePath(name);
  QFile out(path);
  EXPECT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(bytes);
  return path;
}

// The counterpart of ReadAt, starting with the least significant byte: 243 written at offset 18 of
// a little-endian file becomes F3 00.
void Write(QByteArray& b, int at, int n, U32 v) {
  const bool big = b[5] == 2;
  for (int i = 0; i < n; i++) b[big ? at + n - 1 - i : at + i] = (char)(v >> (8 * i));
}

U32 ReadAt(const QByteArray& b, int at, int n) {
  U32 v = 0;
  const bool big = b[5] == 2;
  for (int i = 0; i < n; i++) v = (v << 8) | (U8)b[big ? at + i : at + n - 1 - i];
  return v;
}

}  // namespace

TEST(DiagnosticsFirmware, EachFileRaisesWhatTheToolsSee) {
  ASSERT_TRUE(QFile::exists(kFirmware + "demo_cm3_O0_dw5.elf")) << "firmware fixtures not built";
  QTemporaryDir dir;
  TEST_ServicesGuard<PROJECT_TARGET_SERVICES> t{PROJECT_SetTargetServices, FirmwareTarget()};
  PROJECT_SERVICES none{};
  TEST_ServicesGuard<PROJECT_SERVICES> ui{PROJECT_SetServices, none};
  CProject::Instance()->Close();
  SCR_Release();
  // Settings changed by earlier tests could otherwise affect the diagnostics.
  SYSVAR_ResetAll();

  const QString physZero = Patched(dir, "demo_cm3_O0_dw5.elf", "phys0.elf", [](QByteArray& b) {
    // In a 32-bit ELF header offset 28 holds the position of the program headers, 42 the size of
    // one and 44 their number. The physical address lies 12 bytes into each, so entry 1 is patched
    // at phoff + size + 12.
    const U32 phoff = ReadAt(b, 28, 4), size = ReadAt(b, 42, 2), n = ReadAt(b, 44, 2);
    for (U32 i = 0; i < n; i++) Write(b, (int)(phoff + i * size + 12), 4, 0);
  });
  const QString otherMachine =
      Patched(dir, "demo_cm3_O0_dw5.elf", "machine.elf", [](QByteArray& b) { Write(b, 18, 2, EM_RISCV); });
  // A 12-character symbol renamed to the second kernel's current-task
  // pointer.
  const QString kernel = Patched(dir, "demo_cm3_O0_dw5.elf", "kernel.elf", [](QByteArray& b) {
    // Both names are 12 characters long and, with a zero byte on either side, 14 bytes, so nothing
    // in the file moves. The lengths are passed because the text begins with a zero byte, and the
    // zeros make only a whole name match.
    b.replace(QByteArray("\0__aeabi_dadd\0", 14), QByteArray("\0pxCurrentTCB\0", 14));
  });

  struct Case {
    QString path;
    U32 core;
    QList<int> ids;  // what must come, checked against the tools as well
  } cases[] = {
      {kFirmware + "demo_cm3_O0_dw5.elf", 0x03000000, {}},
      {kFirmware + "demo_cm3be_O0_dw5.elf", 0x03000000, {13}},
      {kFirmware + "demo_rv32_O0_dw5.elf", 0x13000000, {}},
      {kFirmware + "demo_rv32_O0_dw5.elf", 0x03000000, {12}},
      {physZero, 0x03000000, {178}},
      {otherMachine, 0x03000000, {12}},
      {kernel, 0x03000000, {138}},
      {kernel, 0x0D000000, {184}},  // a family without that kernel's plug-in
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString() + " core " + std::to_string(c.core));
    // The core is chosen first, since both Expected and the faked plug-in answers read it.
    core.id = c.core;
    ASSERT_EQ(ELF_Open(c.path), 0);
    // Checks the table against readelf and nm before the project is asked, so a wrong row is told
    // apart from a wrong diagnostic.
    EXPECT_EQ(Expected(c.path), c.ids);
    QList<int> ids;
    QStringList args;
    CProject::Instance()->CollectLoadDiagnostics(ids, args);
    EXPECT_EQ(ids, c.ids);
    ELF_Close();
  }
}
