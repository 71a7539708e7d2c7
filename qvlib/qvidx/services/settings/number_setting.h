// number_setting: the numeric values of the services' KEY=value configuration lines (the
// event database, the update server, the updater, the scheduler). A value is read as its
// leading decimal digits, blanks before them allowed, as these files always were; one that
// does not begin with a digit (empty, a word, a sign) or whose digits pass what the setting
// holds is refused instead of read as 0 or cut short, so a mistyped setting stops its loader
// with a message rather than silently meaning "no time-out" or "any port".
#pragma once

#include <cstdint>

// 1 with *out set; 0 with "<service>: <key><value> is not a number\n" raised (the value cut
// to 40 bytes, line end left out) and *out unchanged. key is written as given ("PORT=").
int read_number_setting(const char *service, const char *key, const char *value, int32_t *out);
