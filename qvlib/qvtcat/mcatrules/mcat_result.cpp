/*
 * Collects the outcome of matching one document and answers queries about it. Each hit goes
 * through add_match_pos_result, which filters it, into a list for the whole document and, on
 * request, into rows per rule. Tables grow on demand and are not shrunk between documents; the
 * counters tell which entries are current, and clear_mcat_result resets them before the next
 * document. Once all hits are in, sort_u_matches_mcat_result can order the document list and drop
 * duplicates. The getters check each index against the table and return a default when it is
 * outside.
 */
#include "qvtcat/mcatrules/mcat_result.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "qvstd/d_string.h"
#include "qvtcat/mcatrules/mcat_context.h"
#include "qvtcat/mcatrules/mcat_node.h"
#include "qvtcat/mcatrules/mcat_rule_set_lookup.h"
#include "qvtcat/mcatrules/mcat_shared.h"

namespace {

// Initial room only, not a limit: the tables grow past it when needed.
constexpr size_t RULE_ROOM = 1000;
constexpr size_t TABLE_ROOM = 100;

// Only grows: the fill value goes into new entries, and existing ones, even from an earlier
// document, keep theirs.
template <typename T>
void grow_to(std::vector<T> &table, size_t index, const T &fill)
{
  if (table.size() <= index)
    table.resize(index + 1, fill);
}

void set_at(std::vector<int32_t> &row, size_t index, int32_t value)
{
  grow_to(row, index, 0);
  row[index] = value;
}

// The reference holds until this same table grows again; growing another table does not disturb
// it.
std::vector<int32_t> &row_at(mcat_rows &rows, size_t i)
{
  if (rows.size() <= i)
    rows.resize(i + 1);
  return rows[i];
}

int32_t value_at(const std::vector<int32_t> &table, int32_t i, int32_t past_end)
{
  // The sign is tested before the cast, which would turn -1 into a huge index.
  return i < 0 || static_cast<size_t>(i) >= table.size() ? past_end : table[i];
}

int32_t value_at(const mcat_rows &rows, int32_t i, int32_t k, int32_t past_end)
{
  // A missing row and a missing column give the same default, so a caller cannot tell them apart.
  return i < 0 || static_cast<size_t>(i) >= rows.size() ? past_end : value_at(rows[i], k, past_end);
}

// Without a rule set every hit reports, none is a qualifier and none has a concept or an
// output.
bool hit_is_reported(const int32_t *record, const mcatrules_context *options, const mcatrules *rules)
{
  if (rules == nullptr)
    return true;
  const int32_t term = record[MCAT_REC_TERM];
  if (!term_reports_position_mcatrules(rules, term))
    return false;
  // Quiet terms are left out only when options are given and do not ask for them; without options
  // they are reported.
  return options == nullptr || options->output_qualifier_terms != 0 || !term_is_quiet_mcatrules(rules, term);
}

}  // namespace

mcat_result *init_mcat_result()
{
  auto *result = new (std::nothrow) mcat_result{};
  if (result == nullptr)
    return nullptr;
  // The caller holds the first use and gives it back through rm_mcat_result.
  result->ref_count = 1;
  result->rule_ids.reserve(RULE_ROOM);
  result->rule_weights.reserve(RULE_ROOM);
  result->positions.reserve(TABLE_ROOM);
  result->word_positions.reserve(TABLE_ROOM);
  result->rule_nb_matches.reserve(TABLE_ROOM);
  result->outputs.reserve(RULE_ROOM);
  result->phrases.reserve(RULE_ROOM);
  return result;
}

void rm_mcat_result(mcat_result *result, int32_t owner)
{
  if (!release_last_use_mcat(result, owner))
    return;
  delete result;
}

void clear_mcat_result(mcat_result *result)
{
  // These counts must go back to 0 because add_match_pos_result continues from them when it keeps
  // hits per rule.
  std::fill(result->rule_nb_matches.begin(), result->rule_nb_matches.end(), 0);
  result->nb_rules = 0;
  result->nb_positions = 0;
  // Text and length are reset together, since the length is the offset at which the next output
  // starts.
  result->outputs_length = 0;
  result->outputs.clear();
}

