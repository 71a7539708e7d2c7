// The default root dictionary: its root and tag texts and its row among the dictionary kinds.
#include "qvmrph/mdic_o/def_mdic.h"

#include "qvmrph/mdic_o/seg_mdic_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/pup_exception.h"

namespace {
struct roots_context {
    const seg_mdic *d;
    d_strings *roots;
    d_strings *tags;
    uint32_t count;
    d_string *root_text;
    d_string *tag_text;
};
}   // namespace

static int emit_roots(void *context, const seg_walk_segment *segments, uint32_t count)
{
    auto *c = static_cast<roots_context *>(context);
    clear_d_string(c->root_text);
    clear_d_string(c->tag_text);
    for (uint32_t i = 0; i < count; i++) {
        const char *separator = i > 0 ? "/" : "";
        if (fast_strcat_d_string(c->root_text, separator) == 0 ||
            fast_strcat_d_string(c->root_text, text_seg_mdic_walk(c->d, segments[i].stem)) == 0 ||
            fast_strcat_d_string(c->tag_text, separator) == 0 ||
            fast_strcat_d_string(c->tag_text, text_seg_mdic_walk(c->d, segments[i].tag)) == 0)
            return 0;
    }
    if (set_at_d_strings(c->roots, c->count, get_buff_d_string(c->root_text)) == 0 ||
        set_at_d_strings(c->tags, c->count, get_buff_d_string(c->tag_text)) == 0)
        return 0;
    c->count++;
    return 1;
}

uint32_t get_roots_def_mdic(d_strings *roots, d_strings *tags, const char *word, const def_mdic *d,
                            seg_walk_scratch *scratch)
{
    if (QV_FAILED(roots != nullptr && tags != nullptr && word != nullptr && d != nullptr))
        return 0;
    roots_context c{d, roots, tags, 0, init_d_string(64), init_d_string(64)};
    if (c.root_text != nullptr && c.tag_text != nullptr)
        seg_mdic_walk(d, word, seg_walk_rules::plain, scratch, emit_roots, &c);
    free_d_string(c.root_text);
    free_d_string(c.tag_text);
    return c.count;
}

// Every type word without a row of its own is served here, for freeing, files and roots only.
constinit const mdic_o_kind def_mdic_kind = {
    .type = MDIC_O_DEFAULT,
    .name = "def_mdic",
    .reader = read_seg_mdic_o<MDIC_O_DEFAULT>,
    .relocator = nullptr,
    .slots = {.free = free_seg_mdic_o,
              .write = write_seg_mdic_o,
              .get_roots = get_roots_seg_mdic_o<get_roots_def_mdic>},
};
