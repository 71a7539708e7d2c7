/*
 * Turns a server's search result into one owned tree: a ruxresult holds a facet list and a
 * document list, and the facet list holds its facets. write_rux_result_ruxresult empties the tree,
 * adds one document per returned rank, then splits the Boolean terms into field and value and adds
 * them as labels. Grouping rests on the order of those terms, as a label is compared with the last
 * facet's name alone. A count such as nb_labels or nb_facets grows only after both parallel tables
 * have grown, so a failed addition is cut back to it.
 */
#include "qvix/client/ruxresult.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "qvix/client/ruxdoc.h"
#include "qvix/index/ig_doc_terms.h"
#include "qvix/query/rux_result.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"

// ---------------------------------------------------------------- facets
rux_facet *init_rux_facet()
{
    // The braces set nb_labels to 0; a plain new would leave it indeterminate, and the getters use
    // it as their bound.
    auto *facet = new (std::nothrow) rux_facet{};
    return facet;
}

void free_rux_facet(rux_facet *facet)
{
    delete facet;
}

void clear_rux_facet(rux_facet *facet)
{
    facet->labels.clear();
    facet->weights.clear();
    facet->nb_labels = 0;
}

int add_label_rux_facet(rux_facet *facet, const char *label, uint64_t weight)
{
    if (facet == nullptr || label == nullptr)
        return 0;
    try {
        facet->labels.emplace_back(label);
        facet->weights.push_back(weight);
    } catch (const std::bad_alloc &) {
        // The label may already be in when the weight's push_back throws. With 2 labels counted, a
        // failed third addition cuts labels from 3 back to 2, in step with weights.
        facet->labels.resize(facet->nb_labels);
        return 0;
    }
    facet->nb_labels++;
    return 1;
}

uint32_t get_nb_labels_rux_facet(const rux_facet *facet)
{
    return facet != nullptr ? facet->nb_labels : 0;
}

// The pointer is into the label's own string: adding a label may move the strings, so it holds
// only until the facet next changes.
const char *get_label_rux_facet(const rux_facet *facet, uint32_t index)
{
    return facet != nullptr && index < facet->nb_labels ? facet->labels[index].c_str() : nullptr;
}

int64_t get_label_weight_rux_facet(const rux_facet *facet, uint32_t index)
{
    return facet != nullptr && index < facet->nb_labels ? static_cast<int64_t>(facet->weights[index]) : -1;
}

rux_facet_list *init_rux_facet_list()
{
    return new (std::nothrow) rux_facet_list{};
}

void free_rux_facet_list(rux_facet_list *list)
{
    if (list == nullptr)
        return;
    // The vector holds raw pointers, so deleting the list alone would leave its facets allocated.
    clear_rux_facet_list(list);
    delete list;
}

void clear_rux_facet_list(rux_facet_list *list)
{
    for (rux_facet *facet : list->facets)
        free_rux_facet(facet);
    list->facets.clear();
    list->names.clear();
    list->nb_facets = 0;
}

// Labels for the names lang, lang, year, lang give three facets: lang with 2 labels, year with 1
// and lang again with 1.
int add_label_rux_facet_list(rux_facet_list *list, const char *name, const char *label, uint64_t weight)
{
    if (list == nullptr || name == nullptr || label == nullptr)
        return 1;
    // The count is tested first because back() on an empty vector is undefined.
    if (list->nb_facets == 0 || list->names.back() != name) {
        rux_facet *facet = init_rux_facet();
        if (facet == nullptr)
            return 0;
        try {
            list->names.emplace_back(name);
            list->facets.push_back(facet);
        } catch (const std::bad_alloc &) {
            // The name may be in without its facet, so names is cut back. The facet has not
            // reached the list at this point and must be freed here.
            list->names.resize(list->nb_facets);
            free_rux_facet(facet);
            return 0;
        }
        list->nb_facets++;
    }
    return add_label_rux_facet(list->facets.back(), label, weight);
}

uint32_t get_nb_facets_rux_facet_list(const rux_facet_list *list)
{
    return list != nullptr ? list->nb_facets : 0;
}

rux_facet *get_facet_rux_facet_list(const rux_facet_list *list, uint32_t index)
{
    return list != nullptr && index < list->nb_facets ? list->facets[index] : nullptr;
}

const char *get_facet_name_rux_facet_list(const rux_facet_list *list, uint32_t index)
{
    return list != nullptr && index < list->nb_facets ? list->names[index].c_str() : nullptr;
}

// ---------------------------------------------------------------- result
ruxresult *init_ruxresult()
{
    auto *result = new (std::nothrow) ruxresult{};
    if (result == nullptr)
        return nullptr;
    result->facets = init_rux_facet_list();
    result->docs = init_ruxdoc_list();
    if (result->facets == nullptr || result->docs == nullptr) {
        // Works on a half-built result: the braces above made both pointers null, and
        // free_rux_facet_list accepts null.
        free_ruxresult(result);
        return nullptr;
    }
    return result;
}

