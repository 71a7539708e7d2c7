// hntagger_result: the rule-based tagger's per-call output — life cycle, getters, concept
// matches and the appending of piece results into one.
#include "qvtag/hntagger/hntagger_result.h"

#include <cstdio>

#include "qvltk/sentence_token.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_diag.h"
#include "qvstd/tables_2d.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Looks a token up by word number, which relies on the sentence holding one token per word in the
// same order. Null when there is no sentence or no token at that index.
token *token_of(const hntagger_result *r, uint32_t index)
{
    if (r->sentence == nullptr || index >= nb_words_sent_info(r->sentence))
        return nullptr;
    return static_cast<token *>(get_at_dp_tab(r->sentence->tokens, index));
}

// Guards the word getters against a null result and a bad index. The limit is word_count and not
// the size of a table, which may have more room than there are words.
bool word_ok(const hntagger_result *r, uint32_t index)
{
    return r != nullptr && index < r->word_count;
}

const char *string_at(const d_strings *v, uint32_t index)
{
    return get_at_d_strings(nullptr, v, index);
}

// Enters match into the list of the word it starts at.
bool list_match_at(hntagger_result *r, uint32_t first, uint32_t match)
{
    // n is the number of matches already listed for the word and so the next free column; the
    // column is filled before the count goes up.
    const auto n = static_cast<uint32_t>(get_at_dl_tab(r->concepts_starting, first));
    return set_at_dl2_tab(r->concepts_by_start, first, n, static_cast<int32_t>(match)) != nullptr &&
           set_at_dl_tab(r->concepts_starting, first, static_cast<int32_t>(n + 1)) != nullptr;
}

// Match m takes entries 2 * m and 2 * m + 1 of both position tables, so match 3 uses 6 and 7.
// concept_count is raised only after all writes and the listing under the first word succeeded, so
// getters do not show a match that failed halfway.
bool add_match(hntagger_result *r, int32_t first, int32_t last, int32_t start, int32_t end)
{
    const uint32_t m = r->concept_count;
    if (set_at_dl_tab(r->concept_words, 2 * m, first) == nullptr ||
        set_at_dl_tab(r->concept_words, 2 * m + 1, last) == nullptr ||
        set_at_dl_tab(r->concept_offsets, 2 * m, start) == nullptr ||
        set_at_dl_tab(r->concept_offsets, 2 * m + 1, end) == nullptr ||
        set_at_d_string(r->concept_keep, m, 0) == nullptr || !list_match_at(r, static_cast<uint32_t>(first), m))
        return false;
    r->concept_count++;
    return true;
}

// Shared body of the three append operations. Returns the target's word count, which stays
// unchanged for a null source and is 0 for a null target. Fewer new words than the source holds
// means that memory ran out.
uint32_t append_words(hntagger_result *target, const hntagger_result *source, int32_t offset, int32_t sentence_id,
                      int32_t para_id)
{
    if (target == nullptr || source == nullptr)
        return target != nullptr ? target->word_count : 0;
    // Tokens are copied with the source's tokenizer, so they need both sentences and a cpToken
    // slot. Otherwise the words go over without tokens. Sentence and paragraph ids are found by
    // word number, so they are right only while each word has its token.
    const bool copy_tokens = target->sentence != nullptr && source->sentence != nullptr &&
                             source->tokenizer != nullptr && source->tokenizer->slots.cpToken != nullptr;
    // A result appended to itself takes its words as they were, once.
    const uint32_t count = source->word_count;
    for (uint32_t j = 0; j < count; j++) {
        const uint32_t t = target->word_count;
        // Both offsets move by the same amount: 10 to 14 with offset 100 becomes 110 to 114.
        if (set_at_dl_tab(target->offsets, 2 * t, get_at_dl_tab(source->offsets, 2 * j) + offset) == nullptr ||
            set_at_dl_tab(target->offsets, 2 * t + 1, get_at_dl_tab(source->offsets, 2 * j + 1) + offset) == nullptr ||
            !set_at_d_strings(target->words, t, string_at(source->words, j)) ||
            !set_at_d_strings(target->tag_names, t, string_at(source->tag_names, j)) ||
            !set_at_d_strings(target->roots, t, string_at(source->roots, j)) ||
            set_at_dl_tab(target->tags, t, get_at_dl_tab(source->tags, j)) == nullptr)
            break;   // out of memory: the words so far stay
        const token *from = token_of(source, j);
        if (copy_tokens && from != nullptr && add_token_si(target->sentence, from, source->tokenizer) != 0) {
            // The token just added is the last one in the target, and only this copy is adjusted;
            // the source keeps its values.
            token *copy = token_of(target, nb_words_sent_info(target->sentence) - 1);
            // The word range is rewritten to the new position, with word_end one past the word,
            // unlike the inclusive end in offsets. Sentence and paragraph ids are added to, not
            // replaced: source sentences 0 and 1 with sentence_id 5 become 5 and 6.
            copy->word_start = static_cast<int32_t>(t);
            copy->word_end = static_cast<int32_t>(t + 1);
            copy->start += offset;
            copy->end += offset;
            copy->sent_id += sentence_id;
            copy->para_id += para_id;
        }
        // Raised last, so a word whose table writes failed midway is not counted and the next
        // append overwrites it.
        target->word_count++;
    }
    return target->word_count;
}

