/*
 * Appends concepts and facts to a result from values already worked out, and merges one result
 * into another. The append functions take the next storage index, fill that entry's slot in the
 * parallel tables and return the index, which callers need for adding arguments to a fact. The
 * merge walks the source in its order tables, facts before concepts, and for each entry either
 * appends a copy, skips it or overwrites a duplicate already in the destination. Appended copies
 * can also bring their rule tree path along, recorded in the destination's node maps. Positions
 * and sentence, paragraph and project numbers are copied unchanged, with no offset added.
 */
#include "qvkowa/li/li_result_append.h"

#include <algorithm>

#include "qvkowa/li/li_result.h"
#include "qvkowa/li/li_rule_tree.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "zade/dt_tree.h"
#include "zade/hash_long.h"
#include "qvstd/d2_strings.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/tables_2d.h"

namespace {

// Tables hold signed values while positions and indexes here are unsigned. The cast is undone by
// value(), and LI_RESULT_NONE (100000000) fits in an int32_t, so it reads back equal.
void put(dl_tab *table, uint32_t index, uint32_t value)
{
    set_at_dl_tab(table, index, static_cast<int32_t>(value));
}

// A null text is stored as "", so the slot is still written and cannot keep a string from an
// earlier use of the result.
const char *or_empty(const char *text) { return text ? text : ""; }

}  // namespace

uint32_t append_concept_li_result(li_result *r, const char *name, uint32_t start, uint32_t end,
                                  uint32_t start_char, uint32_t end_char, const char *text, const char *info,
                                  const char *root, uint32_t export_start, uint32_t export_end,
                                  uint32_t export_start_char, uint32_t export_end_char, const char *export_text,
                                  uint32_t rule, uint32_t sentence, uint32_t paragraph, uint32_t project)
{
    // The count gives the new storage index. Earlier order entries may have been sorted, but they
    // only permute 0 to s - 1, so writing s at place s keeps the order table a permutation.
    uint32_t s = r->nb_concepts++;
    put(r->concept_order, s, s);
    set_at_d_strings(r->concept_name, s, or_empty(name));
    put(r->concept_start, s, start);
    put(r->concept_end, s, end);
    put(r->concept_start_char, s, start_char);
    put(r->concept_end_char, s, end_char);
    set_at_d_strings(r->concept_text, s, or_empty(text));
    set_at_d_strings(r->concept_info, s, or_empty(info));
    // Null and "" differ here: a null root adds nothing to roots and stores LI_RESULT_NONE, while
    // "" adds an empty string and gives the concept a root index.
    if (root) {
        put(r->concept_root, s, get_nb_strings_d_strings(r->roots));
        d_strings_add_str(r->roots, root);
    } else {
        put(r->concept_root, s, LI_RESULT_NONE);
    }
    // The text decides whether there is an export. When it is null the four export positions are
    // ignored.
    if (export_text) {
        // The index must be read before the string is added. With 3 exports present, e is 3, the
        // new string lands at 3, and the four position tables are written at 3 to stay parallel
        // with exports.
        uint32_t e = get_nb_strings_d_strings(r->exports);
        d_strings_add_str(r->exports, export_text);
        put(r->export_start, e, export_start);
        put(r->export_end, e, export_end);
        put(r->export_start_char, e, export_start_char);
        put(r->export_end_char, e, export_end_char);
        put(r->concept_export, s, e);
    } else {
        put(r->concept_export, s, LI_RESULT_NONE);
    }
    put(r->concept_rule, s, rule);
    put(r->concept_sentence, s, sentence);
    put(r->concept_paragraph, s, paragraph);
    put(r->concept_project, s, project);
    return s;
}

