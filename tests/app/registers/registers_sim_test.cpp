// registers_sim_test.cpp: the register window's model on the simulated
// Cortex-M4F through the real main window: double registers made of two
// single registers, and field edits of memory-mapped registers under their
// modified-write rules, read back from target memory.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "common/log_capture.h"
#include "device/device.h"
#include "handlers_env.h"
#include "handlers_target.h"
#include "project/project.h"
#include "ui/windows/registers/regmodel.h"
#include "ui/windows/registers/regwindow.h"

namespace {

class RegisterSimCm4f : public handlers::SimSession {
 protected:
  RegisterSimCm4f() : SimSession("demo_cm4f_O0_dw5") {}
  void SetUp() override {
    SimSession::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    handlers::Console("Project.SetDevice (\"VexoSim-CM4F\")");
  }
  // The first register window once it lists `name`.
  static CRegisterWindow* Window(const char* name) {
    CRegisterWindow* w = CRegisterWindow::GetRegisterWindow(0);
    if (!w) return nullptr;
    handlers::WaitFor([&] { return w->Model()->FindRegister(QString::fromLatin1(name), Qt::CaseInsensitive); }, 10000);
    return w->Model()->FindRegister(QString::fromLatin1(name), Qt::CaseInsensitive) ? w : nullptr;
  }
  static U32 Word(U64 addr) {
    U8 bytes[4] = {}, states[4] = {};
    EXPECT_EQ(GetDevice()->ReadMem(addr, 4, 0, 4, 0, nullptr, bytes, states), 4);
    return U32(bytes[0]) | U32(bytes[1]) << 8 | U32(bytes[2]) << 16 | U32(bytes[3]) << 24;
  }
};

// D0 is S0 (low word) and S1 (high word): a write reaches both, a read joins them.
TEST_F(RegisterSimCm4f, DoubleRegistersAreTwoSingleRegisters) {
  StartAndReset();
  ASSERT_FALSE(HasFatalFailure());
  CRegisterWindow* w = Window("D0");
  ASSERT_NE(w, nullptr) << CProject::Instance()->GetSvdFiles().join('|').toStdString();
  CRegistersDataModel* m = w->Model();
  CRegister* d0 = m->FindRegister(QStringLiteral("D0"), Qt::CaseInsensitive);
  ASSERT_EQ(m->WriteRegister(d0, 0x400921FB54442D18ull), 1);
  handlers::DrainWrites();
  U64 s0 = 0, s1 = 0;
  ASSERT_EQ(GetDevice()->ReadReg(23, &s0), 0);
  ASSERT_EQ(GetDevice()->ReadReg(24, &s1), 0);
  EXPECT_EQ(s0, 0x54442D18u);
  EXPECT_EQ(s1, 0x400921FBu);
  ASSERT_EQ(handlers::Console("Target.SetReg (\"S1\", 0x3FF00000)").result, 0);
  ASSERT_EQ(handlers::Console("Target.SetReg (\"S0\", 0)").result, 0);
  handlers::DrainWrites();
  U64 d = 0;
  EXPECT_EQ(m->ReadRegister(d0, &d), 1);
  EXPECT_EQ(d, 0x3FF0000000000000ull);
}

// Field edits write what each register's modified-write rule asks for: the
// register lives in free RAM below the stack, so the target keeps the words.
TEST_F(RegisterSimCm4f, FieldEditsFollowTheModifiedWriteRules) {
  StartAndReset();
  ASSERT_FALSE(HasFatalFailure());
  U64 sp = 0;
  ASSERT_EQ(GetDevice()->ReadReg(13, &sp), 0);
  const U64 base = (sp - 0x200) & ~0xFull;
  const QString path = QDir(handlers::TempDir()).filePath(QStringLiteral("ram_fields.svd"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QStringLiteral(R"(<?xml version="1.0"?>
<device><name>RAMDEV</name><size>32</size><access>read-write</access><peripherals>
 <peripheral><name>RAMP</name><baseAddress>0x%1</baseAddress><registers>
  <register><name>W1C</name><addressOffset>0</addressOffset><modifiedWriteValues>oneToClear</modifiedWriteValues>
   <fields><field><name>B3</name><bitOffset>3</bitOffset><bitWidth>1</bitWidth></field></fields></register>
  <register><name>MOD</name><addressOffset>4</addressOffset>
   <fields><field><name>B3</name><bitOffset>3</bitOffset><bitWidth>1</bitWidth></field></fields></register>
  <register><name>Z2S</name><addressOffset>8</addressOffset><modifiedWriteValues>zeroToSet</modifiedWriteValues>
   <fields><field><name>F</name><bitRange>[6:4]</bitRange></field></fields></register>
  <register><name>LIM</name><addressOffset>12</addressOffset>
   <writeConstraint><range><minimum>2</minimum><maximum>9</maximum></range></writeConstraint></register>
 </registers></peripheral></peripherals></device>)")
              .arg(base, 0, 16)
              .toUtf8());
  f.close();
  ASSERT_EQ(handlers::Console(QStringLiteral("Project.AddSvdFile (\"%1\")").arg(path)).result, 0);
  CRegisterWindow* w = Window("Peripherals.RAMP.W1C");
  ASSERT_NE(w, nullptr);
  CRegistersDataModel* m = w->Model();
  auto reg = [m](const char* n) { return m->FindRegister(QString::fromLatin1(n), Qt::CaseInsensitive); };
  auto row = [m](const char* n, int column) {
    return m->FindModelIndex(QModelIndex(), m->FindNodeByName(QString::fromLatin1(n), Qt::CaseInsensitive), 0)
        .siblingAtColumn(column);
  };
  // Every word starts at 0xF0; a field edit merges over what the target
  // holds, though the writes before have made the cached words unknown.
  for (const char* n : {"Peripherals.RAMP.W1C", "Peripherals.RAMP.MOD", "Peripherals.RAMP.Z2S", "Peripherals.RAMP.LIM"}) {
    ASSERT_EQ(m->WriteRegister(reg(n), 0xF0), 1) << n;
  }
  handlers::DrainWrites();
  for (const char* n : {"Peripherals.RAMP.W1C", "Peripherals.RAMP.MOD", "Peripherals.RAMP.Z2S"}) {
    U64 v = 0;
    ASSERT_EQ(m->ReadRegister(reg(n), &v), 1) << n;
    ASSERT_EQ(v, 0xF0u) << n;
  }
  struct Case {
    const char* field;
    const char* text;
    U64 addr;
    U32 word;
  };
  const Case cases[] = {
      {"Peripherals.RAMP.W1C.B3", "1", base, 0x8},         // only the 1 to clear
      {"Peripherals.RAMP.MOD.B3", "1", base + 4, 0xF8},    // the rest as read
      {"Peripherals.RAMP.Z2S.F", "101", base + 8, 0xFFFFFFDF},  // ones outside the field
  };
  for (const Case& c : cases) {
    EXPECT_EQ(m->data(row(c.field, 3)).toString().isEmpty(), false) << c.field;
    EXPECT_TRUE(m->setData(row(c.field, 2), QString::fromLatin1(c.text), Qt::EditRole)) << c.field;
    handlers::DrainWrites();
    EXPECT_EQ(Word(c.addr), c.word) << c.field;
  }
  EXPECT_EQ(m->data(row("Peripherals.RAMP.Z2S.F", 3)).toString(), QStringLiteral("[6:4]"));
  // A value outside the write constraint warns and leaves the word alone.
  TEST_LogCapture log;
  m->setData(row("Peripherals.RAMP.LIM", 2), QStringLiteral("0xC"), Qt::EditRole);
  handlers::DrainWrites();
  EXPECT_EQ(log.Count("does not fulfill write constraint"), 1) << log.Text();
  EXPECT_EQ(Word(base + 12), 0xF0u);
}

}  // namespace
