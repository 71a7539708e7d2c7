// The dictionary alphabet over a prefix tree: each string is a node, a letter names the
// node of its string, so concatenation, common prefixes and left division walk the tree
// instead of copying strings.
#include "qvfs/alp_dic_d143.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "qvfs/alph_kinds.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

// Turns byte strings into dense letter numbers by walking a prefix tree. Additions go down from
// node 0 through the child map and then give the end node a letter, while reading a letter climbs
// the parent links back to the root. The algebra functions work on nodes and pass their result
// through the same naming step, so a prefix or a remainder can itself become a new letter. The
// slot functions adapt the alphabet shell to these calls, and the lock flag is consulted just
// where a node is about to get its first letter.
static const char locked_message[] = "Alphabet is locked, modification not authorized\n";

// letter_node and node.letter are inverse maps, and infos runs parallel to letter_node. Nodes
// refer to each other by index, so growth of the vector breaks no link. A node can exist without a
// letter: entering "abc" alone makes nodes for "a" and "ab" that stay unnamed.
struct alp_dic_d143_tree {
    struct node {
        uint32_t parent;   // QV_NONE at the root (the empty string)
        uint32_t depth;    // bytes of the node's string
        uint32_t letter;   // QV_NONE when no letter names this string
        uint8_t byte;      // the last byte of the string
    };
    std::vector<node> nodes;
    std::unordered_map<uint64_t, uint32_t> children;   // (node << 8 | byte) -> node
    std::vector<uint32_t> letter_node;                  // letter -> node
    std::vector<int32_t> infos;                         // letter -> info
};

