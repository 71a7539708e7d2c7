// dtagger_names: the member-named result and engine operations of the dictionary taggers, all
// thin forwarders to dtagger_result and dtagger_engine (one record serves every member). The
// macros below spell each group once over the member words that have it.
#pragma once

#include <cstdint>

#include "qvcjk/dtagger/dtagger_family.h"
#include "qvcjk/dtagger_result.h"

// Every member: result life cycle, text, results, text form.
#define QV_DTAGGER_RESULT_OPS(member, KIND)                                                                          \
    using member##_tagger_result = dtagger_result;                                                                   \
    inline dtagger_result *init_##member##_tagger_result() { return init_dtagger_result(KIND); }                     \
    inline void free_##member##_tagger_result(dtagger_result *r) { free_dtagger_result(r); }                         \
    inline void clear_##member##_tagger_result(dtagger_result *r) { clear_dtagger_result(r); }                       \
    inline int set_original_string_##member##_tagger_result(dtagger_result *r, const char *text)                     \
    {                                                                                                                \
        return set_original_string_dtagger_result(r, text);                                                          \
    }                                                                                                                \
    inline d_string *get_original_string_##member##_tagger_result(const dtagger_result *r)                           \
    {                                                                                                                \
        return get_original_string_dtagger_result(r);                                                                \
    }                                                                                                                \
    inline int add_##member##_tagger_result(dtagger_result *r, int32_t start, int32_t end, const char *tag,          \
                                            const char *root, const char *word)                                      \
    {                                                                                                                \
        return add_dtagger_result(r, start, end, tag, root, word);                                                   \
    }                                                                                                                \
    inline uint32_t get_nb_results_##member##_tagger_result(const dtagger_result *r)                                 \
    {                                                                                                                \
        return get_nb_results_dtagger_result(r);                                                                     \
    }                                                                                                                \
    inline int32_t get_char_start_pos_##member##_tagger_result(const dtagger_result *r, uint32_t i)                  \
    {                                                                                                                \
        return get_char_start_pos_dtagger_result(r, i);                                                              \
    }                                                                                                                \
    inline int32_t get_char_end_pos_##member##_tagger_result(const dtagger_result *r, uint32_t i)                    \
    {                                                                                                                \
        return get_char_end_pos_dtagger_result(r, i);                                                                \
    }                                                                                                                \
    inline const char *get_tag_name_##member##_tagger_result(const dtagger_result *r, uint32_t i)                    \
    {                                                                                                                \
        return get_tag_name_dtagger_result(r, i);                                                                    \
    }                                                                                                                \
    inline const char *get_root_##member##_tagger_result(const dtagger_result *r, uint32_t i)                        \
    {                                                                                                                \
        return get_root_dtagger_result(r, i);                                                                        \
    }                                                                                                                \
    inline const char *get_word_##member##_tagger_result(const dtagger_result *r, uint32_t i)                        \
    {                                                                                                                \
        return get_word_dtagger_result(r, i);                                                                        \
    }                                                                                                                \
    inline int to_string_##member##_tagger_result(d_string *out, const dtagger_result *r)                            \
    {                                                                                                                \
        return to_string_dtagger_result(out, r);                                                                     \
    }

// Members with noun phrases (all but arabic): adding and reading phrases by word index.
#define QV_DTAGGER_NP_OPS(member)                                                                                    \
    inline int add_np_##member##_tagger_result(dtagger_result *r, const char *text, const char *roots,               \
                                               int32_t start, int32_t end, uint32_t first, uint32_t last)            \
    {                                                                                                                \
        return add_np_dtagger_result(r, text, roots, start, end, first, last);                                       \
    }                                                                                                                \
    inline d_strings *get_nps_##member##_tagger_result(const dtagger_result *r) { return get_nps_dtagger_result(r); } \
    inline d_strings *get_np_roots_##member##_tagger_result(const dtagger_result *r)                                 \
    {                                                                                                                \
        return get_np_roots_dtagger_result(r);                                                                       \
    }                                                                                                                \
    inline uint32_t get_word_pos_start_##member##_tagger_result(const dtagger_result *r, uint32_t i)                 \
    {                                                                                                                \
        return get_word_pos_start_dtagger_result(r, i);                                                              \
    }                                                                                                                \
    inline uint32_t get_word_pos_end_##member##_tagger_result(const dtagger_result *r, uint32_t i)                   \
    {                                                                                                                \
        return get_word_pos_end_dtagger_result(r, i);                                                                \
    }

