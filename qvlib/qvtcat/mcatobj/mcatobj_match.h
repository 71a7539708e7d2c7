// Matching with a categoriser: the rule-set matcher runs over the document, and each rule
// hit becomes a category row of the result, with its external id, name, metadata, weighted
// relevancy and cut-off flag, in the order of decreasing relevancy when the categoriser
// weighs. The categoriser is only read; every scratch is the calling thread's engine.
#pragma once

#include <cstdint>

struct d_string;
struct dl_tab;
struct mcatobj;
struct mcatobj_context;
struct mcatobj_engine;
struct mcatobj_input;
struct mcatobj_result;
struct nxml_doc;

// Every entry returns the number of reported rows and rewrites the result's rows; 0 and the
// result untouched for a null categoriser, result, context or engine. A categoriser without
// a rule set gives no rows. Rows of a match in relevancy mode 0 carry relevancy 0.0 and the
// above-cut-off flag 1: nothing is weighed, so nothing falls below a cut-off.

// The document of input. A context whose weight mode was never given takes the rule set's
// own mode. Rows of suppressed categories are left out; with weights and a non-zero mode
// the rows are reported by decreasing relevancy, and with the context's cut-off switch on
// rows below their cut-off are not reported.
int match_mcatobj(mcatobj_result *result, mcatobj_input *input, const mcatobj *obj, mcatobj_context *context,
                  mcatobj_engine *engine);
// A plain NUL-ended text through the position-aware rule-set entry; the rows have no
// metadata. A null text gives 0.
int matchpos_mcatobj(mcatobj_result *result, const char *text, const mcatobj *obj, mcatobj_context *context,
                     mcatobj_engine *engine);
// The same without concept-backed terms, for a caller inside a concept extraction.
int matchpos_mcatobj_ignore_mcat(mcatobj_result *result, const char *text, const mcatobj *obj,
                                 mcatobj_context *context, mcatobj_engine *engine);
int matchpos_mcatobj_real(mcatobj_result *result, const char *text, const mcatobj *obj, mcatobj_context *context,
                          mcatobj_engine *engine, int ignore_mcat);

// One document (a parsed XML document, or null for an empty one) against count categorisers
// with the engine's own options, whose weight mode becomes compute_weight. One row per rule
// hit of any categoriser, by decreasing relevancy (0.0 throughout when compute_weight is 0),
// hits of earlier categorisers first among equals. Rows carry the external id, the name and
// that relevancy; no metadata, the above-cut-off flag 1 and no rule-set hit (the rule-set
// result holds the last categoriser's match only). No suppression is applied. Null
// categorisers in the list are passed over; a null list counts as empty.
int match_multiple_mcatobj(mcatobj_result *result, nxml_doc *xml_document, int32_t compute_weight, int32_t count,
                           const mcatobj *const *objects, mcatobj_engine *engine);

// Looks a whole text up in the categoriser's thesaurus, word by word: each phrase that spans
// the text from its first to its last byte gives, for every category it stands for, a
// (start, end) pair of inclusive offsets at positions 2p and 2p+1 and that category's name,
// NUL-ended, in names (emptied first). The number p of pairs; 0 without a thesaurus, text,
// categoriser, engine or output tables.
int match_thesaurus_mcatobj(dl_tab *positions, d_string *names, const char *text, const mcatobj *obj,
                            mcatobj_engine *engine);

// hsort callbacks ordering by decreasing float key: the first float of a record
// (mcatobj_ranked_row), the third 4-byte field of a record (mcatobj_ranked_hit). -1 when a's
// key is larger, 1 when smaller, 0 when equal or unordered.
int compare_by_first(const void *a, const void *b);
int compare_mcat(const void *a, const void *b);
