/*
 * Turns a query into a Boolean expression by extracting its concepts and replacing each by a
 * disjunction of alternatives. match_nlq clears the engine's buffer, runs the extraction, and
 * passes each concept to expand_concept, which chooses the expansion by concept type and stores
 * one row through add_disjunction_nlq_internal. flush_query_nlq_internal then writes the rows with
 * the texts of the options. Strings and lists in the buffer are shared scratch that the helpers
 * overwrite, so a pointer into one is good only until its next use. When no row results or writing
 * fails, the output is the query itself.
 */
#include "qvtcat/nlq/nlq_query.h"

#include <cstring>

#include "qvltk/sentence_token.h"
#include "qvmemd/mem.h"
#include "qvstd/d2_strings.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtcat/concepts/concepts_extract.h"
#include "qvtcat/concepts/concepts_result.h"
#include "qvtcat/nlq/nlq.h"
#include "qvtcat/nlq/nlq_context.h"
#include "qvtcat/nlq/nlq_release.h"
#include "qvtcat/tlp/language_pkg.h"
#include "qvtcat/tx/tx_result.h"

namespace {

// Also used on a buffer whose construction stopped half way, where the fields that could not be
// made are null.
void free_buffer_parts(nlq_internal *buffer)
{
    free_dl_tab(buffer->nb_alternatives);
    free_d2_strings(buffer->alternatives);
    rm_d_strings(buffer->list, 0);
    rm_d_strings(buffer->words, 0);
    free_d_string(buffer->text);
    free_d_string(buffer->equivalents);
    free_d_string(buffer->phrase);
    qv_free(buffer);
}

// The forms of word into equivalents, NUL-separated from position 0; their number.
uint32_t equivalents_of(d_string *equivalents, const char *word, const language_pkg *pkg,
                        language_pkg_mem_engine *pkg_engine)
{
    // Emptied even when there is no package, so forms of an earlier word cannot be taken for forms
    // of this one.
    clear_d_string(equivalents);
    if (pkg == nullptr)
        return 0;
    return generate_morpho_equivalent_language_pkg(equivalents, word, nullptr, pkg, pkg_engine);
}

// The noun-phrase alternatives of nb_words words given by word(i), with the caller's scratch.
template <class WordAt>
uint32_t np_alternatives(d_strings *list, WordAt word, uint32_t nb_words, const language_pkg *pkg,
                         language_pkg_mem_engine *pkg_engine, d_string *equivalents, d_string *phrase)
{
    // The leading words are written once and only the tail changes. For the words red, car with
    // the forms car and cars, the list becomes "red car" and "red cars", quotes included. On
    // failure the result is 0 although list may already hold some alternatives, so callers must go
    // by the number returned.
    clear_d_strings(list);
    if (nb_words == 0)
        return 0;
    clear_d_string(phrase);
    // Once sound turns false every later step is skipped, and the function ends with 0.
    bool sound = d_string_add_char(phrase, '"') == 1;
    for (uint32_t i = 0; sound && i + 1 < nb_words; i++)
        sound = fast_strcat_d_string(phrase, word(i)) == 1 && d_string_add_char(phrase, ' ') == 1;
    const uint64_t stem = last_c_d_string(phrase);   // the opening quote and the leading words
    const uint32_t k = sound ? equivalents_of(equivalents, word(nb_words - 1), pkg, pkg_engine) : 0;
    const char *form = get_buff_d_string(equivalents);
    for (uint32_t e = 0; sound && e < k; e++) {
        // Cuts off the previous form and its closing quote; without this the second alternative
        // would be appended to the first.
        set_last_char_pos_d_string(phrase, stem);
        sound = fast_strcat_d_string(phrase, form) == 1 && d_string_add_char(phrase, '"') == 1 &&
                d_strings_add_str(list, get_buff_d_string(phrase)) == 1;
        // Steps over the form and its NUL to the next one; k bounds the walk, not an end mark.
        form += strlen(form) + 1;
    }
    // No form was found, so the loop did not run and phrase still ends right after the leading
    // words. The last word is then used as it stands.
    if (sound && k == 0)
        sound = fast_strcat_d_string(phrase, word(nb_words - 1)) == 1 && d_string_add_char(phrase, '"') == 1 &&
                d_strings_add_str(list, get_buff_d_string(phrase)) == 1;
    return sound ? get_nb_strings_d_strings(list) : 0;
}

// Appends text to list, in double quotes when it holds a blank.
bool add_alternative(d_strings *list, const char *text, uint64_t length, d_string *phrase)
{
    // The length is needed because text may be a part in the middle of a longer string, ended by a
    // bar and not by a NUL. An empty part holds no blank and is added as an empty string.
    if (memchr(text, ' ', length) == nullptr)
        return d_strings_add_str_with_length(list, text, static_cast<uint32_t>(length)) == 1;
    clear_d_string(phrase);
    return d_string_add_char(phrase, '"') == 1 && fast_strncat_d_string(phrase, text, length) == 1 &&
           d_string_add_char(phrase, '"') == 1 && d_strings_add_str(list, get_buff_d_string(phrase)) == 1;
}

// Splits by hand so that empty parts survive. The text car|motor car| gives three alternatives:
// car, then motor car in double quotes, then an empty one. Even an empty text yields one part, so
// 0 can only mean that an alternative could not be added.
uint32_t info_alternatives(d_strings *list, const char *text, d_string *phrase)
{
    clear_d_strings(list);
    const char *part = text;
    // Ends at the part that has no bar after it; each other round moves part past a bar, so the
    // text is used up.
    for (;;) {
        const char *bar = strchr(part, '|');
        const uint64_t length = bar != nullptr ? static_cast<uint64_t>(bar - part) : strlen(part);
        if (!add_alternative(list, part, length, phrase))
            return 0;
        if (bar == nullptr)
            return get_nb_strings_d_strings(list);
        part = bar + 1;
    }
}

// The words of concept i: the result's words from its first to its last word number, or,
// when the result kept no words, its text cut at blanks.
bool concept_words(d_strings *words, uint32_t i, const concepts_result *result, d_string *text)
{
    clear_d_strings(words);
    uint32_t first = 0, last = 0;
    const sent_info *sentence = result->tx_result != nullptr ? result->tx_result->sentence : nullptr;
    // A range that is reversed or runs past the sentence is not used; the concept's text is split
    // instead. The bound on last also keeps every index in the loop below valid.
    if (sentence != nullptr && get_word_pos_concepts_result(&first, &last, i, result) == 1 && first <= last &&
        last < nb_words_sent_info(sentence)) {
        for (uint32_t w = first; w <= last; w++)
            if (d_strings_add_str(words, si_word(sentence, w)) != 1)
                return false;
        return true;
    }
    // Overwrites text, which expand_concept also uses for the concept's type.
    if (get_string_concepts_result(text, i, result) != 1)
        return false;
    split_string_d_strings(words, get_buff_d_string(text), ' ');
    return true;
}

// The one disjunction concept i adds to buffer, by its type; false when it adds none.
bool expand_concept(nlq_internal *buffer, uint32_t i, const nlq *object, nlq_engine *engine)
{
    // False covers both an unhandled type and a failed step, and in either case no row is added.
    // The list may be left partly filled, which does no harm, as each branch clears it before
    // filling it.
    const concepts_result *result = engine->result;
    if (get_type_concepts_result(buffer->text, i, object->extractor, result) != 1)
        return false;
    // Points into buffer->text, so it must not be read after that string is refilled.
    const char *type = get_buff_d_string(buffer->text);
    uint32_t n = 0;
    if (strcmp(type, "COMPOUNDS") == 0) {
        // Without the clear, a failed lookup would leave the type name in text, and "COMPOUNDS"
        // would be taken for the compound's information.
        if (get_info_concepts_result(buffer->text, i, result) != 1)
            clear_d_string(buffer->text);
        if (get_buff_d_string(buffer->text)[0] != '\0') {
            n = info_alternatives(buffer->list, get_buff_d_string(buffer->text), buffer->phrase);
        } else {
            // Without information the compound stands for itself rather than for nothing.
            if (get_string_concepts_result(buffer->text, i, result) != 1)
                return false;
            clear_d_strings(buffer->list);
            const char *own = get_buff_d_string(buffer->text);
            // The list was just cleared, so success means exactly one alternative.
            n = add_alternative(buffer->list, own, strlen(own), buffer->phrase) ? 1 : 0;
        }
    } else if (strcmp(type, "NP") == 0 || strcmp(type, "N") == 0) {
        // Decided now because concept_words may overwrite the text that type points into. For "N"
        // the character at index 1 is the terminating NUL, so the read stays inside the string.
        const bool phrase = type[1] == 'P';
        if (!concept_words(buffer->words, i, result, buffer->text))
            return false;
        const uint32_t nb_words = get_nb_strings_d_strings(buffer->words);
        if (nb_words == 0)
            return false;
        const d_strings *words = buffer->words;
        auto word = [words](uint32_t w) -> const char * { return get_at_d_strings(nullptr, words, w); };
        if (phrase) {
            n = np_alternatives(buffer->list, word, nb_words, object->pkg, engine->pkg_engine, buffer->equivalents,
                                buffer->phrase);
        } else {
            // Only the last word of an "N" concept is expanded, and its forms are listed without
            // quotes; words before it do not reach the query.
            const char *head = word(nb_words - 1);
            const uint32_t k = equivalents_of(buffer->equivalents, head, object->pkg, engine->pkg_engine);
            clear_d_strings(buffer->list);
            const char *form = get_buff_d_string(buffer->equivalents);
            for (uint32_t e = 0; e < k; e++, form += strlen(form) + 1)
                if (d_strings_add_str(buffer->list, form) != 1)
                    return false;
            // A noun the package does not know keeps its own form: an empty disjunction would
            // drop it from the query.
            if (k == 0 && d_strings_add_str(buffer->list, head) != 1)
                return false;
            n = get_nb_strings_d_strings(buffer->list);
        }
    } else {
        return false;
    }
    // A count of 0 stops here, so match_nlq never stores an empty disjunction.
    return n > 0 && add_disjunction_nlq_internal(buffer, n, buffer->list) == 1;
}

// With the default texts, a row of car and cars is written as (car OR cars) when bracketed and as
// car OR cars when not. A row of one alternative gets no brackets in either case.
bool append_disjunction(d_string *output, const nlq_internal *buffer, uint32_t d, const nlq_context *options,
                        bool bracketed)
{
    // The count comes from nb_alternatives, since a row of the string table may hold columns left
    // by an addition that failed.
    const auto n = static_cast<uint32_t>(get_at_dl_tab(buffer->nb_alternatives, d));
    bracketed = bracketed && n != 1;   // only a single alternative stands alone
    if (bracketed && fast_strcat_d_string(output, get_buff_d_string(options->open_text)) != 1)
        return false;
    for (uint32_t a = 0; a < n; a++) {
        if (a > 0 && fast_strcat_d_string(output, get_buff_d_string(options->or_text)) != 1)
            return false;
        const char *alternative = get_at_d2_strings(buffer->alternatives, d, a);
        // An alternative that is missing from the table is written as nothing, but the operator
        // before it stays.
        if (fast_strcat_d_string(output, alternative != nullptr ? alternative : "") != 1)
            return false;
    }
    return !bracketed || fast_strcat_d_string(output, get_buff_d_string(options->close_text)) == 1;
}

}  // namespace

