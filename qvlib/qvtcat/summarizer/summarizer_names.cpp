// summarizer_names: name collection over the whole document and the token-by-token rebuild
// of one selected sentence.
#include "qvtcat/summarizer/summarizer_names.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qvcl/clmatcher.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/summarizer/summarizer_state.h"
#include "qvtcat/tx/tx_match.h"
#include "qvtcat/tx/tx_result.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_string.h"

namespace {

// Finds person names in the whole input text, keeps for each the form to show, and rebuilds chosen
// sentences with that form in parentheses. pre_post_process_summarizer_internal has to run first:
// it creates and fills state->names, which post_process_summarizer_internal then reads and
// shrinks, since a form is taken out once it has been used. The text of a sentence therefore
// depends on which sentences were rebuilt before it. Within one sentence the tokenizer gives the
// pieces with their offsets, the matcher gives the name spans, and sentence_writer joins them
// again.
struct string_freer {
    void operator()(d_string *s) const { free_d_string(s); }
};
struct table_freer {
    void operator()(dl_tab *t) const { free_dl_tab(t); }
};
using owned_string = std::unique_ptr<d_string, string_freer>;
using owned_table = std::unique_ptr<dl_tab, table_freer>;

// The matcher's output tables of one call.
struct name_matches {
    owned_table words{init_dl_tab(16)};
    owned_table chars{init_dl_tab(16)};
    owned_string infos{init_d_string(64)};
    bool ready() const { return words && chars && infos; }
    // The number of names in text; 0 without a matcher.
    uint32_t run(const char *text, const clmatcher *matcher)
    {
        // Returning early leaves the tables as an earlier run filled them, so callers read entries
        // only for k below the number returned.
        if (matcher == nullptr || text == nullptr || *text == '\0')
            return 0;
        return match_string_clmatcher(words.get(), chars.get(), infos.get(), text, 1, matcher);
    }
    // The tables hold pairs, first then last: match k = 1 has its bounds in entries 2 and 3.
    int32_t first_char(uint32_t k) const { return get_at_dl_tab(chars.get(), 2 * k); }
    int32_t last_char(uint32_t k) const { return get_at_dl_tab(chars.get(), 2 * k + 1); }
    int32_t first_word(uint32_t k) const { return get_at_dl_tab(words.get(), 2 * k); }
    int32_t last_word(uint32_t k) const { return get_at_dl_tab(words.get(), 2 * k + 1); }
};

// text[first..last], empty when the bounds do not lie inside the text: a result from a
// matcher is not trusted to stay inside what it was given.
std::string_view span_of(std::string_view text, int32_t first, int32_t last)
{
    // last is inclusive, so last == text.size() is already outside. In a text of 5 characters,
    // 1..3 gives three characters and 1..5 gives none.
    if (first < 0 || last < first || static_cast<size_t>(last) >= text.size())
        return {};
    return text.substr(static_cast<size_t>(first), static_cast<size_t>(last - first + 1));
}

// One token of the sentence: its offsets and its text inside a shared buffer.
struct token_span {
    int32_t start;
    int32_t end;
    // An offset and not a pointer, because the shared buffer may move while later tokens are
    // appended to it.
    size_t at;
    size_t length;
};

// The sentence's tokens, in order. false when memory ran out.
bool collect_tokens(std::vector<token_span> &spans, std::string &texts, tokenizer_o *tokenizer, const char *sentence)
{
    held_token held(tokenizer);
    token *t = held.get();
    if (t == nullptr)
        return false;
    // The same token object is refilled at each step, so its text has to be copied out before the
    // next call.
    for (token *at = first_token_tokenizer_o(tokenizer, t, sentence); at != nullptr;
         at = next_token_tokenizer_o(tokenizer, t, sentence)) {
        const char *bytes = get_buff_d_string(t->text);
        const size_t length = bytes == nullptr ? 0 : std::strlen(bytes);
        // texts.size() is read before the append below, which makes it the place where this
        // token's text will begin.
        spans.push_back({t->start, t->end, texts.size(), length});
        texts.append(bytes == nullptr ? "" : bytes, length);
    }
    return true;
}

// Writes tokens with the spacing of the text they came from: one space where any character
// lay between them, none where they touched.
struct sentence_writer {
    d_string *out;
    int32_t previous_end = -1;
    bool started = false;
    bool ok = true;

