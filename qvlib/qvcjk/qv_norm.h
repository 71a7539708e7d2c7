// qv_norm: the per-language normaliser the CJK suffix-array builder applies to every token
// text before adding it. It carries one language code; only code 4 changes text (ASCII
// capitals lowered, every other byte kept, so UTF-8 passes unchanged).
#pragma once

#include <cstdint>

struct d_string;

constexpr int32_t QV_NORM_LOWER_ASCII = 4;   // the one code that changes text

struct qv_norm {
    int32_t language;   // 0 after init_qv_norm
};

qv_norm *init_qv_norm();                                  // language 0; null without memory
void set_language_qv_norm(qv_norm *norm, int32_t language);
// out replaced by the normal form of the NUL-terminated text; 1, or 0 without memory.
int normalize_qv_norm(d_string *out, const char *text, const qv_norm *norm);
void free_qv_norm(qv_norm *norm);                         // null passes
