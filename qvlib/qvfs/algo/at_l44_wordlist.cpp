// Word-list dictionaries in AT_L44: block reading of 16-bit and byte lines, the binary-counter
// merge of the minimised blocks, and compound-word dictionaries.
#include "qvfs/algo/at_l44_wordlist.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/alph/alph_kinds.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvfs/algo/at_l44_minimise.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/repr/mul_dir_4.h"
#include "qvfs/repr/mul_dir_4_fso.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/algo/tr_l143_dict.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "zade/alph_o.h"
#include "zade/slp.h"

namespace {

// Reads a word list in blocks, turns each block into a minimised automaton and puts it on a stack,
// where two neighbours of equal level are united like a carry in binary addition. At the end the
// remaining automata are folded into one, and reachable_part copies the states still in use. The
// 16-bit lines keep their stack in merge_stack, the byte lines in plain arrays with spares above
// the top. For compound words the list is read twice, first for an alphabet made of the letter
// strings, then for the dictionary over it.
constexpr uint32_t BLOCK_ROOM = 200000;   // at most, states made room for in a new block automaton
constexpr uint32_t PAIR_ROOM = 200000;    // pairs of the union walks

// Nothing is checked here. The marks go on an emptied automaton before its words are added, and
// once more on the final copy, over the props it took from the merged automaton.
void mark_list_props(at_l44 *a)
{
    props *p = a->props;
    p->deterministic = PROP_YES;
    p->accessible = PROP_YES;
    p->coaccessible = PROP_YES;
    p->acyclic = PROP_YES;
    p->trans_ordered = PROP_YES;
    p->ambiguous = PROP_NO;
    p->subsequential[0] = PROP_YES;
}

// The states reachable from 0 of a, renumbered in order, into a new automaton over a's alphabet.
at_l44 *reachable_part(at_l44 *a)
{
    dl_tab *rank = init_dl_tab(a->nb_states + 1);
    if (rank == nullptr)
        return nullptr;
    // rank gives each reachable state its new number and the others QV_NONE. This is where the
    // states that minimisation merged away, which stay in the automaton unreachable, are dropped.
    const uint32_t kept = acc_states_at_l44(rank, a);
    at_l44 *r = init_at_l44(kept + 1);
    if (r == nullptr) {
        free_dl_tab(rank);
        return nullptr;
    }
    set_alph_o_at_l44(r, a->alph);
    cp_props(r->props, a->props);
    // Made before any transition, since a target may have a higher number than its source.
    for (uint32_t k = 0; k < kept; k++)
        add_state_at_l44(r);
    for (uint32_t s = 0; s < a->nb_states; s++) {
        const auto to = static_cast<uint32_t>(get_at_dl_tab(rank, s));
        if (to == QV_NONE)
            continue;
        set_type_at_l44(r, to, get_type_at_l44(a, s));
        // The target of a reachable state is reachable too, so its rank is a real number and not
        // QV_NONE.
        for (const at_l44_trans *t = first_trans_at_l44(a, s); t != nullptr; t = t->next)
            add_tr_at_l44_ordered(r, to, t->label, static_cast<uint32_t>(get_at_dl_tab(rank, t->target)));
    }
    free_dl_tab(rank);
    return r;
}

// Minimised automata waiting to be united. Between two blocks the levels fall strictly from bottom
// to top: after 5 blocks there are two automata, of levels 3 and 1, holding 4 blocks and 1. The
// automata and the spare are owned and freed here; the alphabet and the pairs belong to the
// caller.
struct merge_stack {
    std::vector<at_l44 *> automata;   // bottom first
    std::vector<uint32_t> levels;     // an automaton of level l holds 2^(l - 1) blocks
    at_l44 *spare = nullptr;
    uint32_t room;                    // states of a new automaton (it grows when needed)
    alph_o *alphabet;
    slp *pairs;

