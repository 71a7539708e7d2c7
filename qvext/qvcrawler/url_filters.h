// url_filters: the crawler's URL filter set. A restricted list and an excluded list each
// hold at most one automaton, the union of every pattern added to it; a URL passes when
// the restricted automaton (if any) accepts it whole and the excluded one (if any) does
// not. Patterns are the toolkit's regular expressions, used unescaped: a prefix holding
// "." or "?" keeps their meaning. One set per crawler, shared by the spiders.
#pragma once

#include <cstdint>

struct fso;
struct qvrwlock;

struct url_filter_list {
    fso *automaton;   // the union of the list's patterns, or null
    uint32_t count;   // 0 or 1: automata held
};

struct url_filters {
    url_filter_list restricted;   // URLs must match when not empty
    url_filter_list excluded;     // URLs must not match
    qvrwlock *lock;               // read for checks, write for additions
};

// Life cycle. init gives null when memory ran out (reported); free passes null.
url_filters *init_url_filters();
void free_url_filters(url_filters *set);

// Compiles the pattern and unites it with the list's automaton (minimised and pruned):
// 1, or 0 when it does not compile or the union failed (the list is then as before).
int add_restricted_url_filters(url_filters *set, const char *pattern);
int add_excluded_url_filters(url_filters *set, const char *pattern);
// 1 when the URL passes both lists, else 0 (a null URL never passes).
int is_allowed_url_filters(url_filters *set, const char *url);

// Builders from configuration lists of count texts; excluded non-zero fills the excluded
// list. Each answers how many patterns were added. A prefix P becomes "P.*"; an extension
// E becomes ".*\.E(?:\?.*)?" (E at the end, optionally with a query); a regular expression
// is taken as written.
uint32_t add_prefix_list_url_filters(const char *const *list, uint32_t count, url_filters *set, int excluded);
uint32_t add_extension_list_url_filters(const char *const *list, uint32_t count, url_filters *set, int excluded);
uint32_t add_regex_list_url_filters(const char *const *list, uint32_t count, url_filters *set, int excluded);
