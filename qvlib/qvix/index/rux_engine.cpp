// The per-thread query engine's own bookkeeping: request bounds, trace contexts, the cache.
#include "qvix/index/rux_engine.h"

#include "qvmemd/mem.h"
#include "qvqa/tis_router/tis_router.h"
#include "qvqa/tqd/tqd.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

constexpr uint32_t kScratchSize = 100;
// Only the size handed to init_dp_tab. The loops below ask the table for its current size instead
// of using this constant.
constexpr uint32_t kTraceContexts = 100;

}  // namespace

// ---------------------------------------------------------------------------------------------- request bounds

namespace {

// Counts n more against a limit; past it, the request is refused once with its reason.
int take(uint32_t *used, uint32_t n, uint32_t limit, const char *what)
{
    // Summed in 64 bits: 10 used plus 4294967295 more would wrap to 9 in 32 bits and pass the
    // limit.
    const uint64_t wanted = static_cast<uint64_t>(*used) + n;
    if (wanted > limit) {
        // Setting the counter to limit + 1 marks the request as refused. With limit 5 and 4 used,
        // asking for 3 raises the error and leaves 6; any later call still returns 0 but raises
        // nothing. Reaching exactly 5 is allowed.
        if (*used <= limit)
            QV_RAISE(QV_ERR_ERROR, "Request refused: more than %u %s", limit, what);
        *used = limit + 1;
        return 0;
    }
    *used = static_cast<uint32_t>(wanted);
    return 1;
}

}  // namespace

// Without this reset between requests, one request's use would count against the next, and a
// refusal would persist.
void clear_usage_rux_engine(rux_engine *engine)
{
    if (engine != nullptr)
        engine->usage = {};
}

// Without an engine there are no limits, so the answer is 1; the other bounds below do the same.
int take_terms_rux_engine(rux_engine *engine, uint32_t n)
{
    return engine == nullptr ? 1 : take(&engine->usage.terms, n, engine->limits.max_terms, "query terms");
}

int take_values_rux_engine(rux_engine *engine, uint32_t n)
{
    return engine == nullptr ? 1 : take(&engine->usage.values, n, engine->limits.max_values, "values in lists");
}

int take_expansion_rux_engine(rux_engine *engine)
{
    return engine == nullptr ? 1
                             : take(&engine->usage.expansions, 1, engine->limits.max_expansions, "wildcard terms");
}

// Compares the given depth and keeps no count, so each call that is too deep raises its own error.
// A depth equal to max_depth passes.
int check_depth_rux_engine(rux_engine *engine, uint32_t depth)
{
    if (engine == nullptr || depth <= engine->limits.max_depth)
        return 1;
    QV_RAISE(QV_ERR_ERROR, "Request refused: query nested more than %u deep", engine->limits.max_depth);
    return 0;
}

// Reads the engine without a null test, unlike the bounds above, so the caller must have one.
rux_query_stat *get_rux_query_stat_rux_engine(rux_engine *engine)
{
    return engine->query_stat;
}

namespace {

// The worker's mapping engine, once its first question made the router engine.
tqd_engine *mapping_engine(const rux_engine *engine)
{
    return engine != nullptr && engine->question_router != nullptr ? engine->question_router->mapping : nullptr;
}

}  // namespace

// Null can mean no engine, no router engine yet, or no facts; the caller cannot tell which. The
// two getters below behave alike.
void *get_tqd_question_lei_result_rux_engine(rux_engine *engine)
{
    tqd_engine *mapping = mapping_engine(engine);
    return mapping != nullptr ? mapping->facts : nullptr;
}

void *get_tqd_question_lei_engine_rux_engine(rux_engine *engine)
{
    tqd_engine *mapping = mapping_engine(engine);
    return mapping != nullptr ? mapping->fact_scratch : nullptr;
}

void *get_tqd_trace_rux_engine(rux_engine *engine)
{
    tqd_engine *mapping = mapping_engine(engine);
    return mapping != nullptr ? mapping->trace : nullptr;
}

