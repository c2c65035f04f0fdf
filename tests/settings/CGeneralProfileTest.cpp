/*
 * Tests CGeneralProfile, the settings object whose Load reads each value under one key of the
 * CRegistryStore file and writes a value back when it is missing or has an unusable size, and
 * whose Save writes only when m_bDirty is set. Each fixture test runs in a temporary home from
 * test::TempHome, so the settings file there is the only one the profile sees. The fixture reads
 * results back in two ways: through a fresh store, or by parsing the file text to get value names
 * in file order. The cases cover first-run defaults, exact round trips, reads that depend on the
 * size of the stored data, range fallbacks in the Recording accessors, a damaged file, position
 * text, and the GetInstance singleton.
 */
#include "settings/CGeneralProfile.h"

#include "platform/CRegistryStore.h"
#include "platform/CRegistryText.h"
#include "platform/Folders.h"
#include "tests/support/DebugLines.h"
#include "tests/support/TempHome.h"

#include <QDir>
#include <QFile>
#include <climits>
#include <gtest/gtest.h>

using namespace ovento;

namespace {

const QString kKey = QStringLiteral("software\\Ovento\\config");

// The value names in the order a first Load writes them; comparing StoredNames against this also
// checks that a later Save keeps that order.
const QStringList kLoadOrder = {"autostart", "notifycov", "notifyfinish", "position", "rectype",
                                "recside",   "sfolder",   "amode",        "abitrate", "asample",
                                "dcall"};

RegValue Binary(const QByteArray& data)
{
    return RegValue{RegKind::Binary, data};
}

RegValue Dword(std::int32_t number)
{
    // The number goes through uint32_t, so a negative setting such as -1 is stored as its
    // two's-complement bit pattern, which the round-trip test relies on.
    return RegValue{RegKind::Dword, ToRegDword(static_cast<std::uint32_t>(number))};
}

RegValue String(const QString& text)
{
    return RegValue{RegKind::String, ToRegString(text)};
}

// The 520-byte form a read writes for a missing string.
RegValue StringBuffer(const QString& text)
{
    QByteArray data = ToRegString(text);
    // Pads with NUL bytes until the data is 520 bytes long; an empty text becomes 520 zero bytes.
    data.append(520 - data.size(), '\0');
    return RegValue{RegKind::String, data};
}

class CGeneralProfileTest : public ::testing::Test
{
protected:
    // What the settings file holds now, read the way a new run would.
    std::optional<RegValue> Stored(const QString& name) const
    {
        // A new store is built on each call, so the answer comes from the file on disk and not
        // from any state in the profile's own store.
        return CRegistryStore().QueryValue(kKey, name);
    }

    QStringList StoredNames() const
    {
        QStringList names;
        RegKeys keys;
        QString error;
        // Reads the raw text so that file order is kept; keys.at(0) assumes the file holds the
        // config key first. A missing or unparsable file gives an empty list.
        QFile file(CRegistryStore::DefaultFilePath());
        if (file.open(QIODevice::ReadOnly) && CRegistryText::Parse(file.readAll(), keys, error))
            for (const RegNamedValue& value : keys.at(0).values)
                names << value.name;
        return names;
    }

    test::TempHome home;
};

} // namespace

