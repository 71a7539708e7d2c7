// A heap string for the result and reference printers, which have no pools. Internal.
#pragma once

#include "qvstd/d_string.h"

struct lei_heap_string {
    d_string *s = init_d_string(64);
    lei_heap_string() = default;
    ~lei_heap_string() { free_d_string(s); }
    lei_heap_string(const lei_heap_string &) = delete;
    lei_heap_string &operator=(const lei_heap_string &) = delete;
    const char *text() const { return get_buff_d_string(s); }
};
