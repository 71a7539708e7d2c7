/*
 * Renders a match result as readable text, facts first and then concepts, and finds the rule-tree
 * node that belongs to an entry. The display_li_result functions merely choose options and a
 * stream; their calls end in display_li_result_impl, which packs the options and runs facts_block
 * and then concepts_block. Both blocks walk the entries in order and fetch texts and positions
 * through the result's getters into reused string holders. The .lrt text and the inline tags have
 * their own loops over the same getters and fill a string instead of a stream.
 */
#include "qvkowa/li/li_result_display.h"

#include <cstring>
#include <vector>

#include "qvkowa/li/li_result.h"
#include "qvkowa/li/li_result_text.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "zade/dt_tree.h"
#include "zade/hash_long.h"

namespace {

// Owns one d_string for the length of a scope. If the allocation failed, s is null and c() still
// gives a printable "". Keep it a plain local: a copy would share s, and both destructors would
// free it.
struct text_holder {
    d_string *s = init_d_string(64);
    ~text_holder() { free_d_string(s); }
    const char *c() const { return s ? get_buff_d_string(s) : ""; }
    void clear() { if (s) clear_d_string(s); }
};

// The order of the fields matters, because display_li_result_impl fills them by position. The
// offset is added to the characters in a fact's or concept's long heading; argument positions,
// export positions and -lrt lines print as the getters give them.
struct options {
    uint32_t offset = 0;
    int context = 0;
    int info = 0;
    int root = 0;
    int exports = 0;
    int rule_mode = 0;
    int original_terms = 0;
};

// The formats use %d, so unsigned values pass through here. One above the int range prints as
// negative: 4294967295 comes out as -1.
int as_int(uint32_t v) { return static_cast<int>(v); }

// The entry's tree id as its map holds it: a node linked under a later parent as well
// carries that later place in its own id, whose copy may hold no children.
uint32_t entry_id(const hash_long *nodes, const dl_tab *order, uint32_t i, uint32_t count, const li_result *result)
{
    // The range test must come before the look-up in order, since i comes straight from the caller
    // of the public getters.
    if (result == nullptr || result->rules_tree == nullptr || nodes == nullptr || i >= count)
        return QV_NONE;
    // i counts in display order while the map is keyed by storage index, so the order table
    // translates first: with order {2, 0, 1}, entry 0 looks up the node of storage index 2.
    uint32_t id = get_info_hash_long(get_at_dl_tab(order, i), nodes);
    // A mapped id can outlive its node, so it counts only if it lies within the tree and the tree
    // still returns a node for it.
    if (id == QV_NONE || id >= result->rules_tree->nb_nodes || get_node_dt_tree(id, result->rules_tree) == nullptr)
        return QV_NONE;
    return id;
}

uint32_t concept_id(uint32_t i, const li_result *result)
{
    return result ? entry_id(result->concept_nodes, result->concept_order, i, result->nb_concepts, result) : QV_NONE;
}

uint32_t fact_id(uint32_t i, const li_result *result)
{
    return result ? entry_id(result->fact_nodes, result->fact_order, i, result->nb_facts, result) : QV_NONE;
}

// An id other than QV_NONE comes from entry_id, which has already checked the result and its tree;
// that is why rules_tree is used here without a test. Do not pass ids from elsewhere.
void print_subtree(FILE *stream, uint32_t id, const li_result *result)
{
    if (id != QV_NONE && stream != nullptr)
        display_subtree_dt_tree(stream, id, result->rules_tree, display_dt_tree_node_li_result);
}

// Mode 0 prints nothing and any other mode prints the rule string; mode 2 adds the tree. The
// "MATCHED TREE:" label and the closing line break appear even when tree_id is QV_NONE, so an
// entry without a tree shows an empty one.
void rule_lines(FILE *stream, const char *rule, int rule_mode, uint32_t tree_id, const li_result *result)
{
    if (rule_mode == 0)
        return;
    fprintf(stream, "MATCHED RULE: %s\n", rule);
    if (rule_mode == 2) {
        fputs("MATCHED TREE:", stream);
        print_subtree(stream, tree_id, result);
        fputs("\n", stream);
    }
}

// Prints the count line only when there are facts, then one framed section per fact: heading,
// optional context, optional rule lines, and the arguments.
void facts_block(FILE *stream, const li_result *result, const li *set, const options &o)
{
    uint32_t n = get_nb_facts_li_result(result);
    if (n > 0)
        fprintf(stream, "%d facts:\n", as_int(n));
    // The holders are shared by all rounds to save allocations. They must be emptied before they
    // are filled again, or an entry whose getter writes nothing would show the text of the one
    // before.
    text_holder predicate, matched, context, label, arg, rule;
    for (uint32_t i = 0; i < n; i++) {
        uint32_t sc = 0, ec = 0, sw = 0, ew = 0;
        predicate.clear(), matched.clear(), context.clear(), rule.clear();
        // The getter hands back characters first and words second, while the line prints words
        // with the characters in parentheses. With sc 17, ec 29, sw 3, ew 5 and offset 100 the
        // heading reads [3(117)-5(129)].
        get_fact_pos_li_result(&sc, &ec, &sw, &ew, i, result, set);
        get_fact_predicate_li_result(predicate.s, i, result);
        get_fact_matching_string_li_result(matched.s, i, result);
        fputs("\n-----------------\n", stream);
        fprintf(stream, "FACT %d: [%d(%d)-%d(%d)] /%s/: %s\n", as_int(i), as_int(sw), as_int(sc + o.offset), as_int(ew),
                as_int(ec + o.offset), predicate.c(), matched.c());
        if (o.context) {
            get_fact_matching_string_with_concordance_li_result(context.s, i, result);
            fprintf(stream, "CONTEXT: ......%s......\n", context.c());
        }
        if (o.rule_mode)
            get_fact_matched_rule_string_li_result(rule.s, i, result, set);
        rule_lines(stream, rule.c(), o.rule_mode, fact_id(i, result), result);
        uint32_t args = get_fact_nb_args_li_result(i, result);
        // LI_RESULT_NONE is a marker and not a count. Left as it is, it would be printed as the
        // number of arguments and would drive the loop below.
        if (args == LI_RESULT_NONE)
            args = 0;
        fprintf(stream, "%d ARGS:\n", as_int(args));
        for (uint32_t j = 0; j < args; j++) {
            uint32_t asc = 0, aec = 0, asw = 0, aew = 0;
            label.clear(), arg.clear();
            get_fact_arg_li_result(label.s, arg.s, i, j, result, set);
            get_fact_arg_pos_li_result(&asc, &aec, &asw, &aew, i, j, result, set);
            fprintf(stream, "ARG %d [%s] [%d(%d)-%d(%d)]: %s\n", as_int(j), label.c(), as_int(asw), as_int(asc),
                    as_int(aew), as_int(aec), arg.c());
        }
        fputs("\n-----------------\n", stream);
    }
}

// Prints the concepts in one of two forms. Only the exact mode "-lrt" gives the short one, which
// leaves out the count line and ignores the info, root, export and original-term options; a null
// or different mode gives the long one.
void concepts_block(FILE *stream, const li_result *result, const char *name, const li *set, const char *mode,
                    const options &o)
{
    bool lrt = mode != nullptr && strcmp(mode, "-lrt") == 0;
    uint32_t n = get_nb_concepts_li_result(result);
    if (!lrt)
        fprintf(stream, "%d concepts\n", as_int(n));
    text_holder label_name, matched, info, root, exported, rule;
    for (uint32_t i = 0; i < n; i++) {
        uint32_t sc = 0, ec = 0, sw = 0, ew = 0;
        label_name.clear(), matched.clear(), info.clear(), root.clear(), exported.clear(), rule.clear();
        get_concept_pos_li_result(&sc, &ec, &sw, &ew, i, result, set);
        get_concept_li_result(label_name.s, i, result);
        get_concept_matching_string_li_result(matched.s, i, result);
        if (o.rule_mode)
            get_concept_matched_rule_string_li_result(rule.s, i, result, set);
        if (lrt) {
            // Positions here are characters without the offset: name "doc", concept "city", text
            // "Paris", sc 10 and ec 15 give "doc:city:Paris:10-15".
            fprintf(stream, "%s:%s:%s:%d-%d\n", name ? name : "", label_name.c(), matched.c(), as_int(sc), as_int(ec));
        } else {
            // The heading carries no line break, because the optional parts below are added to the
            // same line. The root, export and plain branches each end it once, so a new part has
            // to go before them.
            fprintf(stream, "CONCEPT %d: [%d(%d)-%d(%d)] /%s/: %s", as_int(i), as_int(sw), as_int(sc + o.offset),
                    as_int(ew), as_int(ec + o.offset), label_name.c(), matched.c());
            if (o.info) {
                get_concept_info_string_li_result(info.s, i, result);
                fprintf(stream, ":INFO:{%s}", info.c());
            }
            if (o.original_terms) {
                const char *term = get_original_term_li_result(result, i);
                fprintf(stream, ":ORIGINAL_TERM:{%s}", term ? term : "");
            }
            // Root takes precedence over export: when both options are set, the export is not
            // looked at, even if the root text turns out empty.
            if (o.root) {
                get_concept_match_root_li_result(root.s, i, result, set);
                fprintf(stream, ":ROOT:{%s}\n", root.c());
            } else if (o.exports && get_concept_export_li_result(exported.s, i, result, set)) {
                uint32_t xsc = 0, xec = 0, xsw = 0, xew = 0;
                get_concept_export_pos_li_result(&xsc, &xec, &xsw, &xew, i, result, set);
                fprintf(stream, ":CANONICAL:{[%d(%d)-%d(%d)]:%s}\n", as_int(xsw), as_int(xsc), as_int(xew), as_int(xec),
                        exported.c());
            } else {
                fputs("\n", stream);
            }
        }
        // Stands outside the choice of form, so a non-zero rule_mode adds rule lines after a short
        // -lrt line as well.
        rule_lines(stream, rule.c(), o.rule_mode, concept_id(i, result), result);
    }
}

// The mode reaches the concepts alone. With "-lrt" the facts still come first in their long form.
// A null stream or result prints nothing, which the public forms rely on instead of testing for
// themselves.
void display(FILE *stream, const li_result *result, const char *name, const li *set, const char *mode,
             const options &o)
{
    if (stream == nullptr || result == nullptr)
        return;
    facts_block(stream, result, set, o);
    concepts_block(stream, result, name, set, mode, o);
}

// The stream is asked for at every call and not kept, so a change of the hook's stream takes
// effect with the next display.
FILE *standard_output() { return qv_diag_stream(QV_DIAG_OUTPUT); }

}  // namespace

