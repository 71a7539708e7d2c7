// Making and freeing the per-thread query engine, made once per thread and reused for every request.
#include "qvix/serve/rux_engine_make.h"

#include "qvix/query/bool_constraint_expr.h"
#include "qvix/query/bsearch_algorithm.h"
#include "qvix/query/bsearch_query_expr.h"
#include "qvix/query/int_constraint_expr.h"
#include "qvix/qlang/parsed_wildcard_term.h"
#include "qvix/query/proximity_info.h"
#include "qvix/query/rux_constraints.h"
#include "qvix/index/query_speller.h"
#include "qvix/index/rux_context.h"
#include "qvix/index/rux_global_info.h"
#include "qvix/index/rux_load_demand.h"
#include "qvix/index/rux_loader.h"
#include "qvix/qlang/rux_protocol_parsed.h"
#include "qvix/qa/rux_qa_search.h"
#include "qvix/query/rux_result.h"
#include "qvix/index/rux_wildcard_expander.h"
#include "qvix/query/simple_query_expr.h"
#include "qvix/query/sortexpr.h"
#include "qvltk/ty.h"
#include "qvmemd/mem.h"
#include "qvqa/qa_result.h"
#include "qvqa/tis_router/tis_router.h"
#include "qvskt/bsockin.h"
#include "qvstd/bit_table.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/callback_heaps.h"
#include "zade/dt_engine.h"
#include "zade/hash_long.h"
#include "zade/trie.h"

namespace {

// First sizes of the scratch that init_rux_engine makes. kScratchSize has a second use:
// give_back_scratch_rux_engine shrinks the strings back to it, so the sizes at creation and after
// a trim have to stay the same constant.
constexpr uint32_t kHeapEntries = 10;
constexpr uint32_t kTrieEntries = 100;
constexpr uint32_t kScratchSize = 100;
constexpr uint32_t kHashBuckets = 10000;
constexpr uint32_t kAfpEntries = 200;
constexpr uint32_t kBits = 100;
constexpr uint32_t kDemandBlock = 100;
constexpr int32_t kSocketBuffer = 4096;

// Leaves the pointer null and the count 0, so the engine can be torn down or given a new table
// afterwards without touching the freed sets. The loop trusts nb_result_sets to be the exact
// number of filled slots, which holds because the count is set only after a whole table was made.
void free_result_sets(rux_engine *engine)
{
    for (uint32_t i = 0; i < engine->nb_result_sets; ++i)
        rm_rux_result(engine->result_sets[i], 0);
    qv_free(engine->result_sets);
    engine->result_sets = nullptr;
    engine->nb_result_sets = 0;
}

// Same contract as free_result_sets: every counted slot holds a heap, and the engine is left with
// no table and a count of 0.
void free_heaps(rux_engine *engine)
{
    for (uint32_t i = 0; i < engine->nb_heaps; ++i)
        rm_sheap(engine->heaps[i], 0);
    qv_free(engine->heaps);
    engine->heaps = nullptr;
    engine->nb_heaps = 0;
}

// Makes n members into a fresh table; on failure frees what it made and gives null.
template <class T, class Make, class Free>
T **make_table(uint32_t n, Make make, Free release)
{
    // With n = 0 one slot is still asked for, so a null return means that memory ran out and not
    // that the table is empty.
    auto **table = static_cast<T **>(qv_alloc0(sizeof(T *) * (n == 0 ? 1 : n)));
    if (table == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < n; ++i)
        if ((table[i] = make()) == nullptr) {
            // Slots 0 to i - 1 are filled at this point and slot i is null. With n = 4 and the
            // third make failing, i is 2 and members 0 and 1 are released before the table itself.
            for (uint32_t j = 0; j < i; ++j)
                release(table[j]);
            qv_free(table);
            return nullptr;
        }
    return table;
}

}  // namespace

