// dtagger_family: what the seven per-language dictionary taggers share: the head their records
// start with, the one-word engine record, the class names of tokens the dictionary does not
// know, the debug switches of the grammar-matching members, the text form of a result and the
// use counting that is the same for every member. Each member's record, tagging and file body
// live in their own modules of this folder.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qvcjk/dtagger_result.h"

struct d_string;
struct token;

// The first three fields of every member's record, in this order (the union reads them
// through any member): kind, owner tag, use count.
struct dtagger_head {
    int32_t kind;     // DTAGGER_ value
    int32_t owner;    // owner tag that rm compares
    uint32_t count;   // use count; readers give 0
};

// Per-thread engine of a member: its kind and nothing else.
struct dtagger_engine {
    int32_t kind;
};

// Engines. init_: a new engine of kind, or null when memory ran out. Null passes free_.
dtagger_engine *init_dtagger_engine(int32_t kind);
void free_dtagger_engine(dtagger_engine *engine);

// Token classes for tokens the dictionary does not know: "NUMBER", "PUNC", "NEWLINE", "FILE",
// "URL", "DATE", "TIME" by token type, else "ASCII" when every byte of the text is below 128,
// else "DEFAULT". Static strings, never null; a null token or text counts as "ASCII".
const char *token_class_dtagger(int32_t type, const char *text, size_t length);
const char *token_class_of_token_dtagger(const token *t);

// Debug switches of the grammar-matching members: 0 at start, 1 once set (no way back). The
// matchers read them at each call.
void _set_debug_mode_ar_tagger();
void _set_debug_mode_fa_tagger();
void _set_debug_mode_kr_tagger();
int32_t get_debug_mode_ar_tagger();
int32_t get_debug_mode_fa_tagger();
int32_t get_debug_mode_kr_tagger();

// Text form of a result into out (cleared first). Kinds ar, fa, kr, korean and def with
// phrases: one line "%d-%d: %s\n" per phrase (first byte, last byte, text). Otherwise, and
// always for arabic and thai: one line "%s [%d-%d]:%s/%s\n" per result (its bytes of the
// tagged text, first byte, last byte, root, tag). 1, or 0 when memory ran out or for a null
// argument.
int to_string_dtagger_result(d_string *out, const dtagger_result *result);

// Use counting shared by the members (T is a member record starting with dtagger_head's
// fields). rm: nothing unless owner is the record's; then below two uses the member's free,
// otherwise one use less. Null passes both.
template <class T> void rm_dtagger(T *tagger, int32_t owner, void (*free_member)(T *))
{
    if (tagger == nullptr || owner != tagger->owner)
        return;
    if (tagger->count < 2)
        free_member(tagger);
    else
        tagger->count--;
}

template <class T> void add_use_dtagger(T *tagger)
{
    if (tagger != nullptr)
        tagger->count++;
}
