// query_spell: blocking, the choice of speller, the spelling run and its helpers.

#include "zedaziz/query_speller/query_spell.h"

#include <cstring>

#include "qvcl/chmap_convert.h"
#include "qvfs/algo/fso_membership.h"
#include "qvltk/sentence_token.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/tables_2d.h"
#include "qvtkzo/accent_char.h"
#include "qvtkzo/token.h"
#include "zedaziz/query_speller/query_speller.h"
#include "zedaziz/query_speller/query_speller_context.h"
#include "zedaziz/query_speller/query_speller_result.h"
#include "zedaziz/rspeller/rspeller.h"
#include "zedaziz/rspeller/rspeller_spell.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_multi.h"
#include "zedaziz/speller/speller_text.h"
#include "zedaziz/speller/speller_thread.h"

namespace {

// Runs a query through the spellers that its context selects. A run clears the result, converts
// the query if a keyed speller uses another encoding, tests for blocking, and then hands the text
// either to a dictionary speller or to the thread spellers. Positions found in converted text are
// mapped back to the caller's query afterwards. The other entry points reuse these steps to test a
// phrase, apply top suggestions, measure an edit distance, or run one given thread speller.
// Scratch strings and token buffers are borrowed from the engine and must be returned on each
// path.
constexpr uint32_t kNoTrigger = 100000000;   // isin_asword_det_fso's answer for a word not accepted

// ASCII only: capitals and bytes above 127 do not count, which narrows what the URL test in
// is_blocked_query_speller catches.
bool is_lower_or_digit(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The result may be null, and the callers test for that before they tokenize.
tokenizer_o *query_tokenizer(const query_speller *qs, const query_speller_context *c)
{
    return c->html != 0 ? qs->html_tokenizer : qs->tokenizer;
}

// The keyed thread speller of the context's active thread-speller key, or null.
thread_speller *keyed_thread_speller(const query_speller *qs, const query_speller_context *c)
{
    // The sign of key_index is tested before the cast, since a negative value would turn into a
    // huge unsigned one. The slot found can itself be null.
    if (qs->speller_keys == 0 || c->thread_key == 0 || qs->ms == nullptr || qs->ms->secondary == nullptr ||
        c->key_index < 0 || static_cast<uint32_t>(c->key_index) >= qs->ms->nb_positions)
        return nullptr;
    return qs->ms->secondary[c->key_index];
}

// The dictionary speller that serves text, or null; spelling leaves a thread-speller key
// to the thread spellers.
rspeller *choose_rspeller(const char *text, const query_speller *qs, const query_speller_context *c,
                          query_speller_engine *e, bool spelling)
{
    if (qs->rspeller_keys == 0)
        return nullptr;
    // A dictionary key settles the choice: if its id finds no speller, no language lookup follows.
    if (c->dictionary_key != 0)
        return get_rspeller_from_id_query_speller(qs, static_cast<uint32_t>(c->key_index));
    if (spelling && c->thread_key != 0)
        return nullptr;
    // Language 0 means none was found. Detection runs when the context is not limited to a single
    // language, and it tokenizes the whole text, so it costs more than the other branches.
    int32_t lang = 0;
    if (c->single_language != 0)
        lang = c->active != nullptr ? c->active[0] : 0;
    else
        lang = get_best_lg_query_speller(text, qs, c, e);
    return lang > 0 ? get_rspeller_query_speller(qs, static_cast<uint32_t>(lang)) : nullptr;
}

// Gives thread speller suggestions the numbers those spellers do not deliver here: both
// frequencies are 1 and the weight follows from the edit distance. nb_incorrect must be set before
// the call, as it bounds the loop.
void fill_weights(query_speller_result *r)
{
    for (uint32_t w = 0; w < r->nb_incorrect; w++) {
        const auto n = static_cast<uint32_t>(get_at_dl_tab(r->nb_suggestions, w));
        for (uint32_t k = 0; k < n; k++) {
            set_at_dl2_tab(r->freqs, w, k, 1);
            set_at_dl2_tab(r->user_freqs, w, k, 1);
            set_at_dl2_tab(r->weights, w, k, weight_rspeller(get_at_df2_tab(r->edit_distances, w, k)));
        }
    }
}

// The query converted into the encoding of the speller that will serve it, when it differs
// from the context's; the converted text, or query unchanged.
const char *convert_query(query_speller_result *r, const char *query, const query_speller *qs,
                          query_speller_context *c, query_speller_engine *e)
{
    // A context encoding of 0 turns conversion off.
    if (c->encoding == 0 || qs->map == nullptr)
        return query;
    int32_t target = 0;
    if (c->dictionary_key != 0) {
        const rspeller *rs = choose_rspeller(query, qs, c, e, true);
        if (rs == nullptr || static_cast<int32_t>(rs->encoding) == c->encoding || rs->ts == nullptr ||
            rs->ts->sp == nullptr)
            return query;
        target = static_cast<int32_t>(rs->ts->sp->encoding);
    } else if (c->thread_key != 0) {
        const thread_speller *ts = keyed_thread_speller(qs, c);
        if (ts == nullptr || ts->sp == nullptr || static_cast<int32_t>(ts->sp->encoding) == c->encoding)
            return query;
        target = static_cast<int32_t>(ts->sp->encoding);
    } else {
        // With neither key set, the serving speller is not known yet, so the query stays in its
        // own encoding.
        return query;
    }
    if (map_map_chmap(r->converted_text, r->start_map, r->end_map, query, target, c->encoding, qs->map,
                      r->source_scratch, r->middle_scratch) == 0)
        return query;
    // Every converted byte's last source byte: the byte before the next character's first.
    const uint64_t length = last_c_d_string(r->converted_text);
    const auto source_length = static_cast<int32_t>(strlen(query));
    // Worked backwards from the last source byte. If a two-byte character sits between two single
    // bytes and becomes one byte, the starts are 0, 1, 3 and the ends come out as 0, 2, 3.
    // Converted bytes that share a start also share an end, because end moves only where the next
    // start is larger.
    int32_t end = source_length - 1;
    for (uint64_t b = length; b-- > 0;) {
        const int32_t start = get_at_dl_tab(r->start_map, static_cast<uint32_t>(b));
        if (b + 1 < length && get_at_dl_tab(r->start_map, static_cast<uint32_t>(b + 1)) > start)
            end = get_at_dl_tab(r->start_map, static_cast<uint32_t>(b + 1)) - 1;
        set_at_dl_tab(r->end_map, static_cast<uint32_t>(b), end);
    }
    // Set only after a successful conversion; the converted flag is what later makes the run map
    // its positions back to the source query.
    r->source_encoding = c->encoding;
    r->target_encoding = target;
    r->converted = 1;
    r->map = qs->map;
    return get_buff_d_string(r->converted_text);
}

// The special speller whose triggers accept the query's first tokens, or null.
thread_speller *choose_special(const query_speller *qs, const sent_info *si, uint32_t n)
{
    // A special speller takes part only if the query has no more tokens than its own limit.
    auto eligible = [&](uint32_t s) { return qs->max_query_words[s] >= n; };
    auto accepts = [](fso *trigger, const token *t) {
        return trigger != nullptr && t != nullptr && t->text != nullptr &&
               isin_asword_det_fso(trigger, get_buff_d_string(t->text)) != kNoTrigger;
    };
    auto token_at = [&](uint32_t k) { return static_cast<const token *>(get_at_dp_tab(si->tokens, k)); };
    // The first token is tried against the first triggers of all eligible spellers before any
    // later token is looked at; within a pass the lower index wins.
    for (uint32_t s = 0; s < qs->nb_special; s++)
        if (eligible(s) && accepts(qs->first_triggers[s], token_at(0)))
            return qs->special[s];
    // Later tokens use the other trigger set, up to position max_words_trigger. With a value of 1
    // and three tokens, only the second token is tried. An earlier token beats a lower speller
    // index.
    for (uint32_t k = 1; k < n && k <= qs->max_words_trigger; k++)
        for (uint32_t s = 0; s < qs->nb_special; s++)
            if (eligible(s) && accepts(qs->next_triggers[s], token_at(k)))
                return qs->special[s];
    return nullptr;
}

// Steps of the thread spellers: a special speller, else the multi-language speller.
void spell_with_thread_spellers(query_speller_result *r, const char *query, const query_speller *qs,
                                query_speller_context *c, query_speller_engine *e, int mode)
{
    if (qs->speller_keys == 0)
        return;
    // The spellers work on a copy, so the caller's query stays unchanged and the text does not
    // depend on the result's buffers, which may be cleared below.
    d_string *copy = get_ds_query_speller_engine(e);
    tokenizer_o *tk = query_tokenizer(qs, c);
    sent_info *si = copy != nullptr && tk != nullptr ? get_sent_info_sent_info_engine(e->sentences, tk) : nullptr;
    // A non-null si implies a non-null copy, so the copying is not reached without a target
    // string.
    if (si == nullptr || strcpy_d_string(copy, query) == 0) {
        if (si != nullptr)
            release_sent_info_sent_info_engine(e->sentences, si);
        release_ds_query_speller_engine(e, copy);
        return;
    }
    char *text = get_buff_d_string(copy);
    const uint32_t n = tokenize_to_sent_info(si, text, tk);
    // A query without tokens counts as done, and no speller runs on it.
    bool done = n == 0;
    if (!done && c->special_dictionaries != 0 && qs->nb_special > 0) {
        if (thread_speller *special = choose_special(qs, si, n); special != nullptr) {
            r->nb_incorrect = check_and_correct_all_words_in_context_thread_speller(
                r->token_spans, r->char_spans, r->nb_suggestions, r->first_suggestion, r->offsets, r->suggestions,
                r->edit_distances, si, text, special, 0, QUERY_SPELL_MIN_SPECIAL_WORD, c->correct_to_phrase, mode,
                e->pool, e->ts_engine, nullptr);
            // A special speller that finds nothing wrong does not end the search: the
            // multi-language speller still gets the query.
            if (r->nb_incorrect != 0) {
                strcpy_d_string(r->query, text);
                fill_weights(r);
                done = true;
            }
        }
    }
    if (!done && qs->ms != nullptr) {
        // The special attempt may have left entries in the tables, so they are cleared. The
        // converted flag is carried across, because without it the caller would not map the
        // positions back.
        const int32_t converted = r->converted;
        clear_query_speller_result(r);
        r->converted = converted;
        int language_mode = static_cast<int>(c->single_language);
        // A thread key overrides the context's language mode. The call changes the context itself,
        // so its language selection stays set after this query.
        if (c->thread_key != 0) {
            set_language_query_speller_context(c, c->key_index);
            language_mode = MULTI_SPELLER_MODE_POSITION;
        }
        // The engine is separate from the context and may have served another one, so the setting
        // is copied before the run.
        e->ts_engine->accept_numbers = c->accept_numbers;
        const uint32_t count = spell_and_correct_all_multi_speller(
            r->token_spans, r->char_spans, r->nb_suggestions, r->first_suggestion, r->offsets, r->suggestions,
            r->edit_distances, si, text, qs->ms, c->primary_only, language_mode, c->active,
            static_cast<uint32_t>(c->min_word_length), c->correct_to_phrase, mode, e->pool, e->ts_engine,
            r->rresult);
        if (count != 0) {
            r->nb_incorrect = count;
            fill_weights(r);
            strcpy_d_string(r->query, text);
        }
    }
    release_sent_info_sent_info_engine(e->sentences, si);
    release_ds_query_speller_engine(e, copy);
}

}  // namespace

// Blocks on any byte flagged in the context's table, indexed as unsigned so that bytes above 127
// stay in range, and then, if asked, on text that looks like a URL.
int is_blocked_query_speller(const char *query, const query_speller_context *context)
{
    const auto *q = reinterpret_cast<const unsigned char *>(query);
    for (const unsigned char *p = q; *p != '\0'; p++)
        if (context->blocking[*p] != 0)
            return 1;
    if (context->block_urls == 0)
        return 0;
    const size_t length = strlen(query);
    // Looks for a dot between two lowercase letters or digits, with at least two characters before
    // it. "ab.com" is blocked at index 2, and so is "13.5"; "a.com" passes because its dot is at
    // index 1, and "see a.com" passes because a space stands two before the dot.
    for (size_t i = 2; i + 1 < length; i++)
        if (q[i] == '.' && is_lower_or_digit(q[i - 1]) && is_lower_or_digit(q[i + 1]) && q[i - 2] != '.' &&
            q[i - 2] != ' ')
            return 1;
    return 0;
}

uint32_t spell_query_query_speller_impl(query_speller_result *result, const char *query, const query_speller *qs,
                                        query_speller_context *context, query_speller_engine *engine, int mode)
{
    clear_query_speller_result(result);
    const char *text = convert_query(result, query, qs, context, engine);
    // Blocking is judged on the converted text. A blocked query skips the spellers and still goes
    // through the closing steps.
    if (is_blocked_query_speller(text, context) == 0) {
        rspeller *rs = choose_rspeller(text, qs, context, engine, true);
        // The two kinds of speller exclude each other: a dictionary speller that finds no error
        // does not pass the query on to the thread spellers.
        if (rs != nullptr) {
            engine->rengine->ts_engine->accept_numbers = context->accept_numbers;
            if (mode == QUERY_SPELL_MODE_SPELL)
                spell_string_rspeller(result->rresult, text, rs, context->rcontext, engine->rengine);
            else
                suggest_correct_string_rspeller(result->rresult, text, rs, context->rcontext, engine->rengine);
            to_query_speller_result_rspeller_result(result, result->rresult);
        } else {
            spell_with_thread_spellers(result, text, qs, context, engine, mode);
        }
    }
    // This must follow the spelling, whose spans refer to the converted text, while callers cut
    // their own query with them.
    if (result->converted != 0)
        map_back_positions_query_speller_result(result);
    // The case flag comes before the removal, which reads suggestions through it: a
    // worker's first query must answer as its later ones do.
    result->preserve_case = context->preserve_case;
    // Suggest mode keeps suggestions equal to the input word. The removal can change nb_incorrect,
    // so the return value is read after it.
    if (mode == QUERY_SPELL_MODE_SPELL)
        cleanup_equal_words_query_speller_result(result, engine);
    return result->nb_incorrect;
}

uint32_t spell_query_query_speller(query_speller_result *result, const char *query, const query_speller *qs,
                                   query_speller_context *context, query_speller_engine *engine)
{
    return spell_query_query_speller_impl(result, query, qs, context, engine, QUERY_SPELL_MODE_SPELL);
}

uint32_t suggest_correct_query_speller(query_speller_result *result, const char *query, const query_speller *qs,
                                       query_speller_context *context, query_speller_engine *engine)
{
    return spell_query_query_speller_impl(result, query, qs, context, engine, QUERY_SPELL_MODE_SUGGEST);
}

// Tests a phrase with the dictionary speller if there is one, otherwise with the keyed thread
// speller; the multi-language speller is not tried. Without a usable speller, or when a scratch
// string or token buffer cannot be had, the answer is 0.
int is_correct_query_speller(const char *phrase, const query_speller *qs, query_speller_context *context,
                             query_speller_engine *engine)
{
    thread_speller *ts = nullptr;
    if (const rspeller *rs = choose_rspeller(phrase, qs, context, engine, false); rs != nullptr)
        ts = rs->ts;
    else
        ts = keyed_thread_speller(qs, context);
    if (ts == nullptr)
        return 0;
    d_string *copy = get_ds_query_speller_engine(engine);
    if (copy == nullptr)
        return 0;
    int ok = 0;
    // Only a yes or no is returned, so this conversion keeps no position maps, unlike
    // convert_query.
    if (context->encoding != 0 && qs->map != nullptr && ts->sp != nullptr &&
        static_cast<int32_t>(ts->sp->encoding) != context->encoding)
        ok = map_chmap(copy, phrase, static_cast<int32_t>(ts->sp->encoding), context->encoding, qs->map);
    else
        ok = strcpy_d_string(copy, phrase);
    int correct = 0;
    if (ok == 0) {
        correct = 0;
    } else if (is_blocked_query_speller(get_buff_d_string(copy), context) != 0) {
        // A blocked phrase counts as correct, in line with a spelling run, which reports no errors
        // for it.
        correct = 1;
    } else {
        tokenizer_o *tk = query_tokenizer(qs, context);
        sent_info *si = tk != nullptr ? get_sent_info_sent_info_engine(engine->sentences, tk) : nullptr;
        if (si != nullptr) {
            correct = is_phrase_correct_thread_speller(get_buff_d_string(copy), ts, si, tk,
                                                       static_cast<uint32_t>(context->min_word_length),
                                                       context->accept_numbers);
            release_sent_info_sent_info_engine(engine->sentences, si);
        }
    }
    release_ds_query_speller_engine(engine, copy);
    return correct;
}

// Depends on the multi-language speller even when the language is wanted for a dictionary speller:
// without it, or without active languages or tokens, the answer is 0.
int32_t get_best_lg_query_speller(const char *text, const query_speller *qs, const query_speller_context *context,
                                  query_speller_engine *engine)
{
    tokenizer_o *tk = query_tokenizer(qs, context);
    if (tk == nullptr || qs->ms == nullptr)
        return 0;
    sent_info *si = get_sent_info_sent_info_engine(engine->sentences, tk);
    if (si == nullptr)
        return 0;
    int32_t lang = 0;
    if (tokenize_to_sent_info(si, text, tk) > 0 && context->active != nullptr)
        lang = isin_lang_filter_multi_speller(si, context->active, qs->ms);
    release_sent_info_sent_info_engine(engine->sentences, si);
    return lang;
}

// Appends to out the query with its misspelled words replaced by their first suggestions. The
// return value is the number of words found, including those left as they were.
uint32_t apply_top_suggestions_query_speller(d_string *out, const char *query, const query_speller *qs,
                                             query_speller_context *context, query_speller_engine *engine,
                                             int mode)
{
    query_speller_result *r = init_query_speller_result();
    if (r == nullptr)
        return 0;
    const uint32_t n = spell_query_query_speller_impl(r, query, qs, context, engine,
                                                      mode == 0 ? QUERY_SPELL_MODE_SPELL : QUERY_SPELL_MODE_SUGGEST);
    d_string *suggestion = get_ds_query_speller_engine(engine);
    const auto length = static_cast<int32_t>(strlen(query));
    int32_t next = 0;   // the first query byte not yet copied
    // If no scratch string could be had, the loop is skipped and the query is copied whole below.
    for (uint32_t w = 0; suggestion != nullptr && w < n; w++) {
        const int32_t start = get_char_start_query_speller_result(w, r);
        const int32_t end = get_char_end_query_speller_result(w, r);
        if (start < next || end < start || end >= length)
            continue;   // spans out of order or past the query: the word is left as it is
        // Ends are inclusive. In "helo wrld" with spans 0-3 and 5-8, the first word sets next to
        // 4, the second copies the space at 4 and sets next to 9, and the tail is empty.
        fast_strncat_d_string(out, query + next, static_cast<uint64_t>(start - next));
        if (nth_suggestion_query_speller_result(suggestion, w, 0, r) != 0)
            fast_strcat_d_string(out, get_buff_d_string(suggestion));
        else
            fast_strncat_d_string(out, query + start, static_cast<uint64_t>(end - start + 1));
        next = end + 1;
    }
    // The loop accepts only ends below the length, so next reaches the terminating zero at most.
    fast_strcat_d_string(out, query + next);
    release_ds_query_speller_engine(engine, suggestion);
    rm_query_speller_result(r, r->owner);
    return n;
}

float get_edit_distance_query_speller(const char *word, const char *other, const query_speller *qs,
                                      query_speller_context *context, query_speller_engine *engine)
{
    // Not a spelling run: a thread-speller key does not set the dictionary spellers aside.
    const rspeller *rs = choose_rspeller(word, qs, context, engine, false);
    // When no key or single language decides, the language is detected from word alone, not from
    // other.
    return rs != nullptr ? get_edit_distance_rspeller(word, other, rs, context->rcontext, engine->rengine) : 0.0f;
}

language_id *get_language_id_query_speler(const query_speller *qs)
{
    return qs->ms != nullptr ? qs->ms->lid : nullptr;
}

// Spells with the given speller and its own tokenizer, without choice of speller, blocking or
// conversion. The result is cleared before the speller is checked, so a null speller leaves no
// earlier answer behind.
uint32_t spell_buff_thread_speller(query_speller_result *result, const char *text, thread_speller *ts,
                                   const query_speller_context *context, query_speller_engine *engine)
{
    if (result == nullptr || text == nullptr || engine == nullptr)
        return 0;
    clear_query_speller_result(result);
    tokenizer_o *tk = ts != nullptr && ts->sp != nullptr ? ts->sp->word_tokenizer : nullptr;
    if (tk == nullptr)
        return 0;
    d_string *copy = get_ds_query_speller_engine(engine);
    sent_info *si = copy != nullptr ? get_sent_info_sent_info_engine(engine->sentences, tk) : nullptr;
    uint32_t corrected = 0;
    if (si != nullptr && strcpy_d_string(copy, text) != 0) {
        char *bytes = get_buff_d_string(copy);
        // Lowercasing keeps every byte position, so the spans also fit text, and it is the
        // unlowered text that is stored as the query.
        if (ts->sp->accents != nullptr)
            tolower_all_brute_str_acc_char(bytes, text, ts->sp->accents);   // same length: in place
        tokenize_to_sent_info(si, bytes, tk);
        // This flag goes in the place where the other runs pass their mode; the phrase argument
        // itself is fixed at 0.
        const int suggest_all = context != nullptr ? get_correct_to_phrase_query_speller_context(context) != 0 : 0;
        corrected = check_and_correct_all_words_in_context_thread_speller(
            result->token_spans, result->char_spans, result->nb_suggestions, result->first_suggestion,
            result->offsets, result->suggestions, result->edit_distances, si, bytes, ts, 0,
            QUERY_SPELL_MIN_SPECIAL_WORD, 0, suggest_all, engine->pool, engine->ts_engine, result->rresult);
        result->nb_incorrect = corrected;
        if (corrected != 0)
            strcpy_d_string(result->query, text);
    }
    if (si != nullptr)
        release_sent_info_sent_info_engine(engine->sentences, si);
    release_ds_query_speller_engine(engine, copy);
    return corrected;
}

// Like spell_buff_thread_speller, but it keeps the case of the text, sets the phrase argument to
// 1, takes the mode from the caller and fills in the weights.
uint32_t qs_check_and_correct_all_words_in_context_thread_speller(thread_speller *ts, const char *text,
                                                                  query_speller_result *result,
                                                                  query_speller_engine *engine, int mode)
{
    clear_query_speller_result(result);
    tokenizer_o *tk = ts != nullptr && ts->sp != nullptr ? ts->sp->word_tokenizer : nullptr;
    if (tk == nullptr)
        return 0;
    d_string *copy = get_ds_query_speller_engine(engine);
    sent_info *si = copy != nullptr ? get_sent_info_sent_info_engine(engine->sentences, tk) : nullptr;
    if (si != nullptr && strcpy_d_string(copy, text) != 0) {
        char *bytes = get_buff_d_string(copy);
        tokenize_to_sent_info(si, bytes, tk);
        result->nb_incorrect = check_and_correct_all_words_in_context_thread_speller(
            result->token_spans, result->char_spans, result->nb_suggestions, result->first_suggestion,
            result->offsets, result->suggestions, result->edit_distances, si, bytes, ts, 0,
            QUERY_SPELL_MIN_SPECIAL_WORD, 1, mode, engine->pool, engine->ts_engine, result->rresult);
        // The query is stored even when no word is wrong.
        strcpy_d_string(result->query, bytes);
        fill_weights(result);
    }
    if (si != nullptr)
        release_sent_info_sent_info_engine(engine->sentences, si);
    release_ds_query_speller_engine(engine, copy);
    // Runs after the weights are filled, so the tables are complete when equal words are removed,
    // and the count returned is the one left after that.
    if (mode == QUERY_SPELL_MODE_SPELL)
        cleanup_equal_words_query_speller_result(result, engine);
    return result->nb_incorrect;
}