    // Gives out the spare if there is one, else a new automaton. The slot is emptied, so the
    // caller now owns the automaton and must push it, put it back as spare or free it.
    at_l44 *fresh()
    {
        at_l44 *a = spare != nullptr ? spare : init_at_l44(room);
        spare = nullptr;
        if (a != nullptr && a->alph != alphabet)
            set_alph_o_at_l44(a, alphabet);
        return a;
    }
    // The top two united into a fresh automaton, minimised, in the lower slot one level up.
    bool merge_top()
    {
        at_l44 *c = fresh();
        if (c == nullptr)
            return false;
        const size_t n = automata.size();
        at_l44 *a = automata[n - 2], *b = automata[n - 1];
        fso *fc = at_l44_to_fsobject(c), *fa = at_l44_to_fsobject(a), *fb = at_l44_to_fsobject(b);
        const bool ok = fc != nullptr && fa != nullptr && fb != nullptr;
        if (ok)
            union_fso_buff(fc, fa, fb, pairs);
        // The records go first, as they hold uses of the automata, and c may be freed just below.
        free_fso_surface(&fc);
        free_fso_surface(&fa);
        free_fso_surface(&fb);
        // On failure a and b are still on the stack, where the destructor finds them; only c is
        // outside it.
        if (!ok) {
            free_at_l44(c);
            return false;
        }
        gmnm_at_l44(c, 0, nullptr, nullptr, nullptr);
        // a is emptied for the next block or merge and b is freed. fresh has already taken the old
        // spare, so nothing is lost when the slot is overwritten.
        clear_at_l44(a);
        free_at_l44(b);
        spare = a;
        automata.pop_back();
        automata.back() = c;
        levels.pop_back();
        levels.back()++;
        return true;
    }
    ~merge_stack()
    {
        for (at_l44 *a : automata)
            free_at_l44(a);
        free_at_l44(spare);
    }
};

}   // namespace

// Refills a with at most count words and returns the words added, not the lines read: a numbered
// line without separator does not count. State 0 and the marks are in place before the mode is
// checked, so a is a proper automaton without words even when 0 is returned early. byte_order
// belongs to the caller and lasts from block to block.
uint32_t lst_unicode_at_l44_buff(at_l44 *a, FILE *file, uint32_t mode, uint16_t separator, uint32_t count,
                                 int32_t *byte_order)
{
    clear_at_l44(a);
    add_state_at_l44(a);
    mark_list_props(a);
    if (mode != WORDLIST_PLAIN && mode != WORDLIST_NUMBERED)
        return 0;
    d_ustring *line = init_d_ustring(100);
    if (line == nullptr)
        return 0;
    uint32_t added = 0;
    while (added < count && d_ustring_fgets(line, file, byte_order) != 0) {
        uint16_t *units = get_buff_d_ustring(line);
        uint32_t type = FSO_FINAL;
        if (mode == WORDLIST_NUMBERED) {
            uint32_t at = 0;
            while (at < line->length && units[at] != separator)
                at++;
            if (at == line->length)
                continue;   // no separator: not a word of the list
            // With a semicolon as separator, ab;7 gives the word ab and type 8. The zero written
            // over the separator ends the word there.
            type = unicode_atol(units + at + 1) + 1;
            units[at] = 0;
        }
        add_ustr_at_l44(a, 0, units, type);
        added++;
    }
    free_d_ustring(line);
    return added;
}

