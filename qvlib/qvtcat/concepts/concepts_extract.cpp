// Concept extraction: one document through synonyms, the body, the matcher, the
// categorisers, selection, relevancy, conditions and the position map back to the input.
// Every temporary is borrowed from the engine's pool and given back on each way out.
#include "qvtcat/concepts/concepts_extract.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "qvltk/sentence_tkzo.h"
#include "qvltk/sentence_token.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/tables_2d.h"
#include "qvcl/clmatcher.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/hntagger/hntagger_concept.h"
#include "qvtag/hntagger/hntagger_result.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_body.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/concepts/concepts_tagged.h"
#include "qvtcat/concepts/concepts_relations.h"
#include "qvtcat/concepts/concepts_relevancy.h"
#include "qvtcat/concepts/concepts_result.h"
#include "qvtcat/mcatobj/mcatobj_context.h"
#include "qvtcat/mcatrules/mcat_context.h"
#include "qvtcat/mcatobj/mcatobj_engine.h"
#include "qvtcat/mcatobj/mcatobj_match.h"
#include "qvtcat/mcatobj/mcatobj_result.h"
#include "qvtcat/mcatrules/mcat_result.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_engine.h"
#include "qvtcat/tx/tx_match.h"
#include "qvtcat/tx/tx_result.h"
#include "zade/callback_heaps.h"
#include "zade/dt_engine.h"
#include "zade/hash_long.h"

