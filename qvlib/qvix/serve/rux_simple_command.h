// rux_simple_command: the plain one-line request protocol RUXP_SIMPLE around its splitters
// (qvix/qlang/rux_simple_protocol.h): a line of optional prefixes (FSEARCH, FROM=, TO=,
// FROMDATE=, TODATE=, NORMBOOL=, TYPE=) ending in QUERY="...", whose text is lower-cased and
// split into OR terms of weight 1.0; the reply lists the documents of ranks FROM up to, not
// including, TO, with no closing "OK". It reads from a file only (the standalone loop).
#pragma once

#include <cstdint>
#include <cstdio>

struct at_val;
struct d_string;
struct d_strings;
struct dl_tab;
struct rux;
struct rux_engine;
struct rux_protocol_o;
struct rux_query;
struct rux_result;
struct rux_router;

// One parsed request line.
struct rux_simple_command {
    at_val *fields;     // FSEARCH ("1"), FROM, TO, FROMDATE, TODATE, NORMBOOL
    int32_t nb_terms;
    d_strings *terms;   // the OR terms of the QUERY text
    dl_tab *kinds;      // per term: RUX_SIMPLE_TERM_WORD, _PHRASE or _OPERATOR
    int32_t nb_types;
    d_strings *types;   // the TYPE names
};

// The protocol's record: nothing of its own.
struct rux_simple_protocol {
    int32_t unused;
};

rux_simple_command *init_rux_simple_command();   // null when memory ran out
void rm_rux_simple_command(rux_simple_command *command, int32_t owner);   // null passes
void clear_rux_simple_command(rux_simple_command *command);

// Parses one line (no line end) into the command, emptied first. 1, or 0 when memory ran out.
int parse_line_rux_simple_command(rux_simple_command *command, const char *line);
// Reads lines of file (line ends removed), skipping empty ones, and parses the first other
// one. 1 when a line was read, 0 at the end of the file.
int parse_query_rux_simple_protocol(rux_simple_command *command, FILE *file, rux_engine *engine);
// The command made into the query: with FSEARCH, a FSEARCH of the result window FROM..TO, the
// date range, the NORMBOOL and field constraints and every term that parses as an OR term of
// weight 1.0; without, the query stays empty. 1, or 0 when the engine's term bound refused
// the request or memory ran out (the query is then left empty).
int simple_command_to_rux_query(rux_query *query, const rux_simple_command *command, rux_router *router,
                                rux_engine *engine, rux *index);

rux_simple_protocol *init_rux_simple_protocol();
void rm_rux_simple_protocol(rux_simple_protocol *protocol, int32_t owner);   // null passes
// A protocol object with the data, rm, get_next_query_file and write_results slots filled.
rux_protocol_o *rux_simple_protocol_to_rux_protocol_o(rux_simple_protocol *protocol);
rux_protocol_o *get_protocol_o_rux_simple_protocol();   // both of the above; null on failure
void rmProtocolO_rux_simple_protocol(rux_protocol_o *protocol, int32_t owner);   // null passes

// The file reader: the query emptied, a line read and converted. 1 for every line read (an
// unrecognised one leaves the query empty), 0 at the end of the file.
int get_next_query_file_rux_simple_protocol(rux_query *query, rux_protocol_o *protocol, rux_router *router,
                                            rux_engine *engine, FILE *file, rux *index);
// "NB_DOC=<n>\n", then per rank from FROM below min(TO, nb_doc) and held by the result:
// "url=<url>\nrel=<%f>\n<info>\n". No "OK" line. Returns 1.
int write_results_rux_simple_protocol(d_string *reply, rux_result *result, rux *index, rux_query *query,
                                      rux_protocol_o *protocol, rux_engine *engine);