TEST_F(CGeneralProfileTest, FirstRunWritesEveryDefault)
{
    CGeneralProfile profile;
    EXPECT_TRUE(profile.Load());
    EXPECT_EQ(StoredNames(), kLoadOrder);
    // Missing strings come back as 520-byte buffers, bools as one-byte binaries and numbers as
    // dwords.
    const std::pair<const char*, RegValue> expected[] = {
        {"autostart", Binary(QByteArray(1, '\0'))},
        {"notifycov", Binary("\1")},
        {"notifyfinish", Binary("\1")},
        {"position", StringBuffer("")},
        {"rectype", Binary(QByteArray(1, '\0'))},
        {"recside", Dword(0)},
        {"sfolder", StringBuffer(home.documents() + "/Ovento")},
        {"amode", Dword(1)},
        {"abitrate", Dword(1)},
        {"asample", Dword(1)},
        {"dcall", Dword(1)},
    };
    for (const auto& [name, value] : expected)
        EXPECT_EQ(Stored(name), value) << name;

    EXPECT_FALSE(profile.m_bAutoStart);
    EXPECT_TRUE(profile.m_bNotifyCov && profile.m_bNotifyFinish);
    EXPECT_FALSE(profile.m_bRecType);
    EXPECT_TRUE(profile.m_bDesktopCalls);
    EXPECT_EQ(profile.m_strSFolder, home.documents() + "/Ovento");
    EXPECT_EQ(profile.m_strPosition, "");
    EXPECT_EQ(
        std::tuple(profile.m_nRecSide, profile.m_nAMode, profile.m_nABitrate, profile.m_nASample),
        std::tuple(0, 1, 1, 1));
}

TEST_F(CGeneralProfileTest, SaveWritesNothingUntilDirty)
{
    CGeneralProfile profile;
    // m_bDirty is still false here, so Save succeeds without creating the file.
    profile.m_nAMode = 2;
    EXPECT_TRUE(profile.Save());
    EXPECT_FALSE(QFile::exists(CRegistryStore::DefaultFilePath()));
    // Load writes the current fields as defaults, so the 2 set above is reset to 1 first;
    // otherwise Load would store amode as 2.
    profile.SetDefaults();
    profile.Load();
    profile.m_nAMode = 2;
    // A field changed without setting m_bDirty stays unsaved, so the file keeps the 1 that Load
    // wrote.
    EXPECT_TRUE(profile.Save());
    EXPECT_EQ(Stored("amode"), Dword(1));
}

TEST_F(CGeneralProfileTest, SavedSettingsComeBackExactly)
{
    CGeneralProfile profile;
    profile.Load();
    profile.m_bAutoStart = true;
    profile.m_strPosition = CGeneralProfile::FormatPosition(-10, 20, 410, 118);
    profile.m_bNotifyCov = false;
    profile.m_bNotifyFinish = false;
    profile.m_bRecType = true;
    profile.m_nRecSide = 7; // out of range stays as it is
    profile.m_strSFolder = QString::fromUtf8("/mnt/Grüße = \"calls\"\n日本 😀");
    profile.m_nAMode = -1;
    profile.m_nABitrate = 5;
    profile.m_nASample = 3;
    // Without this flag Save writes nothing.
    profile.m_bDirty = true;
    EXPECT_TRUE(profile.Save());
    // A saved string keeps its exact size, unlike the 520-byte buffer Load writes for a missing
    // one.
    EXPECT_EQ(Stored("sfolder"), String(profile.m_strSFolder)) << "no NUL, no padding";
    EXPECT_EQ(Stored("position"), String("-10,20,410,118"));
    EXPECT_EQ(StoredNames(), kLoadOrder);

    CGeneralProfile next;
    next.Load();
    EXPECT_TRUE(next.m_bAutoStart);
    EXPECT_EQ(next.m_strPosition, "-10,20,410,118");
    EXPECT_FALSE(next.m_bNotifyCov || next.m_bNotifyFinish);
    EXPECT_TRUE(next.m_bRecType);
    EXPECT_EQ(next.m_strSFolder, profile.m_strSFolder);
    EXPECT_EQ(std::tuple(next.m_nRecSide, next.m_nAMode, next.m_nABitrate, next.m_nASample),
              std::tuple(7, -1, 5, 3));
}

