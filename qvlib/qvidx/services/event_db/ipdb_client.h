// ipdb_client: the client side of the event database's protocol, for the updater and other
// callers: one command sent and its answer read, and GET_EVE replies taken apart. Every
// wait has the caller's deadline and a reply is bounded in bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct bsockin;

// The GET_EVE reply, fed one line at a time (line feed taken off, as bsockin gives it).
struct ipdb_events_reader {
    int32_t state;                     // 0 before "IPDB_EVENTS_START", 1 between events, 2 in one, 3 done, -1 bad
    std::string current;               // the event being read, its lines each ended by "\n"
    std::vector<std::string> *events;  // where finished events go; not owned
    uint64_t bytes;                    // bytes taken so far
    uint64_t max_bytes;                // more is refused (state -1)
};

void init_ipdb_events_reader(ipdb_events_reader *reader, std::vector<std::string> *events, uint64_t max_bytes);
// 1 while more lines are expected, 0 once the reply ended ("IPDB_EVENTS_END"), -1 when the
// reply is malformed or too long (error raised: "event database reply: %s\n").
int feed_line_ipdb_events_reader(ipdb_events_reader *reader, const char *line, uint64_t length);

// Sends the record framed by "IPDB_START" and "IPDB_END" and reads the one answer line: the
// event number; -1 (raised, with the server's error text) for an error answer, a reply that
// is not a number, a lock failure (100000000), a failed write or no answer by the deadline.
int32_t send_command_ipdb_client(bsockin *reader, const char *record, uint32_t timeout_us);
// Asks for events start.. (at most max, 0 no limit) and appends their records to events:
// how many, or -1 (raised) as above or when the reply passes max_bytes. The database answers
// a bounded page: ask again from start + the count until it gives 0.
int32_t get_events_ipdb_client(std::vector<std::string> *events, bsockin *reader, uint32_t start, uint32_t max,
                               uint32_t timeout_us, uint64_t max_bytes);
