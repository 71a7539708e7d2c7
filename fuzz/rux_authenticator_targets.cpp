// The two outside inputs of the result authenticator: an authorisation server's reply
// (first byte: the group's document count, 0 to 7; the rest: the reply body) and the
// -authenticator server table. A reply allows only documents of its group, never more than
// it has, and only when it is exactly one word per document.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "qvix/query/rux_constraints.h"
#include "qvrux/rux_authenticator.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/tables_2d.h"

namespace {

std::string words(std::initializer_list<uint32_t> values)
{
    std::string out;
    for (uint32_t v : values)
        out += std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    return out;
}

}  // namespace

QV_FUZZ_TARGET(auth_reply)
{
    if (size == 0)
        return 0;
    qv_fuzz::quiet_errors();
    rux_auth_constraint *auth = init_rux_auth_constraint();
    if (auth == nullptr)
        return 0;
    const uint32_t n = data[0] % 8;
    auth->nb_slots = 1;
    set_at_dl_tab(auth->doc_counts, 0, static_cast<int32_t>(n));
    for (uint32_t j = 0; j < n; j++)
        set_at_dl2_tab(auth->docs, 0, j, static_cast<int32_t>(100 + j));
    const uint64_t length = size - 1;
    const uint32_t allowed =
        read_reply_rux_authenticator(auth, 0, reinterpret_cast<const char *>(data + 1), length);
    uint32_t marked = 0;
    for (uint32_t v = 0; v < 200 && auth->decisions != nullptr; v++)   // made by the first decision
        marked += get_at_d_string(auth->decisions, v) == 1 ? 1 : 0;
    if (allowed > n || marked != allowed || (length != 4ull * n && allowed != 0))
        std::abort();
    free_rux_auth_constraint(auth);
    return 0;
}

QV_FUZZ_SEEDS(auth_reply)
{
    sink.add(std::string(1, '\3') + words({1, 0, 1}));
    sink.add(std::string(1, '\2') + words({2, 0x01000000}));
    sink.add(std::string(1, '\1') + words({1}) + "x");
}

QV_FUZZ_TARGET(auth_servers)
{
    qv_fuzz::quiet_errors();
    const std::string servers(reinterpret_cast<const char *>(data), size);
    rux_authenticator *authenticator = from_string_plain_rux_authenticator(servers.c_str());
    free_rux_authenticator(authenticator);
    return 0;
}

QV_FUZZ_SEEDS(auth_servers)
{
    sink.add("1 http://127.0.0.1:8080/auth 2 http://127.0.0.1:8081/check/*");
    sink.add("0 http://h/ ");
}
