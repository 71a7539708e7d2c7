// checkpoint: the crawler's frontier saved into a checkpoint directory and taken back at
// start-up, and the binary dump of the crawler's state. A checkpoint is built in a private
// sibling of its directory and swapped in whole, so a crash or a failed copy leaves the
// previous checkpoint as it was. Stored documents are not part of a checkpoint: the store
// continues its file numbering after a restore. Nothing here writes to the process's
// streams; the dump goes to the stream the caller gives.
#pragma once

#include <cstdint>
#include <cstdio>

struct crawler;

// Link files of this size or more are full: a restore continues in the next one.
constexpr uint64_t CHECKPOINT_LINK_FILE_FULL = 2147483648ull;
constexpr int32_t CRAWLER_STATE_VERSION = 4;   // first int32 of the state dump

// Files. Copies each file below source to destination + "/" + its path after source and one
// separator, making the subdirectories it needs (owner-only). Nothing is removed from the
// destination. 1 when every file was copied; 0 after the error naming the first file that
// was not (the other files are still tried).
int copy_directory_files(const char *source, const char *destination);
// 1 when the two directories are the same or one lies inside the other, compared by their
// real paths (a missing last component is taken as written below its parent's real path);
// 0 otherwise, and when either is null or empty.
int directories_overlap(const char *a, const char *b);

// Checkpoint into directory, the caller holding the crawler lock (the crawler's checkpoint
// hook): under the frontier's mutex the frontier and its disk cache are saved into the
// frontier directory and copied into a fresh sibling of directory, which then replaces it;
// the URLs handed out and not yet finished go with them ("nfrontier.taken": the number of
// the store's current file, then one URL a line).
// 1 done; 0 after the error when directory overlaps the frontier or store directory, is
// not a directory, or a save or copy failed (the previous checkpoint is kept then).
int take_checkpoint_crawler(crawler *crawler, const char *directory);

// Before the crawl starts: resets the frontier, removes the frontier files ("nfrontier.*",
// "ndue_*") from the frontier directory and nothing else, copies the checkpoint's frontier
// files there, recounts the flatsite store's files and loads the frontier and its disk
// cache. The URLs in progress at the checkpoint are queued again, but for those found in
// the store's files written since; those pages are not handed out again either. Then it
// opens the next link file that is not full. 1 done; 0 after the error when no
// checkpoint directory is set, it is not a directory or overlaps the frontier directory, or
// the copy or a load failed. Runs before any other thread of the crawl.
int restore_crawler_checkpoint(crawler *crawler);

// State dump (little-endian), in this order: int32 4; the frontier's dump slot (int32 0 for
// a crawler without frontier); the URL filters (int32 1, then for the restricted and the
// excluded list an int32 count, 0 or 1, and the automaton's stream form); the store
// (write_url_hold; the null kind's tag without store); the duplicate set (int32 1 and
// write_hash_string); the log (write_crawler_log; the null kind's tag without log); the crawl quota
// (write_quota_counter); the request settings (write_request_settings, credentials and
// cookie values empty); the user agent string; int32 admin port, spiders, stop-when-empty,
// main-loop sleep; the URL date map (int32 1 and write_hash_string, or int32 0); int32
// checkpoint interval, the checkpoint directory string, int32 convert-content flag. Strings
// are write_d_string_2 records of their text. 1 when every byte was taken, else 0.
// write_ leaves locking to the caller; dump_ holds the crawler lock.
int write_crawler_state(crawler *crawler, FILE *stream);
int dump_crawler(crawler *crawler, FILE *stream);
