// The Korean segmenting dictionary: its merge and split rules, its root and tag texts and its
// row among the dictionary kinds. The walk runs with the Korean rules on replacements.
#include "qvmrph/mdic_o/kr_mdic.h"

#include <cstring>

#include "qvmrph/mdic_o/seg_mdic_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

// ---------------------------------------------------------------------------------------
// Lookup.

// Tags beginning with "G" join the previous segment, except these.
static bool joins_previous(const char *tag)
{
    // The comparisons are exact, so "GAH" joins while "GAH.N" stays a segment of its own. An empty
    // tag fails the first test and does not join.
    return tag[0] == 'G' && strcmp(tag, "GAX") != 0 && strcmp(tag, "GAC") != 0 && strcmp(tag, "GAH.N") != 0;
}

// Where text first occurs in word (QV_NONE: nowhere); past its end when after is set.
static uint32_t find_in_word(const char *word, const char *text, bool after)
{
    const char *at = strstr(word, text);
    if (at == nullptr)
        return QV_NONE;
    // The result is a byte offset, not a character count. An empty text would match at 0, so
    // merge_kr_mdic tests for empty stems before it calls.
    return static_cast<uint32_t>(at - word) + (after ? static_cast<uint32_t>(strlen(text)) : 0);
}

// Gives 1 when s became a new segment of segmentation n, 0 when it was absorbed by moving the last
// segment's end, and -1 when the result could not be changed.
static int merge_kr_mdic(seg_mdic_result *r, uint32_t n, const seg_merge_segment &s, const seg_merge_segment *previous)
{
    const auto count = static_cast<uint32_t>(get_at_dl_tab(r->seg_counts, n));
    const auto lengthen = [&](uint32_t end) { return set_last_end_seg_mdic_result(r, n, end) != 0 ? 0 : -1; };
    // With count 0 there is nothing to lengthen, so a joining tag that opens the word still
    // becomes a segment.
    if (count > 0 && joins_previous(s.tag))
        return lengthen(s.end);
    uint32_t start = s.start;
    if (s.start == s.end) {
        // Inside a replaced span: split the span between the previous segment and this one.
        const char *word = get_buff_d_string(r->word);
        const uint32_t p = *s.dic_stem == '\0' ? 0 : find_in_word(word, s.dic_stem, false);
        uint32_t q = QV_NONE;
        if (previous != nullptr && *previous->dic_stem != '\0')
            q = find_in_word(word, previous->dic_stem, true);
        const bool q_inside = q != QV_NONE && q < s.end;
        // Take word "abxcd", previous stem "ab" at 0, this stem "cd" and s.end 5: p is 3 and q is
        // 2. After a noun the cut falls at 2, so "x" goes to the new segment; after any other tag
        // it falls at 3 and "x" stays with the previous one.
        if (p != QV_NONE && previous != nullptr && previous->start < p && p < s.end) {
            const bool noun = strcmp(previous->tag, "NN") == 0 || strcmp(previous->tag, "NNP") == 0;
            start = q_inside && noun ? q : p;
        } else if (q_inside) {
            start = q;
        } else {
            // Neither stem gives a cut inside the span, so the segment is not added and the last
            // one runs on to s.end.
            return lengthen(s.end);
        }
        // The end must move before the new segment is added, because lengthen acts on whichever
        // segment is last. Here it may also pull that end back to the cut.
        if (lengthen(start) < 0)
            return -1;
    }
    return add_seg_seg_mdic_result(r, n, s.stem, s.tag, start, s.end) != 0 ? 1 : -1;
}

uint32_t lookup_kr_mdic(kr_mdic_result *r, const char *word, const kr_mdic *d, seg_walk_scratch *scratch)
{
    return lookup_seg_mdic_result(r, word, d, seg_walk_rules::korean, merge_kr_mdic, 1, scratch);
}

// ---------------------------------------------------------------------------------------
// Roots.

namespace {
struct roots_context {
    const seg_mdic *d;
    const char *word;
    uint64_t length;
    seg_roots_out out;
};
}   // namespace

static int emit_roots(void *context, const seg_walk_segment *segments, uint32_t count)
{
    auto *c = static_cast<roots_context *>(context);
    d_string *R = c->out.root_text;
    d_string *T = c->out.tag_text;
    // The two buffers are reused for each path, so they restart at "/" here; a path without
    // segments leaves just "/" in both.
    if (strcpy_d_string(R, "/") == 0 || strcpy_d_string(T, "/") == 0)
        return 0;
    for (uint32_t i = 0; i < count; i++) {
        uint64_t stem_length = 0;
        const char *stem = stem_or_span_seg_mdic(c->d, segments[i], c->word, c->length, &stem_length);
        // Only the stem passes through the escaping helper; the tag text is appended as it stands.
        if (append_escaped_seg_mdic(R, stem, stem_length) == 0 || fast_strcat_d_string(R, "/") == 0 ||
            fast_strcat_d_string(T, text_seg_mdic_walk(c->d, segments[i].tag)) == 0 ||
            fast_strcat_d_string(T, "/") == 0)
            return 0;
    }
    return keep_roots_seg_mdic(&c->out);
}

uint32_t get_roots_kr_mdic(d_strings *roots, d_strings *tags, const char *word, const kr_mdic *d,
                           seg_walk_scratch *scratch)
{
    if (QV_FAILED(roots != nullptr && tags != nullptr && word != nullptr && d != nullptr))
        return 0;
    roots_context c{d, word, strlen(word), {}};
    // When opening fails the walk is skipped, but closing still runs and supplies the count in
    // both cases.
    if (open_roots_seg_mdic(&c.out, roots, tags))
        seg_mdic_walk(d, word, seg_walk_rules::korean, scratch, emit_roots, &c);
    return close_roots_seg_mdic(&c.out);
}

// ---------------------------------------------------------------------------------------
// Row.

constinit const mdic_o_kind kr_mdic_kind =
    seg_mdic_lookup_kind_row<MDIC_O_KR_SEG, get_roots_kr_mdic, lookup_kr_mdic>("kr_mdic");