uint32_t append_fact_li_result(li_result *r, const char *predicate, uint32_t start, uint32_t end,
                               uint32_t start_char, uint32_t end_char, const char *text, const char *context,
                               uint32_t rule, uint32_t sentence, uint32_t paragraph, uint32_t project)
{
    uint32_t s = r->nb_facts++;
    put(r->fact_order, s, s);
    set_at_d_strings(r->fact_predicate, s, or_empty(predicate));
    // The tables are reused after a clear, so the count must be reset: append_fact_arg_li_result
    // reads it to choose the next argument slot.
    put(r->fact_nb_args, s, 0);
    put(r->fact_start, s, start);
    put(r->fact_end, s, end);
    put(r->fact_start_char, s, start_char);
    put(r->fact_end_char, s, end_char);
    set_at_d_strings(r->fact_text, s, or_empty(text));
    set_at_d_strings(r->fact_context, s, or_empty(context));
    put(r->fact_rule, s, rule);
    put(r->fact_sentence, s, sentence);
    put(r->fact_paragraph, s, paragraph);
    put(r->fact_project, s, project);
    return s;
}

// Adds one argument at the end of a fact's list and returns 1, or 0 for a null result or an
// unknown fact. The fact is named by storage index, as returned by append_fact_li_result, not by
// its place in the sorted order.
int append_fact_arg_li_result(li_result *r, uint32_t fact, const char *label, uint32_t start, uint32_t end,
                              uint32_t start_char, uint32_t end_char, const char *text)
{
    if (!r || fact >= r->nb_facts)
        return 0;
    uint32_t j = static_cast<uint32_t>(get_at_dl_tab(r->fact_nb_args, fact));
    set_at_dl2_tab(r->arg_start, fact, j, static_cast<int32_t>(start));
    set_at_dl2_tab(r->arg_end, fact, j, static_cast<int32_t>(end));
    set_at_dl2_tab(r->arg_start_char, fact, j, static_cast<int32_t>(start_char));
    set_at_dl2_tab(r->arg_end_char, fact, j, static_cast<int32_t>(end_char));
    set_at_d2_strings(r->arg_label, fact, j, or_empty(label));
    set_at_d2_strings(r->arg_text, fact, j, or_empty(text));
    // The count is raised last, once slot j is filled; a fact with 2 arguments gets its new one at
    // j = 2 and then counts 3.
    put(r->fact_nb_args, fact, j + 1);
    return 1;
}

