// The sentence tokenizer: construction, sentence tokens and the iteration of both modes.
#include "qvltk/sentence_tkzo.h"

#include <algorithm>
#include <cstring>

#include "qvfs/core/fso.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_build.h"
#include "qvltk/fpat_dicnum.h"
#include "qvltk/fpat_match.h"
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
    // The zeroed record has neither tokenizer nor matcher, owner 0 and keep_breaks 0, which drops
    // the breaks from the sentences.
    return static_cast<sentence_tkzo *>(qv_alloc0(sizeof(sentence_tkzo)));
}

// Makes a word-mode tokenizer: a non-null word_tokenizer is what later sends the iteration, the
// sentence tokens and their release down the word path.
sentence_tkzo *build_sentence_tkzo(tokenizer_o *word_tokenizer)
{
    sentence_tkzo *st = init_sentence_tkzo();
    if (st == nullptr)
        return nullptr;
    st->word_tokenizer = word_tokenizer;
    // Taken only once the record exists, so a failed build leaves the caller's tokenizer with its
    // count unchanged. rm_sentence_tkzo gives this use back.
    if (word_tokenizer != nullptr)
        add_count_tokenizer_o(word_tokenizer);
    return st;
}

// Makes a break-mode tokenizer. With a null matcher no break is ever found, and a text is a single
// sentence unless a maximum cuts it.
sentence_tkzo *build_fpat_sentence_tkzo(fpat *matcher)
{
    sentence_tkzo *st = init_sentence_tkzo();
    if (st == nullptr)
        return nullptr;
    st->break_matcher = matcher;
    // The record's own use of the matcher, handed back through rm_fpat when the record goes.
    if (matcher != nullptr)
        matcher->top.count++;
    return st;
}

// Appends the entries of config to entries, turning escapes into bytes on the way. On failure it
// answers 0, and entries keeps what was added before.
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
        // A backslash and its next byte are consumed as a pair, so an escaped separator does not
        // split: "a\,b" stays one entry, backslash included. A backslash that ends the string is
        // plain content.
        if (config[i] == '\\' && config[i + 1] != '\0') {
            static const char escapes[] = "abfnrt";
            static const char controls[] = {7, 8, 12, 10, 13, 9};
            // The test above has ruled out a NUL here. strchr would find one at the end of
            // escapes, at index 6, past the six controls.
            const char *escape = strchr(escapes, config[i + 1]);
            // The two arrays run in parallel: 'n' is found at index 3 and gives controls[3], byte
            // 10. A letter without an entry keeps its backslash.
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
            // The byte after a separator is always read as content. With "a,,b" the second comma
            // therefore opens the next entry, and the result is "a" and ",b".
            i += separator_length;
        }
    }
    // The last entry is added even when empty: "a," gives "a" and "", and an empty config gives
    // one empty entry.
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
    // A record over an image (-1) goes with its region or rm_client_shmem_sentence_tkzo.
    if (st == nullptr || st->owner != owner || owner == -1)
        return;
    // Counts of 0 and 1 both mean the last use, so a record fresh from its constructor goes at the
    // first call.
    if (st->count > 1) {
        st->count--;
        return;
    }
    // Both parts are handed the record's owner tag, and before the record that points to them is
    // freed.
    if (st->word_tokenizer != nullptr)
        rm_tokenizer_o(st->word_tokenizer, owner);
    if (st->break_matcher != nullptr)
        rm_fpat(st->break_matcher, owner);
    qv_free(st);
}

// Does nothing unless the word tokenizer is a grammar one. The setting lands in that tokenizer's
// own object, so everyone sharing the tokenizer sees it.
void set_glue_dashes_sentence_tkzo(sentence_tkzo *st)
{
    // The kind has to be tested before the cast below, because object is an untyped pointer whose
    // real type depends on it.
    if (st != nullptr && st->word_tokenizer != nullptr && st->word_tokenizer->kind == TKZO_GRAMMAR &&
        st->word_tokenizer->object != nullptr)
        set_glue_dashes_gram_tokenizer(static_cast<gram_tokenizer *>(st->word_tokenizer->object));
}

// ---------------------------------------------------------------------------------------
// Sentence tokens.

