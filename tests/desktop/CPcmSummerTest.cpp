#include "desktop/CPcmSummer.h"

#include <gtest/gtest.h>

namespace ovento {
namespace {

using Samples = std::vector<std::int16_t>;

TEST(PcmSummer, OneStreamPassesThrough)
{
    CPcmSummer summer;
    summer.Add(1, Samples{1, -2, 3});
    EXPECT_EQ(summer.Take(), (Samples{1, -2, 3}));
    EXPECT_TRUE(summer.Take().empty());
}

TEST(PcmSummer, StreamsAreSummedOnceEachHasDelivered)
{
    CPcmSummer summer;
    summer.Add(1, Samples{10, 20, 30, 40});
    summer.Add(2, Samples{1, 2});
    EXPECT_EQ(summer.Take(), (Samples{11, 22}));
    summer.Add(2, Samples{3, 4, 5});
    EXPECT_EQ(summer.Take(), (Samples{33, 44}));
    summer.Add(1, Samples{50});
    EXPECT_EQ(summer.Take(), (Samples{55}));
}

TEST(PcmSummer, SumsAreClippedTo16Bits)
{
    CPcmSummer summer;
    summer.Add(1, Samples{30000, -30000});
    summer.Add(2, Samples{30000, -30000});
    EXPECT_EQ(summer.Take(), (Samples{32767, -32768}));
}

TEST(PcmSummer, AStreamThatFallsSilentOrGoesAwayHoldsNothingBack)
{
    CPcmSummer summer(4);
    summer.Add(1, Samples{1, 1});
    summer.Add(2, Samples{1, 1, 1, 1, 1, 1});
    EXPECT_EQ(summer.Take(), (Samples{2, 2}));
    // Stream 1 stays silent: only what lies more than the lag behind stream 2 is handed out.
    summer.Add(2, Samples{1, 1});
    EXPECT_EQ(summer.Take(), (Samples{1, 1}));
    summer.Remove(2);
    summer.Add(1, Samples{5, 5, 5, 5});
    EXPECT_EQ(summer.Take(), (Samples{6, 6, 6, 6}));
}

} // namespace
} // namespace ovento
