// hntagger_dic: the rule-based tagger's lexicon — life cycle, lookups and roots. Building
// from text lives in hntagger_dic_build.cpp, the binary record in hntagger_dic_io.cpp.
#include "qvtag/hntagger/hntagger_dic.h"

#include <cctype>
#include <cstring>

#include "qvcl/case_semantic_ext.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_dir_13.h"
#include "qvltk/sentence_token.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/hntagger/hntagger_result.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/hash_string.h"

namespace {

// One setting for the whole process: it applies to every dictionary and is read anew in each
// lookup. While it is nonzero, words stored whole are mostly turned away and matches by ending
// remain.
int reverse_compound_only = 0;

// The largest size_t can never equal a byte position, so by default no byte is replaced.
constexpr size_t kNoOverride = static_cast<size_t>(-1);

// A match of the word automaton: the analysis set and the matched length.
struct dic_match {
    uint32_t set = QV_NONE;
    uint32_t length = 0;
    bool found() const { return set != QV_NONE; }
};

const at_dir_13 *word_automaton(const hntagger_dic *dic)
{
    // The cast below is valid only for this automaton type; every other type is treated as having
    // no words. The pointer returned is borrowed from the dictionary.
    if (dic == nullptr || dic->word_fso == nullptr || dic->word_fso->type != FSO_AT_DIR_13)
        return nullptr;
    return static_cast<const at_dir_13 *>(dic->word_fso->surface);
}

// A stored value names set value - 1; anything outside the sets is no match.
uint32_t set_of_value(const hntagger_dic *dic, uint32_t value)
{
    // With 10 sets, value 1 names set 0 and value 10 names set 9, while 0, 11 and QV_NONE all give
    // no match. Testing value >= 1 first keeps value - 1 from wrapping around.
    return value != QV_NONE && value >= 1 && value - 1 < dic->set_count ? value - 1 : QV_NONE;
}

dic_match exact_match(const hntagger_dic *dic, const at_dir_13 *a, const char *word)
{
    dic_match m;
    m.set = set_of_value(dic, isin_at_dir_13(word, a));
    m.length = m.found() ? static_cast<uint32_t>(strlen(word)) : 0;
    return m;
}

// The longest stored ending of the n bytes of word, walking the reversed-word automaton from
// the last byte; the byte at position at reads as byte instead (the caller's word is const).
dic_match longest_ending(const hntagger_dic *dic, const at_dir_13 *a, const char *word, size_t n,
                         size_t at = kNoOverride, unsigned char byte = 0)
{
    dic_match best;
    uint32_t state = 0;
    for (size_t k = 0;; k++) {
        // The state is tested before the check for the end of the word, so n + 1 states are looked
        // at and a word stored whole is found with length n. For "walking" with "g" and "ing"
        // stored, best is set at k = 1 and again at k = 3.
        const uint32_t set = set_of_value(dic, state_type_at_dir_13(a, state));
        if (set != QV_NONE) {
            best.set = set;
            best.length = static_cast<uint32_t>(k);
        }
        if (k == n)
            break;
        const size_t pos = n - 1 - k;
        const unsigned char c = pos == at ? byte : static_cast<unsigned char>(word[pos]);
        state = transition_at_dir_13(a, state, c);
        if (state == QV_NONE)
            break;
    }
    return best;
}

bool flag_ok(const hntagger_dic *dic, uint32_t set)
{
    // A dictionary without the flag array approves no ending. The set must be a valid index, so
    // callers test for a match first.
    return dic->suffix_ok_flags != nullptr && dic->suffix_ok_flags[set] == 1;
}

bool set_has_tag(const hntagger_dic *dic, uint32_t set, int32_t tag)
{
    // The end marker normally stops the scan; entry_count bounds it when a set has none.
    for (uint32_t e = static_cast<uint32_t>(dic->set_start[set]); e < dic->entry_count; e++) {
        if (static_cast<uint32_t>(dic->entry_tags[e]) == HNTAGGER_END_OF_SET)
            return false;
        if (dic->entry_tags[e] == tag)
            return true;
    }
    return false;
}

// Writes the tags of first, then those of second that first lacks, then the end marker.
uint32_t fill_tags(dl_tab *tags, const hntagger_dic *dic, uint32_t first, uint32_t second)
{
    uint32_t n = 0;
    for (uint32_t e = static_cast<uint32_t>(dic->set_start[first]); e < dic->entry_count; e++) {
        const int32_t tag = dic->entry_tags[e];
        if (static_cast<uint32_t>(tag) == HNTAGGER_END_OF_SET)
            break;
        set_at_dl_tab(tags, n++, tag);
    }
    if (second != QV_NONE) {
        for (uint32_t e = static_cast<uint32_t>(dic->set_start[second]); e < dic->entry_count; e++) {
            const int32_t tag = dic->entry_tags[e];
            if (static_cast<uint32_t>(tag) == HNTAGGER_END_OF_SET)
                break;
            // A set {5, 7} followed by {7, 9} gives 5, 7, 9 and the end marker, and the return
            // value 3. The marker is not counted, so the list takes one cell more than the number
            // returned.
            if (!set_has_tag(dic, first, tag))
                set_at_dl_tab(tags, n++, tag);
        }
    }
    set_at_dl_tab(tags, n, static_cast<int32_t>(HNTAGGER_END_OF_SET));
    return n;
}

}   // namespace

