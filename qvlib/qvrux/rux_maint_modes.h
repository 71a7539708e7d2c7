// The run modes of _rux_mox that maintain built indexes: -union, -create_router, -create_mmap,
// -create_alph_mmap, -list_urls, -build_patch, -apply_patch, -delete_doc, -update_bool,
// -global_update and -xu. P is the value of -prefix, N of -new_prefix. Each gives the exit
// status: 0 when its work was done, 1 after one "Error:  " message (a missing option, an
// index that does not load, a rewrite or write that failed). A rewrite's ordinary errors
// are raised under a trap of the mode's own and become its status; what the Boolean update
// treats as fatal (a document named twice in -bool, an index of a kind it cannot update,
// no memory) still ends the process. -apply_patch on an index without a patch says "ERROR: No patch
// available".
#pragma once

#include <cstdint>

struct at_val;
struct rux;
struct rux_engine;
struct rux_io;

// The union of P and the value of -prefix2 saved under N. With -append_alph the second
// index's word table looks words up in the first's before its own.
int run_union_mode_rux(const at_val *options, rux_engine *engine);
// The -append_alph step: second's word table gets first's as its parent, and first's use
// count rises by one (released with second's table). 1 when set; 0 when either has no
// word table or second's already has a parent, which a second parent would lose.
int append_alph_rux(rux *first, rux *second);
// The router file named by -router from P.
int run_create_router_mode_rux(const at_val *options);
// The memory images Q.sidx, Q.tkzo and Q.salph; Q is N after sorting P into N (-sort), else P.
int run_create_mmap_mode_rux(const at_val *options);
// P.salph from P.alph.
int run_create_alph_mmap_mode_rux(const at_val *options);
// The URLs of P (or of the two prefixes of -main_builder_prefix), one a line, on io->out.
int run_list_urls_mode_rux(const at_val *options, const rux_io *io);
// P.pch from P's patch and the delete list (-list) and Boolean updates (-bool); P.alph is
// saved again when the updates brought new words.
int run_build_patch_mode_rux(const at_val *options, rux_engine *engine);
// P with its patch applied, under N.
int run_apply_patch_mode_rux(const at_val *options, rux_engine *engine);
// Without the documents -list names: the index under N, or, for a builder-only index of
// -builder_prefix B without N, the documents marked deleted in B.bdr.
int run_delete_doc_mode_rux(const at_val *options);
// P with the Boolean updates of -bool applied, under N.
int run_update_bool_mode_rux(const at_val *options, rux_engine *engine);
// The global statistics of the indexes of -multi_prefix stored in each of them.
int run_global_update_mode_rux(const at_val *options);
// The mapping and unmapping endurance loop over an index of -mmap 2 with -salph; rounds
// is the number of unmap and map-again turns (the program runs RUX_XU_ROUNDS). -alph is
// refused: a table read into memory is not in the pool the loop clears, so each turn
// would either leak it or free it under the index still using it, and the loop would no
// longer test mapping alone.
constexpr uint32_t RUX_XU_ROUNDS = 1000000;
int run_xu_mode_rux(const at_val *options, uint32_t rounds);