// Returns 1 when the hit was stored. A refused hit returns 0 before anything is written, so the
// caller advances k only for stored hits and the rows have no gaps.
int add_match_pos_result_internal(mcat_result *result, uint32_t i, uint32_t k, int keep_per_rule,
                                  const int32_t *record, const mcatrules_context *options,
                                  const mcatrules *rules, const mcat_hit_text *text)
{
  // As an unsigned value a negative word number becomes huge, so the one upper test below also
  // refuses it.
  const auto first = static_cast<uint32_t>(record[MCAT_REC_FIRST_WORD]);
  const auto last = static_cast<uint32_t>(record[MCAT_REC_LAST_WORD]);
  // A word the text does not have would give offsets from outside the table.
  if (text == nullptr || text->word_chars == nullptr || first >= text->word_count || last >= text->word_count)
    return 0;
  // The table holds a start and an end per word: a hit on words 3 to 4 starts at entry 6 and ends
  // at entry 9.
  const int32_t start = text->word_chars[2 * static_cast<size_t>(first)];
  const int32_t end = text->word_chars[2 * static_cast<size_t>(last) + 1];
  const auto index = static_cast<size_t>(result->nb_positions);
  set_at(result->positions, 2 * index, start);
  set_at(result->positions, 2 * index + 1, end);
  set_at(result->word_positions, 2 * index, static_cast<int32_t>(first));
  set_at(result->word_positions, 2 * index + 1, static_cast<int32_t>(last));
  const int32_t term = record[MCAT_REC_TERM];
  if (keep_per_rule) {
    // The references to both rows stay valid together because they belong to different tables.
    std::vector<int32_t> &chars = row_at(result->rule_positions, i);
    set_at(chars, 2 * static_cast<size_t>(k), start);
    set_at(chars, 2 * static_cast<size_t>(k) + 1, end);
    std::vector<int32_t> &words = row_at(result->rule_word_positions, i);
    set_at(words, 2 * static_cast<size_t>(k), static_cast<int32_t>(first));
    set_at(words, 2 * static_cast<size_t>(k) + 1, static_cast<int32_t>(last));
    set_at(row_at(result->term_concepts, i), k, term_concept_mcatrules(rules, term));
    const char *output = term_output_mcatrules(rules, term);
    int32_t output_at = MCAT_NONE;
    if (output != nullptr) {
      // The offset is taken before the text is appended. After "cat" and its NUL the length is 4,
      // so the next output starts at 4.
      output_at = result->outputs_length;
      result->outputs.append(output);
      result->outputs.push_back('\0');
      result->outputs_length = static_cast<int32_t>(result->outputs.size());
    }
    set_at(row_at(result->term_outputs, i), k, output_at);
  }
  if (get_compute_original_terms_mcatrules_context(options) != 0 && text->original_at_char != nullptr) {
    // A hit without an original text gets none, not the string an earlier match left there.
    int32_t original = MCAT_NONE;
    if (start >= 0 && static_cast<uint32_t>(start) < text->char_count) {
      // Two steps lead to the text: the hit's first character gives a string number, and that
      // number gives the string. Each is checked against its range before use.
      const int32_t s = text->original_at_char[start];
      if (s >= 0 && static_cast<uint32_t>(s) < text->nb_original_strings && text->original_strings[s] != nullptr) {
        grow_to(result->original_terms, index, std::string());
        // Stored under the hit's place in the document list, while the rule's row keeps that place
        // as its index.
        result->original_terms[index] = text->original_strings[s];
        original = static_cast<int32_t>(index);
      }
    }
    set_at(row_at(result->original_term_index, i), k, original);
  }
  // Raised last, because each write above uses the old count as this hit's place.
  result->nb_positions++;
  return 1;
}

