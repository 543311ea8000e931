// tree_test.cpp: the register description tree read from small SVD files:
// nodes, arrays, "derivedFrom", groups and look-ups.
#include <gtest/gtest.h>


#include "common/log_capture.h"
#include "foundation/data/ranges.h"
#include "foundation/files/vxfile.h"
#include "state/regnodes.h"
#include "ui/windows/registers/reg_testenv.h"

using regtest::Device;
using regtest::MODEL;
using regtest::VirtualSvd;

namespace {

// The registers differ in how they are identified: by index, by an alias, by two indices (D0) or
// by an id text (MSTATUS). The look-up tests below depend on these names, so changing one means
// changing their tables.
const QByteArray kCpu = R"(<?xml version="1.0"?>
<cpu><name>T</name><displayName>Test CPU</displayName><groups>
 <group><name>Core</name><size>32</size><registers>
  <register><name>R1</name><index>1</index></register>
  <register><name>SP</name><aliasName>R13</aliasName><index>13</index></register>
  <register><name>PS</name><index>16</index><fields>
   <field><name>N</name><bitOffset>31</bitOffset><bitWidth>1</bitWidth></field>
   <field><name>Z</name><bitOffset>30</bitOffset><bitWidth>1</bitWidth></field>
   <field><name>V</name><bitOffset>28</bitOffset><bitWidth>1</bitWidth></field>
  </fields></register>
  <register><name>D0</name><groupName>FPU</groupName><size>64</size><index>3</index><index2>4</index2></register>
  <register><name>MSTATUS</name><id>0x300</id></register>
 </registers></group>
</groups></cpu>)";

// UART1 comes before the UART0 it derives from, which makes the reference a forward one. The index
// list "X,,Y" has an empty middle entry, and CNT has no address offset, so both defaults are
// exercised.
const QByteArray kBoard = Device(R"(
 <peripheral derivedFrom="UART0"><name>UART1</name><baseAddress>0x40001000</baseAddress></peripheral>
 <peripheral><name>UART0</name><baseAddress>0x40000000</baseAddress><registers>
  <register><name>CR</name><addressOffset>0x0</addressOffset><fields>
   <field><name>EN</name><bitRange>[0]</bitRange><enumeratedValues>
     <enumeratedValue><name>ENABLED</name><value>1</value></enumeratedValue></enumeratedValues></field>
   <field><name>MODE</name><bitRange>[6:4]</bitRange></field>
   <field><name>CH%s</name><bitOffset>8</bitOffset><bitWidth>2</bitWidth><dim>4</dim><dimIncrement>4</dimIncrement></field>
  </fields></register>
  <register><name>DR%s</name><dim>3</dim><dimIncrement>4</dimIncrement><dimIndex>X,,Y</dimIndex><addressOffset>0x10</addressOffset></register>
 </registers></peripheral>
 <peripheral><name>ADC</name><groupName>ADC</groupName><baseAddress>0x50000000</baseAddress><registers>
  <cluster><name>CH[%s]</name><dim>2</dim><dimIncrement>0x10</dimIncrement><addressOffset>0x100</addressOffset>
   <register><name>CFG</name><addressOffset>4</addressOffset></register></cluster>
 </registers></peripheral>
 <peripheral><name>TIM%s</name><groupName>TIM</groupName><dim>2</dim><dimIncrement>0x400</dimIncrement><dimIndex>1-2</dimIndex>
  <baseAddress>0x60000000</baseAddress><registers><register><name>CNT</name></register></registers></peripheral>
)");

