#include "CAudioMixer.h"

#include "platform/LastError.h"

#include <algorithm>
#include <utility>

namespace ovento {
namespace {

std::int16_t SaturatedSum(std::int16_t a, std::int16_t b)
{
    return std::int16_t(std::clamp(int(a) + int(b), -32768, 32767));
}

} // namespace

CAudioMixer::CAudioMixer(CWriterStage::Notify fileNotify) : m_stage(std::move(fileNotify)) {}

CAudioMixer::~CAudioMixer()
{
    std::lock_guard guard(m_lock);
    CloseLocked();
}

bool CAudioMixer::Open(int mode, const QString& fileName, int sampleRate, int bitRate)
{
    std::lock_guard guard(m_lock);
    if (fileName.isEmpty()) {
        SetLastError(kMp3ErrorNoFileName);
        return false;
    }
    CloseLocked();
    m_stage.Begin(mode, fileName, sampleRate, bitRate);
    StartLocked(mode, m_stage);
    return true;
}

void CAudioMixer::OpenWith(int mode, IWriteToFile& writer)
{
    std::lock_guard guard(m_lock);
    CloseLocked();
    StartLocked(mode, writer);
}

void CAudioMixer::StartLocked(int mode, IWriteToFile& writer)
{
    m_bStereo = mode > 0;
    m_pWriter = &writer;
    m_sideAbsent = {false, false};
    ++m_nRecording;
    m_bRecording = true;
}

std::uint64_t CAudioMixer::CurrentRecording()
{
    std::lock_guard guard(m_lock);
    return m_bRecording ? m_nRecording : 0;
}

void CAudioMixer::CloseRecording(std::uint64_t recording)
{
    std::lock_guard guard(m_lock);
    if (m_bRecording && recording == m_nRecording)
        CloseLocked();
}

void CAudioMixer::Close()
{
    std::lock_guard guard(m_lock);
    if (!m_pWriter)
        m_stage.ReportNoFile();
    CloseLocked();
}

void CAudioMixer::CloseLocked()
{
    if (!m_pWriter)
        return;
    m_bRecording = false;
    for (const Side side : {Side::Mine, Side::Remote})
        if (!RingOf(side).IsEmpty())
            WriteAlone(side);
    m_remoteRing.Reset();
    m_myRing.Reset();
    m_pWriter->Close();
    m_pWriter = nullptr;
}

bool CAudioMixer::OnMySideBlock(const CBuffer& block)
{
    return block.m_nSize == kBlockBytes && OnBlocks(Side::Mine, block);
}

bool CAudioMixer::OnRemoteSideBlock(const CBuffer& block)
{
    return block.m_nSize == kBlockBytes && OnBlocks(Side::Remote, block);
}

bool CAudioMixer::OnMySideBlocks(const CBuffer& blocks)
{
    return OnBlocks(Side::Mine, blocks);
}

bool CAudioMixer::OnRemoteSideBlocks(const CBuffer& blocks)
{
    return OnBlocks(Side::Remote, blocks);
}

bool CAudioMixer::OnBlocks(Side side, const CBuffer& blocks)
{
    if (blocks.m_nSize <= 0 || blocks.m_nSize % kBlockBytes != 0)
        return false;
    std::lock_guard guard(m_lock);
    for (int offset = 0; offset < blocks.m_nSize && m_bRecording; offset += kBlockBytes)
        OnBlock(side, blocks.m_pData + offset);
    WriteMixed();
    return true;
}

int CAudioMixer::RoomFor(Side side)
{
    std::lock_guard guard(m_lock);
    if (!m_bRecording || m_sideAbsent[std::size_t(PartnerOf(side))])
        return kNoLimit;
    return CRingBuffer::kCapacity - RingOf(side).Count() + RingOf(PartnerOf(side)).Count();
}

void CAudioMixer::GiveUpOnPartnerOf(Side side)
{
    std::lock_guard guard(m_lock);
    if (m_bRecording)
        m_sideAbsent[std::size_t(PartnerOf(side))] = true;
}

// A side whose queue is full had no partner for its last 320 ms: the partner counts as absent
// until it sends again, and the queue is written alone.
void CAudioMixer::OnBlock(Side side, const std::uint8_t* block)
{
    const Side partnerSide = PartnerOf(side);
    CRingBuffer& own = RingOf(side);
    m_sideAbsent[std::size_t(side)] = false;
    if (!RingOf(partnerSide).IsEmpty()) {
        WritePairWith(side, block);
        return;
    }
    if (own.Put(block, kBlockBytes))
        return;
    // What this run mixed so far goes ahead of this side's lone blocks.
    WriteMixed();
    m_sideAbsent[std::size_t(partnerSide)] = true;
    WriteAlone(side);
    own.Put(block, kBlockBytes);
}

void CAudioMixer::WritePairWith(Side side, const std::uint8_t* block)
{
    std::array<std::uint8_t, kBlockBytes> partnerBytes;
    RingOf(PartnerOf(side)).Get(partnerBytes.data(), kBlockBytes);
    const CBuffer partner(partnerBytes.data(), kBlockBytes);
    const CBuffer own(const_cast<std::uint8_t*>(block), kBlockBytes);
    if (side == Side::Mine)
        MixPair(own, partner);
    else
        MixPair(partner, own);
}

void CAudioMixer::WriteAlone(Side side)
{
    CRingBuffer& ring = RingOf(side);
    const int bytes = ring.Count();
    ring.Get(m_queued.data(), bytes);
    const CBuffer queued(m_queued.data(), bytes);
    if (!m_bStereo) {
        m_pWriter->Write(queued);
        return;
    }
    CBuffer output(m_output.data(), 2 * bytes);
    const int channel = side == Side::Mine ? 0 : 1;
    for (int i = 0; i < queued.SampleCount(); ++i) {
        output.SetSampleAt(2 * i + channel, queued.SampleAt(i));
        output.SetSampleAt(2 * i + 1 - channel, 0);
    }
    m_pWriter->Write(output);
}

void CAudioMixer::MixPair(const CBuffer& mine, const CBuffer& remote)
{
    const int pairBytes = m_bStereo ? 2 * kBlockBytes : kBlockBytes;
    if (m_nMixedBytes + pairBytes > int(m_output.size()))
        WriteMixed();
    CBuffer output(m_output.data() + m_nMixedBytes, pairBytes);
    m_nMixedBytes += pairBytes;
    const int samples = mine.SampleCount();
    if (m_bStereo) {
        for (int i = 0; i < samples; ++i) {
            output.SetSampleAt(2 * i, mine.SampleAt(i));
            output.SetSampleAt(2 * i + 1, remote.SampleAt(i));
        }
        return;
    }
    for (int i = 0; i < samples; ++i)
        output.SetSampleAt(i, SaturatedSum(mine.SampleAt(i), remote.SampleAt(i)));
}

void CAudioMixer::WriteMixed()
{
    if (m_nMixedBytes == 0)
        return;
    m_pWriter->Write(CBuffer(m_output.data(), m_nMixedBytes));
    m_nMixedBytes = 0;
}

} // namespace ovento
