// Concept extraction over the categories and concepts server: one document is sent with
// the activations, match type, fields, inline metadata and relevancy options its protocol
// version takes, and for each concept project asked for the concepts found come back with
// type, info, position, and for newer servers relevancy and metadata. A concept whose
// positions do not lie inside the document fails the query. Every operation gives 0 or -1;
// a failure part-way closes the connection, so the next operation starts afresh.
#pragma once

struct dorlin_client;
struct dorlin_client_query;
struct dorlin_client_result;

// Connects (or reuses a kept connection), clears the result, copies the document into it,
// makes one concept record per concept project of the client and runs the exchange;
// closes the connection afterwards unless it is kept.
int concept_query_dorlin_client(dorlin_client *client, const dorlin_client_query *query, dorlin_client_result *result);
// The request and the per-project exchanges on an open connection (the result prepared).
int transmit_concept_query_receive_result_dorlin_client(dorlin_client *client, const dorlin_client_query *query,
                                                        dorlin_client_result *result);
// One "EXTRACT_CONCEPTS" exchange for the result's current concept project: each concept
// is appended with its phrase, the document bytes from start to end inclusive.
int concept_extraction_dorlin_client(dorlin_client *client, dorlin_client_result *result);
// The checks made before anything of a concept request is sent: 0 when the format is
// known, the query's concept projects are records of the result and no text value of the
// request (concept and subtree names, fields, inline names and values, the document name)
// holds a CR or an LF; else -1.
int check_concept_query_dorlin_client(const dorlin_client_query *query, const dorlin_client_result *result);
