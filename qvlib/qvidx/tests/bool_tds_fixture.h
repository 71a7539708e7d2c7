// Coded and further term-document lists built in memory for the Boolean membership tests,
// and the answers of a query over documents 0 to 9.
#pragma once

#include <string>
#include <vector>

#include "qvidx/qv_index/qv_bool_tds.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvzp/vbyte.h"

namespace bool_tds_fixture {

// Coded lists of (document gap, frequency) postings, one after the other; tdpos per term.
struct lists {
    // The coded postings of all terms; tdpos holds the byte offset at which a term's list starts.
    std::string td;
    dl_tab *ft = init_dl_tab(8);
    dl_tab *tdpos = init_dl_tab(8);
    dl_tab *idxp_ft = init_dl_tab(8);
    dl_tab *idxp_tdpos = init_dl_tab(8);
    FILE *tdp = tmpfile();
    // Counts 32-bit words, not postings: each posting adds two.
    uint32_t tdp_entries = 0;

    // Documents must come in ascending order, as each is stored as its distance from the one
    // before, the first from 0. For {2, 5, 9} the gaps are 2, 3 and 4, each followed by the
    // frequency 1.
    void coded(uint32_t term, const std::vector<uint32_t> &docs)
    {
        set_at_dl_tab(tdpos, term, static_cast<int32_t>(td.size()));
        set_at_dl_tab(ft, term, static_cast<int32_t>(docs.size()));
        uint32_t last = 0;
        for (uint32_t d : docs) {
            unsigned char buffer[10];
            uint32_t n = compress_one_long_alpha_byte_32(buffer, d - last);
            n += compress_one_long_alpha_byte_32(buffer + n, 1);
            td.append(reinterpret_cast<const char *>(buffer), n);
            last = d;
        }
    }
    // Stores document numbers as they are, not as gaps. A first list {1, 4} writes 1, 1, 4, 1, so
    // the next term's list starts at entry 4.
    void further(uint32_t term, const std::vector<uint32_t> &docs)
    {
        set_at_dl_tab(idxp_tdpos, term, static_cast<int32_t>(tdp_entries));
        set_at_dl_tab(idxp_ft, term, static_cast<int32_t>(docs.size()));
        for (uint32_t d : docs) {
            const uint32_t entry[2] = {d, 1};
            fwrite(entry, 4, 2, tdp);
            tdp_entries += 2;
        }
        // Empties the stdio buffer, so the file holds the whole list even for a reader that
        // doesn't go through this stream.
        fflush(tdp);
    }
    ~lists()
    {
        free_dl_tab(ft);
        free_dl_tab(tdpos);
        free_dl_tab(idxp_ft);
        free_dl_tab(idxp_tdpos);
        p_fclose(tdp);
    }
};

// Element d of the result is the answer for document d. One cursor serves all ten documents in
// ascending order, so whatever it keeps between calls is tested too; old picks which of the two
// membership functions is asked.
inline std::vector<int> answers(qv_index *index, const std::vector<std::vector<uint32_t>> &clauses, bool old)
{
    bool_tds_cursor *cursor = init_bool_tds_cursor(static_cast<uint32_t>(clauses.size()));
    for (uint32_t i = 0; i < clauses.size(); i++)
        set_clause_bool_tds_cursor(cursor, i, clauses[i].data(), static_cast<uint32_t>(clauses[i].size()), index);
    std::vector<int> out;
    for (uint32_t d = 0; d < 10; d++)
        out.push_back(old ? is_doc_in_bool_tds_old(d, cursor, index) : is_doc_in_bool_tds(d, cursor, index));
    rm_bool_tds_cursor(cursor);
    return out;
}

} // namespace bool_tds_fixture