namespace {

using tree_t = alp_dic_d143_tree;

uint32_t child(const tree_t &t, uint32_t n, uint8_t byte)
{
    // The byte fills the low 8 bits, so no two pairs share a key: node 3 with 'a' (97) gives 3 *
    // 256 + 97 = 865.
    auto it = t.children.find(uint64_t(n) << 8 | byte);
    return it == t.children.end() ? QV_NONE : it->second;
}

// Returns the existing child when there is one. This keeps one node per string, which lets the
// algebra compare strings by comparing node indices.
uint32_t add_child(tree_t &t, uint32_t n, uint8_t byte)
{
    const uint32_t known = child(t, n, byte);
    if (known != QV_NONE)
        return known;
    const uint32_t made = static_cast<uint32_t>(t.nodes.size());
    t.nodes.push_back({n, t.nodes[n].depth + 1, QV_NONE, byte});
    t.children.emplace(uint64_t(n) << 8 | byte, made);
    return made;
}

// The letter of node n, named now when it had none (an addition to a locked alphabet
// raises first).
uint32_t name_node(alp_dic_d143 *dic, uint32_t n, int32_t info)
{
    tree_t &t = *dic->tree;
    if (t.nodes[n].letter != QV_NONE)
        return t.nodes[n].letter;
    // The handler may let the error through; control then goes on and the letter is added. Strings
    // already named return above, so a locked alphabet still answers for them.
    if (dic->locked)
        QV_RAISE(QV_ERR_ERROR, "%s", locked_message);
    // The number is the size before the push, which keeps letters dense and equal to their index
    // in letter_node and infos.
    const uint32_t letter = static_cast<uint32_t>(t.letter_node.size());
    t.letter_node.push_back(n);
    t.infos.push_back(info);
    t.nodes[n].letter = letter;
    dic->nb_strings = letter + 1;
    return letter;
}

uint32_t node_of(const alp_dic_d143 *dic, uint32_t letter)
{
    return letter < dic->tree->letter_node.size() ? dic->tree->letter_node[letter] : QV_NONE;
}

// The bytes of node n's string, in order.
void bytes_of(const tree_t &t, uint32_t n, std::string &into)
{
    // Climbing yields the last byte first, so the buffer gets its full length at once and is
    // filled from the end: for "abc", 'c' goes to index 2, then 'b' to 1 and 'a' to 0.
    into.assign(t.nodes[n].depth, '\0');
    for (uint32_t k = t.nodes[n].depth; k > 0; k--, n = t.nodes[n].parent)
        into[k - 1] = static_cast<char>(t.nodes[n].byte);
}

// A node already at or above the depth asked comes back unchanged, so callers make sure that depth
// is not greater than the node's own.
uint32_t ancestor_at(const tree_t &t, uint32_t n, uint32_t depth)
{
    while (t.nodes[n].depth > depth)
        n = t.nodes[n].parent;
    return n;
}

// Runs f and turns exhausted memory into the library's error, so bad_alloc does not pass to the
// callers. The failure value is returned when the raise comes back.
template <typename F> auto guarded(F f, decltype(f()) failure) -> decltype(f())
{
    try {
        return f();
    } catch (const std::bad_alloc &) {
        QV_RAISE(QV_ERR_MEMORY, "%s", "Out of memory in the dictionary alphabet");
        return failure;
    }
}

alp_dic_d143 *dic_of(alph_o *a) { return static_cast<alp_dic_d143 *>(a->object); }

uint32_t nbStrings_dic(alph_o *a) { return dic_of(a)->nb_strings; }
uint32_t inAddString_dic(alph_o *a, const char *text) { return in_add_alp_dic_d143(nullptr, text, dic_of(a)); }
uint32_t inString_dic(alph_o *a, const char *text, void *) { return in_alp_dic_d143(nullptr, text, dic_of(a)); }
int getString_dic(alph_o *a, char *buffer, uint32_t size, uint32_t letter)
{
    return get_str_alp_dic_d143(buffer, size, nullptr, letter, dic_of(a));
}
int getDString_dic(alph_o *a, d_string *ds, uint32_t letter)
{
    return get_dstr_alp_dic_d143(ds, nullptr, letter, dic_of(a));
}
uint32_t epsilon_dic(alph_o *a) { return dic_of(a)->epsilon_letter; }
void setEpsilon_dic(alph_o *a, uint32_t letter) { dic_of(a)->epsilon_letter = letter & 0xFF; }
uint32_t concat_dic(alph_o *a, uint32_t first, uint32_t second)
{
    return concat_str_let_alp_dic_d143(dic_of(a), first, second);
}
uint32_t lcp_dic(alph_o *a, uint32_t first, uint32_t second) { return lcp_alp_dic_d143(dic_of(a), first, second); }
uint32_t inv_dic(alph_o *a, uint32_t prefix, uint32_t whole) { return inv_a_b_alp_dic_d143(dic_of(a), prefix, whole); }
alph_o *getStar_dic(alph_o *a) { return dic_of(a)->star ? a : nullptr; }
int assertO_dic(alph_o *) { return 1; }
void rmO_dic(alph_o *a, int32_t owner)
{
    // The dictionary's use is given back only when its owner is 0, matching the rule by which the
    // shell took it; a dictionary with another owner tag is left to that owner.
    release_alph_o(a, owner, [](alph_o *shell) {
        alp_dic_d143 *dic = dic_of(shell);
        if (dic->owner == 0)
            rm_alp_dic_d143(dic, 0);
    });
}
void freeFSO_dic(alph_o *a)
{
    // The dictionary goes first because it is reached through the shell's object field.
    free_alp_dic_d143(dic_of(a));
    free_alph_o(a);
}
void lockO_dic(alph_o *a) { lock_alp_dic_d143(dic_of(a)); }
void unlockO_dic(alph_o *a) { unlock_alp_dic_d143(dic_of(a)); }

const alph_o_slots alp_dic_d143_slots = {
    .nbStrings = nbStrings_dic,
    .inAddString = inAddString_dic,
    .inString = inString_dic,
    .getString = getString_dic,
    .getDString = getDString_dic,
    .epsilon = epsilon_dic,
    .setEpsilon = setEpsilon_dic,
    .concatStrLet = concat_dic,
    .lcpO = lcp_dic,
    .invAB = inv_dic,
    .getStar = getStar_dic,
    .assertO = assertO_dic,
    .rmO = rmO_dic,
    .freeFSO = freeFSO_dic,
    .lockO = lockO_dic,
    .unlockO = unlockO_dic,   // no writeO, memO or serializeO: this form has no file or image
};

}  // namespace

alp_dic_d143 *init_alp_dic_d143(uint32_t room)
{
    auto *dic = static_cast<alp_dic_d143 *>(qv_alloc0(sizeof(alp_dic_d143)));
    if (dic == nullptr)
        return nullptr;
    dic->neutral_char = static_cast<uint8_t>(ALP_DIC_D143_NEUTRAL_CHAR);
    const bool made = guarded(
        [&] {
            dic->tree = new tree_t;
            // The room is a hint capped at 2^20 nodes: 1000 reserves 1001, the extra one being the
            // root. A larger tree still grows as needed.
            dic->tree->nodes.reserve(std::min<uint32_t>(room, 1u << 20) + 1);
            // The root must be node 0, since every walk down from the empty string starts at that
            // index.
            dic->tree->nodes.push_back({QV_NONE, 0, QV_NONE, 0});
            return true;
        },
        false);
    if (!made) {
        free_alp_dic_d143(dic);
        return nullptr;
    }
    // The first name handed out is 0, which agrees with the zeroed epsilon_letter.
    name_node(dic, 0, static_cast<int32_t>(ALP_DIC_D143_INFO));
    return dic;
}

