// speller_line: problem records and sets, checking a line word by word, and correcting a
// word with the help of the words around it.
#include "zedaziz/speller/speller_line.h"

#include <cstring>

#include "qvcl/classifier.h"
#include "qvcl/clmatcher.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/shared_uses.h"
#include "qvtkzo/accent_char.h"
#include "qvtkzo/ascii_dec.h"
#include "qvtkzo/case.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_check.h"
#include "zedaziz/speller/speller_flat.h"
#include "zedaziz/speller/speller_suggest.h"

namespace {

// gather_context joins the words with this character and confirmed_by_context hands the same one
// to the matcher, so the two uses must stay in step.
constexpr char CONTEXT_SEPARATOR = '/';
constexpr int CONTEXT_MATCH_MODE = 1;   // longest pattern per start, nested ones dropped
constexpr int CONTEXT_MATCH_FLAG = 1;

// The per-call scratch of the context step; each part may be null after a memory error.
struct context_scratch {
    d_string *left = init_d_string(100);
    d_string *right = init_d_string(100);
    d_string *candidate = init_d_string(100);
    d_string *infos = init_d_string(100);
    dl_tab *word_bounds = init_dl_tab(20);
    dl_tab *char_bounds = init_dl_tab(20);
    classifier_engine *engine = init_classifier_engine();

