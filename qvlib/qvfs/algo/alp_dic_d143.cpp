// The dictionary alphabet: lookups through the base then the tree of added strings, the
// string operations, save points, its stream body and the frozen table it is imaged as.
#include "qvfs/algo/alp_dic_d143.h"

#include <algorithm>
#include <cstring>

#include "qvfs/repr/at_l13.h"
#include "qvfs/algo/at_l13_minimise.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/algo/fso_transduce.h"
#include "qvfs/core/prune.h"
#include "qvfs/repr/tr_d143.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/algo/tr_l143_dict.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvstd/shared_uses.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"

static const char locked_error[] = "Alphabet is locked, modification not authorized\n";
static const char corrupt_error[] = "Corrupt dictionary alphabet: %s";

namespace {

// Room for the tables of a new record: size × 10 entries, capped so that a large size (an
// extendable copy of a big base, a damaged count) costs nothing before strings come; the
// tables grow as strings are added.
constexpr uint32_t MAX_INITIAL_ROOM = 1u << 16;
// A stored table size is only a capacity; one far above the entries it holds is not kept.
constexpr uint32_t MAX_KEPT_CAPACITY = 1u << 20;
// Band 0 of the automaton holds a word's characters and band 1 its number. in_base goes from
// characters to number and base_text the other way, which is why they pass the bands in opposite
// order.
constexpr uint32_t BASE_WEIGHT_BAND = 1;
constexpr uint32_t BASE_LETTER_BAND = 0;

// Sizes 0, 100 and 10000 give 1, 1000 and 65536. The product is taken in 64 bits so that a size
// near the 32-bit limit is capped instead of wrapping to a small room.
uint32_t room_for(uint32_t size)
{
    const uint64_t room = uint64_t{size} * 10;
    return static_cast<uint32_t>(std::clamp<uint64_t>(room, 1, MAX_INITIAL_ROOM));
}

// With 20 entries needed, a stored size of 5000 is kept while 2000000, above the 1048576 limit,
// falls back to 20. The result is never below needed, so the entries can then be stored without
// growing the table.
uint32_t kept_capacity(uint32_t stored, uint32_t needed)
{
    return std::max(needed, stored <= std::max(needed, MAX_KEPT_CAPACITY) ? stored : needed);
}

alp_dic_d143 *dic_of(alph_o *a)
{
    return static_cast<alp_dic_d143 *>(a->object);
}

// Also serves new_record on a half-built record, hence the test on the tree. The base is not
// touched here, because a borrowed one must survive.
void free_parts(alp_dic_d143 *r)
{
    free_d_string(r->scratch1);
    free_d_string(r->scratch2);
    free_d_string(r->strings);
    free_dl_tab(r->offsets);
    free_dl_tab(r->infos);
    if (r->tree != nullptr)
        rm_at_l13(r->tree, r->tree->owner);
    free_dl_tab(r->scratch_numbers);
}

// A borrowed base belongs to the record it was copied from, and the copy took no use of it, so
// there is nothing to give back. The automaton is released with owner 0 to match
// fso_to_alp_dic_d143, which takes a use only on an automaton without an owner.
void release_base(alp_dic_d143 *r)
{
    if (r->base_borrowed)
        return;
    if (r->base_automaton != nullptr && r->base_automaton->slots.rmO != nullptr)
        r->base_automaton->slots.rmO(r->base_automaton, 0);
    if (r->base_transducer != nullptr)
        rm_tr_d143(r->base_transducer, r->base_transducer->owner);
    r->base_automaton = nullptr;
    r->base_transducer = nullptr;
}

// The record without its added part: tables and scratch objects only (the tree without a
// state). Null when memory ran out, with nothing left behind.
alp_dic_d143 *new_record(uint32_t room, uint32_t scratch_size)
{
    auto *r = static_cast<alp_dic_d143 *>(qv_alloc0(sizeof(alp_dic_d143)));
    if (r == nullptr)
        return nullptr;
    r->neutral_char = static_cast<unsigned char>(ALP_DIC_D143_NEUTRAL_CHAR);
    r->scratch_numbers = init_dl_tab(10);
    r->tree = init_at_l13(room);
    r->infos = init_dl_tab(room);
    r->offsets = init_dl_tab(room);
    r->strings = init_d_string(room);
    r->scratch1 = init_d_string(scratch_size);
    r->scratch2 = init_d_string(scratch_size);
    if (r->scratch_numbers == nullptr || r->tree == nullptr || r->infos == nullptr || r->offsets == nullptr ||
        r->strings == nullptr || r->scratch1 == nullptr || r->scratch2 == nullptr) {
        free_parts(r);
        qv_free(r);
        return nullptr;
    }
    r->tree->count = 1;
    return r;
}

// Follows text's bytes from state 0 of the tree. The state reached, with *all 1 when every
// byte was followed; else the last state reached and the first byte left in *rest.
uint32_t walk_tree(const at_l13 *tree, const unsigned char *text, const unsigned char **rest, bool *all)
{
    // With only "cat" stored, "car" stops in the state after "ca" with *rest on the r and *all
    // false.
    uint32_t s = 0;
    const unsigned char *c = text;
    for (; *c != 0; c++) {
        const at_l13_cell *cell = first_cell_at_l13(tree, s);
        while (cell != nullptr && cel_g_13(cell) != *c)
            cell = cell->next;
        if (cell == nullptr)
            break;
        s = cel_d_13(cell);
    }
    *rest = c;
    *all = *c == 0;
    return s;
}

// The letter of text in the base, or QV_NONE; info receives the base's info.
uint32_t in_base(int32_t *info, const char *text, alp_dic_d143 *r)
{
    // A transducer, when there is one, decides alone: the automaton is not asked after it fails.
    // Its type doubles as the info, and 0 means that no word ends there.
    if (r->base_transducer != nullptr) {
        uint32_t type = 0;
        const uint32_t letter = app_trans_tr_d143(&type, text, r->base_transducer);
        if (letter != QV_NONE && type != 0) {
            if (info != nullptr)
                *info = static_cast<int32_t>(type);
            return letter;
        }
    } else if (r->base_automaton != nullptr) {
        // Exactly one number must come out. The automaton numbers its words from 0 while letter 0
        // is left to the empty string, hence the + 1: the word numbered 2 is letter 3, and
        // base_text takes the 1 off again.
        if (sequ_transduce_string_to_long_fso_buff(r->scratch_numbers, r->base_automaton, BASE_LETTER_BAND,
                                                   BASE_WEIGHT_BAND, text, ',', nullptr) == 1) {
            if (info != nullptr)
                *info = 0;
            return static_cast<uint32_t>(get_at_dl_tab(r->scratch_numbers, 0)) + 1;
        }
    }
    return QV_NONE;
}

// Records a new letter ending at state s: its type, info, offset and string.
uint32_t record_letter(alp_dic_d143 *r, uint32_t s, const char *text, int32_t info, uint32_t offset)
{
    // Letter and entry advance together, so letter - nb_string1 is the entry of an added letter
    // throughout: with nb_string1 at 4 and one entry present, the new string gets letter 5 and
    // entry 1.
    const uint32_t letter = r->nb_strings;
    const uint32_t entry = r->added_count;
    if (set_at_dl_tab(r->infos, entry, info) == nullptr || set_at_dl_tab(r->offsets, entry, static_cast<int32_t>(offset)) == nullptr ||
        !strcat_sep_d_string(r->strings, text))
        return QV_NONE;   // memory error already reported
    // The type, letter + 1, is set after the tables are filled. A failure above leaves the state
    // without a letter and both counts unchanged, so the same entry is simply overwritten next
    // time.
    set_type_at_l13(r->tree, s, letter + 1);
    r->nb_strings++;
    r->added_count++;
    return letter;
}

// The string of an added entry inside strings, or null for an entry it does not hold.
const char *entry_text(const alp_dic_d143 *r, uint32_t entry)
{
    if (entry >= r->added_count)
        return nullptr;
    // Offsets lie in an int32 table; going through uint32_t keeps one above 2147483647 from
    // turning negative when widened.
    const auto offset = static_cast<uint64_t>(static_cast<uint32_t>(get_at_dl_tab(r->offsets, entry)));
    // The empty string's entry may sit one past the buffer's end (its offset is taken
    // before the empty text is appended).
    if (offset > r->strings->length)
        return "";
    return get_buff_d_string(r->strings) + offset;
}

int write_ok(int a)
{
    return a != 0 ? 1 : 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Life cycle.

alp_dic_d143 *init_alp_dic_d143(uint32_t size)
{
    alp_dic_d143 *r = new_record(room_for(size), 100);
    if (r == nullptr)
        return nullptr;
    // State 0 must exist before the walk of the addition. The empty string then becomes letter 0,
    // the value the zeroed epsilon_letter already has.
    if (add_state_atl13(r->tree) == 0 || in_add_alp_dic_d143(nullptr, "", r) == QV_NONE) {
        rm_alp_dic_d143(r, r->owner);
        return nullptr;
    }
    return r;
}

alp_dic_d143 *fso_to_alp_dic_d143(fso *automaton)
{
    if (QV_FAILED(automaton != nullptr))
        return nullptr;
    const uint32_t n = automaton->nb_states;
    uint32_t words = 0;
    if (n > 0) {
        auto *counts = static_cast<uint32_t *>(qv_alloc0(sizeof(uint32_t) * n));
        if (counts == nullptr)
            return nullptr;
        // Puts into counts, for each state, the number of words that can be read from it; state 0
        // gives the total, or QV_NONE when a cycle makes it endless.
        pthnb_fsobject(counts, automaton);
        words = counts[0];
        qv_free(counts);
        if (words == QV_NONE) {
            QV_RAISE(QV_ERR_ERROR, "The automaton has a cycle: its words cannot be letters.");
            return nullptr;
        }
    }
    alp_dic_d143 *r = init_alp_dic_d143(1000);
    if (r == nullptr)
        return nullptr;
    // Letter 0 stays the empty string's, so 3 words take letters 1 to 3 and nb_string1 is 4. The
    // entry made by init_alp_dic_d143 still counts, which puts nb_strings at 5 and gives the next
    // new string letter 5.
    r->nb_string1 = words + 1;
    r->nb_strings = r->nb_string1 + r->added_count;
    r->base_automaton = automaton;
    // From here the record holds a use of the automaton. On the earlier null returns none was
    // taken and the automaton stays wholly the caller's, as compress_alp_dic_d143 relies on.
    if (automaton->owner == 0)
        automaton->count++;
    return r;
}

void rm_alp_dic_d143(alp_dic_d143 *record, int32_t owner)
{
    if (record == nullptr || record->owner != owner || !drop_shared_use(record->count, true))
        return;
    free_parts(record);
    release_base(record);
    qv_free(record);
}

void free_alp_dic_d143(alp_dic_d143 *record)
{
    QV_RAISE(QV_ERR_WARNING, "Call rm_alp_dic_d143() instead.\n");
    if (record == nullptr)
        return;
    free_parts(record);
    qv_free(record);
}

// ---------------------------------------------------------------------------------------
// Letters.

uint32_t in_alp_dic_d143(int32_t *info, const char *text, alp_dic_d143 *r, void *)
{
    if (QV_FAILED(r != nullptr) || text == nullptr)
        return QV_NONE;
    // The base is asked first, and in_add_alp_dic_d143 adds only what it lacks, so the tree is not
    // searched for a base string.
    const uint32_t base = in_base(info, text, r);
    if (base != QV_NONE)
        return base;
    const unsigned char *rest = nullptr;
    bool all = false;
    const uint32_t s = walk_tree(r->tree, reinterpret_cast<const unsigned char *>(text), &rest, &all);
    // Being able to follow each byte is not enough: after "cat" alone, "ca" ends in a state of
    // type 0 and is unknown.
    const uint32_t t = all ? get_type_at_l13(r->tree, s) : 0;
    if (t == 0)
        return QV_NONE;
    if (info != nullptr)
        *info = get_at_dl_tab(r->infos, t - 1 - r->nb_string1);
    return t - 1;
}

// info works both ways: for a known string it receives the stored info, for a new one it supplies
// it. Base and tree are searched before the lock is looked at, so a locked alphabet still gives
// the letters it has.
uint32_t in_add_alp_dic_d143(int32_t *info, const char *text, alp_dic_d143 *r)
{
    if (QV_FAILED(r != nullptr) || text == nullptr)
        return QV_NONE;
    const uint32_t base = in_base(info, text, r);
    if (base != QV_NONE)
        return base;
    const unsigned char *rest = nullptr;
    bool all = false;
    uint32_t s = walk_tree(r->tree, reinterpret_cast<const unsigned char *>(text), &rest, &all);
    if (all) {
        const uint32_t t = get_type_at_l13(r->tree, s);
        if (t != 0) {
            if (info != nullptr)
                *info = get_at_dl_tab(r->infos, t - 1 - r->nb_string1);
            return t - 1;
        }
    }
    // A locked alphabet keeps its numbering: a new string gets no letter.
    if (r->locked) {
        QV_RAISE(QV_ERR_ERROR, "%s", locked_error);
        return QV_NONE;
    }
    const int32_t new_info = info != nullptr ? *info : ALP_DIC_D143_DEFAULT_INFO;
    // strings holds the texts one after another with a NUL between them. After "cat" the length is
    // 3, so "dog" goes to offset 4; into an empty buffer the first non-empty text goes to 0. The
    // offset must be worked out before record_letter appends the text.
    const uint64_t length = r->strings->length;
    if (all)   // a proper prefix of added strings: its end state exists
        return record_letter(r, s, text, new_info, static_cast<uint32_t>(length + 1));
    // For "car" after "cat", only the r is left: one state is added and linked from the state
    // after "ca". add_state_atl13 gives the new number of states, so the new state is states - 1.
    for (; *rest != 0; rest++) {
        const uint32_t states = add_state_atl13(r->tree);
        if (states == 0 || add_tr_atl13_ordered(r->tree, s, *rest, states - 1) == nullptr)
            return QV_NONE;   // error already reported
        s = states - 1;
    }
    return record_letter(r, s, text, new_info, length == 0 ? 0 : static_cast<uint32_t>(length + 1));
}

// The string of a base letter into text; 1, or 0 when the base gives none.
static int base_text(d_string *text, uint32_t letter, alp_dic_d143 *r)
{
    // Letter 0 has no word in the automaton, and a transducer base gives no strings at all, so its
    // letters have a number but no text.
    if (r->base_automaton == nullptr || letter == 0)
        return 0;
    return nb_to_dstring_fso(text, letter - 1, r->base_automaton, BASE_WEIGHT_BAND, BASE_LETTER_BAND) != nullptr ? 1
                                                                                                                : 0;
}

// Gives 1 only for an added string that fitted whole. The epsilon, a base letter and an added
// string that was cut give 0, and a letter without a string gives QV_NONE. A size of 0 writes
// nothing, so buffer may then be null.
int get_str_alp_dic_d143(char *buffer, uint32_t size, int32_t *info, uint32_t letter, alp_dic_d143 *r)
{
    if (QV_FAILED(r != nullptr) || QV_FAILED(buffer != nullptr || size == 0))
        return static_cast<int>(QV_NONE);
    auto copy_cut = [&](const char *text) {
        if (size == 0)
            return false;
        const size_t n = strlen(text);
        const size_t kept = std::min<size_t>(n, size - 1);
        memcpy(buffer, text, kept);
        buffer[kept] = '\0';
        return kept == n;
    };
    if (letter == r->epsilon_letter) {
        copy_cut("");
        return 0;
    }
    if (letter >= r->nb_strings)
        return static_cast<int>(QV_NONE);
    if (letter < r->nb_string1) {
        if (!base_text(r->scratch1, letter, r))
            return static_cast<int>(QV_NONE);
        copy_cut(get_buff_d_string(r->scratch1));
        return 0;
    }
    const char *text = entry_text(r, letter - r->nb_string1);
    if (text == nullptr)
        return static_cast<int>(QV_NONE);
    if (info != nullptr)
        *info = get_at_dl_tab(r->infos, letter - r->nb_string1);
    return copy_cut(text) ? 1 : 0;
}

// Gives 0 for the epsilon or a base letter and 1 for an added one; both mean that out holds a
// text. info is 1 for the epsilon and stays untouched for a base letter, so callers set it
// beforehand, as lst_alp_dic_d143 does.
int get_dstr_alp_dic_d143(d_string *out, int32_t *info, uint32_t letter, alp_dic_d143 *r)
{
    if (QV_FAILED(r != nullptr) || QV_FAILED(out != nullptr))
        return static_cast<int>(QV_NONE);
    if (letter == r->epsilon_letter) {
        strcpy_d_string(out, "");
        if (info != nullptr)
            *info = 1;
        return 0;
    }
    if (letter >= r->nb_strings)
        return static_cast<int>(QV_NONE);
    if (letter < r->nb_string1) {
        // out may be scratch1 itself, as text_of_letter passes it; the text is then built in
        // scratch2, so that the copy does not have one string as both source and target.
        d_string *scratch = out == r->scratch1 ? r->scratch2 : r->scratch1;
        if (!base_text(scratch, letter, r) || !strcpy_d_string(out, get_buff_d_string(scratch)))
            return static_cast<int>(QV_NONE);
        return 0;
    }
    const char *text = entry_text(r, letter - r->nb_string1);
    if (text == nullptr || !strcpy_d_string(out, text))
        return static_cast<int>(QV_NONE);
    if (info != nullptr)
        *info = get_at_dl_tab(r->infos, letter - r->nb_string1);
    return 1;
}

// ---------------------------------------------------------------------------------------
// String operations.

// The string of letter into text (the empty string for the epsilon); false when it has none.
static bool text_of_letter(d_string *text, uint32_t letter, alp_dic_d143 *r)
{
    const int got = get_dstr_alp_dic_d143(text, nullptr, letter, r);
    return got == 0 || got == 1;
}

// Gives the letter of the string with one character appended, adding the string when it is new:
// "ca" and t give the letter of "cat". In a locked alphabet a new string gives QV_NONE.
uint32_t concat_str_let_alp_dic_d143(alp_dic_d143 *r, uint32_t letter, uint32_t character)
{
    if (QV_FAILED(r != nullptr))
        return QV_NONE;
    if (character == r->neutral_char)
        return letter;
    const char c[2] = {static_cast<char>(character), '\0'};
    if (letter == r->epsilon_letter)
        return in_add_alp_dic_d143(nullptr, c, r);
    if (!text_of_letter(r->scratch1, letter, r) || !d_string_add_char(r->scratch1, c[0]))
        return QV_NONE;
    return in_add_alp_dic_d143(nullptr, get_buff_d_string(r->scratch1), r);
}

// For "carton" and "cart" the second letter comes back as it is; "cat" and "car" need the letter
// of "ca", which is added when it is new. A comparison can therefore enlarge the alphabet, or fail
// when it is locked.
uint32_t lcp_alp_dic_d143(alp_dic_d143 *r, uint32_t first, uint32_t second)
{
    if (QV_FAILED(r != nullptr))
        return QV_NONE;
    if (first == r->epsilon_letter || second == r->epsilon_letter)
        return r->epsilon_letter;
    if (!text_of_letter(r->scratch1, first, r) || !text_of_letter(r->scratch2, second, r))
        return QV_NONE;
    const char *a = get_buff_d_string(r->scratch1);
    const char *b = get_buff_d_string(r->scratch2);
    size_t i = 0;
    while (a[i] != 0 && a[i] == b[i])
        i++;
    if (a[i] == 0)
        return first;
    if (b[i] == 0)
        return second;
    // The cut is made in the scratch copy, so the stored string stays whole. The NUL and the
    // recorded length are changed together to keep them in agreement.
    get_buff_d_string(r->scratch1)[i] = '\0';
    set_last_char_pos_d_string(r->scratch1, i);
    return in_add_alp_dic_d143(nullptr, get_buff_d_string(r->scratch1), r);
}

// Takes prefix off the front of whole: "ca" from "cat" leaves the letter of "t", and a string from
// itself leaves that of the empty string. QV_NONE comes back when whole does not begin with
// prefix.
uint32_t inv_a_b_alp_dic_d143(alp_dic_d143 *r, uint32_t prefix, uint32_t whole)
{
    if (QV_FAILED(r != nullptr))
        return QV_NONE;
    if (prefix == r->epsilon_letter)
        return whole;
    if (!text_of_letter(r->scratch1, prefix, r) || !text_of_letter(r->scratch2, whole, r))
        return QV_NONE;
    const size_t n = r->scratch1->length;
    if (strncmp(get_buff_d_string(r->scratch1), get_buff_d_string(r->scratch2), n) != 0 || r->scratch2->length < n)
        return QV_NONE;
    // The remainder is copied out: an addition may grow the scratch strings' owner's tables.
    if (!strcpy_d_string(r->scratch1, get_buff_d_string(r->scratch2) + n))
        return QV_NONE;
    return in_add_alp_dic_d143(nullptr, get_buff_d_string(r->scratch1), r);
}

// ---------------------------------------------------------------------------------------
// Save points and locks.

void set_point_alp_dic_d143(alp_dic_d143 *r)
{
    // The first call fixes the point; once a mode is set, later calls do nothing.
    if (QV_FAILED(r != nullptr) || r->point_mode != ALP_DIC_D143_NO_POINT)
        return;
    // The mode records whether the tree can be brought back by clearing it. That works for an
    // empty alphabet and for one holding only the empty string as letter 0, which is type 1 on
    // state 0. With anything more, the mode is LATER and reset_alp_dic_d143 refuses.
    if (r->added_count == 0)
        r->point_mode = ALP_DIC_D143_POINT_EMPTY;
    else if (r->added_count == 1 && r->strings->length == 0 && get_type_at_l13(r->tree, 0) == 1)
        r->point_mode = ALP_DIC_D143_POINT_EPSILON;
    else
        r->point_mode = ALP_DIC_D143_POINT_LATER;
    r->point_length = r->strings->length;
}

// Letters given after the point become free again. With "", "cat" and "dog" as 0, 1 and 2, and the
// point set after "", nb_strings falls to 1 and the next new string gets letter 1, so holders must
// forget the letters they got after the point.
int reset_alp_dic_d143(alp_dic_d143 *r)
{
    if (QV_FAILED(r != nullptr))
        return 0;
    if (r->point_mode != ALP_DIC_D143_POINT_EMPTY && r->point_mode != ALP_DIC_D143_POINT_EPSILON)
        return 0;
    if (r->tree->nb_states > 1) {
        clear_at_l13(r->tree);
        clear_props_at_l13(r->tree);
        if (add_state_atl13(r->tree) == 0)
            return 0;
    }
    const bool epsilon = r->point_mode == ALP_DIC_D143_POINT_EPSILON;
    set_type_at_l13(r->tree, 0, epsilon ? 1 : 0);
    // The info and offset tables are left as they are: entries from added_count on are not read
    // and get overwritten by later additions.
    r->added_count = epsilon ? 1 : 0;
    r->nb_strings = r->nb_string1 + r->added_count;
    // The dropped strings go too: otherwise each document's strings would pile up behind the
    // point for the life of the alphabet.
    if (r->strings->length > r->point_length) {
        r->strings->length = r->point_length;
        get_buff_d_string(r->strings)[r->point_length] = '\0';
    }
    return 1;
}

void lock_alp_dic_d143(alp_dic_d143 *r)
{
    if (r != nullptr)
        r->locked = 1;
}

void unlock_alp_dic_d143(alp_dic_d143 *r)
{
    if (r != nullptr)
        r->locked = 0;
}

// Possible only while nothing has been added, because the copy shares the base but none of the
// added strings. Its own strings are numbered from there: over a base of 1000 letters the first
// one gets 1000. The lock is not copied, so the copy takes strings even when the source does not.
alp_dic_d143 *create_extendable_copy_alp_dic_143(alp_dic_d143 *r)
{
    if (QV_FAILED(r != nullptr))
        return nullptr;
    if (r->nb_strings != r->nb_string1) {
        QV_RAISE(QV_ERR_ERROR, "Operation not possible\n");
        return nullptr;
    }
    alp_dic_d143 *copy = new_record(room_for(r->nb_strings), 100);
    if (copy == nullptr)
        return nullptr;
    if (add_state_atl13(copy->tree) == 0) {
        rm_alp_dic_d143(copy, copy->owner);
        return nullptr;
    }
    // Set because no use of the base is taken here: the source must outlive the copy, and
    // release_base must leave the base alone.
    copy->base_borrowed = 1;
    copy->base_transducer = r->base_transducer;
    copy->base_automaton = r->base_automaton;
    copy->nb_strings = r->nb_strings;
    copy->nb_string1 = r->nb_string1;
    copy->star = r->star;
    copy->epsilon_letter = r->epsilon_letter;
    copy->neutral_char = r->neutral_char;
    return copy;
}

// ---------------------------------------------------------------------------------------
// Images, checks, listings.

alph_o *alp_dic_d143_to_static_hash_string(alp_dic_d143 *r)
{
    if (QV_FAILED(r != nullptr))
        return nullptr;
    hash_string *table = init_hash_string(std::max<uint32_t>(r->nb_strings, 1), 0);
    d_string *text = init_d_string(100);
    // The id mapping makes the table keep the letter given with each string, so the frozen copy
    // answers with the same letters even where some without a string are skipped.
    bool ok = table != nullptr && text != nullptr && set_id_mapping_hash_string(table) != 0;
    for (uint32_t letter = 0; ok && letter < r->nb_strings; letter++) {
        const int got = get_dstr_alp_dic_d143(text, nullptr, letter, r);
        if (got != 0 && got != 1)
            continue;   // a base letter without a string
        ok = add_elt_hash_string(table, get_buff_d_string(text), letter) != HASH_STRING_ADD_FAILED;
    }
    free_d_string(text);
    static_hash_string *frozen = ok ? hash_string_to_static_hash_string(table) : nullptr;
    rm_hash_string(table, 0);
    if (frozen == nullptr)
        return nullptr;
    alph_o *a = static_hash_string_to_alph_o(frozen);
    if (a == nullptr)
        free_static_hash_string(frozen);
    return a;
}

int assert_struct_alp_dic_d143(alp_dic_d143 *r)
{
    if (QV_FAILED(r != nullptr))
        return 0;
    if (r->base_automaton != nullptr)
        assert_struct_fsobject(r->base_automaton);
    assert_specific_at_l13(r->tree);
    assert_struct_dl_tab(r->infos);
    return 1;
}

uint64_t mem_alp_dic_d143(const alp_dic_d143 *r)
{
    if (r == nullptr)
        return 0;
    uint64_t size = sizeof(alp_dic_d143) + mem_at_l13(r->tree) + mem_dl_tab(r->infos) + mem_dl_tab(r->offsets) +
                    mem_d_string(r->strings);
    if (r->base_transducer != nullptr)
        size += mem_tr_d143(r->base_transducer);
    if (r->scratch1 != nullptr)
        size += mem_d_string(r->scratch1);
    if (r->scratch2 != nullptr)
        size += mem_d_string(r->scratch2);
    return size;
}

void display_alp_dic_d143(FILE *file, alp_dic_d143 *r, int level)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(r != nullptr))
        return;
    fprintf(file, "ALP_DIC_D143: alphabet\n");
    fprintf(file, "nb_strings: %d\n", static_cast<int>(r->nb_strings));
    fprintf(file, "nb_string1: %d\n", static_cast<int>(r->nb_string1));
    if (r->base_transducer != nullptr)
        fprintf(file, "TODO: Has a transducer of type TR_D143\n");
    fprintf(file, "-----------------------------\n");
    fprintf(file, "TREE (AT_L13):\n");
    display_at_l13(file, r->tree, level);
    fprintf(file, "STRINGS (2):\n");
    for (uint32_t entry = 0; entry < r->added_count; entry++)
        fprintf(file, "[%d]:%s\n", static_cast<int>(r->nb_string1 + entry), entry_text(r, entry));
}

