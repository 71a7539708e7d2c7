/*
 * Turns the special phrases matched in each sentence, and its unbalanced quotes, into small
 * numeric codes, then lets those codes raise, lower, force or exclude the sentence's weight. The
 * check step fills one row of codes and one count per sentence; the weight step reads both, so it
 * has to come second, after the plain weights have been set. The sentence tests read the same rows
 * and not the weights, so they answer correctly only while the rows belong to the current
 * sentences.
 */
#include "qvtcat/summarizer/summarizer_special.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <algorithm>
#include <climits>
#include <vector>

#include "qvcl/clmatcher.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/tables_2d.h"
#include "qvtcat/summarizer/summarizer.h"
#include "qvtcat/summarizer/summarizer_context.h"
#include "qvtcat/summarizer/summarizer_state.h"
#include "qvtkzo/case.h"

namespace {

// True when any code of the row is among the wanted ones; with nb 0 the row is not read, so codes
// may then be null.
bool has_code(const int32_t *codes, uint32_t nb, std::initializer_list<int32_t> wanted)
{
    for (uint32_t c = 0; c < nb; ++c)
        for (int32_t w : wanted)
            if (codes[c] == w)
                return true;
    return false;
}

// Code 2: one alternative of "2:a|2:b|..." whose first occurrence starts the sentence or
// follows a character that is neither a letter nor a digit.
bool alternative_found(const char *label, const char *lowered)
{
    // Steps over the first "2:". For "2:in short|2:to sum up" the loop tries "in short", then "to
    // sum up".
    const char *at = label + 2;
    const char *end = label + strlen(label);
    while (at < end) {
        const char *bar = strchr(at, '|');
        size_t length = bar ? size_t(bar - at) : size_t(end - at);
        if (length) {  // an empty alternative would match every sentence
            // Only the left side is checked for a word boundary: "sum" is accepted in "in
            // summary", where the character before it is a space.
            size_t hit = std::string_view(lowered).find(std::string_view(at, length));
            if (hit != std::string_view::npos && (hit == 0 || !isalnum(static_cast<unsigned char>(lowered[hit - 1]))))
                return true;
        }
        if (!bar)
            break;
        // A bar with fewer than two characters after it moves at to end, which finishes the loop
        // without reading past the label.
        at = bar + 3 <= end ? bar + 3 : end;  // the bar and the next alternative's "2:"
    }
    return false;
}

// Reads the sentence's note, adds text after "; " when the note is not empty, and stores it back.
// Notes are optional, so a failed allocation just leaves the old one.
void append_info(summarizer_internal *state, uint32_t sentence, const char *text)
{
    if (!state->sentence_infos)
        return;
    d_string *joined = init_d_string(64);
    if (!joined)
        return;
    get_at_d_strings(joined, state->sentence_infos, sentence);
    if (last_c_d_string(joined))
        fast_strcat_d_string(joined, "; ");
    fast_strcat_d_string(joined, text);
    set_at_d_strings(state->sentence_infos, sentence, get_buff_d_string(joined));
    free_d_string(joined);
}

// Deltas come from outside factors and weights: out-of-range and NaN values are clamped
// instead of overflowing the conversion.
int32_t to_delta(double value)
{
    // NaN is the one value unequal to itself. It would fail both range checks below and reach the
    // cast, which is undefined for it.
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return int32_t(value);
}

int32_t code_count(const summarizer_internal *state, uint32_t sentence)
{
    return state->code_counts ? get_at_dl_tab(state->code_counts, sentence) : 0;
}

}  // namespace

