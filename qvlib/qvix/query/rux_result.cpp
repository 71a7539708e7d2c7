// Result sets: life cycle, getters and the host iterators.
#include "qvix/query/rux_result.h"

#include <cstring>
#include <initializer_list>

#include "qvix/index/rux_global_info.h"
#include "qvix/query/rux_query_alert.h"
#include "qvqa/qql.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"

namespace {

// Sets up, empties and releases the result record, reads single ranks out of it, and walks strings
// of named items for a host. Building goes through one failure exit that hands the half-built
// record to the ordinary release. String getters are bounded by the counts in the record, while
// number getters pass the rank straight to their table. The iterators use nothing of the record:
// the caller's cursor and output pointers hold where the last cuts were made, so they must come
// back unchanged on the next call.
constexpr uint32_t TABLE_SIZE = 100;
constexpr uint32_t CONCEPT_TERM_TABLE_SIZE = 10000;

// The count, not the table, is the bound here: finish_without_sort_rux_result may store more
// strings than the ranks it keeps, and those must read as empty.
const char *string_at(const d_strings *strings, const rux_result *result, uint32_t i)
{
    if (i >= result->nb_doc_returned)
        return "";
    return get_at_d_strings(nullptr, strings, i);
}

}  // namespace

rux_result *init_rux_result()
{
    // Zeroed memory leaves each table pointer null until its own init has run, so the failure exit
    // below can pass the record to rm_rux_result at any stage.
    auto *result = static_cast<rux_result *>(qv_alloc0(sizeof(rux_result)));
    if (result == nullptr)
        return nullptr;
    bool ok = (result->parts = init_dp_tab(TABLE_SIZE)) != nullptr;
    // Once ok is false the short circuit stops further allocations, and the remaining pointers
    // stay null.
    for (dl_tab **tab : {&result->doc_id, &result->date, &result->word_count, &result->sort_value,
                         &result->types_matched, &result->auth_value, &result->blnrtn_count,
                         &result->time_samples, &result->concept_type_counts})
        ok = ok && (*tab = init_dl_tab(TABLE_SIZE)) != nullptr;
    ok = ok && (result->concept_term_counts = init_dl_tab(CONCEPT_TERM_TABLE_SIZE)) != nullptr;
    for (df_tab **tab : {&result->wt, &result->base_wt, &result->proximity, &result->position, &result->density,
                         &result->freshness})
        ok = ok && (*tab = init_df_tab(TABLE_SIZE)) != nullptr;
    for (d_strings **strings : {&result->url, &result->info, &result->bln, &result->auth, &result->ccd,
                                &result->blnrtn})
        ok = ok && (*strings = init_d_strings(TABLE_SIZE)) != nullptr;
    ok = ok && (result->get_doc_path = init_d_string(TABLE_SIZE)) != nullptr;
    ok = ok && (result->info_request_words = init_d_string(TABLE_SIZE)) != nullptr;
    if (!ok) {
        rm_rux_result(result, 0);
        return nullptr;
    }
    // Zero would not mean "unset" for these two fields, so they are given their defaults here and
    // again in clear_rux_result.
    result->ping_version = -1;
    result->time_sampling_unit = 2;
    return result;
}

void rm_rux_result(rux_result *result, int32_t owner)
{
    if (result == nullptr)
        return;
    rm_rux_query_alert_result(result->alerts, owner);
    rm_rux_global_info_result(result->global_info, owner);
    rm_qql_result(result->qa_result);
    // Only the table goes. The parts in it are borrowed, so whoever made those results still has
    // to release them.
    free_dp_tab(result->parts);
    for (dl_tab *tab : {result->doc_id, result->date, result->word_count, result->sort_value, result->types_matched,
                        result->auth_value, result->blnrtn_count, result->time_samples,
                        result->concept_type_counts, result->concept_term_counts})
        free_dl_tab(tab);
    for (df_tab *tab : {result->wt, result->base_wt, result->proximity, result->position, result->density,
                        result->freshness})
        free_df_tab(tab);
    for (d_strings *strings : {result->url, result->info, result->bln, result->auth, result->ccd, result->blnrtn})
        rm_d_strings(strings, owner);
    free_d_string(result->get_doc_path);
    free_d_string(result->info_request_words);
    qv_free(result);
}

void clear_rux_result(rux_result *result)
{
    result->state = 0;
    result->error = 0;
    result->nb_parts = 0;
    clear_dp_tab(result->parts);
    result->nb_doc_returned = 0;
    result->nb_doc = 0;
    result->nb_blnrtns = 0;
    result->nb_time_samples = 0;
    result->nb_concept_types = 0;
    result->nb_concept_terms = 0;
    result->ping_version = -1;
    result->get_doc = 0;
    result->info_request = 0;
    result->time_sampling_unit = 2;
    for (d_strings *strings : {result->url, result->info, result->bln, result->auth, result->ccd, result->blnrtn})
        clear_d_strings(strings);
    clear_dl_tab(result->blnrtn_count);
    clear_dl_tab(result->time_samples);
    clear_dl_tab(result->concept_type_counts);
    clear_dl_tab(result->concept_term_counts);
    // Unlike the other number tables filled at a pop, this one is written only for modes 16 to 19
    // with an int sorter, yet part_word reads it as a key. Values left from an earlier query would
    // otherwise take part in the ranking.
    clear_dl_tab(result->sort_value);
    clear_d_string(result->get_doc_path);
    clear_d_string(result->info_request_words);
    // The side records are made on first use and then kept, emptied, for the next query.
    if (result->alerts != nullptr)
        clear_rux_query_alert_result(result->alerts);
    if (result->global_info != nullptr)
        clear_rux_global_info_result(result->global_info);
}

