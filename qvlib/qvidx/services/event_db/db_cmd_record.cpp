/*
 * Converts between ipdb_command and the DB_CMD text record. Parsing clears the command, walks the
 * record line by line over views into the caller's buffer, copies known values into the command's
 * d_strings and gives whatever follows DB_DOC_TEXT to read_text, which ends the reading. The write
 * functions check their values first and append through write_record, which takes a half-written
 * record back when a step fails. append_text and read_text must stay exact mirrors of each other,
 * or texts would change each time they are forwarded.
 */
#include "qvidx/services/event_db/db_cmd_record.h"

#include "qvidx/bundle_collection/db_cmd_text.h"

#include <cstring>
#include <string_view>

#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"

namespace {

constexpr std::string_view END_TEXT = "DB_END_DOC_TEXT";

struct command_name {
    std::string_view word;
    uint32_t type;
};
constexpr command_name COMMANDS[] = {
    {"ADD_DOC", IPDB_CMD_ADD_DOC}, {"DEL_DOC", IPDB_CMD_DEL_DOC}, {"ADD_BOOL", IPDB_CMD_ADD_BOOL},
    {"DEL_BOOL", IPDB_CMD_DEL_BOOL}, {"GET_EVE", IPDB_CMD_GET_EVE},
};

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Reads digits up to the first other character: "12x7" gives 12, "" and "abc" give 0. The sum is
// kept in 64 bits and tested after each digit, so a large value stops at the 32-bit maximum
// instead of wrapping: "4294967296" gives 4294967295, not 0.
uint32_t leading_number(std::string_view s) {
    uint64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        n = n * 10 + static_cast<unsigned>(c - '0');
        if (n > 0xFFFFFFFFu) return 0xFFFFFFFFu;
    }
    return static_cast<uint32_t>(n);
}

int set_value(d_string *field, std::string_view value) { return ncpy_d_string(field, value.data(), value.size()); }

// The text lines after "DB_DOC_TEXT" up to the closing marker line, unescaped; the line
// feed before the marker is the framing one and is dropped.
int read_text(d_string *out, std::string_view rest) {
    clear_d_string(out);
    size_t pos = 0;
    bool first = true;
    while (pos < rest.size()) {
        size_t end = rest.find('\n', pos);
        size_t next = end == std::string_view::npos ? rest.size() : end + 1;
        std::string_view line = rest.substr(pos, (end == std::string_view::npos ? rest.size() : end) - pos);
        std::string_view bare = line;
        // The "\r" is dropped only for the comparison with the marker. The line appended below
        // keeps it, so a text with CRLF line ends comes back byte for byte.
        if (!bare.empty() && bare.back() == '\r') bare.remove_suffix(1);
        if (bare == END_TEXT) return 1;
        // The line feed goes in front of each line but the first, not behind it, so the one before
        // the marker is never copied: "a\nb\nDB_END_DOC_TEXT" gives "a", then "\nb".
        if (!first && !memcat_d_string(out, "\n", 1)) return 0;
        first = false;
        line = unescape_line_db_cmd_text(line);
        if (!memcat_d_string(out, line.data(), line.size())) return 0;
        if (end == std::string_view::npos) return 1;  // no closing marker: the text runs to the end
        pos = next;
    }
    // The record ended right after a line feed without a marker: that line feed was text.
    if (!first) return memcat_d_string(out, "\n", 1);
    return 1;
}

// A line end inside a value would split its record line in two, and the second half would be read
// as a key line of its own. name serves only the error message.
bool check_value(const char *name, const char *value) {
    if (value == nullptr || !is_line_value_db_cmd(value)) {
        QV_RAISE(0, "DB_CMD record: the %s is missing or holds a line end\n", name);
        return false;
    }
    return true;
}

int append_line(d_string *out, std::string_view key, std::string_view value) {
    return memcat_d_string(out, key.data(), key.size()) && memcat_d_string(out, value.data(), value.size()) &&
           memcat_d_string(out, "\n", 1);
}

