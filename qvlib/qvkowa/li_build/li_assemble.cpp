// li_assemble: compiling a builder's entries and turning the builder into a rule set.
#include "qvkowa/li_build/li_assemble.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "qvcl/clmatcher.h"
#include "qvfs/core/fso.h"
#include "qvkowa/li/eli.h"
#include "qvkowa/li/li.h"
#include "qvkowa/li/li_trigset.h"
#include "qvkowa/li_build/li_builder.h"
#include "qvkowa/li_build/li_builder_engine.h"
#include "qvkowa/li_build/li_deps.h"
#include "qvkowa/li_build/li_rule_compile.h"
#include "qvkowa/li_build/li_template.h"
#include "qvkowa/li_build/li_trigger_store.h"
#include "qvkowa/li_classifier/li_classifier.h"
#include "qvkowa/li_classifier/li_classifier_builder.h"
#include "qvkowa/pli/pli_prog.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/static_d_strings.h"
#include "qvtcat/concepts/concepts.h"
#include "zade/alph_o.h"
#include "zade/hash_long.h"
#include "zade/hash_string.h"
#include "zade/static_hash_long.h"
#include "zade/static_hash_string.h"

namespace {

// Compiles a builder's collected entries, then turns the builder into either a rule set ready for
// matching (li) or an extended rule set (eli) that another builder can load. Both builds start
// with compile_entries_li_builder, share the helpers that gather classifiers and programs, and
// give null when compiling or loading a program fails. The li build also instantiates template
// triggers, computes levels and turns the sorted triggers into one automaton per level, while the
// eli build hands over the trigger vectors as they are. Both use one classifier builder twice, for
// the project classifier and then for the fields, so the order of those steps matters.
constexpr const char *kModule = "VXQV.qvkowa.li_build.li_assemble";

// Failures go to the builder's callback when it has one, else they are raised.
void report(const li_builder *b, const char *function, const std::string &text)
{
    if (b->message != nullptr)
        b->message(text.c_str());
    else
        QV_RAISE_AT(kModule, __LINE__, function, "%s", text.c_str());
}

// Rule ids are passed on only when the debug level is not 0; an index past the recorded ids also
// gives LI_BUILDER_NONE.
uint32_t rule_id_or_none(const std::vector<uint32_t> &ids, uint32_t i, uint32_t debug_level)
{
    return debug_level != 0 && i < ids.size() ? ids[i] : LI_BUILDER_NONE;
}

// Copies raw bytes, so T must be trivially copyable. With pointers only the pointers are copied
// and no use is added: callers count the uses themselves. One element more than n is requested, so
// an empty input still asks for memory.
template <class T> T *copy_array(const T *values, uint32_t n)
{
    auto *out = static_cast<T *>(qv_alloc0(sizeof(T) * (n + 1)));
    if (out != nullptr && n > 0)
        std::memcpy(out, values, sizeof(T) * n);
    return out;
}

// The frozen list has n entries even when texts is shorter: missing ones become empty strings, so
// an entry's position still equals its index in the builder.
static_d_strings *freeze_strings(const std::vector<std::string> &texts, uint32_t n)
{
    d_strings *list = init_d_strings(n + 1);
    if (list == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < n; i++)
        d_strings_add_str(list, i < texts.size() ? texts[i].c_str() : "");
    static_d_strings *frozen = d_strings_to_static_d_strings(n, list);
    rm_d_strings(list, 0);
    return frozen;
}

template <class Map> static_hash_long *freeze_map(const Map &map)
{
    // Sized at twice the entries plus one, so an empty map still gets a table of size 1 and three
    // entries get 7.
    hash_long *table = init_hash_long(static_cast<uint32_t>(map.size() * 2 + 1));
    if (table == nullptr)
        return nullptr;
    for (const auto &[key, value] : map)
        add_elt_hash_long(table, static_cast<int32_t>(key), value);
    static_hash_long *frozen = hash_long_to_static_hash_long(table);
    free_hash_long(table);
    return frozen;
}

// Maps each name to its position, the reverse of the list freeze_strings makes from the same
// names: with names a and b, b gives 1.
static_hash_string *freeze_index(const std::vector<std::string> &names, uint32_t n)
{
    hash_string *table = init_hash_string(n * 2 + 1, 0);
    if (table == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < n && i < names.size(); i++)
        add_elt_hash_string(table, names[i].c_str(), i);
    static_hash_string *frozen = hash_string_to_static_hash_string(table);
    free_hash_string(table);
    return frozen;
}

// Keeps positions, so two tables made from parallel vectors stay parallel, as the token labels and
// codes must.
dl_tab *to_dl_tab(const std::vector<uint32_t> &values)
{
    dl_tab *t = init_dl_tab(static_cast<uint32_t>(values.size()));
    if (t == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < values.size(); i++)
        set_at_dl_tab(t, i, static_cast<int32_t>(values[i]));
    return t;
}

// The classifier builder's own scratch, made on first use.
li_classifier_builder_engine *classifier_scratch(li_classifier_builder *cb)
{
    // The scratch stays with the classifier builder, so the project classifier and the field
    // classifiers are built with the same one; the field loop clears it before each use.
    if (cb->scratch == nullptr)
        cb->scratch = init_li_classifier_builder_engine();
    return cb->scratch;
}

// What the loaded extended rule sets carry, in set order.
std::vector<pli_prog *> included_programs(const li_builder *b)
{
    // The order matters: fill_programs matches this list by position with the builder's program
    // names.
    std::vector<pli_prog *> out;
    for (uint32_t s = 0; s < b->nb_extended; s++)
        out.insert(out.end(), b->extended[s]->programs.begin(), b->extended[s]->programs.end());
    return out;
}
const std::vector<concepts *> &included_extractors(const eli *set) { return set->extractors; }
void included_field_classifiers(const eli *set, std::vector<li_classifier *> *classifiers, std::vector<uint32_t> *ids)
{
    // A null classifier is skipped together with its id, so the two output vectors stay parallel.
    // A classifier without a recorded id gets LI_BUILDER_NONE.
    for (size_t i = 0; i < set->field_classifiers.size(); i++) {
        if (set->field_classifiers[i] == nullptr)
            continue;
        classifiers->push_back(set->field_classifiers[i]);
        ids->push_back(i < set->field_classifier_ids.size() ? set->field_classifier_ids[i] : LI_BUILDER_NONE);
    }
}

// The trigger automaton of the current selection, or null when nothing is selected.
li_trigset *selection_trigset(li_builder *b)
{
    uintptr_t position = 0;
    uint32_t value = 0;
    // A single iterator step from position 0 tells whether the selection holds a trigger; the
    // position and value it yields are not used further.
    if (trigger_iterator(&position, &value, b) == nullptr)
        return nullptr;
    fso *automaton = build_selection_fso_li_builder(b);
    if (automaton == nullptr)
        return nullptr;
    li_trigset *set = build_from_fso_li_trigset(automaton);
    // The automaton is only an intermediate form and is released whether or not the trigger set
    // could be built from it.
    rm_fsobject(automaton);
    return set;
}

// Makes one slot per level, indexed by level number. A level without triggers leaves a null slot
// rather than shifting the later ones, so readers must accept null entries.
li_trigset **level_trigsets(li_builder *b, int second_pass)
{
    auto **sets = static_cast<li_trigset **>(qv_alloc0(sizeof(li_trigset *) * (b->nb_levels + 1)));
    if (sets == nullptr)
        return nullptr;
    for (uint32_t level = 0; level < b->nb_levels; level++) {
        // selection_trigset receives only the builder, so level and pass reach it through these
        // fields and the selection. They must be set anew for each level, and the last values
        // remain in the builder afterwards.
        b->iteration_level = level;
        b->late_mode = 0;
        b->second_pass_mode = second_pass;
        set_trigger_selection_li_builder(b, level, 0, second_pass);
        sets[level] = selection_trigset(b);
    }
    return sets;
}

// Every rule-script program: one use of each program of the loaded sets, then those named
// by path. A program that cannot be loaded fails the build instead of leaving a null slot.
bool fill_programs(li_builder *b, uint32_t *nb_programs, pli_prog ***programs)
{
    const uint32_t n = b->nb_programs;
    *nb_programs = n;
    // With no programs *programs is not written, so the caller's starting value stands; the eli
    // build starts it at null for this reason.
    if (n == 0)
        return true;
    *programs = static_cast<pli_prog **>(qv_alloc0(sizeof(pli_prog *) * (n + 1)));
    if (*programs == nullptr)
        return false;
    const std::vector<pli_prog *> included = included_programs(b);
    for (uint32_t i = 0; i < n; i++) {
        // Programs of the loaded sets take the first slots. With two included programs and n = 3,
        // slots 0 and 1 share those programs and slot 2 is loaded from program_paths[2].
        pli_prog *prog = i < included.size() ? included[i] : nullptr;
        if (prog != nullptr) {
            // The shared program now has one more holder. A program loaded by path gets no extra
            // use here, as the slot is its first holder.
            prog->count++;
        } else {
            const std::string &path = i < b->program_paths.size() ? b->program_paths[i] : std::string();
            // An empty path counts as a failed load, so a slot with neither an included program
            // nor a path ends the build.
            prog = path.empty() ? nullptr : load_pli_prog(path.c_str());
            if (prog == nullptr) {
                report(b, "fill_programs",
                       "Unable to load the rule script " + b->program_names[i] + " from " + path + "\n");
                // Only the slots below i are filled, so only those are given back. The outputs are
                // then reset to null and 0, because the li build passes fields of its set and
                // removes that set next; it must not meet the freed array there.
                for (uint32_t k = 0; k < i; k++)
                    rm_pli_prog((*programs)[k], 0);
                qv_free(*programs);
                *programs = nullptr;
                *nb_programs = 0;
                return false;
            }
        }
        (*programs)[i] = prog;
    }
    return true;
}

// The project classifier and the classifiers of the loaded sets, each with one use.
std::vector<li_classifier *> extension_classifiers(li_builder *b, li_classifier *project)
{
    // The project classifier comes first when there is one, then those of the loaded sets in set
    // order.
    std::vector<li_classifier *> out;
    if (project != nullptr)
        out.push_back(project);
    for (uint32_t s = 0; s < b->nb_extended; s++)
        for (uint32_t i = 0; i < get_nb_classifiers_eli(b->extended[s]); i++)
            if (li_classifier *c = get_classifier_eli(b->extended[s], i))
                out.push_back(c);
    // The uses are added here for the whole list, so callers copy or store the pointers without
    // counting again.
    for (li_classifier *c : out)
        c->count++;
    return out;
}

// The loaded sets' field classifiers with their ids translated, then the builder's own.
void field_classifiers(li_builder *b, li_builder_engine *e, std::vector<li_classifier *> *classifiers,
                       std::vector<uint32_t> *ids)
{
    for (uint32_t s = 0; s < b->nb_extended; s++) {
        const eli *set = b->extended[s];
        // Ids in a loaded set refer to that set's own field table, so they are collected per set
        // and translated to this builder's ids before joining the common list.
        std::vector<uint32_t> own_ids;
        included_field_classifiers(set, classifiers, &own_ids);
        for (uint32_t id : own_ids)
            ids->push_back(get_mapped_eli_field_id_li_builder_engine(e, set, id));
    }
    // These ids already belong to this builder and need no translation. The list is filled by
    // build_from_builder_li_field_classifiers, which must have run before.
    for (uint32_t i = 0; i < b->nb_field_classifiers; i++) {
        classifiers->push_back(b->field_classifiers[i]);
        ids->push_back(b->field_classifier_ids[i]);
    }
    // The loop covers the whole vector, so it must be empty on entry; entries already there would
    // gain a second use.
    for (li_classifier *c : *classifiers)
        c->count++;
}

template <class Set> void fill_classifier_arrays(Set *set, const std::vector<li_classifier *> &cs,
                                                 const std::vector<uint32_t> &ids)
{
    // Without classifiers the set's three fields keep the values they were created with. Otherwise
    // both arrays have the same length, one id per classifier.
    if (cs.empty())
        return;
    set->field_classifiers = copy_array(cs.data(), static_cast<uint32_t>(cs.size()));
    set->field_classifier_ids = copy_array(ids.data(), static_cast<uint32_t>(ids.size()));
    set->nb_field_classifiers = static_cast<uint32_t>(cs.size());
}

}  // namespace

