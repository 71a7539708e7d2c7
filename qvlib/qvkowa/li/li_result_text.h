// li_result_text: what of a match result's readable forms stands on its own:
// the rule-tree node printer used after "MATCHED TREE:", and the inline-tag text, which
// reprints the input with every concept span (and every antecedent span only an export
// points at) wrapped in a tag. The result displays gather spans through the result's
// getters and hand them here.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct dt_tree_node;

// One concept match as the inline tags see it; characters are inclusive byte positions of
// the whole input. export_start / export_end are read only when has_export is not 0.
struct li_inline_span {
    uint32_t start;
    uint32_t end;
    int32_t has_export;
    uint32_t export_start;
    uint32_t export_end;
    const char *name;     // the concept name; null or "" prints "COREF"
};

// "RULE_TERM:%s, RULE_ID:%s" with the node's two info values (empty when absent); nothing
// for a null node.
void display_dt_tree_node_li_result(FILE *stream, dt_tree_node *node);

// Appends to out the text (length bytes) with the spans' tags, spans in entry order. Spans
// past the text are clipped to it, so a result from another text never reads beyond it.
// 1, or 0 when out could not grow.
int inline_tags_from_spans_li_result(d_string *out, const char *text, uint64_t length,
                                     const li_inline_span *spans, uint32_t nb_spans);
