// li_deps: the builder's dependency graph and its levels (Kosaraju's components over list
// automata), and the reader that lists a rule project's dependencies for a host.
#include "qvkowa/li_build/li_deps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "qvfs/algo/fso_traversal.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvkowa/li_build/li_builder.h"
#include "qvkowa/li_build/li_config.h"
#include "qvkowa/li_build/li_rule_file.h"
#include "qvkowa/li_build/li_trigger_store.h"
#include "qvkowa/li_classifier/li_classifier_builder.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

constexpr const char *kGraphModule = "VXQV.qvkowa.li_build.li_builder_dependancies";
constexpr const char *kReaderModule = "VXQV.qvkowa.li_build.li_dependencies";
constexpr const char kNoTokenizer[] = "valid kowa tokenizer is needed to compute dependencies";

// Packs an ordered pair into one number for the duplicate sets: from 2 to 5 gives
// 0x0000000200000005, while from 5 to 2 gives a different key, so direction counts.
uint64_t pair_key(uint32_t from, uint32_t to) { return (uint64_t{from} << 32) | to; }

// ------------------------------------------------------------ graphs

fso *new_graph()
{
    at_l13 *a = init_at_l13(100);
    if (a == nullptr)
        return nullptr;
    fso *f = at_l13_to_fsobject(a);
    // A failed wrap has not taken over the list automaton, so it is released here; after a
    // successful wrap it is reached through the object.
    if (f == nullptr)
        free_at_l13(a);
    return f;
}

// The tail pointers refer to cells of the graph, so both are emptied together; a pointer kept past
// the clearing would make the next append write behind a cell that is gone.
void clear_graph(fso *f, std::vector<at_l13_cell *> &last)
{
    if (f != nullptr)
        f->slots.clear(f);
    last.clear();
}

// Appends s -> target (label 0) behind the state's last transition, so that a state used
// by thousands of concepts does not cost a walk of its list per transition; the list keeps
// the order the transitions were added in.
bool append_transition(fso *f, std::vector<at_l13_cell *> &last, uint32_t s, uint32_t target)
{
    // The state must already exist in the graph and in last. A null tail means the state has no
    // transition yet.
    auto *a = static_cast<at_l13 *>(f->surface);
    at_l13_cell *cell = add_tr_atl13_ordered_after(a, s, last[s], 0, target);
    if (cell == nullptr)
        return false;
    last[s] = cell;
    // The cell was added to the underlying list automaton directly, so the wrapper's own count has
    // to be brought up to date by hand.
    f->nb_transitions = a->nb_trans;
    // A new transition can close a cycle, so a stored yes is no longer proven and becomes unknown.
    // A stored no stays true, since adding transitions never removes a cycle.
    if (a->props->acyclic == PROP_YES)
        a->props->acyclic = PROP_UNKNOWN;
    if (a->props->tree == PROP_YES)
        a->props->tree = PROP_UNKNOWN;
    return true;
}

// Keeps one tail slot per graph state, so that last can be indexed by state number in
// append_transition.
bool add_graph_state(fso *f, std::vector<at_l13_cell *> &last)
{
    if (f->slots.addState(f) == QV_NONE)
        return false;
    last.push_back(nullptr);
    return true;
}

// Drops the result of an earlier search, and -1 marks that no component is open. The cycle flag
// and cycle path are not touched here; find_components resets them itself.
void clear_components(li_builder_dependancies *g)
{
    g->nb_components = 0;
    g->current_component = -1;
    g->component_sizes.clear();
    g->component_members.clear();
    g->concept_components.clear();
}

void clear_graph_op(li_builder_dependancies *g) { clear_li_builder_dependancies(g); }

// The builder holds these operations next to its graph; get_dependancies_li_builder sets both
// together.
const li_builder_dependancies_ops kBuilderOps = {clear_graph_op, rm_li_builder_dependancies};

// The finishing action of the component search: the first state to finish once a cycle was
// met still has the whole search path above it, from the start down to itself.
void keep_cycle_path(uint32_t, uint32_t, void *user)
{
    auto *g = static_cast<li_builder_dependancies *>(user);
    // The path is kept once, for the first state finished after the flag fell to 0. Later finishes
    // come with a shorter path and must not overwrite it.
    if (g->acyclic != 0 || !g->cycle_path.empty() || g->search_path == nullptr)
        return;
    // The search walks the reverse graph, from a concept to its users, so reading the path from
    // its deepest state back to the start gives the order "uses". With A, then its user B on the
    // path, the result reads B, A.
    for (uint32_t i = g->search_path->depth; i > 0; i--)
        g->cycle_path.push_back(g->search_path->states[i - 1]);
}

