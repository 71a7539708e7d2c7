// rux_protocol: the protocol object's slots and the default protocol.
#include "qvix/serve/rux_protocol.h"

#include <cctype>
#include <cstring>
#include <string>

#include "qvix/query/bool_constraint_expr.h"
#include "qvix/query/bsearch_query_expr.h"
#include "qvix/query/int_constraint_expr.h"
#include "qvix/index/rux.h"
#include "qvix/serve/rux_client_query.h"
#include "qvix/index/rux_engine.h"
#include "qvix/index/rux_builder_server_lock.h"
#include "qvix/index/rux_loader.h"
#include "qvix/qlang/rux_protocol_parsed.h"
#include "qvix/serve/rux_query.h"
#include "qvix/serve/rux_reply.h"
#include "qvix/serve/rux_reply_reader.h"
#include "qvix/qlang/rux_request_syntax.h"
#include "qvix/query/simple_query_expr.h"
#include "qvix/query/sortexpr.h"
#include "qvltk/parse_repository.h"
#include "qvltk/tlex.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"

namespace {

// Request fields whose values are credentials: never logged or kept in clear.
// Any field whose name holds one of these (upper-cased) is a credential: the session key
// names the user whose access decides what a request may see, and no password,
// authorisation, key or secret may outlive the request either.
constexpr const char *kCredentialFields[] = {"SESSION", "PASSW", "AUTH", "KEY", "SECRET", "TOKEN", "CREDENTIAL"};

// The test is a substring search and expects the name already upper-cased. It errs towards hiding:
// SESSION_KEY matches on SESSION, but AUTHOR matches too, because it holds AUTH.
bool is_credential(const std::string &name)
{
    for (const char *c : kCredentialFields)
        if (name.find(c) != std::string::npos)
            return true;
    return false;
}

// An index loaded on demand for a request that failed is released at once, so its
// builder lock is not held while the reader goes on to the next line.
void release_demand_index(rux_engine *engine)
{
    if (engine == nullptr || engine->demand_index == nullptr)
        return;
    // The lock is taken out of the index record before the record is freed, so the pointer
    // outlives it and can be given back as the last step, once the index, its pools and the loader
    // are cleared.
    file_rwlock *lock = engine->demand_index->server_lock;
    engine->demand_index->server_lock = nullptr;
    rm_rux(engine->demand_index, 0);
    // Nulling the pointer makes a second call for the same engine return at the guard above.
    engine->demand_index = nullptr;
    if (engine->demand_record_pool != nullptr)
        clear_plmr(engine->demand_record_pool);
    if (engine->demand_alph_pool != nullptr)
        clear_plmr(engine->demand_alph_pool);
    if (engine->loader != nullptr)
        clear_rux_loader(engine->loader);
    unlock_read_lock_rux_builder_server_lock(lock);
}

// Every reader in this file parses through here. An accepted line leaves its result in
// engine->parsed, where convert picks it up, so the next parse with the same engine replaces it. A
// missing protocol, engine or line counts as not accepted, which also covers a protocol object of
// another kind.
int parse_line(rux_protocol *protocol, rux_engine *engine, const char *line)
{
    if (protocol == nullptr || protocol->grammar == nullptr || engine == nullptr || engine->parsed == nullptr ||
        engine->grammar == nullptr || line == nullptr)
        return 0;
    // Every request starts with its whole allowance of terms, values and expansions.
    clear_usage_rux_engine(engine);
    // The parsed request is handed over without the engine beside it, so it carries a pointer back
    // to the engine that is parsing it.
    engine->parsed->engine = engine;
    return parse_request_rux_protocol(engine->parsed, line, protocol->grammar, engine->grammar);
}

// Errors raised so far under the calling thread's trap (0 without one).
uint32_t errors_raised()
{
    // The count is only useful as a difference: callers take it before a step and compare it
    // afterwards to learn whether that step raised anything.
    const qv_error_trap *trap = get_qv_error_trap();
    return trap != nullptr ? trap->nb_errors : 0;
}

// A line the file reader passes over is answered where the caller traps errors (the
// standalone loop writes each in the request's place), as a connection's would be, unless
// the line raised its own reason; untrapped it is passed over without a word.
void answer_passed_over(uint32_t raised_before, int32_t failure)
{
    const qv_error_trap *trap = get_qv_error_trap();
    // With 2 errors before the line and 3 now, the line has given its own reason and nothing is
    // added; with 2 and still 2, the general reason for the failure is raised, so a trapped line
    // leaves at least one error.
    if (trap != nullptr && trap->nb_errors == raised_before)
        QV_RAISE(QV_ERR_ERROR, "%s", reason_rux_request_failure(failure));
}

// Must follow a parse that returned 1: it reads engine->parsed without checking the engine, which
// parse_line has checked by then.
int convert(rux_query *query, rux_protocol_o *protocol, rux_router *router, rux_engine *engine, rux *index)
{
    return rux_protocol_parsed_obj_to_rux_query(query, engine->parsed, router, protocol, engine, index);
}

int get_next_query_file_o(rux_query *query, rux_protocol_o *protocol, rux_router *router, rux_engine *engine,
                          FILE *file, rux *index)
{
    return get_next_query_file_rux_protocol(query, protocol, router, engine, file, index);
}

int get_next_query_rux_client_query_o(rux_query *query, rux_protocol_o *protocol, rux_router *router,
                                      rux_engine *engine, rux_client_query *client, const char *text, rux *index)
{
    return get_next_query_rux_client_query_rux_protocol(query, protocol, router, engine, client, text, index);
}

int get_next_query_socket_o(rux_query *query, rux_protocol_o *protocol, int socket, rux_server *server,
                            rux_engine *engine, FILE *log)
{
    return get_next_query_socket_rux_protocol(query, protocol, socket, server, engine, log);
}

// This slot and write_results_o hand on the protocol's own record instead of the wrapper, unlike
// the query slots, which pass the wrapper through.
int get_next_result_socket_o(rux_result *result, rux_protocol_o *protocol, bsockin *reader, rux_server *server,
                             rux_engine *engine, FILE *log)
{
    return get_next_result_socket_rux_protocol(result, get_rux_protocol_rux_protocol_o(protocol), reader, server,
                                               engine, log);
}

int write_results_o(d_string *reply, rux_result *result, rux *index, rux_query *query, rux_protocol_o *protocol,
                    rux_engine *engine)
{
    return write_results_rux_protocol(reply, result, index, query, protocol != nullptr ? protocol->data : nullptr,
                                      engine);
}

}  // namespace

