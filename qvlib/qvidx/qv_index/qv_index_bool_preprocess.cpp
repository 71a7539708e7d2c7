/*
 * Turns query text into lists of term ids and runs Boolean ranking queries with them. Words are
 * cut out by the index's tokenizer and looked up in one word table, the auxiliary index's when
 * there is one, and the same ids then serve both indexes. A second, simple tokenizer shared by the
 * process finds quoted phrases and must be set up before text with quotes is analysed. A prepared
 * query holds its ranking terms in group 0 and the words after each AND in later groups; it runs
 * over the main index, or over both with the two results merged.
 */
#include "qvidx/qv_index/qv_index_bool_preprocess.h"
#include "qvidx/qv_index/qv_index_fsearch_query.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "qvcl/clmatcher.h"
#include "qvidx/gf_collection/bigram_to_num.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_accumulator_query.h"
#include "qvidx/qv_index/qv_index_bool_query.h"
#include "qvidx/qv_index/qv_index_concordance.h"
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index_query_result.h"
#include "qvidx/qv_index/qv_index_transparency.h"
#include "qvidx/qv_index/qv_index_query_engine.h"
#include "qvidx/qv_index/qv_td_list.h"
#include "qvstd/d_string.h"
#include "qvstd/d2_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

// Null until init_simple_tokenizer_boolquery() has succeeded and again after
// rm_simple_tokenizer_boolquery(); phrase analysis tests for this. Engines share it, so it must
// not be removed while one of them is still analysing text.
tokenizer_o *tkzo_simple = nullptr;
static std::once_flag boolquery_run_once_only;

// ISO-8859-1 letters, one byte each: çñÑÁÀÂÄáàâäãÉÈÊËéèêëÍÌÎÏîíìïÓÒÔÖóòôöõøÚÙÛÜúùûüýÿßåæ
static const char latin1[] =
    "\xE7\xF1\xD1\xC1\xC0\xC2\xC4\xE1\xE0\xE2\xE4\xE3\xC9\xC8\xCA\xCB\xE9\xE8\xEA\xEB"
    "\xCD\xCC\xCE\xCF\xEE\xED\xEC\xEF\xD3\xD2\xD4\xD6\xF3\xF2\xF4\xF6\xF5\xF8"
    "\xDA\xD9\xDB\xDC\xFA\xF9\xFB\xFC\xFD\xFF\xDF\xE5\xE6";
// sizeof counts the closing NUL, hence the - 1; a letter added or lost by an edit stops the build.
static_assert(sizeof latin1 - 1 == 51);

const char *latin1_letters_boolquery()
{
    return latin1;
}

void init_tkzo_simple()
{
    // The apostrophe is in the class so that the phrase search gets to see quotes as tokens.
    std::string cls = "['A-Za-z0-9";
    cls += latin1;
    cls += "]";
    charset_tkize *cs = init_from_regset_charset_tkize(cls.c_str());
    // On failure tkzo_simple stays null and, since the once-flag is then spent, is not tried
    // again; queries are analysed without phrases.
    if (cs == nullptr)
        return;
    tkzo_simple = charset_tkize_to_tokenizer_o(cs);
}

// May be called from several threads: the first call builds the tokenizer and the others wait
// until it is done.
void init_simple_tokenizer_boolquery()
{
    std::call_once(boolquery_run_once_only, init_tkzo_simple);
}

void rm_tkzo_simple()
{
    if (tkzo_simple != nullptr && tkzo_simple->slots.rm != nullptr)
        tkzo_simple->slots.rm(tkzo_simple, 0);
    // Not made again (the once-flag stays), but a later analysis must not reach freed memory:
    // it then finds no phrases.
    tkzo_simple = nullptr;
}

void rm_simple_tokenizer_boolquery()
{
    rm_tkzo_simple();
}

void rm_token_simple_tokenizer_boolquery(token *t)
{
    if (tkzo_simple != nullptr && t != nullptr)
        rmToken_tokenizer_o(tkzo_simple, t, t->owner);
}

