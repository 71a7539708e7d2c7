// eirq: entity question queries. The questions "who is X" and "who did X" become a set of
// phrase queries over an index of person documents; each is sent to a query server through
// the query-server client, and the documents all of them found are merged into one QA result
// whose answers are the documents' titles (optionally with an answer text) and whose
// documents carry each document's info with a context and a URL line. A query and a set
// belong to one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct qa_client_result;
struct rux_client_handle;
struct rux_client_query;
struct rux_client_query_result;

struct eirq {
    int32_t owner;                            // shared-object header: owner tag, then use count
    int32_t count;                            // starts at 0
    std::string query;                        // the text searched
    std::vector<std::string> fields;          // the index fields searched
    int32_t weight;                           // stored with the query
    rux_client_query *client_query;           // owned
    rux_client_query_result *client_result;   // owned; filled by send_query_eirq
};

struct eirq_set {
    int32_t owner;
    int32_t count;
    uint32_t nb_used;             // queries in use, 0 .. nb_used-1
    std::vector<eirq *> queries;  // every query allocated, reused after a clear; owned
};

// The constraint every entity query carries: person documents only.
constexpr const char *EIRQ_PERSON_CONSTRAINT = "(AND,_classifications:\"person\")";
constexpr int32_t EIRQ_WEIGHT = 10;

// Life cycle. init_ gives an empty query, or null when memory ran out. rm_ releases one use
// when owner matches and frees the query when fewer than two uses remain (null passes).
eirq *init_eirq();
void rm_eirq(eirq *query, int32_t owner);
// Empties the text, the fields, the client query and its result.
void clear_eirq(eirq *query);
void add_field_eirq(eirq *query, const char *field);
void set_query_string_eirq(eirq *query, const char *text);
void set_weight_eirq(eirq *query, int32_t weight);
// Ranking 6 on the field "rank", the text over the fields (weight 1), sent through the
// handle into the query's result: the number of documents found or the exchange's negative
// status (-1 "NO SERVER CONNECTION", -2 "SERVER TIMEOUT", -3 "SOCKET ERROR", text in the
// result). A text the client query refuses (a line end, a brace that would close its value
// early) is not sent: -1 with "INVALID REQUEST" in the result.
int32_t send_query_eirq(eirq *query, rux_client_handle *handle);

eirq_set *init_eirq_set();
void rm_eirq_set(eirq_set *set, int32_t owner);
void clear_eirq_set(eirq_set *set);   // none in use; the queries stay allocated
// The next query, emptied (a reused one) or new; null when memory ran out.
eirq *add_eirq_eirq_set(eirq_set *set);
eirq *get_eirq_eirq_set(const eirq_set *set, uint32_t n);   // null past the queries in use

// Who is X: the quoted subject in "title" and in "redirections". Who did X: the quoted
// subject in "facts". Each query with weight 10 and the person constraint; the subject's
// double quotes and backslashes become blanks, so it stays one phrase. 0.
int build_who_is_question_eirq_set(eirq_set *set, const char *subject);
int build_who_question_eirq_set(eirq_set *set, const char *subject);

// The documents of every query in use into result (cleared first): the answer is the
// document's title, or with append_answer set "title: answer" (no second colon after a
// title ending in ":"; the answer alone after an empty title); relevance 6 for a document
// whose rank is the highest seen so far in its query, 3 otherwise; each document numbered
// across queries, with its rel and its info followed by "CONTEXT=answer\nURL=url". 1.
int merge_eirqs_eirq_set(qa_client_result *result, const eirq_set *set, int append_answer);
