/*
 * Rewrites each term's postings from the index's lists into a second file in records of up to 20,
 * then switches the index over to it. Lists are read through get_td_qv_index with skip_td held at
 * 0, coded again as gaps and written one record at a time. The index's positions, file handle and
 * path change only after the whole file is written and flushed, so a failed write leaves those as
 * they were.
 */
#include "qvidx/qv_index/qv_index_skip_td.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_term_lookup.h"
#include "qvmemd/mem.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvzp/vbyte.h"

int apply_skip_td_qv_index(qv_index *index)
{
    if (index == nullptr || index->td_path == nullptr || index->tdpos == nullptr)
        return 0;
    const std::string path = std::string(index->td_path) + "s";
    // Opened for reading too: the blocked reader uses this same file afterwards.
    FILE *file = fopen(path.c_str(), "w+b");
    if (file == nullptr)
        return 0;
    const uint32_t w = index->td_width == 0 ? 1 : index->td_width;
    const uint32_t kept = std::min<uint32_t>(w, 3);
    // The lists are read in their coded form while they are rewritten: the blocked reader
    // must not see a file still being written.
    const uint32_t was_skip = index->skip_td;
    index->skip_td = 0;
    // New positions wait here because get_td_qv_index still finds each old list through tdpos
    // while the loop runs.
    std::vector<uint32_t> new_pos(index->max_term + 1, 0);
    dl_tab *list = init_dl_tab(1);
    std::vector<unsigned char> record;
    uint64_t offset = 0;
    bool ok = list != nullptr;
    for (uint32_t term = 0; ok && term <= index->max_term; term++) {
        new_pos[term] = static_cast<uint32_t>(offset);
        const uint32_t n = get_td_qv_index(list, term, index);
        const int32_t *values = get_pointer_dl_tab(list);
        uint32_t last_doc = 0, last_third = 0;
        for (uint32_t start = 0; ok && start < n; start += SKIP_TD_RECORD) {
            const uint32_t count = std::min<uint32_t>(SKIP_TD_RECORD, n - start);
            // Five bytes is the most a 32-bit number takes at 7 bits a byte: 20 postings of 3
            // numbers need up to 4 + 300 bytes.
            record.assign(4 + static_cast<size_t>(count) * kept * 5, 0);
            uint32_t length = 0;
            for (uint32_t i = start; i < start + count; i++) {
                const int32_t *row = values + static_cast<uint64_t>(i) * w;
                const auto doc = static_cast<uint32_t>(row[0]);
                unsigned char *at = record.data() + 4;
                // Documents 7, 9 and 15 are stored as 7, 2 and 6. last_doc is reset per term, not
                // per record, so a record can only be decoded after those before it.
                length += compress_one_long_alpha_byte_32(at + length, doc - last_doc);
                last_doc = doc;
                if (kept > 1)
                    length += compress_one_long_alpha_byte_32(at + length, static_cast<uint32_t>(row[1]));
                if (kept > 2) {
                    length += compress_one_long_alpha_byte_32(at + length, static_cast<uint32_t>(row[2]) - last_third);
                    last_third = static_cast<uint32_t>(row[2]);
                }
            }
            for (int k = 0; k < 4; k++)
                record[static_cast<size_t>(k)] = static_cast<unsigned char>(length >> (8 * k));
            ok = fwrite(record.data(), 1, length + 4, file) == length + 4;
            offset += length + 4;
        }
    }
    free_dl_tab(list);
    // tdpos holds 32-bit offsets, so a file past 4294967295 bytes is refused rather than recorded
    // with wrapped positions.
    ok = ok && offset <= UINT32_MAX && fflush(file) == 0;
    index->skip_td = was_skip;
    if (!ok) {
        fclose(file);
        QV_RAISE(QV_ERR_ERROR, "Unable to write %s", path.c_str());
        return 0;
    }
    for (uint32_t term = 0; term <= index->max_term; term++)
        set_at_dl_tab(index->tdpos, term, static_cast<int32_t>(new_pos[term]));
    if (index->skip_file != nullptr)
        fclose(index->skip_file);
    qv_free(index->skip_buffer);
    index->skip_file = file;
    index->skip_buffer = qv_strdup(path.c_str());
    index->skip_td = 1;
    return 1;
}
