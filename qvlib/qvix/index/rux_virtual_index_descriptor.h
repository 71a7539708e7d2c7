// The virtual index descriptor <P>.vid: one text line per segment of a virtual index
// ("segment,host,builder port,query port,path,"), appended to and never rewritten. Each
// file is cached once per process in a record reloaded when its modification time changes;
// a descriptor is what one command of the virtual builder server works with. Segments that
// answered "FULL" are remembered in a process-wide cache cleared now and then.
#pragma once

#include <cstdint>

#include "qvstd/d_string.h"
#include "qvthread/qvrwlock.h"

// One <P>.vid, kept for the life of the process.
struct rux_vid_file {
    qvrwlock *lock;          // shared for a command's life, exclusive to reload or append
    int32_t rotation;        // last position given by rux_vid_file_get_next_segment
    int32_t nb_segments;
    int32_t mtime;           // of the file when last read
    int32_t complete;        // every back end is full; cleared per command
    d_string *text;          // the whole file
    d_string *filename;      // <P>.vid
    d_string *suffix;        // P after the server's -vid_prefix, or empty
};

// One command's view of a file, and the segment last parsed.
struct rux_virtual_index_descriptor {
    d_string *scratch;
    d_string *host;
    d_string *path;
    int32_t query_port;
    int32_t builder_port;
    rux_vid_file *file;
    int32_t exclusive;       // the file is held exclusively (lock_exclusive_...)
    d_string *vid_path;      // where this command reads and appends the file, never through a link
};

// The process-wide registry of files and the full-segment cache.
void static_init_rux_virtual_index_descriptor();
void static_free_rux_virtual_index_descriptor();   // with no descriptor left
void static_rux_virtual_index_descriptor_cache_interval(int32_t seconds);   // 0: never by time

// A descriptor of prefix's <P>.vid (the directories on the way are created), with the
// file read when it changed; vid_prefix is the server's -vid_prefix (null: none). Null when
// memory is short or the registry was not made. The file record stays held shared until
// free_rux_virtual_index_descriptor.
rux_virtual_index_descriptor *init_rux_virtual_index_descriptor(const char *prefix, const char *vid_prefix);
// The same, the file reached through files_prefix (the index directory as opened below the
// root, rux_index_place; null: prefix itself) and nothing created on the way: the registry
// and the suffix still go by prefix, the name every command gives the index.
rux_virtual_index_descriptor *init_at_rux_virtual_index_descriptor(const char *prefix, const char *files_prefix,
                                                                   const char *vid_prefix);
void free_rux_virtual_index_descriptor(rux_virtual_index_descriptor *descriptor);
// Turns the descriptor's shared hold of its file into an exclusive one and back, so that a
// placement can re-read the segment count and append without another command appending
// meanwhile. The exclusive hold is not atomic with the shared one it replaces.
void lock_exclusive_rux_virtual_index_descriptor(rux_virtual_index_descriptor *descriptor);
void unlock_exclusive_rux_virtual_index_descriptor(rux_virtual_index_descriptor *descriptor);

// Segment k into the descriptor's host, ports and path: 0, or 1 when there is none or it
// cannot be read.
int rux_vid_parse(rux_virtual_index_descriptor *descriptor, int32_t k);
// Appends the line of segment k (header first in an empty file) and parses the new last
// segment: 0, or 1 when the file cannot be written or the line read back. Holds the file
// exclusively meanwhile, unless the caller already does (lock_exclusive_...).
int rux_vid_append(rux_virtual_index_descriptor *descriptor, const char *host, int32_t builder_port,
                   int32_t query_port, const char *path_prefix, int32_t k);
// 1 when the cached text holds the line rux_vid_append would write for these values.
int rux_vid_contains(rux_virtual_index_descriptor *descriptor, const char *host, int32_t builder_port,
                     int32_t query_port, const char *path_prefix, int32_t k);
// The next position of the rotation; safe under a shared hold, several commands at once.
int32_t rux_vid_file_get_next_segment(rux_vid_file *file);
void clear_rux_vid_file(rux_vid_file *file);
rux_vid_file *init_rux_vid_file();
void free_rux_vid_file(rux_vid_file *file);

// The text reader under the descriptor: the k-th "segment," of text into host, ports and
// path ("segment, %[^,], %u , %u , %[^,\n]" without its limits on the field lengths): 1 when
// all four fields were read. The number of segments in text.
int rux_vid_parse_text(const char *text, uint64_t length, int32_t k, d_string *host, int32_t *builder_port,
                       int32_t *query_port, d_string *path);
int32_t rux_vid_count_segments(const char *text, uint64_t length);

// Full-segment cache, keyed by the descriptor's current segment; the _at forms take the
// time in seconds (the others use the clock).
int rux_vid_cache_get_full(rux_virtual_index_descriptor *descriptor);
int rux_vid_cache_get_full_at(rux_virtual_index_descriptor *descriptor, int64_t now);
void rux_vid_cache_set_full(rux_virtual_index_descriptor *descriptor);
void rux_vid_cache_clear_now(rux_virtual_index_descriptor *descriptor);
void rux_vid_cache_clear_now_at(int64_t now);
void rux_vid_cache_clear_timer();
void rux_vid_cache_clear_timer_at(int64_t now);
