// Unicode tokenizer files: every kind saved and loaded back, the file tags, the checksum
// header with the switch on and off, and the files the loader refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "qvcjk/chinese/c_mdic.h"
#include "qvcjk/chinese/c_mdic_utkzo.h"
#include "qvcjk/japanese/j_utkzo.h"
#include "qvcjk/korean/k_utkzo.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/c_mdic_utkzo_support.h"
#include "qvcjk/tests/chinese_utf8_support.h"
#include "qvcjk/tests/j_mdic_support.h"
#include "qvcjk/tests/k_utkzo_support.h"
#include "qvcjk/tests/thai_support.h"
#include "qvcjk/tests/u_segmenter_test_support.h"
#include "qvcjk/tests/vietnamese_support.h"
#include "qvcjk/thai/thai_utkzo.h"
#include "qvcjk/u_tokenizer_file.h"
#include "qvstd/checksum.h"
#include "qvtest/qv_test_support.h"
#include "qvuni/u_tokenizer.h"

namespace {

// Sends each Unicode tokenizer kind through a save and a load, then feeds the loader files that
// are stamped, damaged, cut short or missing. A row pairs a builder with two tags, because the tag
// that opens the file can differ from the type of the tokenizer read back: spcmdic writes 89134133
// and returns as 32120324. The round-trip test walks the rows, while the other tests build their
// own tokenizers or change saved bytes. The checksum switch outlives a test, so the fixture turns
// it back on after each one.
struct kind_case {
    const char *name;
    std::function<u_tokenizer_o *()> make;
    int32_t file_tag;     // the first int32 of the saved file
    int32_t shell_tag;    // the kind tag of the tokenizer read back
};

// Null when the one-word dictionary or the tokenizer over it cannot be made. The two conversions
// treat the dictionary's use count differently, which is why only the segmenting path ends with a
// release.
u_tokenizer_o *japanese(bool segmenting)
{
    j_mdic *d = j_mdic_test::make_j_mdic({{u"\u65E5\u672C", u"n"}});
    if (d == nullptr)
        return nullptr;
    if (!segmenting)
        return jmdic_to_u_tokenizer_o(d);   // takes over our use
    u_tokenizer_o *tk = spjmdic_to_u_tokenizer_o(d);   // holds a use of its own
    // Gives up the local use on success and on failure alike: if the conversion returned null,
    // this is what releases the dictionary.
    rm_j_mdic(d);
    return tk;
}

// A null from the dictionary builder is passed on, so the caller's ASSERT reports it and the
// wrapper is not called on null.
u_tokenizer_o *thai()
{
    thai_utkzo *tk = thai_support::make_thai_utkzo({{u"\u0E01\u0E02", "2"}});
    return tk != nullptr ? init_u_tokenizer_o_thai(tk) : nullptr;
}

// The lambdas are only stored here and run when a test calls make(), after SetUpTestSuite has
// registered the kinds. The spcmdic, spjmdic and spkmdic rows have two different tags; in the
// other rows the file and the loaded tokenizer share one.
const kind_case kKinds[] = {
    {"cmdic", [] { return c_mdic_utkzo_support::cmdic_tokenizer(); }, 32120324, 32120324},
    {"spcmdic", [] { return c_mdic_utkzo_support::spcmdic_tokenizer(); }, 89134133, 32120324},
    {"utf8 chinese", [] { return chinese_utf8_support::segmenter_of({{"\u65E5\u672C", "n"}}); }, 12354039, 12354039},
    {"jmdic", [] { return japanese(false); }, 252342356, 252342356},
    {"spjmdic", [] { return japanese(true); }, 28394847, 252342356},
    {"spkmdic", [] { return k_utkzo_support::tokenizer_of(true); }, 23098, 923874},
    {"thai", [] { return thai(); }, 230498235, 230498235},
    {"vietnamese", [] { return vietnamese_support::segmenter_of({{"ab", "N"}, {"1", "NUM"}}); }, 329084798, 329084798},
};

// Holds the Japanese and UTF-8 Chinese entry, the Thai entry and both Vietnamese entries of the
// builders above, plus a Hangul syllable, so one text serves every row.
const char16_t kSample[] = u"ab 1\u65E5\u672C \u0E01\u0E02 \uB2E4";

// Registration runs once, before the first test. TearDown also runs after a failed ASSERT, so a
// test that stops with the checksum switch off does not change the next one.
class UTokenizerFileTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(register_qvcjk_kinds(), 1); }
    void TearDown() override { set_checksum(1); }

    // The saved file of a new spcmdic tokenizer.
    std::string saved_spcmdic(const char *name)
    {
        u_tokenizer_o *tk = c_mdic_utkzo_support::spcmdic_tokenizer();
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile
        // in a function returning a string.
        EXPECT_NE(tk, nullptr);
        const std::string path = dir_.at(name);
        EXPECT_EQ(save_u_tokenizer_o(path.c_str(), tk), 1);
        rm_u_tokenizer_o(tk, 0);
        return path;
    }

    // GoogleTest makes a new fixture object for each test, so each test has its own ScratchDir
    // object.
    qv_test::ScratchDir dir_;
};