// The new buffer starts with a zero owner tag, which is why free_engine_parts releases it with
// owner 0.
nlq_internal *init_nlq_internal()
{
    auto *buffer = static_cast<nlq_internal *>(qv_alloc0(sizeof(nlq_internal)));
    if (buffer == nullptr)
        return nullptr;
    buffer->nb_alternatives = init_dl_tab(8);
    buffer->alternatives = init_d2_strings(8);
    buffer->list = init_d_strings(64);
    buffer->words = init_d_strings(64);
    buffer->text = init_d_string(64);
    buffer->equivalents = init_d_string(64);
    buffer->phrase = init_d_string(64);
    if (buffer->nb_alternatives == nullptr || buffer->alternatives == nullptr || buffer->list == nullptr ||
        buffer->words == nullptr || buffer->text == nullptr || buffer->equivalents == nullptr ||
        buffer->phrase == nullptr) {
        free_buffer_parts(buffer);
        return nullptr;
    }
    return buffer;
}

void rm_nlq_internal(nlq_internal *buffer, int32_t owner)
{
    if (!last_use_nlq(buffer, owner))
        return;
    free_buffer_parts(buffer);
}

// The counts in nb_alternatives may stay: only rows below nb_disjunctions are read, and each row's
// count is set again before the row comes into use.
void clear_nlq_internal(nlq_internal *buffer)
{
    if (buffer == nullptr)
        return;
    buffer->nb_disjunctions = 0;
    clear_d2_strings(buffer->alternatives);
}

