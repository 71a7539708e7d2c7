// Boolean membership over coded and further term-document lists, from a mapping and from a
// file read by position.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bool_tds_fixture.h"

namespace {

using bool_tds_fixture::answers;
using bool_tds_fixture::lists;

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

// An index without .idxp/.tdp has no further-list tables; a list file shorter than its
// counts says ends where its bytes end, rather than reading zeros as postings of document 0.
TEST(QvBoolTds, NoFurtherTablesAndCutListFiles)
{
    lists l;
    l.coded(1, {0, 3});
    l.coded(2, {4});
    qv_index index{};
    index.td_width = 2;
    index.ft = l.ft;
    index.tdpos = l.tdpos;
    index.td_map = reinterpret_cast<const unsigned char *>(l.td.data());
    index.td_map_size = l.td.size();
    EXPECT_EQ(answers(&index, {{1, 2}}, false), (std::vector<int>{1, 0, 0, 1, 1, 0, 0, 0, 0, 0}));

    // Term 2's posting lies past the end of the mapping and of the file.
    index.td_map_size = static_cast<uint64_t>(get_at_dl_tab(l.tdpos, 2));
    set_at_dl_tab(l.tdpos, 3, static_cast<int32_t>(l.td.size()));
    set_at_dl_tab(l.ft, 3, 2);   // term 3: two postings announced, no bytes at all
    EXPECT_EQ(answers(&index, {{2, 3}}, false), std::vector<int>(10, 0));
    FILE *td = tmpfile();
    fwrite(l.td.data(), 1, static_cast<size_t>(index.td_map_size), td);
    fflush(td);
    index.td_map = nullptr;
    index.td_map_size = 0;
    index.td_file = td;
    EXPECT_EQ(answers(&index, {{2, 3}}, false), std::vector<int>(10, 0));
    // Further lists announced beyond the end of the .tdp file.
    index.has_idxp = 1;
    index.tdp_file = l.tdp;
    index.idxp_ft = l.idxp_ft;
    index.idxp_tdpos = l.idxp_tdpos;
    set_at_dl_tab(l.idxp_ft, 2, 1);
    set_at_dl_tab(l.idxp_tdpos, 2, 40);
    EXPECT_EQ(answers(&index, {{2}}, false), std::vector<int>(10, 0));
    p_fclose(td);
}

} // namespace