void display_alp_dic_d143_std(alp_dic_d143 *r, int level)
{
    display_alp_dic_d143(qv_diag_stream(QV_DIAG_OUTPUT), r, level);
}

void lst_alp_dic_d143(FILE *file, alp_dic_d143 *r)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(r != nullptr))
        return;
    d_string *text = init_d_string(100);
    if (text == nullptr)
        return;
    // A letter without a string still gets a line, with an empty text, so lines stay in step with
    // letters. info starts at 0 for each, which is what base letters show.
    for (uint32_t letter = 0; letter < r->nb_strings; letter++) {
        int32_t info = 0;
        const int got = get_dstr_alp_dic_d143(text, &info, letter, r);
        fprintf(file, "%s : %d\n", got == 0 || got == 1 ? get_buff_d_string(text) : "", static_cast<int>(info));
    }
    free_d_string(text);
}

void lst_alp_dic_d143_std(alp_dic_d143 *r)
{
    lst_alp_dic_d143(qv_diag_stream(QV_DIAG_OUTPUT), r);
}

// ---------------------------------------------------------------------------------------
// Stream body.

int write_alp_dic_d143(FILE *file, alp_dic_d143 *r)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(r != nullptr))
        return 0;
    int ok = write_file_type(file, ALPH_O_KIND_HEADER, static_cast<int32_t>(ALPH_DICTIONARY));
    ok &= qv_write_int32_t(file, static_cast<int32_t>(ALP_DIC_D143_VERSION));
    int32_t cookie = 0;
    // A record already written to this file is stored as its cookie alone. Several holders, such
    // as alp4 records over one inner dictionary, then read back as sharing it.
    if (already_cooked_write_file_cookies(file, r, &cookie))
        return write_ok(ok & write_cookie_file_cookies(file, cookie));
    cookie = get_new_write_cookie_file_cookies(file, r);
    if (cookie < 0)
        return 0;
    ok &= write_cookie_first_time_file_cookies(file, cookie);
    // The reader depends on this order. star comes first because streams without a version have it
    // in the version's place.
    for (uint32_t v : {r->star, r->epsilon_letter, r->neutral_char, r->nb_strings, r->nb_string1})
        ok &= qv_write_int32_t(file, static_cast<int32_t>(v));
    if (r->base_transducer != nullptr)
        ok &= qv_write_int32_t(file, ALP_DIC_D143_TRANSDUCER_MARK) & write_tr_d143(file, r->base_transducer);
    else
        ok &= qv_write_int32_t(file, ALP_DIC_D143_NO_TRANSDUCER);
    if (r->base_automaton != nullptr) {
        ok &= qv_write_int32_t(file, ALP_DIC_D143_AUTOMATON_MARK);
        ok &= r->base_automaton->slots.write != nullptr ? r->base_automaton->slots.write(r->base_automaton, file) : 0;
    } else {
        ok &= qv_write_int32_t(file, static_cast<int32_t>(QV_NONE));
    }
    ok &= qv_write_int32_t(file, static_cast<int32_t>(r->added_count));
    if (ok == 0)
        return 0;
    ok &= write_at_l13(file, r->tree);
    for (const dl_tab *table : {r->infos, r->offsets}) {
        // The stored size is only a capacity, but the reader refuses one smaller than the number
        // of entries, so it is raised to at least that.
        ok &= qv_write_int32_t(file, static_cast<int32_t>(std::max(table->size, r->added_count)));
        for (uint32_t i = 0; i < r->added_count; i++)
            ok &= qv_write_int32_t(file, get_at_dl_tab(table, i));
    }
    ok &= qv_write_int32_t(file, static_cast<int32_t>(std::min<uint64_t>(r->strings->capacity, INT32_MAX)));
    if (r->added_count > 0) {
        const char *last = entry_text(r, r->added_count - 1);
        const uint64_t offset = static_cast<uint32_t>(get_at_dl_tab(r->offsets, r->added_count - 1));
        // The whole buffer up to the last string's NUL, never past what the buffer holds.
        uint64_t n = std::min<uint64_t>(offset + strlen(last), r->strings->length) + 1;
        // With "cat" and "dog", n is min(4 + 3, 7) + 1 = 8 and the length 7. With the creation's
        // empty string alone, the offset 1 is cut to the length 0 and n is 1. Either way n counts
        // the final NUL and exceeds the length, as the reader requires.
        ok &= qv_write_int32_t(file, static_cast<int32_t>(n));
        ok &= qv_write_int32_t(file, static_cast<int32_t>(r->strings->length));
        ok &= write_ok(fwrite(get_buff_d_string(r->strings), 1, n, file) == n);
    }
    return write_ok(ok);
}