namespace {

// A source entry's string read in place: the source is only read while it is merged, and a
// text that lies in a destination vector's own buffer is one set_at_d_strings takes, so no
// copy per entry is needed. Past the last index, as a copy would read, "".
const char *text_at(const d_strings *strings, uint32_t index)
{
    return index <= strings->last_index ? get_at_d_strings(nullptr, strings, index) : "";
}

uint32_t value(const dl_tab *table, uint32_t index) { return static_cast<uint32_t>(get_at_dl_tab(table, index)); }

// Copies the path to a source entry's rule tree node into the destination tree and maps the
// destination entry to the copied node. A null names switches this off, and a source tree with no
// more than one node has no path worth copying. An entry without a node is left unmapped.
void carry_tree(li_result *d, uint32_t d_index, const li_result *r, const hash_long *source_map, uint32_t s,
                hash_long *dest_map, hash_string *names, const char *function)
{
    if (!names || !r->rules_tree || r->rules_tree->nb_nodes <= 1 || !d->rules_tree)
        return;
    uint32_t node = get_info_hash_long(static_cast<int32_t>(s), source_map);
    if (node == QV_NONE)
        return;
    uint32_t copied = copy_path_rule_tree(d->rules_tree, r->rules_tree, node, names, function);
    if (copied != QV_NONE)
        add_elt_hash_long(dest_map, static_cast<int32_t>(d_index), copied);
}

void append_fact_from(li_result *d, const li_result *r, uint32_t s, hash_string *names)
{
    uint32_t f = append_fact_li_result(d, text_at(r->fact_predicate, s), value(r->fact_start, s),
                                       value(r->fact_end, s), value(r->fact_start_char, s),
                                       value(r->fact_end_char, s), text_at(r->fact_text, s),
                                       text_at(r->fact_context, s), value(r->fact_rule, s),
                                       value(r->fact_sentence, s), value(r->fact_paragraph, s),
                                       value(r->fact_project, s));
    // The new fact starts with no arguments, so adding them in source order gives each the same
    // index j it had in the source.
    uint32_t args = value(r->fact_nb_args, s);
    for (uint32_t j = 0; j < args; j++) {
        const char *label = get_at_d2_strings(r->arg_label, s, j);
        const char *arg = get_at_d2_strings(r->arg_text, s, j);
        append_fact_arg_li_result(d, f, label, static_cast<uint32_t>(get_at_dl2_tab(r->arg_start, s, j)),
                                  static_cast<uint32_t>(get_at_dl2_tab(r->arg_end, s, j)),
                                  static_cast<uint32_t>(get_at_dl2_tab(r->arg_start_char, s, j)),
                                  static_cast<uint32_t>(get_at_dl2_tab(r->arg_end_char, s, j)), arg);
    }
    carry_tree(d, f, r, r->fact_nodes, s, d->fact_nodes, names, "append_fact_node_path_li_result");
}

void append_concept_from(li_result *d, const li_result *r, uint32_t s, hash_string *names)
{
    // Root and export numbers index the source's own string vectors and mean nothing in the
    // destination. They are resolved to texts here, and the append gives them new indexes.
    uint32_t root_index = value(r->concept_root, s);
    uint32_t e = value(r->concept_export, s);
    bool has_export = e != LI_RESULT_NONE;
    uint32_t c = append_concept_li_result(
        d, text_at(r->concept_name, s), value(r->concept_start, s), value(r->concept_end, s),
        value(r->concept_start_char, s), value(r->concept_end_char, s), text_at(r->concept_text, s),
        text_at(r->concept_info, s), root_index == LI_RESULT_NONE ? nullptr : text_at(r->roots, root_index),
        has_export ? value(r->export_start, e) : LI_RESULT_NONE, has_export ? value(r->export_end, e) : LI_RESULT_NONE,
        has_export ? value(r->export_start_char, e) : LI_RESULT_NONE,
        has_export ? value(r->export_end_char, e) : LI_RESULT_NONE, has_export ? text_at(r->exports, e) : nullptr,
        value(r->concept_rule, s), value(r->concept_sentence, s), value(r->concept_paragraph, s),
        value(r->concept_project, s));
    carry_tree(d, c, r, r->concept_nodes, s, d->concept_nodes, names, "append_concept_node_path_li_result");
}

// Storage index of the destination's first fact duplicating source fact s, or QV_NONE.
uint32_t duplicate_fact(const li_result *d, const li_result *r, uint32_t s)
{
    // Facts match when their character spans and argument counts are equal and each destination
    // argument's word span occurs among the source's, in any order. Arguments at words 2-3 and 5-6
    // match 5-6 and 2-3. Predicates, labels and texts are not compared, and two facts without
    // arguments match on the span alone.
    uint32_t args = value(r->fact_nb_args, s);
    for (uint32_t i = 0; i < d->nb_facts; i++) {
        uint32_t t = value(d->fact_order, i);
        if (value(d->fact_start_char, t) != value(r->fact_start_char, s) ||
            value(d->fact_end_char, t) != value(r->fact_end_char, s) || value(d->fact_nb_args, t) != args)
            continue;
        bool all = true;
        for (uint32_t j = 0; all && j < args; j++) {
            bool found = false;
            for (uint32_t k = 0; !found && k < args; k++)
                found = get_at_dl2_tab(d->arg_start, t, j) == get_at_dl2_tab(r->arg_start, s, k) &&
                        get_at_dl2_tab(d->arg_end, t, j) == get_at_dl2_tab(r->arg_end, s, k);
            all = found;
        }
        if (all)
            return t;
    }
    return QV_NONE;
}

// Only the character span counts: two concepts with different names that both cover characters 10
// to 14 are duplicates. The first match in the destination's current order is returned as a
// storage index, or QV_NONE.
uint32_t duplicate_concept(const li_result *d, const li_result *r, uint32_t s)
{
    for (uint32_t i = 0; i < d->nb_concepts; i++) {
        uint32_t t = value(d->concept_order, i);
        if (value(d->concept_start_char, t) == value(r->concept_start_char, s) &&
            value(d->concept_end_char, t) == value(r->concept_end_char, s))
            return t;
    }
    return QV_NONE;
}

// Replaces the predicate, project and argument labels of a matched fact; its positions, texts,
// rule and order place stay.
void overwrite_fact(li_result *d, uint32_t t, const li_result *r, uint32_t s)
{
    set_at_d_strings(d->fact_predicate, t, text_at(r->fact_predicate, s));
    put(d->fact_project, t, value(r->fact_project, s));
    uint32_t args = std::min(value(d->fact_nb_args, t), value(r->fact_nb_args, s));
    for (uint32_t j = 0; j < args; j++) {
        const char *label = get_at_d2_strings(r->arg_label, s, j);
        set_at_d2_strings(d->arg_label, t, j, label ? label : "");
    }
}

// Gives a matched concept the source's name, info, project, rule, root and export, while its span
// and its place in the order stay.
void overwrite_concept(li_result *d, uint32_t t, const li_result *r, uint32_t s)
{
    set_at_d_strings(d->concept_name, t, text_at(r->concept_name, s));
    set_at_d_strings(d->concept_info, t, text_at(r->concept_info, s));
    put(d->concept_project, t, value(r->concept_project, s));
    put(d->concept_rule, t, value(r->concept_rule, s));
    uint32_t source_root = value(r->concept_root, s);
    const char *root_text = source_root == LI_RESULT_NONE ? "" : text_at(r->roots, source_root);
    uint32_t dest_root = value(d->concept_root, t);
    // Roots are referred to by index, so an existing slot is rewritten in place and a new one is
    // added only when the concept had none. A source without a root leaves "" here, not
    // LI_RESULT_NONE.
    if (dest_root == LI_RESULT_NONE) {
        put(d->concept_root, t, get_nb_strings_d_strings(d->roots));
        d_strings_add_str(d->roots, root_text);
    } else {
        set_at_d_strings(d->roots, dest_root, root_text);
    }
    uint32_t e = value(r->concept_export, s);
    bool has = e != LI_RESULT_NONE;
    uint32_t x = value(d->concept_export, t);
    // The slot is created with an empty text first, so that the writes below serve new and
    // existing exports alike. Without a source export, the concept keeps a slot holding "" and
    // LI_RESULT_NONE positions.
    if (x == LI_RESULT_NONE) {
        x = get_nb_strings_d_strings(d->exports);
        d_strings_add_str(d->exports, "");
        put(d->concept_export, t, x);
    }
    set_at_d_strings(d->exports, x, has ? text_at(r->exports, e) : "");
    put(d->export_start, x, has ? value(r->export_start, e) : LI_RESULT_NONE);
    put(d->export_end, x, has ? value(r->export_end, e) : LI_RESULT_NONE);
    put(d->export_start_char, x, has ? value(r->export_start_char, e) : LI_RESULT_NONE);
    put(d->export_end_char, x, has ? value(r->export_end_char, e) : LI_RESULT_NONE);
}

}  // namespace