rux_protocol_o *init_rux_protocol_o()
{
    return static_cast<rux_protocol_o *>(qv_alloc0(sizeof(rux_protocol_o)));
}

void free_rux_protocol_o(rux_protocol_o *protocol)
{
    qv_free(protocol);
}

rux_protocol *init_rux_protocol()
{
    // Zeroed memory matters here: rm_rux_protocol tells by null pointers whether the lexer and
    // grammar were ever built, so a half-built protocol can be handed to it.
    auto *protocol = static_cast<rux_protocol *>(qv_alloc0(sizeof(rux_protocol)));
    if (protocol == nullptr)
        return nullptr;
    // One hold of the languages per protocol, given back by rm_rux_protocol, also when an
    // earlier creation (or a loaded repository) made them current already.
    if (create_parse_repository() != 1) {
        // Only the record is freed. Calling rm_rux_protocol here would also delete a hold on the
        // repository that was never obtained.
        qv_free(protocol);
        return nullptr;
    }
    // A failure in this chain is not reported on the spot: without a regex engine there is no
    // lexer, without a lexer no grammar, and the null grammar is caught by the one check below.
    treg_engine *regex = init_treg_engine();
    if (regex != nullptr) {
        protocol->lexer = build_tlex_rux_protocol(regex);
        if (protocol->lexer != nullptr)
            protocol->grammar = build_ty_rux_protocol(protocol->lexer, regex);
    }
    rux_query_parsers &p = protocol->parsers;
    p.bsearch = init_bsearch_query_expr_parser();
    p.simple = init_simple_query_expr_parser();
    p.blnconstr = init_boolean_constraints_expr_parser();
    p.intconstr = init_int_constraints_expr_parser();
    p.sortexpr = init_sortexpr_parser();
    rm_treg_engine(regex, 0);
    if (protocol->grammar == nullptr || p.bsearch == nullptr || p.simple == nullptr || p.blnconstr == nullptr ||
        p.intconstr == nullptr || p.sortexpr == nullptr) {
        QV_RAISE(QV_ERR_WARNING, "the request protocol cannot be built");
        // This also gives back the repository hold taken above, so the failure path must not
        // delete it again.
        rm_rux_protocol(protocol, 0);
        return nullptr;
    }
    return protocol;
}

