// li_rule_compile: rules into triggers of the builder's trigger store.
#include "qvkowa/li_build/li_rule_compile.h"

#include <cstring>
#include <string>
#include <vector>

#include "qvkowa/li_build/li_builder.h"
#include "qvkowa/li_build/li_builder_engine.h"
#include "qvkowa/li_build/li_deps.h"
#include "qvkowa/li_build/li_parse_rule.h"
#include "qvkowa/li_build/li_repository.h"
#include "qvkowa/li_build/li_rule.h"
#include "qvkowa/li_build/li_template.h"
#include "qvkowa/li_build/li_term_compile.h"
#include "qvkowa/li_build/li_trigger_store.h"
#include "qvltk/ty.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"

namespace {

// Turns a builder's rules into triggers, flat lists of 32-bit letters, and adds them to the
// builder's store. Definitions, sequences, no-break and internal entries are assembled token by
// token in the engine's stack1: begin, open_match, a letter per term, the program part, then
// store. Operator rules go through prepare_parse and parse_rule instead, have their program part
// appended to the parsed trigger, and are flattened and expanded by store_operator_rule.
// compile_all_li_rule walks the builder's tables and stops at the first 0. The compilers share the
// engine's scratch, so an engine compiles one rule at a time.
constexpr const char *kModule = "VXQV.qvkowa.li_build.li_rule";
// No-break and internal triggers carry this value directly; the other kinds reach it only through
// priority_of.
constexpr uint32_t kDefaultPriority = 10;

using Letters = std::vector<uint32_t>;

// Everything one compiler needs, set up once per rule.
struct Rule {
    li_builder *builder;
    li_builder_engine *engine;
    const char *name;
    // Copied from the builder in begin. 0 adds no debug letters, any other value adds the rule
    // head, and exactly 2 also moves group positions into the program part.
    uint32_t debug;
    uint32_t name_letter;
    Letters &ops;   // the trigger being assembled, in the engine's scratch so it keeps its room
};

// An empty name fails here but an empty text passes. The compilers answer 0 on failure, which ends
// the whole run in compile_all_li_rule, so that function skips missing texts before calling them.
bool ready(li_builder *builder, li_builder_engine *engine, const char *name, const char *text)
{
    return builder != nullptr && engine != nullptr && name != nullptr && name[0] != 0 && text != nullptr &&
           builder->alphabet != nullptr && builder->classifier != nullptr;
}

uint32_t letter_of(li_builder *builder, const char *text) { return get_letter_li_builder(builder, text); }

// A given priority of 0 means none was given, so 0 cannot be requested explicitly. The order is
// the given value, then the one registered for the name, then the default: given 0 and named 0
// yields 10, given 0 and named 25 yields 25.
uint32_t priority_of(const li_builder *builder, const char *name, int32_t given)
{
    if (given != 0)
        return static_cast<uint32_t>(given);
    const int32_t named = get_priority_val_li_builder(builder, name);
    return named != 0 ? static_cast<uint32_t>(named) : kDefaultPriority;
}

// Index of the last term read so far, counted from 0: three terms give 2. With no terms it stays
// at 0, since the unsigned subtraction would otherwise wrap to 4294967295.
uint32_t end_term(size_t nb_terms) { return nb_terms > 0 ? static_cast<uint32_t>(nb_terms - 1) : 0; }

bool is_exported(const li_builder *builder, const char *name) { return do_export_concept_li_builder(builder, name) != 0; }

// 61 and the rule id, at debug level 1 or 2.
void push_debug_head(Rule &r, uint32_t rule_id)
{
    if (r.debug == 0)
        return;
    // The head is written even when the rule has no id; only the id pair depends on
    // LI_BUILDER_NONE.
    r.ops.push_back(LI_TOP_RULE_PARAMS);
    if (rule_id != LI_BUILDER_NONE)
        r.ops.insert(r.ops.end(), {LI_TOP_RULEID, rule_id});
}

// The result is the engine's strings1 itself, not a copy, and the compilers iterate over it
// directly. A second call before such a loop ends would replace the tokens being walked; names
// collected during a loop therefore go to strings2.
std::vector<std::string> &tokens_of(Rule &r, const char *text)
{
    std::vector<std::string> &tokens = r.engine->strings1;
    get_tokens_li_term(tokens, text, r.builder);
    return tokens;
}

uint32_t term_letter(Rule &r, const std::string &token)
{
    return get_term_letter_li_term(r.builder, r.engine, token.c_str(), r.name, 1);
}

// 2, and 50 with the field id of a "_FIELDS:" prefix or the default; returns the terms' text.
const char *open_match(Rule &r, const char *text)
{
    uint32_t field = LI_BUILDER_NONE;
    const char *rest = get_field_prefix_li_term(text, r.builder, &field);
    r.ops.push_back(LI_TOP_START_MATCH);
    if (field != LI_BUILDER_NONE)
        r.ops.insert(r.ops.end(), {LI_START_FIELD, field});
    return rest;
}

int store(Rule &r, uint32_t symbol, uint32_t type)
{
    return add_letters_li_builder(r.builder, r.ops.data(), static_cast<uint32_t>(r.ops.size()), symbol, type);
}

Rule begin(li_builder *builder, li_builder_engine *engine, const char *name)
{
    // Rule keeps a reference to stack1, so beginning a second rule on the same engine empties the
    // letters of the first. Clearing also removes what the previous rule left, which would
    // otherwise be stored in front of this one.
    engine->stack1.clear();
    return Rule{builder, engine, name, builder->debug_level, letter_of(builder, name), engine->stack1};
}

int finish(const Rule &, int result) { return result; }

// Letters of a trigger.
void letters_of(Letters &out, const li_trigger *t)
{
    // Cleared first because expand_alternatives_li_rule reuses one vector for successive
    // alternatives. The trigger holds signed values; the cast restores the unsigned letter, so a
    // stored -1 reads back as 4294967295.
    out.clear();
    const int32_t *p = get_pointer_dl_tab(t->ops);
    for (uint32_t k = 0; k < t->nb_ops; k++)
        out.push_back(static_cast<uint32_t>(p[k]));
}


// Where a host calls OR set `set` before its program part: the position of that 17, or
// npos. Operands are stepped over, so a distance or field id equal to 17 is not taken for it.
size_t host_position(const Letters &host, uint32_t set)
{
    for (size_t k = 0; k < host.size(); k++) {
        const uint32_t op = host[k];
        if (op == LI_TOP_SET_PROG_POINTER)
            break;
        if (op == LI_TOP_START_RTN && k + 1 < host.size() && host[k + 1] == set)
            return k;
        if (li_top_takes_operand(op))
            k++;
    }
    return std::string::npos;
}

}   // namespace