// Hands out the result's own tree and not a copy, so it must not be freed by the caller and is
// valid no longer than the result keeps it.
dt_tree *get_rules_tree_li_result(const li_result *result) { return result ? result->rules_tree : nullptr; }

dt_tree_node *get_concept_matched_rule_tree_li_result(uint32_t i, const li_result *result)
{
    uint32_t id = concept_id(i, result);
    // concept_id has returned a usable id only after testing result and rules_tree, so both can be
    // dereferenced here.
    return id == QV_NONE ? nullptr : get_node_dt_tree(id, result->rules_tree);
}

dt_tree_node *get_fact_matched_rule_tree_li_result(uint32_t i, const li_result *result)
{
    uint32_t id = fact_id(i, result);
    return id == QV_NONE ? nullptr : get_node_dt_tree(id, result->rules_tree);
}

void display_concept_matched_rule_tree_li_result(FILE *stream, uint32_t i, const li_result *result)
{
    // An entry without a node yields QV_NONE, for which print_subtree writes nothing, not even a
    // line break.
    print_subtree(stream, concept_id(i, result), result);
}

void display_fact_matched_rule_tree_li_result(FILE *stream, uint32_t i, const li_result *result)
{
    print_subtree(stream, fact_id(i, result), result);
}

void display_li_result_impl(FILE *stream, const li_result *result, const char *name, uint32_t offset,
                            const li *set, const char *mode, int context, int info, int root, int exports,
                            int rule_mode, int original_terms)
{
    // Filled by position in the order the struct declares. Most of these are plain ints, so the
    // compiler would not notice two of them swapped; change both lists together.
    options o{offset, context, info, root, exports, rule_mode, original_terms};
    display(stream, result, name, set, mode, o);
}

