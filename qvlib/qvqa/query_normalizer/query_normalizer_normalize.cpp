// Normalising a question: lower-case it, let the concept extractor replace or drop the
// phrases it knows, then give every other word its dictionary normal form, drop
// punctuation and keep the rest as written. Each component is skipped when absent; without
// an extractor the words come from a plain split at blanks and ASCII punctuation.
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "qvcl/case_semantic_ext.h"
#include "qvltk/sentence_token.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic_lookup.h"
#include "qvmrph/mrph_engine.h"
#include "qvqa/query_normalizer/query_normalizer.h"
#include "qvstd/c_numbers.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_encoding.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtcat/concepts/concepts_extract.h"
#include "qvtcat/concepts/concepts_result.h"
#include "qvtcat/tx/tx_result.h"
#include "zade/dt_engine.h"

namespace {

const char kNoise[] = "NOISE";

void free_concept_parts(query_normalizer_engine *engine)
{
    rm_concepts_result(engine->concept_result, 0);
    rm_concepts_context(engine->concept_context, 0);
    rm_concepts_engine(engine->concept_engine, 0);
    engine->concept_result = nullptr;
    engine->concept_context = nullptr;
    engine->concept_engine = nullptr;
    engine->extractor_serial = 0;
}

// The concept parts fit for the extractor: made again when the engine last served another.
bool make_concept_parts(query_normalizer_engine *engine, const concepts *extractor)
{
    if (extractor == nullptr)
        return true;
    if (engine->concept_result != nullptr && engine->extractor_serial == extractor->serial)
        return true;
    free_concept_parts(engine);
    engine->concept_engine = init_concepts_engine();
    engine->concept_context = get_saved_concepts_context(extractor);
    engine->concept_result = init_concepts_result(extractor);
    if (engine->concept_engine == nullptr || engine->concept_context == nullptr || engine->concept_result == nullptr) {
        free_concept_parts(engine);
        return false;
    }
    engine->extractor_serial = extractor->serial;
    return true;
}

// A printable ASCII character other than a letter, a digit or a blank.
bool is_ascii_punctuation(unsigned char c)
{
    return c > ' ' && c < 0x7F && !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
}

// Without an extractor: runs of other bytes are words, each punctuation character a word
// of its own (which the word rule then drops).
void split_words(std::vector<std::string_view> &words, std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c_is_space(c)) {
            ++i;
        } else if (is_ascii_punctuation(c)) {
            words.push_back(text.substr(i, 1));
            ++i;
        } else {
            size_t end = i;
            while (end < text.size() && !c_is_space(static_cast<unsigned char>(text[end])) &&
                   !is_ascii_punctuation(static_cast<unsigned char>(text[end])))
                ++end;
            words.push_back(text.substr(i, end - i));
            i = end;
        }
    }
}

// The word's normal form into out, cut at its first ':' or ','; false when the dictionary
// is absent, does not know the word or gives an empty form.
bool normal_form(d_string *out, const char *word, const query_normalizer *n, query_normalizer_engine *engine)
{
    if (n->dictionary == nullptr || word[0] == '\0' ||
        lookup_normalizer_word_mdic(out, word, n->dictionary, engine->morphology) == 0)
        return false;
    const char *form = get_buff_d_string(out);
    const size_t cut = std::strcspn(form, ":,");
    set_at_d_string(out, cut, '\0');
    return cut > 0;
}

// One element holding the non-empty parts of the info text between ':'; none when every
// part is empty (an empty alternative would match nothing the user asked for).
bool add_info_element(query_normalizer_result *r, const char *info, d_string *part)
{
    int32_t e = -1;
    for (const char *at = info;;) {
        const size_t length = std::strcspn(at, ":");
        if (length > 0) {
            if (e < 0 && (e = add_element_query_normalizer_result(r)) < 0)
                return false;
            if (strncpy_d_string(part, at, length) == 0 ||
                add_term_query_normalizer_result(r, e, get_buff_d_string(part)) == 0)
                return false;
        }
        if (at[length] == '\0')
            return true;
        at += length + 1;
    }
}

bool add_single_element(query_normalizer_result *r, const char *term)
{
    const int32_t e = add_element_query_normalizer_result(r);
    return e >= 0 && add_term_query_normalizer_result(r, e, term) != 0;
}

struct lent_strings {
    dt_engine *pool;
    d_string *lowered, *scratch, *type, *text, *form;
    explicit lent_strings(dt_engine *p)
        : pool(p), lowered(get_ds_dt_engine(p)), scratch(get_ds_dt_engine(p)), type(get_ds_dt_engine(p)),
          text(get_ds_dt_engine(p)), form(get_ds_dt_engine(p))
    {
    }
    ~lent_strings()
    {
        for (d_string *s : {lowered, scratch, type, text, form})
            if (s != nullptr)
                release_ds_dt_engine(pool, s);
    }
    lent_strings(const lent_strings &) = delete;
    lent_strings &operator=(const lent_strings &) = delete;
    bool ready() const
    {
        return lowered != nullptr && scratch != nullptr && type != nullptr && text != nullptr && form != nullptr;
    }
};

