// Normalisers in streams, files and memory images: byte-exact round trips, refused files,
// writes that fail, images moved, mapped read-only and damaged.
#include "qvtcat/normalizer/normalizer_io.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtcat/matcher_o_2/matcher_o_normalizer.h"
#include "qvtcat/normalizer/normalizer.h"
#include "qvtcat/normalizer/normalizer_image.h"
#include "qvtcat/tests/normalizer_test_support.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/matcher_o.h"

namespace {

using normalizer_test::tokenizer_kind;

// The standard file header: version 1, then the type.
std::string header_of(int32_t type)
{
    return qv_test::bytes_written_by([type](FILE *f) { EXPECT_EQ(write_file_type(f, 1, type), 1); });
}

// The record alone, without the file header: the form read_normalizer takes.
std::string record_of(const normalizer *n)
{
    return qv_test::bytes_written_by([n](FILE *f) { EXPECT_EQ(write_normalizer(f, n), 1); });
}

// The header followed by the record, put together by hand as the reference for what
// save_normalizer writes.
std::string file_of(const normalizer *n)
{
    return qv_test::bytes_written_by([n](FILE *f) {
        EXPECT_EQ(write_file_type(f, NORMALIZER_VERSION, NORMALIZER_TYPE), 1);
        EXPECT_EQ(write_normalizer(f, n), 1);
    });
}

// What a normaliser does with the fixture's texts, as one string to compare.
std::string behaviour(const normalizer *n, const char *text)
{
    // The form is the grep's count, a colon, then the rewriting if there is one. "the dec" gives
    // "2:12": "the dec" and "dec" both match, "the" is dropped and dec becomes 12. A text that
    // cannot be rewritten as a whole leaves nothing after the colon. The engine is new on each
    // call, so no result depends on an earlier text.
    tag_engine *e = init_tag_engine();
    d_string *out = init_d_string(16);
    dl_tab *matches = init_dl_tab(8);
    std::string seen = std::to_string(lgrep_str_normalizer(matches, text, n, e)) + ":";
    if (normalize_str_normalizer(out, text, n, e) > 0)
        seen += get_buff_d_string(out);
    free_dl_tab(matches);
    free_d_string(out);
    rm_tag_engine(e, 0);
    return seen;
}

// Uses the grammar tokenizer, make's default. TearDown runs even if SetUp's assertion fails;
// rm_normalizer then gets null, which it accepts.
class NormalizerFile : public ::testing::Test {
  protected:
    void SetUp() override
    {
        normalizer_test::register_kinds();
        n_ = normalizer_test::make(true, 1);
        ASSERT_NE(n_, nullptr);
    }
    void TearDown() override { rm_normalizer(n_, 0); }
    normalizer *n_ = nullptr;
};

TEST_F(NormalizerFile, RecordRoundTripsByteForByte)
{
    const std::string bytes = record_of(n_);
    // Both words are little-endian: 0x23, 0x30, 0x40, 0x01 read back as 0x01403023, which is
    // 20983843.
    const uint8_t head[8] = {0x23, 0x30, 0x40, 0x01, 1, 0, 0, 0};   // 20983843, version 1
    ASSERT_GT(bytes.size(), 16u);
    EXPECT_EQ(bytes.substr(0, 8), std::string(reinterpret_cast<const char *>(head), 8));
    // The length 8 is given because the literal starts with zero bytes and would otherwise make an
    // empty string. The 1 is the mark_years passed to make.
    EXPECT_EQ(bytes.substr(bytes.size() - 8), std::string("\0\0\0\0\1\0\0\0", 8));   // reserved, mark_years
    FILE *in = qv_test::stream_of(bytes);
    normalizer *back = read_normalizer(in);
    p_fclose(in);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->ref_count, 0u);
    EXPECT_EQ(back->owner, 0);
    EXPECT_EQ(record_of(back), bytes);
    EXPECT_EQ(behaviour(back, "dec 10 1998"), behaviour(n_, "dec 10 1998"));
    // The literal is needed because the two normalisers could agree and both be wrong. "dec" and
    // the whole text match, so the count is 2; the year token is printed as [Y:1998] because
    // mark_years is 1.
    EXPECT_EQ(behaviour(back, "dec 10 1998"), "2:12/10/[Y:1998]");
    rm_normalizer(back, 0);
}