at_l44 *dicnum_unicode_at_l44(FILE *file, uint16_t separator, uint32_t count, uint32_t mode)
{
    // With a count of 0 no line would ever be read.
    if (count == 0)
        count = 1;
    alph_o *alphabet = new_alp_int_alph_o(ALP_INT_PLAIN);
    slp *pairs = init_slp(PAIR_ROOM);
    if (alphabet == nullptr || pairs == nullptr) {
        rm_alph_o(alphabet, 0);
        if (pairs != nullptr)
            free_slp(pairs);
        return nullptr;
    }
    add_count_alph_o(alphabet);   // ours until the end, whatever the automata do with theirs
    at_l44 *result = nullptr;
    {
        // Small blocks need no table of the largest size.
        const uint32_t room = count < BLOCK_ROOM / 16 ? count * 16 + 1 : BLOCK_ROOM;
        // A count of 100 gives room for 1601 states; from 12500 on it is the full 200000.
        merge_stack stack{{}, {}, nullptr, room, alphabet, pairs};
        int32_t byte_order = 0;
        uint64_t lines = 0;
        qv_diag(QV_DIAG_PROGRESS, "0...");
        bool ok = true;
        for (;;) {
            at_l44 *block = stack.fresh();
            if (block == nullptr) {
                ok = false;
                break;
            }
            const uint32_t added = lst_unicode_at_l44_buff(block, file, mode, separator, count, &byte_order);
            // Short of the count without the end of the stream: a line could not be held.
            if (added < count && !feof(file) && !ferror(file)) {
                // Back in the stack's care, so that its destructor frees the block.
                stack.spare = block;
                ok = false;
                break;
            }
            // A block without words ends the reading, unless it is the first: an empty list still
            // gives a dictionary, one without words.
            if (added == 0 && !stack.automata.empty()) {
                stack.spare = block;
                break;
            }
            gmnm_at_l44(block, 0, nullptr, nullptr, nullptr);
            stack.automata.push_back(block);
            stack.levels.push_back(1);
            // Counts whole blocks, so the progress shown may run ahead of the lines really read.
            lines += count;
            qv_diag(QV_DIAG_PROGRESS, "%llu...", static_cast<unsigned long long>(lines));
            // The carry. Three blocks leave levels 2 and 1; a fourth makes 2, 1, 1, which becomes
            // 2, 2 and then 3.
            while (ok && stack.automata.size() >= 2 &&
                   stack.levels[stack.levels.size() - 1] == stack.levels[stack.levels.size() - 2])
                ok = stack.merge_top();
            if (!ok || added < count)
                break;
        }
        // The levels left over all differ, so they no longer matter; the automata are united from
        // the top down, the one with the fewest blocks first.
        while (ok && stack.automata.size() >= 2)
            ok = stack.merge_top();
        if (ok) {
            at_l44 *last = stack.automata.back();
            gmnm_at_l44(last, 0, nullptr, nullptr, nullptr);
            // A copy, so the stack may free last with everything else when its scope ends.
            result = reachable_part(last);
            if (result != nullptr)
                mark_list_props(result);
        }
        qv_diag(QV_DIAG_PROGRESS, "done.\n");
    }
    // The stack's scope has closed, so its automata are freed before the pairs and our use of the
    // alphabet are given back.
    free_slp(pairs);
    rm_alph_o(alphabet, 0);
    return result;
}

// ---------------------------------------------------------------- byte lines

namespace {

constexpr uint32_t LST_LINES = 10000;   // lines and states of lst_at_l44

// The room of a new block automaton for blocks of count lines.
uint32_t block_room(uint32_t count) { return count < BLOCK_ROOM / 16 ? count * 16 + 1 : BLOCK_ROOM; }

at_l44 *new_stack_automaton(uint32_t room, alph_o *alph)
{
    at_l44 *a = init_at_l44(room);
    if (a != nullptr)
        set_alph_o_at_l44(a, alph);
    return a;
}

// stack[top - 2] and stack[top - 1] united into the spare above them, which takes the lower
// slot one level up; both inputs cleared, kept as spares at top - 1 and top.
bool merge_top_two(at_l44 **stack, uint32_t *levels, uint32_t *top, slp *pairs, plmr *pool, plmr *pool2,
                   alph_o *alph, lset *tuples)
{
    const uint32_t t = *top;
    at_l44 *a = stack[t - 2], *b = stack[t - 1];
    // Slot t must exist even when the stack is full, which is why dicnc_at_l44 makes its arrays
    // one longer than WORDLIST_STACK_SLOTS.
    if (stack[t] == nullptr)
        stack[t] = new_stack_automaton(a->nb_states + b->nb_states + 1, alph);
    at_l44 *c = stack[t];
    if (c == nullptr)
        return false;
    fso *fc = at_l44_to_fsobject(c), *fa = at_l44_to_fsobject(a), *fb = at_l44_to_fsobject(b);
    const bool ok = fc != nullptr && fa != nullptr && fb != nullptr;
    if (ok)
        union_fso_buff(fc, fa, fb, pairs);
    free_fso_surface(&fc);
    free_fso_surface(&fa);
    free_fso_surface(&fb);
    // The slots and levels have not been touched yet and c stays in slot t, so the owner of the
    // array can still free everything.
    if (!ok)
        return false;
    gmnm_at_l44(c, 0, pool, pool2, tuples);
    clear_at_l44(a);
    clear_at_l44(b);
    // With a, b, c in slots 0, 1, 2 and a top of 2, the slots end as c, b, a and the top as 1. The
    // emptied b is then in the slot the next block is read into.
    stack[t - 2] = c;
    stack[t] = a;
    levels[t - 2]++;
    levels[t - 1] = 0;
    *top = t - 1;
    return true;
}

}   // namespace