uint32_t get_nb_doc_returned_rux_result(const rux_result *result)
{
    return result->nb_doc_returned;
}

uint32_t get_nb_doc_rux_result(const rux_result *result)
{
    return result->nb_doc;
}

float get_wt_rux_result(const rux_result *result, uint32_t i)
{
    float value = 0;
    get_df_tab(result->wt, i, &value);
    return value;
}

const char *get_info_rux_result(const rux_result *result, uint32_t i)
{
    return string_at(result->info, result, i);
}

const char *get_bln_rux_result(const rux_result *result, uint32_t i)
{
    return string_at(result->bln, result, i);
}

uint32_t get_date_rux_result(const rux_result *result, uint32_t i)
{
    // Dates are stored through a signed cast, and this cast undoes it: 4000000000 is held as
    // -294967296 and comes back as 4000000000.
    return static_cast<uint32_t>(get_at_dl_tab(result->date, i));
}

uint32_t get_word_count_rux_result(const rux_result *result, uint32_t i)
{
    return static_cast<uint32_t>(get_at_dl_tab(result->word_count, i));
}

const char *get_url_rux_result(const rux_result *result, uint32_t i)
{
    return string_at(result->url, result, i);
}

const char *get_ccd_rux_result(const rux_result *result, uint32_t i)
{
    return string_at(result->ccd, result, i);
}

uint32_t get_nb_blnrtns_rux_result(const rux_result *result)
{
    return result->nb_blnrtns;
}

const char *get_blnrtn_rux_result(const rux_result *result, uint32_t i)
{
    // Boolean return terms are a list of their own, so the bound is nb_blnrtns and has nothing to
    // do with the ranks returned.
    return i < result->nb_blnrtns ? get_at_d_strings(nullptr, result->blnrtn, i) : "";
}

uint32_t get_blnrtn_count_rux_result(const rux_result *result, uint32_t i)
{
    return static_cast<uint32_t>(get_at_dl_tab(result->blnrtn_count, i));
}

void get_info_field_rux_result(d_string *out, const rux_result *result, uint32_t i, const char *name)
{
    clear_d_string(out);
    const size_t name_length = std::strlen(name);
    const char *line = get_info_rux_result(result, i);
    while (*line != '\0') {
        const char *end = std::strchr(line, '\n');
        const size_t length = end != nullptr ? static_cast<size_t>(end - line) : std::strlen(line);
        // With the line "title=War", the name "title" gives "War", while the name "ti" also
        // matches and gives "tle=War", because no '=' follows it directly. Callers need the full
        // field name to get a clean value.
        if (length >= name_length && std::memcmp(line, name, name_length) == 0) {
            size_t start = name_length;
            if (start < length && line[start] == '=')
                start++;
            ncpy_d_string(out, line + start, length - start);
            return;
        }
        if (end == nullptr)
            break;
        line = end + 1;
    }
}

namespace {

// One iteration over "name<sep>value<end>..." items: the previous call's cuts (a NUL at the
// separator and at the item end, remembered through the outputs) are repaired first.
int pair_iterator(char **cursor, char **name, char **value, char separator, const char *item_end)
{
    const size_t end_length = std::strlen(item_end);
    if (*name != nullptr) {
        // Repair: the separator before the value and the end after it.
        (*value)[-1] = separator;
        // The NUL found here is either a cut or the string's own end. In "a=1\nb=2" the first item
        // ends at 3 with the cursor at 4, so the newline is put back; the second ends at 7 with
        // the cursor also at 7, so nothing is written. Only the first byte of item_end was cut, so
        // one byte repairs it.
        char *after = *value + std::strlen(*value);
        if (after != *cursor)
            *after = item_end[0];
    }
    char *item = *cursor;
    while (item != nullptr && *item != '\0') {
        char *end = std::strstr(item, item_end);
        char *next = end != nullptr ? end + end_length : item + std::strlen(item);
        char *sep = std::strchr(item, separator);
        // A separator past the item's end belongs to a later item. An item without one of its own
        // is skipped, not returned with an empty value.
        if (sep != nullptr && (end == nullptr || sep < end)) {
            *sep = '\0';
            if (end != nullptr)
                *end = '\0';
            *name = item;
            *value = sep + 1;
            *cursor = next;
            return 1;
        }
        item = next;
    }
    *name = nullptr;
    *value = nullptr;
    return 0;
}

}  // namespace

int info_iterator_rux_result(char **cursor, char **name, char **value)
{
    return pair_iterator(cursor, name, value, '=', "\n");
}

int bln_iterator_rux_result(char **cursor, char **name, char **value)
{
    return pair_iterator(cursor, name, value, ':', "; ");
}

int ccdline_iterator_rux_result(char **cursor, char **line)
{
    static constexpr char MARK[] = "ccdline=";
    if (*line != nullptr) {
        char *after = *line + std::strlen(*line);
        // When the line ran to the end of the string, the cursor stands on that same NUL, which
        // must stay.
        if (after != *cursor)
            *after = '\n';
    }
    char *start = *cursor != nullptr ? std::strstr(*cursor, MARK) : nullptr;
    if (start == nullptr) {
        *line = nullptr;
        return 0;
    }
    // sizeof counts the closing NUL, hence the minus one: the start moves 8 bytes, just past the
    // '='.
    start += sizeof(MARK) - 1;
    char *end = std::strchr(start, '\n');
    *line = start;
    if (end != nullptr) {
        *end = '\0';
        *cursor = end + 1;
    } else {
        *cursor = start + std::strlen(start);
    }
    return 1;
}
