// What the four segmenting kinds (ar, fa, kr, def) share beside the walk: the adapters that
// turn the shared record's operations into mdic_o slots, the rows built from them, and the
// escaping of stems in root texts. Each kind's row is defined in its own module.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvmrph/mdic_o/mdic_o.h"
#include "qvmrph/mdic_o/seg_mdic.h"
#include "qvmrph/mdic_o/seg_mdic_result.h"
#include "qvmrph/mdic_o/seg_mdic_walk.h"

struct d_string;
struct d_strings;

// The shell's slots over a seg_mdic record.
void free_seg_mdic_o(mdic_o *d);
int write_seg_mdic_o(const mdic_o *d, FILE *file);
uint64_t mem_seg_mdic_o(const mdic_o *d);
uint64_t serialize_seg_mdic_o(void *place, const mdic_o *d);
mdic *init_mdic_seg_mdic_o(mdic_o *d);
mdic_o *relocate_seg_mdic_o(void *image, const image_extent *extent, plmr *pool);
void free_image_seg_mdic_o(mdic_o *d, plmr *pool);

inline const seg_mdic *as_seg_mdic(const mdic_o *d) { return reinterpret_cast<const seg_mdic *>(d); }
inline seg_mdic *as_seg_mdic(mdic_o *d) { return reinterpret_cast<seg_mdic *>(d); }
inline mdic_o *as_mdic_o(seg_mdic *d) { return reinterpret_cast<mdic_o *>(d); }

// A kind's roots and lookup as its module declares them.
using seg_roots_fn = uint32_t (*)(d_strings *roots, d_strings *tags, const char *word, const seg_mdic *d,
                                  seg_walk_scratch *scratch);
using seg_lookup_fn = uint32_t (*)(seg_mdic_result *r, const char *word, const seg_mdic *d,
                                   seg_walk_scratch *scratch);

// The kind's own slots under the shell's signatures (no scratch: the walk makes its own).
template <seg_roots_fn get_roots>
uint32_t get_roots_seg_mdic_o(d_strings *roots, d_strings *tags, const char *word, const mdic_o *d)
{
    return get_roots(roots, tags, word, as_seg_mdic(d), nullptr);
}
template <seg_lookup_fn lookup>
uint32_t lookup_seg_mdic_o(mdic_result_o *r, const char *word, const mdic_o *d)
{
    return lookup(reinterpret_cast<seg_mdic_result *>(r), word, as_seg_mdic(d), nullptr);
}
template <int32_t type>
mdic_o *read_seg_mdic_o(FILE *file)
{
    return as_mdic_o(fread_seg_mdic_body(file, type));
}
template <int32_t type>
mdic_result_o *init_seg_mdic_result_o()
{
    return reinterpret_cast<mdic_result_o *>(init_seg_mdic_result(type));
}

// The row of a kind read, written and imaged as the shared record, with its own roots.
template <int32_t type, seg_roots_fn get_roots>
constexpr mdic_o_kind seg_mdic_kind_row(const char *name)
{
    return {.type = type,
            .name = name,
            .reader = read_seg_mdic_o<type>,
            .relocator = relocate_seg_mdic_o,
            .slots = {.free = free_seg_mdic_o,
                      .write = write_seg_mdic_o,
                      .get_roots = get_roots_seg_mdic_o<get_roots>,
                      .mem = mem_seg_mdic_o,
                      .serialize = serialize_seg_mdic_o,
                      .init_mdic = init_mdic_seg_mdic_o,
                      .free_image = free_image_seg_mdic_o}};
}
// The same with its own lookup into the shared results, made with the kind's type word.
template <int32_t type, seg_roots_fn get_roots, seg_lookup_fn lookup>
constexpr mdic_o_kind seg_mdic_lookup_kind_row(const char *name)
{
    mdic_o_kind row = seg_mdic_kind_row<type, get_roots>(name);
    row.slots.lookup = lookup_seg_mdic_o<lookup>;
    row.slots.init_result = init_seg_mdic_result_o<type>;
    row.slots.free_result = free_seg_mdic_result_o;
    row.slots.clear_result = clear_seg_mdic_result_o;
    row.slots.nb_results = nb_results_seg_mdic_result_o;
    row.slots.nb_segs = nb_segs_seg_mdic_result_o;
    row.slots.term = term_seg_mdic_result_o;
    row.slots.stem = stem_seg_mdic_result_o;
    row.slots.tag = tag_seg_mdic_result_o;
    return row;
}

// The texts of a kind's roots: per path of the walk one root and one tag text, kept at
// index count of roots and tags.
struct seg_roots_out {
    d_strings *roots = nullptr;
    d_strings *tags = nullptr;
    uint32_t count = 0;
    d_string *root_text = nullptr;
    d_string *tag_text = nullptr;
};
// Starts out over roots and tags with its two texts; false when memory ran out (out is
// closed all the same).
bool open_roots_seg_mdic(seg_roots_out *out, d_strings *roots, d_strings *tags);
// Frees out's texts; the number of analyses kept.
uint32_t close_roots_seg_mdic(seg_roots_out *out);
// Keeps root_text and tag_text at index count and raises it; 1, or 0 when memory ran out.
int keep_roots_seg_mdic(seg_roots_out *out);
// Segment s's stem, or the bytes of its span in word (of length bytes, which bound the span)
// when the stem is empty; its bytes in *n.
const char *stem_or_span_seg_mdic(const seg_mdic *d, const seg_walk_segment &s, const char *word, uint64_t length,
                                  uint64_t *n);

// Appends the n bytes of text to out with a "\" before every "/" and "\"; 1, or 0 when out
// could not grow.
int append_escaped_seg_mdic(d_string *out, const char *text, uint64_t n);
