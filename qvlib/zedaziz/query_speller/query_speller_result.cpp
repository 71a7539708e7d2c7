// query_speller_result: the words and suggestions of one query spelling run, their case
// adjustment, the removal of words corrected to themselves and the copy of a dictionary
// speller's result.

#include "zedaziz/query_speller/query_speller_result.h"

#include <cstring>

#include "qvcl/chmap_convert.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/shared_uses.h"
#include "qvstd/tables_2d.h"
#include "zedaziz/query_speller/query_speller_context.h"
#include "zedaziz/rspeller/rspeller_result.h"
#include "zedaziz/speller/speller_text.h"

namespace {

// The ranges are plain ASCII, so bytes of 0x80 and above, such as those of multi-byte characters,
// are neither upper nor lower case and pass through the case adjustment unchanged.
bool is_upper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(unsigned char c) { return c >= 'a' && c <= 'z'; }
unsigned char lower(unsigned char c) { return is_upper(c) ? static_cast<unsigned char>(c + 32) : c; }
// The terminating NUL counts as a word end, which is what stops the skipping loops of adjust_case
// at the end of either string.
bool ends_word(unsigned char c) { return c == '\0' || c == ' ' || c == '\t' || c == '-'; }

// The value tables are not cleared between runs: only entries of this run's words and
// suggestions are answered, others read as absent.
bool has_entry(uint32_t w, uint32_t k, const query_speller_result *r)
{
    // The test on w comes first, so the count of a word beyond this run, which may be left from an
    // earlier one, is not consulted.
    return w < r->nb_incorrect && k < static_cast<uint32_t>(get_at_dl_tab(r->nb_suggestions, w));
}

// The suggestion out takes the case of the query word starting at q: letters matched one
// for one copy the query's capitals; past a difference, a word whose two bytes before are
// capitals is written in capitals, another is left as it is.
void adjust_case(char *out, const char *q)
{
    auto *p = reinterpret_cast<unsigned char *>(out);
    const auto *qq = reinterpret_cast<const unsigned char *>(q);
    // Both pointers walk in step and i stays the index of p in out, also through the inner loops,
    // because the capitals test below looks back from it. Writing is in place and changes letters
    // only, so the length of out stays the same.
    for (uint32_t i = 0; *qq != '\0' && *p != '\0'; i++) {
        if (lower(*qq) == lower(*p)) {
            // Case is only ever raised: query "Paris" turns "paris" into "Paris", while query
            // "paris" leaves a suggestion "Paris" with its capital.
            if (is_upper(*qq) && is_lower(*p))
                *p = *qq;
        } else {
            // After a difference the letters no longer correspond, so the rest of the query word
            // is skipped and the suggestion's word is finished by one of the two branches below.
            while (!ends_word(*qq))
                qq++;
            // The two bytes looked at already carry the query's capitals. For query "IPHNE" and
            // suggestion "iphone" the first three letters become "IPH"; at the difference i is 3,
            // "PH" are capitals, and the rest gives "IPHONE". With "Iphne" the bytes are "ph" and
            // the result is "Iphone". A difference within the first two bytes of out leaves that
            // word's rest alone.
            if (i >= 2 && is_upper(out[i - 2]) && is_upper(out[i - 1])) {
                for (; !ends_word(*p); p++, i++)
                    if (is_lower(*p))
                        *p = static_cast<unsigned char>(*p - 32);
            } else {
                // Only the position moves here; i has to follow p so that the look-back is right
                // for the next word.
                for (; !ends_word(*p); p++, i++) {
                }
            }
            // Both pointers now stand on a word end. If neither is the NUL, the common step below
            // passes both separators, whichever they are, and matching starts afresh with the next
            // word: "Teh Cat" with "the cat" gives "The Cat".
            if (*qq == '\0' || *p == '\0')
                return;
        }
        qq++;
        p++;
    }
}

// Moves the word at from into place to (every table entry of a word).
void move_word(query_speller_result *r, uint32_t to, uint32_t from)
{
    // The count bounds the copy of the value rows. The offsets table and the suggestion texts stay
    // where they are, since first_suggestion holds an index into the whole offsets table that
    // remains valid when the word changes its place.
    const uint32_t n = static_cast<uint32_t>(get_at_dl_tab(r->nb_suggestions, from));
    set_at_dl_tab(r->nb_suggestions, to, static_cast<int32_t>(n));
    set_at_dl_tab(r->first_suggestion, to, get_at_dl_tab(r->first_suggestion, from));
    for (uint32_t k = 0; k < n; k++) {
        set_at_dl2_tab(r->weights, to, k, get_at_dl2_tab(r->weights, from, k));
        set_at_dl2_tab(r->freqs, to, k, get_at_dl2_tab(r->freqs, from, k));
        set_at_dl2_tab(r->user_freqs, to, k, get_at_dl2_tab(r->user_freqs, from, k));
        set_at_df2_tab(r->edit_distances, to, k, get_at_df2_tab(r->edit_distances, from, k));
    }
    for (uint32_t j = 0; j < 2; j++) {
        // Each word has two neighbouring entries in the span tables, so both halves are moved.
        set_at_dl_tab(r->token_spans, 2 * to + j, get_at_dl_tab(r->token_spans, 2 * from + j));
        set_at_dl_tab(r->char_spans, 2 * to + j, get_at_dl_tab(r->char_spans, 2 * from + j));
    }
}

// Also used for a half-built record, so any part may be null here. The character map is not among
// the parts freed: the result only borrows it.
void free_parts(query_speller_result *r)
{
    for (dl_tab *t : {r->token_spans, r->char_spans, r->nb_suggestions, r->first_suggestion, r->offsets, r->start_map,
                      r->end_map, r->source_scratch, r->middle_scratch})
        free_dl_tab(t);
    for (d_string *s : {r->suggestions, r->query, r->converted_text, r->scratch})
        free_d_string(s);
    free_dl2_tab(r->weights);
    free_dl2_tab(r->freqs);
    free_dl2_tab(r->user_freqs);
    free_df2_tab(r->edit_distances);
    // The null test has to come first because the owner argument is read from the record itself;
    // passing its own owner makes the two ids agree.
    if (r->rresult != nullptr)
        rm_rspeller_result(r->rresult, r->rresult->owner);
}

}  // namespace