int compile_entries_li_builder(li_builder *b, li_builder_engine *e)
{
    if (b == nullptr || e == nullptr)
        return 0;
    const uint32_t debug = b->debug_level;
    // A failing entry does not stop the loops: the remaining entries are still compiled and the
    // result is 0 at the end. The results are joined bitwise, so a compile function must return
    // exactly 1 for success; a 2 would give 1 & 2 = 0.
    int ok = 1;
    for (uint32_t i = 0; i < b->nb_predicates; i++) {
        const char *name = b->predicate_names[i].c_str();
        const char *text = b->predicate_texts[i].c_str();
        const int32_t priority = b->predicate_priorities[i];
        const uint32_t id = rule_id_or_none(b->predicate_rule_ids, i, debug);
        const int unique = b->predicate_unique_flags[i] != 0;
        // The flag decides whether the text is compiled as a predicate rule or as a sequence; both
        // take the same arguments.
        ok &= b->predicate_rule_flags[i] != 0 ? compile_predicate_rule_li_rule(b, e, name, text, priority, id, unique)
                                              : compile_sequence_li_rule(b, e, name, text, priority, id, unique);
    }
    for (uint32_t i = 0; i < b->nb_concepts; i++) {
        const char *name = b->concept_names[i].c_str();
        const int32_t priority = b->concept_priorities[i];
        const uint32_t id = rule_id_or_none(b->concept_rule_ids, i, debug);
        const bool coref = b->concept_coref[i] != 0;
        const auto kind = static_cast<uint8_t>(b->concept_entry_kinds[i]);
        // A definition is compiled from concept_definitions and is then done; the other kinds take
        // their text from concept_rule_texts at the same index.
        if (kind == LI_ENTRY_DEFINITION) {
            const char *definition = b->concept_definitions[i].c_str();
            ok &= coref ? compile_coref_concept_li_rule(b, e, name, definition, priority, id)
                        : compile_concept_li_rule(b, e, name, definition, priority, id, b->concept_contextual[i] != 0);
            continue;
        }
        const char *text = b->concept_rule_texts[i].c_str();
        const uint32_t rule_kind = get_concept_rule_kind_li_rule(kind == LI_ENTRY_REMOVE, text);
        // The last argument is set for coreference concepts and, at debug level 2 exactly, for
        // every concept rule; level 1 does not set it.
        ok &= compile_concept_rule_li_rule(b, e, name, text, priority, id, rule_kind, coref || debug == 2);
    }
    for (uint32_t i = 0; i < b->nb_no_breaks; i++)
        ok &= compile_no_break_li_rule(b, e, b->no_break_names[i].c_str(), b->no_break_texts[i].c_str());
    for (uint32_t i = 0; i < b->nb_not_literals; i++)
        ok &= compile_internal_concept_li_rule(b, e, b->not_literal_names[i].c_str(), b->not_literal_texts[i].c_str(),
                                               0);
    return ok;
}

