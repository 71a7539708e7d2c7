// The update server's readers over outside bytes. The first byte chooses: 0 an IDX_CMD
// command text, 1 configuration lines, anything else a stored event store (".db" bytes, a
// NUL, ".dbx" bytes) that is opened, read back event by event, added to and opened again.
// Seeds: the writer's store of four events, that store with its index cut in half, a few
// commands and a configuration.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvidx/services/update_server/idx_pdb.h"
#include "qvidx/services/update_server/idx_pdb_data.h"

namespace {

struct Dir {
    std::string path;
    Dir() {
        char pattern[] = "/tmp/qvfuzz_pdb.XXXXXX";
        if (mkdtemp(pattern)) path = pattern;
    }
    ~Dir() {
        if (path.empty()) return;
        unlink((path + "/ev.db").c_str());
        unlink((path + "/ev.dbx").c_str());
        rmdir(path.c_str());
    }
};

void check_store(idx_pdb_data *d) {
    d_strings *list = init_d_strings(16);
    uint32_t n = get_events_idx_pdb_data(list, 1, 200, d);
    for (uint32_t i = 0; i < n; i++)
        if (strncmp(get_at_d_strings(nullptr, list, i), "IDX_CMD=ADD_DOC", 15) != 0) __builtin_trap();
    rm_d_strings(list, 0);
}

}  // namespace

int fuzz_update_server_store(const uint8_t *data, size_t size) {
    qv_fuzz::quiet_errors();
    if (size == 0) return 0;
    std::string rest = qv_fuzz::text_of(data + 1, size - 1);
    if (data[0] == 0) {
        idx_command *c = init_idx_command();
        parse_text_idx_update_command(c, rest.data(), rest.size());
        if (c->type != IDX_CMD_NONE && c->type != IDX_CMD_ADD_DOC && c->type != IDX_CMD_GET_LAST_EVENTID) __builtin_trap();
        free_idx_command(c);
        return 0;
    }
    if (data[0] == 1) {
        qv_fuzz::TextFile file(rest);
        FILE *f = fopen(file.path(), "r");
        if (!f) return 0;
        idx_config *c = init_idx_config();
        parse_config_idx_pdb(f, c);
        fclose(f);
        free_idx_config(c);
        return 0;
    }
    Dir dir;
    if (dir.path.empty()) return 0;
    size_t nul = rest.find('\0');
    qv_fuzz::write_file_bytes(dir.path + "/ev.db", rest.substr(0, nul));
    qv_fuzz::write_file_bytes(dir.path + "/ev.dbx", nul == std::string::npos ? "" : rest.substr(nul + 1));
    idx_pdb_data *d = load_idx_pdb_data(dir.path.c_str(), "ev");
    if (!d) return 0;
    check_store(d);
    uint32_t last = d->last_event_id;
    idx_command *c = init_idx_command();
    static const char add[] = "IDX_CMD=ADD_DOC\nnew\nEND_IDX_CMD\n";
    parse_text_idx_update_command(c, add, sizeof add - 1);
    uint32_t id = add_command_idx_pdb_data(d, c, 1);
    free_idx_command(c);
    free_idx_pdb_data(d);
    if (id != last + 1) __builtin_trap();
    d = load_idx_pdb_data(dir.path.c_str(), "ev");
    if (!d || d->last_event_id != id) __builtin_trap();
    check_store(d);
    free_idx_pdb_data(d);
    return 0;
}

void seeds_update_server_store(qv_fuzz::SeedSink &sink) {
    sink.add(std::string(1, '\0') + "IDX_CMD=ADD_DOC\nEVENTID=3\nDOCID=4\ntext\nEND_IDX_CMD\n");
    sink.add(std::string(1, '\0') + "IDX_CMD=GET_LAST_EVENTID\nEND_IDX_CMD\n");
    sink.add("\x01pdb_home=/tmp\npdb_mode=master\npdb_update_servers=a,b\nupdater_port=7\n# x\n");
    sink.add("\x01pdb_update_port=80\npdb_forward_interval_ms=x\n");
    Dir dir;
    if (dir.path.empty()) return;
    idx_pdb_data *d = load_idx_pdb_data(dir.path.c_str(), "ev");
    if (!d) return;
    idx_command *c = init_idx_command();
    // The last event is longer than a first read buffer, so reading it back has to grow one.
    for (const std::string &body : {std::string("one\n"), std::string("two\nlines\n"), std::string("\n"), std::string(3000, 'z') + "\n"}) {
        std::string text = "IDX_CMD=ADD_DOC\n" + body + "END_IDX_CMD\n";
        parse_text_idx_update_command(c, text.data(), text.size());
        add_command_idx_pdb_data(d, c, 1);
    }
    free_idx_command(c);
    free_idx_pdb_data(d);
    std::string db = qv_fuzz::read_file_bytes(dir.path + "/ev.db"), dbx = qv_fuzz::read_file_bytes(dir.path + "/ev.dbx");
    sink.add("\x02" + db + std::string(1, '\0') + dbx);
    sink.add("\x02" + db + std::string(1, '\0') + dbx.substr(0, dbx.size() / 2));
}
