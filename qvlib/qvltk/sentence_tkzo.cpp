// The sentence tokenizer: construction, sentence tokens and the iteration of both modes.
#include "qvltk/sentence_tkzo.h"

#include <algorithm>
#include <cstring>

#include "qvltk/fpat.h"
#include "qvltk/gram_tokenizer.h"
#include "qvltk/ltk_engine.h"
#include "qvltk/sentence_iteration.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

static const char module_name[] = "qvltk/sentence_token/sentence_token";
static const char word_mode_refused[] =
    "[%s,%d,%s] error 0.\nCannot handle a sentence tokenizer with an embedded word tokenizer\n";

// ---------------------------------------------------------------------------------------
// Construction.

sentence_tkzo *init_sentence_tkzo()
{
    return static_cast<sentence_tkzo *>(qv_alloc0(sizeof(sentence_tkzo)));
}

sentence_tkzo *build_sentence_tkzo(tokenizer_o *word_tokenizer)
{
    sentence_tkzo *st = init_sentence_tkzo();
    if (st == nullptr)
        return nullptr;
    st->word_tokenizer = word_tokenizer;
    if (word_tokenizer != nullptr)
        add_count_tokenizer_o(word_tokenizer);
    return st;
}

sentence_tkzo *build_fpat_sentence_tkzo(fpat *matcher)
{
    sentence_tkzo *st = init_sentence_tkzo();
    if (st == nullptr)
        return nullptr;
    st->break_matcher = matcher;
    if (matcher != nullptr)
        matcher->count++;
    return st;
}

int split_config_str_sentence_tkzo(d_strings *entries, const char *config, const char *separator)
{
    if (separator == nullptr || separator[0] == '\0')
        separator = ",";
    const size_t separator_length = strlen(separator);
    d_string *entry = init_d_string(100);
    if (entry == nullptr)
        return 0;
    bool ok = true;
    for (size_t i = 0; ok && config[i] != '\0';) {
        if (config[i] == '\\' && config[i + 1] != '\0') {
            static const char escapes[] = "abfnrt";
            static const char controls[] = {7, 8, 12, 10, 13, 9};
            const char *escape = strchr(escapes, config[i + 1]);
            if (escape != nullptr)
                ok = d_string_add_char(entry, controls[escape - escapes]) != 0;
            else
                ok = memcat_d_string(entry, config + i, 2) != 0;
            i += 2;
        } else {
            ok = d_string_add_char(entry, static_cast<unsigned char>(config[i])) != 0;
            i++;
        }
        // Looked for only after a byte of the entry: a leading separator is content.
        if (ok && strncmp(config + i, separator, separator_length) == 0) {
            ok = d_strings_add_str_with_length(entries, get_buff_d_string(entry),
                                               static_cast<uint32_t>(last_c_d_string(entry))) != 0;
            clear_d_string(entry);
            i += separator_length;
        }
    }
    ok = ok && d_strings_add_str_with_length(entries, get_buff_d_string(entry),
                                             static_cast<uint32_t>(last_c_d_string(entry))) != 0;
    free_d_string(entry);
    return ok ? 1 : 0;
}

void add_count_sentence_tkzo(sentence_tkzo *st)
{
    if (st != nullptr)
        st->count++;
}

void rm_sentence_tkzo(sentence_tkzo *st, int32_t owner)
{
    if (st == nullptr || st->owner != owner)
        return;
    if (st->count > 1) {
        st->count--;
        return;
    }
    if (st->word_tokenizer != nullptr)
        rm_tokenizer_o(st->word_tokenizer, owner);
    if (st->break_matcher != nullptr)
        rm_fpat(st->break_matcher, owner);
    qv_free(st);
}

void set_glue_dashes_sentence_tkzo(sentence_tkzo *st)
{
    if (st != nullptr && st->word_tokenizer != nullptr && st->word_tokenizer->kind == TKZO_GRAMMAR &&
        st->word_tokenizer->object != nullptr)
        set_glue_dashes_gram_tokenizer(static_cast<gram_tokenizer *>(st->word_tokenizer->object));
}

