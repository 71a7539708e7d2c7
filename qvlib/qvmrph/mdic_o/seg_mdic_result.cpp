// Segmentation results: the tables a segmenting lookup fills, their getters and text forms,
// and the two kinds' names over the one layout.
#include "qvmrph/mdic_o/seg_mdic_result.h"

#include <algorithm>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/d2_strings.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/tables_2d.h"
#include "zade/hash_string.h"

// Starting sizes handed to the constructors below; the word's buffer takes the row figure as its
// room too.
static constexpr uint32_t RESULT_ROWS = 10;
static constexpr uint32_t INDEX_CAPACITY = 1000;

seg_mdic_result *init_seg_mdic_result(int32_t type)
{
    // Zeroed memory gives both result counters their starting value of 0.
    auto *r = static_cast<seg_mdic_result *>(qv_alloc0(sizeof(seg_mdic_result)));
    if (r == nullptr)
        return nullptr;
    r->type = type;
    r->word = init_d_string(RESULT_ROWS);
    r->seg_stems = init_d2_strings(RESULT_ROWS);
    r->seg_tags = init_d2_strings(RESULT_ROWS);
    r->seg_counts = init_dl_tab(RESULT_ROWS);
    r->seg_starts = init_dl2_tab(RESULT_ROWS);
    r->seg_ends = init_dl2_tab(RESULT_ROWS);
    // Maps the text of a segmentation to its number, which is how emit_lookup finds duplicates.
    r->seg_index = init_hash_string(INDEX_CAPACITY, 1);
    r->dic_stems = init_d2_strings(RESULT_ROWS);
    r->dic_tags = init_d2_strings(RESULT_ROWS);
    r->dic_seg_counts = init_dl_tab(RESULT_ROWS);
    r->dic_to_seg = init_dl_tab(RESULT_ROWS);
    r->scratch = init_d_string(100);
    r->span = init_d_string(100);
    // All the parts are requested before this single test, so each pointer is by now either null
    // or owned, and one call to the free function covers whichever of them failed.
    if (r->word == nullptr || r->seg_stems == nullptr || r->seg_tags == nullptr || r->seg_counts == nullptr ||
        r->seg_starts == nullptr || r->seg_ends == nullptr || r->seg_index == nullptr || r->dic_stems == nullptr ||
        r->dic_tags == nullptr || r->dic_seg_counts == nullptr || r->dic_to_seg == nullptr || r->scratch == nullptr ||
        r->span == nullptr) {
        free_seg_mdic_result(r);
        return nullptr;
    }
    return r;
}

void free_seg_mdic_result(seg_mdic_result *r)
{
    if (r == nullptr)
        return;
    free_d_string(r->word);
    free_d2_strings(r->seg_stems);
    free_d2_strings(r->seg_tags);
    free_dl_tab(r->seg_counts);
    free_dl2_tab(r->seg_starts);
    free_dl2_tab(r->seg_ends);
    free_hash_string(r->seg_index);
    free_d2_strings(r->dic_stems);
    free_d2_strings(r->dic_tags);
    free_dl_tab(r->dic_seg_counts);
    free_dl_tab(r->dic_to_seg);
    free_d_string(r->scratch);
    free_d_string(r->span);
    qv_free(r);
}

// Empties the tables for the next word and keeps the record. The index has to be emptied with the
// rows: a key left from the previous word would map to a number that no longer exists.
void clear_seg_mdic_result(seg_mdic_result *r)
{
    if (r == nullptr)
        return;
    clear_d_string(r->word);
    clear_d2_strings(r->seg_stems);
    clear_d2_strings(r->seg_tags);
    clear_dl_tab(r->seg_counts);
    clear_dl2_tab(r->seg_starts);
    clear_dl2_tab(r->seg_ends);
    clear_hash_string(r->seg_index);
    clear_d2_strings(r->dic_stems);
    clear_d2_strings(r->dic_tags);
    clear_dl_tab(r->dic_seg_counts);
    clear_dl_tab(r->dic_to_seg);
    // The getters are bounded by these two counters, so resetting them hides the old rows. scratch
    // and span are left alone, as they are rewritten before each use.
    r->nb_results = 0;
    r->nb_dic_results = 0;
}

// ---------------------------------------------------------------------------------------
// Access.

uint32_t get_nb_results_seg_mdic_result(const seg_mdic_result *r) { return r != nullptr ? r->nb_results : 0; }