TEST_F(CGeneralProfileTest, ReadsFollowTheSizeOfTheStoredData)
{
    // At two bytes per character, these 260 characters make the 520 bytes the second case refers
    // to.
    const QString longText(260, QChar('x'));
    struct Case
    {
        const char* what;
        const char* name;
        RegValue stored;
        RegValue storedAfter; // what the file holds after Load
        std::function<bool(const CGeneralProfile&)> check;
    };
    const QString defaultFolder = home.documents() + "/Ovento";
    // Each case seeds one value and then runs Load. storedAfter shows whether Load rewrote it: a
    // value read as missing is replaced by the default.
    const Case cases[] = {
        {"string over the longest path's buffer reads as missing", "sfolder",
         String(QString(4097, QChar('x'))), StringBuffer(defaultFolder),
         [&](const CGeneralProfile& p) {
             // 4097 characters overrun the read buffer, so the value counts as missing and the
             // default folder is written back as a padded buffer.
             return p.m_strSFolder == defaultFolder;
         }},
        {"string of exactly 520 bytes without a NUL", "sfolder", String(longText), String(longText),
         [&](const CGeneralProfile& p) {
             return p.m_strSFolder == longText;
         }},
        {"shorter folder than the default, no NUL", "sfolder", String("/m"), String("/m"),
         [](const CGeneralProfile& p) {
             return p.m_strSFolder == "/m";
         }},
        {"string ends at its NUL", "position",
         RegValue{RegKind::String, ToRegString(QString("1,2") + QChar(0) + "zz")},
         RegValue{RegKind::String, ToRegString(QString("1,2") + QChar(0) + "zz")},
         [](const CGeneralProfile& p) {
             // Reading stops at the first NUL, but the stored data is left untouched.
             return p.m_strPosition == "1,2";
         }},
        {"stored kind is not compared", "position", Dword(0x00320031), Dword(0x00320031),
         [](const CGeneralProfile& p) {
             // The four dword bytes are read as string text, which gives the "12" this check
             // expects.
             return p.m_strPosition == "12";
         }},
        {"bool of two bytes reads as missing", "autostart", Binary("\1\1"),
         Binary(QByteArray(1, '\0')),
         [](const CGeneralProfile& p) {
             // Two bytes do not fit a one-byte bool, so the value counts as missing and the
             // default false is written as one zero byte.
             return !p.m_bAutoStart;
         }},
        {"any non-zero byte is true", "autostart", Binary("\x05"), Binary("\x05"),
         [](const CGeneralProfile& p) {
             return p.m_bAutoStart;
         }},
        {"empty bool keeps the default", "notifycov", Binary(""), Binary(""),
         [](const CGeneralProfile& p) {
             // Zero bytes copy nothing over the default true, and the empty value is not
             // rewritten.
             return p.m_bNotifyCov;
         }},
        {"dword of eight bytes reads as missing", "amode", Binary(QByteArray(8, '\2')), Dword(1),
         [](const CGeneralProfile& p) {
             return p.m_nAMode == 1;
         }},
        {"short dword replaces the low bytes", "abitrate",
         RegValue{RegKind::Dword, QByteArray("\x05", 1)},
         RegValue{RegKind::Dword, QByteArray("\x05", 1)},
         [](const CGeneralProfile& p) {
             // The one stored byte, 0x05, overwrites only the low byte of the default 0x00000001,
             // which gives 5.
             return p.m_nABitrate == 5;
         }},
    };
    for (const Case& c : cases) {
        // Starts each case from a file that holds only the seeded value.
        QFile::remove(CRegistryStore::DefaultFilePath());
        ASSERT_TRUE(CRegistryStore().SetValue(kKey, c.name, c.stored)) << c.what;
        CGeneralProfile profile;
        profile.Load();
        EXPECT_TRUE(c.check(profile)) << c.what;
        EXPECT_EQ(Stored(c.name), c.storedAfter) << c.what;
    }
}

