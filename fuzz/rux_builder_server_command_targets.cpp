// The builder-server command reader over bytes in memory, seeded by the writers of every
// kind. A command that reads must write back as a text that reads to the same record; the
// same bytes sent by a peer that then closes must be read without a wait or a crash.
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "fuzz_support.h"
#include "qvix/build/rux_builder_server_command.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"

using qv_fuzz::MemFile;

namespace {

constexpr size_t kMaxSocketInput = 32768;   // what one socket pair holds without a reader
constexpr uint32_t kTinyTimeout = 1000;     // microseconds; the closed peer answers at once
constexpr uint32_t kFuzzMaxDocLen = 64;
constexpr uint32_t kFuzzMaxNbDocs = 8;
constexpr uint64_t kFuzzMaxCommandBytes = 4096;

bool same_list(const d_strings *a, const d_strings *b, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        if (strcmp(get_at_d_strings(nullptr, a, i), get_at_d_strings(nullptr, b, i)) != 0)
            return false;
    return true;
}

bool same_command(const rux_builder_server_command *a, const rux_builder_server_command *b)
{
    return a->kind == b->kind && a->nb_docs == b->nb_docs &&
           strcmp(get_buff_d_string(a->index_prefix), get_buff_d_string(b->index_prefix)) == 0 &&
           strcmp(get_buff_d_string(a->query), get_buff_d_string(b->query)) == 0 &&
           same_list(a->urls, b->urls, a->nb_docs) && same_list(a->types, b->types, a->nb_docs) &&
           same_list(a->contents, b->contents, a->nb_docs);
}

void read_from_peer(const uint8_t *data, size_t size, rux_builder_server_command *command)
{
    if (size > kMaxSocketInput)
        return;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        return;
    if (size > 0)
        write_n_skt_size_t(ends[1], data, size);
    close(ends[1]);
    (void)read_rux_builder_server_command(command, ends[0], kTinyTimeout, nullptr, nullptr);
    close(ends[0]);
}

}  // namespace

QV_FUZZ_TARGET(builder_server_command)
{
    qv_fuzz::quiet_errors();
    rux_builder_server_command *command = init_rux_builder_server_command();
    rux_builder_server_command *again = init_rux_builder_server_command();
    d_string *text = init_d_string(64);
    if (command == nullptr || again == nullptr || text == nullptr)
        abort();
    // Small limits, so that inputs reach them: what passes them must still write back and
    // read the same under the default (larger) ones.
    set_limits_rux_builder_server_command(command, kFuzzMaxDocLen, kFuzzMaxNbDocs, kFuzzMaxCommandBytes);
    MemFile in(data, size);
    if (read_rux_builder_server_command(command, -1, 0, in.get(), nullptr) == 1) {
        if (to_string_rux_builder_server_command(text, command) != 1)
            abort();
        MemFile back(reinterpret_cast<const uint8_t *>(get_buff_d_string(text)), last_c_d_string(text));
        if (read_rux_builder_server_command(again, -1, 0, back.get(), nullptr) != 1 || !same_command(command, again))
            abort();
    }
    read_from_peer(data, size, again);
    free_d_string(text);
    free_rux_builder_server_command(again);
    free_rux_builder_server_command(command);
    return 0;
}

QV_FUZZ_SEEDS(builder_server_command)
{
    struct Doc {
        const char *url, *type, *body;
    };
    const Doc docs[] = {{"http://a/1", "html", "<p>one</p>"}, {"http://a/2", "text", "two\nlines"}, {"http://a/1", "xml", ""}};
    const int32_t kinds[] = {RUX_BSC_ADD_DOCS, RUX_BSC_UPDATE_DOCS, RUX_BSC_DEL_DOCS, RUX_BSC_DEL_DOCS_BY_QUERY,
                             RUX_BSC_UNION, RUX_BSC_DEL_INDEX, RUX_BSC_STOP};
    rux_builder_server_command *command = init_rux_builder_server_command();
    d_string *text = init_d_string(64);
    for (int32_t kind : kinds) {
        clear_rux_builder_server_command(command);
        set_command_rux_builder_server_command(command, kind);
        set_index_prefix_rux_builder_server_command(command, "/idx/p");
        strcpy_d_string(command->query, "title:old AND NOT keep");
        for (const Doc &d : docs) {
            d_strings_add_str(command->urls, d.url);
            d_strings_add_str(command->types, d.type);
            d_strings_add_str(command->contents, d.body);
        }
        command->nb_docs = 3;
        to_string_rux_builder_server_command(text, command);
        sink.add(std::string(get_buff_d_string(text), last_c_d_string(text)));
    }
    free_d_string(text);
    free_rux_builder_server_command(command);
    sink.add("\r\nCOMMAND=ADD_DOCS\r\nINDEX_PREFIX=p\r\nNB_DOCS=0\r\n\r\nEND_COMMAND");
    // At and past the limits of the target's reader.
    sink.add("COMMAND=ADD_DOCS\nINDEX_PREFIX=p\nNB_DOCS=1\nDOC_URL=u\nDOC_TYPE=t\nDOC_LEN=64\n" + std::string(64, 'b') +
             "\nEND_COMMAND\n");
    sink.add("COMMAND=ADD_DOCS\nINDEX_PREFIX=p\nNB_DOCS=1\nDOC_URL=u\nDOC_TYPE=t\nDOC_LEN=65\n" + std::string(65, 'b') +
             "\nEND_COMMAND\n");
    sink.add("COMMAND=DEL_DOCS\nINDEX_PREFIX=p\nNB_DOCS=9\nDOC_URL=a\nEND_COMMAND\n");
}
