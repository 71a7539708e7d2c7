/*
 * Keeps the counted results and engines of question analysis and runs two of its analyses. One
 * hands the question to the syndic parser and leaves the parse in the result, where a later action
 * can have output generated from it. The other lowers and tokenizes the question, looks for a
 * pattern over its words and rewrites it as ordered entries: plain words with their equivalents
 * and at most one concept. The engine lends scratch buffers that the next analysis overwrites,
 * while the findings live in the result.
 */
#include <cstring>
#include <new>
#include <string>

#include "qvcl/classifier.h"
#include "qvcl/clmatcher.h"
#include "qvqa/qsy/qsy.h"
#include "qvqa/qsy/qsy_text.h"
#include "qvqa/syndic/syndic_engine.h"
#include "qvqa/syndic/syndic_result.h"
#include "qvqa/tis_action.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/tlp/language_pkg.h"
#include "qvtcat/tlp/language_pkg_context.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

// ---------------------------------------------------------------- match result

qsy_match_result *init_qsy_match_result()
{
    return new (std::nothrow) qsy_match_result();
}

void rm_qsy_match_result(qsy_match_result *mr, int32_t owner)
{
    // The caller must name the record's own owner tag; a mismatch leaves the record and its count
    // untouched.
    if (mr == nullptr || mr->owner != owner)
        return;
    // With a count of 3, two calls lower it to 1 and the third deletes the record.
    if (mr->count > 1) {
        mr->count--;
        return;
    }
    delete mr;
}

void reset_qsy_match_result(qsy_match_result *mr)
{
    if (mr == nullptr)
        return;
    // Rows stay allocated for the next question: only their contents go.
    for (int32_t i = 0; i < mr->nb_entries; i++) {
        mr->kinds[i] = 0;
        mr->strings[i].clear();
    }
    // At 0 every row is out of range for the readers, which matters because a cleared row has no
    // string 0 to return.
    mr->nb_entries = 0;
}

namespace {

// Fills the next row and gives its index, or -1 for a null record. String 0 of a row is the word
// or concept itself; its equivalents follow from index 1.
int add_entry(qsy_match_result *mr, uint8_t kind, const char *text)
{
    if (mr == nullptr)
        return -1;
    const int32_t k = mr->nb_entries;
    // Rows left by an earlier question are used again. Both vectors grow together so that one
    // index serves both: after a question with 5 entries, the next one appends a row only for its
    // sixth.
    if (static_cast<size_t>(k) >= mr->kinds.size()) {
        mr->kinds.push_back(0);
        mr->strings.emplace_back();
    }
    mr->kinds[k] = kind;
    mr->strings[k].clear();
    // A null text is stored as an empty string, since the getters read string 0 of any row in
    // range.
    mr->strings[k].emplace_back(text != nullptr ? text : "");
    mr->nb_entries = k + 1;
    return k;
}

bool in_range(const qsy_match_result *mr, int32_t entry)
{
    return mr != nullptr && entry >= 0 && entry < mr->nb_entries;
}

}   // namespace

int add_plain_word_qsy_match_result(qsy_match_result *mr, const char *word)
{
    return add_entry(mr, 0, word);
}

// The text is cut at its first comma in the caller's own buffer, so info must be writable:
// "city,12" is stored as "city" and stays cut after the call.
int add_concept_qsy_match_result(qsy_match_result *mr, char *info)
{
    if (info != nullptr)
        if (char *comma = std::strchr(info, ','))
            *comma = '\0';
    return add_entry(mr, 1, info);
}

int add_equivalent_qsy_match_result(qsy_match_result *mr, int32_t entry, const char *text)
{
    if (!in_range(mr, entry) || text == nullptr)
        return 0;
    mr->strings[entry].emplace_back(text);
    return 1;
}

int is_plain_match_result(const qsy_match_result *mr, int32_t entry)
{
    return in_range(mr, entry) && mr->kinds[entry] == 0 ? 1 : 0;
}

// The pointer belongs to the row: adding an equivalent to it or filling the record anew can
// invalidate it.
const char *get_plain_word_match_result(const qsy_match_result *mr, int32_t entry)
{
    return in_range(mr, entry) ? mr->strings[entry][0].c_str() : nullptr;
}

// The kind is not checked, so a plain entry gives its word here; is_plain_match_result tells the
// two apart.
const char *get_concept_qsy_match_result(const qsy_match_result *mr, int32_t entry)
{
    return get_plain_word_match_result(mr, entry);
}

// The word itself is counted: a word with two equivalents gives 3, and 0 means the entry does not
// exist.
int32_t nb_equi_match_result(const qsy_match_result *mr, int32_t entry)
{
    return in_range(mr, entry) ? static_cast<int32_t>(mr->strings[entry].size()) : 0;
}

