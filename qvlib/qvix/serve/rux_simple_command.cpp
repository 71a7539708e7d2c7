// rux_simple_command: the RUXP_SIMPLE request line, its conversion into a query, and its reply.
#include "qvix/serve/rux_simple_command.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qvix/index/field_mapping.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_engine.h"
#include "qvix/index/rux_router.h"
#include "qvix/qlang/rux_simple_protocol.h"
#include "qvix/query/rux_constraints.h"
#include "qvix/query/rux_result.h"
#include "qvix/query/rux_search_query.h"
#include "qvix/query/vterm.h"
#include "qvix/serve/rux_protocol.h"
#include "qvix/serve/rux_query.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "zade/at_val.h"

namespace {

// Turns one text request line into a search query and formats the search result as plain text. The
// reader clears the query and the engine's usage, parses a line into a temporary command, converts
// that command and frees it before returning. The command is the only link between parsing and
// conversion: field values stay text in it until the conversion makes numbers of them. The reply
// writer later reads its rank window from the same query. A protocol object carries the reader and
// the writer as function pointers, and its rm slot frees the record with it.
constexpr uint32_t kRoom = 16;

// Moves the cursor past the prefix only on a full match; otherwise the cursor stays, so the next
// prefix can be tried at the same place. The comparison stops at the line's terminating zero, so a
// line shorter than the prefix simply does not match.
bool take(const char *&at, const char *prefix)
{
    const size_t n = std::strlen(prefix);
    if (std::strncmp(at, prefix, n) != 0)
        return false;
    at += n;
    return true;
}

// Skips one space at most. A second space stays in front of the next prefix, which then no longer
// matches.
void skip_one_space(const char *&at)
{
    if (*at == ' ')
        at++;
}

// Takes no sign and no blank. Without a digit at the cursor the result is empty and the cursor
// stays.
std::string digits(const char *&at)
{
    const char *start = at;
    while (*at >= '0' && *at <= '9')
        at++;
    return std::string(start, static_cast<size_t>(at - start));
}

// A decimal number, held within 32 bits unsigned (a longer run of digits is the largest).
uint32_t number(const char *text)
{
    // Read in the wider type so that a value over 32 bits is still visible to the test: 4294967296
    // becomes 4294967295 instead of wrapping to 0.
    const unsigned long long value = std::strtoull(text, nullptr, 10);
    return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

}  // namespace

rux_simple_command *init_rux_simple_command()
{
    auto *command = static_cast<rux_simple_command *>(qv_alloc0(sizeof(rux_simple_command)));
    if (command == nullptr)
        return nullptr;
    command->fields = init_at_val();
    command->terms = init_d_strings(kRoom);
    command->kinds = init_dl_tab(kRoom);
    command->types = init_d_strings(kRoom);
    // All four are made before this check, so after a failure the removal finds each field either
    // made or null.
    if (command->fields == nullptr || command->terms == nullptr || command->kinds == nullptr ||
        command->types == nullptr) {
        rm_rux_simple_command(command, 0);
        return nullptr;
    }
    return command;
}

void rm_rux_simple_command(rux_simple_command *command, int32_t owner)
{
    if (command == nullptr)
        return;
    rm_at_val(command->fields, owner);
    if (command->terms != nullptr)
        rm_d_strings(command->terms, owner);
    free_dl_tab(command->kinds);
    if (command->types != nullptr)
        rm_d_strings(command->types, owner);
    qv_free(command);
}

void clear_rux_simple_command(rux_simple_command *command)
{
    clear_at_val(command->fields);
    clear_d_strings(command->terms);
    clear_d_strings(command->types);
    command->nb_terms = 0;
    command->nb_types = 0;
}

// The prefixes are tried once each, in this fixed order, at a cursor that only moves forward. In
// "TO=20 FROM=10 QUERY=..." TO is taken, but FROM has had its turn, so the cursor stays there and
// the query text is not reached either.
int parse_line_rux_simple_command(rux_simple_command *command, const char *line)
{
    clear_rux_simple_command(command);
    const char *at = line;
    int ok = 1;
    if (take(at, "FSEARCH ")) {
        ok = ok && set_info_at_val(command->fields, "FSEARCH", "1");
        skip_one_space(at);
    }
    // The "=" is part of the compared prefix, which keeps FROM from matching the start of
    // FROMDATE=.
    for (const char *name : {"FROM", "TO", "FROMDATE", "TODATE"}) {
        if (take(at, (std::string(name) + "=").c_str())) {
            ok = ok && set_info_at_val(command->fields, name, digits(at).c_str());
            skip_one_space(at);
        }
    }
    if (take(at, "NORMBOOL=")) {
        const char *start = at;
        while (*at != '\0' && *at != ' ')
            at++;
        ok = ok && set_info_at_val(command->fields, "NORMBOOL", std::string(start, static_cast<size_t>(at - start)).c_str());
        skip_one_space(at);
    }
    if (take(at, "TYPE=")) {
        // Each turn takes one quoted name and a comma after it, if there is one: "a","b" gives two
        // names. A name without its closing quote runs to the end of the line.
        while (*at == '"') {
            const char *start = ++at;
            while (*at != '\0' && *at != '"')
                at++;
            ok = ok && d_strings_add_str_with_length(command->types, start, static_cast<uint32_t>(at - start));
            command->nb_types++;
            if (*at == '"')
                at++;
            if (*at == ',')
                at++;
        }
        skip_one_space(at);
    }
    if (take(at, "QUERY=\"")) {
        std::string text;
        // The text ends at the first double quote, as there is no escape for one, and what follows
        // is ignored. The cast to unsigned char is needed because tolower is undefined for
        // negative values, which bytes above 127 can be.
        while (*at != '\0' && *at != '"')
            text.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*at++))));
        clear_d_strings(command->terms);
        command->nb_terms = static_cast<int32_t>(get_or_terms_rux_simple_protocol(command->terms, command->kinds, text.c_str()));
    }
    return ok ? 1 : 0;
}