// Type 0 appends everything, type 1 keeps the destination's entry when there is a duplicate, and
// type 2 overwrites it. Other types, or a null result, change nothing.
void merge_by_filter_type_li_result(li_result *d, const li_result *r, int32_t filter_type, hash_string *names)
{
    if (!d || !r || filter_type < 0 || filter_type > 2)
        return;
    for (uint32_t i = 0; i < r->nb_facts; i++) {
        uint32_t s = value(r->fact_order, i);
        // The search covers entries appended earlier in this same call, so duplicates within the
        // source also fold together: under type 1 the first one stays, under type 2 the last one's
        // values win.
        uint32_t t = filter_type == 0 ? QV_NONE : duplicate_fact(d, r, s);
        if (t == QV_NONE)
            append_fact_from(d, r, s, names);
        else if (filter_type == 2)
            overwrite_fact(d, t, r, s);
    }
    for (uint32_t i = 0; i < r->nb_concepts; i++) {
        uint32_t s = value(r->concept_order, i);
        uint32_t t = filter_type == 0 ? QV_NONE : duplicate_concept(d, r, s);
        // Concept tree paths are carried only under type 0; otherwise the null names makes
        // carry_tree return at once, and the appended concept has no node. Facts pass names under
        // each type.
        if (t == QV_NONE)
            append_concept_from(d, r, s, filter_type == 0 ? names : nullptr);
        else if (filter_type == 2)
            overwrite_concept(d, t, r, s);
    }
}
