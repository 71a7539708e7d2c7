// eli: the extended rule set's record, its accessors, and pouring it into a builder.
#include "qvkowa/li/eli.h"

#include <cstring>
#include <string>

#include "qvkowa/li_build/li_builder.h"
#include "qvkowa/li_build/li_builder_engine.h"
#include "qvkowa/li_build/li_deps.h"
#include "qvkowa/li_build/li_rule.h"
#include "qvkowa/li_build/li_trigger_store.h"
#include "qvkowa/li_classifier/li_classifier.h"
#include "qvkowa/li_classifier/li_classifier_builder.h"
#include "qvkowa/pli/pli_prog.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/hash_long.h"

// Manages a counted rule-set record, reads it through range-checked accessors and pours it into an
// li_builder in two ways. populate_li_builder_from_eli hands over the set's alphabet and copies
// letters, symbol ids and field ids as plain numbers. update_li_builder_with_eli merges into a
// builder with its own numbering, so it turns letters and symbols back into names and asks the
// builder for its ids. Field ids go through a map kept in the engine, which the merge must fill
// before it translates triggers. Both ways share the helpers that add predicates, concepts and
// templates.
eli *init_eli()
{
    auto *set = new eli{};
    // Id 0 can be a real entry of field_offsets, so zero could not mean unset here.
    set->default_fields_id = ELI_NONE;
    set->ignore_fields_id = ELI_NONE;
    return set;
}

// Gives up one reference. A call with an owner other than set->owner does nothing. With count 3,
// two matching calls lower it to 1 and the third deletes the set.
void rm_eli(eli *set, int32_t owner)
{
    if (set == nullptr || set->owner != owner)
        return;
    if (set->count >= 2) {
        set->count--;
        return;
    }
    // Gives back the reference add_classifier_eli took. Members are released with owner 0, not
    // with this set's own owner.
    for (li_classifier *c : set->classifiers)
        rm_li_classifier(c, 0);
    for (li_classifier *c : set->field_classifiers)
        rm_li_classifier(c, 0);
    for (concepts *c : set->extractors)
        rm_concepts(c, 0);
    for (pli_prog *p : set->programs)
        rm_pli_prog(p, 0);
    rm_tokenizer_o(set->tokenizer, 0);
    rm_alph_o(set->alphabet, 0);
    delete set;
}

// Shares the classifier instead of copying it: the set takes a reference of its own, and the
// caller keeps the one it had. Adding the same classifier twice gives two entries and two
// references, which matches the one release per entry in rm_eli.
int add_classifier_eli(eli *set, li_classifier *classifier)
{
    if (set == nullptr || classifier == nullptr)
        return 0;
    classifier->count++;
    set->classifiers.push_back(classifier);
    return 1;
}

uint32_t get_nb_classifiers_eli(const eli *set)
{
    return set != nullptr ? static_cast<uint32_t>(set->classifiers.size()) : 0;
}

li_classifier *get_classifier_eli(const eli *set, uint32_t i)
{
    return set != nullptr && i < set->classifiers.size() ? set->classifiers[i] : nullptr;
}

uint32_t get_nb_concepts_eli(const eli *set)
{
    return set != nullptr ? static_cast<uint32_t>(set->concept_ids.size()) : 0;
}

uint32_t get_nb_predicates_eli(const eli *set)
{
    return set != nullptr ? static_cast<uint32_t>(set->predicate_offsets.size()) : 0;
}

// The name is written into out and the result is out's buffer, so the next use of out replaces it.
// An id for which the alphabet has no text gives null, just as an index out of range does.
const char *get_ith_concept_name_eli(d_string *out, uint32_t i, const eli *set)
{
    if (out == nullptr || set == nullptr || set->alphabet == nullptr || i >= set->concept_ids.size())
        return nullptr;
    if (getDString_alph_o(set->alphabet, out, set->concept_ids[i]) != 1)
        return nullptr;
    return get_buff_d_string(out);
}