    context_scratch() = default;
    context_scratch(const context_scratch &) = delete;
    context_scratch &operator=(const context_scratch &) = delete;
    ~context_scratch()
    {
        free_d_string(left);
        free_d_string(right);
        free_d_string(candidate);
        free_d_string(infos);
        free_dl_tab(word_bounds);
        free_dl_tab(char_bounds);
        rm_classifier_engine(engine, engine != nullptr ? engine->owner : 0);
    }
    // One test for all seven allocations. choose_in_context asks it before gather_context, which
    // writes to left and right without checking them.
    bool ready() const
    {
        return left != nullptr && right != nullptr && candidate != nullptr && infos != nullptr &&
               word_bounds != nullptr && char_bounds != nullptr && engine != nullptr;
    }
};

// Where the corrected word sits among the joined context words.
struct word_span {
    // Both positions are inclusive offsets into the joined string (left words, the word, right
    // words), not into the text.
    int32_t start;
    int32_t end;
};

// Joins the text's tokens around the word text[start..end]: the ones before it into left,
// at most SPELLER_RIGHT_CONTEXT after it into right (each after a separator). False when
// no token covers exactly the word, or when memory ran out.
bool gather_context(context_scratch &s, word_span &span, const char *text, int32_t start, int32_t end,
                    tokenizer_o *tk)
{
    // The token is borrowed from the matcher's own tokenizer, not the speller's, and goes back
    // below before either outcome is returned.
    token *t = getToken_tokenizer_o(tk);
    if (t == nullptr)
        return false;
    bool found = false, ok = true;
    uint32_t after = 0;
    // Words before the target are taken without limit, while the walk stops once enough words
    // after it are gathered. In "the cat sat" with the word at 4..6, left becomes "the", the
    // target is skipped, and right becomes "/sat".
    for (token *k = first_token_tokenizer_o(tk, t, text); ok && k != nullptr && after < SPELLER_RIGHT_CONTEXT;
         k = next_token_tokenizer_o(tk, t, text)) {
        const char *word = f_token_word(k);
        if (found) {
            ok = d_string_add_char(s.right, CONTEXT_SEPARATOR) && fast_strcat_d_string(s.right, word);
            after++;
        } else if (k->start == start && k->end == end) {
            found = true;
            // This is the length of left before its closing separator. When left is not empty,
            // that separator is added after the loop and start moves on by one: with left "the",
            // start is 3 here and 4 in the end, as left becomes "the/".
            span.start = static_cast<int32_t>(last_c_d_string(s.left));
        } else {
            if (last_c_d_string(s.left) != 0)
                ok = d_string_add_char(s.left, CONTEXT_SEPARATOR);
            ok = ok && fast_strcat_d_string(s.left, word);
        }
    }
    rmToken_tokenizer_o(tk, t, t->owner);
    if (!found || !ok)
        return false;
    if (last_c_d_string(s.left) != 0) {
        if (!d_string_add_char(s.left, CONTEXT_SEPARATOR))
            return false;
        span.start++;
    }
    // The span the word had, whatever the length of the suggestion put in its place.
    span.end = span.start + (end - start);
    return true;
}

// Whether a pattern of the matcher covers the span once suggestion stands for the word.
bool confirmed_by_context(context_scratch &s, const word_span &span, const char *suggestion, size_t length,
                          const clmatcher *cm)
{
    // The first copy replaces the previous suggestion's string, so one scratch serves all
    // suggestions while left and right stay as gathered. The suggestion is added by length because
    // in the flat form a separator other than 0 may follow it.
    if (!strcpy_d_string(s.candidate, get_buff_d_string(s.left)) ||
        !fast_strncat_d_string(s.candidate, suggestion, length) ||
        !fast_strcat_d_string(s.candidate, get_buff_d_string(s.right)))
        return false;
    char *candidate = get_buff_d_string(s.candidate);
    // Lower-casing is done in the scratch copy, so the suggestion returned to the caller keeps its
    // case.
    if (cm->case_semantics != nullptr && cm->case_semantics->table != nullptr)
        tolower_all_brute_str_acc_char(candidate, candidate, cm->case_semantics->table);
    clear_d_string(s.infos);
    const uint32_t matches = match_pattern_with_string_classifier(s.word_bounds, s.char_bounds, s.infos, candidate,
                                                                  CONTEXT_SEPARATOR, cm->cl, CONTEXT_MATCH_MODE,
                                                                  CONTEXT_MATCH_FLAG, s.engine);
    // Match m has its start at index 2m and its end at 2m + 1. A pattern that matches among the
    // neighbours without reaching over the word confirms nothing.
    for (uint32_t m = 0; m < matches; m++)
        if (get_at_dl_tab(s.char_bounds, 2 * m) <= span.start && get_at_dl_tab(s.char_bounds, 2 * m + 1) >= span.end)
            return true;
    return false;
}

// The speller's suggestions for the word, with the context matcher's choice when it has one.
uint32_t choose_in_context(d_string *out, dl_tab *offsets, uint32_t n, const char *text, int32_t start, int32_t end,
                           const speller *sp)
{
    const clmatcher *cm = sp->context_matcher;
    // With context_match off, fewer than two suggestions leave nothing to choose. With it on, even
    // a single suggestion has to be confirmed.
    if (cm == nullptr || cm->cl == nullptr || cm->tokenizer == nullptr || (n < 2 && sp->context_match == 0))
        return n;
    context_scratch s;
    word_span span{};
    // When memory runs out or no token fits the word exactly, the suggestions stand as they were,
    // even with context_match on.
    if (!s.ready() || !gather_context(s, span, text, start, end, cm->tokenizer))
        return n;
    const char *buffer = get_buff_d_string(out);
    // Suggestions are tried in the speller's order and the first confirmed one wins. Taking buffer
    // once is enough, since out changes only just before the return.
    for (uint32_t i = 0; i < n; i++) {
        if (confirmed_by_context(s, span, buffer + get_at_dl_tab(offsets, i), suggestion_length(offsets, i), cm)) {
            keep_only_suggestion(out, offsets, i);
            return 1;
        }
    }
    // With context_match on, an unconfirmed list counts as no suggestion. out and offsets still
    // hold the words then, so callers must go by the returned count.
    return sp->context_match != 0 ? 0 : n;
}

} // namespace

// ---------------------------------------------------------------- problem records

prob *init_prob()
{
    auto *p = static_cast<prob *>(qv_alloc0(sizeof(prob)));
    if (p == nullptr)
        return nullptr;
    p->start = static_cast<int32_t>(QV_NONE);
    p->end = static_cast<int32_t>(QV_NONE);
    p->word = init_d_string(PROB_WORD_ROOM);
    if (p->word == nullptr) {
        qv_free(p);
        return nullptr;
    }
    return p;
}

