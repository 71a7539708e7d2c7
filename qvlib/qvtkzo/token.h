// token: the one cursor every tokenizer kind fills. A caller gets a record from a tokenizer
// (getToken), hands it to first_token and next_token over a NUL-terminated text and reads the
// current token from it; the same record serves every token of every later text.
#pragma once

#include <cstdint>

struct d_string;
struct d_strings;
struct token;

// Token types; get_token_type_name gives "UNKNOWN" for anything outside 1..10.
constexpr int32_t TOKEN_UNKNOWN = 0;
constexpr int32_t TOKEN_DEFAULT = 1;
constexpr int32_t TOKEN_SIMPLE_WORD = 2;
constexpr int32_t TOKEN_COMPOUND = 3;
constexpr int32_t TOKEN_NUM = 4;
constexpr int32_t TOKEN_PUNCT = 5;
constexpr int32_t TOKEN_NEWLINE = 6;
constexpr int32_t TOKEN_FILE = 7;
constexpr int32_t TOKEN_URL = 8;
constexpr int32_t TOKEN_DATE = 9;
constexpr int32_t TOKEN_TIME = 10;

constexpr int32_t TOKEN_CASE_UNKNOWN = 7;   // case_type before case semantics has looked

using token_nth_subtoken = const char *(*)(const token *t, int32_t n);

struct token {
    int32_t count;               // reference count; 0 after creation
    int32_t owner;               // owner tag (thread id) that release compares
    int32_t start;               // offset of the token's first byte in the text
    int32_t end;                 // offset of its last byte (inclusive)
    int32_t word_start;          // running number of the first word covered, kept by the kind
    int32_t word_end;            // number of the last word covered
    uint8_t length_is_variable;  // nonzero when the token spans no fixed number of words
    d_string *text;              // the token's bytes, NUL-terminated; owned
    int32_t progress;            // the kind's own running value (next byte, token index)
    int32_t type;                // TOKEN_ value
    int32_t case_type;           // case class from case semantics; TOKEN_CASE_UNKNOWN when not known
    void *kind_data;             // per-token data of the kind that made the record; the kind frees it
    int32_t sentence_end;        // nonzero when the token ends a sentence
    int32_t dash_glued;          // 1 when a dash was glued inside the word
    // The automaton kind's own fields: made and freed by that kind, absent for every other.
    d_string *categories;        // NUL-separated compound category names
    int32_t nb_categories;
    int32_t contraction_index;   // QV_NONE for none
    int32_t contraction_part;
    int32_t contraction_end;
    d_string *scratch;
    d_string *scratch2;
    int32_t sent_id;             // set by sentence records
    int32_t para_id;
    d_strings *subtokens;        // texts of the sub-tokens; owned
    int32_t nb_subtokens;        // valid entries of subtokens
    token_nth_subtoken nth_subtoken;
};

// A new record, every field zero, an empty text (room for 20 bytes) and an empty sub-token
// list (room for 10); null when memory ran out.
token *init_token();
// Count 0 or 1: frees the record with its text and sub-tokens whatever the owner. Above 1:
// the count drops when owner matches the record's, else nothing. The new count (0 freed).
int32_t rm_token(token *t, int32_t owner);
// Tokens of kinds that keep per-token state in kind_data: a new record holding what make
// gives (null when either allocation failed), and its release, which frees that state with
// free_data once the last use goes (nothing unless owner matches).
template <typename Make>
token *init_token_with_kind_data(Make make)
{
    token *t = init_token();
    if (t == nullptr)
        return nullptr;
    t->kind_data = make();
    if (t->kind_data == nullptr) {
        rm_token(t, t->owner);
        return nullptr;
    }
    return t;
}
template <typename Data>
void rm_token_with_kind_data(token *t, int32_t owner, void (*free_data)(Data *))
{
    if (t == nullptr || owner != t->owner)
        return;
    if (t->count > 1) {
        t->count--;
        return;
    }
    free_data(static_cast<Data *>(t->kind_data));
    t->kind_data = nullptr;
    rm_token(t, owner);
}
// Copies the position, numbering and classification fields and the text's bytes; leaves
// dst's count, owner, kind data, automaton fields and sub-tokens alone. 1, or 0 when the
// text could not grow.
int cp_token(token *dst, const token *src);
void clear_token(token *t);                // start, end, dash_glued and nb_subtokens to 0
int assert_struct_token(const token *t);   // checks the text; 1
const char *get_token_type_name(int32_t type);

// Accessors for callers that hold a token as an opaque handle.
int32_t f_token_start(const token *t);
int32_t f_token_end(const token *t);
int32_t f_token_word_start(const token *t);
int32_t f_token_word_end(const token *t);
int32_t f_token_length_is_variable(const token *t);
int32_t f_token_type(const token *t);
int32_t f_token_sent_id(const token *t);
int32_t f_token_nb_subtokens(const token *t);
const char *f_token_word(const token *t);    // the text's bytes
d_string *f_token_d_string(const token *t);  // the text string itself
int32_t f_token_word_length(const token *t); // 0 when the length is variable, else words covered
void f_token_set_start(token *t, int32_t v);
void f_token_set_end(token *t, int32_t v);
void f_token_set_word_start(token *t, int32_t v);
void f_token_set_word_end(token *t, int32_t v);
void f_token_set_length_is_variable(token *t, int32_t v);
void f_token_set_sent_id(token *t, int32_t v);
void f_token_increment_count(token *t);
// Sub-token n's text, or null for a null token or n outside 0 .. nb_subtokens - 1.
const char *f_token_nth_subtoken(const token *t, int32_t n);