// The bound is the number of counted results. A row that the lookup is still filling therefore
// reads as having no segments here, which is why the filling functions read seg_counts directly.
uint32_t get_nb_segs_seg_mdic_result(const seg_mdic_result *r, uint32_t n)
{
    if (r == nullptr || n >= r->nb_results)
        return 0;
    return static_cast<uint32_t>(get_at_dl_tab(r->seg_counts, n));
}

uint32_t get_nb_dic_results_seg_mdic_result(const seg_mdic_result *r)
{
    return r != nullptr ? r->nb_dic_results : 0;
}

// Counts the segments of the dictionary's own analysis, before merging. The number can differ from
// that of the segmentation it maps to, since a merge rule may fold segments together.
uint32_t get_nb_dic_segs_seg_mdic_result(const seg_mdic_result *r, uint32_t d)
{
    if (r == nullptr || d >= r->nb_dic_results)
        return 0;
    return static_cast<uint32_t>(get_at_dl_tab(r->dic_seg_counts, d));
}

// One test covers a null result, a segmentation out of range and a segment out of range, because
// the count is 0 in the first two cases.
static bool has_segment(const seg_mdic_result *r, uint32_t n, uint32_t i)
{
    return i < get_nb_segs_seg_mdic_result(r, n);
}

static bool has_dic_segment(const seg_mdic_result *r, uint32_t d, uint32_t i)
{
    return i < get_nb_dic_segs_seg_mdic_result(r, d);
}

// The stored text, or "" for a row never written; into buffer when one is given.
static char *stored_text(d_string *buffer, const d2_strings *table, uint32_t row, uint32_t column)
{
    // The fallback is a string literal with its const cast away, so a caller that passes no buffer
    // must not write into the text it gets.
    char *text = get_at_d2_strings(table, row, column);
    if (text == nullptr)
        text = const_cast<char *>("");
    if (buffer == nullptr)
        return text;
    if (strcpy_d_string(buffer, text) == 0)
        return nullptr;
    return get_buff_d_string(buffer);
}

// A segment that does not exist gives 0, just like one that starts at byte 0; callers tell them
// apart by the segment count.
uint32_t get_start_seg_mdic_result(const seg_mdic_result *r, uint32_t n, uint32_t i)
{
    return has_segment(r, n, i) ? static_cast<uint32_t>(get_at_dl2_tab(r->seg_starts, n, i)) : 0;
}

uint32_t get_end_seg_mdic_result(const seg_mdic_result *r, uint32_t n, uint32_t i)
{
    return has_segment(r, n, i) ? static_cast<uint32_t>(get_at_dl2_tab(r->seg_ends, n, i)) : 0;
}

// A buffer is required here, unlike in the stem and tag getters: the term is a slice of the word
// with no NUL of its own, so it has to be copied out.
char *get_term_seg_mdic_result(d_string *buffer, const seg_mdic_result *r, uint32_t n, uint32_t i)
{
    if (buffer == nullptr || !has_segment(r, n, i))
        return nullptr;
    // Positions were made inside the word; clamp anyway so a getter never reads past it.
    const uint64_t length = last_c_d_string(r->word);
    uint64_t start = get_start_seg_mdic_result(r, n, i);
    uint64_t end = get_end_seg_mdic_result(r, n, i);
    // The end is clamped before the start, which leaves start <= end <= length. In a word of 4
    // bytes, 2 to 9 becomes 2 to 4, and 6 to 9 becomes 4 to 4, an empty term.
    if (end > length)
        end = length;
    if (start > end)
        start = end;
    if (ncpy_d_string(buffer, get_buff_d_string(r->word) + start, end - start) == 0)
        return nullptr;
    return get_buff_d_string(buffer);
}

// With a null buffer the text comes straight from the result's table and is not the caller's to
// free. Null means that there is no such segment or, with a buffer, that the copy failed.
char *get_stem_seg_mdic_result(d_string *buffer, const seg_mdic_result *r, uint32_t n, uint32_t i)
{
    return has_segment(r, n, i) ? stored_text(buffer, r->seg_stems, n, i) : nullptr;
}

char *get_tag_seg_mdic_result(d_string *buffer, const seg_mdic_result *r, uint32_t n, uint32_t i)
{
    return has_segment(r, n, i) ? stored_text(buffer, r->seg_tags, n, i) : nullptr;
}

char *get_dic_stem_seg_mdic_result(d_string *buffer, const seg_mdic_result *r, uint32_t d, uint32_t i)
{
    return has_dic_segment(r, d, i) ? stored_text(buffer, r->dic_stems, d, i) : nullptr;
}

char *get_dic_tag_seg_mdic_result(d_string *buffer, const seg_mdic_result *r, uint32_t d, uint32_t i)
{
    return has_dic_segment(r, d, i) ? stored_text(buffer, r->dic_tags, d, i) : nullptr;
}

