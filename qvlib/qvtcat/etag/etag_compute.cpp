// Scoring a document's terms for the keyword tagger: paragraphs, sentences, concepts over
// each sentence, then the sentence's words outside them; the best terms through the
// engine's bounded heap.
#include "qvtcat/etag/etag_compute.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "qvcjk/chinese/c_sentence.h"
#include "qvmemd/mem.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmrph/mdic/mdic_lookup.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/concepts/concepts_extract.h"
#include "qvtcat/concepts/concepts_result.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/utf_convert.h"
#include "zade/callback_heaps.h"
#include "zade/dt_engine.h"
#include "zade/hash_string.h"

namespace {

constexpr int32_t NOT_SEEN = -1;   // remembered paragraph or sentence of a term never seen as a word
constexpr int64_t NEW_PARAGRAPH_FACTOR = 5;
const char kNewAdded[] = "NEWADDED";

// Scratch of one document, lent by the engine's pool and given back on every way out.
struct document_scratch {
    explicit document_scratch(dt_engine *pool)
        : ids(pool), texts(pool), scores(pool), paragraphs(pool), sentences(pool), covered(pool), kept(pool),
          paragraph(pool), readings(pool), lowered(pool), info(pool), type(pool)
    {
    }
    bool ready() const
    {
        return ids.item != nullptr && texts.item != nullptr && scores.item != nullptr && paragraphs.item != nullptr &&
               sentences.item != nullptr && covered.item != nullptr && kept.item != nullptr &&
               paragraph.item != nullptr && readings.item != nullptr && lowered.item != nullptr &&
               info.item != nullptr && type.item != nullptr;
    }
    dt_lent_hs ids;          // term text to term number
    dt_lent_dds texts;       // term number to text
    dt_lent_dl scores;
    dt_lent_dl paragraphs;   // last paragraph the term was seen in as a word, or NOT_SEEN
    dt_lent_dl sentences;    // and its sentence there
    dt_lent_dl covered;      // per byte of the sentence: 1 inside a concept's span
    dt_lent_dl kept;         // term numbers kept by the heap
    dt_lent_ds paragraph;
    dt_lent_ds readings;
    dt_lent_ds lowered;
    dt_lent_ds info;
    dt_lent_ds type;
    uint32_t nb_terms = 0;
};

// The term's number, a new term getting score 0 and no remembered place; QV_NONE when memory
// ran out.
uint32_t term_number(document_scratch &s, const char *term)
{
    const uint32_t id = add_if_absent_hash_string_id(term, s.ids.item);
    if (id == HASH_STRING_ADD_FAILED || id == QV_NONE)
        return QV_NONE;
    if (id < s.nb_terms)
        return id;
    if (d_strings_add_str(s.texts.item, term) == 0 || set_at_dl_tab(s.scores.item, id, 0) == nullptr ||
        set_at_dl_tab(s.paragraphs.item, id, NOT_SEEN) == nullptr ||
        set_at_dl_tab(s.sentences.item, id, NOT_SEEN) == nullptr)
        return QV_NONE;
    s.nb_terms = id + 1;
    return id;
}

// Adds the counted weight of one occurrence; a word occurrence (remember) becomes the term's
// remembered place. false when memory ran out.
bool count_occurrence(document_scratch &s, const char *term, int32_t weight, int32_t paragraph, int32_t sentence,
                      bool remember)
{
    const uint32_t id = term_number(s, term);
    if (id == QV_NONE)
        return false;
    int64_t counted = weight;
    if (get_at_dl_tab(s.paragraphs.item, id) != paragraph)
        counted = NEW_PARAGRAPH_FACTOR * static_cast<int64_t>(weight);
    else if (get_at_dl_tab(s.sentences.item, id) == sentence)
        counted = 0;
    // Weights come from a list file: a large one saturates the score instead of wrapping it.
    const int64_t score = get_at_dl_tab(s.scores.item, id) + counted;
    set_at_dl_tab(s.scores.item, id, static_cast<int32_t>(std::clamp<int64_t>(score, INT32_MIN, INT32_MAX)));
    if (remember) {
        set_at_dl_tab(s.paragraphs.item, id, paragraph);
        set_at_dl_tab(s.sentences.item, id, sentence);
    }
    return true;
}

bool is_ascii_capital(char c)
{
    return c >= 'A' && c <= 'Z';
}

// The concepts of the sentence: their spans covered, their terms counted. false when memory
// ran out.
bool score_concepts(document_scratch &s, const char *sentence, uint32_t length, int32_t paragraph, int32_t number,
                    const etag *tagger, concepts_result *found, concepts_context *options, etag_engine *engine)
{
    extract_concepts(found, sentence, tagger->extractor, options, engine->concept_engine);
    const uint32_t count = nb_concepts_result(found);
    for (uint32_t i = 0; i < count; i++) {
        uint32_t start = 0, end = 0;
        if (get_pos_concepts_result(&start, &end, i, found) != 0 && start < length && start <= end) {
            int32_t *covered = get_pointer_dl_tab(s.covered.item);   // sized to the sentence
            std::fill(covered + start, covered + std::min(end, length - 1) + 1, 1);
        }
        if (get_info_concepts_result(s.info.item, i, found) == 0 ||
            get_type_concepts_result(s.type.item, i, tagger->extractor, found) == 0)
            continue;
        // Concepts without information would all fall into one empty term: such a concept
        // is named by the text it matched.
        if (get_buff_d_string(s.info.item)[0] == '\0' && get_string_concepts_result(s.info.item, i, found) == 0)
            continue;
        const char *term = get_buff_d_string(s.info.item);
        const int32_t weight = term_weight_etag(tagger, term, get_buff_d_string(s.type.item));
        if (!count_occurrence(s, term, weight, paragraph, number, false))
            return false;
    }
    return true;
}

bool is_covered(const document_scratch &s, const token *t, uint32_t length)
{
    if (t->start < 0 || t->end < t->start)
        return false;
    for (auto b = static_cast<uint32_t>(t->start); b <= static_cast<uint32_t>(t->end); b++)
        if (b >= length || get_at_dl_tab(s.covered.item, b) == 0)
            return false;
    return true;
}

// The readings of word as the tagger counts them, into s.readings, and the form looked up
// (the lemma of an empty one) into s.info; their number.
uint32_t readings_of(document_scratch &s, const char *word, bool first, const etag *tagger, etag_engine *engine)
{
    uint32_t n = lookup_normalizer_word_mdic(s.readings.item, word, tagger->dictionary, engine->morphology);
    if ((n == 0 || first) && is_ascii_capital(word[0])) {
        if (strcpy_d_string(s.lowered.item, word) == 0)
            return 0;
        get_buff_d_string(s.lowered.item)[0] = static_cast<char>(word[0] - 'A' + 'a');
        n = lookup_normalizer_word_mdic(s.readings.item, get_buff_d_string(s.lowered.item), tagger->dictionary,
                                        engine->morphology);
        if (n == 0) {
            if (strcpy_d_string(s.readings.item, word) == 0 || strcat_d_string(s.readings.item, ":") == 0 ||
                strcat_d_string(s.readings.item, kNewAdded) == 0)
                return 0;
            return 1;
        }
        if (strcpy_d_string(s.info.item, get_buff_d_string(s.lowered.item)) == 0)
            return 0;
        return n;
    }
    if (strcpy_d_string(s.info.item, word) == 0)
        return 0;
    return n;
}

// The sentence's words outside concepts; false when memory ran out.
bool score_words(document_scratch &s, const char *sentence, uint32_t length, int32_t paragraph, int32_t number,
                 const etag *tagger, token *t, etag_engine *engine)
{
    uint32_t index = 0;
    for (token *cur = first_token_tokenizer_o(tagger->tokenizer, t, sentence); cur != nullptr;
         cur = next_token_tokenizer_o(tagger->tokenizer, t, sentence), index++) {
        if (is_covered(s, cur, length))
            continue;
        const char *word = get_buff_d_string(cur->text);
        if (word == nullptr || word[0] == '\0' || get_info_hash_string(word, tagger->stop_words) != QV_NONE)
            continue;
        if (readings_of(s, word, index == 0, tagger, engine) != 1)
            continue;
        char *reading = get_buff_d_string(s.readings.item);
        char *colon = std::strrchr(reading, ':');
        if (colon == nullptr)
            continue;
        *colon = '\0';
        const char *lemma = reading[0] != '\0' ? reading : get_buff_d_string(s.info.item);
        const int32_t weight = term_weight_etag(tagger, lemma, colon + 1);
        if (!count_occurrence(s, lemma, weight, paragraph, number, true))
            return false;
    }
    return true;
}

// Every sentence of every paragraph; false when memory ran out.
bool score_document(document_scratch &s, const char *text, const etag *tagger, etag_engine *engine, token *t,
                    sentence_token *st, concepts_result *found, concepts_context *options)
{
    d_string *paragraph = s.paragraph.item;
    int32_t paragraph_number = 0;
    size_t at = 0;
    for (uint32_t step = first_paragraph_chinese_utf8(paragraph, text); step != 0;
         at += step, step = next_paragraph_chinese_utf8(paragraph, text + at), paragraph_number++) {
        const char *body = get_buff_d_string(paragraph);
        int32_t sentence_number = 0;
        for (sentence_token *cur = first_token_sentence_tkzo(st, body, tagger->sentence_tokenizer,
                                                             engine->sentence_engine);
             cur != nullptr;
             cur = next_token_sentence_tkzo(st, body, tagger->sentence_tokenizer, engine->sentence_engine),
                            sentence_number++) {
            const char *sentence = get_buff_sentence_token(cur);
            const auto length = static_cast<uint32_t>(std::strlen(sentence));
            if (dl_tab_adapt_size(s.covered.item, length + 1) == 0)
                return false;
            std::fill_n(get_pointer_dl_tab(s.covered.item), length + 1, 0);
            if (tagger->extractor != nullptr &&
                !score_concepts(s, sentence, length, paragraph_number, sentence_number, tagger, found, options,
                                engine))
                return false;
            if (!score_words(s, sentence, length, paragraph_number, sentence_number, tagger, t, engine))
                return false;
        }
    }
    return true;
}

// The N best terms into the result, best first, cut before the first of score 0; false when
// memory ran out.
bool write_best(etag_result *result, document_scratch &s, uint32_t maximum, sheap *best)
{
    const uint32_t n = std::min(maximum, s.nb_terms);
    clear_sheap(best);
    if (n == 0 || resize_sheap(best, n) == 0)
        return n == 0;
    int32_t *scores = get_pointer_dl_tab(s.scores.item);   // the table no longer grows
    for (uint32_t id = 0; id < s.nb_terms; id++)
        push_sheap(best, static_cast<int32_t>(id), scores + id);
    uint32_t kept = 0;
    int32_t id = 0;
    while (pop_sheap(&id, nullptr, best) != 0)
        if (set_at_dl_tab(s.kept.item, kept++, id) == nullptr)
            return false;
    // Equal scores in order of first appearance, so that results do not depend on the heap.
    int32_t *order = get_pointer_dl_tab(s.kept.item);
    std::sort(order, order + kept, [scores](int32_t a, int32_t b) {
        return scores[a] != scores[b] ? scores[a] > scores[b] : a < b;
    });
    for (uint32_t i = 0; i < kept; i++) {
        const int32_t score = scores[order[i]];
        if (score == 0)
            break;
        if (d_strings_add_str(result->terms, get_at_d_strings(nullptr, s.texts.item, static_cast<uint32_t>(order[i]))) ==
                0 ||
            set_at_dl_tab(result->scores, i, score) == nullptr)
            return false;
        result->nb_terms = i + 1;
    }
    return true;
}

}  // namespace

