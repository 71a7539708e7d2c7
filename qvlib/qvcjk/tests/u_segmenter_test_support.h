// A stand-in Unicode segmenter for the tests and fuzz targets of the records that hold one:
// its body is one int32 value, written and read back, so that a record's file form can be
// checked before the real segmenter kinds exist. It never cuts text.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvcjk/u_segmenter_kinds.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvuni/u_tokenizer.h"

namespace u_segmenter_test {

inline void rm_held_value(u_tokenizer_o *segmenter, int32_t owner)
{
    if (segmenter->owner != owner)
        return;
    if (segmenter->count >= 2) {
        segmenter->count--;
        return;
    }
    qv_free(segmenter->object);
    free_u_tokenizer_o(segmenter);
}

inline int write_held_value(FILE *file, u_tokenizer_o *segmenter)
{
    return qv_write_int32_t(file, *static_cast<int32_t *>(segmenter->object));
}

// A new segmenter of kind tag holding value (use count 0), or null.
inline u_tokenizer_o *make_held_value(uint32_t tag, int32_t value)
{
    u_tokenizer_o *segmenter = init_u_tokenizer_o();
    if (segmenter == nullptr)
        return nullptr;
    auto *held = static_cast<int32_t *>(qv_alloc(sizeof(int32_t)));
    if (held == nullptr) {
        free_u_tokenizer_o(segmenter);
        return nullptr;
    }
    *held = value;
    segmenter->object = held;
    segmenter->type = static_cast<int32_t>(tag);
    segmenter->slots.write = write_held_value;
    segmenter->slots.rm = rm_held_value;
    return segmenter;
}

template <uint32_t Tag> u_tokenizer_o *read_held_value(FILE *file)
{
    int32_t value = 0;
    if (qv_try_read_int32_t(file, &value) == 0)
        return nullptr;
    u_tokenizer_o *segmenter = make_held_value(Tag, value);
    if (segmenter != nullptr)
        segmenter->slots.read = read_held_value<Tag>;
    return segmenter;
}

inline int32_t held_value(const u_tokenizer_o *segmenter)
{
    return *static_cast<const int32_t *>(segmenter->object);
}

// Registers the stand-in under the Japanese and Chinese tags where no real kind holds them.
// true when the stand-in serves both.
inline bool register_held_value_kinds()
{
    for (const u_segmenter_kind &kind :
         {u_segmenter_kind{U_SEGMENTER_JAPANESE, "held value (Japanese tag)", read_held_value<U_SEGMENTER_JAPANESE>,
                           nullptr},
          u_segmenter_kind{U_SEGMENTER_CHINESE, "held value (Chinese tag)", read_held_value<U_SEGMENTER_CHINESE>,
                           nullptr}})
        if (find_u_segmenter_kind(kind.tag) == nullptr)
            register_u_segmenter_kind(kind);
    return find_u_segmenter_kind(U_SEGMENTER_JAPANESE)->reader == read_held_value<U_SEGMENTER_JAPANESE> &&
        find_u_segmenter_kind(U_SEGMENTER_CHINESE)->reader == read_held_value<U_SEGMENTER_CHINESE>;
}

}   // namespace u_segmenter_test