namespace {

struct found_term {
    uint32_t id;
    int32_t ft;
    std::string text;
};

int32_t ft_in(const qv_index *index, uint32_t id)
{
    // A term known only to the auxiliary index therefore gets 0 and sorts before the more frequent
    // ones.
    return get_at_dl_tab(index->ft, id);   // 0 above the index's own terms
}

bool is_ascii_alnum(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The engine's cursor of the index's tokenizer: the tokenizer is kept with it, since an
// engine may serve indexes with other tokenizers.
struct index_cursor {
    tokenizer_o *tokenizer;
    token *t;
};

// The token is handed back to the tokenizer that made it, which must therefore still exist at this
// point.
void release_index_cursor(void *object, int32_t)
{
    auto *c = static_cast<index_cursor *>(object);
    if (c->t != nullptr)
        rmToken_tokenizer_o(c->tokenizer, c->t, c->t->owner);
    delete c;
}

void release_simple_cursor(void *object, int32_t)
{
    rm_token_simple_tokenizer_boolquery(static_cast<token *>(object));
}

token *index_cursor_of(query_engine *engine, tokenizer_o *tk)
{
    query_engine_slot &slot = engine->index_cursor;
    auto *c = static_cast<index_cursor *>(slot.object);
    if (c != nullptr && c->tokenizer == tk)
        return c->t;
    // Another tokenizer's cursor is released and the slot emptied before a new token is asked for,
    // so a failure below leaves no dangling pointer behind.
    if (c != nullptr) {
        release_index_cursor(c, 0);
        slot = {};
    }
    token *t = getToken_tokenizer_o(tk);
    if (t == nullptr)
        return nullptr;
    c = new (std::nothrow) index_cursor{tk, t};
    if (c == nullptr) {
        rmToken_tokenizer_o(tk, t, t->owner);
        return nullptr;
    }
    slot = {c, release_index_cursor};
    return t;
}

// tkzo_simple must not be null here; the caller checks it. The token is made on first use and then
// stays with the engine for later queries.
token *simple_cursor_of(query_engine *engine)
{
    query_engine_slot &slot = engine->bool_cursor;
    if (slot.object == nullptr) {
        token *t = getToken_tokenizer_o(tkzo_simple);
        if (t == nullptr)
            return nullptr;
        slot = {t, release_simple_cursor};
    }
    return static_cast<token *>(slot.object);
}

void add_phrase(fsearch_parsed_query *parsed, const char *bytes, uint32_t length)
{
    d_string *buffer = parsed->phrase_buffer;
    // The offset is taken before anything is appended. Starting from an empty buffer, "red fox"
    // and "big dog" get offsets 0 and 8, since each takes seven bytes and a NUL.
    uint64_t at = buffer->length;
    set_at_dl_tab(parsed->phrase_offsets, parsed->nb_phrases++, static_cast<int32_t>(at));
    memcat_d_string(buffer, bytes, length);
    memcat_d_string(buffer, "", 1);   // the NUL that ends this phrase
}

// Quoted phrases: each adjacent pair inside quotes becomes its "__c%d" key.
void phrase_pass(const char *text, alph_o *lookup, const qv_index *index, token *t,
                 fsearch_parsed_query *parsed, std::vector<found_term> &pairs, bool &missing)
{
    std::string copy;
    for (const char *p = text; *p != '\0'; p++) {
        // Spaces around the quote make it a token by itself; otherwise 'red would come out as one
        // word. Later offsets refer to this copy, not to text.
        if (*p == '\'')
            copy += " ' ";
        else
            copy += *p;
    }
    bool in_phrase = false;
    std::string previous;
    uint32_t start = QV_NONE, end = QV_NONE;
    for (token *at = first_token_tokenizer_o(tkzo_simple, t, copy.c_str()); at != nullptr;
         at = next_token_tokenizer_o(tkzo_simple, t, copy.c_str())) {
        const char *w = t->text->buff;
        if (strcmp(w, "corvaand") == 0 || strcmp(w, "corvanot") == 0)
            continue;
        if (!in_phrase) {
            if (w[0] == '\'') {
                in_phrase = true;
                previous.clear();
                start = end = QV_NONE;
            }
            continue;
        }
        if (w[0] == '\'') {
            in_phrase = false;
            // end is the last byte of the last word, inclusive. For 'red fox' the copy has red at
            // 3 to 5 and fox at 7 to 9, so 9 - 3 + 1 = 7 bytes are stored. A phrase left open is
            // not stored, though its pairs count.
            if (start != QV_NONE && end != QV_NONE && parsed != nullptr)
                add_phrase(parsed, copy.c_str() + start, end - start + 1);
            continue;
        }
        if (start == QV_NONE) {
            previous = w;
            start = static_cast<uint32_t>(t->start);
            end = static_cast<uint32_t>(t->end);
            continue;
        }
        end = static_cast<uint32_t>(t->end);
        // Three quoted words a b c give the pairs a b and b c; a single quoted word gives none.
        std::string pair = previous + " " + w;
        previous = w;
        std::string key = "__c" + std::to_string(static_cast<int32_t>(bigram_to_num(pair.c_str())));
        uint32_t id = inString_alph_o(lookup, key.c_str(), nullptr);
        if (id == QV_NONE)
            missing = true;
        else
            pairs.push_back({id, ft_in(index, id), pair});
    }
}

void write_terms(std::vector<found_term> &terms, dd_string *texts, dl_tab *ids, int with_texts, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++) {
        set_at_dl_tab(ids, i, static_cast<int32_t>(terms[i].id));
        if (with_texts && texts != nullptr)
            set_at_dd_string(texts, i, terms[i].text.c_str());
    }
}

}   // namespace