// Several dictionary analyses may share one segmentation once merged, so different d can give the
// same number. QV_NONE marks a d out of range, since 0 is a valid number.
uint32_t dic_id_to_id_seg_mdic_result(const seg_mdic_result *r, uint32_t d)
{
    if (r == nullptr || d >= r->nb_dic_results)
        return QV_NONE;
    return static_cast<uint32_t>(get_at_dl_tab(r->dic_to_seg, d));
}

// The key text of segmentation n over its first count segments.
static char *segmentation_text(d_string *buffer, const seg_mdic_result *r, uint32_t n, uint32_t count)
{
    // The text is rebuilt from nothing at each call. For the word "abcd" cut into 0 to 2 with stem
    // "ab" and tag "X", and 2 to 4 with an empty stem and tag "Y", it reads "ab,ab:X cd,:Y".
    clear_d_string(buffer);
    const uint64_t length = last_c_d_string(r->word);
    const char *word = get_buff_d_string(r->word);
    // count is passed in because the lookup needs the text of a row that is not yet counted, for
    // which the public getter would give 0.
    for (uint32_t i = 0; i < count; i++) {
        uint64_t start = static_cast<uint32_t>(get_at_dl2_tab(r->seg_starts, n, i));
        uint64_t end = static_cast<uint32_t>(get_at_dl2_tab(r->seg_ends, n, i));
        if (end > length)
            end = length;
        if (start > end)
            start = end;
        // The space goes before each segment but the first, so none trails. Any append that fails
        // gives up the whole text, because a shortened key could match another segmentation.
        if ((i > 0 && fast_strcat_d_string(buffer, " ") == 0) ||
            fast_strncat_d_string(buffer, word + start, end - start) == 0 || fast_strcat_d_string(buffer, ",") == 0 ||
            fast_strcat_d_string(buffer, stored_text(nullptr, r->seg_stems, n, i)) == 0 ||
            fast_strcat_d_string(buffer, ":") == 0 ||
            fast_strcat_d_string(buffer, stored_text(nullptr, r->seg_tags, n, i)) == 0)
            return nullptr;
    }
    return get_buff_d_string(buffer);
}

char *to_string_seg_mdic_result(d_string *buffer, const seg_mdic_result *r, uint32_t n)
{
    if (buffer == nullptr || r == nullptr)
        return nullptr;
    // An n out of range has 0 segments and gives an empty text, not null.
    return segmentation_text(buffer, r, n, get_nb_segs_seg_mdic_result(r, n));
}

char *to_dic_string_seg_mdic_result(d_string *buffer, const seg_mdic_result *r, uint32_t d)
{
    if (buffer == nullptr || r == nullptr)
        return nullptr;
    // Lists the stems, then the tags, each after a "/": stems "a" and "b" with tags "X" and "Y"
    // give "/a/b/:/X/Y/". An analysis without segments, or a d out of range, gives "/:/".
    clear_d_string(buffer);
    const uint32_t count = get_nb_dic_segs_seg_mdic_result(r, d);
    for (uint32_t i = 0; i < count; i++)
        if (fast_strcat_d_string(buffer, "/") == 0 ||
            fast_strcat_d_string(buffer, stored_text(nullptr, r->dic_stems, d, i)) == 0)
            return nullptr;
    if (fast_strcat_d_string(buffer, "/:") == 0)
        return nullptr;
    for (uint32_t i = 0; i < count; i++)
        if (fast_strcat_d_string(buffer, "/") == 0 ||
            fast_strcat_d_string(buffer, stored_text(nullptr, r->dic_tags, d, i)) == 0)
            return nullptr;
    if (fast_strcat_d_string(buffer, "/") == 0)
        return nullptr;
    return get_buff_d_string(buffer);
}

// ---------------------------------------------------------------------------------------
// Filling.

int add_seg_seg_mdic_result(seg_mdic_result *r, uint32_t n, const char *stem, const char *tag, uint32_t start,
                            uint32_t end)
{
    if (QV_FAILED(r != nullptr && stem != nullptr && tag != nullptr))
        return 0;
    // The next free column is the row's current count. n is not checked against nb_results,
    // because merge rules add to a row before it is counted.
    const auto i = static_cast<uint32_t>(get_at_dl_tab(r->seg_counts, n));
    // The count is written last, so when an earlier write fails the row keeps its old length and
    // the partial segment stays unseen.
    if (set_at_d2_strings(r->seg_stems, n, i, stem) == 0 || set_at_d2_strings(r->seg_tags, n, i, tag) == 0 ||
        set_at_dl2_tab(r->seg_starts, n, i, static_cast<int32_t>(start)) == nullptr ||
        set_at_dl2_tab(r->seg_ends, n, i, static_cast<int32_t>(end)) == nullptr ||
        set_at_dl_tab(r->seg_counts, n, static_cast<int32_t>(i + 1)) == nullptr)
        return 0;
    return 1;
}

