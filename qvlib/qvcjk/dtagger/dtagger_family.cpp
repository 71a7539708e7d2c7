// dtagger_family: engines, token classes, debug switches, the text form of a result and the
// life cycle of the seven member records. Every member's free releases each part present with
// owner 0; what differs between members is only which parts they hold.

#include "qvcjk/dtagger/dtagger_family.h"

#include <atomic>
#include <cstddef>

#include "qvcjk/dtagger/ar_tagger.h"
#include "qvcjk/dtagger/arabic_tagger.h"
#include "qvcjk/dtagger/def_tagger.h"
#include "qvcjk/dtagger/korean_tagger.h"
#include "qvcjk/dtagger/thai_tagger.h"
#include "qvfs/core/fso.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

// The union's handle checks every member's head (tagger_o.cpp); the default tagger and the
// Thai one also keep their dictionary and tokenizers at the same places.
static_assert(offsetof(def_tagger, mdic) == offsetof(thai_tagger, mdic) &&
              offsetof(def_tagger, tokenizer) == offsetof(thai_tagger, tokenizer) &&
              offsetof(def_tagger, sentence_tokenizer) == offsetof(thai_tagger, sentence_tokenizer));

namespace {

// Set once by a caller, read by matchers on any thread: atomic so the flag is never a race.
std::atomic<int32_t> g_debug_mode_ar{0};
std::atomic<int32_t> g_debug_mode_fa{0};
std::atomic<int32_t> g_debug_mode_kr{0};

// Zeroed memory matters here: part pointers start null, so a record that a reader or builder
// abandons half filled can still go through its free. Owner and use count start at 0 as well, so a
// caller that wants to hold the record adds its own use.
template <class T> T *init_member(int32_t kind)
{
    auto *t = static_cast<T *>(qv_alloc0(sizeof(T)));
    if (t != nullptr)
        t->kind = kind;
    return t;
}

// Parts every member holds, then each optional part by overload on the record.
template <class T> void release_common_parts(T *t)
{
    // Owner 0 is the tag under which a tagger holds its parts. A part may be null here, since the
    // body readers free a record as soon as one of its parts fails to load.
    rm_mdic(t->mdic, 0);
    rm_tokenizer_o(t->tokenizer, 0);
}

// ar, fa and kr hold the same parts.
template <class T> void release_grammar_parts(T *t)
{
    release_common_parts(t);
    rm_sentence_tkzo(t->sentence_tokenizer, 0);
    rm_fsobject(t->grammar);
    rm_fsobject(t->np_grammar);
}

// The release_parts overloads must stay above free_member. They sit in an unnamed namespace while
// the records are global types, so argument-dependent lookup does not reach them, and an overload
// added below the template would not be found.
void release_parts(ar_tagger *t)
{
    release_grammar_parts(t);
}

void release_parts(fa_tagger *t)
{
    release_grammar_parts(t);
}

void release_parts(kr_tagger *t)
{
    release_grammar_parts(t);
}

// Holds no sentence tokenizer and no grammar; its word automaton and the analyses that go with it
// take their place.
void release_parts(arabic_tagger *t)
{
    release_common_parts(t);
    rm_fsobject(t->words);
    rm_d_strings(t->infos, 0);
}

// The two noun-phrase automata are optional: a body whose flag word is 0 leaves them null, and a
// version 1 body has no exclusions at all.
void release_parts(korean_tagger *t)
{
    release_common_parts(t);
    rm_fsobject(t->words);
    rm_d_strings(t->infos, 0);
    rm_fsobject(t->np_patterns);
    rm_fsobject(t->np_exclusions);
}

void release_parts(def_tagger *t)
{
    release_common_parts(t);
    rm_sentence_tkzo(t->sentence_tokenizer, 0);
    rm_fsobject(t->grammar);
}

// The rules are freed outright, with no owner tag, so they belong to this record alone. They are
// not part of the file body and stay null in a tagger that was read back.
void release_parts(thai_tagger *t)
{
    release_common_parts(t);
    rm_sentence_tkzo(t->sentence_tokenizer, 0);
    free_trule(t->rules);
    rm_fsobject(t->np_grammar);
}

// Does not look at the use count: rm_dtagger decides whether the last use is gone, and a direct
// call destroys the record whoever still holds it. Parts go before the record because their
// pointers live in it.
template <class T> void free_member(T *t)
{
    if (t == nullptr)
        return;
    release_parts(t);
    qv_free(t);
}

// The pointer is borrowed from the dictionary and no use is added, so it must not outlive the
// tagger's hold on that dictionary.
template <class T> mdic_o *mdic_o_of(const T *t)
{
    return t != nullptr && t->mdic != nullptr ? t->mdic->lang_dic : nullptr;
}

bool prints_phrases(int32_t kind)
{
    return kind == DTAGGER_AR || kind == DTAGGER_FA || kind == DTAGGER_KR || kind == DTAGGER_KOREAN ||
           kind == DTAGGER_DEF;
}

}   // namespace

