// Byte classes of regular expressions: class texts ("[...]", "[^...]") and the special
// characters ("." and the backslash classes) as 256-entry membership tables. No table made
// here ever holds a byte from 16 to 20, which compiled automata reserve.
#pragma once

#include <cstdint>

struct treg_context;

// Clears tab and marks the members of the class text (1 = member). A text that does not
// begin with "[" names its first byte alone. After "[^" the class is inverted, leaving out
// 0, 16 to 20 and, with a context that ignores control characters, its disallowed bytes.
// Answers the number of members.
int set_tab_regset_treg(unsigned char *tab, const char *text, const treg_context *c);

// The set of a special character: "." (1-255), "\d", "\D", "\w", "\W", "\s", "\S" or a
// single-byte escape ("\a", "\n", "\r", "\t", "\f", "\e"). Clears tab; answers the number of
// members, 0 for any other text.
int set_tab_special_treg(unsigned char *tab, const char *text);