hntagger_dic *init_hntagger_dic()
{
    auto *dic = static_cast<hntagger_dic *>(qv_alloc0(sizeof(hntagger_dic)));
    if (dic == nullptr)
        return nullptr;
    // Code 0 exists in the tag alphabet as the empty string, so the zeroed memory cannot serve as
    // "no tag" and these fields need QV_NONE.
    for (int32_t *tag : {&dic->inc_tag, &dic->proper_noun_tag, &dic->sep_tag, &dic->digit_tag, &dic->file_tag,
                         &dic->url_tag, &dic->date_tag, &dic->time_tag, &dic->newline_tag})
        *tag = static_cast<int32_t>(QV_NONE);
    return dic;
}

void rm_hntagger_dic(hntagger_dic *dic, int32_t owner)
{
    // The parts are released only when this call gives up the record itself; on false the
    // dictionary must stay whole for its other users.
    if (!release_owned_use_record(dic, owner))
        return;
    if (dic->tag_alphabet != nullptr)
        rm_alph_o(dic->tag_alphabet, 0);
    if (dic->word_fso != nullptr)
        rm_fsobject(dic->word_fso);
    // The case record is released under its own owner tag, not under the owner passed to this
    // function.
    if (dic->case_semantics != nullptr)
        rm_case_semantic_ext(dic->case_semantics, dic->case_semantics->owner);
    qv_free(dic->external_tags);
    qv_free(dic->suffix_ok_flags);
    qv_free(dic->set_start);
    qv_free(dic->entry_tags);
    qv_free(dic->entry_cut);
    qv_free(dic->entry_text_offset);
    qv_free(dic->entry_texts);
    qv_free(dic);
}

void set_reverse_compound_only(int flag)
{
    reverse_compound_only = flag;
}

