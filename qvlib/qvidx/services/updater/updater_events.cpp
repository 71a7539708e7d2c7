// updater_events.cpp — record reading by whole lines over a borrowed buffer; no copy of the
// answer is made.
#include "qvidx/services/updater/updater_events.h"

#include <cstring>
#include <string_view>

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

bool take_value(std::string_view line, std::string_view key, std::string &value)
{
    if (line.substr(0, key.size()) != key)
        return false;
    value.assign(line.substr(key.size()));
    return true;
}

bool put(FILE *out, std::string_view text)
{
    return text.empty() || fwrite(text.data(), 1, text.size(), out) == text.size();
}

}   // namespace

void parse_updater_event(updater_event *event, const char *record, size_t length)
{
    *event = updater_event{};
    buffer_lines lines(record, length);
    std::string_view line;
    while (lines.next(line)) {
        if (line.substr(0, 7) == "DB_CMD=") {
            const std::string_view word = line.substr(7);
            if (word == "ADD_DOC")
                event->type = UPDATER_EVENT_ADD_DOC;
            else if (word == "DEL_DOC")
                event->type = UPDATER_EVENT_DEL_DOC;
            else if (word == "ADD_BOOL")
                event->type = UPDATER_EVENT_ADD_BOOL;
            else if (word == "DEL_BOOL")
                event->type = UPDATER_EVENT_DEL_BOOL;
            else if (word == "GET_EVE")
                event->type = UPDATER_EVENT_NONE;
        } else if (take_value(line, "DB_DOC_URL=", event->url) || take_value(line, "DB_DOC_TYPE=", event->doc_type) ||
                   take_value(line, "DB_BOOL_FIELD=", event->field) || take_value(line, "DB_BOOL_TERM=", event->term)) {
            continue;
        } else if (line == "DB_DOC_TEXT") {
            // The text is the lines up to the end marker; the line feed before the marker
            // frames the text and is not part of it.
            const char *start = lines.position();
            const char *end = start;
            while (lines.next(line) && line != "DB_END_DOC_TEXT")
                end = lines.position();
            size_t size = static_cast<size_t>(end - start);
            if (size > 0 && start[size - 1] == '\n')
                --size;
            event->text.assign(start, size);
            return;
        }
    }
}

int write_updater_event(FILE *events, const updater_event *event)
{
    bool ok = true;
    switch (event->type) {
    case UPDATER_EVENT_ADD_DOC:
        ok = put(events, "DB_CMD=ADD_DOC\nDB_DOC_URL=") && put(events, event->url) &&
             put(events, "\nDB_DOC_TYPE=") && put(events, event->doc_type) && put(events, "\nDB_DOC_TEXT\n") &&
             put(events, event->text) && put(events, "\nDB_END_DOC_TEXT\n");
        break;
    case UPDATER_EVENT_DEL_DOC:
        ok = put(events, "DB_CMD=DEL_DOC\nDB_DOC_URL=") && put(events, event->url) && put(events, "\n");
        break;
    case UPDATER_EVENT_ADD_BOOL:
    case UPDATER_EVENT_DEL_BOOL:
        ok = put(events, event->type == UPDATER_EVENT_ADD_BOOL ? "DB_CMD=ADD_BOOL\nDB_DOC_URL="
                                                                : "DB_CMD=DEL_BOOL\nDB_DOC_URL=") &&
             put(events, event->url) && put(events, "\nDB_BOOL_FIELD=") && put(events, event->field) &&
             put(events, "\nDB_BOOL_TERM=") && put(events, event->term) && put(events, "\n");
        break;
    default:
        return 0;
    }
    if (!ok || fflush(events) != 0) {
        QV_RAISE(QV_ERR_ERROR, "can't write db file");
        return -1;
    }
    return 1;
}

int64_t append_answer_updater(FILE *events, const char *answer, size_t length, updater_event_written on_written,
                              void *context)
{
    buffer_lines lines(answer, length);
    std::string_view line;
    const char *record = nullptr;   // start of the current record's lines, null outside one
    const char *record_end = nullptr;
    updater_event event;
    int64_t written = 0;
    while (true) {
        const char *at = lines.position();
        if (!lines.next(line))
            break;
        if (line == "IPDB_START") {
            record = lines.position();
            record_end = record;
        } else if (line == "IPDB_END") {
            if (record == nullptr)
                continue;
            parse_updater_event(&event, record, static_cast<size_t>(record_end - record));
            record = nullptr;
            const int done = write_updater_event(events, &event);
            if (done < 0)
                return -1;
            if (done == 0)
                continue;
            ++written;
            if (on_written != nullptr && on_written(context) != 0)
                return -1;
        } else if (record != nullptr) {
            record_end = at + line.size() + (lines.position() > at + line.size() ? 1 : 0);
        }
    }
    return written;
}
