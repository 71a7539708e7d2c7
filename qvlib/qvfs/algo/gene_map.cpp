// Generalisation maps: learning from aligned pairs, pruning the context automata into
// decisions, applying both forms, the two file forms, the compilation into one MUL_HF
// automaton with a decision table, and the image of the compiled form.
#include "qvfs/algo/gene_map.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/algo/at_l13_prune.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/core/fso_image.h"
#include "qvfs/algo/fso_minimise.h"
#include "qvfs/algo/fso_traversal.h"
#include "qvfs/repr/mul_hf.h"
#include "qvfs/repr/mul_hf_fso.h"
#include "qvfs/core/props.h"
#include "qvmemd/mem.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_string.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"

namespace {

const char kSyntax[] = "Incorrect syntax:\n----\n  %s\n----\n";
const char kShorter[] = "The rewritten word is shorter than the word:\n----\n  %s\n----\n";
const char kCorrupt[] = "Corrupt generalisation map: %s";
constexpr int32_t kAutomatonFollows = FSO_FILE_TYPE;   // 543 before the compiled automaton
constexpr char kDefaultDeletion = '0';
// Stands in the output for a letter that has no automaton, and for a decision whose byte is 0. It
// is written whatever keep says, so a gap in the learning stays visible in the result.
constexpr char kNoAutomaton = '#';

// Lists the letters around position from the nearest outwards, left before right, with one pad
// where each side ends; the ended side is then skipped. For "abc" at position 1 this gives a, c,
// pad, pad; at position 0 it gives pad, b, c, pad. A word of n letters thus gives n + 1
// characters. position must lie inside the word, since the left side starts at position - 1 with
// no check against the length.
std::string context_of(const char *word, uint32_t position, char pad)
{
    const auto n = static_cast<int64_t>(strlen(word));
    std::string context;
    context.reserve(static_cast<size_t>(n) + 1);
    // Signed, so that left can step to -1 and end its side; an unsigned index would wrap round at
    // position 0.
    int64_t left = static_cast<int64_t>(position) - 1, right = static_cast<int64_t>(position) + 1;
    bool left_done = false, right_done = false;
    while (!left_done || !right_done) {
        if (!left_done) {
            if (left >= 0) {
                context.push_back(word[left--]);
            } else {
                context.push_back(pad);
                left_done = true;
            }
        }
        if (!right_done) {
            if (right < n) {
                context.push_back(word[right++]);
            } else {
                context.push_back(pad);
                right_done = true;
            }
        }
    }
    return context;
}

// The target of s's transition on byte, or QV_NONE.
uint32_t follow_at_l13(const at_l13 *a, uint32_t s, unsigned char byte)
{
    for (const at_l13_cell *c = first_cell_at_l13(a, s); c != nullptr; c = c->next)
        if (cel_g_13(c) == byte)
            return cel_d_13(c);
    return QV_NONE;
}

// The lines of a stream, each cut at its first CR or LF; false at the end.
bool next_line(FILE *in, std::string &line)
{
    line.clear();
    int c;
    // Tells an empty line from the end of the stream: a lone newline gives true with an empty
    // line, and a last line without a newline is still returned.
    bool any = false;
    while ((c = getc(in)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        line.push_back(static_cast<char>(c));
    }
    // Lines ended by CR LF give the same words as lines ended by LF alone. Whatever follows a CR
    // inside a line is dropped with it.
    const size_t cut = line.find_first_of("\r\n");
    if (cut != std::string::npos)
        line.resize(cut);
    return any;
}

// The first two whitespace-separated words of line; false when there are fewer.
bool two_words(const std::string &line, std::string &first, std::string &second)
{
    // CR and LF are missing here because next_line has already cut them off. A third word and
    // anything after it are ignored.
    static const char blanks[] = " \t\v\f";
    const size_t a = line.find_first_not_of(blanks);
    if (a == std::string::npos)
        return false;
    const size_t a_end = line.find_first_of(blanks, a);
    if (a_end == std::string::npos)
        return false;
    const size_t b = line.find_first_not_of(blanks, a_end);
    if (b == std::string::npos)
        return false;
    const size_t b_end = line.find_first_of(blanks, b);
    // The outputs are assigned once both words are found, so a false return leaves the caller's
    // earlier values in them.
    first = line.substr(a, a_end - a);
    second = line.substr(b, b_end == std::string::npos ? std::string::npos : b_end - b);
    return true;
}

// The new contents of a in place of its own (its use count and owner stay).
void take_contents(at_l13 *a, at_l13 *from)
{
    // The swap exchanges whole records: a keeps its address, so pointers held in a map's aut table
    // stay good, and from leaves with the old contents, which are freed with it. The use count and
    // owner describe who holds a rather than what it contains, so they are put back afterwards.
    const uint32_t count = a->count;
    const int32_t owner = a->owner;
    std::swap(*a, *from);
    a->count = count;
    a->owner = owner;
    free_at_l13(from);
}

// Minimised and pruned in place; false when memory ran out (a unchanged then).
bool minimise_at_l13(at_l13 *a)
{
    a->count += 2;   // the wrappers never free it
    fso *f = at_l13_to_fsobject(a);
    fso *minimal = f != nullptr ? gmnm_standard_fsobject(f) : nullptr;
    if (f != nullptr)
        free_fso_surface(&f);
    a->count -= 2;
    if (minimal == nullptr)
        return false;
    // The result is taken out of its wrapper. Two extra uses make rm_fsobject drop the wrapper and
    // leave the automaton alive; the count then returns to 0 before the contents move into a. The
    // cast relies on the minimised automaton having the same representation as the one wrapped
    // above.
    auto *result = static_cast<at_l13 *>(minimal->surface);
    result->count += 2;
    rm_fsobject(minimal);
    result->count = 0;
    take_contents(a, result);
    return true;
}

// A pruned state holds either a plain replacement or GENE_MAP_DECIDED plus the replacement, and
// the low byte gives the same letter for both: 98 and GENE_MAP_DECIDED + 98 both give 'b'. This
// relies on GENE_MAP_DECIDED leaving the low eight bits clear.
uint8_t decision_byte(int32_t decision)
{
    return static_cast<uint8_t>(static_cast<uint32_t>(decision) & 0xFFu);
}

// Writes a decision's byte unless it is the deletion character and keep is 0.
bool put_decision(d_string *out, int32_t decision, uint8_t deletion, int keep)
{
    const uint8_t byte = decision_byte(decision);
    if (byte == 0)
        return d_string_add_char(out, kNoAutomaton) != 0;   // no decision: nothing learned here
    // With keep set the deletion character is written like any other, so the output has one
    // character per letter of the word and can be compared with an aligned pair.
    if (keep == 0 && byte == deletion)
        return true;
    return d_string_add_char(out, byte) != 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Life cycle.

gene_map *init_gene_map()
{
    // The map relies on zeroed memory: a null entry in aut means that nothing was learned for that
    // letter. The deletion character is the one field that needs another starting value.
    auto *g = static_cast<gene_map *>(qv_alloc0(sizeof(gene_map)));
    if (g != nullptr)
        g->deletion = kDefaultDeletion;
    return g;
}

// A shared map loses one use when the caller's owner matches and is left as it is when it does
// not. At a count of 1 or 0 the owner is not looked at, and the automata go with the map, which is
// why the failure paths can pass owner 0 on a fresh map.
void rm_gene_map(gene_map *g, int32_t owner)
{
    if (g == nullptr)
        return;
    if (g->count > 1) {
        if (g->owner == owner)
            g->count--;
        return;
    }
    for (at_l13 *a : g->aut)
        if (a != nullptr)
            free_at_l13(a);
    qv_free(g);
}

int assert_struct_gene_map(gene_map *g)
{
    for (at_l13 *a : g->aut)
        if (a != nullptr)
            assert_specific_at_l13(a);
    return 1;
}

uint64_t mem_gene_map(const gene_map *g)
{
    uint64_t size = amem_size(24) + amem_size(2048);
    for (const at_l13 *a : g->aut)
        if (a != nullptr)
            size += amem_size(mem_at_l13(a));
    return size;
}

// ---------------------------------------------------------------------------------------
// Learning.

int describe_context(d_string *out, const char *word, uint32_t position, char pad)
{
    if (QV_FAILED(out != nullptr && word != nullptr))
        return 0;
    const std::string context = context_of(word, position, pad);
    return strncpy_d_string(out, context.data(), context.size());
}

// Builds a tree of contexts. The part of the context already in the tree is followed first, then
// one new state is appended for each remaining character. New states get the next free numbers, so
// a child is numbered above its parent, an order prune_aut_for_gene_map depends on. If a state or
// transition cannot be added, the part of the path built so far stays in the tree without a type.
int add_path_with_end(at_l13 *a, const char *context, uint8_t replacement)
{
    if (QV_FAILED(a != nullptr && context != nullptr))
        return 0;
    uint32_t s = 0;
    const auto *p = reinterpret_cast<const unsigned char *>(context);
    for (; *p != 0; p++) {
        const uint32_t next = follow_at_l13(a, s, *p);
        if (next == QV_NONE)
            break;
        s = next;
    }
    if (*p == 0)
        return 1;   // present already: the first pair keeps it
    for (; *p != 0; p++) {
        // add_state_atl13 returns the new state's number plus one, which leaves 0 free to mean
        // failure.
        const uint32_t added = add_state_atl13(a);
        if (added == 0 || add_tr_atl13_ordered(a, s, *p, added - 1) == nullptr)
            return 0;
        s = added - 1;
    }
    // The type is the replacement plus one, because type 0 marks a state where no context ends:
    // '0', byte 48, is stored as 49. Pruning takes the one off again.
    set_type_at_l13(a, s, uint32_t{replacement} + 1);
    return 1;
}

// Adds one example per letter of word: letter i, seen in its context, becomes rewritten[i].
// Letters of rewritten past the length of word are ignored. A failure part of the way through
// leaves the examples of the earlier letters in the map.
int add_mapping_to_set(gene_map *g, const char *word, const char *rewritten, d_string *)
{
    if (QV_FAILED(g != nullptr && word != nullptr && rewritten != nullptr))
        return 0;
    const size_t n = strlen(word);
    if (strlen(rewritten) < n) {
        // Letter i is rewritten as rewritten[i]: a shorter one would be read past its end.
        std::string pair = std::string(word) + " " + rewritten;
        QV_RAISE(QV_ERR_ERROR, kShorter, pair.c_str());
        return 0;
    }
    for (size_t i = 0; i < n; i++) {
        const auto letter = static_cast<unsigned char>(word[i]);
        // A letter's automaton is made at the letter's first occurrence, with state 0 already in
        // place, since add_path_with_end starts its walk there.
        if (g->aut[letter] == nullptr) {
            at_l13 *a = init_at_l13(16);
            if (a == nullptr || add_state_atl13(a) == 0) {
                free_at_l13(a);
                return 0;
            }
            a->count = 1;
            g->aut[letter] = a;
        }
        const std::string context = context_of(word, static_cast<uint32_t>(i), GENE_MAP_PAD);
        if (!add_path_with_end(g->aut[letter], context.c_str(), static_cast<uint8_t>(rewritten[i])))
            return 0;
    }
    return 1;
}

// Turns a tree of contexts into the shortest contexts that still decide. Take 'a' becoming x in
// "ab" and y in "ac": the contexts are pad b pad and pad c pad. The states after b and c each lead
// to one replacement, so they become decided and lose what lies below; the two states above them
// are mixed, keep their transitions and hold a fallback. Run it once per tree: a second run would
// read the decisions as replacement plus one.
void prune_aut_for_gene_map(at_l13 *a)
{
    if (QV_FAILED(a != nullptr))
        return;
    const uint32_t n = a->nb_states;
    // What lies below a state. If its contexts agree, replacement and count describe them and list
    // stays empty; if they do not, mixed is set and list holds the tally of each replacement. done
    // says that the other fields can be relied on.
    struct settled {
        bool done = false;
        bool mixed = false;
        uint32_t count = 0;
        uint32_t replacement = 0;
        std::vector<std::pair<uint32_t, uint32_t>> list;   // (replacement, count), newest first
    };
    std::vector<settled> st(n);
    // Adds to a replacement's tally, or puts a new one at the front of the list. The front
    // position matters, since the choice of the fallback below settles equal tallies by list
    // order.
    auto gather = [](std::vector<std::pair<uint32_t, uint32_t>> &list, uint32_t replacement, uint32_t count) {
        for (auto &entry : list)
            if (entry.first == replacement) {
                entry.second += count;
                return;
            }
        list.insert(list.begin(), {replacement, count});
    };
    // Settle the states from the leaves up, in passes over the states in number order.
    for (uint32_t left = n; left > 0;) {
        // Children are numbered above their parents, so a pass over rising numbers meets a parent
        // before its children and settles one level of the tree. In a tree where the longest path
        // has three transitions, the root is settled in the fourth pass.
        const uint32_t before = left;
        for (uint32_t s = 0; s < n; s++) {
            if (st[s].done)
                continue;
            const uint32_t type = get_type_at_l13(a, s);
            if (type != 0) {
                // A context's end counts as 1 however many pairs showed it, because
                // add_path_with_end keeps one path per context. The tallies therefore weigh
                // different contexts, not how often they occurred. The type is cleared here and
                // set anew in the pass from the root.
                st[s] = {true, false, 1, type - 1, {}};
                set_type_at_l13(a, s, 0);
                left--;
                continue;
            }
            bool ready = true, any_mixed = false, same = true, first = true;
            uint32_t r = 0, sum = 0;
            // Stops at the first child not yet settled, leaving r and sum incomplete; they are
            // used only once ready has held for the whole list. A mixed child's replacement field
            // means nothing, which is harmless because any_mixed rules out the agreeing case.
            for (const at_l13_cell *c = first_cell_at_l13(a, s); c != nullptr && ready; c = c->next) {
                const settled &child = st[cel_d_13(c)];
                ready = child.done;
                any_mixed = any_mixed || child.mixed;
                if (first)
                    r = child.replacement;
                same = same && child.replacement == r;
                first = false;
                sum += child.count;
            }
            if (!ready)
                continue;
            left--;
            st[s].done = true;
            // Everything below leads to the same replacement, so the state can stand for the whole
            // subtree. Its count is the number of different contexts under it, which a mixed
            // ancestor later adds to its tally.
            if (!any_mixed && same) {
                st[s].replacement = r;
                st[s].count = sum;
                continue;
            }
            st[s].mixed = true;
            for (const at_l13_cell *c = first_cell_at_l13(a, s); c != nullptr; c = c->next) {
                const settled &child = st[cel_d_13(c)];
                // The child's list is read from its oldest entry to its newest, because gather
                // puts new entries at the front: reading it backwards rebuilds it in the child's
                // own order. Forward reading would reverse it and change which replacement wins a
                // tie.
                if (child.mixed)
                    for (auto it = child.list.rbegin(); it != child.list.rend(); ++it)
                        gather(st[s].list, it->first, it->second);
                else
                    gather(st[s].list, child.replacement, child.count);
            }
        }
        if (left == before)
            break;   // a cycle: nothing built by learning has one
    }
    // Decisions from the root down; the flags now mark the states that go.
    std::vector<bool> gone(n, false);
    for (uint32_t s = 0; s < n; s++) {
        // Cutting spreads downwards: a state marked by its parent marks its own children in turn.
        // This works in a single pass because children have higher numbers and are reached later.
        // With type 0 and no transitions such a state leads to no decision, so the reduction below
        // can drop it. States left unsettled are treated the same way.
        if (gone[s] || !st[s].done) {
            set_type_at_l13(a, s, 0);
            for (const at_l13_cell *c = first_cell_at_l13(a, s); c != nullptr; c = c->next)
                gone[cel_d_13(c)] = true;
            a->state[s]->trans = nullptr;
            continue;
        }
        if (st[s].mixed) {
            uint32_t best = 0, best_count = 0;
            bool any = false;
            // The largest tally wins and, as the comparison is strict, the entry nearest the front
            // wins a tie. With x counted 2 first and y counted 2 after it, the list is y, x and
            // the fallback is y; with x at 3 it is x.
            for (const auto &entry : st[s].list)
                if (!any || entry.second > best_count) {
                    best = entry.first;
                    best_count = entry.second;
                    any = true;
                }
            // The plain replacement, without GENE_MAP_DECIDED, tells the walk to go on while the
            // context matches and to use this letter if it can go no further.
            set_type_at_l13(a, s, best);
            continue;
        }
        // GENE_MAP_DECIDED added to the replacement ends the walk at this state, so the rest of
        // the context is no longer needed and the subtree can go.
        set_type_at_l13(a, s, GENE_MAP_DECIDED + st[s].replacement);
        for (const at_l13_cell *c = first_cell_at_l13(a, s); c != nullptr; c = c->next)
            gone[cel_d_13(c)] = true;
        a->state[s]->trans = nullptr;
    }
    // The cells dropped stay in the pool until the automaton is rebuilt below.
    uint32_t cells = 0;
    // Cutting the lists by hand left the stored number of transitions too high, so it is counted
    // again before the automaton is passed on.
    for (uint32_t s = 0; s < n; s++)
        for (const at_l13_cell *c = first_cell_at_l13(a, s); c != nullptr; c = c->next)
            cells++;
    a->nb_trans = cells;
    at_l13 *kept = init_at_l13(n + 1);
    // If the smaller copy cannot be made, a keeps its decisions and its cut lists and gives the
    // same answers; it merely holds states that nothing leads to.
    if (kept == nullptr)
        return;
    if (reduc_coacc_at_l13_buff(kept, a, nullptr) == 0 && kept->nb_states == 0) {
        free_at_l13(kept);
        return;
    }
    take_contents(a, kept);
    // The result is not checked because a failed minimisation leaves a unchanged, with the same
    // decisions in more states.
    minimise_at_l13(a);
}

// Call it once, after the last pair has been added. From then on the types are decisions, and
// add_path_with_end would mix its own replacement plus one among them. The state set here is also
// what the writers and the compiled form's reader look for.
void prune_gene_map(gene_map *g)
{
    if (QV_FAILED(g != nullptr))
        return;
    for (at_l13 *a : g->aut)
        if (a != nullptr)
            prune_aut_for_gene_map(a);
    g->state = GENE_MAP_PRUNED;
}

// Each usable line gives an aligned pair, a word and its rewriting. Empty lines are passed over,
// and lines with fewer than two words or with a rewriting that is too short are reported and
// skipped, so one bad line does not lose the map. A pair that cannot be added ends the reading,
// and the map is freed.
gene_map *generalize_map_file(FILE *stream, char deletion)
{
    if (QV_FAILED(stream != nullptr))
        return nullptr;
    gene_map *g = init_gene_map();
    if (g == nullptr)
        return nullptr;
    g->deletion = static_cast<uint8_t>(deletion);
    std::string line, word, rewritten;
    while (next_line(stream, line)) {
        if (line.empty())
            continue;
        if (!two_words(line, word, rewritten)) {
            QV_RAISE(QV_ERR_ERROR, kSyntax, line.c_str());
            continue;
        }
        // Tested before add_mapping_to_set makes the same test, because a refusal there returns 0
        // and would throw away the whole map.
        if (rewritten.size() < word.size()) {
            QV_RAISE(QV_ERR_ERROR, kShorter, line.c_str());
            continue;
        }
        if (add_mapping_to_set(g, word.c_str(), rewritten.c_str(), nullptr) == 0) {
            rm_gene_map(g, 0);
            return nullptr;
        }
    }
    prune_gene_map(g);
    return g;
}

// ---------------------------------------------------------------------------------------
// Applying.

int apply_to_string_gene_map(d_string *out, const char *word, const gene_map *g, int keep, d_string *)
{
    // Each letter is decided from the original word, so earlier replacements do not alter the
    // contexts of later letters. word must not point into out, which is cleared and filled while
    // word is still being read. The map has to be pruned: before that, a context's end holds its
    // replacement plus one.
    if (QV_FAILED(out != nullptr && word != nullptr && g != nullptr))
        return 0;
    const size_t n = strlen(word);
    clear_d_string(out);
    if (d_string_additional_space(out, n + 1) == 0)
        return 0;
    for (size_t i = 0; i < n; i++) {
        const at_l13 *a = g->aut[static_cast<unsigned char>(word[i])];
        if (a == nullptr || a->nb_states == 0) {
            if (d_string_add_char(out, kNoAutomaton) == 0)
                return 0;
            continue;
        }
        const std::string context = context_of(word, static_cast<uint32_t>(i), GENE_MAP_PAD);
        uint32_t s = 0;
        // Follows the context outwards from the letter until a state is decided or no transition
        // fits, then writes the type of the state reached. With the map learned from "ab" to "xb"
        // and "ac" to "yc", the a of "ab" stops after pad and b with x. The a of "ad" finds no d
        // after the pad and takes that state's fallback. The end of the context counts as no
        // transition, so the loop ends.
        for (size_t k = 0;; k++) {
            const uint32_t type = get_type_at_l13(a, s);
            const uint32_t next = k < context.size() ? follow_at_l13(a, s, static_cast<unsigned char>(context[k])) : QV_NONE;
            if (type > GENE_MAP_DECIDED || next == QV_NONE) {
                if (!put_decision(out, static_cast<int32_t>(type), g->deletion, keep))
                    return 0;
                break;
            }
            s = next;
        }
    }
    return 1;
}

// Gives the same walk as apply_to_string_gene_map on one shared automaton: the first transition,
// from state 0, is the letter itself, and its context follows. State types are places in the
// decision table instead of the decisions themselves.
int apply_to_string_gene_map_fso(d_string *out, const char *word, const gene_map_fso *g, int keep, d_string *)
{
    if (QV_FAILED(out != nullptr && word != nullptr && g != nullptr))
        return 0;
    const size_t n = strlen(word);
    clear_d_string(out);
    if (d_string_additional_space(out, n + 1) == 0)
        return 0;
    fso *f = g->automaton;
    if (f == nullptr || f->nb_states == 0) {
        for (size_t i = 0; i < n; i++)
            if (d_string_add_char(out, kNoAutomaton) == 0)
                return 0;
        return 1;
    }
    fso_trans_iterator cursor(f);
    if (!cursor.ok())
        return 0;
    // The target of s's transition on byte, or QV_NONE.
    auto follow = [&](uint32_t s, unsigned char byte) {
        // first starts the cursor again at the given state, so one cursor can serve all the
        // lookups of the word as long as they do not overlap.
        for (void *t = cursor.first(s); t != nullptr; t = cursor.next())
            if (f->slots.labelX(f, t, 0) == byte)
                return f->slots.arrStateX(f, t);
        return QV_NONE;
    };
    auto decision_of = [&](uint32_t s) {
        // The unsigned comparison also catches a negative type, which becomes a large number. A
        // type outside the table counts as decision 0, and put_decision then writes the mark for
        // nothing learned.
        const auto index = static_cast<uint32_t>(f->slots.stateType(f, s));
        return index < g->nb_decisions ? g->decisions[index] : 0;
    };
    const auto deletion = static_cast<uint8_t>(static_cast<uint32_t>(g->deletion) & 0xFFu);
    for (size_t i = 0; i < n; i++) {
        uint32_t s = follow(0, static_cast<unsigned char>(word[i]));
        if (s == QV_NONE) {
            if (d_string_add_char(out, kNoAutomaton) == 0)
                return 0;
            continue;
        }
        const std::string context = context_of(word, static_cast<uint32_t>(i), GENE_MAP_PAD);
        for (size_t k = 0;; k++) {
            const int32_t decision = decision_of(s);
            // A decided state is not searched for a transition at all. Decision 0 is not above
            // GENE_MAP_DECIDED either, so the walk passes through a state that holds it when the
            // context allows.
            const uint32_t next = k < context.size() && decision <= static_cast<int32_t>(GENE_MAP_DECIDED)
                                      ? follow(s, static_cast<unsigned char>(context[k]))
                                      : QV_NONE;
            if (next == QV_NONE) {
                if (!put_decision(out, decision, deletion, keep))
                    return 0;
                break;
            }
            s = next;
        }
    }
    return 1;
}

// The whole line is taken as one word, blanks included, unlike the pair files that two_words
// splits. Empty lines and words that could not be applied produce no output line, so the lines of
// the two files need not correspond.
template <typename Map, typename Apply>
static void apply_to_file(FILE *out, FILE *in, const Map *g, int keep, Apply apply)
{
    if (QV_FAILED(out != nullptr && in != nullptr && g != nullptr))
        return;
    d_string *result = init_d_string(64);
    if (result == nullptr)
        return;
    std::string line;
    while (next_line(in, line))
        if (!line.empty() && apply(result, line.c_str(), g, keep, nullptr) != 0)
            fprintf(out, "%s\n", get_buff_d_string(result));
    free_d_string(result);
}

void apply_to_file_gene_map(FILE *out, FILE *in, const gene_map *g, int keep)
{
    apply_to_file(out, in, g, keep, apply_to_string_gene_map);
}

void apply_to_file_gene_map_fso(FILE *out, FILE *in, const gene_map_fso *g, int keep)
{
    apply_to_file(out, in, g, keep, apply_to_string_gene_map_fso);
}

void compare_with_map_file_gene_map(FILE *out, FILE *in, const gene_map *g)
{
    if (QV_FAILED(out != nullptr && in != nullptr && g != nullptr))
        return;
    d_string *result = init_d_string(64);
    if (result == nullptr)
        return;
    std::string line, word, rewritten;
    while (next_line(in, line)) {
        if (line.empty())
            continue;
        if (!two_words(line, word, rewritten)) {
            QV_RAISE(QV_ERR_ERROR, kSyntax, line.c_str());
            continue;
        }
        // keep is 1 so that deletion characters stay in the result, as they stand in the aligned
        // rewriting. The result then has as many characters as the word, and a longer rewriting is
        // bound to be shown as [0].
        if (apply_to_string_gene_map(result, word.c_str(), g, 1, nullptr) == 0)
            break;
        fprintf(out, rewritten == get_buff_d_string(result) ? "[1] %s\n" : "[0] %s\n", line.c_str());
    }
    free_d_string(result);
}

// ---------------------------------------------------------------------------------------
// The learned map's file.

int write_gene_map(FILE *file, const gene_map *g)
{
    // The file holds the type, the version, the deletion byte and the state, then a letter number
    // and an automaton for each letter that has one, and QV_NONE as the end mark. A map not yet
    // pruned gets the header and the end mark alone, and the call still succeeds.
    if (QV_FAILED(file != nullptr && g != nullptr))
        return 0;
    qv_file_sink out(file);
    out.i32(GENE_MAP_TYPE);
    out.i32(GENE_MAP_VERSION);
    out.u8(g->deletion);
    out.i32(g->state);
    if (g->state == GENE_MAP_PRUNED) {
        uint64_t states = 0, transitions = 0;
        for (uint32_t x = 0; x < 256 && out.ok; x++) {
            const at_l13 *a = g->aut[x];
            if (a == nullptr)
                continue;
            out.i32(static_cast<int32_t>(x));
            if (!out.ok || write_at_l13(file, a) == 0)
                return 0;
            qv_diag(QV_DIAG_PROGRESS, "Character 0x%X: %d states, %d transitions\n", x, static_cast<int>(a->nb_states),
                    static_cast<int>(a->nb_trans));
            states += a->nb_states;
            transitions += a->nb_trans;
        }
        qv_diag(QV_DIAG_PROGRESS, "Total number of states: %d\n", static_cast<int>(states));
        qv_diag(QV_DIAG_PROGRESS, "Total number of transitions: %d\n", static_cast<int>(transitions));
    }
    out.i32(static_cast<int32_t>(QV_NONE));
    return out.ok ? 1 : 0;
}

gene_map *read_gene_map(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    static const char what[] = "generalisation map";
    int32_t type = 0, version = 0, state = 0;
    uint8_t deletion = 0;
    {
        qv_file_source in(file);
        if (!in.need(8, what) || !in.i32(&type) || !in.i32(&version))
            return nullptr;
        if (type != GENE_MAP_TYPE) {
            QV_RAISE(QV_ERR_ERROR, "Incorrect file type (%u)\n", static_cast<uint32_t>(type));
            return nullptr;
        }
        if (version <= 100) {
            QV_RAISE(QV_ERR_ERROR, "Unknown file version (%u)\n", static_cast<uint32_t>(version));
            return nullptr;
        }
        if (!in.need(5, what) || !in.u8(&deletion) || !in.i32(&state))
            return nullptr;
    }
    gene_map *g = init_gene_map();
    if (g == nullptr)
        return nullptr;
    g->deletion = deletion;
    g->state = state;
    for (;;) {
        int32_t letter = 0;
        {
            qv_file_source in(file);   // measured again: the automaton reader moves the stream
            if (!in.need(4, what) || !in.i32(&letter))
                break;
        }
        // Reaching the end mark is the one way to succeed; every break above and below leads to
        // the release of the partly read map.
        if (letter == static_cast<int32_t>(QV_NONE))
            return g;
        if (state != GENE_MAP_PRUNED || letter < 0 || letter > 255 || g->aut[letter] != nullptr) {
            QV_RAISE(QV_ERR_ERROR, kCorrupt, "a letter outside a byte, given twice or in an unpruned map");
            break;
        }
        at_l13 *a = read_at_l13(file);
        if (a == nullptr)
            break;
        // Counts the map's own use, as add_mapping_to_set does for the automata it makes.
        a->count++;
        g->aut[letter] = a;
    }
    rm_gene_map(g, 0);
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// Compiling.

uint32_t compute_new_state_types_gene_map(int32_t *table, const gene_map *g)
{
    // Collects the different state types of all the automata in rising order. The limit is tested
    // before a new type is stored, so table needs room for GENE_MAP_MAX_DECISIONS entries. One
    // replacement can take two of them, plain and with GENE_MAP_DECIDED added, so the room can run
    // out at about half as many letters.
    if (QV_FAILED(table != nullptr && g != nullptr))
        return QV_NONE;
    std::vector<int32_t> seen;
    for (const at_l13 *a : g->aut) {
        if (a == nullptr)
            continue;
        for (uint32_t s = 0; s < a->nb_states; s++) {
            const auto type = static_cast<int32_t>(get_type_at_l13(a, s));
            if (std::find(seen.begin(), seen.end(), type) != seen.end())
                continue;
            if (seen.size() + 1 >= GENE_MAP_MAX_DECISIONS) {
                QV_RAISE(QV_ERR_ERROR, "Sorry I can't handle mappings with more characters than half the ASCII (128).");
                return QV_NONE;
            }
            seen.push_back(type);
        }
    }
    std::sort(seen.begin(), seen.end());
    std::copy(seen.begin(), seen.end(), table);
    return static_cast<uint32_t>(seen.size());
}

at_l13 *put_all_aut_in_one_gene_map(int32_t *table, uint32_t *count, const gene_map *g)
{
    if (QV_FAILED(table != nullptr && count != nullptr && g != nullptr))
        return nullptr;
    // The one is the common start state. The sum is kept in 64 bits so that it cannot wrap before
    // it is compared with the limit.
    uint64_t total = 1;
    for (const at_l13 *a : g->aut)
        if (a != nullptr)
            total += a->nb_states;
    if (total >= AT_L13_MAX_STATES) {
        QV_RAISE(QV_ERR_ERROR, kCorrupt, "too many context states for one automaton");
        return nullptr;
    }
    at_l13 *one = init_at_l13(static_cast<uint32_t>(total) + 1);
    if (one == nullptr)
        return nullptr;
    auto refuse = [one]() -> at_l13 * {
        free_at_l13(one);
        return nullptr;
    };
    if (add_state_atl13(one) == 0)
        return refuse();
    uint32_t entries = 1;
    // Entry 0 is decision 0, which suits the start state: it is added without a type, so its type
    // 0 points here and means that nothing was learned.
    table[0] = 0;
    // A decision's index in the table, added when new; QV_NONE past the table's room.
    auto index_of = [&](int32_t decision) {
        for (uint32_t i = 0; i < entries; i++)
            if (table[i] == decision)
                return i;
        if (entries + 1 >= GENE_MAP_MAX_DECISIONS) {
            QV_RAISE(QV_ERR_ERROR, "Sorry, I can only handle mappings with <= 128 different characters.");
            return QV_NONE;
        }
        table[entries] = decision;
        return entries++;
    };
    for (uint32_t x = 0; x < 256; x++) {
        const at_l13 *a = g->aut[x];
        if (a == nullptr || a->nb_states == 0)
            continue;
        // Copies the letter's automaton behind what is already there, state s becoming first + s.
        // If the first automaton has 4 states they become 1 to 4, and the next automaton starts at
        // 5.
        const uint32_t first = one->nb_states;
        for (uint32_t s = 0; s < a->nb_states; s++) {
            const uint32_t index = index_of(static_cast<int32_t>(get_type_at_l13(a, s)));
            if (index == QV_NONE || add_state_atl13(one) == 0)
                return refuse();   // a raw type would name no entry of the table
            set_type_at_l13(one, first + s, index);
        }
        // Done after all the states of this automaton have been added, since a transition may lead
        // to a state with a higher number.
        for (uint32_t s = 0; s < a->nb_states; s++)
            for (const at_l13_cell *c = first_cell_at_l13(a, s); c != nullptr; c = c->next)
                if (add_tr_atl13_ordered(one, first + s, cel_g_13(c), first + cel_d_13(c)) == nullptr)
                    return refuse();
        // The letter leads from the start state to the old state 0 of its automaton, where reading
        // of the context begins.
        if (add_tr_atl13_ordered(one, 0, x, first) == nullptr)
            return refuse();
    }
    *count = entries;
    // Joining the trees by hand says nothing about these properties, so they are marked unknown
    // and not left with values that might mislead the minimisation. Minimising then lets different
    // letters share equal ends of their contexts.
    one->props->minimal = PROP_UNKNOWN;
    one->props->tree = PROP_UNKNOWN;
    one->props->acyclic = PROP_UNKNOWN;
    one->props->pruned = PROP_YES;
    if (!minimise_at_l13(one))
        return refuse();
    return one;
}

gene_map_fso *init_gene_map_fso()
{
    auto *g = static_cast<gene_map_fso *>(qv_alloc0(sizeof(gene_map_fso)));
    if (g == nullptr)
        return nullptr;
    g->deletion = static_cast<int32_t>(QV_NONE);
    g->decisions = static_cast<int32_t *>(qv_alloc0(4 * GENE_MAP_MAX_DECISIONS));
    if (g->decisions == nullptr) {
        qv_free(g);
        return nullptr;
    }
    return g;
}

// Owner -1 is what offset_pointers_gene_map_fso_with_plmr sets: the decision table then comes from
// the image and was not allocated by init_gene_map_fso, so it must not be freed here.
void rm_gene_map_fso(gene_map_fso *g, int32_t owner)
{
    if (g == nullptr)
        return;
    if (g->count > 1) {
        if (g->owner == owner)
            g->count--;
        return;
    }
    if (g->automaton != nullptr)
        g->automaton->slots.rmO(g->automaton, 0);
    if (g->owner != -1)
        qv_free(g->decisions);
    qv_free(g);
}

int assert_struct_gene_map_fso(gene_map_fso *g)
{
    if (g != nullptr && g->automaton != nullptr)
        assert_struct_fsobject(g->automaton);
    return 1;
}

gene_map_fso *gene_map_to_gene_map_fso(const gene_map *g)
{
    if (QV_FAILED(g != nullptr))
        return nullptr;
    gene_map_fso *out = init_gene_map_fso();
    if (out == nullptr)
        return nullptr;
    out->deletion = g->deletion;
    out->state = g->state;
    int32_t distinct[GENE_MAP_MAX_DECISIONS];
    at_l13 *one = nullptr;
    // The first call checks that the decisions fit before anything is built. The table that the
    // compiled map keeps is filled by the second call, in the order in which the decisions are
    // met, and the state types are places in that table; the sorted one must not replace it.
    if (compute_new_state_types_gene_map(distinct, g) == QV_NONE ||
        (one = put_all_aut_in_one_gene_map(out->decisions, &out->nb_decisions, g)) == nullptr) {
        rm_gene_map_fso(out, 0);
        return nullptr;
    }
    // The wrapper takes the automaton's only use and frees it with itself; without a
    // wrapper the automaton is still ours to free.
    fso *wrapped = at_l13_to_fsobject(one);
    if (wrapped == nullptr)
        free_at_l13(one);
    fso *ordered = wrapped != nullptr ? reorder_topo_sort_fso(nullptr, wrapped, nullptr) : nullptr;
    mul_hf *m = ordered != nullptr ? fso_to_mul_hf(ordered) : nullptr;
    rm_fsobject(ordered);
    rm_fsobject(wrapped);
    fso *compiled = m != nullptr ? mul_hf_to_fsobject(m) : nullptr;
    if (compiled == nullptr) {
        free_mul_hf(m);
        rm_gene_map_fso(out, 0);
        return nullptr;
    }
    // Records the map's use of the automaton, which rm_gene_map_fso gives back through rmO.
    compiled->count++;
    out->automaton = compiled;
    return out;
}

// Replaces state types that are decisions by their places in g's table; a type not found there
// stays as it is. Do not run it twice on one automaton, since a place that happens to equal a
// decision would be replaced again.
int fits_state_type_ascii_gene_map_fso(fso *f, const gene_map_fso *g)
{
    if (QV_FAILED(f != nullptr && g != nullptr) || f->slots.setStateType == nullptr)
        return 0;
    for (uint32_t s = 0; s < f->nb_states; s++) {
        const int32_t type = f->slots.stateType(f, s);
        for (uint32_t i = 0; i < g->nb_decisions; i++)
            if (g->decisions[i] == type) {
                f->slots.setStateType(f, s, static_cast<int32_t>(i));
                break;
            }
    }
    return 1;
}

// ---------------------------------------------------------------------------------------
// The compiled map's file.

namespace {

// What the applications trust: one band, and every state type an entry of the table. The
// reason, or null.
const char *compiled_fault(const gene_map_fso *g)
{
    // The number of decisions is tested first because the later test uses it as its bound. A map
    // without an automaton passes, since applying it writes the mark for nothing learned for each
    // letter.
    if (g->nb_decisions > GENE_MAP_MAX_DECISIONS)
        return "more than 256 decisions";
    fso *f = g->automaton;
    if (f == nullptr)
        return nullptr;
    if (f->slots.spaceDim == nullptr || f->slots.spaceDim(f) != 1 || f->slots.stateType == nullptr ||
        f->slots.getTransX == nullptr || f->slots.labelX == nullptr)
        return "an automaton that is not one band";
    // Read as unsigned, a negative type fails too. A map with an automaton that has states but an
    // empty table is refused by the same test.
    for (uint32_t s = 0; s < f->nb_states; s++)
        if (static_cast<uint32_t>(f->slots.stateType(f, s)) >= g->nb_decisions)
            return "a state type that names no decision";
    return nullptr;
}

}  // namespace

int write_gene_map_fso(FILE *file, const gene_map_fso *g)
{
    if (QV_FAILED(file != nullptr && g != nullptr))
        return 0;
    qv_file_sink out(file);
    out.i32(GENE_MAP_FSO_TYPE);
    out.i32(GENE_MAP_VERSION);
    out.i32(g->deletion);
    out.i32(g->state);
    if (!out.ok)
        return 0;
    if (g->state != GENE_MAP_PRUNED) {
        QV_RAISE(QV_ERR_ERROR, "The structure cannot be saved in that state.");
        return 0;
    }
    if (g->automaton != nullptr) {
        out.i32(kAutomatonFollows);
        if (!out.ok || g->automaton->slots.write == nullptr || g->automaton->slots.write(g->automaton, file) == 0)
            return 0;
    } else {
        out.i32(static_cast<int32_t>(QV_NONE));
    }
    // The table comes after the automaton, its length first, and read_gene_map_fso expects the
    // same order. Here the deletion character takes four bytes, against one in the learned map's
    // file.
    out.u32(g->nb_decisions);
    out.words(g->decisions, g->nb_decisions);
    return out.ok ? 1 : 0;
}

gene_map_fso *read_gene_map_fso(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    static const char what[] = "compiled generalisation map";
    int32_t type = 0, version = 0, deletion = 0, state = 0, follows = 0;
    {
        qv_file_source in(file);
        if (!in.need(8, what) || !in.i32(&type) || !in.i32(&version))
            return nullptr;
        if (type != GENE_MAP_FSO_TYPE) {
            QV_RAISE(QV_ERR_ERROR, "Incorrect input type.");
            return nullptr;
        }
        if (version <= 100) {
            QV_RAISE(QV_ERR_ERROR, "Unknown file version.");
            return nullptr;
        }
        if (!in.need(8, what) || !in.i32(&deletion) || !in.i32(&state))
            return nullptr;
        if (state != GENE_MAP_PRUNED) {
            QV_RAISE(QV_ERR_ERROR, "I can't read the object in that state.");
            return nullptr;
        }
        if (!in.need(4, what) || !in.i32(&follows))
            return nullptr;
    }
    gene_map_fso *g = init_gene_map_fso();
    if (g == nullptr)
        return nullptr;
    g->deletion = deletion;
    g->state = state;
    auto refuse = [g]() -> gene_map_fso * {
        rm_gene_map_fso(g, 0);
        return nullptr;
    };
    if (follows == kAutomatonFollows) {
        if ((g->automaton = read_fsobject(file)) == nullptr)
            return refuse();
        g->automaton->count++;
    } else if (follows != static_cast<int32_t>(QV_NONE)) {
        QV_RAISE(QV_ERR_ERROR, kCorrupt, "no automaton and no mark of its absence");
        return refuse();
    }
    // A new source is opened because read_fsobject has moved the stream since the header was read.
    qv_file_source in(file);
    if (!in.need(4, what) || !in.u32(&g->nb_decisions))
        return refuse();
    if (g->nb_decisions > GENE_MAP_MAX_DECISIONS) {
        // The table has room for 256: more would be read past it.
        QV_RAISE(QV_ERR_ERROR, kCorrupt, "more than 256 decisions");
        g->nb_decisions = 0;
        return refuse();
    }
    if (!in.need(4ULL * g->nb_decisions, what))
        return refuse();
    // The bytes for the whole table were asked for just above, which is why the single reads are
    // not checked.
    for (uint32_t i = 0; i < g->nb_decisions; i++)
        in.i32(&g->decisions[i]);
    // Made last, when both the automaton and the length of its table are known.
    if (const char *fault = compiled_fault(g)) {
        QV_RAISE(QV_ERR_ERROR, kCorrupt, fault);
        return refuse();
    }
    return g;
}

// ---------------------------------------------------------------------------------------
// The compiled map's image.

namespace {

uint64_t mem_automaton_image(const fso *f)
{
    return mem_fsobject(const_cast<fso *>(f));
}

uint64_t serialize_automaton_image(void *buffer, const fso *f)
{
    return serialize_fsobject(const_cast<fso *>(f), buffer);
}

uint64_t serialize_to_file_automaton_image(FILE *file, const fso *f)
{
    return serialize_to_file_fsobject(file, const_cast<fso *>(f));
}

fso *relocate_automaton_image(const fso *image, const image_extent *extent, plmr *pool)
{
    // A tag without a relocator is one more sign of a damaged image, reported as such.
    if (!image_holds(extent, image, sizeof(fso), 8))
        return nullptr;
    uint32_t tag = 0;
    // Copies the tag out of the raw image before anything in it is used as an fso, since the tag
    // decides whether there is a relocator to call.
    memcpy(&tag, reinterpret_cast<const char *>(image) + offsetof(fso, type), sizeof tag);
    const fso_kind *kind = find_fso_kind(tag);
    if (kind == nullptr || kind->relocator == nullptr) {
        image_corrupt(extent);
        return nullptr;
    }
    return offset_pointers_fsobject_with_plmr(image, extent, pool);
}

uint64_t decision_bytes(const gene_map_fso *g)
{
    return 4ULL * g->nb_decisions;
}

// Sizing, both ways of writing and the placing of an image all go through this table, so they
// agree on which parts follow the head and in what order. Changing an entry or the order changes
// the image itself.
const image_field<gene_map_fso> kImageFields[] = {
    image_nested<gene_map_fso>(offsetof(gene_map_fso, automaton),
                               nested_image_ops<fso, mem_automaton_image, serialize_automaton_image,
                                                serialize_to_file_automaton_image, relocate_automaton_image>),
    image_array<gene_map_fso>(offsetof(gene_map_fso, decisions), decision_bytes),
};

// Fills in the plain fields of the stored head. The two pointers are left out because the field
// table deals with what they point to.
void fill_head(gene_map_fso *head, const gene_map_fso *g)
{
    head->state = g->state;
    head->count = g->count;
    head->owner = g->owner;
    head->deletion = g->deletion;
    head->nb_decisions = g->nb_decisions;
}

}  // namespace

uint64_t mem_gene_map_fso(const gene_map_fso *g)
{
    return mem_image_fields(g, kImageFields);
}

uint64_t serialize_gene_map_fso(void *buffer, const gene_map_fso *g)
{
    return serialize_image_fields(buffer, g, kImageFields, {fill_head});
}

uint64_t serialize_to_file_gene_map_fso(FILE *file, const gene_map_fso *g)
{
    return serialize_to_file_image_fields(file, g, kImageFields, {fill_head});
}

gene_map_fso *offset_pointers_gene_map_fso_with_plmr(const void *image, const image_extent *extent, plmr *pool)
{
    gene_map_fso head{};
    if (image_holds(extent, image, sizeof(gene_map_fso), 8) == 0)
        return nullptr;
    // The table's bytes come from the stored count: it is bounded before they are placed.
    uint32_t stored_count = 0;
    memcpy(&stored_count, static_cast<const char *>(image) + offsetof(gene_map_fso, nb_decisions), 4);
    // The bound stands before the relocation so that a damaged count is refused before it is used
    // to size the table.
    const bool placed = stored_count <= GENE_MAP_MAX_DECISIONS &&
                        relocate_image_record(extent, static_cast<const gene_map_fso *>(image), &head, pool, kImageFields);
    auto release = [&head, pool]() -> gene_map_fso * {
        // The automaton may have been placed before a later test failed, so it is given back here;
        // head itself is a local record.
        if (head.automaton != nullptr)
            head.automaton->slots.rmO(head.automaton, 0);
        (void)pool;
        return nullptr;
    };
    if (!placed || head.state != GENE_MAP_PRUNED || compiled_fault(&head) != nullptr ||
        (head.nb_decisions > 0 && head.decisions == nullptr)) {
        // Reports the image as damaged when the count is out of range or a test failed after
        // placing. A relocation that failed by itself gets no second report here.
        if (stored_count > GENE_MAP_MAX_DECISIONS || placed)
            image_corrupt(extent);
        return release();
    }
    auto *g = static_cast<gene_map_fso *>(pool != nullptr ? plmr_alloc(pool, sizeof(gene_map_fso))
                                                          : qv_alloc(sizeof(gene_map_fso)));
    if (g == nullptr)
        return release();
    memcpy(static_cast<void *>(g), &head, sizeof head);
    // The stored use count, owner and cursor belonged to the map that was written out. The new one
    // starts with no uses, and with owner -1 so that rm_gene_map_fso leaves the decision table
    // alone.
    g->count = 0;
    g->owner = -1;
    g->cursor = nullptr;
    return g;
}

gene_map_fso *offset_pointers_gene_map_fso(const void *image, const image_extent *extent)
{
    return offset_pointers_gene_map_fso_with_plmr(image, extent, nullptr);
}