int append_text(d_string *out, std::string_view text) {
    size_t pos = 0;
    // The test is <= so that an empty text still yields one empty line and a trailing line feed
    // yields a last empty one. "a\n" is written as "a" and "", and read_text joins them to "a\n"
    // again.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (!escape_line_db_cmd_text(out, line) || !memcat_d_string(out, "\n", 1)) return 0;
        pos = end + 1;
    }
    return 1;
}

// Writes through a scratch copy so that a failure leaves out unchanged.
template <typename F>
int write_record(d_string *out, F &&body) {
    if (out == nullptr) return 0;
    // The body appends straight to out. Only the old length is kept here, and on failure out is
    // cut back to it and terminated again, so records already in out survive.
    uint64_t before = last_c_d_string(out);
    if (body()) return 1;
    set_last_char_pos_d_string(out, before);
    set_at_d_string(out, before, 0);
    return 0;
}

int write_bool(d_string *out, const char *command, const char *url, const char *field, const char *term) {
    if (!check_value("URL", url) || !check_value("Boolean field", field) || !check_value("Boolean term", term))
        return 0;
    return write_record(out, [&] {
        return append_line(out, "DB_CMD=", command) && append_line(out, "DB_DOC_URL=", url) &&
               append_line(out, "DB_BOOL_FIELD=", field) && append_line(out, "DB_BOOL_TERM=", term);
    });
}

}  // namespace

int is_line_value_db_cmd(const char *value) {
    return value != nullptr && strpbrk(value, "\r\n") == nullptr;
}

ipdb_command *init_ipdb_command() {
    // The braces zero the struct, so when a later allocation fails, the fields not yet reached are
    // null when free_ipdb_command walks over them.
    auto *c = new (std::nothrow) ipdb_command{};
    if (c == nullptr) return nullptr;
    d_string **fields[] = {&c->url, &c->text, &c->doc_type, &c->bool_field, &c->bool_term};
    for (d_string **f : fields) {
        *f = init_d_string(100);
        if (*f == nullptr) {
            free_ipdb_command(c);
            return nullptr;
        }
    }
    return c;
}

// Empties the strings but keeps them allocated, so one command can be parsed into again and again,
// as a connection of the event database does.
void clear_command_ipdb(ipdb_command *c) {
    if (c == nullptr) return;
    c->type = IPDB_CMD_NONE;
    for (d_string *f : {c->url, c->text, c->doc_type, c->bool_field, c->bool_term})
        if (f != nullptr) clear_d_string(f);
    c->max_events = 0;
    c->start_event = 0;
}

void free_ipdb_command(ipdb_command *c) {
    if (c == nullptr) return;
    for (d_string *f : {c->url, c->text, c->doc_type, c->bool_field, c->bool_term}) free_d_string(f);
    delete c;
}