// Stores one further trigger per alternative of the rule's OR sets. Each is the host's letters up
// to the call of the set, followed by the alternative's own letters: when the call sits at index
// 4, letters 0 to 3 are kept and the call itself is dropped. The main trigger is only the first
// host here; the caller has already stored it. With no sets the result is 1 and nothing is added.
// A failure gives 0 at once, leaving the triggers already added in place.
int expand_alternatives_li_rule(li_builder *builder, li_parse_rule_idata *state, const uint32_t *main, uint32_t nb,
                                uint32_t symbol, uint32_t type, int32_t offset)
{
    if (builder == nullptr || state == nullptr || (main == nullptr && nb > 0))
        return 0;
    std::vector<Letters> hosts{Letters(main, main + nb)};
    li_trigger *segments = new_trigger_li_parse_trigger_set(state->pool);
    if (segments == nullptr)
        return 0;
    Letters alternative, made;
    // Sets are taken from the highest number down. A finished alternative joins hosts, so a call
    // it makes to a lower-numbered set is found when the loop gets there; counting upwards would
    // miss such nested sets.
    for (uint32_t k = state->nb_alternative_sets; k >= 1; k--) {
        auto *set = static_cast<li_trigger *>(get_at_dp_tab(state->alternative_sets, k - 1));
        if (set == nullptr)
            continue;
        if (flatten_trigger_li_trigger(segments, set, state, offset, static_cast<int32_t>(k - 1)) == 0)
            return 0;
        // Set numbers start at 1 and are shifted by the sets of earlier rules: with offset 5, the
        // set at index 1 (k = 2) is number 7. This must agree with the offset handed to the
        // flattening, or host_position finds no call.
        const uint32_t number = static_cast<uint32_t>(static_cast<int64_t>(k) + offset);
        for (uint32_t i = 0; i < segments->nb_nested; i++) {
            letters_of(alternative, static_cast<const li_trigger *>(get_at_dp_tab(segments->nested, i)));
            size_t host = 0, at = std::string::npos;
            for (; host < hosts.size() && at == std::string::npos; host++)
                at = host_position(hosts[host], number);
            if (at == std::string::npos)
                continue;   // nothing calls this set: the alternative is dropped
            // The search loop advances host once more after a hit, hence the minus one. This
            // reference points into hosts and dies at the push_back below, so the letters are
            // copied into made first.
            const Letters &prefix = hosts[host - 1];
            made.assign(prefix.begin(), prefix.begin() + static_cast<std::ptrdiff_t>(at));
            made.insert(made.end(), alternative.begin(), alternative.end());
            if (add_letters_li_builder(builder, made.data(), static_cast<uint32_t>(made.size()), symbol, type) == 0)
                return 0;
            hosts.push_back(made);
        }
    }
    return 1;
}

