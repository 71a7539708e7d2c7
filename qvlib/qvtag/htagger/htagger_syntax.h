// Syntax classes as the taggers keep them: one alphabet for class names and members, the
// index of each class's first member, and the members line after line. The class file reader
// and the member look-up, over the owner's own fields.
#pragma once

#include <cstdint>

struct alph_o;
struct dl_tab;

// The owner's three syntax fields, written in place by the reader.
struct syntax_class_fields {
    alph_o **alph;     // class names and members: "##", "WORD", "CAN" first
    dl_tab **starts;   // per class letter, index in members of its first member
    dl_tab **members;  // member letters of every class line, line after line
};

// Releases the three tables and nulls the fields.
void clear_syntax_classes(syntax_class_fields fields);

// Reads class lines (name, blanks, '/'-separated members) into the fields, replacing any held;
// the alphabet starts with room for alphabet_room. 1; 0 after "Unable to open %s." (code 0;
// the fields stay as they were) or when memory ran out (fields cleared). A known name raises
// "%s redefined." (code 0) and its line is still taken. *last_class (may be null) gets the
// letter of the last class line, QV_NONE without any.
int read_syntax_classes(syntax_class_fields fields, const char *path, uint32_t alphabet_room,
                        uint32_t *last_class);

// Members of the class (null or empty: "inc") from index 0 of out, then the end value; only the
// end for an unknown name or missing tables. The member count; 0 when out could not grow.
int syntax_class_members(dl_tab *out, const char *name, alph_o *alph, const dl_tab *starts,
                         const dl_tab *members, int32_t end);
