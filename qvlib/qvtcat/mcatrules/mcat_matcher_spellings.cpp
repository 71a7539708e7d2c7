// Matching a text that carries alternate spellings of its words: the tokens become a
// lattice in which a group of alternates is a set of parallel paths, and the wildcard
// phrase matcher walks every path at once.
#include "qvtcat/mcatrules/mcat_matcher.h"

#include <cstring>

#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_words.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvtcat/mcatrules/mcat_engine.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

constexpr uint32_t kLatticeRoom = 1000;

struct lattice_builder {
    at_l13 *a;
    dl_tab *token_of_state;
    bool ok = true;

    uint32_t add_state()
    {
        const uint32_t n = add_state_atl13(a);
        ok = ok && n != 0;
        return n != 0 ? n - 1 : 0;
    }
    void add(uint32_t from, unsigned char label, uint32_t to)
    {
        ok = ok && add_tr_atl13_ordered(a, from, label, to) != nullptr;
    }
    // The "/" that opens token number from state s; the state after it.
    uint32_t open_token(uint32_t s, uint32_t number)
    {
        const uint32_t next = add_state();
        add(s, '/', next);
        ok = ok && set_at_dl_tab(token_of_state, s, static_cast<int32_t>(number)) != nullptr;
        return next;
    }
    // The bytes of text from s; to is the last state, or a new one when to is 0.
    uint32_t spell(uint32_t s, const char *text, size_t n, uint32_t to)
    {
        for (size_t i = 0; i < n; i++) {
            const uint32_t next = i + 1 == n && to != 0 ? to : add_state();
            add(s, static_cast<unsigned char>(text[i]), next);
            s = next;
        }
        return s;
    }
};

}  // namespace

uint32_t match_fso_mcat_matcher(const char *text, const mcat_matcher *m, mcat_engine *engine, dl_tab *occ)
{
    if (QV_FAILED(text != nullptr && m != nullptr && engine != nullptr && occ != nullptr))
        return 0;
    if (m->term_clmatcher != nullptr || m->case_term_clmatcher != nullptr) {
        QV_RAISE(QV_ERR_ERROR, "MCO file was compiled without the option for alternate spellings\n");
        return 0;
    }
    if (m->tokenizer == nullptr || engine->token_of_state == nullptr)
        return 0;
    clear_dl_tab(engine->token_of_state);
    at_l13 *a = init_at_l13(kLatticeRoom);
    if (a == nullptr)
        return 0;
    lattice_builder b{a, engine->token_of_state};
    uint32_t current = b.add_state();
    // Inside a group: the state after its "/" (0 until its first spelling) and the state
    // where its alternates meet.
    bool in_group = false;
    uint32_t group_from = 0, group_to = 0;
    uint32_t number = 0;
    {
        held_token held(m->tokenizer);
        token *t = held.get();
        b.ok = t != nullptr;
        for (token *cur = t != nullptr ? first_token_tokenizer_o(m->tokenizer, t, text) : nullptr;
             cur != nullptr && b.ok; cur = next_token_tokenizer_o(m->tokenizer, t, text)) {
            const char *word = get_buff_d_string(cur->text);
            const size_t n = last_c_d_string(cur->text);
            number++;
            if (strcmp(word, "[A]") == 0) {
                if (in_group && group_from != 0)
                    current = group_to;
                in_group = true;
                group_from = 0;
            } else if (strcmp(word, "[\\A]") == 0) {
                if (in_group && group_from != 0)
                    current = group_to;
                in_group = false;
            } else if (n == 0) {
                continue;
            } else if (in_group) {
                if (group_from == 0) {
                    group_from = b.open_token(current, number);
                    group_to = b.add_state();
                }
                b.spell(group_from, word, n, group_to);
            } else {
                current = b.spell(b.open_token(current, number), word, n, 0);
            }
        }
    }
    // A group left open ends with the text.
    if (in_group && group_from != 0)
        current = group_to;
    const uint32_t last = b.open_token(current, number + 1);
    set_type_at_l13(a, last, AT_L13_TERMINAL);
    uint32_t found = 0;
    fso *lattice = b.ok ? at_l13_to_fsobject(a) : nullptr;
    if (lattice == nullptr) {
        free_at_l13(a);
        return 0;
    }
    if (fpat *fp = m->term_fpat; fp != nullptr)
        found = fp->case_insensitive ? match_fso_fpat_insensitive(occ, nullptr, lattice, fp, 0)
                                     : match_fso_fpat(occ, nullptr, lattice, fp, 0);
    rm_fsobject(lattice);
    if (m->concept_matcher != nullptr)
        QV_RAISE(QV_ERR_ERROR, "Unable to apply concept matching with alternate spellings\n");
    return found;
}