namespace {

// Reads one layout for two entry points, which differ only in the messages they raise.
// older_takes_value tells whether older_version is a format for the number read or a plain text.
struct body_reader {
    FILE *file;
    const char *incorrect_type;
    const char *older_version;   // format with %u, or a plain text
    bool older_takes_value;

    bool i32(int32_t *v)
    {
        if (qv_try_read_int32_t(file, v))
            return true;
        QV_RAISE(QV_ERR_ERROR, corrupt_error, "the body ends early");
        return false;
    }

    alp_dic_d143 *read();
    bool read_body(alp_dic_d143 *r);
};

bool corrupt(const char *what)
{
    QV_RAISE(QV_ERR_ERROR, corrupt_error, what);
    return false;
}

alp_dic_d143 *body_reader::read()
{
    int32_t header = 0, type = 0, version = 0;
    if (!i32(&header) || !i32(&type))
        return nullptr;
    if (static_cast<uint32_t>(type) != ALPH_DICTIONARY) {
        QV_RAISE(QV_ERR_ERROR, "%s", incorrect_type);
        return nullptr;
    }
    if (!i32(&version))
        return nullptr;
    int32_t cookie = -1;
    // A stream of the older layout has neither version nor cookie: the word just read is already
    // star. A versioned stream replaces this value after its cookie.
    int32_t star = version;
    if (static_cast<uint32_t>(version) == ALP_DIC_D143_VERSION) {
        int32_t first_time = 0;
        cookie = read_cookie(file, &first_time);
        if (cookie < 0) {
            corrupt("the body ends early");
            return nullptr;
        }
        // A cookie met before stands for a record already read from this file. That same record
        // comes back, with no use added here, so each holder takes its own.
        if (!first_time)
            return static_cast<alp_dic_d143 *>(get_typed_object_from_file_cookies(cookie, ALPH_DICTIONARY, file));
        if (!i32(&star))
            return nullptr;
    } else if (older_takes_value) {
        QV_RAISE(QV_ERR_WARNING, older_version, static_cast<unsigned>(version));
    } else {
        QV_RAISE(QV_ERR_WARNING, "%s", older_version);
    }
    alp_dic_d143 *r = new_record(1, 1000);
    if (r == nullptr)
        return nullptr;
    r->star = static_cast<uint32_t>(star);
    // Registered before the body, as the writer numbered it.
    if (cookie >= 0 && !add_typed_object_file_cookies(cookie, r, ALPH_DICTIONARY, file)) {
        rm_alp_dic_d143(r, r->owner);
        return nullptr;
    }
    if (!read_body(r)) {
        // The entry under the cookie is cleared before the record goes, or a later reference to it
        // in the file would lead to freed memory.
        if (cookie >= 0)
            add_object_file_cookies(cookie, nullptr, file);
        rm_alp_dic_d143(r, r->owner);
        return nullptr;
    }
    return r;
}

// Fills r in the order in which write_alp_dic_d143 stores it. On false the parts read so far stay
// in r, for read() to release with the record.
bool body_reader::read_body(alp_dic_d143 *r)
{
    int32_t v[4];
    for (int32_t &x : v)
        if (!i32(&x))
            return false;
    r->epsilon_letter = static_cast<uint32_t>(v[0]);
    r->neutral_char = static_cast<uint32_t>(v[1]);
    r->nb_strings = static_cast<uint32_t>(v[2]);
    r->nb_string1 = static_cast<uint32_t>(v[3]);
    int32_t mark = 0;
    if (!i32(&mark))
        return false;
    if (mark == ALP_DIC_D143_TRANSDUCER_MARK) {
        r->base_transducer = read_tr_d143(file);
        if (r->base_transducer == nullptr)
            return false;
        // The record's own use, which release_base gives back; the automaton below gets one in the
        // same way.
        r->base_transducer->count++;
    } else if (mark != ALP_DIC_D143_NO_TRANSDUCER) {
        return corrupt("transducer marker");
    }
    if (!i32(&mark))
        return false;
    if (mark == ALP_DIC_D143_AUTOMATON_MARK) {
        int32_t tag = 0;
        if (!i32(&tag))
            return false;
        r->base_automaton = read_internal_fsobject(file, static_cast<uint32_t>(tag));
        if (r->base_automaton == nullptr)
            return false;
        r->base_automaton->count++;
    } else if (static_cast<uint32_t>(mark) != QV_NONE) {
        return corrupt("automaton marker");
    }
    int32_t added = 0;
    if (!i32(&added))
        return false;
    // Each letter is either in the base or added: 10 letters with 7 in the base need an added
    // count of 3. nb_string1 is compared first so that the unsigned subtraction cannot wrap.
    if (added < 0 || r->nb_string1 > r->nb_strings || r->nb_strings - r->nb_string1 != static_cast<uint32_t>(added))
        return corrupt("letter counts");
    r->added_count = static_cast<uint32_t>(added);
    at_l13 *tree = read_at_l13(file);
    if (tree == nullptr)
        return false;
    // The tree of new_record only held the place; it goes once the stored one has been read, so
    // r->tree is not null when reading fails.
    rm_at_l13(r->tree, r->tree->owner);
    r->tree = tree;
    tree->count = 1;
    if (tree->nb_states == 0)
        return corrupt("tree without a state");
    for (dl_tab *table : {r->infos, r->offsets}) {
        int32_t size = 0;
        if (!i32(&size))
            return false;
        if (size < added)
            return corrupt("table size");
        // The file is asked for all the bytes before the table grows, so that a count it cannot
        // supply costs no memory.
        qv_file_source in(file);
        if (!in.need(uint64_t{r->added_count} * 4, "dictionary alphabet table"))
            return false;
        if (!dl_tab_adjust_size(table, kept_capacity(static_cast<uint32_t>(size), r->added_count)))
            return false;
        for (uint32_t i = 0; i < r->added_count; i++) {
            int32_t x = 0;
            if (!i32(&x))
                return false;
            set_at_dl_tab(table, i, x);
        }
    }
    int32_t capacity = 0;
    if (!i32(&capacity))
        return false;
    if (r->added_count > 0) {
        int32_t n = 0, length = 0;
        if (!i32(&n) || !i32(&length))
            return false;
        // n counts the closing NUL and length does not, so n is at least 1 and above length.
        if (n < 1 || length < 0 || length >= n)
            return corrupt("strings length");
        qv_file_source in(file);
        if (!in.need(static_cast<uint64_t>(n), "dictionary alphabet strings"))
            return false;
        if (!d_string_adjust_size(r->strings, std::max<uint64_t>(kept_capacity(static_cast<uint32_t>(std::max(capacity, 0)),
                                                                                  static_cast<uint32_t>(n)),
                                                                   static_cast<uint64_t>(n) + 1)))
            return false;
        if (fread(get_buff_d_string(r->strings), 1, static_cast<size_t>(n), file) != static_cast<size_t>(n))
            return corrupt("the strings end early");
        get_buff_d_string(r->strings)[n] = '\0';
        r->strings->length = static_cast<uint64_t>(length);
        // An offset of length + 1 is allowed, as the creation's empty string has offset 1 in an
        // empty buffer. It is also the bound that keeps n - last below from wrapping, since length
        // is less than n.
        for (uint32_t i = 0; i < r->added_count; i++)
            if (static_cast<uint32_t>(get_at_dl_tab(r->offsets, i)) > static_cast<uint32_t>(length) + 1)
                return corrupt("string offset");
        // The writer stores the buffer up to the last string's end: a last string that ends
        // before the stored length would be written as a file this reader refuses.
        const auto last = static_cast<uint32_t>(get_at_dl_tab(r->offsets, r->added_count - 1));
        // For "cat" and "dog" with length 7, the last string starts at 4 and ends at 7, which
        // passes; a last offset of 0 would end at 3 and be refused.
        const char *text = get_buff_d_string(r->strings);
        if (last + strnlen(text + last, static_cast<size_t>(n) - last) < static_cast<uint64_t>(length))
            return corrupt("strings length");
    } else {
        clear_d_string(r->strings);
    }
    return true;
}

}  // namespace

