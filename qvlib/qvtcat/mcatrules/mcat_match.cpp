/*
 * Matches a document against a rule set and writes the matching rules, weights and positions into
 * a mcat_result. match_mcatrules_2 adjusts the options, replaces synonyms, runs the global concept
 * pass, cuts the field texts into units whose term hits go to the engine's store, and then
 * evaluates the rules from that store, level by level. A match_call carries the running counters
 * through these steps. The engine's buffers are reused between steps and between calls, so an
 * engine serves one call at a time and the order of the steps matters. The matchpos functions are
 * entries for callers who want positions.
 */
#include "qvtcat/mcatrules/mcat_match.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/tables_2d.h"
#include "qvstd/static_d_strings.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvcl/clmatcher.h"
#include "qvltk/nxml_parse.h"
#include "qvltk/sentence_tkzo.h"
#include "qvtcat/mcatrules/mcat_context.h"
#include "qvtcat/mcatrules/mcat_engine.h"
#include "qvtcat/mcatrules/mcat_fields.h"
#include "qvtcat/mcatrules/mcat_internal.h"
#include "qvtcat/mcatrules/mcat_match_fields.h"
#include "qvtcat/mcatrules/mcat_matcher.h"
#include "qvtcat/mcatrules/mcat_relevancy.h"
#include "qvtcat/mcatrules/mcat_result.h"
#include "qvtcat/mcatrules/mcat_rule_eval.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"
#include "qvtcat/mcatrules/mcat_term_match.h"
#include "qvtcat/mcatrules/mcat_text_clean.h"
#include "qvtcat/mcatrules/mcat_unit_hits.h"
#include "qvtcat/wcat/wcat.h"
#include "zade/callback_heaps.h"
#include "zade/hash_string.h"

