// Matcher objects over a small word tagger: byte spans, the owner rule of release, whole files
// in blocks, and the matcher file read back through the table of kinds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvtag/tests/wtagger_test_support.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtag/wtagger/wtagger_matcher.h"
#include "qvtcat/matcher_o_2/matcher_o_2.h"
#include "qvtcat/matcher_o_2/matcher_o_kinds.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/matcher_o.h"

namespace {

using qv_test::le32;

class MatcherOFile : public wtagger_test::WtaggerFixture {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(register_matcher_o_kinds(), 1);
        WtaggerFixture::SetUp();
        m_ = wtagger_to_matcher_o(t_);
        ASSERT_NE(m_, nullptr);
        t_ = nullptr;   // the matcher holds the tagger's one use from here
    }
    void TearDown() override
    {
        rm_matcher_o(m_, 0);
        WtaggerFixture::TearDown();
    }
    // The matched texts of text, each from its byte pair (end exclusive).
    std::vector<std::string> spans(matcher_o *m, const std::string &text, int line_mode = 0)
    {
        dl_tab *positions = init_dl_tab(4);
        const int32_t n = matchLargeStr_matcher_o(m, positions, text.c_str(), nullptr, line_mode);
        std::vector<std::string> out;
        for (int32_t j = 0; j < n; j++)
            out.push_back(text.substr(get_at_dl_tab(positions, 2 * j),
                                      get_at_dl_tab(positions, 2 * j + 1) - get_at_dl_tab(positions, 2 * j)));
        free_dl_tab(positions);
        return out;
    }
    std::string saved_bytes()
    {
        return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(tex_write_matcher_o(f, m_), 1); });
    }

    matcher_o *m_ = nullptr;
    qv_test::ScratchDir dir_;
};

TEST_F(MatcherOFile, MatchesArePairsOfByteOffsetsSentenceAfterSentence)
{
    EXPECT_EQ(getMatcherType_matcher_o(m_), 1);
    EXPECT_EQ(spans(m_, "cats run. The dog runs."),
              (std::vector<std::string>{"cats", "run", ".", "The", "dog", "runs", "."}));
    EXPECT_EQ(spans(m_, "cats\nrun dog\n", 1), (std::vector<std::string>{"cats", "run", "dog"}));
    EXPECT_TRUE(spans(m_, "").empty());
}

// Only the owner releases; a matcher held twice loses one use; the last use frees it and the
// tagger with it (the sanitizer sees a leak or a second free).
TEST_F(MatcherOFile, OnlyTheOwnerReleasesAndTheLastUseFrees)
{
    wtagger *t = static_cast<wtagger *>(m_->object);
    EXPECT_EQ(t->count, 1);
    m_->owner = 5;
    m_->count = 2;
    rm_matcher_o(m_, 0);   // not the owner
    EXPECT_EQ(m_->count, 2);
    rm_matcher_o(m_, 5);
    EXPECT_EQ(m_->count, 1);
    EXPECT_EQ(t->count, 1);
    m_->owner = 0;
    rm_matcher_o(m_, 0);
    m_ = nullptr;

    // A tagger with an owner of its own gets no use from the wrapper, so releasing the
    // matcher leaves it to its owner (the sanitizer sees a use after free otherwise).
    wtagger *owned = wtagger_test::make_tagger();
    ASSERT_NE(owned, nullptr);
    owned->owner = 9;
    matcher_o *m = wtagger_to_matcher_o(owned);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(owned->count, 0);
    EXPECT_EQ(m->count, 0);
    rm_matcher_o(m, 0);
    EXPECT_EQ(owned->owner, 9);
    EXPECT_EQ(owned->count, 0);
    owned->owner = 0;
    rm_wtagger(owned, 0);
}

