// Word numbering by a transducer, and the list reader of the dictionary builder.
#include "qvfs/algo/tr_l143_dict.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qvfs/repr/at_l13.h"
#include "qvfs/algo/at_l13_paths.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/tr_l143.h"
#include "qvstd/d_string.h"
#include "qvstd/line_reader.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

// Numbers the words of an acyclic automaton, turns numbers back into words, and reads list files
// into transducer trees. order_atl13_trl143 puts on each transition the count of its state's words
// that come before those through it; apply_trans_nadd adds these outputs along a word, and
// nb_to_dstring_tr_l143 subtracts them to find the word again. The two list readers turn each good
// line into input and output sequences of equal length and hand them to add_path_tree_tr_l143,
// which shares common prefixes from state 0. That state must exist before the first line, and the
// tree's properties are set once reading stops.
constexpr uint32_t WORD_GROWTH = 100;

constexpr uint32_t LIST_TR_ROOM = 10000;
constexpr uint32_t LIST_POOL_BLOCK = 10000;

// What a tree read from a list is known to be.
void mark_list_tree(tr_l143 *tr)
{
    // These marks are set without a check, so they hold only for a tree grown by
    // add_path_tree_tr_l143. Deterministic is meant for pairs: a state may have two cells with the
    // same input byte and different outputs, but not two with the same pair.
    props *p = tr->props;
    p->deterministic = PROP_YES;
    p->tree = PROP_YES;
    p->pruned = PROP_YES;
    p->accessible = PROP_YES;
    p->acyclic = PROP_YES;
    p->trans_ordered = PROP_YES;
    p->minimal = PROP_NO;
    p->global_p = 0;
    for (uint32_t b = 0; b < TR_L143_BANDS; b++) {
        p->subsequential[b] = 0;
        p->p_subsequentiality[b] = 0;
    }
}

bool final_tr(const tr_l143 *tr, uint32_t s) { return get_type_tr_l143(tr, s) != 0; }

// Appends one byte to ds, growing it by 100 when fewer than 2 bytes are free.
bool append_byte(d_string *ds, uint64_t &at, uint32_t byte)
{
    // Room is kept for this byte and a closing NUL: with capacity 100, a byte at 98 is written in
    // place and one at 99 grows the buffer first.
    if (at + 2 > ds->capacity && d_string_inc_size(ds, WORD_GROWTH) == 0)
        return false;
    ds->buff[at++] = static_cast<char>(byte);
    return true;
}

}  // namespace

// For the words a, ab and b, state 0 is not final, so its cell a gets output 0; two words pass
// through a, so cell b gets 2. The state after a is final and its cell b gets 1. The sums are a =
// 0, ab = 0 + 1 = 1 and b = 2.
int order_atl13_trl143(tr_l143 *tr, at_l13 *aut)
{
    if (aut->props->acyclic != PROP_YES) {
        QV_RAISE(QV_ERR_WARNING, "The input automaton should be acyclic.\n");
        return 0;
    }
    // card[q] is the number of words readable from state q. It is computed before tr is emptied,
    // so a wrong acyclic mark also leaves tr as it was.
    std::vector<uint32_t> card(aut->nb_states + 1, 0);
    if (aut->nb_states > 0 && state_card_atl13(card.data(), aut) == 0)
        return 0;   // marked acyclic but is not: the cycle error is raised
    clear_tr_l143(tr);
    props *p = tr->props;
    cp_props_graph(p, aut->props);
    p->output_space = 1;
    p->functional = PROP_YES;
    p->ambiguous_transducer = PROP_NO;
    p->subsequential[0] = PROP_YES;
    // Cells may name targets that are only added in a later turn of the loop, so the room for all
    // the states is made first. State numbers carry over unchanged.
    adjust_to_size_trl143(tr, aut->nb_states + 1);
    for (uint32_t i = 0; i < aut->nb_states; i++) {
        if (add_state_tr_l143(tr) == 0)
            return 0;
        set_type_tr_l143(tr, i, get_type_at_l13(aut, i));
        // A final state accepts the word that stops there, and that word precedes its extensions,
        // so the first cell starts at 1 instead of 0.
        uint32_t before = get_type_at_l13(aut, i) != 0 ? 1 : 0;
        for (const at_l13_cell *c = first_cell_at_l13(aut, i); c != nullptr; c = c->next) {
            if (add_tr_trl143_ordered(tr, i, cel_g_13(c), before, cel_d_13(c)) == nullptr)
                return 0;
            before += card[cel_d_13(c)];
        }
    }
    tr->output_kind = TR_L143_OUT_INTEGERS;
    return 1;
}