namespace {

// The words a tokenizer finds in a text, counted with the engine's token of it: the term
// matchers' own, which the units take only once the cutting is done. 0 without one.
int32_t count_words(mcat_engine *engine, tokenizer_o *tokenizer, const char *text)
{
    token *record = lease_token_mcat_engine(engine, tokenizer);
    int32_t n = 0;
    if (record != nullptr)
        for (token *t = first_token_tokenizer_o(tokenizer, record, text); t != nullptr;
             t = next_token_tokenizer_o(tokenizer, record, text))
            n++;
    return n;
}

// The state of one call: the numbering that runs across field texts and the call's scratch.
struct match_call {
    mcat_result *result;
    mcat_input *input;
    const mcatrules *rules;
    mcatrules_context *options;
    mcat_engine *engine;
    const case_mapping *cases;
    int ignore_concepts;
    const uni_punc_mapping *punctuation;
    const static_hash_string *term_normalization;
    int32_t word_base = 0;        // words of the field texts matched so far
    int32_t default_sentence = 0; // sentence and paragraph-id counts of the default-field texts
    int32_t default_paragraph = 0;
    // Becomes 1 once the concept pass has run, even without a hit, which tells that case from a
    // rule set with no concept matcher.
    int concept_pass = 0;
    uint32_t nb_concept_hits = 0;
    // This cursor and the offset below are handed to each unit by address, so they keep their
    // place from unit to unit and across field texts.
    uint32_t concept_cursor = 0;
    uint32_t concept_info_offset = 0;
    int32_t matched = 0;          // the order counter
};

// The weighted category matcher over one field text, with the engine's scratch. Its tokenizer was
// attached when the rule set was built or loaded; nothing is attached here.
void match_weighted_categories(match_call &c, const std::string &text)
{
    const wcat *w = c.rules->wcat;
    if (w == nullptr)
        return;
    wcat_engine *engine = c.engine->weighted;
    if (engine == nullptr)
        return;
    std::vector<float> &table = c.engine->wcat_weights;
    table.clear();
    // Only an XML text read through extract_xml_field_mcatrules has a map at this point. is_xml is
    // tested as well, because match_plain_fields can come here without the clearing that
    // match_field_text does.
    const std::vector<int32_t> &map = c.engine->unit.field_char_positions;
    const bool mapped = c.input->is_xml != 0 && !map.empty();
    const wcat_match_tables tables{&table, mapped ? map.data() : nullptr,
                                   mapped ? static_cast<uint32_t>(map.size()) : 0};
    // The matcher's rows follow those already in the result: with 3 rows there and 2 categories
    // found, the new ones are rows 3 and 4.
    const int32_t first_row = c.result->nb_rules;
    const int32_t n = match_wcat(c.result, text.c_str(), mapped ? 1 : 0, c.cases, w, engine, &tables);
    // The ids leave the float table at once: they are rule numbers.
    for (int32_t k = 0; k < n; k++) {
        const auto row = static_cast<size_t>(first_row + k);
        c.engine->weighted_rules.push_back(
            mcat_weighted_rule{c.result->rule_ids[row], c.result->rule_weights[row], first_row + k});
    }
}

int32_t field_weight_index(const mcatrules_context *options, const char *name)
{
    if (options == nullptr || name == nullptr)
        return static_cast<int32_t>(MCAT_RULES_NONE);
    const auto it = options->xml_field_names.find(name);
    return it == options->xml_field_names.end() ? static_cast<int32_t>(MCAT_RULES_NONE) : it->second;
}

constexpr size_t SENTENCE_PATH_LENGTH = 1000000;   // a longer field text is cut into sentences

// Appends a unit whose text is copied to the engine's unit texts.
void add_unit(mcat_engine *engine, const char *text, int32_t offset, int32_t sentence, int32_t paragraph_id,
              int32_t paragraph_number)
{
    const size_t length = strlen(text);
    // A unit keeps an offset into unit_texts and no pointer, since a later append may move the
    // buffer. The closing zero byte lets the piece be read as a C string from that offset.
    const auto start = static_cast<uint32_t>(engine->unit_texts.size());
    engine->unit_texts.append(text, length);
    engine->unit_texts.push_back('\0');
    engine->units.push_back(mcat_match_unit{start, static_cast<uint32_t>(length), offset, sentence, paragraph_id,
                                            paragraph_number, 0});
}

// The units of one stretch cut by a sentence tokenizer: every non-empty sentence, numbered
// on from *sentence.
void add_sentences(mcat_engine *engine, const sentence_tkzo *tokenizer, const char *text, int32_t base,
                   int32_t *sentence, int32_t paragraph_id, int32_t paragraph_number)
{
    // cut_units walks its paragraphs with a token taken under MCAT_PARAGRAPH_USE while this
    // function runs on one of the pieces, so the two walks must ask for different uses.
    sentence_token *t = sentence_token_mcat_engine(engine, tokenizer, MCAT_SENTENCE_USE);
    if (t == nullptr)
        return;
    for (sentence_token *s = first_token_sentence_tkzo(t, text, tokenizer, nullptr); s != nullptr;
         s = next_token_sentence_tkzo(t, text, tokenizer, nullptr)) {
        const char *piece = get_buff_sentence_token(s);
        // A sentence skipped here takes no number, so the numbers run without gaps over the units
        // that are kept.
        if (is_empty_sentence_mcatrules(piece))
            continue;
        // base is the start of the stretch within the field text: a sentence at 15 in a paragraph
        // that starts at 200 gets the offset 215.
        add_unit(engine, piece, base + static_cast<int32_t>(get_start_sentence_token(s)), *sentence, paragraph_id,
                 paragraph_number);
        ++*sentence;
    }
}

// Cuts a field text into the engine's units: sentences, paragraphs (or the sentences of
// each), or the whole text. *sentence and *paragraph_id are the running numbers of the
// field. words: the field matcher's tokenizer for an XML input, whose paragraphs then carry
// their token offset.
void cut_units(mcat_engine *engine, const mcatrules *rules, const std::string &text, int32_t *sentence,
               int32_t *paragraph_id, tokenizer_o *words)
{
    std::vector<mcat_match_unit> &units = engine->units;
    units.clear();
    engine->unit_texts.clear();
    const sentence_tkzo *sentences = rules->sentence_tokenizer;
    const sentence_tkzo *paragraphs = rules->paragraph_tokenizer;
    // Length goes before the paragraph rules: a text of more than 1000000 bytes is cut into
    // sentences even when the rules use paragraphs, and its units then all carry paragraph 0.
    // Without a sentence tokenizer, a long text goes on to the ways below.
    if (sentences != nullptr &&
        ((rules->uses_sentences != 0 && rules->uses_paragraphs == 0) || text.size() > SENTENCE_PATH_LENGTH)) {
        add_sentences(engine, sentences, text.c_str(), 0, sentence, 0, 0);
        return;
    }
    if (rules->uses_paragraphs != 0 && paragraphs != nullptr) {
        sentence_token *t = sentence_token_mcat_engine(engine, paragraphs, MCAT_PARAGRAPH_USE);
        if (t == nullptr)
            return;
        const bool by_sentence = rules->uses_sentences != 0 && sentences != nullptr;
        int32_t number = 0, words_before = 0;
        // number counts the paragraphs of this text, *paragraph_id those of the running series.
        // Both advance in the loop header, so a paragraph that yields no unit still uses up its
        // number.
        for (sentence_token *p = first_token_sentence_tkzo(t, text.c_str(), paragraphs, nullptr); p != nullptr;
             p = next_token_sentence_tkzo(t, text.c_str(), paragraphs, nullptr), ++number, ++*paragraph_id) {
            const char *piece = get_buff_sentence_token(p);
            const auto start = static_cast<int32_t>(get_start_sentence_token(p));
            const size_t first = units.size();
            if (by_sentence)
                add_sentences(engine, sentences, piece, start, sentence, *paragraph_id, number);
            else if (!is_empty_sentence_mcatrules(piece))
                add_unit(engine, piece, start, *sentence, *paragraph_id, number);
            // Done before the words of this piece are counted: after paragraphs of 5 and 7 words,
            // the units of the third get 12. All sentences of a paragraph share its offset, and
            // without a words tokenizer the offsets stay 0.
            for (size_t u = first; u < units.size(); u++)
                units[u].token_offset = words_before;
            if (words != nullptr)
                words_before += count_words(engine, words, piece);
        }
        return;
    }
    // The marker spares a copy: match_field_text reads such a unit straight from the field text.
    // The running sentence and paragraph numbers are not advanced on this way.
    units.push_back(mcat_match_unit{MCAT_UNIT_WHOLE_TEXT, static_cast<uint32_t>(text.size()), 0, 0, 0, 0, 0});
}

// Matches one field text. field: the number its units carry; slot: the slot whose matcher
// and existence actions serve it; is_default: a default-field text.
void match_field_text(match_call &c, std::string &text, uint32_t field, uint32_t slot, bool is_default,
                      const char *name, int exists)
{
    mcat_internal *store = c.engine->store;
    const int32_t weight_index = field_weight_index(c.options, name);
    const bool dom = c.input->is_xml != 0 && holds_dom_mcat_input(c.input) != 0;
    // A plain text has no map, and a DOM text gets its own from the cleaning below, so what an
    // earlier field left must go. An XML text keeps the map that its extraction has just filled.
    if (!c.input->is_xml || dom)
        c.engine->unit.field_char_positions.clear();
    // Cleaned in place before anything reads the text; only the buffer is handed over, so the
    // string keeps its size.
    if (c.input->is_html && !c.input->is_xml)
        cleanup_html_mcatrules(text.data(), 0);
    // An empty text has no words to number, so word_base stays where it is. Only the existence
    // terms of the slot are told, with the value the caller found.
    if (text.empty()) {
        add_actions_for_field_mcatrules(store, slot, exists, c.rules, c.options, c.engine);
        return;
    }
    // Reads the text as extracted, so it has to stand before the cleaning of a DOM text.
    match_weighted_categories(c, text);
    // A named field with text counts as existing whatever the parameter says; this matters for DOM
    // and plain texts, which arrive with 0.
    if (!is_default)
        add_actions_for_field_mcatrules(store, slot, 1, c.rules, c.options, c.engine);
    start_field_text_mcatrules(c.engine);
    // Handed to every unit by address, so the count runs on over the units of this text, while
    // word_base moves only once they are all done.
    int32_t field_words = 0;
    const mcat_matcher *matcher = get_matcher_mcatrules(c.rules, slot);
    if (matcher != nullptr) {
        // Sentence and paragraph ids continue over the default-field texts and restart for a
        // named field.
        int32_t own_sentence = 0, own_paragraph = 0;
        int32_t *sentence = is_default ? &c.default_sentence : &own_sentence;
        int32_t *paragraph = is_default ? &c.default_paragraph : &own_paragraph;
        // A DOM text is matched cleaned, its spans and original texts read through the map.
        std::string &source = c.engine->field_source;
        std::vector<int32_t> &map = c.engine->unit.field_char_positions;
        bool mapped = dom;
        if (dom) {
            // The copy must be taken before the cleaning, because the map leads from the cleaned
            // text back into the uncleaned one.
            source.assign(text);
            clean_dom_field_mcatrules(text, map, c.options->keep_apos);
        }
        cut_units(c.engine, c.rules, text, sentence, paragraph, c.input->is_xml ? matcher->tokenizer : nullptr);
        const std::vector<mcat_match_unit> &units = c.engine->units;
        std::string &original = c.engine->unit_original;
        for (size_t u = 0; u < units.size(); u++) {
            const mcat_match_unit &unit = units[u];
            const char *unit_text = unit.text_start == MCAT_UNIT_WHOLE_TEXT
                                        ? text.c_str()
                                        : c.engine->unit_texts.c_str() + unit.text_start;
            // mapped carries over from unit to unit: once a span cannot be read back, this unit
            // and the remaining ones give their cleaned text as the raw text too.
            mapped = mapped && original_span_mcatrules(original, source, map, static_cast<size_t>(unit.offset),
                                                       unit.text_length);
            const char *raw = mapped ? original.c_str() : unit_text;
            // The two tests on u mark the units that open and close the field text; a text with a
            // single unit has both set.
            add_cm_actions_from_text_mcatrules(
                store, &field_words, c.word_base, unit_text, raw, u == 0 ? 1 : 0,
                u + 1 == units.size() ? 1 : 0, unit.offset, unit.sentence, unit.paragraph_id, unit.paragraph_number,
                static_cast<int32_t>(field), matcher, c.rules, c.options, c.engine, c.cases, c.ignore_concepts,
                unit.token_offset, c.punctuation, c.term_normalization, nullptr, weight_index, is_default ? 1 : 0,
                c.concept_pass, c.nb_concept_hits, &c.concept_cursor, &c.concept_info_offset, c.input);
        }
    }
    // With 12 words before this text and 5 in it, the field gets words 12 to 16 and the next text
    // starts at 17. The test for 0 keeps the unsigned value from wrapping when no word has been
    // seen yet.
    const int32_t after = c.word_base + field_words;
    const uint32_t last = after == 0 ? 0 : static_cast<uint32_t>(after - 1);
    set_field_words_mcat_internal(store, field, static_cast<uint32_t>(c.word_base), last, nullptr, 0);
    c.word_base = after;
}

// The field texts of a plain or HTML input: the whole text, under the default field, else
// the field "all". With neither no field is matched, but the weighted categories still read
// the text.
void match_plain_fields(match_call &c)
{
    const mcat_field_manager *fields = c.rules->field_manager;
    std::string &text = c.engine->field_text;
    // A copy is matched, because the HTML cleaning works in place and would otherwise alter
    // input->text.
    text.assign(c.input->text);
    // The name "all" is looked up only when there is a field manager without default fields;
    // QV_NONE covers the other cases, which the tests below tell apart.
    const uint32_t all = fields == nullptr || fields->nb_default_fields != 0
                             ? QV_NONE
                             : get_field_number_mcat_field_manager("all", fields);
    if (fields == nullptr || (fields->nb_default_fields == 0 && all == QV_NONE)) {
        if (c.input->is_html)
            cleanup_html_mcatrules(text.data(), 0);
        if (!text.empty())
            match_weighted_categories(c, text);
        return;
    }
    if (fields->nb_default_fields != 0) {
        // Only the first default name is used, and only to look up the field's weight index. A
        // plain text is matched once, not once per default name as an XML input is.
        const char *name = fields->default_field_names != nullptr && get_nb_strings_d_strings(fields->default_field_names) != 0
                               ? get_at_d_strings(nullptr, fields->default_field_names, 0)
                               : "";
        match_field_text(c, text, fields->default_field, fields->default_field, true, name, 0);
        return;
    }
    // The 0 for existence has an effect only on an empty text; a text with content is reported as
    // existing by match_field_text.
    match_field_text(c, text, all, all, false, "all", 0);
}

// The options' ignore tags as the XML walk reads them, made again only when the tags change;
// null when none are ignored (or memory ran out).
hash_string *ignore_tag_table(mcat_engine *engine, const mcatrules_context *options)
{
    if (options->ignore_tags_on == 0 || options->ignore_tags.empty())
        return nullptr;
    // The tags themselves are compared, so the table is kept from document to document and still
    // made again when the same engine is used with options that hold other tags.
    if (engine->ignore_tag_table != nullptr && engine->ignore_tag_table_source == options->ignore_tags)
        return engine->ignore_tag_table;
    if (engine->ignore_tag_table != nullptr)
        free_hash_string(engine->ignore_tag_table);
    // Emptied before the rebuild, so that a failed one cannot pass for finished: an empty source
    // never equals the tags, which are known not to be empty here.
    engine->ignore_tag_table_source.clear();
    engine->ignore_tag_table = init_hash_string(static_cast<uint32_t>(2 * options->ignore_tags.size() + 16), 1);
    if (engine->ignore_tag_table == nullptr)
        return nullptr;
    bool whole = true;
    // The add stands before the && so that the remaining tags are still added after one has
    // failed.
    for (const std::string &tag : options->ignore_tags)
        whole = add_elt_hash_string(engine->ignore_tag_table, tag.c_str(), 1) != HASH_STRING_ADD_FAILED && whole;
    // A table that missed a tag is made again by the next document.
    if (whole)
        engine->ignore_tag_table_source = options->ignore_tags;
    return engine->ignore_tag_table;
}

// The field texts of a parsed XML input: every default field name in turn, then every
// named field in number order.
void match_xml_fields(match_call &c)
{
    const mcat_field_manager *fields = c.rules->field_manager;
    if (fields == nullptr)
        return;
    hash_string *tags = ignore_tag_table(c.engine, c.options);
    std::string &text = c.engine->field_text;
    const bool dom = holds_dom_mcat_input(c.input) != 0;
    // Fetches one field into the shared field_text and matches it at once, since the next name
    // overwrites that buffer.
    auto run = [&](const char *name, uint32_t field, uint32_t slot, bool is_default) {
        uint32_t exists = 0;   // a DOM document tells no existence
        if (dom)
            extract_dom_field_mcatrules(text, c.input, name);
        else
            exists = extract_xml_field_mcatrules(text, c.engine->unit.field_char_positions, c.input, c.engine, name,
                                                 tags, c.options->anchor_individual_field_instances);
        match_field_text(c, text, field, slot, is_default, name, static_cast<int>(exists));
    };
    const bool with_defaults = fields->nb_default_fields != 0 && fields->default_field_names != nullptr;
    if (with_defaults) {
        const uint32_t n = get_nb_strings_d_strings(fields->default_field_names);
        for (uint32_t k = 0; k < n; k++) {
            const char *name = get_at_d_strings(nullptr, fields->default_field_names, k);
            // The first name takes the default field's own number, the others take numbers beyond
            // the named fields: with 4 fields and 3 default names these are default_field, 5 and
            // 6. All of them use the default field's slot and so share one matcher.
            run(name, k == 0 ? fields->default_field : fields->nb_fields + k, fields->default_field, true);
        }
    }
    const uint32_t slots = nb_slots_mcat_field_manager(fields);
    for (uint32_t f = 0; f < slots; f++) {
        // Already matched above, name by name. Without default names the slot is read like any
        // other field.
        if (with_defaults && f == fields->default_field)
            continue;
        if (fields->field_flags != nullptr && fields->field_flags[f] != 0)
            continue;
        run(get_field_name_mcat_field_manager(f, fields), f, f, false);
    }
}

// Synonym replacement over the input text. The matcher's tokenizer was attached when the
// rule set was built or loaded; one without a tokenizer replaces nothing.
void replace_synonyms(match_call &c)
{
    const clmatcher *synonyms = c.rules->synonym_matcher;
    if (synonyms == nullptr || synonyms->tokenizer == nullptr)
        return;
    d_string *out = c.engine->synonym_text;
    dl_tab *positions = c.engine->synonym_positions;
    if (out == nullptr || positions == nullptr)
        return;
    clear_d_string(out);
    // The input text itself is exchanged, and only when the call gives a nonzero result. The plain
    // field texts and the concept pass copy input->text afterwards, which is why this step comes
    // before them.
    if (replace_synonyms_in_text(synonyms, c.input->text.c_str(), out, positions, 0, nullptr, nullptr) != 0)
        c.input->text.assign(get_buff_d_string(out), last_c_d_string(out));
}

// The global concept pass over the whole input: its hits are kept in the engine for every
// unit of every field to take the ones that lie within it.
void run_concept_pass(match_call &c)
{
    const mcat_concept_matcher *concepts = c.rules->concept_matcher;
    if (concepts == nullptr)
        return;
    mcat_engine *engine = c.engine;
    mcat_unit_scratch &u = engine->unit;
    // The hits are appended further down, so those of the previous document have to be removed
    // first.
    u.concept_hit_offsets.clear();
    u.concept_infos.clear();
    u.concept_char_positions.clear();
    // field_text is only borrowed here: the field matching fills it again, so nothing may keep a
    // pointer into it after this pass.
    std::string &text = engine->field_text;
    if (c.input->is_xml && holds_dom_mcat_input(c.input) != 0)
        extract_dom_field_mcatrules(text, c.input, "all");
    else if (c.input->is_xml)
        extract_xml_field_mcatrules(text, u.concept_char_positions, c.input, engine, "all", nullptr);
    else
        text.assign(c.input->text);
    if (c.input->is_html && !c.input->is_xml)
        cleanup_html_mcatrules(text.data(), 0);
    uint32_t nb_tokens = 0;
    int32_t content = 0;
    const uint32_t hits = match_string_mcat_matcher(engine->hit_words, engine->hit_offsets, engine->hit_infos,
                                                    &nb_tokens, text.c_str(), text.c_str(), 1, 1, 0, nullptr, engine,
                                                    c.cases, c.ignore_concepts, c.options, c.punctuation, &content,
                                                    concepts, 0);
    // Each hit has two offsets, so 3 hits copy 6 entries. They are copied out because hit_offsets
    // is the engine's scratch and may be written again by later matching.
    for (uint32_t k = 0; k < 2 * hits; k++)
        u.concept_hit_offsets.push_back(get_at_dl_tab(engine->hit_offsets, k));
    u.concept_infos.assign(get_buff_d_string(engine->hit_infos), last_c_d_string(engine->hit_infos));
    c.concept_pass = 1;
    c.nb_concept_hits = hits;
}

// The rule's term-match records as ten integers each.
const int32_t *records_of(const d_string *records) { return reinterpret_cast<const int32_t *>(get_buff_d_string(records)); }

// Raises the macro terms that refer to a matched rule.
void raise_macro_terms(match_call &c, int32_t rule, uint32_t nb_records, const int32_t *records)
{
    const mcatrules *rules = c.rules;
    // With a single level no rule refers to another, so there is no macro term to raise.
    if (rules->nb_macro_levels <= 1 || rules->rule_macro_actions == nullptr || rules->action_set_starts == nullptr)
        return;
    const uint32_t set = rules->rule_macro_actions[rule];
    if (set == MCAT_RULES_NONE || set >= rules->nb_action_sets)
        return;
    // The actions are the terms that name this rule. Each is added to the store with the records
    // of the matched rule, so a rule of a higher level finds the term as a hit with places in the
    // text. The length test bounds the walk in addition to the closing mark.
    for (uint32_t p = rules->action_set_starts[set];
         p < rules->action_list_length && rules->action_list[p] != MCAT_RULES_LIST_END; p++)
        add_action_mcat_internal(c.engine->store, static_cast<int32_t>(rules->action_list[p]), nb_records, records,
                                 c.options, rules);
}

// Reorders table by order through spare, which takes the old rows: both keep their room, so
// a warm engine reorders without allocating.
template <typename T>
void permute(std::vector<T> &table, const std::vector<int32_t> &order, std::vector<T> &spare)
{
    // order[j] is the old row that goes to place j: the order 2, 0, 1 turns a, b, c into c, a, b.
    // A row number beyond the table gives an empty row, so the tables need not hold a row for
    // every match.
    spare.resize(order.size());
    for (size_t j = 0; j < order.size(); j++) {
        if (static_cast<size_t>(order[j]) < table.size())
            spare[j] = table[static_cast<size_t>(order[j])];
        else
            spare[j] = T{};
    }
    table.swap(spare);
}

// The per-rule tables the getters read by reported place, from the tables kept by order.
void publish_rule_tables(mcat_result *result, const mcatrules *rules, const std::vector<int32_t> &order,
                         bool sorted_positions, mcat_engine *engine)
{
    std::vector<std::vector<int32_t>> &rows = engine->permuted_rows;
    std::vector<int32_t> &ints = engine->permuted_ints;
    // Copied first and permuted second: the tables kept by order number stay as they were filled,
    // and only the _out ones follow the reported places.
    result->term_concepts_out = result->term_concepts;
    result->term_outputs_out = result->term_outputs;
    permute(result->term_concepts_out, order, rows);
    permute(result->term_outputs_out, order, rows);
    result->original_term_index_out = result->original_term_index;
    permute(result->original_term_index_out, order, rows);
    result->rule_concepts_out.assign(order.size(), 0);
    for (size_t j = 0; j < order.size(); j++) {
        const int32_t rule = result->rule_ids[j];
        // A weighted category's id need not be a rule of this set.
        const bool known = rules->rule_concept_numbers != nullptr && rule >= 0 &&
                           static_cast<uint32_t>(rule) < rules->nb_rules;
        result->rule_concepts_out[j] =
            known ? rules->rule_concept_numbers[rule] : static_cast<int32_t>(MCAT_RULES_NONE);
    }
    // These tables are permuted in place, so this may happen only once per match, and only when
    // their rows were stored by order number. In weight mode 0 they were stored by reported row
    // from the start.
    if (sorted_positions) {
        permute(result->rule_nb_matches, order, ints);
        permute(result->rule_positions, order, rows);
        permute(result->rule_word_positions, order, rows);
    }
}

// Decides the rules that have hits, lowest macro level first. A rule's level lies above those of
// the rules it uses, so their matches have raised its macro terms before its turn comes. In weight
// mode 0 each match gets its result row at once; in the other modes the matches are gathered in
// weighted_rules and sorted by weight after the last level.
void evaluate_levels(match_call &c)
{
    const mcatrules *rules = c.rules;
    mcatrules_context *options = c.options;
    mcat_internal *store = c.engine->store;
    mcat_result *result = c.result;
    const int32_t mode = options->weight_mode;
    const bool positions_asked = options->match_positions != 0 || options->rule_term_positions != 0;
    d_string *records = c.engine->level_records;
    dl_tab *group_sizes = c.engine->level_group_sizes;
    dl_tab *group_records = c.engine->level_group_records;
    dl_tab *term_counts = c.engine->level_term_counts;
    dl2_tab *term_ordinals = c.engine->level_term_ordinals;
    // The weighted matcher's categories come first, in the table and in the order count.
    std::vector<mcat_weighted_rule> &weights = c.engine->weighted_rules;
    c.matched = static_cast<int32_t>(weights.size());
    // Serves as the single record of a rule that is matched without being evaluated, so that the
    // macro terms it raises still receive one.
    const int32_t empty_record[MCAT_RECORD_INTS] = {0, 0, 0, 0, 0, 0, 0, 0, static_cast<int32_t>(MCAT_RULES_NONE), 0};
    uint32_t held = 0;
    if (records != nullptr && group_sizes != nullptr && group_records != nullptr && term_counts != nullptr &&
        term_ordinals != nullptr) {
        for (uint32_t level = 0; level < std::max<uint32_t>(rules->nb_macro_levels, 1); level++) {
            // The count is read from the store on every turn, and a level for which the store has
            // no count is passed over.
            for (int32_t i = 0; level < store->level_counts.size() && i < store->level_counts[level]; i++) {
                const int32_t slot = store->level_slots[level][static_cast<size_t>(i)];
                const int32_t rule = store->hit_rules[static_cast<size_t>(slot)];
                float weight = 1.0f;
                uint32_t nb_records = 0, nb_groups = 0;
                const int32_t *rule_records = nullptr;
                const bool only_or = rules->rule_only_or != nullptr && rules->rule_only_or[rule] != 0;
                // A rule flagged this way is settled by having a hit at all. With no weight to
                // compute and no positions asked for, the evaluation is skipped and the weight
                // stays 1.
                if (only_or && mode == 0 && !positions_asked) {
                    nb_records = 1;
                    rule_records = empty_record;
                } else {
                    if (!evaluate_rule_mcatrules_2(rule, slot, store, &weight, &nb_records, records, mode, rules,
                                                   options, c.engine, &nb_groups, group_sizes, group_records,
                                                   term_counts, term_ordinals))
                        continue;
                    rule_records = records_of(records);
                }
                // A rule dropped here, or not confirmed by the evaluation above, takes no order
                // number and raises no macro terms, so rules that build on it do not see it as
                // matched.
                if (mode == 2 && weight_dropped_mcatrules(weight, rules, options))
                    continue;
                // held is the number of rules kept before this one, without the weighted
                // categories. word_base is by now the word count of all field texts together.
                if (mode == 3)
                    weight = zone_score_mcatrules(result, held, rule_records, nb_records,
                                                  static_cast<uint32_t>(c.word_base), rules, options);
                held++;
                const int32_t order = c.matched;
                // In the weighted modes the final row is unknown until the sort, so positions are
                // stored under the order number and moved by publish_rule_tables. In mode 0 the
                // place is replaced by the next free result row.
                uint32_t place = static_cast<uint32_t>(order);
                if (mode == 0) {
                    place = static_cast<uint32_t>(result->nb_rules);
                    result->rule_ids.resize(place + 1);
                    result->rule_weights.resize(place + 1);
                    result->rule_ids[place] = rule;
                    result->rule_weights[place] = weight;
                    result->nb_rules++;
                } else {
                    weights.push_back(mcat_weighted_rule{rule, weight, order});
                }
                if (options->match_positions != 0 && !is_secondary_rule_mcatrules_context(rule, options)) {
                    // word_to_chars holds two entries per word, hence half its size as the number
                    // of words.
                    mcat_hit_text hit_text{store->word_to_chars.data(),
                                           static_cast<uint32_t>(store->word_to_chars.size() / 2),
                                           nullptr, 0, nullptr, 0};
                    add_match_pos_result(result, place, rule, options->match_each_rule, rule_records, nb_records,
                                         nullptr, 0, options, rules, &hit_text);
                }
                // The records stay valid: the store copies them.
                raise_macro_terms(c, rule, nb_records, rule_records);
                c.matched++;
            }
        }
    }
    if (mode != 0 && !weights.empty()) {
        hsort(weights.data(), static_cast<uint32_t>(weights.size()), sizeof(mcat_weighted_rule), compare_by_weight,
              nullptr);
        // The rows written by the weighted matcher go too, but they are also in weights and come
        // back at their sorted places. Weights 0.4, 0.9 and 0.7 with orders 0, 1 and 2 give the
        // order list 1, 2, 0.
        result->nb_rules = 0;
        result->rule_ids.clear();
        result->rule_weights.clear();
        std::vector<int32_t> &order = c.engine->rule_order;
        order.clear();
        for (const mcat_weighted_rule &w : weights) {
            result->rule_ids.push_back(w.rule);
            result->rule_weights.push_back(w.weight);
            order.push_back(w.order);
            result->nb_rules++;
        }
        publish_rule_tables(result, rules, order, options->match_each_rule != 0, c.engine);
    } else {
        // Nothing was sorted here, so each row stays in place, but the tables for the getters
        // still have to be filled.
        std::vector<int32_t> &identity = c.engine->rule_order;
        identity.resize(static_cast<size_t>(result->nb_rules));
        for (size_t j = 0; j < identity.size(); j++)
            identity[j] = static_cast<int32_t>(j);
        publish_rule_tables(result, rules, identity, false, c.engine);
    }
}

// The switches and tags the options keep. Each is written only when it changes, so that
// options already holding them (after a first match) can be shared by threads.
void prepare_options(const mcatrules *rules, mcatrules_context *options)
{
    // Has to run before the fields are read: the ignore tags and the anchoring switch set here are
    // passed to the XML extraction, and the position switches are read by evaluate_levels.
    const mcat_field_manager *fields = rules->field_manager;
    if (fields != nullptr && fields->nb_ignored_fields != 0 && fields->ignored_fields != nullptr) {
        if (options->ignore_tags_on != 1)
            set_ignore_tags_mcatrules_context(options, 1);
        for (uint32_t i = 0; i < fields->nb_ignored_fields; i++) {
            const char *tag = get_at_static_d_strings(i, fields->ignored_fields);
            if (!is_ignore_tag_mcatrules_context(options, tag))
                add_ignore_tag_mcatrules_context(options, tag);
        }
    }
    // The setting of the rule set applies only where the options hold 0; a value already in the
    // options wins.
    if (options->anchor_individual_field_instances == 0 && fields != nullptr &&
        fields->anchor_individual_instances != 0)
        options->anchor_individual_field_instances = static_cast<int32_t>(fields->anchor_individual_instances);
    if (options->weight_mode == 3 && (options->match_positions != 1 || options->match_each_rule != 1))
        set_match_each_rule_mcatrules_context(options, 1);
    if (rules->paragraph_tokenizer != nullptr && options->paragraph_markers_added == 0)
        add_paragraph_markers_to_ignore_tag_mcatrules_context(options, rules);
}

}  // namespace