void add_match_pos_result(mcat_result *result, uint32_t i, int32_t rule, int keep_per_rule, const int32_t *records,
                          uint32_t nb_records, const int32_t *group_sizes, uint32_t nb_groups,
                          const mcatrules_context *options, const mcatrules *rules,
                          const mcat_hit_text *text)
{
  // Both tables must reach i before the loop, which reads and writes entry i without a further
  // check.
  grow_to(result->rule_nb_matches, i, 0);
  grow_to(result->rule_concepts, i, MCAT_NONE);
  const uint32_t groups = group_sizes == nullptr ? 1 : nb_groups;
  uint32_t at = 0;
  for (uint32_t g = 0; g < groups; g++) {
    // Without group sizes all records form one group; a negative size counts as 0.
    uint32_t size = group_sizes == nullptr ? nb_records : static_cast<uint32_t>(std::max(group_sizes[g], 0));
    // With 5 records and sizes 3 and 4 the second group gets 2. As at never passes nb_records, the
    // difference cannot wrap.
    size = std::min(size, nb_records - at);   // groups never reach past the records given
    // When hits are kept per rule, a later group or call continues behind those already stored;
    // otherwise numbering starts at 0 in each group.
    uint32_t k = keep_per_rule ? static_cast<uint32_t>(result->rule_nb_matches[i]) : 0;
    for (uint32_t h = 0; h < size; h++, at++) {
      const int32_t *record = records + static_cast<size_t>(at) * MCAT_RECORD_INTS;
      if (hit_is_reported(record, options, rules) &&
          add_match_pos_result_internal(result, i, k, keep_per_rule, record, options, rules, text))
        k++;
    }
    if (keep_per_rule)
      result->rule_nb_matches[i] = static_cast<int32_t>(k);
  }
  // Set even when no hit was reported.
  result->rule_concepts[i] = rule_concept_mcatrules(rules, rule);
}

// Compares the character start, then the end, and ignores what follows, so the word pair plays no
// part in equality. Comparing instead of subtracting avoids overflow.
int compare_matches_mcat_result(const void *a, const void *b)
{
  const auto *x = static_cast<const int32_t *>(a);
  const auto *y = static_cast<const int32_t *>(b);
  for (int j = 0; j < 2; j++)
    if (x[j] != y[j])
      return x[j] < y[j] ? -1 : 1;
  return 0;
}

// Call this after the last hit is added: original_terms keeps its order and the rule rows index
// into it, so a hit added at a reduced count could overwrite a text still in use.
void sort_u_matches_mcat_result(mcat_result *result)
{
  // Each character pair keeps its word pair: the two lists are sorted as one.
  auto &pairs = result->sort_scratch;
  const auto n = static_cast<size_t>(result->nb_positions);
  pairs.resize(n);
  for (size_t j = 0; j < n; j++)
    pairs[j] = {result->positions[2 * j], result->positions[2 * j + 1], result->word_positions[2 * j],
                result->word_positions[2 * j + 1]};
  // Orders by character start and end, then by word pair, so equal character pairs become
  // neighbours. (10,14,2,3), (5,7,1,1), (10,14,2,2) end as (5,7,1,1), (10,14,2,2), with the lowest
  // word pair kept.
  std::sort(pairs.begin(), pairs.end());
  size_t kept = 0;
  for (size_t j = 0; j < n; j++) {
    if (kept > 0 && compare_matches_mcat_result(pairs[kept - 1].data(), pairs[j].data()) == 0)
      continue;
    // Compacts in place: kept is never ahead of j, so no unread entry is overwritten.
    pairs[kept++] = pairs[j];
  }
  for (size_t j = 0; j < kept; j++) {
    result->positions[2 * j] = pairs[j][0];
    result->positions[2 * j + 1] = pairs[j][1];
    result->word_positions[2 * j] = pairs[j][2];
    result->word_positions[2 * j + 1] = pairs[j][3];
  }
  // The tables keep their size; entries from here on are leftovers that the count excludes.
  result->nb_positions = static_cast<int32_t>(kept);
}

int32_t get_nb_rules_mcat_result(const mcat_result *result) { return result->nb_rules; }

int32_t get_internal_id_mcat_result(const mcat_result *result, int32_t i)
{
  // Checked against the count and not only the table, which may still hold rules of an earlier
  // document.
  if (i < 0 || i >= result->nb_rules)
    return MCAT_NONE;
  return value_at(result->rule_ids, i, MCAT_NONE);
}

void display_mcat_result(FILE *stream, const mcat_result *result)
{
  std::fprintf(stream, "MCAT RESULT: %d\n", result->nb_rules);
  for (int32_t i = 0; i < result->nb_rules; i++)
    std::fprintf(stream, "%d\n", value_at(result->rule_ids, i, MCAT_NONE));
}

// A k outside the table gives 0 and 0. It is not compared with nb_positions, so the caller must
// stay below that count to get current pairs.
void get_matchpos_mcat_result(int32_t *start, int32_t *end, int32_t k, const mcat_result *result)
{
  *start = k < 0 ? 0 : value_at(result->positions, 2 * k, 0);
  *end = k < 0 ? 0 : value_at(result->positions, 2 * k + 1, 0);
}