// A request for more strings than list holds is cut to its size: n of 5 with a list of 3 stores 3.
int add_disjunction_nlq_internal(nlq_internal *buffer, uint32_t n, const d_strings *list)
{
    if (buffer == nullptr || (n > 0 && list == nullptr))
        return 0;
    // The new row goes just past those in use, so the existing ones are not touched.
    const uint32_t row = buffer->nb_disjunctions;
    if (n > get_nb_strings_d_strings(list))
        n = get_nb_strings_d_strings(list);
    if (set_at_dl_tab(buffer->nb_alternatives, row, static_cast<int32_t>(n)) == nullptr)
        return 0;
    for (uint32_t a = 0; a < n; a++)
        if (set_at_d2_strings(buffer->alternatives, row, a, get_at_d_strings(nullptr, list, a)) != 1)
            return 0;
    // Raised last, so a failure above leaves the half-written row out of use, and the next
    // addition writes over it.
    buffer->nb_disjunctions = row + 1;
    return 1;
}

// Null text is treated as empty and gives one empty part. The third parameter has no effect. The
// scratch string is made and freed on each call, whereas match_nlq reuses the one in its buffer.
uint32_t break_info_nlq(d_strings *list, const char *text, int)
{
    if (list == nullptr)
        return 0;
    d_string *phrase = init_d_string(64);
    const uint32_t n = phrase != nullptr ? info_alternatives(list, text != nullptr ? text : "", phrase) : 0;
    free_d_string(phrase);
    return n;
}

