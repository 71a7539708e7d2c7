// speller_user_dics: the speller-level operations on its user dictionaries and ignore
// list. Activating or deactivating a dictionary rebuilds the search automaton (the core's
// main automaton, or its union with the active dictionaries) so that suggestions come from
// the user's words too; the lazy union is for a speller one thread owns, the eager one for
// a speller that threads share, since a lazy union is written as it is walked.
#include "zedaziz/speller/speller_user_dics.h"

#include <cstring>

#include "qvfs/algo/fso_dyn_union.h"
#include "qvfs/algo/fso_epsilon.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/at_l13.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/shared_uses.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/keyed_heaps.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_check.h"
#include "zedaziz/speller/speller_context.h"
#include "zedaziz/speller/speller_core.h"
#include "zedaziz/speller/speller_walk.h"
#include "zedaziz/speller/speller_word_state.h"
#include "zedaziz/speller/user_dic.h"

#define SPELLER_USER_DICS_RAISE(...) \
    pup_throw_exception_format(QV_ERR_ERROR, "zedaziz/speller/speller_user_dics", __LINE__, __func__, __VA_ARGS__)

namespace {

// A speller rebuilt over an image keeps its dictionaries, ignore table and search automaton
// in a read-only mapping that other processes share: nothing may change them.
bool read_only_image(const speller *sp)
{
    if (sp->owner != -1)
        return false;
    SPELLER_USER_DICS_RAISE("%s", "The speller is a read-only image: its user dictionaries and ignore list cannot change.");
    return true;
}

constexpr uint32_t IGNORE_LIST_STATES = 100;

const char no_tokenizer[] = "The speller has no word tokenizer: the words of the file cannot be cut.";

enum class union_kind { lazy, eager };

user_dic *dic_of(const speller *sp, uint32_t index)
{
    const user_dic_set *set = sp->user_dics;
    return set != nullptr && index < set->nb_dics ? set->dics[index] : nullptr;
}

void release_search(speller *sp)
{
    rm_fsobject(sp->search_fso);
    sp->search_fso = nullptr;
}

void keep_search(speller *sp, fso *f)
{
    if (f != nullptr)
        take_shared_use(f->count);
    sp->search_fso = f;
}

uint32_t epsilon_of_band(fso *f, uint32_t band)
{
    props *p = f->slots.props != nullptr ? f->slots.props(f) : nullptr;
    return p != nullptr && band < p->dim && p->epsilon != nullptr ? p->epsilon[band] : QV_NONE;
}

// The search automaton over the active dictionaries: the union of the core's main
// automaton and the set's union, sharing the main automaton's phonetic empty letter; the
// main automaton alone when no dictionary is active or no union could be made.
void rebuild_search(speller *sp, union_kind kind)
{
    release_search(sp);
    if (sp->core == nullptr)
        return;
    fso *main = sp->core->main_fso;
    fso *users = sp->user_dics != nullptr ? sp->user_dics->union_fso : nullptr;
    fso *united = nullptr;
    if (users != nullptr) {
        // Eager: the user union is the operand relabelled, so the shared core is never written.
        united = kind == union_kind::lazy ? dyn_union_fso(main, users, 1) : union_fso(users, main);
    }
    if (united == nullptr) {
        keep_search(sp, main);
        return;
    }
    props *p = united->slots.props != nullptr ? united->slots.props(united) : nullptr;
    if (p != nullptr && p->dim > 1 && p->epsilon != nullptr)
        p->epsilon[1] = epsilon_of_band(main, 1);
    keep_search(sp, united);
}

int activate_with(speller *sp, uint32_t index, union_kind kind)
{
    if (QV_FAILED(sp != nullptr))
        return 0;
    if (read_only_image(sp))
        return 0;
    user_dic *dic = dic_of(sp, index);
    if (dic == nullptr)
        return 0;
    if (dic->active != 0)
        return 1;
    if (activate_udic_user_dic_set(sp->user_dics, index) == 0)
        return 0;
    rebuild_search(sp, kind);
    if (sp->context != nullptr)
        sp->context->uses_user_dic = 1;
    return 1;
}

// The search automaton is a union made eagerly (the speller is shared by threads).
bool eager_search(const speller *sp)
{
    const fso *f = sp->search_fso;
    return f != nullptr && f->type != FSO_DYN_UNION && (sp->core == nullptr || f != sp->core->main_fso);
}

// A lazy union caches what it expanded: a word added below it shows only after a reset. An
// eager one holds the words it was made from: it is made again to take the new ones.
void refresh_search(speller *sp)
{
    if (eager_search(sp)) {
        rebuild_search(sp, union_kind::eager);
        return;
    }
    fso *f = sp->search_fso;
    if (f != nullptr && f->slots.resetXFSO != nullptr)
        f->slots.resetXFSO(f);
}

// Every token of each non-empty line of file, given to add.
template <typename Add> int add_tokens_of_file(speller *sp, FILE *file, Add add)
{
    tokenizer_o *tk = sp->word_tokenizer;
    if (tk == nullptr) {
        SPELLER_USER_DICS_RAISE("%s", no_tokenizer);
        return 0;
    }
    token *t = getToken_tokenizer_o(tk);
    if (t == nullptr)
        return 0;
    line_reader lines(file);
    while (lines.next()) {
        if (lines.size() == 0)
            continue;
        for (token *w = first_token_tokenizer_o(tk, t, lines.text()); w != nullptr;
             w = next_token_tokenizer_o(tk, t, lines.text()))
            if (w->text != nullptr && last_c_d_string(w->text) != 0)
                add(get_buff_d_string(w->text));
    }
    rmToken_tokenizer_o(tk, t, t->owner);
    return 0;
}

}   // namespace