// Collects candidates in two passes, quoted pairs first and then single words, which include the
// words inside quotes. Returns the number of ids written, rarest first; 0 when a conjunctive text
// holds a word or pair the table lacks.
uint32_t text_analysis_qv_index(dd_string *texts, dl_tab *ids, const char *text, alph_o *lookup,
                                const qv_index *index, int with_texts, int boolean,
                                uint32_t *required, uint32_t *excluded,
                                fsearch_parsed_query *parsed, query_engine *engine)
{
    *excluded = QV_NONE;
    std::vector<found_term> pairs;
    bool missing = false;
    bool conjunctive = strstr(text, "corvaand") != nullptr || strstr(text, " and ") != nullptr;
    if (parsed != nullptr)
        parsed->nb_not_found = 0;

    if (boolean && strchr(text, '\'') != nullptr && tkzo_simple != nullptr) {
        token *t = simple_cursor_of(engine);
        if (t != nullptr)
            phrase_pass(text, lookup, index, t, parsed, pairs, missing);
        // A quoted phrase makes the whole query conjunctive, so one unknown pair empties the
        // result.
        conjunctive = true;
    }

    tokenizer_o *tk = index->tokenizer;
    token *t = tk == nullptr ? nullptr : index_cursor_of(engine, tk);
    bool negation = false;
    for (token *at = t == nullptr ? nullptr : first_token_tokenizer_o(tk, t, text); at != nullptr;
         at = next_token_tokenizer_o(tk, t, text)) {
        const char *w = t->text->buff;
        if (boolean && (strcmp(w, "and") == 0 || strcmp(w, "AND") == 0 || strcmp(w, "corvaand") == 0)) {
            conjunctive = true;
            continue;
        }
        if (strcmp(w, "or") == 0 || strcmp(w, "OR") == 0)
            continue;
        if (strcmp(w, "NOT") == 0 || strcmp(w, "not") == 0 || strcmp(w, "corvanot") == 0) {
            negation = true;
            continue;
        }
        // Tokens that do not start with an ASCII letter or digit are passed over and do not count
        // as missing.
        if (!is_ascii_alnum(static_cast<unsigned char>(w[0])))
            continue;
        uint32_t id = inString_alph_o(lookup, w, nullptr);
        if (id == QV_NONE) {
            if (parsed != nullptr) {
                set_at_dd_string(parsed->not_found, parsed->nb_not_found, w);
                parsed->nb_not_found++;
            }
            missing = true;
        } else if (negation) {
            *excluded = id;
            // One NOT covers one known word; *excluded holds a single id, so a later NOT replaces
            // an earlier one.
            negation = false;
        } else {
            pairs.push_back({id, ft_in(index, id), w});
        }
    }

    uint32_t n = 0;
    // With zzz unknown, "red and zzz" yields no terms at all, whereas "red zzz" still yields red.
    if (!(conjunctive && missing)) {
        // The sort is stable, so equal frequencies keep pairs before single words and otherwise
        // the order of the text.
        std::stable_sort(pairs.begin(), pairs.end(),
                         [](const found_term &a, const found_term &b) { return a.ft < b.ft; });
        n = static_cast<uint32_t>(pairs.size());
        write_terms(pairs, texts, ids, with_texts, n);
    }
    // Three known terms of a conjunctive text give 3; a text that is not conjunctive, or has no
    // terms left, gives 1. Nothing is written when boolean is 0.
    if (boolean && required != nullptr)
        *required = conjunctive && n > 0 ? n : 1;
    return n;
}