alp_dic_d143 *read_alp_dic_d143(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    body_reader reader{file, "Incorrect type\n", "Older version (%u)\n", true};
    return reader.read();
}

alp_dic_d143 *fsz_read_alp_dic_d143(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    body_reader reader{file, "The file is of incorrect type.", "Older version of ALP_DIC_D143", false};
    return reader.read();
}

// ---------------------------------------------------------------------------------------
// The shell.

static uint32_t nbStrings_alp_dic_d143(alph_o *a)
{
    return dic_of(a)->nb_strings;
}

static uint32_t inAddString_alp_dic_d143(alph_o *a, const char *text)
{
    return in_add_alp_dic_d143(nullptr, text, dic_of(a));
}

static uint32_t inString_alp_dic_d143(alph_o *a, const char *text, void *engine)
{
    int32_t info = 0;
    return in_alp_dic_d143(&info, text, dic_of(a), engine);
}

static int getString_alp_dic_d143(alph_o *a, char *buffer, uint32_t size, uint32_t letter)
{
    return get_str_alp_dic_d143(buffer, size, nullptr, letter, dic_of(a));
}

// The shell's callers read 1 as "a text was given": the epsilon and base letters have one too.
static int getDString_alp_dic_d143(alph_o *a, d_string *out, uint32_t letter)
{
    const int got = get_dstr_alp_dic_d143(out, nullptr, letter, dic_of(a));
    return got == 0 ? 1 : got;
}