// Offsets are byte positions in one NUL-separated buffer: for "ab" then "c" they are 0 and 3. With
// out the name is copied there; without it the result points into the set's own buffer and must
// not outlive it.
const char *get_ith_predicate_name_eli(d_string *out, uint32_t i, const eli *set)
{
    if (set == nullptr || i >= set->predicate_offsets.size() || set->predicate_offsets[i] >= set->predicate_names.size())
        return nullptr;
    const char *name = set->predicate_names.c_str() + set->predicate_offsets[i];
    if (out != nullptr) {
        strcpy_d_string(out, name);
        return get_buff_d_string(out);
    }
    return name;
}

namespace {

// The record's name of a letter; empty when the alphabet has no text for it.
std::string letter_name(const eli *set, uint32_t letter, d_string *scratch)
{
    if (set->alphabet == nullptr || getDString_alph_o(set->alphabet, scratch, letter) != 1)
        return {};
    // Returned as a std::string, so the text survives the next lookup that reuses scratch.
    return get_buff_d_string(scratch);
}

// Symbol id -> name, from the record's name index.
std::vector<std::string> symbol_names(const eli *set)
{
    // One slot per symbol letter. An id that no name maps to keeps an empty string, which the
    // merge takes as a symbol to leave out.
    std::vector<std::string> names(set->symbol_letters.size());
    for (const auto &[name, id] : set->symbol_ids)
        if (id < names.size())
            names[id] = name;
    return names;
}

void add_predicate_text(li_builder *b, const char *text)
{
    // try_emplace both tests and registers: a text already known keeps its number and nothing is
    // appended.
    if (!b->predicate_text_index.try_emplace(text, b->nb_predicate_texts).second)
        return;
    // The offset is the buffer length before the append, so predicate_text_length has to equal the
    // buffer size on entry. Starting empty, "ab" gets offset 0 and leaves length 3, then "c" gets
    // offset 3 and leaves length 5.
    b->predicate_text_offsets.push_back(b->predicate_text_length);
    b->predicate_text_buffer.append(text);
    b->predicate_text_buffer.push_back(0);
    b->predicate_text_length = static_cast<uint32_t>(b->predicate_text_buffer.size());
    b->nb_predicate_texts++;
}

void add_predicates(li_builder *b, const eli *set)
{
    for (uint32_t i = 0; i < get_nb_predicates_eli(set); i++)
        if (const char *name = get_ith_predicate_name_eli(nullptr, i, set))
            add_predicate_text(b, name);
}

void add_concepts(li_builder *b, const eli *set, d_string *scratch)
{
    for (uint32_t id : set->concept_ids) {
        // Only the name crosses over, since the set's letter is not an id of the classifier
        // builder. The lookup before the add keeps a concept known under that name from being
        // added twice.
        const std::string name = letter_name(set, id, scratch);
        if (!name.empty() && get_concept_id_from_name_li_classifier_builder(b->classifier, name.c_str()) == LI_CLASSIFIER_BUILDER_NONE)
            add_concept_li_classifier_builder(b->classifier, name.c_str());
    }
}

// The names of a NUL-separated buffer's entry, or empty out of range.
const char *field_name(const eli *set, uint32_t i)
{
    // The answer out of range is null, not an empty string, and callers test for it before using
    // the name.
    if (i >= set->field_offsets.size() || set->field_offsets[i] >= set->field_names.size())
        return nullptr;
    return set->field_names.c_str() + set->field_offsets[i];
}

void append_templates(li_builder *b, const eli *set)
{
    // Inverts the name index first, so templates reach the builder in the set's numeric order and
    // not in the map's.
    std::vector<std::string> names(set->template_first_param.size());
    for (const auto &[name, index] : set->template_index)
        if (index < names.size())
            names[index] = name;
    for (uint32_t t = 0; t < names.size(); t++) {
        // A template name the builder already knows keeps the builder's definition; the set's
        // parameters for it are skipped.
        if (names[t].empty() || !b->template_index.try_emplace(names[t], b->nb_templates).second)
            continue;
        b->template_first_param.push_back(b->template_params_length);
        b->template_nb_params.push_back(set->template_nb_params[t]);
        // Parameters lie back to back, each ended by a NUL, so the next one starts strlen + 1
        // further: after "ab" at 0 comes 3. The test on at stops the walk at the end of the
        // buffer.
        uint32_t at = set->template_first_param[t];
        for (uint32_t p = 0; p < set->template_nb_params[t] && at < set->template_params.size(); p++) {
            const char *param = set->template_params.c_str() + at;
            b->template_params.append(param);
            b->template_params.push_back(0);
            at += static_cast<uint32_t>(std::strlen(param)) + 1;
        }
        b->template_params_length = static_cast<uint32_t>(b->template_params.size());
        b->nb_templates++;
    }
}

}   // namespace

