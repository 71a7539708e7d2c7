// Tests of the charset ids of CJK encoding codes and their labels.
#include <gtest/gtest.h>

#include "qvcharlang/charset_ids.h"
#include "qvstd/d_string.h"
#include "zade/japanese_encoding/cjkcharset.h"

namespace {

// Ids run one above the code up to code 9; codes 10 and 11 have none and give 0, so from code 12
// on the id is one below the code. Ids 13 to 15 exist but carry no label of their own.
TEST(CharsetIds, EveryCjkCodeMapsToItsIdAndLabel)
{
    struct Case {
        int32_t code, id;
        const char *label;
    };
    const Case cases[] = {
        {0, 1, "J_SJS"},   {1, 2, "J_EUC"},  {2, 3, "J_JIS"},  {3, 4, "J_UNI"},
        {4, 5, "C_BIG5"},  {5, 6, "C_GB"},   {6, 7, "C_CNS"},  {7, 8, "C_EUC"},
        {8, 9, "C_UNI"},   {9, 10, "K_KIS"}, {10, 0, "UNKNOWN_ENCODING"}, {11, 0, "UNKNOWN_ENCODING"},
        {12, 11, "K_UNI"}, {13, 12, "ASC"},  {14, 13, "UNKNOWN_ENCODING"}, {15, 14, "UNKNOWN_ENCODING"},
        {16, 15, "UNKNOWN_ENCODING"}, {CJK_ENC_UCS2_UNKNOWN, 0, "UNKNOWN_ENCODING"},
        {CJK_ENC_UNDETERMINED, 0, "UNKNOWN_ENCODING"}, {-1, 0, "UNKNOWN_ENCODING"},
        {1000000, 0, "UNKNOWN_ENCODING"},
    };
    // One string is reused for every case, so each label must fully replace the one before it,
    // whether longer or shorter.
    d_string *label = strdup_d_string("previous");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        const int32_t id = cjk_charset_to_lingp_charset(c.code);
        EXPECT_EQ(id, c.id);
        ASSERT_EQ(id_to_str_lingp_charset(label, id), 1);
        EXPECT_STREQ(get_buff_d_string(label), c.label);
        EXPECT_STREQ(label_lingp_charset(id), c.label);
    }
    // Ids without a label still return 1 and write the unknown label; 0 is not the sign of an
    // unknown id.
    for (int32_t id : {-5, 13, 16, 1 << 30}) {
        ASSERT_EQ(id_to_str_lingp_charset(label, id), 1);
        EXPECT_STREQ(get_buff_d_string(label), "UNKNOWN_ENCODING");
    }
    free_d_string(label);
}

}  // namespace