int parse_n_command_ipdb(ipdb_command *c, const char *text, uint64_t length) {
    if (c == nullptr) return 0;
    clear_command_ipdb(c);
    if (text == nullptr) return 1;
    std::string_view all(text, length);
    size_t pos = 0;
    while (pos < all.size()) {
        size_t end = all.find('\n', pos);
        size_t next = end == std::string_view::npos ? all.size() : end + 1;
        std::string_view line = all.substr(pos, (end == std::string_view::npos ? all.size() : end) - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Moved on before the keys are tested, because the DB_DOC_TEXT branch hands over
        // everything from pos, which must already be behind the marker line.
        pos = next;
        if (starts_with(line, "DB_CMD=")) {
            // Each substr offset in this chain is the length of the key tested just before it,
            // here 7 for "DB_CMD=". Change both together.
            std::string_view word = line.substr(7);
            // The whole word must match. An unknown word leaves type as it was, which is
            // IPDB_CMD_NONE unless an earlier DB_CMD line set it.
            for (const command_name &n : COMMANDS)
                if (word == n.word) c->type = n.type;
        } else if (starts_with(line, "DB_DOC_URL=")) {
            if (!set_value(c->url, line.substr(11))) return 0;
        } else if (starts_with(line, "DB_DOC_TYPE=")) {
            if (!set_value(c->doc_type, line.substr(12))) return 0;
        } else if (starts_with(line, "DB_BOOL_FIELD=")) {
            if (!set_value(c->bool_field, line.substr(14))) return 0;
        } else if (starts_with(line, "DB_BOOL_TERM=")) {
            if (!set_value(c->bool_term, line.substr(13))) return 0;
        } else if (starts_with(line, "DB_STA_EVE=")) {
            c->start_event = leading_number(line.substr(11));
        } else if (starts_with(line, "DB_MAX_EVE=")) {
            c->max_events = leading_number(line.substr(11));
        } else if (line == "DB_DOC_TEXT") {
            // Nothing after the text is looked at, so the other keys must stand before
            // DB_DOC_TEXT, as write_add_doc_db_cmd places them.
            return read_text(c->text, all.substr(pos));
        }
    }
    return 1;
}

int parse_command_ipdb(ipdb_command *c, const char *text) {
    return parse_n_command_ipdb(c, text, text == nullptr ? 0 : strlen(text));
}

int write_add_doc_db_cmd(d_string *out, const char *url, const char *text, const char *doc_type) {
    if (!check_value("URL", url) || !check_value("document type", doc_type)) return 0;
    if (text == nullptr) {
        QV_RAISE(0, "DB_CMD record: the document text is missing\n");
        return 0;
    }
    // With url "u", type "t" and text "a\nDB_x" the lines are DB_CMD=ADD_DOC, DB_DOC_URL=u,
    // DB_DOC_TYPE=t, DB_DOC_TEXT, a, \DB_x and DB_END_DOC_TEXT.
    return write_record(out, [&] {
        return append_line(out, "DB_CMD=", "ADD_DOC") && append_line(out, "DB_DOC_URL=", url) &&
               append_line(out, "DB_DOC_TYPE=", doc_type) && append_line(out, "DB_DOC_TEXT", "") &&
               append_text(out, text) && append_line(out, END_TEXT, "");
    });
}

int write_del_doc_db_cmd(d_string *out, const char *url) {
    if (!check_value("URL", url)) return 0;
    return write_record(out, [&] { return append_line(out, "DB_CMD=", "DEL_DOC") && append_line(out, "DB_DOC_URL=", url); });
}

int write_add_bool_db_cmd(d_string *out, const char *url, const char *field, const char *term) {
    return write_bool(out, "ADD_BOOL", url, field, term);
}

int write_del_bool_db_cmd(d_string *out, const char *url, const char *field, const char *term) {
    return write_bool(out, "DEL_BOOL", url, field, term);
}

int write_get_events_db_cmd(d_string *out, uint32_t start, uint32_t max) {
    return write_record(out, [&] {
        // The counts 11 and 12 are the literal lengths; the second includes the line feed that
        // ends the DB_STA_EVE line.
        return append_line(out, "DB_CMD=", "GET_EVE") && memcat_d_string(out, "DB_STA_EVE=", 11) &&
               append_ulong_d_string(out, start) && memcat_d_string(out, "\nDB_MAX_EVE=", 12) &&
               append_ulong_d_string(out, max) && memcat_d_string(out, "\n", 1);
    });
}

// Turns a parsed command back into a record through the same checked writers. GET_EVE falls to the
// default with the unknown types: it is a question, not a change to keep.
int write_command_db_cmd(d_string *out, const ipdb_command *c) {
    if (c == nullptr) return 0;
    const char *url = get_buff_d_string(c->url);
    switch (c->type) {
    case IPDB_CMD_ADD_DOC: return write_add_doc_db_cmd(out, url, get_buff_d_string(c->text), get_buff_d_string(c->doc_type));
    case IPDB_CMD_DEL_DOC: return write_del_doc_db_cmd(out, url);
    case IPDB_CMD_ADD_BOOL:
        return write_add_bool_db_cmd(out, url, get_buff_d_string(c->bool_field), get_buff_d_string(c->bool_term));
    case IPDB_CMD_DEL_BOOL:
        return write_del_bool_db_cmd(out, url, get_buff_d_string(c->bool_field), get_buff_d_string(c->bool_term));
    default: QV_RAISE(0, "DB_CMD record: command type %u is not stored\n", c->type); return 0;
    }
}
