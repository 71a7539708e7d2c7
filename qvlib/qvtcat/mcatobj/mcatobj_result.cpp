// Categoriser result rows and their getters; the rule-level getters read the rule-set
// result at each row's own hit, so rows left out before them do not shift what they see.
#include "qvtcat/mcatobj/mcatobj_result.h"

#include <new>

#include "qvtcat/mcatobj/mcatobj_own_member.h"
#include "qvtcat/mcatrules/mcat_node.h"
#include "qvtcat/mcatrules/mcat_result.h"
#include "qvtcat/mcatrules/mcat_shared.h"

namespace {

// Keeps the rows of a match in parallel tables indexed by row number and answers the getters
// through an order table. A match calls start_rows_mcatobj_result, then adds each row and fills in
// its metadata and relevancy, and may finish with set_report_mcatobj_result to choose and order
// the rows shown. A getter turns its report index into a row with row_of, and the rule-level
// getters go on through hit_of to an index in the rule-set result. The tables are not shrunk
// between matches, so entries of an earlier, longer match can remain behind the counts.
constexpr size_t ROW_ROOM = 100;
constexpr size_t TEXT_ROOM = 1000;
constexpr uint32_t NO_TEXT = MCAT_NONE;   // offset of a text the row does not have

// Grows the table just far enough to hold index and then writes. Slots skipped by the growth hold
// T{}, so writing index 3 into an empty table leaves 0 at 0 to 2.
template <typename T>
void set_at(std::vector<T> &table, size_t index, const T &value)
{
    if (table.size() <= index)
        table.resize(index + 1, T{});
    table[index] = value;
}

// Reads without trusting the index: past_end stands in for an entry the table never got. The
// result is a copy, so it stays good when the table grows later.
template <typename T>
T value_at(const std::vector<T> &table, size_t index, const T &past_end)
{
    return index < table.size() ? table[index] : past_end;
}

void reserve_column(mcatobj_text_column &column)
{
    column.offsets.reserve(ROW_ROOM);
    column.texts.reserve(TEXT_ROOM);
}

// Appends the text to the column's shared buffer and notes where it starts. Storing "ab" and then
// "c" in an empty column gives offsets 0 and 3, as each text brings its own NUL. Storing again for
// the same row moves the offset to the new text and leaves the old bytes in the buffer until the
// next match.
void store_text(mcatobj_text_column &column, uint32_t row, const char *text)
{
    if (text == nullptr) {
        set_at(column.offsets, row, NO_TEXT);
        return;
    }
    // The offset is the buffer size before the append, so this line has to come first.
    set_at(column.offsets, row, static_cast<uint32_t>(column.texts.size()));
    column.texts.append(text);
    column.texts.push_back('\0');
}

// Null for a row without a text of this kind.
const char *text_at(const mcatobj_text_column &column, uint32_t row)
{
    const uint32_t offset = value_at(column.offsets, row, NO_TEXT);
    if (offset == NO_TEXT || offset >= column.texts.size())
        return nullptr;
    // Points into the column's buffer, so a later store_text on the same column may move the text
    // away from under the pointer.
    return column.texts.c_str() + offset;
}

// The row shown at report index i, or NO_ROW.
constexpr uint32_t NO_ROW = MCAT_NONE;

// Two checks: i must lie inside the report, and the row found there must have been written by the
// current match. With nb_rows 2 and report_order {3, 0, 2}, index 0 gives row 3, while index 2
// gives NO_ROW although the table still has an entry there.
uint32_t row_of(const mcatobj_result *result, int32_t i)
{
    // The sign is tested before the cast, which would turn -1 into a very large unsigned index.
    if (i < 0 || static_cast<uint32_t>(i) >= result->nb_rows)
        return NO_ROW;
    const uint32_t row = value_at(result->report_order, static_cast<size_t>(i), NO_ROW);
    return row < result->nb_filled_rows ? row : NO_ROW;
}

// The row's index in the rule-set result, or MCAT_NONE, which every rule-set getter takes
// as out of range.
int32_t hit_of(const mcatobj_result *result, int32_t i)
{
    const uint32_t row = row_of(result, i);
    return row == NO_ROW ? MCAT_NONE : value_at(result->row_hit, row, MCAT_NONE);
}

const char *metadata_of(const mcatobj_result *result, int32_t i, mcatobj_metadata_kind kind)
{
    const uint32_t row = row_of(result, i);
    if (row == NO_ROW)
        return nullptr;
    const char *text = text_at(result->metadata[kind], row);
    // An empty text reads as a kind the categoriser lacks.
    return text == nullptr || *text == '\0' ? nullptr : text;
}

}  // namespace

mcatobj_result *init_mcatobj_result()
{
    auto *result = new (std::nothrow) mcatobj_result{};
    if (result == nullptr)
        return nullptr;
    result->ref_count = 1;
    // The rule-set result is required: the getters that read it do not test the pointer, so a
    // record without one is never handed out.
    result->rules_result = init_mcat_result();
    if (result->rules_result == nullptr) {
        delete result;
        return nullptr;
    }
    result->row_ids.reserve(ROW_ROOM);
    reserve_column(result->row_names);
    for (mcatobj_text_column &column : result->metadata)
        reserve_column(column);
    result->report_order.reserve(ROW_ROOM);
    result->row_relevancy.reserve(ROW_ROOM);
    result->row_above_cutoff.reserve(ROW_ROOM);
    result->row_hit.reserve(ROW_ROOM);
    return result;
}

