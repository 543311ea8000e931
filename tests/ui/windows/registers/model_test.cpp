// model_test.cpp: the registers data model's texts, check boxes, write
// constraints and the selection of registers, on small files with values
// in the register cache (no target).
#include <gtest/gtest.h>

#include "common/log_capture.h"
#include "foundation/app/appvars.h"
#include "foundation/data/regcache.h"
#include "ui/windows/registers/reg_testenv.h"

using regtest::Device;
using regtest::MODEL;
using regtest::VirtualSvd;

namespace {

// PS lists its fields from the top bit down: N at 31, Z at 30, V at 28 and EN at 0. D0 is 64 bits
// wide and names two cache entries, index 2 for the low half and index2 3 for the high half. LIM
// accepts 2 to 9 only.
const QByteArray kCpu = R"(<?xml version="1.0"?>
<cpu><name>T</name><groups><group><name>Core</name><size>32</size><registers>
  <register><name>R0</name><index>0</index></register>
  <register><name>PS</name><index>1</index><fields>
   <field><name>N</name><bitOffset>31</bitOffset><bitWidth>1</bitWidth></field>
   <field><name>Z</name><bitOffset>30</bitOffset><bitWidth>1</bitWidth></field>
   <field><name>V</name><bitOffset>28</bitOffset><bitWidth>1</bitWidth></field>
   <field><name>EN</name><bitOffset>0</bitOffset><bitWidth>1</bitWidth><enumeratedValues>
     <enumeratedValue><name>ENABLED</name><value>1</value></enumeratedValue></enumeratedValues></field>
  </fields></register>
  <register><name>D0</name><size>64</size><index>2</index><index2>3</index2></register>
  <register><name>LIM</name><index>4</index><writeConstraint><range><minimum>2</minimum><maximum>9</maximum></range></writeConstraint></register>
  <register><name>RC</name><index>5</index><readAction>clear</readAction></register>
</registers></group></groups></cpu>)";

// Register cache values for the test, restored afterwards.
struct CACHE {
  // Copied before the constructor body runs, so it holds the state from before the test's changes;
  // the destructor puts the whole structure back.
  REGCACHE_STATE saved = REGCACHE_State;
  CACHE() {
    REGCACHE_State.enabled = 1;
    REGCACHE_State.regCount = 16;
    // Every entry starts with status 3, under which a register shows no value text. Set() turns
    // single entries to status 0, which makes their value readable.
    for (U32 i = 0; i < 16; ++i) REGCACHE_State.status[i] = 3;
  }
  ~CACHE() { REGCACHE_State = saved; }
  // The index is used unchecked, so it has to stay below the 16 entries set up above.
  void Set(U32 i, U64 v) {
    REGCACHE_State.values[i] = v;
    REGCACHE_State.status[i] = 0;
  }
};