TEST_F(UTokenizerFileTest, EveryKindLoadsBackAsItself)
{
    for (const kind_case &k : kKinds) {
        SCOPED_TRACE(k.name);
        u_tokenizer_o *tk = k.make();
        ASSERT_NE(tk, nullptr);
        const std::string path = dir_.at(std::string(k.name) + ".utkzo");
        ASSERT_EQ(save_u_tokenizer_o(path.c_str(), tk), 1);
        const std::string bytes = qv_test::bytes_of_file<std::string>(path);
        ASSERT_GE(bytes.size(), 8u);
        EXPECT_EQ(bytes.substr(0, 4), qv_test::le32(k.file_tag));
        u_tokenizer_o *back = load_u_tokenizer_o(path.c_str());
        ASSERT_NE(back, nullptr);
        // Checked apart from the file tag: for spjmdic the file opens with 28394847, yet the type
        // must be 252342356.
        EXPECT_EQ(back->type, k.shell_tag);
        EXPECT_EQ(back->slots.first_token, tk->slots.first_token);   // the same kind, not only the tag
        // Both sides are cut at run time, so no word list has to be kept for each kind. The
        // original must therefore live until this line.
        EXPECT_EQ(u_segmenter_test::words_cut(back, kSample), u_segmenter_test::words_cut(tk, kSample));
        rm_u_tokenizer_o(back, 0);
        rm_u_tokenizer_o(tk, 0);
    }
}

// The builder's spcmdic file: 89134133, 32120324, then the dictionary; a longest-prefix
// tokenizer's file has the dictionary tag once.
TEST_F(UTokenizerFileTest, AnSpcmdicFileReadsAsKind32120324)
{
    // Writes the dictionary alone into memory, so the expected file can be put together from tags
    // and body and no stored sample is needed.
    const auto body_of = [](const u_tokenizer_o *tk) {
        return qv_test::bytes_written_by([&](FILE *f) { return write_c_mdic(f, get_c_mdic_u_tokenizer_o(tk)); });
    };
    u_tokenizer_o *sp = c_mdic_utkzo_support::spcmdic_tokenizer();
    u_tokenizer_o *longest = c_mdic_utkzo_support::cmdic_tokenizer(true);
    ASSERT_NE(sp, nullptr);
    ASSERT_NE(longest, nullptr);
    const std::string path = dir_.at("sp.utkzo");
    const std::string longest_path = dir_.at("longest.utkzo");
    ASSERT_EQ(save_u_tokenizer_o(path.c_str(), sp), 1);
    ASSERT_EQ(save_u_tokenizer_o(longest_path.c_str(), longest), 1);
    const std::string bytes = qv_test::bytes_of_file<std::string>(path);
    // Compares the whole file, so an extra, missing or reordered field fails as surely as a wrong
    // tag.
    EXPECT_EQ(bytes, qv_test::le32(89134133) + qv_test::le32(32120324) + body_of(sp));
    EXPECT_EQ(qv_test::bytes_of_file<std::string>(longest_path), qv_test::le32(32120324) + body_of(longest));
    // Both originals go before the load, so the tokenizer read back has to stand on the file
    // alone.
    rm_u_tokenizer_o(longest, 0);
    rm_u_tokenizer_o(sp, 0);
    u_tokenizer_o *back = load_u_tokenizer_o(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->type, 32120324);
    // The type alone does not settle it, since a cmdic file also loads as 32120324.
    EXPECT_EQ(is_spcmdic_u_tokenizer_o(back), 1);
    rm_u_tokenizer_o(back, 0);
}

