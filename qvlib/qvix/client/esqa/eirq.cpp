/*
 * Turns a question about a person into search queries, sends them and merges the hits into one
 * answer list. A builder refills an eirq_set with phrase queries over chosen fields, the caller
 * sends each through send_query_eirq, and merge_eirqs_eirq_set reads the results left in them. The
 * set works as a pool: nb_used marks the live queries and those past it wait for reuse. A new
 * build therefore clears the results of the queries it takes again, so merging has to come first.
 */
#include "qvix/client/esqa/eirq.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "qvix/client/qa_client_result.h"
#include "qvix/client/rux_client_handle.h"
#include "qvix/serve/rux_client_query.h"
#include "qvix/serve/rux_client_query_result.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

void free_eirq(eirq *query)
{
    rm_rux_client_query(query->client_query);
    rm_rux_client_query_result(query->client_result, 0);
    delete query;
}

// Phrase query: the subject between double quotes. A quote or a backslash of the subject
// would end the phrase early or escape its closing quote, turning the rest into query
// syntax; each becomes a blank.
std::string quoted(const char *subject)
{
    std::string text = std::string("\"") + (subject != nullptr ? subject : "");
    // Starts at 1 to spare the opening quote: the subject Bob "B" Ray becomes "Bob  B  Ray".
    for (size_t i = 1; i < text.size(); i++)
        if (text[i] == '"' || text[i] == '\\')
            text[i] = ' ';
    return text + "\"";
}

// clear_eirq empties a reused query's text and fields but leaves its weight, so the weight is set
// each time. When no query can be had, the set is one query shorter and the builder does not
// report it.
void add_entity_query(eirq_set *set, const std::string &text, const char *field)
{
    eirq *query = add_eirq_eirq_set(set);
    if (query == nullptr)
        return;
    set_query_string_eirq(query, text.c_str());
    add_field_eirq(query, field);
    set_weight_eirq(query, EIRQ_WEIGHT);
    set_boolean_constraint_rux_client_query(query->client_query, EIRQ_PERSON_CONSTRAINT);
}

// The value of the first line of block that begins with name (which ends in "="), or "".
std::string line_value(const std::string &block, const char *name)
{
    const size_t n = strlen(name);
    size_t start = 0;
    while (start < block.size()) {
        size_t end = block.find('\n', start);
        if (end == std::string::npos)
            end = block.size();
        // The name has to stand at the start of a line: in "title=Ada\nurl=x", "url=" gives "x".
        if (end - start >= n && block.compare(start, n, name) == 0)
            return block.substr(start + n, end - start - n);
        start = end + 1;
    }
    return {};
}

uint32_t line_number(const std::string &block, const char *name)
{
    const std::string text = line_value(block, name);
    // A missing line reads as "" and gives 0; text after the digits is ignored, so "12abc" gives
    // 12.
    const long value = strtol(text.c_str(), nullptr, 10);
    // A negative or oversized rank or rel from a server counts as 0 / the largest value.
    return value < 0 ? 0 : (value > INT32_MAX ? INT32_MAX : static_cast<uint32_t>(value));
}

}   // namespace

eirq *init_eirq()
{
    eirq *query = new (std::nothrow) eirq{};
    if (query == nullptr)
        return nullptr;
    query->query.reserve(100);
    query->client_query = init_rux_client_query();
    query->client_result = init_rux_client_query_result();
    if (query->client_query == nullptr || query->client_result == nullptr) {
        free_eirq(query);
        return nullptr;
    }
    return query;
}

// Counts of 0 and 1 both mean a single holder; from a count of 3, the third release frees the
// query. A call with another owner does nothing.
void rm_eirq(eirq *query, int32_t owner)
{
    if (query == nullptr || query->owner != owner)
        return;
    if (query->count < 2)
        free_eirq(query);
    else
        query->count--;
}

void clear_eirq(eirq *query)
{
    if (query == nullptr)
        return;
    query->query.clear();
    query->fields.clear();
    clear_query_rux_client_query(query->client_query);
    clear_rux_client_query_result(query->client_result);
}

void add_field_eirq(eirq *query, const char *field)
{
    if (query != nullptr && field != nullptr)
        query->fields.emplace_back(field);
}

void set_query_string_eirq(eirq *query, const char *text)
{
    if (query != nullptr)
        query->query = text != nullptr ? text : "";
}

void set_weight_eirq(eirq *query, int32_t weight)
{
    if (query != nullptr)
        query->weight = weight;
}

int32_t send_query_eirq(eirq *query, rux_client_handle *handle)
{
    if (query == nullptr)
        return RUX_CLIENT_SOCKET_ERROR;
    set_ranking_rux_client_query(query->client_query, 6);
    set_ranking_field_rux_client_query(query->client_query, "rank");
    std::vector<const char *> fields;
    fields.reserve(query->fields.size());
    // The pointers borrow from query->fields, so that list must not change until the query text
    // has been added.
    for (const std::string &f : query->fields)
        fields.push_back(f.c_str());
    // A text the query refuses (a line end, a brace) is not sent: without it the request
    // would ask for every person. No query at all takes the handle's own refusal: the result
    // emptied with "INVALID REQUEST", -1.
    if (add_squery_rux_client_query(query->client_query, query->query.c_str(), fields.data(),
                                    static_cast<uint32_t>(fields.size()), nullptr, 0, 1) == 0)
        return query_rux_client_handle(query->client_result, nullptr, handle);
    return query_rux_client_handle(query->client_result, query->client_query, handle);
}