query_speller_result *init_query_speller_result()
{
    auto *r = static_cast<query_speller_result *>(qv_alloc0(sizeof(query_speller_result)));
    if (r == nullptr)
        return nullptr;
    r->token_spans = init_dl_tab(QUERY_SPELLER_RESULT_ROOM);
    r->char_spans = init_dl_tab(QUERY_SPELLER_RESULT_ROOM);
    r->nb_suggestions = init_dl_tab(QUERY_SPELLER_RESULT_ROOM);
    r->first_suggestion = init_dl_tab(QUERY_SPELLER_RESULT_ROOM);
    r->offsets = init_dl_tab(QUERY_SPELLER_RESULT_ROOM);
    r->suggestions = init_d_string(QUERY_SPELLER_RESULT_TEXT_ROOM);
    r->weights = init_dl2_tab(QUERY_SPELLER_RESULT_VALUE_ROWS);
    r->freqs = init_dl2_tab(QUERY_SPELLER_RESULT_VALUE_ROWS);
    r->user_freqs = init_dl2_tab(QUERY_SPELLER_RESULT_VALUE_ROWS);
    r->edit_distances = init_df2_tab(QUERY_SPELLER_RESULT_VALUE_ROWS);
    r->query = init_d_string(QUERY_SPELLER_RESULT_ROOM);
    r->rresult = init_rspeller_result();
    r->converted_text = init_d_string(QUERY_SPELLER_RESULT_MAP_ROOM);
    r->start_map = init_dl_tab(QUERY_SPELLER_RESULT_MAP_ROOM);
    r->end_map = init_dl_tab(QUERY_SPELLER_RESULT_MAP_ROOM);
    r->scratch = init_d_string(QUERY_SPELLER_RESULT_MAP_ROOM);
    r->source_scratch = init_dl_tab(QUERY_SPELLER_RESULT_MAP_ROOM);
    r->middle_scratch = init_dl_tab(QUERY_SPELLER_RESULT_MAP_ROOM);
    // All parts are requested before this single test, so a failure at any of them is handled by
    // one path that releases whatever was obtained.
    if (r->token_spans == nullptr || r->char_spans == nullptr || r->nb_suggestions == nullptr ||
        r->first_suggestion == nullptr || r->offsets == nullptr || r->suggestions == nullptr ||
        r->weights == nullptr || r->freqs == nullptr || r->user_freqs == nullptr || r->edit_distances == nullptr ||
        r->query == nullptr || r->rresult == nullptr || r->converted_text == nullptr || r->start_map == nullptr ||
        r->end_map == nullptr || r->scratch == nullptr || r->source_scratch == nullptr ||
        r->middle_scratch == nullptr) {
        free_parts(r);
        qv_free(r);
        return nullptr;
    }
    return r;
}

