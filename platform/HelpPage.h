#pragma once

#include <QString>

namespace ovento {

// The help page shipped with the program: the installed copy in the program's data folder
// (../share/ovento-recorder/help.htm from the folder holding the executable) or, when the
// program runs from its build tree, the copy the build puts beside the executable. The
// installed copy wins when both are there. Empty when neither is a readable file.
QString FindHelpPage(const QString& programFolder);
// The same for the running executable.
QString FindHelpPage();

} // namespace ovento