namespace {

struct reldoc_term {
    uint32_t id;
    int32_t cft;      // combined document frequency
    uint32_t in_set1;
    uint32_t in_set2;
    uint32_t occurrences;
    std::string text;
};

bool in_set(const clmatcher *set, const char *word, d_string *info)
{
    return set != nullptr && get_info_lookup_clmatcher(info, word, set, ',') != 0;
}

}   // namespace

// Works in three steps: count the distinct known words, sort them rarest first by combined
// frequency, then choose by set membership. Unknown words are skipped.
uint32_t text_analysis_reldoc_qv_index(dd_string *texts, dl_tab *ids, const char *text,
                                       alph_o *lookup, const qv_index *index, int with_texts)
{
    tokenizer_o *tk = index->tokenizer;
    if (tk == nullptr)
        return 0;
    held_token cursor(tk);
    token *t = cursor.get();
    if (t == nullptr)
        return 0;
    d_string *info = init_d_string(64);
    if (info == nullptr)
        return 0;
    std::vector<reldoc_term> terms;
    std::unordered_map<uint32_t, size_t> where;
    for (token *at = first_token_tokenizer_o(tk, t, text); at != nullptr; at = next_token_tokenizer_o(tk, t, text)) {
        const char *w = t->text->buff;
        uint32_t id = inString_alph_o(lookup, w, nullptr);
        if (id == QV_NONE)
            continue;
        // Maps the id to the place its entry is about to take in terms; a repeat finds that place
        // and raises the count there. The places hold only until the sort below.
        auto [it, fresh] = where.try_emplace(id, terms.size());
        if (!fresh) {
            terms[it->second].occurrences++;
            continue;
        }
        terms.push_back({id, static_cast<int32_t>(get_combined_ft_qv_index(id, index)),
                         in_set(index->set1_matcher, w, info) ? 1u : 0u,
                         in_set(index->set2_matcher, w, info) ? 1u : 0u, 1, with_texts ? w : ""});
    }
    free_d_string(info);
    std::stable_sort(terms.begin(), terms.end(),
                     [](const reldoc_term &a, const reldoc_term &b) { return a.cft < b.cft; });

    // Words of the first set may take up to 200 places; the other kinds fill up only to 15. With 4
    // words from the first set, 11 places are left.
    constexpr uint32_t wanted = 15, set1_cap = 200;
    uint32_t selected = 0;
    auto take = [&](const reldoc_term &r) {
        set_at_dl_tab(ids, selected, static_cast<int32_t>(r.id));
        if (with_texts && texts != nullptr)
            set_at_dd_string(texts, selected, r.text.c_str());
        selected++;
    };
    for (const reldoc_term &r : terms)
        if (r.in_set1 && selected < set1_cap)
            take(r);
    auto fill = [&](auto &&fits) {
        for (const reldoc_term &r : terms)
            if (selected < wanted && fits(r))
                take(r);
    };
    // The three conditions exclude one another and the words of the first set, so no term is taken
    // twice. Words of the second set come first, those that occur more than once ahead of the
    // rest.
    fill([](const reldoc_term &r) { return !r.in_set1 && r.in_set2 && r.occurrences > 1; });
    fill([](const reldoc_term &r) { return !r.in_set1 && r.in_set2 && r.occurrences == 1; });
    fill([](const reldoc_term &r) { return !r.in_set1 && !r.in_set2; });
    return std::min<uint32_t>(static_cast<uint32_t>(terms.size()), wanted);
}