// Declaring the cache before the model means that the model is destroyed first, while the test's
// values are still in place.
TEST(RegisterModel, ValueTextsOffline) {
  CACHE cache;
  cache.Set(0, 0x1234);
  // Bits 30 and 0 are set, so Z and E appear as capitals and n and v in lower case: "nZvE". The
  // same two bits give the texts of the Z and EN rows.
  cache.Set(1, 0x40000001);
  cache.Set(2, 0x89ABCDEF);
  cache.Set(3, 0x01234567);
  MODEL m({VirtualSvd("m.svd", kCpu)});
  struct Case {
    const char* name;
    int column;
    const char* text;
  };
  // D0 joins entries 3 and 2: 0x01234567 above 0x89ABCDEF. LIM and RC were never given a value, so
  // their cells are empty rather than zero.
  const Case cases[] = {
      {"CPU.Core.R0", 2, "0x00001234"},
      {"CPU.Core.PS", 2, "0x40000001 (nZvE)"},
      {"CPU.Core.PS.EN", 2, "ENABLED(b'1)"},
      {"CPU.Core.PS.Z", 2, "b'1"},
      {"CPU.Core.PS.EN", 3, "[0]"},
      {"CPU.Core.D0", 2, "0x0123456789ABCDEF"},
      {"CPU.Core.LIM", 2, ""},
      {"CPU.Core.RC", 2, ""},
      {"CPU.Core", 2, "5 Registers"},
  };
  // The export form: never grouped.
  for (const Case& c : cases)
    EXPECT_EQ(m.model.data(m.Index(QString::fromLatin1(c.name), c.column), ROLE_EXPORT_TEXT).toString(),
              QString::fromLatin1(c.text))
        << c.name;
  // On screen the hexadecimal digits stand in groups of four when asked.
  const I64 blocks = APPVAR_Get(PREF_HEX_BLOCK_SEPARATOR);
  // The preference is global to the program. The checks up to its restoration are EXPECTs, which
  // do not leave the test, so a failure cannot carry the setting into other tests.
  APPVAR_Set(PREF_HEX_BLOCK_SEPARATOR, 1);
  const QString shown = m.model.data(m.Index("CPU.Core.R0", 2)).toString();
  // Two characters of prefix, eight digits and one separator make 11. The separator character
  // itself is left open.
  EXPECT_EQ(shown.size(), 11) << shown.toStdString();
  EXPECT_TRUE(shown.startsWith("0x0000") && shown.endsWith("1234")) << shown.toStdString();
  APPVAR_Set(PREF_HEX_BLOCK_SEPARATOR, blocks);
  EXPECT_EQ(m.model.data(m.Index("CPU.Core.R0"), ROLE_KEY_TEXT).toString(), QStringLiteral("CPU.Core.R0"));
  EXPECT_EQ(m.model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Auto"));
}

// Offline writes of core registers change only the register cache; a value
// outside the constraint is refused with the warning.
TEST(RegisterModel, WritesOfflineAndConstraints) {
  CACHE cache;
  cache.Set(2, 0);
  cache.Set(3, 0);
  cache.Set(4, 5);
  MODEL m({VirtualSvd("w.svd", kCpu)});
  // The 64-bit value is split at bit 32: entry 2 receives 0x55667788 and entry 3 receives
  // 0x11223344. Reading D0 back has to join them in the same order.
  EXPECT_EQ(m.model.WriteRegister(m.Reg("D0"), 0x1122334455667788ull), 1);
  EXPECT_EQ(REGCACHE_State.values[2], 0x55667788u);
  EXPECT_EQ(REGCACHE_State.values[3], 0x11223344u);
  U64 v = 0;
  EXPECT_EQ(m.model.ReadRegister(m.Reg("D0"), &v), 1);
  EXPECT_EQ(v, 0x1122334455667788ull);
  TEST_LogCapture log;
  // 12 lies above the maximum of 9, so the call returns 0, logs one warning and leaves the 5 in
  // entry 4.
  EXPECT_EQ(m.model.WriteMasked(m.Index("CPU.Core.LIM"), 12, ~0ull, 0, 5), 0);
  EXPECT_EQ(log.Count("Cannot write register \"LIM\": value 0xC does not fulfill write constraint."), 1);
  EXPECT_EQ(REGCACHE_State.values[4], 5u);
  // The editing path takes text: "0x7" is read as hexadecimal, passes the range 2 to 9 and ends up
  // in the same cache entry.
  EXPECT_TRUE(m.model.setData(m.Index("CPU.Core.LIM", 2), QStringLiteral("0x7"), Qt::EditRole));
  EXPECT_EQ(REGCACHE_State.values[4], 7u);
}

TEST(RegisterModel, CheckBoxesOfPeripherals) {
  const QByteArray board = Device(R"(<peripheral><name>P</name><baseAddress>0x1000</baseAddress><registers>
     <register><name>A</name></register><register><name>B</name><addressOffset>4</addressOffset></register>
     </registers></peripheral>)");
  MODEL m({VirtualSvd("cb.svd", board)});
  const QModelIndex p = m.Index("Peripherals.P", 1);
  EXPECT_EQ(m.model.data(p, Qt::CheckStateRole).toInt(), 0);
  // One of two registers ticked makes the peripheral partially checked, which is 1 in Qt's check
  // states (0 unchecked, 2 checked). Ticking the peripheral itself then reaches down to B as well.
  m.model.setData(m.Index("Peripherals.P.A", 1), 2, Qt::CheckStateRole);
  EXPECT_EQ(m.model.data(p, Qt::CheckStateRole).toInt(), 1);
  m.model.setData(p, 2, Qt::CheckStateRole);
  EXPECT_EQ(m.model.data(p, Qt::CheckStateRole).toInt(), 2);
  EXPECT_EQ(m.Reg("Peripherals.P.B")->updateWhileRunning, 1);
  EXPECT_TRUE(m.model.flags(m.Index("Peripherals.P.B", 1)) & Qt::ItemIsUserCheckable);
  // An invalid QVariant also converts to 0, so this asks for isNull() to tell an unticked box from
  // no box at all.
  EXPECT_FALSE(m.model.data(m.Index("Peripherals", 1), Qt::CheckStateRole).isNull());
}

}  // namespace
