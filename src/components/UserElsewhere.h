// Whether the user is in another program. Work that ends, or a window that
// the program closes, while the user is elsewhere leaves the keyboard where
// the user put it: none of the program's windows takes it back.
#pragma once

// True once the program lost the keyboard while one of its windows stood in
// sight, until it has it again. When a window of the program goes away
// itself (a box closed, a progress window done), the window system may name
// none of its windows for a while and Qt calls the program inactive: that is
// no leaving. Follows the user from the first call on; the program calls it
// as it starts.
bool UserInAnotherProgram();