// Greedy walk: each step takes the largest output that still fits in n and subtracts it. In the
// automaton of a, ab and b, number 1 takes a (0 fits, 2 does not), then b with output 1, which
// leaves 0 on a final state: ab.
char *nb_to_dstring_tr_l143(d_string *ds, uint32_t n, const tr_l143 *tr)
{
    uint64_t at = 0;
    uint32_t state = 0;
    // An acyclic transducer's paths are shorter than its number of states; a longer walk
    // means a cycle of zero outputs and would not end.
    uint32_t steps = 0;
    if (tr->nb_states == 0)
        return nullptr;
    while (n != 0) {
        const tr_l143_cell *take = nullptr;
        // Ties go to the later cell. A target with no words adds nothing to the running count, so
        // the next cell has the same output and is the one that can lead to a word.
        for (const tr_l143_cell *c = first_cell_tr_l143(tr, state); c != nullptr; c = c->next)
            if (c->output <= n && (take == nullptr || c->output >= take->output))
                take = c;
        if (take == nullptr || ++steps > tr->nb_states) {
            QV_RAISE(QV_ERR_ERROR, "The remain (%d) is inconsistent with the state %d", static_cast<int>(n),
                     static_cast<int>(state));
            return nullptr;
        }
        if (!append_byte(ds, at, cel_g1_l143(take)))
            return nullptr;
        n -= take->output;
        state = cel_d_l143(take);
        if (state >= tr->nb_states)
            return nullptr;
    }
    // With nothing left to subtract, the word is the first one below this state. In a numbering
    // transducer the first cell of a non-final state has output 0, so following it keeps the
    // number. The step count goes on from the loop above.
    while (!final_tr(tr, state)) {
        const tr_l143_cell *c = first_cell_tr_l143(tr, state);
        if (c == nullptr || ++steps > tr->nb_states || cel_d_l143(c) >= tr->nb_states)
            return nullptr;
        if (!append_byte(ds, at, cel_g1_l143(c)))
            return nullptr;
        state = cel_d_l143(c);
    }
    if (at + 1 > ds->capacity && d_string_inc_size(ds, WORD_GROWTH) == 0)
        return nullptr;
    ds->buff[at] = '\0';
    ds->length = at;
    return ds->buff;
}

// Follows the first cell whose input letter matches and never backtracks, so a state needs at most
// one cell per letter. The empty word gives 0 if state 0 is final.
uint32_t apply_trans_nadd(const char *word, const tr_l143 *tr)
{
    if (tr->nb_states == 0)
        return QV_NONE;
    uint32_t state = 0, sum = 0;
    for (const unsigned char *b = reinterpret_cast<const unsigned char *>(word); *b != '\0' && *b != '\r' && *b != '\n';
         b++) {
        const tr_l143_cell *c = first_cell_tr_l143(tr, state);
        while (c != nullptr && cel_g1_l143(c) != *b)
            c = c->next;
        if (c == nullptr || cel_d_l143(c) >= tr->nb_states)
            return QV_NONE;
        sum += c->output;
        state = cel_d_l143(c);
    }
    return final_tr(tr, state) ? sum : QV_NONE;
}

// Works in two phases: follow the cells that exist, then grow a fresh branch from the first
// mismatch. After a:x b:y, adding a:x c:z reuses the cell a:x and creates one state.
int add_path_tree_tr_l143(tr_l143 *tr, uint32_t q, const unsigned char *input, size_t n, const uint32_t *outputs,
                          uint32_t type)
{
    // Returning before the type is set keeps an empty path from making q final.
    if (n == 0)
        return 1;
    size_t i = 0;
    for (; i < n; i++) {
        const tr_l143_cell *c = first_cell_tr_l143(tr, q);
        while (c != nullptr && !(cel_g1_l143(c) == input[i] && c->output == outputs[i]))
            c = c->next;
        if (c == nullptr)
            break;
        q = cel_d_l143(c);
    }
    for (; i < n; i++) {
        // The cell is added before its target exists; next is the number the new state will take,
        // so no other state may be added in between.
        const uint32_t next = tr->nb_states;
        if (!target_fits_tr_l143(next) || add_tr_trl143_ordered(tr, q, input[i], outputs[i], next) == nullptr ||
            add_state_tr_l143(tr) == 0)
            return 0;
        q = next;
    }
    // A repeated path creates nothing and only writes its type again.
    set_type_tr_l143(tr, q, type);
    return 1;
}

// The first separator splits the line, so later ones belong to the output. With separator : and
// pad #, the line ab:xyz gives n = 3, input ab# and output xyz.
uint32_t lst_tr_l143_buff(tr_l143 *tr, FILE *in, int sep, int pad, plmr *pool, uint32_t count)
{
    if (pool != nullptr)
        clear_plmr(pool);
    clear_tr_l143(tr);
    if (add_state_tr_l143(tr) == 0)
        return 0;
    std::vector<unsigned char> input;
    std::vector<uint32_t> output;
    line_reader reader(in);
    uint32_t lines = 0;
    while (lines < count && reader.next()) {
        const char *line = reader.text();
        const size_t len = reader.size();
        if (len == 0)
            continue;
        // Counted before the separator check, so rejected lines use up the block's quota too.
        lines++;
        const void *found = std::memchr(line, sep, len);
        if (found == nullptr) {
            QV_RAISE(QV_ERR_ERROR, "[%s,%d] error %s 0.\nthe input line %s has no seperator %c", __FILE__, __LINE__,
                     "lst_tr_l143_buff", line, sep);
            continue;
        }
        const size_t left = static_cast<size_t>(static_cast<const char *>(found) - line);
        const size_t right = len - left - 1;
        const size_t n = left > right ? left : right;
        input.assign(n, static_cast<unsigned char>(pad));
        output.assign(n, static_cast<unsigned char>(pad));
        for (size_t i = 0; i < left; i++)
            input[i] = static_cast<unsigned char>(line[i]);
        for (size_t i = 0; i < right; i++)
            output[i] = static_cast<unsigned char>(line[left + 1 + i]);
        if (add_path_tree_tr_l143(tr, 0, input.data(), n, output.data(), TR_L143_TERMINAL) == 0)
            break;
    }
    mark_list_tree(tr);
    return lines;
}