namespace {

// Readies the engine's parse state for one operator rule.
li_parse_rule_idata *prepare_parse(li_builder *builder, li_builder_engine *engine, const char *name, uint32_t kind,
                                   int coref)
{
    li_parse_rule_idata *state = get_li_parse_rule_idata(engine);
    li_term_scratch *scratch = get_term_scratch_li_builder_engine(engine);
    if (state == nullptr || scratch == nullptr)
        return nullptr;
    // Clearing the state takes the repository's current grammar (a grammar borrowed earlier
    // is gone once the repository was replaced or deleted), so it is checked after.
    clear_li_parse_rule_idata(state);
    if (state->grammar == nullptr) {
        QV_RAISE_AT(kModule, __LINE__, "build_from_concept_rule_li_builder",
                    "No operator rule grammar: the grammar repository was not created");
        return nullptr;
    }
    // The grammar run fills this scratch and the counters below, and the compilers read them
    // afterwards. Left uncleared, markers, labels or term lists of the previous rule would end up
    // in this rule's program part.
    clear_rule_li_term_scratch(scratch);
    state->builder = builder;
    state->engine = engine;
    strcpy_d_string(state->concept_name, name);
    state->named = 1;
    state->kind = static_cast<int32_t>(kind);
    state->coref = coref;
    state->or_unless = 0;
    state->nb_strings = 0;
    state->nb_coref_strings = 0;
    return state;
}

// Runs the grammar; the top trigger, or null when the text yields none.
li_trigger *parse_rule(li_parse_rule_idata *state, const char *text)
{
    // Null here is not treated as an error by the callers: they return 1, so a text the grammar
    // rejects produces no trigger and the build goes on.
    if (parse_str_ty(state, text, state->grammar, state->parser) != 1)
        return nullptr;
    return get_top_trigger_li_parse_rule_idata(state);
}

int append(li_trigger *top, const Letters &ops)
{
    for (const uint32_t op : ops)
        if (push_op_li_trigger(top, op) == 0)
            return 0;
    return 1;
}

// Flattens the rule, stores it and its alternatives, and counts its OR sets into the build's.
int store_operator_rule(li_builder *builder, li_parse_rule_idata *state, li_trigger *top,
                        uint32_t symbol, uint32_t type)
{
    // The count before this rule is its offset, read once so that the main trigger and its
    // alternatives number their sets alike. With 4 sets counted so far, a rule with two sets uses
    // 5 and 6.
    const auto offset = static_cast<int32_t>(builder->nb_sub_triggers);
    li_trigger *flat = new_trigger_li_parse_trigger_set(state->pool);
    if (flat == nullptr || flatten_trigger_li_trigger(flat, top, state, offset, LI_PARSE_NO_ALTERNATIVE) == 0)
        return 0;
    Letters main;
    letters_of(main, flat);
    if (add_letters_li_builder(builder, main.data(), static_cast<uint32_t>(main.size()), symbol, type) == 0)
        return 0;
    const int done =
        expand_alternatives_li_rule(builder, state, main.data(), static_cast<uint32_t>(main.size()), symbol, type, offset);
    // Done after the expansion, which still needs the old offset. The next rule then starts beyond
    // this one's sets, 7 in the example above, so their numbers never collide.
    builder->nb_sub_triggers += state->nb_alternative_sets;
    return done;
}

// The 65 block: the number of string arguments, then per string its terms.
void push_term_lists(Letters &ops, uint32_t nb_strings, const li_term_scratch *scratch)
{
    // The count has to match the lists the grammar run left in term_lists. That is why coreference
    // rules pass nb_coref_strings and predicate rules pass nb_strings.
    ops.push_back(LI_TOP_START_OR_UNLESS_TYPE);
    ops.push_back(nb_strings);
    ops.insert(ops.end(), scratch->term_lists.begin(), scratch->term_lists.end());
    ops.push_back(LI_TOP_END_OR_UNLESS_TYPE);
}

bool is_opener(const std::string &token) { return is_group_opener_li_term(token.c_str(), nullptr) != 0; }

}   // namespace

uint32_t get_concept_rule_kind_li_rule(int remove_item, const char *text)
{
    if (remove_item != 0)
        return LI_COMPILE_KIND_REMOVE_ITEM;
    // A case-sensitive substring search over the raw text, made before any parsing; a null text is
    // plain. The kind goes into the parse state and later becomes the type under which the
    // triggers are stored.
    return text != nullptr && std::strstr(text, "UNLESS") != nullptr ? LI_COMPILE_KIND_UNLESS : LI_COMPILE_KIND_PLAIN;
}

