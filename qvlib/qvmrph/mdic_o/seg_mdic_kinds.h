// What the four segmenting kinds (ar, fa, kr, def) share beside the walk: the adapters that
// turn the shared record's operations into mdic_o slots, and the escaping of stems in root
// texts. Each kind's row is defined in its own module.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvmrph/mdic_o/mdic_o.h"

struct d_string;
struct seg_mdic;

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

// Appends the n bytes of text to out with a "\" before every "/" and "\"; 1, or 0 when out
// could not grow.
int append_escaped_seg_mdic(d_string *out, const char *text, uint64_t n);
