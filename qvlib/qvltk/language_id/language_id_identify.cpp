// language_id_identify: identification with the word-list identifier: word and sentence
// counts, candidate choices, the fast text identification and the ranking with confidences.
#include "qvltk/language_id/language_id_identify.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "qvltk/language_id/language_id.h"
#include "qvltk/sentence_token.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/case.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_long.h"
#include "zade/keyed_heaps.h"

namespace {

// Number 151 lies in neither range, so both passes of the fast identification drop it. Within the
// ranges a language and its UTF-8 form are 150 apart, as 5 and 155 are.
constexpr int32_t kFirstRangeEnd = 151;       // first range: numbers below this
constexpr int32_t kSecondRangeFirst = 152;    // second range: 152 to 306
constexpr int32_t kSecondRangeLast = 306;
constexpr int32_t kEncodingShift = 150;       // N + 150 is the UTF-8 form of N
constexpr int32_t kEnglish = 2, kFrench = 3, kGerman = 5, kGermanUtf8 = 155;
// Upper limit on the tokens the ranking reads. It also bounds the divisor of the ranking's
// confidences.
constexpr uint32_t kRankTokens = 1000;
constexpr int32_t kAsciiCharset = 12;         // charset id "ASC"

using counters = std::array<uint32_t, LANGUAGE_ID_COUNTERS>;

// Languages for which the fast identification works out the script flag. The sets of
// in_script_reset and is_russian are both contained in this one.
bool in_single_script(int32_t l)
{
    return l == 15 || l == 21 || l == 22 || l == 28 || l == 123 || l == 141 || l == 142;
}
// For these two the script flag is cleared again when the text is turned down as mixed or too
// thinly covered; the other single-script languages keep it.
bool in_script_reset(int32_t l)
{
    return l == 28 || l == 123;
}
// Three numbers counted separately, none of them 150 apart, so the encoding merge never joins
// them. best_of takes this as its exclusion test to find the strongest language outside the group.
bool is_russian(int32_t l)
{
    return l == 15 || l == 141 || l == 142;
}
// Guards an index into a counts array wherever a number comes straight from a word's language set
// and no range test has bounded it yet.
bool countable(int32_t l)
{
    return l >= 0 && l < static_cast<int32_t>(LANGUAGE_ID_COUNTERS);
}

// A confidence product truncated towards zero, as the thresholds take it, and held inside
// the counts' range: the confidence is the caller's option, and converting a negative, huge
// or NaN product straight to an unsigned count is undefined. A negative threshold becomes 0,
// which no comparison of the counts that reach it tells apart.
uint32_t truncated_threshold(double product)
{
    // Written as a negated comparison so that NaN, for which every ordered comparison is false,
    // also ends up here.
    if (!(product > 0.0))
        return 0;
    // This must come before the cast, which is defined only for values that fit. UINT32_MAX is
    // exactly representable as a double.
    if (product >= static_cast<double>(UINT32_MAX))
        return UINT32_MAX;
    // For example, 0.33 * 1.0 * 10 gives 3.3 and so a threshold of 3.
    return static_cast<uint32_t>(product);
}

// A language buffer of the identifier's largest set: a lookup never writes past it.
std::vector<int32_t> language_buffer(const language_id *lid)
{
    // The minimum of one keeps data() and element 0 usable when the largest set is empty.
    return std::vector<int32_t>(std::max<uint32_t>(lid->longest_set, 1));
}

// Tokens of a tokenizer over a text, one at a time; the token goes back on every way out.
class token_walk {
  public:
    // The tokenizer and the text are kept as bare pointers, so both must outlive the walk.
    token_walk(tokenizer_o *tk, const char *text) : tk_(tk), held_(tk), text_(text) {}
    // The next token's text, or null at the end.
    const token *next()
    {
        token *t = held_.get();
        if (t == nullptr)
            return nullptr;
        // The first call starts the tokenizer on the text and later calls continue from there,
        // each time with the same held token. Callers copy or use the word before asking for the
        // next one.
        token *got = started_ ? next_token_tokenizer_o(tk_, t, text_) : first_token_tokenizer_o(tk_, t, text_);
        started_ = true;
        // A token without text ends the walk just as the end of the text does, so callers can read
        // text->buff unchecked.
        return got != nullptr && got->text != nullptr && got->text->buff != nullptr ? got : nullptr;
    }