int compile_concept_li_rule(li_builder *builder, li_builder_engine *engine, const char *name, const char *text,
                            int32_t priority, uint32_t rule_id, int contextual)
{
    if (!ready(builder, engine, name, text))
        return 0;
    const uint32_t symbol =
        register_symbol_li_builder(builder, name, contextual != 0 ? LI_SYMBOL_CONTEXTUAL : LI_SYMBOL_CONCEPT);
    Rule r = begin(builder, engine, name);
    const bool deep = r.debug == 2;
    // The pushes of the context group name the concept; at debug level 2 its positions go
    // to the program part instead and the whole match is pushed.
    const bool whole = contextual == 0 || deep;
    // Has to come before the term loop: it writes the opening letters of the match and strips the
    // field prefix, so that only the terms are tokenized.
    const char *rest = open_match(r, text);
    if (whole)
        r.ops.push_back(LI_TOP_START_PUSH);
    bool exported = is_exported(builder, name);
    // Only one context group is recognised. Without the contextual flag the state starts at AFTER,
    // so braces are handed to term_letter like ordinary tokens, as is a second "_c{" once the
    // first group has closed.
    enum { BEFORE, INSIDE, AFTER } group = contextual != 0 ? BEFORE : AFTER;
    uint32_t start = 0, nb_terms = 0;
    uint32_t end = LI_BUILDER_NONE;
    for (const std::string &token : tokens_of(r, rest)) {
        if (group == BEFORE && token == "_c{") {
            group = INSIDE;
            // Positions count terms, not tokens, because the braces skip the increment below. Two
            // terms, then "_c{", two more terms and "}" give start 2 and end 3.
            if (deep)
                start = nb_terms;
            else
                r.ops.push_back(LI_TOP_START_PUSH);
            continue;
        }
        if (group == INSIDE && (token == "}" || token == "}>")) {
            group = AFTER;
            exported = exported || token == "}>";
            if (deep) {
                end = end_term(nb_terms);
            } else {
                r.ops.insert(r.ops.end(), {LI_TOP_END_PUSH, r.name_letter});
                if (exported)
                    r.ops.push_back(LI_TOP_EXPORT);
            }
            continue;
        }
        r.ops.push_back(term_letter(r, token));
        nb_terms++;
    }
    // Reached without an end when the rule has no group, or when its group was never closed; the
    // range then runs to the last term.
    if (end == LI_BUILDER_NONE)
        end = end_term(nb_terms);
    if (whole)
        r.ops.insert(r.ops.end(), {LI_TOP_END_PUSH, r.name_letter});
    // The match part must be closed before the program part opens. Program and priority directly
    // follow the pointer, the debug letters come after them, and the long end is pushed last.
    r.ops.insert(r.ops.end(), {LI_TOP_END_MATCH, LI_TOP_SET_PROG_POINTER, LIT_PROGT_CONCEPT_SEQUENCE,
                               priority_of(builder, name, priority)});
    push_debug_head(r, rule_id);
    if (deep) {
        r.ops.insert(r.ops.end(), {LI_TOP_RULE_START_PARAMS, LI_TOP_C_MARKER, start, end});
        if (exported)
            r.ops.push_back(LI_TOP_EXPORT);
        r.ops.push_back(LI_TOP_RULE_END_PARAMS);
    }
    r.ops.push_back(LI_TRIGGER_LONG_END);
    return finish(r, store(r, symbol, LI_TRIGGER_PLAIN));
}

