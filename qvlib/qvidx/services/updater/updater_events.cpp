// updater_events.cpp — records are found by whole lines over the borrowed answer; no copy
// of the answer is made, one command and one output string are reused for every record.
#include "qvidx/services/updater/updater_events.h"

#include <string_view>

#include "qvidx/services/event_db/db_cmd_record.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

// The lines of a buffer without their line feeds; a last line without one counts.
class buffer_lines {
  public:
    buffer_lines(const char *bytes, size_t length) : rest_(bytes, length) {}
    bool next(std::string_view &line)
    {
        if (rest_.empty())
            return false;
        const size_t end = rest_.find('\n');
        if (end == std::string_view::npos) {
            line = rest_;
            rest_.remove_prefix(rest_.size());   // keeps its place at the end
        } else {
            line = rest_.substr(0, end);
            rest_.remove_prefix(end + 1);
        }
        return true;
    }
    // Where the next line starts.
    const char *position() const { return rest_.data(); }

  private:
    std::string_view rest_;
};

bool stored_kind(uint32_t type)
{
    return type == IPDB_CMD_ADD_DOC || type == IPDB_CMD_DEL_DOC || type == IPDB_CMD_ADD_BOOL ||
           type == IPDB_CMD_DEL_BOOL;
}

}   // namespace

int64_t append_answer_updater(FILE *events, const char *answer, size_t length, updater_event_written on_written,
                              void *context)
{
    ipdb_command *command = init_ipdb_command();
    d_string *record_out = init_d_string(256);
    int64_t written = command != nullptr && record_out != nullptr ? 0 : -1;
    buffer_lines lines(answer, length);
    std::string_view line;
    const char *record = nullptr;   // start of the current record's lines, null outside one
    while (written >= 0 && lines.next(line)) {
        if (line == "IPDB_START") {
            record = lines.position();
        } else if (line == "IPDB_END" && record != nullptr) {
            // The record runs up to the start of this line.
            const char *end = line.data();
            clear_command_ipdb(command);
            if (!parse_n_command_ipdb(command, record, static_cast<uint64_t>(end - record))) {
                written = -1;
                break;
            }
            record = nullptr;
            if (!stored_kind(command->type))
                continue;
            clear_d_string(record_out);
            if (!write_command_db_cmd(record_out, command)) {
                written = -1;
                break;
            }
            const uint64_t size = last_c_d_string(record_out);
            if (fwrite(get_buff_d_string(record_out), 1, size, events) != size || fflush(events) != 0) {
                QV_RAISE(QV_ERR_ERROR, "can't write db file");
                written = -1;
                break;
            }
            ++written;
            if (on_written != nullptr && on_written(context) != 0)
                written = -1;
        }
    }
    free_d_string(record_out);
    free_ipdb_command(command);
    return written;
}
