// Checks the firmware fixtures every later test builds on: that each one
// was built, carries the DWARF version its name claims, and is laid out
// for the QEMU board it runs on. binutils' readelf is the independent judge.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Runs readelf over firmware images built beforehand and compares its text output with the table
// of fixtures. Small helpers turn a table row into a file path and a dump, then reduce the dump to
// DWARF units or symbol addresses; a few checks read the raw files directly. The tests change no
// shared state and can run in any order, but the firmware directory must already be filled. Each
// loop names the fixture it is on, so a failure can be traced to one image.
const QString kFirmwareDir = QStringLiteral(ZELTA_FIRMWARE_DIR);
// The closing slash matters: this is compared as a prefix of unit names, to tell the firmware's
// own sources from library units.
const QString kSourceDir = QStringLiteral(ZELTA_SOURCE_DIR "/firmware/");

// Picks the readelf program, the machine name expected in the header and the memory layout to
// check.
enum class Family { CortexM, RiscV };

struct Fixture {
    const char *name;
    Family family;
    int dwarfVersion;
    const char *elfClass;  // readelf -h "Class:"
    bool bigEndian;
    int ownUnits;          // compilation units built from firmware/ sources
    std::vector<const char *> sections;  // beyond .debug_info/.debug_line
};

// The demo has three units plus two of start-up code; the C++ demo likewise.
const std::vector<Fixture> kFixtures = {
    { "demo_cm3_O0_dw5", Family::CortexM, 5, "ELF32", false, 5, { ".debug_macro", ".debug_line_str", ".ramfunc" } },
    { "demo_cm3_O2_dw4", Family::CortexM, 4, "ELF32", false, 5, { ".debug_loc", ".debug_ranges", ".ramfunc" } },
    { "demo_cm3_O0_dw2", Family::CortexM, 2, "ELF32", false, 5, { ".ramfunc" } },
    { "demo_cm4f_O0_dw5", Family::CortexM, 5, "ELF32", false, 5, { ".ramfunc" } },
    { "demo_cm3be_O0_dw5", Family::CortexM, 5, "ELF32", true, 5, { ".ramfunc" } },
    { "demo_rv32_O0_dw5", Family::RiscV, 5, "ELF32", false, 5, { ".ramfunc" } },
    { "demo_rv64_O0_dw5", Family::RiscV, 5, "ELF64", false, 5, { ".ramfunc" } },
    { "demo_cm3_clang_O0_dw5", Family::CortexM, 5, "ELF32", false, 5,
      { ".debug_str_offsets", ".debug_addr", ".debug_line_str", ".debug_rnglists" } },
    { "demo_cm3_clang_O2_dw5", Family::CortexM, 5, "ELF32", false, 5,
      { ".debug_str_offsets", ".debug_addr", ".debug_line_str", ".debug_loclists" } },
    { "cxx_cm3_O0_dw5", Family::CortexM, 5, "ELF32", false, 5, { ".init_array" } },
    { "cxx_cm3_O0_dw4_types", Family::CortexM, 4, "ELF32", false, 5, { ".debug_types", ".init_array" } },
};

// The extension includes its dot: "demo_cm3_O0_dw5" and ".su" give the stack usage report of that
// build.
QString _path(const QString &name, const char *ext)
{
    return kFirmwareDir + QLatin1Char('/') + name + QLatin1String(ext);
}

QString _readelf(Family family)
{
    return family == Family::CortexM ? QStringLiteral(ZELTA_ARM_READELF) : QStringLiteral(ZELTA_RISCV_READELF);
}

// Runs readelf and returns its standard output; fails the test on error.
QString _runReadelf(Family family, const QStringList &args, const QString &elf)
{
    QProcess proc;
    // The wide option keeps each section and symbol on one line, which the line-by-line patterns
    // below rely on.
    proc.start(_readelf(family), QStringList(args) << QStringLiteral("-W") << elf);
    // Also false when the program could not be started. The second wait lets the killed process
    // end before its QProcess is destroyed, and the empty result then fails the caller's checks
    // too.
    if (!proc.waitForFinished(30000)) {
        proc.kill();
        proc.waitForFinished();
        ADD_FAILURE() << "readelf did not finish: " << elf.toStdString();
        return QString();
    }
    // A bad exit code is recorded but does not stop the test; whatever was printed is still
    // returned.
    EXPECT_EQ(proc.exitCode(), 0) << args.join(' ').toStdString() << " " << elf.toStdString() << ": "
                                  << proc.readAllStandardError().toStdString();
    return QString::fromUtf8(proc.readAllStandardOutput());
}

