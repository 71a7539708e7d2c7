// rux_handler: builds, updates and deletes an index inside the calling process. Each
// operation becomes one builder-server command run directly on a builder made from the
// index's saved options (<P>.sb), under the index's lock directory, with no socket. The
// handler keeps the builder of one prefix open between operations. Prefixes are index names
// relative to the builder servers' index root (get_index_root_rux_builder_server): a prefix
// that is empty, absolute, too long, or has an empty, "." or ".." component, a backslash or a
// control character is refused before any file is touched. Every operation returns 0 for
// success and -1 for failure with a text in the handler; errors the builder raises meanwhile
// are trapped into that text, never handed to the process-wide handler (which may end the
// process). A handler belongs to one thread at a time; commands on one index from several
// processes are serialised by its lock directory.
#pragma once

#include <cstdint>

struct d_string;
struct rux_builder;
struct rux_builder_server_command;
struct rux_engine;
struct rux_setting;
struct ruxdoc_list;

struct rux_handler {
    rux_builder *builder;                  // null until an index is opened
    d_string *prefix;                      // the prefix the builder was opened for
    rux_engine *engine;                    // the query engine every command runs with
    d_string *content;                     // a document's XML text while it is added
    rux_builder_server_command *command;   // reused for every operation
    d_string *error;                       // text of the last failed operation
};

rux_handler *init_rux_handler();               // null when memory ran out
void free_rux_handler(rux_handler *handler);   // releases the builder too; null passes
void clear_rux_handler(rux_handler *handler);  // empties the command and the error text
const char *get_error_rux_handler(const rux_handler *handler);   // borrowed; "" after success

// Sets up a new index: refuses one that already has index files, makes the prefix's
// directory (mode 0700), writes <P>.config from the setting's fields and saves <P>.sb.
int set_setting_rux_handler(rux_handler *handler, const char *prefix, const rux_setting *setting);
// Adds or replaces the documents of the list (one UPDATE_DOCS command).
int update_docs_rux_handler(rux_handler *handler, const char *prefix, const ruxdoc_list *docs);
// Deletes the documents with these URLs (DEL_DOCS); count 0 gives 0 at once. A null table of
// URLs, or a URL holding a line end, is refused.
int del_docs_rux_handler(rux_handler *handler, const char *prefix, const char *const *urls, uint32_t count);
// Deletes every document a request line finds (DEL_DOCS_BY_QUERY): the line as a parameter
// query renders it (the form taking the query object renders it and calls this); one holding
// a line end, or an empty one, is refused.
int del_docs_by_query_line_rux_handler(rux_handler *handler, const char *prefix, const char *request_line);
// Merges the index's parts (UNION).
int optimize_index_rux_handler(rux_handler *handler, const char *prefix);
// Deletes the index (DEL_INDEX); 0 at once when it has no index files.
int del_index_rux_handler(rux_handler *handler, const char *prefix);
