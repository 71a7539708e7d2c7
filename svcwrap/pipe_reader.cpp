// pipe_reader: one thread per stream, reading with fgets into a fixed buffer.
#include "pipe_reader.h"

#include <new>
#include <thread>

struct pipe_reader {
    FILE *stream;                 // borrowed
    svc_line_callback callback;   // may be null
    void *data;                   // for the callback
    std::thread thread;
};

static void run_pipe_reader(pipe_reader *reader)
{
    char piece[PIPE_READER_BUFFER_SIZE];
    while (fgets(piece, sizeof piece, reader->stream) != nullptr) {
        if (reader->callback != nullptr)
            reader->callback(reader->data, piece);
    }
}

pipe_reader *start_pipe_reader(FILE *stream, svc_line_callback callback, void *data)
{
    if (stream == nullptr)
        return nullptr;
    pipe_reader *reader = new (std::nothrow) pipe_reader{stream, callback, data, {}};
    if (reader == nullptr)
        return nullptr;
    try {
        reader->thread = std::thread(run_pipe_reader, reader);
    } catch (...) {   // no thread: nothing would drain the pipe
        delete reader;
        return nullptr;
    }
    return reader;
}

void join_pipe_reader(pipe_reader *reader)
{
    if (reader == nullptr)
        return;
    if (reader->thread.joinable())
        reader->thread.join();
    delete reader;
}
