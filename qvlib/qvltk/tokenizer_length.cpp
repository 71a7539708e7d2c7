// Length-limited tokenizing by kind tag, and the token dump that uses it.
#include "qvltk/tokenizer_length.h"

#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvltk/aut_tokenizer.h"
#include "qvltk/gram_tokenizer.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

// Routes limited tokenizing through a table that maps a kind tag to a pair of functions, one that
// starts a text and one that continues it. The two public calls look the row up each time, while
// the file dump looks it up once and runs the pair over each input line. The token record carries
// the position between calls, so a continuing call needs the same record, text and limit as the
// one before it. An unlisted kind raises its error in the lookup, and callers just pass the
// failure on.
static const char incorrect_type_text[] = "Incorrect tokenizer type";

using length_call = token *(*)(tokenizer_o *tk, token *t, const char *text, int64_t limit);

// The kinds that can stop at a limit: one row each.
struct length_kind {
    uint32_t tag;
    length_call first;
    length_call next;
};

// The automaton kind counts its limit in 32 bits; a larger one means no limit.
static int32_t limit_32(int64_t limit)
{
    // Both tests run on the 64-bit value before the cast, so 4294967301 gives QV_NONE instead of
    // wrapping round to 5. A negative limit gives QV_NONE too.
    return limit < 0 || limit > INT32_MAX ? static_cast<int32_t>(QV_NONE) : static_cast<int32_t>(limit);
}

// Each row casts tk->object to the type its tag stands for, so a tag must not be paired with
// another kind's functions. Only the automaton row narrows the limit; the other two pass all 64
// bits.
static const length_kind length_kinds[] = {
    {TKZO_AUTOMATON,
     [](tokenizer_o *tk, token *t, const char *text, int64_t limit) {
         return first_token_length_aut_tokenizer(t, static_cast<aut_tokenizer *>(tk->object), text, limit_32(limit));
     },
     [](tokenizer_o *tk, token *t, const char *text, int64_t limit) {
         return next_token_length_aut_tokenizer(t, static_cast<aut_tokenizer *>(tk->object), text, limit_32(limit));
     }},
    {TKZO_GRAMMAR,
     [](tokenizer_o *tk, token *t, const char *text, int64_t limit) {
         return first_token_length_gram_tokenizer(t, static_cast<const gram_tokenizer *>(tk->object), text, limit);
     },
     [](tokenizer_o *tk, token *t, const char *text, int64_t limit) {
         return next_token_length_gram_tokenizer(t, static_cast<const gram_tokenizer *>(tk->object), text, limit);
     }},
    {TKZO_CHARSET,
     [](tokenizer_o *tk, token *t, const char *text, int64_t limit) {
         return first_token_length_charset_tkize(t, static_cast<const charset_tkize *>(tk->object), text, limit);
     },
     [](tokenizer_o *tk, token *t, const char *text, int64_t limit) {
         return next_token_length_charset_tkize(t, static_cast<const charset_tkize *>(tk->object), text, limit);
     }},
};

// The row of tk's kind, or null after the error.
static const length_kind *length_kind_of(const tokenizer_o *tk)
{
    for (const length_kind &kind : length_kinds)
        if (kind.tag == tk->kind)
            return &kind;
    QV_RAISE(QV_ERR_ERROR, "%s", incorrect_type_text);
    return nullptr;
}

token *first_token_length_tokenizer_o(tokenizer_o *tk, token *t, const char *text, int64_t limit)
{
    const length_kind *kind = length_kind_of(tk);
    return kind == nullptr ? nullptr : kind->first(tk, t, text, limit);
}

token *next_token_length_tokenizer_o(tokenizer_o *tk, token *t, const char *text, int64_t limit)
{
    const length_kind *kind = length_kind_of(tk);
    return kind == nullptr ? nullptr : kind->next(tk, t, text, limit);
}

static void dump_token(FILE *out, const token *t, int format)
{
    const char *text = f_token_word(t);
    const auto type = static_cast<unsigned>(t->type);
    switch (format) {
    case TOKEN_DUMP_TEXT:
        fprintf(out, "%s\n", text);
        break;
    case TOKEN_DUMP_OFFSETS:
        fprintf(out, "%s%s CHAR:%d-%d WORD:%d-%d\n", text, t->length_is_variable ? " v" : "", t->start, t->end,
                t->word_start, t->word_end);
        break;
    case TOKEN_DUMP_QUOTED:
        fprintf(out, "token: \"%s\" (%u)\n", text, type);
        break;
    case TOKEN_DUMP_FIELDS:
        fprintf(out, "char=%u-%u word=%u-%u type=%u token=%s\n", static_cast<unsigned>(t->start),
                static_cast<unsigned>(t->end), static_cast<unsigned>(t->word_start),
                static_cast<unsigned>(t->word_end), type, text);
        break;
    case TOKEN_DUMP_SLASHED:
        fprintf(out, "%s/", text);
        break;
    case TOKEN_DUMP_SPACED:
        fprintf(out, "%s ", text);
        break;
    default:
        break;
    }
}

int break_file_length_tokenizer_o(FILE *out, FILE *in, tokenizer_o *tk, int format, int64_t limit)
{
    // One check for the whole file rather than one error per line.
    const length_kind *kind = length_kind_of(tk);
    if (kind == nullptr)
        return 0;
    token *t = getToken_tokenizer_o(tk);
    d_string *line = init_d_string(1024);
    if (t == nullptr || line == nullptr) {
        if (t != nullptr)
            rmToken_tokenizer_o(tk, t, 0);
        free_d_string(line);
        return 0;   // memory error already raised
    }
    // The offsets format already ends each token with a line feed, so this extra one leaves a
    // blank line after each input line. The slashed and spaced formats write none of their own and
    // need it to end their row.
    const bool line_ends = format == TOKEN_DUMP_OFFSETS || format == TOKEN_DUMP_SLASHED || format == TOKEN_DUMP_SPACED;
    while (d_string_fgets(line, in)) {
        const char *text = pup_chop(line->buff);
        // The limit applies afresh to each line, since each is tokenized as a text of its own.
        for (token *k = kind->first(tk, t, text, limit); k != nullptr; k = kind->next(tk, t, text, limit))
            dump_token(out, k, format);
        if (line_ends)
            fputc('\n', out);
    }
    rmToken_tokenizer_o(tk, t, 0);
    free_d_string(line);
    // The print calls above go unchecked: the stream's error flag keeps an earlier failure, and
    // the flush brings out one still waiting in the buffer.
    return fflush(out) == 0 && !ferror(out) ? 1 : 0;
}
