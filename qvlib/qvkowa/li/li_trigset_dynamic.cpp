// li_trigset_dynamic: triggers added to the list form while matching, and the trace printer.
#include <initializer_list>

#include "qvfs/repr/at_l44.h"
#include "qvkowa/li/li_trigset.h"
#include "qvkowa/li_build/li_rule.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

// The path's letters, ended by the end mark, in the caller's scratch or a table of our own.
class path_buffer {
  public:
    // With a null scratch the buffer allocates a table of its own, and owned_ records that the
    // destructor must free it. A failed allocation leaves table_ null, which push tests.
    explicit path_buffer(dl_tab *scratch) : table_(scratch != nullptr ? scratch : init_dl_tab(64)),
                                            owned_(scratch == nullptr) {}
    ~path_buffer()
    {
        if (owned_)
            free_dl_tab(table_);
    }
    // A copy would share table_ and owned_, so both destructors would free the same table.
    path_buffer(const path_buffer &) = delete;
    path_buffer &operator=(const path_buffer &) = delete;

    // Once a push fails, ok_ stays false and later pushes write nothing, so a caller can push a
    // whole path and test only the last result. size_ starts at 0, so letters left in the scratch
    // by an earlier path are overwritten.
    bool push(uint32_t letter)
    {
        ok_ = ok_ && table_ != nullptr && set_at_dl_tab(table_, size_++, static_cast<int32_t>(letter)) != nullptr;
        return ok_;
    }
    void push(const uint32_t *letters, uint32_t count)
    {
        for (uint32_t i = 0; i < count; i++)
            push(letters[i]);
    }
    bool ok() const { return ok_; }
    const uint32_t *letters() const { return reinterpret_cast<const uint32_t *>(get_pointer_dl_tab(table_)); }

  private:
    dl_tab *table_;
    bool owned_;
    bool ok_ = true;
    uint32_t size_ = 0;
};

// Adds the path from state 0 and tells whether its end now has the final type: the list
// automaton refuses (with its own error) a path that ends in a state of another type.
int add_tree_path(li_trigset *t, const path_buffer &path)
{
    at_l44 *a = t->list;
    if (a->nb_states == 0 && add_state_at_l44(a) == 0)
        return 0;
    add_path_tree_at_l44(a, 0, path.letters(), LI_TRIGSET_FINAL);
    // n is refreshed before the outcome is known, because a path refused below may still have
    // added states to the list automaton.
    t->n = a->nb_states;
    uint32_t s = 0;
    // Follows the path again from state 0: for 2 4 50 it looks for letter 2 among the transitions
    // of state 0, then for 4 from its target, and so on. A letter without a transition means the
    // path was not stored.
    for (const uint32_t *l = path.letters(); *l != QV_END_OF_LIST; l++) {
        const at_l44_trans *tr = first_trans_at_l44(a, s);
        while (tr != nullptr && tr->label != *l)
            tr = tr->next;
        if (tr == nullptr)
            return 0;
        s = tr->target;
    }
    return get_type_at_l44(a, s) == LI_TRIGSET_FINAL ? 1 : 0;
}

bool dynamic(const li_trigset *t) { return !QV_FAILED(t != nullptr && t->list != nullptr); }

}  // namespace

// With words 50 51, label 60, argument 3 and nothing trailing, the path is 2 4 50 51 5 60 3 7 29 3
// 100000001.
int add_match_to_dynamic_li_trigset(li_trigset *trigset, const uint32_t *words, uint32_t nb_words,
                                    const uint32_t *trailing, uint32_t nb_trailing, uint32_t argument,
                                    uint32_t label, dl_tab *scratch)
{
    if (!dynamic(trigset) || QV_FAILED((words != nullptr || nb_words == 0) && (trailing != nullptr || nb_trailing == 0)))
        return 0;
    path_buffer path(scratch);
    path.push(LI_TOP_START_MATCH);
    path.push(LI_TOP_START_PUSH);
    path.push(words, nb_words);
    path.push(LI_TOP_END_PUSH);
    path.push(label);
    path.push(LI_TOP_END_MATCH);
    path.push(LI_TOP_SET_PROG_POINTER);
    path.push(LIT_PROGT_CONCEPT_SEQUENCE);
    path.push(argument);
    path.push(trailing, nb_trailing);
    if (!path.push(QV_END_OF_LIST))
        return 0;
    return add_tree_path(trigset, path);
}

