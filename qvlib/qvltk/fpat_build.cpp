// Phrase matcher builders: from a dictionary automaton, strings, a regular expression or
// sorted entry streams; attaching a tokenizer; compaction into the direct-access forms.
#include "qvltk/fpat_build.h"

#include <cctype>
#include <cstring>
#include <string>

#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/algo/at_l13_minimise.h"
#include "qvfs/algo/at_l13_paths.h"
#include "qvfs/algo/at_l44_incmin.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_copy.h"
#include "qvfs/algo/fso_det.h"
#include "qvfs/algo/fso_minimise.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/algo/fso_reverse.h"
#include "qvfs/algo/fso_traversal.h"
#include "qvfs/core/props.h"
#include "qvfs/core/prune.h"
#include "qvfs/repr/tr_d143.h"
#include "qvfs/repr/tr_d143_fso.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/algo/tr_l143_dict.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_build_support.h"
#include "qvltk/treg.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/case.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

using qvltk_build::fso_holder;

constexpr uint32_t MULTIPLE_STR_ROOM = 100;   // first state room of a list of strings
constexpr uint32_t STR_ROOM_EXTRA = 10;       // states beyond the length of a single string

// The automaton of the entries read backwards: pruned, reversed, determinised, minimised
// and pruned again. Null after an error of those operations.
fso *reversed_dictionary(fso *dictionary)
{
    // Each intermediate automaton is released once the next one exists, so no more than two are
    // held at a time besides the dictionary, which stays the caller's.
    fso_holder pruned(prune_fso(dictionary, PRUNE_INTO_RESULT));
    if (pruned.f == nullptr)
        return nullptr;
    fso_holder reversed(reverse_fso(pruned.f));
    if (reversed.f == nullptr)
        return nullptr;
    rm_fsobject(pruned.release());
    // An automaton without states is a valid result, not an error, and skips the remaining steps.
    if (reversed.f->nb_states == 0)
        return reversed.release();
    // Reversal can leave several arcs with the same byte to choose from: "ab" and "cb" both start
    // with b when read backwards. Determinisation merges such arcs, and minimisation then works on
    // the result.
    fso_holder det(det_fsobject(nullptr, reversed.f, 0));
    if (det.f == nullptr)
        return nullptr;
    rm_fsobject(reversed.release());
    gmnm_fso(det.f, 1, nullptr, nullptr, nullptr);
    return prune_fso(det.f, PRUNE_INTO_RESULT);
}

// A matcher holding the two automata (one use each) and the failure table.
fpat *make_matcher(fso *forward, dl_tab *fail, uint32_t fail_count, fso *reversed)
{
    fpat *matcher = init_fpat();
    // Nothing has been counted or stored yet, so on null the caller still owns both automata and
    // the failure table and must free them. On success the table belongs to the matcher.
    if (matcher == nullptr)
        return nullptr;
    forward->count++;
    matcher->forward = forward;
    matcher->fail = fail;
    matcher->fail_count = fail_count;
    if (reversed != nullptr) {
        reversed->count++;
        matcher->reversed = reversed;
    }
    return matcher;
}

// The forward automaton and failure table of dictionary, into a new matcher without its
// reversed automaton; null after an error.
fpat *forward_matcher(fso *dictionary)
{
    const uint32_t n = dictionary->nb_states;
    // Forward states are pairs, so they can outnumber the dictionary's states; the table starts
    // with room for two each. The test keeps the doubling from wrapping: 3000000000 states would
    // otherwise ask for only 1705032704 entries.
    dl_tab *fail = init_dl_tab(n > UINT32_MAX / 2 ? UINT32_MAX : 2 * n);
    if (fail == nullptr)
        return nullptr;
    uint32_t count = 0;
    fso *forward = build_forward_fso_fpat(fail, &count, dictionary);
    if (forward == nullptr) {
        free_dl_tab(fail);
        return nullptr;
    }
    fpat *matcher = make_matcher(forward, fail, count, nullptr);
    if (matcher == nullptr) {
        rm_fsobject(forward);
        free_dl_tab(fail);
    }
    return matcher;
}

