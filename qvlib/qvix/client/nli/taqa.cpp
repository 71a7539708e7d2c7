// Question to Boolean query: the normaliser's elements, or the extractor's phrases with
// their listed variants plus the words outside phrases and noise, counted by repetition.
#include "qvix/client/nli/taqa.h"

#include <cctype>
#include <cstring>
#include <new>
#include <string_view>

#include "qvltk/sentence_token.h"
#include "qvmemd/mem.h"
#include "qvqa/query_normalizer/query_normalizer.h"
#include "qvstd/c_numbers.h"
#include "qvstd/d_string.h"
#include "qvstd/query_escape.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtcat/concepts/concepts_extract.h"
#include "qvtcat/concepts/concepts_result.h"
#include "qvtcat/tx/tx_result.h"
#include "zade/dt_engine.h"

namespace {

// The cast keeps bytes above 127 in the range ispunct accepts, since a negative char would be
// undefined there. Null and empty text both give false, because the terminating zero is not
// punctuation.
bool starts_with_punctuation(const char *text)
{
    return text != nullptr && std::ispunct(static_cast<unsigned char>(text[0])) != 0;
}

// Borrows a string from the engine's pool for one scope and hands it back on every way out,
// including when an allocation throws. The string may be null, so from_concepts checks s before
// the first c_str call.
struct lent {
    dt_engine *pool;
    d_string *s;
    explicit lent(dt_engine *p) : pool(p), s(get_ds_dt_engine(p)) {}
    ~lent()
    {
        if (s != nullptr)
            release_ds_dt_engine(pool, s);
    }
    // A copy would release the same pooled string twice.
    lent(const lent &) = delete;
    lent &operator=(const lent &) = delete;
    const char *c_str() const { return get_buff_d_string(s); }
};

// Each element the normaliser returns becomes one disjunction, with its terms as the alternatives.
// Repeats are not merged here, so every minimum count stays 1, unlike in from_concepts.
int from_normalizer(const char *question, const taqa *t, taqa_engine *engine, taqa_search_query *q)
{
    query_normalizer_result *r = engine->normalizer_result;
    if (normalize_query_normalizer(r, t->normalizer, engine->normalizer_engine, question) == 0)
        return -1;
    const int32_t n = get_nb_elements_query_normalizer_result(r);
    for (int32_t e = 0; e < n; ++e) {
        const int32_t k = get_element_nb_terms_query_normalizer_result(r, e);
        // Only the first term decides: an element without terms, or one that opens with
        // punctuation, is dropped whole, before a disjunction is added for it.
        if (k == 0 || starts_with_punctuation(get_element_term_query_normalizer_result(r, e, 0)))
            continue;
        add_disjunction_taqa_search_query(q);
        for (int32_t j = 0; j < k; ++j)
            add_component_taqa_search_query(q, get_element_term_query_normalizer_result(r, e, j));
    }
    return 0;
}

// Words of the question as the extractor numbered them, or split at blanks without
// sentence information.
void question_words(std::vector<std::string> &words, const char *question, const concepts_result *found)
{
    // The extractor's own numbering is preferred because from_concepts uses the word positions of
    // concepts as indexes into this list. The split at blanks is used only when the result carries
    // no tagged sentence.
    if (found->tx_result != nullptr && found->tx_result->tagged != 0) {
        const sent_info *sentence = get_sent_info_concepts_result(found);
        if (sentence != nullptr) {
            for (uint32_t w = 0; w < nb_words_sent_info(sentence); ++w)
                words.emplace_back(si_word(sentence, w));
            return;
        }
    }
    std::string_view text(question);
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && c_is_space(static_cast<unsigned char>(text[i])))
            ++i;
        const size_t start = i;
        while (i < text.size() && !c_is_space(static_cast<unsigned char>(text[i])))
            ++i;
        // Trailing blanks leave start at the end of the text, and this test then keeps an empty
        // word from being added.
        if (i > start)
            words.emplace_back(text.substr(start, i - start));
    }
}