// Builds the members as a chain: each step runs only while ok is still true, so the first failure
// stops all later allocations. The half-built engine then goes through the normal teardown, which
// is why a member added here also needs its release in rm_rux_engine.
rux_engine *init_rux_engine()
{
    // The record must start zeroed. Members after a failed step, and those made only later such as
    // result_sets and heaps with their counts, are read by the teardown as null or 0.
    auto *engine = static_cast<rux_engine *>(qv_alloc0(sizeof(rux_engine)));
    if (engine == nullptr)
        return nullptr;
    bool ok = (engine->parsed = init_rux_protocol_parsed_obj()) != nullptr;
    ok = ok && (engine->result = init_rux_result()) != nullptr;
    ok = ok && (engine->heap = init_sheap(kHeapEntries, nullptr)) != nullptr;
    ok = ok && (engine->trie100 = init_trie(kTrieEntries)) != nullptr;
    // The loop variable is a reference to the array slot, so the new table lands in the engine
    // itself. After a failure the loop still runs on, but makes nothing more.
    for (dl_tab *&tab : engine->tabs)
        ok = ok && (tab = init_dl_tab(kScratchSize)) != nullptr;
    for (d_string *&str : engine->strs)
        ok = ok && (str = init_d_string(kScratchSize)) != nullptr;
    ok = ok && (engine->tab_pool = init_dl_engine()) != nullptr;
    ok = ok && (engine->strings = init_ds_engine()) != nullptr;
    ok = ok && (engine->string_table = init_d_strings(kScratchSize)) != nullptr;
    ok = ok && (engine->hash = init_hash_long(kHashBuckets)) != nullptr;
    ok = ok && (engine->afp_heap = init_afpheap(kAfpEntries, nullptr, nullptr, nullptr)) != nullptr;
    ok = ok && (engine->bsearch_results = init_bsearch_result_engine()) != nullptr;
    ok = ok && (engine->grammar = init_ty_engine()) != nullptr;
    // Has to be made before intconstr_parser, which receives this pointer a few lines below.
    ok = ok && (engine->int_constraints = init_rux_int_constraint_engine()) != nullptr;
    ok = ok && (engine->bsearch_parser = init_bsearch_query_expr_parser_engine()) != nullptr;
    ok = ok && (engine->simple_parser = init_simple_query_expr_parser_engine()) != nullptr;
    ok = ok && (engine->blnconstr_parser = init_boolean_constraints_expr_parser_engine()) != nullptr;
    ok = ok && (engine->intconstr_parser = init_int_constraints_expr_parser_engine(engine->int_constraints)) != nullptr;
    ok = ok && (engine->matchers = init_pcre_matcher_engine()) != nullptr;
    ok = ok && (engine->bits = init_d_bits(kBits)) != nullptr;
    ok = ok && (engine->context = init_rux_context()) != nullptr;
    ok = ok && (engine->objects = init_dt_engine()) != nullptr;
    ok = ok && (engine->inner_result = init_rux_result()) != nullptr;
    ok = ok && (engine->demand_record_pool = init_plmr(kDemandBlock)) != nullptr;
    ok = ok && (engine->demand_alph_pool = init_plmr(kDemandBlock)) != nullptr;
    ok = ok && (engine->trace = init_rux_trace()) != nullptr;
    ok = ok && (engine->sortexpr = init_sortexpr_engine()) != nullptr;
    ok = ok && (engine->wildcard_parser = init_parsed_wildcard_term_engine()) != nullptr;
    ok = ok && (engine->socket_readers = init_bsockin_engine(kSocketBuffer)) != nullptr;
    engine->max_wildcard_expansions = RUX_ENGINE_MAX_WILDCARD_EXPANSIONS;
    engine->wildcard_distance = 0;
    engine->limits = {RUX_REQUEST_MAX_DEPTH, RUX_REQUEST_MAX_TERMS, RUX_REQUEST_MAX_VALUES, RUX_REQUEST_MAX_EXPANSIONS};
    ok = ok && (engine->request_line = init_d_string(kScratchSize)) != nullptr;
    // One exit for all failures: the caller gets either a complete engine or null, never a partial
    // one.
    if (!ok) {
        rm_rux_engine(engine, 0);
        return nullptr;
    }
    return engine;
}

// Accepts a complete engine as well as one that init_rux_engine gave up on halfway. The order
// matters where one member uses another, so keep dependants ahead of what they point to when
// adding a release.
void rm_rux_engine(rux_engine *engine, query_speller *, int32_t owner)
{
    if (engine == nullptr)
        return;
    // The on-demand index goes with its loader.
    rm_on_demand_rux(engine);
    release_speller_parts_rux_engine(engine);
    rm_proximity_info(engine->prox_info, owner);
    rm_rux_protocol_parsed_obj(engine->parsed, owner);
    free_result_sets(engine);
    rm_rux_result(engine->result, owner);
    // Null when an earlier step of init_rux_engine failed, for example the making of result. The
    // same holds for the other members tested before their release.
    if (engine->heap != nullptr)
        rm_sheap(engine->heap, owner);
    free_heaps(engine);
    rm_trie(engine->trie100, owner);
    for (dl_tab *tab : engine->tabs)
        free_dl_tab(tab);
    for (d_string *str : engine->strs)
        free_d_string(str);
    if (engine->tab_pool != nullptr)
        rm_dl_engine(engine->tab_pool, owner);
    if (engine->strings != nullptr)
        rm_ds_engine(engine->strings, owner);
    if (engine->string_table != nullptr)
        rm_d_strings(engine->string_table, owner);
    free_hash_long(engine->hash);
    // The heap first: records it still holds go back to the pool, which frees them.
    free_afpheap(engine->afp_heap);
    free_bsearch_result_engine(engine->bsearch_results);
    if (engine->grammar != nullptr)
        rm_ty_engine(engine->grammar, owner);
    free_bsearch_query_expr_parser_engine(engine->bsearch_parser);
    free_simple_query_expr_parser_engine(engine->simple_parser);
    free_boolean_constraints_expr_parser_engine(engine->blnconstr_parser);
    // The parser was made with a pointer to int_constraints, so it goes before the engine it
    // refers to.
    free_int_constraints_expr_parser_engine(engine->intconstr_parser);
    free_rux_int_constraint_engine(engine->int_constraints);
    free_pcre_matcher_engine(engine->matchers);
    free_rux_word_orders(engine->word_orders);
    free_d_bits(engine->bits);
    rm_rux_context(engine->context, owner);
    // init_rux_engine does not make hquery, qa_answers or question_router, so they are still null
    // here on an engine that never got them.
    rm_rux_hquery(engine->hquery, owner);
    rm_qa_result(engine->qa_answers);
    rm_tis_engine(engine->question_router, 0);
    if (engine->objects != nullptr)
        rm_dt_engine(engine->objects, owner);
    rm_rux_result(engine->inner_result, owner);
    // Made on first use by a search over components.
    rm_rux_global_info_result(engine->global_info, owner);
    rm_rux_trace(engine->trace, owner);
    free_sortexpr_engine(engine->sortexpr);
    free_parsed_wildcard_term_engine(engine->wildcard_parser);
    if (engine->socket_readers != nullptr)
        free_bsockin_engine(engine->socket_readers);
    free_d_string(engine->request_line);
    // Last, because every release above reads its pointer out of this record.
    qv_free(engine);
}