void rm_mcatobj_result(mcatobj_result *result, int32_t owner)
{
    // Goes on only when the caller's tag matches and this was the last use; otherwise the record
    // stays with its other holders.
    if (!release_last_use_mcat(result, owner))
        return;
    rm_own_member_mcatobj(result->rules_result, rm_mcat_result);
    delete result;
}

void clear_mcatobj_result(mcatobj_result *result) { clear_mcat_result(result->rules_result); }

// Resets the counts and text buffers but leaves the offsets and the other tables as they are. That
// is enough because add_row_mcatobj_result rewrites every table at the row it adds, and row_of
// refuses rows that have not been written yet.
void start_rows_mcatobj_result(mcatobj_result *result)
{
    result->nb_rows = 0;
    result->nb_filled_rows = 0;
    result->row_names.texts.clear();
    for (mcatobj_text_column &column : result->metadata)
        column.texts.clear();
}

// Writes an entry for the row in every table, so nothing of an earlier match shows through. A null
// name is stored as an empty text, and the string id then reads back as "" rather than null.
uint32_t add_row_mcatobj_result(mcatobj_result *result, int32_t external_id, const char *name, int32_t hit)
{
    const uint32_t row = result->nb_filled_rows;
    set_at(result->row_ids, row, external_id);
    store_text(result->row_names, row, name == nullptr ? "" : name);
    for (mcatobj_text_column &column : result->metadata)
        store_text(column, row, nullptr);
    // A match without weights sets no relevancy: the row keeps the neutral values.
    set_at(result->row_relevancy, row, 0.0f);
    set_at(result->row_above_cutoff, row, int32_t{1});
    set_at(result->row_hit, row, hit);
    set_at(result->report_order, row, row);
    result->nb_filled_rows = row + 1;
    // Puts the report back to all filled rows, so a report set earlier would lose its selection;
    // rows have to be added before set_report_mcatobj_result.
    result->nb_rows = result->nb_filled_rows;
    return row;
}

int set_row_metadata_mcatobj_result(mcatobj_result *result, uint32_t row, uint32_t kind, const char *text)
{
    if (row >= result->nb_filled_rows || kind >= MCATOBJ_NB_METADATA)
        return 0;
    store_text(result->metadata[kind], row, text);
    return 1;
}

int set_row_relevancy_mcatobj_result(mcatobj_result *result, uint32_t row, float relevancy, int32_t above_cutoff)
{
    if (row >= result->nb_filled_rows)
        return 0;
    // Direct indexing is enough here, because add_row_mcatobj_result has already made both entries
    // for each filled row.
    result->row_relevancy[row] = relevancy;
    result->row_above_cutoff[row] = above_cutoff;
    return 1;
}

// Replaces the report with a selection of the filled rows. With five rows filled, {3, 0} makes
// nb_rows 2 and shows row 3 first, then row 0. A null list is accepted only with a count of 0,
// which reports nothing while the rows stay filled.
int set_report_mcatobj_result(mcatobj_result *result, const uint32_t *rows, uint32_t nb_rows)
{
    if (rows == nullptr && nb_rows != 0)
        return 0;
    // The whole list is checked before the first write, so a refused list leaves the old report
    // intact.
    for (uint32_t j = 0; j < nb_rows; j++)
        if (rows[j] >= result->nb_filled_rows)
            return 0;
    for (uint32_t j = 0; j < nb_rows; j++)
        set_at(result->report_order, j, rows[j]);
    result->nb_rows = nb_rows;
    return 1;
}

int32_t get_nb_rows_mcatobj_result(const mcatobj_result *result) { return static_cast<int32_t>(result->nb_rows); }

int32_t get_external_catid_mcatobj_result(int32_t i, const mcatobj_result *result)
{
    const uint32_t row = row_of(result, i);
    return row == NO_ROW ? MCAT_NONE : value_at(result->row_ids, row, MCAT_NONE);
}

const char *get_external_stringid_mcatobj_result(int32_t i, const mcatobj_result *result)
{
    const uint32_t row = row_of(result, i);
    return row == NO_ROW ? nullptr : text_at(result->row_names, row);
}

const char *get_external_metadata_mcatobj_result(int32_t i, const mcatobj_result *result)
{
    return metadata_of(result, i, MCATOBJ_DESCRIPTION);
}

const char *get_external_uniqueid_metadata_mcatobj_result(int32_t i, const mcatobj_result *result)
{
    return metadata_of(result, i, MCATOBJ_UNIQUE_ID);
}

const char *get_external_comments_metadata_mcatobj_result(int32_t i, const mcatobj_result *result)
{
    return metadata_of(result, i, MCATOBJ_COMMENTS);
}

