// updater: copies new events from the document-event database into the local event file,
// cycle after cycle, and counts them in "<db_prefix>.evt", so a restart asks again from the
// first event not yet copied. The event file is shared with the scheduler only through the
// lock files "<db_prefix>.ulock" (the updater's, "locked by updater\n") and "<db_prefix>.slock"
// (the scheduler's): each made by one creator and kept under a record lock while held, so a
// file left by a dead holder is taken over.
#pragma once

#include <cstdint>
#include <string>

// What the updater waits for a connection, a write or the whole answer of one cycle,
// unless the caller sets io_timeout: 30 s, in microseconds.
inline constexpr uint32_t UPDATER_IO_TIMEOUT = 30u * 1000u * 1000u;
// The most answer bytes one cycle takes; a longer answer costs the cycle.
inline constexpr uint64_t UPDATER_ANSWER_LIMIT = uint64_t(1) << 30;

struct updater {
    std::string host;                          // "HOST=": the database's host
    int32_t port = 0;                          // "PORT="
    int32_t close_socket = 0;                  // "CLOSE_SOCKET=": 1 closes the connection after every cycle
    int32_t cycle_interval = 0;                // "CYCLE_INTERVAL=": seconds between cycles
    int32_t next_event = 0;                    // first event not yet copied (from "%s.evt")
    int32_t max_events = 0;                    // sent as "DB_MAX_EVE="; 0 asks for every new event
    std::string db_prefix;                     // "DB_PREFIX=": prefix of the updater's files
    int socket = -1;                           // the open connection, -1 when none
    int lock_fd = -1;                          // the held "%s.ulock", -1 when not held
    uint32_t io_timeout = UPDATER_IO_TIMEOUT;  // microseconds per connect, write and answer
};

// Life cycle. init_updater reads the configuration (KEY=value lines at the start of a line,
// numbers as leading digits, other lines ignored, a missing file gives the defaults) and the
// next event number from "<db_prefix>.evt" (0 when it cannot be read). New record, or null
// on a memory error or a numeric value that is not a number ("updater: PORT=x is not a
// number\n"), raised. free_updater closes its connection and releases a held
// lock; null passes.
updater *init_updater(const char *config_path);
void free_updater(updater *u);

// The event counter file. 1, or 0 with "can't write %s" raised.
int save_next_event_updater(const updater *u);

// Takes the lock: while "<db_prefix>.slock" exists, or appears right after "<db_prefix>.ulock"
// was made, waits and tries again, for at most wait_ms milliseconds (negative: no limit).
// 1 when held, 0 when the time ran out, -1 when the lock could not be made (raised).
int lock_db_updater(updater *u, int32_t wait_ms);
// Releases the lock: 1 when "<db_prefix>.ulock" was removed. Taking a held lock again gives 1.
int unlock_db_updater(updater *u);

// One cycle without its pause: lock (waiting at most wait_ms), open the event file for
// appending, connect when no connection is open, ask for the events from next_event on and
// append them, advancing and saving next_event after each, and ask again from there until
// an answer brings none (the database answers a bounded page at a time; a connection it
// closed after a page is made again once). The events copied (0 also when
// the database could not be reached, dropped the connection or answered with an error line,
// when nothing of that answer is written, and when the lock was not had in time); -1 with
// "can't open db file", a write error or a lock that cannot be made, raised.
int64_t cycle_updater(updater *u, int32_t wait_ms);

// How long a cycle waits for the lock: the cycle interval, at least a second (ms). A cycle
// that did not get it copies nothing and the next tries again.
int32_t lock_wait_updater(const updater *u);

// Runs cycles, each waiting for the lock as lock_wait_updater says, pausing cycle_interval
// seconds between them, until *stop (may be null) turns nonzero (1) or the event file
// cannot be opened or written (0, raised).
int start_server_updater(updater *u, const volatile int *stop);
