// The word tagger's stream form: round trips of every version, damaged streams, the
// failing writer, files and the settings' tagger.
#include <gtest/gtest.h>

#include <string>

#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvstd/lingp_info.h"
#include "qvtag/tests/wtagger_test_support.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

using namespace wtagger_test;

// Writes the fixture's tagger t_ to bytes and reads bytes back, so that expected tags come from
// the live tagger and not from a stored sample. stored() gives the current layout and stored_as()
// rebuilds an older one; tests cut or patch those bytes before handing them to read(). A tagger
// that read() returns belongs to the test, which releases it with rm_wtagger; a refused stream
// gives null.
class WtaggerFile : public WtaggerFixture {
  protected:
    std::string stored() const
    {
        return qv_test::bytes_written_by([&](FILE *f) { return write_wtagger(f, t_) == 1; });
    }
    // The record of an older layout: the parts of this tagger in that version's order.
    std::string stored_as(int32_t version) const
    {
        // The && chain stops at the first failed write, and its result tells bytes_written_by
        // whether the record is whole. The order of the parts is the format itself: type, version,
        // dictionary, model, tokenizer.
        return qv_test::bytes_written_by([&](FILE *f) {
            bool ok = qv_write_int32_t(f, WTAGGER_TYPE) && qv_write_int32_t(f, version) &&
                      write_wdic(f, t_->dictionary) && write_fsobject(t_->model, f) &&
                      write_tokenizer_o(get_tokenizer_o_wtagger(t_), f);
            // Version 1 ends after the tokenizer; version 2 adds a marker where a grammar could
            // follow.
            if (version == 2)
                ok = ok && qv_write_int32_t(f, WTAGGER_ABSENT);
            return ok;
        });
    }
    wtagger *read(const std::string &bytes) const
    {
        return qv_test::read_from_bytes(bytes, [](FILE *f) { return read_wtagger(f); });
    }
};

TEST_F(WtaggerFile, EveryVersionReadsBackToATaggerThatTagsAlike)
{
    const std::string want = tag("the cats runs");
    const std::string versions[] = {stored(), stored_as(2), stored_as(1)};
    for (const std::string &bytes : versions) {
        wtagger *back = read(bytes);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->grammar, nullptr);
        EXPECT_EQ(tagged("the cats runs", back, te_), want);
        rm_wtagger(back, 0);
    }
    // The stored record starts with its type and version, and ends with "no grammar".
    const std::string bytes = stored();
    // Both fields are four bytes, low byte first: 430238 is 0x0006909E, so the record opens with
    // 9E 90 06 00, then 03 00 00 00.
    EXPECT_EQ(bytes.substr(0, 8), qv_test::le32(430238) + qv_test::le32(3));
    EXPECT_EQ(bytes.substr(bytes.size() - 4), qv_test::le32(100000000));
}

// What is read writes the very bytes it was read from: a stored field that changed on the
// way would change every file rewritten from a loaded tagger.
TEST_F(WtaggerFile, WhatIsReadWritesTheSameBytes)
{
    const std::string bytes = stored();
    wtagger *back = read(bytes);
    ASSERT_NE(back, nullptr);
    const std::string again = qv_test::bytes_written_by([&](FILE *f) { return write_wtagger(f, back) == 1; });
    rm_wtagger(back, 0);
    // Equal sizes are asserted first, so the loop below can't step past the end of the shorter
    // string.
    ASSERT_EQ(again.size(), bytes.size());
    // Steps of four bytes make the failure message name the field-sized spot where the two records
    // first part.
    for (size_t i = 0; i < bytes.size(); i += 4)
        ASSERT_EQ(again.substr(i, 4), bytes.substr(i, 4)) << "at byte " << i;
}

TEST_F(WtaggerFile, DamagedStreamsAreRefused)
{
    const std::string bytes = stored();
    struct Case {
        std::string bytes;
        const char *error;
    };
    std::string bad_marker = bytes;
    // The tagger has no grammar, so the marker is the last four bytes and can be swapped without
    // moving anything else.
    bad_marker.replace(bad_marker.size() - 4, 4, qv_test::le32(77));
    // Bytes 0 to 3 hold the type and 4 to 7 the version. Versions 0 and 4 lie just outside the
    // accepted 1 to 3. The cut at 6 ends inside the version, and the cut at size - 2 inside the
    // final marker.
    const Case cases[] = {
        {qv_test::le32(430239) + bytes.substr(4), "Incorrect file type."},
        {bytes.substr(0, 4) + qv_test::le32(4) + bytes.substr(8), "Unknown version."},
        {bytes.substr(0, 4) + qv_test::le32(0) + bytes.substr(8), "Unknown version."},
        {bytes.substr(0, 6), "Truncated wtagger stream."},
        {bad_marker, "Unknown wtagger grammar marker (77)."},
        {bytes.substr(0, bytes.size() - 2), "Truncated wtagger stream."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error);
        // A new recorder for each case, so a message from an earlier one can't satisfy this check.
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read(c.bytes), nullptr);
        EXPECT_TRUE(errors.any_contains(c.error)) << errors.last();
    }
}