uint32_t lookup_g_word_hntagger_dic(dl_tab *tags, uint32_t *set, const char *word, int sentence_initial,
                                    const char *lower, const char *first_lower, int case_insensitive,
                                    const hntagger_dic *dic)
{
    *set = QV_NONE;
    const at_dir_13 *a = word_automaton(dic);
    // *set is already QV_NONE here, so every early return reports no set. On a return of 0 from
    // these checks the tag list has not been touched.
    if (a == nullptr || word == nullptr || lower == nullptr || first_lower == nullptr)
        return 0;
    const size_t n = strlen(word);
    bool capitalised = false;
    // Two bytes are compared, so "mRNA" counts as capitalised although its first letter is small.
    // In UTF-8 text this also catches letters such as É and é, which differ only in their second
    // byte. The test on lower[0] keeps the second read inside the string.
    if (n > 0)
        capitalised = word[0] != lower[0] || (lower[0] != 0 && word[1] != lower[1]);
    // One byte that is equal in both spellings is enough to clear this, digits included: "NATO"
    // against "nato" stays true, "B2B" against "b2b" does not.
    bool all_capitals = true;
    for (size_t i = 0; word[i] != 0 && lower[i] != 0; i++)
        if (word[i] == lower[i]) {
            all_capitals = false;
            break;
        }

    // Primary match P.
    dic_match p;
    bool exact = false;
    if (dic->suffix_mode == 0) {
        p = exact_match(dic, a, word);
        exact = p.found();
    } else {
        p = longest_ending(dic, a, word, n);
        bool done = false;
        if (p.found() && p.length < n && capitalised) {
            // The ending may be stored with a capital first letter. For "Fireman" with the ending
            // "man", at is 7 - 3 = 4 and the second walk reads the word as "FireMan".
            const size_t at = n - p.length;
            const auto up = static_cast<unsigned char>(toupper(static_cast<unsigned char>(word[at])));
            const dic_match q = longest_ending(dic, a, word, n, at, up);
            if (q.found()) {
                // A whole entry found this way is accepted at once, and done skips the length
                // checks below. A partial one replaces p only if its set is flagged; without the
                // flag p is dropped too. If the second walk finds nothing, p stays.
                if (q.length == n) {
                    p = q;
                    exact = true;
                    done = true;
                } else if (flag_ok(dic, q.set)) {
                    p = q;
                } else {
                    p = dic_match();
                }
            }
        }
        if (!done && p.found()) {
            if (p.length < n) {
                // An ending shorter than HNTAGGER_MIN_SUFFIX says too little about the word and is
                // discarded. The branch after it only writes trace output and leaves p unchanged.
                if (p.length < HNTAGGER_MIN_SUFFIX)
                    p = dic_match();
                else if (!capitalised && flag_ok(dic, p.set) && reverse_compound_only == 0 && get_trace_hntagger())
                    qv_diag(QV_DIAG_OUTPUT, "SUFFIX LOOKUP LENGTH %d\n", static_cast<int>(p.length));
            } else {
                exact = true;
                // exact stays true although p is cleared; this has no effect, as exact is read
                // only while p is found.
                if (reverse_compound_only != 0)
                    p = dic_match();
            }
        }
    }

    uint32_t first = QV_NONE;
    uint32_t second = QV_NONE;
    if (p.found() && sentence_initial == 0) {
        first = p.set;
        // This is reached only in suffix mode, since a match without it is always exact. If
        // "Walking" matched just by "ing" but "walking" is stored whole, the whole entry's set is
        // used instead. With reverse_compound_only set, such a known word gives 0.
        if (!exact && capitalised) {
            const size_t fn = strlen(first_lower);
            const dic_match f = longest_ending(dic, a, first_lower, fn);
            if (f.found() && f.length == fn) {
                if (reverse_compound_only != 0)
                    return 0;
                first = f.set;
            }
        }
    } else if (!capitalised) {
        if (!p.found())
            return 0;
        // This covers an uncapitalised word at the start of a sentence, where the match needs no
        // second look at the lower-case spelling.
        first = p.set;
    } else if (sentence_initial == 0 && !all_capitals && case_insensitive == 0) {
        // A capitalised word without a match inside a sentence is taken as a proper noun, unless
        // it is all capitals or case is to be ignored. The single tag comes from no set, so *set
        // remains QV_NONE although the return value is 1.
        set_at_dl_tab(tags, 0, dic->proper_noun_tag);
        set_at_dl_tab(tags, 1, static_cast<int32_t>(HNTAGGER_END_OF_SET));
        return 1;
    } else if (dic->suffix_mode == 0) {
        const dic_match l = exact_match(dic, a, lower);
        if (p.found()) {
            first = p.set;
            // At the start of a sentence "May" can be the month or the verb, so the tags of both
            // spellings are joined, those of the written form first. If the lower-case form is
            // absent, second is QV_NONE and fill_tags skips it.
            second = l.set;
        } else {
            first = l.set;
        }
    } else {
        const size_t ln = strlen(lower);
        dic_match l = longest_ending(dic, a, lower, ln);
        // whole describes the match before the filters below, which may clear l without resetting
        // it. That is why the choice further down tests l.found() together with whole.
        const bool whole = l.found() && l.length == ln;
        if (l.found() && !whole && !flag_ok(dic, l.set))
            l = dic_match();
        if (l.found()) {
            if (reverse_compound_only != 0) {
                if (whole || l.length < HNTAGGER_MIN_SUFFIX)
                    l = dic_match();
            } else if (!whole && l.length < HNTAGGER_MIN_SUFFIX) {
                l = dic_match();
            }
        }
        // When the lower-case word is stored whole, its set is used alone and p is left out.
        // Otherwise p leads and the ending of the lower-case form adds its tags; without p, the
        // lower-case match stands alone or nothing is found.
        if (p.found() && !(l.found() && whole)) {
            first = p.set;
            second = l.set;
        } else {
            first = l.set;
        }
    }
    if (first == QV_NONE)
        return 0;
    *set = first;
    // *set names only the first set, while the list may hold tags taken from the second. Looking
    // up the root for such a tag with *set finds no entry and leaves the word as its own root.
    return fill_tags(tags, dic, first, second);
}

