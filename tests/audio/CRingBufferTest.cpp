/*
 * Tests CRingBuffer as a byte queue. Put and Get move all the bytes asked for or none: a request
 * that does not fit, or asks for more than is held, returns false and leaves the count as it was.
 * Bytes keep their order when they wrap past the end of the storage, TakeNewest removes the bytes
 * put last, and Reset empties the ring. Every input comes from Bytes, so a byte out of place shows
 * as a wrong value.
 */
#include "audio/CRingBuffer.h"

#include <gtest/gtest.h>
#include <numeric>
#include <vector>

namespace ovento {
namespace {

// Returns count bytes counting up from first, wrapping modulo 256 because the element type is
// uint8_t; for example Bytes(3, 254) gives 254, 255, 0.
std::vector<std::uint8_t> Bytes(int count, std::uint8_t first)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

TEST(CRingBufferTest, BytesComeOutInOrderAcrossTheEndOfTheStorage)
{
    CRingBuffer ring;
    std::vector<std::uint8_t> out(7000);
    // Filling and draining 7000 bytes first moves both positions away from zero, so the second
    // 7000 must cross the end of the 10240-byte default storage.
    ASSERT_TRUE(ring.Put(Bytes(7000, 0).data(), 7000));
    ASSERT_TRUE(ring.Get(out.data(), 7000));
    // Now read and write positions sit at 7000: the next 7000 bytes wrap around.
    const std::vector<std::uint8_t> wrapped = Bytes(7000, 42);
    ASSERT_TRUE(ring.Put(wrapped.data(), 7000));
    EXPECT_EQ(ring.Count(), 7000);
    ASSERT_TRUE(ring.Get(out.data(), 7000));
    EXPECT_EQ(out, wrapped);
    EXPECT_TRUE(ring.IsEmpty());
}

TEST(CRingBufferTest, WhatDoesNotFitChangesNothing)
{
    CRingBuffer ring;
    ASSERT_TRUE(ring.Put(Bytes(10000, 0).data(), 10000));
    // With 10000 held, 320 more would pass the capacity, so the whole put is refused. 240 then
    // fills it exactly, which fixes kDefaultCapacity at 10240, and one extra byte is refused.
    EXPECT_FALSE(ring.Put(Bytes(320, 0).data(), 320));
    ASSERT_TRUE(ring.Put(Bytes(240, 0).data(), 240));
    EXPECT_FALSE(ring.Put(Bytes(1, 0).data(), 1));
    EXPECT_EQ(ring.Count(), CRingBuffer::kDefaultCapacity);

    std::vector<std::uint8_t> out(CRingBuffer::kDefaultCapacity + 1);
    // A get of one byte more than is held fails and keeps the count; a zero-length get succeeds
    // even on a full ring.
    EXPECT_FALSE(ring.Get(out.data(), CRingBuffer::kDefaultCapacity + 1));
    EXPECT_EQ(ring.Count(), CRingBuffer::kDefaultCapacity);
    EXPECT_TRUE(ring.Get(out.data(), 0));
    ASSERT_TRUE(ring.Get(out.data(), 10000));
    // The first 10000 bytes out are the first batch, untouched by the refused puts.
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 10000), Bytes(10000, 0));
}

TEST(CRingBufferTest, AnEmptyRingGivesNothing)
{
    CRingBuffer ring;
    std::uint8_t out[1];
    EXPECT_FALSE(ring.Get(out, 1));
    EXPECT_TRUE(ring.IsEmpty());
}

// What a side that skipped audio needs: silence goes in before the blocks that came late.
TEST(CRingBufferTest, TheNewestBytesComeBackOutInOrderAcrossTheEndOfTheStorage)
{
    CRingBuffer ring(1000);
    std::vector<std::uint8_t> out(900);
    ASSERT_TRUE(ring.Put(Bytes(900, 0).data(), 900));
    ASSERT_TRUE(ring.Get(out.data(), 800));
    // 100 bytes held from offset 800; 300 more wrap around the end of the storage.
    ASSERT_TRUE(ring.Put(Bytes(300, 100).data(), 300));
    std::vector<std::uint8_t> newest(250);
    // 400 bytes are held (100 old plus 300 new), so taking 401 fails. Taking 250 removes the last
    // 250 of the new batch, whose values start at 100 + 50 = 150, and leaves 150 bytes.
    EXPECT_FALSE(ring.TakeNewest(newest.data(), 401));
    ASSERT_TRUE(ring.TakeNewest(newest.data(), 250));
    EXPECT_EQ(newest, Bytes(250, 150));
    ASSERT_TRUE(ring.Put(Bytes(5, 7).data(), 5));
    ASSERT_TRUE(ring.Put(newest.data(), 250));
    std::vector<std::uint8_t> all(405);
    ASSERT_TRUE(ring.Get(all.data(), 405));
    // The old bytes began at offset 800, and 800 mod 256 = 32. Next come the 50 new bytes not
    // taken, the 5 bytes put in between, and the 250 taken bytes put back last.
    std::vector<std::uint8_t> expected = Bytes(100, 32);
    for (const auto& part : {Bytes(50, 100), Bytes(5, 7), Bytes(250, 150)})
        expected.insert(expected.end(), part.begin(), part.end());
    EXPECT_EQ(all, expected);
    EXPECT_TRUE(ring.IsEmpty());
}

TEST(CRingBufferTest, ResetDropsWhatTheRingHeld)
{
    CRingBuffer ring;
    ASSERT_TRUE(ring.Put(Bytes(3000, 1).data(), 3000));
    // Reset after 3000 bytes leaves nothing to get, and the ring still takes and returns fresh
    // bytes afterwards.
    ring.Reset();
    EXPECT_TRUE(ring.IsEmpty());
    EXPECT_EQ(ring.Count(), 0);
    std::vector<std::uint8_t> out(320);
    EXPECT_FALSE(ring.Get(out.data(), 320));
    ASSERT_TRUE(ring.Put(Bytes(320, 9).data(), 320));
    ASSERT_TRUE(ring.Get(out.data(), 320));
    EXPECT_EQ(out, Bytes(320, 9));
}

} // namespace
} // namespace ovento
