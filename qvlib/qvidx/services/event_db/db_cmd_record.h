// db_cmd_record: the DB_CMD text record of one document update, shared by the event
// database, the update server, the updater, the event file reduction and the bundle
// collection. A record is KEY=value lines and, for an added document, its text between the
// lines "DB_DOC_TEXT" and "DB_END_DOC_TEXT".
//
// Markers count only as whole lines. A text line that could be taken for a marker (it
// begins, after any backslashes, with "DB_" or "IPDB_") is written with one more leading
// backslash and read back without it, so no document text can end its record early, forge
// a record or a frame of the wire protocol. The line feed that frames the end of the text
// is the writer's own and the reader drops it, so a text keeps its exact bytes however
// often it is stored and forwarded.
#pragma once

#include <cstdint>

struct d_string;

constexpr uint32_t IPDB_CMD_NONE = 0;
constexpr uint32_t IPDB_CMD_ADD_DOC = 1;
constexpr uint32_t IPDB_CMD_DEL_DOC = 2;
constexpr uint32_t IPDB_CMD_ADD_BOOL = 3;
constexpr uint32_t IPDB_CMD_DEL_BOOL = 4;
constexpr uint32_t IPDB_CMD_GET_EVE = 5;

struct ipdb_command {
    uint32_t type;          // IPDB_CMD_*
    d_string *url;
    d_string *text;         // the document text, unescaped, without the framing line feed
    d_string *doc_type;
    d_string *bool_field;
    d_string *bool_term;
    uint32_t max_events;    // "DB_MAX_EVE="; 0 means no limit
    uint32_t start_event;   // "DB_STA_EVE="
};

// Life cycle; init gives null when memory ran out.
ipdb_command *init_ipdb_command();
void clear_command_ipdb(ipdb_command *command);    // type 0, every text empty, numbers 0
void free_ipdb_command(ipdb_command *command);     // null passes

// Reads a record (NUL-terminated, or of length bytes). Lines end at "\n" (a "\r" before
// it is dropped); unknown lines are ignored; the text ends the reading. A text without its
// closing marker runs to the end of the record. Always succeeds: a record without a
// "DB_CMD=" line has type 0. 1, or 0 when memory ran out.
int parse_command_ipdb(ipdb_command *command, const char *text);
int parse_n_command_ipdb(ipdb_command *command, const char *text, uint64_t length);

// The record of one command, appended to out, in the order the readers expect. A value
// (url, type, field, term) holding a line end or a NUL byte, and a text holding a NUL byte,
// is refused: an error is raised and 0 returned with out unchanged. 1 when written.
int write_add_doc_db_cmd(d_string *out, const char *url, const char *text, const char *doc_type);
int write_del_doc_db_cmd(d_string *out, const char *url);
int write_add_bool_db_cmd(d_string *out, const char *url, const char *field, const char *term);
int write_del_bool_db_cmd(d_string *out, const char *url, const char *field, const char *term);
int write_get_events_db_cmd(d_string *out, uint32_t start, uint32_t max);
// The record of a parsed command of any stored kind (1 to 4); 0 (raised) for other types.
int write_command_db_cmd(d_string *out, const ipdb_command *command);

// 1 when the value may stand on a record line: no "\r", "\n" (nor NUL, by construction).
int is_line_value_db_cmd(const char *value);
