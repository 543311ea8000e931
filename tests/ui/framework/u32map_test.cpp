// u32map_test.cpp: CU32Map against std::unordered_map over random keys,
// key 0 among them, values replaced, growth, and reset keeping the room.
#include <gtest/gtest.h>
#include <random>
#include <unordered_map>
#include "ui/framework/u32map.h"

TEST(U32Map, AgreesWithAStandardMap) {
  CU32Map<U32> map;
  std::unordered_map<U32, U32> oracle;
  std::mt19937 rng(7);
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 50000; ++i) {
      // Small keys repeat (replacements), key 0 included.
      const U32 key = (i % 3 == 0) ? U32(rng() % 64) : U32(rng());
      const U32 value = U32(rng());
      map.insert(key, value);
      oracle[key] = value;
    }
    ASSERT_EQ(map.size(), oracle.size());
    for (const auto& kv : oracle) {
      U32 v = 0;
      ASSERT_TRUE(map.Find(kv.first, v)) << kv.first;
      EXPECT_EQ(v, kv.second);
      EXPECT_EQ(map.value(kv.first, 1), kv.second);
    }
    for (int i = 0; i < 1000; ++i) {
      const U32 key = U32(rng());
      U32 v = 12345;
      EXPECT_EQ(map.Find(key, v), oracle.count(key) == 1);
      if (!oracle.count(key)) {
        EXPECT_EQ(v, 12345u);
      }
    }
    // Emptied for the next round, the same way the filter pass does.
    map.reset();
    oracle.clear();
    EXPECT_TRUE(map.isEmpty());
    U32 v = 0;
    EXPECT_FALSE(map.Find(0, v));
    EXPECT_EQ(map.value(0, 9), 9u);
  }
  map.insert(0, 5);
  map.clear();
  EXPECT_EQ(map.size(), 0u);
  map.reserve(1000);
  map.insert(3, 4);
  EXPECT_EQ(map.value(3, 0), 4u);
}
