#include "CRegistryText.h"

#include "platform/RegKeyIndex.h"

#include <QStringDecoder>
#include <QStringList>
#include <algorithm>

namespace ovento {
namespace {

const char kHeader[] =
    "# Ovento Recorder settings. The program rewrites this file whenever it saves a setting;\n"
    "# edit it only while the program is not running. \"[key path]\" opens a key; each value\n"
    "# below it is one line: name = binary:HEX | dword:NUMBER | string:\"TEXT\"\n"
    "#                              | string(BYTES):\"TEXT\" | hex(KIND):HEX\n";

// These spellings serve ParseKind both for bare kinds and for the KIND inside hex(KIND).
const QLatin1String kBinary("binary");
const QLatin1String kDword("dword");
const QLatin1String kString("string");

bool IsControl(char16_t unit)
{
    // DEL (0x7F) is treated like the C0 controls.
    return unit < 0x20 || unit == 0x7F;
}

// A surrogate without its partner cannot be written as UTF-8.
bool IsLoneSurrogate(QStringView text, qsizetype i)
{
    // Example: in a string where U+D800 is followed by "b", the D800 is lone; one followed by
    // U+DC00 is a valid pair.
    const QChar unit = text[i];
    if (unit.isHighSurrogate())
        return i + 1 >= text.size() || !text[i + 1].isLowSurrogate();
    if (unit.isLowSurrogate())
        return i == 0 || !text[i - 1].isHighSurrogate();
    return false;
}

bool IsPlainText(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (IsControl(text[i].unicode()) || IsLoneSurrogate(text, i))
            return false;
    }
    return true;
}

QString Quote(QStringView text)
{
    QString quoted(QLatin1Char('"'));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (unit == u'"' || unit == u'\\')
            quoted += QLatin1Char('\\') + QChar(unit);
        else if (unit == u'\n')
            quoted += QLatin1String("\\n");
        else if (unit == u'\r')
            quoted += QLatin1String("\\r");
        else if (unit == u'\t')
            quoted += QLatin1String("\\t");
        else if (IsControl(unit) || IsLoneSurrogate(text, i))
            quoted += QStringLiteral("\\u") +
                      QStringLiteral("%1").arg(unit, 4, 16, QLatin1Char('0')).toUpper();
        else
            quoted += QChar(unit);
    }
    return quoted + QLatin1Char('"');
}

int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Reads a quoted text that starts at text[pos]; on success pos is just past the closing quote.
bool Unquote(QStringView text, qsizetype& pos, QString& out, QString& error)
{
    out.clear();
    // Scanning starts one past pos, which is the opening quote.
    for (qsizetype i = pos + 1; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('"')) {
            pos = i + 1;
            return true;
        }
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        // A backslash as the last character ends the loop and reports a missing closing quote.
        if (++i == text.size())
            break;
        switch (text[i].unicode()) {
        case u'\\':
        case u'"':
            out += text[i];
            break;
        case u'n':
            out += QLatin1Char('\n');
            break;
        case u'r':
            out += QLatin1Char('\r');
            break;
        case u't':
            out += QLatin1Char('\t');
            break;
        case u'u': {
            char16_t unit = 0;
            for (int d = 1; d <= 4; ++d) {
                const int digit = i + d < text.size() ? HexDigit(text[i + d]) : -1;
                if (digit < 0) {
                    error = QStringLiteral("\\u needs four hex digits");
                    return false;
                }
                unit = static_cast<char16_t>(unit * 16 + digit);
            }
            out += QChar(unit);
            // Skips the four digits; the loop's ++i then moves past the last one.
            i += 4;
            break;
        }
        default:
            error = QStringLiteral("unknown escape \\%1").arg(text[i]);
            return false;
        }
    }
    error = QStringLiteral("missing closing quote");
    return false;
}

// A quoted text that makes up the whole of text.
bool UnquoteWhole(QStringView text, QString& out, QString& error)
{
    qsizetype pos = 0;
    if (!text.startsWith(QLatin1Char('"'))) {
        error = QStringLiteral("a string must be in double quotes");
        return false;
    }
    if (!Unquote(text, pos, out, error))
        return false;
    // Rejects input such as "a"b, where the quote closes early.
    if (pos != text.size()) {
        error = QStringLiteral("text after the closing quote");
        return false;
    }
    return true;
}