int compile_coref_concept_li_rule(li_builder *builder, li_builder_engine *engine, const char *name, const char *text,
                                  int32_t priority, uint32_t rule_id)
{
    if (!ready(builder, engine, name, text))
        return 0;
    const uint32_t symbol = register_symbol_li_builder(builder, name, LI_SYMBOL_CONCEPT);
    Rule r = begin(builder, engine, name);
    const char *rest = open_match(r, text);
    r.ops.push_back(LI_TOP_START_PUSH);
    std::vector<std::string> &openers = engine->strings2;
    // openers and starts are parallel stacks, pushed and popped together, so groups may nest here.
    // They live in strings2 and stack2 because strings1 holds the tokens being walked and stack1
    // the trigger.
    openers.clear();
    std::vector<uint32_t> &starts = engine->stack2;
    starts.clear();
    Letters context, records;
    uint32_t nb_terms = 0;
    for (const std::string &token : tokens_of(r, rest)) {
        if (is_opener(token)) {
            openers.push_back(token);
            starts.push_back(nb_terms);
            continue;
        }
        // Any token beginning with a brace closes the innermost group, whatever its suffix. The
        // early return of 1 lets the build continue; the symbol stays registered although no
        // trigger is stored.
        if (token[0] == '}') {
            if (openers.empty())
                return finish(r, 1);   // unbalanced: no trigger, as the checker reports it
            const std::string opener = openers.back();
            const uint32_t start = starts.back(), end = end_term(nb_terms);
            openers.pop_back();
            starts.pop_back();
            uint32_t code = LI_TOP_REF_MARKER;
            if (token == "}_F")
                code = LI_TOP_REF_FOLLOW_MARKER;
            else if (token == "}_P")
                code = LI_TOP_REF_PRECEDE_MARKER;
            else if (token == "}>")
                code = LI_TOP_REF_EXPORT_MARKER;
            // The closer's suffix has no effect on a context group, and assign lets the last one
            // closed win. Groups whose opener matches none of these forms leave no record, though
            // their terms still take part in the match.
            if (opener == "_c{") {
                context.assign({LI_TOP_C_MARKER, start, end});
            } else if (opener == "_ref{") {
                records.insert(records.end(), {code, r.name_letter, start, end});
            } else if (opener.compare(0, 5, "_ref[") == 0 && opener.size() >= 7 &&
                       opener.compare(opener.size() - 2, 2, "]{") == 0) {
                // Removes the 5 letters of "_ref[" and the 2 of "]{". For "_ref[HEAD]{", 11
                // letters long, this is substr(5, 4), giving HEAD. The minimum length of 7 keeps
                // prefix and suffix from overlapping.
                const std::string target = opener.substr(5, opener.size() - 7);
                records.insert(records.end(), {code, letter_of(builder, target.c_str()), start, end});
            }
            continue;
        }
        r.ops.push_back(term_letter(r, token));
        nb_terms++;
    }
    // References need a context to attach to, so without a "_c{" group the whole match serves:
    // four terms give the range 0 to 3. The context is kept apart from the records so that it
    // precedes them even when its group closes last.
    if (context.empty() && !records.empty())
        context.assign({LI_TOP_C_MARKER, 0, end_term(nb_terms)});
    r.ops.insert(r.ops.end(), {LI_TOP_END_PUSH, r.name_letter, LI_TOP_END_MATCH, LI_TOP_SET_PROG_POINTER,
                               LIT_PROGT_COREF_SEQUENCE, priority_of(builder, name, priority)});
    r.ops.insert(r.ops.end(), context.begin(), context.end());
    r.ops.insert(r.ops.end(), records.begin(), records.end());
    push_debug_head(r, rule_id);
    if (r.debug == 2)
        r.ops.insert(r.ops.end(), {LI_TOP_RULE_START_PARAMS, LI_TOP_RULE_END_PARAMS});
    r.ops.push_back(LI_TRIGGER_LONG_END);
    return finish(r, store(r, symbol, LI_TRIGGER_PLAIN));
}

int compile_concept_rule_li_rule(li_builder *builder, li_builder_engine *engine, const char *name, const char *text,
                                 int32_t priority, uint32_t rule_id, uint32_t kind, int coref)
{
    if (!ready(builder, engine, name, text) || kind > LI_COMPILE_KIND_UNLESS)
        return 0;
    // Debug level 2 compiles every operator concept rule in coreference form, which makes the
    // program part carry the markers. The parse must know this beforehand, since state->coref is
    // set before the grammar runs.
    const bool coref_mode = coref != 0 || builder->debug_level == 2;
    li_parse_rule_idata *state = prepare_parse(builder, engine, name, kind, coref_mode ? 1 : 0);
    if (state == nullptr)
        return 0;
    // Registered before parsing, so a rule whose text does not parse still leaves its concept name
    // known to the builder.
    const uint32_t symbol = register_symbol_li_builder(builder, name, LI_SYMBOL_CONCEPT);
    li_trigger *top = parse_rule(state, text);
    if (top == nullptr)
        return 1;
    const li_term_scratch *scratch = engine->terms;
    Rule r = begin(builder, engine, name);
    uint32_t program = LIT_PROGT_CONCEPT_SEQUENCE;
    // Removal takes precedence over coreference for the program number, but in coreference mode
    // the markers and debug letters below are still written.
    if (kind == LI_COMPILE_KIND_REMOVE_ITEM)
        program = LIT_PROGT_REMOVE_ITEM;
    else if (coref_mode)
        program = LIT_PROGT_COREF_RULE;
    // stack1 holds just the program part here. The match part is already in top, and append puts
    // these letters behind it before the trigger is flattened.
    r.ops.insert(r.ops.end(), {LI_TOP_SET_PROG_POINTER, program, priority_of(builder, name, priority)});
    if (coref_mode) {
        r.ops.insert(r.ops.end(), scratch->markers.begin(), scratch->markers.end());
        push_debug_head(r, rule_id);
        if (r.debug == 2)
            r.ops.insert(r.ops.end(), {LI_TOP_RULE_START_PARAMS, LI_TOP_RULE_END_PARAMS});
        if (state->or_unless != 0)
            push_term_lists(r.ops, state->nb_coref_strings, scratch);
    } else if (rule_id != LI_BUILDER_NONE) {
        // Independent of the debug level at this point; compile_all_li_rule passes LI_BUILDER_NONE
        // at level 0, so its rules carry ids only while debugging.
        r.ops.insert(r.ops.end(), {LI_TOP_RULEID, rule_id});
    }
    if (append(top, r.ops) == 0)
        return finish(r, 0);
    return finish(r, store_operator_rule(builder, state, top, symbol, kind));
}