const char *symbol_name(const li_builder *b, uint32_t id)
{
    return id < b->symbol_names.size() ? b->symbol_names[id].c_str() : "";
}

void report_cycle(const li_builder_dependancies *g, const li_builder *b)
{
    std::string text = "Cyclic dependency of concepts:";
    for (uint32_t state : g->cycle_path) {
        text += symbol_name(b, state);
        text += " -> ";
    }
    text += " detected";
    if (b->message != nullptr)
        b->message(text.c_str());
    else
        QV_RAISE_AT(kGraphModule, __LINE__, "compute_levels_li_builder_dependancies", "%s", text.c_str());
}

// Every trigger of types 0 and 2 takes its concept's level; the others (REMOVE_ITEM) none.
void set_trigger_levels(li_builder *b)
{
    // The two sizes may differ, so the smaller one bounds the loop and trigger_symbols is never
    // read past its end.
    const uint32_t n = std::min<uint32_t>(b->nb_triggers, static_cast<uint32_t>(b->trigger_symbols.size()));
    if (b->trigger_levels.size() < n)
        b->trigger_levels.resize(n, LI_TRIGGER_NO_LEVEL);
    for (uint32_t t = 0; t < n; t++) {
        // A trigger with no stored type counts as type 0 and so takes a level.
        const auto type = t < b->trigger_types.size() ? static_cast<uint8_t>(b->trigger_types[t]) : uint8_t{0};
        const uint32_t symbol = b->trigger_symbols[t];
        if (type == LI_TRIGGER_PLAIN || type == LI_TRIGGER_UNLESS)
            b->trigger_levels[t] = symbol < b->symbol_levels.size() ? b->symbol_levels[symbol] : 0;
        else
            b->trigger_levels[t] = LI_TRIGGER_NO_LEVEL;
    }
}

// Components in the order of the reverse-graph searches: the second pass of Kosaraju's
// method, taking states in decreasing order of finishing in the forward graph. 1, 0 after a
// cycle through two or more concepts (reported), -1 when memory ran out.
int find_components(li_builder_dependancies *g, li_builder *b)
{
    // Runs two searches: a sort of the forward graph for the order of finishing, then one search
    // of the reverse graph from each state still unvisited. Each of these searches collects one
    // component through first_scc.
    fso *forward = g->forward;
    const uint32_t n = forward->nb_states;
    std::unique_ptr<dl_tab, decltype(&free_dl_tab)> rank(init_dl_tab(n), free_dl_tab);
    std::unique_ptr<dl_tab, decltype(&free_dl_tab)> order(init_dl_tab(n), free_dl_tab);
    if (rank == nullptr || order == nullptr)
        return -1;
    uint32_t placed = 0;
    topo_sort_fso(rank.get(), order.get(), forward, &placed, 1);
    // The loop below reads n entries of the order, so a sort that did not place each state is
    // treated as a failure.
    if (placed != n)
        return -1;
    const int32_t *states = get_pointer_dl_tab(order.get());

    std::vector<uint8_t> colours(n, DFS_WHITE);
    // The path is stored in the graph object because keep_cycle_path receives nothing but that
    // object. It is set back to null at the end, which is also what the callback tests.
    g->search_path = init_npath_fso(g->reverse, n);
    if (g->search_path == nullptr)
        return -1;
    g->concept_components.assign(n, QV_NONE);
    g->acyclic = 1;
    g->cycle_path.clear();
    uint32_t time = 0, finished = 0;
    int result = 1;
    // If A uses B, A finishes after B and is taken first. The reverse graph has no transition out
    // of A, so A becomes component 0 and B component 1: users get lower numbers than what they
    // use. The sweep in assign_levels relies on this.
    for (uint32_t pos = 0; pos < n && result == 1; pos++) {
        const auto start = static_cast<uint32_t>(states[pos]);
        // The colours are shared by the successive searches, so a state already placed in a
        // component is not started from again.
        if (colours[start] != DFS_WHITE)
            continue;
        // The component has to be opened before the search starts, because first_scc writes to the
        // entry numbered current_component as soon as a state is visited.
        g->current_component = static_cast<int32_t>(g->nb_components++);
        g->component_sizes.push_back(0);
        g->component_members.emplace_back();
        uint32_t step = first_path_dfs_fso(g->search_path, g->reverse, start, colours.data(), nullptr, nullptr, &time,
                                           &g->acyclic, first_scc, keep_cycle_path, g, &finished);
        for (;;) {
            if (g->acyclic == 0) {
                // A concept that uses itself is met as a cycle of one state; levels ignore it.
                if (g->component_sizes.back() >= 2) {
                    report_cycle(g, b);
                    result = 0;
                    break;
                }
                // Raising the flag again and dropping the kept path lets a real cycle found later
                // in the same search still be noticed and reported with its own path.
                g->acyclic = 1;
                g->cycle_path.clear();
            }
            if (step != 1)
                break;
            step = next_path_dfs_fso(g->search_path, g->reverse, colours.data(), nullptr, nullptr, &time, &g->acyclic,
                                     first_scc, keep_cycle_path, g, &finished);
        }
    }
    rm_npath_fso(g->search_path);
    g->search_path = nullptr;
    // report_cycle has already used the path by now, so it can be dropped whatever the result.
    g->cycle_path.clear();
    return result;
}

