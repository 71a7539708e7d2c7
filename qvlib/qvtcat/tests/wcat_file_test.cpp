// Tests of the weighted category matcher's record: round trips in both versions and both
// matcher forms, cut and damaged streams, failing writes and the stand-alone file.
#include "qvtcat/wcat/wcat_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "qvltk/fpat.h"
#include "qvstd/common_options.h"
#include "qvtcat/tests/wcat_test_support.h"
#include "qvtcat/wcat/wcat.h"

namespace {

using wcat_test::BuildFiles;
using wcat_test::reported;
using wcat_test::Reported;
using wcat_test::wcat_guard;

// With both matchers "the NASA rocket" scores 1 + 0.5 = 1.5 and reaches the space threshold of 1.
// Without the case-sensitive term it scores 0.5 and is not reported, so that text tells the two
// versions apart.
const char kWeights[] =
    "__threshold,sports:2.5\ngoal,sports:1\nmatch point,sports:2\n"
    "__threshold,space:1\nNASA_C,space:1\nrocket,space:0.5\n";
const char *const kTexts[] = {"a goal and a match point", "the NASA rocket", "nasa rocket rocket", "none"};

std::string bytes_of(const wcat *w, int32_t version, int with_tokenizer)
{
    return qv_test::bytes_written_by(
        [&](FILE *f) { EXPECT_EQ(write_version_wcat(f, w, version, with_tokenizer), 1); });
}

// The stream is closed before the record is returned, so the record has to stand without it. The
// caller owns the result, which is null when the bytes are refused.
wcat *read_bytes(const std::string &bytes)
{
    FILE *f = qv_test::stream_of(bytes);
    wcat *w = read_wcat(f);
    fclose(f);
    return w;
}

struct WcatFile : ::testing::Test {
    // Must stay declared before built, whose initialiser calls files.build.
    BuildFiles files;
    wcat_guard built{files.build(kWeights)};
    void SetUp() override
    {
        ASSERT_NE(built.w, nullptr);
        // One id for two categories, so the streams written below carry a map that is not empty:
        // category 0 is reported as 12, while category 1 lies past the map and keeps its number.
        built.w->id_map = new int32_t[1]{12};
        built.w->id_map_length = 1;
    }
};

TEST_F(WcatFile, RoundTripsInEveryVersionAndForm)
{
    for (int32_t version : {1, 2})
        for (int with_tokenizer : {1, 0}) {
            SCOPED_TRACE(testing::Message() << "version " << version << " tokenizer " << with_tokenizer);
            const std::string bytes = bytes_of(built.w, version, with_tokenizer);
            wcat_guard back{read_bytes(bytes)};
            ASSERT_NE(back.w, nullptr);
            // Writing the record read back must give the same bytes, which covers stored values
            // that the checks below do not look at one by one.
            EXPECT_EQ(bytes_of(back.w, version, with_tokenizer), bytes);
            EXPECT_EQ(back.w->nb_categories, 2);
            EXPECT_EQ(back.w->id_map_length, 1);
            // Version 1 has no case-sensitive matcher.
            EXPECT_EQ(back.w->case_matcher != nullptr, version == 2);
            // Version 1 carries the tokenizer even when it is written with with_tokenizer 0, so
            // only version 2 without a tokenizer leaves the matcher without one.
            const bool carries = with_tokenizer || version == 1;
            EXPECT_EQ(get_tkzo_fpat(back.w->matcher) != nullptr, carries);
            if (!carries) {
                // The tokenizer comes with the load, before any match.
                EXPECT_TRUE(reported(back.w, kTexts[0]).empty());
                set_wcat_tokenizer(back.w, get_tkzo_fpat(built.w->matcher));
                EXPECT_NE(get_tkzo_fpat(back.w->matcher), nullptr);
            }
            for (const char *text : kTexts) {
                // What the built matcher reports without the case-sensitive terms there.
                fpat *case_matcher = built.w->case_matcher;
                // The case-sensitive matcher is taken out for one call only. It has to be put back
                // before the comparison, as the later version 2 rounds use the same built record
                // and its guard still has to release it.
                if (version == 1)
                    built.w->case_matcher = nullptr;
                const std::vector<Reported> expected = reported(built.w, text);
                built.w->case_matcher = case_matcher;
                EXPECT_EQ(reported(back.w, text), expected) << text;
            }
        }
}

TEST_F(WcatFile, NewestVersionUnlessTheTimeStampIsOld)
{
    // The time stamp is a setting outside the record, so the old value is put back at the end for
    // the tests that run afterwards.
    const int32_t previous = get_qv_write_time_stamp();
    // A stamp of 0 gives version 2, and the other two rows are neighbours on either side of the
    // change from version 1 to 2.
    for (auto [date, version] : {std::pair{0, 2}, {20061206, 1}, {20061207, 2}}) {
        set_qv_write_time_stamp(date);
        EXPECT_EQ(version_for_date_wcat(), version) << date;
        const std::string bytes =
            qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_wcat(f, built.w), 1); });
        int32_t stored = 0;
        ASSERT_GE(bytes.size(), 8u);
        // The version is the second 4-byte word, after the file type.
        memcpy(&stored, bytes.data() + 4, 4);
        EXPECT_EQ(stored, version) << date;
    }
    set_qv_write_time_stamp(previous);
}

