// alph_set: the alphabet set (kind 9988323), one numbering over several alphabets in a row.
// Member 0 (the primary, a compiled resource's fixed alphabet) comes first, each secondary
// member's letters after those of the members before it, so new strings of a document or a
// session go to the last member without renumbering anything. The primary is not stored with
// the set: a set read from a stream gets it from its owner (set_primary_alph_alph_set).
#pragma once

#include <cstdint>
#include <cstdio>

#include "zade/alph_o.h"

struct dl_tab;
struct dp_tab;

constexpr int32_t ALPH_SET_FILE_TYPE = 2309483;
constexpr int32_t ALPH_SET_VERSION = 1;

struct alph_set {
    int32_t owner;       // owner tag first, then the use count
    uint32_t count;
    uint32_t nb_alphs;   // members
    dp_tab *alphs;       // member shells, 0 the primary
    dl_tab *ends;        // ends[i]: letters of members 0 .. i together
};

alph_set *init_alph_set();   // empty; null when no memory
// Member 0 becomes alph (a primary already there released through its rmO with the set's
// owner); alph takes a use when its owner is the set's. ends recomputed; 1.
int set_primary_alph_alph_set(alph_set *set, alph_o *alph);
// alph becomes the last member; 0 for a set without a member, else 1.
int add_secondary_alph_alph_set(alph_set *set, alph_o *alph);
// Empties the last member through its clearO (when the kind has one) and sets its end
// again; 0 without members, else 1.
int reset_last_alph_alph_set(alph_set *set);
int set_threadid_alph_set(alph_set *set, int32_t owner);   // 1
// Owner first: nothing unless it matches; then one use less, or every member released
// through its rmO (with that owner) and the set freed.
void rm_alph_set(alph_set *set, int32_t owner);
// A new shell (ALPH_SET) with the set's owner; the set takes a use when that owner is 0.
alph_o *alph_set_to_alph_o(alph_set *set);
uint32_t nb_letters_alph_set(const alph_set *set);   // ends of the last member, 0 without one

// Stream body after the alphabet framing and the kind's header (106, 9988323), little-endian
// int32: 2309483, version 1, cookie (1 and number: the set follows; 0 and
// number: a set already in this stream), nb_alphs, nb_alphs ends, then each member after
// the primary as write_alph_o writes it. 1, or 0 on a write error.
int write_partial_alph_set(FILE *file, alph_set *set);
// A new set without its primary (member 0 is primary when given, taking a use like
// set_primary_alph_alph_set),
// or the set already read under its cookie; null after "Incorrect file type", "Unknown
// version", the truncation error, "Corrupt alphabet set: %s" or a member's error.
alph_set *read_partial_alph_set(alph_o *primary, FILE *file);
// The reader of the registry's row: a new shell over read_partial_alph_set(null, file).
alph_o *read_alph_o_alph_set(FILE *file);