void free_ruxresult(ruxresult *result)
{
    if (result == nullptr)
        return;
    free_rux_facet_list(result->facets);
    free_ruxdoc_list(result->docs);
    delete result;
}

// Both list objects stay, so pointers from get_facets_ruxresult and get_docs_ruxresult remain
// usable; the facets that were in the list are freed.
void clear_ruxresult(ruxresult *result)
{
    result->nb_total = 0;
    clear_rux_facet_list(result->facets);
    clear_ruxdoc_list(result->docs);
}

uint32_t get_nb_total_results_ruxresult(const ruxresult *result)
{
    return result->nb_total;
}

rux_facet_list *get_facets_ruxresult(const ruxresult *result)
{
    return result->facets;
}

ruxdoc_list *get_docs_ruxresult(const ruxresult *result)
{
    return result->docs;
}

namespace {

// Fields are appended as the index gave them: a result document is read, never rendered as
// XML, so names that are no element names and repeated names are kept.
bool add_field(ruxdoc *doc, const char *name, size_t name_length, const char *value, size_t value_length)
{
    // Name and value come with lengths because pieces of an info line are not null-terminated.
    if (d_strings_add_str_with_length(doc->names, name, static_cast<uint32_t>(name_length)) == 0)
        return false;
    // The name is already in its table here. Emptying both tables drops the earlier fields too,
    // which costs nothing as document_of discards the document after any failure.
    if (d_strings_add_str_with_length(doc->values, value, static_cast<uint32_t>(value_length)) == 0) {
        // keep the two tables parallel
        clear_d_strings(doc->names);
        clear_d_strings(doc->values);
        doc->nb_fields = 0;
        return false;
    }
    doc->nb_fields++;
    return true;
}

bool add_field(ruxdoc *doc, const char *name, const char *value)
{
    return add_field(doc, name, std::strlen(name), value, std::strlen(value));
}

ruxdoc *document_of(const rux_result *server_result, uint32_t rank)
{
    ruxdoc *doc = init_ruxdoc();
    if (doc == nullptr)
        return nullptr;
    char number[64];
    bool made = strcpy_d_string(doc->url, get_url_rux_result(server_result, rank)) != 0 &&
                add_field(doc, "url", get_url_rux_result(server_result, rank)) &&
                add_field(doc, "ccd", get_ccd_rux_result(server_result, rank));
    std::snprintf(number, sizeof number, "%u", get_date_rux_result(server_result, rank));
    made = made && add_field(doc, "date", number);
    std::snprintf(number, sizeof number, "%f", static_cast<double>(get_wt_rux_result(server_result, rank)));
    made = made && add_field(doc, "rel", number);
    // The lines "size=12", "note" and "a=b=c" give size with "12", nothing for note, and a with
    // "b=c": length 5 less 1 for the name and 1 for the sign leaves 3 characters. The first failed
    // addition ends the loop.
    for (const char *line = get_info_rux_result(server_result, rank); made && *line != '\0';) {
        const char *end = std::strchr(line, '\n');
        const size_t length = end != nullptr ? static_cast<size_t>(end - line) : std::strlen(line);
        const char *equal = static_cast<const char *>(std::memchr(line, '=', length));
        if (equal != nullptr)
            made = add_field(doc, line, static_cast<size_t>(equal - line), equal + 1,
                             length - static_cast<size_t>(equal - line) - 1);
        // Steps over the line end only if there was one; after a last line without it, line rests
        // on the terminator and the loop stops.
        line += length + (end != nullptr ? 1 : 0);
    }
    if (!made) {
        free_ruxdoc(doc);
        return nullptr;
    }
    return doc;
}

}  // namespace

int write_rux_result_ruxresult(ruxresult *result, const rux_result *server_result)
{
    clear_ruxresult(result);
    if (server_result == nullptr)
        return 1;
    result->nb_total = get_nb_doc_rux_result(server_result);
    const uint32_t returned = get_nb_doc_returned_rux_result(server_result);
    for (uint32_t rank = 0; rank < returned; rank++) {
        ruxdoc *doc = document_of(server_result, rank);
        if (doc == nullptr || add_doc_ruxdoc_list(result->docs, doc) == 0)
            return 0;
    }
    d_string *field = init_d_string(64), *value = init_d_string(64);
    bool sound = field != nullptr && value != nullptr;
    const uint32_t terms = get_nb_blnrtns_rux_result(server_result);
    for (uint32_t k = 0; sound && k < terms; k++) {
        const char *term = get_blnrtn_rux_result(server_result, k);
        if (get_boolean_field_and_term_ig_doc(field, value, term) == 0)
            continue;   // not a coded term: it names no field
        // A failure ends the loop through sound rather than by a return, so both work strings are
        // still freed below.
        sound = add_label_rux_facet_list(result->facets, get_buff_d_string(field), get_buff_d_string(value),
                                         get_blnrtn_count_rux_result(server_result, k)) != 0;
    }
    free_d_string(field);
    free_d_string(value);
    return sound ? 1 : 0;
}
