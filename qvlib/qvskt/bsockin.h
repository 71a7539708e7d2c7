// bsockin: buffered socket input for servers and clients that read many lines from one
// connection: a block per receive instead of a byte per system call. Readers come from a
// per-owner pool, so a server thread reuses a few buffers for every connection it serves.
// The line reader gives one interface over a string, a file or a buffered socket; the last
// group reads a line or a block from a file or, without one, from a socket. A pool, its
// readers and a line reader belong to one thread; nothing is locked.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct dp_tab;

struct bsockin_engine {
    int32_t buffer_size;    // bytes of each reader's buffer
    int32_t nb_free;        // readers waiting in the pool
    dp_tab *free_readers;   // the readers waiting, the last given back at the end; not owning
};

struct bsockin {
    bsockin_engine *engine; // the pool it goes back to
    int32_t socket;         // the descriptor it reads from
    int32_t length;         // valid bytes in the buffer
    int32_t position;       // index of the next byte to hand out
    unsigned char *buffer;  // buffer_size bytes, owned by the reader
};

// Source kinds of a line reader.
constexpr int32_t LINE_READER_NONE = 0;
constexpr int32_t LINE_READER_STRING = 1;
constexpr int32_t LINE_READER_FILE = 2;
constexpr int32_t LINE_READER_BSOCKIN = 3;

// The line reader. Named apart from qvstd's stream line reader so both headers can meet in
// one translation unit. It does not own its sources.
struct skt_line_reader {
    int32_t source;         // LINE_READER_NONE, _STRING, _FILE or _BSOCKIN
    const char *cursor;     // next unread byte of the string source
    FILE *file;             // file source
    bsockin *reader;        // buffered-socket source
    int32_t timeout;        // microseconds for each wait of a socket read; -1 at creation
    d_string *line;         // the reader's own line, used when the caller gives none
};

// Pool and readers. Constructors give null only when memory ran out (the allocator
// reported it) or, for the pool, for a buffer size below 1 (error raised).
bsockin_engine *init_bsockin_engine(int32_t buffer_size);
// The reader given back last, else a new one; its buffer is emptied for the socket.
bsockin *init_bsockin(bsockin_engine *pool, int socket);
void free_bsockin(bsockin *reader);          // back to its pool; the socket is not closed
void free_bsockin_engine(bsockin_engine *pool);  // frees the readers waiting in it, then the pool
int get_skt_bsockin(const bsockin *reader);

// Reading. A refill is one receive of up to buffer_size bytes; nothing from it is lost
// between calls. The timed forms refuse a socket below 1 and wait once (the whole time-out,
// 0 polls) before each receive.
int read_char_bsockin(bsockin *reader);                           // 0..255, or -1 at the end or on error
int read_char_with_timeout_bsockin(bsockin *reader, uint32_t timeout);
// The next line into the cleared s, CRs dropped, its LF consumed and not stored: 0; when
// the input ends (or times out) the part that came is the line (0), and -1 when no byte
// at all was taken.
int read_line_bsockin(bsockin *reader, d_string *s);
int read_line_with_timeout_bsockin(bsockin *reader, d_string *s, uint32_t timeout);

// Line reader.
skt_line_reader *init_line_reader();                    // no source, time-out -1; null when memory ran out
void free_line_reader(skt_line_reader *r);              // its line string and itself; not the source
void clear_line_reader(skt_line_reader *r);             // no source, empty line
void set_string_line_reader(skt_line_reader *r, const char *text);  // text lives while it is read
void set_file_line_reader(skt_line_reader *r, FILE *file);
void set_bsockin_line_reader(skt_line_reader *r, bsockin *reader);
void set_timeout_line_reader(skt_line_reader *r, int32_t microseconds);  // read as unsigned: -1 is 4294.967295 s
// The next line (CRs dropped, no LF) in s or, when s is null, in the reader's own string:
// its text, borrowed; null at the end of the source.
const char *read_line_line_reader(skt_line_reader *r, d_string *s);

// File or socket. With a file the file is read; without one, the socket.
int d_string_f_or_s_gets(d_string *s, FILE *file, int socket);   // 1 with a line, 0 at the end or unconnected
int d_string_f_or_s_gets_with_timeout_chomp(d_string *s, int socket, uint32_t timeout, FILE *file);
int32_t f_or_s_read_buffer_chomp_with_timeout(void *buffer, int32_t n, int socket, uint32_t timeout, FILE *file);
// Into the zeroed n-byte buffer: line ends are skipped up to the first other byte (each
// byte a full wait); then, for n >= 2, the rest after a wait each, with read_skt (which
// blocks until it came or the peer closed). The bytes stored; 0 when nothing came.
int32_t skt_read_buffer_chomp_with_timeout(void *buffer, int32_t n, int socket, uint32_t timeout);