TEST_F(NormalizerFile, SavedFileLoadsAndHeadersAreChecked)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.at("dates.norm");
    ASSERT_EQ(save_normalizer(path.c_str(), n_), 1);
    EXPECT_EQ(qv_test::bytes_of_file(path), file_of(n_));
    normalizer *loaded = load_normalizer(path.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(behaviour(loaded, "the dec"), "2:12");
    rm_normalizer(loaded, 0);

    // Each case damages one thing. The first has a whole record behind a header of type 5. The
    // second has the right type in its header but a record whose bytes 4 to 7, the version, are
    // replaced by 2. The empty file's message is checked only up to the bracket, which leaves the
    // number printed there open.
    std::string record = record_of(n_);
    struct {
        const char *name;
        std::string bytes;
        std::string error;
    } bad[] = {
        {"wrong_type", header_of(5) + record, "unknown file type (5)\n"},
        {"wrong_version", header_of(NORMALIZER_TYPE) + record.substr(0, 4) + std::string("\2\0\0\0", 4) +
                              record.substr(8),
         "Unknown file type.\n"},
        {"empty", "", "unknown file type ("},
    };
    for (const auto &c : bad) {
        SCOPED_TRACE(c.name);
        const std::string p = dir.at(c.name);
        FILE *f = fopen(p.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(c.bytes.data(), 1, c.bytes.size(), f);
        fclose(f);
        // A new recorder for each case, so last() cannot return the message of the case before.
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(load_normalizer(p.c_str()), nullptr);
        EXPECT_NE(errors.last().find(c.error), std::string::npos) << errors.last();
    }
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(load_normalizer(dir.at("missing").c_str()), nullptr);
    EXPECT_NE(errors.last().find("missing: cannot open file\n"), std::string::npos) << errors.last();
    // The parent directories do not exist, so the file cannot be created and the save answers 0.
    EXPECT_EQ(save_normalizer(dir.at("no/such/dir").c_str(), n_), 0);
}

TEST_F(NormalizerFile, EveryCutOfTheRecordIsRefused)
{
    const std::string bytes = record_of(n_);
    // Starts at 0, the empty stream, and stops one byte short of the whole record, which would be
    // accepted.
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        SCOPED_TRACE(cut);
        qv_test::ErrorRecorder errors;
        FILE *in = qv_test::stream_of(bytes.substr(0, cut));
        EXPECT_EQ(read_normalizer(in), nullptr);
        p_fclose(in);
        EXPECT_GT(errors.count(), 0u);
    }
    // A pipe cannot tell its size: the cut shows only when the bytes run out.
    for (size_t cut : {bytes.size() - 1, bytes.size() - 5, size_t{6}}) {
        // The three cuts end inside different words: one byte short stops within mark_years, five
        // short leaves three bytes of the reserved word, and six bytes in all hold the type and
        // half of the version.
        SCOPED_TRACE(cut);
        qv_test::ErrorRecorder errors;
        FILE *in = qv_test::pipe_of(bytes.data(), cut);
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(read_normalizer(in), nullptr);
        p_fclose(in);
        EXPECT_GT(errors.count(), 0u);
    }
}

TEST_F(NormalizerFile, WriterReportsEveryRefusedWrite)
{
    qv_test::ErrorRecorder errors;
    const std::string bytes = qv_test::run_write_failure_loop([this](FILE *f) { return write_normalizer(f, n_) == 1; });
    EXPECT_EQ(bytes, record_of(n_));
    // Saving opens its own file, so this loop hands out a path instead of a stream, and the result
    // is compared with file_of because a save writes the header too.
    const std::string saved =
        qv_test::run_save_failure_loop([this](const std::string &path) { return save_normalizer(path.c_str(), n_) == 1; });
    EXPECT_EQ(saved, file_of(n_));
}

TEST_F(NormalizerFile, ReadingSurvivesEveryRefusedAllocation)
{
    const std::string bytes = record_of(n_);
    qv_test::run_sampled_fault_loop(
        [&] {
            // Opened inside the lambda so that each attempt reads from the record's first byte,
            // and closed before returning, so only the normaliser is left for the second lambda to
            // free.
            FILE *in = qv_test::stream_of(bytes);
            normalizer *back = read_normalizer(in);
            p_fclose(in);
            return back;
        },
        [](normalizer *back) { rm_normalizer(back, 0); });
}

