// The keyword tagger's record, its resources and lists, and its per-thread companions.
#include "qvtcat/etag/etag.h"

#include <cstring>

#include "qvcjk/chinese/keyword_tags.h"
#include "qvltk/ltk_engine.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mrph_engine.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/line_reader.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/callback_heaps.h"
#include "zade/dt_engine.h"
#include "zade/hash_string.h"

// ---------------------------------------------------------------- the tagger

etag *init_etag()
{
    // The record starts zeroed, so free_etag can be called on a tagger whose resources were never
    // set or whose tables were only partly made.
    auto *tagger = static_cast<etag *>(qv_alloc0(sizeof(etag)));
    if (tagger == nullptr)
        return nullptr;
    // The last argument is 0 here, where the pattern table of dqa_builder.cpp passes 1: stop words
    // are stored with a number, not with a text.
    tagger->stop_words = init_hash_string(ETAG_STOP_WORD_BUCKETS, 0);
    tagger->tag_names = init_d_strings(ETAG_TABLE_ROOM);
    tagger->tag_weights = init_dl_tab(ETAG_TABLE_ROOM);
    if (tagger->stop_words == nullptr || tagger->tag_names == nullptr || tagger->tag_weights == nullptr) {
        free_etag(tagger);
        return nullptr;
    }
    return tagger;
}

void free_etag(etag *tagger)
{
    if (tagger == nullptr)
        return;
    // Setting a resource to null gives back the tagger's use of it, so the four setters double as
    // the release code. The tables belong to the tagger alone and are freed directly.
    set_tokenizer_etag(tagger, nullptr);
    set_mdic_etag(tagger, nullptr);
    set_concepts_etag(tagger, nullptr);
    set_sent_tkzo_etag(tagger, nullptr);
    free_hash_string(tagger->stop_words);
    rm_d_strings(tagger->tag_names, 0);
    free_dl_tab(tagger->tag_weights);
    qv_free(tagger);
}

// The new use is taken before the old one is given back. When the tokenizer already set is set
// again, its count goes from 1 to 2 and back to 1; in the reverse order it could be freed and then
// stored. The caller keeps its own use, and null detaches the tokenizer.
void set_tokenizer_etag(etag *tagger, tokenizer_o *tokenizer)
{
    if (tagger == nullptr)
        return;
    if (tokenizer != nullptr)
        add_count_tokenizer_o(tokenizer);
    rm_tokenizer_o(tagger->tokenizer, 0);
    tagger->tokenizer = tokenizer;
}

void set_mdic_etag(etag *tagger, mdic *dictionary)
{
    if (tagger == nullptr)
        return;
    // Counted up before the old dictionary is released, for the same reason as in
    // set_tokenizer_etag: both may be the same object.
    if (dictionary != nullptr)
        dictionary->count++;
    if (tagger->dictionary != nullptr)
        rm_mdic(tagger->dictionary, 0);
    tagger->dictionary = dictionary;
}

void set_concepts_etag(etag *tagger, concepts *extractor)
{
    if (tagger == nullptr)
        return;
    // The new extractor's use comes first here as well, so setting the current one again does not
    // release it.
    if (extractor != nullptr)
        use_concepts(extractor);
    if (tagger->extractor != nullptr)
        rm_concepts(tagger->extractor, 0);
    tagger->extractor = extractor;
}

void set_sent_tkzo_etag(etag *tagger, sentence_tkzo *sentence_tokenizer)
{
    if (tagger == nullptr)
        return;
    // Same order as the other setters: take the new use, release the old, then store the pointer.
    if (sentence_tokenizer != nullptr)
        add_count_sentence_tkzo(sentence_tokenizer);
    rm_sentence_tkzo(tagger->sentence_tokenizer, 0);
    tagger->sentence_tokenizer = sentence_tokenizer;
}

// ---------------------------------------------------------------- lists

int read_tag_weight_etag(etag *tagger, FILE *in)
{
    if (tagger == nullptr || in == nullptr)
        return 0;
    // Nothing is cleared first, so a second list adds to the tags already read, unlike
    // read_stop_words_etag. The names, the weights and their number are handed over together
    // because they must grow in step.
    line_reader lines(in);
    while (lines.next()) {
        const char *line = lines.text();
        if (append_tag_weight_lines(tagger->tag_names, tagger->tag_weights, &tagger->nb_tag_weights, line,
                                    std::strlen(line)) == 0)
            return 0;
    }
    return 1;
}

int read_stop_words_etag(etag *tagger, FILE *in)
{
    if (tagger == nullptr || in == nullptr)
        return 0;
    // A new list replaces the old one. If memory runs out on the way, the words read so far stay
    // and the old ones are gone.
    clear_hash_string(tagger->stop_words);
    line_reader lines(in);
    while (lines.next()) {
        // Without this test an empty line would enter the empty string as a stop word.
        if (lines.text()[0] == '\0')
            continue;
        if (add_elt_hash_string(tagger->stop_words, lines.text(), 0) == HASH_STRING_ADD_FAILED)
            return 0;
    }
    return 1;
}

