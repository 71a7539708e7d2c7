// c_mdic_lookup: prefix walks over the word automaton, the greedy segmentation and the
// rendering of a segment's info.
#include "qvcjk/chinese/c_mdic_lookup.h"

#include "qvcjk/chinese/c_mdic.h"
#include "qvcjk/dic_walk.h"
#include "qvfs/core/fso.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

// Finds dictionary words at the start of a text, cuts a whole text greedily into segments and
// turns segment values into readable info. Look-ups go through a dic_walker, which reports each
// word it meets with its length and final value; the callers differ in whether they keep all of
// them or just the last. Values of 2 and up lead to the dictionary's info strings through info_of,
// while value 0 and the CJK_SEG_ codes have fixed names. The dictionary is only read, and results
// go into tables and strings supplied by the caller.
constexpr uint16_t kFirstChinese = 0x4E00;   // units below count as non-Chinese

// Collects every word that starts the text, shortest first, as parallel entries: lengths[k] and
// values[k] describe one word. A null index is accepted, for automata that have none.
uint32_t prefixes_into(dl_tab *lengths, const uint16_t *text, fso *f, const dic_walk_index *index, dl_tab *values)
{
    if (QV_FAILED(lengths != nullptr && values != nullptr && text != nullptr))
        return 0;
    uint32_t k = 0;
    const dic_walker walker(f, index);
    walker.words_to_nul(text, [&](uint32_t length, int32_t v) {
        if (set_at_dl_tab(lengths, k, static_cast<int32_t>(length)) == nullptr ||
            set_at_dl_tab(values, k, v) == nullptr)
            return false;   // memory error raised; the prefixes so far stand
        // Counted only after both stores succeed, so the returned number never covers a length
        // without its value.
        k++;
        return true;
    });
    return k;
}

const d_ustring *info_of(const c_mdic *dic, int32_t value)
{
    // The lower bound is tested before the subtraction, which would otherwise wrap to a huge
    // index. Value 2 gives string 0; value 7 gives string 5, or null when the dictionary has only
    // five strings.
    if (dic == nullptr || value < C_MDIC_FIRST_ENTRY || dic->infos == nullptr)
        return nullptr;
    const uint32_t k = static_cast<uint32_t>(value - C_MDIC_FIRST_ENTRY);
    return k < dic->nb_infos ? dic->infos[k] : nullptr;
}

// Fixed name of a value that is not a dictionary entry, or null to send the caller on to the info
// strings. Value 0, which c_segment_ustring gives to non-Chinese runs and unmatched characters,
// reads UNKN, distinct from the UNKNOWN of CJK_SEG_UNKNOWN.
const char *code_text(int32_t value)
{
    switch (value) {
    case 0:
        return "UNKN";
    case CJK_SEG_ASCII:
    case CJK_SEG_FULL_LATIN:
        return "ASCII";
    case CJK_SEG_KATAKANA:
        return "KATAKANA";
    case CJK_SEG_HIRAGANA:
        return "HIRAGANA";
    case CJK_SEG_UNKNOWN:
        return "UNKNOWN";
    case CJK_SEG_NUM:
        return "NUM";
    default:
        return nullptr;
    }
}