void display_li_result_impl_std(const li_result *result, const char *name, uint32_t offset, const li *set,
                                const char *mode, int context, int info, int root, int exports, int rule_mode,
                                int original_terms)
{
    display_li_result_impl(standard_output(), result, name, offset, set, mode, context, info, root, exports, rule_mode,
                           original_terms);
}

void display_li_result(FILE *stream, const li_result *result, const char *name, const li *set, const char *mode,
                       int context)
{
    // The five numbers after context are info, root, exports, rule_mode and original_terms, in
    // that order; the forms below differ mainly in which of them is set.
    display_li_result_impl(stream, result, name, 0, set, mode, context, 0, 0, 0, 0, 0);
}

void display_li_result_with_info(FILE *stream, const li_result *result, const char *name, const li *set,
                                 const char *mode, int context)
{
    display_li_result_impl(stream, result, name, 0, set, mode, context, 1, 0, 0, 0, 0);
}

void display_li_result_with_rule_strings(FILE *stream, const li_result *result, const char *name, const li *set,
                                         const char *mode, int context)
{
    display_li_result_impl(stream, result, name, 0, set, mode, context, 0, 0, 0, 1, 0);
}

void display_li_result_with_rule_trees(FILE *stream, const li_result *result, const char *name, const li *set,
                                       const char *mode, int context)
{
    // rule_mode 2 prints the rule string and the tree, so this form contains everything the
    // rule-strings form shows.
    display_li_result_impl(stream, result, name, 0, set, mode, context, 0, 0, 0, 2, 0);
}

