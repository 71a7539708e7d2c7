// Postings of a builder-only index, read straight from its chunk file P.0.cnk.
#include <sys/mman.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "qvix/index/rux.h"
#include "qvix/build/rux_builder.h"
#include "qvix/build/rux_builder_state.h"
#include "qvix/index/rux_index_files.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/list_set.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

// A read-only shared mapping, unmapped when it goes.
struct mapped_file {
    void *bytes = nullptr;
    uint64_t size = 0;
    ~mapped_file()
    {
        if (bytes != nullptr)
            munmap(bytes, size);
    }
};

}  // namespace

// Appends to out the payload of each chunk record listed for term, in list order, and returns the
// number of bytes added. A term with no records in memory gives QV_NONE, and a failure gives 0.
// Bytes from records copied before a failure stay in out.
uint64_t mmap_load_toc_from_builder_chunk_rux_builder(d_string *out, const rux *index, uint32_t term,
                                                       rux_engine *engine)
{
    (void)engine;
    const rux_builder *b = index->builder;
    if (b == nullptr || b->chunk_records == nullptr || term >= b->chunk_records->nb_lists ||
        get_at_dl_tab(b->chunk_records->counts, term) == 0)
        return QV_NONE;
    dl_tab *positions = init_dl_tab(16);
    if (positions == nullptr)
        return 0;
    const uint32_t n = dump_list_long_list_set(positions, term, b->chunk_records);
    const std::string path = name_rux_index_file(get_buff_d_string(index->prefix), RUX_FILE_CHUNK);
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        free_dl_tab(positions);
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", path.c_str());
        return 0;
    }
    struct stat status;
    mapped_file map;
    if (fstat(fileno(file), &status) == 0 && status.st_size > 0) {
        map.size = static_cast<uint64_t>(status.st_size);
        map.bytes = mmap(nullptr, map.size, PROT_READ, MAP_SHARED, fileno(file), 0);
        // MAP_FAILED is not a null pointer, so it is turned into one. The test below and the
        // destructor then need to know a single value for "no mapping".
        if (map.bytes == MAP_FAILED)
            map.bytes = nullptr;
    }
    // A mapping stays valid after its descriptor is closed, so the file can go before the bytes
    // are read.
    p_fclose_rux(file);
    if (map.bytes == nullptr) {
        free_dl_tab(positions);
        return 0;
    }
    const auto *bytes = static_cast<const unsigned char *>(map.bytes);
    uint64_t total = 0;
    for (uint32_t i = 0; i < n; i++) {
        const uint64_t at = static_cast<uint32_t>(positions->values[i]);
        // A position or length from a damaged state must not lead the copy out of the file.
        if (at > map.size || map.size - at < 12 ||
            static_cast<uint32_t>(qv_decode_le(bytes + at, 4)) != term ||
            qv_decode_le(bytes + at + 8, 4) > map.size - at - 12) {
            free_dl_tab(positions);
            QV_RAISE(QV_ERR_ERROR, "the term chunk offset is not correct\n");
            return 0;
        }
        // A record is the term in 4 bytes, 4 bytes not read here, the length in 4 bytes, then the
        // payload. With a map of 100 bytes and a record at 80, 20 bytes remain, so a length up to
        // 8 passes the test above.
        const uint64_t length = qv_decode_le(bytes + at + 8, 4);
        if (memcat_d_string(out, bytes + at + 12, length) == 0) {
            free_dl_tab(positions);
            return 0;
        }
        total += length;
    }
    free_dl_tab(positions);
    return total;
}

