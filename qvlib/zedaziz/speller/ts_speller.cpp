// ts_speller: the handle interface over one speller: reading, checks, suggestions, the
// user dictionary and the change dictionary.
#include "zedaziz/speller/ts_speller.h"

#include <cstdio>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/token.h"
#include "zade/hash_string.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_file.h"
#include "zedaziz/speller/speller_check.h"
#include "zedaziz/speller/speller_line.h"
#include "zedaziz/speller/speller_suggest.h"
#include "zedaziz/speller/speller_user_dics.h"

namespace {

// Wraps one speller in a handle that also keeps the results of the last check and the last
// suggestion request. A caller reads a speller, runs a check or a suggestion request, then fetches
// results by index; a new request replaces the earlier results, and returned strings point into
// the handle's own storage. The change dictionary is separate from the speller and must be created
// before words are added to it. The zero byte as separator lets each suggestion be returned in
// place as a C string.
constexpr char SUGGESTION_SEPARATOR = '\0';

// The positions must name bytes of the text: the period test reads the byte after the word.
bool word_in_text(const char *text, int32_t start, int32_t end)
{
    // end names the word's last byte, not the one after it. In "cat." the word has start 0 and end
    // 2, and byte 3 is the period. As end is below the length, text[end + 1] is at worst the
    // terminating zero. The sign tests come first, so the cast never sees a negative number.
    return text != nullptr && start >= 0 && start <= end && static_cast<size_t>(end) < strlen(text);
}

}  // namespace

// ---------------------------------------------------------------- life cycle

ts_speller *ts_new()
{
    auto *h = static_cast<ts_speller *>(qv_alloc0(sizeof(ts_speller)));
    if (h == nullptr)
        return nullptr;
    h->suggestion_offsets = init_dl_tab(TS_SPELLER_ROOM);
    h->scratch = init_prob();
    h->probs = init_prob_set();
    h->tok = init_token();
    h->suggestion_text = init_d_string(TS_SPELLER_ROOM);
    // The handle was zeroed, so ts_free can release it with some parts missing.
    if (h->suggestion_offsets == nullptr || h->scratch == nullptr || h->probs == nullptr || h->tok == nullptr ||
        h->suggestion_text == nullptr) {
        ts_free(h);
        return nullptr;
    }
    return h;
}

int ts_read(ts_speller *h, const char *path)
{
    if (h == nullptr || path == nullptr)
        return 0;
    speller *sp = load_speller_file(path, &h->header_word, &h->file_type);
    // A failed load returns before the old speller is touched, so the handle goes on with the one
    // it had.
    if (sp == nullptr)
        return 0;
    // The handle owns its speller: a replaced one would otherwise be lost.
    rm_speller(h->sp, 0);
    h->sp = sp;
    return 1;
}

speller *ts_get_speller(const ts_speller *h) { return h != nullptr ? h->sp : nullptr; }

void ts_remove(ts_speller *h)
{
    if (h == nullptr)
        return;
    rm_speller(h->sp, 0);
    // Cleared so that later calls see no speller and ts_free does not release it twice; the handle
    // can then read another one.
    h->sp = nullptr;
}

void ts_free(ts_speller *h)
{
    if (h == nullptr)
        return;
    rm_speller(h->sp, 0);
    free_d_string(h->suggestion_text);
    free_dl_tab(h->suggestion_offsets);
    rm_prob(h->scratch, 0);
    rm_prob_set(h->probs, 0);
    rm_token(h->tok, 0);
    free_hash_string(h->change_dict);
    free_d_string(h->change_scratch);
    qv_free(h);
}

// ---------------------------------------------------------------- checks

int ts_check_word(ts_speller *h, char *word)
{
    // A 0 here also stands for a missing speller or an empty word, so it does not by itself mean a
    // misspelling.
    if (h == nullptr || h->sp == nullptr || word == nullptr || word[0] == '\0')
        return 0;
    return is_word_correct_speller(word, h->sp);
}

uint32_t ts_check_buf(ts_speller *h, char *text)
{
    if (h == nullptr)
        return 0;
    // current points into the problem set, which is about to be refilled, so it is dropped first.
    h->current = nullptr;
    if (h->sp == nullptr || text == nullptr) {
        clear_prob_set(h->probs);
        h->nb_misspelled = 0;
        return 0;
    }
    h->nb_misspelled = incorrect_words_in_line_speller(h->probs, text, h->sp, h->tok, h->scratch, 0);
    return h->nb_misspelled;
}

const char *ts_nth_misspelled_word(ts_speller *h, uint32_t n, int32_t *start, int32_t *end)
{
    // The null test on h comes before its count is read. An index past the last result gives null,
    // with both positions set to 0, so start and end must be valid pointers in either case.
    prob *p = h != nullptr && n < h->nb_misspelled ? get_prob_from_prob_set(h->probs, n) : nullptr;
    if (p == nullptr) {
        *start = 0;
        *end = 0;
        return nullptr;
    }
    h->current = p;
    *start = p->start;
    *end = p->end;
    return get_buff_d_string(p->word);
}