    void put(std::string_view text, int32_t start, int32_t end)
    {
        // Ends are inclusive. After "Hello" at 0..4 a comma at 5 gets no space (5 > 5 is false),
        // while a word at 7 after that comma gets one (7 > 6).
        if (started && start > previous_end + 1)
            ok = ok && d_string_add_char(out, ' ') != 0;
        // Once ok is false the short circuit stops further writing, so out keeps what was written
        // up to the failure.
        ok = ok && memcat_d_string(out, text.data(), text.size()) != 0;
        previous_end = end;
        started = true;
    }
    // Leaves previous_end alone, because the added text has no place in the source. The next token
    // is spaced as if it followed the original one: "he said" becomes "he(John Smith) said".
    void put_parenthesised(std::string_view text)
    {
        ok = ok && d_string_add_char(out, '(') != 0 && memcat_d_string(out, text.data(), text.size()) != 0 &&
             d_string_add_char(out, ')') != 0;
    }
};

std::string sentence_text(const summarizer_internal *state, uint32_t i)
{
    const char *s = get_at_d_strings(nullptr, state->sentences, i);
    return s == nullptr ? std::string() : std::string(s);
}

// The longest form of name when it is still in the table (then taken out of it), else null.
bool take_longest_form(std::string &longest, hash_string *names, const std::string &name, d_string *scratch)
{
    if (get_string_hash_string(scratch, name.c_str(), names) == QV_NONE)
        return false;
    longest.assign(get_buff_d_string(scratch), last_c_d_string(scratch));
    rm_key_hash_string(names, name.c_str());
    return true;
}

} // namespace

// Records that are equal in both keys compare false either way, as the sort requires. Placing
// source 0 first lets the name loop find a pattern span with the same end by looking one record
// back.
bool comp_summarizer_internal(const summarizer_name_record &a, const summarizer_name_record &b)
{
    if (a.last_char != b.last_char)
        return a.last_char < b.last_char;
    return a.source < b.source;
}

int pre_post_process_summarizer_internal(summarizer_internal *state, const char *text,
                                         const summarizer_name_sources *sources)
{
    if (state == nullptr)
        return 0;
    if (state->names == nullptr) {
        state->names = init_hash_string(SUMMARIZER_NAME_TABLE_SIZE, 1);
        if (state->names == nullptr)
            return 0;
    }
    // Cleared before the sources are checked, so a run without a matcher leaves an empty table and
    // not the names of the previous document.
    clear_hash_string(state->names);
    if (sources == nullptr || sources->name_matcher == nullptr || text == nullptr)
        return 1;
    const std::string_view whole(text);

    std::vector<summarizer_name_record> records;
    name_matches matches;
    if (!matches.ready())
        return 0;
    const uint32_t found = matches.run(text, sources->name_matcher);
    for (uint32_t k = 0; k < found; k++)
        records.push_back({matches.first_word(k), matches.last_word(k), matches.first_char(k), matches.last_char(k), 1});

    // Patterns need all four members. If one is missing, the matcher's records are still used and
    // each name maps to itself.
    if (sources->name_patterns != nullptr && sources->tx_res != nullptr && sources->tx_eng != nullptr &&
        sources->tx_ctx != nullptr) {
        clear_tx_result(sources->tx_res);
        match_analyze_tx_new(sources->tx_res, text, sources->name_patterns, sources->tx_ctx, sources->tx_eng, nullptr);
        const uint32_t n = get_nb_matches_tx_result(sources->tx_res);
        for (uint32_t k = 0; k < n; k++)
            records.push_back({get_word_start_tx_result(k, sources->tx_res), get_word_end_tx_result(k, sources->tx_res),
                               get_char_start_tx_result(k, sources->tx_res), get_char_end_tx_result(k, sources->tx_res),
                               0});
    }
    // Stable, so equal records keep the order they were found in from one run to the next.
    std::stable_sort(records.begin(), records.end(), comp_summarizer_internal);

    bool pattern_seen = false;
    for (size_t k = 0; k < records.size(); k++) {
        const summarizer_name_record &r = records[k];
        if (r.source == 0) {
            pattern_seen = true;
            continue;
        }
        const std::string name(span_of(whole, r.first_char, r.last_char));
        // The first mention in text order decides the form; a longer form found at a later mention
        // does not replace it.
        if (name.empty() || get_info_hash_string(name.c_str(), state->names) != QV_NONE)
            continue;
        std::string longest = name;
        // For "Dr John Smith" as a pattern at 10..22 and "John Smith" as a name at 13..22, both
        // end at 22 and the pattern sorts first, so "John Smith" is stored with "Dr John Smith".
        if (pattern_seen && k > 0 && records[k - 1].last_char == r.last_char) {
            const std::string_view before = span_of(whole, records[k - 1].first_char, records[k - 1].last_char);
            if (!before.empty())
                longest.assign(before);
        }
        if (add_string_elt_hash_string(state->names, name.c_str(), longest.c_str()) == HASH_STRING_ADD_FAILED)
            return 0;
    }
    return 1;
}