// Folders past the old 259 characters, up to the system's longest path, come back whole and
// are stored as plain strings.
TEST_F(CGeneralProfileTest, LongRecordingFoldersRoundTrip)
{
    // PATH_MAX - 1 is the longest path the system allows.
    for (const int length : {260, 300, PATH_MAX - 1}) {
        QString folder = QString::fromUtf8("/mnt/日本/");
        // The prefix length is counted in QString characters, so each folder is exactly length
        // characters long.
        folder += QString(length - folder.size(), QChar('f'));
        CGeneralProfile profile;
        profile.Load();
        profile.m_strSFolder = folder;
        profile.m_bDirty = true;
        profile.Save();
        EXPECT_EQ(Stored("sfolder"), String(folder)) << length;

        CGeneralProfile next;
        next.Load();
        EXPECT_EQ(next.m_strSFolder, folder) << length;
        // Load leaves a plain stored string as it is and does not turn it into a padded buffer.
        EXPECT_EQ(Stored("sfolder"), String(folder)) << length;
    }
}

// An index outside its table records with the setting's default and says so once; the field
// keeps the stored index, so the options dialog selects none of its choices.
TEST_F(CGeneralProfileTest, IndexesOutOfRangeRecordWithTheirDefaults)
{
    struct Case
    {
        const char* name;
        std::int32_t stored;
        // Pointers to members let one loop check each setting's field and its Recording accessor.
        std::int32_t CGeneralProfile::*field;
        std::int32_t (CGeneralProfile::*recording)() const;
        std::int32_t used;
    };
    const Case cases[] = {
        {"recside", 3, &CGeneralProfile::m_nRecSide, &CGeneralProfile::RecordingRecSide, 0},
        {"recside", 2, &CGeneralProfile::m_nRecSide, &CGeneralProfile::RecordingRecSide, 2},
        {"amode", -1, &CGeneralProfile::m_nAMode, &CGeneralProfile::RecordingAMode, 1},
        {"amode", 2, &CGeneralProfile::m_nAMode, &CGeneralProfile::RecordingAMode, 2},
        {"abitrate", 6, &CGeneralProfile::m_nABitrate, &CGeneralProfile::RecordingABitrate, 1},
        {"abitrate", 0, &CGeneralProfile::m_nABitrate, &CGeneralProfile::RecordingABitrate, 0},
        {"asample", 4, &CGeneralProfile::m_nASample, &CGeneralProfile::RecordingASample, 1},
        {"asample", 3, &CGeneralProfile::m_nASample, &CGeneralProfile::RecordingASample, 3},
        {"asample", INT32_MIN, &CGeneralProfile::m_nASample, &CGeneralProfile::RecordingASample, 1},
    };
    for (const Case& c : cases) {
        QFile::remove(CRegistryStore::DefaultFilePath());
        ASSERT_TRUE(CRegistryStore().SetValue(kKey, c.name, Dword(c.stored)));
        test::DebugLines debug;
        CGeneralProfile profile;
        profile.Load();
        EXPECT_EQ(profile.*c.field, c.stored) << c.name << " " << c.stored;
        EXPECT_EQ((profile.*c.recording)(), c.used) << c.name << " " << c.stored;
        // A log line appears only when the accessor falls back to the default.
        if (c.used == c.stored) {
            EXPECT_TRUE(debug.Lines().isEmpty()) << c.name << " " << c.stored;
        } else {
            ASSERT_EQ(debug.Lines().size(), 1) << c.name << " " << c.stored;
            EXPECT_TRUE(
                debug.Lines()[0].contains(QString("\"%1\" is %2").arg(c.name).arg(c.stored)))
                << debug.Lines()[0].toStdString();
        }
    }
}