// Adds one configuration line to the classifier builder: 1 when an entry was passed on, else 0.
// The caller owns name and text, which serve as buffers and are overwritten by each parsed line.
int add_classifier_line_li_classifier_builder(li_classifier_builder *cb, const char *line, d_string *name,
                                              d_string *text)
{
    if (cb == nullptr || line == nullptr || name == nullptr || text == nullptr)
        return 0;
    // The lengths 11 and 6 include the colon, and the comparison starts at the first character, so
    // a line with leading blanks is refused.
    if (std::strncmp(line, "CLASSIFIER:", 11) != 0 && std::strncmp(line, "REGEX:", 6) != 0)
        return 0;
    int32_t kind = 0;
    if (parse_conf_file_line_li_classifier(&kind, name, text, line) == 0)
        return 0;
    // The builder may write into the entry text it is given.
    std::string writable = text->buff;
    if (kind == 1)
        add_classifier_entry_li_classifier_builder(cb, name->buff, writable.data());
    else if (kind == 2)
        add_regex_entry_li_classifier_builder(cb, name->buff, writable.data());
    // Kind 1 is a classifier entry and kind 2 a regular expression; a line parsed as another kind
    // adds nothing and gives 0.
    return kind == 1 || kind == 2 ? 1 : 0;
}