// Sets the reversed automaton of a matcher built without it, taking one use; on null the
// matcher is released and null given.
fpat *with_reversed(fpat *matcher, fso *reversed)
{
    if (reversed == nullptr) {
        // Passing the record's own tag makes the owner test in rm_fpat succeed. The matcher is new
        // with a use count of 0, so this frees it with its forward automaton and failure table.
        rm_fpat(matcher, matcher->top.owner);
        return nullptr;
    }
    reversed->count++;
    matcher->reversed = reversed;
    return matcher;
}

// Only sets the flag; the caller must have folded the entries beforehand. Null passes through, so
// builders can wrap a call that may fail.
fpat *insensitive(fpat *matcher)
{
    if (matcher != nullptr)
        matcher->case_insensitive = 1;
    return matcher;
}

std::string lowered(const char *text)
{
    // The cast to unsigned char matters: where char is signed, a byte such as 0xC3 would reach
    // tolower as -61, which is outside its domain. Folding goes byte by byte, so the length never
    // changes.
    std::string out(text);
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Dictionary of entries as paths of an AT_L13, minimised when asked, then built.
fpat *build_from_entries(const char *const *entries, uint32_t count, uint32_t room, bool minimise)
{
    at_l13 *a = init_at_l13(room);
    if (a == nullptr)
        return nullptr;
    // The first state added is number 0, the root from which every path below starts.
    if (add_state_atl13(a) == 0) {
        free_at_l13(a);
        return nullptr;
    }
    // Each entry is looked up right after it is added, and one missing entry fails the whole
    // build. The empty entry is not looked up; its type is taken as given.
    for (uint32_t i = 0; i < count; i++) {
        add_path_tree_atl13(a, 0, entries[i], FPAT_ENTRY_TYPE);
        // A path cut short by a refused allocation would silently lose the entry.
        const uint32_t type = entries[i][0] == '\0' ? FPAT_ENTRY_TYPE : isin_at_l13(entries[i], a);
        if (type == 0 || type == QV_NONE) {
            free_at_l13(a);
            return nullptr;
        }
    }
    // Minimisation has to wait until all entries are in. It lets entries share their endings, as
    // "ab" and "cb" share the b, and a path added later through a shared state would extend both.
    // A single string is one chain with nothing to share, so its builder does not ask for it.
    if (minimise)
        gmnm_atl13(a, 1, nullptr, nullptr);
    fso *dictionary = at_l13_to_fsobject(a);
    // Until the wrapping succeeds the automaton is still freed by hand; afterwards it goes with
    // the dictionary object.
    if (dictionary == nullptr) {
        free_at_l13(a);
        return nullptr;
    }
    fpat *matcher = build_fpat(dictionary);
    rm_fsobject(dictionary);
    return matcher;
}

// Adapts an entry iterator to the incremental dictionary builder, which numbers a final
// state as the word's number plus one.
struct iterator_bridge {
    fpat_entry_iterator next;
    void *state;
    uint32_t cursor;
};

// The builder's own position argument is ignored; the position is kept in the bridge's cursor.
const char *next_entry(uintptr_t *, uint32_t *number, void *state)
{
    auto *bridge = static_cast<iterator_bridge *>(state);
    int32_t type = 0;
    // A final type of 5 is passed on as number 4, which the builder turns back into 5. The type
    // starts at 0 so that number has a defined value even when the iterator ends without writing
    // one.
    const char *entry = bridge->next(&bridge->cursor, &type, bridge->state);
    *number = static_cast<uint32_t>(type) - 1;
    return entry;
}

fso *dictionary_from_iterator(fpat_entry_iterator next, void *state, int flag)
{
    // Every pass gets a new bridge with its cursor at 0, so the backward stream starts from its
    // own beginning. The state pointer is shared by both passes.
    iterator_bridge bridge{next, state, 0};
    return inc_build_from_iterator_at_l44(next_entry, &bridge, flag);
}

}  // namespace

