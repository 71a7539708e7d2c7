// li_builder: life cycle, symbols, concept and predicate entries, rule ids, the settings the
// configuration forwards, and the stemming entries of word@TAG terms.
#include "qvkowa/li_build/li_builder.h"

#include <cstdlib>
#include <cstring>

#include "qvcl/clmatcher.h"
#include "qvfs/algo/alp_dic_d143.h"
#include "qvkowa/li/eli.h"
#include "qvkowa/li_build/li_builder_engine.h"
#include "qvkowa/li_build/li_rule.h"
#include "qvkowa/li_classifier/li_classifier.h"
#include "qvkowa/li_classifier/li_classifier_builder.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/tlp/language_pkg.h"
#include "qvtcat/tlp/language_pkg_context.h"
#include "zade/alph_o.h"
#include "zade/dt_engine.h"
#include "zade/hash_long.h"

namespace {

// Collects a rule project in memory while it is being read. Concepts, predicates, no-breaks and
// symbols are kept in groups of parallel tables, where one index across a group describes one
// entry, so an addition must extend every table of its group. Names become letters of an alphabet
// that is shared with the classifier builder, which also stores settings such as priorities and
// case-insensitive concepts. Resources such as the language package and the synonyms are held by
// use count and given up when replaced or when the builder is released. Terms written word@TAG are
// expanded through the language package into classifier entries.
constexpr const char *kModule = "VXQV.qvkowa.li_build.li_builder";

// The position in the table is the rule id, so reordering the names changes the ids.
constexpr const char *kRuleIds[LI_BUILDER_NB_RULEIDS] = {
    "LI_RULEID_EPSILON",    "LI_RULEID_DEFAULT",          "LI_ACTUAL_TERM_RULE",   "LI_TAG_CAP_W_RULE",
    "LI_TOKEN_TYPE_RULE",   "LI_CIS_TERM_RULE",           "LI_CLASSIFIER_RULE",    "LI_CLASSIFIER_EXPORT_RULE",
    "LI_REGEX_RULE",        "LI_REGEX_EXPORT_RULE",       "LI_MORPHOLOGY_EXPNASION_RULE", "CCS_CONCEPTS_RULE",
};

bool empty_text(const char *text) { return text == nullptr || text[0] == 0; }

// A leading decimal number, clamped to 32 bits; 0 when there is none.
int32_t decimal_prefix(const char *text)
{
    char *end = nullptr;
    // The text after the digits is ignored: "5:x" gives 5, ":x" gives 0, and "3000000000" is
    // clamped to 2147483647. For numbers beyond 64 bits strtoll returns its own limit, which the
    // clamps below catch as well.
    const long long v = std::strtoll(text, &end, 10);
    if (end == text)
        return 0;
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

bool starts_with(const char *text, const char *prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// The bracket block "[key=value,...]" at the start of options, read up to its "]" or the
// end of the text and never past it: 1 when it holds export=text.
bool export_option(const char *options)
{
    if (options == nullptr || options[0] != '[')
        return false;
    const char *p = options + 1;
    const char *close = std::strchr(p, ']');
    const std::string block(p, close != nullptr ? static_cast<size_t>(close - p) : std::strlen(p));
    size_t at = 0;
    // The test is "<=" so that an empty last item is still visited; at then moves past the size
    // and the loop ends. For "[a, export=text]" the items are "a" and "export=text".
    while (at <= block.size()) {
        size_t comma = block.find(',', at);
        if (comma == std::string::npos)
            comma = block.size();
        std::string item = block.substr(at, comma - at);
        // Only spaces and tabs around the whole item are dropped. Blanks around the equals sign
        // stay, so "export = text" does not match.
        const size_t first = item.find_first_not_of(" \t");
        const size_t last = item.find_last_not_of(" \t");
        item = first == std::string::npos ? std::string() : item.substr(first, last - first + 1);
        if (item == "export=text")
            return true;
        at = comma + 1;
    }
    return false;
}

// The priority given as "PRIORITY=n:" after the concept name and its colon in options (the
// line from the keyword's colon or options block on), else at the head of text; 0 without.
int32_t concept_priority(const char *name, const char *options, const char *text)
{
    // For name CITY and options "[export=text]:CITY:PRIORITY=5:", p moves past the block and its
    // colon to "CITY:PRIORITY=5:", after becomes "PRIORITY=5:" and the result is 5.
    if (options != nullptr) {
        const char *p = options;
        if (p[0] == '[') {
            const char *close = std::strchr(p, ']');
            // A block that is never closed leaves p at the end of the text, and the priority is
            // then looked for in text.
            p = close != nullptr ? close + 1 : p + std::strlen(p);
            if (*p == ':')
                p++;
        }
        const size_t n = std::strlen(name);
        const char *after = nullptr;
        // The full name is tried before the first colon because a name may contain one: with
        // "A:B:PRIORITY=3" and name "A:B", the first colon would lead to "B:PRIORITY=3" and the
        // priority would be missed.
        if (std::strncmp(p, name, n) == 0 && p[n] == ':')
            after = p + n + 1;
        else if (const char *colon = std::strchr(p, ':'); colon != nullptr)
            after = colon + 1;
        if (after != nullptr && starts_with(after, "PRIORITY="))
            return decimal_prefix(after + 9);
    }
    // Reached when options gives no priority at the expected place, so options wins when both have
    // one.
    if (text != nullptr && starts_with(text, "PRIORITY="))
        return decimal_prefix(text + 9);
    return 0;
}

// The ids and the count are reset along with the classifiers, so no id is left pointing at a
// released one.
void release_field_classifiers(li_builder *b)
{
    for (li_classifier *c : b->field_classifiers)
        rm_li_classifier(c, 0);
    b->field_classifiers.clear();
    b->field_classifier_ids.clear();
    b->nb_field_classifiers = 0;
}

// Lets callers pass null for a result they do not need.
void copy_out(d_string *out, const std::string &text)
{
    if (out != nullptr)
        strcpy_d_string(out, text.c_str());
}

}  // namespace

// ---------------------------------------------------------------- life cycle

li_builder *init_li_builder()
{
    auto *b = new li_builder{};
    b->default_fields_id = LI_BUILDER_NONE;
    b->ignore_fields_id = LI_BUILDER_NONE;
    b->instance_counter = 1;
    b->alphabet = new_alp_dic_d143_alph_o(100);
    b->enabled = init_hash_long(11);
    b->classifier = init_li_classifier_builder();
    // If one of the three could not be made, the others are given up too: the caller gets a
    // complete builder or null.
    if (b->alphabet == nullptr || b->enabled == nullptr || b->classifier == nullptr) {
        rm_alph_o(b->alphabet, 0);
        rm_hash_long(b->enabled, 0);
        rm_li_classifier_builder(b->classifier, 0);
        delete b;
        return nullptr;
    }
    add_count_alph_o(b->alphabet);
    // Letters 1 .. 67 are the operation codes; template instantiation tells symbols by it.
    for (uint32_t code = 1; code < LI_TOP_NB_CODES; code++)
        inAddString_alph_o(b->alphabet, li_top_to_string(code));
    b->enabled->count = 1;
    // The classifier builder uses the same alphabet, so a letter means the same name in both.
    set_labels_li_classifier_builder(b->classifier, b->alphabet);
    return b;
}

// Empties the collected entries for another round but keeps the symbols, the alphabet, the
// programs, the extended sets and the loaded resources. A name registered earlier therefore keeps
// its symbol id.
int clear_li_builder(li_builder *b)
{
    if (b == nullptr)
        return 0;
    b->nb_predicates = 0;
    b->predicate_names.clear();
    b->predicate_texts.clear();
    b->predicate_nb_args.clear();
    b->predicate_args.clear();
    b->predicate_rule_flags.clear();
    b->predicate_unique_flags.clear();
    b->predicate_priorities.clear();
    b->predicate_rule_ids.clear();
    b->nb_concepts = 0;
    b->concept_names.clear();
    b->concept_definitions.clear();
    b->concept_contextual.clear();
    b->concept_entry_kinds.clear();
    b->concept_rule_texts.clear();
    b->concept_priorities.clear();
    b->concept_coref.clear();
    b->concept_rule_ids.clear();
    b->nb_no_breaks = 0;
    b->no_break_names.clear();
    b->no_break_texts.clear();
    b->nb_triggers = 0;
    b->trigger_starts.clear();
    b->trigger_stream.clear();
    b->trigger_order.clear();
    b->trigger_symbols.clear();
    b->trigger_levels.clear();
    b->trigger_types.clear();
    b->nb_type1_triggers = 0;
    b->nb_type2_triggers = 0;
    b->next_stream_position = 0;
    b->nb_sub_triggers = 0;
    b->nb_export_tokens = 0;
    b->export_token_letters.clear();
    b->export_token_types.clear();
    b->nb_enabled = 0;
    // The table is emptied, not released, because set_concept_enable_output_li_builder goes on
    // using it.
    clear_hash_long(b->enabled);
    // The dependency object is handled only through its operation table, and either of them, or
    // the operation itself, may be unset.
    if (b->dependencies != nullptr && b->dependencies_ops != nullptr && b->dependencies_ops->clear != nullptr)
        b->dependencies_ops->clear(b->dependencies);
    // A field count of 0 with names still indexed would hand out ids past the tables.
    b->nb_fields = 0;
    b->field_ids.clear();
    b->field_names.clear();
    b->field_offsets.clear();
    b->field_names_length = 0;
    b->field_classifier_lines.clear();
    b->default_fields_id = LI_BUILDER_NONE;
    release_field_classifiers(b);
    b->nb_fullpaths = 0;
    b->fullpath_chain_length = 0;
    b->fullpath_chain.clear();
    b->fullpath_starts.clear();
    b->fullpath_index.clear();
    b->nb_not_literals = 0;
    b->not_literal_texts.clear();
    b->not_literal_names.clear();
    b->nb_rule_texts = 0;
    b->rule_texts.clear();
    b->nb_default_fields = 0;
    b->default_fields.clear();
    b->nb_ignore_fields = 0;
    b->ignore_fields.clear();
    b->nb_activations = 0;
    b->activations.clear();
    b->activation_index.clear();
    b->nb_instance_map = 0;
    b->instance_map.clear();
    return 1;
}

// Releases one use. A wrong owner number changes nothing, and with a count of 2 or more only the
// count drops: from 3, two calls bring it to 1 and the third frees the builder. A count of 0 is
// freed at once like 1.
void rm_li_builder(li_builder *b, int32_t owner)
{
    if (b == nullptr || b->owner != owner)
        return;
    if (b->count >= 2) {
        b->count--;
        return;
    }
    rm_li_classifier_builder(b->classifier, 0);
    if (b->dependencies != nullptr && b->dependencies_ops != nullptr && b->dependencies_ops->rm != nullptr)
        b->dependencies_ops->rm(b->dependencies, 0);
    if (b->concepts_object != nullptr)
        rm_concepts(b->concepts_object, 0);
    // Goes before the language package, because its release call still needs the package.
    if (b->tlp_memory != nullptr)
        rm_language_pkg_mem_engine(b->tlp_memory, b->tlp);
    if (b->tlp_context != nullptr)
        rm_language_pkg_context(b->tlp_context, 0);
    if (b->tlp != nullptr)
        rm_language_pkg(b->tlp, 0);
    release_field_classifiers(b);
    // Gives back the uses taken by add_included_eli_li_builder.
    for (eli *set : b->extended)
        rm_eli(set, 0);
    if (b->synonyms != nullptr)
        rm_clmatcher(b->synonyms, 0);
    rm_hash_long(b->enabled, 0);
    rm_alph_o(b->alphabet, 0);
    delete b;
}

// ---------------------------------------------------------------- extended rule sets

int add_included_eli_li_builder(li_builder *b, eli *set)
{
    if (b == nullptr || set == nullptr)
        return 0;
    // The builder takes a use of its own. Duplicates are not looked for: a set added twice is
    // listed twice and holds two uses, which rm_li_builder gives back one by one.
    set->count++;
    b->extended.push_back(set);
    b->nb_extended = static_cast<uint32_t>(b->extended.size());
    return 1;
}

uint32_t get_nb_included_eli_li_builder(const li_builder *b)
{
    return b != nullptr ? static_cast<uint32_t>(b->extended.size()) : 0;
}

// The set stays the builder's; no use is added for the caller. An index past the end gives null.
eli *get_included_eli_li_builder(const li_builder *b, uint32_t i)
{
    return b != nullptr && i < b->extended.size() ? b->extended[i] : nullptr;
}

uint32_t get_nb_eli_li_classifiers_li_builder(const li_builder *b)
{
    uint32_t n = 0;
    // For a null builder the count is 0, so the body never runs and b is not dereferenced.
    for (uint32_t i = 0; i < get_nb_included_eli_li_builder(b); i++)
        n += get_nb_classifiers_eli(b->extended[i]);
    return n;
}

// The extension record carries neither concept extractors nor field classifiers yet.
uint32_t get_nb_eli_li_concepts_li_builder(const li_builder *) { return 0; }
uint32_t get_nb_eli_li_classifier_fields_li_builder(const li_builder *) { return 0; }

// ---------------------------------------------------------------- symbols

uint32_t get_letter_li_builder(li_builder *b, const char *name)
{
    if (b == nullptr || b->alphabet == nullptr || name == nullptr)
        return LI_BUILDER_NONE;
    // This is more than a lookup: a name not yet in the alphabet is added to it.
    return inAddString_alph_o(b->alphabet, name);
}

// Gives the id of a name, creating the symbol on first sight. A name that is already known keeps
// its first kind, whatever kind is passed now, so a caller that needs another kind has to set it
// itself, as add_concept_li_builder does.
uint32_t register_symbol_li_builder(li_builder *b, const char *name, uint32_t kind)
{
    if (b == nullptr || name == nullptr)
        return LI_BUILDER_NONE;
    const uint32_t letter = get_letter_li_builder(b, name);
    auto [it, added] = b->symbol_ids.try_emplace(name, b->nb_symbols);
    if (!added)
        return it->second;
    b->symbol_names.emplace_back(name);
    b->symbol_letters.push_back(letter);
    b->symbol_kinds.push_back(kind);
    b->symbol_levels.push_back(0);
    b->symbol_exports.push_back(0);
    // The old count is returned after all five tables have grown, so the id is the index of the
    // new row in each of them.
    return b->nb_symbols++;
}

// Unlike get_letter_li_builder, this never adds the name.
uint32_t get_symbol_id_li_builder(const li_builder *b, const char *name)
{
    if (b == nullptr || name == nullptr)
        return LI_BUILDER_NONE;
    const auto it = b->symbol_ids.find(name);
    return it != b->symbol_ids.end() ? it->second : LI_BUILDER_NONE;
}

int is_symbol_li_builder(const li_builder *b, const char *name)
{
    return get_symbol_id_li_builder(b, name) != LI_BUILDER_NONE ? 1 : 0;
}

int is_contextual_li_builder(const li_builder *b, uint32_t id)
{
    if (b == nullptr || id >= b->nb_symbols)
        return 0;
    // Predicates count as contextual here, not only concepts defined that way.
    return b->symbol_kinds[id] == LI_SYMBOL_CONTEXTUAL || b->symbol_kinds[id] == LI_SYMBOL_PREDICATE ? 1 : 0;
}

int do_export_concept_li_builder(const li_builder *b, const char *name)
{
    // An unknown name is reported as not exported.
    const uint32_t id = get_symbol_id_li_builder(b, name);
    return id != LI_BUILDER_NONE ? static_cast<int>(b->symbol_exports[id]) : 0;
}

// ---------------------------------------------------------------- entries

uint32_t get_ruleid_li_builder(li_builder *b, const char *text)
{
    if (b == nullptr || text == nullptr)
        return 0;
    // Every call makes a new id, even for a text seen before. The id is the text's index in
    // rule_texts.
    b->rule_texts.emplace_back(text);
    return b->nb_rule_texts++;
}

int initialize_ruleids_builder(li_builder *b)
{
    if (b == nullptr)
        return 0;
    // assign replaces the whole table, so this has to run before get_ruleid_li_builder hands out
    // ids; the texts added afterwards are numbered from LI_BUILDER_NB_RULEIDS on.
    b->rule_texts.assign(std::begin(kRuleIds), std::end(kRuleIds));
    b->nb_rule_texts = LI_BUILDER_NB_RULEIDS;
    return 1;
}

// Knows the fixed ids only; for a text added by get_ruleid_li_builder it gives null.
const char *li_ruleid_to_string(uint32_t id) { return id < LI_BUILDER_NB_RULEIDS ? kRuleIds[id] : nullptr; }

// Stores one concept line as an entry: a definition, a contextual definition, a rule or a removal.
// The range test on type relies on LI_CONCEPT_REMOVE being the highest value.
int add_concept_li_builder(li_builder *b, const char *name, const char *text, const char *options, uint32_t type)
{
    if (b == nullptr || name == nullptr || type > LI_CONCEPT_REMOVE)
        return 0;
    // An empty text counts as success but leaves no trace, not even a symbol for the name.
    if (empty_text(text))
        return 1;
    // Rule texts are kept only at debug levels 1 and 2; otherwise the entry gets rule id 0.
    const uint32_t rule_id = b->debug_level == 1 || b->debug_level == 2 ? get_ruleid_li_builder(b, text) : 0;
    const bool exported = export_option(options);
    const int32_t priority = concept_priority(name, options, text);
    // A removal creates no symbol and no classifier label for its name.
    if (type != LI_CONCEPT_REMOVE) {
        const uint32_t id =
            register_symbol_li_builder(b, name, type == LI_CONCEPT_CONTEXTUAL ? LI_SYMBOL_CONTEXTUAL : LI_SYMBOL_CONCEPT);
        // Registration keeps the kind of a known name, so a contextual definition has to force it
        // here. There is no way back: a later plain definition leaves the symbol contextual.
        if (type == LI_CONCEPT_CONTEXTUAL)
            b->symbol_kinds[id] = LI_SYMBOL_CONTEXTUAL;
        add_concept_label_li_classfier_builder(b->classifier, b->symbol_letters[id]);
        // The mark is only ever set here, so one exported line is enough and later lines without
        // the option do not undo it.
        if (exported)
            b->symbol_exports[id] = 1;
    }
    const bool definition = type == LI_CONCEPT_DEFINITION || type == LI_CONCEPT_CONTEXTUAL;
    // From here each of the eight concept tables gets exactly one element, whichever branch runs.
    // A definition leaves an empty rule text and the other types leave an empty definition, which
    // keeps the indexes aligned.
    b->concept_names.emplace_back(name);
    b->concept_definitions.emplace_back(definition ? text : "");
    b->concept_contextual.push_back(type == LI_CONCEPT_CONTEXTUAL ? 1 : 0);
    if (definition) {
        b->concept_entry_kinds.push_back(static_cast<char>(LI_ENTRY_DEFINITION));
        b->concept_rule_texts.emplace_back();
    } else if (type == LI_CONCEPT_RULE) {
        b->concept_entry_kinds.push_back(static_cast<char>(LI_ENTRY_RULE));
        b->concept_rule_texts.emplace_back(text);
    } else {
        b->concept_entry_kinds.push_back(static_cast<char>(LI_ENTRY_REMOVE));
        // For name CITY and text Paris the stored rule is REMOVE_ITEM "CITY" Paris.
        b->concept_rule_texts.push_back(std::string("REMOVE_ITEM \"") + name + "\" " + text);
    }
    b->concept_priorities.push_back(priority);
    // The text is searched for the two marker spellings anywhere, without parsing it.
    b->concept_coref.push_back(std::strstr(text, "_ref{") != nullptr || std::strstr(text, "_ref[") != nullptr ? 1 : 0);
    b->concept_rule_ids.push_back(rule_id);
    b->nb_concepts++;
    return 1;
}

// Stores one predicate rule with its arguments, flags and priority, and also keeps its head, the
// name with its arguments, in a pool of distinct texts. A null argument is stored as an empty
// string.
int add_predicate_sequence_li_builder(li_builder *b, const char *name, uint32_t nb_args, const char *const *args,
                                      const char *text, int rule_flag, int unique_flag)
{
    if (b == nullptr || name == nullptr || (nb_args > 0 && args == nullptr))
        return 0;
    if (empty_text(text))
        return 1;
    // Taken before the priority is cut off, so the kept rule text still shows it.
    const uint32_t rule_id = b->debug_level == 1 || b->debug_level == 2 ? get_ruleid_li_builder(b, text) : 0;
    int32_t priority = 0;
    // "PRIORITY=7:(AND)" gives priority 7 and leaves "(AND)" as the text. If no colon follows the
    // number, the remaining text is empty.
    if (starts_with(text, "PRIORITY=")) {
        priority = decimal_prefix(text + 9);
        const char *colon = std::strchr(text, ':');
        text = colon != nullptr ? colon + 1 : text + std::strlen(text);
    }
    register_symbol_li_builder(b, name, LI_SYMBOL_PREDICATE);
    std::vector<std::string> arguments;
    // Name REL with arguments a and b gives "REL(a, b)"; without arguments it is "REL()".
    std::string composed = std::string(name) + "(";
    for (uint32_t i = 0; i < nb_args; i++) {
        arguments.emplace_back(args[i] != nullptr ? args[i] : "");
        if (i > 0)
            composed += ", ";
        composed += arguments.back();
    }
    composed += ")";
    b->predicate_names.emplace_back(name);
    b->predicate_texts.emplace_back(text);
    b->predicate_nb_args.push_back(nb_args);
    b->predicate_args.push_back(std::move(arguments));
    b->predicate_rule_flags.push_back(rule_flag != 0 ? 1 : 0);
    b->predicate_unique_flags.push_back(unique_flag != 0 ? 1 : 0);
    b->predicate_priorities.push_back(priority);
    b->predicate_rule_ids.push_back(rule_id);
    b->nb_predicates++;
    // Rules with the same head share one pooled text, though each still has its own row in the
    // predicate tables. The pool is one buffer of zero-terminated strings: "REL(a, b)" takes 9
    // characters and a terminator, so if it is the first, the next one starts at offset 10.
    if (b->predicate_text_index.try_emplace(composed, b->nb_predicate_texts).second) {
        b->predicate_text_offsets.push_back(b->predicate_text_length);
        b->predicate_text_buffer.append(composed);
        b->predicate_text_buffer.push_back(0);
        b->predicate_text_length = static_cast<uint32_t>(b->predicate_text_buffer.size());
        b->nb_predicate_texts++;
    }
    return 1;
}

int add_no_break_li_builder(li_builder *b, const char *text)
{
    if (b == nullptr)
        return 0;
    if (empty_text(text))
        return 1;
    // The name comes from the running number: no_break_0, no_break_1 and so on. After
    // clear_li_builder the numbers start again and the names find their earlier symbols.
    const std::string name = "no_break_" + std::to_string(b->nb_no_breaks);
    b->no_break_names.push_back(name);
    b->no_break_texts.emplace_back(text);
    b->nb_no_breaks++;
    register_symbol_li_builder(b, name.c_str(), LI_SYMBOL_NO_BREAK);
    return 1;
}

int add_plio_exec_li_builder(li_builder *b, const char *name, const char *path)
{
    if (b == nullptr || name == nullptr || path == nullptr)
        return 0;
    // The index keeps the first program given under a name, while the tables below take every one.
    b->program_index.try_emplace(name, b->nb_programs);
    b->program_names.emplace_back(name);
    b->program_paths.emplace_back(path);
    b->nb_programs++;
    return 1;
}

// ---------------------------------------------------------------- settings

int set_priority_val_li_builder(li_builder *b, const char *name, int32_t value)
{
    if (b == nullptr || empty_text(name))
        return 0;
    // Priorities are held by the classifier builder, so its own lookups and
    // get_priority_val_li_builder see the same values.
    return set_priority_val_li_classifier_builder(b->classifier, name, value);
}

int32_t get_priority_val_li_builder(const li_builder *b, const char *name)
{
    if (b == nullptr || name == nullptr)
        return 0;
    return get_priority_val_li_classifier_builder(b->classifier, name);
}

// The value is not looked at: naming the concept is what enables it.
int set_concept_enable_output_li_builder(li_builder *b, const char *name, int32_t)
{
    if (b == nullptr || empty_text(name))
        return 0;
    const uint32_t letter = get_letter_li_builder(b, name);
    // The table holds each letter once, whereas nb_enabled counts the calls, repeated names
    // included.
    if (get_info_hash_long(static_cast<int32_t>(letter), b->enabled) == LI_BUILDER_NONE)
        add_elt_hash_long(b->enabled, static_cast<int32_t>(letter), 1);
    b->nb_enabled++;
    return 1;
}

int set_tagger_needed_li_builder(li_builder *b, const char *token)
{
    // Only a token that begins with a colon switches the tagger on; for others 0 is returned and
    // the flag stays as it was.
    if (b == nullptr || token == nullptr || token[0] != ':')
        return 0;
    b->classifier->flag_tagger = 1;
    return 1;
}

int set_export_token_type_li_builder(li_builder *b, const char *name, uint32_t type)
{
    if (b == nullptr || empty_text(name))
        return 0;
    // The letter and the type share an index. A name given twice gets two rows.
    b->export_token_letters.push_back(get_letter_li_builder(b, name));
    b->export_token_types.push_back(type);
    b->nb_export_tokens++;
    return 1;
}

int set_para_flag_li_builder(li_builder *b, int32_t flag)
{
    if (b == nullptr)
        return 0;
    set_para_flag_li_classifier_builder(b->classifier, flag);
    return 1;
}

int set_tlp_li_builder(li_builder *b, language_pkg *tlp)
{
    if (b == nullptr || tlp == nullptr)
        return 0;   // a package that failed to load is not installed
    // The new use is taken before the old package is released; otherwise installing the same
    // package again could destroy it.
    tlp->ref_count++;
    // The working memory was made for the old package, so it goes first.
    // update_stemming_entry_li_builder makes a new one when it needs it.
    if (b->tlp_memory != nullptr) {
        rm_language_pkg_mem_engine(b->tlp_memory, b->tlp);
        b->tlp_memory = nullptr;
    }
    if (b->tlp != nullptr)
        rm_language_pkg(b->tlp, 0);
    b->tlp = tlp;
    return 1;
}

int set_synonym_list_li_builder(li_builder *b, clmatcher *synonyms)
{
    if (b == nullptr || synonyms == nullptr)
        return 0;
    // Counted before the old list is released, so passing the list already installed does not free
    // it.
    synonyms->count++;
    if (b->synonyms != nullptr)
        rm_clmatcher(b->synonyms, 0);
    b->synonyms = synonyms;
    return 1;
}

int set_concepts_li_builder(li_builder *b, concepts *object)
{
    if (b == nullptr || object == nullptr)
        return 0;
    // Same order as for the synonyms: take the new use, then give up the old one.
    object->ref_count++;
    if (b->concepts_object != nullptr)
        rm_concepts(b->concepts_object, 0);
    b->concepts_object = object;
    return 1;
}

// Swaps the alphabet in the builder and the classifier builder together. Letters already stored,
// as in symbol_letters, are not translated, so the new alphabet must give the names in use the
// same letters, or the swap must come before names are registered.
int set_alph_o_li_builder(li_builder *b, alph_o *alphabet)
{
    if (b == nullptr || alphabet == nullptr)
        return 0;
    add_count_alph_o(alphabet);
    if (b->classifier->labels != nullptr)
        rm_alph_o(b->classifier->labels, 0);
    // Cleared so that the released alphabet is no longer reachable when the new labels are set
    // below.
    b->classifier->labels = nullptr;
    rm_alph_o(b->alphabet, 0);
    b->alphabet = alphabet;
    set_labels_li_classifier_builder(b->classifier, alphabet);
    return 1;
}

// The tokenizer lives in the classifier builder. It is returned without a new use, and is null
// when none was set.
tokenizer_o *get_tkzo_li_builder(const li_builder *b) { return b != nullptr ? b->classifier->tokenizer : nullptr; }

void tolower_match_string_li_builder(d_string *out, const char *text, const li_builder *b)
{
    if (b != nullptr && out != nullptr && text != nullptr)
        tolower_match_string_li_classifier_builder(out, text, b->classifier);
}

int is_cis_concept_match_li_builder(const li_builder *b, const char *name)
{
    return b != nullptr && name != nullptr ? is_cis_concept_match_li_classifier_builder(b->classifier, name) : 0;
}

int set_cis_match_concept_li_builder(li_builder *b, const char *name)
{
    return b != nullptr && name != nullptr ? set_cis_match_concept_li_classifier_builder(b->classifier, name) : 0;
}

// ---------------------------------------------------------------- terms

int is_actual_word_token_li_builder(const li_builder *b, const char *token)
{
    // A token beginning with a colon is never a plain word; set_tagger_needed_li_builder looks for
    // the same mark.
    if (b == nullptr || empty_text(token) || token[0] == ':')
        return 0;
    if (std::strcmp(token, "_w") == 0 || std::strcmp(token, "_cap") == 0)
        return 0;
    // The answer depends on what has been registered so far: a name counts as a plain word until
    // its concept is added to the symbols or to the classifier builder.
    if (is_symbol_li_builder(b, token))
        return 0;
    if (get_concept_id_from_name_li_classifier_builder(b->classifier, token) != LI_CLASSIFIER_BUILDER_NONE)
        return 0;
    return 1;
}

// Splits a token at its first "@": "run@V" gives "run" and "V", and "run@" gives an empty tag;
// both return 1. For "a@home" the parts are written as well, but the result is 0 because the tag
// is longer than one letter.
int is_stemming_word_li_builder(d_string *word, d_string *tag, const char *token, const li_builder *)
{
    if (token == nullptr)
        return 0;
    const char *at = std::strchr(token, '@');
    if (at == nullptr)
        return 0;
    copy_out(word, std::string(token, static_cast<size_t>(at - token)));
    copy_out(tag, at + 1);
    const char *t = at + 1;
    // Has to be tested before the next line, which reads t[1]; that would lie past the terminator
    // when the tag is empty.
    if (t[0] == 0)
        return 1;
    return t[1] == 0 && std::strchr("NAVnav", t[0]) != nullptr ? 1 : 0;
}

uint32_t get_new_concept_li_builder(d_string *name, const char *word, int insensitive, char tag, li_builder *b)
{
    // Word, case flag and tag are joined into one key: run with flag 1 and tag V gives
    // "runCJS1TAGV". The same word with another flag or tag is therefore a separate concept.
    std::string text = std::string(word != nullptr ? word : "") + "CJS" + std::to_string(insensitive) + "TAG";
    if (tag != 0)
        text.push_back(tag);
    copy_out(name, text);
    if (b == nullptr || b->alphabet == nullptr)
        return LI_BUILDER_NONE;
    // A lookup only, so LI_BUILDER_NONE tells the caller that the concept has not been made yet.
    const uint32_t letter = inString_alph_o(b->alphabet, text.c_str(), nullptr);
    return letter;
}

// Makes the classifier concept for a word@TAG term, with one entry for each form the language
// package gives. Returns 1 only when the package gave no forms and the word itself was entered; 0
// covers all other outcomes, including a concept that already exists.
int update_stemming_entry_li_builder(d_string *concept_name, const char *word, const char *tag, int insensitive,
                                     li_builder *b, li_builder_engine *engine)
{
    if (b == nullptr || word == nullptr || tag == nullptr)
        return 0;
    if (b->tlp_context == nullptr)
        b->tlp_context = init_language_pkg_context();
    const std::string surface = std::string(word) + "@" + tag;
    // Without a language package the term keeps its written form, such as "run@V", as its name,
    // and no classifier entry is made.
    if (b->tlp == nullptr) {
        copy_out(concept_name, surface);
        return 0;
    }
    char pos = 0;
    if (tag[0] != 0) {
        if (std::strchr("NAVnav", tag[0]) == nullptr) {
            QV_RAISE_AT(kModule, __LINE__, __func__, "Unknown %s tag in the stemming rule", tag);
            return 0;
        }
        // Clearing bit 0x20 makes an ASCII letter upper case: v (0x76) becomes V (0x56). Both
        // spellings of the tag thus lead to the same concept.
        pos = static_cast<char>(tag[0] & ~0x20);
    }
    if (b->tlp_context != nullptr) {
        // The context is kept from call to call, so both fields are set every time; an empty tag
        // must switch off the limit left by an earlier term.
        b->tlp_context->use_tag_initial = pos != 0 ? 1 : 0;
        b->tlp_context->tag_initial = pos;
    }
    // A known key means the entries were made by an earlier call. concept_name has been filled by
    // then, so the caller can use it in this case too.
    if (get_new_concept_li_builder(concept_name, word, insensitive, pos, b) != LI_BUILDER_NONE)
        return 0;
    // The key is read back from the caller's string, so concept_name must not be null once a
    // language package is installed.
    const std::string concept_text(get_buff_d_string(concept_name));
    std::string base(word);
    if (insensitive) {
        // The concept is marked case-insensitive and the word is lowered with the classifier
        // builder's own mapping before its forms are generated.
        set_cis_match_concept_li_classifier_builder(b->classifier, concept_text.c_str());
        // The string is borrowed from the engine's pool if there is an engine and made here if
        // not, so it has to be given back the same way.
        d_string *lower = engine != nullptr ? get_ds_dt_engine(engine->pool) : init_d_string(base.size());
        tolower_match_string_li_classifier_builder(lower, base.c_str(), b->classifier);
        base = get_buff_d_string(lower);
        if (engine != nullptr)
            release_ds_dt_engine(engine->pool, lower);
        else
            free_d_string(lower);
    }
    if (b->tlp_memory == nullptr)
        b->tlp_memory = init_language_pkg_mem_engine(b->tlp);
    d_string *forms = engine != nullptr ? get_ds_dt_engine(engine->pool) : init_d_string(100);
    const uint32_t nb =
        generate_morpho_equivalent_language_pkg(forms, base.c_str(), b->tlp_context, b->tlp, b->tlp_memory);
    // The forms lie one after another, each ending in a zero: with "run" and "runs", p moves on by
    // 4 to reach the second. They are copied because the buffer is given back before they are
    // used.
    std::vector<std::string> entries;
    const char *p = get_buff_d_string(forms);
    for (uint32_t i = 0; i < nb; i++) {
        entries.emplace_back(p);
        p += entries.back().size() + 1;
    }
    if (engine != nullptr)
        release_ds_dt_engine(engine->pool, forms);
    else
        free_d_string(forms);
    // Decided before the fallback below fills the list, after which the two cases could no longer
    // be told apart.
    const int result = entries.empty() ? 1 : 0;
    if (entries.empty())
        entries.push_back(base);
    for (std::string &entry : entries)
        add_classifier_entry_li_classifier_builder(b->classifier, concept_text.c_str(), entry.data());
    // Links the internal key to the term as written, for example "runCJS1TAGV" to "run@V", so the
    // original spelling can be found from the concept's letter.
    b->stemming_map[get_letter_li_builder(b, concept_text.c_str())] = get_letter_li_builder(b, surface.c_str());
    return result;
}