void free_alp_dic_d143(alp_dic_d143 *dic)
{
    if (dic == nullptr)
        return;
    delete dic->tree;
    qv_free(dic);
}

void rm_alp_dic_d143(alp_dic_d143 *dic, int32_t owner)
{
    if (dic == nullptr || dic->owner != owner)
        return;
    // Counts 0 and 1 both free, so a dictionary that never had a holder counted goes at the first
    // release; a count of 2 drops to 1.
    if (dic->count < 2)
        free_alp_dic_d143(dic);
    else
        dic->count--;
}

alph_o *alp_dic_d143_to_alph_o(alp_dic_d143 *dic) { return wrap_alph_o(dic, ALPH_DICTIONARY, alp_dic_d143_slots); }

alph_o *new_alp_dic_d143_alph_o(uint32_t room)
{
    alp_dic_d143 *dic = init_alp_dic_d143(room);
    alph_o *a = dic != nullptr ? alp_dic_d143_to_alph_o(dic) : nullptr;
    if (a == nullptr)
        free_alp_dic_d143(dic);
    return a;
}

alph_o *star_alp_dic_d143_alph_o(alph_o *bytes)
{
    alph_o *a = new_alp_dic_d143_alph_o(1000);
    if (a == nullptr)
        return nullptr;
    alp_dic_d143 *dic = dic_of(a);
    dic->star = 1;
    // Masked to a byte because concatenation compares it with the low byte of its argument.
    // Without an epsilon slot the default neutral byte stays.
    if (bytes != nullptr && bytes->slots.epsilon != nullptr)
        dic->neutral_char = bytes->slots.epsilon(bytes) & 0xFF;
    return a;
}

// After "abc", adding "ab" makes no node and just names the one on the path. The info is stored
// for a newly named string only; a known string keeps the info it had.
uint32_t in_add_alp_dic_d143(const int32_t *info, const char *text, alp_dic_d143 *dic)
{
    if (QV_FAILED(dic != nullptr && text != nullptr))
        return QV_NONE;
    return guarded(
        [&] {
            uint32_t n = 0;
            for (const char *p = text; *p != '\0'; p++)
                n = add_child(*dic->tree, n, static_cast<uint8_t>(*p));
            return name_node(dic, n, info != nullptr ? *info : static_cast<int32_t>(ALP_DIC_D143_INFO));
        },
        QV_NONE);
}

uint32_t in_alp_dic_d143(int32_t *info, const char *text, const alp_dic_d143 *dic)
{
    if (QV_FAILED(dic != nullptr && text != nullptr))
        return QV_NONE;
    uint32_t n = 0;
    for (const char *p = text; *p != '\0' && n != QV_NONE; p++)
        n = child(*dic->tree, n, static_cast<uint8_t>(*p));
    // Reaching a node is not enough: with only "abc" entered, "ab" ends on an unnamed node and
    // counts as absent.
    const uint32_t letter = n != QV_NONE ? dic->tree->nodes[n].letter : QV_NONE;
    if (letter != QV_NONE && info != nullptr)
        *info = dic->tree->infos[letter];
    return letter;
}

uint32_t length_alp_dic_d143(uint32_t letter, const alp_dic_d143 *dic)
{
    const uint32_t n = node_of(dic, letter);
    return n == QV_NONE ? QV_NONE : dic->tree->nodes[n].depth;
}

int get_str_alp_dic_d143(char *buffer, uint32_t size, int32_t *info, uint32_t letter, const alp_dic_d143 *dic)
{
    const uint32_t n = node_of(dic, letter);
    if (n == QV_NONE)
        return static_cast<int>(QV_NONE);
    std::string text;
    if (!guarded([&] { bytes_of(*dic->tree, n, text); return true; }, false))
        return static_cast<int>(QV_NONE);
    // With "abc", size 4 stores it whole and the result is 1, while size 3 stores "ab" and the
    // result is 0. A null buffer is skipped, yet the result still tells whether the text would
    // fit.
    if (buffer != nullptr && size > 0) {
        const size_t kept = std::min<size_t>(text.size(), size - 1);
        std::memcpy(buffer, text.data(), kept);
        buffer[kept] = '\0';
    }
    // Tested after the copy, so the buffer is filled for the epsilon letter too, but info is left
    // untouched.
    if (letter == dic->epsilon_letter)
        return 0;
    if (info != nullptr)
        *info = dic->tree->infos[letter];
    return text.size() < size ? 1 : 0;
}