// Builds one classifier per field that has lines and stores it in the builder. It clears the
// classifier builder for each such field, so the project classifier must already be built and
// anything still wanted from the builder copied out.
int build_from_builder_li_field_classifiers(li_builder *b, li_builder_engine *e)
{
    if (b == nullptr || e == nullptr || b->classifier == nullptr)
        return 0;
    li_classifier_builder *cb = b->classifier;
    // The callers may have set these flags from the loaded sets for the project classifier; they
    // are reset so that the field classifiers do not inherit them.
    reset_lqv_binary_flags_li_classifier_builder(cb);
    li_classifier_builder_engine *scratch = classifier_scratch(cb);
    d_string *name = init_d_string(64);
    d_string *text = init_d_string(256);
    // The index is the field's id, and fields without lines are skipped, so ids can have gaps:
    // lines for fields 0 and 3 give the ids 0 and 3.
    for (uint32_t field = 0; field < b->field_classifier_lines.size(); field++) {
        const std::vector<std::string> &lines = b->field_classifier_lines[field];
        if (lines.empty())
            continue;
        clear_li_classifier_builder(cb);
        clear_li_classifier_builder_engine(scratch);
        for (const std::string &line : lines)
            add_classifier_line_li_classifier_builder(cb, line.c_str(), name, text);
        li_classifier *c = build_from_builder_li_classifier(cb, scratch);
        // A field whose classifier could not be built is left without one, and the function still
        // returns 1.
        if (c == nullptr)
            continue;
        // This use belongs to the builder's list; field_classifiers adds another for the set being
        // built.
        c->count++;
        b->field_classifiers.push_back(c);
        b->field_classifier_ids.push_back(field);
        b->nb_field_classifiers++;
    }
    free_d_string(name);
    free_d_string(text);
    return 1;
}