// ---------------------------------------------------------------- the set

uint32_t add_user_dic_speller(speller *sp, user_dic *dic)
{
    if (QV_FAILED(sp != nullptr && sp->user_dics != nullptr && dic != nullptr))
        return QV_NONE;
    if (read_only_image(sp))
        return QV_NONE;
    return add_dic_user_dic_set(sp->user_dics, dic);
}

// A dictionary made for the speller's set joins it, or goes again when it cannot.
static uint32_t add_new_user_dic_speller(speller *sp, user_dic *dic)
{
    if (dic == nullptr)
        return QV_NONE;
    if (read_only_image(sp)) {
        free_user_dic(dic);
        return QV_NONE;
    }
    const uint32_t index = add_dic_user_dic_set(sp->user_dics, dic);
    if (index == QV_NONE)
        free_user_dic(dic);
    return index;
}

uint32_t new_user_dic_speller(speller *sp)
{
    if (QV_FAILED(sp != nullptr && sp->user_dics != nullptr))
        return QV_NONE;
    return add_new_user_dic_speller(sp, init_user_dic());
}

uint32_t load_user_dic_speller(speller *sp, FILE *file)
{
    if (QV_FAILED(sp != nullptr && sp->user_dics != nullptr && file != nullptr))
        return QV_NONE;
    return add_new_user_dic_speller(sp, load_user_dic(file, sp));
}

int activate_user_dic_speller(speller *sp, uint32_t index) { return activate_with(sp, index, union_kind::lazy); }

int hardwire_activate_user_dic_speller(speller *sp, uint32_t index)
{
    return activate_with(sp, index, union_kind::eager);
}

uint32_t hardwire_activate_user_dics_speller(speller *sp, uint32_t first, uint32_t end)
{
    if (QV_FAILED(sp != nullptr && sp->user_dics != nullptr))
        return 0;
    if (read_only_image(sp))
        return 0;
    uint32_t activated = 0;
    for (uint32_t index = first; index < end; index++) {
        const user_dic *dic = dic_of(sp, index);
        if (dic != nullptr && dic->active == 0 && activate_udic_user_dic_set(sp->user_dics, index) != 0)
            activated++;
    }
    if (activated == 0)
        return 0;
    rebuild_search(sp, union_kind::eager);
    if (sp->context != nullptr)
        sp->context->uses_user_dic = 1;
    return activated;
}

int deactivate_user_dic_speller(speller *sp, uint32_t index)
{
    if (QV_FAILED(sp != nullptr))
        return 0;
    if (read_only_image(sp))
        return 0;
    user_dic *dic = dic_of(sp, index);
    if (dic == nullptr)
        return 0;
    if (dic->active == 0)
        return 1;
    // A speller whose union was made eagerly (shared by threads) keeps an eager one.
    const bool eager = eager_search(sp);
    deactivate_user_dic_user_dic_set(sp->user_dics, index);
    rebuild_search(sp, eager ? union_kind::eager : union_kind::lazy);
    return 1;
}

int rm_user_dic_speller(speller *sp, uint32_t index)
{
    const int result = deactivate_user_dic_speller(sp, index);
    if (result != 0)
        rm_user_dic_user_dic_set(sp->user_dics, index);
    return result;
}

int set_current_user_dic_speller(speller *sp, uint32_t index)
{
    const int result = activate_user_dic_speller(sp, index);
    if (result != 0)
        sp->user_dics->current = index;
    return result;
}

uint32_t current_user_dic_speller(const speller *sp)
{
    if (QV_FAILED(sp != nullptr))
        return QV_NONE;
    return sp->user_dics != nullptr ? sp->user_dics->current : QV_NONE;
}

