// unq_search: finds the near-duplicates of a document among those an index server holds.
// A few word sequences drawn from the document's own signature are asked of the query
// server as phrases of the "body" field, the signatures of the candidates are rebuilt from
// their "sortedbody" info fields and compared with the document's. The phrases go as one
// field query group (QUERY="..." with "^" around each phrase), since only there does a
// document's "cnt" count the phrases it holds: the scan of a segment ends at the first
// document holding fewer than two.
#pragma once

#include <cstdint>
#include <string>

struct dt_engine;
struct dupdoc_signature;
struct rux_client_handle;
struct unq_context;
struct unq_result;

// Statuses below 0: the search could not be run, so nothing can be said about duplicates.
constexpr int32_t UNQ_INVALID = -5;   // an id or prefix that cannot be sent, or a signature without words
// A failed query gives the client handle's code (-1, -2, -3) after its last attempt.
constexpr int32_t UNQ_QUERY_ATTEMPTS = 3;

// How many phrases a signature of words words and atoms atoms gets: 1 for a single atom,
// else 2 below 15 words, 4 up to 2000, then one per 500 words but at most 150.
uint32_t get_nb_phrases_unq(uint32_t words, uint32_t atoms);

// The phrases of sig drawn with the context's random source, each its n + 1 words (n the
// context's atom size) from the drawn position, cut at the last word, in double quotes,
// separated by one space, into text; a double quote, caret, CR or LF inside a word is a
// blank. With fewer
// atoms than twice the phrases a position is drawn among the words (position 0 alone when
// the signature has no more than n words), otherwise among the atoms' starts; a draw equal to
// the previous one is drawn again while another position exists. The number of phrases,
// 0 when sig has no words or n is negative.
uint32_t draw_phrases_unq(unq_context *context, const dupdoc_signature *sig, std::string &text);

// The constraint that keeps the document itself out of its answers: (NOT,_id="id") with
// each backslash, double quote and closing brace of the id escaped by a backslash, so that
// no id can end the term or the constraint early.
void id_constraint_unq(const char *id, std::string &constraint);

// Every segment 0 up to the context's current one is searched through the handle for the
// phrases of sig, the document id excluded, page by page (the context's page size); a
// candidate whose "cnt" is below 2 (below 1 when one phrase was asked) ends its segment's
// scan. Candidates' signatures (from
// pool when given) found at the result's threshold are appended to the result's lists. A
// query is tried up to three times, the context's pause apart. The number of duplicates
// found (0 for a signature without atoms); after a query failed every attempt "Error: %d\n"
// and the handle's negative code; UNQ_INVALID when the id or prefix cannot be sent or the
// signature has atoms but no words.
int32_t find_duplicate_documents(unq_context *context, unq_result *result, const dupdoc_signature *sig,
                                 const char *doc_id, const char *prefix, dt_engine *pool, rux_client_handle *handle);