// A build refused any one allocation gives null or a normaliser that works, and leaks
// nothing either way (the sanitizer's leak check sees the rest).
TEST(NormalizerBuildFaults, BuildingSurvivesEveryRefusedAllocation)
{
    normalizer_test::register_kinds();
    // The parts are made first: the loop refuses the build's own allocations.
    alph_o *alph = init_default_alph_o(16);
    fso *match = normalizer_test::recogniser(alph);
    fso *rewrite = normalizer_test::transducer(alph);
    tokenizer_o *tk = ascii_gram_tokenizer_o();
    add_count_tokenizer_o(tk);   // this test's use: each normaliser built takes one more
    uint64_t total = 0;
    {
        // A dry run that refuses nothing and counts the allocations of one build, which sets the
        // range of the loop below.
        qv_test::FailNthAllocation counting(0);
        rm_normalizer(build_normalizer(match, rewrite, tk, 1), 0);
        total = qv_test::alloc_calls();
    }
    // With a count of 0 the loop would run no round and the test would pass having tried nothing.
    ASSERT_GT(total, 0u);
    for (uint64_t nth = 1; nth <= total; nth++) {
        SCOPED_TRACE(nth);
        normalizer *n = nullptr;
        {
            // The refusal ends with this block, so the checks after it allocate normally.
            qv_test::FailNthAllocation failing(nth);
            n = build_normalizer(match, rewrite, tk, 1);
        }
        if (n != nullptr) {
            EXPECT_EQ(behaviour(n, "jan"), behaviour(n, "jan"));   // usable, whatever it kept
            rm_normalizer(n, 0);
        }
    }
    // Back to this test's own use: builds that succeeded gave theirs up when freed, and builds
    // that failed kept none.
    EXPECT_EQ(tk->count, 1);
    rm_tokenizer_o(tk, 0);
    // The compacting build copies the automata, so the same two served every round and are still
    // this test's to free.
    rm_fsobject(match);
    rm_fsobject(rewrite);
}

// ---------------------------------------------------------------- memory images

class NormalizerImage : public ::testing::Test {
  protected:
    void SetUp() override
    {
        normalizer_test::register_kinds();
        // The language tokenizer is chosen because it has a memory image; with the grammar
        // tokenizer mem_normalizer answers 0 and the assertion below would stop every test here.
        n_ = normalizer_test::make(true, 1, tokenizer_kind::language);
        ASSERT_NE(n_, nullptr);
        size_ = mem_normalizer(n_);
        ASSERT_GT(size_, 0u);
    }
    void TearDown() override { rm_normalizer(n_, 0); }
    normalizer *n_ = nullptr;
    uint64_t size_ = 0;
};

TEST_F(NormalizerImage, MovedImageMatchesAndWrapsWithoutTakingAUse)
{
    const std::string expected = behaviour(n_, "in dec 10 or jan");
    EXPECT_EQ(expected, "2:");   // dec and jan; the whole text is no phrase
    // Whole 8-byte words keep the image aligned, and the added one covers a remainder: 20 bytes
    // would get 3 words, 24 bytes.
    auto *first = static_cast<uint64_t *>(calloc(size_ / 8 + 1, 8));
    ASSERT_EQ(serialize_normalizer(first, n_), size_);
    std::vector<uint64_t> second(size_ / 8 + 1);
    memcpy(second.data(), first, size_);
    // Describes the move from the first block to the second, so it is made while both exist.
    const image_extent extent = qv_test::extent_between(first, second.data(), size_);
    free(first);   // the moved copy must not point back into the first
    normalizer *moved = offset_pointers_normalizer(reinterpret_cast<normalizer *>(second.data()), &extent);
    ASSERT_NE(moved, nullptr);
    // Owner -1 marks a normaliser that lives in an image, which is why the rm_normalizer call with
    // owner 0 below leaves it alone.
    EXPECT_EQ(moved->owner, -1);
    EXPECT_EQ(behaviour(moved, "in dec 10 or jan"), expected);
    EXPECT_EQ(behaviour(moved, "the dec"), "2:12");
    rm_normalizer(moved, 0);   // owner 0 is not the image's: nothing happens
    // Noted before wrapping, to show that the matcher adds no use to a normaliser it does not own.
    const uint32_t uses = moved->ref_count;
    matcher_o *m = normalizer_to_matcher_o(moved);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(moved->ref_count, uses);
    rm_matcher_o(m, 0);   // the matcher goes, the normaliser stays the image's
    EXPECT_EQ(behaviour(moved, "jan"), "1:01");
    // Must come while the block is still there; the bytes themselves belong to the vector.
    rm_offset_normalizer(moved, nullptr);
}