const char *ts_nth_misspelled_word_or_change(ts_speller *h, uint32_t n, int32_t *start, int32_t *end,
                                             int32_t *change)
{
    // The lookup fills start and end as well; a null word then skips the change dictionary and
    // gives change 0.
    const char *word = ts_nth_misspelled_word(h, n, start, end);
    *change = word != nullptr && h->change_dict != nullptr && get_info_hash_string(word, h->change_dict) != QV_NONE
                  ? 1
                  : 0;
    return word;
}

// ---------------------------------------------------------------- suggestions

uint32_t ts_compute_suggestions(ts_speller *h, const char *word)
{
    if (h == nullptr)
        return 0;
    // Emptied before the arguments are tested, so a refused word leaves no suggestions from the
    // previous one.
    clear_d_string(h->suggestion_text);
    h->nb_suggestions = 0;
    if (h->sp == nullptr || word == nullptr || word[0] == '\0')
        return 0;
    h->nb_suggestions = suggest_correction_speller(h->suggestion_text, h->suggestion_offsets, SUGGESTION_SEPARATOR,
                                                   word, h->sp, nullptr, nullptr);
    return h->nb_suggestions;
}

const char *ts_nth_suggestion(const ts_speller *h, uint32_t k)
{
    if (h == nullptr || k >= h->nb_suggestions)
        return nullptr;
    // The offsets table gives where each suggestion starts in the joined text: with offsets 0 and
    // 4, suggestion 1 begins at byte 4. The pointer is good only until the next suggestion
    // request.
    return get_buff_d_string(h->suggestion_text) + get_at_dl_tab(h->suggestion_offsets, k);
}

uint32_t ts_compute_suggestions_in_context(ts_speller *h, char *text, int32_t start, int32_t end)
{
    if (h == nullptr)
        return 0;
    clear_d_string(h->suggestion_text);
    h->nb_suggestions = 0;
    // Kept for ts_nth_suggestion_in_context, which gives the positions back with each suggestion.
    h->word_start = start;
    h->word_end = end;
    h->period = 0;
    if (h->sp == nullptr || !word_in_text(text, start, end))
        return 0;
    h->period = text[end + 1] == '.' ? 1 : 0;
    h->nb_suggestions = correct_word_in_context_speller(h->suggestion_text, h->suggestion_offsets,
                                                        SUGGESTION_SEPARATOR, text, start, end, h->sp);
    return h->nb_suggestions;
}

const char *ts_nth_suggestion_in_context(const ts_speller *h, uint32_t k, int32_t *start, int32_t *end)
{
    *start = h != nullptr ? h->word_start : 0;
    *end = h != nullptr ? h->word_end : 0;
    const char *suggestion = ts_nth_suggestion(h, k);
    if (suggestion == nullptr)
        return nullptr;
    const size_t length = strlen(suggestion);
    // A suggestion that brings its own period also covers the one in the text. For "etx." with end
    // 2, the suggestion "etc." gives end 3, so replacing that range does not leave two periods.
    if (h->period != 0 && length > 0 && suggestion[length - 1] == '.')
        *end += 1;
    return suggestion;
}

// ---------------------------------------------------------------- user dictionary

void ts_add_word_to_current_user_dict(ts_speller *h, char *word)
{
    // The result of the addition is dropped, so a refused word goes unnoticed by the caller.
    if (h != nullptr && h->sp != nullptr && word != nullptr && word[0] != '\0')
        add_word_current_user_dic_speller(h->sp, word);
}

void ts_ignore_word(ts_speller *h, char *word)
{
    if (h != nullptr && h->sp != nullptr && word != nullptr && word[0] != '\0')
        ignore_word_speller(h->sp, word);
}

// ---------------------------------------------------------------- change dictionary

int ts_create_change_dict(ts_speller *h, int32_t value)
{
    if (h == nullptr)
        return 0;
    hash_string *table = init_hash_string(TS_CHANGE_DICT_BUCKETS, 1);
    d_string *scratch = init_d_string(TS_SPELLER_ROOM);
    // Both parts must exist before the old dictionary is given up: on failure the previous one
    // stays in use, on success its words are gone.
    if (table == nullptr || scratch == nullptr) {
        free_hash_string(table);
        free_d_string(scratch);
        return 0;
    }
    free_hash_string(h->change_dict);
    free_d_string(h->change_scratch);
    h->change_dict = table;
    h->change_scratch = scratch;
    h->change_dict_value = value;
    return 1;
}

int ts_add_word_to_change_dict(ts_speller *h, const char *word, const char *replacement)
{
    if (h == nullptr || h->change_dict == nullptr || word == nullptr || word[0] == '\0' || replacement == nullptr)
        return 0;
    // The first replacement stays: adding a word again returns 0 and changes nothing.
    if (get_info_hash_string(word, h->change_dict) != QV_NONE)
        return 0;
    return add_string_elt_hash_string(h->change_dict, word, replacement) != HASH_STRING_ADD_FAILED ? 1 : 0;
}

const char *ts_change_word(ts_speller *h, const char *word)
{
    if (h == nullptr || h->change_dict == nullptr || word == nullptr || word[0] == '\0')
        return nullptr;
    // The replacement is copied into the handle's scratch string, so the next call may overwrite
    // the text returned by this one.
    if (get_string_hash_string(h->change_scratch, word, h->change_dict) == QV_NONE)
        return nullptr;
    return get_buff_d_string(h->change_scratch);
}
