// query_speller: spelling a search query with the index's speller over the worker's parts.
#include "qvix/index/query_speller.h"

#include <cstring>

#include "qvix/index/rux.h"
#include "qvix/index/rux_engine.h"
#include "qvstd/d_string.h"
#include "zedaziz/query_speller/query_spell.h"
#include "zedaziz/query_speller/query_speller_context.h"
#include "zedaziz/query_speller/query_speller_result.h"

namespace {

// The worker's parts, made on its first spelled query; false when memory ran out.
bool make_speller_parts(rux_engine *engine, const query_speller *qs)
{
    // Each part is made only while its field is null, so after a failed call the next query
    // retries just the missing ones; parts already made stay in the engine record until
    // release_speller_parts_rux_engine gives them back.
    if (engine->speller_engine == nullptr)
        engine->speller_engine = init_query_speller_engine(qs);
    if (engine->speller_result == nullptr)
        engine->speller_result = init_query_speller_result();
    if (engine->speller_context == nullptr)
        engine->speller_context = create_default_context_query_speller(qs);
    return engine->speller_engine != nullptr && engine->speller_result != nullptr &&
           engine->speller_context != nullptr;
}

// More than RUX_SPELLING_MAX_WORDS runs of non-blank bytes; stops counting there.
bool too_many_words(const char *text)
{
    uint32_t words = 0;
    bool in_word = false;
    for (const char *c = text; *c != '\0'; c++) {
        const bool blank = *c == ' ' || *c == '\t' || *c == '\n' || *c == '\r';
        // The count rises only at the first byte of a run, because in_word still describes the
        // previous byte here. With a limit of 64, the first byte of the 65th word ends the scan.
        if (!blank && !in_word && ++words > RUX_SPELLING_MAX_WORDS)
            return true;
        in_word = !blank;
    }
    return false;
}

}  // namespace

int check_spelling_rux(d_string *out, const char *text, rux *index, rux_engine *engine)
{
    // The copy comes first so that each later return of 0 leaves out holding the unchanged query.
    if (strcpy_d_string(out, text) == 0)
        return 0;
    query_speller *qs = index != nullptr ? index->speller : nullptr;
    // The word limit is tested before the parts are made, so an overlong query costs neither their
    // memory nor a spelling run.
    if (qs == nullptr || engine == nullptr || too_many_words(text) || !make_speller_parts(engine, qs))
        return 0;
    query_speller_result *result = engine->speller_result;
    set_active_key_query_speller_context(engine->speller_context, RUX_SPELLING_KEY, qs);
    const uint32_t n = spell_query_query_speller(result, text, qs, engine->speller_context, engine->speller_engine);
    // The scratch string is taken before out is cleared; when there is none, the copied query is
    // still in out.
    d_string *suggestion = get_ds_query_speller_engine(engine->speller_engine);
    if (suggestion == nullptr)
        return 0;
    clear_d_string(out);
    const auto length = static_cast<int32_t>(strlen(text));
    int32_t next = 0;   // the first query byte not yet copied
    int replaced = 0;
    for (uint32_t w = 0; w < n; w++) {
        const int32_t start = get_char_start_query_speller_result(w, result);
        const int32_t end = get_char_end_query_speller_result(w, result);
        // A span out of order or past the query cannot be replaced in place.
        if (start < next || end < start || end >= length ||
            nth_suggestion_query_speller_result(suggestion, w, 0, result) == 0)
            continue;
        // Spans count bytes and include their end. For "teh cat" with the suggestion "the" for
        // span 0 to 2, nothing precedes the word, "the" is appended, next becomes 3, and the tail
        // copy after the loop adds " cat".
        fast_strncat_d_string(out, text + next, static_cast<uint64_t>(start - next));
        fast_strcat_d_string(out, get_buff_d_string(suggestion));
        next = end + 1;
        replaced = 1;
    }
    fast_strcat_d_string(out, text + next);
    release_ds_query_speller_engine(engine->speller_engine, suggestion);
    return replaced;
}

void release_query_speller_rux(query_speller *speller)
{
    if (speller != nullptr)
        rm_query_speller(speller, speller->owner);
}

void release_speller_parts_rux_engine(rux_engine *engine)
{
    if (engine->speller_engine != nullptr)
        rm_query_speller_engine(engine->speller_engine, nullptr, engine->speller_engine->owner);
    if (engine->speller_result != nullptr)
        rm_query_speller_result(engine->speller_result, engine->speller_result->owner);
    if (engine->speller_context != nullptr)
        rm_query_speller_context(engine->speller_context, engine->speller_context->owner);
    // Null fields make a second release harmless and let make_speller_parts build new parts if the
    // engine record is used again.
    engine->speller_engine = nullptr;
    engine->speller_result = nullptr;
    engine->speller_context = nullptr;
}