int compare_ints(const void *a, const void *b)
{
    // The values are compared and not subtracted, since a difference such as -2147483648 - 1 does
    // not fit into an int32_t.
    const int32_t x = *static_cast<const int32_t *>(a), y = *static_cast<const int32_t *>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// The signs are turned round so that a sort puts the highest weight first. Equal weights give 0,
// so this function does not settle their order among themselves.
int compare_by_weight(const void *a, const void *b)
{
    const float x = static_cast<const mcat_weighted_rule *>(a)->weight;
    const float y = static_cast<const mcat_weighted_rule *>(b)->weight;
    if (x > y)
        return -1;
    if (x < y)
        return 1;
    return 0;
}

// Returns the number of matches, weighted categories included, or 0 when a required argument is
// missing. The store, the result and the weighted rules are emptied before the first step adds to
// them, because engine and result are reused between documents.
int match_mcatrules_2(mcat_result *result, mcat_input *input, const mcatrules *rules, mcatrules_context *options,
                      mcat_engine *engine, const case_mapping *cases, int ignore_concepts,
                      const uni_punc_mapping *punctuation, const static_hash_string *term_normalization)
{
    if (result == nullptr || input == nullptr || rules == nullptr || options == nullptr || engine == nullptr ||
        engine->store == nullptr)
        return 0;
    prepare_options(rules, options);
    clear_mcat_internal(engine->store, rules);
    clear_mcat_result(result);
    engine->store->is_xml = input->is_xml;
    engine->weighted_rules.clear();
    match_call c{result, input, rules, options, engine, cases, ignore_concepts, punctuation, term_normalization};
    // The tokenizers' token is taken once per document and given back on every way out.
    struct token_lease {
        mcat_engine *engine;
        ~token_lease() { end_token_lease_mcat_engine(engine); }
    } lease{engine};
    open_token_lease_mcat_engine(engine);
    try {
        // The order is fixed: the synonyms change the text the next steps read, the concept hits
        // must be there before the units take theirs, and the evaluation needs the hits and the
        // word count of all fields.
        replace_synonyms(c);
        run_concept_pass(c);
        if (input->is_xml)
            match_xml_fields(c);
        else
            match_plain_fields(c);
        evaluate_levels(c);
    } catch (const std::bad_alloc &) {
        // Out of memory: what was matched so far is reported.
    }
    if (options->matching_phrases != 0) {
        result->phrases.clear();
        const std::string &all = engine->store->phrases;
        // Phrases are stored one after another, each closed by a zero byte, and are joined by
        // commas: "red car" and "bus" become "red car,bus". A last phrase without its zero byte is
        // taken up to the end.
        for (size_t at = 0, k = 0; at < all.size(); k++) {
            const size_t end = all.find('\0', at);
            const size_t stop = end == std::string::npos ? all.size() : end;
            if (k != 0)
                result->phrases.push_back(',');
            result->phrases.append(all, at, stop - at);
            at = stop + 1;
        }
    }
    result->nb_phrases = engine->store->nb_phrases;
    return c.matched;
}

// Runs match_mcatrules_2 on the engine's own input with positions switched on. The count returned
// is that of positions, not of rules, and is read only after sort_u_matches_mcat_result has worked
// on them.
int matchpos_mcatrules_real(mcat_result *result, const char *text, const mcatrules *rules, mcatrules_context *options,
                            mcat_engine *engine, int ignore_concepts, const static_hash_string *term_normalization,
                            const case_mapping *cases)
{
    if (result == nullptr || text == nullptr || engine == nullptr || engine->input == nullptr || options == nullptr)
        return 0;
    clear_mcat_result(result);
    mcat_input *input = engine->input;
    // The parse is tried only when both the parsed document and the XML engine exist; if one is
    // missing or the parse fails, the text is matched as "txt". This has to be settled first,
    // because match_mcatrules_2 chooses between XML and plain fields by the input's type.
    if (input->is_xml != 0 &&
        (input->parsed == nullptr || engine->xml_engine == nullptr || !parse_doc_nxml(input->parsed, text, engine->xml_engine)))
        set_type_mcat_input(input, "txt");
    set_string_mcat_input(input, text);
    // Written only on a change, so options that already ask for positions are not touched here.
    if (options->match_positions != 1)
        set_match_positions_mcatrules_context(options, 1);
    for (std::vector<int32_t> &row : result->rule_positions)
        row.clear();
    activate_related_rules_mcatrules_context(options, rules);
    match_mcatrules_2(result, input, rules, options, engine, cases, ignore_concepts, nullptr, term_normalization);
    sort_u_matches_mcat_result(result);
    return result->nb_positions;
}

// A shorter way than match_mcatrules_2: one matcher runs over the whole text, and a hit reports
// the rule of its term at once. No rule expression is evaluated, no macro level is walked, and
// each reported rule gets the weight 1.
int matchpos_mcatrules_old(mcat_result *result, const char *text, const mcatrules *rules,
                           const mcatrules_context *options, mcat_engine *engine)
{
    if (result == nullptr || text == nullptr || rules == nullptr || engine == nullptr)
        return 0;
    clear_mcat_result(result);
    const mcat_field_manager *fields = rules->field_manager;
    if (fields == nullptr || nb_slots_mcat_field_manager(fields) == 0)
        return 0;
    const mcat_matcher *matcher = nullptr;
    // The first slot that has a matcher serves the whole text. The macro field is left out, since
    // its terms name rules and not words of a text.
    for (uint32_t f = 0; matcher == nullptr && f < nb_slots_mcat_field_manager(fields); f++)
        if (f != fields->macro_field)
            matcher = get_matcher_mcatrules(rules, f);
    if (matcher == nullptr)
        return 0;
    uint32_t nb_tokens = 0;
    int32_t content = 0;
    const uint32_t hits = match_string_mcat_matcher(engine->hit_words, engine->hit_offsets, engine->hit_infos,
                                                    &nb_tokens, text, text, 1, 1, 0, matcher, engine, nullptr, 0,
                                                    options, nullptr, &content, nullptr, 0);
    std::vector<int32_t> row_of_rule;
    const char *info = get_buff_d_string(engine->hit_infos);
    const char *end = info + last_c_d_string(engine->hit_infos);
    // hit_infos holds one zero-ended string per hit, in the order of the hits. The step to the
    // next string stands in the loop header so that each continue below still moves it along with
    // k; otherwise later hits would be paired with the wrong action sets.
    for (uint32_t k = 0; k < hits && info < end; k++, info += strlen(info) + 1) {
        const auto set = static_cast<uint32_t>(strtoul(info, nullptr, 10));
        if (rules->action_set_starts == nullptr || set >= rules->nb_action_sets)
            continue;
        int32_t rule = -1;
        // The first enabled term whose rule is active takes the hit; other rules in the same set
        // get nothing from it. Without options, or with no active rules listed in them, every rule
        // counts as active.
        for (uint32_t p = rules->action_set_starts[set];
             rule < 0 && p < rules->action_list_length && rules->action_list[p] != MCAT_RULES_LIST_END; p++) {
            const uint32_t term = rules->action_list[p];
            if (term >= rules->nb_terms || rules->term_enabled == nullptr || rules->term_enabled[term] == 0)
                continue;
            const auto r = static_cast<int32_t>(rules->term_rule[term]);
            if (options == nullptr || options->nb_active_rules == 0 || is_rule_active_mcatrules_context(r, options))
                rule = r;
        }
        if (rule < 0 || static_cast<uint32_t>(rule) >= rules->nb_rules)
            continue;
        // row_of_rule leads from a rule number to its result row and holds -1 while there is none.
        // Rows are given out by first hit: hits for rules 7, 2 and 7 again put rule 7 in row 0 and
        // rule 2 in row 1.
        if (row_of_rule.size() <= static_cast<size_t>(rule))
            row_of_rule.resize(static_cast<size_t>(rule) + 1, -1);
        if (row_of_rule[static_cast<size_t>(rule)] < 0) {
            const int32_t row = result->nb_rules++;
            row_of_rule[static_cast<size_t>(rule)] = row;
            result->rule_ids.resize(static_cast<size_t>(row) + 1);
            result->rule_weights.resize(static_cast<size_t>(row) + 1);
            result->rule_ids[static_cast<size_t>(row)] = rule;
            result->rule_weights[static_cast<size_t>(row)] = 1.0f;
            // The tables grow but are not cut down, so a row may still hold values from an earlier
            // text and is reset when a rule takes it.
            result->rule_nb_matches.resize(std::max(result->rule_nb_matches.size(), static_cast<size_t>(row) + 1));
            result->rule_nb_matches[static_cast<size_t>(row)] = 0;
            if (result->rule_positions.size() <= static_cast<size_t>(row))
                result->rule_positions.resize(static_cast<size_t>(row) + 1);
            result->rule_positions[static_cast<size_t>(row)].clear();
        }
        const auto row = static_cast<size_t>(row_of_rule[static_cast<size_t>(rule)]);
        const auto index = static_cast<size_t>(result->nb_positions++);
        // A position takes two entries, its pair from hit_words: position 3 fills entries 6 and 7,
        // so at least 8 are needed.
        result->positions.resize(std::max(result->positions.size(), 2 * index + 2));
        result->positions[2 * index] = get_at_dl_tab(engine->hit_words, 2 * k);
        result->positions[2 * index + 1] = get_at_dl_tab(engine->hit_words, 2 * k + 1);
        // The rule's row keeps the number of the position, not the words; the pair is found in
        // positions at twice that number.
        result->rule_positions[row].push_back(static_cast<int32_t>(index));
        result->rule_nb_matches[row]++;
    }
    return result->nb_positions;
}

// Passes 0 for ignore_concepts, which is its only difference from matchpos_mcatrules_ignore_mcat.
int matchpos_mcatrules(mcat_result *result, const char *text, const mcatrules *rules, mcatrules_context *options,
                       mcat_engine *engine, const static_hash_string *term_normalization, const case_mapping *cases)
{
    return matchpos_mcatrules_real(result, text, rules, options, engine, 0, term_normalization, cases);
}

int matchpos_mcatrules_ignore_mcat(mcat_result *result, const char *text, const mcatrules *rules,
                                   mcatrules_context *options, mcat_engine *engine,
                                   const static_hash_string *term_normalization, const case_mapping *cases)
{
    // The 1 is ignore_concepts; it reaches the global concept pass as well as every unit of the
    // field texts.
    return matchpos_mcatrules_real(result, text, rules, options, engine, 1, term_normalization, cases);
}