namespace {

// Releases a break-mode token at once, looking at neither its owner nor its use count.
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
    // Each part is made only if the one before it was, so testing the last one for null covers all
    // four.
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

// Makes a word-mode token. Its skipped string and break tables stay null, and the break-mode
// functions refuse a token without them.
sentence_token *init_sentence_token(tokenizer_o *word_tokenizer)
{
    if (word_tokenizer == nullptr || word_tokenizer->slots.getToken == nullptr)
        return nullptr;
    auto *t = static_cast<sentence_token *>(qv_alloc0(sizeof(sentence_token)));
    if (t == nullptr)
        return nullptr;
    t->text = init_d_string(SENTENCE_TEXT_ROOM);
    // Its own token of the tokenizer, in which the iteration records the last word token taken.
    // The scanning token is made later, by the first pass that needs it.
    t->word_token = t->text != nullptr ? word_tokenizer->slots.getToken(word_tokenizer) : nullptr;
    if (t->word_token == nullptr) {
        free_d_string(t->text);
        qv_free(t);
        return nullptr;
    }
    t->word_token->count++;
    return t;
}

// The kind of token follows the tokenizer's mode, so it has to be released through
// rm_token_sentence_tkzo with a tokenizer of the same mode.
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
    if (word_tokenizer != nullptr)
        for (token *k : {t->word_token, t->scan_token})
            if (k != nullptr)
                word_tokenizer->slots.rmToken(word_tokenizer, k, k->owner);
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
    // The mode decides the release: a word-mode token is checked for owner and use count, a
    // break-mode token is freed directly.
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
    // Word-mode tokens are made without a skipped string, so they answer with an empty one.
    return t->skipped != nullptr ? get_buff_d_string(t->skipped) : "";
}

uint32_t get_start_sentence_token(const sentence_token *t)
{
    return t->start;
}

uint32_t get_end_sentence_token(const sentence_token *t)
{
    // The meaning depends on the mode: the last byte in word mode, one past it in break mode. A
    // five-byte sentence at offset 0 ends at 4 in the first and at 5 in the second.
    return t->end;
}

// ---------------------------------------------------------------------------------------
// Break mode over the occurrence tables.

