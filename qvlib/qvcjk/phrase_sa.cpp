// phrase_sa: the sentence and token walks that feed the suffix array, and the filtered
// printing of phrases.
#include "qvcjk/phrase_sa.h"

#include <cstdio>
#include <cstring>

#include "qvcjk/qv_norm.h"
#include "qvfs/algo/fso_match.h"
#include "qvltk/ltk_engine.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvzp/xml_fields.h"
#include "zade/hash_map.h"
#include "zade/suffarr.h"

// Turns text into the id sequence of a suffix array and prints phrases of that sequence back as
// words. A file is parsed to text, the text is cut into sentences, and the word tokens of a
// sentence are normalised and appended, followed by a mark that keeps phrases from running across
// sentences. The settings hold the tokenizers, normaliser and parser and start out empty, so the
// setters must run before the first add. The context holds the working buffers, which successive
// calls reuse.
csuffarr *init_csuffarr()
{
    return static_cast<csuffarr *>(qv_alloc0(sizeof(csuffarr)));
}

// Takes the parts down with the settings, so whoever passed a tokenizer, normaliser or parser to a
// setter must not release it as well. Parts that were not set are passed over.
void free_csuffarr(csuffarr *settings)
{
    if (settings == nullptr)
        return;
    if (settings->tokenizer != nullptr)
        rm_tokenizer_o(settings->tokenizer, settings->tokenizer->owner);
    if (settings->stkzo != nullptr)
        rm_sentence_tkzo(settings->stkzo, settings->stkzo->owner);
    free_qv_norm(settings->norm);
    if (settings->parser != nullptr)
        free_txt_parser(settings->parser);
    qv_free(settings);
}

void set_tkzo_csuffarr(csuffarr *settings, tokenizer_o *tokenizer)
{
    settings->tokenizer = tokenizer;
}

void set_stkzo_csuffarr(csuffarr *settings, sentence_tkzo *stkzo)
{
    settings->stkzo = stkzo;
}

void set_qv_norm_csuffarr(csuffarr *settings, qv_norm *norm)
{
    settings->norm = norm;
}

void set_txt_parser_csuffarr(csuffarr *settings, txt_parser *parser)
{
    settings->parser = parser;
}

csuffarr_context *init_csuffarr_context()
{
    csuffarr_context *context = static_cast<csuffarr_context *>(qv_alloc0(sizeof(csuffarr_context)));
    if (context == nullptr)
        return nullptr;
    context->parser_context = init_txt_parser_context();
    context->engine = init_ltk_engine();
    context->text = init_d_string(1000);
    context->normal = init_d_string(100);
    // Checked together, since free_csuffarr_context is also used on a context of which only some
    // parts exist.
    if (context->parser_context == nullptr || context->engine == nullptr || context->text == nullptr ||
        context->normal == nullptr) {
        free_csuffarr_context(context);
        return nullptr;
    }
    return context;
}

void free_csuffarr_context(csuffarr_context *context)
{
    if (context == nullptr)
        return;
    if (context->parser_context != nullptr)
        free_txt_parser_context(context->parser_context);
    rm_ltk_engine(context->engine, 0);
    free_d_string(context->text);
    free_d_string(context->normal);
    qv_free(context);
}

// The callers' settings are set once; a missing part is an error, not a crash.
static bool complete(const suffarr *array, const csuffarr *settings, const csuffarr_context *context)
{
    // The parser is not asked for here because only add_file_csuffarr requires it, and that makes
    // its own check.
    if (array != nullptr && settings != nullptr && context != nullptr && settings->tokenizer != nullptr &&
        settings->stkzo != nullptr && settings->norm != nullptr)
        return true;
    QV_RAISE(QV_ERR_ERROR, "csuffarr settings are incomplete\n");
    return false;
}

// Appends the sentence mark; the suffix array's own append knows only token texts.
static bool close_sentence(suffarr *array)
{
    // The mark goes right after the last id, and the length grows only when the write succeeded.
    if (set_at_dl_tab(array->ids, array->length, static_cast<int32_t>(QV_END_OF_LIST)) == nullptr)
        return false;
    array->length++;
    return true;
}

// One sentence's normalised tokens, then the mark, walked with the caller's word token so a
// document takes one token for all its sentences. A sentence that cannot be closed is taken
// back: left open, the next one would join it into phrases no text holds.
static bool add_tokens(suffarr *array, const char *sentence, const csuffarr *settings, csuffarr_context *context,
                       token *t)
{
    tokenizer_o *tk = settings->tokenizer;
    // Kept for taking the sentence back: with 12 entries before it and a failure at its third
    // token, the length returns to 12 and later appends start from there.
    const uint32_t first = array->length;
    bool ok = true;
    for (token *k = first_token_tokenizer_o(tk, t, sentence); k != nullptr && ok;
         k = next_token_tokenizer_o(tk, t, sentence)) {
        ok = normalize_qv_norm(context->normal, get_buff_d_string(k->text), settings->norm) != 0;
        if (ok) {
            const uint32_t before = array->length;
            add_token_suffarr(array, get_buff_d_string(context->normal));
            // Success is read from the array itself: the token went in if the length grew by
            // exactly one.
            ok = array->length == before + 1;
        }
    }
    // A sentence without tokens still gets its mark.
    if (ok && close_sentence(array))
        return true;
    array->length = first;
    return false;
}

int add_sentence_csuffarr(suffarr *array, const char *sentence, const csuffarr *settings,
                          csuffarr_context *context)
{
    if (!complete(array, settings, context) || sentence == nullptr)
        return 0;
    token *t = getToken_tokenizer_o(settings->tokenizer);
    if (t == nullptr)
        return 0;
    const bool ok = add_tokens(array, sentence, settings, context, t);
    rmToken_tokenizer_o(settings->tokenizer, t, 0);
    return ok ? 1 : 0;
}

