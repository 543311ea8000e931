// hostile_test.cpp: register description files made to hurt the reader
// (nesting at and past the XML reader's limit, "derivedFrom" cycles and
// ancestors, huge arrays and index ranges, bit positions past 63, msb below
// lsb, names that are not UTF-8, truncation, a 50 MB element), and outside
// texts that name registers or rows. Each file ends quickly with a warning
// naming it, keeps what parsed and leaves the files before it alone. The
// sanitizer build runs this suite too (scripts/sanitize.sh).
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <algorithm>
#include <QFile>
#include <cstring>
#include <QTreeView>
#include <string>

#include "common/log_capture.h"
#include "foundation/files/vxfile.h"
#include "foundation/files/xml.h"
#include "state/regnodes.h"
#include "ui/windows/registers/reg_testenv.h"
#include "ui/windows/registers/regproxy.h"
#include "ui/windows/registers/regwindow.h"

using regtest::Device;
using regtest::MODEL;
using regtest::VirtualSvd;

namespace {

// Nested <a> elements inside a description, `levels` deep in all.
QByteArray _Nested(int levels) {
  // device, peripherals, peripheral, description: the levels around them.
  const int inner = levels - 4;
  return Device("<peripheral><name>K</name><description>" + QByteArray("<a>").repeated(inner) +
                QByteArray("</a>").repeated(inner) + "</description></peripheral>");
}

// count peripherals P0 .. P<count-1>, each derived from the one before;
// P0 has the register R, so every one has it.
QByteArray _Chain(int count) {
  QByteArray text = "<peripheral><name>P0</name><registers><register><name>R</name></register></registers></peripheral>";
  for (int i = 1; i < count; ++i)
    text += "<peripheral derivedFrom=\"P" + QByteArray::number(i - 1) + "\"><name>P" + QByteArray::number(i) +
            "</name><baseAddress>" + QByteArray::number(0x40000000 + 0x400 * i) + "</baseAddress></peripheral>";
  return Device(text);
}

// A register of peripheral K with the fields given.
QByteArray _Fields(const QByteArray& fields) {
  return Device("<peripheral><name>K</name><registers><register><name>R</name><fields>" + fields +
                "</fields></register></registers></peripheral>");
}

// count registers R0 .. R<count-1> of peripheral K, each derived from the
// one before; R0 has the field F, so every one has it.
QByteArray _RegisterChain(int count) {
  QByteArray text = "<register><name>R0</name><fields><field><name>F</name><bitOffset>3</bitOffset>"
                    "<bitWidth>2</bitWidth></field></fields></register>";
  for (int i = 1; i < count; ++i)
    text += "<register derivedFrom=\"R" + QByteArray::number(i - 1) + "\"><name>R" + QByteArray::number(i) +
            "</name><addressOffset>" + QByteArray::number(4 * i) + "</addressOffset></register>";
  return Device("<peripheral><name>K</name><registers>" + text + "</registers></peripheral>");
}

// count fields F0 .. F<count-1> of register K.R, each derived from the one
// before (listed last first, so that no source stands before its copy);
// F0 is bit 5, so every one is.
QByteArray _FieldChain(int count) {
  QByteArray text;
  for (int i = count - 1; i > 0; --i)
    text += "<field derivedFrom=\"F" + QByteArray::number(i - 1) + "\"><name>F" + QByteArray::number(i) + "</name></field>";
  return _Fields(text + "<field><name>F0</name><bitOffset>5</bitOffset><bitWidth>1</bitWidth></field>");
}

// count clusters C0 .. C<count-1> of peripheral K, each derived from the
// one before; C0 has the register R.
QByteArray _ClusterChain(int count) {
  QByteArray text = "<cluster><name>C0</name><register><name>R</name></register></cluster>";
  for (int i = 1; i < count; ++i)
    text += "<cluster derivedFrom=\"C" + QByteArray::number(i - 1) + "\"><name>C" + QByteArray::number(i) +
            "</name><addressOffset>" + QByteArray::number(0x10 * i) + "</addressOffset></cluster>";
  return Device("<peripheral><name>K</name><registers>" + text + "</registers></peripheral>");
}

// Chains of count links in the forms a "derivedFrom" text takes beyond a
// sibling's plain name, each source before its copy: registers of K naming
// the one before by a dotted path (K.R<i-1>), fields of K.R naming the one
// before by theirs (K.R.F<i-1>), peripherals P<i> whose register R derives
// from the one of the peripheral before (P<i-1>.R), and registers of K
// whose field F derives from the one of the register before (K.R<i-1>.F).
// The first element has the field F at bit 3, so every copy has it.
// `reversed` lists the elements last first, so that no source stands before
// its copy.
QByteArray _DottedChain(const char* form, int count, bool reversed = false) {
  const QByteArray first = "<field><name>F</name><bitOffset>3</bitOffset><bitWidth>2</bitWidth></field>";
  const QByteArray form_(form);
  QList<QByteArray> items(count);
  for (int i = 0; i < count; ++i) {
    QByteArray& text = items[i];
    const QByteArray n = QByteArray::number(i), before = QByteArray::number(i - 1);
    const QByteArray at = "<addressOffset>" + QByteArray::number(4 * i) + "</addressOffset>";
    if (form_ == "register") {
      text += i == 0 ? "<register><name>R0</name><fields>" + first + "</fields></register>"
                     : "<register derivedFrom=\"K.R" + before + "\"><name>R" + n + "</name>" + at + "</register>";
    } else if (form_ == "field") {
      text += i == 0 ? "<field><name>F0</name><bitOffset>3</bitOffset><bitWidth>2</bitWidth></field>"
                     : "<field derivedFrom=\"K.R.F" + before + "\"><name>F" + n + "</name></field>";
    } else if (form_ == "peripheral") {
      text += "<peripheral><name>P" + n + "</name><baseAddress>" + QByteArray::number(0x40000000 + 0x400 * i) +
              "</baseAddress><registers>" +
              (i == 0 ? "<register><name>R</name><fields>" + first + "</fields></register>"
                      : "<register derivedFrom=\"P" + before + ".R\"><name>R</name></register>") +
              "</registers></peripheral>";
    } else {
      text += "<register><name>R" + n + "</name>" + at + "<fields>" +
              (i == 0 ? first : "<field derivedFrom=\"K.R" + before + ".F\"><name>F</name></field>") +
              "</fields></register>";
    }
  }
  if (reversed) std::reverse(items.begin(), items.end());
  const QByteArray text = items.join();
  if (form_ == "peripheral") return Device(text);
  if (form_ == "field") return _Fields(text);
  return Device("<peripheral><name>K</name><registers>" + text + "</registers></peripheral>");
}

// The process's resident and peak resident memory in KiB; the peak starts
// again from the resident size when asked to.
qint64 _MemoryKiB(const char* which, bool resetPeak = false) {
  if (resetPeak) {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
  }
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(which)) return line.mid(int(strlen(which))).trimmed().split(' ').first().toLongLong();
  return 0;
}

