// Steps shared by the document exchanges of the categories and concepts server client
// (categorisation, concepts): the run of a whole query, preparing the result from the client's project lists, the
// document's wire length, the checks made before anything is sent, and numbers formatted
// as the server reads them whatever the process locale.
#pragma once

#include <cstdint>

struct dorlin_client;
struct dorlin_client_query;
struct dorlin_client_result;
struct d_strings;

// Which project records prepare_result_ makes.
constexpr uint32_t DORLIN_PREPARE_MCAT = 1;
constexpr uint32_t DORLIN_PREPARE_CONCEPTS = 2;

// Clears the result, copies the query's document (up to its first NUL, what is sent) and
// makes one record per project name of the client for each kind asked, in the client's
// order. 0, or -1 when memory ran out.
int prepare_result_dorlin_client(const dorlin_client *client, const dorlin_client_query *query,
                                 dorlin_client_result *result, uint32_t kinds);
// The exchange that sends a query's document and reads its reply into the result.
using dorlin_document_exchange = int (*)(dorlin_client *, const dorlin_client_query *, dorlin_client_result *);
// A whole document query: opens the connection unless it is kept open, prepares the result
// for kinds, runs exchange, and closes the connection unless it is kept. 0, or -1.
int run_document_query_dorlin_client(dorlin_client *client, const dorlin_client_query *query,
                                     dorlin_client_result *result, uint32_t kinds, dorlin_document_exchange exchange);
// The bytes of the query's document that are sent: up to its first NUL.
uint64_t document_length_dorlin_client(const dorlin_client_query *query);
// The format's wire word ("text" for 1, "xml" for 0), null for any other format.
const char *document_format_dorlin_client(const dorlin_client_query *query);
// 0 when every name of names is a record of the result's kind (mcat: 1, concepts: 2), else -1.
int check_projects_listed_dorlin_client(const dorlin_client_result *result, const d_strings *names, uint32_t kind);
// A float as "%f" writes it in the "C" locale: into out (at least 64 bytes), which is returned.
const char *format_fixed_dorlin_client(double value, char *out, uint32_t size);
