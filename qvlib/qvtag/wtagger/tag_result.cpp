// tag_result: the general tagging result and the pool of old wtagger_results records.
#include "qvtag/wtagger/tag_result.h"

#include "qvfs/core/fso.h"
#include "qvltk/sentence_token.h"
#include "qvmemd/mem.h"
#include "qvmrph/sent_info_tags.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtag/wtagger/wtagger_results.h"
#include "qvtag/wtagger/wtagger_tag.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Keeps one tagging's words, tags and compounds in a single record and answers questions about
// them by index, and also runs a pool that hands out reusable records. A result is made from a
// tagger, filled by tagging code, read through the getters and cleared before its derived data may
// be worked out afresh. The getters check the index against the sentence or the compound count
// before reading a table. English tag numbers are computed from the tag names on first request and
// cached behind a flag. The pool pairs a table of records with one in-use byte per record, both
// indexed alike.
void free_tables(tag_result *r)
{
    free_dl_tab(r->english_tags);
    free_dl_tab(r->compound_words);
    free_dl_tab(r->compound_offsets);
    free_dl_tab(r->compound_info_starts);
    free_d_string(r->compound_infos);
}

// A missing result or sentence counts as 0 words, so the test n < words_of(r) fails for every n
// and the getters built on it never touch a null pointer.
uint32_t words_of(const tag_result *r)
{
    return r != nullptr && r->sentence != nullptr ? r->sentence->nb_words : 0;
}

// The tags' strings cover word n (update_string_tags_sent_info_tags made them).
bool named(const tag_result *r, uint32_t n)
{
    const sent_info_tags *tags = r->tags;
    // The bounds are tested before str1_start is read at n. The + 1 lets a start equal to
    // last_c_d_string pass: with 5 there, start 5 is accepted and 6 refused.
    return tags != nullptr && n < tags->n_words && tags->str1 != nullptr && n < tags->str1_start->size &&
           static_cast<uint64_t>(get_at_dl_tab(tags->str1_start, n)) < last_c_d_string(tags->str1) + 1;
}

}  // namespace

tag_result *init_tag_result(const wtagger *tagger)
{
    if (QV_FAILED(tagger != nullptr))
        return nullptr;
    // Zeroed memory matters: english_tags stays null and english_done 0, which is how
    // get_english_tag_tag_result knows that nothing has been worked out yet.
    auto *r = static_cast<tag_result *>(qv_alloc0(sizeof(tag_result)));
    if (r == nullptr)
        return nullptr;
    r->sentence = init_sent_info();
    r->tags = init_sent_info_tags();
    r->compound_words = init_dl_tab(TAG_RESULT_COMPOUND_ROOM);
    r->compound_offsets = init_dl_tab(TAG_RESULT_COMPOUND_ROOM);
    r->compound_info_starts = init_dl_tab(TAG_RESULT_COMPOUND_ROOM);
    r->compound_infos = init_d_string(TAG_RESULT_INFO_ROOM);
    if (r->sentence == nullptr || r->tags == nullptr || r->compound_words == nullptr ||
        r->compound_offsets == nullptr || r->compound_info_starts == nullptr || r->compound_infos == nullptr) {
        // The tokenizer is not set yet at this point, and the new sentence holds no words, so null
        // is passed in its place.
        rm_sent_info(r->sentence, nullptr, 0);
        rm_sent_info_tags(r->tags, 0);
        free_tables(r);
        qv_free(r);
        return nullptr;
    }
    // Borrowed, not counted: results are made on every thread, and the shared tagger's
    // tokenizer is never written. The tagger outlives its results.
    r->tokenizer = get_tokenizer_o_wtagger(tagger);
    return r;
}

void rm_tag_result(tag_result *r, int32_t owner)
{
    if (!release_owned_use_record(r, owner))
        return;
    // The sentence's tokens go back through the borrowed tokenizer, so the tagger must still exist
    // here: remove results before their tagger.
    rm_sent_info(r->sentence, r->tokenizer, owner);
    rm_sent_info_tags(r->tags, owner);
    free_tables(r);
    qv_free(r);
}

// The tables keep their contents and room; setting nb_compounds to 0 is enough to hide old
// compounds, since the compound getters refuse any i at or above it.
void clear_tag_result(tag_result *r)
{
    if (QV_FAILED(r != nullptr))
        return;
    r->nb_compounds = 0;
    r->english_done = 0;
}

uint32_t get_nb_words_tag_result(const tag_result *r)
{
    return words_of(r);
}

int32_t get_start_tag_result(const tag_result *r, uint32_t n)
{
    return n < words_of(r) ? si_start(r->sentence, n) : -1;
}

int32_t get_end_tag_result(const tag_result *r, uint32_t n)
{
    return n < words_of(r) ? si_end(r->sentence, n) : -1;
}

const char *get_word_tag_result(const tag_result *r, uint32_t n)
{
    return n < words_of(r) ? si_word(r->sentence, n) : nullptr;
}

const char *get_tagname_tag_result(const tag_result *r, uint32_t n)
{
    if (n >= words_of(r) || !named(r, n))
        return nullptr;
    // The names of all words share one buffer, so the pointer returned leads into the middle of it
    // and must not be freed.
    return get_buff_d_string(r->tags->str1) + get_at_dl_tab(r->tags->str1_start, n);
}