// owner matters only by whether it equals the record's own; drop_shared_use then decides if this
// call frees the word and the record.
void rm_prob(prob *p, int32_t owner)
{
    if (p == nullptr || !drop_shared_use(p->count, p->owner == owner))
        return;
    free_d_string(p->word);
    qv_free(p);
}

int assert_struct_prob(const prob *p)
{
    if (p == nullptr || p->word == nullptr || (p->set != 0 && p->set != 1))
        return 0;
    return assert_struct_d_string(p->word);
}

// The positions are set before the word is copied, so after a 0 the record is half updated and
// should not be stored.
int update_incorrect_word_prob(prob *p, int32_t start, int32_t end, const char *word)
{
    p->set = 1;
    p->start = start;
    p->end = end;
    return strcpy_d_string(p->word, word) ? 1 : 0;
}

// Copies the word's characters into target's own string, so the two records can be released
// separately. owner and count are left alone.
int cp_prob(prob *target, const prob *source)
{
    target->set = source->set;
    target->start = source->start;
    target->end = source->end;
    return strcpy_d_string(target->word, get_buff_d_string(source->word)) ? 1 : 0;
}

// ---------------------------------------------------------------- problem sets

prob_set *init_prob_set()
{
    auto *set = static_cast<prob_set *>(qv_alloc0(sizeof(prob_set)));
    if (set == nullptr)
        return nullptr;
    set->probs = init_dp_tab(PROB_SET_ROOM);
    if (set->probs == nullptr) {
        qv_free(set);
        return nullptr;
    }
    return set;
}

void rm_prob_set(prob_set *set, int32_t owner)
{
    if (set == nullptr || !drop_shared_use(set->count, set->owner == owner))
        return;
    // Must come before the table is freed, because the problems are reached through it.
    clear_prob_set(set);
    free_dp_tab(set->probs);
    qv_free(set);
}

int assert_struct_prob_set(const prob_set *set)
{
    if (set == nullptr || set->probs == nullptr || !assert_struct_dp_tab(set->probs))
        return 0;
    for (uint32_t i = 0; i < set->nb_probs; i++)
        if (!assert_struct_prob(static_cast<const prob *>(get_at_dp_tab(set->probs, i))))
            return 0;
    return 1;
}

// Stores a copy, so the caller may reuse p at once. The result is the set's size: adding to a set
// of 2 gives 3, or 2 again when memory fails.
uint32_t add_prob_prob_set(prob_set *set, const prob *p)
{
    prob *copy = init_prob();
    if (copy == nullptr)
        return set->nb_probs;
    if (!cp_prob(copy, p) || call_set_at_dp_tab(set->probs, set->nb_probs, copy) == nullptr) {
        rm_prob(copy, copy->owner);
        return set->nb_probs;
    }
    // Counts the set's hold on the copy, which clear_prob_set gives up through rm_prob.
    if (copy->owner == 0)
        copy->count++;
    return ++set->nb_probs;
}

prob *get_prob_from_prob_set(const prob_set *set, uint32_t i)
{
    return i < set->nb_probs ? static_cast<prob *>(get_at_dp_tab(set->probs, i)) : nullptr;
}

// Empties the set but keeps its table for the next line. Pointers obtained from
// get_prob_from_prob_set should not be used after this unless a use of their own is held.
void clear_prob_set(prob_set *set)
{
    for (uint32_t i = 0; i < set->nb_probs; i++) {
        rm_prob(static_cast<prob *>(get_at_dp_tab(set->probs, i)), set->owner);
        call_set_at_dp_tab(set->probs, i, nullptr);
    }
    set->nb_probs = 0;
}

// ---------------------------------------------------------------- text