// The text without trailing CR and LF, lower-cased into s.lowered: through the folder when
// there is one (byte by byte when it cannot fold the text), else byte by byte.
bool lower_text(lent_strings &s, const query_normalizer *n, const char *text)
{
    size_t length = std::strlen(text);
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n'))
        --length;
    if (strncpy_d_string(s.text, text, length) == 0)
        return false;
    if (n->folder != nullptr &&
        tolower_enc_case_semantic_ext(s.lowered, get_buff_d_string(s.text), QV_ENCODING_UTF8, n->folder, s.scratch) == 1)
        return true;
    // ASCII letters only: the shared byte table also lowers Latin-1 capitals, which would
    // turn the lead byte of a UTF-8 character into another one.
    if (strcpy_d_string(s.lowered, get_buff_d_string(s.text)) == 0)
        return false;
    char *bytes = get_buff_d_string(s.lowered);
    for (size_t i = 0; bytes[i] != '\0'; ++i)
        if (bytes[i] >= 'A' && bytes[i] <= 'Z')
            bytes[i] = static_cast<char>(bytes[i] + ('a' - 'A'));
    return true;
}

}  // namespace

query_normalizer_engine *init_query_normalizer_engine(const concepts *extractor)
{
    auto *engine = static_cast<query_normalizer_engine *>(qv_alloc0(sizeof(query_normalizer_engine)));
    if (engine == nullptr)
        return nullptr;
    engine->pool = init_dt_engine();
    engine->morphology = init_mrph_engine();
    if (engine->pool == nullptr || engine->morphology == nullptr || !make_concept_parts(engine, extractor)) {
        free_query_normalizer_engine(engine);
        return nullptr;
    }
    return engine;
}

void free_query_normalizer_engine(query_normalizer_engine *engine)
{
    if (engine == nullptr)
        return;
    free_concept_parts(engine);
    rm_mrph_engine(engine->morphology, 0);
    rm_dt_engine(engine->pool, 0);
    qv_free(engine);
}

namespace {

int normalize_words(query_normalizer_result *r, const query_normalizer *n, query_normalizer_engine *engine,
                    const char *text)
{
    if (set_original_query_normalizer_result(r, text) == 0)
        return 0;
    lent_strings s(engine->pool);
    if (!s.ready() || !lower_text(s, n, text) || !make_concept_parts(engine, n->extractor))
        return 0;
    const char *lowered = get_buff_d_string(s.lowered);

    // Words: the extractor's own, so that its word positions index them.
    const sent_info *sentence = nullptr;
    concepts_result *found = nullptr;
    if (n->extractor != nullptr) {
        found = engine->concept_result;
        extract_concepts_with_sent_info(found, lowered, n->extractor, engine->concept_context, engine->concept_engine);
        if (found->tx_result != nullptr && found->tx_result->tagged != 0)
            sentence = get_sent_info_concepts_result(found);
    }
    std::vector<std::string_view> split;
    std::vector<std::string> words;
    if (sentence != nullptr) {
        for (uint32_t w = 0; w < nb_words_sent_info(sentence); ++w)
            words.emplace_back(si_word(sentence, w));
    } else {
        split_words(split, std::string_view(lowered, last_c_d_string(s.lowered)));
        for (std::string_view w : split)
            words.emplace_back(w);
    }
    std::vector<char> covered(words.size(), 0);

    const uint32_t nb_found = found != nullptr ? nb_concepts_result(found) : 0;
    for (uint32_t i = 0; i < nb_found; ++i) {
        uint32_t start = 0, end = 0;
        if (get_word_pos_concepts_result(&start, &end, i, found) != 0)
            for (uint64_t w = start; w <= end && w < covered.size(); ++w)
                covered[w] = 1;
        get_type_concepts_result(s.type, i, n->extractor, found);
        if (std::strcmp(get_buff_d_string(s.type), kNoise) == 0)
            continue;   // noise phrases vanish with their words
        get_info_concepts_result(s.scratch, i, found);
        if (get_buff_d_string(s.scratch)[0] != '\0') {
            if (!add_info_element(r, get_buff_d_string(s.scratch), s.text))
                return 0;
            continue;
        }
        get_string_concepts_result(s.text, i, found);
        if (normal_form(s.form, get_buff_d_string(s.text), n, engine) && !add_single_element(r, get_buff_d_string(s.form)))
            return 0;
    }

    for (size_t w = 0; w < words.size(); ++w) {
        const char *word = words[w].c_str();
        if (covered[w] != 0 || word[0] == '\0')
            continue;
        if (normal_form(s.form, word, n, engine)) {
            if (!add_single_element(r, get_buff_d_string(s.form)))
                return 0;
        } else if (!is_ascii_punctuation(static_cast<unsigned char>(word[0])) && !add_single_element(r, word)) {
            return 0;
        }
    }
    return 1;
}

}  // namespace

int normalize_query_normalizer(query_normalizer_result *r, const query_normalizer *n,
                               query_normalizer_engine *engine, const char *text)
{
    if (r == nullptr || n == nullptr || engine == nullptr || text == nullptr)
        return 0;
    clear_query_normalizer_result(r);
    try {
        return normalize_words(r, n, engine, text);
    } catch (const std::bad_alloc &) {
        return 0;   // the word lists could not grow: the result holds what was added
    }
}