int parse_query_rux_simple_protocol(rux_simple_command *command, FILE *file, rux_engine *engine)
{
    (void)engine;
    d_string *line = init_d_string(1024);
    if (line == nullptr)
        return 0;
    int read = 0;
    while (d_string_fgets(line, file) == 1) {
        if (last_c_d_string(line) == 0)
            continue;
        read = 1;
        parse_line_rux_simple_command(command, get_buff_d_string(line));
        break;
    }
    free_d_string(line);
    return read;
}

int simple_command_to_rux_query(rux_query *query, const rux_simple_command *command, rux_router *router,
                                rux_engine *engine, rux *index)
{
    // Only the presence of FSEARCH counts, not its value. Without it the other fields are ignored
    // and the call still succeeds.
    if (get_info_value_at_val("FSEARCH", command->fields) == nullptr)
        return 1;
    rux_search_query *search = query->search_query;
    rux_constraints *constraints = search->constraints;
    search->kind = RUX_QUERY_FSEARCH;
    // A field missing from the line leaves the value already in the query.
    if (const char *v = get_info_value_at_val("FROM", command->fields))
        search->from = number(v);
    if (const char *v = get_info_value_at_val("TO", command->fields))
        search->to = number(v);
    if (const char *v = get_info_value_at_val("FROMDATE", command->fields))
        constraints->from_date = number(v);
    if (const char *v = get_info_value_at_val("TODATE", command->fields))
        constraints->to_date = number(v);
    // The index's own alph comes first, the router's serves when there is no index, and with
    // neither it is null.
    rux_alph *alph = index != nullptr ? index->alph : router != nullptr ? router->alph : nullptr;
    if (const char *v = get_info_value_at_val("NORMBOOL", command->fields))
        add_bool_constraint_rux_constraints(constraints, v, alph, engine);
    d_string *text = init_d_string(64);
    if (text == nullptr)
        return 0;
    const field_mapping *fields = router != nullptr ? router->fields : nullptr;
    // The types, like the date range and NORMBOOL, go in before the term loop, so the constraints
    // are complete when they are handed to each term. Without a field mapping the names cannot be
    // resolved and are skipped.
    for (int32_t i = 0; i < command->nb_types && fields != nullptr; i++)
        if (get_at_d_strings(text, command->types, static_cast<uint32_t>(i)) != nullptr)
            add_field_constraint_rux_constraints(constraints, get_std_field_id_field_mapping(get_buff_d_string(text), fields));
    // Each term is an iterator with its own constraints: the request's bound is taken first.
    int ok = command->nb_terms == 0 || take_terms_rux_engine(engine, static_cast<uint32_t>(command->nb_terms)) != 0;
    for (int32_t i = 0; ok && i < command->nb_terms; i++) {
        vterm *v = get_new_vterm_vterm_set(search->vterms, router);
        if (v == nullptr || get_at_d_strings(text, command->terms, static_cast<uint32_t>(i)) == nullptr) {
            ok = 0;
            break;
        }
        // A term that does not parse is left out.
        if (parse_vterm(v, get_buff_d_string(text), get_at_dl_tab(command->kinds, static_cast<uint32_t>(i)), search,
                        router, engine) == 0)
            continue;
        // A term joins the query only once its constraints are set; a failure of either step ends
        // the loop.
        ok = set_constraints_vterm(v, constraints) != 0 && add_or_vterm_rux_search_query(search, v, 0, 1.0f) != 0;
    }
    free_d_string(text);
    // Drops the terms and constraints added before the failure, so that no half-built query is
    // run.
    if (!ok)
        clear_rux_query(query);
    return ok;
}