const char *get_equi_match_result(const qsy_match_result *mr, int32_t entry, int32_t k)
{
    if (!in_range(mr, entry) || k < 0 || static_cast<size_t>(k) >= mr->strings[entry].size())
        return nullptr;
    return mr->strings[entry][k].c_str();
}

// ---------------------------------------------------------------- result and engine

qsy_result *init_qsy_result()
{
    qsy_result *r = new (std::nothrow) qsy_result();
    if (r == nullptr)
        return nullptr;
    r->match = init_qsy_match_result();
    r->syn = init_syndic_result();
    if (r->match == nullptr || r->syn == nullptr) {
        // Either part may be null at this point, which the release allows for. Passing the
        // record's own tag keeps the owner test from turning the call away.
        rm_qsy_result(r, r->owner);
        return nullptr;
    }
    return r;
}

void rm_qsy_result(qsy_result *r, int32_t owner)
{
    if (r == nullptr || r->owner != owner)
        return;
    if (r->count > 1) {
        r->count--;
        return;
    }
    // Each part is released under its own tag; a match that has other holders only loses one
    // count.
    if (r->match != nullptr)
        rm_qsy_match_result(r->match, r->match->owner);
    if (r->syn != nullptr)
        rm_syndic_result(r->syn, r->syn->owner);
    delete r;
}

void print_qsy_result(const qsy_result *) {}

qsy_engine *init_qsy_engine()
{
    qsy_engine *e = new (std::nothrow) qsy_engine();
    if (e == nullptr)
        return nullptr;
    // The language package engine is not made here, as it needs a package: add_equivalents makes
    // it at first need.
    e->syn = init_syndic_engine();
    e->matching = init_classifier_engine();
    e->word_bounds = init_dl_tab(16);
    e->char_bounds = init_dl_tab(16);
    e->infos = init_d_string(256);
    e->equivalents = init_d_string(256);
    if (e->syn == nullptr || e->matching == nullptr || e->word_bounds == nullptr || e->char_bounds == nullptr ||
        e->infos == nullptr || e->equivalents == nullptr) {
        rm_qsy_engine(e, e->owner);
        return nullptr;
    }
    return e;
}

void rm_qsy_engine(qsy_engine *e, int32_t owner)
{
    if (e == nullptr || e->owner != owner)
        return;
    if (e->count > 1) {
        e->count--;
        return;
    }
    // Goes back together with the package it was made for, which the engine remembers because no
    // qsy is at hand here.
    if (e->tlp_engine != nullptr)
        rm_language_pkg_mem_engine(e->tlp_engine, e->tlp_engine_pkg);
    if (e->syn != nullptr)
        rm_syndic_engine(e->syn, e->syn->owner);
    if (e->matching != nullptr)
        rm_classifier_engine(e->matching, 0);
    free_dl_tab(e->word_bounds);
    free_dl_tab(e->char_bounds);
    free_d_string(e->infos);
    free_d_string(e->equivalents);
    delete e;
}

qsy_result *get_result_qsy_engine(qsy_engine *)
{
    return init_qsy_result();
}

void release_result_qsy_engine(qsy_engine *, qsy_result *result)
{
    // Tag 0 is passed, so a result with another owner stays as it is.
    rm_qsy_result(result, 0);
}

// ---------------------------------------------------------------- analyses

int analyze_qsy_new2(qsy_result *result, const char *question, const qsy *q, qsy_engine *engine)
{
    if (result == nullptr || result->syn == nullptr || question == nullptr || q == nullptr || q->dic == nullptr ||
        engine == nullptr)
        return 0;
    // Any answer of the parser other than 1 becomes 0. The parse stays in result->syn, where
    // qsy_action_to_qql0 picks it up.
    return parse_syndic(result->syn, question, q->dic, engine->syn) == 1 ? 1 : 0;
}

namespace {

// Having no package, or no engine for it, is not an error: the entry then keeps its word alone.
void add_equivalents(qsy_match_result *mr, int32_t entry, const qsy *q, qsy_engine *engine)
{
    if (q->tlp == nullptr)
        return;
    if (engine->tlp_engine == nullptr) {
        engine->tlp_engine = init_language_pkg_mem_engine(q->tlp);
        engine->tlp_engine_pkg = q->tlp;
        if (engine->tlp_engine == nullptr)
            return;
    }
    const uint32_t n = generate_morpho_equivalent_language_pkg(engine->equivalents, mr->strings[entry][0].c_str(),
                                                               q->tlp_context, q->tlp, engine->tlp_engine);
    const char *at = get_buff_d_string(engine->equivalents);
    const char *end = at + last_c_d_string(engine->equivalents);
    // The equivalents lie one after another, each ended by a zero byte: in "ab", "cde" the pointer
    // moves 3 bytes, then 4, and reaches the end at 7. Both the count and the end of the buffer
    // stop the walk.
    for (uint32_t i = 0; i < n && at != nullptr && at < end; i++) {
        add_equivalent_qsy_match_result(mr, entry, at);
        at += std::strlen(at) + 1;
    }
}

}   // namespace

