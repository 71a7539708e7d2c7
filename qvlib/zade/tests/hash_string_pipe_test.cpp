// A stream that stops right before its id-mapping flag reads as a table without the
// mapping from a pipe too, not only from a file or memory: the pipe's end is found by
// looking ahead.
#include <gtest/gtest.h>

#include <string>

#include "qvtest/qv_test_support.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"

TEST(HashStringPipe, AStreamEndingBeforeTheFlagReadsAsOneWithoutMapping)
{
    hash_string *table = init_hash_string(50, 0);
    ASSERT_NE(table, nullptr);
    add_elt_hash_string(table, "alpha", 1);
    add_elt_hash_string(table, "beta", 2);
    std::string stream = qv_test::bytes_written_by([table](FILE *file) { EXPECT_EQ(write_hash_string(file, table), 1); });
    ASSERT_EQ(stream.substr(stream.size() - 4), qv_test::le32(0));   // no mapping: the flag ends it
    stream.resize(stream.size() - 4);

    FILE *pipe = qv_test::pipe_of(stream);
    ASSERT_NE(pipe, nullptr);
    hash_string *read = read_hash_string(pipe);
    EXPECT_EQ(fgetc(pipe), EOF);
    fclose(pipe);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(nb_elt_hash_string(read), 2u);
    EXPECT_EQ(get_info_hash_string("beta", read), 2u);
    EXPECT_EQ(read->ids, nullptr);
    free_hash_string(read);
    free_hash_string(table);
}