TEST_F(CGeneralProfileTest, AnEmptyOrRelativeFolderRecordsIntoTheDefaultFolder)
{
    const QString defaultFolder = GetDefaultRecordFolder();
    ASSERT_FALSE(defaultFolder.isEmpty());
    CGeneralProfile profile;
    for (const auto& [stored, used] :
         {std::pair{QString(), defaultFolder},
          {QStringLiteral("Recordings"), defaultFolder},
          {QStringLiteral("/srv/calls"), QStringLiteral("/srv/calls")}}) {
        profile.m_strSFolder = stored;
        // An empty or relative folder is swapped for the default folder only in the value
        // returned; the field keeps what was stored.
        EXPECT_EQ(profile.RecordingSFolder(), used) << stored.toStdString();
        EXPECT_EQ(profile.m_strSFolder, stored);
    }
}

TEST_F(CGeneralProfileTest, ADamagedSettingsFileGivesDefaultsAndIsKept)
{
    const QString path = CRegistryStore::DefaultFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // "dword:two" cannot be parsed, so the whole file is rejected and the amode of 2 on the line
    // before it is not used either.
    file.write("[software\\Ovento\\config]\namode = dword:2\nrecside = dword:two\n");
    file.close();
    test::DebugLines debug;
    CGeneralProfile profile;
    profile.Load();
    EXPECT_EQ(profile.m_nAMode, 1);
    EXPECT_EQ(Stored("amode"), Dword(1));
    // The single line is the store's report that it moved the damaged file aside.
    EXPECT_EQ(debug.Lines().size(), 1);
    // The damaged text is kept under a "damaged-" name instead of being overwritten.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList({"registry.conf.damaged-*"}).size(),
              1);
}

TEST_F(CGeneralProfileTest, LoadKeepsTheCurrentFieldsAsDefaults)
{
    CGeneralProfile profile;
    profile.m_nASample = 3;
    profile.m_strPosition = "1,2,3,4";
    // Load uses the current field values as defaults for the values the file lacks, and writes
    // them.
    profile.Load();
    EXPECT_EQ(Stored("asample"), Dword(3));
    EXPECT_EQ(Stored("position"), StringBuffer("1,2,3,4"));
    profile.SetDefaults();
    EXPECT_EQ(profile.m_nASample, 1);
    // SetDefaults resets the fields and clears m_bDirty as well.
    EXPECT_FALSE(profile.m_bDirty);
}

TEST(CGeneralProfilePosition, TakesTheFirstFourNumbers)
{
    struct Case
    {
        const char* text;
        std::vector<int> numbers;
    };
    // Empty pieces are skipped, while a non-empty piece that is not a number parses as 0. Leading
    // spaces and a sign are accepted, digits stop at the first non-digit ("7px" gives 7), only the
    // first four numbers are kept, and overflow clamps to the int limits.
    const Case cases[] = {
        {"10,20,410,118", {10, 20, 410, 118}},
        {"10,,20,410,118", {10, 20, 410, 118}},
        {"a,b,c,d", {0, 0, 0, 0}},
        {"1,2,3,4,5", {1, 2, 3, 4}},
        {" -5,+6,7px,  8", {-5, 6, 7, 8}},
        {"1,2,3", {1, 2, 3}},
        {"", {}},
        {",,,", {}},
        {"99999999999,-99999999999,1,2", {2147483647, -2147483647 - 1, 1, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CGeneralProfile::ParsePosition(c.text), c.numbers) << c.text;
    EXPECT_EQ(CGeneralProfile::FormatPosition(-1, 2, 3, 4), "-1,2,3,4");
}

TEST(CGeneralProfileInstance, GetInstanceKeepsOneObjectUntilDeleted)
{
    test::TempHome home;
    CGeneralProfile* first = CGeneralProfile::GetInstance();
    // GetInstance hands back the same object until DeleteInstance is called.
    EXPECT_EQ(CGeneralProfile::GetInstance(), first);
    first->m_nAMode = 2;
    CGeneralProfile::DeleteInstance();
    // The next instance starts fresh, so the unsaved 2 is gone. The last DeleteInstance leaves no
    // instance behind for other tests.
    EXPECT_EQ(CGeneralProfile::GetInstance()->m_nAMode, 1);
    CGeneralProfile::DeleteInstance();
}