eirq_set *init_eirq_set() { return new (std::nothrow) eirq_set{}; }

void rm_eirq_set(eirq_set *set, int32_t owner)
{
    if (set == nullptr || set->owner != owner)
        return;
    if (set->count >= 2) {
        set->count--;
        return;
    }
    // Goes over the whole pool, not just the live queries. rm_eirq passes over a query with
    // another owner, so set->owner must not change once queries have been added.
    for (eirq *query : set->queries)
        rm_eirq(query, owner);
    delete set;
}

void clear_eirq_set(eirq_set *set)
{
    if (set != nullptr)
        set->nb_used = 0;
}

eirq *add_eirq_eirq_set(eirq_set *set)
{
    if (set == nullptr)
        return nullptr;
    // After a build of two queries, a build of one takes the first again and leaves the second
    // waiting. Only the query taken is cleared.
    if (set->nb_used < set->queries.size()) {
        eirq *query = set->queries[set->nb_used++];
        clear_eirq(query);
        return query;
    }
    eirq *query = init_eirq();
    if (query == nullptr)
        return nullptr;
    query->owner = set->owner;   // so that the set's release frees it
    set->queries.push_back(query);
    set->nb_used++;
    return query;
}

// Queries waiting past nb_used are not handed out, as they still hold the text and results of an
// earlier build.
eirq *get_eirq_eirq_set(const eirq_set *set, uint32_t n)
{
    return set != nullptr && n < set->nb_used ? set->queries[n] : nullptr;
}

// Asks for the same phrase twice, each time in another field, as two separate queries whose hits
// are joined only by the merge.
int build_who_is_question_eirq_set(eirq_set *set, const char *subject)
{
    clear_eirq_set(set);
    const std::string text = quoted(subject);
    add_entity_query(set, text, "title");
    add_entity_query(set, text, "redirections");
    return 0;
}

int build_who_question_eirq_set(eirq_set *set, const char *subject)
{
    clear_eirq_set(set);
    add_entity_query(set, quoted(subject), "facts");
    return 0;
}

int merge_eirqs_eirq_set(qa_client_result *result, const eirq_set *set, int append_answer)
{
    if (result == nullptr)
        return 1;
    clear_qa_client_result(result);
    if (set == nullptr)
        return 1;
    uint32_t doc_id = 0;
    std::string info, text;
    for (uint32_t q = 0; q < set->nb_used; q++) {
        const eirq *query = set->queries[q];
        if (query == nullptr || query->client_result == nullptr) {
            QV_RAISE(QV_ERR_WARNING, "this eirq is NULL");
            continue;
        }
        const rux_client_query_result *found = query->client_result;
        // Taking the smaller of the reported count and the documents held keeps the index in
        // range; a negative count runs no pass.
        const int32_t n = std::min<int32_t>(found->nb_results, static_cast<int32_t>(found->documents.size()));
        // Starts again for each query, since ranks are compared only among the documents of one
        // query.
        uint32_t highest = 0;
        for (int32_t j = 0; j < n; j++) {
            info = found->documents[static_cast<size_t>(j)];
            const std::string title = line_value(info, "title=");
            const std::string answer = line_value(info, "answer=");
            const std::string url = line_value(info, "url=");
            const uint32_t rel = line_number(info, "rel=");
            const uint32_t rank = line_number(info, "rank=");

            text = title;
            if (append_answer && !answer.empty()) {
                if (title.empty())
                    text = answer;
                else {
                    // Title "Ada" and answer "poet" give "Ada: poet", and so does the title
                    // "Ada:"; with no title the answer stands alone.
                    if (title.back() != ':')
                        text += ':';
                    text += ' ';
                    text += answer;
                }
            }
            info += "CONTEXT=" + text + "\nURL=" + url;
            if (rank > highest)
                highest = rank;
            // The division is between integers and rank never exceeds highest, so the quotient is
            // 1 for a non-zero rank equal to the highest so far and 0 otherwise. Ranks 80, 40, 80
            // give 6, 3, 6; a rank of 0 gives 3, the choice of 1 avoiding a division by zero.
            const uint32_t relevance = (rank / (highest == 0 ? 1 : highest) + 1) * 3;
            const int32_t a = add_answer_qa_client_result(result, text.c_str(), relevance);
            if (a >= 0)
                add_doc_to_answer_qa_client_result(result, static_cast<uint32_t>(a), doc_id, rel, info.c_str());
            // Counted even when the answer was not added, so an id is the document's place in the
            // run over all queries.
            doc_id++;
        }
    }
    return 1;
}