namespace {

// This value and the one below must both hold, one for the caller's tx options and one for the
// tagger, before tagger mode takes the match call that handles encoding.
constexpr int32_t UTF8_ENCODING = 85;
constexpr uint32_t TAGGER_UTF8_KIND = 3;
// Compared over sizeof minus 1 bytes, so the terminating null is left out and any text may follow
// the 7 characters of the prefix.
constexpr const char kConditionPrefix[] = "__COND:";
constexpr const char kNoSentence[] =
    "SENT_INFO not created in CONCEPTS_RESULT object.  Call extract_concepts_with_sent_info.";

using pooled_string = dt_lent_ds;
using pooled_dl = dt_lent_dl;
using pooled_dds = dt_lent_dds;
using pooled_hash_long = dt_lent<hash_long, get_hash_long_dt_engine, release_hash_long_dt_engine>;

// The categorisers' objects of an extraction, kept in the engine: made on the first call
// that needs them, the result emptied for each.
struct categoriser_call {
    // All three are borrowed from the engine, which keeps them after this object goes. Nothing is
    // freed here, and a pointer stays null when its maker failed.
    mcatobj_result *result;
    mcatobj_context *context;
    mcatobj_engine *engine;
    // Each object is tested on its own, so one that could not be made earlier is tried again on
    // the next extraction while the others are reused.
    explicit categoriser_call(concepts_engine *owner)
    {
        if (owner->categoriser_result == nullptr)
            owner->categoriser_result = init_mcatobj_result();
        if (owner->categoriser_options == nullptr) {
            owner->categoriser_options = init_mcatobj_context();
            // Set once at creation and kept with the context, so later extractions find the option
            // already in place.
            if (owner->categoriser_options != nullptr)
                set_match_each_rule_mcatobj_context(owner->categoriser_options, 1);
        }
        if (owner->categoriser_engine == nullptr)
            owner->categoriser_engine = init_mcatobj_engine();
        result = owner->categoriser_result;
        context = owner->categoriser_options;
        engine = owner->categoriser_engine;
        // A reused result still holds the rules matched in the previous document, which would
        // otherwise be read as matches of this one.
        if (result != nullptr)
            clear_mcatobj_result(result);
    }
    // The constructor reports no failure, so callers must test this before they hand any of the
    // three to the categorisers.
    bool ready() const { return result != nullptr && context != nullptr && engine != nullptr; }
};

// A matched term of a rule that stands for one of the extractor's concepts, with spans
// inside the text; others are passed over (an unknown id would index past the pattern data).
struct concept_term {
    // start and end are byte offsets and first and last are word numbers, all inclusive: a term
    // from 4 to 8 covers 5 bytes.
    int32_t concept_id, start, end, first, last;
};

// On false the term may be only partly filled, so callers must skip it without reading it.
bool read_concept_term(concept_term &term, const mcat_result *rules, int32_t i, int32_t k, const concepts *extractor,
                       size_t text_length)
{
    term.concept_id = get_term_concept_id_mcatrules_result(rules, i, k);
    // The id is checked before the positions are read. It later serves as an index, so it must lie
    // in 0 to nb_concepts - 1.
    if (term.concept_id < 0 || static_cast<uint32_t>(term.concept_id) >= extractor->nb_concepts)
        return false;
    get_rule_matchpos_mcatrules_result(&term.start, &term.end, i, k, rules);
    get_rule_match_word_mcatrules_result(&term.first, &term.last, i, k, rules);
    // end is inclusive, so it must stay below the length: a text of 10 bytes accepts an end of 9
    // and refuses 10. The earlier tests ensure that end is not negative before it is cast to an
    // unsigned type.
    return term.start >= 0 && term.start <= term.end && static_cast<size_t>(term.end) < text_length;
}

// Restricted concepts: each concept-bearing term of a matched rule becomes a pattern match.
void add_restricted_concepts_matches(concepts_result *result, const concepts *extractor, const char *text,
                                     categoriser_call &call, d_string *output)
{
    // The categoriser reads the caller's text, not the parsed body, so the term offsets index this
    // same pointer in the call that adds the match below.
    matchpos_mcatobj_ignore_mcat(call.result, text, extractor->restricted_mcatobj, call.context, call.engine);
    const size_t text_length = strlen(text);
    const mcat_result *rules = get_mcat_result_mcatobj_result(call.result);
    const int32_t nb_rules = get_nb_rules_mcat_result(rules);
    for (int32_t i = 0; i < nb_rules; i++) {
        const int32_t nb_terms = get_nb_matches_in_rule_mcatrules_result(rules, i);
        for (int32_t k = 0; k < nb_terms; k++) {
            concept_term term{};
            if (!read_concept_term(term, rules, i, k, extractor, text_length))
                continue;
            // Stays null for a term without output, and the match is then added with an
            // information length of 0.
            const char *info = nullptr;
            if (term_has_output_mcatrules_result(rules, i, k)) {
                get_term_output_mcatrules_result(output, rules, i, k);
                info = get_buff_d_string(output);
            }
            // The word span goes in before the byte span here, the reverse of the order in which
            // read_concept_term fetches them. The string is cut from text by start and inclusive
            // length, so 4 to 8 passes 5 bytes.
            add_match_span_tx_result(result->tx_result, term.first, term.last, term.start, term.end,
                                     static_cast<uint32_t>(term.concept_id), text + term.start,
                                     static_cast<uint64_t>(term.end - term.start + 1), nullptr, 0, info,
                                     info != nullptr ? strlen(info) : 0, extractor->tx);
        }
    }
}

// Relations: each concept-bearing rule becomes a rule match, its concept-bearing terms its
// arguments in term order.
void add_relation_matches(concepts_result *result, const concepts *extractor, const char *text, categoriser_call &call,
                          d_string *output)
{
    // Only the counters go back to 0. The tables are overwritten from the start, so entries beyond
    // the new counts may belong to an earlier document and must not be read.
    result->nb_args = 0;
    result->arg_infos_size = 0;
    // The restricted pass may have filled this same object moments ago in the same extraction, and
    // its rules must not be recorded as relations.
    clear_mcatobj_result(call.result);
    matchpos_mcatobj_ignore_mcat(call.result, text, extractor->relations_mcatobj, call.context, call.engine);
    const size_t text_length = strlen(text);
    const mcat_result *rules = get_mcat_result_mcatobj_result(call.result);
    const int32_t nb_rules = get_nb_rules_mcat_result(rules);
    // k numbers the recorded rule matches and i the rules the categoriser returned. They drift
    // apart when a rule is skipped: if rule 1 of 0, 1, 2 stands for no concept, rule 2 is stored
    // as rule match 1.
    uint32_t k = 0;
    for (int32_t i = 0; i < nb_rules; i++) {
        const int32_t rule_concept = get_rule_concept_id_mcatrules_result(rules, i);
        if (rule_concept < 0 || static_cast<uint32_t>(rule_concept) >= extractor->nb_concepts)
            continue;
        // These bounds stay at QV_NONE when no term of the rule is accepted. Such a rule is still
        // recorded, with 0 arguments, length 0 and unknown positions.
        int32_t lo_char = static_cast<int32_t>(QV_NONE), hi_char = static_cast<int32_t>(QV_NONE);
        int32_t lo_word = static_cast<int32_t>(QV_NONE), hi_word = static_cast<int32_t>(QV_NONE);
        int32_t length = 0;
        uint32_t j = 0;
        const int32_t nb_terms = get_nb_matches_in_rule_mcatrules_result(rules, i);
        for (int32_t t = 0; t < nb_terms; t++) {
            concept_term term{};
            if (!read_concept_term(term, rules, i, t, extractor, text_length))
                continue;
            const auto [concept_id, start, end, first, last] = term;
            // Argument indexes run on across rules instead of restarting: when the first rule has
            // two arguments, 0 and 1, the second rule starts at 2. rule_match_args leads from
            // (rule match, argument number) to this index, and the position tables hold its pair
            // at 2a and 2a + 1.
            const uint32_t a = result->nb_args++;
            set_at_dl2_tab(result->rule_match_args, k, j, static_cast<int32_t>(a));
            j++;
            set_at_dl_tab(result->arg_word_positions, 2 * a, first);
            set_at_dl_tab(result->arg_word_positions, 2 * a + 1, last);
            set_at_dl_tab(result->arg_positions, 2 * a, start);
            set_at_dl_tab(result->arg_positions, 2 * a + 1, end);
            set_at_dl_tab(result->arg_concepts, a, concept_id);
            if (term_has_output_mcatrules_result(rules, i, t)) {
                get_term_output_mcatrules_result(output, rules, i, t);
                // The offset is taken before arg_infos_size grows, so it marks where this term's
                // string begins.
                set_at_dl_tab(result->arg_info_offsets, a, static_cast<int32_t>(result->arg_infos_size));
                // The terminating null is copied too, so each string can be read from its offset
                // alone: after "abc" at offset 0 the next one begins at 4.
                const uint64_t n = last_c_d_string(output) + 1;
                memcpy_pos_d_string(result->arg_infos, result->arg_infos_size, get_buff_d_string(output), n);
                result->arg_infos_size += static_cast<uint32_t>(n);
            } else {
                // Written explicitly, because the slot may still hold the offset of an argument
                // from an earlier document.
                set_at_dl_tab(result->arg_info_offsets, a, static_cast<int32_t>(QV_NONE));
            }
            // j was already raised for this term, so 1 means the first accepted term, which need
            // not be t = 0 as earlier ones may have been skipped. Both ends are compared for every
            // term, so the rule's span does not depend on the order of its terms.
            if (j == 1 || start < lo_char)
                lo_char = start;
            if (j == 1 || end > hi_char)
                hi_char = end;
            if (j == 1 || first < lo_word)
                lo_word = first;
            if (j == 1 || last > hi_word)
                hi_word = last;
            // This sums the argument spans and not the stretch between the outer bounds: arguments
            // at 0 to 3 and 10 to 12 give 4 + 3 = 7, although the rule spans 13 bytes. Bytes
            // shared by two arguments count twice.
            length += end - start + 1;
        }
        set_at_dl_tab(result->rule_match_concepts, k, rule_concept);
        set_at_dl_tab(result->rule_match_nb_args, k, static_cast<int32_t>(j));
        set_at_dl_tab(result->rule_match_lengths, k, length);
        set_at_dl_tab(result->rule_match_word_positions, 2 * k, lo_word);
        set_at_dl_tab(result->rule_match_word_positions, 2 * k + 1, hi_word);
        set_at_dl_tab(result->rule_match_positions, 2 * k, lo_char);
        set_at_dl_tab(result->rule_match_positions, 2 * k + 1, hi_char);
        k++;
    }
    // Published only after the tables are filled. When this pass does not run, the 0 set at the
    // start of the extraction stands.
    result->nb_rule_matches = k;
}

// A match without a slot in the table counts as relevancy 0, so it sorts behind every match with a
// positive one.
float relevancy_of_match(const concepts_result *result, uint32_t match)
{
    const float *slot = get_at_df_tab(result->relevancies, match);
    return slot != nullptr ? *slot : 0.0f;
}

// hsort order of match numbers: larger relevancy first.
int compare_by_relevancy(const void *a, const void *b, void *user)
{
    // The sort moves match numbers and looks their relevancies up through the result, so tables
    // indexed by match number stay valid whatever the order. Equal relevancies compare as 0, and
    // nothing here settles their order.
    const auto *result = static_cast<const concepts_result *>(user);
    const float ra = relevancy_of_match(result, *static_cast<const uint32_t *>(a));
    const float rb = relevancy_of_match(result, *static_cast<const uint32_t *>(b));
    return ra > rb ? -1 : (ra < rb ? 1 : 0);
}

// Keeps the concepts whose match is at or above its cut-off, in order.
void drop_below_cutoff(concepts_result *result)
{
    // The list is compacted in place. kept never exceeds i, so a write cannot hit an entry that is
    // still to be read: matches 5, 2, 7 with flags 1, 0, 1 become 5, 7 and the count drops to 2.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < result->nb_concepts; i++) {
        const int32_t match = get_at_dl_tab(result->concept_matches, i);
        // The flags are indexed by match number, not by concept index, so this works both before
        // and after the concepts are sorted.
        if (get_at_dl_tab(result->above_cutoff, static_cast<uint32_t>(match)) == 1)
            set_at_dl_tab(result->concept_matches, kept++, match);
    }
    result->nb_concepts = kept;
}