TEST_F(MatcherOFile, AFileRoundTripsAndMatchesAlike)
{
    const std::string bytes = saved_bytes();
    // Header, the kind code, then the tagger's record repeating it with its version.
    EXPECT_EQ(bytes.substr(0, 20), le32(1) + le32(39383) + le32(430238) + le32(430238) + le32(WTAGGER_VERSION));
    const std::string path = dir_.at("tagger.matcher");
    ASSERT_EQ(tex_save_matcher_o(path.c_str(), m_), 1);
    matcher_o *back = tex_load_matcher_o(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->count, 0);
    EXPECT_EQ(static_cast<wtagger *>(back->object)->count, 1);
    EXPECT_EQ(getMatcherType_matcher_o(back), 1);
    const char text[] = "The cats run. A dog runs.";
    EXPECT_EQ(spans(back, text), spans(m_, text));
    // What was read writes the same matcher file again, byte for byte.
    const std::string rewritten =
        qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(tex_write_matcher_o(f, back), 1); });
    EXPECT_TRUE(rewritten == bytes) << "the rewritten file differs";
    FILE *again = qv_test::stream_of(rewritten);
    ASSERT_EQ(read_file_type(again, nullptr), 39383);
    matcher_o *twice = tex_read_matcher_o(again);
    p_fclose(again);
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(spans(twice, text), spans(m_, text));
    rm_matcher_o(twice, 0);
    rm_matcher_o(back, 0);
}

// What cannot be loaded gives none: quietly for a file that is not a matcher file, with the
// reason for a matcher file of no readable kind or a cut-off record.
TEST_F(MatcherOFile, WhatCannotBeLoadedGivesNone)
{
    const std::string bytes = saved_bytes();
    const std::string header = le32(1) + le32(39383);
    struct Case {
        const char *name;
        std::string content;
        const char *error;   // "" for none, null for any
    };
    const std::vector<Case> cases = {
        {"empty", "", ""},
        {"tagger file", le32(1) + le32(430238) + bytes.substr(12), ""},
        {"header only", header, "Unknown matcher type.\n"},
        {"short code", header + "\x3e\x90", "Unknown matcher type.\n"},
        {"unknown kind", header + le32(12345) + bytes.substr(12), "Unknown matcher type.\n"},
        // The normaliser kind reads its record, which this file does not hold.
        {"normaliser kind", header + le32(20983843), "Unknown file type.\n"},
        {"cut tagger", bytes.substr(0, bytes.size() / 2), nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_.write("m", c.content);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(tex_load_matcher_o(path.c_str()), nullptr);
        if (c.error == nullptr)
            EXPECT_GT(errors.count(), 0u);
        else if (*c.error == '\0')
            EXPECT_EQ(errors.count(), 0u);
        else
            EXPECT_TRUE(errors.any_contains(c.error)) << errors.last();
    }
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(tex_load_matcher_o(dir_.at("missing").c_str()), nullptr);
    EXPECT_EQ(errors.count(), 0u);
}

TEST_F(MatcherOFile, AFailingDeviceIsReportedWhicheverWriteFails)
{
    qv_test::FailingStream whole;
    ASSERT_EQ(tex_write_matcher_o(whole.file(), m_), 1);
    EXPECT_EQ(whole.bytes(), saved_bytes());
    const uint64_t calls = whole.write_calls();
    for (uint64_t call = 1; call <= calls; call++) {
        SCOPED_TRACE(call);
        qv_test::ErrorRecorder errors;
        qv_test::FailingStream failing({.fail_call = call, .later_calls_fail = true});
        EXPECT_EQ(tex_write_matcher_o(failing.file(), m_), 0);
    }
    // A kind without a write slot is refused, and no partial file stays behind.
    matcher_o writeless = *m_;
    writeless.slots.write = nullptr;
    qv_test::ErrorRecorder errors;
    const std::string path = dir_.at("none.matcher");
    EXPECT_EQ(tex_save_matcher_o(path.c_str(), &writeless), 0);
    EXPECT_TRUE(errors.any_contains("cannot be written")) << errors.last();
    EXPECT_EQ(fopen(path.c_str(), "rb"), nullptr);
}

// A word across byte 10000 goes whole to the next block, which begins after the last line end.
TEST_F(MatcherOFile, AFileIsMarkedWordByWordWithNoWordCutAtABlockEnd)
{
    std::string text;
    while (text.size() < 9990) {
        text += "cats run\n";
    }
    // "dog" lies across byte 10000; every word of the text is one token.
    text += std::string(9998 - text.size() - 1, 'a') + " dog runs\n";
    std::string want;
    for (size_t i = 0; i < text.size();) {
        const size_t end = text.find_first_of(" \n", i);
        if (end == i) {
            want += text[i++];
            continue;
        }
        want += "<<" + text.substr(i, end - i) + ">>";
        i = end;
    }
    ASSERT_EQ(text.substr(9998, 3), "dog");
    FILE *in = qv_test::stream_of(text);
    const std::string out =
        qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(match_file_matcher_o(f, in, m_, nullptr), 1); });
    p_fclose(in);
    EXPECT_EQ(out, want);
}

}  // namespace