static int writeO_alp_dic_d143(alph_o *a, FILE *file)
{
    return write_ok(write_file_type(file, ALPH_O_KIND_HEADER, static_cast<int32_t>(ALPH_DICTIONARY)) &
                    write_alp_dic_d143(file, dic_of(a)));
}

static uint32_t epsilon_alp_dic_d143(alph_o *a)
{
    return dic_of(a)->epsilon_letter;
}

static void setEpsilon_alp_dic_d143(alph_o *a, uint32_t letter)
{
    // The whole letter: a dictionary's letters run far past a byte.
    dic_of(a)->epsilon_letter = letter;
}

static uint32_t concatStrLet_alp_dic_d143(alph_o *a, uint32_t letter, uint32_t character)
{
    return concat_str_let_alp_dic_d143(dic_of(a), letter, character);
}

static uint32_t lcpO_alp_dic_d143(alph_o *a, uint32_t first, uint32_t second)
{
    return lcp_alp_dic_d143(dic_of(a), first, second);
}

static uint32_t invAB_alp_dic_d143(alph_o *a, uint32_t prefix, uint32_t whole)
{
    return inv_a_b_alp_dic_d143(dic_of(a), prefix, whole);
}

static alph_o *getStar_alp_dic_d143(alph_o *a)
{
    return dic_of(a)->star ? a : nullptr;
}