// Clearing zeroes a table's whole room: one that is far larger than what the last call used
// is replaced by a small one instead, so that a single long text does not make every later
// clear pay for its size. Without memory for the new one, the old one is cleared.
constexpr uint64_t kKeptRoom = 4096;

// A room of 8192 is given up when 2000 entries were used, since 8192 / 4 is 2048, but kept when
// 2048 were used. Rooms up to kKeptRoom are kept whatever the use. Dividing the room avoids the
// overflow that multiplying used could bring.
bool oversized(uint64_t room, uint64_t used)
{
    return room > kKeptRoom && room / 4 > used;
}

// Takes the address of the field because the vector itself may be exchanged. The new one is made
// before the old is released, so the field does not end up null. Strings borrowed from the old one
// end with it.
void clear_strings(d_strings **v, uint64_t used)
{
    if (oversized((*v)->offsets->size, used)) {
        if (d_strings *fresh = init_d_strings(100)) {
            rm_d_strings(*v, (*v)->owner);
            *v = fresh;
            return;
        }
    }
    clear_d_strings(*v);
}

// Same exchange as clear_strings, for a number table; a pointer to the old table must not be kept
// across a clear.
void clear_table(dl_tab **t, uint64_t used)
{
    if (oversized((*t)->size, used)) {
        if (dl_tab *fresh = init_dl_tab(100)) {
            free_dl_tab(*t);
            *t = fresh;
            return;
        }
    }
    clear_dl_tab(*t);
}

}   // namespace

hntagger_result *init_hntagger_result(const hntagger *tagger)
{
    // Zeroed memory makes unset fields null, which is what lets rm_hntagger_result take a result
    // whose set-up failed partway.
    auto *r = static_cast<hntagger_result *>(qv_alloc0(sizeof(hntagger_result)));
    if (r == nullptr)
        return nullptr;
    r->text = init_d_string(1000);
    r->sentence = init_sent_info();
    // Borrowed, not owned: the tokenizer must outlive the result's tokens.
    r->tokenizer = tagger != nullptr ? tagger->tokenizer : nullptr;
    r->tags = init_dl_tab(100);
    r->words = init_d_strings(100);
    r->tag_names = init_d_strings(100);
    r->roots = init_d_strings(100);
    r->offsets = init_dl_tab(200);
    r->concept_words = init_dl_tab(20);
    r->concept_offsets = init_dl_tab(20);
    r->concept_keep = init_d_string(10);
    r->concepts_starting = init_dl_tab(100);
    r->concepts_by_start = init_dl2_tab(100);
    // All allocations are tried first and tested together here, so a new member needs a line in
    // this test and one in rm_hntagger_result.
    if (r->text == nullptr || r->sentence == nullptr || r->tags == nullptr || r->words == nullptr ||
        r->tag_names == nullptr || r->roots == nullptr || r->offsets == nullptr || r->concept_words == nullptr ||
        r->concept_offsets == nullptr || r->concept_keep == nullptr || r->concepts_starting == nullptr ||
        r->concepts_by_start == nullptr) {
        rm_hntagger_result(r, r->owner);
        return nullptr;
    }
    return r;
}

void rm_hntagger_result(hntagger_result *r, int32_t owner)
{
    // Frees nothing unless release_owned_use_record agrees; it also sees a null r, as no test
    // comes before it.
    if (!release_owned_use_record(r, owner))
        return;
    free_d_string(r->text);
    // Needs the tokenizer still alive, because the tokens are released through it.
    if (r->sentence != nullptr)
        rm_sent_info(r->sentence, r->tokenizer, r->sentence->owner);
    free_dl_tab(r->tags);
    // The null tests serve a half-built result, where reading owner from a missing vector would
    // crash.
    rm_d_strings(r->words, r->words != nullptr ? r->words->owner : 0);
    rm_d_strings(r->tag_names, r->tag_names != nullptr ? r->tag_names->owner : 0);
    rm_d_strings(r->roots, r->roots != nullptr ? r->roots->owner : 0);
    free_dl_tab(r->offsets);
    free_dl_tab(r->concept_words);
    free_dl_tab(r->concept_offsets);
    free_d_string(r->concept_keep);
    free_dl_tab(r->concepts_starting);
    free_dl2_tab(r->concepts_by_start);
    qv_free(r);
}

