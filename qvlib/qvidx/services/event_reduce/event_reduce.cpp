// event_reduce.cpp — two passes over the event file: the first finds each key's deciding
// command, the second writes the keys at those commands. Both passes read the records the
// same way, so a document text line never reads as a command in one pass and not the other.
#include "qvidx/services/event_reduce/event_reduce.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "qvidx/bundle_collection/db_cmd_text.h"
#include "qvstd/flatsite_text.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

const char corrupt_message[] = "db data corrupt";
const char write_message[] = "can't write the reduced event files";

enum class event_command { none, add_doc, del_doc, add_bool, del_bool };

// Compares the whole line, so a command with anything after it, even a blank, gives none and is
// skipped by the walk.
event_command command_of(std::string_view line)
{
    if (line == "DB_CMD=ADD_DOC")
        return event_command::add_doc;
    if (line == "DB_CMD=DEL_DOC")
        return event_command::del_doc;
    if (line == "DB_CMD=ADD_BOOL")
        return event_command::add_bool;
    if (line == "DB_CMD=DEL_BOOL")
        return event_command::del_bool;
    return event_command::none;
}

// Whole lines whatever their length, without their line feed; a last line without one counts.
class event_lines {
  public:
    explicit event_lines(FILE *file) : file_(file) {}
    // getline allocated the buffer, so it is released with free. The file stays open:
    // process_idx_trans walks it twice, with a new reader each time.
    ~event_lines() { free(buffer_); }
    event_lines(const event_lines &) = delete;
    event_lines &operator=(const event_lines &) = delete;

    // The view points into the buffer that the next call overwrites or moves. A value needed past
    // that call has to be copied, as value_after does.
    bool next(std::string_view &line)
    {
        const ssize_t n = getline(&buffer_, &capacity_, file_);
        if (n < 0)
            return false;
        size_t length = static_cast<size_t>(n);
        if (length > 0 && buffer_[length - 1] == '\n')
            --length;
        line = std::string_view(buffer_, length);
        return true;
    }
    // The rest of the next line after prefix, false when the line is missing or lacks it.
    bool value_after(const char *prefix, std::string &value)
    {
        std::string_view line;
        // The line is used up even when the prefix does not match, so a caller cannot try another
        // prefix on it; walk_events gives up instead. An empty value after the prefix is accepted.
        if (!next(line) || line.substr(0, strlen(prefix)) != prefix)
            return false;
        value.assign(line.substr(strlen(prefix)));
        return true;
    }

  private:
    FILE *file_;
    char *buffer_ = nullptr;
    size_t capacity_ = 0;
};

bool put(FILE *out, std::string_view text)
{
    // An empty view may have a null data pointer, so fwrite is not called for it.
    return text.empty() || fwrite(text.data(), 1, text.size(), out) == text.size();
}

bool put_line(FILE *out, std::string_view text)
{
    return put(out, text) && fputc('\n', out) != EOF;
}

// The text line as the document held it: the event file's marker escape is undone, and the
// flat file's own escape added, so no text can end its document early or give another its URL.
bool put_text_line(FILE *out, std::string_view stored)
{
    return write_line_flatsite_text(out, unescape_line_db_cmd_text(stored), FLATSITE_UPDATE_TAGS) == 1;
}

bool decides(const std::unordered_map<std::string, idx_trans_state> &states, const std::string &key, int state,
             long command)
{
    // The place in the file is what makes a key come out once. If a URL is added at command 0,
    // deleted at 1 and added again at 2, its state is {1, 2}: commands 0 and 1 do not match, and
    // the document is written from command 2 alone.
    const auto found = states.find(key);
    return found != states.end() && found->second.state == state && found->second.command == command;
}

int fail(const char *message)
{
    QV_RAISE(QV_ERR_ERROR, "%s", message);
    return 0;
}

// One walk over the records. With states, records each key's last command; with decided and
// outputs, writes each key at its deciding command.
int walk_events(FILE *events, idx_trans *states, const idx_trans *decided, const idx_trans_outputs *outputs)
{
    event_lines lines(events);
    std::string_view line;
    std::string url, type, field, term;
    long command = 0;
    while (lines.next(line)) {
        const event_command kind = command_of(line);
        if (kind == event_command::none)
            continue;
        // Counts commands of all four kinds, before anything is filtered, so both passes give a
        // record the same number. Skipping a record in one pass only would shift the later
        // numbers, and their keys would no longer be written.
        const long ordinal = command++;
        if (!lines.value_after("DB_DOC_URL=", url))
            return fail(corrupt_message);
        if (kind == event_command::add_doc || kind == event_command::del_doc) {
            const int state = kind == event_command::add_doc ? 1 : 0;
            // Stays false in the first pass, where decided is null, so the null outputs are not
            // touched.
            const bool write = decided != nullptr && decides(decided->documents, url, state, ordinal);
            if (kind == event_command::add_doc) {
                // Only the first 11 characters of the text line are compared; what follows them is
                // ignored.
                if (!lines.value_after("DB_DOC_TYPE=", type) || !lines.next(line) ||
                    line.substr(0, 11) != "DB_DOC_TEXT")
                    return fail(corrupt_message);
                const flatsite_text_tags &flat = FLATSITE_UPDATE_TAGS;
                if (write && !(put_line(outputs->doc_add, flat.doc_start) && put(outputs->doc_add, flat.url_start) &&
                               put_line(outputs->doc_add, url) && put(outputs->doc_add, flat.type_start) &&
                               put_line(outputs->doc_add, type)))
                    return fail(write_message);
                bool ended = false;
                // The text is read through even when this command does not decide. Otherwise a
                // text line such as "DB_CMD=DEL_DOC" would be taken by the outer loop for a
                // command.
                while (lines.next(line)) {
                    if (line == "DB_END_DOC_TEXT") {
                        ended = true;
                        break;
                    }
                    if (write && !put_text_line(outputs->doc_add, line))
                        return fail(write_message);
                }
                // The file ended inside a text. The state is stored only further down, so a
                // document cut short does not become the deciding command of its URL.
                if (!ended)
                    return fail(corrupt_message);
                // Flushing here makes a failed write show at the entry it belongs to, not first
                // when the file is closed.
                if (write && !(put_line(outputs->doc_add, flat.doc_end) && fflush(outputs->doc_add) == 0))
                    return fail(write_message);
            } else if (write && !(put_line(outputs->doc_del, url) && fflush(outputs->doc_del) == 0)) {
                return fail(write_message);
            }
            if (states != nullptr)
                states->documents[url] = {state, ordinal};
        } else {
            if (!lines.value_after("DB_BOOL_FIELD=", field) || !lines.value_after("DB_BOOL_TERM=", term))
                return fail(corrupt_message);
            const int state = kind == event_command::add_bool ? 1 : 0;
            // The same key serves as the map key and as the output line.
            const std::string key = term_key_idx_trans(url, field, term);
            if (decided != nullptr && decides(decided->terms, key, state, ordinal)) {
                FILE *out = state == 1 ? outputs->bln_add : outputs->bln_del;
                if (!(put_line(out, key) && fflush(out) == 0))
                    return fail(write_message);
            }
            if (states != nullptr)
                states->terms[key] = {state, ordinal};
        }
    }
    // getline ends the loop alike at the end of the file and on a read error. Without this test a
    // half-read file would pass as complete.
    if (ferror(events))
        return fail("can't read db file");
    return 1;
}

}   // namespace