// ---------------------------------------------------------------------------------------
// Sentence tokens.

namespace {

void free_break_token(sentence_token *t)
{
    free_d_string(t->text);
    free_d_string(t->skipped);
    free_dl_tab(t->break_positions);
    free_dl_tab(t->break_infos);
    qv_free(t);
}

sentence_token *init_break_token()
{
    auto *t = static_cast<sentence_token *>(qv_alloc0(sizeof(sentence_token)));
    if (t == nullptr)
        return nullptr;
    t->text = init_d_string(SENTENCE_TEXT_ROOM);
    t->skipped = t->text != nullptr ? init_d_string(SENTENCE_TABLE_ROOM) : nullptr;
    t->break_positions = t->skipped != nullptr ? init_dl_tab(SENTENCE_TABLE_ROOM) : nullptr;
    t->break_infos = t->break_positions != nullptr ? init_dl_tab(SENTENCE_TABLE_ROOM) : nullptr;
    if (t->break_infos == nullptr) {
        free_break_token(t);
        return nullptr;
    }
    return t;
}

}  // namespace

sentence_token *init_sentence_token(tokenizer_o *word_tokenizer)
{
    if (word_tokenizer == nullptr || word_tokenizer->slots.getToken == nullptr)
        return nullptr;
    auto *t = static_cast<sentence_token *>(qv_alloc0(sizeof(sentence_token)));
    if (t == nullptr)
        return nullptr;
    t->text = init_d_string(SENTENCE_TEXT_ROOM);
    t->word_token = t->text != nullptr ? word_tokenizer->slots.getToken(word_tokenizer) : nullptr;
    if (t->word_token == nullptr) {
        free_d_string(t->text);
        qv_free(t);
        return nullptr;
    }
    t->word_token->count++;
    return t;
}

sentence_token *get_token_sentence_tkzo(const sentence_tkzo *st)
{
    if (st == nullptr)
        return nullptr;
    if (st->word_tokenizer != nullptr)
        return init_sentence_token(st->word_tokenizer);
    return init_break_token();
}

void free_tkz_sentence_token(tokenizer_o *word_tokenizer, sentence_token *t, int32_t owner)
{
    if (t == nullptr || t->owner != owner)
        return;
    if (t->count > 1) {
        t->count--;
        return;
    }
    if (t->word_token != nullptr && word_tokenizer != nullptr)
        word_tokenizer->slots.rmToken(word_tokenizer, t->word_token, t->word_token->owner);
    free_d_string(t->text);
    free_d_string(t->skipped);
    qv_free(t);
}

void rm_sentence_token(tokenizer_o *word_tokenizer, sentence_token *t, int32_t owner)
{
    free_tkz_sentence_token(word_tokenizer, t, owner);
}

void rm_token_sentence_tkzo(sentence_token *t, const sentence_tkzo *st, int32_t owner)
{
    if (t == nullptr)
        return;
    if (st != nullptr && st->word_tokenizer != nullptr)
        rm_sentence_token(st->word_tokenizer, t, owner);
    else
        free_break_token(t);
}

const char *get_buff_sentence_token(const sentence_token *t)
{
    return get_buff_d_string(t->text);
}

const char *get_skipped_string_sentence_token(const sentence_token *t)
{
    return t->skipped != nullptr ? get_buff_d_string(t->skipped) : "";
}

uint32_t get_start_sentence_token(const sentence_token *t)
{
    return t->start;
}

uint32_t get_end_sentence_token(const sentence_token *t)
{
    return t->end;
}

// ---------------------------------------------------------------------------------------
// Break mode over the occurrence tables.