void rm_query_speller_result(query_speller_result *result, int32_t owner)
{
    if (result == nullptr || result->owner != owner)
        return;
    // The use count is touched only after the owner matched; a caller with another id changes
    // nothing. While other uses remain, the record and its parts stay.
    if (!drop_shared_use(result->count, true))
        return;
    free_parts(result);
    qv_free(result);
}

void clear_query_speller_result(query_speller_result *result)
{
    // The tables keep their old contents; a count of zero is what hides them. The preserve-case
    // flag, the encodings and the map are not reset either, nor is the suggestion text.
    result->nb_incorrect = 0;
    clear_d_string(result->query);
    clear_rspeller_result(result->rresult);
    result->converted = 0;
}

uint32_t nb_incorrect_words_query_speller_result(const query_speller_result *result) { return result->nb_incorrect; }

uint32_t nb_suggestions_for_word_query_speller_result(uint32_t w, const query_speller_result *result)
{
    if (w >= result->nb_incorrect)
        return 0;
    return static_cast<uint32_t>(get_at_dl_tab(result->nb_suggestions, w));
}

int32_t get_word_start_query_speller_result(uint32_t w, const query_speller_result *result)
{
    // Word w owns entries 2w and 2w + 1, so word 3 reads entry 6 for its start and entry 7 for its
    // end.
    return get_at_dl_tab(result->token_spans, 2 * w);
}

int32_t get_word_end_query_speller_result(uint32_t w, const query_speller_result *result)
{
    return get_at_dl_tab(result->token_spans, 2 * w + 1);
}

int32_t get_char_start_query_speller_result(uint32_t w, const query_speller_result *result)
{
    return get_at_dl_tab(result->char_spans, 2 * w);
}

int32_t get_char_end_query_speller_result(uint32_t w, const query_speller_result *result)
{
    return get_at_dl_tab(result->char_spans, 2 * w + 1);
}

int32_t nth_weight_query_speller_result(uint32_t w, uint32_t k, const query_speller_result *result)
{
    return has_entry(w, k, result) ? get_at_dl2_tab(result->weights, w, k) : 0;
}

int32_t nth_freq_query_speller_result(uint32_t w, uint32_t k, const query_speller_result *result)
{
    return has_entry(w, k, result) ? get_at_dl2_tab(result->freqs, w, k) : 0;
}

int32_t nth_user_freq_query_speller_result(uint32_t w, uint32_t k, const query_speller_result *result)
{
    return has_entry(w, k, result) ? get_at_dl2_tab(result->user_freqs, w, k) : 0;
}

float nth_edit_distance_query_speller_result(uint32_t w, uint32_t k, const query_speller_result *result)
{
    return has_entry(w, k, result) ? get_at_df2_tab(result->edit_distances, w, k) : 0.0f;
}

int get_word_string_query_speller_result(d_string *out, uint32_t w, const query_speller_result *result)
{
    if (w >= result->nb_incorrect)
        return 0;
    clear_d_string(out);
    const uint64_t length = last_c_d_string(result->query);
    const int32_t start = get_char_start_query_speller_result(w, result);
    const int32_t end = get_char_end_query_speller_result(w, result);
    // A span that starts outside the query or is reversed still counts as success, with out left
    // empty; 0 is kept for a word number out of range.
    if (start < 0 || static_cast<uint64_t>(start) >= length || end < start)
        return 1;
    // The stored end is inclusive, hence the + 1, and the stop is cut at the text's length. In
    // "helo wrld" (9 bytes) the span 5 to 8 gives stop 9 and copies 4 bytes, "wrld".
    const uint64_t stop = static_cast<uint64_t>(end) + 1 < length ? static_cast<uint64_t>(end) + 1 : length;
    ncpy_d_string(out, get_buff_d_string(result->query) + start, stop - static_cast<uint64_t>(start));
    return 1;
}