void activate_current_user_dic_speller(speller *sp)
{
    if (QV_FAILED(sp != nullptr) || sp->user_dics == nullptr || sp->user_dics->current == QV_NONE)
        return;
    activate_udic_user_dic_set(sp->user_dics, sp->user_dics->current);
}

uint32_t nb_user_dic_speller(const speller *sp)
{
    if (QV_FAILED(sp != nullptr))
        return 0;
    return sp->user_dics != nullptr ? sp->user_dics->nb_dics : 0;
}

int is_user_dic_active_speller(uint32_t index, const speller *sp)
{
    if (QV_FAILED(sp != nullptr))
        return -1;
    const user_dic *dic = dic_of(sp, index);
    if (dic == nullptr)
        return -1;
    return dic->active != 0 ? 1 : 0;
}

// ---------------------------------------------------------------- words

// The word into dictionary index; the search automaton is refreshed by the caller (once for
// a whole file: an eager union is made again each time). 1 added and active, 2 added to an
// inactive dictionary, 0 refused.
static int add_word_at(uint32_t index, speller *sp, char *word)
{
    if (read_only_image(sp))
        return 0;
    user_dic *dic = dic_of(sp, index);
    if (dic == nullptr || add_word_user_dic(dic, word, sp) == 0)
        return 0;
    return dic->active != 0 ? 1 : 2;
}

int add_word_user_dic_speller(uint32_t index, speller *sp, char *word)
{
    if (QV_FAILED(sp != nullptr && word != nullptr))
        return 0;
    const int added = add_word_at(index, sp, word);
    if (added == 1)
        refresh_search(sp);
    return added != 0 ? 1 : 0;
}

// The current dictionary, else the first there is (made, activated and current when there
// is none); QV_NONE when none could be made.
static uint32_t dic_for_new_word(speller *sp, union_kind kind)
{
    user_dic_set *set = sp->user_dics;
    uint32_t index = set->current;
    if (index != QV_NONE && dic_of(sp, index) != nullptr)
        return index;
    // No current one: the first dictionary there is (dictionary 0 unless it was removed).
    index = 0;
    while (index < set->nb_dics && set->dics[index] == nullptr)
        index++;
    if (index == set->nb_dics) {
        index = new_user_dic_speller(sp);
        if (index == QV_NONE)
            return QV_NONE;
        activate_with(sp, index, kind);
        set->current = index;
    } else {
        activate_with(sp, index, kind);
    }
    return index;
}

// The same for the current dictionary; the dictionary's new count, or 0 when refused.
// active tells whether the dictionary takes part in the search.
static uint32_t add_word_current(speller *sp, char *word, bool *active)
{
    *active = false;
    if (read_only_image(sp))
        return 0;
    if (sp->word_engine == nullptr) {
        SPELLER_USER_DICS_RAISE("%s", USER_DIC_NO_WORD_ENGINE);   // refused before a dictionary is made
        return 0;
    }
    const uint32_t index = dic_for_new_word(sp, union_kind::lazy);
    if (index == QV_NONE)
        return 0;
    user_dic *dic = sp->user_dics->dics[index];
    *active = dic->active != 0;
    return add_word_user_dic(dic, word, sp);
}

uint32_t add_word_current_user_dic_speller(speller *sp, char *word)
{
    if (QV_FAILED(sp != nullptr && sp->user_dics != nullptr && word != nullptr))
        return 0;
    bool active = false;
    const uint32_t count = add_word_current(sp, word, &active);
    if (count != 0 && active)
        refresh_search(sp);
    return count;
}

uint32_t add_word_current_user_dic_speller_with_engine(speller *sp, char *word, speller_word_engine *engine)
{
    if (QV_FAILED(sp != nullptr && sp->user_dics != nullptr && word != nullptr && engine != nullptr))
        return 0;
    if (read_only_image(sp))
        return 0;
    const uint32_t index = dic_for_new_word(sp, union_kind::eager);
    if (index == QV_NONE)
        return 0;
    const uint32_t count = add_word_user_dic_with_engine(sp->user_dics->dics[index], word, sp, engine);
    // An eager union holds the words it was made from: make it again to take the new one.
    if (count != 0 && sp->user_dics->dics[index]->active != 0)
        rebuild_search(sp, union_kind::eager);
    return count;
}

int add_words_in_file_to_current_user_dic(speller *sp, FILE *file)
{
    if (QV_FAILED(sp != nullptr && file != nullptr))
        return 0;
    if (sp->user_dics == nullptr)
        return 0;
    bool added = false;
    const int result = add_tokens_of_file(sp, file, [sp, &added](char *word) {
        bool active = false;
        if (add_word_current(sp, word, &active) != 0 && active)
            added = true;
    });
    if (added)
        refresh_search(sp);
    return result;
}