namespace {

int32_t break_first(const sentence_token *t, uint32_t i)
{
    // The position table holds two cells per occurrence, its first byte at 2i and its last byte at
    // 2i + 1, while break_infos holds one cell at i.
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
    // With occurrences at 4..6 and 6..7 the second is unusable, since 6 is not above 6. The
    // neighbour counts even when it is itself a break that never ends a sentence.
    return i == 0 || break_first(t, i) > break_last(t, i - 1);
}

// Gives break_count when no usable break is left; callers compare against that instead of a
// special value.
uint32_t usable_break_from(const sentence_token *t, uint32_t i)
{
    while (i < t->break_count && !usable_break(t, i))
        i++;
    return i;
}

// Where a sentence ended by break i stops (one past its last byte).
uint64_t end_at_break(const sentence_token *t, uint32_t i, int32_t keep_breaks)
{
    // For a break at 5..6, keeping it ends the sentence at 7 and dropping it at 5. Any value other
    // than 1 drops it.
    return keep_breaks == 1 ? static_cast<uint64_t>(break_last(t, i)) + 1 : static_cast<uint64_t>(break_first(t, i));
}

// Sentence and skipped bytes from the offsets, checked against the text's length so a
// table a matcher filled wrongly cannot send a copy past it.
sentence_token *fill_break_sentence(sentence_token *t, const char *text, uint64_t previous)
{
    const uint64_t length = t->text_length;
    // Clamped in this order, the offsets satisfy from <= start <= end <= length, so neither
    // unsigned difference below can wrap.
    const uint64_t end = std::min<uint64_t>(t->end, length);
    const uint64_t start = std::min<uint64_t>(t->start, end);
    const uint64_t from = std::min<uint64_t>(previous, start);
    // skipped receives the bytes between the previous sentence's end and this start, which is
    // where a dropped break can still be read.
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

// Expects the break tables and break_count to be filled for this text already. It sets text_length
// and current_break, from which the following calls carry on.
sentence_token *first_break_sentence_token(sentence_token *t, const char *text, uint32_t length, uint32_t maximum,
                                           int32_t keep_breaks)
{
    if (t == nullptr || text == nullptr || t->break_positions == nullptr || t->break_infos == nullptr ||
        t->skipped == nullptr)
        return nullptr;
    // Stops at the NUL even when length is larger. The result is kept on the token because the
    // later calls do not use a length of their own.
    t->text_length = static_cast<uint32_t>(strnlen(text, length));
    if (t->text_length == 0)
        return nullptr;
    t->start = 0;
    // The break that ends the current sentence, or the first one still ahead when the maximum cuts
    // the sentence short.
    t->current_break = usable_break_from(t, 0);
    const uint64_t limit = sane_maximum(maximum);
    const uint64_t end = t->current_break < t->break_count ? end_at_break(t, t->current_break, keep_breaks)
                                                           : t->text_length;
    // A break at offset 0 that is not kept gives an empty first sentence, which is returned like
    // any other.
    t->end = static_cast<uint32_t>(std::min(limit, end));
    return fill_break_sentence(t, text, 0);
}

// Goes on from the previous end and current_break. Either the last sentence was cut before its
// break and continues from the cut, or the break was reached and the next sentence starts behind
// it.
sentence_token *next_break_sentence_token(sentence_token *t, const char *text, uint32_t maximum,
                                          int32_t keep_breaks)
{
    if (t == nullptr || text == nullptr || t->break_positions == nullptr || t->break_infos == nullptr ||
        t->skipped == nullptr)
        return nullptr;
    // Read before end is overwritten: it tells the two cases apart and marks where the skipped
    // bytes begin.
    const uint64_t previous = t->end;
    const uint64_t limit_length = sane_maximum(maximum);
    const bool at_break = t->current_break < t->break_count;
    // The end of the text alone does not stop the pass while a break is current. A text that ends
    // in a break therefore yields one more, empty sentence after it.
    if (!at_break && previous >= t->text_length)
        return nullptr;
    const uint64_t limit = at_break ? static_cast<uint64_t>(break_first(t, t->current_break)) : t->text_length;
    uint64_t start = 0;
    uint64_t end = 0;
    if (limit > previous) {
        // The sentence was cut at the maximum before its break: go on from the byte at
        // the cut, which belongs to the sentence.
        start = previous;
        // With a maximum of 10 and a dropped break at 25, the sentences are 0 to 10, 10 to 20 and
        // 20 to 25, and the one after starts at 26.
        if (limit > start + limit_length)
            end = start + limit_length;
        else
            end = at_break ? end_at_break(t, t->current_break, keep_breaks) : t->text_length;
    } else {
        // A break is always current here: without one, limit is the text's length, and the test
        // above has already returned when previous had reached it.
        start = static_cast<uint64_t>(break_last(t, t->current_break)) + 1;
        const uint32_t next = usable_break_from(t, t->current_break + 1);
        if (next >= t->break_count)
            end = std::min<uint64_t>(start + limit_length, t->text_length);
        else if (static_cast<uint64_t>(break_first(t, next)) > start + limit_length)
            end = start + limit_length;
        else
            end = end_at_break(t, next, keep_breaks);
        // Moves on even if the maximum cut the sentence before this break. The next call then
        // finds the break still ahead of previous and continues from the cut.
        t->current_break = next;
    }
    t->start = static_cast<uint32_t>(std::min<uint64_t>(start, t->text_length));
    t->end = static_cast<uint32_t>(std::min<uint64_t>(end, t->text_length));
    // After a cut start equals previous, so skipped comes out empty.
    return fill_break_sentence(t, text, previous);
}

// ---------------------------------------------------------------------------------------
// Iteration of both modes.

namespace {

// True when st works on a word tokenizer, with the error raised under the line and function name
// given. A null st is not refused here, so the callers test for it themselves.
bool refuse_word_mode(const sentence_tkzo *st, int line, const char *function)
{
    if (st == nullptr || st->word_tokenizer == nullptr)
        return false;
    QV_RAISE(QV_ERR_ERROR, word_mode_refused, module_name, line, function);
    return true;
}

// Where the length forms report word mode: the lines their messages have always named.
constexpr int first_refusal_line = 639;
constexpr int next_refusal_line = 791;

}  // namespace

sentence_token *first_token_sentence_tkzo(sentence_token *t, const char *text, const sentence_tkzo *st,
                                          ltk_engine *engine)
{
    if (t == nullptr || text == nullptr || st == nullptr)
        return nullptr;
    // Word mode has to be sent off here, because the length forms below refuse it with an error.
    if (st->word_tokenizer != nullptr)
        return first_sentence_token(t, text, st->word_tokenizer, engine);
    return first_token_maxlen_length_sentence_tkzo(t, text, QV_NONE, QV_NONE, st, engine);
}

sentence_token *next_token_sentence_tkzo(sentence_token *t, const char *text, const sentence_tkzo *st,
                                         ltk_engine *engine)
{
    if (t == nullptr || text == nullptr || st == nullptr)
        return nullptr;
    if (st->word_tokenizer != nullptr)
        return next_sentence_token(t, text, st->word_tokenizer, engine);
    return next_token_maxlen_length_sentence_tkzo(t, text, QV_NONE, QV_NONE, st, engine);
}

sentence_token *first_token_length_sentence_tkzo(sentence_token *t, const char *text, uint32_t length,
                                                 const sentence_tkzo *st, ltk_engine *engine)
{
    return first_token_maxlen_length_sentence_tkzo(t, text, length, QV_NONE, st, engine);
}

sentence_token *first_token_maxlen_length_sentence_tkzo(sentence_token *t, const char *text, uint32_t length,
                                                        uint32_t maximum, const sentence_tkzo *st, ltk_engine *)
{
    // Comes before the argument checks, so word mode raises its error even for an empty text or a
    // null token.
    if (refuse_word_mode(st, first_refusal_line, "first_token_length_sentence_tkzo"))
        return nullptr;
    if (t == nullptr || text == nullptr || text[0] == '\0' || length == 0 || st == nullptr ||
        t->break_positions == nullptr || t->break_infos == nullptr || t->skipped == nullptr)
        return nullptr;
    // Clears the count left by an earlier text, so that without a matcher no old break is used.
    t->break_count = 0;
    if (st->break_matcher != nullptr) {
        // All breaks of the text are found once, here; the next calls only read the tables and
        // must be given the same text. The skipped string is merely lent to the matcher and is
        // cleared before the first sentence fills it.
        const uint32_t found = match_string_fpat_internal(t->break_positions, t->skipped, t->break_infos, text, length,
                                                          st->break_matcher, 1, 0);
        t->break_count = found;
    }
    clear_d_string(t->skipped);
    return first_break_sentence_token(t, text, length, maximum, st->keep_breaks);
}

sentence_token *next_token_length_sentence_tkzo(sentence_token *t, const char *text, uint32_t length,
                                                const sentence_tkzo *st, ltk_engine *engine)
{
    return next_token_maxlen_length_sentence_tkzo(t, text, length, QV_NONE, st, engine);
}

sentence_token *next_token_maxlen_length_sentence_tkzo(sentence_token *t, const char *text, uint32_t,
                                                       uint32_t maximum, const sentence_tkzo *st, ltk_engine *)
{
    if (refuse_word_mode(st, next_refusal_line, "next_token_maxlen_length_sentence_tkzo"))
        return nullptr;
    if (st == nullptr)
        return nullptr;
    // The length argument goes unused: the token keeps the text length measured by the first call.
    return next_break_sentence_token(t, text, maximum, st->keep_breaks);
}

// ---------------------------------------------------------------------------------------
// Whole texts.

namespace {

// Every sentence of text, handed to take (start, end, sentence token) in order; their number.
template <typename Take>
uint32_t each_sentence(const sentence_tkzo *st, const char *text, ltk_engine *engine, Take take)
{
    // Also ends here for a null text, so the two public functions below need not test it.
    if (st == nullptr || text == nullptr)
        return 0;
    sentence_token *t = get_token_sentence_tkzo(st);
    if (t == nullptr)
        return 0;
    uint32_t n = 0;
    for (sentence_token *s = first_token_sentence_tkzo(t, text, st, engine); s != nullptr;
         s = next_token_sentence_tkzo(t, text, st, engine)) {
        // A sentence that take refuses ends the pass and is not counted, so the result is the
        // number of sentences stored.
        if (!take(n, s))
            break;
        n++;
    }
    // Passes the token's own owner tag, so that the owner check in the release cannot turn it
    // away.
    rm_token_sentence_tkzo(t, st, t->owner);
    return n;
}

}  // namespace

// Writes two cells per sentence and gives the number of sentences, so the first 2n cells are the
// valid ones. The end cell is the last byte in word mode and one past it in break mode.
uint32_t get_char_pos_sentence_tkzo(dl_tab *positions, const sentence_tkzo *st, const char *text)
{
    if (positions == nullptr || st == nullptr)
        return 0;
    ltk_engine *engine = init_ltk_engine();
    if (engine == nullptr)
        return 0;
    const uint32_t n = each_sentence(st, text, engine, [positions](uint32_t i, const sentence_token *s) {
        // A cell that cannot be stored stops the pass, and that sentence is left out of the
        // number.
        return set_at_dl_tab(positions, 2 * i, static_cast<int32_t>(s->start)) != nullptr &&
               set_at_dl_tab(positions, 2 * i + 1, static_cast<int32_t>(s->end)) != nullptr;
    });
    rm_ltk_engine(engine, 0);
    return n;
}

uint32_t split_sentence_tkzo(d_strings *sentences, const sentence_tkzo *st, const char *text)
{
    if (sentences == nullptr)
        return 0;
    // No engine is needed, since neither mode's iteration uses it. Sentences are written from
    // index 0 on, not appended after existing entries.
    return each_sentence(st, text, nullptr, [sentences](uint32_t i, const sentence_token *s) {
        return set_at_d_strings(sentences, i, get_buff_d_string(s->text)) != 0;
    });
}

// ---------------------------------------------------------------------------------------
// Builds of break matchers.

sentence_tkzo *build_from_config_fpat_sentence_tkzo(const char *path)
{
    fpat *matcher = build_dicnum_fpat(path, 0, 0, 0);
    if (matcher == nullptr)
        return nullptr;
    sentence_tkzo *st = build_fpat_sentence_tkzo(matcher);
    // A failed build took no use of the matcher, so it is released here, under its own owner tag.
    if (st == nullptr)
        rm_fpat(matcher, matcher->top.owner);
    return st;
}

sentence_tkzo *build_from_config_sentence_tkzo(const char *path)
{
    return build_from_config_fpat_sentence_tkzo(path);
}

sentence_tkzo *build_from_config_str_sentence_tkzo(const char *config, const char *separator)
{
    static const char unable[] = "[%s,%d,%s] error 0.\nUnable to build sentence tokenizer\n";
    constexpr int unable_line = 206;
    constexpr int not_list_line = 200;
    if (config == nullptr) {
        QV_RAISE(QV_ERR_ERROR, unable, module_name, unable_line, "build_from_config_str_sentence_tkzo");
        return nullptr;
    }
    d_strings *entries = init_d_strings(16);
    d_strings *breaks = entries != nullptr ? init_d_strings(16) : nullptr;
    // Covers a failure of either list as well as of the split, so the clean-up below tests each
    // list before releasing it.
    if (breaks == nullptr || !split_config_str_sentence_tkzo(entries, config, separator)) {
        if (breaks != nullptr)
            rm_d_strings(breaks, 0);
        if (entries != nullptr)
            rm_d_strings(entries, 0);
        return nullptr;
    }
    // An empty break would end a sentence everywhere: such entries are left out.
    bool ok = true;
    // For "x," the split gives "x" and "", and only "x" becomes a break.
    for (uint32_t i = 0; ok && i < get_nb_strings_d_strings(entries); i++)
        if (const char *entry = get_at_d_strings(nullptr, entries, i); entry[0] != '\0')
            ok = d_strings_add_str(breaks, entry) != 0;
    fpat *matcher = nullptr;
    // With no break left the matcher stays null, which ends in the error at the bottom and a null
    // result.
    if (ok && get_nb_strings_d_strings(breaks) > 0)
        matcher = build_from_multiple_str_fpat(get_nb_strings_d_strings(breaks), breaks);
    rm_d_strings(breaks, 0);
    rm_d_strings(entries, 0);
    if (matcher != nullptr && (matcher->reversed == nullptr || matcher->reversed->type != FSO_AT_L13))
        QV_RAISE(QV_ERR_ERROR, "[%s,%d,%s] error 0.\nFSO in paragraph FPAT must be of type AT_L13\n", module_name,
                 not_list_line, "build_from_config_str_sentence_tkzo");
    sentence_tkzo *st = matcher != nullptr ? build_fpat_sentence_tkzo(matcher) : nullptr;
    if (st == nullptr) {
        // Reached when there was nothing to match, when the matcher could not be built, or when
        // the record could not; only the last leaves a matcher to release.
        QV_RAISE(QV_ERR_ERROR, unable, module_name, unable_line, "build_from_config_str_sentence_tkzo");
        if (matcher != nullptr)
            rm_fpat(matcher, matcher->top.owner);
    }
    return st;
}