TEST(RegisterTree, CpuAndBoardFiles) {
  MODEL m({VirtualSvd("cpu.svd", kCpu), VirtualSvd("board.svd", kBoard)});
  const QList<CNode*>& top = m.model.TopLevelGroups();
  // Stops the test on a wrong count, since the next lines index the list.
  ASSERT_EQ(top.size(), 2);
  EXPECT_EQ(top[0]->name, QStringLiteral("CPU"));
  EXPECT_EQ(top[1]->name, QStringLiteral("Peripherals"));
  EXPECT_TRUE(m.model.HasCpuRegisterSet());
  // Kept groups first, then loose peripherals, each by name; the one-member
  // groups UART and ADC dissolve.
  QStringList names;
  for (const CNode* c : top[1]->children) names << c->name;
  EXPECT_EQ(names, (QStringList{"TIM", "ADC", "UART0", "UART1"}));

  struct Case {
    const char* name;
    U64 address;
  };
  // An element's address is base plus offset plus number times increment. DR1 is 0x40000000 + 0x10
  // + 1 * 4; its index text is empty, so its number 1 is used in the name. CH[1].CFG is 0x50000000
  // + 0x100 + 0x10 + 4. TIM2 is the second element, as the indices start at 1, hence 0x400 and not
  // 0x800.
  const Case regs[] = {
      {"Peripherals.UART0.CR", 0x40000000},   {"Peripherals.UART1.CR", 0x40001000},
      {"Peripherals.UART0.DRX", 0x40000010},  {"Peripherals.UART0.DR1", 0x40000014},
      {"Peripherals.UART0.DRY", 0x40000018},  {"Peripherals.ADC.CH[1].CFG", 0x50000114},
      {"Peripherals.TIM.TIM2.CNT", 0x60000400},
  };
  for (const Case& c : regs) {
    const CNode* n = m.Node(QString::fromLatin1(c.name));
    ASSERT_NE(n, nullptr) << c.name;
    // Validity comes back through the pointer, apart from the address, because 0 could itself be
    // an address.
    bool valid = false;
    EXPECT_EQ(CRegistersDataModel::GetAddress(n, &valid), c.address) << c.name;
    EXPECT_TRUE(valid && CRegistersDataModel::IsMemoryMappedRegister(n)) << c.name;
  }
  // Field arrays keep the template's width: 2-bit fields every 4 bits.
  const CNode* ch1 = m.Node(QStringLiteral("Peripherals.UART0.CR.CH1"));
  ASSERT_NE(ch1, nullptr);
  // CH1 starts at bit 8 + 1 * 4 = 12, and two bits there give 3 << 12 = 0x3000.
  EXPECT_EQ(static_cast<const CField*>(ch1)->mask, 0x3000u);
  EXPECT_EQ(static_cast<const CField*>(ch1)->bitWidth, 2);
  // Column 3 shows the bit range; a one-bit field is written as a single number rather than [0:0].
  EXPECT_EQ(m.model.data(m.Index("Peripherals.UART0.CR.MODE", 3)).toString(), QStringLiteral("[6:4]"));
  EXPECT_EQ(m.model.data(m.Index("Peripherals.UART0.CR.EN", 3)).toString(), QStringLiteral("[0]"));
  // A sub-group for the group name; identifiers of core registers.
  EXPECT_NE(m.Node(QStringLiteral("CPU.Core.FPU.D0")), nullptr);
  // D0 has two indices and gets one combined number. MSTATUS has no index, so its identifier is
  // the hash of the text "0x300", not the number 0x300.
  EXPECT_EQ(CRegistersDataModel::GetRegisterId(m.Reg("D0")), 300007u);
  EXPECT_EQ(CRegistersDataModel::GetRegisterId(m.Reg("MSTATUS")), UTIL_HashString("0x300"));
  EXPECT_EQ(m.model.data(m.Index("CPU.Core"), ROLE_REG_NODE_KIND).toInt(), int(NODE_KIND_CPU_GROUP));
  // The count includes D0, although it sits in the FPU sub-group: R1, SP, PS, D0 and MSTATUS make
  // 5.
  EXPECT_EQ(m.model.data(m.Index("CPU.Core", 2)).toString(), QStringLiteral("5 Registers"));
}