struct Unit {
    int version = 0;
    QString tag;   // DW_TAG_compile_unit, DW_TAG_type_unit, ...
    QString name;  // DW_AT_name of the unit's top DIE, if any
};

// Splits `readelf --debug-dump=info` into units: a "Version:" line opens a
// unit header; the first DIE at depth 0 gives its tag and name.
std::vector<Unit> _units(const QString &dump)
{
    static const QRegularExpression version(QStringLiteral("^\\s+Version:\\s+(\\d+)"));
    // Depth 0 marks a unit's top DIE, as in "<0><c>: Abbrev Number: 1 (DW_TAG_compile_unit)", from
    // which the tag is captured.
    static const QRegularExpression topDie(QStringLiteral("^\\s*<0><[0-9a-f]+>:.*\\((DW_TAG_\\w+)\\)"));
    // Matches DIEs at depth 1 and below. Attribute lines also start with an offset in angle
    // brackets, but no second bracket follows directly, so they do not end the top DIE.
    static const QRegularExpression anyDie(QStringLiteral("^\\s*<[1-9]\\d*><"));
    // Drops the note readelf puts before strings stored elsewhere: "DW_AT_name : (indirect string,
    // offset: 0x1f): main.c" captures "main.c".
    static const QRegularExpression name(QStringLiteral("DW_AT_name\\s*:\\s*(?:\\(.*\\):\\s*)?(.*)$"));
    std::vector<Unit> units;
    bool inTop = false;
    for (const QString &line : dump.split(QLatin1Char('\n'))) {
        QRegularExpressionMatch m = version.match(line);
        if (m.hasMatch()) {
            units.push_back(Unit{ m.captured(1).toInt(), QString(), QString() });
            // A new header closes the previous unit, so no name is accepted until this unit's own
            // top DIE is seen.
            inTop = false;
            continue;
        }
        if (units.empty())
            continue;
        m = topDie.match(line);
        if (m.hasMatch()) {
            units.back().tag = m.captured(1);
            inTop = true;
            continue;
        }
        if (anyDie.match(line).hasMatch()) {
            // From the first child on, names belong to functions, types and variables, and must
            // not be taken for the unit's.
            inTop = false;
            continue;
        }
        if (inTop && units.back().name.isEmpty()) {
            m = name.match(line);
            if (m.hasMatch())
                units.back().name = m.captured(1).trimmed();
        }
    }
    return units;
}

// A file that cannot be opened and an empty one look the same to the caller; the checks on the
// content fail for both.
QByteArray _readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Symbol values from `readelf -s`.
std::map<QString, quint64> _symbols(const QString &dump)
{
    static const QRegularExpression row(
        QStringLiteral("^\\s*\\d+:\\s+([0-9a-f]+)\\s+\\d+\\s+\\w+\\s+\\w+\\s+\\w+\\s+\\S+\\s+(\\S+)$"));
    // When a name occurs more than once, as local symbols may, the last row wins. Rows without a
    // name do not match the pattern and are left out.
    std::map<QString, quint64> symbols;
    for (const QString &line : dump.split(QLatin1Char('\n'))) {
        QRegularExpressionMatch m = row.match(line);
        if (m.hasMatch())
            symbols[m.captured(2)] = m.captured(1).toULongLong(nullptr, 16);
    }
    return symbols;
}

} // namespace

TEST(FirmwareFixtures, EveryListedFixtureHasAllItsFiles)
{
    const QByteArray list = _readFile(kFirmwareDir + QStringLiteral("/fixtures.txt"));
    ASSERT_FALSE(list.isEmpty()) << "fixtures.txt missing in " << kFirmwareDir.toStdString();

    std::set<QString> listed;
    for (const QByteArray &line : list.split('\n')) {
        // Collapses runs of blanks and strips a trailing carriage return, so only the number of
        // fields decides; blank lines and others without exactly three are skipped.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() != 3)
            continue;
        const QString name = QString::fromUtf8(fields[0]);
        listed.insert(name);
        std::vector<const char *> exts = { ".elf", ".bin", ".hex", ".srec", ".map" };
        // The third field tells whether the build also left a stack usage report.
        if (fields[2] == "1")
            exts.push_back(".su");
        for (const char *ext : exts) {
            QFileInfo info(_path(name, ext));
            EXPECT_TRUE(info.exists()) << info.filePath().toStdString();
            EXPECT_GT(info.size(), 0) << info.filePath().toStdString();
        }
        // The converted copies must be in their formats, not just present.
        EXPECT_TRUE(_readFile(_path(name, ".hex")).startsWith(':')) << name.toStdString();
        EXPECT_TRUE(_readFile(_path(name, ".srec")).startsWith("S0")) << name.toStdString();
        // The literal is split because E is a hexadecimal digit and would otherwise be read as
        // part of the \x escape.
        EXPECT_TRUE(_readFile(_path(name, ".elf")).startsWith("\x7f" "ELF")) << name.toStdString();
    }
    // Checks one direction only: a listed fixture that the table lacks still has its files checked
    // above, but not its DWARF or layout.
    for (const Fixture &f : kFixtures)
        EXPECT_TRUE(listed.count(QString::fromLatin1(f.name))) << f.name << " is not built";
}