// The component graph, then each component's level: 0 without targets, else one more than
// its highest target, once every target has one.
int assign_levels(li_builder_dependancies *g, li_builder *b)
{
    // Needs the members and component numbers left by find_components. The component graph is
    // rebuilt from empty, with one state per component under the same number.
    fso *forward = g->forward;
    fso *components = g->components;
    std::vector<at_l13_cell *> last;
    clear_graph(components, last);
    for (uint32_t c = 0; c < g->nb_components; c++)
        if (!add_graph_state(components, last))
            return 0;
    fso_trans_iterator it(forward);
    if (!it.ok())
        return 0;
    for (uint32_t c = 0; c < g->nb_components; c++)
        for (uint32_t member : g->component_members[c])
            for (void *t = it.first(member); t != nullptr; t = it.next()) {
                // A use inside one component, such as a concept that uses itself, is left out;
                // kept, it would make the component wait for its own level. Several transitions to
                // the same target may remain and do not change the maximum.
                const uint32_t target = g->concept_components[forward->slots.arrStateX(forward, t)];
                if (target != c && !append_transition(components, last, c, target))
                    return 0;
            }

    // QV_NONE stands for "not settled yet", which level_of passes on when a target is still
    // waiting.
    std::vector<uint32_t> levels(g->nb_components, QV_NONE);
    fso_trans_iterator ct(components);
    if (!ct.ok())
        return 0;
    // The level of c when every target has one, else QV_NONE.
    auto level_of = [&](uint32_t c) {
        uint32_t level = 0;
        for (void *t = ct.first(c); t != nullptr; t = ct.next()) {
            const uint32_t l = levels[components->slots.arrStateX(components, t)];
            if (l == QV_NONE)
                return QV_NONE;
            // If A uses B and C, and B uses C, then C gets 0, B gets 1 and A gets 2: a concept
            // always lies above what it uses.
            level = std::max(level, l + 1);
        }
        return level;
    };
    // The searches hand out components so that every target comes after its user: one sweep
    // from the last gives every level. The ascending passes settle any left all the same.
    uint32_t left = g->nb_components;
    for (uint32_t c = g->nb_components; c > 0; c--)
        if ((levels[c - 1] = level_of(c - 1)) != QV_NONE)
            left--;
    // Each pass either settles at least one component or leaves the loop, so it ends.
    while (left > 0) {
        uint32_t settled = 0;
        for (uint32_t c = 0; c < g->nb_components; c++)
            if (levels[c] == QV_NONE && (levels[c] = level_of(c)) != QV_NONE)
                settled++;
        if (settled == 0)
            break;   // no component graph of Kosaraju's method has a cycle; never taken
        left -= settled;
    }

    uint32_t highest = 0;
    for (uint32_t l : levels)
        if (l != QV_NONE)
            highest = std::max(highest, l);
    // Levels count from 0, so a highest level of 2 means 3 levels.
    b->nb_levels = highest + 1;
    for (uint32_t c = 0; c < g->nb_components; c++)
        for (uint32_t member : g->component_members[c])
            if (member < b->symbol_levels.size())
                b->symbol_levels[member] = levels[c] == QV_NONE ? 0 : levels[c];
    return 1;
}

}   // namespace