int compile_predicate_rule_li_rule(li_builder *builder, li_builder_engine *engine, const char *name, const char *text,
                                   int32_t priority, uint32_t rule_id, int unique)
{
    if (!ready(builder, engine, name, text))
        return 0;
    const uint32_t kind = get_concept_rule_kind_li_rule(0, text);
    // Coreference is off whatever the debug level, unlike in concept rules; level 2 writes the
    // argument records in params instead.
    li_parse_rule_idata *state = prepare_parse(builder, engine, name, kind, 0);
    if (state == nullptr)
        return 0;
    const uint32_t symbol = register_symbol_li_builder(builder, name, LI_SYMBOL_PREDICATE);
    li_trigger *top = parse_rule(state, text);
    if (top == nullptr)
        return 1;
    const li_term_scratch *scratch = engine->terms;
    Rule r = begin(builder, engine, name);
    // The predicate's own letter is pushed on the stack ahead of the program pointer, as
    // compile_sequence_li_rule also does. The labels gathered by the grammar follow the priority
    // directly.
    r.ops.insert(r.ops.end(), {LI_TOP_PUSH_STACK, r.name_letter, LI_TOP_SET_PROG_POINTER,
                               unique != 0 ? LIT_PROGT_PREDICATE_SEQUENCE_UNIQ : LIT_PROGT_PREDICATE_SEQUENCE,
                               priority_of(builder, name, priority)});
    r.ops.insert(r.ops.end(), scratch->labels.begin(), scratch->labels.end());
    push_debug_head(r, rule_id);
    if (r.debug == 2) {
        r.ops.insert(r.ops.end(), {LI_TOP_RULE_START_PARAMS, state->nb_strings});
        r.ops.insert(r.ops.end(), scratch->params.begin(), scratch->params.end());
        r.ops.push_back(LI_TOP_RULE_END_PARAMS);
    }
    if (state->or_unless != 0)
        push_term_lists(r.ops, state->nb_strings, scratch);
    if (append(top, r.ops) == 0)
        return finish(r, 0);
    return finish(r, store_operator_rule(builder, state, top, symbol, kind));
}

int compile_sequence_li_rule(li_builder *builder, li_builder_engine *engine, const char *name, const char *text,
                             int32_t priority, uint32_t rule_id, int unique)
{
    if (!ready(builder, engine, name, text))
        return 0;
    const uint32_t symbol = register_symbol_li_builder(builder, name, LI_SYMBOL_PREDICATE);
    Rule r = begin(builder, engine, name);
    const bool deep = r.debug == 2;
    const char *rest = open_match(r, text);
    if (deep)
        r.ops.push_back(LI_TOP_START_PUSH);
    std::vector<std::string> &open_names = engine->strings2;
    open_names.clear();
    std::vector<uint32_t> &open_starts = engine->stack2;
    open_starts.clear();
    Letters groups, labels;
    uint32_t nb_groups = 0, nb_terms = 0;
    bool inside = false;
    std::string marker, group_name, label;
    for (const std::string &token : tokens_of(r, rest)) {
        // Argument groups do not nest: while one is open, a further opener falls through and
        // becomes a term. At most one entry is therefore open in strings2 and stack2.
        if (!inside && is_group_opener_li_term(token.c_str(), &marker) != 0) {
            inside = true;
            group_name = marker;
            if (deep) {
                open_names.push_back(marker);
                open_starts.push_back(nb_terms);
            } else {
                r.ops.push_back(LI_TOP_START_PUSH);
            }
            continue;
        }
        const bool labelled = inside && is_label_closer_li_term(token.c_str(), &label) != 0;
        if (inside && (token == "}" || labelled)) {
            inside = false;
            const uint32_t group_letter = letter_of(builder, group_name.c_str());
            if (deep) {
                if (open_names.empty()) {
                    QV_RAISE_AT(kModule, __LINE__, "build_from_pred_sequence_li_builder",
                                "Syntactically incorrect argument close");
                    continue;
                }
                // One record of four letters per argument: the leading 3, the group's letter, then
                // its first and last term. With one term before the group and two inside, the
                // range is 1 to 2. Outside level 2, the push around the group's terms does this
                // work.
                groups.insert(groups.end(), {3, letter_of(builder, open_names.back().c_str()), open_starts.back(),
                                             end_term(nb_terms)});
                nb_groups++;
                open_names.pop_back();
                open_starts.pop_back();
            } else {
                r.ops.insert(r.ops.end(), {LI_TOP_END_PUSH, group_letter});
            }
            // The label comes first in the pair and its group second. Pairs are kept aside because
            // they belong in the program part, which is written only once the match has ended.
            if (labelled)
                labels.insert(labels.end(), {letter_of(builder, label.c_str()), group_letter});
            continue;
        }
        r.ops.push_back(term_letter(r, token));
        nb_terms++;
    }
    if (deep)
        r.ops.insert(r.ops.end(), {LI_TOP_END_PUSH, r.name_letter});
    r.ops.insert(r.ops.end(), {LI_TOP_END_MATCH, LI_TOP_PUSH_STACK, r.name_letter, LI_TOP_SET_PROG_POINTER,
                               unique != 0 ? LIT_PROGT_PREDICATE_SEQUENCE_UNIQ : LIT_PROGT_PREDICATE_SEQUENCE,
                               priority_of(builder, name, priority)});
    r.ops.insert(r.ops.end(), labels.begin(), labels.end());
    push_debug_head(r, rule_id);
    if (deep) {
        // nb_groups must equal the number of four-letter records that follow. The 1 stands where
        // the operator form writes its number of strings, a sequence being a single one.
        r.ops.insert(r.ops.end(), {LI_TOP_RULE_START_PARAMS, 1, nb_groups});
        r.ops.insert(r.ops.end(), groups.begin(), groups.end());
        r.ops.push_back(LI_TOP_RULE_END_PARAMS);
    }
    r.ops.push_back(LI_TRIGGER_LONG_END);
    return finish(r, store(r, symbol, LI_TRIGGER_PLAIN));
}