// Teardown runs against the order of building: parsers first, then the grammar before the lexer it
// was built from, and the repository hold last. Call it once for each protocol that
// init_rux_protocol returned, and only when no worker still parses with it, since workers share
// the grammar and parsers.
void rm_rux_protocol(rux_protocol *protocol, int32_t owner)
{
    if (protocol == nullptr)
        return;
    rux_query_parsers &p = protocol->parsers;
    free_sortexpr_parser(p.sortexpr);
    free_int_constraints_expr_parser(p.intconstr);
    free_boolean_constraints_expr_parser(p.blnconstr);
    free_simple_query_expr_parser(p.simple);
    free_bsearch_query_expr_parser(p.bsearch);
    if (protocol->grammar != nullptr)
        rm_ty(protocol->grammar, owner);
    if (protocol->lexer != nullptr)
        rm_tlex(protocol->lexer, owner);
    delete_parse_repository();
    qv_free(protocol);
}

// On success the object takes over the protocol, and its rm slot frees both. On null the protocol
// still belongs to the caller, who has to free it, as get_protocol_o_rux_protocol does.
rux_protocol_o *rux_protocol_to_rux_protocol_o(rux_protocol *protocol)
{
    rux_protocol_o *o = init_rux_protocol_o();
    if (o == nullptr)
        return nullptr;
    o->data = protocol;
    // This slot is also the mark by which get_rux_protocol_rux_protocol_o recognises the default
    // protocol. With another function here, the readers would get a null record and refuse every
    // line.
    o->rm = rmProtocolO_rux_protocol;
    o->get_next_query_file = get_next_query_file_o;
    o->get_next_query_rux_client_query = get_next_query_rux_client_query_o;
    o->get_next_query_socket = get_next_query_socket_o;
    o->get_next_result_socket = get_next_result_socket_o;
    o->write_results = write_results_o;
    return o;
}

rux_protocol_o *get_protocol_o_rux_protocol()
{
    rux_protocol *protocol = init_rux_protocol();
    if (protocol == nullptr)
        return nullptr;
    rux_protocol_o *o = rux_protocol_to_rux_protocol_o(protocol);
    if (o == nullptr)
        rm_rux_protocol(protocol, 0);
    return o;
}

void rmProtocolO_rux_protocol(rux_protocol_o *protocol, int32_t owner)
{
    if (protocol == nullptr)
        return;
    // The record has to be fetched and freed before the wrapper, which holds the only pointer to
    // it here. If the rm slot is not this function, the record comes back null and only the
    // wrapper is freed.
    rm_rux_protocol(get_rux_protocol_rux_protocol_o(protocol), owner);
    free_rux_protocol_o(protocol);
}

rux_protocol *get_rux_protocol_rux_protocol_o(const rux_protocol_o *protocol)
{
    // data is an untyped pointer, so the cast below is made only when the rm slot shows that this
    // module filled the object.
    if (protocol == nullptr || protocol->rm != rmProtocolO_rux_protocol)
        return nullptr;
    return static_cast<rux_protocol *>(protocol->data);
}

// The struct is a copy, but the parsers it points to still belong to the protocol: do not free
// them, and do not use them after the protocol is removed.
rux_query_parsers get_parsers_rux_protocol_o(const rux_protocol_o *protocol)
{
    const rux_protocol *p = get_rux_protocol_rux_protocol_o(protocol);
    return p != nullptr ? p->parsers : rux_query_parsers{};
}

int parse_query_string_rux_protocol(rux_protocol *protocol, rux_engine *engine, const char *text)
{
    return parse_line(protocol, engine, text);
}

int parse_query_rux_protocol(rux_protocol *protocol, rux_engine *engine, FILE *file)
{
    if (file == nullptr)
        return 0;
    d_string *line = init_d_string(1024);
    if (line == nullptr)
        return 0;
    int found = 0;
    while (found == 0 && d_string_fgets(line, file) == 1) {
        // An empty line is passed over without an answer even when errors are trapped; only a line
        // with text that fails to parse gets one.
        if (get_last_char_pos_d_string(line) <= 0)
            continue;
        // Counted afresh for each line, so an error raised by an earlier bad line is not taken as
        // this line's reason.
        const uint32_t raised = errors_raised();
        found = parse_line(protocol, engine, get_buff_d_string(line)) == 1;
        if (found == 0)
            answer_passed_over(raised, RUX_REQUEST_NOT_PARSED);
    }
    free_d_string(line);
    return found;
}

int get_next_query_string_rux_protocol(rux_query *query, rux_protocol_o *protocol, rux_router *router,
                                       rux_engine *engine, const char *text, rux *index)
{
    clear_rux_query(query);
    if (parse_line(get_rux_protocol_rux_protocol_o(protocol), engine, text) != 1)
        return 0;
    return convert(query, protocol, router, engine, index);
}