int32_t get_english_tag_tag_result(tag_result *r, uint32_t n)
{
    if (QV_FAILED(r != nullptr))
        return ENGLISH_TAG_OTHER;
    const uint32_t words = words_of(r);
    // The flag alone decides whether the table is current; the sentence is not compared. After new
    // words are stored it must be reset, as clear_tag_result does, or the old numbers are
    // returned.
    if (r->english_done == 0) {
        // The table of an earlier sentence is written over (only the first words are read),
        // so a stream of sentences allocates only when one is longer than all before it.
        if (r->english_tags == nullptr &&
            (r->english_tags = init_dl_tab(words + TAG_RESULT_ENGLISH_EXTRA)) == nullptr)
            return ENGLISH_TAG_OTHER;
        for (uint32_t i = 0; i < words; i++)
            if (set_at_dl_tab(r->english_tags, i, string_to_english_tag(get_tagname_tag_result(r, i))) == nullptr)
                return ENGLISH_TAG_OTHER;
        // Set only after the whole loop has succeeded, so a failure halfway makes the next call
        // start again from word 0.
        r->english_done = 1;
    }
    return n < words ? get_at_dl_tab(r->english_tags, n) : ENGLISH_TAG_OTHER;
}

int32_t get_nb_compounds_tag_result(const tag_result *r)
{
    return r != nullptr ? r->nb_compounds : 0;
}

int get_compound_pos_tag_result(int32_t *first_word, int32_t *last_word, int32_t *first_byte, int32_t *last_byte,
                                const tag_result *r, int32_t i)
{
    // The return value is 0 here as well as on success, so a caller has to compare i with the
    // compound count itself. Negative i is refused before the cast to unsigned below.
    if (r == nullptr || i < 0 || i >= r->nb_compounds)
        return 0;
    // Both tables hold pairs under the same index: compound 3 gives k = 6, with its first word and
    // byte in cell 6 and its last in cell 7.
    const uint32_t k = 2 * static_cast<uint32_t>(i);
    if (first_word != nullptr)
        *first_word = get_at_dl_tab(r->compound_words, k);
    if (last_word != nullptr)
        *last_word = get_at_dl_tab(r->compound_words, k + 1);
    if (first_byte != nullptr)
        *first_byte = get_at_dl_tab(r->compound_offsets, k);
    if (last_byte != nullptr)
        *last_byte = get_at_dl_tab(r->compound_offsets, k + 1);
    return 0;
}

int get_compound_info_tag_result(d_string *out, const tag_result *r, int32_t i)
{
    if (out == nullptr || r == nullptr || i < 0 || i >= r->nb_compounds)
        return 0;
    const uint64_t at = static_cast<uint64_t>(get_at_dl_tab(r->compound_info_starts, static_cast<uint32_t>(i)));
    // A start past the recorded texts is the caller's mistake: an empty text, never a read past the end.
    if (at > last_c_d_string(r->compound_infos)) {
        clear_d_string(out);
        return 0;
    }
    // Copies from the start offset up to the next NUL, so the caller gets this compound's text
    // alone and owns the copy.
    strcpy_d_string(out, get_buff_d_string(r->compound_infos) + at);
    return 0;
}

// ---------------------------------------------------------------- pool of wtagger_results

wres_engine *init_wres_engine()
{
    auto *pool = static_cast<wres_engine *>(qv_alloc0(sizeof(wres_engine)));
    if (pool == nullptr)
        return nullptr;
    pool->results = init_dp_tab(WRES_ENGINE_ROOM);
    pool->in_use = init_d_string(WRES_ENGINE_ROOM);
    if (pool->results == nullptr || pool->in_use == nullptr) {
        free_dp_tab(pool->results);
        free_d_string(pool->in_use);
        qv_free(pool);
        return nullptr;
    }
    return pool;
}

wtagger_results *get_wres_wres_engine(wres_engine *pool)
{
    if (QV_FAILED(pool != nullptr))
        return nullptr;
    // The lowest free slot wins, and the record is returned as its last user left it; nothing here
    // clears it.
    for (uint32_t i = 0; i < pool->nb_results; i++)
        if (get_at_d_string(pool->in_use, i) == 0) {
            set_at_d_string(pool->in_use, i, 1);
            return static_cast<wtagger_results *>(get_at_dp_tab(pool->results, i));
        }
    wtagger_results *r = init_wtagger_results();
    if (r == nullptr)
        return nullptr;
    if (call_set_at_dp_tab(pool->results, pool->nb_results, r) == nullptr ||
        set_at_d_string(pool->in_use, pool->nb_results, 1) == nullptr) {
        // Takes the pointer back out before the record is removed, so the table keeps no dangling
        // entry. nb_results has not been raised yet, so the pool looks as it did before the call.
        call_set_at_dp_tab(pool->results, pool->nb_results, nullptr);
        rm_wtagger_results(r, 0);
        return nullptr;
    }
    // Adds the pool's own use, only for a record whose owner is 0, the same owner rm_wres_engine
    // passes when it releases the records. It comes after both stores, so the failure path above
    // removes a record without this extra use.
    if (r->owner == 0)
        r->count++;
    pool->nb_results++;
    return r;
}

void release_wres_wres_engine(wres_engine *pool, const wtagger_results *record)
{
    if (pool == nullptr)
        return;
    // Records are matched by address. The record stays in its slot for the next request and is not
    // freed.
    for (uint32_t i = 0; i < pool->nb_results; i++)
        if (get_at_d_string(pool->in_use, i) == 1 && get_at_dp_tab(pool->results, i) == record) {
            set_at_d_string(pool->in_use, i, 0);
            return;
        }
}

void rm_wres_engine(wres_engine *pool, int32_t owner)
{
    if (!release_use_record(pool, owner))
        return;
    // The in-use bytes are not consulted: records still handed out lose the pool's use too.
    for (uint32_t i = 0; i < pool->nb_results; i++)
        rm_wtagger_results(static_cast<wtagger_results *>(get_at_dp_tab(pool->results, i)), 0);
    free_dp_tab(pool->results);
    free_d_string(pool->in_use);
    qv_free(pool);
}