// Symbols, fields, export tokens and full paths replace what the builder held, while programs,
// stemming entries, enabled letters, predicates, concepts and templates are added to it. Callers
// that need the builder's earlier symbols or fields kept must use update_li_builder_with_eli.
int populate_li_builder_from_eli(li_builder *b, const eli *set, li_builder_engine *)
{
    if (b == nullptr || set == nullptr)
        return 0;
    d_string *scratch = init_d_string(64);
    // The letters copied below are numbers of this alphabet and keep their meaning only if the
    // builder uses it too.
    if (set->alphabet != nullptr)
        set_alph_o_li_builder(b, set->alphabet);
    b->own_sentence_tokenizer = set->own_sentence_tokenizer;
    // The trigger arrays go over as one group because trigger_starts holds positions in
    // trigger_stream. A set without triggers leaves the builder's trigger state alone.
    if (set->nb_triggers > 0) {
        b->nb_triggers = set->nb_triggers;
        b->trigger_starts = set->trigger_starts;
        b->trigger_stream = set->trigger_stream;
        b->trigger_order = set->trigger_order;
        b->trigger_symbols = set->trigger_symbols;
        b->trigger_levels = set->trigger_levels;
        b->trigger_types = set->trigger_types;
        b->nb_type1_triggers = set->nb_type1_triggers;
        b->nb_type2_triggers = set->nb_type2_triggers;
        b->next_stream_position = set->next_stream_position;
    }
    for (uint32_t i = 0; i < set->program_names.size(); i++) {
        b->program_index[set->program_names[i]] = b->nb_programs;
        b->program_names.push_back(set->program_names[i]);
        // An empty path keeps program_paths in step with program_names, one entry for each
        // program.
        b->program_paths.emplace_back();
        b->nb_programs++;
    }
    const std::vector<std::string> names = symbol_names(set);
    b->nb_symbols = static_cast<uint32_t>(names.size());
    b->symbol_letters = set->symbol_letters;
    b->symbol_names = names;
    // The symbol arrays are parallel, indexed by symbol id, so each gets names.size() entries.
    // Every symbol starts as a concept with level 0 and export 0.
    b->symbol_kinds.assign(names.size(), LI_SYMBOL_CONCEPT);
    b->symbol_levels.assign(names.size(), 0);
    b->symbol_exports.assign(names.size(), 0);
    b->symbol_ids.clear();
    for (uint32_t id = 0; id < names.size(); id++)
        b->symbol_ids[names[id]] = id;
    // Pairs are stored flat, two ids after each other; a lone last id is ignored, so 5 entries
    // give 2 pairs. The ids can be passed as they are because the symbols above kept their
    // numbers.
    for (size_t k = 0; k + 1 < set->dependency_pairs.size(); k += 2)
        add_dependancy_li_builder_dependancies_with_ids(get_dependancies_li_builder(b), b, set->dependency_pairs[k],
                                                       set->dependency_pairs[k + 1]);
    // The lookup keeps nb_enabled equal to the number of letters added: one that is repeated in
    // the set, or already enabled in the builder, is not counted again.
    for (uint32_t letter : set->enabled)
        if (get_info_hash_long(static_cast<int32_t>(letter), b->enabled) == QV_NONE) {
            add_elt_hash_long(b->enabled, static_cast<int32_t>(letter), 1);
            b->nb_enabled++;
        }
    b->export_token_letters = set->export_token_letters;
    b->export_token_types = set->export_token_types;
    b->nb_export_tokens = static_cast<uint32_t>(set->export_token_letters.size());
    for (const auto &[letter, info] : set->stemming)
        b->stemming_map[letter] = info;
    b->field_names = set->field_names;
    b->field_offsets = set->field_offsets;
    b->field_names_length = static_cast<uint32_t>(set->field_names.size());
    b->nb_fields = static_cast<uint32_t>(set->field_offsets.size());
    // The index is rebuilt from the copied buffer. try_emplace keeps the first id of a repeated
    // name, so "a", "b", "a" gives "a" the id 0.
    b->field_ids.clear();
    for (uint32_t i = 0; i < b->nb_fields; i++)
        if (const char *name = field_name(set, i))
            b->field_ids.try_emplace(name, i);
    b->default_fields_id = set->default_fields_id;
    b->ignore_fields_id = set->ignore_fields_id;
    b->fullpath_chain = set->fullpath_chain;
    b->fullpath_starts = set->fullpath_starts;
    b->fullpath_index = set->fullpath_index;
    b->fullpath_chain_length = static_cast<uint32_t>(set->fullpath_chain.size());
    b->nb_fullpaths = static_cast<uint32_t>(set->fullpath_starts.size());
    add_predicates(b, set);
    add_concepts(b, set, scratch);
    append_templates(b, set);
    free_d_string(scratch);
    return 1;
}

