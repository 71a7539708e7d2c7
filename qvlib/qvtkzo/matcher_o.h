// matcher_o: the common shell of the text matchers (the word tagger's matcher, the
// linguistic category matcher and the normaliser fill it): a record of operation slots
// around the matcher's own object, with the generic operations, the $1 template
// substitution, and two file operations that run any matcher over a whole file, marking or
// replacing every match. Files are read in blocks that end at a line end (else between two
// UTF-8 sequences), so neither a match within a line nor a character is cut; the block
// bounds the memory used.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct dl_tab;
struct matcher_o;

constexpr uint32_t MATCHER_BLOCK = 10000;   // bytes of a file matched at a time

// Operation slots, in record order. Matches: a dl_tab of int32 pairs, pair j holding the
// offset where match j starts and the offset just after its last byte, in text order and
// not overlapping. Replacements: a d_string of NUL-terminated texts one after the other,
// with their start offsets in a dl_tab, one per match.
struct matcher_o_slots {
    int (*write)(matcher_o *m, FILE *file) = nullptr;   // 1, or 0 on a write error
    void (*rm)(matcher_o *m, int32_t owner) = nullptr;
    // Fills matches from pair 0 over the NUL-terminated text; the number of matches.
    int32_t (*matchLargeStr)(matcher_o *m, dl_tab *matches, const char *text, void *argument, uint8_t flag) = nullptr;
    // The same, with every match's replacement built from the template; may be null.
    int32_t (*matchSubstituteLargeStr)(matcher_o *m, dl_tab *matches, d_string *replacements, dl_tab *offsets,
                                       const char *text, void *argument, const char *templ, uint8_t flag) = nullptr;
    int32_t (*getMatcherType)(matcher_o *m) = nullptr;   // the kind's type number
};

struct matcher_o {
    int32_t count;          // use count
    int32_t owner;          // owner tag
    void *object;           // the matcher's own object
    int32_t kind;           // left 0 by the shell and by the kinds that fill it
    matcher_o_slots slots;  // filled by one kind constructor
};

// Life cycle. Every field zero; null when memory ran out. A kind's constructor fills the
// slots in one assignment and its wrapper stores the object, raising the object's count when
// its owner is 0.
matcher_o *init_matcher_o();
// What every kind's wrapper does: a new record from init over the kind's object, taking one
// use of it when its owner is 0. Null when memory ran out.
template <typename Record>
matcher_o *wrap_matcher_o(matcher_o *(*init)(), Record *record)
{
    matcher_o *m = init();
    if (m == nullptr)
        return nullptr;
    m->object = record;
    if (record->owner == 0)
        record->count++;
    return m;
}
void rm_matcher_o(matcher_o *m, int32_t owner);   // the rm slot; nothing for null or without one

// Generic operations: each calls the slot of the same name. The number of matches, or 0
// after "Matcher kind %d cannot match." for a kind without matchLargeStr.
int32_t matchLargeStr_matcher_o(matcher_o *m, dl_tab *matches, const char *text, void *argument, int flag);
int32_t getMatcherType_matcher_o(matcher_o *m);   // 0 for a kind without the slot
// The kind's own matchSubstituteLargeStr when it has one; otherwise matchLargeStr, then for
// each match j the template with every $1 replaced by the matched bytes, appended to
// replacements (emptied first) with a NUL, its start at index j of offsets. The number of
// matches (no more than the pairs the matches table holds); 0 after the error above or when
// memory ran out.
int32_t matchSubstituteLargeStr_matcher_o(matcher_o *m, dl_tab *matches, d_string *replacements, dl_tab *offsets,
                                          const char *text, void *argument, const char *templ, int flag);
// Replaces output's contents with the template, the matched text written in place of each
// two-byte marker $1 (a $ not followed by 1 is copied as it is). output's text, or null when
// memory ran out.
char *substitute_local(d_string *output, const char *matched, const char *templ);

// Files. Both read input in blocks of at most MATCHER_BLOCK bytes, a full one ending just
// after its last line end (without one, before a UTF-8 sequence it would cut; the rest starts
// the next block), match each block on its own and write every input byte once, in order.
// Matches a kind reports out of order, past the block or overlapping an earlier one are
// passed over. 1; 0 after "Cannot read the text to match." or "Cannot write the matched
// text." (output flushed and checked) or when memory ran out.
// Every match between "<<" and ">>" (matchLargeStr, flag 0).
int match_file_matcher_o(FILE *output, FILE *input, matcher_o *m, void *argument);
// Every match replaced by its replacement text (matchSubstituteLargeStr_matcher_o).
int match_substitute_file_matcher_o(FILE *output, FILE *input, matcher_o *m, void *argument, const char *templ,
                                    int flag);