TEST_F(WcatFile, EveryCutStreamIsRefused)
{
    for (int32_t version : {1, 2}) {
        const std::string bytes = bytes_of(built.w, version, 1);
        qv_test::ErrorRecorder errors;
        // n stops one short of the full size, so each proper prefix is tried, from the empty
        // stream to the one lacking its last byte.
        for (size_t n = 0; n < bytes.size(); n++) {
            wcat *w = read_bytes(bytes.substr(0, n));
            EXPECT_EQ(w, nullptr) << n;
            rm_wcat(w, 0);
        }
    }
}

TEST_F(WcatFile, DamagedWordsAreRefusedBeforeAllocating)
{
    const std::string bytes = bytes_of(built.w, 2, 1);
    struct Damage {
        const char *name;
        size_t at;
        int32_t value;
        const char *message;
    };
    // The first three words of the stream are the type at byte 0, the version at 4 and the
    // category count at 8. Each row overwrites one of them in a new copy, so the message belongs
    // to that damage alone.
    const Damage damages[] = {
        {"type", 0, 7, "Incorrect file type\n"},
        {"version", 4, 3, "Unknown version\n"},
        {"category count", 8, 0x3FFFFFFF, "Truncated"},
        {"negative category count", 8, -1, "Corrupt weighted category matcher\n"},
    };
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.name);
        std::string damaged = bytes;
        memcpy(&damaged[d.at], &d.value, 4);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_bytes(damaged), nullptr);
        EXPECT_TRUE(errors.any_starts_with(d.message)) << errors.last();
    }
    // An id map announcing more ids than follow: the map length sits before the last word.
    std::string damaged = bytes_of(built.w, 1, 1);
    // This many ids of 4 bytes would take 2 GiB, while the stream holds a single id after the
    // count. The refusal must come from the bytes that are left.
    const int32_t huge = 0x20000000;
    memcpy(&damaged[damaged.size() - 8], &huge, 4);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(read_bytes(damaged), nullptr);
    EXPECT_TRUE(errors.any_starts_with("Truncated")) << errors.last();
}

TEST_F(WcatFile, FailingWritesAreReported)
{
    for (int32_t version : {1, 2}) {
        uint64_t calls = 0;
        {
            // A run without faults counts the write calls first. The loop below then makes each of
            // them fail in turn, numbered from 1, so a write whose result went unchecked would
            // show up as a returned 1.
            qv_test::FailingStream sound;
            EXPECT_EQ(write_version_wcat(sound.file(), built.w, version, 1), 1);
            calls = sound.write_calls();
        }
        ASSERT_GT(calls, 0u);
        for (uint64_t call = 1; call <= calls; call++) {
            qv_test::FailingStream stream(qv_test::StreamFault{call, true});
            EXPECT_EQ(write_version_wcat(stream.file(), built.w, version, 1), 0) << call;
        }
    }
    qv_test::ErrorRecorder errors;
    // A record fresh from init_wcat has nothing built into it, and write_wcat refuses it with a
    // message.
    wcat *empty = init_wcat();
    EXPECT_EQ(write_wcat(stdout, empty), 0);
    EXPECT_EQ(errors.last(), "Incomplete weighted category matcher\n");
    rm_wcat(empty, 0);
}

TEST_F(WcatFile, StandAloneFile)
{
    const std::string path = files.dir.at("matcher.wcat");
    ASSERT_EQ(save_wcat(path.c_str(), built.w), 1);
    wcat_guard loaded{load_wcat(path.c_str())};
    ASSERT_NE(loaded.w, nullptr);
    EXPECT_EQ(reported(loaded.w, kTexts[0]), reported(built.w, kTexts[0]));

    qv_test::ErrorRecorder errors;
    const std::string missing = files.dir.at("none.wcat");
    // The length is given because the bytes contain zeros, at which a plain C string would end.
    const std::string other = files.dir.write("other.bin", std::string("\1\0\0\0\5\0\0\0", 8));
    // The location line, then the reason.
    const std::regex location("\\[qvtcat/wcat/wcat,[0-9]+,load_wcat\\] error 0\\.\n");
    for (const auto &[file, reason] : {std::pair{missing, "Unable to open " + missing + ".\n"},
                                       std::pair{other, "Unknown file type in " + other + ".\n"}}) {
        EXPECT_EQ(load_wcat(file.c_str()), nullptr);
        const std::string &text = errors.last();
        // Keeps the subtraction below from wrapping around when the recorded text is shorter than
        // the reason.
        ASSERT_GE(text.size(), reason.size());
        EXPECT_TRUE(std::regex_match(text.substr(0, text.size() - reason.size()), location)) << text;
        EXPECT_EQ(text.substr(text.size() - reason.size()), reason);
    }
}

}  // namespace
