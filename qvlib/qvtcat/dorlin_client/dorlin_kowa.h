// dorlin_kowa: the rule-language fact exchange of the categories and concepts server client
// (servers of version 3.7 or later). One query sends the document with the rule-language
// options and reads, per project, the facts and then the concepts with their positions, in
// the 3.7 form or the 3.15 form (type paths, optional canonical labels). Values land in the
// result as received; its getters resolve escapes.
#pragma once

#include <cstdint>

struct dorlin_client;
struct dorlin_client_query;
struct dorlin_client_result;

// The reply form of one extraction.
constexpr uint32_t DORLIN_KOWA_FORM_3_7 = 0;
constexpr uint32_t DORLIN_KOWA_FORM_3_15 = 1;

// Sends the query's document and options and runs one extraction per rule-language project
// the query names (or once for the first project when it names none): 0, or -1. Below
// version 3.7 it reports so and gives -1 with the result untouched. A failure after the
// first command closes the connection.
int kowa_query_dorlin_client(dorlin_client *client, const dorlin_client_query *query, dorlin_client_result *result);

// One "EXTRACT_KOWA_FACTS" exchange for the result's current rule-language project, on the
// open connection: the facts, the concepts and the error query. 0, or -1 (facts and
// concepts read before the fault stay; the connection is closed, being out of step).
int kowa_extraction_dorlin_client(dorlin_client *client, dorlin_client_result *result);      // 3.15 form
int kowa_extraction_dorlin_client_old(dorlin_client *client, dorlin_client_result *result);  // 3.7 form
int kowa_extraction_with_form_dorlin_client(dorlin_client *client, dorlin_client_result *result, uint32_t form);