void clear_hntagger_result(hntagger_result *r)
{
    if (r == nullptr)
        return;
    // Kept before anything is cleared, as the measure of how much of each table the last call
    // really used.
    const uint64_t words = r->word_count, matches = r->concept_count;
    clear_sent_info(r->sentence);
    clear_strings(&r->words, words);
    clear_strings(&r->tag_names, words);
    clear_strings(&r->roots, words);
    clear_d_string(r->text);
    // Two entries per match, hence twice the match count.
    clear_table(&r->concept_words, 2 * matches);
    clear_table(&r->concept_offsets, 2 * matches);
    clear_d_string(r->concept_keep);
    clear_table(&r->concepts_starting, words);
    // Same test as oversized, on the rows of the two-level table. The clear below then runs on
    // whichever table is in place, old or new.
    if (r->concepts_by_start->rows->size > kKeptRoom && r->concepts_by_start->rows->size / 4 > words) {
        if (dl2_tab *fresh = init_dl2_tab(100)) {
            free_dl2_tab(r->concepts_by_start);
            r->concepts_by_start = fresh;
        }
    }
    clear_dl2_tab(r->concepts_by_start);
    r->word_count = 0;
    r->concept_count = 0;
}

// A null tokenizer leaves the present one in place, and the return is 1 either way.
// rm_hntagger_result releases all tokens through the tokenizer set here, including those already
// held.
int set_tkzo_hntagger_result(hntagger_result *r, tokenizer_o *tokenizer)
{
    if (r != nullptr && tokenizer != nullptr)
        r->tokenizer = tokenizer;
    return 1;
}

uint32_t get_word_count_hntagger_result(const hntagger_result *r)
{
    return r != nullptr ? r->word_count : 0;
}

const char *get_word_hntagger_result(const hntagger_result *r, uint32_t index)
{
    return word_ok(r, index) ? string_at(r->words, index) : nullptr;
}

const char *get_root_hntagger_result(const hntagger_result *r, uint32_t index)
{
    return word_ok(r, index) ? string_at(r->roots, index) : nullptr;
}

// Skips a single leading ":" by returning a pointer one further into the stored name: ":X" gives
// "X", and a name without it is returned whole. The append operations copy the stored form, so the
// ":" survives joining.
const char *get_tagname_hntagger_result(const hntagger_result *r, uint32_t index)
{
    if (!word_ok(r, index))
        return nullptr;
    const char *name = string_at(r->tag_names, index);
    return name[0] == ':' ? name + 1 : name;
}

// The 0 for a bad index looks like a code of 0; callers who must tell them apart should compare
// with the word count first.
uint32_t get_tag_hntagger_result(const hntagger_result *r, uint32_t index)
{
    return word_ok(r, index) ? static_cast<uint32_t>(get_at_dl_tab(r->tags, index)) : 0;
}

int32_t get_start_hntagger_result(const hntagger_result *r, uint32_t index)
{
    return word_ok(r, index) ? get_at_dl_tab(r->offsets, 2 * index) : 0;
}

// The end is inclusive, so a word from 10 to 14 is 5 bytes long.
int32_t get_end_hntagger_result(const hntagger_result *r, uint32_t index)
{
    return word_ok(r, index) ? get_at_dl_tab(r->offsets, 2 * index + 1) : 0;
}

// Comes from the token and not from a table, so it is 0 as well for a word that has no token.
int32_t get_sent_id_hntagger_result(const hntagger_result *r, uint32_t index)
{
    const token *t = word_ok(r, index) ? token_of(r, index) : nullptr;
    return t != nullptr ? t->sent_id : 0;
}

int32_t get_para_id_hntagger_result(const hntagger_result *r, uint32_t index)
{
    const token *t = word_ok(r, index) ? token_of(r, index) : nullptr;
    return t != nullptr ? t->para_id : 0;
}

int set_para_id_hntagger_result(hntagger_result *r, const dl_tab *starts, uint32_t count)
{
    if (r == nullptr)
        return 0;
    return set_para_id_sent_info(r->sentence, starts, count);
}