// Relevancies must have been computed for this result first. With cutoff 0 all concepts stay and
// only their order changes.
void order_by_relevancy(concepts_result *result, concepts_engine *engine, int cutoff)
{
    if (result->nb_concepts > 1) {
        // The table's own buffer is sorted directly, and it is released before drop_below_cutoff
        // goes through the table again.
        int32_t *matches = get_buff_dl_tab(result->concept_matches);
        hsort_ext(matches, result->nb_concepts, sizeof(int32_t), compare_by_relevancy, result, engine->heap);
        release_buff_dl_tab(result->concept_matches);
    }
    // Dropping keeps the order of what remains, so the list is still sorted afterwards.
    if (cutoff)
        drop_below_cutoff(result);
    result->ordered_by_relevancy = 1;
}

// The condition callback decides each "__COND:" concept: kept with its answer, or dropped.
void decide_conditions(concepts_result *result, const concepts *extractor, const concepts_context *options,
                       concepts_engine *engine, const char *text)
{
    result->has_infos = 0;
    if (result->tx_result == nullptr || result->tx_result->has_conditional == 0 ||
        options->conditional_callback == nullptr)
        return;
    pooled_string type(engine->pool), string(engine->pool), info(engine->pool), answer(engine->pool);
    if (type.item == nullptr || string.item == nullptr || info.item == nullptr || answer.item == nullptr)
        return;
    clear_d_strings(result->infos);
    // kept counts surviving concepts and answers only the accepted conditional ones. For plain,
    // accepted, refused, accepted, kept ends at 3 and answers at 2, with info indexes QV_NONE, 0,
    // unwritten and 1.
    uint32_t kept = 0, answers = 0;
    for (uint32_t i = 0; i < result->nb_concepts; i++) {
        // Everything about concept i is read through its old index. That is sound while the list
        // is being compacted, because kept is at most i and slot i has not yet been overwritten.
        const int32_t match = get_at_dl_tab(result->concept_matches, i);
        clear_d_string(info.item);
        get_info_concepts_result(info.item, i, result);
        if (strncmp(get_buff_d_string(info.item), kConditionPrefix, sizeof kConditionPrefix - 1) != 0) {
            // An unconditional concept is marked as having no decided string, since its match
            // number may carry an index left by an earlier document.
            set_at_dl_tab(result->info_indexes, static_cast<uint32_t>(match), static_cast<int32_t>(QV_NONE));
            set_at_dl_tab(result->concept_matches, kept++, match);
            continue;
        }
        clear_d_string(type.item);
        clear_d_string(string.item);
        get_type_concepts_result(type.item, i, extractor, result);
        get_string_concepts_result(string.item, i, result);
        uint32_t start = 0, end = 0;
        get_pos_concepts_result(&start, &end, i, result);
        // The callback gets a whole number, so a relevancy of 2.9 arrives as 2. Without
        // compute_frequency it gets 0, even if zone relevancies were computed.
        const auto relevancy = options->compute_frequency != 0
                                   ? static_cast<uint32_t>(get_relevancy_concepts_result(i, result))
                                   : 0u;
        // An answer of 0 drops the concept: the loop goes on without raising kept, so the next
        // survivor takes its place.
        if (get_conditional_info_concepts_context(answer.item, get_buff_d_string(type.item),
                                                  get_buff_d_string(string.item), get_buff_d_string(info.item),
                                                  text, relevancy, start, end, options) == 0)
            continue;
        d_strings_add_str(result->infos, get_buff_d_string(answer.item));
        // infos was emptied before the loop and gains one string per accepted concept, so answers
        // is the index of the string just added. The two must advance together.
        set_at_dl_tab(result->info_indexes, static_cast<uint32_t>(match), static_cast<int32_t>(answers++));
        set_at_dl_tab(result->concept_matches, kept++, match);
    }
    result->nb_concepts = kept;
    // Holds the number of accepted answers, so it stays 0 when every conditional concept was
    // refused.
    result->has_infos = answers;
}

