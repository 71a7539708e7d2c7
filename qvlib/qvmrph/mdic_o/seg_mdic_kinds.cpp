// The shell's slots over the shared segmenting record, and the stem escaping of root texts.
#include "qvmrph/mdic_o/seg_mdic_kinds.h"

#include <cstddef>
#include <cstring>

#include "qvmrph/mdic_o/seg_mdic.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"

// The shell hands over the record's head; the record opens with the same two words.
static_assert(offsetof(seg_mdic, type) == offsetof(mdic_o, type));
// The casts between mdic_o and seg_mdic rely on these equal offsets: the shell reads both words
// through its own head type.
static_assert(offsetof(seg_mdic, use_count) == offsetof(mdic_o, count));

// The cast checks nothing, so these adapters belong in rows whose records really are seg_mdic.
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

bool open_roots_seg_mdic(seg_roots_out *out, d_strings *roots, d_strings *tags)
{
    *out = {.roots = roots, .tags = tags, .count = 0, .root_text = init_d_string(64), .tag_text = init_d_string(64)};
    // On false one of the two texts may still be allocated, so close_roots_seg_mdic has to run
    // either way.
    return out->root_text != nullptr && out->tag_text != nullptr;
}

uint32_t close_roots_seg_mdic(seg_roots_out *out)
{
    free_d_string(out->root_text);
    free_d_string(out->tag_text);
    out->root_text = out->tag_text = nullptr;
    return out->count;
}

int keep_roots_seg_mdic(seg_roots_out *out)
{
    // The count goes up after both texts are stored. If the tag fails, the root already written
    // lies at an index that is not counted.
    if (set_at_d_strings(out->roots, out->count, get_buff_d_string(out->root_text)) == 0 ||
        set_at_d_strings(out->tags, out->count, get_buff_d_string(out->tag_text)) == 0)
        return 0;
    out->count++;
    return 1;
}

const char *stem_or_span_seg_mdic(const seg_mdic *d, const seg_walk_segment &s, const char *word, uint64_t length,
                                  uint64_t *n)
{
    const char *stem = text_seg_mdic_walk(d, s.stem);
    *n = strlen(stem);
    if (*n > 0)
        return stem;
    // The end is cut to the word first and the start to the end: in a word of 5 bytes, span 3 to 9
    // gives 2 bytes and span 7 to 9 gives none. The result is not NUL-terminated at the span's
    // end, so callers must use *n.
    const uint64_t end = s.end < length ? s.end : length;
    const uint64_t start = s.start < end ? s.start : end;
    *n = end - start;
    return word + start;
}

int append_escaped_seg_mdic(d_string *out, const char *text, uint64_t n)
{
    uint64_t from = 0;
    for (uint64_t i = 0; i < n; i++) {
        if (text[i] != '/' && text[i] != '\\')
            continue;
        if (fast_strncat_d_string(out, text + from, i - from) == 0 || fast_strcat_d_string(out, "\\") == 0)
            return 0;
        // The run restarts at the special byte itself, which is then copied with what follows:
        // "a/b" is appended as "a", "\" and "/b".
        from = i;
    }
    return fast_strncat_d_string(out, text + from, n - from);
}