int keyword_analyze_qsy_new2(qsy_result *result, const char *question, const qsy *q, qsy_engine *engine)
{
    if (result == nullptr || result->match == nullptr || q == nullptr || engine == nullptr || question == nullptr)
        return 0;
    qsy_match_result *mr = result->match;
    // Done before the steps that can fail, so that a question that fails there does not show the
    // entries of the previous one.
    reset_qsy_match_result(mr);
    result->nb_terms = 0;
    qsy_text::lower(engine->lowered, question);
    if (q->tokenizer == nullptr || !qsy_text::tokenize(engine->tokens, engine->lowered.c_str(), q->tokenizer))
        return 0;
    // A question without tokens succeeds with no entries, whereas one without a pattern match
    // returns 0 further down.
    if (engine->tokens.empty())
        return 1;
    if (!q->has_patterns || q->patterns == nullptr || q->patterns->cl == nullptr)
        return 0;

    // The pattern words are '/'-joined: a '/' inside a token would split it. A token of
    // slashes only leaves no word, so the matched word indices are mapped back to tokens.
    engine->joined.clear();
    // joined_tokens[w] is the token index of joined word w. Tokens "a/b", "/", "c" give "ab/c" and
    // {0, 2}, so matched word 1 is token 2.
    engine->joined_tokens.clear();
    for (size_t i = 0; i < engine->tokens.size(); i++) {
        const std::string &t = engine->tokens[i];
        if (t.find_first_not_of('/') == std::string::npos)
            continue;
        if (!engine->joined.empty())
            engine->joined.push_back('/');
        for (char c : t)
            if (c != '/')
                engine->joined.push_back(c);
        engine->joined_tokens.push_back(static_cast<int32_t>(i));
    }
    if (engine->joined_tokens.empty())
        return 0;
    const uint32_t n = match_pattern_with_string_classifier(engine->word_bounds, engine->char_bounds, engine->infos,
                                                            engine->joined.c_str(), '/', q->patterns->cl, 1, 1,
                                                            engine->matching);
    // Without a match not even the plain words are stored; the caller sees 0 and an empty match
    // result.
    if (n == 0)
        return 0;
    const int32_t words = static_cast<int32_t>(engine->joined_tokens.size());
    // Only the first match is used: its first and last word are the first two values of the table.
    const int32_t first = get_at_dl_tab(engine->word_bounds, 0);
    const int32_t last = get_at_dl_tab(engine->word_bounds, 1);
    if (first < 0 || first >= words)
        return 0;
    const int32_t start = engine->joined_tokens[first];
    // A last word that is not after the first, or lies beyond the words, reduces the match to its
    // first token.
    const int32_t stop = last > first && last < words ? engine->joined_tokens[last] : start;
    clmatcher_info_cursor infos(engine->infos);
    // A private copy, because add_concept_qsy_match_result writes into the text it is given.
    std::string pattern_info(infos.current());

    const int32_t count = static_cast<int32_t>(engine->tokens.size());
    for (int32_t i = 0; i < count; i++) {
        if (i == start) {
            add_concept_qsy_match_result(mr, pattern_info.data());
            // The whole span becomes one entry: with start 1 and stop 3, tokens 1 to 3 are
            // consumed and the loop's increment goes on at 4. Noise words and slash-only tokens
            // inside the span go with it.
            i = stop;
            continue;
        }
        const std::string &word = engine->tokens[i];
        if (q->noise.count(word) != 0)
            continue;
        const int entry = add_plain_word_qsy_match_result(mr, word.c_str());
        if (entry >= 0)
            add_equivalents(mr, entry, q, engine);
    }
    return 1;
}

int qsy_action_to_qql0(void *, const tis_action *action, qsy_result *result, const qsy *q, qsy_engine *engine)
{
    if (action == nullptr || result == nullptr || result->syn == nullptr || q == nullptr || q->dic == nullptr ||
        engine == nullptr)
        return 1;
    // Only the exact value "1" generates anything; every path returns 1, so the return value does
    // not tell whether it happened.
    if (action->value == "1")
        generate_equic_syndic(result->syn, q->dic, 1, engine->syn);
    return 1;
}