// Splits text at each AND written in capitals: "red fox AND dog AND cat" gives the groups red fox,
// dog and cat. Words the table lacks are dropped, so a group can be empty. Returns 1, or 0 with
// the query cleared.
int preprocess_bool_query_qv_index(internal_bool_query *query, const char *text, qv_index *index,
                                   query_context *context, query_engine *engine)
{
    clear_internal_bool_query(query);
    alph_o *lookup = index->has_aux && index->aux != nullptr ? index->aux->alph : index->alph;
    std::vector<std::vector<uint32_t>> groups(1);
    tokenizer_o *tk = index->tokenizer;
    if (tk != nullptr && text != nullptr) {
        held_token cursor(tk);
        token *t = cursor.get();
        if (t == nullptr)
            return 0;
        for (token *at = first_token_tokenizer_o(tk, t, text); at != nullptr;
             at = next_token_tokenizer_o(tk, t, text)) {
            const char *w = t->text->buff;
            if (strcmp(w, "AND") == 0) {
                groups.emplace_back();
                continue;
            }
            uint32_t id = inString_alph_o(lookup, w, nullptr);
            if (id != QV_NONE)
                groups.back().push_back(id);
        }
    }
    // Group 0 is not counted, so three groups give 2 and the loop below runs to group_count
    // inclusive.
    const uint32_t group_count = static_cast<uint32_t>(groups.size() - 1);
    bool filled = set_group_count_internal_bool_query(query, group_count) == 1;
    for (uint32_t g = 0; filled && g <= group_count; g++)
        filled = set_group_internal_bool_query(query, g, groups[g].data(),
                                               static_cast<uint32_t>(groups[g].size()), index) == 1;
    if (filled)
        filled = sort_ranking_terms_internal_bool_query(query, index, context, engine) == 1;
    // A half-filled query is emptied, so a caller never sees some groups without the rest.
    if (!filled) {
        clear_internal_bool_query(query);
        return 0;
    }
    return 1;
}

namespace {

bool has_infos(const qv_index *index)
{
    return index->docs != nullptr && index->docs->info_offsets != nullptr;
}

bool has_concordances(const qv_index *index)
{
    return index->concpos != nullptr;
}

// Group 0 becomes the analysed text's terms; 1, or 0 when memory ran out.
int analyse_ranking_terms(query_result *result, internal_bool_query *query, qv_index *index, alph_o *lookup,
                          query_engine *engine, int32_t transparency)
{
    if (transparency && result->transparency == nullptr)
        result->transparency = init_idx_transparency();
    idx_transparency *record = transparency ? result->transparency : nullptr;
    dl_tab *ids = init_dl_tab(16);
    if (ids == nullptr)
        return 0;
    uint32_t required = 0, excluded = QV_NONE;
    // The analysis searches this text with strstr, so a missing text becomes an empty one.
    const char *text = query->text != nullptr ? query->text->buff : "";
    uint32_t n = text_analysis_qv_index(record ? record->term_tokens : nullptr, ids, text, lookup, index,
                                        record != nullptr, 0, &required, &excluded, nullptr, engine);
    std::vector<uint32_t> terms(n);
    for (uint32_t i = 0; i < n; i++)
        terms[i] = static_cast<uint32_t>(get_at_dl_tab(ids, i));
    free_dl_tab(ids);
    if (record != nullptr) {
        for (uint32_t i = 0; i < n; i++)
            set_at_dl_tab(record->term_ids, i, static_cast<int32_t>(terms[i]));
        record->nb_terms = n;
    }
    return set_group_internal_bool_query(query, 0, terms.data(), n, index);
}

}   // namespace

