// The out-of-line parts of the byte sources: the look-ahead end test and the block reader
// that never lets an unchecked count decide an allocation.
#include "qvstd/byte_cursor.h"

#include <algorithm>

#include "qvmemd/mem.h"

bool qv_file_source::at_end()
{
    if (left >= 0)
        return left == 0;
    const int next = getc(file);
    if (next == EOF)
        return true;
    ungetc(next, file);
    return false;
}

namespace {

// First allocation for a source that cannot tell its size; each further one doubles.
constexpr uint64_t kFirstChunk = uint64_t{1} << 16;

template <class Source>
void *read_block(Source &source, uint64_t n)
{
    if (n == 0 || !source.need(n))
        return nullptr;
    uint64_t capacity = source.remaining() >= 0 ? n : std::min(n, kFirstChunk);
    auto *block = static_cast<unsigned char *>(qv_alloc(capacity));
    if (block == nullptr)
        return nullptr;
    uint64_t got = 0;
    for (;;) {
        got += source.read(block + got, capacity - got);
        if (got == n)
            return block;
        if (got < capacity)
            break;   // the data ended first
        const uint64_t grown = std::min(n, 2 * capacity);
        auto *bigger = static_cast<unsigned char *>(qv_realloc(block, grown));
        if (bigger == nullptr)
            break;
        block = bigger;
        capacity = grown;
    }
    qv_free(block);
    return nullptr;
}

}  // namespace

void *qv_read_block(qv_file_source &source, uint64_t n)
{
    return read_block(source, n);
}

void *qv_read_block(qv_vio_source &source, uint64_t n)
{
    return read_block(source, n);
}
