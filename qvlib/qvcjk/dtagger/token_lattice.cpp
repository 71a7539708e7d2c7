// token_lattice: the positions, then one chain of fresh states per analysis of each token.
#include "qvcjk/dtagger/token_lattice.h"

#include <new>

#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvmrph/mdic_o/mdic_o.h"
#include "qvstd/d_strings.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

// Builds a byte-labelled automaton for one tokenized sentence. init_token_lattice first makes the
// position states, then asks the dictionary for each token's analyses and lets add_analysis spell
// every one as its own path between two neighbouring positions. A token with no analysis gets a
// single path from unknown_analysis_token_lattice, so each position can still reach the next. Both
// tagger entry points lead to this one routine.
constexpr uint32_t kLatticeCapacity = 1000;

// A new state after a transition labelled c from state s; the new state.
uint32_t add_byte(fso *f, uint32_t s, unsigned char c)
{
    // addState_fsobject answers the new number of states, so the new state's own number is one
    // less.
    const uint32_t next = addState_fsobject(f) - 1;
    const uint32_t label = c;
    addTrans_fsobject(f, s, &label, next);
    return next;
}

// Chains share no states, even when two analyses begin alike, so a path can't mix the roots of one
// with the tags of another.
void add_analysis(fso *f, uint32_t from, uint32_t to, const char *roots, const char *tags)
{
    uint32_t s = from;
    for (const char *p = roots; *p != '\0'; p++)
        s = add_byte(f, s, static_cast<unsigned char>(*p));
    s = add_byte(f, s, ':');
    for (const char *p = tags; *p != '\0'; p++)
        s = add_byte(f, s, static_cast<unsigned char>(*p));
    // The closing blank makes no state of its own: it joins the chain to the next position.
    const uint32_t blank = ' ';
    addTrans_fsobject(f, s, &blank, to);
}

}   // namespace

// Word "a/b" with class "N" gives roots "/a\/b/" and tags "/N/". Only the word is escaped; a null
// word or class counts as empty.
void unknown_analysis_token_lattice(std::string &roots, std::string &tags, const char *word, const char *word_class)
{
    roots.assign(1, '/');
    for (const char *p = word != nullptr ? word : ""; *p != '\0'; p++) {
        if (*p == '/' || *p == '\\')
            roots += '\\';
        roots += *p;
    }
    roots += '/';
    tags.assign(1, '/');
    tags += word_class != nullptr ? word_class : "";
    tags += '/';
}

fso *init_token_lattice(const char *const *words, const char *const *classes, uint32_t n, const mdic_o *dic)
{
    // Null arrays pass when n is 0; the result is then state 0 alone.
    if (n != 0 && (words == nullptr || classes == nullptr))
        return nullptr;
    at_l13 *a = init_at_l13(kLatticeCapacity);
    fso *f = a != nullptr ? at_l13_to_fsobject(a) : nullptr;
    // Once the wrapper is made it owns the table, so the table is freed here only when wrapping
    // failed.
    if (f == nullptr) {
        if (a != nullptr)
            free_at_l13(a);
        return nullptr;
    }
    d_strings *roots = init_d_strings(8);
    d_strings *tags = init_d_strings(8);
    bool ok = roots != nullptr && tags != nullptr;
    // The strings below can throw; catching inside the function lets the releases after it run.
    try {
        // The positions must come before any chain: position i is then state i, and chain states
        // start at n + 1.
        for (uint32_t i = 0; ok && i <= n; i++) {
            addState_fsobject(f);
            if (i > 0)
                setStateType_fsobject(f, i, static_cast<int32_t>(i));
        }
        std::string unknown_roots, unknown_tags;
        for (uint32_t i = 0; ok && i < n; i++) {
            // Both lists are reused for each token, so the last token's analyses must go first.
            clear_d_strings(roots);
            clear_d_strings(tags);
            const uint32_t count = dic != nullptr ? get_roots_mdic_o(roots, tags, words[i], dic) : 0;
            if (count == 0) {
                unknown_analysis_token_lattice(unknown_roots, unknown_tags, words[i], classes[i]);
                add_analysis(f, i, i + 1, unknown_roots.c_str(), unknown_tags.c_str());
                continue;
            }
            for (uint32_t k = 0; k < count; k++)
                add_analysis(f, i, i + 1, get_at_d_strings(nullptr, roots, k), get_at_d_strings(nullptr, tags, k));
        }
    } catch (const std::bad_alloc &) {
        QV_RAISE(QV_ERR_MEMORY, "Unable to allocate memory for the token lattice");
        ok = false;
    }
    rm_d_strings(roots, 0);
    rm_d_strings(tags, 0);
    if (!ok) {
        rm_fsobject(f);
        return nullptr;
    }
    return f;
}

fso *init_token_fso_ar_tagger(const char *const *words, const char *const *classes, uint32_t n, const mdic_o *dic)
{
    return init_token_lattice(words, classes, n, dic);
}

fso *init_token_fso_kr_tagger(const char *const *words, const char *const *classes, uint32_t n, const mdic_o *dic)
{
    return init_token_lattice(words, classes, n, dic);
}
