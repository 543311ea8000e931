// Elf.GetExprValue of a variable's address answers it from the program
// alone: before any device is chosen, after Project.SetDevice, and
// connected, whatever the variable's type (volatile, a structure, a
// pointer), on programs of both cores.
#include <gtest/gtest.h>

#include <string>

#include "app/wiring.h"
#include "core/core_plugin_api.h"
#include "handlers_env.h"

namespace address_offline {

struct AddressCase {
  const char* fixture;
  U32 core;
  const char* device;
  // A case with fewer than three variables fills the rest with null, which Check skips; the first
  // case asks for two.
  const char* names[3];
};
void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.fixture; }

const AddressCase kCases[] = {
    {"profile_cm3", CORE_ID_CORTEX_M3, "VexoSim-CM3", {"sink", "leaf", nullptr}},
    {"bitfields_cm3_O0_dw5", CORE_ID_CORTEX_M3, "VexoSim-CM3", {"g_sink", "g_flags", "g_flags_ptr"}},
    {"bitfields_rv32_O0_dw4", CORE_ID_RV32, "VexoSim-RV32", {"g_sink", "g_packed", "g_flags_ptr"}},
};

class AddressOffline : public handlers::SimSession, public ::testing::WithParamInterface<AddressCase> {
 protected:
  // GetParam() can be read this early because gtest sets the parameter before it constructs the
  // fixture.
  AddressOffline() : SimSession(GetParam().fixture) {}
  // Mismatches are non-fatal, so the remaining names and states still run; `when` tells them apart
  // in the output.
  void Check(const char* when) {
    for (const char* name : GetParam().names) {
      if (!name) continue;
      const handlers::RUN run =
          handlers::Console(QStringLiteral("Elf.GetExprValue (\"&%1\")").arg(QLatin1String(name)));
      // Bit 0 is cleared because a Thumb function's symbol carries it set: 0x101 is compared as
      // 0x100.
      EXPECT_EQ((U64)run.result, Nm(name) & ~1ull) << name << " " << when << ": " << run.lines.join('|').toStdString();
    }
  }
};

TEST_P(AddressOffline, AnswersTheAddressInEveryState) {
  // Must precede the first two checks, which expect no core to be chosen.
  APP_DeinitCorePlugin();
  Check("before any core is chosen");
  handlers::Console(QStringLiteral("Project.SetDevice (\"%1\")").arg(QLatin1String(GetParam().device)));
  Check("after Project.SetDevice without a core");
  UseCore(GetParam().core, GetParam().device);
  // A fatal assertion inside a helper returns from that helper alone, so the test has to stop
  // itself.
  if (HasFatalFailure()) return;
  Check("with the session's device");
  handlers::Console(QStringLiteral("Project.SetDevice (\"%1\")").arg(QLatin1String(GetParam().device)));
  Check("after Project.SetDevice");
  // Connecting comes last, since the earlier checks are of the offline answer.
  Start(0);
  if (HasFatalFailure()) return;
  Check("connected");
}

INSTANTIATE_TEST_SUITE_P(Programs, AddressOffline, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<AddressCase>& i) { return std::string(i.param.fixture); });

}  // namespace address_offline