int compile_no_break_li_rule(li_builder *builder, li_builder_engine *engine, const char *name, const char *text)
{
    if (!ready(builder, engine, name, text))
        return 0;
    const uint32_t symbol = register_symbol_li_builder(builder, name, LI_SYMBOL_NO_BREAK);
    Rule r = begin(builder, engine, name);
    const char *rest = open_match(r, text);
    // The push is made under this fixed name rather than the rule's own; the rule's name serves
    // only for the symbol and for resolving terms. Both closers act alike, and a rule without a
    // group pushes nothing.
    const uint32_t group_letter = letter_of(builder, "NO_BREAK");
    enum { BEFORE, INSIDE, AFTER } group = BEFORE;
    for (const std::string &token : tokens_of(r, rest)) {
        if (group == BEFORE && token == "_c{") {
            group = INSIDE;
            r.ops.push_back(LI_TOP_START_PUSH);
        } else if (group == INSIDE && (token == "}" || token == "}>")) {
            group = AFTER;
            r.ops.insert(r.ops.end(), {LI_TOP_END_PUSH, group_letter});
        } else {
            r.ops.push_back(term_letter(r, token));
        }
    }
    r.ops.insert(r.ops.end(), {LI_TOP_END_MATCH, LI_TOP_SET_PROG_POINTER, LIT_PROGT_NO_BREAK, kDefaultPriority,
                               LI_TRIGGER_LONG_END});
    return finish(r, store(r, symbol, LI_TRIGGER_PLAIN));
}

int compile_internal_concept_li_rule(li_builder *builder, li_builder_engine *engine, const char *name,
                                     const char *text, int contextual)
{
    if (!ready(builder, engine, name, text))
        return 0;
    const uint32_t symbol = register_symbol_li_builder(builder, name, LI_SYMBOL_INTERNAL);
    Rule r = begin(builder, engine, name);
    const char *rest = open_match(r, text);
    if (contextual == 0)
        r.ops.push_back(LI_TOP_START_PUSH);
    const bool exported = is_exported(builder, name);
    for (const std::string &token : tokens_of(r, rest)) {
        // No state is kept between tokens, so each "_c{" opens a push and each closer ends one,
        // unlike the single group of compile_concept_li_rule. With contextual 0, braces are passed
        // on as terms and one push spans the match.
        if (contextual != 0 && token == "_c{") {
            r.ops.push_back(LI_TOP_START_PUSH);
        } else if (contextual != 0 && (token == "}" || token == "}>")) {
            r.ops.insert(r.ops.end(), {LI_TOP_END_PUSH, r.name_letter});
            if (exported || token == "}>")
                r.ops.push_back(LI_TOP_EXPORT);
        } else {
            r.ops.push_back(term_letter(r, token));
        }
    }
    if (contextual == 0)
        r.ops.insert(r.ops.end(), {LI_TOP_END_PUSH, r.name_letter});
    r.ops.insert(r.ops.end(), {LI_TOP_END_MATCH, LI_TOP_SET_PROG_POINTER, LIT_PROGT_INTERNAL_CONCEPT,
                               kDefaultPriority, LI_TRIGGER_LONG_END});
    return finish(r, store(r, symbol, LI_TRIGGER_PLAIN));
}