// ---------------------------------------------------------------- engines

dtagger_engine *init_dtagger_engine(int32_t kind)
{
    auto *e = static_cast<dtagger_engine *>(qv_alloc0(sizeof(dtagger_engine)));
    if (e != nullptr)
        e->kind = kind;
    return e;
}

void free_dtagger_engine(dtagger_engine *engine)
{
    qv_free(engine);
}

// ---------------------------------------------------------------- token classes

const char *token_class_dtagger(int32_t type, const char *text, size_t length)
{
    // The token type wins over the text: a TOKEN_NUM with null text is still "NUMBER". The bytes
    // are looked at just for types not listed here.
    switch (type) {
    case TOKEN_NUM:
        return "NUMBER";
    case TOKEN_PUNCT:
        return "PUNC";
    case TOKEN_NEWLINE:
        return "NEWLINE";
    case TOKEN_FILE:
        return "FILE";
    case TOKEN_URL:
        return "URL";
    case TOKEN_DATE:
        return "DATE";
    case TOKEN_TIME:
        return "TIME";
    default:
        break;
    }
    if (text == nullptr)
        return "ASCII";
    // The cast is needed where char is signed: byte 0xC3 would read as -61 and pass for ASCII. One
    // high byte settles the answer, and a length of 0 gives "ASCII".
    for (size_t i = 0; i < length; i++)
        if (static_cast<unsigned char>(text[i]) >= 128)
            return "DEFAULT";
    return "ASCII";
}

const char *token_class_of_token_dtagger(const token *t)
{
    if (t == nullptr)
        return "ASCII";
    if (t->text == nullptr)
        return token_class_dtagger(t->type, nullptr, 0);
    return token_class_dtagger(t->type, get_buff_d_string(t->text), last_c_d_string(t->text));
}

// ---------------------------------------------------------------- debug switches

void _set_debug_mode_ar_tagger()
{
    // Relaxed order is enough because the flag publishes no other data; a matcher on another
    // thread may still see 0 for a moment.
    g_debug_mode_ar.store(1, std::memory_order_relaxed);
}

void _set_debug_mode_fa_tagger()
{
    g_debug_mode_fa.store(1, std::memory_order_relaxed);
}

void _set_debug_mode_kr_tagger()
{
    g_debug_mode_kr.store(1, std::memory_order_relaxed);
}

int32_t get_debug_mode_ar_tagger()
{
    return g_debug_mode_ar.load(std::memory_order_relaxed);
}

int32_t get_debug_mode_fa_tagger()
{
    return g_debug_mode_fa.load(std::memory_order_relaxed);
}

int32_t get_debug_mode_kr_tagger()
{
    return g_debug_mode_kr.load(std::memory_order_relaxed);
}

// ---------------------------------------------------------------- text form