// Spans of the mapped body back to the input: (map[start], map[end + 1] - 1); an end at
// the body's last byte maps to the input's last byte.
void map_span(dl_tab *out, uint32_t at, uint32_t start, uint32_t end, const dl_tab *map, uint32_t mapped_length,
              uint32_t input_length)
{
    // With map 0, 1, 3, 4, mapped length 4 and input length 6, span 1 to 1 becomes 1 to 2, because
    // the next mapped byte starts at 3. Span 2 to 3 becomes 3 to 5, because no entry follows and
    // the input's last byte is used.
    const int32_t from = get_at_dl_tab(map, start);
    const int32_t to = end + 1 < mapped_length ? get_at_dl_tab(map, end + 1) - 1 : static_cast<int32_t>(input_length) - 1;
    set_at_dl_tab(out, 2 * at, from);
    set_at_dl_tab(out, 2 * at + 1, to);
}

// Positions are read through the concept index, so the pairs written here belong to the concepts
// in their order at this moment.
void map_positions(concepts_result *result, const dl_tab *map, uint32_t mapped_length, const char *text)
{
    // The stored text becomes the one that the mapped positions refer to, in place of the mapped
    // body.
    strcpy_d_string(result->tx_result->text, text);
    const auto input_length = static_cast<uint32_t>(strlen(text));
    for (uint32_t i = 0; i < result->nb_concepts; i++) {
        uint32_t start = 0, end = 0;
        get_pos_concepts_result(&start, &end, i, result);
        map_span(result->mapped_positions, i, start, end, map, mapped_length, input_length);
    }
    for (uint32_t j = 0; j < result->nb_omitted; j++) {
        uint32_t start = 0, end = 0;
        get_omitted_concept_pos_concepts_result(&start, &end, j, result);
        map_span(result->mapped_omitted_positions, j, start, end, map, mapped_length, input_length);
    }
    // Raised after both loops, so the accessors called in them still work on a result marked as
    // unmapped.
    result->positions_mapped = 1;
}