int root_of_word_hntagger_dic(d_string *root, const char *word, uint32_t set, uint32_t tag, const hntagger_dic *dic)
{
    // The root starts as the word itself, so every return below leaves a usable value, also when
    // it is 0.
    strcpy_d_string(root, word);
    if (dic == nullptr || set == QV_NONE || set >= dic->set_count)
        return 0;
    for (uint32_t e = static_cast<uint32_t>(dic->set_start[set]); e < dic->entry_count; e++) {
        if (static_cast<uint32_t>(dic->entry_tags[e]) == HNTAGGER_END_OF_SET)
            return 0;
        if (static_cast<uint32_t>(dic->entry_tags[e]) != tag)
            continue;
        const uint64_t n = strlen(word);
        const auto cut = static_cast<uint64_t>(dic->entry_cut[e]);
        // An entry cuts bytes from the end and appends its text: "cities" with cut 3 and text "y"
        // gives "cit" + "y" = "city". A cut longer than the word is skipped, which leaves the word
        // unchanged but still returns 1, because the tag was found.
        if (cut <= n) {
            strncpy_d_string(root, word, n - cut);
            fast_strcat_d_string(root, dic->entry_texts + dic->entry_text_offset[e]);
        }
        return 1;
    }
    return 0;
}

int get_root_from_code_hntagger_dic(d_string *root, uint32_t word_index, uint32_t set, uint32_t tag,
                                    const hntagger_result *result, const hntagger_internal *,
                                    const hntagger *tagger)
{
    // An index outside the sentence, or a missing result, is handled as the empty word, so root is
    // still written.
    const char *word = "";
    if (result != nullptr && result->sentence != nullptr && word_index < nb_words_sent_info(result->sentence))
        word = si_word(result->sentence, word_index);
    return root_of_word_hntagger_dic(root, word, set, tag, tagger != nullptr ? tagger->dictionary : nullptr);
}

hash_string *create_taglist_hash_hntagger(const hntagger *tagger)
{
    hash_string *table = init_hash_string(251, 0);
    // Without a tagger or dictionary the caller gets an empty table, so null means only that
    // memory ran out. The caller owns the table.
    if (table == nullptr || tagger == nullptr || tagger->dictionary == nullptr)
        return table;
    const hntagger_dic *dic = tagger->dictionary;
    d_string *name = init_d_string(100);
    if (name == nullptr) {
        free_hash_string(table);
        return nullptr;
    }
    for (uint32_t code = 0; code <= dic->max_tag; code++) {
        // Where external tags exist, the table holds their names and not the internal ones, so
        // several codes may yield the same name.
        const uint32_t shown = dic->external_tags != nullptr ? static_cast<uint32_t>(dic->external_tags[code]) : code;
        clear_d_string(name);
        if (getDString_alph_o(dic->tag_alphabet, name, shown) != 1)
            continue;
        const char *text = get_buff_d_string(name);
        // The leading colon marks tags in the alphabet and is not part of the name: ":NN" is
        // entered as "NN".
        if (text[0] == ':')
            text++;
        if (text[0] != 0)   // code 0 is the empty string: no tag name
            add_elt_hash_string(table, text, 1);
    }
    free_d_string(name);
    return table;
}

void display_taglist_hntagger(FILE *file, const hntagger *tagger)
{
    if (file == nullptr || tagger == nullptr || tagger->dictionary == nullptr)
        return;
    const hntagger_dic *dic = tagger->dictionary;
    d_string *name = init_d_string(100);
    d_string *external = init_d_string(100);
    if (name != nullptr && external != nullptr) {
        // max_tag is itself a valid code, so the loop includes it. Names are printed as the
        // alphabet holds them, with their colon, unlike in the table above.
        for (uint32_t code = 0; code <= dic->max_tag; code++) {
            clear_d_string(name);
            getDString_alph_o(dic->tag_alphabet, name, code);
            if (dic->external_tags != nullptr) {
                clear_d_string(external);
                getDString_alph_o(dic->tag_alphabet, external, static_cast<uint32_t>(dic->external_tags[code]));
                fprintf(file, "INTERNAL:%s EXTERNAL:%s\n", get_buff_d_string(name), get_buff_d_string(external));
            } else {
                fprintf(file, "%s\n", get_buff_d_string(name));
            }
        }
    }
    free_d_string(name);
    free_d_string(external);
}
