#pragma once

namespace ovento {

// The program is ending: every modal loop that runs (message boxes, dialogs, menus) closes as if
// cancelled, and one that starts afterwards closes as soon as it shows, so an open box, dialog or
// menu can never keep a logout or a kill from ending the program. GUI thread only.
void EndModalLoops();
// Whether the program is ending (EndModalLoops was called since the last AllowModalLoops).
bool ModalLoopsEnding();
// Modal loops run normally again; every new main window starts with this.
void AllowModalLoops();

} // namespace ovento