// Tagger mode: the concepts are the tagger's noun phrases, per sentence when it cuts them.
uint32_t extract_tagger_concepts(concepts_result *result, const char *text, const concepts *extractor,
                                 concepts_context *options, concepts_engine *engine)
{
    pooled_string body(engine->pool);
    if (body.item == nullptr || parse_body_for_concepts(body.item, text, options, engine) == 0)
        return 0;
    const hntagger *tagger = extractor->hntagger;
    // Stays null when the extractor has no tx data, and the match calls below are then given no
    // tokenizer.
    tokenizer_o *tokenizer = extractor->tx != nullptr ? extractor->tx->tokenizer : nullptr;
    const bool utf8 = options->tx_options != nullptr && options->tx_options->encoding == UTF8_ENCODING &&
                      static_cast<uint32_t>(tagger->internal_encoding) == TAGGER_UTF8_KIND;
    auto match = [&](hntagger_result *out, const char *piece) {
        return utf8 ? match_concept_with_encoding_hntagger(out, piece, tagger, engine->tagger_engine, tokenizer)
                    : match_concept_hntagger(out, piece, tagger, engine->tagger_engine, tokenizer);
    };
    const char *prepared = get_buff_d_string(body.item);
    // A result made for an extractor without a tagger has nowhere to put noun phrases.
    if (engine->tagger_engine == nullptr || result->tagger_result == nullptr)
        return 0;
    // Without a sentence tokenizer the whole body is matched in one go, straight into the final
    // result.
    if (tagger->sentence_tokenizer == nullptr)
        return match(result->tagger_result, prepared);
    // In sentence mode the final result is built by appending, so it must start empty and get its
    // text here.
    clear_hntagger_result(result->tagger_result);
    strcpy_d_string(result->tagger_result->text, prepared);
    hntagger_engine *tagger_engine = engine->tagger_engine;
    // The per-sentence result is kept in the tagger engine, so only the first document cut into
    // sentences has to create it.
    if (tagger_engine->piece_result == nullptr)
        tagger_engine->piece_result = init_hntagger_result(tagger);
    sentence_token *sentence = get_token_sentence_tkzo(tagger->sentence_tokenizer);
    if (tagger_engine->piece_result == nullptr || sentence == nullptr) {
        rm_token_sentence_tkzo(sentence, tagger->sentence_tokenizer, 0);
        return 0;
    }
    uint32_t count = 0;
    int32_t number = 0;
    // s is only the cursor and is null when the loop ends. sentence remains the handle that goes
    // back to the tokenizer.
    for (sentence_token *s = first_token_sentence_tkzo(sentence, prepared, tagger->sentence_tokenizer,
                                                        tagger_engine->ltk);
         s != nullptr;
         s = next_token_sentence_tkzo(sentence, prepared, tagger->sentence_tokenizer, tagger_engine->ltk)) {
        count += match(tagger_engine->piece_result, get_buff_d_string(s->text));
        // Each sentence is matched as a text of its own, so its start is passed to shift positions
        // to the body: a phrase at 3 in a sentence that starts at 40 lies at 43. number also
        // advances for a sentence without phrases, so it stays the sentence's ordinal.
        append_hntagger_results_with_offset_and_concepts(result->tagger_result, tagger_engine->piece_result,
                                                         static_cast<int32_t>(s->start), number++);
    }
    rm_token_sentence_tkzo(sentence, tagger->sentence_tokenizer, 0);
    return count;
}