// Refills a and returns the lines read, including those left out and the empty line that ends a
// block. So 0 means that not one line could be read, whereas lst_unicode_at_l44_buff counts only
// the words it added.
uint32_t lst_at_l44_buff(at_l44 *a, FILE *file, char letter_sep, uint32_t mode, char number_sep, uint32_t count,
                         plmr *pool)
{
    clear_at_l44(a);
    add_state_at_l44(a);
    mark_list_props(a);
    d_string *line = init_d_string(1024);
    if (line == nullptr)
        return 0;
    uint32_t read = 0;
    while (read < count && d_string_fgets(line, file) != 0) {
        read++;
        char *text = get_buff_d_string(line);
        if (text[0] == 0)
            break;   // an empty line ends the block
        // In any other mode the lines are read and counted but add no path.
        if (mode != WORDLIST_PLAIN && mode != WORDLIST_NUMBERED)
            continue;
        uint32_t type = FSO_FINAL;
        if (mode == WORDLIST_NUMBERED) {
            // The first separator counts: with a semicolon, x;3;4 gives the word x, the number 3
            // and so type 4.
            char *at = strchr(text, number_sep);
            if (at == nullptr) {
                QV_RAISE(QV_ERR_ERROR, "Incorrectly formatted line, expected a separator character '%c'\n=> %s\n",
                         number_sep, text);
                continue;
            }
            type = static_cast<uint32_t>(atol(at + 1) + 1);
            *at = 0;
        }
        if (text[0] != 0)
            add_path_string_at_l44(a, 0, text, letter_sep, type);
    }
    free_d_string(line);
    if (pool != nullptr)
        clear_plmr(pool);
    return read;
}

at_l44 *lst_at_l44(FILE *file, char letter_sep, uint32_t mode, char number_sep)
{
    alph_o *alph = init_default_alph_o(1000);
    if (alph == nullptr)
        return nullptr;
    at_l44 *a = new_stack_automaton(LST_LINES, alph);   // the alphabet's only use
    if (a == nullptr) {
        rm_alph_o(alph, 0);
        return nullptr;
    }
    // A single block: reading stops after LST_LINES lines or at an empty line, and the automaton
    // is returned without being minimised.
    lst_at_l44_buff(a, file, letter_sep, mode, number_sep, LST_LINES, nullptr);
    return a;
}

// The carry for the byte-line stack, run after each new block. It returns 0 as soon as a merge
// fails, with the automata still in their slots.
int red_stack_at_l44(at_l44 **stack, uint32_t *levels, uint32_t *top, slp *pairs, plmr *pool, plmr *pool2,
                     alph_o *alph, lset *tuples)
{
    while (*top >= 2 && levels[*top - 1] == levels[*top - 2])
        if (!merge_top_two(stack, levels, top, pairs, pool, pool2, alph, tuples))
            return 0;
    return 1;
}

int red_stack_final_at_l44(at_l44 **stack, uint32_t *top, slp *pairs, plmr *pool, plmr *pool2, alph_o *alph,
                           lset *tuples)
{
    // Here the levels decide nothing; merge_top_two only needs a table to write to.
    uint32_t levels[WORDLIST_STACK_SLOTS] = {};
    while (*top >= 2)
        if (!merge_top_two(stack, levels, top, pairs, pool, pool2, alph, tuples))
            return 0;
    return 1;
}

