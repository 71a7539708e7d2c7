// updater_events: the records of a GET_EVE answer appended to the event file. Frames and
// markers count only as whole lines, and each record is read and written again by the
// shared DB_CMD record module, so a text keeps its bytes (its escaped marker lines and no
// extra line feed) however often it is copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Called after each event written; a nonzero return stops the walk.
using updater_event_written = int (*)(void *context);

// Walks an answer's lines: each record between whole lines "IPDB_START" and "IPDB_END" is
// read; one of the four stored kinds is written to events and flushed, then on_written (may
// be null) is called; other records are passed over. The number of events written, or -1
// when a record could not be written again, writing failed ("can't write db file"), memory
// ran out or on_written failed (each raised).
int64_t append_answer_updater(FILE *events, const char *answer, size_t length, updater_event_written on_written,
                              void *context);