// A sentence object alone is not enough: tagged must also be set, since the object may exist
// without being filled for this document. Callers must still handle a null return.
const sent_info *sentence_or_raise(const concepts_result *result)
{
    if (result == nullptr || result->tx_result == nullptr || result->tx_result->tagged == 0 ||
        result->tx_result->sentence == nullptr) {
        QV_RAISE(0, "%s", kNoSentence);
        return nullptr;
    }
    return result->tx_result->sentence;
}

}  // namespace

// Returns 0 when a required argument is missing. ignore_mcat leaves out the relation rules only,
// and restricted concepts are still matched. The three public extraction calls and the file
// variant differ mainly in the last two arguments.
uint32_t extract_concepts_real(concepts_result *result, const char *text, const concepts *extractor,
                               concepts_context *options, concepts_engine *engine, int ignore_mcat, int sort)
{
    if (extractor == nullptr)
        return 0;
    if (result == nullptr || text == nullptr || options == nullptr || engine == nullptr || engine->pool == nullptr)
        return 0;
    // Reset ahead of the steps that can return early, so that such a return does not leave rule
    // matches of the previous document on show.
    result->nb_rule_matches = 0;
    result->positions_mapped = 0;
    // The last document's decided information must not stand in for this one's while it is
    // counted and scored.
    result->has_infos = 0;
    clear_d_string(result->synonym_expansions);
    clear_d_strings(result->original_terms);   // terms of an earlier document must not show through

    // Synonyms: the replaced text stands for the input for the rest of the call.
    pooled_string replaced(engine->pool);
    pooled_dl replaced_spans(engine->pool);
    pooled_hash_long replaced_at(engine->pool);
    pooled_dds original_terms(engine->pool);
    bool synonyms = false;
    if (replaced_at.item != nullptr)
        clear_hash_long(replaced_at.item);   // the pool hands it out as its last user left it
    if (extractor->synonym_list != nullptr && replaced.item != nullptr && replaced_spans.item != nullptr &&
        replaced_at.item != nullptr && original_terms.item != nullptr &&
        replace_synonyms_in_text(extractor->synonym_list, text, replaced.item, replaced_spans.item, 0,
                                 replaced_at.item, original_terms.item) > 0) {
        // text now points into the pooled string, which is held until this function returns. The
        // copy in synonym_expansions is what callers can read afterwards.
        text = get_buff_d_string(replaced.item);
        strcpy_d_string(result->synonym_expansions, text);
        synonyms = true;
    }

    // Tagger mode ends here, so selection, relevancies, conditions and the position map below do
    // not apply to it.
    if (extractor->hntagger != nullptr)
        return extract_tagger_concepts(result, text, extractor, options, engine);

    pooled_string body(engine->pool), mapped(engine->pool);
    pooled_dl map(engine->pool);
    if (body.item == nullptr || mapped.item == nullptr || map.item == nullptr)
        return 0;
    bool string_mapped = false;
    if (parse_body_for_concepts(body.item, text, options, engine) == 0)
        return 0;
    // Two texts are in use from here on. matched_text, the parsed and perhaps mapped body, goes to
    // the tx matcher, while text, the input after synonyms, goes to the categorisers and the
    // condition callback.
    const char *matched_text = get_buff_d_string(body.item);
    if (options->string_mapping != nullptr &&
        map_string_concepts_context(mapped.item, map.item, matched_text, options, engine) > 0) {
        string_mapped = true;
        matched_text = get_buff_d_string(mapped.item);
    }

    // This has to precede the match calls, which take these same options.
    if (extractor->relations != nullptr && extractor->relation_arguments != nullptr && options->tx_options != nullptr)
        set_showanalysis_tx_context(options->tx_options, 1);

    const tx_data *data = extractor->tx;
    if (options->tx_options != nullptr && options->tx_options->conditional != 0 && data != nullptr &&
        data->classifier_mcatobj != nullptr) {
        if (engine->tx_input == nullptr)
            engine->tx_input = init_tx_input();
        if (engine->tx_input != nullptr) {
            set_input_tx_input(engine->tx_input, text);
            // Format 2 is announced as xml, and any other value as plain text.
            set_format_tx_input(engine->tx_input, options->format == 2 ? "xml" : "text");
            // Raised just around the conditional match and lowered right after it, so other work
            // with this engine sees 0.
            engine->conditional_matching = 1;
            match_analyze_tx_with_conditional(result->tx_result, matched_text, engine->tx_input, data,
                                              options->tx_options, engine->tx_engine);
            engine->conditional_matching = 0;
        }
    } else {
        match_analyze_tx(result->tx_result, matched_text, data, options->tx_options, engine->tx_engine, nullptr);
    }

    if (extractor->restricted_mcatobj != nullptr || (ignore_mcat == 0 && extractor->relations_mcatobj != nullptr)) {
        categoriser_call call(engine);
        pooled_string output(engine->pool);
        if (call.ready() && output.item != nullptr) {
            // The categoriser context outlives the call, so it is pointed at this extraction's
            // options before either pass runs.
            set_concepts_context_mcatrules_context(get_mcat_context_mcatobj_context(call.context), options);
            if (extractor->restricted_mcatobj != nullptr)
                add_restricted_concepts_matches(result, extractor, text, call, output.item);
            if (ignore_mcat == 0 && extractor->relations_mcatobj != nullptr)
                add_relation_matches(result, extractor, text, call, output.item);
            // The kept rule options must not point at the caller's options between calls.
            set_concepts_context_mcatrules_context(get_mcat_context_mcatobj_context(call.context), nullptr);
        }
    }

    // Selection comes after the matcher and both categoriser passes, so restricted concepts and
    // relations are already in the result when it runs.
    sort_matches_concepts_result(result, extractor, options, engine);
    // The synonym tables are filled only when a replacement took place, hence the second test.
    if (options->compute_original_terms == 1 && synonyms)
        find_original_terms_concepts_result(result, extractor, replaced_at.item, original_terms.item);

    bool relevancies = true;
    // Frequency wins when both kinds are asked for: compute_frequency 1 with relevancy_type 2
    // takes this branch and computes no zone relevancy. When no branch computes relevancies,
    // sorting and cut-off are both skipped.
    if (options->compute_frequency == 1 || options->relevancy_type == 1)
        compute_frequency_concepts_result(result, extractor, options, engine);
    else if (options->relevancy_type == 2)
        compute_zone_relevancy_concepts_result(result, extractor, options, engine);
    else
        relevancies = false;
    // Taken before the cut-off and the conditions shrink the list, and returned as it is. With 10
    // selected, 3 below the cut-off and 1 refused, the call returns 10 while result->nb_concepts
    // is 6.
    const uint32_t count = result->nb_concepts;

    if (relevancies && sort)
        order_by_relevancy(result, engine, options->use_relevancy_cutoff == 1);
    else if (relevancies && options->use_relevancy_cutoff == 1)
        drop_below_cutoff(result);

    // Runs after ordering and cut-off, so the callback is asked only about concepts that survived,
    // in their final order.
    decide_conditions(result, extractor, options, engine, text);

    // Comes last because the mapped pairs are stored by concept index, which the steps above may
    // still change.
    if (string_mapped)
        map_positions(result, map.item, static_cast<uint32_t>(last_c_d_string(mapped.item)), text);
    return count;
}

