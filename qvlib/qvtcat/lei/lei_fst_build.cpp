// lei_fst_build: the start matcher and the output tables of finite-state fact rules. See
// lei_fst_build.h.
#include "qvtcat/lei/lei_fst_build.h"

#include <cstring>
#include <initializer_list>
#include <new>

#include "qvfs/algo/fso_copy.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/core/fso.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_build.h"
#include "qvltk/fpat_build_support.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/ssem_db/ssem_db.h"
#include "zade/alph_o.h"

namespace {

using held_fso = qvltk_build::fso_holder;

// Frees its string on every way out of a function. Creation may fail, so users test s first;
// copying is barred because two holders would free the same string.
struct held_string {
    d_string *s = init_d_string(64);
    ~held_string() { free_d_string(s); }
    held_string() = default;
    held_string(const held_string &) = delete;
    held_string &operator=(const held_string &) = delete;
};

// Where a rule can start: the input side, determinised and minimised, as a phrase matcher.
fpat *start_matcher(fso *automaton)
{
    // Only the input band is kept, because a start depends on the letters read and not on the
    // outputs. Rules that differ only in their outputs then share their paths.
    const uint32_t band0[1] = {0};
    held_fso projected(proj_fso(automaton, 1, band0));
    if (projected.f == nullptr)
        return nullptr;
    // A projection without states skips the determinisation, and its ownership passes straight to
    // entries.
    held_fso entries(projected.f->nb_states == 0 ? projected.release() : qvltk_build::det_min_prune(projected.f));
    return entries.f != nullptr ? build_fpat(entries.f) : nullptr;
}

// The argument description of each output letter the transitions carry.
bool fill_outputs(lei_fst_rules *rules, fso *automaton, alph_o *alphabet, const ssem_db *db)
{
    held_string label, concept_name, predicate_text;
    if (label.s == nullptr || concept_name.s == nullptr || predicate_text.s == nullptr)
        return false;
    fso_trans_iterator t(automaton);
    if (!t.ok())
        return false;
    for (uint32_t s = 0; s < automaton->nb_states; s++)
        for (void *x = t.first(s); x != nullptr; x = t.next()) {
            const uint32_t output = automaton->slots.labelX(automaton, x, 1);
            // A transition with no output has nothing to describe.
            if (output == QV_NONE || output == QV_END_OF_LIST)
                continue;
            uint32_t position = 0;
            // A label not of the form concept|position|predicate is passed over and does not fail
            // the build.
            if (getDString_alph_o(alphabet, label.s, output) != 1 ||
                parse_lei_fs_label(concept_name.s, &position, predicate_text.s, get_buff_d_string(label.s)) == 0)
                continue;
            const char *predicate_name = get_buff_d_string(predicate_text.s);
            const uint32_t concept_letter = inAddString_alph_o(alphabet, get_buff_d_string(concept_name.s));
            const uint32_t predicate_letter = inAddString_alph_o(alphabet, predicate_name);
            if (concept_letter == QV_NONE || predicate_letter == QV_NONE)
                return false;   // the texts could not be added
            // Without a database the id stays QV_NONE, and flush_relations_tei later gives such
            // facts priority 0.
            const uint32_t id = db != nullptr ? get_predicate_id_ssem_db(predicate_name, db) : QV_NONE;
            // The tables are indexed by output letter, so transitions with the same output write
            // the same values again. A null return means that the value was not stored.
            if (set_at_dl_tab(rules->out_concepts, output, static_cast<int32_t>(concept_letter)) == nullptr ||
                set_at_dl_tab(rules->out_positions, output, static_cast<int32_t>(position)) == nullptr ||
                set_at_dl_tab(rules->out_predicate_letters, output, static_cast<int32_t>(predicate_letter)) ==
                    nullptr ||
                set_at_dl_tab(rules->out_predicates, output, static_cast<int32_t>(id)) == nullptr)
                return false;
            // One more than the highest letter described, not a count of descriptions: letters 4
            // and 9 give 10.
            if (output + 1 > rules->nb_outputs)
                rules->nb_outputs = output + 1;
        }
    return true;
}

}   // namespace

// Splits at the first bar and at the bar after the digits: "A|3|B" gives A, 3 and B. An empty
// number, as in "A||B", reads as 0, and further bars stay in the predicate. Null outputs are
// skipped. On failure position is untouched, but concept_name may already have been written.
int parse_lei_fs_label(d_string *concept_name, uint32_t *position, d_string *predicate_name, const char *label)
{
    if (label == nullptr)
        return 0;
    const char *bar = std::strchr(label, '|');
    if (bar == nullptr)
        return 0;
    const char *p = bar + 1;
    uint64_t value = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        // The value is at most UINT32_MAX before each digit, so this step cannot overflow 64 bits.
        // 4294967295 is accepted and 4294967296 refused.
        value = value * 10 + static_cast<uint64_t>(*p - '0');
        if (value > UINT32_MAX)   // a wrapped position would name another argument
            return 0;
    }
    if (*p != '|')
        return 0;
    if (concept_name != nullptr && ncpy_d_string(concept_name, label, static_cast<uint64_t>(bar - label)) == 0)
        return 0;
    if (predicate_name != nullptr && strcpy_d_string(predicate_name, p + 1) == 0)
        return 0;
    if (position != nullptr)
        *position = static_cast<uint32_t>(value);
    return 1;
}

lei_fst_rules *fso_to_lei_fst_rules(fso *automaton, const ssem_db *db, alph_o *alphabet)
{
    // Band 0 holds the letters read and band 1 the outputs, so fewer than two bands cannot
    // describe rules.
    if (automaton == nullptr || spaceDim_fsobject(automaton) < 2)
        return nullptr;
    alph_o *shared = alphabet;
    if (shared != nullptr) {
        // Letters are compared as numbers during the search, so the rules must number their input
        // by the alphabet that the lattice uses.
        if (unify_alph_o_for_fso(automaton, shared, 0) == 0)
            return nullptr;
    } else {
        // With no alphabet given, that of the input band serves both bands.
        shared = automaton->slots.getAlph(automaton, 0);
        if (shared == nullptr)
            return nullptr;
    }
    // Has to precede fill_outputs, which uses the band 1 letters as table indexes and looks up
    // their texts in the shared alphabet.
    if (unify_alph_o_for_fso(automaton, shared, 1) == 0)
        return nullptr;
    lei_fst_rules *rules = init_lei_fst_rules();
    if (rules == nullptr)
        return nullptr;
    for (dl_tab **table : {&rules->out_concepts, &rules->out_positions, &rules->out_predicate_letters,
                           &rules->out_predicates})
        if (*table == nullptr && (*table = init_dl_tab(16)) == nullptr) {
            rm_lei_fst_rules(rules, 0);
            return nullptr;
        }
    rules->matcher = start_matcher(automaton);
    if (rules->matcher == nullptr) {
        rm_lei_fst_rules(rules, 0);
        return nullptr;
    }
    // The rules count as a user of the matcher and, below, of the automaton; the caller keeps its
    // own use of the automaton.
    rules->matcher->top.count++;
    rules->automaton = automaton;
    automaton->count++;
    if (!fill_outputs(rules, automaton, shared, db)) {
        // The caller still owns the automaton on failure; give its use back first.
        rules->automaton = nullptr;
        automaton->count--;
        rm_lei_fst_rules(rules, 0);
        return nullptr;
    }
    return rules;
}
