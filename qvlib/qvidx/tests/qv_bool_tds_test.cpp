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

} // namespace