int add_remove_item_to_dynamic_li_trigset(li_trigset *trigset, const uint32_t *words, uint32_t nb_words,
                                          uint32_t type, dl_tab *scratch)
{
    if (!dynamic(trigset) || QV_FAILED(words != nullptr || nb_words == 0))
        return 0;
    path_buffer path(scratch);
    // With type 12 and words 50 51 the path becomes 27 12 21 2 4 12 5 12 3 2 50 51 3 22 7 30 10
    // 100000001.
    for (uint32_t l : std::initializer_list<uint32_t>{LI_TOP_REMOVE_ITEM, type, LI_TOP_START_ALIGNED, LI_TOP_START_MATCH, LI_TOP_START_PUSH, type,
                       LI_TOP_END_PUSH, type, LI_TOP_END_MATCH, LI_TOP_START_MATCH})
        path.push(l);
    path.push(words, nb_words);
    for (uint32_t l : std::initializer_list<uint32_t>{LI_TOP_END_MATCH, LI_TOP_END_ALIGNED, LI_TOP_SET_PROG_POINTER, LIT_PROGT_REMOVE_ITEM, 10u})
        path.push(l);
    if (!path.push(QV_END_OF_LIST))
        return 0;
    return add_tree_path(trigset, path);
}

int add_partial_match_to_dynamic_li_trigset(li_trigset *trigset, uint32_t from, uint32_t to, const uint32_t *letters,
                                            uint32_t nb_letters, uint32_t last)
{
    if (!dynamic(trigset) || QV_FAILED(letters != nullptr || nb_letters == 0))
        return 0;
    at_l44 *a = trigset->list;
    // Both ends must exist before the chain is added, so neither can name one of the new states.
    if (QV_FAILED(from < a->nb_states && to < a->nb_states))
        return 0;
    // Every state first, so that a table that cannot grow leaves no half chain behind.
    const uint32_t first = a->nb_states;
    adjust_to_size_at_l44(a, first + nb_letters + 1);
    for (uint32_t i = 0; i <= nb_letters; i++)
        if (add_state_at_l44(a) == 0)
            return 0;
    uint32_t s = from;
    // With first 10 and letters a b, three states are added and linked as from -a-> 10 -b-> 11
    // -LI_TOP_END_PUSH-> 12, and the call after the loop closes the chain with 12 -last-> to.
    // Without letters, state 10 alone stands between from and to.
    for (uint32_t i = 0; i <= nb_letters; i++) {
        const uint32_t letter = i < nb_letters ? letters[i] : static_cast<uint32_t>(LI_TOP_END_PUSH);
        if (add_tr_at_l44_ordered(a, s, letter, first + i) == nullptr)
            return 0;
        s = first + i;
    }
    if (add_tr_at_l44_ordered(a, s, last, to) == nullptr)
        return 0;
    trigset->n = a->nb_states;
    return 1;
}

int display_li_trigset_std(FILE *out, const li_trigset *trigset, alph_o *alphabet)
{
    if (QV_FAILED(out != nullptr && trigset != nullptr))
        return 0;
    // The list automaton's own count is used where there is one, since it is the list that grows
    // and n merely follows it.
    const uint32_t n = trigset->list != nullptr ? trigset->list->nb_states : trigset->n;
    bool ok = fprintf(out, "TRIGSET %u states\n", n) >= 0;
    if (trigset->state_types == nullptr)
        return ok ? 1 : 0;
    d_string *name = init_d_string(64);
    if (name == nullptr)
        return 0;
    for (uint32_t s = 0; s < n && ok; s++) {
        ok = fprintf(out, "[%u,%d(out=%d)]:", s, trigset->state_types[s], out_degree_li_trigset(trigset, s)) >= 0;
        li_trigset_cursor c{};
        for (int more = first_trans_li_trigset(trigset, &c, s); more == 1 && ok;
             more = next_trans_li_trigset(trigset, &c)) {
            const char *text = "";
            // A letter the alphabet cannot name is printed with an empty text, its number still
            // identifying it.
            if (alphabet != nullptr && getDString_alph_o(alphabet, name, c.letter) == 1)
                text = get_buff_d_string(name);
            ok = fprintf(out, "-  %s(%u) -> %u,", text, c.letter, c.target) >= 0;
        }
        ok = ok && fputc('\n', out) != EOF;
    }
    free_d_string(name);
    return ok ? 1 : 0;
}
