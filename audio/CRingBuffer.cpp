/*
 * Keeps bytes in one fixed vector used as a circular queue. Put writes at the write position and
 * Get reads from the read position; a copy that crosses the end of the vector is split into two
 * memcpy calls. The count and the empty flag track how much is held. TakeNewest undoes the latest
 * writes by stepping the write position back, and Reset rewinds both positions to the start.
 */
#include "CRingBuffer.h"

#include <algorithm>
#include <cstring>

namespace ovento {

// A capacity below 1 becomes 1, so the modulo in Put, Get and TakeNewest never divides by zero.
CRingBuffer::CRingBuffer(int capacity) : m_data(std::size_t(std::max(capacity, 1))) {}

bool CRingBuffer::Put(const std::uint8_t* source, int length)
{
    if (length < 0 || m_nCount + length > Capacity())
        return false;
    // With capacity 8, write position 6 and length 5, first is 2: two bytes go to slots 6 and 7,
    // the other three to slots 0 to 2, and the write position becomes 11 % 8 = 3.
    const int first = std::min(length, Capacity() - m_nWritePos);
    std::memcpy(m_data.data() + m_nWritePos, source, std::size_t(first));
    std::memcpy(m_data.data(), source + first, std::size_t(length - first));
    m_nWritePos = (m_nWritePos + length) % Capacity();
    m_nCount += length;
    if (length > 0)
        m_bEmpty = false;
    return true;
}

bool CRingBuffer::Get(std::uint8_t* destination, int length)
{
    if (length == 0)
        return true;
    if (length < 0 || m_bEmpty || m_nCount < length)
        return false;
    CopyOut(destination, m_nReadPos, length);
    m_nReadPos = (m_nReadPos + length) % Capacity();
    m_nCount -= length;
    m_bEmpty = (m_nCount == 0);
    return true;
}

bool CRingBuffer::TakeNewest(std::uint8_t* destination, int length)
{
    if (length < 0 || m_nCount < length)
        return false;
    m_nWritePos = (m_nWritePos - length + Capacity()) % Capacity();
    CopyOut(destination, m_nWritePos, length);
    m_nCount -= length;
    m_bEmpty = (m_nCount == 0);
    return true;
}

void CRingBuffer::CopyOut(std::uint8_t* destination, int from, int length) const
{
    const int first = std::min(length, Capacity() - from);
    std::memcpy(destination, m_data.data() + from, std::size_t(first));
    std::memcpy(destination + first, m_data.data(), std::size_t(length - first));
}

void CRingBuffer::Reset()
{
    m_bEmpty = true;
    m_nCount = 0;
    m_nReadPos = 0;
    m_nWritePos = 0;
    std::fill(m_data.begin(), m_data.end(), std::uint8_t(0));
}

} // namespace ovento