// The Korean builder's file names its kind 23098: read back as the tokenizer of tag 923874.
TEST_F(UTokenizerFileTest, TheKoreanBuildersTagReadsAsTheKoreanTokenizer)
{
    u_tokenizer_o *tk = k_utkzo_support::tokenizer_of(true);
    ASSERT_NE(tk, nullptr);
    const std::string path = dir_.at("k.utkzo");
    ASSERT_EQ(save_u_tokenizer_o(path.c_str(), tk), 1);
    const std::string bytes = qv_test::bytes_of_file<std::string>(path);
    // Puts the builder's tag over the first four bytes and keeps the body. The kind table expects
    // 23098 from this tokenizer already, but writing it here ties the test to that tag whatever
    // the saver puts first.
    const std::string builder = dir_.write("k.kt", qv_test::le32(23098) + bytes.substr(4));
    u_tokenizer_o *back = load_u_tokenizer_o(builder.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->type, 923874);
    EXPECT_EQ(u_segmenter_test::words_cut(back, kSample), u_segmenter_test::words_cut(tk, kSample));
    rm_u_tokenizer_o(back, 0);
    rm_u_tokenizer_o(tk, 0);
}

TEST_F(UTokenizerFileTest, TheChecksumHeaderIsVerifiedWithTheSwitchOnAndSkippedWithItOff)
{
    const std::string path = saved_spcmdic("sum.utkzo");
    // Stamps the saved file in place. It now opens with QV_CHECKSUM_MAGIC, so the loader has to
    // get past the header before it meets the kind tag 89134133.
    qv_make_checksum(path.c_str());
    const std::string stamped = qv_test::bytes_of_file<std::string>(path);
    ASSERT_EQ(stamped.substr(0, 4), qv_test::le32(QV_CHECKSUM_MAGIC));
    for (int on : {1, 0}) {
        SCOPED_TRACE(on);
        set_checksum(on);
        qv_test::ErrorRecorder errors;
        u_tokenizer_o *back = load_u_tokenizer_o(path.c_str());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(is_spcmdic_u_tokenizer_o(back), 1);
        EXPECT_EQ(errors.count(), 0u);
        rm_u_tokenizer_o(back, 0);
    }
    // A wrong checksum: reported with the switch on, then read from the first byte, whose
    // magic number is no kind tag. With the switch off the header is not verified.
    std::string damaged = stamped;
    // Byte 4 is the first one after the magic number, so the header is still recognised. Flipping
    // a bit changes the byte for certain, where a fixed value might equal the old one.
    damaged[4] = static_cast<char>(damaged[4] ^ 1);
    const std::string bad = dir_.write("bad.utkzo", damaged);
    set_checksum(1);
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(load_u_tokenizer_o(bad.c_str()), nullptr);
        // Fatal, because the next line indexes the first error. The order matters too: the
        // checksum complaint comes before the one about the kind tag.
        ASSERT_EQ(errors.count(), 2u);
        EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].text, bad + ": corrupted file\n");
        EXPECT_EQ(errors.last(), bad + ": incorrect file type\n");
    }
    set_checksum(0);
    u_tokenizer_o *back = load_u_tokenizer_o(bad.c_str());
    // Only the header was damaged, so once it is skipped the body loads as usual.
    ASSERT_NE(back, nullptr);
    rm_u_tokenizer_o(back, 0);
    // An unstamped file with the switch off starts from its first byte.
    back = load_u_tokenizer_o(saved_spcmdic("plain.utkzo").c_str());
    ASSERT_NE(back, nullptr);
    rm_u_tokenizer_o(back, 0);
}