// Gives 1 when each opening quote has a closing one within the reach, 0 otherwise. A null
// sentence, or one containing "information that", passes without its quotes being looked at.
int checkquotes_summarizer_internal(const char *sentence)
{
    if (!sentence || strstr(sentence, "information that"))
        return 1;
    size_t length = strlen(sentence);
    for (size_t p = 0; p < length; ++p) {
        if (sentence[p] != '"')
            continue;
        // Capped at the string's end. A quote as the last character leaves an empty span to
        // search, so it counts as unclosed.
        size_t reach = std::min(length, p + 1 + SUMMARIZER_QUOTE_REACH);
        const void *close = memchr(sentence + p + 1, '"', reach - (p + 1));
        if (!close)
            return 0;
        // Continues after the closing quote, so quotes are consumed in pairs and a closing one is
        // not taken for an opening one.
        p = size_t(static_cast<const char *>(close) - sentence);
    }
    return 1;
}

// Maps a matcher label to its code, or 0 when it does not apply. Labels are compared whole, so
// "10" is not read as "1". With first_token 4, label "3" gives 0 because it counts only at the
// sentence start, while label "5" gives 5.
uint32_t compute_special_concept_code(const char *label, uint32_t first_token, const char *lowered)
{
    if (!label)
        return 0;
    if (!strncmp(label, "2:", 2))
        return lowered && alternative_found(label, lowered) ? 2 : 0;
    static const char *const at_start[] = {"1", "3", "4", "6", "8"};
    static const char *const anywhere[] = {"5", "7", "9", "10"};
    for (const char *code : at_start)
        if (!strcmp(label, code))
            return first_token == 0 ? uint32_t(atoi(code)) : 0;
    for (const char *code : anywhere)
        if (!strcmp(label, code))
            return uint32_t(atoi(code));
    return 0;
}

int check_internal_summarizer_internal(summarizer_internal *state, summarizer_match_fn match, const void *special,
                                       int sentence_info)
{
    if (!state->code_counts || !state->codes)
        return 0;
    summarizer_matches matches = init_summarizer_matches();
    d_string *sentence = init_d_string(256);
    d_string *lowered = init_d_string(256);
    d_string *info = init_d_string(64);
    // One failed allocation skips the whole loop but still reaches the frees at the end.
    int ok = matches.word_bounds && matches.char_bounds && matches.infos && sentence && lowered && info;
    bool info_on = sentence_info && state->sentence_infos;
    std::vector<std::string_view> examined;
    clear_dl_tab(state->code_counts);
    clear_dl2_tab(state->codes);
    for (uint32_t i = 0; ok && i < state->nb_sentences; ++i) {
        const char *text = get_at_d_strings(sentence, state->sentences, i);
        uint32_t nb_codes = 0;
        // Counted only once stored, so the count never runs past the row.
        auto add_code = [&](uint32_t code) {
            if (set_at_dl2_tab(state->codes, i, nb_codes, int32_t(code)))
                ++nb_codes;
            else
                ok = 0;
        };
        // Runs without a matcher too, and puts code 5 ahead of the matched codes, which matters
        // because the weight step reads a row in order.
        if (!checkquotes_summarizer_internal(text))
            add_code(5);
        if (match) {
            if (!tolower_all_brute_std(lowered, text)) {
                ok = 0;
                break;
            }
            const char *low = get_buff_d_string(lowered);
            uint32_t nb = match(&matches, low, special);
            examined.clear();
            bool listed = false;
            strcpy_d_string(info, "Spl: [");
            clmatcher_info_cursor cursor(matches.infos);
            for (uint32_t m = 0; m < nb; ++m) {
                // Taken for each match, before the duplicate test, to keep the cursor in step with
                // m.
                const char *label = cursor.next();
                bool seen = false;
                for (std::string_view old : examined)
                    seen = seen || old == label;
                if (seen)
                    continue;
                // Recorded before the code is known, so a label is judged on its first match
                // alone, even when that match yields no code.
                examined.emplace_back(label);
                uint32_t first_token = uint32_t(get_at_dl_tab(matches.word_bounds, 2 * m));
                uint32_t code = compute_special_concept_code(label, first_token, low);
                if (!code)
                    continue;
                add_code(code);
                if (!info_on)
                    continue;
                if (listed)
                    fast_strcat_d_string(info, "; ");
                listed = true;
                int32_t first = get_at_dl_tab(matches.char_bounds, 2 * m);
                int32_t last = get_at_dl_tab(matches.char_bounds, 2 * m + 1);
                size_t length = strlen(low);
                if (first >= 0 && last >= first && size_t(first) < length) {
                    // last is inclusive, hence the + 1; the end is clipped to the lowered
                    // sentence.
                    size_t end = std::min(size_t(last) + 1, length);
                    for (size_t b = size_t(first); b < end; ++b)
                        d_string_add_char(info, low[b] == '\n' ? ' ' : low[b]);
                }
                fast_strcat_d_string(info, "(");
                fast_strcat_d_string(info, label);
                fast_strcat_d_string(info, ")");
            }
            if (info_on && listed) {
                fast_strcat_d_string(info, "]");
                append_info(state, i, get_buff_d_string(info));
            }
        }
        set_at_dl_tab(state->code_counts, i, int32_t(nb_codes));
    }
    free_summarizer_matches(&matches);
    free_d_string(sentence);
    free_d_string(lowered);
    free_d_string(info);
    return ok;
}

