// The CPU register description files the plug-ins name: installed under
// Config/CPU, in the "cpu" dialect (groups, register indexes, CSR numbers,
// alias and group names), every core register index one the plug-in maps to
// the probe, every system register one the plug-in serves, and every
// register the fault and trap reports name present.
#include <gtest/gtest.h>

#include "plugin_harness.h"
#include "sim_regs.h"

#include <rapidxml/rapidxml.hpp>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

using namespace harness;

namespace {

typedef rapidxml::xml_node<char> Node;

// Child elements are found as the register reader finds them: by name
// without regard to ASCII letter case, the first in document order.
const Node* Child(const Node* n, const char* name) {
  for (const Node* c = n ? n->first_node() : nullptr; c; c = c->next_sibling())
    if (c->type() == rapidxml::node_element && strcasecmp(c->name(), name) == 0) return c;
  return nullptr;
}

std::vector<const Node*> Children(const Node* n, const char* name) {
  std::vector<const Node*> out;
  for (const Node* c = n ? n->first_node() : nullptr; c; c = c->next_sibling())
    if (c->type() == rapidxml::node_element && strcasecmp(c->name(), name) == 0) out.push_back(c);
  return out;
}

std::string Text(const Node* n, const char* name) {
  const Node* c = Child(n, name);
  return c ? std::string(c->value()) : std::string();
}

struct Reg {
  std::string Qualified;   // CPU.<group>[.<groupName>].<name>
  std::string Alias;
  std::vector<long> Indexes;
  std::string Id;          // "id", else "csrno"
  bool MemoryMapped = false;
};

struct CpuFile {
  bool Ok = false;
  std::vector<Reg> Regs;
};

void ReadRegisters(const Node* registers, const std::string& prefix, bool mapped, CpuFile* f) {
  for (const Node* r : Children(registers, "register")) {
    Reg g;
    std::string sub = Text(r, "groupName");
    g.Qualified = prefix + "." + (sub.empty() ? "" : sub + ".") + Text(r, "name");
    g.Alias = Text(r, "aliasName");
    g.MemoryMapped = mapped;
    // As the reader fills the eight slots: "index" the first, "index1" to
    // "index7" the first to the seventh, each element read counting once.
    long slots[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    size_t count = 0;
    if (Child(r, "index")) {
      slots[0] = strtol(Text(r, "index").c_str(), nullptr, 0);
      count++;
    }
    for (int k = 1; k <= 7; k++) {
      std::string name = "index" + std::to_string(k);
      if (!Child(r, name.c_str())) continue;
      slots[k - 1] = strtol(Text(r, name.c_str()).c_str(), nullptr, 0);
      count++;
    }
    g.Indexes.assign(slots, slots + count);
    g.Id = Child(r, "id") ? Text(r, "id") : Text(r, "csrno");
    f->Regs.push_back(g);
  }
}

CpuFile Read(const std::string& path, std::vector<char>* keep) {
  CpuFile f;
  std::ifstream in(path, std::ios::binary);
  if (!in) return f;
  std::stringstream ss;
  ss << in.rdbuf();
  std::string s = ss.str();
  keep->assign(s.begin(), s.end());
  keep->push_back(0);
  rapidxml::xml_document<char> doc;
  try {
    doc.parse<0>(keep->data());
  } catch (const rapidxml::parse_error&) {
    return f;
  }
  const Node* cpu = doc.first_node();
  if (!cpu || strcasecmp(cpu->name(), "cpu") != 0) return f;
  for (const Node* g : Children(Child(cpu, "groups"), "group")) {
    if (g->first_attribute("name")) continue;   // the reader passes these over
    std::string name = Text(g, "name");
    std::string prefix = "CPU." + name;
    ReadRegisters(Child(g, "registers"), prefix, false, &f);
    if (strcasecmp(name.c_str(), "Peripherals") == 0)
      for (const Node* p : Children(Child(g, "peripherals"), "peripheral"))
        ReadRegisters(Child(p, "registers"), prefix + "." + Text(p, "name"), true, &f);
  }
  f.Ok = true;
  return f;
}

TEST(CpuFiles, NamedByThePluginsAndConsistentWithTheirNumbering) {
  const char* const armReport =
      "CPU.Core.xPSR,CPU.Core.PC,CPU.Core.LR,CPU.Core.SP,CPU.Peripherals.SCB.CFSR,"
      "CPU.Peripherals.SCB.HFSR,CPU.Peripherals.SCB.MMFAR,CPU.Peripherals.SCB.BFAR";
  const char* const rvReport = "CPU.Core.pc,CPU.CSR.mcause,CPU.CSR.mepc,CPU.CSR.mtval,CPU.CSR.mtvec";
  struct Case {
    const char* plugin;
    uint32_t core;
    const char* file;
    size_t coreRegs, sysRegs, mappedRegs, multiRegs;
    const char* report;
    const char* aliases;   // name=alias pairs that must be there
  } cases[] = {
    {"CorePluginARM", CORE_ID_CORTEX_M0, "Cortex-M0.svd", 21, 0, 1, 0, "CPU.Core.xPSR,CPU.Core.PC,CPU.Core.LR,CPU.Core.SP",
     "CPU.Core.SP=R13"},
    {"CorePluginARM", CORE_ID_CORTEX_M3, "Cortex-M3.svd", 23, 0, 6, 0, armReport, "CPU.Core.SP=R13,CPU.Core.LR=R14,CPU.Core.PC=R15"},
    {"CorePluginARM", CORE_ID_CORTEX_M4F, "Cortex-M4F.svd", 72, 0, 6, 16, armReport,
     "CPU.Core.SP=R13,CPU.Core.PC=R15"},
    {"CorePluginRISCV", CORE_ID_RV32, "RV32.svd", 33, 12, 0, 0, rvReport, "CPU.Core.sp=x2,CPU.Core.ra=x1,CPU.Core.zero=x0"},
    {"CorePluginRISCV", CORE_ID_RV64, "RV64.svd", 33, 12, 0, 0, rvReport, "CPU.Core.sp=x2,CPU.Core.s0=x8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Host host;
    for (uint8_t& v : host.RegValid) v = 1;
    Current() = &host;
    Plugin p;
    ASSERT_TRUE(p.Load(PluginPath(c.plugin), c.core)) << p.Error;
    char name[2048];
    ASSERT_EQ(0, p.Api.GetDefaultSvdFileName(c.core, name, sizeof name));
    EXPECT_STREQ(c.file, name);
    std::vector<char> keep;
    CpuFile f = Read(std::string(ZELTA_BIN_DIR) + "/Config/CPU/" + name, &keep);
    ASSERT_TRUE(f.Ok) << "not installed, not well-formed or not a cpu file";
    std::set<long> seen;
    std::map<std::string, std::string> alias;
    size_t coreRegs = 0, sysRegs = 0, mapped = 0, multi = 0;
    for (const Reg& r : f.Regs) {
      SCOPED_TRACE(r.Qualified);
      alias[r.Qualified] = r.Alias;
      if (r.MemoryMapped) {
        mapped++;
        continue;
      }
      if (!r.Id.empty()) {
        // A system register: the plug-in knows it by that text and reads it
        // through the probe.
        sysRegs++;
        EXPECT_EQ(0, p.Api.WriteSysReg(r.Id.c_str(), 0, nullptr));
        CP_U64 v = 0;
        EXPECT_EQ(0, p.Api.ReadSysReg(r.Id.c_str(), 8, &v));
        continue;
      }
      coreRegs++;
      ASSERT_GE(r.Indexes.size(), 1u);
      for (long i : r.Indexes) EXPECT_EQ(i, p.Api.GetProbeRegIndex((uint32_t)i));   // registers the core has
      // A register of one part is the only one of its index; registers of
      // several parts (D0 = S0:S1) are views of those.
      if (r.Indexes.size() == 1) {
        EXPECT_TRUE(seen.insert(r.Indexes[0]).second) << "index " << r.Indexes[0] << " twice";
      } else {
        multi++;
        for (long i : r.Indexes) EXPECT_TRUE(seen.count(i)) << "view of an undescribed index " << i;
      }
    }
    EXPECT_EQ(c.coreRegs, coreRegs);
    EXPECT_EQ(c.sysRegs, sysRegs);
    EXPECT_EQ(c.mappedRegs, mapped);
    EXPECT_EQ(c.multiRegs, multi);
    std::stringstream rs(c.report);
    std::string item;
    while (std::getline(rs, item, ',')) EXPECT_TRUE(alias.count(item)) << item;
    std::stringstream as(c.aliases);
    while (std::getline(as, item, ',')) {
      size_t eq = item.find('=');
      EXPECT_EQ(item.substr(eq + 1), alias[item.substr(0, eq)]) << item;
    }
  }
}

// CSRs by number, as the register description names them, and by name;
// read-only ones are there for reading and refused for writing.
TEST(CpuFiles, RiscvSystemRegistersByNumberAndName) {
  Host host;
  Current() = &host;
  Plugin p;
  ASSERT_TRUE(p.Load(PluginPath("CorePluginRISCV"), CORE_ID_RV32)) << p.Error;
  host.Regs[SIM_RV_MEPC] = 0x180000020ull;
  host.Regs[SIM_RV_MHARTID] = 3;
  host.RegValid[SIM_RV_MEPC] = host.RegValid[SIM_RV_MHARTID] = 1;
  struct Case { const char* id; int rc; uint64_t value; } cases[] = {
    {"0x341", 0, 0x80000020}, {"833", 0, 0x80000020}, {"mepc", 0, 0x80000020}, {"MEPC", 0, 0x80000020},
    {"0xF14", 0, 3}, {"0x999", -1, 0}, {"0x341z", -1, 0}, {"", -1, 0}, {"fcsr", -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    CP_U64 v = 0;
    EXPECT_EQ(c.rc, p.Api.ReadSysReg(c.id, 8, &v));
    if (c.rc == 0) {
      EXPECT_EQ(c.value, v);
    }
  }
  CP_U64 w = 0x80000100;
  EXPECT_EQ(0, p.Api.WriteSysReg("0x341", 8, &w));
  EXPECT_EQ(0x80000100u, host.Regs[SIM_RV_MEPC]);
  EXPECT_EQ(0, p.Api.WriteSysReg("mhartid", 0, nullptr));   // there, so readable
  EXPECT_NE(0, p.Api.WriteSysReg("mhartid", 8, &w));         // but not writable
  EXPECT_EQ(3u, host.Regs[SIM_RV_MHARTID]);
}

}  // namespace