// Stops at the first sentence that fails. That sentence is taken back by add_tokens, while those
// before it stay in the array although the result is 0.
int add_document_csuffarr(suffarr *array, const char *text, const csuffarr *settings, csuffarr_context *context)
{
    if (!complete(array, settings, context) || text == nullptr)
        return 0;
    sentence_token *s = get_token_sentence_tkzo(settings->stkzo);
    if (s == nullptr)
        return 0;
    token *t = getToken_tokenizer_o(settings->tokenizer);
    bool ok = t != nullptr;
    // Without a word token the walk starts at null and does nothing, so the sentence token is
    // still released below.
    for (sentence_token *k = ok ? first_token_sentence_tkzo(s, text, settings->stkzo, context->engine) : nullptr;
         k != nullptr && ok; k = next_token_sentence_tkzo(s, text, settings->stkzo, context->engine))
        ok = add_tokens(array, get_buff_sentence_token(k), settings, context, t);
    if (t != nullptr)
        rmToken_tokenizer_o(settings->tokenizer, t, 0);
    rm_token_sentence_tkzo(s, settings->stkzo, 0);
    return ok ? 1 : 0;
}

int add_file_csuffarr(suffarr *array, const char *path, const csuffarr *settings, csuffarr_context *context)
{
    if (!complete(array, settings, context) || path == nullptr)
        return 0;
    if (settings->parser == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "csuffarr settings are incomplete\n");
        return 0;
    }
    if (parse_file_txt_parser(context->text, path) < 0)
        return 0;
    // The document walk reads the parsed text while the context's buffers are reused per
    // token; the text buffer itself is not touched below.
    return add_document_csuffarr(array, get_buff_d_string(context->text), settings, context);
}

// True when one match of the automaton in text passes the test on (start, end).
template <typename Test> static bool any_match(fso *filter, const char *text, dl_tab *positions, Test test)
{
    // Matches are read as pairs, start at 2m and end at 2m + 1, so match 3 is at 6 and 7.
    const uint32_t n = match_string_fso(positions, text, filter, 0);
    for (uint32_t m = 0; m < n; m++)
        if (test(get_at_dl_tab(positions, 2 * m), get_at_dl_tab(positions, 2 * m + 1)))
            return true;
    return false;
}

// Writes one line per phrase, such as "the cat,12", unless a filter rejects it: the automata
// describe what to leave out, not what to keep. Phrase i runs from its start up to but not
// including its end. The output is emptied first, so missing input gives an empty text.
void to_string_frequent_phrase_suffarr(d_string *out, const suffarr *array, const dl_tab *starts,
                                       const dl_tab *ends, const dl_tab *counts, uint32_t n, fso *prefix_filter,
                                       fso *suffix_filter, fso *exclusion_filter)
{
    clear_d_string(out);
    if (array == nullptr || starts == nullptr || ends == nullptr || counts == nullptr)
        return;
    d_string *phrase = init_d_string(100);
    dl_tab *positions = init_dl_tab(16);
    if (phrase == nullptr || positions == nullptr) {
        free_d_string(phrase);
        free_dl_tab(positions);
        return;
    }
    const int32_t *ids = get_pointer_dl_tab(array->ids);
    char number[24];
    for (uint32_t i = 0; i < n; i++) {
        clear_d_string(phrase);
        // Positions past the sequence are not read; a sentence mark or an unknown id has no text.
        const uint32_t start = static_cast<uint32_t>(get_at_dl_tab(starts, i));
        uint32_t end = static_cast<uint32_t>(get_at_dl_tab(ends, i));
        // Only the end is cut: with 10 ids an end of 12 becomes 10, and a start at or past the end
        // makes the loop below run zero times.
        if (end > array->length)
            end = array->length;
        for (uint32_t p = start; p < end; p++) {
            const char *word = get_key_hash_map(array->dictionary, static_cast<uint32_t>(ids[p]));
            // The blank depends on the position, not on the word, so an id without text between
            // two words leaves two blanks there.
            if (p > start)
                strcat_d_string(phrase, " ");
            if (word != nullptr)
                strcat_d_string(phrase, word);
        }
        const char *text = get_buff_d_string(phrase);
        const int64_t length = static_cast<int64_t>(last_c_d_string(phrase));
        // One match anywhere in the phrase is enough to drop it.
        if (exclusion_filter != nullptr && any_match(exclusion_filter, text, positions, [](int32_t, int32_t) {
                return true;
            }))
            continue;
        // Drops the phrase only when a match begins at offset 0.
        if (prefix_filter != nullptr &&
            any_match(prefix_filter, text, positions, [](int32_t s, int32_t) { return s == 0; }))
            continue;
        // The match end is inclusive, hence the plus one: with length 5 an end of 4 drops the
        // phrase and 3 does not. The sum is taken in 64 bits so that the largest end cannot
        // overflow.
        if (suffix_filter != nullptr && any_match(suffix_filter, text, positions, [length](int32_t, int32_t e) {
                return int64_t{e} + 1 >= length;
            }))
            continue;
        strcat_d_string(out, text);
        // A comma, at most 11 characters of a 32-bit number, the newline and the terminator make
        // 14, within the 24 bytes.
        snprintf(number, sizeof(number), ",%d\n", get_at_dl_tab(counts, i));
        strcat_d_string(out, number);
    }
    free_d_string(phrase);
    free_dl_tab(positions);
}