// Reads the codes in row order and sums a delta d until one code settles the matter. With w = 50
// and f = 2, code 1 gives d = 100 and weight 150, codes 1 and 10 give 250, and code 5 gives d =
// -100 and weight 0.
uint32_t apply_special_codes_summarizer(uint32_t w, uint32_t previous, uint32_t i, const int32_t *codes,
                                        uint32_t nb_codes, float f, d_string *info)
{
    constexpr int32_t excluding = -100000000;
    int32_t d = 0;
    std::string read;
    for (uint32_t c = 0; c < nb_codes; ++c) {
        int32_t code = codes[c];
        bool stop = false;
        switch (code) {
        case 1:
        case 2:
        case 10:
            d = to_delta(std::trunc(float(w) * f + float(d)));
            break;
        case 3:
        case 4:
            // Without a forced sentence just before, codes 3 and 4 change nothing.
            if (i > 0 && previous == SUMMARIZER_FORCED) {
                w = SUMMARIZER_FORCED;
                stop = true;
            }
            break;
        case 5:
            d = to_delta(std::trunc(double(f) * (0 - double(w)) + double(d)));
            break;
        case 6:
        case 7:
            // The first forcing or excluding code wins: starting from w = 50, the row 6, 8 is
            // forced and the row 8, 6 is excluded.
            w = SUMMARIZER_FORCED;
            stop = true;
            break;
        case 8:
        case 9:
            d = excluding;
            stop = true;
            break;
        default:
            break;
        }
        if (info) {
            if (stop)
                read.clear();  // a forcing or excluding code stands alone
            if (!read.empty())
                read += ',';
            read += std::to_string(code);
        }
        if (stop)
            break;
    }
    // A forced weight ignores any delta. The other sums are made in 64 bits, so neither a large
    // gain nor a drop below 0 wraps.
    if (w != SUMMARIZER_FORCED) {
        if (d >= 0)  // saturates below the excluded weight rather than wrapping into it
            w = uint32_t(std::min<uint64_t>(uint64_t(w) + uint64_t(d), SUMMARIZER_EXCLUDED - 1));
        else if (d == excluding)
            w = SUMMARIZER_EXCLUDED;
        else
            w = int64_t(w) + d > 0 ? uint32_t(int64_t(w) + d) : 0;
    }
    // With w = 50, f = 2 and codes 1 and 10 the note is "; code=[1,10]:200". A sentence forced
    // with no delta before it gets no note.
    if (info && d != 0) {
        fast_strcat_d_string(info, "; code=[");
        fast_strcat_d_string(info, read.c_str());
        fast_strcat_d_string(info, "]:");
        append_int_d_string(info, d);
    }
    return w;
}

