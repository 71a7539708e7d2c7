// Lookup results: the dictionary's analysis text cut into roots and part-of-speech strings,
// plainly or through the compound analysis of the head.
#include "qvmrph/morph_result.h"

#include <cstring>

#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic_germanic.h"
#include "qvmrph/mdic/mdic_germanic_scratch.h"
#include "qvmrph/mdic/mdic_lookup.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_diag.h"

using germanic_scratch::borrowed_ds;
using germanic_scratch::piece_cursor;

namespace {

// Also serves init_morph_result when a part could not be made; the zeroed record then gives null
// for the missing ones.
void free_parts(morph_result *r)
{
    free_d_string(r->lookup_text);
    free_dl_tab(r->root_starts);
    free_d_string(r->roots);
    free_dl_tab(r->tag_starts);
    free_d_string(r->tags);
    free_d_string(r->factors);
    free_d_string(r->factor_analyses);
    qv_free(r);
}

// The lookup text cut into analyses, every root preceded by prefix (prefix_length bytes).
// The number of analyses stored, which is the dictionary's count unless memory ran out.
uint32_t split_lookup_text(morph_result *r, const char *prefix, uint64_t prefix_length)
{
    // The offsets count from empty strings, so both are cleared first. The text "go:V,run" then
    // gives the roots "go" and "run" at offsets 0 and 3, and the tags "V" and "" at offsets 0 and
    // 2.
    clear_d_string(r->roots);
    clear_d_string(r->tags);
    const char *p = get_buff_d_string(r->lookup_text);
    const char *end = p + last_c_d_string(r->lookup_text);
    uint32_t i = 0;
    while (p < end && *p != '\0') {
        const char *stop = p;
        while (stop < end && *stop != '\0' && *stop != ':' && *stop != ',')
            stop++;
        // The start is taken before the append, when the end of roots is still the place where
        // this root will begin.
        if (set_at_dl_tab(r->root_starts, i, static_cast<int32_t>(last_c_d_string(r->roots))) == nullptr ||
            memcat_d_string(r->roots, prefix, prefix_length) == 0 ||
            memcat_d_string(r->roots, p, static_cast<uint64_t>(stop - p)) == 0 ||
            d_string_add_char(r->roots, '\0') == 0 ||
            set_at_dl_tab(r->tag_starts, i, static_cast<int32_t>(last_c_d_string(r->tags))) == nullptr)
            return i;
        p = stop;
        if (p < end && *p == ':') {
            const char *tag = ++p;
            // A second colon belongs to the tag: "go:V:X" gives the tag "V:X". A comma at the very
            // end of the text adds no empty analysis.
            while (p < end && *p != '\0' && *p != ',')
                p++;
            if (memcat_d_string(r->tags, tag, static_cast<uint64_t>(p - tag)) == 0)
                return i;
        }
        // Stored even when there was no colon, so that the tag table stays in step with the root
        // table.
        if (d_string_add_char(r->tags, '\0') == 0)
            return i;
        // Raised once root and tag are both complete, so a return for lack of memory counts whole
        // analyses.
        i++;
        if (p < end && *p == ',')
            p++;
    }
    return i;
}

// The text at offset start of i in a NUL-separated list, copied into out when given.
const char *text_at(d_string *out, const dl_tab *starts, const d_string *texts, const morph_result *r, uint32_t i)
{
    // The bound is n_analyses and not the size of the tables, which may still hold offsets of an
    // earlier word with more analyses.
    if (r->performed == 0 || i >= r->n_analyses)
        return nullptr;
    const char *text = get_buff_d_string(texts) + get_at_dl_tab(starts, i);
    if (out != nullptr)
        strcpy_d_string(out, text);
    return text;
}

}  // namespace

// The use count and the owner start at 0, so the first rm_morph_result with owner 0 frees the
// record.
morph_result *init_morph_result()
{
    morph_result *r = static_cast<morph_result *>(qv_alloc0(sizeof(morph_result)));
    if (r == nullptr)
        return nullptr;
    r->lookup_text = init_d_string(MORPH_RESULT_ROOM);
    r->root_starts = init_dl_tab(MORPH_RESULT_ROOM);
    r->roots = init_d_string(MORPH_RESULT_ROOM);
    r->tag_starts = init_dl_tab(MORPH_RESULT_ROOM);
    r->tags = init_d_string(MORPH_RESULT_ROOM);
    r->factors = init_d_string(MORPH_RESULT_ROOM);
    r->factor_analyses = init_d_string(MORPH_RESULT_ROOM);
    if (r->lookup_text == nullptr || r->root_starts == nullptr || r->roots == nullptr || r->tag_starts == nullptr ||
        r->tags == nullptr || r->factors == nullptr || r->factor_analyses == nullptr) {
        free_parts(r);
        return nullptr;
    }
    return r;
}

