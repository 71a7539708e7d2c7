// A loaded Unicode database and case map are shared by threads without a lock: several
// threads normalise, compare and change case over the same objects at once.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvtest/qv_test_support.h"
#include "qvuni/case_mapping.h"
#include "qvuni/unicode_db.h"

TEST(UnicodeDbThreads, ReadersShareOneDatabaseAndOneCaseMap)
{
    const std::string excerpt = qv_test::source_path("qvlib/qvuni/tests/testdata/unicode_data_excerpt.txt");
    unicode_db *db = load_from_txt_unicode_db(excerpt.c_str());
    case_mapping *cm = build_case_mapping(excerpt.c_str());
    ASSERT_NE(db, nullptr);
    ASSERT_NE(cm, nullptr);
    // The A with ring and acute must join into the one unit U+01FA, while the a with its two marks
    // is expected to come out as it went in.
    const std::u16string decomposed = u"\u0041\u030A\u0301\u0061\u0316\u030A";
    const std::u16string composed = u"\u01FA\u0061\u0316\u030A";
    const auto *in = reinterpret_cast<const uint16_t *>(decomposed.c_str());
    const auto *expected = reinterpret_cast<const uint16_t *>(composed.c_str());

    // Each thread writes only its own slot and the vector is not resized while they run, so the
    // counters need no lock.
    std::vector<int> failures(4, 0);
    std::vector<std::thread> threads;
    // t is captured by value because the loop goes on changing it; the database, the case map and
    // the texts are shared by reference.
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&, t] {
            d_ustring *out = init_d_ustring(16);
            d_string *utf8 = init_d_string(16);
            for (int i = 0; i < 300; i++) {
                normalize_C_unicode(out, in, db);
                if (std::u16string(reinterpret_cast<const char16_t *>(out->buff)) != composed)
                    failures[t]++;
                // The position counts composed units: the a is unit 3 of in, but unit 1 once A and
                // its marks are one.
                if (uni_strcmp(in, expected, db) != 0 || uni_strstr(in, expected + 1, db) != 1)
                    failures[t]++;
                tolower_all_utf8_char_case_mapping(utf8, "\xC3\x85" "B", cm);
                if (std::string(utf8->buff) != "\xC3\xA5" "b")
                    failures[t]++;
            }
            free_d_ustring(out);
            free_d_string(utf8);
        });
    // All threads must have ended before the counters are read and the shared objects freed.
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < 4; t++)
        EXPECT_EQ(failures[t], 0) << "thread " << t;
    rm_case_mapping(cm, 0);
    rm_unicode_db(db, 0);
}
