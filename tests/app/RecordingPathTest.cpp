#include "app/RecordingPath.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace ovento;

namespace {

const QString kStamp = QStringLiteral("2009-11-12_14-05-09");

struct NameCase
{
    const char* title;
    QString partner;
    QString namePart;
};

void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.title;
}

QString Repeat(const QString& piece, int times)
{
    return piece.repeated(times);
}

const QString kEmoji = QString::fromUcs4(U"\U0001F600"); // four bytes in UTF-8, two UTF-16 units

class RecordingPathTest : public ::testing::TestWithParam<NameCase>
{};

} // namespace

// The partner part keeps what a file name and the history can both hold, and is cut so the
// whole file name fits 255 bytes: 231 for the name beside "_", the stamp and ".mp3".
TEST_P(RecordingPathTest, NamesTheFileAfterWhatThePartnerNameCanKeep)
{
    const NameCase& c = GetParam();
    const QString path = RecordingPath(QStringLiteral("/rec"), c.partner, kStamp);
    EXPECT_EQ(path, "/rec/" + c.namePart + "_" + kStamp);
    EXPECT_LE((QFileInfo(path).fileName() + ".mp3").toUtf8().size(), 255);
}

INSTANTIATE_TEST_SUITE_P(
    Names, RecordingPathTest,
    ::testing::Values(
        NameCase{"Plain", "echo123", "echo123"}, NameCase{"Separator", "../a/b", ".._a_b"},
        NameCase{"ControlCharactersAndNonCharacters",
                 QString::fromUtf16(u"a\u0001b\tc\nd\re\uFFFEf\uFFFFg") + QChar(0) + "h",
                 "abcdefgh"},
        NameCase{"LoneSurrogates", QString("a") + QChar(0xD800) + "b" + QChar(0xDC00), "ab"},
        NameCase{"Exactly231Bytes", QString(231, 'a'), QString(231, 'a')},
        NameCase{"300Ascii", QString(300, 'a'), QString(231, 'a')},
        NameCase{"200TwoByte", QString(200, QChar(0xE9)), QString(115, QChar(0xE9))},
        NameCase{"FourByteNotSplit", Repeat(kEmoji, 60), Repeat(kEmoji, 57)},
        NameCase{"DroppedCharactersDoNotCount", QString(231, 'a') + QChar(0x01),
                 QString(231, 'a')}),
    [](const auto& info) { return std::string(info.param.title); });