uint32_t extract_concepts(concepts_result *result, const char *text, const concepts *extractor,
                          concepts_context *options, concepts_engine *engine)
{
    // options is read before the core has checked it, hence the null test here. The core then
    // returns 0.
    const int sort = options != nullptr ? options->sort_by_relevancy : 0;
    return extract_concepts_real(result, text, extractor, options, engine, 0, sort);
}

// Restricted concepts are still matched, but no relation rules are run, so the result ends with 0
// rule matches.
uint32_t extract_concepts_ignore_mcat(concepts_result *result, const char *text, const concepts *extractor,
                                      concepts_context *options, concepts_engine *engine)
{
    const int sort = options != nullptr ? options->sort_by_relevancy : 0;
    return extract_concepts_real(result, text, extractor, options, engine, 1, sort);
}

// After the extraction this makes sure the word split needed by get_nb_words_concepts_result and
// get_word_concepts_result exists.
uint32_t extract_concepts_with_sent_info(concepts_result *result, const char *text, const concepts *extractor,
                                         concepts_context *options, concepts_engine *engine)
{
    const uint32_t count = extract_concepts(result, text, extractor, options, engine);
    if (extractor == nullptr || result == nullptr || result->tx_result == nullptr || text == nullptr)
        return count;
    tx_result *matches = result->tx_result;
    // When matching already produced the split it is kept, and the text is not tokenized a second
    // time.
    if (matches->tagged == 0) {
        const char *expanded = get_synonym_expansions_concepts_result(result);
        // Matching ran on the text with synonyms replaced, so the words are cut from that text
        // when there is one.
        const char *source = expanded != nullptr && expanded[0] != '\0' ? expanded : text;
        if (matches->sentence == nullptr)
            matches->sentence = init_sent_info();
        // The tokenizer recorded with the matches comes first, and the extractor's own is the
        // fallback.
        tokenizer_o *tokenizer =
            matches->tokenizer != nullptr ? matches->tokenizer : get_tokenizer_from_concepts(extractor);
        if (matches->sentence != nullptr && tokenizer != nullptr) {
            tokenize_to_sent_info(matches->sentence, source, tokenizer);
            // Set only once the split is filled, because the word accessors take this flag as
            // proof of it.
            matches->tagged = 1;
        }
    }
    return count;
}

