#pragma once
#include <string>
#include <string_view>

// Text for a terminal: the window's line breaks ("\r\n") become "\n", and whatever could move the cursor,
// change colours or otherwise steer the terminal (control characters other than line breaks and tabs,
// DEL, the C1 controls) or is not UTF-8 becomes '?'. A module's own texts pass through it before they are
// shown.
std::string TerminalText(std::string_view text);