TEST_F(WtaggerFile, EveryCutIsRefused)
{
    const std::string bytes = stored();
    qv_test::ErrorRecorder errors;
    // Tries each length up to 64, where the header lies, then each seventh one: 64, 71, 78 and so
    // on. The full length is left out, as it would read back.
    for (size_t n = 0; n < bytes.size(); n += (n < 64 ? 1 : 7)) {
        SCOPED_TRACE(n);
        wtagger *t = read(bytes.substr(0, n));
        EXPECT_EQ(t, nullptr);
        rm_wtagger(t, 0);
    }
}

TEST_F(WtaggerFile, TheReaderSurvivesRefusedAllocations)
{
    const std::string bytes = stored();
    qv_test::run_sampled_fault_loop([&] { return read(bytes); }, [](wtagger *t) { rm_wtagger(t, 0); });
}

TEST_F(WtaggerFile, TheWriterSurvivesEveryFailingWrite)
{
    qv_test::run_write_failure_loop([&](FILE *s) { return write_wtagger(s, t_) == 1; });
}

TEST_F(WtaggerFile, FilesAndSettingsNameTheTagger)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.path() + "/tagger.wtg", other = dir.path() + "/other.bin";
    ASSERT_EQ(save_wtagger(path.c_str(), t_), 1);
    // A file that opens but carries another type, 12345. It sets the wrong-type error apart from
    // the missing-file error that "/none" gives.
    FILE *f = fopen(other.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    write_file_type(f, 1, 12345);
    fclose(f);

    wtagger *loaded = load_wtagger(path.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(tagged("cats", loaded, te_), tag("cats"));
    rm_wtagger(loaded, 0);
    EXPECT_EQ(load_wtagger(other.c_str()), nullptr);
    EXPECT_EQ(load_wtagger((dir.path() + "/none").c_str()), nullptr);

    // The same settings go through four states: no name, a missing file, a foreign type and a good
    // tagger. Each new name replaces the last, and the message is checked right after its call
    // because last() keeps just the latest.
    lingp_info *settings = init_lingp_info();
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(get_specified_wtagger_lingp_info(settings), nullptr);
    EXPECT_EQ(errors.last(), "No wtagger specified.");
    const std::string missing = dir.path() + "/none";
    set_wtagger_lingp_info(settings, missing.c_str());
    EXPECT_EQ(get_specified_wtagger_lingp_info(settings), nullptr);
    EXPECT_EQ(errors.last(), "I can't open the wtagger " + missing + ".");
    set_wtagger_lingp_info(settings, other.c_str());
    EXPECT_EQ(get_specified_wtagger_lingp_info(settings), nullptr);
    EXPECT_EQ(errors.last(), "Unknown wtagger file type in " + other + ".");
    set_wtagger_lingp_info(settings, path.c_str());
    wtagger *named = get_specified_wtagger_lingp_info(settings);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(tagged("dog runs", named, te_), tag("dog runs"));
    rm_wtagger(named, 0);
    rm_lingp_info(settings, 0);
}

TEST_F(WtaggerFile, TheUseCountRuleOfRelease)
{
    // Count 2 and owner 3 are set by hand. Owner 4 changes nothing, owner 3 brings the count to 1,
    // and then owner 4 frees the tagger.
    t_->count = 2;
    t_->owner = 3;
    rm_wtagger(t_, 4);   // a foreign owner above one use: nothing
    EXPECT_EQ(t_->count, 2);
    rm_wtagger(t_, 3);
    EXPECT_EQ(t_->count, 1);
    rm_wtagger(t_, 4);   // one use: freed whatever the owner
    // The tagger is gone, so the pointer is cleared to keep the fixture's teardown from releasing
    // it again.
    t_ = nullptr;
}

}  // namespace