// The image in pages made read-only, and the image written to a file and mapped PROT_READ:
// matching and rewriting over either must write nothing into it.
TEST_F(NormalizerImage, MatchesOverAReadOnlyImage)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Rounded up to whole pages, the unit mprotect works in: with 4096-byte pages, 5000 bytes
    // become 8192.
    const size_t length = (size_ + page - 1) / page * page;
    void *pages = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    ASSERT_EQ(serialize_normalizer(pages, n_), size_);
    // The image has to be written before this call; from here on a write into the pages ends the
    // test with a fault.
    ASSERT_EQ(mprotect(pages, length, PROT_READ), 0);
    // The image stays where it was serialised, so the extent is given that same address; the
    // file's image below is given 0.
    const image_extent in_memory = image_extent_of(pages, size_, reinterpret_cast<uintptr_t>(pages), nullptr);
    normalizer *over_memory = offset_pointers_normalizer(static_cast<normalizer *>(pages), &in_memory);
    ASSERT_NE(over_memory, nullptr);
    // The second round would show anything the first had left behind. In "quux jan plugh" only jan
    // matches, and the unknown words prevent a rewriting, hence "1:".
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(behaviour(over_memory, "the dec"), "2:12");
        EXPECT_EQ(behaviour(over_memory, "quux jan plugh"), "1:");
    }
    rm_offset_normalizer(over_memory, nullptr);
    munmap(pages, length);

    qv_test::ScratchDir dir;
    const std::string path = dir.at("dates.image");
    FILE *f = fopen(path.c_str(), "w+b");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(serialize_to_file_normalizer(f, n_), size_);
    // Closed before mapping, so that bytes still buffered in the stream reach the file.
    p_fclose(f);
    uint64_t mapped = 0;
    void *map = get_mmap_file(path.c_str(), &mapped);
    ASSERT_NE(map, nullptr);
    const image_extent in_file = image_extent_of(map, mapped, 0, path.c_str());
    normalizer *over_file = offset_pointers_normalizer(static_cast<normalizer *>(map), &in_file);
    ASSERT_NE(over_file, nullptr);
    EXPECT_EQ(behaviour(over_file, "the dec"), "2:12");
    // Released before munmap, as the normaliser lies in the mapped bytes.
    rm_offset_normalizer(over_file, nullptr);
    munmap(map, mapped);
}

// Built with the same arguments as the fixture's normaliser, so the image's length can be checked
// against size_.
std::string file_image()
{
    normalizer *n = normalizer_test::make(true, 1, tokenizer_kind::language);
    const std::string image = qv_test::bytes_written_by([n](FILE *f) { EXPECT_GT(serialize_to_file_normalizer(f, n), 0u); });
    rm_normalizer(n, 0);
    return image;
}

// Every cut is refused; a damaged word is refused (with its part's error) or gives a
// normaliser that matches safely.
TEST_F(NormalizerImage, DamagedImagesAreRefusedOrSafe)
{
    const std::string image = file_image();
    ASSERT_EQ(image.size(), size_);
    int survived = 0;
    qv_test::for_each_damaged_image(image, [&](const void *copy, const image_extent &extent, bool cut) {
        qv_test::ErrorRecorder errors;
        normalizer *n = offset_pointers_normalizer(static_cast<const normalizer *>(copy), &extent);
        if (n == nullptr) {
            // A refusal has to be reported: null without an error message fails the test.
            EXPECT_GT(errors.count(), 0u);
            return;
        }
        EXPECT_FALSE(cut) << "a cut image relocated";
        survived++;
        // The answer is not compared, since a damaged word may change what matches; what counts is
        // that the call gets through.
        behaviour(n, "the dec 10 jan");
        rm_offset_normalizer(n, nullptr);
    });
    // Also proves that the matching above ran at least once; if every image were refused, the test
    // would otherwise pass without trying it.
    EXPECT_GT(survived, 0);   // words such as the use count do not matter to relocation
}

TEST_F(NormalizerImage, PartsWithoutAnImageGiveNone)
{
    normalizer *grammar = normalizer_test::make(true, 1, tokenizer_kind::grammar);   // no tokenizer image
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(mem_normalizer(grammar), 0u);
    // A size cannot be asked for here, as mem_normalizer gives 0, so the writer gets a block of
    // 512 bytes and must still answer 0.
    std::vector<uint64_t> block(64);
    EXPECT_EQ(serialize_normalizer(block.data(), grammar), 0u);
    rm_normalizer(grammar, 0);
}

}  // namespace