// Runs the same expansion as match_nlq does for "NP" concepts, but on a plain array and with
// scratch that lives for this call only.
uint32_t expand_np_nlq_internal(d_strings *list, const char *const *words, uint32_t nb_words,
                                const language_pkg *pkg, language_pkg_mem_engine *pkg_engine)
{
    if (list == nullptr || (nb_words > 0 && words == nullptr))
        return 0;
    d_string *equivalents = init_d_string(64), *phrase = init_d_string(64);
    // A null entry counts as an empty word, so np_alternatives can append each word without a
    // check.
    auto word = [words](uint32_t w) -> const char * { return words[w] != nullptr ? words[w] : ""; };
    const uint32_t n = equivalents != nullptr && phrase != nullptr
                           ? np_alternatives(list, word, nb_words, pkg, pkg_engine, equivalents, phrase)
                           : 0;
    free_d_string(equivalents);
    free_d_string(phrase);
    return n;
}

// Writes the rows in the order they were added. Rows of car, cars and of boat give (car OR cars)
// AND boat with the default texts. A buffer without rows gives an empty output and still returns
// 1. After a 0 the output may hold the beginning of a query.
int flush_query_nlq_internal(d_string *output, const nlq_internal *buffer, const nlq_context *options)
{
    if (output == nullptr || buffer == nullptr || options == nullptr)
        return 0;
    clear_d_string(output);
    // Brackets are needed only where a conjunction stands next to a disjunction, so a lone row is
    // written bare.
    const bool several = buffer->nb_disjunctions > 1;
    for (uint32_t d = 0; d < buffer->nb_disjunctions; d++) {
        if (d > 0 && fast_strcat_d_string(output, get_buff_d_string(options->and_text)) != 1)
            return 0;
        if (!append_disjunction(output, buffer, d, options, several))
            return 0;
    }
    return 1;
}

// The return value is 1 on every path, even for a null output, so it does not tell whether
// anything was expanded. Missing objects, options or engine are not errors either: the query is
// then copied unchanged.
int match_nlq(d_string *output, const char *query, const nlq *object, nlq_context *options, nlq_engine *engine)
{
    if (output == nullptr)
        return 1;
    if (query == nullptr)
        query = "";
    nlq_internal *buffer = engine != nullptr ? engine->query : nullptr;
    // Done before the other arguments are checked, so rows of an earlier call do not remain in the
    // buffer when this one falls back to the plain query.
    if (buffer != nullptr)
        clear_nlq_internal(buffer);
    if (buffer != nullptr && object != nullptr && object->extractor != nullptr && options != nullptr) {
        extract_concepts(engine->result, query, object->extractor, options->concept_options, engine->concept_engine);
        const uint32_t count = nb_concepts_result(engine->result);
        // The result of expand_concept is ignored on purpose of the loop: a concept that adds no
        // row is left out and the others still count. Rows follow the order of the concepts in the
        // result.
        for (uint32_t i = 0; i < count; i++)
            expand_concept(buffer, i, object, engine);
        // The row count is tested first because writing an empty buffer succeeds and would return
        // an empty output in place of the query.
        if (buffer->nb_disjunctions > 0 && flush_query_nlq_internal(output, buffer, options) == 1)
            return 1;
    }
    // Reached when there is nothing to write or when writing broke off; the copy then replaces
    // whatever part of the Boolean query was already in output.
    strcpy_d_string(output, query);
    return 1;
}
