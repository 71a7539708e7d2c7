// Compiling a filled builder into a li_classifier: each phrase set is sorted forwards and
// backwards through index permutations and fed in order to the incremental matcher
// builder; equal patterns form groups reporting a concept_id set or an entry set; the regex
// sets become one automaton each whose final values name entry sets.
#include <algorithm>
#include <cstring>

#include "qvcjk/u_htagger/u_htagger.h"
#include "qvfs/algo/fso_minimise.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/core/fso.h"
#include "qvkowa/li_classifier/li_classifier.h"
#include "qvkowa/li_classifier/li_classifier_builder.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_build.h"
#include "qvltk/fpat_info.h"
#include "qvltk/parse_repository.h"
#include "qvltk/sentence_tkzo.h"
#include "qvltk/treg.h"
#include "qvmemd/mem.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/static_d_strings.h"
#include "qvstd/static_dl2_tab.h"
#include "qvtag/htagger/htagger.h"
#include "qvtkzo/case.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/case_mapping.h"
#include "zade/alph_o.h"
#include "zade/hash_long.h"
#include "zade/jeepsort.h"

namespace {

constexpr const char *kModule = "li_classifier_build";
// The transition count is tested after each union, so an automaton of 69999 transitions is kept as
// it is and one of 70000 is minimised before the next pattern joins it.
constexpr uint32_t kMinimiseAt = 70000;   // the regex union is minimised from this many transitions

// One phrase set under compilation: the sorted orders, run flags and the groups.
struct set_compilation {
    // Borrowed from the builder and not changed here. The two orders hold indices into it, so the
    // pattern, value and info at one index stay together however the orders are permuted.
    const li_classifier_pattern_set *set;
    std::vector<uint32_t> forward, backward;
    // Flags by sorted position: 1 where a run of equal patterns starts, 0 on its repeats. The
    // iterators use them to hand each distinct pattern to the matcher builder once.
    std::vector<char> forward_first, backward_first;
    std::vector<int32_t> reported;   // per backward position: what its run reports
    std::vector<int32_t> group_sets;  // group number to set number
    // Offset in group_info where each group's text starts. It grows in step with group_sets, and
    // both stay empty in the old layout.
    std::vector<int32_t> group_starts;
    std::string group_info;
    std::string scratch;   // the reversed pattern handed to the matcher builder
};

// Order by unsigned bytes, with a prefix before its extensions: "/a/" and "/a/b/" agree on three
// bytes, so the shorter one comes first.
int compare_bytes(const std::string &a, const std::string &b)
{
    const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (c != 0)
        return c < 0 ? -1 : 1;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Gives the order the reversed strings would have, without building them. It must agree with
// backward_sorted, which hands out the patterns reversed in this order.
int compare_backward_bytes(const std::string &a, const std::string &b)
{
    size_t i = a.size(), j = b.size();
    while (i > 0 && j > 0) {
        const auto x = static_cast<unsigned char>(a[--i]);
        const auto y = static_cast<unsigned char>(b[--j]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // One string ran out first. "/b/" against "/a/b/" agrees on three bytes from the end, then the
    // first is used up, so it sorts first; both used up means equal.
    return i == 0 && j == 0 ? 0 : (i == 0 ? -1 : 1);
}

// The sort passes positions in the order, not pattern numbers, so each side goes through the
// permutation first. Equal patterns may land in either order, because forward_sorted hands out one
// of each run.
int forward_compare(uint32_t i, uint32_t j, void *data)
{
    auto *c = static_cast<set_compilation *>(data);
    return compare_bytes(c->set->patterns[c->forward[i]], c->set->patterns[c->forward[j]]);
}
void forward_exchange(uint32_t i, uint32_t j, void *data)
{
    auto *c = static_cast<set_compilation *>(data);
    std::swap(c->forward[i], c->forward[j]);
}
int backward_compare(uint32_t i, uint32_t j, void *data)
{
    auto *c = static_cast<set_compilation *>(data);
    const uint32_t a = c->backward[i], b = c->backward[j];
    const int r = compare_backward_bytes(c->set->patterns[a], c->set->patterns[b]);
    if (r != 0)
        return r;
    // Equal patterns are ordered by value. sort_and_group relies on this: it makes the members of
    // a group ascending and puts repeated values next to each other, where one look at the last
    // member finds them.
    const int32_t va = c->set->values[a], vb = c->set->values[b];
    return va < vb ? -1 : (va > vb ? 1 : 0);
}
void backward_exchange(uint32_t i, uint32_t j, void *data)
{
    auto *c = static_cast<set_compilation *>(data);
    std::swap(c->backward[i], c->backward[j]);
}

// Iterator for the matcher builder: the cursor is a position in the sorted order, repeats are
// skipped, and null ends the sequence. The text returned belongs to the pattern set and must
// outlive the build of the matcher.
const char *forward_sorted(uint32_t *cursor, int32_t *type, void *data)
{
    auto *c = static_cast<set_compilation *>(data);
    while (*cursor < c->forward.size() && c->forward_first[*cursor] == 0)
        (*cursor)++;
    if (*cursor >= c->forward.size())
        return nullptr;
    *type = FPAT_ENTRY_TYPE;
    return c->set->patterns[c->forward[(*cursor)++]].c_str();
}

// Counterpart of forward_sorted for the reversed patterns, which also carries what the run
// reports. Both iterators yield the same distinct patterns, each in its own order.
const char *backward_sorted(uint32_t *cursor, int32_t *type, void *data)
{
    auto *c = static_cast<set_compilation *>(data);
    while (*cursor < c->backward.size() && c->backward_first[*cursor] == 0)
        (*cursor)++;
    if (*cursor >= c->backward.size())
        return nullptr;
    const uint32_t k = (*cursor)++;
    const std::string &p = c->set->patterns[c->backward[k]];
    // The reversed text lives in one shared buffer, so the pointer returned holds good until the
    // next call.
    c->scratch.assign(p.rbegin(), p.rend());
    *type = c->reported[k];
    return c->scratch.c_str();
}

// Equal member lists share one number, across the plain and case-insensitive plain sets too, since
// the table lives in the builder. Members must come in ascending order, or the same set would be
// entered twice under different keys.
uint32_t concept_set_number(li_classifier_builder *b, const std::vector<int32_t> &members)
{
    // The size before the insertion is the number offered. If the list is already known, emplace
    // keeps the old number and nothing is appended, so numbers stay equal to positions in
    // concept_sets.
    const auto [it, added] = b->concept_set_ids.emplace(members, static_cast<uint32_t>(b->concept_sets.size()));
    if (added)
        b->concept_sets.push_back(members);
    return it->second;
}

// Gives a fresh number on each call, even for a list already present. The export sets and the
// regex sets draw from this one sequence, so a number identifies a set whichever of them made it.
uint32_t entry_set_number(li_classifier_builder *b, const std::vector<int32_t> &members)
{
    b->entry_sets.push_back(members);
    return static_cast<uint32_t>(b->entry_sets.size() - 1);
}

// Steps A to D: the orders, the run flags, the groups and what each run reports (group
// number; set number in the old layout).
void sort_and_group(li_classifier_builder *b, set_compilation *c, bool entry_sets, bool old_layout)
{
    const auto n = static_cast<uint32_t>(c->set->patterns.size());
    c->forward.resize(n);
    c->backward.resize(n);
    // Both orders start as the identity, and the sorts then exchange indices while the pattern set
    // itself stays put.
    for (uint32_t k = 0; k < n; k++)
        c->forward[k] = c->backward[k] = k;
    jeepsort(n, forward_compare, forward_exchange, c);
    jeepsort(n, backward_compare, backward_exchange, c);
    c->forward_first.assign(n, 0);
    c->backward_first.assign(n, 0);
    c->reported.assign(n, 0);
    // A final value of 0 marks no entry in the matcher's automata, so groups report their
    // number + 1 and slot 0 of the group tables stands for none.
    if (!old_layout) {
        // Slot 0 is filled in both tables, so the first group gets number 1 and its set is found
        // at group_sets[1].
        c->group_sets.assign(1, static_cast<int32_t>(QV_NONE));
        c->group_starts.assign(1, 0);
    }
    for (uint32_t k = 0; k < n; k++)
        c->forward_first[k] = k == 0 || c->set->patterns[c->forward[k]] != c->set->patterns[c->forward[k - 1]];
    uint32_t open = 0;
    std::vector<int32_t> members;
    std::string info;
    // Ends the run that began at position open. What it reports is stored at that position, which
    // is the one backward_sorted stops at because backward_first is set there.
    auto close = [&] {
        const uint32_t set = entry_sets ? entry_set_number(b, members) : concept_set_number(b, members);
        if (old_layout) {
            c->reported[open] = static_cast<int32_t>(set);
        } else {
            c->reported[open] = static_cast<int32_t>(c->group_sets.size());
            c->group_sets.push_back(static_cast<int32_t>(set));
            // The start is noted before the text is added. If the first group's text is "3:a,7:b",
            // it starts at 0 and takes 7 bytes and a NUL, so the second group starts at 8.
            c->group_starts.push_back(static_cast<int32_t>(c->group_info.size()));
            c->group_info += info;
            c->group_info.push_back('\0');
        }
        members.clear();
        info.clear();
    };
    for (uint32_t k = 0; k < n; k++) {
        const uint32_t at = c->backward[k];
        // A new run starts when the pattern differs from the one at open. The run before it must
        // be closed first, because close stores its result through open and empties members and
        // info.
        if (k == 0 || c->set->patterns[at] != c->set->patterns[c->backward[open]]) {
            if (k != 0)
                close();
            open = k;
            c->backward_first[k] = 1;
        }
        const int32_t value = c->set->values[at];
        // The same value twice under one pattern counts once, and the info of the repeat is
        // dropped with it. Values 3, 3, 7 give the members 3 and 7.
        if (!members.empty() && members.back() == value)
            continue;
        if (!members.empty())
            info.push_back(',');
        members.push_back(value);
        info += c->set->infos[at];
    }
    // Runs are closed when the next one starts, so the last is still open here. An empty set has
    // no run and must not create a group.
    if (n != 0)
        close();
}

// Step E: the matcher with its group information in plain form.
fpat *matcher_of(set_compilation *c, bool old_layout)
{
    // The builder pulls the patterns through the two iterators, with the compilation as their
    // shared data; sort_and_group must have run before.
    fpat *m = inc_build_from_iterator_fpat(forward_sorted, backward_sorted, c, 1);
    if (m == nullptr)
        return nullptr;
    at_l13_at_dir_13_fpat(m, 0);
    fpat_info *info = init_fpat_info();
    if (info == nullptr) {
        rm_fpat(m, 0);
        return nullptr;
    }
    info->compressed = 0;
    // A size of 1 means that slot 0 stands alone and there is no group text to attach. In the old
    // layout the group information is left without strings.
    if (!old_layout && c->group_starts.size() > 1) {
        // The count includes slot 0, so a reported group number indexes string_offsets directly.
        info->string_count = static_cast<uint32_t>(c->group_starts.size());
        info->string_offsets = static_cast<int32_t *>(qv_alloc(c->group_starts.size() * sizeof(int32_t)));
        std::memcpy(info->string_offsets, c->group_starts.data(), c->group_starts.size() * sizeof(int32_t));
        info->strings_len = static_cast<uint32_t>(c->group_info.size());
        info->strings = static_cast<char *>(qv_alloc(c->group_info.size()));
        std::memcpy(info->strings, c->group_info.data(), c->group_info.size());
    }
    // The matcher takes a use of the new information, which replaces the one it came with; the old
    // one is released before the pointer is overwritten.
    info->count++;
    rm_fpat_info(m->info, 0);
    m->info = info;
    return m;
}

// Gives the classifier its own block, apart from the builder's vector. Empty input gives null, so
// readers go by the count stored next to the pointer. The bytes are copied raw, which suits plain
// element types.
template <typename T> T *copy_of(const std::vector<T> &v)
{
    if (v.empty())
        return nullptr;
    auto *a = static_cast<T *>(qv_alloc(v.size() * sizeof(T)));
    std::memcpy(a, v.data(), v.size() * sizeof(T));
    return a;
}

// Copies exactly size() bytes and adds no terminator. The texts passed here hold several strings,
// each already closed by its own NUL.
char *copy_of(const std::string &s)
{
    if (s.empty())
        return nullptr;
    auto *a = static_cast<char *>(qv_alloc(s.size()));
    std::memcpy(a, s.data(), s.size());
    return a;
}

// One phrase set compiled into the matcher and its group table.
void compile_set(li_classifier_builder *b, const li_classifier_pattern_set &set, bool entry_sets, bool old_layout,
                 fpat **matcher, uint32_t *map_count, int32_t **map)
{
    // The compilation lives for this call; what remains is the matcher, the copied group table and
    // the sets added to the builder.
    set_compilation c{};
    c.set = &set;
    sort_and_group(b, &c, entry_sets, old_layout);
    *matcher = matcher_of(&c, old_layout);
    // In the old layout the matcher reports set numbers directly, so there is no table from group
    // to set. QV_NONE as the count tells this apart from a table with few groups.
    if (old_layout) {
        *map_count = QV_NONE;
        *map = nullptr;
    } else {
        *map_count = static_cast<uint32_t>(c.group_sets.size());
        *map = copy_of(c.group_sets);
    }
}

// Row k of the table is set number k, and sizes receives its length at the same index. The rows
// must be complete before the freeze, so callers wait until the last set has been numbered.
static_dl2_tab *rows_of(const std::vector<std::vector<int32_t>> &rows, std::vector<int32_t> *sizes)
{
    static_dl2_tab *t = init_semi_static_dl2_tab(static_cast<uint32_t>(rows.size()) + 1);
    for (const auto &r : rows) {
        add_row_static_dl2_tab(t, r.data(), static_cast<uint32_t>(r.size()));
        sizes->push_back(static_cast<int32_t>(r.size()));
    }
    freeze_static_dl2_tab(t);
    return t;
}

// Called where a state is final on both sides of a union. Sets {0} and {1} numbered 0 and 1 arrive
// as values 1 and 2; the result is a new set {0, 1}, numbered 2 and returned as 3.
int32_t merge_final_values(int32_t a, int32_t b, void *data)
{
    auto *builder = static_cast<li_classifier_builder *>(data);
    // A value outside 1 to the number of sets names no set, so nothing can be merged; the positive
    // one of the two is passed on, with a taking precedence.
    if (a <= 0 || b <= 0 || static_cast<size_t>(a) > builder->entry_sets.size() ||
        static_cast<size_t>(b) > builder->entry_sets.size())
        return a > 0 ? a : b;
    std::vector<int32_t> members = builder->entry_sets[a - 1];
    // Taking the first member is enough for an automaton just read, whose finals name a set of one
    // entry. Inserting at the upper bound keeps the members ascending.
    const int32_t added = builder->entry_sets[b - 1].empty() ? 0 : builder->entry_sets[b - 1][0];
    members.insert(std::upper_bound(members.begin(), members.end(), added), added);
    return static_cast<int32_t>(entry_set_number(builder, members)) + 1;
}

// Replaces each non-zero state type, leaving non-final states at 0. The value must not be 0, or
// the final states would stop being final; hence callers pass the set number + 1.
void mark_finals(fso *f, int32_t value)
{
    for (uint32_t s = 0; s < nbStates_fsobject(f); s++)
        if (f->slots.stateType(f, s) != 0)
            f->slots.setStateType(f, s, value);
}

}  // namespace

fso *build_fso_from_builder_li_classifier(li_classifier_builder *b, li_classifier_builder_engine *, int insensitive)
{
    const li_classifier_pattern_set &set = insensitive != 0 ? b->cis_regex : b->regex;
    fso *all = nullptr;
    for (size_t i = 0; i < set.patterns.size(); i++) {
        const char *text = set.patterns[i].c_str();
        fso *one = insensitive != 0 ? regex_to_fso_treg_insensitive(text, nullptr, nullptr, nullptr)
                                    : regex_to_fso_treg(text, nullptr, nullptr, nullptr);
        // One pattern that cannot be read gives up the whole set: the automaton gathered so far is
        // released and null is returned.
        if (one == nullptr) {
            QV_RAISE_AT(kModule, __LINE__, "build_fso_from_builder_li_classifier", "Syntax error in regex %s", text);
            rm_fsobject(all);
            return nullptr;
        }
        // Each regex starts with a set of its own, holding its entry. Sets of several entries
        // appear later, when a union finds states where regexes end together.
        const uint32_t s = entry_set_number(b, {set.values[i]});
        mark_finals(one, static_cast<int32_t>(s) + 1);
        if (all == nullptr) {
            all = one;
            continue;
        }
        // The union makes a new automaton, so both inputs are released afterwards, whether it
        // succeeded or not.
        fso *both = union_fso_merge_types(all, one, merge_final_values, b);
        rm_fsobject(all);
        rm_fsobject(one);
        all = both;
        if (all == nullptr)
            return nullptr;
        if (nb_transitions_fsobject(all) >= kMinimiseAt) {
            fso *small = gmnm_standard_fsobject(all);
            // Minimising is optional: on null, or when the same automaton comes back, the larger
            // one stays in use and must not be released.
            if (small != nullptr && small != all) {
                rm_fsobject(all);
                all = small;
            }
        }
    }
    if (all == nullptr)
        return nullptr;
    // This pass comes after the last union, because merging replaces final values. Sets made on
    // the way that no final state names any more get no text in regex_info.
    for (uint32_t st = 0; st < nbStates_fsobject(all); st++) {
        const int32_t v = all->slots.stateType(all, st);
        if (v == 0)
            continue;
        // Undoes the + 1 of the final values: value 3 names set 2.
        const auto number = static_cast<uint32_t>(v - 1);
        if (number >= b->entry_sets.size()) {
            QV_RAISE_AT(kModule, __LINE__, "build_fso_from_builder_li_classifier", "Invalid entry set id: %d",
                        static_cast<int>(number));
            continue;
        }
        // Several final states can name one set; its texts are written once. The table is kept in
        // the builder and serves both the sensitive and the insensitive automaton, which share the
        // set numbers.
        if (number < b->regex_info_starts.size() && b->regex_info_starts[number] != QV_NONE)
            continue;
        // Numbers skipped by the growth are filled with QV_NONE, which marks a set without texts.
        if (b->regex_info_starts.size() <= number)
            b->regex_info_starts.resize(number + 1, QV_NONE);
        b->regex_info_starts[number] = static_cast<uint32_t>(b->regex_info.size());
        // The texts follow the order of the set's members, each closed by a NUL, so the nth text
        // belongs to the nth entry of the set.
        for (int32_t entry : b->entry_sets[number]) {
            b->regex_info += b->entry_regex_infos[static_cast<size_t>(entry)];
            b->regex_info.push_back('\0');
        }
    }
    return all;
}

li_classifier *build_from_builder_li_classifier(li_classifier_builder *b, li_classifier_builder_engine *e)
{
    if (b == nullptr)
        return nullptr;
    li_classifier *c = init_li_classifier();
    if (c == nullptr)
        return nullptr;
    const int32_t date = get_qv_write_time_stamp();
    // The old layout applies when a write time stamp is set and lies before the limit; a stamp of
    // 0 selects the current one.
    const bool old_layout = date != 0 && date < LI_CLASSIFIER_OLD_LAYOUT_BEFORE;
    b->mode = 0;
    if (!b->plain.patterns.empty())
        compile_set(b, b->plain, false, old_layout, &c->plain, &c->plain_map_count, &c->plain_map);
    if (!b->exports.patterns.empty())
        compile_set(b, b->exports, true, old_layout, &c->exports, &c->export_map_count, &c->export_map);
    if (!b->regex.patterns.empty() || !b->cis_regex.patterns.empty()) {
        // The parse repository has to exist while regexes are turned into automata, so one
        // repository spans both calls and is deleted after the second.
        create_parse_repository();
        c->regex = build_fso_from_builder_li_classifier(b, e, 0);
        c->lower_regex = build_fso_from_builder_li_classifier(b, e, 1);
        delete_parse_repository();
    }
    // Priorities by label, and the resources the flags select.
    b->priorities_by_label.clear();
    for (const std::string &name : b->concept_names) {
        // A priority of 0 is also what the lookup gives for a name without one, so it is not
        // stored.
        const int32_t p = get_priority_val_li_classifier_builder(b, name.c_str());
        if (p != 0 && b->labels != nullptr && b->labels->slots.inAddString != nullptr && !name.empty())
            b->priorities_by_label[b->labels->slots.inAddString(b->labels, name.c_str())] = p;
    }
    // A resource is attached when it is present and its flag is set. The classifier takes a use of
    // its own, so it does not depend on the builder staying alive.
    if (b->tokenizer != nullptr && b->flag_tokenizer != 0) {
        c->tokenizer = b->tokenizer;
        c->tokenizer->count++;
    }
    // flag_tagger is set while entries are tokenised with the u_tagger, so this test has to come
    // after the entries have been read.
    if (b->flag_tagger != 0) {
        if ((c->tagger = b->tagger) != nullptr)
            c->tagger->count++;
        if ((c->u_tagger = b->u_tagger) != nullptr)
            c->u_tagger->use_count++;
    }
    if (b->sentence_tokenizer != nullptr && b->flag_sentence != 0) {
        c->sentence_tokenizer = b->sentence_tokenizer;
        c->sentence_tokenizer->count++;
    }
    if (b->paragraph_tokenizer != nullptr && b->flag_paragraph != 0) {
        c->paragraph_tokenizer = b->paragraph_tokenizer;
        c->paragraph_tokenizer->count++;
    }
    if (b->semantic != nullptr && b->flag_case_semantic != 0) {
        c->case_semantic = b->semantic;
        c->case_semantic->count++;
    }
    if (b->mapping != nullptr && b->flag_case_mapping != 0) {
        c->case_mapping = b->mapping;
        c->case_mapping->count++;
    }
    // The case-insensitive sets always take the current layout.
    b->mode = 1;
    if (!b->cis_plain.patterns.empty())
        compile_set(b, b->cis_plain, false, false, &c->lower_plain, &c->lower_plain_map_count, &c->lower_plain_map);
    b->mode = 2;
    if (!b->cis_exports.patterns.empty())
        compile_set(b, b->cis_exports, true, false, &c->lower_exports, &c->lower_export_map_count,
                    &c->lower_export_map);
    // Concepts: names, priorities (the classifier keys them by concept_id id), case-insensitivity.
    const auto nb = static_cast<uint32_t>(b->concept_names.size());
    // The id of a concept is its position in concept_names, so the names must be added in that
    // order for the ids in the sets and entries to fit.
    if (nb != 0) {
        c->nb_concepts = nb;
        d_strings *names = init_d_strings(nb);
        for (const std::string &n : b->concept_names)
            d_strings_add_str(names, n.c_str());
        c->concept_names = d_strings_to_static_d_strings(nb, names);
        rm_d_strings(names, 0);
        std::vector<std::pair<uint32_t, int32_t>> priorities, cis;
        for (uint32_t id = 0; id < nb; id++) {
            const char *name = b->concept_names[id].c_str();
            if (const int32_t p = get_priority_val_li_classifier_builder(b, name); p != 0)
                priorities.emplace_back(id, p);
            if (is_cis_concept_match_li_classifier_builder(b, name) != 0)
                cis.emplace_back(id, 1);
        }
        // The tables are created when they have something to hold; a classifier without priorities
        // keeps what init_li_classifier put there.
        if (!priorities.empty()) {
            c->priorities = init_hash_long(static_cast<uint32_t>(priorities.size()) * 2 + 1);
            for (const auto &[id, p] : priorities)
                add_elt_hash_long(c->priorities, static_cast<int32_t>(id), static_cast<uint32_t>(p));
        }
        if (!cis.empty()) {
            c->nb_cis_concepts = static_cast<uint32_t>(cis.size());
            c->cis_concepts = init_hash_long(static_cast<uint32_t>(cis.size()) * 2 + 1);
            for (const auto &[id, one] : cis)
                add_elt_hash_long(c->cis_concepts, static_cast<int32_t>(id), static_cast<uint32_t>(one));
            c->cis_suffix = strdup_d_string(b->cis_suffix.c_str());
        }
    }
    // The sets are copied here, after the last compile_set, because both the sensitive and the
    // insensitive phrases add to them.
    if ((c->plain != nullptr || c->lower_plain != nullptr) && !b->concept_sets.empty()) {
        std::vector<int32_t> sizes;
        c->concept_sets = rows_of(b->concept_sets, &sizes);
        c->nb_concept_sets = static_cast<uint32_t>(b->concept_sets.size());
        c->concept_set_sizes = copy_of(sizes);
    }
    // Export and regex matches both lead to entries, so a single matcher or automaton of these
    // kinds is enough to need the entry tables.
    if (c->exports != nullptr || c->regex != nullptr || c->lower_regex != nullptr || c->lower_exports != nullptr) {
        if (!b->entry_sets.empty()) {
            std::vector<int32_t> sizes;
            c->entry_sets = rows_of(b->entry_sets, &sizes);
            c->nb_entry_sets = static_cast<uint32_t>(b->entry_sets.size());
            c->entry_set_sizes = copy_of(sizes);
        }
        c->nb_export_entries = static_cast<uint32_t>(b->entry_concepts.size());
        // The entry tables run in parallel and are indexed by entry number, as are the members of
        // the entry sets.
        c->entry_concepts = copy_of(b->entry_concepts);
        c->entry_export_counts = copy_of(b->entry_export_counts);
        c->entry_export_starts = copy_of(b->entry_export_starts);
        c->export_records_count = static_cast<uint32_t>(b->export_list.size());
        c->export_records = copy_of(b->export_list);
        c->export_strings_length = static_cast<uint32_t>(b->token_text.size());
        c->export_strings = copy_of(b->token_text);
        if (!b->kinds.empty()) {
            // Each entry's kinds are read as one NUL-ended text: a NUL closes every entry's run.
            std::string flags;
            std::vector<uint32_t> starts;
            for (size_t k = 0; k < b->entry_kind_starts.size(); k++) {
                // Two entries with kinds "01" and "0" lie in the builder as "010", at 0 and 2. The
                // copy is "01", NUL, "0", NUL, so their starts become 0 and 3.
                const int32_t at = b->entry_kind_starts[k];
                // Entries without kinds, such as those from regexes, still get a slot, so that
                // starts stays indexed by entry number. The builder's marker is translated into
                // QV_NONE on the way.
                if (at == static_cast<int32_t>(LI_CLASSIFIER_BUILDER_NONE)) {
                    starts.push_back(QV_NONE);
                    continue;
                }
                starts.push_back(static_cast<uint32_t>(flags.size()));
                flags.append(b->kinds, static_cast<size_t>(at), static_cast<size_t>(b->entry_export_counts[k]));
                flags.push_back('\0');
            }
            c->coref_flags_length = static_cast<uint32_t>(flags.size());
            c->coref_flags = copy_of(flags);
            c->coref_starts = copy_of(starts);
        }
        if (!b->regex_info_starts.empty()) {
            // template_starts is indexed by entry set number, so its length is the highest set
            // number with texts + 1, not the number of texts.
            c->nb_templates = static_cast<uint32_t>(b->regex_info_starts.size());
            c->template_starts = copy_of(b->regex_info_starts);
            c->templates_length = static_cast<uint32_t>(b->regex_info.size());
            c->templates = copy_of(b->regex_info);
        }
    }
    return c;
}