TEST(RegisterTree, LookupsByName) {
  MODEL m({VirtualSvd("cpu.svd", kCpu), VirtualSvd("board.svd", kBoard)});
  struct Case {
    const char* name;
    Qt::CaseSensitivity cs;
    const char* found;  // qualified name, null: none
  };
  // Core registers are found by bare name, alias, id text or qualified name. The peripheral
  // registers CR and CNT are not found by bare name, while the qualified name of one of them is.
  const Case cases[] = {
      {"SP", Qt::CaseSensitive, "CPU.Core.SP"},
      {"sp", Qt::CaseInsensitive, "CPU.Core.SP"},
      {"R13", Qt::CaseSensitive, "CPU.Core.SP"},
      {"CPU.Core.SP", Qt::CaseSensitive, "CPU.Core.SP"},
      {"PS", Qt::CaseInsensitive, "CPU.Core.PS"},
      {"R1", Qt::CaseInsensitive, "CPU.Core.R1"},
      // "ps" and "r1" share a hash: neither finds the other.
      {"ps", Qt::CaseSensitive, nullptr},
      {"CR", Qt::CaseInsensitive, nullptr},
      {"Peripherals.UART1.CR", Qt::CaseSensitive, "Peripherals.UART1.CR"},
      {"CNT", Qt::CaseInsensitive, nullptr},
      {"0x300", Qt::CaseSensitive, "CPU.Core.MSTATUS"},
      {"nothing", Qt::CaseInsensitive, nullptr},
  };
  for (const Case& c : cases) {
    const CRegister* r = m.model.FindRegister(QString::fromLatin1(c.name), c.cs);
    // Rows without a result end here, before r is dereferenced.
    if (!c.found) {
      EXPECT_EQ(r, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(r, nullptr) << c.name;
    EXPECT_EQ(r->GetQualifiedName(), QString::fromLatin1(c.found)) << c.name;
  }
  // Guards the premise of the "ps" row above: if the hash function changes and these two no longer
  // collide, that row stops testing a collision and needs another pair.
  EXPECT_EQ(UTIL_HashString("ps"), UTIL_HashString("r1"));
}

TEST(RegisterTree, ArraysAndNodes) {
  CRegister tmpl(nullptr);
  tmpl.name = QStringLiteral("R%s_%s");
  tmpl.displayName = QStringLiteral("Reg %s");
  tmpl.dim = 4;
  tmpl.dimIncrement = 8;
  // Three texts for four elements cover both fallbacks: element 1 has an empty text and element 3
  // has none, so each takes its own number.
  tmpl.dimIndexTexts = QStringList{"X", "", "Y"};
  QStringList names;
  for (int n = 0; n < 4; ++n) {
    CNode* e = tmpl.CloneDimElement(n);
    // Both %s in the name are replaced by the same text, which is why element 0 is RX_X.
    names << e->name;
    EXPECT_EQ(static_cast<CRegister*>(e)->addressOffset, U64(8 * n));
    // An element is a single register, no array any more, so its dim must not be carried over from
    // the template.
    EXPECT_EQ(e->dim, 0u);
    // The caller owns the clone.
    delete e;
  }
  EXPECT_EQ(names, (QStringList{"RX_X", "R1_1", "RY_Y", "R3_3"}));
  CNode plain;
  CGroup group(NODE_KIND_CPU_GROUP, QStringLiteral("G"));
  // Node types that can't be array elements return null, so callers have to test the result.
  EXPECT_EQ(plain.CloneDimElement(0), nullptr);
  EXPECT_EQ(group.CloneDimElement(0), nullptr);
  // A copy owns new children whose parent is the copy.
  CField* f = new CField(&tmpl);
  // The parent pointer and the list of children are separate links and both are set here. The copy
  // must have its own child pointing to the copy, or two trees would share one node.
  f->parent = &tmpl;
  tmpl.children.append(f);
  CNode* copy = tmpl.Clone(nullptr);
  ASSERT_EQ(copy->children.size(), 1);
  EXPECT_NE(copy->children[0], f);
  EXPECT_EQ(copy->children[0]->parent, copy);
  delete copy;
  // Fields past bit 63 are no elements.
  CField wide(nullptr);
  // Element 1 starts at 60 + 1 * 2 = 62 and fills bits 62 and 63, hence the mask
  // 0xC000000000000000. Element 2 would start at bit 64 and is refused with null.
  wide.lsb = 60;
  wide.bitWidth = 2;
  wide.dim = 3;
  wide.dimIncrement = 2;
  CNode* last = wide.CloneDimElement(1);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(static_cast<CField*>(last)->mask, 0xC000000000000000ull);
  delete last;
  EXPECT_EQ(wide.CloneDimElement(2), nullptr);
  // The arguments are width, then lowest bit. These are the edge cases: shifting a 64-bit value by
  // 64 is undefined in C++, so width 64 and position 64 need their own handling. Width 8 at bit 60
  // is cut to the four bits that exist.
  EXPECT_EQ(REG_BitMask(0, 3), 0u);
  EXPECT_EQ(REG_BitMask(64, 0), ~0ull);
  EXPECT_EQ(REG_BitMask(8, 60), 0xF000000000000000ull);
  EXPECT_EQ(REG_BitMask(1, 64), 0u);
}

TEST(RegisterTree, ForwardReferencesAndFailedOnes) {
  // A derives from B and B from C, each named before it is defined, so A can only be completed
  // after B has been. X names a register that doesn't exist, and D brings registers of its own.
  const QByteArray text = Device(R"(
   <peripheral derivedFrom="B"><name>A</name><baseAddress>0x100</baseAddress></peripheral>
   <peripheral derivedFrom="C"><name>B</name><baseAddress>0x200</baseAddress></peripheral>
   <peripheral><name>C</name><baseAddress>0x300</baseAddress><registers>
     <register derivedFrom="NOPE"><name>X</name></register>
     <register><name>Y</name><addressOffset>4</addressOffset></register>
     <register derivedFrom="Y"><name>Z</name><addressOffset>8</addressOffset></register>
   </registers></peripheral>
   <peripheral derivedFrom="C"><name>D</name><baseAddress>0x400</baseAddress><registers>
     <register><name>OWN</name></register></registers></peripheral>)");
  MODEL m({VirtualSvd("fwd.svd", text)});
  // Y is defined in C alone, so finding it under A proves that the whole chain was followed.
  EXPECT_NE(m.Node("Peripherals.A.Y"), nullptr);
  EXPECT_NE(m.Node("Peripherals.B.Z"), nullptr);
  // A reference that can't be resolved costs just that register; its siblings Y and Z remain.
  EXPECT_EQ(m.Node("Peripherals.C.X"), nullptr);
  EXPECT_NE(m.Node("Peripherals.C.Z"), nullptr);
  EXPECT_NE(m.Node("Peripherals.D.OWN"), nullptr);
  // D's own register list takes the place of the inherited one; the two are not merged.
  EXPECT_EQ(m.Node("Peripherals.D.Y"), nullptr);

  // E copies F, whose register R only resolves once G has been read: F is
  // found in every pass but gains R late, and E must copy it with R.
  const QByteArray late = Device(R"(
   <peripheral derivedFrom="F"><name>E</name><baseAddress>0x100</baseAddress></peripheral>
   <peripheral><name>F</name><baseAddress>0x200</baseAddress><registers>
     <register><name>OWN</name></register>
     <register derivedFrom="G.S"><name>R</name><addressOffset>4</addressOffset></register></registers></peripheral>
   <peripheral><name>G</name><baseAddress>0x300</baseAddress><registers>
     <register><name>S</name><fields><field><name>FS</name><bitRange>[3:1]</bitRange></field></fields></register>
   </registers></peripheral>)");
  MODEL l({VirtualSvd("late.svd", late)});
  EXPECT_NE(l.Node("Peripherals.E.OWN"), nullptr);
  EXPECT_NE(l.Node("Peripherals.F.R.FS"), nullptr);
  const CNode* copied = l.Node("Peripherals.E.R.FS");
  ASSERT_NE(copied, nullptr);
  // Bits 3 to 1 are three bits from bit 1: 7 << 1 = 0xE. The field came from G.S to F.R and from
  // there to E.R.
  EXPECT_EQ(static_cast<const CField*>(copied)->mask, 0xEu);
}

TEST(RegisterTree, LoadListsAndRefusedFiles) {
  // The capture has to exist before the model, because the files are loaded, and the messages
  // logged, while the model is built.
  TEST_LogCapture log;
  const QString tiny = VirtualSvd("tiny.svd", "<device/>");
  // Tag names are case-sensitive: "Device" is not accepted as the root, while "device" in the
  // other file is merely empty.
  const QString caps = VirtualSvd("caps.svd", "<Device><name>x</name></Device>");
  MODEL m({tiny, caps});
  EXPECT_TRUE(m.model.TopLevelGroups().isEmpty());
  // A single load of this file is expected to log the message twice.
  EXPECT_EQ(log.Count("Unsupported root node tag in SVD file caps.svd"), 2);
  const QString a = VirtualSvd("a.svd", kCpu), b = VirtualSvd("b.svd", kBoard);
  // Each call passes the complete list of wanted files. Loading {a, b} after {a} doesn't double a,
  // and loading {b} takes a's groups away.
  m.model.LoadSvdFiles({a});
  m.model.LoadSvdFiles({a, b});
  EXPECT_EQ(m.model.TopLevelGroups().size(), 2);
  m.model.LoadSvdFiles({b});
  ASSERT_EQ(m.model.TopLevelGroups().size(), 1);
  EXPECT_EQ(m.model.TopLevelGroups()[0]->name, QStringLiteral("Peripherals"));
}
}  // namespace