int update_weight_with_special_summarizer_internal(summarizer_internal *state, float f, int sentence_info)
{
    d_string *info = sentence_info && state->sentence_infos ? init_d_string(64) : nullptr;
    for (uint32_t i = 0; i < state->nb_sentences; ++i) {
        uint32_t nb_codes = uint32_t(code_count(state, i));
        const int32_t *codes = nb_codes ? get_line_dl2_tab(state->codes, i) : nullptr;
        if (!codes)
            continue;
        uint32_t w = uint32_t(get_at_dl_tab(state->sentence_weights, i));
        // This weight has already been updated, because the loop ascends and writes back as it
        // goes. A run of sentences with code 3 or 4 after a forced one is therefore forced link by
        // link.
        uint32_t previous = i ? uint32_t(get_at_dl_tab(state->sentence_weights, i - 1)) : 0;
        if (info) {
            get_at_d_strings(info, state->sentence_infos, i);
        }
        uint64_t before = info ? last_c_d_string(info) : 0;
        w = apply_special_codes_summarizer(w, previous, i, codes, nb_codes, f, info);
        set_at_dl_tab(state->sentence_weights, i, int32_t(w));
        // The buffer starts with the stored note, so a changed length means something was
        // appended.
        if (info && last_c_d_string(info) != before)
            set_at_d_strings(state->sentence_infos, i, get_buff_d_string(info));
    }
    free_d_string(info);
    return 1;
}

// Without a special matcher only the quote check yields codes; without a context the factor is 2
// and notes are off. If the check fails, the weights are left as they were.
int special_codes_summarizer_internal(summarizer_internal *state, const summarizer *sum,
                                      const summarizer_context *context)
{
    const clmatcher *special = sum ? sum->special_matcher : nullptr;
    int info = context ? context->sentence_info : 0;
    float factor = context ? context->special_factor : 2.0f;
    if (!check_internal_summarizer_internal(state, special ? match_clmatcher_summarizer : nullptr, special, info))
        return 0;
    return update_weight_with_special_summarizer_internal(state, factor, info);
}

int check_sent_state_codes_summarizer(int test, uint32_t sentence, const int32_t *codes, uint32_t nb_codes)
{
    if (!codes)
        nb_codes = 0;
    // Code 5 rules a sentence out here, although the weight step treats it as a delta. Codes 1 and
    // 5 together thus fail test 1.
    bool excluded = has_code(codes, nb_codes, {5, 8, 9});
    switch (test) {
    case 1:
        return has_code(codes, nb_codes, {1, 2, 6, 7, 10}) && !excluded;
    case 2:
        return has_code(codes, nb_codes, {3, 10}) && !excluded;
    case 3:
        return has_code(codes, nb_codes, {6, 7}) && !excluded;
    case 4:
        // Code 4 is harmless in sentence 0, which has nothing before it: there it passes this
        // test, but it still fails test 6.
        return !has_code(codes, nb_codes, {3, 5, 8, 9}) && (sentence == 0 || !has_code(codes, nb_codes, {4}));
    case 5:
        return !excluded;
    case 6:
        return !has_code(codes, nb_codes, {3, 4, 5, 8, 9});
    default:
        return 0;
    }
}

int check_sent_state_summarizer_internal(const summarizer_internal *state, int test, uint32_t sentence)
{
    uint32_t nb_codes = uint32_t(code_count(state, sentence));
    const int32_t *codes = nb_codes && state->codes ? get_line_dl2_tab(state->codes, sentence) : nullptr;
    return check_sent_state_codes_summarizer(test, sentence, codes, codes ? nb_codes : 0);
}

// Adapts the state to the test signature of the pick view; the pointer passed must be a
// summarizer_internal.
int sentence_test_summarizer_internal(const void *state, int test, uint32_t sentence)
{
    return check_sent_state_summarizer_internal(static_cast<const summarizer_internal *>(state), test, sentence);
}
