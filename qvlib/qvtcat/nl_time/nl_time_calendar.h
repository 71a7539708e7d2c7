// The meaning of each day and time predicate: calendar arithmetic on a qv_time, with the
// argument texts turned into numbers by a normalisation classifier.
#pragma once

#include <cstdint>

struct classifier;
struct classifier_engine;
struct d_string;
struct qv_time;
struct qv_time_engine;

// A classifier with the scratch its look-ups write into.
struct nl_time_norm {
    const classifier *cl;
    classifier_engine *engine;
    d_string *key;
    d_string *info;   // the last look-up's information text
};

// The information of prefix + text into norm.info: 1, or 0 when absent.
int lookup_nl_time_norm(const nl_time_norm &norm, const char *prefix, const char *text);
// The same, read as a decimal number into *value (0 when absent or not a number).
int lookup_number_nl_time_norm(int32_t *value, const nl_time_norm &norm, const char *prefix, const char *text);

// Outcome of a day predicate.
enum nl_time_day_outcome { NL_TIME_DAY_FAILED = 0, NL_TIME_DAY_SET = 1, NL_TIME_DAY_UNKNOWN = 2 };

// value holds "now" on entry and the day the predicate names on return. args are the
// first fact's argument texts (absent ones ""). UNKNOWN leaves value as it was; FAILED when
// a look-up or the written date failed (value then meaningless).
nl_time_day_outcome apply_day_predicate_nl_time(qv_time *value, const char *predicate, const char *const *args,
                                                uint32_t nb_args, const nl_time_norm &norm, qv_time_engine *times);

// Sets the clock time of value by a time predicate, with arg the text of argument 0 and now
// the current time. 1, or 0 when a look-up failed or gave no "H:MM". An unknown predicate,
// or a relative one without relative_time, leaves value as it is (1 after its look-up).
int apply_time_predicate_nl_time(qv_time *value, const qv_time *now, const char *predicate, const char *arg,
                                 int relative_time, const nl_time_norm &norm);

// "H:MM" read into hour and minute: 1, or 0 for another text.
int parse_clock_nl_time(int32_t *hour, int32_t *minute, const char *text);