fpat *build_fpat(fso *dictionary)
{
    if (dictionary == nullptr)
        return nullptr;
    fpat *matcher = forward_matcher(dictionary);
    if (matcher == nullptr)
        return nullptr;
    // The reversed automaton is computed only once the forward half exists. If it fails,
    // with_reversed releases that half, so callers never receive a matcher lacking its reversed
    // automaton through an error.
    return with_reversed(matcher, reversed_dictionary(dictionary));
}

fpat *build_fpat_insensitive(fso *dictionary)
{
    if (dictionary == nullptr)
        return nullptr;
    // Labels are lowered in a separate automaton, so the caller's dictionary keeps its case.
    fso_holder folded(init_fso_from_fso_model(dictionary, 1));
    if (folded.f == nullptr)
        return nullptr;
    fso_tolower(folded.f, dictionary);
    return insensitive(build_fpat(folded.f));
}

fpat *inc_build_from_iterator_fpat(fpat_entry_iterator forward, fpat_entry_iterator backward, void *state, int flag)
{
    if (forward == nullptr || backward == nullptr)
        return nullptr;
    fso_holder dictionary(dictionary_from_iterator(forward, state, flag));
    if (dictionary.f == nullptr)
        return nullptr;
    fpat *matcher = forward_matcher(dictionary.f);
    if (matcher == nullptr)
        return nullptr;
    // The forward dictionary is no longer needed and is dropped before the second one is built, so
    // the two are not in memory together.
    rm_fsobject(dictionary.release());
    // The second stream's automaton is used directly as the reversed one, without any reversal.
    // Both streams must therefore describe the same entries, since nothing here compares them.
    return with_reversed(matcher, dictionary_from_iterator(backward, state, flag));
}

fpat *build_from_str_fpat(const char *entry)
{
    if (entry == nullptr)
        return nullptr;
    const size_t length = std::strlen(entry);
    if (length > AT_L13_MAX_STATES)
        return nullptr;
    // A string of n bytes is a chain of n + 1 states: "cat" needs 4 and gets room for 13.
    return build_from_entries(&entry, 1, static_cast<uint32_t>(length) + STR_ROOM_EXTRA, false);
}

fpat *build_from_str_fpat_insensitive(const char *entry)
{
    if (entry == nullptr)
        return nullptr;
    // The lowered copy is a temporary that lives until the end of the full expression, so its text
    // stays valid throughout the build.
    return insensitive(build_from_str_fpat(lowered(entry).c_str()));
}

fpat *build_from_multiple_str_fpat(uint32_t count, d_strings *entries)
{
    if (entries == nullptr)
        return nullptr;
    // A count beyond the list is cut down to it: asking for 10 of 4 strings builds from 4.
    if (count > get_nb_strings_d_strings(entries))
        count = get_nb_strings_d_strings(entries);
    std::vector<const char *> list(count);
    for (uint32_t i = 0; i < count; i++)
        list[i] = get_at_d_strings(nullptr, entries, i);
    return build_from_entries(list.data(), count, MULTIPLE_STR_ROOM, true);
}

fpat *build_from_multiple_str_fpat_insensitive(uint32_t count, d_strings *entries)
{
    if (entries == nullptr)
        return nullptr;
    if (count > get_nb_strings_d_strings(entries))
        count = get_nb_strings_d_strings(entries);
    // The vector gets its full size up front because list keeps pointers into these strings.
    // Growing it later could move them and leave those pointers dangling.
    std::vector<std::string> folded(count);
    std::vector<const char *> list(count);
    for (uint32_t i = 0; i < count; i++) {
        folded[i] = lowered(get_at_d_strings(nullptr, entries, i));
        list[i] = folded[i].c_str();
    }
    return insensitive(build_from_entries(list.data(), count, MULTIPLE_STR_ROOM, true));
}