int post_process_summarizer_internal(d_string *out, summarizer_internal *state, uint32_t i,
                                     const summarizer_name_sources *sources)
{
    if (out == nullptr)
        return 0;
    clear_d_string(out);
    if (state == nullptr || sources == nullptr || state->sentences == nullptr || i >= state->nb_sentences)
        return 0;
    const clmatcher *matcher = sources->name_matcher;
    // The matcher's own tokenizer is preferred; the one in sources also serves when a matcher
    // carries none.
    tokenizer_o *tokenizer = matcher != nullptr && matcher->tokenizer != nullptr ? matcher->tokenizer : sources->tokenizer;
    if (tokenizer == nullptr)
        return 0;

    const std::string sentence = sentence_text(state, i);
    std::vector<token_span> spans;
    std::string texts;
    if (!collect_tokens(spans, texts, tokenizer, sentence.c_str()))
        return 0;
    name_matches matches;
    owned_string scratch(init_d_string(64));
    if (!matches.ready() || !scratch)
        return 0;
    const uint32_t a = matches.run(sentence.c_str(), matcher);
    const std::string name = a == 1 ? std::string(span_of(sentence, matches.first_char(0), matches.last_char(0))) : "";

    // The name a pronoun refers to, looked up once per sentence: the nearest sentence, this
    // one included, with a name; usable only when it has exactly one.
    bool antecedent_known = false;
    std::string antecedent;
    // Runs the matcher again into the same matches object, so the tables no longer describe
    // sentence i afterwards. Only the a == 0 branch calls it, where no span of sentence i is
    // needed any more.
    auto find_antecedent = [&]() -> const std::string & {
        if (antecedent_known)
            return antecedent;
        antecedent_known = true;
        // back <= i keeps i - back from wrapping: for i = 3 the sentences 3, 2, 1 and 0 are
        // examined.
        for (uint32_t back = 0; back < SUMMARIZER_PRONOUN_REACH && back <= i; back++) {
            const std::string earlier = sentence_text(state, i - back);
            const uint32_t n = matches.run(earlier.c_str(), matcher);
            if (n == 0)
                continue;
            // With two or more names the referent is ambiguous; antecedent stays empty and the
            // search still stops here, so no more distant name is taken.
            if (n == 1)
                antecedent.assign(span_of(earlier, matches.first_char(0), matches.last_char(0)));
            break;
        }
        return antecedent;
    };

    sentence_writer writer{out};
    std::string longest;
    for (size_t k = 0; k < spans.size() && writer.ok; k++) {
        const token_span &p = spans[k];
        const std::string_view t(texts.data() + p.at, p.length);
        // With several names the tokens are copied as they are, without name forms and without
        // joining entities.
        if (a >= 2) {
            writer.put(t, p.start, p.end);
            continue;
        }
        if (a == 1 && !name.empty() && t == name) {
            writer.put(t, p.start, p.end);
            // The entry is used up even when the longest form equals the token and nothing is
            // added, so later mentions stay plain.
            if (take_longest_form(longest, state->names, name, scratch.get()) && longest != t)
                writer.put_parenthesised(longest);
            continue;
        }
        // The matcher test matters because a is also 0 without a matcher, where pronouns must stay
        // unmarked.
        if (a == 0 && matcher != nullptr && (t == "he" || t == "He" || t == "she")) {
            writer.put(t, p.start, p.end);
            const std::string &referent = find_antecedent();
            if (!referent.empty()) {
                // A second pronoun in the sentence finds the entry gone and gets the plain name
                // from the branch below.
                if (take_longest_form(longest, state->names, referent, scratch.get()))
                    writer.put_parenthesised(longest);
                else
                    writer.put_parenthesised(referent);
            }
            continue;
        }
        // For the tokens "&", "amp", ";" one piece "&amp;" is written, from the start of the first
        // to the end of the third, so the spacing on both sides stays right. The bound on k keeps
        // both look-ahead reads inside spans.
        if (t == "&" && k + 2 < spans.size()) {
            const token_span &middle = spans[k + 1];
            const token_span &close = spans[k + 2];
            if (std::string_view(texts.data() + close.at, close.length) == ";") {
                std::string glued = "&";
                glued.append(texts, middle.at, middle.length);
                glued.push_back(';');
                writer.put(glued, p.start, close.end);
                k += 2;
                continue;
            }
        }
        writer.put(t, p.start, p.end);
    }
    return writer.ok ? 1 : 0;
}
