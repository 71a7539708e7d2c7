// Field mapping: numbering, lookups in each table, sharing by count, and the stored form
// through good, failing and truncated streams.
#include "qvix/index/field_mapping.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

using qv_test::ErrorRecorder;

namespace {

field_mapping *sample_mapping()
{
    field_mapping *mapping = init_field_mapping();
    EXPECT_NE(mapping, nullptr);
    for (const char *name : {"title", "body", "abstract"})
        add_std_field_field_mapping(mapping, name);
    for (const char *name : {"price", "year"})
        add_int_field_field_mapping(mapping, name);
    return mapping;
}

std::string written(field_mapping *mapping)
{
    return qv_test::bytes_written_by([&](FILE *file) { EXPECT_EQ(write_field_mapping(file, mapping), 1); });
}

TEST(FieldMapping, NumbersFollowListOrderAndEachTableAnswersOnlyItsOwnNames)
{
    field_mapping *mapping = sample_mapping();
    EXPECT_EQ(mapping->nb_std_fields, 3);
    EXPECT_EQ(mapping->nb_int_fields, 2);
    EXPECT_EQ(get_std_field_id_field_mapping("title", mapping), 0u);
    EXPECT_EQ(get_std_field_id_field_mapping("abstract", mapping), 2u);
    EXPECT_EQ(get_int_field_id_field_mapping("year", mapping), 1u);
    EXPECT_EQ(get_std_field_id_field_mapping("price", mapping), QV_NONE);   // integer field asked as standard
    EXPECT_EQ(get_int_field_id_field_mapping("body", mapping), QV_NONE);
    EXPECT_EQ(get_std_field_id_field_mapping("tit", mapping), QV_NONE);
    // A name given twice keeps its number and the count.
    EXPECT_EQ(add_std_field_field_mapping(mapping, "body"), 1u);
    EXPECT_EQ(mapping->nb_std_fields, 3);
    EXPECT_EQ(rm_field_mapping(mapping, 0), 0);
}

TEST(FieldMapping, RoundTripKeepsCountsAndNumbers)
{
    field_mapping *mapping = sample_mapping();
    const std::string bytes = written(mapping);
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(0, 4), qv_test::le32(3));
    field_mapping *back = qv_test::read_from_bytes(bytes, [](FILE *file) { return read_field_mapping(file); });
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->count, 0);
    EXPECT_EQ(back->nb_std_fields, 3);
    EXPECT_EQ(back->nb_int_fields, 2);
    EXPECT_EQ(get_std_field_id_field_mapping("body", back), 1u);
    EXPECT_EQ(get_int_field_id_field_mapping("price", back), 0u);
    EXPECT_EQ(get_int_field_id_field_mapping("title", back), QV_NONE);
    EXPECT_EQ(written(back), bytes);
    rm_field_mapping(back, 0);
    rm_field_mapping(mapping, 0);
}

TEST(FieldMapping, EmptyMappingRoundTrips)
{
    field_mapping *mapping = init_field_mapping();
    field_mapping *back = qv_test::read_from_bytes(written(mapping), [](FILE *file) { return read_field_mapping(file); });
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->nb_std_fields, 0);
    EXPECT_EQ(get_std_field_id_field_mapping("x", back), QV_NONE);
    rm_field_mapping(back, 0);
    rm_field_mapping(mapping, 0);
}

// An index and its router hold one mapping: the first release only lowers the count.
TEST(FieldMapping, SharedMappingOutlivesItsFirstHolder)
{
    field_mapping *mapping = sample_mapping();
    mapping->count++;   // the router takes it too
    EXPECT_EQ(rm_field_mapping(mapping, 0), 0);   // the index lets go
    EXPECT_EQ(get_std_field_id_field_mapping("body", mapping), 1u);
    EXPECT_EQ(rm_field_mapping(mapping, 0), 0);   // the router frees it (leaks would show under ASan)
    EXPECT_EQ(rm_field_mapping(nullptr, 0), 0);
}

TEST(FieldMapping, EveryTruncationIsRefused)
{
    field_mapping *mapping = sample_mapping();
    const std::string bytes = written(mapping);
    rm_field_mapping(mapping, 0);
    ErrorRecorder errors;
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        field_mapping *back =
            qv_test::read_from_bytes(bytes.substr(0, cut), [](FILE *file) { return read_field_mapping(file); });
        EXPECT_EQ(back, nullptr) << "cut at " << cut;
        rm_field_mapping(back, 0);
    }
}

TEST(FieldMapping, NegativeCountIsRefused)
{
    field_mapping *mapping = sample_mapping();
    std::string bytes = written(mapping);
    rm_field_mapping(mapping, 0);
    bytes.replace(0, 4, qv_test::le32(-1));
    ErrorRecorder errors;
    EXPECT_EQ(qv_test::read_from_bytes(bytes, [](FILE *file) { return read_field_mapping(file); }), nullptr);
    EXPECT_NE(errors.last().find("field mapping"), std::string::npos);
}

TEST(FieldMapping, WriterReportsEveryFailingWrite)
{
    field_mapping *mapping = sample_mapping();
    const std::string good = written(mapping);
    for (uint64_t call = 1;; call++) {
        qv_test::FailingStream stream({.fail_call = call});
        const int result = write_field_mapping(stream.file(), mapping);
        if (!stream.faulted()) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(stream.bytes(), good);
            break;
        }
        EXPECT_EQ(result, 0) << "write call " << call;
    }
    rm_field_mapping(mapping, 0);
}

}  // namespace

namespace {

TEST(FieldMapping, RefusedAllocationsLeaveNothingBehind)
{
    field_mapping *mapping = sample_mapping();
    const std::string bytes = written(mapping);
    rm_field_mapping(mapping, 0);
    ErrorRecorder errors;
    qv_test::run_fault_loop([] { return init_field_mapping(); }, [](field_mapping *m) { rm_field_mapping(m, 0); });
    qv_test::run_fault_loop(
        [&] { return qv_test::read_from_bytes(bytes, [](FILE *file) { return read_field_mapping(file); }); },
        [](field_mapping *m) { rm_field_mapping(m, 0); });
}

}  // namespace