idx_trans *init_idx_trans()
{
    idx_trans *trans = new (std::nothrow) idx_trans;
    if (trans == nullptr) {
        QV_RAISE(QV_ERR_MEMORY, "no memory for the event reduction");
        return nullptr;
    }
    try {
        trans->documents.reserve(1000);
        trans->terms.reserve(1000);
    } catch (const std::bad_alloc &) {
        // reserve can throw after the record itself was allocated, so the record is freed here.
        delete trans;
        QV_RAISE(QV_ERR_MEMORY, "no memory for the event reduction");
        return nullptr;
    }
    return trans;
}

void free_idx_trans(idx_trans *trans)
{
    delete trans;
}

std::string term_key_idx_trans(const std::string &url, const std::string &field, const std::string &term)
{
    std::string key;
    // The 6 is the length of " <== " (5) and ":" (1). For url "u", field "f" and term "t" the key
    // is "u <== f:t", 9 characters.
    key.reserve(url.size() + field.size() + term.size() + 6);
    key.append(url).append(" <== ").append(field).append(":").append(term);
    return key;
}

int read_states_idx_trans(idx_trans *trans, FILE *events)
{
    try {
        // Null for the last two arguments makes the walk record states without writing.
        return walk_events(events, trans, nullptr, nullptr);
    } catch (const std::bad_alloc &) {
        QV_RAISE(QV_ERR_MEMORY, "no memory for the event reduction");
        return 0;
    }
}

int write_changes_idx_trans(const idx_trans *trans, FILE *events, const idx_trans_outputs *outputs)
{
    try {
        // The walk numbers commands from 0 again, so the stream must stand where the first pass
        // began, or the numbers in trans fit other records.
        return walk_events(events, nullptr, trans, outputs);
    } catch (const std::bad_alloc &) {
        QV_RAISE(QV_ERR_MEMORY, "no memory for the event reduction");
        return 0;
    }
}

int process_idx_trans(const char *prefix)
{
    const std::string base = prefix == nullptr ? "" : prefix;
    FILE *events = fopen((base + ".db").c_str(), "rb");
    if (events == nullptr)
        return fail("can't open db file");
    // The order must be that of the members of idx_trans_outputs, which are filled from files by
    // position further down.
    const char *suffixes[4] = {IDX_TRANS_DOC_ADD, IDX_TRANS_DOC_DEL, IDX_TRANS_BLN_ADD, IDX_TRANS_BLN_DEL};
    FILE *files[4] = {nullptr, nullptr, nullptr, nullptr};
    int done = 1;
    // Outputs are created before the events are read, so a corrupt event file still leaves the
    // four files, new and empty. The loop stops at the first failure, and the entries not reached
    // stay null for the closing loop.
    for (int i = 0; i < 4 && done; ++i) {
        const std::string path = base + suffixes[i];
        files[i] = fopen(path.c_str(), "wb");
        if (files[i] == nullptr) {
            QV_RAISE(QV_ERR_ERROR, "can't create output file %s", path.c_str());
            done = 0;
        }
    }
    idx_trans *trans = done ? init_idx_trans() : nullptr;
    if (trans == nullptr)
        done = 0;
    if (done)
        done = read_states_idx_trans(trans, events);
    // Besides going back to the start, fseek clears the end-of-file mark the first pass left on
    // the stream.
    if (done && fseek(events, 0, SEEK_SET) != 0)
        done = fail("can't read db file");
    if (done) {
        const idx_trans_outputs outputs = {files[0], files[1], files[2], files[3]};
        done = write_changes_idx_trans(trans, events, &outputs);
    }
    free_idx_trans(trans);
    fclose(events);
    bool closed = true;
    // Files are closed on failure too. fclose can be the first to report that buffered data was
    // not written, so its result counts.
    for (FILE *file : files)
        if (file != nullptr && fclose(file) != 0)
            closed = false;
    // Raised only when all went well before, so that an earlier error is not replaced by this one.
    if (done && !closed)
        done = fail(write_message);
    return done;
}