int32_t term_weight_etag(const etag *tagger, const char *term, const char *tag)
{
    if (term == nullptr || tag == nullptr)
        return 0;
    // Characters, not bytes: a term of one CJK or accented character weighs nothing either.
    if (term[0] != '\0') {
        int width = 1;
        utf8_uni(&width, term);
        const char *after = term + (width > 0 ? width : 1);
        if (after[0] == '\0' || (after[0] == '.' && after[1] == '\0'))
            return 0;
    }
    if (tagger != nullptr && tagger->nb_tag_weights > 0) {
        for (uint32_t i = 0; i < tagger->nb_tag_weights; i++)
            if (std::strcmp(get_at_d_strings(nullptr, tagger->tag_names, i), tag) == 0)
                return get_at_dl_tab(tagger->tag_weights, i);
        return 0;
    }
    if (std::strcmp(tag, "N") == 0 || std::strcmp(tag, "Npl") == 0)
        return 1;
    if (std::strcmp(tag, "PN") == 0)
        return 100;
    return 0;
}

uint32_t compute_tags_etag(etag_result *result, const char *text, uint32_t maximum, const etag *tagger,
                           etag_engine *engine)
{
    if (result == nullptr)
        return 0;
    clear_etag_result(result);
    if (text == nullptr || tagger == nullptr || engine == nullptr || tagger->tokenizer == nullptr ||
        tagger->sentence_tokenizer == nullptr || tagger->dictionary == nullptr)
        return 0;
    // The extractor, the tokenizers and the dictionary lookups answer "nothing found" when
    // memory runs out inside them: a refusal anywhere in the call spoils the whole answer.
    const uint64_t refused = qv_refused_allocations();
    document_scratch s(engine->pool);
    token *t = getToken_tokenizer_o(tagger->tokenizer);
    sentence_token *st = get_token_sentence_tkzo(tagger->sentence_tokenizer);
    concepts_result *found = tagger->extractor != nullptr ? init_concepts_result(tagger->extractor) : nullptr;
    concepts_context *options = tagger->extractor != nullptr ? get_saved_concepts_context(tagger->extractor) : nullptr;
    bool done = s.ready() && t != nullptr && st != nullptr &&
                (tagger->extractor == nullptr || (found != nullptr && options != nullptr));
    if (done) {
        clear_hash_string(s.ids.item);
        done = score_document(s, text, tagger, engine, t, st, found, options) &&
               write_best(result, s, maximum, engine->best);
    }
    if (options != nullptr)
        rm_concepts_context(options, 0);
    if (found != nullptr)
        rm_concepts_result(found, 0);
    if (st != nullptr)
        rm_token_sentence_tkzo(st, tagger->sentence_tokenizer, 0);
    if (t != nullptr)
        rmToken_tokenizer_o(tagger->tokenizer, t, t->owner);
    if (!done || qv_refused_allocations() != refused)
        clear_etag_result(result);
    return result->nb_terms;
}
