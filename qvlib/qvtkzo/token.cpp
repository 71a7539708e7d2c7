// The token record: creation, release, copy and the opaque-handle accessors.
#include "qvtkzo/token.h"

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"

token *init_token()
{
    auto *t = static_cast<token *>(qv_alloc0(sizeof(token)));
    if (t == nullptr)
        return nullptr;   // memory error already raised
    t->text = init_d_string(20);
    t->subtokens = init_d_strings(10);
    t->nth_subtoken = f_token_nth_subtoken;
    if (t->text == nullptr || t->subtokens == nullptr) {
        free_d_string(t->text);
        rm_d_strings(t->subtokens, 0);
        qv_free(t);
        return nullptr;
    }
    return t;
}

int32_t rm_token(token *t, int32_t owner)
{
    if (t == nullptr)
        return 0;
    if (t->count <= 1) {
        free_d_string(t->text);
        rm_d_strings(t->subtokens, t->subtokens->owner);
        qv_free(t);
        return 0;
    }
    if (owner == t->owner)
        t->count--;
    return t->count;
}

int cp_token(token *dst, const token *src)
{
    dst->start = src->start;
    dst->end = src->end;
    dst->word_start = src->word_start;
    dst->word_end = src->word_end;
    dst->length_is_variable = src->length_is_variable;
    dst->progress = src->progress;
    dst->type = src->type;
    dst->case_type = src->case_type;
    dst->sentence_end = src->sentence_end;
    dst->dash_glued = src->dash_glued;
    dst->sent_id = src->sent_id;
    dst->para_id = src->para_id;
    return memcpy_d_string(dst->text, get_buff_d_string(src->text), last_c_d_string(src->text));
}

void clear_token(token *t)
{
    t->start = 0;
    t->end = 0;
    t->dash_glued = 0;
    t->nb_subtokens = 0;
}

int assert_struct_token(const token *t)
{
    assert_struct_d_string(t->text);
    return 1;
}

const char *get_token_type_name(int32_t type)
{
    static const char *const names[] = {"UNKNOWN", "DEFAULT", "SIMPLE_WORD", "COMPOUND", "NUM", "PUNCT",
                                        "NEWLINE", "FILE",    "URL",         "DATE",     "TIME"};
    if (type < 0 || type > TOKEN_TIME)
        return names[TOKEN_UNKNOWN];
    return names[type];
}

int32_t f_token_start(const token *t) { return t->start; }
int32_t f_token_end(const token *t) { return t->end; }
int32_t f_token_word_start(const token *t) { return t->word_start; }
int32_t f_token_word_end(const token *t) { return t->word_end; }
int32_t f_token_length_is_variable(const token *t) { return t->length_is_variable; }
int32_t f_token_type(const token *t) { return t->type; }
int32_t f_token_sent_id(const token *t) { return t->sent_id; }
int32_t f_token_nb_subtokens(const token *t) { return t->nb_subtokens; }
const char *f_token_word(const token *t) { return get_buff_d_string(t->text); }
d_string *f_token_d_string(const token *t) { return t->text; }

int32_t f_token_word_length(const token *t)
{
    return t->length_is_variable ? 0 : t->word_end - t->word_start + 1;
}

void f_token_set_start(token *t, int32_t v) { t->start = v; }
void f_token_set_end(token *t, int32_t v) { t->end = v; }
void f_token_set_word_start(token *t, int32_t v) { t->word_start = v; }
void f_token_set_word_end(token *t, int32_t v) { t->word_end = v; }
void f_token_set_length_is_variable(token *t, int32_t v) { t->length_is_variable = static_cast<uint8_t>(v != 0); }
void f_token_set_sent_id(token *t, int32_t v) { t->sent_id = v; }
void f_token_increment_count(token *t) { t->count++; }

const char *f_token_nth_subtoken(const token *t, int32_t n)
{
    if (t == nullptr || n < 0 || n >= t->nb_subtokens)
        return nullptr;
    return get_at_d_strings(nullptr, t->subtokens, static_cast<uint32_t>(n));
}
