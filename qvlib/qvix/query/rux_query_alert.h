// rux_query_alert: the named alerts of a result set (the search rewrote its query by the
// query mapping, the speller has a suggestion, ...), each with its values, and the merging
// of alerts and Boolean returns when the result sets of several components are glued.
#pragma once

#include <cstdint>

struct d2_strings;
struct d_string;
struct d_strings;
struct dl_tab;
struct rux_boolean_return;

struct rux_query_alert_result {
    uint32_t nb_alerts;
    d_strings *names;     // one per alert, in order of first use
    dl_tab *nb_values;    // per alert
    d2_strings *values;   // row = alert, column = value number
};

rux_query_alert_result *init_rux_query_alert_result();   // empty; null when no memory
void clear_rux_query_alert_result(rux_query_alert_result *alerts);
void rm_rux_query_alert_result(rux_query_alert_result *alerts, int32_t owner);   // null passes

// Appends a copy of value to the alert named exactly name (bytes, case-sensitive), which
// is created with no values first when new. 1, or 0 when a table could not grow.
int add_rux_query_alert_result(rux_query_alert_result *alerts, const char *name, const char *value);
// "ALERT=name\n", each value and "\n", then "END_ALERT\n" per alert; empty without alerts.
int to_string_rux_query_alert_result(d_string *out, const rux_query_alert_result *alerts);

// The side results of one part of a glued result set; only parts in state 1 count.
struct rux_result_part {
    int32_t state;
    const rux_query_alert_result *alerts;   // null for none
    const rux_boolean_return *bln;          // null for none
};

// Merges the parts' alerts and Boolean returns into a glued result set's (both cleared
// first). Only the first part's MAPPING alert is carried. Equal Boolean terms add their
// counts; when two or more parts returned terms, each field (the text between "xybt-" and
// the next "-", else before the first ":") keeps its max_bln most frequent terms. 1, or 0
// when memory ran out.
int merge_query_alerts(rux_query_alert_result *alerts, rux_boolean_return *bln, const rux_result_part *parts,
                       uint32_t nb_parts, uint32_t max_bln);
