// The URL hash of a legacy index's documents: the bucket of a document's URL in the lookup
// tables that the updates and patches by URL build over an index's info strings.
#pragma once

#include <cstdint>

// (byte + 128 x h) mod n over the unsigned bytes of text up to its ending 0, from h = 0: a
// value below n. 0 when n is 0 or text is null (there is no bucket to name then).
uint32_t calc_url_hash_value_qv_index(const char *text, uint32_t n);
// The same over the first length bytes of text (a URL that is not 0-ended in its string).
uint32_t calc_url_hash_value_qv_index_n(const char *text, uint64_t length, uint32_t n);
