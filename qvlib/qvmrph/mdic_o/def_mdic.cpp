// The default root dictionary: its root and tag texts and its row among the dictionary kinds.
#include "qvmrph/mdic_o/def_mdic.h"

#include "qvmrph/mdic_o/seg_mdic_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/pup_exception.h"

namespace {
struct roots_context {
    const seg_mdic *d;
    seg_roots_out out;
};
}   // namespace

static int emit_roots(void *context, const seg_walk_segment *segments, uint32_t count)
{
    auto *c = static_cast<roots_context *>(context);
    d_string *R = c->out.root_text;
    d_string *T = c->out.tag_text;
    clear_d_string(R);
    clear_d_string(T);
    for (uint32_t i = 0; i < count; i++) {
        const char *separator = i > 0 ? "/" : "";
        if (fast_strcat_d_string(R, separator) == 0 ||
            fast_strcat_d_string(R, text_seg_mdic_walk(c->d, segments[i].stem)) == 0 ||
            fast_strcat_d_string(T, separator) == 0 ||
            fast_strcat_d_string(T, text_seg_mdic_walk(c->d, segments[i].tag)) == 0)
            return 0;
    }
    return keep_roots_seg_mdic(&c->out);
}

uint32_t get_roots_def_mdic(d_strings *roots, d_strings *tags, const char *word, const def_mdic *d,
                            seg_walk_scratch *scratch)
{
    if (QV_FAILED(roots != nullptr && tags != nullptr && word != nullptr && d != nullptr))
        return 0;
    roots_context c{d, {}};
    if (open_roots_seg_mdic(&c.out, roots, tags))
        seg_mdic_walk(d, word, seg_walk_rules::plain, scratch, emit_roots, &c);
    return close_roots_seg_mdic(&c.out);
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