void display_li_result_with_root(FILE *stream, const li_result *result, const char *name, const li *set)
{
    // The null mode selects the long concept lines, as the -lrt form has no place for a root.
    display_li_result_impl(stream, result, name, 0, set, nullptr, 0, 0, 1, 0, 0, 0);
}

void display_li_result_std(const li_result *result, const char *name, const li *set, const char *mode, int context)
{
    display_li_result(standard_output(), result, name, set, mode, context);
}

void display_li_result_std_with_info(const li_result *result, const char *name, const li *set, const char *mode,
                                     int context)
{
    display_li_result_with_info(standard_output(), result, name, set, mode, context);
}

void display_li_result_std_with_coref(const li_result *result, const char *name, const li *set, const char *mode,
                                      int context)
{
    // Sets exports, which adds the CANONICAL part to concepts that have an export. Root has to
    // stay 0 here, since it would hide that part.
    display_li_result_impl(standard_output(), result, name, 0, set, mode, context, 0, 0, 1, 0, 0);
}

void display_li_result_std_with_offset(const li_result *result, const char *name, uint32_t offset, const li *set,
                                       const char *mode, int context)
{
    // Useful when the text was cut from a longer one: character 17 with offset 100 prints as 117,
    // while word numbers stay as they are.
    display_li_result_impl(standard_output(), result, name, offset, set, mode, context, 0, 0, 0, 0, 0);
}

void display_li_result_std_with_offset_with_info(const li_result *result, const char *name, uint32_t offset,
                                                 const li *set, const char *mode, int context)
{
    display_li_result_impl(standard_output(), result, name, offset, set, mode, context, 1, 0, 0, 0, 0);
}

void display_li_result_std_with_rule_strings(const li_result *result, const char *name, const li *set,
                                             const char *mode, int context)
{
    display_li_result_with_rule_strings(standard_output(), result, name, set, mode, context);
}

void display_li_result_std_with_rule_trees(const li_result *result, const char *name, const li *set,
                                           const char *mode, int context)
{
    display_li_result_with_rule_trees(standard_output(), result, name, set, mode, context);
}

void display_li_result_std_with_root(const li_result *result, const char *name, const li *set)
{
    display_li_result_with_root(standard_output(), result, name, set);
}

void display_li_result_std_with_orig_terms(const li_result *result, const char *name, const li *set)
{
    // A concept for which no original term is found still gets the ORIGINAL_TERM part, with empty
    // braces.
    display_li_result_impl(standard_output(), result, name, 0, set, nullptr, 0, 0, 0, 0, 0, 1);
}

