// DB_CMD records from outside bytes: read, written again and read back, which must give the
// same command (the escaping of marker lines and the framing line feed keep texts exact).
// Seeds: the writer's records of every kind, with marker-like text lines, and cut copies.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvidx/services/event_db/db_cmd_record.h"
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