int nth_suggestion_query_speller_result(d_string *out, uint32_t w, uint32_t k, query_speller_result *result)
{
    if (w >= result->nb_incorrect || k >= nb_suggestions_for_word_query_speller_result(w, result))
        return 0;
    // A suggestion is found in two steps: the word's first index plus k selects an entry of
    // offsets, which gives the byte where the text begins. With a first index of 3, suggestion 1
    // is entry 4.
    const int32_t entry = get_at_dl_tab(result->first_suggestion, w) + static_cast<int32_t>(k);
    const int32_t offset = get_at_dl_tab(result->offsets, static_cast<uint32_t>(entry));
    if (offset < 0 || static_cast<uint64_t>(offset) >= last_c_d_string(result->suggestions) + 1)
        return 0;
    const char *text = get_buff_d_string(result->suggestions) + offset;
    if (result->converted != 0 && result->map != nullptr) {
        // The scratch string belongs to the result and is overwritten by each converted
        // suggestion, so two threads must not read suggestions from one result at the same time.
        strcpy_d_string(result->scratch, text);
        map_chmap(out, get_buff_d_string(result->scratch), result->source_encoding, result->target_encoding,
                  result->map);
    } else {
        strcpy_d_string(out, text);
    }
    // Case is adjusted last, on the text the caller receives, after any conversion. The stored
    // suggestion is not altered, so the flag acts at reading time.
    if (result->preserve_case != 0) {
        const int32_t start = get_char_start_query_speller_result(w, result);
        if (start >= 0 && static_cast<uint64_t>(start) < last_c_d_string(result->query)) {
            adjust_case(get_buff_d_string(out), get_buff_d_string(result->query) + start);
        }
    }
    return 1;
}

uint32_t nb_incorrect_nosugg_query_speller_result(const query_speller_result *result)
{
    // These words are not copied into this result's tables; they are read from the dictionary
    // speller's own result and vanish when that is cleared.
    return nb_incorrect_nosugg_rspeller_result(result->rresult);
}

const char *get_incorrect_nosugg_query_speller_result(int32_t *token_start, int32_t *token_end, int32_t *char_start,
                                                      int32_t *char_end, uint32_t j,
                                                      const query_speller_result *result)
{
    // The dictionary speller's function takes the byte span before the token span, the reverse of
    // this function's order, so the arguments are crossed over here on purpose.
    return get_incorrect_nosugg_rspeller_result(char_start, char_end, token_start, token_end, j, result->rresult);
}

void display_query_speller_result(FILE *stream, query_speller_result *result)
{
    d_string *word = init_d_string(100);
    d_string *suggestion = init_d_string(100);
    for (uint32_t w = 0; word != nullptr && suggestion != nullptr && w < result->nb_incorrect; w++) {
        const uint32_t n = nb_suggestions_for_word_query_speller_result(w, result);
        // Words without suggestions are passed over, so fewer lines than incorrect words may be
        // printed.
        if (n == 0)
            continue;
        get_word_string_query_speller_result(word, w, result);
        fprintf(stream, "%s [%d-%d]: ", get_buff_d_string(word), get_char_start_query_speller_result(w, result),
                get_char_end_query_speller_result(w, result));
        for (uint32_t k = 0; k < n; k++)
            if (nth_suggestion_query_speller_result(suggestion, w, k, result) != 0)
                fprintf(stream, "%s |", get_buff_d_string(suggestion));
        fprintf(stream, "\n");
    }
    free_d_string(word);
    free_d_string(suggestion);
}