rux_simple_protocol *init_rux_simple_protocol()
{
    return static_cast<rux_simple_protocol *>(qv_alloc0(sizeof(rux_simple_protocol)));
}

void rm_rux_simple_protocol(rux_simple_protocol *protocol, int32_t owner)
{
    (void)owner;
    qv_free(protocol);
}

// On success the object holds the record and its rm slot frees it; on null the record still
// belongs to the caller.
rux_protocol_o *rux_simple_protocol_to_rux_protocol_o(rux_simple_protocol *protocol)
{
    rux_protocol_o *object = init_rux_protocol_o();
    if (object == nullptr)
        return nullptr;
    object->data = protocol;
    object->rm = rmProtocolO_rux_simple_protocol;
    object->get_next_query_file = get_next_query_file_rux_simple_protocol;
    object->write_results = write_results_rux_simple_protocol;
    return object;
}

rux_protocol_o *get_protocol_o_rux_simple_protocol()
{
    rux_simple_protocol *protocol = init_rux_simple_protocol();
    rux_protocol_o *object = protocol != nullptr ? rux_simple_protocol_to_rux_protocol_o(protocol) : nullptr;
    // Covers both failures: a record without an object is freed here, and a record that could not
    // be made is null, which passes.
    if (object == nullptr)
        rm_rux_simple_protocol(protocol, 0);
    return object;
}

void rmProtocolO_rux_simple_protocol(rux_protocol_o *protocol, int32_t owner)
{
    if (protocol == nullptr)
        return;
    // The record goes first, since its pointer is read from the object.
    rm_rux_simple_protocol(static_cast<rux_simple_protocol *>(protocol->data), owner);
    free_rux_protocol_o(protocol);
}

int get_next_query_file_rux_simple_protocol(rux_query *query, rux_protocol_o *protocol, rux_router *router,
                                            rux_engine *engine, FILE *file, rux *index)
{
    (void)protocol;
    clear_rux_query(query);
    // Every line starts with the request's whole allowance of terms, values and expansions.
    clear_usage_rux_engine(engine);
    // Made per line rather than kept in the engine, which the index floor holds.
    rux_simple_command *command = init_rux_simple_command();
    if (command == nullptr)
        return 0;
    const int read = parse_query_rux_simple_protocol(command, file, engine);
    if (read)
        simple_command_to_rux_query(query, command, router, engine, index);
    rm_rux_simple_command(command, 0);
    return read;
}

int write_results_rux_simple_protocol(d_string *reply, rux_result *result, rux *index, rux_query *query,
                                      rux_protocol_o *protocol, rux_engine *engine)
{
    (void)protocol;
    (void)engine;
    clear_d_string(reply);
    // Gives the full match count, not the number of documents listed below.
    append_sprintf_d_string(reply, "NB_DOC=%d\n", static_cast<int32_t>(result->nb_doc));
    const rux_search_query *search = query->search_query;
    // The end is the smallest of TO, nb_doc and nb_doc_returned. With FROM 10, TO 30, 50 matches
    // and 20 returned, it is 20 and ranks 10 to 19 are listed. When FROM is at or past the end,
    // the reply is the NB_DOC line alone.
    uint32_t end = search->to < result->nb_doc ? search->to : result->nb_doc;
    if (end > result->nb_doc_returned)
        end = result->nb_doc_returned;   // ranks past it hold no document
    const rux_docs *docs = index != nullptr ? index->docs : nullptr;
    for (uint32_t i = search->from; i < end && docs != nullptr; i++) {
        const auto v = static_cast<uint32_t>(get_at_dl_tab(result->doc_id, i));
        const float *wt = get_at_df_tab(result->wt, i);
        fast_strcat_d_string(reply, "url=");
        fast_strcat_d_string(reply, get_url_rux_docs(docs, v));
        append_sprintf_d_string(reply, "\nrel=%f\n", wt != nullptr ? static_cast<double>(*wt) : 0.0);
        fast_strcat_d_string(reply, get_info_rux_docs(docs, v));
        fast_strcat_d_string(reply, "\n");
    }
    return 1;
}
