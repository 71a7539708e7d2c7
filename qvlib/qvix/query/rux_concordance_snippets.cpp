// Snippets of one virtual document: finding the query's concordance paths among the tokens
// of a text, then the two display modes.
#include "qvix/query/rux_concordance_snippets.h"

#include <algorithm>
#include <cstring>

#include "qvix/query/rux_search_query.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/trie.h"

namespace {

const char kEllipsis[] = " ... ";
const char kOpen[] = "<b>";
const char kClose[] = "</b>";

// Bytes [from, to) of the stored text; nothing for an empty or reversed range.
void append_range(d_string *out, const char *text, uint64_t from, uint64_t to)
{
    if (to > from)
        memcat_d_string(out, text + from, to - from);
}

void append_match(d_string *out, const char *text, const rux_ccd_walk *w, uint32_t m)
{
    fast_strcat_d_string(out, kOpen);
    append_range(out, text, w->starts[w->first[m]], uint64_t{w->ends[w->last[m]]} + 1);
    fast_strcat_d_string(out, kClose);
}

// Tokens of a lowercased copy of length bytes of text and the longest runs of them that
// form concordance paths. 0 when the text has no match.
uint32_t find_matches(rux_ccd_walk *w, const char *text, uint64_t length)
{
    w->starts.clear();
    w->ends.clear();
    w->ids.clear();
    if (w->lower == nullptr && (w->lower = init_d_string(100)) == nullptr)
        return 0;
    if (w->tok == nullptr && (w->tok = getToken_tokenizer_o(w->terms.tokenizer)) == nullptr)
        return 0;
    if (!memcpy_d_string(w->lower, text, length))
        return 0;
    w->terms.to_lower(w->lower);
    const char *lower = get_buff_d_string(w->lower);
    tokenizer_o *tk = w->terms.tokenizer;
    // Offsets index the stored text: a token outside it, or behind the one before, is skipped.
    uint64_t floor = 0;
    for (token *t = first_token_tokenizer_o(tk, w->tok, lower); t != nullptr; t = next_token_tokenizer_o(tk, t, lower)) {
        if (t->start < 0 || t->end < t->start || static_cast<uint64_t>(t->end) >= length ||
            static_cast<uint64_t>(t->start) < floor)
            continue;
        floor = static_cast<uint64_t>(t->end) + 1;
        w->starts.push_back(static_cast<uint32_t>(t->start));
        w->ends.push_back(static_cast<uint32_t>(t->end));
        w->ids.push_back(static_cast<int32_t>(w->terms.term_id(get_buff_d_string(t->text), w->terms.context)));
    }
    const uint32_t n = static_cast<uint32_t>(w->ids.size());
    if (n == 0 || w->query->ccd_trie == nullptr)
        return 0;
    w->first.resize(n);
    w->last.resize(n);
    w->path.resize(n);
    return longest_match_with_type_long_trie(w->first.data(), w->last.data(), w->path.data(), w->query->ccd_trie,
                                             w->ids.data(), n);
}

// One line's one-line snippets; true when the virtual document's limit is reached.
bool snippets_of_line(d_string *out, const char *line, uint64_t length, rux_ccd_walk *w)
{
    const uint32_t matches = find_matches(w, line, length);
    const rux_search_query *q = w->query;
    const uint32_t n = static_cast<uint32_t>(w->starts.size());
    for (uint32_t i = 0; i < matches;) {
        const uint32_t first = w->first[i], last = w->last[i];
        fast_strcat_d_string(out, kEllipsis);
        const uint64_t from = first >= q->ccd_prev_words ? w->starts[first - q->ccd_prev_words] : 0;
        append_range(out, line, from, w->starts[first]);
        append_match(out, line, w, i);
        uint32_t j = i + 1;
        for (; j < matches && uint64_t{w->first[j]} - last <= q->ccd_next_words; j++) {
            append_range(out, line, uint64_t{w->ends[w->last[j - 1]]} + 1, w->starts[w->first[j]]);
            append_match(out, line, w, j);
        }
        // Trailing context up to the token CCD_NEXT_WORDS after the match, or the line's last.
        const uint32_t joined_last = w->last[j - 1];
        const uint64_t target = std::min<uint64_t>(uint64_t{last} + q->ccd_next_words, n - 1);
        if (joined_last < target)
            append_range(out, line, uint64_t{w->ends[joined_last]} + 1, uint64_t{w->ends[target]} + 1);
        w->written++;
        if (q->ccd_nb_shown != 0 && w->written >= q->ccd_nb_shown)
            return true;
        i = j;
    }
    return false;
}

}  // namespace

rux_ccd_walk::~rux_ccd_walk()
{
    free_d_string(lower);
    if (tok != nullptr)
        rmToken_tokenizer_o(terms.tokenizer, tok, tok->owner);
}

int get_one_line_concordance_rux_concordance(d_string *out, const char *text, rux_ccd_walk *walk)
{
    for (const char *line = text; *line != '\0';) {
        const char *feed = strchr(line, '\n');
        const uint64_t length = feed != nullptr ? static_cast<uint64_t>(feed - line) + 1 : strlen(line);
        if (snippets_of_line(out, line, length, walk))
            return 1;
        line += length;
    }
    return 0;
}

int get_concordance_rux_concordance_2(d_string *out, const char *text, rux_ccd_walk *walk)
{
    rux_ccd_walk *w = walk;
    const rux_search_query *q = w->query;
    const uint32_t matches = find_matches(w, text, strlen(text));
    const uint32_t n = static_cast<uint32_t>(w->starts.size());
    for (uint32_t i = 0; i < matches;) {
        const uint32_t path = w->path[i];
        if (path >= w->lines_of_path.size())
            w->lines_of_path.resize(uint64_t{path} + 1, 0);
        if (w->lines_of_path[path] >= q->ccd_max_lines_per_word) {
            i++;   // this path has shown enough lines
            continue;
        }
        w->lines_of_path[path]++;
        const uint32_t first = w->first[i];
        fast_strcat_d_string(out, "ccdline=");
        const uint64_t s = first >= q->ccd_prev_words ? w->starts[first - q->ccd_prev_words] : 0;
        append_range(out, text, s, w->starts[first]);
        append_match(out, text, w, i);
        uint32_t j = i + 1;
        for (; j < matches && w->starts[w->first[j]] - s <= q->ccd_line_width; j++) {
            append_range(out, text, uint64_t{w->ends[w->last[j - 1]]} + 1, w->starts[w->first[j]]);
            append_match(out, text, w, j);
        }
        // The line goes on token by token while each token ends within the width.
        for (uint32_t t = w->last[j - 1] + 1; t < n && w->ends[t] - s <= q->ccd_line_width; t++)
            append_range(out, text, uint64_t{w->ends[t - 1]} + 1, uint64_t{w->ends[t]} + 1);
        d_string_add_char(out, '\n');
        w->written++;
        if (q->ccd_max_lines != 0 && w->written >= q->ccd_max_lines)
            return 1;
        i = j;
    }
    return 0;
}

uint64_t finish_concordance_rux_concordance(d_string *out)
{
    if (last_c_d_string(out) > 0)
        fast_strcat_d_string(out, kEllipsis);
    return last_c_d_string(out);
}