TEST(FirmwareFixtures, OwnUnitsCarryTheClaimedDwarfVersion)
{
    for (const Fixture &f : kFixtures) {
        SCOPED_TRACE(f.name);
        const QString dump = _runReadelf(f.family, { QStringLiteral("--debug-dump=info") }, _path(f.name, ".elf"));
        int compileUnits = 0;
        int typeUnits = 0;
        for (const Unit &u : _units(dump)) {
            // libgcc's assembler units keep whatever version it was built with.
            const bool own = u.tag == QLatin1String("DW_TAG_type_unit") || u.name.startsWith(kSourceDir);
            if (!own)
                continue;
            EXPECT_EQ(u.version, f.dwarfVersion) << u.tag.toStdString() << " " << u.name.toStdString();
            if (u.tag == QLatin1String("DW_TAG_compile_unit"))
                ++compileUnits;
            else
                ++typeUnits;
        }
        // Also catches a failed readelf run or a changed name pattern, since an empty unit list
        // would pass the version check without testing anything.
        EXPECT_EQ(compileUnits, f.ownUnits);
        // Works both ways: the fixture with "_types" in its name must have type units, and the
        // others must have none.
        EXPECT_EQ(typeUnits > 0, std::string(f.name).find("_types") != std::string::npos);
    }
}

TEST(FirmwareFixtures, HeaderAndSectionsMatchTheBuild)
{
    for (const Fixture &f : kFixtures) {
        SCOPED_TRACE(f.name);
        const QString elf = _path(f.name, ".elf");
        const QString header = _runReadelf(f.family, { QStringLiteral("-h") }, elf);
        EXPECT_TRUE(header.contains(QRegularExpression(QStringLiteral("Class:\\s+") + QLatin1String(f.elfClass))));
        EXPECT_TRUE(header.contains(f.bigEndian ? QLatin1String("big endian") : QLatin1String("little endian")));
        EXPECT_TRUE(header.contains(QRegularExpression(
            f.family == Family::CortexM ? QStringLiteral("Machine:\\s+ARM") : QStringLiteral("Machine:\\s+RISC-V"))));

        const QString sections = _runReadelf(f.family, { QStringLiteral("-S") }, elf);
        // Copied because the two sections wanted in every fixture are added to it.
        std::vector<const char *> wanted = f.sections;
        wanted.push_back(".debug_info");
        wanted.push_back(".debug_line");
        for (const char *name : wanted) {
            // The bracket before the name is the end of the section number, and the blank after it
            // keeps ".debug_line_str" from passing as ".debug_line". Escaping makes the dot
            // literal.
            const QRegularExpression re(QStringLiteral("\\]\\s+") + QRegularExpression::escape(QLatin1String(name)) +
                                        QStringLiteral("\\s"));
            EXPECT_TRUE(sections.contains(re)) << name;
        }
    }
}

