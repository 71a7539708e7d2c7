// The categories and concepts server client's fact and listing readers over what a server
// sent: the bytes go into one end of a socket pair whose sending side is then shut, so every
// read ends at the input's end while the client's own commands still have somewhere to go.
// The first byte picks the reply form (facts) or the listing and version (listings). What
// was read must hold together: every fact has as many arguments as it announced, every
// listed name its eight values; a failure closes the connection. Seeds: the replies the
// client's tests script, whole and cut.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "fuzz_support.h"
#include "qvskt/skt.h"
#include "qvstd/qv_diag.h"
#include "qvtcat/dorlin_client/dorlin_client.h"
#include "qvtcat/dorlin_client/dorlin_client_result.h"
#include "qvtcat/dorlin_client/dorlin_kowa.h"
#include "qvtcat/dorlin_client/dorlin_projects.h"
#include "qvtcat/tests/dorlin_kowa_replies.h"

namespace {

constexpr uint32_t kTinyTimeout = 1000;   // microseconds; the shut peer answers at once
constexpr size_t kMaxInput = 1u << 16;    // what one socket pair takes without a reader

// Runs read on a client connected to a peer that sent bytes; the peer takes what the client
// writes. read gets the client; its result is returned.
template <typename Read>
int over_socket_pair(const std::string &bytes, int32_t major, int32_t minor, Read read)
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        return -2;
    const int wanted = static_cast<int>(kMaxInput * 2);
    setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &wanted, sizeof wanted);
    if (!bytes.empty())
        write_n_skt_size_t(ends[1], bytes.data(), bytes.size());
    shutdown(ends[1], SHUT_WR);
    // A server's error text is reported as a diagnostic: not shown unless asked for.
    const qv_diag_sink previous = get_qv_diag_sink();
    if (!qv_fuzz::verbose())
        set_qv_diag_sink([](uint32_t, const char *, size_t) {});
    dorlin_client *client = init_dorlin_client();
    int got = -2;
    if (client != nullptr) {
        skt_set_nonblocking(ends[0], 1);
        client->socket = ends[0];
        client->major_version = major;
        client->minor_version = minor;
        set_read_timeout_dorlin_client(client, kTinyTimeout);
        got = read(client);
        if (got != 0 && client->socket != -1)
            abort();   // a failed exchange never leaves its connection open
        close_connection_dorlin_client(client);
        free_dorlin_client(client);
    } else {
        close(ends[0]);
    }
    close(ends[1]);
    set_qv_diag_sink(previous);
    return got;
}

}  // namespace

QV_FUZZ_TARGET(dorlin_kowa_reply)
{
    qv_fuzz::quiet_errors();
    if (size == 0)
        return 0;
    const uint32_t form = data[0] & 1u ? DORLIN_KOWA_FORM_3_15 : DORLIN_KOWA_FORM_3_7;
    const std::string input(reinterpret_cast<const char *>(data + 1), std::min(size - 1, kMaxInput));
    dorlin_client_result *result = init_dorlin_client_result();
    if (result == nullptr || add_kowa_project_dorlin_client_result(result, "p") == nullptr) {
        free_dorlin_client_result(result);
        return 0;
    }
    over_socket_pair(input, 3, 15, [&](dorlin_client *client) {
        return kowa_extraction_with_form_dorlin_client(client, result, form);
    });
    // Facts and concepts kept, whether the reply was whole or not, are complete records.
    for (uint32_t i = 0; i < get_nb_kowa_facts_dorlin_client_result(result); i++) {
        const uint32_t n = get_kowa_fact_nb_args_dorlin_client_result(result, i);
        if (get_kowa_fact_type_dorlin_client_result(result, i) == nullptr ||
            (n > 0 && get_kowa_fact_arg_str_dorlin_client_result(result, i, n - 1) == nullptr))
            abort();
    }
    for (uint32_t i = 0; i < get_nb_kowa_concepts_dorlin_client_result(result); i++)
        if (get_kowa_concept_match_string_dorlin_client_result(result, i) == nullptr)
            abort();
    free_dorlin_client_result(result);
    return 0;
}

