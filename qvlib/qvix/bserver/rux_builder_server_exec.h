// rux_builder_server_exec: what a builder server does to an index P for each command: add
// documents to a chunk-only work build (P.work.*), publish it at once as the auxiliary index
// P.aux.* that query servers load as a builder-only index, merge work and patch into the main
// index (P.idx, P.alph, P.toc, P.sidx, P.salph, P.tkzo ...), record deletions as the patch
// P.pch, and remove an index. Every file a query server may read is replaced under P's write
// lock, and a merge is switched in through a commit marker so that a process killed at any
// point leaves an index that loads, with every answered document present.
#pragma once

#include <cstdint>

struct rux_builder;
struct rux_builder_server_command;
struct rux_engine;

// ---------------------------------------------------------------- running one command
// Resolves the command's prefix under the index root and opens its directory below the root
// without passing a link (made, and recorded as the server's own, for ADD_DOCS and
// UPDATE_DOCS only), takes <P>.lockdir, finishes or discards an interrupted command, runs the
// kind and releases the lock directory; afterwards the record's prefix is the resolved name.
// 1 done (and on the disk), 2 index full (ADD_DOCS refused), 0 failed or refused, leaving no
// trace (a directory made for it goes again), -1 STOP. UNION, DEL_INDEX and DEL_DOCS_BY_QUERY
// of an index that does not exist fail; DEL_DOCS of one is done with nothing to do. An empty
// prefix takes no lock directory: UNION then has nothing to merge (1), any other kind is
// refused (0).
int do_rux_builder_server_command(rux_builder_server_command *command, rux_builder *shared, rux_engine *engine);

// The directory network prefixes are resolved under; null or "" sets the working directory
// at the time of the call. 1, or 0 when the directory is not usable (raised). Read by every
// worker: set it before the server starts.
int set_index_root_rux_builder_server(const char *root);
// The root in use (the working directory until set). Borrowed.
const char *get_index_root_rux_builder_server();

// ---------------------------------------------------------------- the kinds
// Each takes a command whose prefix is already a usable path and runs under its lock
// directory. 1 once the command is committed (what it left undone is finished by the next
// command), 0 when it failed before (raised; nothing of it stays).
int do_add_docs_rux_builder_server_command(rux_builder_server_command *command, rux_builder *shared,
                                           rux_engine *engine);   // also 2: the index is full
int do_update_docs_rux_builder_server_command(rux_builder_server_command *command, rux_builder *shared,
                                              rux_engine *engine);
int do_del_docs_rux_builder_server_command(rux_builder_server_command *command, rux_builder *shared,
                                           rux_engine *engine);
int do_del_docs_by_query_rux_builder_server_command(rux_builder_server_command *command, rux_builder *shared,
                                                    rux_engine *engine);
int do_union_rux_builder_server_command(rux_builder_server_command *command, rux_builder *shared,
                                        rux_engine *engine);
int do_del_index_rux_builder_server_command(rux_builder_server_command *command, rux_builder *shared,
                                            rux_engine *engine);

// The two halves of ADD_DOCS for embedding callers that run steps of their own between
// them. start_ gives the prepared work builder (new, freed by finish_), or null (raised);
// finish_ builds, publishes, merges when due and frees it: 1, 2 full, 0 failed.
rux_builder *start_do_add_docs_rux_builder_server_command(rux_builder_server_command *command, rux_builder *shared,
                                                          rux_engine *engine);
int finish_do_add_docs_rux_builder_server_command(rux_builder_server_command *command, rux_builder *shared,
                                                  rux_builder *work, rux_engine *engine);

// ---------------------------------------------------------------- file sets
// Publishes P.work.* as P.aux.* (staged as P.aux2.*, moved under the write lock). 1, 0 failed.
int update_aux_index_rux_builder_server(const char *prefix, rux_engine *engine);
// Moves the index files of source over those of target (removing target's patch), under the
// target's write lock when take_lock is non-zero. 1, 0 when a move failed (raised).
int move_index_rux_builder_server(const char *source, const char *target, rux_engine *engine, int take_lock);
// Copies the index files of source to target, without a lock. 1, 0 when a copy failed.
int copy_index_rux_builder_server(const char *source, const char *target, rux_engine *engine);

// Finishes a merge whose commit marker P.union.commit is present (renames the P.union.*
// files still waiting and removes the patch, auxiliary and work files the merge replaced),
// else removes merge scratch left by an interrupted command, and removes the temporary files
// a killed command left. Run by do_ at the start of each command under the lock directory.
// 1, 0 when a rename failed.
int recover_index_rux_builder_server(const char *prefix, rux_engine *engine);

// ---------------------------------------------------------------- table of full indexes
// A process-wide table from prefix to the byte-size full mark, guarded by one mutex (the
// shared builder is read-only to workers). Marks are set by ADD_DOCS and recomputed by merges.
int is_marked_full_rux_builder_server(const char *prefix);   // 1 full, 0 not, -1 absent
void clear_full_marks_rux_builder_server();

// ---------------------------------------------------------------- crash points
// Called with a step's name at each step of ADD_DOCS, publishing and merging where a kill
// would leave files half-switched; null (the start value) calls nothing. For fault tests.
void set_crash_hook_rux_builder_server(void (*hook)(const char *point));
