// The result of a categoriser match: one row per reported category (external id, string id,
// metadata texts, relevancy, cut-off flag, the row's hit in the rule-set result), an order in
// which the rows are reported, and the rule-set result behind them. Owned by one thread and
// rewritten in place by each match; getters return pointers into its own buffers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct mcat_result;

// Metadata kinds in their row order.
enum mcatobj_metadata_kind : uint32_t {
    MCATOBJ_DESCRIPTION,
    MCATOBJ_UNIQUE_ID,
    MCATOBJ_COMMENTS,
    MCATOBJ_RELATED_LINKS,
    MCATOBJ_AUTHOR,
    MCATOBJ_CREATION_DATE,
    MCATOBJ_MODIFICATION_DATE,
    MCATOBJ_RULE_STATUS,
    MCATOBJ_NB_METADATA,
};

// Texts of one kind, by row: the start of each in one buffer of NUL-ended texts, or
// 100000000 for a row without one.
struct mcatobj_text_column {
    std::vector<uint32_t> offsets;
    std::string texts;
};

struct mcatobj_result {
    int32_t ref_count;
    int32_t owner;
    uint32_t nb_rows;                      // reported rows of the last match
    uint32_t nb_filled_rows;               // rows written by the last match, reported or not
    std::vector<int32_t> row_ids;          // external category id, by row
    mcatobj_text_column row_names;         // string ids, by row
    std::array<mcatobj_text_column, MCATOBJ_NB_METADATA> metadata;
    std::vector<uint32_t> report_order;    // row shown at each report index
    std::vector<float> row_relevancy;
    std::vector<int32_t> row_above_cutoff;
    std::vector<int32_t> row_hit;          // the row's hit index in the rule-set result
    mcat_result *rules_result;
};

// Life cycle. init_: null without memory. rm_ does nothing for another owner tag; at the
// last use it releases the rule-set result and frees the tables. clear_ empties only the
// rule-set result: the rows stay until the next match.
mcatobj_result *init_mcatobj_result();
void rm_mcatobj_result(mcatobj_result *result, int32_t owner);
void clear_mcatobj_result(mcatobj_result *result);

// Writing the rows of a match. start_ forgets the rows of the previous match (the tables
// keep their room). add_ writes the next row, reported at the next report index until the
// report is set: every metadata kind absent, relevancy 0.0, above its cut-off; hit is the
// index in the rule-set result (100000000 for none). The row's number.
void start_rows_mcatobj_result(mcatobj_result *result);
uint32_t add_row_mcatobj_result(mcatobj_result *result, int32_t external_id, const char *name, int32_t hit);
// Stores the row's text of one kind (an empty text is kept, and read back as absent); a null
// text marks it absent. 0 for a row or kind out of range, else 1.
int set_row_metadata_mcatobj_result(mcatobj_result *result, uint32_t row, uint32_t kind, const char *text);
int set_row_relevancy_mcatobj_result(mcatobj_result *result, uint32_t row, float relevancy, int32_t above_cutoff);
// The rows to report, in order: 1, or 0 (and nothing changed) when one of them was not
// written by this match.
int set_report_mcatobj_result(mcatobj_result *result, const uint32_t *rows, uint32_t nb_rows);

// Row getters; i is a report index from 0 to nb_rows-1. Out of range they give 100000000,
// null, 0.0, 1 for the cut-off flag, 0 for counts and -1 for term positions.
int32_t get_nb_rows_mcatobj_result(const mcatobj_result *result);
int32_t get_external_catid_mcatobj_result(int32_t i, const mcatobj_result *result);
const char *get_external_stringid_mcatobj_result(int32_t i, const mcatobj_result *result);
// Metadata texts, borrowed until the next match: null out of range, for a kind the
// categoriser lacks, and for an empty text.
const char *get_external_metadata_mcatobj_result(int32_t i, const mcatobj_result *result);   // Description
const char *get_external_uniqueid_metadata_mcatobj_result(int32_t i, const mcatobj_result *result);
const char *get_external_comments_metadata_mcatobj_result(int32_t i, const mcatobj_result *result);
const char *get_external_related_links_metadata_mcatobj_result(int32_t i, const mcatobj_result *result);
const char *get_external_author_metadata_mcatobj_result(int32_t i, const mcatobj_result *result);
const char *get_external_creation_date_metadata_mcatobj_result(int32_t i, const mcatobj_result *result);
const char *get_external_modification_date_metadata_mcatobj_result(int32_t i, const mcatobj_result *result);
const char *get_external_rule_status_metadata_mcatobj_result(int32_t i, const mcatobj_result *result);
float get_external_relevancy_mcatobj_result(int32_t i, const mcatobj_result *result);
void get_external_relevancy_mcatobj_result2(float *out, int32_t i, const mcatobj_result *result);
int32_t get_is_above_relevancy_cutoff_mcatobj_result(int32_t i, const mcatobj_result *result);

// The rule behind row i, read from the rule-set result at the row's hit.
int32_t get_nb_matches_in_rule_mcatobj_result(const mcatobj_result *result, int32_t i);
// Match k of the row's rule; both outputs 0 out of range.
void get_rule_matchpos_mcatobj_result(int32_t *start, int32_t *end, int32_t i, int32_t k,
                                      const mcatobj_result *result);
int32_t get_nb_matching_rule_terms_mcatobj_result(const mcatobj_result *result, int32_t i);
// The k-th matched term of the row's rule; -1 out of range or when there is none.
int32_t get_matching_rule_term_pos_mcatobj_result(const mcatobj_result *result, int32_t i, int32_t k);
// Borrowed; null out of range or without an original text.
const char *get_original_term_mcatobj_result(const mcatobj_result *result, int32_t i, int32_t k);

// The whole rule-set result: synonym expansions (null for none) and matched phrases.
const char *get_synonym_expansions_mcatobj_result(const mcatobj_result *result);
int32_t nb_matched_phrases_mcatobj_result(const mcatobj_result *result);
const char *get_matched_phrases_mcatobj_result(const mcatobj_result *result);

// By hit index h of the rule-set result (0 to get_nb_rules_mcatobj_result - 1), not by row:
// the internal rule id (100000000 out of range), the hit's match position (outputs 0 first),
// the rule relevancy (0.0 out of range) and the number of hits.
int32_t get_internal_id_mcatobj_result(const mcatobj_result *result, int32_t h);
void get_matchpos_mcatobj_result(int32_t *start, int32_t *end, int32_t h, const mcatobj_result *result);
float get_rule_weight_mcatobj_result(const mcatobj_result *result, int32_t h);
int32_t get_nb_rules_mcatobj_result(const mcatobj_result *result);
// The rule-set result, borrowed.
mcat_result *get_mcat_result_mcatobj_result(const mcatobj_result *result);
