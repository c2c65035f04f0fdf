#pragma once

#include <cstdint>
#include <vector>

namespace ovento {

// A fixed ring of bytes for one side's blocks waiting for a partner, allocated once.
// Not locked on its own: the mixer runs every step that touches its rings under one lock.
class CRingBuffer
{
public:
    // 320 ms of one side.
    static constexpr int kDefaultCapacity = 10240;

    explicit CRingBuffer(int capacity = kDefaultCapacity);

    // Appends length bytes; false, changing nothing, when they do not all fit.
    bool Put(const std::uint8_t* source, int length);
    // Takes the oldest length bytes out; false, changing nothing, when fewer are held.
    bool Get(std::uint8_t* destination, int length);
    // Takes the newest length bytes back out, in their order; false, changing nothing, when
    // fewer are held.
    bool TakeNewest(std::uint8_t* destination, int length);
    // Empties the ring and clears its storage.
    void Reset();

    bool IsEmpty() const { return m_bEmpty; }
    int Count() const { return m_nCount; }
    int Capacity() const { return int(m_data.size()); }

private:
    void CopyOut(std::uint8_t* destination, int from, int length) const;

    bool m_bEmpty = true;
    std::vector<std::uint8_t> m_data;
    int m_nCount = 0;
    int m_nReadPos = 0;
    int m_nWritePos = 0;
};

} // namespace ovento