void rm_rux_engine(rux_engine *engine, int32_t owner)
{
    rm_rux_engine(engine, nullptr, owner);
}

void free_rux_engine(rux_engine *engine, int32_t owner)
{
    rm_rux_engine(engine, nullptr, owner);
}

// Each step's answer is merged with |=, which evaluates its right side every time. Rewriting it
// with || would skip the remaining trims as soon as one step had given something back.
int give_back_scratch_rux_engine(rux_engine *engine)
{
    if (engine == nullptr)
        return 0;
    int given = give_back_rux_protocol_parsed_obj(engine->parsed);
    // Each parser keeps a grammar engine of its own beside the engine's shared one. The null tests
    // protect the step from parser to grammar; for a parser that is absent, a null entry goes to
    // trim_ty_engine.
    for (ty_engine *parser : {engine->grammar, engine->bsearch_parser != nullptr ? engine->bsearch_parser->grammar : nullptr,
                              engine->simple_parser != nullptr ? engine->simple_parser->grammar : nullptr,
                              engine->blnconstr_parser != nullptr ? engine->blnconstr_parser->grammar : nullptr,
                              engine->intconstr_parser != nullptr ? engine->intconstr_parser->grammar : nullptr,
                              engine->sortexpr != nullptr ? engine->sortexpr->parse_engine : nullptr})
        given |= trim_ty_engine(parser);
    given |= trim_ds_engine(engine->strings, RUX_ENGINE_KEEP);
    if (engine->simple_parser != nullptr)
        given |= trim_ds_engine(engine->simple_parser->strings, RUX_ENGINE_KEEP);
    // The two numbers are the bound and the size to return to: a request line grown past 65536
    // goes back to 100, while one of 5000 keeps its room for the next request.
    given |= shrink_d_string(engine->request_line, RUX_ENGINE_KEEP, kScratchSize);
    for (d_string *str : engine->strs)
        given |= shrink_d_string(str, RUX_ENGINE_KEEP, kScratchSize);
    return given;
}

// The table stays the engine's, so callers must not free it. With 8 sets held, asking for 5
// returns the same 8, and asking for 12 frees them and makes 12, which invalidates pointers kept
// from the earlier call. Sets handed out again are not emptied here.
rux_result **get_rux_result_set_rux_engine(rux_engine *engine, uint32_t n)
{
    if (engine->result_sets != nullptr && engine->nb_result_sets >= n)
        return engine->result_sets;
    // Freed before the new table is made, so the two are never held together. If the making fails,
    // the engine is left with null and 0, and the next call simply tries again.
    free_result_sets(engine);
    engine->result_sets = make_table<rux_result>(n, init_rux_result, [](rux_result *r) { rm_rux_result(r, 0); });
    // The count follows the pointer only on success; otherwise free_result_sets would walk a null
    // table.
    if (engine->result_sets != nullptr)
        engine->nb_result_sets = n;
    return engine->result_sets;
}

sheap **get_sheap_set_rux_engine(rux_engine *engine, uint32_t size, uint32_t n)
{
    if (engine->heaps != nullptr && engine->nb_heaps >= n)
        return engine->heaps;
    free_heaps(engine);
    // make_table calls its maker without arguments, so the lambda carries size. The second lambda
    // releases with owner 0, as free_heaps does.
    engine->heaps = make_table<sheap>(n, [size]() { return init_sheap(size, nullptr); },
                                      [](sheap *h) { rm_sheap(h, 0); });
    if (engine->heaps != nullptr)
        engine->nb_heaps = n;
    return engine->heaps;
}