void rm_morph_result(morph_result *r, uint32_t owner)
{
    if (r == nullptr || r->owner != owner)
        return;
    if (r->count > 1) {
        r->count--;
        return;
    }
    free_parts(r);
}

// Resets the counters and leaves the strings alone; text_at then refuses to read them.
void clear_morph_result(morph_result *r)
{
    r->performed = 0;
    r->n_analyses = 0;
    r->n_factors = 0;
}

uint32_t lookup_word_mdic_morph_result(morph_result *r, const char *word, const mdic *md)
{
    // An unknown word leaves the lookup text as it was: empty it so the last word's
    // analyses are not read again.
    clear_d_string(r->lookup_text);
    const uint32_t found = lookup_word_mdic(r->lookup_text, word, md);
    // n_analyses can be lower than found when memory ran out, and the accessors go by n_analyses.
    r->n_analyses = found != 0 ? split_lookup_text(r, "", 0) : 0;
    r->performed = 1;
    return found;
}

// The last factor is the head and the others form the prefix. With the factors "haus:N" and
// "boot", the prefix is "haus" and "boot" is looked up; a root "boot" found for it is stored as
// "hausboot". The tags are those of the head.
uint32_t lookup_word_germanic_mdic_morph_result(morph_result *r, const char *word, const mdic *md,
                                                const mdic *head_md, mrph_engine *engine)
{
    const mdic *heads = head_md != nullptr ? head_md : md;
    r->n_factors = analyze_gcompound_mdic(r->factors, r->factor_analyses, word, md, engine, 0);
    if (r->n_factors <= 1)
        return lookup_word_mdic_morph_result(r, word, heads);
    // The loop appends without clearing first, so it counts on getting an empty string.
    borrowed_ds prefix(engine);
    if (prefix.s == nullptr)
        return 0;
    piece_cursor cursor(r->factors);
    const char *head = nullptr;
    for (uint32_t k = 0; k < r->n_factors; k++) {
        uint64_t length = 0;
        const char *factor = cursor.next(&length);
        if (factor == nullptr)
            break;
        if (k + 1 == r->n_factors) {
            head = factor;
            break;
        }
        // What follows the colon is analysis, not text of the factor, and must stay out of the
        // roots.
        const char *colon = static_cast<const char *>(memchr(factor, ':', length));
        if (memcat_d_string(prefix.s, factor, colon != nullptr ? static_cast<uint64_t>(colon - factor) : length) == 0)
            return 0;
    }
    clear_d_string(r->lookup_text);
    // When the cursor yields fewer factors than n_factors, head stays null and the lookup counts
    // as performed without analyses.
    const uint32_t found = head != nullptr ? lookup_word_mdic(r->lookup_text, head, heads) : 0;
    r->n_analyses =
        found != 0 ? split_lookup_text(r, get_buff_d_string(prefix.s), last_c_d_string(prefix.s)) : 0;
    r->performed = 1;
    return found;
}

const char *get_root_morph_result(d_string *out, const morph_result *r, uint32_t i)
{
    return text_at(out, r->root_starts, r->roots, r, i);
}

const char *get_pps_morph_result(d_string *out, const morph_result *r, uint32_t i)
{
    return text_at(out, r->tag_starts, r->tags, r, i);
}

void display_morph_result(FILE *stream, const morph_result *r)
{
    if (r->performed == 0) {
        fputs("MORPH_RESULT: analysis not performed.\n", stream);
        return;
    }
    fprintf(stream, "MORPH_RESULT: %d analysis\n", static_cast<int>(r->n_analyses));
    // Null for out borrows the texts from the record, so the dump needs no string of its own.
    for (uint32_t i = 0; i < r->n_analyses; i++)
        fprintf(stream, "%d root=%s pps=%s\n", static_cast<int>(i), get_root_morph_result(nullptr, r, i),
                get_pps_morph_result(nullptr, r, i));
}

void display_morph_result_std(const morph_result *r)
{
    display_morph_result(qv_diag_stream(QV_DIAG_OUTPUT), r);
}
