/*
 * Holds the recorder's settings and reads and writes each one by its value name under ConfigKey.
 * The constructor sets the defaults, Load lays the stored values over them, and Save writes them
 * back only once m_bDirty is set. The four index settings share a table that gives each its number
 * of choices and its default. SetDefaults, the report after Load and the Recording* getters all go
 * through that table, while the fields keep whatever was read.
 */
#include "CGeneralProfile.h"

#include "platform/CAutostartEntry.h"
#include "platform/DebugOutput.h"
#include "platform/Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <algorithm>
#include <limits>

namespace ovento {
namespace {

// The C library's wide-string-to-integer reading of one piece: leading blanks, an optional
// sign, decimal digits up to the first other character; no digits give 0, overflow clamps.
int ToInteger(QStringView piece)
{
    qsizetype i = 0;
    while (i < piece.size() && piece[i].isSpace())
        ++i;
    bool negative = false;
    if (i < piece.size() && (piece[i] == QLatin1Char('+') || piece[i] == QLatin1Char('-')))
        negative = piece[i++] == QLatin1Char('-');
    // One above the int maximum, so a capped magnitude still negates to exactly the int minimum:
    // "-2147483648" gives -2147483648, while "99999999999" caps at 2147483648 and clamps to
    // 2147483647. Capping at each step also keeps magnitude * 10 far inside qint64.
    constexpr qint64 kLimit = qint64(std::numeric_limits<int>::max()) + 1;
    qint64 magnitude = 0;
    for (; i < piece.size() && piece[i] >= QLatin1Char('0') && piece[i] <= QLatin1Char('9'); ++i)
        magnitude = std::min(kLimit, magnitude * 10 + (piece[i].unicode() - u'0'));
    const qint64 number = negative ? -magnitude : magnitude;
    return static_cast<int>(std::clamp<qint64>(number, std::numeric_limits<int>::min(),
                                               std::numeric_limits<int>::max()));
}

// An index setting: its value name, its number of choices (0 .. count-1) and its default.
struct IndexSetting
{
    const char* name;
    // A pointer to the field lets one table drive defaults, range checks and reports for all four
    // settings.
    std::int32_t CGeneralProfile::*field;
    std::int32_t count;
    std::int32_t fallback;
};

constexpr IndexSetting kRecSide{"recside", &CGeneralProfile::m_nRecSide, 3, 0};
constexpr IndexSetting kAMode{"amode", &CGeneralProfile::m_nAMode, 3, 1};
constexpr IndexSetting kABitrate{"abitrate", &CGeneralProfile::m_nABitrate, 6, 1};
constexpr IndexSetting kASample{"asample", &CGeneralProfile::m_nASample, 4, 1};
// Load and Save name their values one by one, so a new index setting needs entries there as well
// as here.
constexpr IndexSetting kIndexSettings[] = {kRecSide, kAMode, kABitrate, kASample};

bool InRange(const CGeneralProfile& profile, const IndexSetting& setting)
{
    const std::int32_t index = profile.*setting.field;
    return index >= 0 && index < setting.count;
}

std::int32_t RecordingIndex(const CGeneralProfile& profile, const IndexSetting& setting)
{
    // An "amode" of -1, for example, fails the range check and gives the default 1.
    return InRange(profile, setting) ? profile.*setting.field : setting.fallback;
}

} // namespace

CGeneralProfile::CGeneralProfile()
{
    SetDefaults();
}

void CGeneralProfile::SetDefaults()
{
    m_bAutoStart = false;
    m_strPosition.clear();
    m_bNotifyCov = true;
    m_bNotifyFinish = true;
    m_bRecType = false;
    m_bDesktopCalls = true;
    m_strSFolder = GetDefaultRecordFolder();
    // Each index starts at its table default: recside 0, amode 1, abitrate 1, asample 1.
    for (const IndexSetting& setting : kIndexSettings)
        this->*setting.field = setting.fallback;
}

// Copies everything but m_strPosition; m_bDirty is left as it was.
void CGeneralProfile::CopyOptionsFrom(const CGeneralProfile& other)
{
    m_bAutoStart = other.m_bAutoStart;
    m_bNotifyCov = other.m_bNotifyCov;
    m_bNotifyFinish = other.m_bNotifyFinish;
    m_bRecType = other.m_bRecType;
    m_nRecSide = other.m_nRecSide;
    m_strSFolder = other.m_strSFolder;
    m_nAMode = other.m_nAMode;
    m_nABitrate = other.m_nABitrate;
    m_nASample = other.m_nASample;
    m_bDesktopCalls = other.m_bDesktopCalls;
}

bool CGeneralProfile::Load()
{
    const QString key = ConfigKey();
    // Each read falls back to the field's current value. A value missing from the store therefore
    // keeps the constructor's default, or whatever an earlier Load or edit left.
    m_bAutoStart = ReadRegBool(key, QStringLiteral("autostart"), m_bAutoStart);
    m_bNotifyCov = ReadRegBool(key, QStringLiteral("notifycov"), m_bNotifyCov);
    m_bNotifyFinish = ReadRegBool(key, QStringLiteral("notifyfinish"), m_bNotifyFinish);
    m_strPosition = ReadRegString(key, QStringLiteral("position"), m_strPosition);
    m_bRecType = ReadRegBool(key, QStringLiteral("rectype"), m_bRecType);
    m_nRecSide = ReadRegDword(key, QStringLiteral("recside"), m_nRecSide);
    m_strSFolder = ReadRegString(key, QStringLiteral("sfolder"), m_strSFolder);
    m_nAMode = ReadRegDword(key, QStringLiteral("amode"), m_nAMode);
    m_nABitrate = ReadRegDword(key, QStringLiteral("abitrate"), m_nABitrate);
    m_nASample = ReadRegDword(key, QStringLiteral("asample"), m_nASample);
    // Stored as a number; any nonzero value reads as true.
    m_bDesktopCalls = ReadRegDword(key, QStringLiteral("dcall"), m_bDesktopCalls ? 1 : 0) != 0;
    // Out-of-range indexes are only reported and kept; the Recording* getters substitute the
    // defaults.
    ReportIndexesOutOfRange();
    return true;
}

void CGeneralProfile::ReportIndexesOutOfRange() const
{
    for (const IndexSetting& setting : kIndexSettings) {
        // An "abitrate" of 9, for example, logs that it is not one of 0 to 5 and that recordings
        // use 1.
        if (!InRange(*this, setting))
            OutputDebugString(
                QStringLiteral("Setting \"%1\" is %2, which is not one of 0 to %3; recordings "
                               "use %4")
                    .arg(QLatin1String(setting.name))
                    .arg(this->*setting.field)
                    .arg(setting.count - 1)
                    .arg(setting.fallback));
    }
}

std::int32_t CGeneralProfile::RecordingRecSide() const
{
    return RecordingIndex(*this, kRecSide);
}

std::int32_t CGeneralProfile::RecordingAMode() const
{
    return RecordingIndex(*this, kAMode);
}

std::int32_t CGeneralProfile::RecordingABitrate() const
{
    return RecordingIndex(*this, kABitrate);
}

std::int32_t CGeneralProfile::RecordingASample() const
{
    return RecordingIndex(*this, kASample);
}

QString CGeneralProfile::RecordingSFolder() const
{
    // A relative path such as "recordings" would resolve against the current folder, so it is
    // replaced; an absolute path is returned as stored.
    if (m_strSFolder.isEmpty() || QDir::isRelativePath(m_strSFolder))
        return GetDefaultRecordFolder();
    return m_strSFolder;
}

bool CGeneralProfile::Save()
{
    // While m_bDirty is clear, nothing is written and true is returned. Save never clears the
    // flag, so every later call writes again.
    if (!m_bDirty)
        return true;
    const QString key = ConfigKey();
    // Every value is tried, so one that cannot be written keeps none of the others from it.
    const bool written[] = {
        WriteRegBool(key, QStringLiteral("autostart"), m_bAutoStart),
        WriteRegBool(key, QStringLiteral("notifycov"), m_bNotifyCov),
        WriteRegBool(key, QStringLiteral("notifyfinish"), m_bNotifyFinish),
        WriteRegString(key, QStringLiteral("position"), m_strPosition),
        WriteRegBool(key, QStringLiteral("rectype"), m_bRecType),
        WriteRegDword(key, QStringLiteral("recside"), m_nRecSide),
        WriteRegString(key, QStringLiteral("sfolder"), m_strSFolder),
        WriteRegDword(key, QStringLiteral("amode"), m_nAMode),
        WriteRegDword(key, QStringLiteral("abitrate"), m_nABitrate),
        WriteRegDword(key, QStringLiteral("asample"), m_nASample),
        WriteRegDword(key, QStringLiteral("dcall"), m_bDesktopCalls ? 1 : 0),
    };
    return std::all_of(std::begin(written), std::end(written), [](bool ok) { return ok; });
}

bool CGeneralProfile::SetAutoStart()
{
    const CAutostartEntry entry;
    if (!entry.OpenFolder())
        return false;
    if (entry.Exists())
        return true;
    return entry.Create(QCoreApplication::applicationFilePath());
}

bool CGeneralProfile::RemoveAutoStart()
{
    const CAutostartEntry entry;
    // Short-circuits: with no entry, Remove is never called.
    return !entry.Exists() || entry.Remove();
}

std::vector<int> CGeneralProfile::ParsePosition(const QString& text)
{
    std::vector<int> numbers;
    for (const QString& piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // Pieces after the fourth are ignored: "1,2,3,4,5" gives 1, 2, 3, 4. An empty text gives
        // no numbers, so callers must check the count.
        if (numbers.size() == 4)
            break;
        numbers.push_back(ToInteger(piece));
    }
    return numbers;
}

QString CGeneralProfile::FormatPosition(int left, int top, int right, int bottom)
{
    // Written in the order ParsePosition reads, so the two round-trip: 10, 20, 410, 118 gives
    // "10,20,410,118".
    return QStringLiteral("%1,%2,%3,%4").arg(left).arg(top).arg(right).arg(bottom);
}

} // namespace ovento