li *build_li_from_li_builder(li_builder *b, li_builder_engine *e)
{
    if (b == nullptr || e == nullptr)
        return nullptr;
    if (compile_entries_li_builder(b, e) == 0)
        return nullptr;
    // Templates are instantiated before the levels are computed, since the dependencies passed to
    // the callback here are input to that computation.
    if (b->nb_activations > 0 && instantiate_template_triggers(b, e, add_dependancy_li_builder, nullptr) == 0)
        return nullptr;
    if (b->nb_symbols > 0 && compute_levels_li_builder_dependancies(get_dependancies_li_builder(b), b) == 0)
        return nullptr;

    li *set = init_li();
    if (set == nullptr)
        return nullptr;
    set->alphabet = b->alphabet;
    // The set shares the alphabet and the synonym matcher with the builder, so a use is added to
    // each instead of making a copy.
    add_count_alph_o(b->alphabet);
    set->synonyms = b->synonyms;
    inc_refcount_clmatcher(b->synonyms);
    set->own_sentence_tokenizer = b->own_sentence_tokenizer;

    li_classifier_builder *cb = b->classifier;
    if (b->nb_extended > 0)
        set_lqv_binary_flags_li_classifier_builder(cb, b);
    li_classifier *project = build_from_builder_li_classifier(cb, classifier_scratch(cb));
    const std::vector<li_classifier *> classifiers = extension_classifiers(b, project);
    if (!classifiers.empty()) {
        set->extension_classifiers = copy_array(classifiers.data(), static_cast<uint32_t>(classifiers.size()));
        set->nb_extension_classifiers = static_cast<uint32_t>(classifiers.size());
    }
    // The concept labels are read before the field classifiers empty the classifier builder.
    const std::vector<uint32_t> labels = cb->concept_labels;
    build_from_builder_li_field_classifiers(b, e);

    sort_triggers_li_builder(b);
    set->nb_levels = b->nb_levels;
    if (b->nb_levels > 0)
        set->levels = level_trigsets(b, 0);
    // Type 1 triggers go into a single late automaton for the whole set, not one per level.
    if (b->nb_type1_triggers > 0) {
        b->late_mode = 1;
        b->second_pass_mode = 0;
        set_trigger_selection_li_builder(b, 0, 1, 0);
        set->late_trigset = selection_trigset(b);
    }
    // The second pass has as many slots as the first, so a level number is valid in both arrays.
    if (b->nb_type2_triggers > 0) {
        b->late_mode = 0;
        set->nb_second_levels = b->nb_levels;
        set->second_levels = level_trigsets(b, 1);
    }

    // From here on a failure must also remove the partly filled set; the earlier checks return
    // before one exists.
    if (!fill_programs(b, &set->nb_programs, &set->programs)) {
        rm_li(set, 0);
        return nullptr;
    }
    if (b->nb_programs > 0) {
        set->program_names = freeze_strings(b->program_names, b->nb_programs);
        set->program_index = freeze_index(b->program_names, b->nb_programs);
    }

    // The builder's own extractor comes before those of the loaded sets here, while the eli build
    // puts it last. Positions in the two lists therefore differ.
    std::vector<concepts *> extractors;
    if (b->concepts_object != nullptr)
        extractors.push_back(b->concepts_object);
    for (uint32_t s = 0; s < b->nb_extended; s++)
        for (concepts *c : included_extractors(b->extended[s]))
            extractors.push_back(c);
    if (!extractors.empty()) {
        for (concepts *c : extractors)
            c->ref_count++;
        set->extension_extractors = copy_array(extractors.data(), static_cast<uint32_t>(extractors.size()));
        set->nb_extension_extractors = static_cast<uint32_t>(extractors.size());
    }

    // The table of enabled concepts is shared with the builder, not frozen into a copy, so it gets
    // one more use.
    if (b->nb_enabled > 0 && b->enabled != nullptr) {
        b->enabled->count++;
        set->enabled_concepts = b->enabled;
        set->nb_enabled = b->nb_enabled;
    }
    if (b->nb_export_tokens > 0) {
        set->token_type_labels = to_dl_tab(b->export_token_letters);
        set->token_type_codes = to_dl_tab(b->export_token_types);
        set->nb_token_types = b->nb_export_tokens;
    }
    if (!b->stemming_map.empty())
        set->expanded_concepts = freeze_map(b->stemming_map);
    if (b->nb_fields > 0) {
        set->field_names = copy_array(b->field_names.data(), static_cast<uint32_t>(b->field_names.size()));
        set->field_name_offsets = copy_array(b->field_offsets.data(), static_cast<uint32_t>(b->field_offsets.size()));
        set->nb_field_names = b->nb_fields;
        set->field_names_length = b->field_names_length;
        set->default_fields_index = b->default_fields_id;
        set->ignore_fields_index = b->ignore_fields_id;
    }

    std::vector<li_classifier *> fields;
    std::vector<uint32_t> field_ids;
    // Called only after build_from_builder_li_field_classifiers has filled the builder's own list,
    // so that the set gets both those and the included ones.
    field_classifiers(b, e, &fields, &field_ids);
    fill_classifier_arrays(set, fields, field_ids);

    if (b->nb_predicate_texts > 0) {
        set->nb_predicates = b->nb_predicate_texts;
        set->predicate_offsets = copy_array(b->predicate_text_offsets.data(), b->nb_predicate_texts);
        set->predicate_names =
            copy_array(b->predicate_text_buffer.data(), static_cast<uint32_t>(b->predicate_text_buffer.size()));
        set->predicate_names_length = b->predicate_text_length;
    }
    if (!labels.empty()) {
        // Taken from the copy made earlier, as the classifier builder has been cleared for the
        // fields since then.
        set->nb_concepts = static_cast<uint32_t>(labels.size());
        set->concept_ids = copy_array(labels.data(), set->nb_concepts);
    }
    if (b->nb_fullpaths > 0) {
        set->nb_chains = b->nb_fullpaths;
        set->chains_length = b->fullpath_chain_length;
        set->chains = copy_array(b->fullpath_chain.data(), static_cast<uint32_t>(b->fullpath_chain.size()));
        set->chain_starts = copy_array(b->fullpath_starts.data(), static_cast<uint32_t>(b->fullpath_starts.size()));
        set->chain_index = freeze_map(b->fullpath_index);
    }
    if (b->nb_instance_map > 0)
        set->mapped_concepts = freeze_map(b->instance_map);
    if (b->debug_level != 0 && b->nb_rule_texts > 0) {
        set->rule_texts = freeze_strings(b->rule_texts, b->nb_rule_texts);
        set->nb_rule_texts = b->nb_rule_texts;
    }
    return set;
}