namespace {

// The builder's letter for a record letter, through its name; unchanged without a name.
uint32_t translate_letter(li_builder *b, const eli *set, uint32_t letter, d_string *scratch)
{
    // The same number can stand for different texts in two alphabets, so the name is the only
    // common ground.
    const std::string name = letter_name(set, letter, scratch);
    return name.empty() ? letter : get_letter_li_builder(b, name.c_str());
}

// A trigger's elements, translated by name up to the program pointer, the field id after
// a field start through the engine's map, the rest copied.
bool translate_trigger(li_builder *b, const eli *set, uint32_t t, li_builder_engine *engine, d_string *scratch,
                       std::vector<uint32_t> &out)
{
    out.clear();
    // For the elements A, LI_START_FIELD, 4, B, LI_TOP_SET_PROG_POINTER, 9, the 4 goes through the
    // field map and the 9 is copied as it is; the others are translated by name, the program
    // pointer included, because translating is switched off only after it is pushed.
    bool translating = true, field_next = false;
    for (size_t k = set->trigger_starts[t]; k < set->trigger_stream.size(); k++) {
        const auto element = static_cast<uint32_t>(set->trigger_stream[k]);
        if (element == LI_TRIGGER_LONG_END)
            break;
        // This element is an index into the set's fields, not a letter, so looking it up in the
        // alphabet would give an unrelated name.
        if (field_next) {
            const uint32_t mapped = get_mapped_eli_field_id_li_builder_engine(engine, set, element);
            if (mapped == LI_BUILDER_NONE) {
                if (element != LI_BUILDER_NONE)   // the engine raised for none itself
                    QV_RAISE_AT("VXQV.qvkowa.li.eli", __LINE__, "update_li_builder_with_eli",
                                "Invalid field id in li trigger translation\n");
                return false;
            }
            out.push_back(mapped);
            field_next = false;
            continue;
        }
        out.push_back(translating ? translate_letter(b, set, element, scratch) : element);
        // Both tests look at the set's element and not at the translated value just pushed.
        if (element == LI_START_FIELD)
            field_next = true;
        if (element == LI_TOP_SET_PROG_POINTER)
            translating = false;
    }
    return true;
}

}   // namespace

