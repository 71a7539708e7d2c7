// match_ranker: candidates kept as entries per covered token, sorted once at the choice; the
// key set makes a candidate that many search paths reach cost one look-up after the first.
#include "qvcjk/match_ranker.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"

// Collects scored candidate analyses for the tokens of a sentence and picks a set that agrees on
// every shared token. Offering a candidate builds its key, splits its text into one item per
// token, scores it and appends entries that refer to the stored strings by index. Choosing sorts a
// copy of those entries and accepts candidates greedily, so it leaves the ranker unchanged and
// more candidates can follow. Clearing is needed between sentences, because keys, ids and string
// indexes all accumulate.
struct match_ranker {
    std::vector<match_ranker_entry> entries;   // one per covered token of each candidate taken
    uint32_t nb_matches = 0;                   // candidates taken; the next match_id
    std::vector<std::string> strings;          // the per-token analyses of the candidates
    std::unordered_set<std::string> seen;      // "wildcard.start.end.text" of the candidates taken
    std::string key;                           // scratch of add_match_ranker: the key being built
    std::vector<std::string_view> items;       // scratch of add_match_ranker: the text's items
};

namespace {

// With the cap, the 10000 per blank takes away at most 90000, so the unsigned score cannot wrap
// below zero.
constexpr uint32_t kMaxCountedTokens = 9;
const char kNoMemory[] = "Unable to allocate memory for the match candidates";

// The blank-separated items of text, empty ones skipped.
void split_items(std::vector<std::string_view> &items, std::string_view text)
{
    // The items are views into text and hold only as long as the caller's string does.
    items.clear();
    size_t from = 0;
    while (from <= text.size()) {
        size_t blank = text.find(' ', from);
        if (blank == std::string_view::npos)
            blank = text.size();
        if (blank > from)
            items.push_back(text.substr(from, blank - from));
        // For the last item blank equals the text size, so this step passes the loop's bound and
        // ends it.
        from = blank + 1;
    }
}

}   // namespace

// Counts blanks, not items, and skips everything from a colon to the next blank, so slashes inside
// tags cost nothing. For "a/b:N c:V" without wildcard there are one blank, one root slash and
// three other root bytes: 90000 - 10000 + 100 + 3 = 80103. Null text scores like an empty one.
uint32_t score_match_info(const char *text, uint32_t wildcard)
{
    uint32_t tokens = 0, root_slashes = 0, root_chars = 0;
    bool after_colon = false;
    for (const char *p = text; p != nullptr && *p != 0; p++) {
        if (*p == ' ') {
            tokens++;
            after_colon = false;
        } else if (*p == ':') {
            after_colon = true;
        } else if (!after_colon) {
            if (*p == '/')
                root_slashes++;
            else
                root_chars++;
        }
    }
    tokens = std::min(tokens, kMaxCountedTokens);
    // Longer candidates score lower and so win. A candidate without wildcard beats every wildcard
    // one as long as its root part stays below 10000.
    return 100000u * wildcard + 90000u - 10000u * tokens + 100u * root_slashes + root_chars;
}

match_ranker *init_match_ranker()
{
    void *memory = qv_alloc(sizeof(match_ranker));
    if (memory == nullptr)
        return nullptr;
    // The object is built in place in qv_alloc memory, so it must be released through
    // free_match_ranker, which runs the destructor before qv_free; a plain delete would not match.
    return new (memory) match_ranker();
}

void free_match_ranker(match_ranker *ranker)
{
    if (ranker == nullptr)
        return;
    ranker->~match_ranker();
    qv_free(ranker);
}

void clear_match_ranker(match_ranker *ranker)
{
    if (ranker == nullptr)
        return;
    ranker->entries.clear();
    // Ids restart together with the entries. The two scratch members need no reset, since each
    // offer overwrites them before reading.
    ranker->nb_matches = 0;
    ranker->strings.clear();
    ranker->seen.clear();
}