int to_string_dtagger_result(d_string *out, const dtagger_result *result)
{
    if (out == nullptr || result == nullptr)
        return 0;
    clear_d_string(out);
    // Phrases replace the token lines rather than add to them. A phrase-printing kind that found
    // no phrase falls through to the token lines below.
    if (result->nb_nps != 0 && prints_phrases(result->kind)) {
        for (uint32_t i = 0; i < result->nb_nps; i++) {
            const int32_t start = get_np_start_pos_dtagger_result(result, i);
            const int32_t end = get_np_end_pos_dtagger_result(result, i);
            // On failure the lines appended so far stay in out, so its content counts only when 1
            // is returned.
            if (append_sprintf_d_string(out, "%d-%d: %s\n", start, end, get_np_dtagger_result(result, i)) == 0)
                return 0;
        }
        return 1;
    }
    const char *text = result->input_text != nullptr ? get_buff_d_string(result->input_text) : nullptr;
    const uint64_t length = result->input_text != nullptr ? last_c_d_string(result->input_text) : 0;
    for (uint32_t i = 0; i < result->nb_results; i++) {
        const int32_t start = get_char_start_pos_dtagger_result(result, i);
        const int32_t end = get_char_end_pos_dtagger_result(result, i);
        // Positions come from taggers and callers: print only the bytes the text really has.
        int span = 0;
        // The sign test comes before the casts, as a negative start would turn into a huge
        // unsigned value. With length 0 no start passes, so length - 1 cannot wrap. The end is
        // inclusive and cut to the text: with 10 bytes, start 7 and end 12, last is 9 and span 3.
        if (text != nullptr && start >= 0 && end >= start && static_cast<uint64_t>(start) < length) {
            const uint64_t last = static_cast<uint64_t>(end) < length ? static_cast<uint64_t>(end) : length - 1;
            span = static_cast<int>(last - static_cast<uint64_t>(start) + 1);
        }
        // The positions are printed as stored, even when the span was cut: the case above shows 3
        // bytes and [7-12]. With span 0 the text may be null, hence the empty string instead of
        // text + start.
        if (append_sprintf_d_string(out, "%.*s [%d-%d]:%s/%s\n", span, span > 0 ? text + start : "", start, end,
                                    get_root_dtagger_result(result, i), get_tag_name_dtagger_result(result, i)) == 0)
            return 0;
    }
    return 1;
}

// ---------------------------------------------------------------- member life cycles

// Each member's entry points, all alike but for the record type and kind.
#define QV_DTAGGER_LIFE_CYCLE(member, KIND)                                                                          \
    member##_tagger *init_##member##_tagger() { return init_member<member##_tagger>(KIND); }                         \
    void free_##member##_tagger(member##_tagger *tagger) { free_member(tagger); }                                    \
    void rm_##member##_tagger(member##_tagger *tagger, int32_t owner)                                                \
    {                                                                                                                \
        rm_dtagger(tagger, owner, free_##member##_tagger);                                                           \
    }                                                                                                                \
    void set_incrmnt_count_##member##_tagger(member##_tagger *tagger) { add_use_dtagger(tagger); }                   \
    mdic_o *get_mdic_o_##member##_tagger(const member##_tagger *tagger) { return mdic_o_of(tagger); }

// The list below has def but not thai, and the tokenizer list has thai but not def. Both records
// keep these fields at the same offsets, which the static_assert above guards.
#define QV_DTAGGER_GET_MDIC(member)                                                                                  \
    mdic *get_mdic_##member##_tagger(const member##_tagger *tagger) { return tagger ? tagger->mdic : nullptr; }

#define QV_DTAGGER_GET_TKZO(member)                                                                                  \
    tokenizer_o *get_tkzo_##member##_tagger(const member##_tagger *tagger)                                           \
    {                                                                                                                \
        return tagger ? tagger->tokenizer : nullptr;                                                                 \
    }

// The first argument is pasted into the record and function names, so it must match the record's
// prefix, and the record needs a release_parts overload. Uses run as follows: a new record has
// count 0, two added uses make 2, the first rm with the matching owner leaves 1 and the second
// frees it. An rm at count 0 frees at once.
QV_DTAGGER_LIFE_CYCLE(ar, DTAGGER_AR)
QV_DTAGGER_LIFE_CYCLE(fa, DTAGGER_FA)
QV_DTAGGER_LIFE_CYCLE(kr, DTAGGER_KR)
QV_DTAGGER_LIFE_CYCLE(arabic, DTAGGER_ARABIC)
QV_DTAGGER_LIFE_CYCLE(korean, DTAGGER_KOREAN)
QV_DTAGGER_LIFE_CYCLE(def, DTAGGER_DEF)
QV_DTAGGER_LIFE_CYCLE(thai, DTAGGER_THAI)

QV_DTAGGER_GET_MDIC(ar)
QV_DTAGGER_GET_MDIC(fa)
QV_DTAGGER_GET_MDIC(kr)
QV_DTAGGER_GET_MDIC(arabic)
QV_DTAGGER_GET_MDIC(korean)
QV_DTAGGER_GET_MDIC(def)

QV_DTAGGER_GET_TKZO(ar)
QV_DTAGGER_GET_TKZO(fa)
QV_DTAGGER_GET_TKZO(kr)
QV_DTAGGER_GET_TKZO(arabic)
QV_DTAGGER_GET_TKZO(korean)
QV_DTAGGER_GET_TKZO(thai)
