// kr_tag: the kr entry points and what kr consolidation does differently: its root measure
// and segments placed on their own bytes of the token.
#include <climits>
#include <cstring>
#include <string_view>

#include "qvcjk/dtagger/ar_tagger.h"
#include "qvcjk/dtagger/grammar_search.h"
#include "qvcjk/dtagger/grammar_tagging.h"
#include "qvcjk/np_expressions.h"
#include "qvstd/pup_exception.h"

// Tags text with the parts of one kr_tagger: its dictionary, two tokenizers and grammar are
// bundled by parts_of and handed to tag_grammar_tagger, together with a mode that selects general
// or consolidated tagging. Noun phrase extraction runs the consolidated tagging first and then
// applies np_grammar to the filled result. The root measure and the segment placement keep no
// state of their own; placement reads the end of the last result already added. The tagging
// functions take the tagger as const, and its consolidate field is written by the build and by its
// setter.
uint32_t kr_segment_root_measure(const char *tag, const char *stem)
{
    const auto length = static_cast<uint32_t>(strlen(stem != nullptr ? stem : ""));
    if (tag == nullptr || (strcmp(tag, "VB") != 0 && strcmp(tag, "AJ") != 0 && strcmp(tag, "GAH.N") != 0))
        return length;
    // Verb and adjective stems are measured without their first syllable (3 bytes of UTF-8),
    // so a one-syllable stem adds 0; a shorter one is bad data but must not wrap the sum.
    if (length < 3) {
        QV_RAISE(QV_ERR_WARNING, "wrong root length");
        return 0;
    }
    return length - 3;
}

// Segments of a token must be added in text order, since the last result's end decides which
// occurrence of term is taken. An empty term, or one that word does not contain, keeps the token's
// own start and end without a warning.
int consolidate_add_kr_tagger_result(dtagger_result *result, int32_t start, int32_t end, const char *word,
                                     const char *tag, const char *stem, const char *term)
{
    if (result == nullptr)
        return 0;
    const std::string_view in(word != nullptr ? word : "");
    const std::string_view what(term != nullptr ? term : "");
    int32_t first = start, last = end;
    size_t at = what.empty() ? std::string_view::npos : in.find(what);
    if (at != std::string_view::npos) {
        const int32_t previous_end = result->nb_results > 0 ? get_char_end_pos_dtagger_result(result, result->nb_results - 1)
                                                            : INT32_MIN;
        // Skips occurrences that begin before the previous segment's end, so a repeated term moves
        // on. With word "abcabc" at start 10, term "abc" and previous end 12, offset 0 gives 10
        // and is passed over; offset 3 gives 13, so the segment covers 13 to 15.
        while (at != std::string_view::npos && start + static_cast<int32_t>(at) < previous_end)
            at = in.find(what, at + 1);
        if (at == std::string_view::npos) {
            // The term only lies inside what the previous segment took: the token's own
            // positions are the closest sound answer.
            QV_RAISE(QV_ERR_WARNING, "can't find the term");
        } else {
            first = start + static_cast<int32_t>(at);
            last = first + static_cast<int32_t>(what.size()) - 1;
        }
    }
    return add_dtagger_result(result, first, last, tag != nullptr ? tag : "", stem != nullptr ? stem : "",
                              term != nullptr ? term : "");
}

namespace {

// np_grammar is left out because tagging does not use it; the debug mode is read afresh on each
// call.
grammar_tagger_parts parts_of(const kr_tagger *t)
{
    return {t->mdic, t->tokenizer, t->sentence_tokenizer, t->grammar, get_debug_mode_kr_tagger()};
}

}   // namespace

kr_tagger *build_kr_tagger(const char *dic_path, const char *tokenizer_path, const char *sentence_tokenizer_path,
                           const char *grammar_path, const char *np_path, int consolidate)
{
    kr_tagger *tagger = init_kr_tagger();
    if (tagger == nullptr)
        return nullptr;
    if (build_grammar_tagger_parts(&tagger->mdic, &tagger->tokenizer, &tagger->sentence_tokenizer, &tagger->grammar,
                                   &tagger->np_grammar, dic_path, tokenizer_path, sentence_tokenizer_path,
                                   grammar_path, np_path) == 0) {
        // The parts are built straight into the record's fields, so freeing the record is the only
        // cleanup done here.
        free_kr_tagger(tagger);
        return nullptr;
    }
    tagger->consolidate = consolidate;
    return tagger;
}

uint32_t match_token_with_grammar_kr_tagger(dl_tab *positions, d_strings *analyses, fso *lattice, uint32_t n,
                                            fso *grammar)
{
    return match_token_lattice_grammar(positions, analyses, lattice, n, grammar, get_debug_mode_kr_tagger());
}

void set_consolidate_kr_tagger(kr_tagger *tagger, int32_t value)
{
    if (tagger != nullptr)
        tagger->consolidate = value;
}

// Consolidates whatever the tagger's consolidate field says; only the general entry point consults
// it.
uint32_t consolidate_tag_string_kr_tagger(dtagger_result *result, const char *text, const kr_tagger *tagger)
{
    if (tagger == nullptr)
        return result != nullptr ? result->nb_results : 0;
    return tag_grammar_tagger(result, text, parts_of(tagger), grammar_tagging::consolidated_kr);
}

uint32_t general_tag_string_kr_tagger(dtagger_result *result, const char *text, const kr_tagger *tagger)
{
    if (tagger == nullptr)
        return result != nullptr ? result->nb_results : 0;
    return tag_grammar_tagger(result, text, parts_of(tagger),
                              tagger->consolidate != 0 ? grammar_tagging::consolidated_kr : grammar_tagging::general);
}

uint32_t extract_np_string_kr_tagger(dtagger_result *result, const char *text, const kr_tagger *tagger)
{
    if (tagger == nullptr || result == nullptr)
        return result != nullptr ? result->nb_nps : 0;
    // Must come first: the expressions are matched against the results this call adds.
    consolidate_tag_string_kr_tagger(result, text, tagger);
    return extract_np_expressions(result, tagger->np_grammar);
}