static int assertO_alp_dic_d143(alph_o *a)
{
    return assert_struct_alp_dic_d143(dic_of(a));
}

// The shell's use of its record goes with the shell: wrap_alph_o took one only on a record
// without an owner.
static void release_shell(alph_o *a)
{
    alp_dic_d143 *r = dic_of(a);
    if (r->owner == 0)
        rm_alp_dic_d143(r, 0);
    free_alph_o(a);
}

static void rmO_alp_dic_d143(alph_o *a, int32_t owner)
{
    if (a->owner == owner && drop_shared_use(a->count, true))
        release_shell(a);
}

static void freeFSO_alp_dic_d143(alph_o *a)
{
    free_alp_dic_d143(dic_of(a));
    free_alph_o(a);
}

static alph_o *createExtendableCopy_alp_dic_d143(alph_o *a)
{
    alp_dic_d143 *copy = create_extendable_copy_alp_dic_143(dic_of(a));
    if (copy == nullptr)
        return nullptr;
    alph_o *shell = alp_dic_d143_to_alph_o(copy);
    if (shell == nullptr) {
        rm_alp_dic_d143(copy, copy->owner);
        return nullptr;
    }
    // The copy's base is still the source's, so a has to stay alive as long as this shell.
    shell->source = a;
    return shell;
}

