// The query, the per-thread engine, the result and the call that ties them: facts from the
// day string decide the date, facts from the time string the clock time.
#include <cstring>

#include "qvcl/classifier.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/lei/lei_extract.h"
#include "qvtcat/lei/lei_result.h"
#include "qvtcat/nl_time/nl_time.h"
#include "qvtcat/nl_time/nl_time_calendar.h"
#include "qvzp/qv_time.h"
#include "zade/dt_engine.h"

namespace {

constexpr uint32_t kMaxArgs = 3;   // no predicate reads past argument 2

// "Now": the query's clock when set, else the system's; null when no record could be made.
qv_time *take_now(qv_time_engine *times, const nl_time_query *query)
{
    // An unset zone may show as a null or an empty buffer; both are passed on as null, which means
    // the local zone.
    const char *zone = get_buff_d_string(query->zone);
    if (zone != nullptr && *zone == '\0')
        zone = nullptr;
    return query->has_clock != 0 ? get_time_qv_time_engine(times, query->clock_seconds, zone)
                                 : get_current_time_qv_time_engine(times, zone);
}

// The result takes value (from times), giving its previous one back first.
void replace_time(nl_time_result *result, qv_time *value, qv_time_engine *times)
{
    // The old value goes back to the engine stored with it, not to times, because a result may be
    // reused with another engine. Afterwards the result owns the new value and the caller must not
    // release it. Two nulls just empty the result.
    if (result->time != nullptr && result->engine != nullptr)
        release_time_qv_time_engine(result->engine, result->time);
    result->time = value;
    result->engine = times;
}

// The scratch strings of one call, borrowed from the fact engine scratch's pool.
struct call_strings {
    dt_lent_ds predicate, concept_name, key, info;
    dt_lent_ds args[kMaxArgs];
    // The initialiser names three argument strings by hand, so it must change together with
    // kMaxArgs.
    explicit call_strings(dt_engine *pool)
        : predicate(pool), concept_name(pool), key(pool), info(pool), args{dt_lent_ds(pool), dt_lent_ds(pool), dt_lent_ds(pool)}
    {
    }
    // A pool that cannot lend a string leaves its item null, so this must hold before an item is
    // used.
    bool ok() const
    {
        bool all = predicate.item != nullptr && concept_name.item != nullptr && key.item != nullptr && info.item != nullptr;
        for (const dt_lent_ds &a : args)
            all = all && a.item != nullptr;
        return all;
    }
};

// Facts of text by engine; false when there is none. The first fact's predicate and argument
// texts (absent ones empty) go to the strings; *nb_args their number.
bool first_fact(call_strings &s, uint32_t *nb_args, const char *text, const lei *engine, nl_time_query *query,
                nl_time_engine *e)
{
    *nb_args = 0;
    if (engine == nullptr)
        return false;
    // The facts replace those of the previous call in e->facts. That is why the day's predicate
    // and arguments are copied into strings, and why the day must be dealt with before the time
    // string is extracted.
    extract_lei(e->facts, text, engine, query->context, e->scratch);
    if (get_nb_facts_lei_result(e->facts) == 0)
        return false;
    get_fact_predicate_lei_result(s.predicate.item, 0, e->facts, engine);
    // A fact with five arguments is cut to three, which keeps the index within args.
    const uint32_t n = get_fact_nb_args_lei_result(0, e->facts);
    *nb_args = n < kMaxArgs ? n : kMaxArgs;
    for (uint32_t k = 0; k < kMaxArgs; k++) {
        // The slots beyond the fact's own arguments are emptied too, because the day and time
        // calls share these strings and a time fact must not see the day's arguments.
        strcpy_d_string(s.args[k].item, "");
        if (k < *nb_args && get_fact_arg_lei_result(s.concept_name.item, s.args[k].item, 0, k, e->facts, engine) != 1)
            strcpy_d_string(s.args[k].item, "");
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- engine
nl_time_engine *init_nl_time_engine()
{
    auto *e = static_cast<nl_time_engine *>(qv_alloc0(sizeof(nl_time_engine)));
    if (e == nullptr)
        return nullptr;
    // The chain stops at the first failure and leaves the later pointers null from the zeroed
    // allocation, so free_nl_time_engine can be given a half-built engine.
    if ((e->scratch = init_lei_engine()) == nullptr || (e->facts = init_lei_result()) == nullptr ||
        (e->times = init_qv_time_engine()) == nullptr || (e->lookup = init_classifier_engine()) == nullptr) {
        free_nl_time_engine(e);
        return nullptr;
    }
    return e;
}

void free_nl_time_engine(nl_time_engine *e)
{
    if (e == nullptr)
        return;
    rm_lei_engine(e->scratch, nullptr, 0);
    rm_lei_result(e->facts, 0);
    // A result that still holds a time from this engine must be released before this point, since
    // it gives the time back here.
    free_qv_time_engine(e->times);
    rm_classifier_engine(e->lookup, 0);
    qv_free(e);
}

// ---------------------------------------------------------------- query
nl_time_query *init_nl_time_query()
{
    auto *q = static_cast<nl_time_query *>(qv_alloc0(sizeof(nl_time_query)));
    if (q == nullptr)
        return nullptr;
    // The other fields stay zero: no day, no time and no set clock, so a new query reads the
    // system clock.
    q->relative_time = 1;
    if ((q->day = init_d_string(100)) == nullptr || (q->time = init_d_string(100)) == nullptr ||
        (q->zone = init_d_string(16)) == nullptr || (q->context = init_lei_context(0)) == nullptr) {
        rm_nl_time_query(q, 0);
        return nullptr;
    }
    // Each string is one expression: never cut into sentences.
    set_no_sentence_tk_lei_context(q->context, 1);
    return q;
}

void rm_nl_time_query(nl_time_query *q, int32_t owner)
{
    if (q == nullptr || q->owner != owner)
        return;
    // Counts 0 and 1 both mean the last use, so a query fresh from init is freed by a single call.
    if (q->count > 1) {
        q->count--;
        return;
    }
    free_d_string(q->day);
    free_d_string(q->time);
    free_d_string(q->zone);
    rm_lei_context(q->context, owner);
    qv_free(q);
}

void clear_nl_time_query(nl_time_query *q)
{
    if (q == nullptr)
        return;
    // Only the flags drop. The old texts stay in their buffers, but get_time_nl_time does not read
    // them while the flags are 0.
    q->has_day = 0;
    q->has_time = 0;
}

int set_day_string_nl_time_query(nl_time_query *q, const char *text)
{
    // A failed copy returns before the flag is touched. An empty text still counts as a set day,
    // which then has to yield a fact; clear_nl_time_query is the way to unset it.
    if (q == nullptr || text == nullptr || strcpy_d_string(q->day, text) != 1)
        return 0;
    q->has_day = 1;
    return 1;
}

int set_time_string_nl_time_query(nl_time_query *q, const char *text)
{
    if (q == nullptr || text == nullptr || strcpy_d_string(q->time, text) != 1)
        return 0;
    q->has_time = 1;
    return 1;
}

void set_relative_time_nl_time_query(nl_time_query *q, int flag)
{
    if (q != nullptr)
        q->relative_time = flag;
}

void set_clock_nl_time_query(nl_time_query *q, int64_t seconds, const char *zone_name)
{
    // The zone is copied first, so when that fails neither the flag nor the seconds change.
    if (q == nullptr || strcpy_d_string(q->zone, zone_name != nullptr ? zone_name : "") != 1)
        return;
    q->has_clock = 1;
    q->clock_seconds = seconds;
}

void clear_clock_nl_time_query(nl_time_query *q)
{
    // The zone stays, so the system clock is then read in the zone last set, not in the local one.
    if (q != nullptr)
        q->has_clock = 0;
}

// ---------------------------------------------------------------- result
nl_time_result *init_nl_time_result() { return static_cast<nl_time_result *>(qv_alloc0(sizeof(nl_time_result))); }

void rm_nl_time_result(nl_time_result *r, int32_t owner)
{
    if (r == nullptr || r->owner != owner)
        return;
    if (r->count > 1) {
        r->count--;
        return;
    }
    // The time must go back to its engine before the record that names both is freed.
    replace_time(r, nullptr, nullptr);
    qv_free(r);
}

// The pointer is good only until the next get_time_nl_time call that replaces the value, or until
// the result is released.
qv_time *get_qv_time_nl_time_result(const nl_time_result *r) { return r != nullptr ? r->time : nullptr; }

// ---------------------------------------------------------------- the call
int get_time_nl_time(nl_time_result *result, nl_time_query *query, const nl_time *object, nl_time_engine *e)
{
    if (result == nullptr || query == nullptr || object == nullptr || e == nullptr)
        return 0;
    call_strings s(e->scratch->dt_engine);
    if (!s.ok())
        return 0;
    // Set again on each call, so a context changed since the query was made still treats the
    // string as one expression.
    set_no_sentence_tk_lei_context(query->context, 1);
    // This record is the working value: the day predicate changes it in place. Each path below
    // then either hands it to the result or releases it, never both.
    qv_time *now = take_now(e->times, query);
    if (now == nullptr)
        return 0;
    int outcome = 1;
    uint32_t nb_args = 0;
    if (query->has_day == 0) {
        replace_time(result, now, e->times);
    } else if (!first_fact(s, &nb_args, get_buff_d_string(query->day), object->day_lei, query, e)) {
        // The result is not touched here, so it keeps the time of an earlier call although 0 is
        // returned.
        release_time_qv_time_engine(e->times, now);
        outcome = 0;
    } else {
        const char *args[kMaxArgs];
        for (uint32_t k = 0; k < kMaxArgs; k++)
            args[k] = get_buff_d_string(s.args[k].item);
        const nl_time_norm norm{object->day_norm, e->lookup, s.key.item, s.info.item};
        switch (apply_day_predicate_nl_time(now, get_buff_d_string(s.predicate.item), args, nb_args, norm, e->times)) {
        case NL_TIME_DAY_SET:
            replace_time(result, now, e->times);
            break;
        case NL_TIME_DAY_UNKNOWN:
            // The value is left as it was; a result that never held one has nothing to give.
            release_time_qv_time_engine(e->times, now);
            // With a reused result the earlier date stands, and a time expression below is then
            // applied to it.
            outcome = result->time != nullptr ? 1 : 0;
            break;
        case NL_TIME_DAY_FAILED:
            release_time_qv_time_engine(e->times, now);
            outcome = 0;
            break;
        }
    }
    // A day that was not understood leaves no date for a clock time to go on.
    if (outcome == 1 && result->time != nullptr && query->has_time != 0) {
        // The result already holds the new date when the time string fails here, so its value is
        // to be used only after a 1.
        if (!first_fact(s, &nb_args, get_buff_d_string(query->time), object->time_lei, query, e))
            return 0;
        // The clock is read afresh because the first record has become the named day and may
        // belong to the result.
        qv_time *clock = take_now(e->times, query);
        if (clock == nullptr)
            return 0;
        const nl_time_norm norm{object->time_norm, e->lookup, s.key.item, s.info.item};
        // The result's time is changed in place. With the clock at 14:30, "tomorrow" has moved the
        // date by one day; an "on_the_hour_half_day" fact normalised to "4:00" then looks up
        // "4:00pm" and sets its hour on that date.
        outcome = apply_time_predicate_nl_time(result->time, clock, get_buff_d_string(s.predicate.item),
                                               get_buff_d_string(s.args[0].item), query->relative_time, norm);
        // The clock record was only read, so it goes back whether or not the predicate succeeded.
        release_time_qv_time_engine(e->times, clock);
    }
    return outcome;
}
