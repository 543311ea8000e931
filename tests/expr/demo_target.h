// demo_target.h: the demo firmware opened as the program, over a halted
// scripted target whose memory holds the program's allocated sections
// (.bss as zeros), with the core-support fakes of a 32-bit ARM core.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/log_capture.h"
#include "common/services_guard.h"
#include "expr/fake_core.h"
#include "expr/symbol.h"
#include "fake_device.h"
#include "foundation/text/valuetext.h"
#include "proginfo/proginfo.h"

// SetUp opens the ELF and copies its sections into the fake device, so a symbol found by Global
// can be filled by Read and turned into a number by I. The two guard members install the core and
// value services before SetUp runs, and are destroyed only after TearDown has closed the file. A
// test that erases or changes bytes in dev can call FillFromProgram again to put the program's
// contents back.
inline std::string DemoFirmware(const char* name) { return std::string(ZELTA_FIRMWARE_DIR) + "/" + name + ".elf"; }

inline void FillFromProgram(FakeDevice& dev) {
  ELF_FILE* f = ELFAPI_GetProgramFile();
  if (!f) return;
  for (U32 i = 0; i < ELFAPI_GetSectionCount(f); i++) {
    // Flag bit 2 is SHF_ALLOC in the ELF format: debug and symbol sections lack it and take no
    // target memory.
    if (!(ELFAPI_GetSectionFlags(f, i) & 2)) continue;  // not allocated
    const U64 addr = ELFAPI_GetSectionAddr(f, i), size = ELFAPI_GetSectionSize(f, i);
    // Type 8 is SHT_NOBITS, which has no bytes in the file; the null pointer selects zeros below.
    const U8* data = ELFAPI_GetSectionType(f, i) == 8 ? nullptr : ELFAPI_GetSectionData(f, i);
    if (size > 0x100000) continue;
    for (U64 k = 0; k < size; k++) dev.mem[addr + k] = data ? data[k] : 0;
  }
}

class DemoTarget : public ::testing::Test {
 protected:
  void SetUp() override {
    TEST_EnsureCoreApp("expr_tests");
    m_path = DemoFirmware("demo_cm3_O0_dw5");
    ASSERT_EQ(ELF_Open(QString::fromStdString(m_path)), 0);
    ASSERT_NE(ELFAPI_GetProgramFile(), nullptr);
    FillFromProgram(dev);
  }
  void TearDown() override { ELF_Close(); }

  CSymbol Global(const char* name) {
    const ELF_SYM_HANDLES h = ELF_FindSymbolsByName(QString::fromLatin1(name), true, false, false, false, false);
    EXPECT_FALSE(h.isEmpty()) << name;
    // EXPECT_FALSE does not stop the test, so an unknown name goes on with handle 0.
    return CSymbol(h.isEmpty() ? 0 : h.first(), (U64)-1, -1, nullptr);
  }
  static I64 I(const CSymbol& s) {
    bool ok = false;
    const I64 v = s.GetValueI64(ok);
    EXPECT_TRUE(ok) << s.name.toStdString();
    return v;
  }
  static CSymbol& Read(CSymbol& s) {
    s.SetValue(s.ReadValue());
    return s;
  }

  TEST_ServicesGuard<EXPR_SERVICES> core{EXPR_SetServices, FAKE_CoreServices(FAKE_ARM32)};
  TEST_ServicesGuard<STR_VALUE_SERVICES> values{STR_SetValueServices, STR_VALUE_SERVICES{FAKE_BaseTypeInfo}};
  FakeDevice dev;
  std::string m_path;
};