// Works in two passes. The first goes through the concepts, adds phrases with their variants and
// marks the words that phrases and noise cover. The second adds the words left unmarked. In both,
// a repeat raises the minimum count of the disjunction already there instead of adding another.
int from_concepts(const char *question, const taqa *t, taqa_engine *engine, taqa_search_query *q, int phrases_only)
{
    lent type(engine->pool), text(engine->pool), info(engine->pool);
    if (type.s == nullptr || text.s == nullptr || info.s == nullptr)
        return -1;
    concepts_result *found = engine->concept_result;
    set_match_type_concepts_context(engine->concept_context, 1);
    extract_concepts_with_sent_info(found, question, t->extractor, engine->concept_context, engine->concept_engine);

    std::vector<std::string> words;
    question_words(words, question, found);
    std::vector<char> marked(words.size(), 0);   // noise and phrase words never stand alone
    const uint32_t nb = nb_concepts_result(found);
    for (uint32_t i = 0; i < nb; ++i) {
        get_type_concepts_result(type.s, i, t->extractor, found);
        const bool noise = std::strcmp(type.c_str(), "NOISE") == 0;
        const bool phrase = std::strcmp(type.c_str(), "GENERATED_PHRASE") == 0 ||
                            std::strcmp(type.c_str(), "HAND_EDITED_PHRASE") == 0;
        // Concepts of other types neither add a term nor mark their words, so those words can
        // still enter the query singly in the second pass.
        if (!noise && !phrase)
            continue;
        uint32_t first = 0, last = 0;
        // Both ends are included: first 2 and last 4 mark words 2, 3 and 4. The 64-bit counter
        // cannot wrap when last is the largest 32-bit value, and the size test guards against
        // positions beyond the word list.
        if (get_word_pos_concepts_result(&first, &last, i, found) != 0)
            for (uint64_t w = first; w <= last && w < marked.size(); ++w)
                marked[w] = 1;
        // Noise leaves only after its words are marked; leaving earlier would let them come back
        // as single words.
        if (noise)
            continue;
        get_string_concepts_result(text.s, i, found);
        // The phrase itself is always the first component, which is the one compared. A phrase
        // seen again therefore only adds to the count, and its variants, listed the first time,
        // are not added twice.
        const int32_t at = component_exists_taqa_search_query(q, text.c_str());
        if (at >= 0) {
            increment_nth_minoc_taqa_search_query(q, at);
            continue;
        }
        add_disjunction_taqa_search_query(q);
        add_component_taqa_search_query(q, text.c_str());
        get_info_concepts_result(info.s, i, found);
        std::string_view variants(info.c_str());
        if (variants.empty())
            continue;
        // An empty field of the info ("a::b", a trailing colon) is no variant: written as
        // "^^" it would make the whole query unreadable.
        for (size_t start = 0;;) {
            const size_t colon = variants.find(':', start);
            // For the last field colon is npos, and the oversized length is cut by substr at the
            // end of the text. The info "a::b" gives the fields "a", "" and "b", of which "a" and
            // "b" are added after the phrase.
            const std::string_view variant = variants.substr(start, colon - start);
            if (!variant.empty())
                add_component_taqa_search_query(q, std::string(variant).c_str());
            if (colon == std::string_view::npos)
                break;
            start = colon + 1;
        }
    }
    if (phrases_only != 0)
        return 0;
    // Runs after all phrases are in, so a word equal to the first component of a phrase raises
    // that phrase's count. The comparison is by bytes: "Dog" and "dog" become two disjunctions.
    for (size_t w = 0; w < words.size(); ++w) {
        const char *word = words[w].c_str();
        if (marked[w] != 0 || word[0] == '\0' || starts_with_punctuation(word))
            continue;
        const int32_t at = component_exists_taqa_search_query(q, word);
        if (at >= 0) {
            increment_nth_minoc_taqa_search_query(q, at);
        } else {
            add_disjunction_taqa_search_query(q);
            add_component_taqa_search_query(q, word);
        }
    }
    return 0;
}

// The pointers are set to null after the release, so the engine keeps none to freed parts.
void free_concept_parts(taqa_engine *engine)
{
    rm_concepts_result(engine->concept_result, 0);
    rm_concepts_context(engine->concept_context, 0);
    rm_concepts_engine(engine->concept_engine, 0);
    engine->concept_result = nullptr;
    engine->concept_context = nullptr;
    engine->concept_engine = nullptr;
}