// ------------------------------------------------------------ the builder's graph

li_builder_dependancies *init_li_builder_dependancies()
{
    auto *g = new li_builder_dependancies{};
    g->current_component = -1;
    g->forward = new_graph();
    g->reverse = new_graph();
    g->components = new_graph();
    if (g->forward == nullptr || g->reverse == nullptr || g->components == nullptr) {
        rm_li_builder_dependancies(g, 0);
        return nullptr;
    }
    return g;
}

// The pair set must be emptied with the graphs: a pair left in it would be taken for a duplicate
// when added again, and its transitions would never be made.
int clear_li_builder_dependancies(li_builder_dependancies *g)
{
    if (g == nullptr)
        return 0;
    g->pairs.clear();
    clear_graph(g->forward, g->forward_last);
    clear_graph(g->reverse, g->reverse_last);
    std::vector<at_l13_cell *> unused;
    clear_graph(g->components, unused);
    clear_components(g);
    return 1;
}

void rm_li_builder_dependancies(li_builder_dependancies *g, uint32_t owner)
{
    // Nothing happens when the caller names another owner than the recorded one. A shared object
    // loses one reference per call, and a count of 0 or 1 means this was the last.
    if (g == nullptr || static_cast<uint32_t>(g->owner) != owner)
        return;
    if (g->count >= 2) {
        g->count--;
        return;
    }
    rm_fsobject(g->forward);
    rm_fsobject(g->reverse);
    rm_fsobject(g->components);
    rm_npath_fso(g->search_path);
    delete g;
}

li_builder_dependancies *get_dependancies_li_builder(li_builder *b)
{
    if (b == nullptr)
        return nullptr;
    // The graph is made on first use. When that fails the operations stay null too, and the next
    // call tries again.
    if (b->dependencies == nullptr) {
        b->dependencies = init_li_builder_dependancies();
        b->dependencies_ops = b->dependencies != nullptr ? &kBuilderOps : nullptr;
    }
    return b->dependencies;
}

// The direction is "from uses to": in the computed levels, from ends up above to.
int add_dependancy_li_builder_dependancies(li_builder_dependancies *g, li_builder *b, const char *from,
                                          const char *to)
{
    if (g == nullptr || b == nullptr || from == nullptr || to == nullptr)
        return 0;
    const uint32_t from_id = get_symbol_id_li_builder(b, from);
    const uint32_t to_id = get_symbol_id_li_builder(b, to);
    if (from_id == LI_BUILDER_NONE || to_id == LI_BUILDER_NONE)
        return 0;
    return add_dependancy_li_builder_dependancies_with_ids(g, b, from_id, to_id);
}

int add_dependancy_li_builder_dependancies_with_ids(li_builder_dependancies *g, li_builder *b, uint32_t from,
                                                   uint32_t to)
{
    if (g == nullptr || b == nullptr)
        return 0;
    // Graph states run up to the largest id: an id that names no symbol (a stray or corrupt
    // pair) would make up to 100000000 states for nothing.
    if (from >= b->nb_symbols || to >= b->nb_symbols)
        return 0;
    // A pair already known is a success and adds nothing, so neither graph gets parallel
    // transitions and the extension list below gets no repeats.
    if (!g->pairs.insert(pair_key(from, to)).second)
        return 1;
    // In extension mode the pair is also kept as two consecutive ids. The counter counts ids, not
    // pairs: three pairs make 6.
    if (b->extension_mode != 0) {
        b->dependency_pairs.push_back(from);
        b->dependency_pairs.push_back(to);
        b->nb_pair_elements += 2;
    }
    // Symbol ids serve directly as state numbers, so from 2 to 5 needs the six states 0 to 5. Both
    // graphs grow in step, which is why testing the forward one is enough.
    const uint32_t needed = std::max(from, to) + 1;
    while (g->forward->nb_states < needed)
        if (!add_graph_state(g->forward, g->forward_last) || !add_graph_state(g->reverse, g->reverse_last))
            return 0;   // memory error raised
    // The same use is stored in both directions: the forward graph leads to what a concept uses,
    // the reverse graph to its users.
    if (!append_transition(g->forward, g->forward_last, from, to) ||
        !append_transition(g->reverse, g->reverse_last, to, from))
        return 0;
    return 1;
}