static void lockO_alp_dic_d143(alph_o *a)
{
    lock_alp_dic_d143(dic_of(a));
}

static void unlockO_alp_dic_d143(alph_o *a)
{
    unlock_alp_dic_d143(dic_of(a));
}

static const alph_o_slots alp_dic_d143_slots = {
    .nbStrings = nbStrings_alp_dic_d143,
    .inAddString = inAddString_alp_dic_d143,
    .inString = inString_alp_dic_d143,
    .getString = getString_alp_dic_d143,
    .getDString = getDString_alp_dic_d143,
    .writeO = writeO_alp_dic_d143,
    .epsilon = epsilon_alp_dic_d143,
    .setEpsilon = setEpsilon_alp_dic_d143,
    .concatStrLet = concatStrLet_alp_dic_d143,
    .lcpO = lcpO_alp_dic_d143,
    .invAB = invAB_alp_dic_d143,
    .getStar = getStar_alp_dic_d143,
    .assertO = assertO_alp_dic_d143,
    .rmO = rmO_alp_dic_d143,
    .freeFSO = freeFSO_alp_dic_d143,
    .createExtendableCopy = createExtendableCopy_alp_dic_d143,
    .lockO = lockO_alp_dic_d143,
    .unlockO = unlockO_alp_dic_d143,
};

