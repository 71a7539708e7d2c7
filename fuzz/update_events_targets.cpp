// The update services' event texts over outside bytes: the event file reduction (both
// passes; every key reaches at most one output line) and the updater's walk of a GET_EVE
// answer (whatever it writes must reduce cleanly). Seeded by the shared record writer.
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qvidx/services/event_db/db_cmd_record.h"
#include "qvidx/services/event_reduce/event_reduce.h"
#include "qvidx/services/updater/updater_events.h"
#include "qvstd/d_string.h"

namespace {

std::string stream_bytes(FILE *file)
{
    std::string bytes;
    rewind(file);
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.append(chunk, n);
    return bytes;
}

// Reduces the event stream; with require set, the reduction must succeed. Every line of the
// delete and term outputs must be unique, and no term both added and deleted.
void reduce_checked(FILE *events, bool require)
{
    idx_trans *trans = init_idx_trans();
    if (trans == nullptr)
        return;
    FILE *outs[4] = {tmpfile(), tmpfile(), tmpfile(), tmpfile()};
    if (outs[0] != nullptr && outs[1] != nullptr && outs[2] != nullptr && outs[3] != nullptr) {
        int done = read_states_idx_trans(trans, events);
        if (done && fseek(events, 0, SEEK_SET) == 0) {
            const idx_trans_outputs outputs = {outs[0], outs[1], outs[2], outs[3]};
            done = write_changes_idx_trans(trans, events, &outputs);
        }
        if (require && !done)
            abort();
        if (done) {
            std::set<std::string> seen;
            for (int i = 1; i < 4; ++i) {
                const std::string bytes = stream_bytes(outs[i]);
                size_t start = 0;
                for (size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1)
                    if (!seen.insert(std::to_string(i == 1) + bytes.substr(start, end - start)).second)
                        abort();
            }
        }
    }
    for (FILE *out : outs)
        if (out != nullptr)
            fclose(out);
    free_idx_trans(trans);
}

// Records written by the shared record writer: a text holding marker lines, a delete, a
// term added and deleted, the text added again.
std::vector<std::string> sample_records()
{
    d_string *out = init_d_string(256);
    std::vector<std::string> records;
    if (out == nullptr)
        return records;
    const char *text = "one\nDB_CMD=DEL_DOC\nIPDB_END\n\nthree";
    for (int i = 0; i < 5; ++i) {
        clear_d_string(out);
        const int done = i == 0 || i == 4 ? write_add_doc_db_cmd(out, "http://h/1", text, "txt")
                         : i == 1         ? write_del_doc_db_cmd(out, "http://h/1")
                         : i == 2         ? write_add_bool_db_cmd(out, "http://h/2", "f", "v")
                                          : write_del_bool_db_cmd(out, "http://h/2", "f", "v");
        if (done == 1)
            records.emplace_back(get_buff_d_string(out), last_c_d_string(out));
    }
    free_d_string(out);
    return records;
}

std::string written_events()
{
    std::string bytes;
    for (const std::string &record : sample_records())
        bytes += record;
    return bytes;
}

}   // namespace

QV_FUZZ_TARGET(event_reduce)
{
    qv_fuzz::quiet_errors();
    qv_fuzz::MemFile file(data, size);
    if (file.get() != nullptr)
        reduce_checked(file.get(), false);
    return 0;
}

QV_FUZZ_SEEDS(event_reduce)
{
    sink.add(written_events());
    sink.add("DB_CMD=ADD_DOC\nDB_DOC_URL=u\nDB_DOC_TYPE=txt\nDB_DOC_TEXT\nnever ended\n");
    sink.add("");
}

QV_FUZZ_TARGET(updater_answer)
{
    qv_fuzz::quiet_errors();
    FILE *events = tmpfile();
    if (events == nullptr)
        return 0;
    if (append_answer_updater(events, reinterpret_cast<const char *>(data), size, nullptr, nullptr) >= 0 &&
        fseek(events, 0, SEEK_SET) == 0)
        reduce_checked(events, true);
    fclose(events);
    return 0;
}

QV_FUZZ_SEEDS(updater_answer)
{
    // Each record framed as the database answers it.
    std::string answer;
    for (const std::string &record : sample_records())
        answer += "IPDB_START\n" + record + "IPDB_END\n";
    sink.add(answer);
    sink.add("IPDB_START\nDB_CMD=ADD_DOC\nDB_DOC_URL=x\nDB_DOC_TEXT\ncut");
    sink.add("");
}
