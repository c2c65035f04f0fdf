#pragma once

#include <QString>

namespace ovento::test {

// Writes a real MP3 of a 440 Hz tone, `ms` long, with the program's own writer (mono,
// 16000 Hz, 32 kbit/s); false when it could not be written.
bool MakeMp3(const QString& path, int ms);

} // namespace ovento::test
