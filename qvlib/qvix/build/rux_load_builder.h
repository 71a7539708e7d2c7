// The readers of a live builder's index-source kinds, as their rows (qvix_kinds.cpp) hold them.
#pragma once

struct plmr;
struct rux;
struct rux_loader;

// A builder alone, from P.bdr with its word table P.alph and its concordance.
rux *load_single_builder_from_loader_rux(rux_loader *loader, plmr *record_pool, plmr *alph_pool);
// A builder alone: fails unless its word table names every term it numbers.
rux *load_builder_only_from_loader_rux(rux_loader *loader, plmr *record_pool, plmr *alph_pool);
// The live builder of the auxiliary prefix beside the main index, a set of the two.
rux *load_main_builder_from_loader_rux(rux_loader *loader, plmr *record_pool, plmr *alph_pool);
