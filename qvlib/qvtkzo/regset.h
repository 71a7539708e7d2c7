// Byte classes written as "[...]" texts: the one reader every tokenizer, lexer and
// expression compiler uses to turn a class text into a 256-entry membership table.
#pragma once

// Clears tab and marks the members of the class text (1 = member). A text that does not
// begin with "[" names its first byte alone. Answers the number of members.
int set_tab_regset(unsigned char *tab, const char *text);