namespace {

int32_t break_first(const sentence_token *t, uint32_t i)
{
    return get_at_dl_tab(t->break_positions, 2 * i);
}

int32_t break_last(const sentence_token *t, uint32_t i)
{
    return get_at_dl_tab(t->break_positions, 2 * i + 1);
}

// Information number 3 never ends a sentence; an occurrence overlapping the one before it
// in the table lost the longest-match selection to it.
bool usable_break(const sentence_token *t, uint32_t i)
{
    if (get_at_dl_tab(t->break_infos, i) == SENTENCE_BREAK_NEVER)
        return false;
    return i == 0 || break_first(t, i) > break_last(t, i - 1);
}

uint32_t usable_break_from(const sentence_token *t, uint32_t i)
{
    while (i < t->break_count && !usable_break(t, i))
        i++;
    return i;
}

// Where a sentence ended by break i stops (one past its last byte).
uint64_t end_at_break(const sentence_token *t, uint32_t i, int32_t keep_breaks)
{
    return keep_breaks == 1 ? static_cast<uint64_t>(break_last(t, i)) + 1 : static_cast<uint64_t>(break_first(t, i));
}

// Sentence and skipped bytes from the offsets, checked against the text's length so a
// table a matcher filled wrongly cannot send a copy past it.
sentence_token *fill_break_sentence(sentence_token *t, const char *text, uint64_t previous)
{
    const uint64_t length = t->text_length;
    const uint64_t end = std::min<uint64_t>(t->end, length);
    const uint64_t start = std::min<uint64_t>(t->start, end);
    const uint64_t from = std::min<uint64_t>(previous, start);
    if (!memcpy_d_string(t->text, text + start, end - start) || !memcpy_d_string(t->skipped, text + from, start - from))
        return nullptr;   // memory error already raised
    return t;
}

// A maximum of 0 would never move on.
uint64_t sane_maximum(uint32_t maximum)
{
    return maximum == 0 ? 1 : maximum;
}

}  // namespace

sentence_token *first_break_sentence_token(sentence_token *t, const char *text, uint32_t length, uint32_t maximum,
                                           int32_t keep_breaks)
{
    if (t == nullptr || text == nullptr || t->break_positions == nullptr || t->break_infos == nullptr ||
        t->skipped == nullptr)
        return nullptr;
    t->text_length = static_cast<uint32_t>(strnlen(text, length));
    if (t->text_length == 0)
        return nullptr;
    t->start = 0;
    t->current_break = usable_break_from(t, 0);
    const uint64_t limit = sane_maximum(maximum);
    const uint64_t end = t->current_break < t->break_count ? end_at_break(t, t->current_break, keep_breaks)
                                                           : t->text_length;
    t->end = static_cast<uint32_t>(std::min(limit, end));
    return fill_break_sentence(t, text, 0);
}

sentence_token *next_break_sentence_token(sentence_token *t, const char *text, uint32_t maximum,
                                          int32_t keep_breaks)
{
    if (t == nullptr || text == nullptr || t->break_positions == nullptr || t->break_infos == nullptr ||
        t->skipped == nullptr)
        return nullptr;
    const uint64_t previous = t->end;
    const uint64_t limit_length = sane_maximum(maximum);
    const bool at_break = t->current_break < t->break_count;
    if (!at_break && previous >= t->text_length)
        return nullptr;
    const uint64_t limit = at_break ? static_cast<uint64_t>(break_first(t, t->current_break)) : t->text_length;
    uint64_t start = 0;
    uint64_t end = 0;
    if (limit > previous) {
        // The sentence was cut at the maximum before its break: go on from the byte at
        // the cut, which belongs to the sentence.
        start = previous;
        if (limit > start + limit_length)
            end = start + limit_length;
        else
            end = at_break ? end_at_break(t, t->current_break, keep_breaks) : t->text_length;
    } else {
        start = static_cast<uint64_t>(break_last(t, t->current_break)) + 1;
        const uint32_t next = usable_break_from(t, t->current_break + 1);
        if (next >= t->break_count)
            end = std::min<uint64_t>(start + limit_length, t->text_length);
        else if (static_cast<uint64_t>(break_first(t, next)) > start + limit_length)
            end = start + limit_length;
        else
            end = end_at_break(t, next, keep_breaks);
        t->current_break = next;
    }
    t->start = static_cast<uint32_t>(std::min<uint64_t>(start, t->text_length));
    t->end = static_cast<uint32_t>(std::min<uint64_t>(end, t->text_length));
    return fill_break_sentence(t, text, previous);
}