// With kind TR_L143_OUT_INTEGERS, separator : and a space as terminator, the line a:12 b:3 gives
// the inputs a, b and the outputs 12, 3.
uint32_t lst_aligned_tr_l143_buff(tr_l143 *tr, FILE *in, int sep, int term, uint32_t kind, plmr *pool,
                                  uint32_t count)
{
    if (pool != nullptr)
        clear_plmr(pool);
    clear_tr_l143(tr);
    if (add_state_tr_l143(tr) == 0)
        return 0;
    std::vector<unsigned char> input;
    std::vector<uint32_t> output;
    std::string text;
    line_reader reader(in);
    uint32_t lines = 0;
    while (lines < count && reader.next()) {
        const char *line = reader.text();
        const size_t len = reader.size();
        if (len == 0)
            continue;
        lines++;
        input.clear();
        output.clear();
        bool good = true;
        for (size_t i = 0; good && i < len;) {
            input.push_back(static_cast<unsigned char>(line[i++]));
            while (i < len && line[i] != static_cast<char>(sep))
                i++;
            // The increment steps over the separator; reaching the end of the line here means the
            // item had none.
            if (i++ >= len) {
                good = false;
                break;
            }
            if (kind == TR_L143_OUT_ALPH_O || kind == TR_L143_OUT_INTEGERS) {
                text.clear();
                while (i < len && line[i] != static_cast<char>(term))
                    text.push_back(line[i++]);
                // Steps over the terminator, or past the end of the line, so the last item may
                // omit it.
                i++;
                uint32_t letter = QV_NONE;
                if (kind == TR_L143_OUT_INTEGERS) {
                    char *end = nullptr;
                    const unsigned long v = std::strtoul(text.c_str(), &end, 10);
                    // The number must fill the whole text, and QV_NONE is excluded because it
                    // marks a refused letter.
                    if (!text.empty() && *end == '\0' && v < QV_NONE)
                        letter = static_cast<uint32_t>(v);
                } else if (tr->out_alph != nullptr)
                    letter = inAddString_alph_o(tr->out_alph, text.c_str());
                if (letter == QV_NONE) {
                    QV_RAISE(QV_ERR_ERROR, "The input line doesn't match                                   the alphabet in lst_mul_l4_buff");
                    good = false;
                    break;
                }
                output.push_back(letter);
            } else {
                if (i >= len) {
                    good = false;
                    break;
                }
                output.push_back(static_cast<unsigned char>(line[i]));
                i += 2;
            }
        }
        if (!good) {
            QV_RAISE(QV_ERR_ERROR, "The aligned line %s is not a run of items <INPUT>...<SEP><OUTPUT><TERM>.\n", line);
            continue;
        }
        // The tree is touched only after the whole line has parsed, so a bad line leaves no
        // partial path behind.
        if (add_path_tree_tr_l143(tr, 0, input.data(), input.size(), output.data(), TR_L143_TERMINAL) == 0)
            break;
    }
    mark_list_tree(tr);
    return lines;
}

tr_l143 *lst_aligned_tr_l143(FILE *in, int sep, int term, uint32_t kind, alph_o *alphabet, alp_dic_d143 *dictionary,
                             uint32_t count)
{
    if (kind == TR_L143_OUT_DICTIONARY || dictionary != nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Dictionary output alphabets are not available to the dictionary builder.\n");
        return nullptr;
    }
    if (kind == TR_L143_OUT_ALPH_O && alphabet == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "An output alphabet is needed for the output kind %u.\n", kind);
        return nullptr;
    }
    tr_l143 *tr = init_tr_l143(LIST_TR_ROOM);
    plmr *pool = init_plmr(LIST_POOL_BLOCK);
    if (tr == nullptr || pool == nullptr) {
        free_tr_l143(tr);
        free_plmr(pool);
        return nullptr;
    }
    // Kind and alphabet go in before the read, because the reader adds output texts to tr's
    // alphabet.
    tr->output_kind = kind;
    if (kind == TR_L143_OUT_ALPH_O) {
        tr->out_alph = alphabet;
        add_count_alph_o(alphabet);
    }
    lst_aligned_tr_l143_buff(tr, in, sep, term, kind, pool, count);
    free_plmr(pool);
    return tr;
}