at_l44 *dicnc_at_l44(FILE *file, uint32_t count, char letter_sep, char number_sep, uint32_t mode, alph_o *alph)
{
    if (alph == nullptr)
        return nullptr;
    if (count == 0)
        count = 1;
    slp *pairs = init_slp(PAIR_ROOM);
    if (pairs == nullptr)
        return nullptr;
    add_count_alph_o(alph);   // ours until the end, whatever the automata do with theirs
    std::vector<at_l44 *> stack(WORDLIST_STACK_SLOTS + 1, nullptr);
    std::vector<uint32_t> levels(WORDLIST_STACK_SLOTS + 1, 0);
    uint32_t top = 0;
    const uint32_t room = block_room(count);
    qv_diag(QV_DIAG_PROGRESS, "0...");
    uint64_t lines = 0;
    bool ok = true;
    for (;;) {
        if (top == WORDLIST_STACK_SLOTS) {   // 2^999 blocks: only reachable with merging disabled
            ok = false;
            break;
        }
        // A slot gets its automaton when it is first needed. Later blocks reuse the ones that
        // merges have emptied and left above the top.
        if (stack[top] == nullptr && (stack[top] = new_stack_automaton(room, alph)) == nullptr) {
            ok = false;
            break;
        }
        const uint32_t read = lst_at_l44_buff(stack[top], file, letter_sep, mode, number_sep, count, nullptr);
        // Nothing read ends the loop, except for the first block, so that an empty file gives a
        // dictionary without words. A block cut short by an empty line has read at least that
        // line, so the next block goes on behind it.
        if (read == 0 && top > 0)
            break;
        gmnm_at_l44(stack[top], 0, nullptr, nullptr, nullptr);
        levels[top] = 1;
        top++;
        lines += count;
        qv_diag(QV_DIAG_PROGRESS, "%llu...", static_cast<unsigned long long>(lines));
        if (!red_stack_at_l44(stack.data(), levels.data(), &top, pairs, nullptr, nullptr, alph, nullptr)) {
            ok = false;
            break;
        }
        // Tested only after the block is on the stack, so a short last block is not lost.
        if (feof(file) || ferror(file))
            break;
    }
    if (ok)
        ok = red_stack_final_at_l44(stack.data(), &top, pairs, nullptr, nullptr, alph, nullptr) != 0;
    at_l44 *result = nullptr;
    if (ok && top == 1) {
        gmnm_at_l44(stack[0], 0, nullptr, nullptr, nullptr);
        // A copy again, so every slot can be freed below, the merged automaton's included.
        result = reachable_part(stack[0]);
        if (result != nullptr)
            mark_list_props(result);
    }
    qv_diag(QV_DIAG_PROGRESS, "done.\n");
    for (at_l44 *a : stack)
        free_at_l44(a);
    free_slp(pairs);
    rm_alph_o(alph, 0);
    return result;
}

// ---------------------------------------------------------------- compound words

namespace {

// A private directory holding one exclusive temporary file; both removed at the end.
struct private_temp {
    // Set before anything can fail, so the caller can name it in an error when no directory was
    // made.
    std::string base;
    std::string dir;
    std::string file;
    FILE *stream = nullptr;

    // dir, file and stream are each set only once the thing they stand for exists, so the
    // destructor undoes just what was made, whichever step failed.
    bool make()
    {
        const char *from = getenv("TMPDIR");
        base = from != nullptr && from[0] != 0 ? from : "/tmp";
        std::string pattern = base + "/qvdicnc.XXXXXX";
        // Writes the real name over the six X in pattern, as mkstemp does in name, so the strings
        // are stored only after the calls.
        if (mkdtemp(pattern.data()) == nullptr)
            return false;
        dir = pattern;
        std::string name = dir + "/words.XXXXXX";
        const int fd = mkstemp(name.data());   // O_EXCL, mode 0600
        if (fd < 0)
            return false;
        file = name;
        stream = fdopen(fd, "w+");
        // Without a stream the descriptor has no other owner; with one, fclose closes it.
        if (stream == nullptr)
            close(fd);
        return stream != nullptr;
    }
    // The directory comes last, because rmdir removes only an empty one.
    ~private_temp()
    {
        if (stream != nullptr)
            fclose(stream);
        if (!file.empty())
            unlink(file.c_str());
        if (!dir.empty())
            rmdir(dir.c_str());
    }
};

// The letter strings of every line (before the first number_sep), one a line, into out.
bool write_letter_strings(FILE *in, FILE *out, char letter_sep, char number_sep)
{
    d_string *line = init_d_string(1024);
    if (line == nullptr)
        return false;
    bool ok = true;
    while (ok && d_string_fgets(line, in) != 0) {
        char *text = get_buff_d_string(line);
        if (text[0] == 0 || text[0] == number_sep)
            continue;
        if (char *at = strchr(text, number_sep); at != nullptr)
            *at = 0;
        // With a hyphen between letters and a semicolon before the number, foo-bar;3 writes foo
        // and bar on two lines. Each separator is overwritten with a zero, so every piece is a
        // string of its own inside the line buffer.
        for (char *piece = text;;) {
            char *end = strchr(piece, letter_sep);
            if (end != nullptr)
                *end = 0;
            ok = fputs(piece, out) >= 0 && fputc('\n', out) != EOF;
            if (end == nullptr || !ok)
                break;
            piece = end + 1;
        }
    }
    free_d_string(line);
    // Output still in the buffer may fail to be written only now, so the flush belongs to the
    // result.
    return ok && fflush(out) == 0;
}

// The alphabet whose letters are the words of the list file (one a line).
alph_o *word_alphabet(FILE *words, uint32_t count)
{
    at_l13 *dictionary = dicnum_aut(words, ',', count, DICT_WORD);
    if (dictionary == nullptr)
        return nullptr;
    tr_l143 *numbering = init_tr_l143(dictionary->nb_states + 1);
    alph_o *alph = nullptr;
    // If the numbering fails, the transducer is still ours and is freed below, and null is
    // returned.
    if (numbering != nullptr && order_atl13_trl143(numbering, dictionary) == 1) {
        fso *f = tr_l143_to_fsobject(numbering);
        if (f != nullptr) {
            numbering = nullptr;   // the wrapper holds it now
            alph = fso_to_alph_o(f);   // keeps the transducer as its base, with a use of it
            if (alph == nullptr)
                rm_fsobject(f);
        }
    }
    if (numbering != nullptr)
        free_tr_l143(numbering);
    free_at_l13(dictionary);
    return alph;
}

}   // namespace