// Replaces group 0 with the terms of the query's own text when text_set is 1, then ranks. Without
// an auxiliary index the ranking goes straight into result; with one, each index fills a scratch
// result and the merge writes the final one. Gives 0 when the groups cannot be set up.
uint32_t internal_bool_query_qv_index(query_result *result, internal_bool_query *query, qv_index *index,
                                      query_context *context, query_engine *engine, int32_t transparency)
{
    qv_index *aux = index->has_aux ? index->aux : nullptr;
    alph_o *lookup = aux != nullptr ? aux->alph : index->alph;
    if (query->text_set == 1) {
        if (query->group_sizes == nullptr && set_group_count_internal_bool_query(query, 0) != 1)
            return 0;
        if (!analyse_ranking_terms(result, query, index, lookup, engine, transparency))
            return 0;
    }
    uint32_t count = 0;
    if (aux == nullptr) {
        // The accumulator query leaves its count in the result.
        accumulator_bool_query_qv_index(result, query, index, context, engine, nullptr, transparency);
        count = result->count;
        if (has_infos(index))
            extract_info_qv_index(result, index, nullptr, 0, context, engine);
        if (has_concordances(index))
            extract_concordance_qv_index(result, query, index, nullptr, 0, context, engine);
        return count;
    }
    // The engine's scratch results when it has them, else two for this call.
    query_result *own = engine->result != nullptr ? engine->result : init_query_result();
    query_result *in_aux = engine->aux_result != nullptr ? engine->aux_result : init_query_result();
    if (own != nullptr && in_aux != nullptr) {
        clear_query_result(own);
        clear_query_result(in_aux);
        accumulator_bool_query_qv_index(own, query, index, context, engine, aux, transparency);
        accumulator_bool_query_qv_index(in_aux, query, aux, context, engine, index, transparency);
        count = merge_query_result_qv_index(result, own, in_aux, engine, get_nb_doc_qv_index(index), context,
                                            index, aux, 0);
        // Infos and concordances are extracted after the merge and only when both indexes have
        // them, as the merged list may hold documents of either.
        if (has_infos(index) && has_infos(aux))
            extract_info_qv_index(result, index, aux, 0, context, engine);
        if (has_concordances(index) && has_concordances(aux))
            extract_concordance_qv_index(result, query, index, aux, 0, context, engine);
    }
    // Only results made by this call are freed; the engine's stay for the next query.
    if (own != engine->result)
        rm_query_result(own, 0);
    if (in_aux != engine->aux_result)
        rm_query_result(in_aux, 0);
    return count;
}

// A text that cannot be prepared gives 0 and leaves result untouched.
uint32_t bool_rank_query_qv_index(query_result *result, const char *text, qv_index *index,
                                  query_context *context, query_engine *engine)
{
    internal_bool_query *query = init_internal_bool_query();
    if (query == nullptr)
        return 0;
    uint32_t count = 0;
    if (preprocess_bool_query_qv_index(query, text, index, context, engine) == 1)
        count = internal_bool_query_qv_index(result, query, index, context, engine, 0);
    rm_internal_bool_query(query);
    return count;
}

// Builds its own result, context, engine and format for one query and removes them again. A query
// without matches is still formatted; if one of the four cannot be made, out is left alone and 0
// returned.
uint32_t bool_standard_qv_index(d_string *out, const char *text, qv_index *index)
{
    query_result *result = init_query_result();
    query_context *context = init_query_context();
    query_engine *engine = init_query_engine();
    query_result_format *format = init_query_result_format();
    uint32_t count = 0;
    if (result != nullptr && context != nullptr && engine != nullptr && format != nullptr) {
        count = bool_rank_query_qv_index(result, text, index, context, engine);
        format_query_result(out, result, index, format);
    }
    rm_query_result_format(format, 0);
    rm_query_engine(engine, nullptr, 0);
    rm_query_context(context, 0);
    rm_query_result(result, 0);
    return count;
}