// Members ar, fa, kr and thai: phrase strings, their count and the part of speech.
#define QV_DTAGGER_NP_TEXT_OPS(member)                                                                               \
    inline const char *get_np_##member##_tagger_result(const dtagger_result *r, uint32_t i)                          \
    {                                                                                                                \
        return get_np_dtagger_result(r, i);                                                                          \
    }                                                                                                                \
    inline const char *get_root_np_##member##_tagger_result(const dtagger_result *r, uint32_t i)                     \
    {                                                                                                                \
        return get_root_np_dtagger_result(r, i);                                                                     \
    }                                                                                                                \
    inline const char *get_part_of_speech_##member##_tagger_result(const dtagger_result *r, uint32_t i)              \
    {                                                                                                                \
        return get_tag_name_dtagger_result(r, i);                                                                    \
    }                                                                                                                \
    inline uint32_t get_nb_np_results_##member##_tagger_result(const dtagger_result *r)                              \
    {                                                                                                                \
        return get_nb_np_results_dtagger_result(r);                                                                  \
    }

// Members with an engine (all but def).
#define QV_DTAGGER_ENGINE_OPS(member, KIND)                                                                          \
    using member##_tagger_engine = dtagger_engine;                                                                   \
    inline dtagger_engine *init_##member##_tagger_engine() { return init_dtagger_engine(KIND); }                     \
    inline void free_##member##_tagger_engine(dtagger_engine *e) { free_dtagger_engine(e); }

// KIND reaches only the init_ functions: init_ar_tagger_result() calls
// init_dtagger_result(DTAGGER_AR), while free_, add_ and the readers pass on whatever record they
// are given. ar_tagger_result, kr_tagger_result and the rest are aliases of one type, so the
// compiler accepts a kr result in an ar function, and a wrong KIND in this list would compile too;
// the word and its KIND must be kept matched by hand. Each word may stand once per macro, since a
// repeat would define the same inline functions twice. The lines take no semicolon because each
// expands to complete definitions. A new member needs a line in each group it supports.
QV_DTAGGER_RESULT_OPS(ar, DTAGGER_AR)
QV_DTAGGER_RESULT_OPS(fa, DTAGGER_FA)
QV_DTAGGER_RESULT_OPS(kr, DTAGGER_KR)
QV_DTAGGER_RESULT_OPS(arabic, DTAGGER_ARABIC)
QV_DTAGGER_RESULT_OPS(korean, DTAGGER_KOREAN)
QV_DTAGGER_RESULT_OPS(def, DTAGGER_DEF)
QV_DTAGGER_RESULT_OPS(thai, DTAGGER_THAI)

QV_DTAGGER_NP_OPS(ar)
QV_DTAGGER_NP_OPS(fa)
QV_DTAGGER_NP_OPS(kr)
QV_DTAGGER_NP_OPS(korean)
QV_DTAGGER_NP_OPS(def)
QV_DTAGGER_NP_OPS(thai)

QV_DTAGGER_NP_TEXT_OPS(ar)
QV_DTAGGER_NP_TEXT_OPS(fa)
QV_DTAGGER_NP_TEXT_OPS(kr)
QV_DTAGGER_NP_TEXT_OPS(thai)

QV_DTAGGER_ENGINE_OPS(ar, DTAGGER_AR)
QV_DTAGGER_ENGINE_OPS(fa, DTAGGER_FA)
QV_DTAGGER_ENGINE_OPS(kr, DTAGGER_KR)
QV_DTAGGER_ENGINE_OPS(arabic, DTAGGER_ARABIC)
QV_DTAGGER_ENGINE_OPS(korean, DTAGGER_KOREAN)
QV_DTAGGER_ENGINE_OPS(thai, DTAGGER_THAI)

// kr only: the tag mode its callers store (nothing here reads it).
inline void set_tag_mode_kr_tagger_result(dtagger_result *r, int32_t mode)
{
    // A null result is passed over silently, so the outcome of an init_ call that gave none can be
    // handed in unchecked, but the caller is not told that the mode was dropped. The value is
    // stored as given, with no range check, and replaces the earlier one. Unlike the forwarders
    // above, this writes the record's field directly, so the include must supply the full
    // definition of dtagger_result, not just a forward declaration. The record's kind is not
    // tested either: a result made for another member takes the mode just the same.
    if (r != nullptr)
        r->tag_mode = mode;
}
