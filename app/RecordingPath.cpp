#include "RecordingPath.h"

#include "audio/COutputFile.h"
#include "audio/CWriterStage.h"
#include "history/XmlChars.h"

namespace ovento {
namespace {

constexpr qsizetype kMaxFileNameBytes = 255;
const QString kExtension = QStringLiteral(".mp3");

// What the history cannot hold goes, and line breaks and tabs too: the history would keep
// them, but reading it back turns a carriage return into a line feed.
bool IsDropped(char32_t c)
{
    return !IsXmlChar(c) || c < 0x20;
}

qsizetype Utf8Length(char32_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

QString NamePart(const QString& partner, qsizetype maxBytes)
{
    QString part;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < partner.size(); ++i) {
        const QChar unit = partner[i];
        char32_t c = unit.unicode();
        qsizetype units = 1;
        if (unit.isHighSurrogate() && i + 1 < partner.size() && partner[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(unit, partner[i + 1]);
            units = 2;
        } else if (IsDropped(c)) { // a lone surrogate too
            continue;
        }
        if (bytes + Utf8Length(c) > maxBytes)
            break;
        bytes += Utf8Length(c);
        part += unit == QLatin1Char('/') ? QStringView(u"_") : QStringView(partner).mid(i, units);
        i += units - 1;
    }
    return part;
}

} // namespace

QString RecordingPath(const QString& folder, const QString& partner, const QString& stamp)
{
    const QString tail = QLatin1Char('_') + stamp;
    const qsizetype nameBytes = kMaxFileNameBytes - (tail + kExtension).toUtf8().size();
    return folder + QLatin1Char('/') + NamePart(partner, nameBytes) + tail;
}

QString UnusedRecordingPath(const QString& path, const QStringList& filesInUse)
{
    const QString fileName = path + kExtension;
    QString unused = fileName;
    for (int copy = 2; filesInUse.contains(unused) && copy <= COutputFile::kMostCopies; ++copy)
        unused = COutputFile::CopyName(fileName, copy);
    return unused.chopped(kExtension.size());
}

QString FinishedRecordingFile(const QString& fileName, LPARAM finished)
{
    return COutputFile::CopyName(fileName, CWriterStage::CopyOf(finished));
}

} // namespace ovento