  private:
    tokenizer_o *tk_;
    held_token held_;
    const char *text_;
    bool started_ = false;
};

// One entry of the descending list of step 4.
struct ranked {
    int32_t language;
    uint32_t count;
};

// The six largest non-zero counts, largest first; among equal counts the lower number first.
std::vector<ranked> six_largest(const counters &counts)
{
    std::vector<ranked> list;
    for (int32_t l = 0; l < static_cast<int32_t>(LANGUAGE_ID_COUNTERS); l++) {
        const uint32_t c = counts[l];
        if (c == 0)
            continue;
        // The strict comparison places a new entry after those with an equal count, and since
        // numbers are scanned upwards the lower one stays ahead. Counts of 3, 5 and 3 for
        // languages 2, 3 and 5 give the order 3, 2, 5.
        auto at = std::find_if(list.begin(), list.end(), [c](const ranked &r) { return r.count < c; });
        list.insert(at, {l, c});
        // The list may hold seven entries for a moment; dropping the last one removes the smallest
        // count, and among equals the highest number.
        if (list.size() > 6)
            list.pop_back();
    }
    return list;
}

// The language with the largest count (lowest number among equal ones), skipping the
// excluded; QV_NONE and 0 when every count is 0.
ranked best_of(const counters &counts, bool (*excluded)(int32_t))
{
    // Starting from a count of 0 with a strict comparison means that a language never seen cannot
    // win and that a tie stays with the lower number.
    ranked best{static_cast<int32_t>(QV_NONE), 0};
    for (int32_t l = 0; l < static_cast<int32_t>(LANGUAGE_ID_COUNTERS); l++)
        if ((excluded == nullptr || !excluded(l)) && counts[l] > best.count)
            best = {l, counts[l]};
    return best;
}

// Everything one pass of the fast identification leaves behind.
struct pass_state {
    // The examined count covers each word looked up, while recognised covers those whose language
    // set was neither empty nor too large. A word can be recognised in a pass without adding to
    // its counts, when its languages all lie in the other range.
    counters counts{};
    counters long_counts{};
    uint32_t examined = 0;
    uint32_t recognised = 0;
};

// One record is kept for each examined word, even with no language recorded, so that an index into
// the list equals the word's position. The words of the second pass follow those of the first.
struct word_record {
    std::vector<int32_t> languages;   // recorded languages (do-bilingual)
    int32_t start = 0, end = 0;       // byte offsets of the word
};

// State shared by both passes: the lookup buffer is reused for each word, and the word records
// accumulate across the passes.
struct fast_run {
    const language_id *lid;
    const lid_fast_request *request;
    uint32_t max_per_word;
    uint32_t max_words;
    std::vector<int32_t> buffer;
    std::vector<word_record> words;   // by position, when recorded
    bool record;
};

// One pass over the tokens of tk: first (languages below 151) or second (152 to 306).
void run_pass(fast_run &run, pass_state &pass, tokenizer_o *tk, const char *text, bool second)
{
    token_walk walk(tk, text);
    std::string lowered;
    const unsigned char *lower = run.request->lower;
    const bool other_pass = run.request->utf8_tokenizer != nullptr;
    while (const token *t = walk.next()) {
        // The word limit applies to each pass separately, and not at all in a bilingual run, whose
        // windows may need words further on.
        if (!run.request->do_bilingual && pass.examined >= run.max_words)
            break;
        const char *word = t->text->buff;
        // Tokens starting with a digit are skipped before they are counted, so numbers do not
        // lower the share a language holds of the examined words.
        if (std::isdigit(static_cast<unsigned char>(word[0])))
            continue;
        lowered.assign(word);
        // The map works byte by byte and leaves the length unchanged; without a map the word is
        // looked up in its original case.
        if (lower != nullptr)
            for (char &c : lowered)
                c = static_cast<char>(lower[static_cast<unsigned char>(c)]);
        const uint32_t n = identify_word_language_id(run.buffer.data(), lowered.c_str(), run.lid, run.request->admitted);
        word_record *rec = nullptr;
        if (run.record) {
            run.words.emplace_back();
            // The pointer stays valid for this iteration because the vector grows again only at
            // the next word.
            rec = &run.words.back();
            rec->start = t->start;
            rec->end = t->end;
        }
        pass.examined++;
        // A word shared by too many languages says little, so it counts as examined but not as
        // recognised. With max_languages at 3 and both tokenizers in use, the limit is 6.
        if (n >= 1 && n <= run.max_per_word) {
            for (uint32_t i = 0; i < n; i++) {
                const int32_t l = run.buffer[i];
                // Each pass keeps only its own range, since the lookup may return both forms of a
                // language. This also bounds l before it is used as an index.
                const bool ours = second ? l >= kSecondRangeFirst && l <= kSecondRangeLast : l >= 0 && l < kFirstRangeEnd;
                if (!ours)
                    continue;
                pass.counts[l]++;
                if (rec != nullptr)
                    rec->languages.push_back(l);
            }
            pass.recognised++;
        }
        // Length is measured in bytes, so a UTF-8 word of three two-byte letters has size 6 and
        // counts as long.
        if (lowered.size() < 5)
            continue;
        if (!second) {
            // A long word counts when it belongs to one language alone. This test reads n directly
            // and is independent of the limit on languages per word.
            if (n == 1 && countable(run.buffer[0]) && run.buffer[0] < kFirstRangeEnd)
                pass.long_counts[run.buffer[0]]++;
            else if (other_pass && n == 2)
                for (uint32_t i = 0; i < 2; i++) {
                    // A pair made of a language and its own UTF-8 form is still a single language.
                    // Both orders are tried, and the first pass credits the lower number: {155, 5}
                    // adds to 5.
                    const int32_t l = run.buffer[i];
                    if (l >= 0 && l < kFirstRangeEnd && run.buffer[1 - i] == l + kEncodingShift)
                        pass.long_counts[l]++;
                }
        } else {
            auto in_second = [](int32_t l) { return l >= kSecondRangeFirst && l <= kSecondRangeLast; };
            if (n == 1 && in_second(run.buffer[0]))
                pass.long_counts[run.buffer[0]]++;
            else if (n == 2)
                for (uint32_t i = 0; i < 2; i++) {
                    // The same pair test seen from the second range: {5, 155} adds to 155 here.
                    const int32_t l = run.buffer[i];
                    if (in_second(l) && run.buffer[1 - i] == l - kEncodingShift)
                        pass.long_counts[l]++;
                }
        }
    }
}

// The window test of the bilingual check: the language holding the window, or QV_NONE.
int32_t window_winner(const counters &window, uint32_t total, bool strict)
{
    // The total counts language votes, not words: a word recorded for two languages adds 2. Fewer
    // than five votes decide nothing.
    if (total < 5)
        return static_cast<int32_t>(QV_NONE);
    int32_t top = static_cast<int32_t>(QV_NONE);
    uint32_t first = 0, second = 0;
    for (int32_t l = 0; l < static_cast<int32_t>(LANGUAGE_ID_COUNTERS); l++) {
        // A tie for the lead makes second equal to first, which then fails the two-to-one test
        // below, so a tied window has no winner.
        if (window[l] > first) {
            second = first;
            first = window[l];
            top = l;
        } else if (window[l] > second) {
            second = window[l];
        }
    }
    const double half = total / 2.0;
    // With votes of 6 and 3 out of 9, the lenient form holds because 6 >= 2 * 3, while the strict
    // form fails because 6 is not greater than 6.
    const bool holds = strict ? first > half && first > 2.0 * second : first >= half && first >= 2.0 * second;
    return holds ? top : static_cast<int32_t>(QV_NONE);
}

// Only the sign of delta matters. Adding and removing go through the same record, which keeps the
// total equal to the sum of the window's counts.
void add_word_to_window(counters &window, uint32_t &total, const word_record &w, int delta)
{
    for (int32_t l : w.languages) {
        if (!countable(l))
            continue;
        if (delta > 0) {
            window[l]++;
            // The checks on removal keep the unsigned counts from wrapping below zero.
            total++;
        } else if (window[l] > 0 && total > 0) {
            window[l]--;
            total--;
        }
    }
}

// Both languages found holding a window of the recorded words below position h.
bool bilingual_windows(const std::vector<word_record> &words, uint32_t q, uint32_t h, int32_t k, int32_t c,
                       bool both_set_at_start)
{
    // When both flags are set at the start, the loop below does not run and the answer is true
    // whatever the windows hold.
    bool flag_k = both_set_at_start, flag_c = both_set_at_start;
    counters window{};
    uint32_t total = 0;
    auto mark = [&](int32_t winner) {
        if (winner == k)
            flag_k = true;
        else if (winner == c)
            flag_c = true;
    };
    uint32_t next = 0;
    for (; next < q && next < words.size(); next++)
        add_word_to_window(window, total, words[next], 1);
    // The opening window is judged by the lenient rule, each later one by the strict rule.
    mark(window_winner(window, total, false));
    // Each step drops the oldest word and adds the next one, so the window keeps its q words. The
    // walk stops as soon as both languages have held a window once.
    while (!(flag_k && flag_c) && next < h && next < words.size()) {
        if (next >= q)
            add_word_to_window(window, total, words[next - q], -1);
        add_word_to_window(window, total, words[next], 1);
        next++;
        mark(window_winner(window, total, true));
    }
    return flag_k && flag_c;
}

// Negative markers cannot collide with the language numbers, which are not negative.
constexpr int32_t kSegmentNone = -1;
constexpr int32_t kSegmentBoth = -2;

// Segments of the recorded words of [first, last): runs of one language, K or C.
uint32_t make_segments(const std::vector<word_record> &words, uint32_t first, uint32_t last, int32_t k, int32_t c,
                       dl_tab *offsets, dl_tab *flags)
{
    // The bound is clamped to the recorded words, and an empty range gives no segments without
    // touching the tables.
    last = std::min<uint32_t>(last, static_cast<uint32_t>(words.size()));
    if (first >= last)
        return 0;
    std::vector<int32_t> lang(last - first);
    for (uint32_t w = first; w < last; w++) {
        const auto &l = words[w].languages;
        const bool has_k = std::find(l.begin(), l.end(), k) != l.end();
        const bool has_c = std::find(l.begin(), l.end(), c) != l.end();
        // A word recorded for both languages is as undecided as one recorded for neither; its
        // neighbours settle it in the next step.
        lang[w - first] = has_k && has_c ? kSegmentBoth : has_k ? k : has_c ? c : kSegmentNone;
    }
    // A run of undecided words between two words of one language takes that language.
    for (uint32_t i = 0; i < lang.size();) {
        if (lang[i] == kSegmentNone || lang[i] == kSegmentBoth) {
            uint32_t j = i;
            while (j < lang.size() && (lang[j] == kSegmentNone || lang[j] == kSegmentBoth))
                j++;
            // Runs at either end, or between two different languages, stay undecided. With K = 2
            // and C = 3, the sequence 2, -1, -2, 2, -1, 3 becomes 2, 2, 2, 2, -1, 3.
            if (i > 0 && j < lang.size() && lang[i - 1] == lang[j])
                std::fill(lang.begin() + i, lang.begin() + j, lang[j]);
            i = j;
        } else {
            i++;
        }
    }
    uint32_t n = 0;
    for (uint32_t i = 0; i < lang.size();) {
        // Words still undecided belong to no segment and leave a gap between the offsets. The
        // sequence 2, 2, 2, 2, -1, 3 yields two segments.
        if (lang[i] != k && lang[i] != c) {
            i++;
            continue;
        }
        uint32_t j = i;
        while (j + 1 < lang.size() && lang[j + 1] == lang[i])
            j++;
        if (offsets != nullptr) {
            // Segment n takes cells 2n and 2n + 1: the start of its first word and the end of its
            // last one.
            set_at_dl_tab(offsets, 2 * n, words[first + i].start);
            set_at_dl_tab(offsets, 2 * n + 1, words[first + j].end);
        }
        if (flags != nullptr)
            set_at_dl_tab(flags, n, lang[i] == k ? 0 : 1);
        // Segments are counted even when neither table is given.
        n++;
        i = j + 1;
    }
    return n;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Words and sentences.

uint32_t identify_word_language_id(int32_t *out, const char *word, const language_id *lid, const hash_long *admitted)
{
    // The caller's buffer must hold as many entries as the identifier's largest set. The order of
    // the set is kept, and a null table of admitted languages lets every language through.
    uint32_t n = 0;
    const int32_t *set = languages_of_set_language_id(lid, set_of_word_language_id(lid, word), &n);
    uint32_t written = 0;
    for (uint32_t i = 0; i < n; i++)
        if (admitted == nullptr || get_info_hash_long(set[i], admitted) != QV_NONE)
            out[written++] = set[i];
    return written;
}

uint32_t nb_word_in_each_lang_language_id(uint32_t *counts, const sent_info *si, const language_id *lid)
{
    // The counts are cleared before the null checks, so a return on a null argument still leaves a
    // zeroed array.
    std::fill(counts, counts + LANGUAGE_ID_COUNTERS, 0u);
    if (si == nullptr || lid == nullptr)
        return 0;
    std::vector<int32_t> buffer = language_buffer(lid);
    uint32_t n = 0;
    for (uint32_t w = 0; w < nb_words_sent_info(si); w++) {
        n = identify_word_language_id(buffer.data(), si_word(si, w), lid, nullptr);
        for (uint32_t i = 0; i < n; i++)
            if (countable(buffer[i]))
                counts[buffer[i]]++;
    }
    // The value returned is the number of languages of the last word, not a total; the results
    // proper are in counts.
    return n;
}

// The first non-zero candidate whose count is the largest of the 308.
static int32_t choose_candidate(const uint32_t *counts, const int32_t *candidates, uint32_t nb)
{
    // The maximum is taken over all languages, so when a language outside the candidates leads
    // alone, no candidate is chosen.
    const uint32_t top = *std::max_element(counts, counts + LANGUAGE_ID_COUNTERS);
    // When no word was recognised the first non-zero candidate is taken. Among candidates that
    // share the maximum the caller's order decides: {5, 2} with 4 words each gives 5.
    for (uint32_t i = 0; i < nb; i++)
        if (candidates[i] != 0 && (top == 0 || (countable(candidates[i]) && counts[candidates[i]] == top)))
            return candidates[i];
    return 0;
}

int32_t which_lang_sent_info_language_id(const sent_info *si, const int32_t *candidates, uint32_t nb_candidates,
                                         const language_id *lid, dl_tab *scratch)
{
    if (si == nullptr || nb_words_sent_info(si) == 0 || lid == nullptr || candidates == nullptr)
        return 0;
    // The table's own storage serves as the counts array, so it has to be resized before its
    // pointer is fetched.
    if (scratch == nullptr || !dl_tab_adjust_size(scratch, LANGUAGE_ID_COUNTERS))
        return 0;
    auto *counts = reinterpret_cast<uint32_t *>(get_pointer_dl_tab(scratch));
    nb_word_in_each_lang_language_id(counts, si, lid);
    return choose_candidate(counts, candidates, nb_candidates);
}

int32_t get_lang_short_text_language_id(const char *text, const int32_t *candidates, const language_id *lid)
{
    if (lid == nullptr || text == nullptr || candidates == nullptr)
        return 0;
    // Checked before anything is allocated, so this early return has nothing to release.
    if (lid->short_text_tokenizer == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "No tokenizer defined for the language identifier\n");
        return 0;
    }
    d_string *lowered = init_d_string(strlen(text) + 1);
    sent_info *si = init_sent_info();
    // The result stays 0 when an allocation, the lowercasing or the tokenizing fails, and the
    // clean-up below is reached in either case.
    int32_t result = 0;
    if (lowered != nullptr && si != nullptr && tolower_all_brute_std(lowered, text) &&
        tokenize_to_sent_info(si, lowered->buff, lid->short_text_tokenizer) != 0) {
        counters counts{};
        nb_word_in_each_lang_language_id(counts.data(), si, lid);
        uint32_t nb = 0;
        // The candidate list carries no length and must end with LANGUAGE_ID_SET_END.
        while (candidates[nb] != LANGUAGE_ID_SET_END)
            nb++;
        result = choose_candidate(counts.data(), candidates, nb);
    }
    // The sentence is released with the same tokenizer that filled it.
    if (si != nullptr)
        rm_sent_info(si, lid->short_text_tokenizer, si->owner);
    free_d_string(lowered);
    return result;
}

// ---------------------------------------------------------------------------------------
// Decision helpers.

int is_short_margin_language_id(int32_t l)
{
    // Apart from 2, each number below 150 appears here together with its UTF-8 form, for example 7
    // to 12 with 157 to 162.
    return (l >= 2 && l <= 5) || (l >= 7 && l <= 12) || l == 23 || l == 44 || (l >= 153 && l <= 155) ||
                   (l >= 157 && l <= 162) || l == 173 || l == 194
               ? 1
               : 0;
}

uint32_t get_max_ratio(int32_t a, int32_t b)
{
    // The value is a percentage: how large the runner-up b may be relative to the leader a before
    // the text counts as mixed. 60 applies to leaders without a case of their own.
    uint32_t value = 60;
    bool ninety = false;
    if ((a >= 4 && a <= 7) || a == 11 || a == 26 || (a >= 154 && a <= 156))
        value = 80;
    else if (a == 9)
        ninety = b == 141, value = ninety ? 90 : 85;
    else if (a == 157 || a == 161)
        value = 85;
    else if (a == 159)
        ninety = b == 165, value = ninety ? 90 : 85;
    else if (a == 10 || a == 160)
        ninety = b == 20 || b == 141 || b == 170 || b == 291, value = ninety ? 90 : 60;
    else if (a == 19 || a == 113 || a == 169 || a == 263)
        value = 70;
    else if (a == 20 || a == 170)
        value = 50;
    else if (a == 24)
        value = 30;
    else if (a == 174 || a == 176)
        value = 35;
    // English as runner-up is tolerated up to 95 percent, except behind the listed leaders: (3, 2)
    // gives 95, whereas (20, 2) stays at 50.
    if (b == kEnglish && !ninety) {
        const bool keeps = a == 20 || a == 23 || a == 24 || a == 26 || a == 170 || a == 173 || a == 174 || a == 176;
        if (!keeps)
            value = 95;
    }
    return value;
}

void keep_one_encoding_per_lg_language_id(uint32_t *counts, int32_t *languages, uint32_t *n, uint32_t words_first,
                                          uint32_t words_second)
{
    // Only the first three entries are compared, because later steps read no further.
    const uint32_t head = std::min<uint32_t>(*n, 3);
    for (uint32_t i = 0; i < head; i++)
        for (uint32_t j = i + 1; j < head; j++) {
            if (languages[i] + kEncodingShift != languages[j] && languages[j] + kEncodingShift != languages[i])
                continue;
            // Shares are compared only when both passes examined words, which also avoids a
            // division by zero. Otherwise the earlier entry is kept.
            if (words_first != 0 && words_second != 0) {
                // The higher number of a pair was counted in the second pass, so each count is
                // divided by the words of its own pass.
                const bool i_second = languages[i] > languages[j];
                const float ratio_i = static_cast<float>(counts[i]) / (i_second ? words_second : words_first);
                const float ratio_j = static_cast<float>(counts[j]) / (i_second ? words_first : words_second);
                // Language 5 with 40 of 100 words against 155 with 36 of 60 gives 0.4 against 0.6,
                // so the entry becomes 155 with count 36.
                if (ratio_j > ratio_i) {   // the later entry's encoding holds more of its pass
                    counts[i] = counts[j];
                    languages[i] = languages[j];
                }
            }
            // Closes the gap left by the absorbed entry. One merge is made per call.
            for (uint32_t m = j; m + 1 < *n; m++) {
                counts[m] = counts[m + 1];
                languages[m] = languages[m + 1];
            }
            (*n)--;
            return;
        }
}

int32_t short_text_test_chlangid(int32_t *reason, uint32_t h, uint32_t r, int32_t k, uint32_t l, int32_t c,
                                 uint32_t f, float confidence)
{
    const double conf = confidence;
    if (r <= 3) {
        // With confidence 1 and three recognised words the threshold is 2, so the leader needs at
        // least two of them.
        const uint32_t t = truncated_threshold(0.5 + 0.5 * conf * r);
        if (l < t) {
            *reason = LID_REASON_TOO_SHORT;
            return 0;
        }
        // At most one word may speak for the runner-up: 2 against 1 is accepted, while 2 against 2
        // passes only if one of the two is English.
        if (l >= f + 1 && f <= 1)
            return k;
        if (k == kEnglish || c == kEnglish)
            return kEnglish;
        *reason = LID_REASON_TOO_SHORT;
        return 0;
    }
    // Here r is at least 4. With confidence 1, h = 9 and r = 4, both thresholds are 2, and the
    // leader must also be three words ahead: 4 against 1 passes, 4 against 2 does not.
    if (r <= truncated_threshold(0.33 * conf * h) || l <= truncated_threshold(0.5 * conf * r) || l < f + 3) {
        *reason = LID_REASON_TOO_SHORT;
        return 0;
    }
    if (is_short_margin_language_id(k))
        return k;
    // The lead of three words demanded above guarantees that l is not zero here.
    if (static_cast<double>(f) / l < 0.5 * conf)
        return k;
    return 0;
}

// ---------------------------------------------------------------------------------------
// Fast text identification.

int32_t which_lang_fast_text_language_id(const char *text, const language_id *lid, const lid_fast_request *request,
                                         lid_fast_result *out)
{
    // On a null argument the function returns before writing anything to out.
    if (QV_FAILED(text != nullptr) || QV_FAILED(lid != nullptr) || QV_FAILED(request != nullptr) ||
        QV_FAILED(out != nullptr))
        return 0;
    const float conf = request->confidence;
    // The limit on languages per word doubles when the UTF-8 pass runs, since a language may then
    // appear in both forms. Words are recorded only for the bilingual check or for segments.
    fast_run run{lid,
                 request,
                 request->max_languages * (request->utf8_tokenizer != nullptr ? 2u : 1u),
                 request->max_words == QV_NONE ? LID_MAX_WORDS : request->max_words,
                 language_buffer(lid),
                 {},
                 request->do_bilingual != 0 || request->boundary_window != 0};

    // Steps 2 and 3: the two passes.
    pass_state first, second;
    if (request->tokenizer != nullptr)
        run_pass(run, first, request->tokenizer, text, false);
    // This pass has to run second: the segment step expects its word records to start at index p1.
    if (request->utf8_tokenizer != nullptr)
        run_pass(run, second, request->utf8_tokenizer, text, true);
    const uint32_t p1 = first.examined, p2 = second.examined;
    counters counts{}, long_counts{};
    // The ranges do not overlap, so each sum has at most one non-zero part.
    for (uint32_t l = 0; l < LANGUAGE_ID_COUNTERS; l++) {
        counts[l] = first.counts[l] + second.counts[l];
        long_counts[l] = first.long_counts[l] + second.long_counts[l];
    }

    // Step 4: the descending list, the top three and the long-word language.
    std::vector<ranked> list = six_largest(counts);
    const ranked third_of_top = list.size() >= 3 ? list[2] : ranked{0, 0};
    const ranked long_best = best_of(long_counts, nullptr);

    // Step 5: one entry per language among the first three.
    uint32_t list_counts[6] = {}, n = static_cast<uint32_t>(list.size());
    int32_t list_languages[6] = {};
    for (uint32_t i = 0; i < n; i++) {
        list_counts[i] = list[i].count;
        list_languages[i] = list[i].language;
    }
    keep_one_encoding_per_lg_language_id(list_counts, list_languages, &n, p1, p2);
    // Zero stands for an absent entry in the languages and counts taken from here on.
    const int32_t k = n >= 1 ? list_languages[0] : 0;
    const uint32_t l = n >= 1 ? list_counts[0] : 0;
    int32_t c = n >= 2 ? list_languages[1] : 0;
    uint32_t f = n >= 2 ? list_counts[1] : 0;
    int32_t i_lang = n >= 3 ? list_languages[2] : n == 1 ? third_of_top.language : 0;
    uint32_t e = n >= 3 ? list_counts[2] : n == 1 ? third_of_top.count : 0;
    // Shares are measured against the pass that found the leader: for 155 that is the second pass,
    // so p2 and its recognised words apply.
    const uint32_t h = k >= kSecondRangeFirst ? p2 : p1;
    const uint32_t r = k >= kSecondRangeFirst ? second.recognised : first.recognised;

    // Step 6: the top-languages table.
    if (dl_tab *top = request->top_languages; top != nullptr) {
        // Cell 0 holds the number of entries and cell 1 the words examined; language and count
        // pairs follow from cell 2. Cell 0 is raised only after an entry's cells are written, and
        // the first absent entry ends the list.
        set_at_dl_tab(top, 0, 0);
        if (n >= 1 && k != 0 && k != static_cast<int32_t>(QV_NONE)) {
            set_at_dl_tab(top, 1, static_cast<int32_t>(h));
            set_at_dl_tab(top, 2, k);
            set_at_dl_tab(top, 3, static_cast<int32_t>(l));
            set_at_dl_tab(top, 0, 1);
            if (n >= 2 && f != 0) {
                set_at_dl_tab(top, 4, c);
                set_at_dl_tab(top, 5, static_cast<int32_t>(f));
                set_at_dl_tab(top, 0, 2);
                if (n >= 3 && e != 0) {
                    set_at_dl_tab(top, 6, i_lang);
                    set_at_dl_tab(top, 7, static_cast<int32_t>(e));
                    set_at_dl_tab(top, 0, 3);
                }
            }
        }
    }

    int32_t result = 0, reason = LID_REASON_VALID, script = 0;
    bool candidate = false, provisional = false, bilingual = false;
    int32_t script_second = 0;
    auto reset_plain = [&]() {
        if (in_script_reset(k))
            script = 0;
    };
    // Also clears the flag when it was earned by the runner-up rather than the leader.
    auto reset_wide = [&]() {
        if (in_script_reset(k) || ((k == kEnglish || l == f) && in_script_reset(script_second)))
            script = 0;
    };
    // Compares the third language with the second. It captures by reference, so it sees the c and
    // f that the Russian case may have replaced; the test on f prevents a division by zero.
    auto pair_ratio_holds = [&]() {
        return f != 0 && static_cast<float>(get_max_ratio(c, i_lang)) >=
                             static_cast<float>(e) / static_cast<float>(f) * 100.0f * conf;
    };

    if (l == 0 || k >= 1000) {
        // Step 7: nothing recognised.
        result = 0;
        reason = LID_REASON_NOTHING;
    } else {
        if (in_single_script(k)) {
            // The flag needs more than one examined word in twenty: with h = 100, l = 6 sets it
            // and l = 5 does not.
            script = h < 20 * l ? 1 : 0;
        } else if ((l == f || k == kEnglish) && in_single_script(c)) {
            script = h < 20 * f ? 1 : 0;
            script_second = c;
        }
        // Step 8: margins.
        const uint32_t ratio = get_max_ratio(k, c);
        // The other two numbers of the group are no rivals, so the runner-up becomes the best
        // language outside it. The ratio was read before this and still belongs to the original
        // pair.
        if (is_russian(k)) {
            const ranked other = best_of(counts, is_russian);
            c = other.count != 0 ? other.language : 0;
            f = other.count;
        }
        // The margin test is waived for German when the long words point to the same form of it.
        bool margin_free = (long_best.language == kGerman && k == kGerman) ||
                           (long_best.language == kGermanUtf8 && k == kGermanUtf8);
        // In a text of up to twenty words at confidence 1, English needs no lead, and the other
        // short-margin languages need one of at least two words.
        if (static_cast<float>(h) <= 20.0f * conf && is_short_margin_language_id(k))
            if (k == kEnglish || l > f + 1)
                margin_free = true;
        if (h < truncated_threshold(10.0f * conf)) {
            // Step 9: short text.
            if (k == 23 || k == 24) {
                result = 0;
                reason = LID_REASON_TOO_SHORT;
            } else {
                result = short_text_test_chlangid(&reason, h, r, k, l, c, f, conf);
            }
        } else if (static_cast<float>(l) / static_cast<float>(h) < 0.1f * conf) {
            // Step 10: the decision.
            result = 0;
            // The leader holds less than a tenth of the examined words, scaled by the confidence.
            reason = LID_REASON_NOT_ENOUGH;
            reset_wide();
        } else if (margin_free ||
                   (static_cast<float>(ratio) >= static_cast<float>(f) / static_cast<float>(l) * 100.0f * conf &&
                    l > f + 1)) {
            // With k = 4 and c = 3 the ratio is 80, so at confidence 1 a count of 50 against 30
            // passes (60 percent) and 50 against 45 does not (90).
            result = k;
            if (request->do_bilingual && static_cast<float>(f) / static_cast<float>(h) >= 0.1f * conf)
                candidate = pair_ratio_holds();
        } else if (!request->do_bilingual) {
            result = 0;
            reason = LID_REASON_MIXED;
            reset_plain();
        } else if ((k == kEnglish || c == kEnglish) && pair_ratio_holds()) {
            // The result is provisional: the bilingual check withdraws it when it cannot confirm
            // two languages.
            result = k;
            candidate = provisional = true;
        } else {
            result = 0;
            reason = LID_REASON_MIXED;
            reset_wide();
        }
    }

    // Step 12: the bilingual check.
    if (request->do_bilingual && candidate && (k == kEnglish || c == kEnglish)) {
        const bool english_french = (k == kEnglish && c == kFrench) || (k == kFrench && c == kEnglish);
        // The runner-up must exceed this number of words; the English and French pair gets by with
        // fewer.
        const uint32_t threshold = english_french ? 7 : 10;
        if (f > threshold) {
            const bool both = k == kFrench || c == kFrench;
            // The test for zero keeps the unsigned subtraction from wrapping.
            const uint32_t q = request->window_length > 0 ? request->window_length - 1 : 0;
            bilingual = bilingual_windows(run.words, q, h, k, c, both);
        }
        if (!bilingual && provisional) {
            result = 0;
            reason = LID_REASON_MIXED;
            reset_plain();
        }
        if (bilingual) {
            // These two fields are written only when a second language is confirmed; otherwise
            // they keep what the caller put there.
            out->bilingual_found = 1;
            out->second_language = c;
        }
    }

    // Step 13: segments.
    if (request->boundary_window != 0) {
        uint32_t segments = 0;
        // A text that is neither bilingual nor mixed forms one segment over its whole byte length
        // with flag 0, even when no language was found.
        if (!bilingual && reason != LID_REASON_MIXED) {
            if (request->segment_offsets != nullptr) {
                set_at_dl_tab(request->segment_offsets, 0, 0);
                set_at_dl_tab(request->segment_offsets, 1, static_cast<int32_t>(strlen(text)));
            }
            if (request->segment_flags != nullptr)
                set_at_dl_tab(request->segment_flags, 0, 0);
            segments = 1;
        } else {
            // When the result lies in the second range, its words start after the p1 records of
            // the first pass.
            const bool second_range = result >= kFirstRangeEnd;
            segments = make_segments(run.words, second_range ? p1 : 0, second_range ? p1 + p2 : h, k, c,
                                     request->segment_offsets, request->segment_flags);
        }
        out->nb_segments = segments;
    }
    out->language = result;
    out->script_flag = script;
    out->reason = reason;
    return result;
}

// ---------------------------------------------------------------------------------------
// Ranking.

float word_ration_to_percent_language_id(uint32_t words, uint32_t count)
{
    // A text without words gets the floor of the scale, which also avoids the division by zero.
    if (words == 0)
        return 0.25f;
    const float r = static_cast<float>(count) / static_cast<float>(words);
    // Maps a share of 0 to 1 onto 0.25 to 1: 40 of 100 words gives 0.4 + 0.6 * 0.25 = 0.55.
    return r + (1.0f - r) * 0.25f;
}

uint32_t rank_language_fast_language_id(df_tab *confidences, dl_tab *languages, dl_tab *charsets, const char *text,
                                        const language_id *lid, tokenizer_o *tk, long_info_heap *heap)
{
    if (QV_FAILED(text != nullptr) || QV_FAILED(lid != nullptr) || QV_FAILED(tk != nullptr) ||
        QV_FAILED(heap != nullptr))
        return 0;
    counters counts{};
    std::vector<int32_t> buffer = language_buffer(lid);
    uint32_t taken = 0;
    token_walk walk(tk, text);
    while (taken < kRankTokens) {
        const token *t = walk.next();
        if (t == nullptr)
            break;
        // Every token counts here, numbers included, and words are looked up without lowercasing,
        // unlike in the fast identification.
        taken++;
        const uint32_t n = identify_word_language_id(buffer.data(), t->text->buff, lid, nullptr);
        for (uint32_t i = 0; i < n; i++)
            if (countable(buffer[i]))
                counts[buffer[i]]++;
    }
    int32_t info = 0;
    // The caller's heap may still hold entries from an earlier use, so it is emptied first.
    while (heap->nb_elts > 0)
        pop_long_info_heap(heap, &info);
    // A failed push returns before any table is written.
    for (uint32_t l = 0; l < LANGUAGE_ID_COUNTERS; l++)
        if (counts[l] != 0 && push_long_info_heap(heap, counts[l], static_cast<int32_t>(l)) == 0)
            return 0;
    uint32_t listed = 0;
    while (heap->nb_elts > 0) {
        // Rows come out in the order in which the heap gives up its entries, and one index fills
        // all three tables, so row i describes the same language in each.
        const uint32_t count = pop_long_info_heap(heap, &info);
        // A word may count for several languages, so the confidences need not add up to 1.
        if (confidences != nullptr)
            set_at_df_tab(confidences, listed, word_ration_to_percent_language_id(taken, count));
        if (languages != nullptr)
            set_at_dl_tab(languages, listed, info);
        if (charsets != nullptr)
            set_at_dl_tab(charsets, listed, kAsciiCharset);
        listed++;
    }
    return listed;
}
