#include <gtest/gtest.h>
#include "foundation/types.h"
#include "foundation/records.h"

TEST(Types, AddrRangeEndSaturates) {
  struct Case { U64 start, size, end; } cases[] = {
    {0x100, 0x10, 0x110},
    {~U64(0) - 1, 4, ~U64(0)},
    {0, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CAddrRange(c.start, c.size).End(), c.end) << std::hex << c.start << "+" << c.size;
}