// The layout QEMU needs: lm3s6965evb boots from the vector table at 0 with
// SRAM at 0x20000000; virt with -bios none jumps to 0x80000000.
TEST(FirmwareFixtures, MemoryMapFitsTheQemuBoards)
{
    for (const Fixture &f : kFixtures) {
        SCOPED_TRACE(f.name);
        const QString elf = _path(f.name, ".elf");
        const std::map<QString, quint64> sym = _symbols(_runReadelf(f.family, { QStringLiteral("-s") }, elf));
        // Fatal, because the lookups with at() below would throw on a missing symbol.
        for (const char *name : { "__data_start", "__data_load", "__ramfunc_start", "__ramfunc_load", "__bss_start",
                                  "__stack_top", "main" })
            ASSERT_TRUE(sym.count(QLatin1String(name))) << name;
        const quint64 stackTop = sym.at(QStringLiteral("__stack_top"));
        if (f.family == Family::CortexM) {
            const QByteArray bin = _readFile(_path(f.name, ".bin"));
            ASSERT_GE(bin.size(), 8);
            // Word 0 of the image is the initial SP; Cortex-M fetches it
            // little-endian except on a BE8 part, where data is big-endian.
            quint32 sp = 0;
            for (int i = 0; i < 4; ++i) {
                // Going through an unsigned byte avoids sign extension of values from 0x80 up.
                // Bytes 00 00 01 20 give 0x20010000; a big-endian image holds 20 01 00 00 and is
                // read from the far end to the same value.
                const quint32 b = static_cast<quint8>(bin[f.bigEndian ? 3 - i : i]);
                sp |= b << (8 * i);
            }
            EXPECT_EQ(sp, stackTop);
            EXPECT_GE(stackTop, 0x20000000u);
            // The top itself is allowed: the stack grows downwards, so its start may be the
            // address just past the 64 KiB of SRAM.
            EXPECT_LE(stackTop, 0x20010000u);
            EXPECT_GE(sym.at(QStringLiteral("__data_start")), 0x20000000u);
            // Initialised data and the RAM functions run in SRAM, but their load copies must lie
            // in the low 256 KiB with the code.
            EXPECT_LT(sym.at(QStringLiteral("__data_load")), 0x40000u);
            EXPECT_GE(sym.at(QStringLiteral("__ramfunc_start")), 0x20000000u);
            EXPECT_LT(sym.at(QStringLiteral("__ramfunc_load")), 0x40000u);
            EXPECT_LT(sym.at(QStringLiteral("main")), 0x40000u);
        } else {
            // Only this family needs _start, so it is not in the list above; if it is missing, 0
            // fails the comparison instead of at() throwing.
            EXPECT_EQ(sym.count(QStringLiteral("_start")) ? sym.at(QStringLiteral("_start")) : 0, 0x80000000u);
            // The image is loaded straight into RAM, so data and RAM functions must already be at
            // their run addresses.
            EXPECT_EQ(sym.at(QStringLiteral("__data_start")), sym.at(QStringLiteral("__data_load")));
            EXPECT_EQ(sym.at(QStringLiteral("__ramfunc_start")), sym.at(QStringLiteral("__ramfunc_load")));
            EXPECT_GT(stackTop, 0x80000000u);
            // 0x80000000 plus 128 MiB.
            EXPECT_LT(stackTop, 0x88000000u);
        }
    }
}

TEST(FirmwareFixtures, StackUsageNamesEveryFunctionWithAFrameSize)
{
    // A row reads like "demo.c:12:5:main", a tab, "24", a tab, "static"; the function name and the
    // frame size are captured.
    static const QRegularExpression row(QStringLiteral("^\\S+:\\d+:\\d+:(\\w+)\\t(\\d+)\\t(static|dynamic)"));
    for (const char *name : { "demo_cm3_O0_dw5", "demo_cm3_O2_dw4" }) {
        SCOPED_TRACE(name);
        std::map<QString, int> frames;
        for (const QByteArray &line : _readFile(_path(QLatin1String(name), ".su")).split('\n')) {
            QRegularExpressionMatch m = row.match(QString::fromUtf8(line));
            if (m.hasMatch())
                frames[m.captured(1)] = m.captured(2).toInt();
        }
        for (const char *fn : { "main", "demo_loop_step", "calc_fibonacci", "calc_ram_checksum", "crt_reset",
                                "Reset_Handler" })
            EXPECT_TRUE(frames.count(QLatin1String(fn))) << fn;
        // Indexing the map would insert a missing function with 0 and report the same absence a
        // second time.
        if (frames.count(QStringLiteral("demo_loop_step"))) {
            EXPECT_GT(frames[QStringLiteral("demo_loop_step")], 0);
        }
    }
}

// clang's DWARF 5 goes through the indexed forms; GCC 12 does not use them,
// so these two fixtures are what exercise a reader's str/addr/list indexes.
TEST(FirmwareFixtures, ClangBuildsUseTheIndexedDwarf5Forms)
{
    struct Case {
        const char *name;
        std::vector<const char *> forms;
    };
    // Only the optimised build must use location lists: its variables can move between registers
    // and memory, while at O0 they normally keep one place on the stack.
    const Case cases[] = {
        { "demo_cm3_clang_O0_dw5", { "DW_FORM_strx1", "DW_FORM_addrx", "DW_FORM_rnglistx" } },
        { "demo_cm3_clang_O2_dw5", { "DW_FORM_strx1", "DW_FORM_addrx", "DW_FORM_rnglistx", "DW_FORM_loclistx" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString abbrevs =
            _runReadelf(Family::CortexM, { QStringLiteral("--debug-dump=abbrev") }, _path(QLatin1String(c.name), ".elf"));
        // The word boundary makes each form match by its full name: "DW_FORM_addrx1" does not
        // count as "DW_FORM_addrx".
        for (const char *form : c.forms)
            EXPECT_TRUE(abbrevs.contains(QRegularExpression(QLatin1String(form) + QStringLiteral("\\b")))) << form;
    }
}