// A null builder yields a null graph, which the called function answers with 0. The last argument
// is ignored.
int add_dependancy_li_builder(li_builder *b, const char *from, const char *to, void *)
{
    return add_dependancy_li_builder_dependancies(get_dependancies_li_builder(b), b, from, to);
}

// Run when the search first visits a state. A component must be open, and concept_components must
// already have one entry per state; the member list, its size and the reverse lookup are kept in
// agreement here.
void first_scc(uint32_t state, uint32_t, void *user)
{
    auto *g = static_cast<li_builder_dependancies *>(user);
    const auto c = static_cast<uint32_t>(g->current_component);
    g->component_members[c].push_back(state);
    g->component_sizes[c]++;
    g->concept_components[state] = c;
}

int compute_levels_li_builder_dependancies(li_builder_dependancies *g, li_builder *b)
{
    if (g == nullptr || b == nullptr)
        return 0;
    // Starts each symbol at level 0 with a single level in total. This is also what remains in the
    // symbols when the search fails or no dependency was ever added.
    b->symbol_levels.assign(b->nb_symbols, 0);
    clear_components(g);
    b->nb_levels = 1;
    if (g->forward->nb_states > 0) {
        const int found = find_components(g, b);
        // A reported cycle and a lack of memory both end here with 0, before the trigger levels
        // are touched.
        if (found != 1)
            return 0;
        for (uint32_t c = 0; c < g->nb_components; c++) {
            uint32_t contextual = 0;
            for (uint32_t member : g->component_members[c])
                contextual += is_contextual_li_builder(b, member) != 0 ? 1 : 0;
            if (contextual >= 2) {
                QV_RAISE_AT(kGraphModule, __LINE__, "compute_levels_li_builder_dependancies", "Forbidden cycles");
                break;
            }
        }
        if (assign_levels(g, b) == 0)
            return 0;   // memory error raised
    }
    // Comes last because triggers copy the levels of their symbols.
    set_trigger_levels(b);
    return 1;
}

// ------------------------------------------------------------ the project reader