TEST_F(UTokenizerFileTest, RefusedFilesGiveTheLoadersMessages)
{
    const std::string spcmdic = qv_test::bytes_of_file<std::string>(saved_spcmdic("ok.utkzo"));
    // The "unknown" row keeps a valid body behind its wrong tag, so only the tag can cause the
    // refusal. Two bytes or none cannot hold an int32 tag and end in the same message.
    const struct {
        const char *name;
        std::string bytes;
        const char *message;   // after the path
    } cases[] = {
        {"unknown", qv_test::le32(12345) + spcmdic.substr(4), ": incorrect file type\n"},
        {"short", std::string("ab"), ": incorrect file type\n"},
        {"empty", std::string(), ": incorrect file type\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_.write(c.name, c.bytes);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(load_u_tokenizer_o(path.c_str()), nullptr);
        EXPECT_EQ(errors.last(), path + c.message);
    }
    // A body cut short fails in the kind's reader, never past it.
    for (size_t cut : {size_t{4}, size_t{8}, spcmdic.size() / 2, spcmdic.size() - 1}) {
        // Four bytes leave the first tag only, eight leave both tags without a dictionary, half
        // the size ends inside the dictionary, and the last cut lacks a single byte.
        SCOPED_TRACE(cut);
        const std::string path = dir_.write("cut", spcmdic.substr(0, cut));
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(load_u_tokenizer_o(path.c_str()), nullptr);
        // A lower bound only, because the number of messages may depend on where the cut falls.
        EXPECT_GE(errors.count(), 1u);
    }
    // A missing file: the checksum, taken first, reports it too; with the switch off only the loader.
    const std::string missing = dir_.at("missing.utkzo");
    for (int on : {1, 0}) {
        SCOPED_TRACE(on);
        set_checksum(on);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(load_u_tokenizer_o(missing.c_str()), nullptr);
        ASSERT_EQ(errors.count(), on != 0 ? 2u : 1u);
        if (on != 0) {
            EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].text, "Unable to open " + missing + ".");
        }
        EXPECT_EQ(errors.last(), missing + ": cannot open file\n");
        EXPECT_EQ(qv_test::ErrorRecorder::raised().back().code, 0u);
    }
    // The loop above ended with the switch off.
    set_checksum(1);
    qv_test::ErrorRecorder errors;
    u_tokenizer_o *tk = c_mdic_utkzo_support::cmdic_tokenizer();
    ASSERT_NE(tk, nullptr);
    const std::string nowhere = dir_.at("no/such/dir");
    // The parent directories do not exist, so the save fails at opening, before anything is
    // written.
    EXPECT_EQ(save_u_tokenizer_o(nowhere.c_str(), tk), 0);
    EXPECT_EQ(errors.last(), nowhere + ": cannot open file for writing\n");
    // A shell without a dictionary writes nothing: the partial file goes.
    u_tokenizer_o *empty = init_u_tokenizer_o_spcmdic_tokenizer();
    const std::string refused = dir_.at("refused.utkzo");
    // Here the file does open and the failure comes while writing, so the saver has to remove what
    // it created as well as return 0.
    EXPECT_EQ(save_u_tokenizer_o(refused.c_str(), empty), 0);
    EXPECT_EQ(errors.last(), refused + ": write error\n");
    EXPECT_FALSE(qv_test::exists(refused));
    rm_u_tokenizer_o(empty, 0);
    rm_u_tokenizer_o(tk, 0);
}

}   // namespace