// A list that cannot be opened is no list: the tagger works without it.
static int load_list_etag(etag *tagger, const char *path, int (*read)(etag *, FILE *))
{
    if (tagger == nullptr || path == nullptr)
        return 0;
    FILE *in = std::fopen(path, "rb");
    // The answer is 1 although nothing was read, so a return of 1 does not prove that a list was
    // loaded. The reader is not called either, so stop words from an earlier list stay in place.
    if (in == nullptr)
        return 1;
    // The outcome is kept so that the file is closed whether or not the reader succeeded.
    const int done = read(tagger, in);
    std::fclose(in);
    return done;
}

int load_tag_weight_etag(etag *tagger, const char *path, int /*flag*/)
{
    return load_list_etag(tagger, path, read_tag_weight_etag);
}

int load_stop_words_etag(etag *tagger, const char *path, int /*flag*/)
{
    return load_list_etag(tagger, path, read_stop_words_etag);
}

// ---------------------------------------------------------------- companions

etag_context *init_etag_context()
{
    // The context is one zeroed block, and free_etag_context frees just that block: anything a
    // caller hangs on it remains the caller's to release.
    return static_cast<etag_context *>(qv_alloc0(sizeof(etag_context)));
}

void free_etag_context(etag_context *context)
{
    qv_free(context);
}

// Orders heap items by the int32_t at their start, so the score has to be the first field of
// whatever goes into the heap. It compares instead of subtracting because a difference can
// overflow: 2000000000 minus -2000000000 does not fit in 32 bits.
static int compare_scores_etag(const void *a, const void *b)
{
    const int32_t x = *static_cast<const int32_t *>(a);
    const int32_t y = *static_cast<const int32_t *>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

etag_engine *init_etag_engine()
{
    auto *engine = static_cast<etag_engine *>(qv_alloc0(sizeof(etag_engine)));
    if (engine == nullptr)
        return nullptr;
    engine->pool = init_dt_engine();
    engine->best = init_sheap(ETAG_TABLE_ROOM, compare_scores_etag);
    engine->morphology = init_mrph_engine();
    engine->concept_engine = init_concepts_engine();
    engine->sentence_engine = init_ltk_engine();
    // One check after all five attempts; free_etag_engine skips the parts that are null.
    if (engine->pool == nullptr || engine->best == nullptr || engine->morphology == nullptr ||
        engine->concept_engine == nullptr || engine->sentence_engine == nullptr) {
        free_etag_engine(engine);
        return nullptr;
    }
    return engine;
}

void free_etag_engine(etag_engine *engine)
{
    if (engine == nullptr)
        return;
    if (engine->pool != nullptr)
        rm_dt_engine(engine->pool, 0);
    if (engine->best != nullptr)
        rm_sheap(engine->best, 0);
    if (engine->morphology != nullptr)
        rm_mrph_engine(engine->morphology, 0);
    if (engine->concept_engine != nullptr)
        rm_concepts_engine(engine->concept_engine, 0);
    if (engine->sentence_engine != nullptr)
        rm_ltk_engine(engine->sentence_engine, 0);
    qv_free(engine);
}

etag_result *init_etag_result()
{
    auto *result = static_cast<etag_result *>(qv_alloc0(sizeof(etag_result)));
    if (result == nullptr)
        return nullptr;
    result->terms = init_d_strings(ETAG_TABLE_ROOM);
    result->scores = init_dl_tab(ETAG_TABLE_ROOM);
    if (result->terms == nullptr || result->scores == nullptr) {
        free_etag_result(result);
        return nullptr;
    }
    return result;
}

void clear_etag_result(etag_result *result)
{
    if (result == nullptr)
        return;
    // Terms, scores and nb_terms describe the same list by index, so they are emptied together.
    // The getters check their index against nb_terms alone.
    clear_d_strings(result->terms);
    clear_dl_tab(result->scores);
    result->nb_terms = 0;
}

void free_etag_result(etag_result *result)
{
    if (result == nullptr)
        return;
    if (result->terms != nullptr)
        rm_d_strings(result->terms, 0);
    free_dl_tab(result->scores);
    qv_free(result);
}

const char *get_term_etag_result(const etag_result *result, uint32_t i)
{
    // The index is unsigned, so one comparison covers the range: with 3 terms, 2 is the last valid
    // index and 3 gives null.
    if (result == nullptr || i >= result->nb_terms)
        return nullptr;
    return get_at_d_strings(nullptr, result->terms, i);
}

int32_t get_score_etag_result(const etag_result *result, uint32_t i)
{
    // Out of range gives 0, which a caller cannot tell from a stored score of 0; test the index
    // against nb_terms where that matters.
    if (result == nullptr || i >= result->nb_terms)
        return 0;
    return get_at_dl_tab(result->scores, i);
}