namespace {

// A name's number, registering it when new.
uint32_t register_name(li_dependencies *d, const std::string &name)
{
    // The next free number is offered with the name and taken only if the name is new; otherwise
    // the earlier number is returned.
    auto [at, added] = d->concept_numbers.emplace(name, d->nb_concepts);
    if (!added)
        return at->second;
    // Names lie one after another in a single buffer, each closed by a zero. Registering "ab" and
    // then "c" gives offsets 0 and 3 and a length of 5.
    d->name_offsets.push_back(d->names_length);
    d->names.append(name);
    d->names.push_back('\0');
    d->names_length = static_cast<uint32_t>(d->names.size());
    // Both lists get an entry per concept, even an empty one, so they can be indexed by any
    // registered number.
    d->used.emplace_back();
    d->users.emplace_back();
    return d->nb_concepts++;
}

// The pointer leads into the shared name buffer, so it must not be held across a register_name
// call, which may move the buffer.
const char *name_of(const li_dependencies *d, uint32_t number) { return d->names.c_str() + d->name_offsets[number]; }

// The body is copied because the scratch strings are overwritten by the next line. A concept
// declared on several lines has one number but one record for each line.
void add_record(li_dependencies_engine *e, uint32_t concept_number, const char *body)
{
    e->record_concepts.push_back(concept_number);
    e->record_bodies.emplace_back(body);
    e->nb_records++;
}

bool starts_with(const char *text, const char *prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// The rule text of a predicate line, past a leading "PRIORITY=...:" (empty without a colon).
const char *past_priority(const char *text)
{
    if (!starts_with(text, "PRIORITY="))
        return text;
    // "PRIORITY=3:a b" gives "a b"; the first colon ends the priority.
    const char *colon = std::strchr(text, ':');
    return colon != nullptr ? colon + 1 : text + std::strlen(text);
}

struct d_string_free {
    void operator()(d_string *s) const { free_d_string(s); }
};
struct d_strings_free {
    void operator()(d_strings *v) const { rm_d_strings(v, 0); }
};

// The scratch strings of one reading, made once.
struct line_scratch {
    std::unique_ptr<d_string, d_string_free> stripped{init_d_string(256)};
    std::unique_ptr<d_string, d_string_free> name{init_d_string(64)};
    std::unique_ptr<d_string, d_string_free> rest{init_d_string(256)};
    std::unique_ptr<d_string, d_string_free> field{init_d_string(64)};
    std::unique_ptr<d_strings, d_strings_free> args{init_d_strings(16)};
    // The strings are allocated one by one and any may fail, so this has to be checked before the
    // first line is read.
    bool ok() const { return stripped && name && rest && field && args; }
};

// One line of the rule section: registers the concept it declares and keeps its rule text.
void read_rule_line(li_dependencies *d, li_dependencies_engine *e, line_scratch &s, const char *raw)
{
    if (raw[0] == 0 || raw[0] == '#')
        return;
    // Names in a trailing comment are no uses: the build drops comments too.
    update_rule_comments_li_builder(s.stripped.get(), raw);
    const char *line = get_buff_d_string(s.stripped.get());
    if (line[0] == 0)
        return;
    if (starts_with(line, "CLASSIFIER:") || starts_with(line, "REGEX:")) {
        if (parse_fieldname_line_li_builder(s.field.get(), s.rest.get(), line) != 0) {
            // The remaining text is copied back because s.rest is also an output of the next
            // parse, which would otherwise overwrite its own input. The line pointer is fetched
            // again since the copy may move the buffer.
            strcpy_d_string(s.stripped.get(), get_buff_d_string(s.rest.get()));
            line = get_buff_d_string(s.stripped.get());
        }
        int32_t kind = 0;
        // The concept gets a number so that rules can be found to use it, but no record: the
        // pattern is not rule text and is not searched for concept names.
        if (parse_conf_file_line_li_classifier(&kind, s.name.get(), s.rest.get(), line) != 0)
            register_name(d, get_buff_d_string(s.name.get()));
        return;
    }
    // The colon is part of each prefix, so "SEQUENCE:" does not match a "SEQUENCE_UNIQ:" line and
    // the order of the table does not matter.
    static const char *const kPredicates[] = {"SEQUENCE:", "PREDICATE_RULE:", "SEQUENCE_UNIQ:", "PREDICATE_RULE_UNIQ:"};
    for (const char *prefix : kPredicates)
        if (starts_with(line, prefix)) {
            const char *cursor = line + std::strlen(prefix);
            uint32_t nb_args = 0;
            // The parser moves the cursor past the name and arguments, so these are not counted as
            // uses; what is left, without its priority, becomes the record.
            if (parse_predicate_sequence_li(s.name.get(), &nb_args, s.args.get(), &cursor) != 0)
                add_record(e, register_name(d, get_buff_d_string(s.name.get())), past_priority(cursor));
            return;
        }
    if (starts_with(line, "CONCEPT:") || starts_with(line, "C_CONCEPT") || starts_with(line, "CONCEPT_RULE")) {
        // Unlike the predicate branch, this hands the parser the whole line, keyword included. A
        // line it refuses is skipped without a message.
        const char *cursor = line;
        if (parse_concept_li(s.name.get(), &cursor, s.rest.get()) != 0)
            add_record(e, register_name(d, get_buff_d_string(s.name.get())), cursor);
    }
}

void report(li_dependencies_message message, const char *text)
{
    if (message != nullptr)
        message(text);
    else
        QV_RAISE_AT(kReaderModule, __LINE__, "build_dependencies_from_config", "%s", text);
}

uint32_t write_list(d_string *out, const li_dependencies *d, const std::vector<uint32_t> &list)
{
    for (size_t i = 0; i < list.size(); i++) {
        if (i > 0)
            fast_strcat_d_string(out, ", ");
        fast_strcat_d_string(out, name_of(d, list[i]));
    }
    return static_cast<uint32_t>(list.size());
}

uint32_t get_one(d_string *out, const char *name, const li_dependencies *d, bool forward)
{
    if (out == nullptr)
        return 0;
    // Cleared before the lookup, so an unknown name leaves an empty text and not the result of an
    // earlier call. The returned 0 does not tell an unknown name from a concept with no entries.
    clear_d_string(out);
    if (d == nullptr || name == nullptr)
        return 0;
    const auto at = d->concept_numbers.find(name);
    if (at == d->concept_numbers.end())
        return 0;
    return write_list(out, d, forward ? d->used[at->second] : d->users[at->second]);
}

uint32_t get_all(d_string *out, const li_dependencies *d, bool forward)
{
    if (d == nullptr)
        return 0;
    // Without an output string the call just gives the number of concepts.
    if (out == nullptr)
        return d->nb_concepts;
    clear_d_string(out);
    for (uint32_t c = 0; c < d->nb_concepts; c++) {
        fast_strcat_d_string(out, name_of(d, c));
        // The forward listing has a blank after the colon and the reverse one has none: "A: B, C"
        // against "A:B, C". A concept with an empty list still gets its line.
        fast_strcat_d_string(out, forward ? ": " : ":");
        write_list(out, d, forward ? d->used[c] : d->users[c]);
        fast_strcat_d_string(out, "\n");
    }
    return d->nb_concepts;
}

}   // namespace

li_dependencies *init_li_dependencies() { return new li_dependencies{}; }

int clear_li_dependencies(li_dependencies *d)
{
    if (d == nullptr)
        return 0;
    d->concept_numbers.clear();
    d->name_offsets.clear();
    d->names.clear();
    d->names_length = 0;
    d->nb_concepts = 0;
    d->used.clear();
    d->users.clear();
    return 0;
}

void rm_li_dependencies(li_dependencies *d, uint32_t owner)
{
    if (d == nullptr || static_cast<uint32_t>(d->owner) != owner)
        return;
    if (d->count >= 2) {
        d->count--;
        return;
    }
    delete d;
}

li_dependencies_engine *init_li_dependencies_engine(li_dependencies_message message)
{
    auto *e = new li_dependencies_engine{};
    e->message = message;
    return e;
}

// The tokenizer and the message callback stay in place, so the engine can take the records of
// another project.
int clear_li_dependencies_engine(li_dependencies_engine *e)
{
    if (e == nullptr)
        return 0;
    e->pairs.clear();
    e->nb_records = 0;
    e->record_concepts.clear();
    e->record_bodies.clear();
    return 1;
}

// The tokenizer is not released by a call here; build_dependencies_from_li_config releases it
// before it gives up the engine.
void rm_li_dependencies_engine(li_dependencies_engine *e, uint32_t owner)
{
    if (e == nullptr || static_cast<uint32_t>(e->owner) != owner)
        return;
    if (e->count >= 2) {
        e->count--;
        return;
    }
    delete e;
}

// Runs after the whole project has been read, because a rule may use a concept declared further
// down, and names are looked up among the registered ones.
int build_li_dependencies(li_dependencies *d, li_dependencies_engine *e)
{
    if (d == nullptr || e == nullptr)
        return 0;
    tokenizer_o *tk = e->tokenizer;
    // Without a usable tokenizer the result still counts as built: the concepts are listed but
    // their lists stay empty.
    if (tk == nullptr || tk->slots.getToken == nullptr || tk->slots.rmToken == nullptr ||
        tk->slots.first_token == nullptr || tk->slots.next_token == nullptr)
        return 1;
    token *t = tk->slots.getToken(tk);
    if (t == nullptr)
        return 0;
    for (uint32_t r = 0; r < e->nb_records; r++) {
        const uint32_t user = e->record_concepts[r];
        const char *body = e->record_bodies[r].c_str();
        for (token *at = first_token_tokenizer_o(tk, t, body); at != nullptr;
             at = next_token_tokenizer_o(tk, t, body)) {
            // A token counts as a use when its text is exactly a registered name; other words of
            // the rule are passed over.
            const auto found = d->concept_numbers.find(get_buff_d_string(at->text));
            if (found == d->concept_numbers.end())
                continue;
            const uint32_t used = found->second;
            // A concept named twice by the same user, in one rule or in several, is recorded once.
            // A concept that names itself is recorded as its own user.
            if (!e->pairs.insert(pair_key(user, used)).second)
                continue;
            // The two lists mirror each other, and each keeps the order in which the uses were
            // first met.
            d->used[user].push_back(used);
            d->users[used].push_back(user);
        }
    }
    tk->slots.rmToken(tk, t, 0);
    return 1;
}

// Reads the project in one pass, then resolves the uses. The caller owns the result and releases
// it with rm_li_dependencies and owner 0.
li_dependencies *build_dependencies_from_li_config(const char *path, li_dependencies_message message)
{
    FILE *file = path != nullptr ? std::fopen(path, "r") : nullptr;
    if (file == nullptr) {
        QV_RAISE_AT(kReaderModule, __LINE__, "build_dependencies_from_config", "Unable to open %s",
                    path != nullptr ? path : "");
        return nullptr;
    }
    li_dependencies_engine *e = init_li_dependencies_engine(message);
    li_dependencies *d = init_li_dependencies();
    line_scratch scratch;
    if (!scratch.ok()) {
        rm_li_dependencies_engine(e, 0);
        rm_li_dependencies(d, 0);
        std::fclose(file);
        return nullptr;   // memory error raised
    }

    // The configuration section: only its tokenizer matters here. A rule line right after it
    // (no blank line between) ends it as it ends it for the build, and is a rule line.
    line_reader lines(file);
    std::string tokenizer_path;
    bool have_tokenizer_line = false;
    std::string first_rule;
    while (lines.next()) {
        const char *line = lines.text();
        if (line[0] == 0 || line[0] == '#' || line[0] == ' ' || line[0] == '\t' || line[0] == '\r' ||
            line[0] == '\n' || line[0] == '\v' || line[0] == '\f')
            break;
        if (starts_with_rule_keyword_li_builder(line) != 0) {
            // Set aside until the tokenizer has been dealt with, then read ahead of the remaining
            // lines so that concepts keep the order of the file.
            first_rule = line;
            break;
        }
        if (starts_with(line, "tokenizer:")) {
            // When several tokenizer lines are given, the last one counts.
            tokenizer_path = line + std::strlen("tokenizer:");
            have_tokenizer_line = true;
        }
    }

    // A path that opens but cannot be read (a folder, an I/O error) is no project: an empty
    // or partial listing would pass for the project's dependencies.
    auto unreadable = [&] {
        // Serves both read checks, before and after the tokenizer is loaded, and gives back what
        // this function holds in either case.
        rm_tokenizer_o(e->tokenizer, 0);
        e->tokenizer = nullptr;
        rm_li_dependencies_engine(e, 0);
        rm_li_dependencies(d, 0);
        std::fclose(file);
        QV_RAISE_AT(kReaderModule, __LINE__, "build_dependencies_from_config", "Unable to open %s", path);
        return nullptr;
    };
    // The loop above also ends when reading fails, so the stream's error flag is what tells a
    // failure from a normal end.
    if (std::ferror(file) != 0)
        return unreadable();

    if (have_tokenizer_line) {
        e->tokenizer = universal_load_tokenizer_o(tokenizer_path.c_str());
        // With no builder and no force, just the "_per{ab}" test runs. Its result is not used: a
        // tokenizer that fails is reported but still splits the rules here.
        if (e->tokenizer != nullptr)
            check_tkzo_for_li(e->tokenizer, nullptr, message, 0);
    }
    // Not fatal: reading goes on and the listing then holds the concepts without their
    // dependencies.
    if (e->tokenizer == nullptr)
        report(message, kNoTokenizer);

    if (!first_rule.empty())
        read_rule_line(d, e, scratch, first_rule.c_str());
    // A blank line ends the configuration section but not this one; read_rule_line passes over it.
    while (lines.next())
        read_rule_line(d, e, scratch, lines.text());

    if (std::ferror(file) != 0)
        return unreadable();

    build_li_dependencies(d, e);
    rm_tokenizer_o(e->tokenizer, 0);
    e->tokenizer = nullptr;
    rm_li_dependencies_engine(e, 0);
    std::fclose(file);
    return d;
}

// Forward lists what the concept uses, reverse lists its users: when a rule of A names B, the
// forward list of A holds B and the reverse list of B holds A.
uint32_t get_forward_li_dependencies(d_string *out, const char *name, const li_dependencies *d)
{
    return get_one(out, name, d, true);
}

uint32_t get_reverse_li_dependencies(d_string *out, const char *name, const li_dependencies *d)
{
    return get_one(out, name, d, false);
}

uint32_t get_all_forward_li_dependencies(d_string *out, const li_dependencies *d) { return get_all(out, d, true); }

uint32_t get_all_reverse_li_dependencies(d_string *out, const li_dependencies *d) { return get_all(out, d, false); }
