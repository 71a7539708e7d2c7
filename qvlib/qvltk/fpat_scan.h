// (internal) fpat_scan: how the phrase matcher steps through its automata, shared by the
// whole-text and the incremental matchers. A view reads a direct-access automaton or
// transducer cell by cell, or any other representation through its operation slots; the
// whole-text pass and the failure step are written once over the views.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qvfs/core/fso.h"

struct at_dir_13;
struct dl_tab;
struct tr_d143;

// Direct-access automaton (486949). States are bases: a base reached from 0 or through a
// target lies at most len - 256, so base + byte stays inside the arrays.
struct fpat_dir13_view {
    const uint8_t *check = nullptr;
    const uint32_t *targets32 = nullptr;
    const uint16_t *targets16 = nullptr;
    uint32_t last_base = 0;
    uint8_t filler = 0;
    uint8_t final_mark = 0;
    static constexpr bool has_outputs = false;

    bool init(const at_dir_13 *a);   // false for an empty automaton
    uint32_t target(uint32_t cell) const { return targets32 != nullptr ? targets32[cell] : targets16[cell]; }
    bool step(uint32_t &s, uint32_t c, uint32_t &) const
    {
        if (c > 255 || c == filler || c == final_mark || check[s + c] != c)
            return false;
        s = target(s + c);
        return true;
    }
    int32_t type(uint32_t s) const
    {
        const uint32_t cell = s + final_mark;
        return check[cell] == final_mark ? static_cast<int32_t>(target(cell)) : 0;
    }
    bool valid(uint32_t s) const { return s <= last_base; }
};

// Direct-access transducer (164): the same cells with an output each. A marker letter
// that is also a letter of transitions is told apart as the transducer's own lookups do.
struct fpat_dir164_view {
    const uint8_t *check = nullptr;
    const uint32_t *output = nullptr;
    const uint32_t *targets32 = nullptr;
    const uint16_t *targets16 = nullptr;
    uint32_t last_base = 0;
    uint8_t free_letter = 0;
    uint8_t final_letter = 0;
    uint8_t marks = 0;
    static constexpr bool has_outputs = true;

    bool init(const tr_d143 *tr);   // false for an empty transducer
    uint32_t target(uint32_t cell) const { return targets32 != nullptr ? targets32[cell] : targets16[cell]; }
    uint32_t empty_target() const { return targets32 != nullptr ? 0xFFFFFFFFu : 0xFFFFu; }
    bool is_transition(uint32_t cell, uint32_t c) const;   // the rare marker case
    bool step(uint32_t &s, uint32_t c, uint32_t &sum) const
    {
        if (c > 255)
            return false;
        const uint32_t cell = s + c;
        if (check[cell] != c || ((c == free_letter || c == final_letter) && !is_transition(cell, c)))
            return false;
        sum += output[cell];
        s = target(cell);
        return true;
    }
    int32_t type(uint32_t s) const
    {
        const uint32_t cell = s + final_letter;
        return check[cell] == final_letter && !is_transition(cell, final_letter) ? static_cast<int32_t>(target(cell))
                                                                                 : 0;
    }
    bool valid(uint32_t s) const { return s <= last_base; }
};

// Any other representation, through firstTransLetX, arrStateX and stateType with one
// transition iterator taken at init and given back by release. States below bound are
// walked: the state count, or for the multi-band direct form (states are table bases, and
// a mapped one counts no states) its cell count.
struct fpat_fso_view {
    fso *f = nullptr;
    void *iterator = nullptr;
    uint32_t bound = 0;
    static constexpr bool has_outputs = false;

    bool init(fso *automaton);   // false when a slot is missing or no iterator could be had
    void release();
    bool step(uint32_t &s, uint32_t c, uint32_t &) const
    {
        if (f->slots.firstTransLetX(f, iterator, s, c, 0) == nullptr)
            return false;
        s = f->slots.arrStateX(f, iterator);
        return true;
    }
    int32_t type(uint32_t s) const { return f->slots.stateType(f, s); }
    bool valid(uint32_t s) const { return s < bound; }
};

// One of the three, chosen at run time from the automaton's type tag.
struct fpat_any_view {
    enum kind_t : uint8_t { NONE, DIR13, DIR164, FSO } kind = NONE;
    fpat_dir13_view dir13;
    fpat_dir164_view dir164;
    fpat_fso_view other;

    bool init(fso *automaton);   // false (kind NONE) for a null, empty or unwalkable automaton
    void release();
    bool has_outputs() const { return kind == DIR164; }
    bool step(uint32_t &s, uint32_t c, uint32_t &sum) const
    {
        switch (kind) {
        case DIR13: return dir13.step(s, c, sum);
        case DIR164: return dir164.step(s, c, sum);
        case FSO: return other.step(s, c, sum);
        default: return false;
        }
    }
    int32_t type(uint32_t s) const
    {
        switch (kind) {
        case DIR13: return dir13.type(s);
        case DIR164: return dir164.type(s);
        case FSO: return other.type(s);
        default: return 0;
        }
    }
    bool valid(uint32_t s) const
    {
        switch (kind) {
        case DIR13: return dir13.valid(s);
        case DIR164: return dir164.valid(s);
        case FSO: return other.valid(s);
        default: return false;
        }
    }
};

// The band-0 default letter of the automaton's property record, or QV_NONE.
uint32_t default_letter_fpat_scan(fso *f);

// The state after s when s has no transition on c of its own: the failure table is
// followed until a state has one (taken) or state 0 is reached (0). A failure entry that
// names no state of the automaton, or a walk longer than the table (a loop a sound table
// never has), ends at 0: tables come from files.
template <class View>
uint32_t fall_back_fpat_scan(const View &fwd, const int32_t *fail, uint32_t fail_count, uint32_t s, uint32_t c)
{
    uint32_t ignored = 0;
    for (uint32_t steps = 0; s != 0 && steps <= fail_count; steps++) {
        s = s < fail_count ? static_cast<uint32_t>(fail[s]) : 0;
        if (!fwd.valid(s))
            return 0;
        if (fwd.step(s, c, ignored))
            return s;
    }
    return 0;
}

// One whole-text pass of string matching over the bytes up to the NUL or the limit.
struct fpat_scan_job {
    const unsigned char *text = nullptr;   // anchor bytes included
    uint32_t limit = 0;                    // positions at or past it are not examined
    int32_t shift = 0;                     // 1 when a start anchor byte precedes the caller's text
    int64_t text_len = -1;                 // the caller's text length when anchors were added, else -1
    int32_t match_type = 0;
    const int32_t *fail = nullptr;
    uint32_t fail_count = 0;
    uint32_t fwd_default = 0;              // QV_NONE when none
    uint32_t rev_default = 0;
    dl_tab *occ = nullptr;
    dl_tab *infos = nullptr;
    uint32_t first = 0;                    // occurrences before it are another call's: never compared
    uint32_t count = 0;                    // occurrences so far
};
// The total number of occurrences; so far when either automaton cannot be walked.
uint32_t run_fpat_scan(fpat_scan_job *job, fso *forward, fso *reversed);

// Walks all n bytes through f, backwards (last byte first) or forwards; true when every
// byte was walked and the state reached is accepting, *info then the output sum of a
// direct-access transducer or the state's type.
bool walk_whole_fpat_scan(int32_t *info, const unsigned char *bytes, size_t n, fso *f, bool backwards);
// Walks f forwards as far as the bytes have transitions: *walked the bytes walked, *type
// the type of the state where the walk stopped. false when f cannot be walked.
bool walk_prefix_fpat_scan(size_t *walked, int32_t *type, const unsigned char *bytes, size_t n, fso *f);