namespace {

template <typename T>
T at_or(const std::vector<T> &table, uint32_t i, T fallback)
{
    // The builder's parallel tables may be shorter than its counts; an entry beyond the end counts
    // as not given instead of being read out of bounds.
    return i < table.size() ? table[i] : fallback;
}

uint32_t rule_id_at(const li_builder *builder, const std::vector<uint32_t> &ids, uint32_t i)
{
    return builder->debug_level != 0 ? at_or(ids, i, LI_BUILDER_NONE) : LI_BUILDER_NONE;
}

// The string serves as a byte array: a byte of value 0 is off and anything else is on, so the
// character '0' would count as set.
bool flag_at(const std::string &flags, uint32_t i) { return i < flags.size() && flags[i] != 0; }

const char *text_at(const std::vector<std::string> &texts, uint32_t i)
{
    // Borrowed from the builder's own table, so that table must not be resized or edited while the
    // rule is being compiled.
    return i < texts.size() ? texts[i].c_str() : nullptr;
}

}   // namespace

// Runs predicates, concepts, no-breaks and not-literals, then the templates. Entries without a
// name or with an empty text are skipped, whereas a compiler answering 0 ends the loops through
// ok. Triggers stored before such a failure are not withdrawn here.
int compile_all_li_rule(li_builder *builder, li_builder_engine *engine)
{
    if (builder == nullptr || engine == nullptr)
        return 0;
    int ok = 1;
    for (uint32_t i = 0; i < builder->nb_predicates && ok != 0; i++) {
        const char *name = text_at(builder->predicate_names, i);
        const char *text = text_at(builder->predicate_texts, i);
        if (name == nullptr || text == nullptr || text[0] == 0)
            continue;
        const int32_t priority = at_or(builder->predicate_priorities, i, 0);
        const uint32_t id = rule_id_at(builder, builder->predicate_rule_ids, i);
        const int unique = flag_at(builder->predicate_unique_flags, i) ? 1 : 0;
        ok = flag_at(builder->predicate_rule_flags, i)
                 ? compile_predicate_rule_li_rule(builder, engine, name, text, priority, id, unique)
                 : compile_sequence_li_rule(builder, engine, name, text, priority, id, unique);
    }
    for (uint32_t i = 0; i < builder->nb_concepts && ok != 0; i++) {
        const char *name = text_at(builder->concept_names, i);
        if (name == nullptr)
            continue;
        const int32_t priority = at_or(builder->concept_priorities, i, 0);
        const uint32_t id = rule_id_at(builder, builder->concept_rule_ids, i);
        const bool coref = flag_at(builder->concept_coref, i);
        const char entry = i < builder->concept_entry_kinds.size() ? builder->concept_entry_kinds[i] : 0;
        if (entry == static_cast<char>(LI_ENTRY_DEFINITION)) {
            const char *text = text_at(builder->concept_definitions, i);
            if (text == nullptr || text[0] == 0)
                continue;
            // Coreference markers decide: their "_c{" group is the context of a C_CONCEPT too.
            const int contextual = flag_at(builder->concept_contextual, i) ? 1 : 0;
            // The contextual flag is dropped for coreference entries, as
            // compile_coref_concept_li_rule recognises "_c{" by itself.
            ok = coref ? compile_coref_concept_li_rule(builder, engine, name, text, priority, id)
                       : compile_concept_li_rule(builder, engine, name, text, priority, id, contextual);
        } else {
            const char *text = text_at(builder->concept_rule_texts, i);
            if (text == nullptr || text[0] == 0)
                continue;
            const uint32_t kind = get_concept_rule_kind_li_rule(entry == static_cast<char>(LI_ENTRY_REMOVE), text);
            ok = compile_concept_rule_li_rule(builder, engine, name, text, priority, id, kind, coref ? 1 : 0);
        }
    }
    for (uint32_t i = 0; i < builder->nb_no_breaks && ok != 0; i++) {
        const char *name = text_at(builder->no_break_names, i);
        const char *text = text_at(builder->no_break_texts, i);
        if (name != nullptr && text != nullptr && text[0] != 0)
            ok = compile_no_break_li_rule(builder, engine, name, text);
    }
    for (uint32_t i = 0; i < builder->nb_not_literals && ok != 0; i++) {
        const char *name = text_at(builder->not_literal_names, i);
        const char *text = text_at(builder->not_literal_texts, i);
        if (name != nullptr && text != nullptr && text[0] != 0)
            ok = compile_internal_concept_li_rule(builder, engine, name, text, 0);
    }
    if (ok == 0)
        return 0;
    // Reached only when all the rules compiled, so templates are instantiated after the ordinary
    // triggers are in the store; its result becomes the result of the whole run.
    return instantiate_template_triggers(builder, engine, add_dependancy_li_builder, nullptr);
}