int add_words_in_file_to_user_dic(uint32_t index, speller *sp, FILE *file)
{
    if (QV_FAILED(sp != nullptr && file != nullptr) || dic_of(sp, index) == nullptr)
        return 0;
    bool added = false;
    const int result = add_tokens_of_file(sp, file, [sp, index, &added](char *word) {
        if (add_word_at(index, sp, word) == 1)
            added = true;
    });
    if (added)
        refresh_search(sp);
    return result;
}

void save_user_dic_words_in_file(FILE *file, speller *sp)
{
    if (QV_FAILED(sp != nullptr && file != nullptr) || sp->user_dics == nullptr)
        return;
    if (const user_dic *dic = dic_of(sp, sp->user_dics->current))
        save_word_list_user_dic(file, dic);
}

int save_user_dic_in_file(FILE *file, uint32_t index, speller *sp)
{
    if (QV_FAILED(sp != nullptr && file != nullptr))
        return 0;
    const user_dic *dic = dic_of(sp, index);
    if (dic == nullptr)
        return 0;
    return save_word_list_user_dic(file, dic);
}

// ---------------------------------------------------------------- checks

int walk_word_nondet_from_speller(const char *word, fso *automaton, const int32_t *starts, uint32_t position,
                                  speller_word_engine *engine, uint32_t cap)
{
    if (QV_FAILED(word != nullptr && automaton != nullptr && starts != nullptr && engine != nullptr))
        return 0;
    const size_t length = strlen(word);
    if (length > SPELLER_WALK_MAX_POSITION || position > length)
        return 0;
    const uint32_t empty = get_epsilon_fso(automaton, 0);
    const uint32_t epsilon = empty == QV_NONE ? 0 : empty;
    reset_heap(&engine->queue);
    uint32_t pushed = 0;
    int32_t sequence = 0;
    for (const int32_t *s = starts; *s != static_cast<int32_t>(QV_NONE) && pushed < cap; s++, pushed++)
        if (!push_pair_speller_word_engine(engine, sequence++, position, *s, cap))
            return 0;
    const speller_written_word written{reinterpret_cast<const unsigned char *>(word), static_cast<uint32_t>(length)};
    return walk_pairs_speller(written, automaton, epsilon, engine, pushed, sequence, cap);
}

int walk_word_nondet_speller(const char *word, fso *automaton, uint32_t start, speller_word_engine *engine,
                             uint32_t cap)
{
    const int32_t starts[2] = {static_cast<int32_t>(start), static_cast<int32_t>(QV_NONE)};
    return walk_word_nondet_from_speller(word, automaton, starts, 0, engine, cap);
}

int isin_global_user_dic_speller_with_engine(const char *word, const speller *sp, speller_word_engine *engine)
{
    if (QV_FAILED(word != nullptr && sp != nullptr && engine != nullptr))
        return 0;
    const user_dic_set *set = sp->user_dics;
    if (set == nullptr || set->nb_active == 0 || set->union_fso == nullptr)
        return 0;
    return walk_word_nondet_speller(word, set->union_fso, 0, engine, walk_cap_speller_context(sp->context));
}

int isin_global_user_dic_speller(const char *word, speller *sp)
{
    if (QV_FAILED(word != nullptr && sp != nullptr))
        return 0;
    if (sp->user_dics == nullptr || sp->user_dics->nb_active == 0)
        return 0;
    if (sp->word_state != nullptr && sp->word_state->engine != nullptr)
        return isin_global_user_dic_speller_with_engine(word, sp, sp->word_state->engine);
    return with_word_engine_speller(
        sp, [&](speller_word_engine *engine) { return isin_global_user_dic_speller_with_engine(word, sp, engine); });
}

// ---------------------------------------------------------------- ignore list

void ignore_word_speller(speller *sp, char *word)
{
    if (QV_FAILED(sp != nullptr && word != nullptr))
        return;
    if (read_only_image(sp))
        return;
    map_word_speller(word, sp->input_map);
    if (sp->ignore == nullptr) {
        at_l13 *list = init_at_l13(IGNORE_LIST_STATES);
        if (list != nullptr && add_state_atl13(list) == 0) {
            free_at_l13(list);
            list = nullptr;
        }
        sp->ignore = list;
    }
    if (sp->ignore != nullptr) {
        add_path_tree_atl13(sp->ignore, 0, word, AT_L13_TERMINAL);
        if (sp->context != nullptr)
            sp->context->uses_ignore = 1;
    }
    map_word_speller(word, sp->output_map);
}