// A caret inside a question's word would close the term early, and a backslash before the
// closing caret would hide it, letting the rest be read as query syntax; both, and the other
// bytes a term takes only escaped, go behind a backslash so the term reads back as written.
void append_quoted(std::string &out, std::string_view text)
{
    for (char c : text) {
        if (is_query_phrase_metachar(static_cast<unsigned char>(c)) != 0)
            out += '\\';
        out += c;
    }
}

// Writes the leading comma too, so terms can simply follow "(AND", "(OR" or one another. Field F
// and value a^b give ,_F:^a\^b^ with only the value escaped; the field name goes in unchanged.
void append_term(std::string &out, const char *field, const std::string &value)
{
    out += ",_";
    out += field;
    out += ":^";
    append_quoted(out, value);
    out += '^';
}

}  // namespace

taqa *init_taqa()
{
    return static_cast<taqa *>(qv_alloc0(sizeof(taqa)));
}

void set_concepts_taqa(taqa *t, concepts *extractor)
{
    // Setting the extractor already held changes nothing, so the taqa keeps exactly one use of it.
    if (t == nullptr || t->extractor == extractor)
        return;
    use_concepts(extractor);   // atomic: other threads' engines may hold the same extractor
    rm_concepts(t->extractor, 0);
    t->extractor = extractor;
}

void set_query_normalizer_taqa(taqa *t, query_normalizer *normalizer)
{
    // Without the equality test, setting the same normaliser again would free it and then store
    // the dangling pointer.
    if (t == nullptr || t->normalizer == normalizer)
        return;
    free_query_normalizer(t->normalizer, 0);
    t->normalizer = normalizer;
}

void free_taqa(taqa *t)
{
    if (t == nullptr)
        return;
    free_query_normalizer(t->normalizer, 0);
    rm_concepts(t->extractor, 0);
    qv_free(t);
}

// Builds only the parts that the taqa's settings call for at this moment, so the extractor and
// normaliser must be set before the engine is made. An engine lacking the result object its path
// needs makes question_to_query_taqa give -1.
taqa_engine *init_taqa_engine(const taqa *t)
{
    if (t == nullptr)
        return nullptr;
    auto *engine = static_cast<taqa_engine *>(qv_alloc0(sizeof(taqa_engine)));
    if (engine == nullptr)
        return nullptr;
    bool ok = (engine->pool = init_dt_engine()) != nullptr;
    if (ok && t->extractor != nullptr) {
        engine->concept_engine = init_concepts_engine();
        engine->concept_context = get_saved_concepts_context(t->extractor);
        engine->concept_result = init_concepts_result(t->extractor);
        ok = engine->concept_engine != nullptr && engine->concept_context != nullptr &&
             engine->concept_result != nullptr;
    }
    if (ok && t->normalizer != nullptr) {
        engine->normalizer_engine = init_query_normalizer_engine(t->normalizer->extractor);
        engine->normalizer_result = init_query_normalizer_result();
        ok = engine->normalizer_engine != nullptr && engine->normalizer_result != nullptr;
    }
    // The engine starts zeroed, so parts not reached are still null and the ordinary free function
    // can clean up after a failure at any step.
    if (!ok) {
        free_taqa_engine(engine);
        return nullptr;
    }
    return engine;
}

void free_taqa_engine(taqa_engine *engine)
{
    if (engine == nullptr)
        return;
    free_concept_parts(engine);
    free_query_normalizer_result(engine->normalizer_result);
    free_query_normalizer_engine(engine->normalizer_engine);
    rm_dt_engine(engine->pool, 0);
    qv_free(engine);
}

taqa_search_query *init_taqa_search_query()
{
    return new (std::nothrow) taqa_search_query();
}

void clear_taqa_search_query(taqa_search_query *q)
{
    if (q == nullptr)
        return;
    q->disjunctions.clear();
    q->minoc.clear();
}

void free_taqa_search_query(taqa_search_query *q)
{
    delete q;
}

void add_disjunction_taqa_search_query(taqa_search_query *q)
{
    if (q == nullptr)
        return;
    // The two vectors run in parallel and must grow together: the query writer reads minoc at each
    // disjunction's index without a check of its own.
    q->disjunctions.emplace_back();
    q->minoc.push_back(1);
}

void add_component_taqa_search_query(taqa_search_query *q, const char *text)
{
    if (q == nullptr || text == nullptr)
        return;
    if (q->disjunctions.empty())
        add_disjunction_taqa_search_query(q);
    q->disjunctions.back().emplace_back(text);
}

