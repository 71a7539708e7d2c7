// Type-bit changes by internal and external id, and the .modif file.
#include "qvidx/qv_index/qv_index_type_change.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"
#include "zade/g_hash_long.h"

namespace {

// n documents with external ids base, base + 1, ...; types of 2 and 3 sets (one row byte).
struct TypedDocs {
    qv_index_docs docs{};
    qv_index index{};

    TypedDocs(uint32_t n, int32_t base)
    {
        docs.nb_docs = n;
        docs.nb_types = 2;
        docs.sets_per_type = init_dl_tab(2);
        set_at_dl_tab(docs.sets_per_type, 0, 2);
        set_at_dl_tab(docs.sets_per_type, 1, 3);
        docs.nb_sets = 5;
        docs.type_bytes = 1;
        docs.type_bits_length = n;
        docs.type_bits = init_d_string(n);
        docs.type_bits->length = n;
        docs.extern_to_intern = init_g_hash_long(16);
        for (uint32_t i = 0; i < n; i++)
            add_elt_g_hash_long(docs.extern_to_intern, base + static_cast<int32_t>(i), i);
        index.docs = &docs;
    }
    ~TypedDocs()
    {
        free_dl_tab(docs.sets_per_type);
        free_d_string(docs.type_bits);
        free_g_hash_long(docs.extern_to_intern);
    }
    unsigned char row(uint32_t doc) const { return static_cast<unsigned char>(docs.type_bits->buff[doc]); }
};

TEST(QvIndexTypeChange, BitOfATypeCountsAfterTheBitsOfTheTypesBefore)
{
    TypedDocs t(3, 100);
    // Bit 1 of type 1 is row bit 3: value 0x10 of the first byte.
    EXPECT_EQ(set_type_value_qv_index_type(&t.index, "0", 1, 1, 1), 1);
    EXPECT_EQ(t.row(0), 0x10);
    EXPECT_EQ(set_type_value_qv_index_type(&t.index, "2", 0, 0, 5), 1);
    EXPECT_EQ(t.row(2), 0x80);
    EXPECT_EQ(set_type_value_qv_index_type(&t.index, "2", 0, 0, 0), 1);
    EXPECT_EQ(t.row(2), 0x00);
    // An id equal to nb_docs, a type or bit the table does not have: nothing changes.
    EXPECT_EQ(set_type_value_qv_index_type(&t.index, "3", 0, 0, 1), 0);
    EXPECT_EQ(set_type_value_qv_index_type(&t.index, "1", 2, 0, 1), 0);
    EXPECT_EQ(set_type_value_qv_index_type(&t.index, "1", 0, 2, 1), 0);
    EXPECT_EQ(set_type_value_qv_index_type(&t.index, "x", 0, 0, 1), 0);
    EXPECT_EQ(t.row(1), 0x00);
}

TEST(QvIndexTypeChange, ExternalIdsReachTheAuxIndex)
{
    TypedDocs main(2, 10);
    TypedDocs aux(2, 20);
    main.index.has_aux = 1;
    main.index.aux = &aux.index;
    EXPECT_EQ(set_type_value_with_externid_qv_index_type(&main.index, 11, 0, 1, 1), 1);
    EXPECT_EQ(main.row(1), 0x40);
    EXPECT_EQ(set_type_value_with_externid_qv_index_type(&main.index, 21, 1, 2, 1), 1);
    EXPECT_EQ(aux.row(1), 0x08);   // row bit 4
    EXPECT_EQ(set_type_value_with_externid_qv_index_type(&main.index, 30, 0, 0, 1), 0);
    // An id the map gives at or past nb_docs names no document.
    add_elt_g_hash_long(main.docs.extern_to_intern, 40, 2);
    EXPECT_EQ(set_type_value_with_externid_qv_index_type(&main.index, 40, 0, 0, 1), 0);
}

TEST(QvIndexTypeChange, ModifFileAppliesDigitLinesOnly)
{
    TypedDocs t(8, 0);
    std::memset(t.docs.type_bits->buff, 0xFF, 8);
    qv_test::ScratchDir dir;
    const std::string path = dir.write("x.modif",
                                       "7\t0\t3\t0\n"          // type 0 has 2 bits: refused
                                       "7\t1\t1\t0\n"          // clears row bit 3 of document 7
                                       "x5\t0\t0\t0\n"         // not a digit first: ignored
                                       "# 6\t0\t0\t0\n"
                                       "6\t0\t1\t0\r\n"        // clears row bit 1 of document 6
                                       "5\t1\n"                // missing fields read 0: clears bit 0 of type 1
                                       "4\n"                   // type 0, bit 0, value 0
                                       "99999999999\t0\t0\t0\n");
    EXPECT_EQ(load_type_change_qv_index_type(&t.index, path.c_str()), 1);
    EXPECT_EQ(t.row(7), 0xEF);
    EXPECT_EQ(t.row(6), 0xBF);
    EXPECT_EQ(t.row(5), 0xDF);
    EXPECT_EQ(t.row(4), 0x7F);
    EXPECT_EQ(t.row(0), 0xFF);
    EXPECT_EQ(load_type_change_qv_index_type(&t.index, dir.at("none.modif").c_str()), 0);
}

// A table without type bits (an index rebuilt from a memory image) changes nothing.
TEST(QvIndexTypeChange, TableWithoutTypeBitsChangesNothing)
{
    TypedDocs t(2, 0);
    d_string *bits = t.docs.type_bits;
    t.docs.type_bits = nullptr;
    EXPECT_EQ(set_type_value_qv_index_type(&t.index, "1", 0, 0, 1), 0);
    EXPECT_EQ(set_type_value_with_externid_qv_index_type(&t.index, 1, 0, 0, 1), 0);
    t.docs.type_bits = bits;
}

}  // namespace
