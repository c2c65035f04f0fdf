/*
 * Tracks up to 20 calls by id in fixed slots. Ids are trimmed before they are matched, and an
 * empty id neither matches nor takes a slot. SetCallPartner and FindOrAddCall take a slot for any
 * unknown call. UpdateCallStatus takes one only for a status that shows the call under way. Taking
 * a slot stamps the time and asks the sink for the partner handle. When all slots are held, a new
 * call gets -1 until Clear.
 */
#include "CCallTable.h"

#include <QDateTime>

namespace ovento {
namespace {

// A call never seen before takes a slot only while it is under way; an end state or UNPLACED
// of an unknown call is news about nothing the program tracks.
bool OpensSlot(int status)
{
    // The four statuses that are not news about a call's end.
    return status == CALL_STATUS_ROUTING || status == CALL_STATUS_EARLYMEDIA ||
           status == CALL_STATUS_RINGING || IsActiveCallStatus(status);
}

bool IsSlot(int slot)
{
    return slot >= 0 && slot < CCallTable::kSlotCount;
}
} // namespace

CCallTable::Clock CCallTable::SystemClock()
{
    return [] {
        return QDateTime::currentSecsSinceEpoch();
    };
}

CCallTable::CCallTable(Clock clock) : m_clock(std::move(clock)) {}

void CCallTable::SetCommandSink(CommandSink sink)
{
    m_sink = std::move(sink);
}

void CCallTable::SetClock(Clock clock)
{
    m_clock = std::move(clock);
}

int CCallTable::FindCall(const QString& id) const
{
    // Stored ids are trimmed, so " 42 " finds the slot of "42".
    const QString trimmed = id.trimmed();
    if (trimmed.isEmpty())
        return -1;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (m_calls[slot].m_strCallId == trimmed)
            return slot;
    }
    return -1;
}

int CCallTable::FindOrAddCall(const QString& id)
{
    const QString trimmed = id.trimmed();
    if (trimmed.isEmpty())
        return -1;
    // FindCall trims again; the repeat changes nothing.
    const int slot = FindCall(trimmed);
    return slot >= 0 ? slot : TakeFreeSlot(trimmed);
}

int CCallTable::TakeFreeSlot(const QString& id)
{
    for (int slot = 0; slot < kSlotCount; ++slot) {
        CallEntry& entry = m_calls[slot];
        // An empty id marks a free slot.
        if (!entry.m_strCallId.isEmpty())
            continue;
        entry.m_strCallId = id;
        entry.m_strPartnerHandle.clear();
        entry.m_nDirection = 0;
        // The added time is what PickCallToRecord orders active calls by.
        entry.m_tAdded = m_clock();
        // The query is queued before the caller stores its own value in the slot.
        if (m_sink)
            m_sink(QStringLiteral("get call ") + id + QStringLiteral(" partner_handle"));
        return slot;
    }
    return -1;
}

int CCallTable::UpdateCallStatus(const QString& id, int status)
{
    int slot = FindCall(id);
    if (slot < 0) {
        // An unknown call in an end or unplaced state leaves the table as it was.
        if (!OpensSlot(status))
            return -1;
        slot = FindOrAddCall(id);
    }
    // The slot is -1 when all 20 slots are held.
    if (slot >= 0)
        m_calls[slot].m_nStatus = status;
    return slot;
}

int CCallTable::SetCallPartner(const QString& id, const QString& handle)
{
    const int slot = FindOrAddCall(id);
    if (slot >= 0)
        m_calls[slot].m_strPartnerHandle = handle;
    return slot;
}

QString CCallTable::GetCallPartner(const QString& id) const
{
    // The id is compared as given, without trimming.
    for (const CallEntry& entry : m_calls) {
        if (!entry.m_strCallId.isEmpty() && entry.m_strCallId == id)
            return entry.m_strPartnerHandle;
    }
    return QString();
}

int CCallTable::SetCallDirection(const QString& id, bool incoming)
{
    const int slot = FindCall(id);
    if (slot >= 0)
        m_calls[slot].m_nDirection = incoming ? 1 : 2;
    return slot;
}

int CCallTable::GetCallDirection(const QString& id) const
{
    const int slot = FindCall(id);
    return slot >= 0 ? m_calls[slot].m_nDirection : 0;
}

QString CCallTable::GetCallId(int slot) const
{
    return IsSlot(slot) ? m_calls[slot].m_strCallId : QString();
}

int CCallTable::GetCallStatusAt(int slot) const
{
    // A slot outside 0 to 19 reads as CALL_STATUS_OTHER.
    return IsSlot(slot) ? m_calls[slot].m_nStatus : CALL_STATUS_OTHER;
}

int CCallTable::CountCalls() const
{
    int count = 0;
    for (const CallEntry& entry : m_calls) {
        // A slot counts once it has an id and a status other than CALL_STATUS_OTHER.
        if (!entry.m_strCallId.isEmpty() && entry.m_nStatus != CALL_STATUS_OTHER)
            ++count;
    }
    return count;
}

bool CCallTable::IsAnyCallActive() const
{
    for (const CallEntry& entry : m_calls) {
        if (!entry.m_strCallId.isEmpty() && IsActiveCallStatus(entry.m_nStatus))
            return true;
    }
    return false;
}

bool CCallTable::IsCallPartner(const QString& handle) const
{
    // A free slot's empty partner is no one's.
    if (handle.isEmpty())
        return false;
    for (const CallEntry& entry : m_calls) {
        // Handles match without regard to case: "Alice" matches "alice".
        if (entry.m_strPartnerHandle.compare(handle, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void CCallTable::PickCallToRecord(QString& id, QString& partner) const
{
    // Starting from the current time, an entry whose added time lies ahead of the clock is passed
    // over. Example: active calls added at 100 and 90, with the clock at 120, give the one added
    // at 90.
    std::int64_t best = m_clock();
    id.clear();
    partner.clear();
    for (const CallEntry& entry : m_calls) {
        if (entry.m_strCallId.isEmpty() || !IsActiveCallStatus(entry.m_nStatus) ||
            entry.m_tAdded > best)
            continue;
        id = entry.m_strCallId;
        partner = entry.m_strPartnerHandle;
        best = entry.m_tAdded;
    }
}

void CCallTable::Clear()
{
    // Every slot is freed; the sink and the clock stay as set.
    m_calls.fill(CallEntry());
}

} // namespace ovento