int set_last_end_seg_mdic_result(seg_mdic_result *r, uint32_t n, uint32_t end)
{
    // Moves the end of the row's last segment and leaves its start, stem and tag as they are. A
    // row without segments has nothing to move, which counts as success.
    const auto count = static_cast<uint32_t>(get_at_dl_tab(r->seg_counts, n));
    if (count == 0)
        return 1;
    return set_at_dl2_tab(r->seg_ends, n, count - 1, static_cast<int32_t>(end)) != nullptr ? 1 : 0;
}

int is_invalid_seg_mdic_result(const seg_mdic_result *r, uint32_t n)
{
    if (r == nullptr)
        return 0;
    // Read the row directly: the lookup asks before the segmentation is counted.
    const auto count = static_cast<uint32_t>(get_at_dl_tab(r->seg_counts, n));
    // Starts at 1 because each segment is compared with the one before it, so the first is never
    // judged. After a segment ending at 4, one from 1 to 3 is invalid as its end moves back, and
    // one from 4 to 4 as it is empty; 4 to 6 passes.
    for (uint32_t i = 1; i < count; i++) {
        const int32_t start = get_at_dl2_tab(r->seg_starts, n, i);
        const int32_t end = get_at_dl2_tab(r->seg_ends, n, i);
        if (end < get_at_dl2_tab(r->seg_ends, n, i - 1) || start == end)
            return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------
// The common lookup.

namespace {
// What emit_lookup needs besides the segments, passed through the walk as an untyped pointer.
struct lookup_context {
    seg_mdic_result *r;
    const seg_mdic *d;
    // Decides how a segment enters the merged row: a negative return stops with an error, 0 means
    // that no new segment was added, and a positive one that it was.
    seg_merge_rule merge;
    bool drop_invalid;
};
}   // namespace

// Takes one path of the walk and stores it twice: as the dictionary gave it in row d of the dic
// tables, and merged in row n of the segmentation tables. Both rows lie just past the counted ones
// and become visible when the counters rise near the end. Returns 1 when the path was handled,
// dropped paths included, and 0 when storing failed.
static int emit_lookup(void *context, const seg_walk_segment *segments, uint32_t count)
{
    auto *c = static_cast<lookup_context *>(context);
    seg_mdic_result *r = c->r;
    const uint32_t n = r->nb_results;
    const uint32_t d = r->nb_dic_results;
    const char *word = get_buff_d_string(r->word);
    const uint64_t length = last_c_d_string(r->word);
    // Row n may still hold a path that was dropped or proved a duplicate. add_seg_seg_mdic_result
    // appends at this count, so without the reset the old segments would stay in front.
    if (set_at_dl_tab(r->seg_counts, n, 0) == nullptr)
        return 0;
    seg_merge_segment previous{};
    bool has_previous = false;
    for (uint32_t i = 0; i < count; i++) {
        const seg_walk_segment &s = segments[i];
        const char *dic_stem = text_seg_mdic_walk(c->d, s.stem);
        const char *stem = dic_stem;
        // An empty stem in the dictionary stands for the surface text, so the bytes of the span
        // are used instead, clamped to the word. dic_stem keeps the empty string, which lets the
        // merge rule tell the two cases apart.
        if (*dic_stem == '\0') {
            const uint64_t end = std::min<uint64_t>(s.end, length);
            const uint64_t start = std::min<uint64_t>(s.start, end);
            if (ncpy_d_string(r->span, word + start, end - start) == 0)
                return 0;
            stem = get_buff_d_string(r->span);
        }
        const seg_merge_segment segment{stem, dic_stem, text_seg_mdic_walk(c->d, s.tag), s.start, s.end};
        // Stored before the merge rule runs, so the dictionary's analysis keeps all its segments,
        // with the span text in place of empty stems.
        if (set_at_d2_strings(r->dic_stems, d, i, stem) == 0 || set_at_d2_strings(r->dic_tags, d, i, segment.tag) == 0)
            return 0;
        // The rule sees the last segment that was added, or null while none has been.
        const int added = c->merge(r, n, segment, has_previous ? &previous : nullptr);
        if (added < 0)
            return 0;
        // A segment that was folded in does not become the previous one, so a run of them is
        // compared with the same added segment.
        if (added > 0) {
            previous = segment;
            previous.stem = nullptr;   // the span buffer is reused: only the stored texts stay valid
            has_previous = true;
        }
    }
    if (set_at_dl_tab(r->dic_seg_counts, d, static_cast<int32_t>(count)) == nullptr)
        return 0;
    // Leaves before either counter rises, so the next path overwrites rows n and d.
    if (c->drop_invalid && is_invalid_seg_mdic_result(r, n) != 0)
        return 1;
    // Read from the row itself: merging may have left fewer segments than count, and n is not yet
    // a counted result.
    const auto segs = static_cast<uint32_t>(get_at_dl_tab(r->seg_counts, n));
    const char *key = segmentation_text(r->scratch, r, n, segs);
    if (key == nullptr)
        return 0;
    uint32_t number = get_info_hash_string(key, r->seg_index);
    // A new text claims row n as its number. For a known one, number already holds the earlier row
    // and nb_results stays put, so the duplicate in row n is overwritten by the next path.
    if (number == QV_NONE) {
        if (add_elt_hash_string(r->seg_index, key, n) == HASH_STRING_ADD_FAILED)
            return 0;
        number = n;
        r->nb_results++;
    }
    // Recorded for new and repeated segmentations alike. If the third path merges to the same text
    // as the first, dic_to_seg holds 0 for both paths 0 and 2.
    if (set_at_dl_tab(r->dic_to_seg, d, static_cast<int32_t>(number)) == nullptr)
        return 0;
    r->nb_dic_results++;
    return 1;
}

uint32_t lookup_seg_mdic_result(seg_mdic_result *r, const char *word, const seg_mdic *d, seg_walk_rules rules,
                                seg_merge_rule merge, int drop_invalid, seg_walk_scratch *scratch)
{
    // The merge rule is called without a further test, so it is required along with the result,
    // the word and the dictionary.
    if (QV_FAILED(r != nullptr && word != nullptr && d != nullptr && merge != nullptr))
        return 0;
    clear_seg_mdic_result(r);
    // The word is copied into the result because emit_lookup cuts spans from that copy, as do the
    // term getters after the lookup.
    if (strcpy_d_string(r->word, word) == 0)
        return 0;
    lookup_context context{r, d, merge, drop_invalid != 0};
    seg_mdic_walk(d, word, rules, scratch, emit_lookup, &context);
    // Counts the distinct segmentations kept, not the paths walked. The number of paths kept is in
    // nb_dic_results.
    return r->nb_results;
}

// ---------------------------------------------------------------------------------------
// The kinds' names.

ar_mdic_result *init_ar_mdic_result() { return init_seg_mdic_result(MDIC_O_AR_SEG); }
kr_mdic_result *init_kr_mdic_result() { return init_seg_mdic_result(MDIC_O_KR_SEG); }

// ---------------------------------------------------------------------------------------
// Result slots: the shell hands over its head; both kinds share the layout.

static seg_mdic_result *as_result(mdic_result_o *r) { return reinterpret_cast<seg_mdic_result *>(r); }
// Plain reinterpretation with no look at the type word, so the result must have come from
// init_seg_mdic_result.
static const seg_mdic_result *as_result(const mdic_result_o *r)
{
    return reinterpret_cast<const seg_mdic_result *>(r);
}

// The slots add no checks of their own: null and range handling is that of the functions they
// forward to.
void free_seg_mdic_result_o(mdic_result_o *r) { free_seg_mdic_result(as_result(r)); }
void clear_seg_mdic_result_o(mdic_result_o *r) { clear_seg_mdic_result(as_result(r)); }
uint32_t nb_results_seg_mdic_result_o(const mdic_result_o *r) { return get_nb_results_seg_mdic_result(as_result(r)); }
uint32_t nb_segs_seg_mdic_result_o(const mdic_result_o *r, uint32_t n)
{
    return get_nb_segs_seg_mdic_result(as_result(r), n);
}
char *term_seg_mdic_result_o(d_string *buffer, const mdic_result_o *r, uint32_t n, uint32_t i)
{
    return get_term_seg_mdic_result(buffer, as_result(r), n, i);
}
char *stem_seg_mdic_result_o(d_string *buffer, const mdic_result_o *r, uint32_t n, uint32_t i)
{
    return get_stem_seg_mdic_result(buffer, as_result(r), n, i);
}
char *tag_seg_mdic_result_o(d_string *buffer, const mdic_result_o *r, uint32_t n, uint32_t i)
{
    return get_tag_seg_mdic_result(buffer, as_result(r), n, i);
}