QV_FUZZ_SEEDS(dorlin_kowa_reply)
{
    using namespace dorlin_kowa_replies;
    for (const bool v315 : {false, true}) {
        const std::string form(1, v315 ? '\x01' : '\x00');
        const std::string whole = full_reply(v315) + "END_MSG\n";
        sink.add(form + whole);
        sink.add(form + whole.substr(0, whole.size() / 2));
        sink.add(form + "NB_RESULTS: 1\n" + fact_alice(v315) + "NB_RESULTS: 0\nserver error\nEND_MSG\n");
        sink.add(form + "NB_RESULTS: 0\n" + concepts(v315));
    }
}

QV_FUZZ_TARGET(dorlin_listing_reply)
{
    qv_fuzz::quiet_errors();
    if (size == 0)
        return 0;
    const uint32_t listing = data[0] & 3u;
    const int32_t major = data[0] & 0x80u ? 4 : 3;
    const int32_t minor = (data[0] >> 2) & 15u;
    const std::string input(reinterpret_cast<const char *>(data + 1), std::min(size - 1, kMaxInput));
    dorlin_client_result *result = init_dorlin_client_result();
    if (result == nullptr || add_mcat_project_dorlin_client_result(result, "m") == nullptr ||
        add_concepts_project_dorlin_client_result(result, "c") == nullptr) {
        free_dorlin_client_result(result);
        return 0;
    }
    over_socket_pair(input, major, minor,
                     [&](dorlin_client *client) { return listing_dorlin_client(client, result, listing); });
    const bool categories = listing == DORLIN_LIST_CATEGORIES || listing == DORLIN_LIST_CATEGORIES_WITH_METADATA;
    const uint32_t n = categories ? get_number_of_categories_dorlin_client_result(result)
                                  : get_number_of_concepts_dorlin_client_result(result);
    for (uint32_t i = 0; i < n; i++) {
        const char *name = categories ? get_category_name_dorlin_client_result(result, i)
                                      : get_concepts_name_dorlin_client_result(result, i);
        const char *last = categories ? get_category_metadata_rulestatus_dorlin_client_result(result, i)
                                      : get_concepts_metadata_rulestatus_dorlin_client_result(result, i);
        if (name == nullptr || last == nullptr)
            abort();
    }
    // The group split alone, over the same text as one item.
    std::string item = input.substr(0, input.find('\n'));
    const char *name = nullptr;
    const char *values[DORLIN_NB_METADATA] = {};
    if (split_listed_item_dorlin_client(item.data(), listed_groups_dorlin_client(listing, minor), &name, values) == 1 &&
        name == nullptr)
        abort();
    free_dorlin_client_result(result);
    return 0;
}

QV_FUZZ_SEEDS(dorlin_listing_reply)
{
    // First byte: listing in bits 0-1, minor in bits 2-5, major 4 in bit 7.
    const auto head = [](uint32_t listing, uint32_t minor) { return std::string(1, static_cast<char>(listing | minor << 2)); };
    sink.add(head(DORLIN_LIST_CATEGORIES, 15) + "NB_CATEGORIES: 3\n1. Economy\n2.Sport [x]\n 10.   Arts\nEND_MSG\n");
    sink.add(head(DORLIN_LIST_CATEGORIES_WITH_METADATA, 4) +
             "NB_CATEGORIES: 1\n1. World news [m][u][c][l][a][cd][md][ok]\n");
    sink.add(head(DORLIN_LIST_CATEGORIES_WITH_METADATA, 1) + "NB_CATEGORIES: 2\n1. World news [m]\n2. a [m\n");
    sink.add(head(DORLIN_LIST_CONCEPTS, 10) + "NB_CONCEPTS: 2\n1. tax\n2. vat\nEND_MSG\n");
    sink.add(head(DORLIN_LIST_CONCEPTS_WITH_METADATA, 10) +
             "NB_CONCEPTS: 2\n1. Alice [meta][id7][a\\tcomment][http://x][bob][2020][2021][valid]\n"
             "2. Bob [x] [][][][][][][][]\nerror text\nEND_MSG\n");
    sink.add(head(DORLIN_LIST_CONCEPTS_WITH_METADATA, 10) + "NB_CONCEPTS: 4294967295\n1. a [][]\n");
}
