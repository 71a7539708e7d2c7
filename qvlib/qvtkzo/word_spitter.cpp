// The word spitter: a tokenizer pulled over a file one word a call, and its shell.
#include "qvtkzo/word_spitter.h"

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

static const char rewind_error_text[] = "Cannot rewind the word file.";

word_spitter *init_word_spitter()
{
    auto *w = static_cast<word_spitter *>(qv_alloc0(sizeof(word_spitter)));
    if (w == nullptr)
        return nullptr;
    w->line = init_d_string(WSP_LINE_ROOM);
    if (w->line == nullptr) {
        qv_free(w);
        return nullptr;
    }
    w->state = WSP_NEW;
    return w;
}

word_spitter *init_word_spitter_from_tokenizer_o_file(tokenizer_o *tk, FILE *file)
{
    word_spitter *w = init_word_spitter();
    if (w == nullptr)
        return nullptr;
    w->token = getToken_tokenizer_o(tk);
    if (w->token == nullptr) {
        rm_word_spitter(w, 0);
        return nullptr;
    }
    w->tokenizer = tk;
    if (tk->owner == 0)
        tk->count++;
    w->file = file;
    w->state = WSP_AT_START;
    return w;
}

// Reads lines until one holds a token: its text, or null (and the end state) at the end.
// A null token because a string could not grow is no line's end: the words end there (the
// memory error already raised) rather than going on without the rest of the line.
static const char *first_word_of_next_line(word_spitter *w)
{
    const uint64_t refused = qv_refused_allocations();
    while (d_string_fgets(w->line, w->file)) {
        token *t = first_token_tokenizer_o(w->tokenizer, w->token, get_buff_d_string(w->line));
        if (qv_refused_allocations() != refused)
            break;
        if (t != nullptr) {
            w->state = WSP_IN_LINE;
            return f_token_word(t);
        }
    }
    w->state = WSP_AT_END;
    return nullptr;
}

const char *spit_word_spitter(word_spitter *w)
{
    if (w->state == WSP_AT_START)
        return first_word_of_next_line(w);
    if (w->state != WSP_IN_LINE)
        return nullptr;
    const uint64_t refused = qv_refused_allocations();
    token *t = next_token_tokenizer_o(w->tokenizer, w->token, get_buff_d_string(w->line));
    if (qv_refused_allocations() != refused) {
        w->state = WSP_AT_END;
        return nullptr;   // memory error already raised
    }
    return t != nullptr ? f_token_word(t) : first_word_of_next_line(w);
}

bool rewind_word_file(FILE *file)
{
    if (fseek(file, 0, SEEK_SET) != 0) {
        QV_RAISE(QV_ERR_ERROR, "%s", rewind_error_text);
        return false;
    }
    clearerr(file);
    return true;
}

void rm_tokenizer_token_wsp(tokenizer_o *tk, token *t, int32_t owner)
{
    if (tk == nullptr)
        return;
    if (t != nullptr)
        rmToken_tokenizer_o(tk, t, owner);
    rm_tokenizer_o(tk, owner);
}

void restart_wsp(word_spitter *w)
{
    if (w->file == nullptr)
        return;
    // Without a successful move the next words would come from the middle of the file.
    w->state = rewind_word_file(w->file) ? WSP_AT_START : WSP_AT_END;
}

void rm_word_spitter(word_spitter *w, int32_t owner)
{
    if (w == nullptr)
        return;
    if (w->count > 1) {
        if (owner == w->owner)
            w->count--;
        return;
    }
    rm_tokenizer_token_wsp(w->tokenizer, w->token, owner);
    free_d_string(w->line);
    qv_free(w);
}

// ---------------------------------------------------------------------------------------
// The shell.

using tokenizer_kind = word_spitter_o_kind<word_spitter, WSP_TOKENIZER, spit_word_spitter, restart_wsp, rm_word_spitter>;

const char *spitO_word_spitter(word_spitter_o *w)
{
    return tokenizer_kind::spit(w);
}

void restartO_word_spitter(word_spitter_o *w)
{
    tokenizer_kind::restart(w);
}

void rmO_word_spitter(word_spitter_o *w, int32_t owner)
{
    tokenizer_kind::rm(w, owner);
}

word_spitter_o *init_word_spitter_o()
{
    return static_cast<word_spitter_o *>(qv_alloc0(sizeof(word_spitter_o)));
}

void rm_word_spitter_o_shell(word_spitter_o *w)
{
    qv_free(w);
}

word_spitter_o *init_word_spitter_o_word_spitter()
{
    return tokenizer_kind::init();
}

word_spitter_o *word_spitter_to_word_spitter_o(word_spitter *record)
{
    return tokenizer_kind::over(record);
}

const char *spit_word_spitter_o(word_spitter_o *w)
{
    return w != nullptr && w->slots.spit != nullptr ? w->slots.spit(w) : nullptr;
}

void restart_word_spitter_o(word_spitter_o *w)
{
    if (w != nullptr && w->slots.restart != nullptr)
        w->slots.restart(w);
}

void rm_word_spitter_o(word_spitter_o *w, int32_t owner)
{
    if (w != nullptr && w->slots.rm != nullptr)
        w->slots.rm(w, owner);
}
