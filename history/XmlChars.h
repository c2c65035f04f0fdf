#pragma once

namespace ovento {

// Whether the history (an XML 1.0 document) can hold the character. It cannot hold control
// characters other than tab and line breaks, U+FFFE, U+FFFF, surrogates that stand alone, or
// anything above U+10FFFF. Recording file names follow the same rule, so a record always names
// its file as it is on disk.
constexpr bool IsXmlChar(char32_t code)
{
    if (code < 0x20)
        return code == '\t' || code == '\n' || code == '\r';
    return code != 0xFFFE && code != 0xFFFF && (code < 0xD800 || code > 0xDFFF) && code <= 0x10FFFF;
}

} // namespace ovento