int get_dstr_alp_dic_d143(d_string *ds, int32_t *info, uint32_t letter, const alp_dic_d143 *dic)
{
    const uint32_t n = node_of(dic, letter);
    if (n == QV_NONE || ds == nullptr)
        return static_cast<int>(QV_NONE);
    std::string text;
    if (!guarded([&] { bytes_of(*dic->tree, n, text); return true; }, false) ||
        !memcpy_d_string(ds, text.data(), text.size()))
        return static_cast<int>(QV_NONE);
    // The epsilon letter reports info 1 here, not the info stored for it.
    if (letter == dic->epsilon_letter) {
        if (info != nullptr)
            *info = 1;
        return 0;
    }
    if (info != nullptr)
        *info = dic->tree->infos[letter];
    return 1;
}

uint32_t concat_str_let_alp_dic_d143(alp_dic_d143 *dic, uint32_t a, uint32_t c)
{
    const uint32_t n = node_of(dic, a);
    if (n == QV_NONE)
        return QV_NONE;
    // Only the low byte of c counts. With the default neutral '0', appending it to "a" returns the
    // letter of "a"; the string "a0" can still be entered through in_add_alp_dic_d143.
    if ((c & 0xFF) == dic->neutral_char)
        return a;
    return guarded(
        [&] { return name_node(dic, add_child(*dic->tree, n, static_cast<uint8_t>(c)), int32_t(ALP_DIC_D143_INFO)); },
        QV_NONE);
}

uint32_t lcp_alp_dic_d143(alp_dic_d143 *dic, uint32_t a, uint32_t b)
{
    uint32_t na = node_of(dic, a), nb = node_of(dic, b);
    if (na == QV_NONE || nb == QV_NONE)
        return QV_NONE;
    if (a == dic->epsilon_letter || b == dic->epsilon_letter)
        return dic->epsilon_letter;
    const tree_t &t = *dic->tree;
    // Both nodes are first brought to the shorter depth so that they can climb in step. For "abcd"
    // and "abx" the depth is 3, the nodes become "abc" and "abx", and one step up both are "ab".
    const uint32_t depth = std::min(t.nodes[na].depth, t.nodes[nb].depth);
    na = ancestor_at(t, na, depth);
    nb = ancestor_at(t, nb, depth);
    // Ends at the root at the latest, because nodes of equal depth reach it together.
    while (na != nb) {
        na = t.nodes[na].parent;
        nb = t.nodes[nb].parent;
    }
    // The shared prefix may be a node without a letter, so this query can add one and is subject
    // to the lock.
    return guarded([&] { return name_node(dic, na, int32_t(ALP_DIC_D143_INFO)); }, QV_NONE);
}

uint32_t inv_a_b_alp_dic_d143(alp_dic_d143 *dic, uint32_t a, uint32_t b)
{
    const uint32_t na = node_of(dic, a), nb = node_of(dic, b);
    if (na == QV_NONE || nb == QV_NONE)
        return QV_NONE;
    if (a == dic->epsilon_letter)
        return b;
    tree_t &t = *dic->tree;
    const uint32_t from = t.nodes[na].depth;
    // a is a prefix of b exactly when b's ancestor at a's depth is a's own node. The depth test
    // comes first because ancestor_at cannot go down.
    if (from > t.nodes[nb].depth || ancestor_at(t, nb, from) != na)
        return QV_NONE;
    return guarded(
        [&] {
            // The remainder is re-entered from the root as a string of its own. For "ab" and
            // "abcd", from is 2 and "cd" is walked; for equal strings the loop does not run and
            // the result is the root's letter.
            std::string text;
            bytes_of(t, nb, text);
            uint32_t n = 0;
            for (size_t k = from; k < text.size(); k++)
                n = add_child(t, n, static_cast<uint8_t>(text[k]));
            return name_node(dic, n, int32_t(ALP_DIC_D143_INFO));
        },
        QV_NONE);
}

// Locking stops the naming of new strings; look-ups and operations whose result already has a
// letter go on as before.
void lock_alp_dic_d143(alp_dic_d143 *dic) { dic->locked = 1; }
void unlock_alp_dic_d143(alp_dic_d143 *dic) { dic->locked = 0; }