int add_match_ranker(match_ranker *ranker, uint32_t start, uint32_t end, const char *text, uint32_t wildcard)
{
    if (ranker == nullptr || text == nullptr)
        return 0;
    const size_t entries_before = ranker->entries.size(), strings_before = ranker->strings.size();
    std::string &key = ranker->key;
    std::vector<std::string_view> &items = ranker->items;
    bool key_added = false;
    try {
        char numbers[48];
        // The dots keep the numbers apart: start 1, end 12 and start 11, end 2 give different
        // keys.
        snprintf(numbers, sizeof numbers, "%u.%u.%u.", wildcard, start, end);
        key.assign(numbers).append(text);
        // The key is kept even for a refused candidate: its next offers stay silent.
        key_added = ranker->seen.insert(key).second;
        if (!key_added)
            return 0;
        split_items(items, text);
        if (items.empty()) {
            QV_RAISE(QV_ERR_WARNING, "empty info");
            return 0;
        }
        // Testing end <= start first keeps the subtraction from wrapping.
        if (end <= start || items.size() != static_cast<uint64_t>(end) - start) {
            QV_RAISE(QV_ERR_WARNING, "info mismatched");
            return 0;
        }
        const uint32_t score = score_match_info(text, wildcard);
        for (size_t j = 0; j < items.size(); j++) {
            // The string index is taken before the string is appended, so it names the slot that
            // the next statement fills.
            ranker->entries.push_back({ranker->nb_matches, start + static_cast<uint32_t>(j),
                                       static_cast<uint32_t>(ranker->strings.size()), score});
            ranker->strings.emplace_back(items[j]);
        }
    } catch (const std::bad_alloc &) {
        // A candidate is taken whole or not at all.
        ranker->entries.resize(entries_before);
        ranker->strings.resize(strings_before);
        // Forgetting the key lets the same candidate be offered again after the memory failure.
        if (key_added)
            ranker->seen.erase(key);
        QV_RAISE(QV_ERR_MEMORY, "%s", kNoMemory);
        return 0;
    }
    // Raised only once all entries are stored, so a refused or rolled-back candidate uses up no
    // id.
    ranker->nb_matches++;
    return 1;
}

int compare_match(const match_ranker_entry *a, const match_ranker_entry *b)
{
    if (a->score != b->score)
        return a->score < b->score ? -1 : 1;
    if (a->match_id != b->match_id)
        return a->match_id < b->match_id ? -1 : 1;
    return 0;
}

uint32_t get_best_matches_match_ranker(dl_tab *positions, d_strings *analyses, const match_ranker *ranker)
{
    if (analyses != nullptr)
        clear_d_strings(analyses);
    if (ranker == nullptr || positions == nullptr || analyses == nullptr || ranker->entries.empty())
        return 0;
    std::vector<match_ranker_entry> sorted;
    std::map<uint32_t, uint32_t> chosen;   // position -> string index
    try {
        sorted = ranker->entries;
        // Stable: the entries of one candidate keep their position order inside their run.
        std::stable_sort(sorted.begin(), sorted.end(), [](const match_ranker_entry &a, const match_ranker_entry &b) {
            return compare_match(&a, &b) < 0;
        });
        for (size_t run = 0; run < sorted.size();) {
            size_t past = run;
            // Entries of one candidate share score and match_id, so after sorting they form one
            // unbroken run.
            while (past < sorted.size() && sorted[past].match_id == sorted[run].match_id)
                past++;
            bool conflicts = false;
            for (size_t e = run; e < past && !conflicts; e++) {
                auto known = chosen.find(sorted[e].position);
                // A shared position is no conflict when both analyses are the same text. If "a:N
                // b:V" on tokens 0 and 1 (80002) is accepted first, "c:N" on token 1 (90001) is
                // dropped, while "b:V" there would agree.
                conflicts = known != chosen.end() &&
                    ranker->strings[known->second] != ranker->strings[sorted[e].string_index];
            }
            // Nothing is recorded until the whole run has been checked, so a dropped candidate
            // leaves no trace in chosen.
            if (!conflicts)
                for (size_t e = run; e < past; e++)
                    chosen[sorted[e].position] = sorted[e].string_index;
            run = past;
        }
    } catch (const std::bad_alloc &) {
        QV_RAISE(QV_ERR_MEMORY, "%s", kNoMemory);
        return 0;
    }
    uint32_t n = 0;
    // The map iterates by ascending position, which gives the output its order. Only analyses was
    // emptied above, so the returned count tells how much of positions belongs to this call.
    for (const auto &[position, string_index] : chosen) {
        if (set_at_dl_tab(positions, n, static_cast<int32_t>(position)) == nullptr ||
            d_strings_add_str(analyses, ranker->strings[string_index].c_str()) == 0)
            return 0;   // memory error raised
        n++;
    }
    return n;
}

uint32_t get_nb_entries_match_ranker(const match_ranker *ranker)
{
    return ranker == nullptr ? 0 : static_cast<uint32_t>(ranker->entries.size());
}

uint32_t get_nb_matches_match_ranker(const match_ranker *ranker)
{
    return ranker == nullptr ? 0 : ranker->nb_matches;
}