QString Hex(const QByteArray& data)
{
    // Example: bytes 0x01 0xAB become "01 ab".
    return QString::fromLatin1(data.toHex(' '));
}

bool ParseHex(QStringView text, QByteArray& data, QString& error)
{
    data.clear();
    // Blanks may separate pairs but not split one: "01 ab" gives two bytes, while "0 1" fails
    // because a pair needs two adjacent digits.
    for (qsizetype i = 0; i < text.size();) {
        if (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')) {
            ++i;
            continue;
        }
        const int high = HexDigit(text[i]);
        const int low = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        if (high < 0 || low < 0) {
            error = QStringLiteral("bytes must be pairs of hex digits");
            return false;
        }
        // Checked before appending, so data never exceeds kMaxDataSize bytes.
        if (data.size() == CRegistryText::kMaxDataSize) {
            error = QStringLiteral("data too large");
            return false;
        }
        data.append(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return true;
}

// Only plain decimal digits with an optional minus: no blanks, no plus, no hex.
bool ParseDecimal(QStringView text, qint64 min, qint64 max, qint64& number)
{
    const QStringView digits = text.startsWith(QLatin1Char('-')) ? text.mid(1) : text;
    // Capping at 12 digits keeps toLongLong far from qint64 overflow; the range check does the
    // rest. A lone "-" is rejected as empty.
    if (digits.isEmpty() || digits.size() > 12)
        return false;
    for (QChar c : digits) {
        if (c.unicode() < u'0' || c.unicode() > u'9')
            return false;
    }
    bool ok = false;
    number = text.toLongLong(&ok);
    return ok && number >= min && number <= max;
}

bool ParseKind(QStringView name, RegKind& kind)
{
    if (name == kBinary)
        kind = RegKind::Binary;
    else if (name == kDword)
        kind = RegKind::Dword;
    else if (name == kString)
        kind = RegKind::String;
    else
        return false;
    return true;
}

// "string(N)": the characters, a NUL and zero bytes up to N bytes.
bool ParseSizedString(QStringView sizeText, QStringView body, QByteArray& data, QString& error)
{
    qint64 size = 0;
    QString text;
    // The count must be even because each text unit takes two bytes (the 2 * (size + 1) check
    // below).
    if (!ParseDecimal(sizeText, 0, CRegistryText::kMaxDataSize, size) || size % 2 != 0) {
        error = QStringLiteral("string(BYTES) needs an even byte count up to %1")
                    .arg(CRegistryText::kMaxDataSize);
        return false;
    }
    if (!UnquoteWhole(body, text, error))
        return false;
    // Example: string(8):"ab" needs 2 * (2 + 1) = 6 bytes, which fits in 8; the data is then
    // padded with zero bytes to 8.
    if (2 * (text.size() + 1) > size) {
        error = QStringLiteral("the text and its NUL do not fit in %1 bytes").arg(size);
        return false;
    }
    data = ToRegString(text);
    data.resize(size, '\0');
    return true;
}

bool ParseData(QStringView line, RegValue& value, QString& error)
{
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (colon < 0) {
        error = QStringLiteral("expected kind:data after \"=\"");
        return false;
    }
    const QStringView kind = line.left(colon).trimmed();
    const QStringView body = line.mid(colon + 1).trimmed();
    // Only hex() with a known kind is taken here; "hex(foo)" falls through and is rejected as an
    // unknown kind.
    if (kind.startsWith(QLatin1String("hex(")) && kind.endsWith(QLatin1Char(')')) &&
        ParseKind(kind.mid(4, kind.size() - 5), value.kind))
        return ParseHex(body, value.data, error);
    if (kind.startsWith(QLatin1String("string(")) && kind.endsWith(QLatin1Char(')'))) {
        value.kind = RegKind::String;
        // The mid call strips "string(" and ")", so "string(8)" yields "8".
        return ParseSizedString(kind.mid(7, kind.size() - 8), body, value.data, error);
    }
    if (!ParseKind(kind, value.kind)) {
        error = QStringLiteral("unknown kind \"%1\"").arg(kind);
        return false;
    }
    switch (value.kind) {
    case RegKind::Binary:
        return ParseHex(body, value.data, error);
    case RegKind::Dword: {
        qint64 number = 0;
        // Both signed and unsigned 32-bit readings are accepted: -1 and 4294967295 give the same
        // four bytes. Format writes the signed form, so 4294967295 comes back as -1.
        if (!ParseDecimal(body, INT32_MIN, UINT32_MAX, number)) {
            error = QStringLiteral("a dword is a decimal number from %1 to %2")
                        .arg(INT32_MIN)
                        .arg(UINT32_MAX);
            return false;
        }
        value.data = ToRegDword(static_cast<std::uint32_t>(number));
        return true;
    }
    case RegKind::String: {
        QString text;
        if (!UnquoteWhole(body, text, error))
            return false;
        value.data = ToRegString(text);
        return true;
    }
    }
    return false;
}

// "name = data" or "\"name\" = data"; rest is what follows the "=".
bool ParseName(QStringView line, QString& name, QStringView& rest, QString& error)
{
    qsizetype equals = -1;
    // A quoted name may hold "=", edge blanks or be empty; a bare name is trimmed and must not be
    // empty.
    if (line.startsWith(QLatin1Char('"'))) {
        qsizetype pos = 0;
        if (!Unquote(line, pos, name, error))
            return false;
        while (pos < line.size() && line[pos].isSpace())
            ++pos;
        // If no "=" follows the closing quote, equals stays -1 and the line is rejected.
        if (pos < line.size() && line[pos] == QLatin1Char('='))
            equals = pos;
    } else {
        equals = line.indexOf(QLatin1Char('='));
        // equals of 0 means the line starts with "=" and has no name.
        if (equals > 0)
            name = line.left(equals).trimmed().toString();
    }
    if (equals < 0 || (!line.startsWith(QLatin1Char('"')) && name.isEmpty())) {
        error = QStringLiteral("expected name = kind:data");
        return false;
    }
    rest = line.mid(equals + 1);
    return true;
}

QString FormatName(const QString& name)
{
    const QString quoted = Quote(name);
    // A name is written bare only if parsing it back gives the same name. Quote must add nothing
    // but the two quotes, and the name needs no "=" and no edge blanks. It also must not start
    // like a key or comment line.
    const bool plain = !name.isEmpty() && quoted.size() == name.size() + 2 &&
                       !name.contains(QLatin1Char('=')) && name.trimmed() == name &&
                       !name.startsWith(QLatin1Char('[')) && !name.startsWith(QLatin1Char('#')) &&
                       !name.startsWith(QLatin1Char(';'));
    return plain ? name : quoted;
}

QString FormatString(const QByteArray& data)
{
    // An odd byte count cannot be split into two-byte units.
    if (data.size() % 2 != 0)
        return QStringLiteral("hex(string):") + Hex(data);
    const QString units = FromRegString(data);
    const qsizetype nul = units.indexOf(QChar(0));
    // A text followed only by NUL units is written as string(N):"text", with N the byte count;
    // ParseSizedString restores the padding from N.
    const bool zeroTail = nul >= 0 && std::all_of(units.begin() + nul, units.end(),
                                                  [](QChar c) { return c.isNull(); });
    if (zeroTail)
        return QStringLiteral("string(%1):").arg(data.size()) + Quote(QStringView(units).left(nul));
    return QStringLiteral("string:") + Quote(units);
}

QString FormatData(const RegValue& value)
{
    switch (value.kind) {
    case RegKind::Binary:
        return QStringLiteral("binary:") + Hex(value.data);
    case RegKind::Dword:
        // A dword of other than four bytes has no number form and keeps its exact bytes as
        // hex(dword).
        if (value.data.size() == 4)
            return QStringLiteral("dword:%1").arg(static_cast<qint32>(FromRegDword(value.data)));
        return QStringLiteral("hex(dword):") + Hex(value.data);
    case RegKind::String:
        return FormatString(value.data);
    }
    return QString();
}

// One line of the text into keys; current is the index of the key the line belongs to.
bool ParseLine(QStringView line, RegKeys& keys, RegKeyIndex& index, qsizetype& current,
               QString& error)
{
    // Tabs are allowed anywhere as blanks; any other control character or lone surrogate rejects
    // the line.
    if (!IsPlainText(line.toString().remove(QLatin1Char('\t')))) {
        error = QStringLiteral("control character");
        return false;
    }
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
        return true;
    if (line.startsWith(QLatin1Char('['))) {
        // mid(1, size - 2) drops the brackets, but only after endsWith confirms the closing one.
        const QString path = line.mid(1, line.size() - 2).trimmed().toString();
        if (!line.endsWith(QLatin1Char(']')) || !CRegistryText::IsValidKeyPath(path)) {
            error = QStringLiteral("bad key line %1").arg(line);
            return false;
        }
        // A key that appears again reuses its earlier entry, so its values merge; a repeated value
        // name is still an error.
        current = index.FindKey(path);
        if (current < 0) {
            current = static_cast<qsizetype>(keys.size());
            index.AddKey(path, current);
            keys.push_back(RegKey{path, {}});
        }
        return true;
    }
    // current is -1 until the first key line.
    if (current < 0) {
        error = QStringLiteral("value before the first [key] line");
        return false;
    }
    RegNamedValue named;
    QStringView data;
    if (!ParseName(line, named.name, data, error) || !ParseData(data, named.value, error))
        return false;
    auto& values = keys[size_t(current)].values;
    if (index.FindValue(current, named.name) >= 0) {
        error = QStringLiteral("value \"%1\" given twice").arg(named.name);
        return false;
    }
    // The new value's position is the current size, taken before push_back.
    index.AddValue(current, named.name, static_cast<qsizetype>(values.size()));
    values.push_back(std::move(named));
    return true;
}

} // namespace

bool CRegistryText::Parse(const QByteArray& text, RegKeys& keys, QString& error)
{
    // Stateless decoding makes hasError cover exactly this buffer.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QByteArray bom("\xEF\xBB\xBF");
    // A leading UTF-8 byte order mark is skipped.
    const QString decoded = decoder.decode(text.startsWith(bom) ? text.mid(bom.size()) : text);
    if (decoder.hasError()) {
        error = QStringLiteral("not UTF-8 text");
        return false;
    }
    RegKeys parsed;
    RegKeyIndex index;
    qsizetype current = -1;
    // Splitting on "\n" and chopping a trailing "\r" accepts both LF and CRLF files; error line
    // numbers count from 1.
    const QStringList lines = decoded.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QStringView line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        QString lineError;
        if (!ParseLine(line, parsed, index, current, lineError)) {
            error = QStringLiteral("line %1: %2").arg(i + 1).arg(lineError);
            return false;
        }
    }
    // Only reached when every line parsed; on failure the caller's keys are untouched.
    keys = std::move(parsed);
    return true;
}

QByteArray CRegistryText::Format(const RegKeys& keys)
{
    QString text = QString::fromUtf8(kHeader);
    for (const RegKey& key : keys) {
        // A blank line separates each key from what precedes it.
        text += QLatin1String("\n[") + key.path + QLatin1String("]\n");
        for (const RegNamedValue& value : key.values)
            text += FormatName(value.name) + QLatin1String(" = ") + FormatData(value.value) +
                    QLatin1Char('\n');
    }
    return text.toUtf8();
}

bool CRegistryText::IsValidKeyPath(const QString& path)
{
    // Example: "A\B" is valid. "A\\B", "\A", a trailing backslash and the empty path are not,
    // since splitting on backslash leaves an empty part.
    if (path.trimmed() != path || !IsPlainText(path))
        return false;
    const QStringList parts = path.split(QLatin1Char('\\'));
    return std::none_of(parts.begin(), parts.end(), [](const QString& p) { return p.isEmpty(); });
}

} // namespace ovento