// The order of steps matters: symbols are registered before dependencies and triggers look them
// up, and fields are mapped before triggers use them. When a trigger cannot be translated the
// result is 0, and what was merged up to then stays in the builder.
int update_li_builder_with_eli(li_builder *b, const eli *set, li_builder_engine *engine)
{
    if (b == nullptr || set == nullptr || engine == nullptr)
        return 0;
    d_string *scratch = init_d_string(64);
    // Zero in the set means no opinion, so the builder's own setting stays.
    if (set->own_sentence_tokenizer != 0)
        b->own_sentence_tokenizer = set->own_sentence_tokenizer;
    for (const std::string &name : set->program_names) {
        b->program_index[name] = b->nb_programs;
        b->program_names.push_back(name);
        b->program_paths.emplace_back();
        b->nb_programs++;
    }
    const std::vector<std::string> names = symbol_names(set);
    for (const std::string &name : names)
        if (!name.empty())
            register_symbol_li_builder(b, name.c_str(), LI_SYMBOL_CONCEPT);
    // Goes from the set's symbol id through its name to the builder's id, which may be a different
    // number. An id that is out of range or has no name gives LI_BUILDER_NONE.
    auto symbol_of = [&](uint32_t id) {
        return id < names.size() && !names[id].empty() ? get_symbol_id_li_builder(b, names[id].c_str()) : LI_BUILDER_NONE;
    };
    for (size_t k = 0; k + 1 < set->dependency_pairs.size(); k += 2) {
        const uint32_t from = symbol_of(set->dependency_pairs[k]), to = symbol_of(set->dependency_pairs[k + 1]);
        // A dependency is kept only when both of its ends are known to the builder.
        if (from != LI_BUILDER_NONE && to != LI_BUILDER_NONE)
            add_dependancy_li_builder_dependancies_with_ids(get_dependancies_li_builder(b), b, from, to);
    }
    for (uint32_t letter : set->enabled) {
        const std::string name = letter_name(set, letter, scratch);
        if (!name.empty())
            set_concept_enable_output_li_builder(b, name.c_str(), 1);
    }
    for (size_t i = 0; i < set->export_token_letters.size(); i++) {
        const std::string name = letter_name(set, set->export_token_letters[i], scratch);
        if (!name.empty() && i < set->export_token_types.size())
            set_export_token_type_li_builder(b, name.c_str(), set->export_token_types[i]);
    }
    // A letter that already has a stemming entry in the builder keeps it.
    for (const auto &[letter, info] : set->stemming)
        b->stemming_map.try_emplace(translate_letter(b, set, letter, scratch), 1);
    add_concepts(b, set, scratch);
    for (uint32_t i = 0; i < set->field_offsets.size(); i++) {
        const char *name = field_name(set, i);
        if (name == nullptr)
            continue;
        uint32_t id = LI_BUILDER_NONE;
        add_field_names_to_li_builder(b, name, &id);
        // translate_trigger reads this mapping back, so the loop has to finish before the first
        // trigger.
        set_mapped_eli_field_id_li_builder_engine(engine, set, i, id);
    }
    // The id counts in the set's field table, so the builder is given the name and not the number.
    if (const char *names_of = field_name(set, set->default_fields_id))
        add_field_name_default_fields_li_builder(b, names_of);
    if (const char *names_of = field_name(set, set->ignore_fields_id))
        add_field_name_ignore_fields_li_builder(b, names_of);
    add_predicates(b, set);
    for (const auto &[letter, entry] : set->fullpath_index) {
        if (entry >= set->fullpath_starts.size())
            continue;
        std::vector<uint32_t> chain;
        for (size_t k = set->fullpath_starts[entry]; k < set->fullpath_chain.size() && set->fullpath_chain[k] != ELI_NONE; k++)
            chain.push_back(translate_letter(b, set, set->fullpath_chain[k], scratch));
        // The builder call takes no length, so the chain needs its end mark; the set's ELI_NONE
        // was not copied.
        chain.push_back(LI_BUILDER_NONE);
        add_fullpath_labels_li_builder(b, chain.data(), translate_letter(b, set, letter, scratch));
    }
    std::vector<uint32_t> letters;
    for (uint32_t t = 0; t < set->nb_triggers && t < set->trigger_starts.size(); t++) {
        if (!translate_trigger(b, set, t, engine, scratch, letters)) {
            free_d_string(scratch);   // the engine raised for the unknown field
            return 0;
        }
        // A trigger without a recorded symbol or type is still added, with ELI_NONE looked up as
        // its symbol and 0 as its type.
        const uint32_t symbol = symbol_of(t < set->trigger_symbols.size() ? set->trigger_symbols[t] : ELI_NONE);
        // The uint8_t cast stops sign extension: a stored -1 becomes 255, not 4294967295.
        const uint32_t type = t < set->trigger_types.size() ? static_cast<uint8_t>(set->trigger_types[t]) : 0;
        add_letters_li_builder(b, letters.data(), static_cast<uint32_t>(letters.size()), symbol, type);
    }
    append_templates(b, set);
    free_d_string(scratch);
    return 1;
}
