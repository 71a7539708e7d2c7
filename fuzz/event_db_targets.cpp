// DB_CMD records from outside bytes: read, written again and read back, which must give the
// same command (the escaping of marker lines and the framing line feed keep texts exact).
// Seeds: the writer's records of every kind, with marker-like text lines, and cut copies.
// Also GET_EVE replies as a client reads them, and the server's configuration file.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvidx/services/event_db/db_cmd_record.h"
#include "qvidx/services/event_db/ipdb.h"
#include "qvidx/services/event_db/ipdb_client.h"
#include "qvstd/d_string.h"

namespace {

bool same_text(const d_string *a, const d_string *b) {
    return last_c_d_string(a) == last_c_d_string(b) &&
           memcmp(get_buff_d_string(a), get_buff_d_string(b), last_c_d_string(a)) == 0;
}

// The writer takes C strings: a value holding a NUL byte is not a record it could write.
bool no_nul(const ipdb_command *c) {
    for (const d_string *f : {c->url, c->text, c->doc_type, c->bool_field, c->bool_term})
        if (memchr(get_buff_d_string(f), 0, last_c_d_string(f)) != nullptr) return false;
    return true;
}

}  // namespace

QV_FUZZ_TARGET(db_cmd_record)
{
    ipdb_command *first = init_ipdb_command();
    ipdb_command *second = init_ipdb_command();
    d_string *out = init_d_string(256);
    if (first != nullptr && second != nullptr && out != nullptr &&
        parse_n_command_ipdb(first, reinterpret_cast<const char *>(data), size) && first->type >= IPDB_CMD_ADD_DOC &&
        first->type <= IPDB_CMD_DEL_BOOL && no_nul(first) &&
        write_command_db_cmd(out, first)) {
        parse_n_command_ipdb(second, get_buff_d_string(out), last_c_d_string(out));
        bool same = first->type == second->type && same_text(first->url, second->url);
        if (first->type == IPDB_CMD_ADD_DOC)
            same = same && same_text(first->text, second->text) && same_text(first->doc_type, second->doc_type);
        if (first->type >= IPDB_CMD_ADD_BOOL)
            same = same && same_text(first->bool_field, second->bool_field) && same_text(first->bool_term, second->bool_term);
        if (!same) abort();
    }
    free_d_string(out);
    free_ipdb_command(second);
    free_ipdb_command(first);
    return 0;
}

QV_FUZZ_SEEDS(db_cmd_record)
{
    d_string *out = init_d_string(256);
    if (out == nullptr) return;
    auto emit = [&](bool ok) {
        if (!ok) return;
        std::string bytes(get_buff_d_string(out), last_c_d_string(out));
        sink.add(bytes);
        sink.add(bytes.substr(0, bytes.size() / 2));
        clear_d_string(out);
    };
    emit(write_add_doc_db_cmd(out, "http://a/1", "line one\nDB_END_DOC_TEXT\n\\IPDB_END\nlast", "txt"));
    emit(write_add_doc_db_cmd(out, "u", "", "xml"));
    emit(write_del_doc_db_cmd(out, "http://a/1"));
    emit(write_add_bool_db_cmd(out, "u", "topic", "sport"));
    emit(write_del_bool_db_cmd(out, "u", "topic", "sport"));
    emit(write_get_events_db_cmd(out, 3, 10));
    free_d_string(out);
}

// GET_EVE replies from outside bytes, fed line by line as a client reads them.
QV_FUZZ_TARGET(ipdb_events_reply)
{
    std::vector<std::string> events;
    ipdb_events_reader r;
    init_ipdb_events_reader(&r, &events, 1 << 16);
    const char *text = reinterpret_cast<const char *>(data);
    size_t pos = 0;
    int more = 1;
    while (more == 1 && pos < size) {
        const void *nl = memchr(text + pos, '\n', size - pos);
        size_t end = nl == nullptr ? size : static_cast<size_t>(static_cast<const char *>(nl) - text);
        more = feed_line_ipdb_events_reader(&r, text + pos, end - pos);
        pos = end + 1;
    }
    return 0;
}

QV_FUZZ_SEEDS(ipdb_events_reply)
{
    sink.add("IPDB_EVENTS_START\nIPDB_START\nDB_CMD=DEL_DOC\nDB_DOC_URL=u\nIPDB_END\nIPDB_EVENTS_END\n");
    sink.add("IPDB_EVENTS_START\nIPDB_EVENTS_END\n");
    sink.add("IPDB_EVENTS_START\nIPDB_START\nDB_CMD=ADD_DOC\n");
    sink.add("IPDB_ERROR unknown document u\n");
}

// The server's configuration file from outside bytes: whatever it holds, the deadlines, the
// command bound and the reply bounds stay positive (or the file is refused).
QV_FUZZ_TARGET(ipdb_config)
{
    qv_fuzz::TempFile file(data, size, ".cfg");
    if (!file.ok()) return 0;
    ipdb_config *config = load_config_ipdb(file.path());
    if (config != nullptr && (config->idle_timeout_ms <= 0 || config->max_command_bytes <= 0 ||
                              config->max_reply_events <= 0 || config->max_reply_bytes <= 0))
        abort();
    free_ipdb_config(config);
    return 0;
}

QV_FUZZ_SEEDS(ipdb_config)
{
    sink.add("PORT=4711\nNB_THREADS=4\nCLOSE_SOCKET=1\nIDLE_TIMEOUT_MS=2000\nMAX_COMMAND_BYTES=1000\n"
             "BIND_ADDRESS=127.0.0.1\nALLOWED_PEERS=10.0.0.0/8, ::1\n");
    sink.add("PORT=99999999999999\nIDLE_TIMEOUT_MS=-5\n");
    sink.add("MAX_REPLY_EVENTS=0\nMAX_REPLY_BYTES=12\nNB_THREADS=two\n");
}