bool is_digit(uint16_t c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Prefix walks.

uint32_t prefixes_in_num_fso_fast(dl_tab *lengths, const uint16_t *text, const c_mdic *dic, dl_tab *values)
{
    if (QV_FAILED(dic != nullptr))
        return 0;
    return prefixes_into(lengths, text, dic->words, dic->walk, values);
}

uint32_t prefixes_in_num_fso(dl_tab *lengths, const uint16_t *text, fso *automaton, dl_tab *values)
{
    return prefixes_into(lengths, text, automaton, nullptr, values);
}

// Returns 0 when no word starts the text, and then leaves *value untouched, so callers must test
// the length before using the value.
uint32_t c_longest_prefixes_ustring_fso(const uint16_t *text, const c_mdic *dic, int32_t *value)
{
    if (QV_FAILED(text != nullptr && dic != nullptr && value != nullptr))
        return 0;
    // Lengths only grow along the walk: the last prefix met is the longest.
    uint32_t longest = 0;
    const dic_walker walker(dic->words, dic->walk);
    walker.words_to_nul(text, [&](uint32_t length, int32_t v) {
        longest = length;
        *value = v;
        return true;
    });
    return longest;
}

int32_t lookup_fso_entry(const uint16_t *word, fso *automaton)
{
    if (word == nullptr || automaton == nullptr)
        return 0;
    uint32_t length = 0;
    while (word[length] != 0)
        length++;
    // Walks without an index, since the one kept in a dictionary is built from its own word
    // automaton and not from this one.
    const int32_t v = dic_walker(automaton, nullptr).word_type(word, length);
    // Final value 6 gives frequency 5. A result of 0 can mean an unlisted word or a final value of
    // 1.
    return v != 0 ? v - 1 : 0;
}

// ---------------------------------------------------------------------------------------
// Infos.

int get_token_info_by_type_c_mdic(d_ustring *out, int32_t value, const c_mdic *dic)
{
    if (QV_FAILED(out != nullptr))
        return 0;
    clear_d_ustring(out);
    const d_ustring *info = info_of(dic, value);
    if (info == nullptr)
        return 0;
    return strncpy_d_ustring(out, info->buff, info->length) != 0 ? 1 : 0;
}

// Gives the info of the longest word at the start of text, not of the text as a whole; whatever
// follows that word is ignored.
int get_token_info_c_mdic(d_ustring *out, const uint16_t *text, const c_mdic *dic)
{
    if (QV_FAILED(out != nullptr && text != nullptr && dic != nullptr))
        return 0;
    clear_d_ustring(out);
    int32_t value = 0;
    if (c_longest_prefixes_ustring_fso(text, dic, &value) == 0)
        return 0;
    return get_token_info_by_type_c_mdic(out, value, dic);
}

// Renders a value for display: a fixed name, or the info string with leading digits of each item
// removed and commas turned into spaces. For example "12n,3v" becomes "n v". An unknown value
// leaves out empty.
void get_wddicinfo_c_state_ustring(d_ustring *out, const uint16_t *, int32_t value, const c_mdic *dic)
{
    if (QV_FAILED(out != nullptr))
        return;
    clear_d_ustring(out);
    if (const char *text = code_text(value)) {
        strcat_ascii_d_ustring(out, text);
        return;
    }
    const d_ustring *info = info_of(dic, value);
    if (info == nullptr)
        return;
    const uint16_t *s = info->buff;
    const uint32_t n = info->length;
    // One reservation is enough, because each unit of the info string adds at most one unit to the
    // output.
    if (d_ustring_additional_space(out, n + 1) == 0)
        return;
    // Every item consumes at least one unit, so the loop ends within the string.
    uint32_t i = 0;
    while (i < n) {
        if (s[i] == ',')
            i++;
        // A line feed also ends an item but adds no space, so the items on either side of it are
        // joined.
        if (i < n && s[i] == '\n')
            i++;
        // Only digits at the head of an item are dropped: "3v2" gives "v2".
        while (i < n && is_digit(s[i]))
            i++;
        while (i < n && s[i] != ',' && s[i] != '\n')
            d_ustring_add_char(out, s[i++]);
        // The comma is turned into a space here but not consumed; the next round steps over it.
        if (i < n && s[i] == ',')
            d_ustring_add_char(out, ' ');
    }
}

// ---------------------------------------------------------------------------------------
// Segmentation.

uint32_t c_segment_ustring(dl_tab *out, const uint16_t *text, const c_mdic *dic)
{
    if (QV_FAILED(out != nullptr && text != nullptr && dic != nullptr))
        return 0;
    // One walker for the whole text: a walk per Chinese segment, no allocation per walk.
    const dic_walker walker(dic->words, dic->walk);
    uint32_t count = 0;
    uint32_t i = 0;
    while (text[i] != 0) {
        int32_t length = 0;
        int32_t value = 0;
        // A run of units below U+4E00 becomes one segment of value 0 with no look-up, so a word
        // that begins with such a unit is not found here. A word that begins with a Chinese
        // character may still run on into such units.
        if (text[i] < kFirstChinese) {
            while (text[i + length] != 0 && text[i + length] < kFirstChinese)
                length++;
        } else {
            // Each longer word overwrites the shorter one, leaving the longest. The choice is
            // final: there is no backtracking if the rest of the text then matches badly.
            walker.words_to_nul(text + i, [&](uint32_t l, int32_t v) {
                length = static_cast<int32_t>(l);
                value = v;
                return true;
            });
            // An unmatched character becomes a segment of one unit; with length 0 the loop would
            // never advance.
            if (length == 0) {
                length = 1;
                value = 0;
            }
        }
        // Segment k fills entries 2k and 2k + 1. The text "ab" followed by a two-character word of
        // value 9 gives 2, 0, 2, 9 and a count of 2.
        if (set_at_dl_tab(out, 2 * count, length) == nullptr || set_at_dl_tab(out, 2 * count + 1, value) == nullptr)
            return 0;
        count++;
        i += static_cast<uint32_t>(length);
    }
    return count;
}

// ---------------------------------------------------------------------------------------
// Debugging.

void display_dicchinese_fso(FILE *stream, fso *automaton)
{
    // The listing works through the automaton's slot functions, so one that lacks any of those
    // tested here prints nothing.
    const fso_slots *slots = automaton != nullptr ? &automaton->slots : nullptr;
    if (stream == nullptr || slots == nullptr || automaton->nb_states == 0 || slots->labelX == nullptr ||
        slots->getTransX == nullptr || slots->freeTransX == nullptr || slots->firstTransX == nullptr ||
        slots->nextTransX == nullptr || slots->arrStateX == nullptr || slots->stateType == nullptr)
        return;
    fso_trans_iterator t(automaton);
    if (!t.ok())
        return;
    for (uint32_t s = 0; s < automaton->nb_states; s++) {
        // One line per state: its number and type, then its transitions with the label in
        // hexadecimal, such as "[0,0]:- 4e2d -> 3,".
        fprintf(stream, "[%d,%d]:", static_cast<int>(s), static_cast<int>(automaton->slots.stateType(automaton, s)));
        for (void *x = t.first(s); x != nullptr; x = t.next())
            fprintf(stream, "- %x -> %d,", automaton->slots.labelX(automaton, x, 0),
                    static_cast<int>(automaton->slots.arrStateX(automaton, x)));
        fputc('\n', stream);
    }
}