alph_o *alp_dic_d143_to_alph_o(alp_dic_d143 *record)
{
    return wrap_alph_o(record, ALPH_DICTIONARY, alp_dic_d143_slots);
}

// Record and shell at once; the record goes when the shell cannot be made.
static alph_o *wrap_new(alp_dic_d143 *record)
{
    if (record == nullptr)
        return nullptr;
    // A record read through a cookie may already be held elsewhere. Only one with no use yet is
    // released when the shell fails, since no one else could do it.
    const bool fresh = record->count == 0;
    alph_o *a = alp_dic_d143_to_alph_o(record);
    if (a == nullptr && fresh)
        rm_alp_dic_d143(record, record->owner);
    return a;
}

alph_o *new_alp_dic_d143_alph_o(uint32_t size)
{
    return wrap_new(init_alp_dic_d143(size));
}

alph_o *read_alph_o_alp_dic_d143(FILE *file)
{
    return wrap_new(read_alp_dic_d143(file));
}

alph_o *fsz_read_alph_o_alp_dic_d143(FILE *file)
{
    return wrap_new(fsz_read_alp_dic_d143(file));
}

alph_o *create_alph_o_alp_dic_d143(uint32_t size)
{
    return new_alp_dic_d143_alph_o(size != 0 ? size : 10000);
}

alph_o *create_star_alph_o_alp_dic_d143(alph_o *chars)
{
    alph_o *a = new_alp_dic_d143_alph_o(1000);
    if (a != nullptr) {
        dic_of(a)->star = 1;
        // Appending the character alphabet's epsilon then leaves a letter unchanged in
        // concat_str_let_alp_dic_d143.
        if (chars != nullptr && chars->slots.epsilon != nullptr)
            dic_of(a)->neutral_char = chars->slots.epsilon(chars);
    }
    return a;
}

alph_o *fso_to_alph_o_alp_dic_d143(fso *f)
{
    return wrap_new(fso_to_alp_dic_d143(f));
}

// Builds a new alphabet over a minimal numbered automaton of the strings r can spell out, and
// leaves r as it is. Letters are numbered anew, so r's letters do not carry over. Null means
// either that r is already compact or that a step failed.
alp_dic_d143 *compress_alp_dic_d143(alp_dic_d143 *r)
{
    if (QV_FAILED(r != nullptr))
        return nullptr;
    // A numbered base with nothing added but the creation's empty string is already the
    // compact form.
    if (r->base_automaton != nullptr && r->added_count <= 1 && r->strings->length == 0)
        return nullptr;
    at_l13 *words = duplicate_at_l13(r->tree);
    d_string *text = init_d_string(100);
    if (words == nullptr || text == nullptr) {
        free_at_l13(words);
        free_d_string(text);
        return nullptr;
    }
    // The types hold different letters, which would keep the ends of two words from being merged.
    // With one common mark, the endings of "cats" and "dogs" can share states.
    for (uint32_t s = 0; s < words->nb_states; s++)
        if (get_type_at_l13(words, s) != 0)
            set_type_at_l13(words, s, AT_L13_TERMINAL);
    // Base strings are not in the tree, so each is spelled out and added as a path; letters
    // without a string are passed over.
    for (uint32_t letter = 0; letter < r->nb_string1; letter++) {
        const int got = get_dstr_alp_dic_d143(text, nullptr, letter, r);
        if (got == 0 || got == 1)
            add_path_tree_atl13(words, 0, get_buff_d_string(text), AT_L13_TERMINAL);
    }
    free_d_string(text);
    if (!gmnm_atl13(words, GMNM_ATL13_REDUCE, nullptr, nullptr)) {
        free_at_l13(words);
        return nullptr;
    }
    tr_l143 *numbering = init_tr_l143(words->nb_states + 1);
    const int numbered = numbering != nullptr ? order_atl13_trl143(numbering, words) : 0;
    free_at_l13(words);
    if (!numbered) {
        if (numbering != nullptr)
            rm_tr_l143(numbering, numbering->owner);
        return nullptr;
    }
    // On success base takes numbering over; only a failure leaves it to be released here.
    fso *base = tr_l143_to_fsobject(numbering);
    if (base == nullptr) {
        rm_tr_l143(numbering, numbering->owner);
        return nullptr;
    }
    alp_dic_d143 *compressed = fso_to_alp_dic_d143(base);
    if (compressed == nullptr)
        rm_fsobject(base);
    return compressed;
}

alph_o *compressO_alp_dic_d143(alph_o *a)
{
    if (QV_FAILED(a != nullptr))
        return nullptr;
    return wrap_new(compress_alp_dic_d143(dic_of(a)));
}