TEST(SvdHostile, FilesEndQuicklyWarnAndKeepWhatParsed) {
  struct Case {
    const char* name;
    QByteArray text;
    const char* kept;     // a node still there, or null
    const char* dropped;  // a node that must not be there, or null
  };
  const Case cases[] = {
      // "derivedFrom" naming an ancestor, and cycles.
      {"self.svd", Device(R"(<peripheral><name>P</name><registers><cluster><name>A</name>
          <cluster derivedFrom="P.A"><name>B</name></cluster><register><name>R</name></register></cluster>
          </registers></peripheral>)"), "Peripherals.P.A.R", "Peripherals.P.A.B"},
      {"regself.svd", Device(R"(<peripheral><name>P</name><registers>
          <register derivedFrom="P"><name>R</name></register><register><name>S</name></register>
          </registers></peripheral>)"), "Peripherals.P.S", nullptr},
      {"cycle.svd", Device(R"(<peripheral derivedFrom="Q"><name>P</name></peripheral>
          <peripheral derivedFrom="P"><name>Q</name></peripheral><peripheral><name>K</name></peripheral>)"),
       "Peripherals.K", "Peripherals.P"},
      {"cycle3.svd", Device(R"(<peripheral derivedFrom="C"><name>A</name></peripheral>
          <peripheral derivedFrom="A"><name>B</name></peripheral><peripheral derivedFrom="B"><name>C</name></peripheral>
          <peripheral><name>K</name></peripheral>)"), "Peripherals.K", "Peripherals.A"},
      // A chain that runs into a cycle cannot be made either; the cycle is
      // named as such.
      {"intocycle.svd", Device(R"(<peripheral derivedFrom="B"><name>A</name></peripheral>
          <peripheral derivedFrom="C"><name>B</name></peripheral><peripheral derivedFrom="B"><name>C</name></peripheral>
          <peripheral><name>K</name></peripheral>)"), "Peripherals.K", "Peripherals.A"},
      // Nested arrays of 65,536 x 65,536 registers: counted before they are
      // made, refused as a whole, the rest kept.
      {"nested.svd", Device(R"(<peripheral><name>P</name><registers>
          <cluster><name>C%s</name><dim>65536</dim><dimIncrement>0x40000</dimIncrement>
          <register><name>R%s</name><dim>65536</dim><dimIncrement>4</dimIncrement></register></cluster>
          <register><name>S</name><addressOffset>0x10</addressOffset></register></registers></peripheral>
          <peripheral><name>K</name></peripheral>)"), "Peripherals.P.S", "Peripherals.P.C0"},
      // Arrays of 2^40 elements and an index range of four billion.
      {"dim.svd", Device(R"(<peripheral><name>P%s</name><dim>1099511627776</dim><dimIncrement>4</dimIncrement></peripheral>
          <peripheral><name>K</name></peripheral>)"), "Peripherals.K", nullptr},
      {"regdim.svd", Device(R"(<peripheral><name>K</name><registers>
          <register><name>R%s</name><dim>1099511627776</dim><dimIncrement>4</dimIncrement></register>
          <register><name>S</name><addressOffset>4</addressOffset></register></registers></peripheral>)"),
       "Peripherals.K.S", "Peripherals.K.R0"},
      {"fielddim.svd", _Fields(R"(<field><name>F%s</name><bitOffset>0</bitOffset><bitWidth>1</bitWidth>
          <dim>1099511627776</dim><dimIncrement>1</dimIncrement></field>
          <field><name>G</name><bitOffset>4</bitOffset><bitWidth>1</bitWidth></field>)"), "Peripherals.K.R.G",
       "Peripherals.K.R.F0"},
      {"index.svd", Device(R"(<peripheral><name>P%s</name><dim>4000000000</dim><dimIncrement>4</dimIncrement>
          <dimIndex>0-4000000000</dimIndex></peripheral><peripheral><name>K</name></peripheral>)"), "Peripherals.K",
       nullptr},
      // Bit positions 64 to 255 and msb below lsb; the sound fields stay.
      {"bits.svd", _Fields(R"(<field><name>F</name><bitOffset>200</bitOffset><bitWidth>1</bitWidth></field>
          <field><name>G</name><lsb>5</lsb><msb>1</msb></field>
          <field><name>H%s</name><bitOffset>60</bitOffset><bitWidth>2</bitWidth><dim>4</dim><dimIncrement>2</dimIncrement></field>)"),
       "Peripherals.K.R.H1", "Peripherals.K.R.H2"},
      {"bits64.svd", _Fields(R"(<field><name>A</name><bitOffset>64</bitOffset><bitWidth>1</bitWidth></field>
          <field><name>B</name><bitRange>[255:255]</bitRange></field>
          <field><name>C</name><lsb>128</lsb><msb>130</msb></field>
          <field><name>OK</name><bitOffset>63</bitOffset><bitWidth>1</bitWidth></field>)"), "Peripherals.K.R.OK",
       nullptr},
      // Truncated files: in an element, and before the root is complete.
      {"cut.svd", Device(R"(<peripheral><name>K</name></peripheral><peripheral><name>L)"), nullptr, "Peripherals.K"},
      {"tiny.svd", "<devi", nullptr, nullptr},
      // Nesting past the reader's limit.
      {"deep.svd", _Nested(XML_MAX_DEPTH + 1), nullptr, "Peripherals.K"},
      // Names whose bytes are not UTF-8.
      {"latin1.svd", Device("<peripheral><name>\xC4\xFF\xFE</name></peripheral><peripheral><name>K</name></peripheral>"),
       "Peripherals.K", nullptr},
      // Cycles among registers, fields and clusters, and a chain into one.
      {"cycleregs.svd", Device(R"(<peripheral><name>K</name><registers>
          <register derivedFrom="B"><name>A</name></register><register derivedFrom="A"><name>B</name></register>
          <register derivedFrom="B"><name>C</name></register><register><name>S</name></register>
          </registers></peripheral>)"), "Peripherals.K.S", "Peripherals.K.C"},
      {"cyclefields.svd", _Fields(R"(<field derivedFrom="G"><name>F</name></field>
          <field derivedFrom="F"><name>G</name></field>
          <field><name>OK</name><bitOffset>1</bitOffset><bitWidth>1</bitWidth></field>)"), "Peripherals.K.R.OK",
       "Peripherals.K.R.F"},
      // Cycles through dotted paths: registers and fields by their paths,
      // and registers of two peripherals naming each other.
      {"cycledotregs.svd", Device(R"(<peripheral><name>K</name><registers>
          <register derivedFrom="K.B"><name>A</name></register><register derivedFrom="K.A"><name>B</name></register>
          <register><name>S</name></register></registers></peripheral>)"), "Peripherals.K.S", "Peripherals.K.A"},
      {"cycledotfields.svd", _Fields(R"(<field derivedFrom="K.R.G"><name>F</name></field>
          <field derivedFrom="K.R.F"><name>G</name></field>
          <field><name>OK</name><bitOffset>1</bitOffset><bitWidth>1</bitWidth></field>)"), "Peripherals.K.R.OK",
       "Peripherals.K.R.G"},
      {"dotcycleperipherals.svd", Device(R"(<peripheral><name>A</name><registers>
          <register derivedFrom="B.R"><name>R</name></register><register><name>S</name></register></registers></peripheral>
          <peripheral><name>B</name><registers><register derivedFrom="A.R"><name>R</name></register></registers>
          </peripheral>)"), "Peripherals.A.S", "Peripherals.B.R"},
      {"cycleclusters.svd", Device(R"(<peripheral><name>K</name><registers>
          <cluster derivedFrom="D"><name>C</name><register><name>R</name></register></cluster>
          <cluster derivedFrom="C"><name>D</name></cluster><register><name>S</name></register>
          </registers></peripheral>)"), "Peripherals.K.S", "Peripherals.K.C.R"},
  };
  // An earlier file's nodes stay whatever the hostile file holds.
  const QString good = VirtualSvd("good.svd", Device("<peripheral><name>GOOD</name></peripheral>"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TEST_LogCapture log;
    const qint64 before = _MemoryKiB("VmRSS:", true);
    QElapsedTimer t;
    t.start();
    MODEL m({good, VirtualSvd(c.name, c.text)});
    // Nor does the memory grow with the array or the chain.
    EXPECT_LT(_MemoryKiB("VmHWM:") - before, 200 * 1024);
    // Generous for a loaded machine and the sanitizer build: each takes
    // well under 2 s on a quiet one; a reader that grows with the array or
    // the element would not. The time of each file goes to the test's
    // report (--gtest_output=xml).
    const qint64 ms = t.elapsed();
    RecordProperty(std::string("ms_") + c.name, int(ms));
    EXPECT_LT(ms, 10000);
    EXPECT_NE(m.Node("Peripherals.GOOD"), nullptr);
    if (c.kept) {
      EXPECT_NE(m.Node(QString::fromLatin1(c.kept)), nullptr);
    }
    if (c.dropped) {
      EXPECT_EQ(m.Node(QString::fromLatin1(c.dropped)), nullptr);
    }
    // A file under 10 bytes, as a missing one, is named in the log file only.
    if (QByteArray(c.name) != "tiny.svd") {
      EXPECT_GT(log.Count(c.name), 0) << log.Text();
    }
    if (QByteArray(c.name).startsWith("cycle") || QByteArray(c.name) == "intocycle.svd") {
      EXPECT_GT(log.Count("forms a cycle"), 0) << log.Text();
    }
    // A cycle through other peripherals is known by the elements nothing made.
    if (QByteArray(c.name).startsWith("dotcycle")) {
      EXPECT_GT(log.Count("names no element found (or a cycle)"), 0) << log.Text();
    }
    VxFile::GetVirtualFileData(QString::fromLatin1(c.name)).clear();
  }
}

// Large elements are no fault: nesting right at the reader's limit, a
// 50 MB description and "derivedFrom" chains of thousands of peripherals
// load whole and quickly, without a warning.
TEST(SvdHostile, LargeButSoundFilesLoad) {
  struct Case {
    const char* name;
    QByteArray text;
    const char* node;  // made, as its source has it
  };
  const Case cases[] = {
      {"atlimit.svd", _Nested(XML_MAX_DEPTH), "Peripherals.K"},
      {"huge.svd", Device("<peripheral><name>K</name><description>" + QByteArray(50 << 20, 'x') +
                          "</description></peripheral>"), "Peripherals.K"},
      {"chain2000.svd", _Chain(2000), "Peripherals.P1999.R"},
      {"chain20000.svd", _Chain(20000), "Peripherals.P19999.R"},
      {"regchain20000.svd", _RegisterChain(20000), "Peripherals.K.R19999.F"},
      {"fieldchain20000.svd", _FieldChain(20000), "Peripherals.K.R.F19999"},
      {"clusterchain5000.svd", _ClusterChain(5000), "Peripherals.K.C4999.R"},
      {"regdotchain20000.svd", _DottedChain("register", 20000), "Peripherals.K.R19999.F"},
      {"fielddotchain20000.svd", _DottedChain("field", 20000), "Peripherals.K.R.F19999"},
      {"crossregchain20000.svd", _DottedChain("peripheral", 20000), "Peripherals.P19999.R.F"},
      {"crossfieldchain20000.svd", _DottedChain("fieldofregister", 20000), "Peripherals.K.R19999.F"},
      {"regdotchainreversed20000.svd", _DottedChain("register", 20000, true), "Peripherals.K.R19999.F"},
      {"fielddotchainreversed20000.svd", _DottedChain("field", 20000, true), "Peripherals.K.R.F19999"},
  };
  // The bound catches a load that no longer ends (minutes, not seconds); the
  // sanitizer build runs the same work several times slower.
#if defined(__SANITIZE_ADDRESS__)
  const qint64 boundMs = 60000;
#else
  const qint64 boundMs = 10000;
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TEST_LogCapture log;
    QElapsedTimer t;
    t.start();
    MODEL m({VirtualSvd(c.name, c.text)});
    const qint64 ms = t.elapsed();
    RecordProperty(std::string("ms_") + c.name, int(ms));
    EXPECT_LT(ms, boundMs);
    EXPECT_NE(m.Node(QString::fromLatin1(c.node)), nullptr);
    EXPECT_EQ(log.Count(c.name), 0) << log.Text();
    VxFile::GetVirtualFileData(QString::fromLatin1(c.name)).clear();
  }
}

// Names from outside (look-ups from commands, the FilteredItems line of the
// user file) of 10,000 characters or with bytes that are not UTF-8 find
// nothing and change nothing else.
TEST(SvdHostile, OutsideNamesChangeNothingElse) {
  const QString file = VirtualSvd("names.svd", Device(R"(<peripheral><name>UART0</name><registers>
      <register><name>CR</name></register><register><name>SR</name><addressOffset>4</addressOffset></register>
      </registers></peripheral><peripheral><name>SPI</name></peripheral>)"));
  MODEL m({file});
  const QString longName = QString(10000, QLatin1Char('R'));
  const QString dotted = QStringLiteral("Peripherals.UART0.") + longName;
  const QString broken = QString::fromUtf8("Peripherals.UART0.\xC4\xFF\xFE");
  const QString nul = QStringLiteral("Peripherals.UART0.CR") + QChar(0) + QStringLiteral("x");
  for (const QString& name : {longName, dotted, broken, nul}) {
    EXPECT_EQ(m.Node(name), nullptr) << name.left(40).toStdString();
    EXPECT_EQ(m.model.FindRegister(name, Qt::CaseInsensitive), nullptr) << name.left(40).toStdString();
  }
  EXPECT_NE(m.Reg(QStringLiteral("Peripherals.UART0.CR")), nullptr);

  // The FilteredItems line (the rows hidden): hostile entries hide nothing,
  // the sound entry hides its row, and the line reads back as given.
  QWidget dock;
  dock.setObjectName(QStringLiteral("Registers 1"));
  auto* w = new CRegisterWindow(&dock);
  w->Model()->LoadSvdFiles({file});
  emit w->ContentChanged();
  const QString line = QStringLiteral("[Peripherals.SPI;") + longName + QLatin1Char(';') + broken + QLatin1Char(']');
  EXPECT_TRUE(w->SetUserSetting(QStringLiteral("FilteredItems"), line));
  EXPECT_EQ(w->GetFilteredItemsText(), line);
  EXPECT_FALSE(w->MapFromSource(w->FindItem(QStringLiteral("Peripherals.SPI"), Qt::CaseSensitive)).isValid());
  for (const char* shown : {"Peripherals.UART0", "Peripherals.UART0.CR", "Peripherals.UART0.SR"})
    EXPECT_TRUE(w->MapFromSource(w->FindItem(QString::fromLatin1(shown), Qt::CaseSensitive)).isValid()) << shown;
  VxFile::GetVirtualFileData(file).clear();
}

}  // namespace
