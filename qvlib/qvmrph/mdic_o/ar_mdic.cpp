// The Arabic segmenting dictionary: its lookup merge rule, its root and tag texts (shared
// with the Persian kind) and its row among the dictionary kinds.
#include "qvmrph/mdic_o/ar_mdic.h"

#include <cstring>

#include "qvmrph/mdic_o/seg_mdic_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/hash_string.h"

// ---------------------------------------------------------------------------------------
// Lookup.

// A noun suffix after the first segment lengthens the previous one instead of standing alone.
static int merge_ar_mdic(seg_mdic_result *r, uint32_t n, const seg_merge_segment &segment, const seg_merge_segment *)
{
    // The result is 1 for a new segment, 0 for a merge and -1 for a failure. With a previous
    // segment over 0 to 4, an "N_SUFF" segment over 4 to 6 only moves that end to 6, and its own
    // stem and tag are not recorded. As the first segment it has nothing to lengthen and is added
    // normally.
    if (get_at_dl_tab(r->seg_counts, n) > 0 && strcmp(segment.tag, AR_MDIC_NOUN_SUFFIX) == 0)
        return set_last_end_seg_mdic_result(r, n, segment.end) != 0 ? 0 : -1;
    return add_seg_seg_mdic_result(r, n, segment.stem, segment.tag, segment.start, segment.end) != 0 ? 1 : -1;
}

uint32_t lookup_ar_mdic(ar_mdic_result *r, const char *word, const ar_mdic *d, seg_walk_scratch *scratch)
{
    return lookup_seg_mdic_result(r, word, d, seg_walk_rules::plain, merge_ar_mdic, 0, scratch);
}

// ---------------------------------------------------------------------------------------
// Roots.

namespace {
// What one emit_roots call needs from the next: out collects the kept analyses, seen remembers
// their keys, and key is a buffer reused for each. get_roots_ar_mdic creates key and seen and
// frees them after the walk.
struct roots_context {
    const seg_mdic *d;
    const char *word;
    uint64_t length;
    seg_roots_out out;
    d_string *key;
    hash_string *seen;
};
}   // namespace

// The text after the first mark in tag, or null when tag has no mark.
static const char *after_mark(const char *tag, const char *mark)
{
    // The mark may stand anywhere in the tag. A tag that ends with the mark gives an empty string,
    // which callers must tell apart from null.
    const char *at = strstr(tag, mark);
    return at != nullptr ? at + strlen(mark) : nullptr;
}

static int emit_roots(void *context, const seg_walk_segment *segments, uint32_t count)
{
    auto *c = static_cast<roots_context *>(context);
    d_string *R = c->out.root_text;
    d_string *T = c->out.tag_text;
    clear_d_string(R);
    clear_d_string(T);
    const char *prefix = nullptr;   // the pending extension of a "PF$" segment
    for (uint32_t i = 0; i < count; i++) {
        const char *tag = text_seg_mdic_walk(c->d, segments[i].tag);
        if (const char *extension = after_mark(tag, AR_MDIC_PREFIX_MARK)) {
            // A prefix in last place has no segment to extend, so it adds neither root nor tag
            // text; the closing "/" is still written below.
            if (i + 1 == count)
                break;
            // Only the latest prefix is pending: "PF$A", "PF$B", "V" gives "/V.B/". A bare "PF$"
            // clears an earlier one.
            prefix = *extension != '\0' ? extension : nullptr;
            continue;
        }
        uint64_t stem_length = 0;
        const char *stem = stem_or_span_seg_mdic(c->d, segments[i], c->word, c->length, &stem_length);
        if (fast_strcat_d_string(R, "/") == 0 || append_escaped_seg_mdic(R, stem, stem_length) == 0 ||
            fast_strcat_d_string(T, "/") == 0 || fast_strcat_d_string(T, tag) == 0)
            return 0;
        if (prefix != nullptr && (fast_strcat_d_string(T, ".") == 0 || fast_strcat_d_string(T, prefix) == 0))
            return 0;
        // One suffix is absorbed here: "V" followed by "SF$3MS" gives "/V.3MS/", and the suffix's
        // stem never reaches the root text. The extra step of i skips it; a second suffix in a row
        // gets an entry of its own with its full tag.
        if (i + 1 < count) {
            const char *next_tag = text_seg_mdic_walk(c->d, segments[i + 1].tag);
            if (const char *extension = after_mark(next_tag, AR_MDIC_SUFFIX_MARK)) {
                if (*extension != '\0' &&
                    (fast_strcat_d_string(T, ".") == 0 || fast_strcat_d_string(T, extension) == 0))
                    return 0;
                i++;
            }
        }
        prefix = nullptr;
    }
    if (fast_strcat_d_string(R, "/") == 0 || fast_strcat_d_string(T, "/") == 0)
        return 0;
    // One analysis per distinct pair of texts.
    clear_d_string(c->key);
    // The key joins both texts, as in "/a/b/,/P/V.3MS/", so analyses that share roots but differ
    // in tags are both kept.
    if (fast_strcat_d_string(c->key, get_buff_d_string(R)) == 0 || fast_strcat_d_string(c->key, ",") == 0 ||
        fast_strcat_d_string(c->key, get_buff_d_string(T)) == 0)
        return 0;
    if (get_info_hash_string(get_buff_d_string(c->key), c->seen) != QV_NONE)
        return 1;
    if (add_elt_hash_string(c->seen, get_buff_d_string(c->key), c->out.count) == HASH_STRING_ADD_FAILED)
        return 0;
    return keep_roots_seg_mdic(&c->out);
}

uint32_t get_roots_ar_mdic(d_strings *roots, d_strings *tags, const char *word, const ar_mdic *d,
                           seg_walk_scratch *scratch)
{
    if (QV_FAILED(roots != nullptr && tags != nullptr && word != nullptr && d != nullptr))
        return 0;
    roots_context c{d, word, strlen(word), {}, init_d_string(128), init_hash_string(100, 1)};
    // The walk starts only when the output and both helpers are ready; emit_roots uses them
    // without a check.
    if (open_roots_seg_mdic(&c.out, roots, tags) && c.key != nullptr && c.seen != nullptr)
        seg_mdic_walk(d, word, seg_walk_rules::plain, scratch, emit_roots, &c);
    free_d_string(c.key);
    free_hash_string(c.seen);
    return close_roots_seg_mdic(&c.out);
}

// ---------------------------------------------------------------------------------------
// Row.

constinit const mdic_o_kind ar_mdic_kind =
    seg_mdic_lookup_kind_row<MDIC_O_AR_SEG, get_roots_ar_mdic, lookup_ar_mdic>("ar_mdic");