fpat *build_regex_fpat(const char *regex)
{
    if (regex == nullptr)
        return nullptr;
    fso_holder dictionary(regex_to_fso_treg(regex, nullptr, nullptr, nullptr));
    if (dictionary.f == nullptr)
        return nullptr;
    return build_fpat(dictionary.f);
}

void fold_regex_fpat(char *out, const char *regex)
{
    bool in_name = false;
    for (; *regex != '\0'; regex++, out++) {
        const auto c = static_cast<unsigned char>(*regex);
        // The group runs from "(?$" to the next ")", so "AB(?$Dir/F.txt)C" becomes
        // "ab(?$Dir/F.txt)c". The comparison stops at the terminator, so it never reads past a
        // short tail.
        if (!in_name && std::strncmp(regex, "(?$", 3) == 0)
            in_name = true;
        else if (in_name && c == ')')
            in_name = false;
        *out = in_name ? static_cast<char>(c) : static_cast<char>(std::tolower(c));
    }
    *out = '\0';
}

fpat *build_regex_fpat_insensitive(const char *regex)
{
    if (regex == nullptr)
        return nullptr;
    // The output is exactly as long as the input, and the final NUL lands on the string's own
    // terminator.
    std::string folded(std::strlen(regex), '\0');
    fold_regex_fpat(folded.data(), regex);
    return insensitive(build_regex_fpat(folded.c_str()));
}

void add_tkzo_fpat(fpat *matcher, tokenizer_o *tokenizer, case_semantic *semantic)
{
    if (matcher == nullptr)
        return;
    // The old parts are released before the new ones are stored. To pass the tokenizer the matcher
    // already holds, the caller must bring a further use of it, or this release may free it.
    if (matcher->tokenizer != nullptr)
        rm_tokenizer_o(matcher->tokenizer, 0);
    if (matcher->case_semantic != nullptr)
        rm_case_semantic(matcher->case_semantic, 0);
    matcher->tokenizer = tokenizer;
    matcher->case_semantic = semantic;
}