// Takes the list through a temporary word file, an alphabet, an AT_L44 and a MUL_DIR_4 to the fso
// returned. A failed stage ends the work with null.
fso *dicnc_complete_fso(const char *path, uint32_t count, char letter_sep, char number_sep, uint32_t mode)
{
    FILE *list = fopen(path, "r");
    if (list == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", path);
        return nullptr;
    }
    alph_o *alph = nullptr;
    {
        // Lives only in this block: the file and its directory are gone once the alphabet is
        // built, before the list is opened again, and also on the early returns.
        private_temp temp;
        if (!temp.make() || !write_letter_strings(list, temp.stream, letter_sep, number_sep)) {
            QV_RAISE(QV_ERR_ERROR, "%s: cannot create temp file\n", temp.dir.empty() ? temp.base.c_str() : temp.dir.c_str());
            fclose(list);
            return nullptr;
        }
        fclose(list);
        // The same stream was just written, so it is set back to the start before the words are
        // read from it.
        if (fseek(temp.stream, 0, SEEK_SET) != 0) {
            QV_RAISE(QV_ERR_ERROR, "%s: cannot re-open temp file\n", temp.dir.c_str());
            return nullptr;
        }
        alph = word_alphabet(temp.stream, count);
    }
    if (alph == nullptr)
        return nullptr;
    // Read a second time from the start, because the alphabet had to be complete before any path
    // could be spelled in its letters.
    list = fopen(path, "r");
    if (list == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", path);
        // No automaton has taken the alphabet yet, so nothing else would release it.
        rm_alph_o(alph, 0);
        return nullptr;
    }
    // Nobody else holds the alphabet: the dictionary's use is its only one (or it is gone).
    at_l44 *dictionary = dicnc_at_l44(list, count, letter_sep, number_sep, mode, alph);
    fclose(list);
    if (dictionary == nullptr)
        return nullptr;
    fso *f = at_l44_to_fsobject(dictionary);
    if (f == nullptr) {
        // Without a wrapper the dictionary is still ours; once wrapped, it is given back through
        // f.
        free_at_l44(dictionary);
        return nullptr;
    }
    mul_dir_4 *compiled = fso_to_mul_dir_4(f, 0);
    // The AT_L44 is not needed after compiling, so its wrapper goes whether or not that worked.
    rm_fsobject(f);
    if (compiled == nullptr)
        return nullptr;
    fso *result = mul_dir_4_to_fsobject(compiled);
    // The compiled form has no wrapper to hold it in this case and is removed here.
    if (result == nullptr)
        rm_mul_dir_4(compiled, 0);
    return result;
}