uint32_t incorrect_words_in_line_speller(prob_set *set, char *line, speller *sp, token *t, prob *scratch, int tex)
{
    if (set == nullptr || line == nullptr || sp == nullptr || t == nullptr || scratch == nullptr)
        return 0;
    // Done before the tokenizer is looked up, so a speller without the wanted tokenizer leaves an
    // empty set and not the last line's problems.
    clear_prob_set(set);
    tokenizer_o *tk = tex != 0 ? sp->tex_tokenizer : sp->word_tokenizer;
    if (tk == nullptr)
        return 0;
    // The caller's line is rewritten in place, then put through the output map after the walk. The
    // tokens are read from the mapped line, so the output map has to wait until the loop ends.
    if (sp->input_map != nullptr)
        apply_tr_ascii(line, sp->input_map);
    for (token *k = first_token_tokenizer_o(tk, t, line); k != nullptr; k = next_token_tokenizer_o(tk, t, line)) {
        d_string *word = k->text;
        if (last_c_d_string(word) == 0 || is_word_correct_speller(get_buff_d_string(word), sp))
            continue;
        // The tokenizer leaves a final stop out of the word; an abbreviation needs it back.
        if (line[k->end + 1] == '.') {
            // For "etc." the token is "etc" at 0..2 and line[3] is the stop, so "etc." is tried
            // too. If that also fails, the word is cut back to this length and the problem's word
            // agrees with its positions again.
            const uint64_t length = last_c_d_string(word);
            if (d_string_add_char(word, '.') && is_word_correct_speller(get_buff_d_string(word), sp))
                continue;
            get_buff_d_string(word)[length] = '\0';
            set_last_char_pos_d_string(word, length);
        }
        // scratch is refilled for each wrong word, as the set keeps copies. A problem that cannot
        // be stored is dropped and the walk goes on.
        if (update_incorrect_word_prob(scratch, k->start, k->end, get_buff_d_string(word)))
            add_prob_prob_set(set, scratch);
    }
    if (sp->output_map != nullptr)
        apply_tr_ascii(line, sp->output_map);
    return set->nb_probs;
}

uint32_t correct_word_in_context_speller(d_string *out, dl_tab *offsets, char separator, char *text, int32_t start,
                                         int32_t end, speller *sp)
{
    if (out == nullptr || offsets == nullptr)
        return 0;
    clear_d_string(out);
    // The word is cut out by writing a terminator after it: positions must lie in the text.
    if (text == nullptr || sp == nullptr || start < 0 || start > end || static_cast<size_t>(end) >= strlen(text)) {
        // A refused call leaves text unmapped, out empty and the first offset at 0.
        set_at_dl_tab(offsets, 0, 0);
        return 0;
    }
    if (sp->input_map != nullptr)
        apply_tr_ascii(text, sp->input_map);
    // A stop right after the word goes to the speller with it: in "etc. and" with 0..2, cut is 4
    // and "etc." is looked up. As end lies within the text, cut is at most the place of the text's
    // own terminator.
    const size_t cut = text[end + 1] == '.' ? static_cast<size_t>(end) + 2 : static_cast<size_t>(end) + 1;
    const char kept = text[cut];
    text[cut] = '\0';
    uint32_t n = suggest_correction_speller(out, offsets, separator, text + start, sp, nullptr, nullptr);
    // The byte must be back before choose_in_context, which tokenizes the whole text; otherwise
    // the words to the right would be lost.
    text[cut] = kept;
    n = choose_in_context(out, offsets, n, text, start, end, sp);
    // Mapping back comes after the context choice, so the matcher sees the text and the
    // suggestions in the same input-mapped form.
    if (sp->output_map != nullptr) {
        apply_tr_ascii(text, sp->output_map);
        // Over each suggestion's own bytes: with a separator other than 0 a NUL-bounded pass
        // would run on over the later suggestions and map them twice.
        char *buffer = get_buff_d_string(out);
        for (uint32_t i = 0; i < n; i++)
            apply_n_tr_ascii(buffer + get_at_dl_tab(offsets, i), suggestion_length(offsets, i), sp->output_map);
    }
    return n;
}