rux_trace *get_rux_trace_rux_engine(rux_engine *engine)
{
    return engine->trace;
}

void set_trace_rux_engine(rux_engine *engine, int32_t flag)
{
    engine->trace_flag = flag;
}

// ------------------------------------------------------------------ trace

rux_trace *init_rux_trace()
{
    // The block is zeroed, so nb_contexts starts at 0.
    auto *trace = static_cast<rux_trace *>(qv_alloc0(sizeof(rux_trace)));
    if (trace == nullptr)
        return nullptr;
    trace->contexts = init_dp_tab(kTraceContexts);
    if (trace->contexts == nullptr) {
        qv_free(trace);
        return nullptr;
    }
    return trace;
}

// Empties the strings but keeps them in their slots for reuse by get_context_rux_trace. It walks
// the whole table, not just nb_contexts, and skips slots that never got a string.
void clear_rux_trace(rux_trace *trace)
{
    for (uint32_t i = 0; i < get_size_buff_dp_tab(trace->contexts); ++i) {
        auto *s = static_cast<d_string *>(get_at_dp_tab(trace->contexts, i));
        if (s != nullptr)
            clear_d_string(s);
    }
    trace->nb_contexts = 0;
}

// Makes the string of slot i on first use; the trace keeps ownership, and rm_rux_trace frees it.
// Null means that memory or the table slot could not be had.
d_string *get_context_rux_trace(rux_trace *trace, uint32_t i)
{
    auto *s = static_cast<d_string *>(get_at_dp_tab(trace->contexts, i));
    if (s == nullptr) {
        if ((s = init_d_string(kScratchSize)) == nullptr)
            return nullptr;
        // A string the table did not take has no other owner, so it is freed here.
        if (call_set_at_dp_tab(trace->contexts, i, s) == nullptr) {
            free_d_string(s);
            return nullptr;
        }
    }
    // Tracks the highest slot asked for, plus one, not the number of strings: asking for slot 4
    // first gives 5, with slots 0 to 3 still empty.
    if (i >= trace->nb_contexts)
        trace->nb_contexts = i + 1;
    return s;
}

uint32_t get_nb_contexts_rux_trace(const rux_trace *trace)
{
    return trace->nb_contexts;
}

void rm_rux_trace(rux_trace *trace, int32_t)
{
    if (trace == nullptr)
        return;
    // The strings go before the table, which holds the only pointers to them.
    for (uint32_t i = 0; i < get_size_buff_dp_tab(trace->contexts); ++i)
        free_d_string(static_cast<d_string *>(get_at_dp_tab(trace->contexts, i)));
    free_dp_tab(trace->contexts);
    qv_free(trace);
}

// Returns string literals, which the caller must not free; a code not listed gets the general
// text.
const char *reason_rux_request_failure(int32_t failure)
{
    switch (failure) {
    case RUX_REQUEST_NOT_PARSED: return "request does not parse";
    case RUX_REQUEST_NOT_VALID: return "request not valid";
    case RUX_REQUEST_TOO_LONG: return "request line too long";
    case RUX_REQUEST_INCOMPLETE: return "request line not complete in time";
    case RUX_REQUEST_NO_INDEX: return "index not available";
    default: return "request failed";
    }
}

// ------------------------------------------------------------------ cache

rux_cache *init_rux_cache()
{
    return static_cast<rux_cache *>(qv_alloc0(sizeof(rux_cache)));
}

void rm_rux_cache(rux_cache *cache, int32_t)
{
    qv_free(cache);
}

void clear_rux_cache(rux_cache *) {}

void add_result_rux_cache(rux_cache *, const char *, uint32_t) {}

// Answers QV_NONE for every key, as add_result_rux_cache keeps nothing.
uint32_t get_result_rux_cache(const rux_cache *, const char *)
{
    return QV_NONE;
}