// Compiles the entries and copies the builder's tables into an extended rule set. Template
// triggers are not instantiated and no levels are computed here; the template tables are carried
// along instead.
eli *build_eli_from_li_builder(li_builder *b, li_builder_engine *e)
{
    if (b == nullptr || e == nullptr)
        return nullptr;
    if (compile_entries_li_builder(b, e) == 0)
        return nullptr;
    eli *set = init_eli();
    if (set == nullptr)
        return nullptr;
    set->alphabet = b->alphabet;
    add_count_alph_o(b->alphabet);
    set->own_sentence_tokenizer = b->own_sentence_tokenizer;

    li_classifier_builder *cb = b->classifier;
    if (b->nb_extended > 0)
        set_lqv_binary_flags_li_classifier_builder(cb, b);
    li_classifier *project = build_from_builder_li_classifier(cb, classifier_scratch(cb));
    set->classifiers = extension_classifiers(b, project);
    const std::vector<uint32_t> labels = cb->concept_labels;
    build_from_builder_li_field_classifiers(b, e);
    field_classifiers(b, e, &set->field_classifiers, &set->field_classifier_ids);

    set->nb_triggers = b->nb_triggers;
    set->trigger_starts = b->trigger_starts;
    set->trigger_stream = b->trigger_stream;
    set->trigger_order = b->trigger_order;
    set->trigger_symbols = b->trigger_symbols;
    set->trigger_levels = b->trigger_levels;
    set->trigger_types = b->trigger_types;
    set->nb_type1_triggers = b->nb_type1_triggers;
    set->nb_type2_triggers = b->nb_type2_triggers;
    set->next_stream_position = b->next_stream_position;
    // Only the elements in use are copied, and never more than the vector holds: with 6 in use out
    // of 10 stored, the first 6 go over.
    set->dependency_pairs.assign(b->dependency_pairs.begin(),
                                 b->dependency_pairs.begin() + std::min<size_t>(b->nb_pair_elements,
                                                                                 b->dependency_pairs.size()));
    if (b->nb_symbols > 0) {
        set->symbol_letters = b->symbol_letters;
        set->symbol_ids.insert(b->symbol_ids.begin(), b->symbol_ids.end());
    }

    uint32_t nb_programs = 0;
    pli_prog **programs = nullptr;
    if (!fill_programs(b, &nb_programs, &programs)) {
        rm_eli(set, 0);
        return nullptr;
    }
    // The program pointers, with their uses, pass to the set, so only the array that held them is
    // freed. With no programs both ends are null, which gives an empty vector.
    set->programs.assign(programs, programs + nb_programs);
    qv_free(programs);
    set->program_names.assign(b->program_names.begin(), b->program_names.begin() + nb_programs);
    for (uint32_t i = 0; i < nb_programs; i++)
        set->program_index.emplace(set->program_names[i], i);

    for (uint32_t s = 0; s < b->nb_extended; s++)
        for (concepts *c : included_extractors(b->extended[s]))
            set->extractors.push_back(c);
    if (b->concepts_object != nullptr)
        set->extractors.push_back(b->concepts_object);
    // The list is complete at this point, so each extractor, included or own, gains one use for
    // this set.
    for (concepts *c : set->extractors)
        c->ref_count++;

    // Enabled concepts decide which predicate texts and concept labels the set carries.
    const bool filtered = b->nb_enabled > 0 && b->enabled != nullptr;
    // Reads b->enabled without a null check, so it may be called only when filtered is true; both
    // callers test that first.
    auto enabled = [b](uint32_t letter) {
        return get_info_hash_long(static_cast<int32_t>(letter), b->enabled) != LI_BUILDER_NONE;
    };
    if (filtered) {
        dl_tab *keys = init_dl_tab(1);
        const uint32_t n = get_all_keys_hash_long(keys, b->enabled);
        for (uint32_t i = 0; i < n; i++)
            set->enabled.push_back(static_cast<uint32_t>(get_at_dl_tab(keys, i)));
        free_dl_tab(keys);
    }
    set->export_token_letters = b->export_token_letters;
    set->export_token_types = b->export_token_types;
    if (!b->stemming_map.empty()) {
        set->has_stemming = true;
        set->stemming.insert(b->stemming_map.begin(), b->stemming_map.end());
    }
    if (b->nb_fields > 0) {
        set->field_names = b->field_names;
        set->field_offsets = b->field_offsets;
        set->default_fields_id = b->default_fields_id;
        set->ignore_fields_id = b->ignore_fields_id;
    }

    for (uint32_t i = 0; i < b->nb_predicate_texts; i++) {
        const char *text = b->predicate_text_buffer.c_str() + b->predicate_text_offsets[i];
        if (filtered) {
            // The name to look up ends at the first parenthesis: p(x) is checked as p, and a text
            // without a parenthesis is checked whole. When filtering, a name unknown to the
            // alphabet is left out.
            const char *open = std::strchr(text, '(');
            const std::string name(text, open != nullptr ? static_cast<size_t>(open - text) : std::strlen(text));
            const uint32_t letter = inString_alph_o(b->alphabet, name.c_str(), nullptr);
            if (letter == QV_NONE || !enabled(letter))
                continue;
        }
        // Offsets are computed anew because dropped texts shift the later ones. The offset is
        // taken before appending and each text ends with a zero byte: p(x) and then q give the
        // offsets 0 and 5.
        set->predicate_offsets.push_back(static_cast<uint32_t>(set->predicate_names.size()));
        set->predicate_names.append(text);
        set->predicate_names.push_back('\0');
    }
    // Without a filter every label is kept; with one, only the labels that are keys of the enabled
    // table.
    for (uint32_t label : labels)
        if (!filtered || enabled(label))
            set->concept_ids.push_back(label);

    if (b->nb_fullpaths > 0) {
        set->fullpath_chain = b->fullpath_chain;
        set->fullpath_starts = b->fullpath_starts;
        set->fullpath_index = b->fullpath_index;
    }
    // Rule texts are carried only with a debug level other than 0, cut to the number in use.
    if (b->debug_level != 0) {
        set->debug_mode = b->debug_level;
        set->rule_texts.assign(b->rule_texts.begin(),
                               b->rule_texts.begin() + std::min<size_t>(b->nb_rule_texts, b->rule_texts.size()));
    }
    if (b->nb_templates > 0) {
        set->template_index.insert(b->template_index.begin(), b->template_index.end());
        set->template_first_param = b->template_first_param;
        set->template_nb_params = b->template_nb_params;
        set->template_params = b->template_params;
    }
    return set;
}