const char *get_external_related_links_metadata_mcatobj_result(int32_t i, const mcatobj_result *result)
{
    return metadata_of(result, i, MCATOBJ_RELATED_LINKS);
}

const char *get_external_author_metadata_mcatobj_result(int32_t i, const mcatobj_result *result)
{
    return metadata_of(result, i, MCATOBJ_AUTHOR);
}

const char *get_external_creation_date_metadata_mcatobj_result(int32_t i, const mcatobj_result *result)
{
    return metadata_of(result, i, MCATOBJ_CREATION_DATE);
}

const char *get_external_modification_date_metadata_mcatobj_result(int32_t i, const mcatobj_result *result)
{
    return metadata_of(result, i, MCATOBJ_MODIFICATION_DATE);
}

const char *get_external_rule_status_metadata_mcatobj_result(int32_t i, const mcatobj_result *result)
{
    return metadata_of(result, i, MCATOBJ_RULE_STATUS);
}

float get_external_relevancy_mcatobj_result(int32_t i, const mcatobj_result *result)
{
    const uint32_t row = row_of(result, i);
    return row == NO_ROW ? 0.0f : value_at(result->row_relevancy, row, 0.0f);
}

// The same value through a pointer; out is written in all cases and must not be null.
void get_external_relevancy_mcatobj_result2(float *out, int32_t i, const mcatobj_result *result)
{
    *out = get_external_relevancy_mcatobj_result(i, result);
}

int32_t get_is_above_relevancy_cutoff_mcatobj_result(int32_t i, const mcatobj_result *result)
{
    const uint32_t row = row_of(result, i);
    return row == NO_ROW ? 1 : value_at(result->row_above_cutoff, row, int32_t{1});
}

int32_t get_nb_matches_in_rule_mcatobj_result(const mcatobj_result *result, int32_t i)
{
    const int32_t hit = hit_of(result, i);
    return hit == MCAT_NONE ? 0 : get_nb_matches_in_rule_mcatrules_result(result->rules_result, hit);
}

void get_rule_matchpos_mcatobj_result(int32_t *start, int32_t *end, int32_t i, int32_t k,
                                      const mcatobj_result *result)
{
    *start = 0;
    *end = 0;
    // The outputs were zeroed above, so a row without a hit gives 0 and 0 without asking the
    // rule-set result.
    const int32_t hit = hit_of(result, i);
    if (hit != MCAT_NONE)
        get_rule_matchpos_mcatrules_result(start, end, hit, k, result->rules_result);
}

int32_t get_nb_matching_rule_terms_mcatobj_result(const mcatobj_result *result, int32_t i)
{
    const int32_t hit = hit_of(result, i);
    return hit == MCAT_NONE ? 0 : get_nb_matching_rule_terms_mcat_result(result->rules_result, hit);
}

int32_t get_matching_rule_term_pos_mcatobj_result(const mcatobj_result *result, int32_t i, int32_t k)
{
    const int32_t hit = hit_of(result, i);
    if (hit == MCAT_NONE)
        return -1;
    const int32_t term = get_matching_rule_term_pos_mcat_result(result->rules_result, hit, k);
    // The rule-set result marks a missing term with MCAT_NONE, while callers of this getter test
    // for -1.
    return term == MCAT_NONE ? -1 : term;
}

const char *get_original_term_mcatobj_result(const mcatobj_result *result, int32_t i, int32_t k)
{
    const int32_t hit = hit_of(result, i);
    return hit == MCAT_NONE ? nullptr : get_original_term_mcatrules_result(result->rules_result, hit, k);
}

const char *get_synonym_expansions_mcatobj_result(const mcatobj_result *result)
{
    return get_synonym_expansions_mcatrules_result(result->rules_result);
}

int32_t nb_matched_phrases_mcatobj_result(const mcatobj_result *result)
{
    return nb_matched_phrases_mcatrules_result(result->rules_result);
}

const char *get_matched_phrases_mcatobj_result(const mcatobj_result *result)
{
    return get_matched_phrases_mcatrules_result(result->rules_result);
}

// Takes the hit index as it is, without row_of: the report order and left-out rows have no effect
// on h.
int32_t get_internal_id_mcatobj_result(const mcatobj_result *result, int32_t h)
{
    return get_internal_id_mcat_result(result->rules_result, h);
}

void get_matchpos_mcatobj_result(int32_t *start, int32_t *end, int32_t h, const mcatobj_result *result)
{
    *start = 0;
    *end = 0;
    get_matchpos_mcat_result(start, end, h, result->rules_result);
}

float get_rule_weight_mcatobj_result(const mcatobj_result *result, int32_t h)
{
    const mcat_result *rules = result->rules_result;
    // nb_rules bounds h to the hits of the match, and value_at covers a weight table shorter than
    // that.
    if (h < 0 || h >= rules->nb_rules)
        return 0.0f;
    return value_at(rules->rule_weights, static_cast<size_t>(h), 0.0f);
}

int32_t get_nb_rules_mcatobj_result(const mcatobj_result *result)
{
    return get_nb_rules_mcat_result(result->rules_result);
}

mcat_result *get_mcat_result_mcatobj_result(const mcatobj_result *result) { return result->rules_result; }