namespace {

// The forward automaton compiled; the failure table follows the renumbering. False (the
// matcher unchanged) when the compilation failed.
bool compact_forward(fpat *matcher)
{
    fso *forward = matcher->forward;
    // The cast is valid only because at_l13_at_dir_13_fpat checks for FSO_AT_L13 before calling.
    auto *automaton = static_cast<at_l13 *>(forward->surface);
    // bases receives the new number of each old state; fail is the failure table rebuilt in those
    // numbers.
    dl_tab *bases = init_dl_tab(automaton->nb_states);
    dl_tab *fail = init_dl_tab(automaton->nb_states);
    if (bases == nullptr || fail == nullptr) {
        free_dl_tab(bases);
        free_dl_tab(fail);
        return false;
    }
    // Every forward state must survive: the failure table names them all, and the
    // compiler would otherwise renumber a pruned copy.
    props *p = automaton->props;
    // The two flags are overridden only for the compilation and put back before its outcome is
    // tested, so a failed attempt leaves the old automaton's properties as they were.
    const uint8_t pruned = p->pruned, accessible = p->accessible;
    p->pruned = PROP_YES;
    p->accessible = PROP_YES;
    at_dir_13 *compiled = at_l13_to_at_dir_13(automaton, bases, 1);
    p->pruned = pruned;
    p->accessible = accessible;
    fso *wrapped = compiled != nullptr ? at_dir_13_to_fsobject(compiled) : nullptr;
    if (wrapped == nullptr) {
        rm_at_dir_13(compiled, 0);
        free_dl_tab(bases);
        free_dl_tab(fail);
        return false;
    }
    uint32_t largest = 0;
    // Copied out because the count is needed again after the old automaton has been released.
    const uint32_t automaton_states = automaton->nb_states;
    for (uint32_t i = 0; i < automaton_states && i < matcher->fail_count; i++) {
        // Both the position and the value are translated. If state 2 falls back to state 1, and
        // the compiler moved 2 to 40 and 1 to 17, entry 40 of the new table holds 17.
        const auto to = static_cast<uint32_t>(get_at_dl_tab(bases, i));
        const auto old_fail = static_cast<uint32_t>(get_at_dl_tab(matcher->fail, i));
        set_at_dl_tab(fail, to, get_at_dl_tab(bases, old_fail));
        if (to > largest)
            largest = to;
    }
    free_dl_tab(bases);
    wrapped->count++;
    rm_fsobject(forward);
    free_dl_tab(matcher->fail);
    matcher->forward = wrapped;
    matcher->fail = fail;
    // New numbers need not be consecutive, so the length follows the largest one: states moved to
    // 0, 17 and 40 give a count of 41, not 3.
    matcher->fail_count = automaton_states == 0 ? 0 : largest + 1;
    return true;
}

bool compact_reversed(fpat *matcher, int numbering)
{
    fso *reversed = matcher->reversed;
    auto *automaton = static_cast<at_l13 *>(reversed->surface);
    fso *wrapped = nullptr;
    if (numbering) {
        // Pruning and minimisation leave acyclicity unknown; numbering needs it established.
        if (automaton->props->acyclic != PROP_YES) {
            // A cycle means endlessly many entries, which cannot be numbered, so the conversion
            // fails and the reversed automaton stays in place.
            if (!is_acyclic_fso(reversed))
                return false;
            automaton->props->acyclic = PROP_YES;
        }
        tr_l143 *numbers = init_tr_l143(automaton->nb_states);
        if (numbers == nullptr)
            return false;
        tr_d143 *compiled = order_atl13_trl143(numbers, automaton) ? tr_l143_to_tr_d143(numbers, nullptr, 1) : nullptr;
        // The list form is only a step towards the compiled one and is released whether or not the
        // ordering and compilation succeeded.
        rm_tr_l143(numbers, 0);
        wrapped = compiled != nullptr ? tr_d143_to_fsobject(compiled) : nullptr;
        if (wrapped == nullptr) {
            rm_tr_d143(compiled, 0);
            return false;
        }
    } else {
        // No table of new state numbers is requested here: unlike the forward automaton, the
        // reversed one has no failure table that refers to its states.
        at_dir_13 *compiled = at_l13_to_at_dir_13(automaton, nullptr, 1);
        wrapped = compiled != nullptr ? at_dir_13_to_fsobject(compiled) : nullptr;
        if (wrapped == nullptr) {
            rm_at_dir_13(compiled, 0);
            return false;
        }
    }
    // The matcher is changed only from here on, after every step that can fail.
    wrapped->count++;
    rm_fsobject(reversed);
    matcher->reversed = wrapped;
    return true;
}

}  // namespace

fso *at_l13_at_dir_13_fpat(fpat *matcher, int numbering)
{
    if (matcher == nullptr)
        return nullptr;
    // Automata that are already compiled are skipped, so a second call converts nothing. If the
    // reversed conversion fails, the forward automaton may already be compiled, but its failure
    // table was replaced with it and the two still agree.
    if (matcher->forward != nullptr && matcher->forward->type == FSO_AT_L13 && !compact_forward(matcher))
        return nullptr;
    if (matcher->reversed != nullptr && matcher->reversed->type == FSO_AT_L13 &&
        !compact_reversed(matcher, numbering))
        return nullptr;
    // This is also null when the matcher never had a reversed automaton, so null alone does not
    // prove that a conversion failed.
    return matcher->reversed;
}

fso *atd_fpat(fpat *matcher) { return at_l13_at_dir_13_fpat(matcher, 0); }