int32_t component_exists_taqa_search_query(const taqa_search_query *q, const char *text)
{
    if (q == nullptr || text == nullptr)
        return -1;
    // Later components are not compared, so text that occurs only as a variant counts as absent.
    // Empty disjunctions are passed over.
    for (size_t i = 0; i < q->disjunctions.size(); ++i)
        if (!q->disjunctions[i].empty() && q->disjunctions[i][0] == text)
            return static_cast<int32_t>(i);
    return -1;
}

void increment_nth_minoc_taqa_search_query(taqa_search_query *q, int32_t n)
{
    // The sign is tested before the cast, which would otherwise turn a negative index into a huge
    // one.
    if (q != nullptr && n >= 0 && static_cast<size_t>(n) < q->minoc.size())
        ++q->minoc[n];
}

int32_t get_nth_minoc_taqa_search_query(const taqa_search_query *q, int32_t n)
{
    if (q == nullptr || n < 0 || static_cast<size_t>(n) >= q->minoc.size())
        return 0;
    return q->minoc[n];
}

int32_t nb_disjunctions_taqa_search_query(const taqa_search_query *q)
{
    return q == nullptr ? 0 : static_cast<int32_t>(q->disjunctions.size());
}

const taqa_disjunction *nth_disjunction_taqa_search_query(const taqa_search_query *q, int32_t n)
{
    if (q == nullptr || n < 0 || static_cast<size_t>(n) >= q->disjunctions.size())
        return nullptr;
    return &q->disjunctions[n];
}

// The query is emptied before anything else is tried, so earlier content is gone even when the
// translation fails. An empty question succeeds with an empty query.
int question_to_query_taqa(const char *question, const taqa *t, taqa_engine *engine, taqa_search_query *q,
                           int phrases_only)
{
    if (question == nullptr || t == nullptr || engine == nullptr || q == nullptr)
        return -1;
    clear_taqa_search_query(q);
    if (question[0] == '\0')
        return 0;
    try {
        // A normaliser decides the outcome alone: when it fails, the extractor is not tried, and
        // phrases_only has no effect on this path.
        if (t->normalizer != nullptr)
            return engine->normalizer_result != nullptr ? from_normalizer(question, t, engine, q) : -1;
        if (t->extractor != nullptr)
            return engine->concept_result != nullptr ? from_concepts(question, t, engine, q, phrases_only) : -1;
    } catch (const std::bad_alloc &) {
        return -1;
    }
    // With neither a normaliser nor an extractor set, the call succeeds and leaves the query
    // empty.
    return 0;
}

int to_bsearch_string_with_filter_taqa_search_query(const taqa_search_query *q, const char *field,
                                                    const char *filter_field, const char *filter_value,
                                                    d_string *out)
{
    if (q == nullptr || field == nullptr || out == nullptr)
        return 0;
    try {
        std::string text = "(AND";
        for (size_t i = 0; i < q->disjunctions.size(); ++i) {
            const taqa_disjunction &d = q->disjunctions[i];
            const int32_t m = q->minoc[i];
            // The count is tested before the size, so a repeated phrase with variants is written
            // as one MINOC group over all of them, not as an OR. For field F the question words
            // "dog dog" give (AND,(MINOC_2,_F:^dog^)) as the whole query.
            if (m > 1) {
                text += ",(MINOC_" + std::to_string(m);
                for (const std::string &c : d)
                    append_term(text, field, c);
                text += ')';
            } else if (d.size() == 1) {
                append_term(text, field, d[0]);
            } else {
                text += ",(OR";
                for (const std::string &c : d)
                    append_term(text, field, c);
                text += ')';
            }
        }
        if (filter_field != nullptr && filter_value != nullptr)
            append_term(text, filter_field, filter_value);
        text += ')';
        // The text is complete before it is copied, so running out of memory while building it
        // leaves out as it was.
        return strcpy_d_string(out, text.c_str()) != 0 ? 1 : 0;
    } catch (const std::bad_alloc &) {
        return 0;
    }
}

int to_bsearch_string_taqa_search_query(const taqa_search_query *q, const char *field, d_string *out)
{
    return to_bsearch_string_with_filter_taqa_search_query(q, field, nullptr, nullptr, out);
}
