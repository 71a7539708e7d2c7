// pipe_reader: a thread that drains one stream of a started program and hands it on in
// pieces of at most 1023 bytes (a line with its end, or part of a longer line). The stream
// is always drained, so the program never blocks on a full pipe even when nothing is kept.
#pragma once

#include <cstdio>

// Receives one piece (a NUL-terminated text) and the reader's callback data.
using svc_line_callback = void (*)(void *data, const char *line);

// Bytes of one read, terminator included: a piece is at most this minus one.
constexpr int PIPE_READER_BUFFER_SIZE = 1024;

struct pipe_reader;

// Starts the thread on the stream, which stays the caller's to close after the join.
// The callback may be null (pieces dropped). A new reader, or null when no thread started.
pipe_reader *start_pipe_reader(FILE *stream, svc_line_callback callback, void *data);
// Waits without limit for the thread (end of stream or a read error) and frees the reader.
void join_pipe_reader(pipe_reader *reader);
