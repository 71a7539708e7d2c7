// updater_events: the records of a GET_EVE answer turned into event-file records. Markers
// ("IPDB_START", "IPDB_END", "DB_DOC_TEXT", "DB_END_DOC_TEXT") count only as whole lines, so
// a text line holding a marker among other bytes stays text. The framing line feed a text
// gets before its end marker is taken off when read and put back when written, so a text
// copied from store to store never grows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Command kinds, as the DB_CMD line names them.
inline constexpr int UPDATER_EVENT_NONE = 0;
inline constexpr int UPDATER_EVENT_ADD_DOC = 1;
inline constexpr int UPDATER_EVENT_DEL_DOC = 2;
inline constexpr int UPDATER_EVENT_ADD_BOOL = 3;
inline constexpr int UPDATER_EVENT_DEL_BOOL = 4;

struct updater_event {
    int type = UPDATER_EVENT_NONE;   // one of the kinds above; a record without a known DB_CMD stays NONE
    std::string url;                  // "DB_DOC_URL="
    std::string doc_type;             // "DB_DOC_TYPE="
    std::string text;                 // lines after "DB_DOC_TEXT" up to "DB_END_DOC_TEXT", framing line feed off
    std::string field;                // "DB_BOOL_FIELD="
    std::string term;                 // "DB_BOOL_TERM="
};

// Reads one record's lines (any order; nothing after the text is read). Never fails.
void parse_updater_event(updater_event *event, const char *record, size_t length);

// Appends the event-file record of a known event to events and flushes it: 1; 0 for a record
// of no known kind (nothing written); -1 with "can't write db file" raised on a write error.
int write_updater_event(FILE *events, const updater_event *event);

// Called after each event written; a nonzero return stops the walk.
using updater_event_written = int (*)(void *context);

// Walks an answer's lines: each record between whole lines "IPDB_START" and "IPDB_END" is
// read and written to events, on_written (may be null) called after each known one. The
// number of events written, or -1 when writing or on_written failed (raised by them).
int64_t append_answer_updater(FILE *events, const char *answer, size_t length, updater_event_written on_written,
                              void *context);
