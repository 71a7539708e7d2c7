// The Persian segmenting dictionary: the Arabic roots under type word 6, no lookup.
#include "qvmrph/mdic_o/fa_mdic.h"

#include "qvmrph/mdic_o/ar_mdic.h"
#include "qvmrph/mdic_o/seg_mdic_kinds.h"

uint32_t get_roots_fa_mdic(d_strings *roots, d_strings *tags, const char *word, const fa_mdic *d,
                           seg_walk_scratch *scratch)
{
    return get_roots_ar_mdic(roots, tags, word, d, scratch);
}

mdic *init_mdic_fa_mdic(fa_mdic *d) { return init_mdic_seg_mdic(d); }

static uint32_t get_roots_fa_mdic_o(d_strings *roots, d_strings *tags, const char *word, const mdic_o *d)
{
    return get_roots_fa_mdic(roots, tags, word, as_seg_mdic(d));
}

static mdic_o *read_fa_mdic_o(FILE *file) { return as_mdic_o(fread_fa_mdic(file)); }

const mdic_o_kind fa_mdic_kind = {
    .type = MDIC_O_FA_SEG,
    .name = "fa_mdic",
    .reader = read_fa_mdic_o,
    .relocator = relocate_seg_mdic_o,
    .slots = {.free = free_seg_mdic_o,
              .write = write_seg_mdic_o,
              .get_roots = get_roots_fa_mdic_o,
              .mem = mem_seg_mdic_o,
              .serialize = serialize_seg_mdic_o,
              .init_mdic = init_mdic_seg_mdic_o,
              .free_image = free_image_seg_mdic_o},
};