// Writes facts in the framed form, but with argument texts only and no argument positions, context
// or rules. Concepts follow as the same colon-separated lines that the display's -lrt mode prints,
// without a count line.
void to_lrt_string_li_result(d_string *out, const li_result *result, const char *name, const li *set)
{
    if (out == nullptr)
        return;
    // Emptied before the result is tested, so a null result leaves an empty text and not the
    // previous content.
    clear_d_string(out);
    if (result == nullptr)
        return;
    uint32_t n = get_nb_facts_li_result(result);
    if (n > 0)
        append_sprintf_d_string(out, "%d facts:\n", as_int(n));
    text_holder predicate, matched, label, arg, label_name;
    for (uint32_t i = 0; i < n; i++) {
        uint32_t sc = 0, ec = 0, sw = 0, ew = 0;
        predicate.clear(), matched.clear();
        get_fact_pos_li_result(&sc, &ec, &sw, &ew, i, result, set);
        get_fact_predicate_li_result(predicate.s, i, result);
        get_fact_matching_string_li_result(matched.s, i, result);
        uint32_t args = get_fact_nb_args_li_result(i, result);
        // The same conversion as in facts_block: the marker must become 0 before it is printed and
        // used as the loop's limit.
        if (args == LI_RESULT_NONE)
            args = 0;
        append_sprintf_d_string(out, "\n-----------------\nFACT %d: [%d(%d)-%d(%d)] /%s/: %s\n%d ARGS:\n", as_int(i),
                                as_int(sw), as_int(sc), as_int(ew), as_int(ec), predicate.c(), matched.c(),
                                as_int(args));
        for (uint32_t j = 0; j < args; j++) {
            label.clear(), arg.clear();
            get_fact_arg_li_result(label.s, arg.s, i, j, result, set);
            append_sprintf_d_string(out, "ARG %d [%s] : %s\n", as_int(j), label.c(), arg.c());
        }
        append_sprintf_d_string(out, "\n-----------------\n");
    }
    uint32_t m = get_nb_concepts_li_result(result);
    for (uint32_t i = 0; i < m; i++) {
        uint32_t sc = 0, ec = 0, sw = 0, ew = 0;
        label_name.clear(), matched.clear();
        get_concept_pos_li_result(&sc, &ec, &sw, &ew, i, result, set);
        get_concept_li_result(label_name.s, i, result);
        get_concept_matching_string_li_result(matched.s, i, result);
        append_sprintf_d_string(out, "%s:%s:%s:%d-%d\n", name ? name : "", label_name.c(), matched.c(), as_int(sc),
                                as_int(ec));
    }
}

// Works in two passes: it first collects one span per concept with its name, characters and export
// range, then hands all spans to inline_tags_from_spans_li_result in one call. A null result gives
// zero spans, and the call is made all the same.
int get_inline_tags_str_li_result(d_string *out, const char *text, const li_result *result, const li *set)
{
    if (out == nullptr || text == nullptr)
        return 0;
    uint32_t n = result ? get_nb_concepts_li_result(result) : 0;
    // The spans hold bare pointers into these strings, so the strings must all stay alive until
    // the tag text has been built.
    std::vector<d_string *> names(n, nullptr);
    std::vector<li_inline_span> spans(n);
    text_holder exported;
    for (uint32_t i = 0; i < n; i++) {
        uint32_t sw = 0, ew = 0;
        li_inline_span &span = spans[i];
        span = {};
        get_concept_pos_li_result(&span.start, &span.end, &sw, &ew, i, result, set);
        names[i] = init_d_string(16);
        if (names[i] != nullptr)
            get_concept_li_result(names[i], i, result);
        // Taken after the name has been written, because filling a d_string may move its buffer. A
        // failed allocation gives an empty name instead of dropping the concept.
        span.name = names[i] ? get_buff_d_string(names[i]) : "";
        exported.clear();
        // The export's text serves only as the test that there is one; the span receives its
        // character range. If the positions cannot be had, has_export takes that failure and the
        // concept counts as having no export. sw and ew are reused as throwaway outputs.
        if (get_concept_export_li_result(exported.s, i, result, set)) {
            span.has_export = get_concept_export_pos_li_result(&span.export_start, &span.export_end, &sw, &ew, i,
                                                               result, set);
        }
    }
    int ok = inline_tags_from_spans_li_result(out, text, strlen(text), spans.data(), n);
    // Only now may the names go, since the call above reads them through the spans.
    for (d_string *s : names)
        free_d_string(s);
    return ok;
}

void display_inline_li_result_std(const char *text, const li_result *result, const li *set)
{
    text_holder out;
    // When the tag text cannot be built nothing is printed, not even an empty line.
    if (out.s == nullptr || !get_inline_tags_str_li_result(out.s, text, result, set))
        return;
    fprintf(standard_output(), "%s\n", out.c());
}