// start and end are written only on success; on 0 they keep the caller's values.
int get_concept_pos_hntagger_result(int32_t *start, int32_t *end, uint32_t match, const hntagger_result *r)
{
    if (r == nullptr || match >= r->concept_count)
        return 0;
    *start = get_at_dl_tab(r->concept_offsets, 2 * match);
    *end = get_at_dl_tab(r->concept_offsets, 2 * match + 1);
    return 1;
}

// Gives word numbers, both inclusive, usable with the word getters.
int get_concept_word_pos_hntagger_result(int32_t *first, int32_t *last, uint32_t match, const hntagger_result *r)
{
    if (r == nullptr || match >= r->concept_count)
        return 0;
    *first = get_at_dl_tab(r->concept_words, 2 * match);
    *last = get_at_dl_tab(r->concept_words, 2 * match + 1);
    return 1;
}

// Copies the match's text out of r->text, so the caller owns what it gets. out is emptied first,
// except when 0 is returned, which leaves it untouched.
int get_concept_string_hntagger_result(d_string *out, uint32_t match, const hntagger_result *r)
{
    int32_t start = 0;
    int32_t end = 0;
    if (out == nullptr || !get_concept_pos_hntagger_result(&start, &end, match, r))
        return 0;
    clear_d_string(out);
    const uint64_t length = last_c_d_string(r->text);
    // The end is inclusive and must lie below the length: with length 20, 19 is accepted and 20 is
    // not. The + 1 in the copy follows from this, so 4 to 8 copies 5 bytes.
    if (start < 0 || end < start || static_cast<uint64_t>(end) >= length)
        return 1;   // offsets outside the text: nothing to copy
    fast_strncat_d_string(out, get_buff_d_string(r->text) + start, static_cast<uint64_t>(end - start + 1));
    return 1;
}

// Takes the text span from the words' offsets: over words at 10 to 14 and 16 to 20 the match runs
// from 10 to 20. The words must already be in the result, since the check is against word_count.
int add_concept_match_hntagger(hntagger_result *r, uint32_t first, uint32_t last)
{
    if (r == nullptr || first > last || last >= r->word_count)
        return 0;
    return add_match(r, static_cast<int32_t>(first), static_cast<int32_t>(last), get_at_dl_tab(r->offsets, 2 * first),
                     get_at_dl_tab(r->offsets, 2 * last + 1))
               ? 1
               : 0;
}

// Joins words and tokens only; the source's concept matches are not carried over and paragraph ids
// stay as they were.
uint32_t append_hntagger_results_with_offset(hntagger_result *target, const hntagger_result *source, int32_t offset,
                                             int32_t sentence_id)
{
    return append_words(target, source, offset, sentence_id, 0);
}

uint32_t append_hntagger_results_with_offset_and_para_id(hntagger_result *target, const hntagger_result *source,
                                                         int32_t offset, int32_t sentence_id, int32_t para_id)
{
    return append_words(target, source, offset, sentence_id, para_id);
}

uint32_t append_hntagger_results_with_offset_and_concepts(hntagger_result *target, const hntagger_result *source,
                                                          int32_t offset, int32_t sentence_id)
{
    if (target == nullptr || source == nullptr)
        return target != nullptr ? target->word_count : 0;
    // Both values are taken before append_words changes the target. With 10 words already there, a
    // source match over words 0 to 2 becomes 10 to 12. Reading the match count early also keeps
    // the loop finite when a result is appended to itself.
    const auto shift = static_cast<int32_t>(target->word_count);
    const uint32_t matches = source->concept_count;
    append_words(target, source, offset, sentence_id, 0);
    for (uint32_t m = 0; m < matches; m++) {
        const int32_t first = get_at_dl_tab(source->concept_words, 2 * m) + shift;
        const int32_t last = get_at_dl_tab(source->concept_words, 2 * m + 1) + shift;
        if (!add_match(target, first, last, get_at_dl_tab(source->concept_offsets, 2 * m) + offset,
                       get_at_dl_tab(source->concept_offsets, 2 * m + 1) + offset))
            break;
    }
    // Reports words only, so matches dropped for lack of memory do not show in the return value.
    return target->word_count;
}

void display_hntagger_result_std(const hntagger_result *r)
{
    if (r == nullptr)
        return;
    // Goes through the getters, so tag names are printed without their ":" and end offsets are
    // inclusive.
    for (uint32_t i = 0; i < r->word_count; i++)
        qv_diag(QV_DIAG_OUTPUT, "[%u(%d-%d)] %s:%s (ROOT=%s)\n", i, get_start_hntagger_result(r, i),
                get_end_hntagger_result(r, i), get_word_hntagger_result(r, i), get_tagname_hntagger_result(r, i),
                get_root_hntagger_result(r, i));
}