int get_next_query_file_rux_protocol(rux_query *query, rux_protocol_o *protocol, rux_router *router,
                                     rux_engine *engine, FILE *file, rux *index)
{
    rux_protocol *p = get_rux_protocol_rux_protocol_o(protocol);
    for (;;) {
        // Emptied on every round, so nothing a failed conversion left in the query reaches the
        // next request.
        clear_rux_query(query);
        if (parse_query_rux_protocol(p, engine, file) != 1)
            return 0;
        // Taken after parsing, so only errors raised by the conversion count as its own reason.
        const uint32_t raised = errors_raised();
        if (convert(query, protocol, router, engine, index) == 1)
            return 1;
        release_demand_index(engine);
        answer_passed_over(raised, RUX_REQUEST_NOT_VALID);
    }
}

int get_next_query_rux_client_query_rux_protocol(rux_query *query, rux_protocol_o *protocol, rux_router *router,
                                                 rux_engine *engine, rux_client_query *client, const char *text,
                                                 rux *index)
{
    clear_rux_query(query);
    if (client == nullptr && text == nullptr)
        return 0;
    // A client object wins when both are given: text is used only when client is null, and
    // rendered then stays null.
    d_string *rendered = client != nullptr ? init_d_string(200) : nullptr;
    if (client != nullptr && (rendered == nullptr || to_string_rux_client_query(rendered, client) == 0)) {
        free_d_string(rendered);
        return 0;
    }
    const int parsed =
        parse_line(get_rux_protocol_rux_protocol_o(protocol), engine,
                   rendered != nullptr ? get_buff_d_string(rendered) : text) == 1;
    // The rendered line can go before the conversion, which works from engine->parsed and not from
    // the line.
    free_d_string(rendered);
    if (!parsed)
        return 0;
    return convert(query, protocol, router, engine, index);
}

// Walks the line one field at a time, copying everything up to and including '=' and then either
// the value or a mask. For example, q=cats SESSION_KEY="a b" n=5 becomes q=cats SESSION_KEY="*"
// n=5. A null line gives an empty text and still returns 1.
int redact_request_rux_protocol(d_string *out, const char *line)
{
    if (out == nullptr)
        return 0;
    std::string text = line != nullptr ? line : "";
    std::string result;
    size_t i = 0;
    while (i < text.size()) {
        const size_t eq = text.find('=', i);
        if (eq == std::string::npos) {
            result += text.substr(i);
            break;
        }
        // The field name: the word just before '='.
        size_t start = eq;
        // The walk back stops at i, so a name never reaches into the value before it. Other
        // characters end the name as well: X-KEY= yields KEY, which is still a credential.
        while (start > i && (std::isalnum(static_cast<unsigned char>(text[start - 1])) != 0 || text[start - 1] == '_'))
            start--;
        // Only this copy is upper-cased for the comparison; the output keeps the name as it was
        // written.
        std::string name = text.substr(start, eq - start);
        for (char &c : name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        result += text.substr(i, eq + 1 - i);
        size_t end = eq + 1;
        if (end < text.size() && text[end] == '"') {
            // A quoted value ends at the next unescaped quote.
            end++;
            // A backslash takes the next character with it, so in "a\"b" the middle quote does not
            // end the value. The bound check keeps a backslash at the very end from pushing the
            // position past the text.
            while (end < text.size() && text[end] != '"')
                end += text[end] == '\\' && end + 1 < text.size() ? 2 : 1;
            // Steps over the closing quote; a value that is never closed runs to the end of the
            // line and is masked or copied whole.
            end = end < text.size() ? end + 1 : end;
        } else if (end < text.size() && text[end] == '{') {
            // A braced value (QUERY, BLNCONSTR) ends at its matching brace.
            int depth = 0;
            // The first pass counts the opening brace itself, so the depth is 1 before it is first
            // tested. For {a {b} c} it goes 1, 2, 1, 0 and stops just after the last brace.
            do {
                depth += text[end] == '{' ? 1 : (text[end] == '}' ? -1 : 0);
                end++;
            } while (end < text.size() && depth > 0);
        } else {
            while (end < text.size() && text[end] != ' ')
                end++;
        }
        if (is_credential(name)) {
            // The '=' may be the last character, hence the bound check. The mask keeps the value's
            // quotes or braces so the line keeps its shape, and an empty value becomes "*" too, so
            // the log does not tell it from a filled one.
            const char opening = eq + 1 < text.size() ? text[eq + 1] : ' ';
            result += opening == '"' ? "\"*\"" : opening == '{' ? "{*}" : "*";
        }
        else
            result += text.substr(eq + 1, end - eq - 1);
        // end is at least one past the '=', so each round moves forward and the loop ends.
        i = end;
    }
    return strcpy_d_string(out, result.c_str()) != 0 ? 1 : 0;
}