// The file is extracted in selection order, its processed text is written to out, and only then
// are the concepts sorted. Unlike the other extraction calls, this one returns the count left
// after cut-off and conditions.
uint32_t extract_file_concepts(concepts_result *result, d_string *out, const char *path, const concepts *extractor,
                               concepts_context *options, concepts_engine *engine)
{
    if (result == nullptr || out == nullptr || path == nullptr || options == nullptr || engine == nullptr)
        return 0;
    // The core leaves the result of an earlier document untouched without an extractor; its
    // spans must not be tagged into this one.
    if (extractor == nullptr) {
        clear_d_string(out);
        return 0;
    }
    // Binary mode keeps the bytes as stored, so positions in the text are also offsets in the
    // file.
    FILE *file = fopen(path, "rb");
    struct stat info {};
    // fstat runs only on an open file, and the branch closes the file only if opening it had
    // succeeded.
    if (file == nullptr || fstat(fileno(file), &info) != 0) {
        if (file != nullptr)
            fclose(file);
        QV_RAISE(0, "%s: cannot open file\n", path);
        clear_d_string(out);
        return 0;
    }
    pooled_string text(engine->pool);
    const auto size = static_cast<uint64_t>(info.st_size);
    // The extra room covers the two null bytes written after the content.
    if (text.item == nullptr || d_string_adapt_size(text.item, size + 100) == 0) {
        fclose(file);
        return 0;
    }
    char *bytes = get_buff_d_string(text.item);
    const size_t got = fread(bytes, 1, size, file);
    fclose(file);
    // The end follows the bytes actually read, not the size reported, so a short read leaves no
    // undefined tail in the text.
    bytes[got] = '\0';
    bytes[got + 1] = '\0';
    // fread wrote straight into the buffer, so the string has to be told its length.
    set_last_char_pos_d_string(text.item, got);
    // Sorting is switched off here even if the options ask for it, so text_process_concepts_result
    // sees the concepts in the order of selection.
    extract_concepts_real(result, bytes, extractor, options, engine, 0, 0);
    text_process_concepts_result(out, bytes, extractor, options, engine, result);
    // The sort held back above is done now. The cut-off argument is 0 because the extraction has
    // already applied it.
    if ((options->compute_frequency == 1 || options->relevancy_type != 0) && options->sort_by_relevancy == 1)
        order_by_relevancy(result, engine, 0);
    return result->nb_concepts;
}

uint32_t get_nb_words_concepts_result(const concepts_result *result)
{
    const sent_info *sentence = sentence_or_raise(result);
    return sentence != nullptr ? nb_words_sent_info(sentence) : 0;
}

const char *get_word_concepts_result(const concepts_result *result, uint32_t word)
{
    const sent_info *sentence = sentence_or_raise(result);
    // word is unsigned, so one comparison covers the range. An index past the end gives an empty
    // string without raising, while a missing split raises first.
    if (sentence == nullptr || word >= nb_words_sent_info(sentence))
        return "";
    return si_word(sentence, word);
}
