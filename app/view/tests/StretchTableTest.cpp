/*
 * Checks BuildStretchLUT, which fills a table that maps each 16-bit raw value to an 8-bit level
 * from a white and a black value. Parameterised cases compare single entries with levels worked
 * out by hand. Further checks require every level up to black to be zero, each step to rise by no
 * more than one and never drop, and a pair whose white is not above black to leave the table as it
 * was.
 */
#include "app/view/StretchTable.h"

#include <gtest/gtest.h>

namespace celvix {
namespace {

struct LevelCase {
    uint16_t white;
    uint16_t black;
    uint16_t value;
    uint8_t level;
};

class StretchTableLevels : public ::testing::TestWithParam<LevelCase> {};

TEST_P(StretchTableLevels, MapsValueToHandComputedLevel) {
    const LevelCase c = GetParam();
    // Each case starts from a zeroed table, so no earlier case can leak into it.
    StretchTable table{};
    BuildStretchLUT(table, c.white, c.black);
    EXPECT_EQ(table[c.value], c.level) << "white " << c.white << " black " << c.black << " value " << c.value;
}

INSTANTIATE_TEST_SUITE_P(
    HandComputed, StretchTableLevels,
    ::testing::Values(
        // White 1000, black 200: step 800 / 256 = 3; full white from 200 + 255 * 3 = 965.
        LevelCase{1000, 200, 0, 0}, LevelCase{1000, 200, 200, 0}, LevelCase{1000, 200, 202, 0},
        LevelCase{1000, 200, 203, 1}, LevelCase{1000, 200, 205, 1}, LevelCase{1000, 200, 206, 2},
        LevelCase{1000, 200, 964, 254}, LevelCase{1000, 200, 965, 255}, LevelCase{1000, 200, 1000, 255},
        LevelCase{1000, 200, 65535, 255},
        // White 300, black 100: step 1, so white itself shows 200 and full white comes at 355.
        LevelCase{300, 100, 101, 1}, LevelCase{300, 100, 300, 200}, LevelCase{300, 100, 354, 254},
        LevelCase{300, 100, 355, 255},
        // The full range: step 255, full white from 65025.
        LevelCase{65535, 0, 0, 0}, LevelCase{65535, 0, 254, 0}, LevelCase{65535, 0, 255, 1},
        LevelCase{65535, 0, 65024, 254}, LevelCase{65535, 0, 65025, 255}, LevelCase{65535, 0, 65535, 255},
        // A span under 256 values still climbs one level per value.
        LevelCase{100, 0, 99, 99}, LevelCase{100, 0, 255, 255}, LevelCase{100, 0, 256, 255},
        // The narrowest pair the bars allow.
        LevelCase{65535, 65534, 65534, 0}, LevelCase{65535, 65534, 65535, 1}, LevelCase{1, 0, 0, 0},
        LevelCase{1, 0, 1, 1}));

TEST(StretchTable, RampIsBlackUpToBlackThenClimbsWithoutDropping) {
    for (auto [white, black] :
         {std::pair<uint16_t, uint16_t>{1000, 200}, {40000, 1234}, {65535, 0}, {512, 511}}) {
        StretchTable table{};
        BuildStretchLUT(table, white, black);
        // Using a 32-bit counter means the loop would still end if black were 65535.
        for (uint32_t v = 0; v <= black; ++v) {
            ASSERT_EQ(table[v], 0) << v;
        }
        for (uint32_t v = 1; v < kStretchTableSize; ++v) {
            ASSERT_GE(table[v], table[v - 1]) << v;
            // The 8-bit levels promote to int, so a drop would show as a negative difference
            // rather than wrapping.
            ASSERT_LE(table[v] - table[v - 1], 1) << v;
        }
    }
}

TEST(StretchTable, InvertedPairLeavesTableUnchanged) {
    StretchTable table{};
    BuildStretchLUT(table, 1000, 200);
    const StretchTable before = table;
    // Equal white and black, and white below black, both keep the earlier table.
    BuildStretchLUT(table, 500, 500);
    EXPECT_EQ(table, before);
    BuildStretchLUT(table, 100, 900);
    EXPECT_EQ(table, before);

    StretchTable fresh{};
    // A zeroed table given an equal pair stays all zero.
    BuildStretchLUT(fresh, 0, 0);
    EXPECT_EQ(fresh, StretchTable{});
}

}  // namespace
}  // namespace celvix
