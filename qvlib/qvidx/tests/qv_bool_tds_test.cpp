// Boolean membership over coded and further term-document lists, from a mapping and from a
// file read by position.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvidx/qv_index/qv_bool_tds.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvzp/vbyte.h"

namespace {

// Coded lists of (document gap, frequency) postings, one after the other; tdpos per term.
struct lists {
    std::string td;
    dl_tab *ft = init_dl_tab(8);
    dl_tab *tdpos = init_dl_tab(8);
    dl_tab *idxp_ft = init_dl_tab(8);
    dl_tab *idxp_tdpos = init_dl_tab(8);
    FILE *tdp = tmpfile();
    uint32_t tdp_entries = 0;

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
    void further(uint32_t term, const std::vector<uint32_t> &docs)
    {
        set_at_dl_tab(idxp_tdpos, term, static_cast<int32_t>(tdp_entries));
        set_at_dl_tab(idxp_ft, term, static_cast<int32_t>(docs.size()));
        for (uint32_t d : docs) {
            const uint32_t entry[2] = {d, 1};
            fwrite(entry, 4, 2, tdp);
            tdp_entries += 2;
        }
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

std::vector<int> answers(qv_index *index, const std::vector<std::vector<uint32_t>> &clauses, bool old)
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

TEST(QvBoolTds, ConjunctionOfDisjunctionsFromMapAndFile)
{
    lists l;
    l.coded(1, {1, 4, 7});
    l.coded(2, {2, 4, 5});
    l.coded(3, {});
    l.further(3, {5, 9});
    qv_index index{};
    index.td_width = 2;
    index.ft = l.ft;
    index.tdpos = l.tdpos;
    index.has_idxp = 1;
    index.tdp_file = l.tdp;
    index.idxp_ft = l.idxp_ft;
    index.idxp_tdpos = l.idxp_tdpos;
    index.td_map = reinterpret_cast<const unsigned char *>(l.td.data());
    index.td_map_size = l.td.size();
    const std::vector<std::vector<uint32_t>> query = {{1, 3}, {2}};
    const std::vector<int> expected = {0, 0, 0, 0, 1, 1, 0, 0, 0, 0};
    EXPECT_EQ(answers(&index, query, false), expected);
    // Without the further lists document 5 loses its (1 or 3) match.
    EXPECT_EQ(answers(&index, query, true), (std::vector<int>{0, 0, 0, 0, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(answers(&index, {{3}}, false), (std::vector<int>{0, 0, 0, 0, 0, 1, 0, 0, 0, 1}));

    // The same lists read by position from a file.
    FILE *td = tmpfile();
    fwrite(l.td.data(), 1, l.td.size(), td);
    fflush(td);
    index.td_map = nullptr;
    index.td_map_size = 0;
    index.td_file = td;
    EXPECT_EQ(answers(&index, query, false), expected);
    p_fclose(td);

    // Zero clauses hold for every document; a clause without alternatives for none.
    EXPECT_EQ(answers(&index, {}, false), std::vector<int>(10, 1));
    EXPECT_EQ(answers(&index, {{1}, {}}, false), std::vector<int>(10, 0));
}

} // namespace