int to_query_speller_result_rspeller_result(query_speller_result *result, const rspeller_result *rresult)
{
    const uint32_t n = get_nb_incorrect_rspeller_result(rresult);
    result->nb_incorrect = n;
    if (strcpy_d_string(result->query, get_text_rspeller_result(rresult)) == 0)
        return 0;
    clear_d_string(result->suggestions);
    // Numbers the suggestions across all words and is not reset per word. Counts of 2, 0 and 3
    // give first indexes 0, 2 and 2.
    uint32_t entry = 0;
    for (uint32_t i = 0; i < n; i++) {
        int32_t first = 0, last = 0, start = 0, end = 0;
        get_word_pos_rspeller_result(&first, &last, i, rresult);
        get_pos_rspeller_result(&start, &end, i, rresult);
        const uint32_t count = nb_suggestions_rspeller_result(i, rresult);
        if (set_at_dl_tab(result->token_spans, 2 * i, first) == nullptr ||
            set_at_dl_tab(result->token_spans, 2 * i + 1, last) == nullptr ||
            set_at_dl_tab(result->char_spans, 2 * i, start) == nullptr ||
            set_at_dl_tab(result->char_spans, 2 * i + 1, end) == nullptr ||
            set_at_dl_tab(result->nb_suggestions, i, static_cast<int32_t>(count)) == nullptr ||
            set_at_dl_tab(result->first_suggestion, i, static_cast<int32_t>(entry)) == nullptr)
            return 0;
        for (uint32_t k = 0; k < count; k++, entry++) {
            const char *text = nth_suggestion_rspeller_result(i, k, rresult);
            // The end of the text so far is where the next suggestion starts. "cat" followed by
            // "cart" gets offsets 0 and 4, since the NUL is appended with each text.
            const uint64_t offset = last_c_d_string(result->suggestions);
            if (set_at_dl_tab(result->offsets, entry, static_cast<int32_t>(offset)) == nullptr ||
                memcat_d_string(result->suggestions, text != nullptr ? text : "",
                                (text != nullptr ? strlen(text) : 0) + 1) == 0 ||
                set_at_dl2_tab(result->weights, i, k, nth_weight_rspeller_result(i, k, rresult)) == nullptr ||
                set_at_dl2_tab(result->freqs, i, k, nth_freq_rspeller_result(i, k, rresult)) == nullptr ||
                set_at_df2_tab(result->edit_distances, i, k, nth_edit_distance_rspeller_result(i, k, rresult)) ==
                    nullptr)
                return 0;
        }
    }
    return 1;
}

void cleanup_equal_words_query_speller_result(query_speller_result *result, query_speller_engine *engine)
{
    d_string *word = get_ds_query_speller_engine(engine);
    d_string *suggestion = get_ds_query_speller_engine(engine);
    // Going downwards, a removal shifts only words that were already examined, so none is skipped
    // or visited twice.
    for (uint32_t w = result->nb_incorrect; word != nullptr && suggestion != nullptr && w-- > 0;) {
        // A word without suggestions has nothing to compare with and is kept.
        if (nth_suggestion_query_speller_result(suggestion, w, 0, result) == 0)
            continue;
        get_word_string_query_speller_result(word, w, result);
        // The suggestion compared is the one a caller would see, after conversion and case
        // adjustment. With the preserve-case flag set, "Paris" with first suggestion "paris"
        // compares equal and is removed. The spans and the query text must refer to the same text
        // at this point.
        if (strcmp(get_buff_d_string(word), get_buff_d_string(suggestion)) != 0)
            continue;
        // The moves run upwards because each one overwrites the place freed by the one before. The
        // last word's old entries remain in the tables, hidden by the lower count.
        for (uint32_t later = w + 1; later < result->nb_incorrect; later++)
            move_word(result, later - 1, later);
        result->nb_incorrect--;
    }
    release_ds_query_speller_engine(engine, word);
    release_ds_query_speller_engine(engine, suggestion);
}

void map_back_positions_query_speller_result(query_speller_result *result)
{
    for (uint32_t w = 0; w < result->nb_incorrect; w++) {
        const int32_t start = get_char_start_query_speller_result(w, result);
        const int32_t end = get_char_end_query_speller_result(w, result);
        // Start and end need separate maps because one converted byte can stand for several bytes
        // of the query. If a two-byte character at 0 and 1 became one byte, the span 0 to 0 must
        // become 0 to 1. The spans are replaced in place, so this may run only once per spelling
        // run: a second pass would map positions that are already the caller's.
        set_at_dl_tab(result->char_spans, 2 * w, get_at_dl_tab(result->start_map, static_cast<uint32_t>(start)));
        set_at_dl_tab(result->char_spans, 2 * w + 1, get_at_dl_tab(result->end_map, static_cast<uint32_t>(end)));
    }
}

void set_preserve_case_query_speller_result(query_speller_result *result, int32_t value)
{
    result->preserve_case = value;
}
