// The shell's slots over the shared segmenting record, and the stem escaping of root texts.
#include "qvmrph/mdic_o/seg_mdic_kinds.h"

#include <cstddef>

#include "qvmrph/mdic_o/seg_mdic.h"
#include "qvstd/d_string.h"

// The shell hands over the record's head; the record opens with the same two words.
static_assert(offsetof(seg_mdic, type) == offsetof(mdic_o, type));
static_assert(offsetof(seg_mdic, use_count) == offsetof(mdic_o, count));

void free_seg_mdic_o(mdic_o *d) { free_seg_mdic(as_seg_mdic(d)); }
int write_seg_mdic_o(const mdic_o *d, FILE *file) { return fwrite_seg_mdic_body(as_seg_mdic(d), file); }
uint64_t mem_seg_mdic_o(const mdic_o *d) { return mem_seg_mdic(as_seg_mdic(d)); }
uint64_t serialize_seg_mdic_o(void *place, const mdic_o *d) { return serialize_seg_mdic(place, as_seg_mdic(d)); }
mdic *init_mdic_seg_mdic_o(mdic_o *d) { return init_mdic_seg_mdic(as_seg_mdic(d)); }

mdic_o *relocate_seg_mdic_o(void *image, const image_extent *extent, plmr *pool)
{
    return as_mdic_o(offset_pointers_seg_mdic_with_plmr(image, extent, pool));
}

void free_image_seg_mdic_o(mdic_o *d, plmr *pool) { rm_offset_seg_mdic(as_seg_mdic(d), pool); }

int append_escaped_seg_mdic(d_string *out, const char *text, uint64_t n)
{
    uint64_t from = 0;
    for (uint64_t i = 0; i < n; i++) {
        if (text[i] != '/' && text[i] != '\\')
            continue;
        if (fast_strncat_d_string(out, text + from, i - from) == 0 || fast_strcat_d_string(out, "\\") == 0)
            return 0;
        from = i;
    }
    return fast_strncat_d_string(out, text + from, n - from);
}
