// Shared steps of the document exchanges (see the header).
#include "qvtcat/dorlin_client/dorlin_exchange.h"

#include <charconv>
#include <cstring>

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvtcat/dorlin_client/dorlin_client.h"
#include "qvtcat/dorlin_client/dorlin_client_query.h"
#include "qvtcat/dorlin_client/dorlin_client_result.h"

// The shared frame of a document query: open, prepare, exchange, close. The caller supplies the
// step that differs as exchange, which finds the result already holding the document and the
// project records that kinds asked for.
int run_document_query_dorlin_client(dorlin_client *client, const dorlin_client_query *query,
                                     dorlin_client_result *result, uint32_t kinds, dorlin_document_exchange exchange)
{
    if (client == nullptr || query == nullptr || result == nullptr || exchange == nullptr ||
        soft_open_socket_connection_dorlin_client(client) != 0)
        return -1;
    // A result that could not be prepared is treated as a failed query although exchange has not
    // run yet; the result may then hold the document and part of the project records.
    if (prepare_result_dorlin_client(client, query, result, kinds) != 0)
        return fail_dorlin_client(client);
    if (exchange(client, query, result) != 0) {
        close_unless_kept_dorlin_client(client);   // a refusal before sending leaves a kept connection in step
        return -1;
    }
    return close_unless_kept_dorlin_client(client);
}

uint64_t document_length_dorlin_client(const dorlin_client_query *query)
{
    const char *text = get_document_text_dorlin_client_query(query);
    if (text == nullptr)
        return 0;
    const uint64_t stored = get_document_length_dorlin_client_query(query);
    // The search is bounded by the stored length, so a text without a terminator is not read past
    // its end. With 10 bytes stored and a NUL at index 4 the length is 4; without a NUL it is 10.
    const void *nul = memchr(text, '\0', stored);
    return nul == nullptr ? stored : static_cast<uint64_t>(static_cast<const char *>(nul) - text);
}

int prepare_result_dorlin_client(const dorlin_client *client, const dorlin_client_query *query,
                                 dorlin_client_result *result, uint32_t kinds)
{
    if (client == nullptr || query == nullptr || result == nullptr)
        return -1;
    // Clearing comes first, so a result object can be used again without records of an earlier
    // query mixing with the new ones.
    clear_dorlin_client_result(result);
    if (set_document_text_dorlin_client_result(result, get_document_text_dorlin_client_query(query),
                                               document_length_dorlin_client(query)) != 0)
        return -1;
    if ((kinds & DORLIN_PREPARE_MCAT) != 0 && add_mcat_projects_dorlin_client_result(result, client->mcat_projects) != 0)
        return -1;
    if ((kinds & DORLIN_PREPARE_CONCEPTS) != 0 &&
        add_concepts_projects_dorlin_client_result(result, client->concepts_projects) != 0)
        return -1;
    return 0;
}

const char *document_format_dorlin_client(const dorlin_client_query *query)
{
    switch (get_document_format_dorlin_client_query(query)) {
    case 1: return "text";
    case 0: return "xml";
    default: return nullptr;
    }
}

int check_projects_listed_dorlin_client(const dorlin_client_result *result, const d_strings *names, uint32_t kind)
{
    if (result == nullptr)
        return -1;
    // An empty list passes, since there is no name to miss. Names are compared byte for byte, so
    // case counts. Any kind other than DORLIN_PREPARE_MCAT is looked up among the concepts
    // records.
    for (uint32_t i = 0; i < get_nb_strings_d_strings(names); i++) {
        const char *name = get_at_d_strings(nullptr, names, i);
        bool found = false;
        if (kind == DORLIN_PREPARE_MCAT) {
            for (uint32_t k = 0; k < get_number_of_mcat_projects_dorlin_client_result(result) && !found; k++)
                found = strcmp(get_mcat_project_dorlin_client_result(result, k), name) == 0;
        } else {
            for (uint32_t k = 0; k < get_number_of_concepts_projects_dorlin_client_result(result) && !found; k++)
                found = strcmp(get_concepts_project_dorlin_client_result(result, k), name) == 0;
        }
        if (!found)
            return -1;
    }
    return 0;
}

// One byte of size is held back for the terminator, so size must be at least 1. 0.5 comes out as
// "0.500000"; a number too long for the buffer, such as 1e100 in 64 bytes, gives an empty text
// instead of a cut one.
const char *format_fixed_dorlin_client(double value, char *out, uint32_t size)
{
    // to_chars never consults the locale: the server reads a "." whatever LC_NUMERIC says.
    const std::to_chars_result done = std::to_chars(out, out + size - 1, value, std::chars_format::fixed, 6);
    *(done.ec == std::errc() ? done.ptr : out) = '\0';
    return out;
}