void get_match_word_mcat_result(int32_t *first, int32_t *last, int32_t k, const mcat_result *result)
{
  *first = k < 0 ? 0 : value_at(result->word_positions, 2 * k, 0);
  *last = k < 0 ? 0 : value_at(result->word_positions, 2 * k + 1, 0);
}

int32_t get_nb_matches_in_rule_mcatrules_result(const mcat_result *result, int32_t i)
{
  // Needs no test against nb_rules: a clear sets these counts to 0, so a row left from an earlier
  // document reports no matches.
  return value_at(result->rule_nb_matches, i, 0);
}

void get_rule_matchpos_mcatrules_result(int32_t *start, int32_t *end, int32_t i, int32_t k, const mcat_result *result)
{
  *start = k < 0 ? 0 : value_at(result->rule_positions, i, 2 * k, 0);
  *end = k < 0 ? 0 : value_at(result->rule_positions, i, 2 * k + 1, 0);
}

void get_rule_match_word_mcatrules_result(int32_t *first, int32_t *last, int32_t i, int32_t k,
                                          const mcat_result *result)
{
  *first = k < 0 ? 0 : value_at(result->rule_word_positions, i, 2 * k, 0);
  *last = k < 0 ? 0 : value_at(result->rule_word_positions, i, 2 * k + 1, 0);
}

int32_t get_nb_matching_rule_terms_mcat_result(const mcat_result *result, int32_t i)
{
  if (i < 0 || i >= result->nb_rules)
    return 0;
  // The term tables are indexed by rule number, not by place in the result: if entry 0 of rule_ids
  // is 7, the count comes from entry 7. A missing id becomes -1, which the outer lookup turns into
  // 0.
  return value_at(result->rule_nb_terms, value_at(result->rule_ids, i, -1), 0);
}

int32_t get_matching_rule_term_pos_mcat_result(const mcat_result *result, int32_t i, int32_t k)
{
  if (i < 0 || i >= result->nb_rules)
    return MCAT_NONE;
  const int32_t rule = value_at(result->rule_ids, i, -1);
  // Tested against the rule's own count, since its row may be longer.
  if (k < 0 || k >= value_at(result->rule_nb_terms, rule, 0))
    return MCAT_NONE;
  return value_at(result->rule_term_ids, rule, k, MCAT_NONE);
}

int32_t nb_matched_phrases_mcatrules_result(const mcat_result *result) { return result->nb_phrases; }

// The pointer belongs to the result and holds only until phrases changes.
const char *get_matched_phrases_mcatrules_result(const mcat_result *result) { return result->phrases.c_str(); }

int32_t get_rule_concept_id_mcatrules_result(const mcat_result *result, int32_t i)
{
  return value_at(result->rule_concepts_out, i, 0);
}

int32_t get_term_concept_id_mcatrules_result(const mcat_result *result, int32_t i, int32_t k)
{
  return value_at(result->term_concepts_out, i, k, 0);
}

int term_has_output_mcatrules_result(const mcat_result *result, int32_t i, int32_t k)
{
  const int32_t at = value_at(result->term_outputs_out, i, k, MCAT_NONE);
  // An offset counts only below the current length, so right after a clear no leftover offset
  // passes as an output.
  return at != MCAT_NONE && at >= 0 && at < result->outputs_length ? 1 : 0;
}

void get_term_output_mcatrules_result(d_string *out, const mcat_result *result, int32_t i, int32_t k)
{
  // The target stays untouched when there is no output; term_has_output_mcatrules_result tells
  // that case from an empty text.
  if (out == nullptr || !term_has_output_mcatrules_result(result, i, k))
    return;
  // The copy ends at the NUL stored behind each output, although all of them share one string.
  strcpy_d_string(out, result->outputs.c_str() + value_at(result->term_outputs_out, i, k, 0));
}

const char *get_synonym_expansions_mcatrules_result(const mcat_result *result)
{
  // A missing result and an empty text both give null, so the caller needs one test only.
  if (result == nullptr || result->synonym_expansions.empty())
    return nullptr;
  return result->synonym_expansions.c_str();
}

const char *get_original_term_mcatrules_result(const mcat_result *result, int32_t i, int32_t k)
{
  const int32_t index = value_at(result->original_term_index, i, k, MCAT_NONE);
  if (index < 0 || index == MCAT_NONE || static_cast<size_t>(index) >= result->original_terms.size())
    return nullptr;
  // The text remains the result's property, and adding further hits can invalidate the pointer.
  return result->original_terms[index].c_str();
}
