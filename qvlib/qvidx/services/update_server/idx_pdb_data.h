// idx_pdb_data: the update server's event store and its commands. Events are appended to
// "<home>/<prefix>.db" as "IDX_CMD=ADD_DOC\nEVENTID=<id>\n<body>END_IDX_CMD\n" and indexed
// by one "<id>,<offset>,<length>\n" line each in "<home>/<prefix>.dbx"; ids start at 1 and
// only grow. Any event is one positioned read, recent ones come from a small cache.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvthread/qvpthread_lock.h"

constexpr uint32_t IDX_PDB_NONE = 100000000;          // no id / a failed store
constexpr uint32_t IDX_CMD_NONE = 0;
constexpr uint32_t IDX_CMD_ADD_DOC = 1;
constexpr uint32_t IDX_CMD_GET_LAST_EVENTID = 2;
constexpr uint32_t IPDB_CACHE_STORE_SIZE = 1000;      // texts the store keeps in memory
constexpr uint64_t IDX_CMD_MAX_BODY = 64u << 20;      // a command body larger than this is refused
constexpr uint32_t IDX_CMD_READ_TIMEOUT = 30000000;   // microseconds a whole command may take

// One IDX_CMD command as read from a client.
struct idx_command {
    uint32_t type;        // IDX_CMD_*
    uint32_t event_id;    // from "EVENTID=", IDX_PDB_NONE when absent (kept, unused by the store)
    uint32_t doc_id;      // from "DOCID=", likewise
    int32_t complete;     // 1 once "END_IDX_CMD" came
    d_string *body;       // every other line, each closed by a line feed
};

idx_command *init_idx_command();
void clear_idx_command(idx_command *command);         // type 0, ids IDX_PDB_NONE, not complete, empty body
void free_idx_command(idx_command *command);          // null passes
// One command from text (n bytes, lines ended by line feeds): the complete flag. A first
// line other than the two commands leaves type 0; the text after "END_IDX_CMD" is unread.
int parse_text_idx_update_command(idx_command *command, const char *text, size_t n);
// One command from a socket, the whole read bounded by timeout microseconds and the body by
// IDX_CMD_MAX_BODY; each line is copied to log when one is given. The complete flag.
int parse_skt_idx_update_command(idx_command *command, int socket, FILE *log, uint32_t timeout = IDX_CMD_READ_TIMEOUT);

// The cache of event texts: a full cache is emptied before the next text goes in. Readers
// share the store's read lock, so the cache has a mutex of its own.
struct ipdb_cache {
    uint32_t capacity;
    uint32_t count;
    std::unordered_map<uint32_t, uint32_t> index;     // event id -> slot
    std::vector<uint64_t> offsets;                    // per slot, where its text starts in text
    std::vector<uint64_t> lengths;
    uint64_t position;                                // where the next text goes
    d_string *text;                                   // the texts, each closed by a NUL
    std::mutex mutex;
};

ipdb_cache *init_ipdb_cache(uint32_t n);              // null when memory ran out
void free_ipdb_cache(ipdb_cache *cache);
int read_idpb_cache(d_string *text, uint32_t id, ipdb_cache *cache);   // 1 and the text when cached
int write_ipdb_cache(ipdb_cache *cache, uint32_t id, const char *text, uint64_t length);  // 1, 0 when memory ran out

struct idx_pdb_data {
    int32_t reserved;
    d_string *home;
    d_string *prefix;
    qvpthread_lock *lock;             // write: storing; read: reading events
    uint32_t last_event_id;           // 0 for an empty store
    std::vector<uint64_t> offsets;    // per event id (index 0 unused)
    std::vector<uint64_t> lengths;
    int db;                           // "<prefix>.db": positioned reads and writes; -1 when closed
    uint64_t next_offset;             // where the next event starts in ".db"
    int dbx;                          // "<prefix>.dbx", appended; -1 when closed
    uint64_t dbx_size;                // its length, so a failed append is undone
    ipdb_cache *cache;
};

idx_pdb_data *init_idx_pdb_data();    // empty record: no file opened, no lock made
// Opens (creating when missing) the store of home/prefix. An index line without a final
// line feed is a torn append: it is cut off. Raises "can't open db file" when a file cannot
// be opened and "db data corrupt" when an index line points outside ".db", skips ids or
// does not start an event; null then.
idx_pdb_data *load_idx_pdb_data(const char *home, const char *prefix);
void free_idx_pdb_data(idx_pdb_data *data);           // closes the files; null passes
// Stores command as the next event (lock 1: under the write lock): its id, or for
// GET_LAST_EVENTID the last id; IDX_PDB_NONE when the lock or a write failed (the store is
// left as before) or the command is neither kind.
uint32_t add_command_idx_pdb_data(idx_pdb_data *data, const idx_command *command, int lock);
// Appends the texts of events start, start+1, ... (at most max, none past the last id) to
// list under the read lock: how many.
uint32_t get_events_idx_pdb_data(d_strings *list, uint32_t start, uint32_t max, idx_pdb_data *data);
// One event's text read from ".db" into text: 1, 0 for an unknown id or a failed read.
int get_event_from_disk_idx_pdb_data(d_string *text, uint32_t id, idx_pdb_data *data);
// The last id, under the read lock.
uint32_t last_event_id_idx_pdb_data(idx_pdb_data *data);
