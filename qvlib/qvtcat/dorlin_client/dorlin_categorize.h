// Categorisation over the categories and concepts server: one document is sent with the
// options its protocol version takes, and for each categoriser project asked for, the
// categories whose rules matched come back with relevancy, metadata and match positions
// (one line of bracket groups up to 3.13, the multi-line form from 3.14). Also the combined
// categorisation and concept extraction over one connection. Every operation gives 0 or -1;
// a failure part-way closes the connection, so the next operation starts afresh.
#pragma once

struct dorlin_client;
struct dorlin_client_query;
struct dorlin_client_result;

// Connects (or reuses a kept connection), clears the result, copies the document into it,
// makes one categoriser record per project of the client and runs the exchange; closes the
// connection afterwards unless it is kept.
int categorize_query_dorlin_client(dorlin_client *client, const dorlin_client_query *query,
                                   dorlin_client_result *result);
// As above with concept records too: categorises when the server lists a categoriser
// project, extracts concepts when it lists a concept project, then asks for the server's
// error once more (3.5 and later).
int categorize_and_extract_concept_query_dorlin_client(dorlin_client *client, const dorlin_client_query *query,
                                                       dorlin_client_result *result);
// The request and the per-project exchanges on an open connection (the result prepared).
int transmit_categorize_query_receive_result_dorlin_client(dorlin_client *client, const dorlin_client_query *query,
                                                           dorlin_client_result *result);
// One "CATEGORIZE" exchange for the result's current categoriser project: the categories
// are appended to it and written at their index in its name and value lists. Servers of
// major version below 3 are refused.
int categorize_dorlin_client(dorlin_client *client, dorlin_client_result *result);
