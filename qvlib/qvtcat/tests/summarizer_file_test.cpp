// The summariser's file: both written layouts and back, the older layouts built by hand from
// their components, refused and damaged records, writers refusing what a layout cannot hold,
// writes to devices that fail, and the release rule.
#include "qvtcat/summarizer/summarizer_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>

#include "qvcjk/chinese/c_mdic_utkzo.h"
#include "qvcjk/japanese/j_utkzo.h"
#include "qvcjk/tests/j_mdic_support.h"
#include "qvcl/chmap.h"
#include "qvcl/classifier.h"
#include "qvcl/clmatcher.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/htagger/htagger_file.h"
#include "qvtag/tests/htagger_test_support.h"
#include "qvtag/tests/wtagger_test_support.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_file.h"
#include "qvtcat/summarizer/summarizer.h"
#include "qvtcat/tests/summarizer_file_fixture.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_data_io.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/u_tokenizer.h"

namespace {

using qv_test::le32;
using summarizer_fixture::parts;

// Stands in the hand-built records wherever an optional component is left out; one such word takes
// the place of the whole block, tag and content.
constexpr int32_t kAbsent = SUMMARIZER_ABSENT;

// A plain function, so that its address fits the make_tagger parameter of the fixture's make,
// which calls it and takes the summariser's use of the result.
wtagger *test_tagger()
{
    return wtagger_test::make_tagger();
}

// Frees a summariser at the end of a scope. It passes the record's own owner tag, since a release
// under another tag leaves the record as it is. A null summariser is allowed, so a failed read can
// be held before it is checked. Copying is off because two holders would release the same record
// twice.
struct Held {
    summarizer *s;
    explicit Held(summarizer *made) : s(made) {}
    ~Held() { rm_summarizer(s, s != nullptr ? s->owner : 0); }
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
};

// Gives the record alone, without the two words that write_summarizer puts in front of it in a
// file. A failed write is noted against the test, and whatever bytes were written still come back.
std::string record_of(const summarizer *s, int32_t version)
{
    return qv_test::bytes_written_by(
        [&](FILE *f) { EXPECT_EQ(write_record_summarizer(f, s, version), 1) << version; });
}

// Starts at the record's type word, not at a file's head. The summariser returned belongs to the
// caller, and null means the reader refused the bytes. It has the same signature as
// read_bytes_old, so a test can loop over both.
summarizer *read_bytes(const std::string &bytes)
{
    return qv_test::read_from_bytes(bytes, [](FILE *f) { return read_summarizer(f); });
}

// The reader for versions 1 to 6; a version 7 record is refused here with "Unknown version".
summarizer *read_bytes_old(const std::string &bytes)
{
    return qv_test::read_from_bytes(bytes, [](FILE *f) { return read_summarizer_old(f); });
}

// Takes a callable because the component writers differ in argument order: write_tokenizer_o has
// the stream last, write_clmatcher has it first. The callable must return the writer's result,
// where 1 means success.
template <class Write> std::string bytes_of(Write write)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write(f), 1); });
}

// The offset is in bytes and is not checked, so four bytes must exist from it on. In a record,
// offset 0 is the type word and offset 4 the version.
int32_t word_at(const std::string &bytes, size_t at)
{
    return read_int32_t_from_buffer(bytes.data() + at);
}

// Components present, without the tokenizer every summariser holds.
std::string present(const summarizer *s)
{
    return summarizer_fixture::present_components(s, false);
}

// Every component read holds exactly the summariser's use.
void expect_one_use_each(const summarizer *s)
{
    // A summariser fresh from a reader has no use counted yet, while each of its components
    // already carries one.
    EXPECT_EQ(s->count, 0);
    // A failed ASSERT here leaves this helper only; the calling test carries on, so callers check
    // the summariser itself for null first.
    ASSERT_NE(s->tokenizer, nullptr);
    EXPECT_EQ(s->tokenizer->count, 1);
    // The component types keep their use count under different names, and the lambda picks the
    // field at compile time. This works because the parameter is generic: a missing member then
    // makes the requires test false instead of stopping the build.
    auto one = [](const auto *part, const char *name) {
        // An absent component passes without a word, so this check says nothing about which ones
        // were read; callers compare present() for that.
        if (part == nullptr)
            return;
        if constexpr (requires { part->top.count; })
            EXPECT_EQ(part->top.count, 1u) << name;
        else if constexpr (requires { part->ref_count; })
            EXPECT_EQ(static_cast<int64_t>(part->ref_count), 1) << name;
        else
            EXPECT_EQ(static_cast<int64_t>(part->count), 1) << name;
    };
    one(s->concept_matcher, "concept matcher");
    one(s->concept_extractor, "concept extractor");
    one(s->special_matcher, "special matcher");
    one(s->word_tagger, "word tagger");
    one(s->pos_tagger, "pos tagger");
    one(s->abbreviations, "abbreviations");
    one(s->u_tokenizer, "segmenter");
    one(s->character_map, "character map");
    one(s->first_mention, "first mention");
    one(s->name_matcher, "name matcher");
    one(s->name_patterns, "name patterns");
}

// The infos a matcher finds in a text, NUL-separated.
std::string infos_found(const clmatcher *cm, const char *text)
{
    dl_tab *words = init_dl_tab(8);
    dl_tab *chars = init_dl_tab(8);
    d_string *infos = init_d_string(64);
    // The return value counts the matches, and infos collects their texts one after another, each
    // closed by a NUL.
    const uint32_t n = match_string_clmatcher(words, chars, infos, text, 1, cm);
    // Built from pointer and length, because a string made from the pointer alone would end at the
    // first NUL and lose every later info.
    std::string out(get_buff_d_string(infos), infos->length);
    free_dl_tab(words);
    free_dl_tab(chars);
    free_d_string(infos);
    return std::to_string(n) + ":" + out;
}

// Registers the component kinds once for the whole suite, since the readers look components up
// through them. The scratch folder is a member, so each test has its own.
class SummarizerFile : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(summarizer_fixture::register_kinds()); }
    qv_test::ScratchDir dir_;
};

TEST_F(SummarizerFile, EveryComponentRoundTripsThroughTheFile)
{
    Held made(summarizer_fixture::make(summarizer_fixture::every_part(), test_tagger));
    ASSERT_NE(made.s, nullptr);
    const std::string path = dir_.at("all.sum");
    ASSERT_EQ(write_summarizer(path.c_str(), made.s), 1);
    const std::string file = qv_test::bytes_of_file(path);
    ASSERT_GE(file.size(), 16u);
    // Two words belong to the file (1 and the type), then the record opens with the type again and
    // version 7. That is why substr(8) on a file gives the bare record.
    EXPECT_EQ(file.substr(0, 16), le32(1) + le32(SUMMARIZER_TYPE) + le32(SUMMARIZER_TYPE) + le32(7));
    Held back(load_summarizer(path.c_str()));
    ASSERT_NE(back.s, nullptr);
    // No x, because the matcher was chosen as concept source, and no h, because the fixture's make
    // never sets a part-of-speech tagger.
    EXPECT_EQ(present(back.s), "kswaucfnp");
    expect_one_use_each(back.s);
    EXPECT_EQ(back.s->u_tokenizer->type, CMDIC_TOKENIZER_TAG);
    // Both Chinese segmenter variants share one type tag, so the check on type does not show that
    // the segmenting one came back.
    EXPECT_EQ(is_spcmdic_u_tokenizer_o(back.s->u_tokenizer), 1);
    EXPECT_EQ(infos_found(back.s->concept_matcher, "A tiger in New York"), infos_found(made.s->concept_matcher, "A tiger in New York"));
    EXPECT_EQ(infos_found(back.s->special_matcher, "copyright 2001"), std::string("1:2") + '\0');
    // Written again, the record is the same bytes.
    EXPECT_EQ(record_of(back.s, 7), file.substr(8));
}

TEST_F(SummarizerFile, ExtractorNeedsTheCurrentLayout)
{
    // The extractor replaces the concept matcher, so the kind word of version 7 has to tell the
    // reader which of the two follows.
    parts p;
    p.extractor = true;
    p.special = true;
    Held made(summarizer_fixture::make(p, nullptr));
    ASSERT_NE(made.s, nullptr);
    const std::string path = dir_.at("x.sum");
    ASSERT_EQ(write_summarizer(path.c_str(), made.s), 1);
    {
        Held back(load_summarizer(path.c_str()));
        ASSERT_NE(back.s, nullptr);
        EXPECT_EQ(present(back.s), "xs");
        expect_one_use_each(back.s);
        EXPECT_EQ(back.s->concept_extractor->nb_concepts, made.s->concept_extractor->nb_concepts);
    }
    // Skips the file's own two words, as read_bytes_old expects to begin at the record.
    const std::string record = qv_test::bytes_of_file(path).substr(8);
    EXPECT_EQ(word_at(record, 4), 7);
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_bytes_old(record), nullptr);
        EXPECT_EQ(errors.last(), "Unknown version");
    }
    // The older layout has no room for an extractor: refused, no file made.
    const std::string old_path = dir_.at("x6.sum");
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(write_summarizer_old(old_path.c_str(), made.s), 0);
    EXPECT_EQ(errors.last(), "Summarizer with a concept extractor cannot be written in version 6.\n");
    struct stat st {};
    EXPECT_NE(stat(old_path.c_str(), &st), 0);
}

// Version 6 is version 7 without the concept-source kind word; both readers take it.
TEST_F(SummarizerFile, OldLayoutDropsOnlyTheKindWord)
{
    Held made(summarizer_fixture::make(summarizer_fixture::every_part(), test_tagger));
    ASSERT_NE(made.s, nullptr);
    const std::string v7 = record_of(made.s, 7);
    const std::string v6 = record_of(made.s, 6);
    // The tokenizer's own bytes are needed for their length: type and version take 8 bytes, so the
    // kind word sits at 8 plus that length and the concept matcher starts at 12 plus it.
    const std::string tokenizer = bytes_of([&](FILE *f) { return write_tokenizer_o(made.s->tokenizer, f); });
    ASSERT_EQ(v6.size() + 4, v7.size());
    EXPECT_EQ(word_at(v6, 4), 6);
    EXPECT_EQ(v7.substr(8, tokenizer.size()), tokenizer);
    EXPECT_EQ(word_at(v7, 8 + tokenizer.size()), SUMMARIZER_SOURCE_MATCHER);
    // Past the version word, version 6 must equal version 7 with exactly those four bytes cut out,
    // so every later block keeps its form and order.
    EXPECT_EQ(v6.substr(8), v7.substr(8, tokenizer.size()) + v7.substr(12 + tokenizer.size()));
    for (auto read : {read_bytes, read_bytes_old}) {
        Held back(read(v6));
        ASSERT_NE(back.s, nullptr);
        EXPECT_EQ(present(back.s), "kswaucfnp");
        expect_one_use_each(back.s);
    }
    const std::string path = dir_.at("six.sum");
    ASSERT_EQ(write_summarizer_old(path.c_str(), made.s), 1);
    EXPECT_EQ(qv_test::bytes_of_file(path), le32(1) + le32(SUMMARIZER_TYPE) + v6);
}

// The layouts of versions 1 to 5, made from the components' own records.
TEST_F(SummarizerFile, OlderVersionsReadTheirBlocks)
{
    Held made(summarizer_fixture::make(summarizer_fixture::every_part(), test_tagger));
    ASSERT_NE(made.s, nullptr);
    htagger_test::register_tagger_kinds();
    // Built apart from the summariser, because the fixture has no such part; it serves here just
    // to supply the bytes of a tagger block.
    htagger *pos = htagger_test::build_own_tagger(htagger_test::write_own_resources(dir_));
    ASSERT_NE(pos, nullptr);
    const summarizer *s = made.s;
    const std::string tokenizer = bytes_of([&](FILE *f) { return write_tokenizer_o(s->tokenizer, f); });
    const std::string matcher = bytes_of([&](FILE *f) { return write_clmatcher(f, s->concept_matcher); });
    // The word in front is the block's tag, which tells the reader that a component follows. The
    // component writer does not put it there, so it is added by hand.
    const std::string special = le32(3402938) + bytes_of([&](FILE *f) { return write_clmatcher(f, s->special_matcher); });
    // Kept without a tag, since versions 1 and 2 store the word tagger bare. From version 3 on a
    // tag goes first and chooses the kind: 430238 for this one, 430240 for the part-of-speech
    // tagger.
    const std::string wt = bytes_of([&](FILE *f) { return write_wtagger(f, s->word_tagger); });
    const std::string ht = bytes_of([&](FILE *f) { return write_htagger(f, pos); });
    const std::string abbrev = le32(20398493) + bytes_of([&](FILE *f) { return write_classifier(f, s->abbreviations); });
    // The slot's write function stores the content without the tag, so the tag is added here as
    // for the other blocks.
    const std::string seg = le32(CMDIC_TOKENIZER_TAG) +
                            bytes_of([&](FILE *f) { return s->u_tokenizer->slots.write(f, s->u_tokenizer); });
    const std::string map = le32(29347938) + bytes_of([&](FILE *f) { return write_chmap(f, s->character_map); });
    const std::string first = le32(20398493) + bytes_of([&](FILE *f) { return write_classifier(f, s->first_mention); });
    const std::string A = le32(kAbsent);
    // No kind word between tokenizer and matcher: up to version 6 the concept source can only be a
    // matcher.
    auto head = [&](int32_t version) { return le32(SUMMARIZER_TYPE) + le32(version) + tokenizer + matcher; };
    // The optional blocks after the head grow with the version: tagger and abbreviations in 3,
    // then segmenter and character map in 4, then the special matcher in front and first mentions
    // at the end in 5. The last case puts odd words in five of the six places, such as 20398494,
    // one above the first-mention tag. The segmenter's place keeps the absent word, because an
    // unknown tag there is an error.
    const struct {
        int32_t version;
        std::string body;
        const char *present;
    } cases[] = {
        {1, head(1) + wt, "kw"},
        {2, head(2) + wt + abbrev, "kwa"},
        {2, head(2) + wt + A, "kw"},
        {3, head(3) + le32(430240) + ht + abbrev, "kha"},
        {3, head(3) + le32(430238) + wt + A, "kw"},
        {3, head(3) + A + A, "k"},
        {4, head(4) + le32(430238) + wt + abbrev + seg + map, "kwauc"},
        {4, head(4) + A + A + A + A, "k"},
        {5, head(5) + special + le32(430238) + wt + abbrev + seg + map + first, "kswaucf"},
        {5, head(5) + A + A + A + A + A + A, "k"},
        // A word other than the tag leaves the component out without an error.
        {5, head(5) + le32(7) + le32(12) + le32(0) + A + le32(-1) + le32(20398494), "k"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        SCOPED_TRACE(c.present);
        qv_test::ErrorRecorder errors;
        // Both readers must agree on every older version.
        for (auto read : {read_bytes, read_bytes_old}) {
            Held back(read(c.body));
            ASSERT_NE(back.s, nullptr) << errors.last();
            EXPECT_EQ(present(back.s), c.present);
            expect_one_use_each(back.s);
        }
        // Checked after both reads, so neither an absent block nor an unknown tag may leave a
        // report behind.
        EXPECT_EQ(errors.count(), 0u);
    }
    // The tagger was never handed to a summariser, so no holder releases it.
    rm_htagger(pos, 0);
}

TEST_F(SummarizerFile, TaggerOfEitherKindRoundTrips)
{
    htagger_test::register_tagger_kinds();
    Held made(summarizer_fixture::make(parts{}, nullptr));
    ASSERT_NE(made.s, nullptr);
    made.s->pos_tagger = htagger_test::build_own_tagger(htagger_test::write_own_resources(dir_));
    ASSERT_NE(made.s->pos_tagger, nullptr);
    // The summariser's use has to be counted by hand, as the pointer was set without held();
    // releasing the summariser gives this use back.
    made.s->pos_tagger->count++;
    const std::string record = record_of(made.s, 7);
    Held back(read_bytes(record));
    ASSERT_NE(back.s, nullptr);
    EXPECT_EQ(present(back.s), "kh");
    expect_one_use_each(back.s);
    // Writing what was read and comparing bytes also covers tagger content that the other checks
    // do not look at.
    EXPECT_EQ(record_of(back.s, 7), record);
}

// Both dictionary segmenter kinds the record names, with or without their segmenting
// variant, come back as the segmenting kind of their tag and store the same bytes again.
TEST_F(SummarizerFile, EitherDictionarySegmenterRoundTrips)
{
    // The makers are lambdas without captures, so they convert to plain function pointers and each
    // case builds a fresh segmenter.
    const struct {
        const char *name;
        u_tokenizer_o *(*make)();
        int32_t tag;
    } cases[] = {
        {"Chinese, segmenting", [] { return c_mdic_utkzo_support::spcmdic_tokenizer(); }, CMDIC_TOKENIZER_TAG},
        {"Chinese, plain", [] { return c_mdic_utkzo_support::cmdic_tokenizer(); }, CMDIC_TOKENIZER_TAG},
        {"Japanese, segmenting",
         [] {
             j_mdic *d = j_mdic_test::make_j_mdic({{u"\u65E5\u672C", u"noun"}, {u"\u8A9E", u"suffix"}});
             u_tokenizer_o *u = d != nullptr ? spjmdic_to_u_tokenizer_o(d) : nullptr;
             rm_j_mdic(d);   // the shell took its own use
             return u;
         },
         J_UTKZO_TAG},
        {"Japanese, plain",
         [] {
             j_mdic *d = j_mdic_test::make_j_mdic({{u"\u65E5\u672C", u"noun"}, {u"\u8A9E", u"suffix"}});
             return d != nullptr ? jmdic_to_u_tokenizer_o(d) : nullptr;
         },
         J_UTKZO_TAG},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Held made(summarizer_fixture::make(parts{}, nullptr));
        ASSERT_NE(made.s, nullptr);
        // Stores the pointer and counts the summariser's use; a segmenter that could not be made
        // stops the test here.
        ASSERT_TRUE(summarizer_fixture::held(made.s->u_tokenizer, c.make()));
        const std::string record = record_of(made.s, 7);
        Held back(read_bytes(record));
        ASSERT_NE(back.s, nullptr);
        EXPECT_EQ(present(back.s), "ku");
        expect_one_use_each(back.s);
        EXPECT_EQ(back.s->u_tokenizer->type, c.tag);
        // Holds for the plain variants too, though they come back as segmenting ones: the record
        // names the tag and not the variant.
        EXPECT_EQ(record_of(back.s, 7), record);
        Held old(read_bytes_old(record_of(made.s, 6)));
        ASSERT_NE(old.s, nullptr);
        EXPECT_EQ(present(old.s), "ku");
    }
}

// A tagger the name patterns share with the summariser is stored once and read back as one
// object holding both uses, released whole.
TEST_F(SummarizerFile, TaggerSharedWithTheNamePatternsStaysOneObject)
{
    htagger_test::register_tagger_kinds();
    parts p;
    p.names = true;
    Held made(summarizer_fixture::make(p, nullptr));
    ASSERT_NE(made.s, nullptr);
    htagger *pos = htagger_test::build_own_tagger(htagger_test::write_own_resources(dir_));
    ASSERT_NE(pos, nullptr);
    made.s->pos_tagger = pos;
    made.s->name_patterns->htagger = pos;
    // One use for the summariser and one for the name patterns. Both release the tagger when they
    // go, so a single use would free it while the other still points to it.
    pos->count += 2;
    const std::string record = record_of(made.s, 7);
    Held back(read_bytes(record));
    ASSERT_NE(back.s, nullptr);
    EXPECT_EQ(present(back.s), "khnp");
    ASSERT_NE(back.s->pos_tagger, nullptr);
    // Compares addresses, not content: two equal taggers would fail here. The count of 2 below
    // then shows that both holders took their use.
    EXPECT_EQ(back.s->name_patterns->htagger, back.s->pos_tagger);
    EXPECT_EQ(back.s->pos_tagger->count, 2);
    EXPECT_EQ(record_of(back.s, 7), record);
}

TEST_F(SummarizerFile, DamagedRecordsFailWithTheirMessage)
{
    Held made(summarizer_fixture::make(parts{}, nullptr));
    ASSERT_NE(made.s, nullptr);
    const std::string tokenizer = bytes_of([&](FILE *f) { return write_tokenizer_o(made.s->tokenizer, f); });
    const std::string matcher = bytes_of([&](FILE *f) { return write_clmatcher(f, made.s->concept_matcher); });
    const std::string A = le32(kAbsent);
    const std::string v7 = le32(SUMMARIZER_TYPE) + le32(7) + tokenizer;
    // Blocks 1 to 4 are type, version, tokenizer and concept source. The eight left are special
    // matcher, tagger, abbreviations, segmenter, character map, first mention, name matcher and
    // name patterns.
    const std::string tail7 = A + A + A + A + A + A + A + A;   // blocks 5 to 12
    // The third case is a file's head given to the record reader, which takes the leading 1 for
    // the type. In the last two the odd word stands fourth after the matcher, behind three absent
    // blocks, which is the segmenter's place.
    const struct {
        std::string bytes;
        const char *message;
    } cases[] = {
        {"", "Incorrect file type"},
        {le32(SUMMARIZER_TYPE + 1) + le32(7), "Incorrect file type"},
        {le32(1) + le32(SUMMARIZER_TYPE), "Incorrect file type"},
        {le32(SUMMARIZER_TYPE) + le32(0), "Unknown version"},
        {le32(SUMMARIZER_TYPE) + le32(8), "Unknown version"},
        {le32(SUMMARIZER_TYPE) + le32(-1), "Unknown version"},
        {v7 + le32(2) + matcher + tail7, "Unknown concept source kind (2)\n"},
        {v7 + le32(0) + matcher + A + A + A + le32(12345) + A + A + A + A, "utkzo file is not supported.\n"},
        {v7 + le32(0) + matcher + A + A + A + le32(923874) + A + A + A + A, "utkzo file is not supported.\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_bytes(c.bytes), nullptr);
        EXPECT_EQ(errors.last(), c.message);
    }
    // The same record with a sound kind word reads.
    Held sound(read_bytes(v7 + le32(0) + matcher + tail7));
    EXPECT_NE(sound.s, nullptr);
}

// Cut short, a record gives null after an error: never a crash, a hang or a leak.
TEST_F(SummarizerFile, EveryTruncationFailsCleanly)
{
    parts p;
    p.special = true;
    p.word_tagger = true;
    p.abbreviations = true;
    p.first_mention = true;
    p.names = true;
    Held made(summarizer_fixture::make(p, test_tagger));
    ASSERT_NE(made.s, nullptr);
    const std::string record = record_of(made.s, 7);
    // Makes sure the record is long enough for the cuts to reach past its header.
    ASSERT_GT(record.size(), 100u);
    // Every cut inside the header and the tagged tail blocks, a stride through the rest.
    std::vector<size_t> cuts;
    // The step is 1 below 40 and within the last 400 bytes, otherwise 61. For a record of 1000
    // bytes the cuts are 0 to 40, then 101, 162 and so on to 650, then each one up to 999. Adding
    // 400 to cut, rather than taking it from the size, keeps a short record from wrapping the
    // unsigned value.
    for (size_t cut = 0; cut < record.size(); cut += cut < 40 || cut + 400 > record.size() ? 1 : 61)
        cuts.push_back(cut);
    for (size_t cut : cuts) {
        SCOPED_TRACE(cut);
        qv_test::ErrorRecorder errors;
        summarizer *s = read_bytes(record.substr(0, cut));
        EXPECT_EQ(s, nullptr);
        // Does nothing for the expected null, and frees the summariser if a cut record was read
        // after all.
        rm_summarizer(s, 0);
        EXPECT_GT(errors.count(), 0u);
    }
    // A pipe cannot tell how much is left: the cuts fail there too.
    for (size_t cut : {size_t{6}, record.size() / 2, record.size() - 1}) {
        // The cut at 6 falls inside the version word, and the last one is a single byte short of
        // the whole record.
        SCOPED_TRACE(cut);
        qv_test::ErrorRecorder errors;
        const std::string part = record.substr(0, cut);
        FILE *pipe = qv_test::pipe_of(part);
        ASSERT_NE(pipe, nullptr);
        EXPECT_EQ(read_summarizer(pipe), nullptr);
        p_fclose(pipe);
    }
}

// Memory refused at any point of a read: null after the one report, nothing left behind.
TEST_F(SummarizerFile, RefusedMemoryUnwindsTheRead)
{
    parts p;
    p.special = true;
    p.abbreviations = true;
    p.segmenter = true;
    p.first_mention = true;
    p.names = true;
    Held made(summarizer_fixture::make(p, nullptr));
    ASSERT_NE(made.s, nullptr);
    // Made before the loop, so that the refused allocations fall on the read and not on building
    // the fixture.
    const std::string record = record_of(made.s, 7);
    qv_test::ErrorRecorder errors;
    qv_test::run_sampled_fault_loop([&] { return read_bytes(record); },
                                    [](summarizer *s) { rm_summarizer(s, 0); });
}

TEST_F(SummarizerFile, LoadRefusesMissingAndForeignFiles)
{
    qv_test::ErrorRecorder errors;
    const std::string missing = dir_.at("missing.sum");
    EXPECT_EQ(load_summarizer(missing.c_str()), nullptr);
    // The loader's messages name the path, unlike those of read_summarizer, which has just a
    // stream to go by.
    EXPECT_EQ(errors.last(), "Unable to open " + missing + ".\n");
    Held made(summarizer_fixture::make(parts{}, nullptr));
    ASSERT_NE(made.s, nullptr);
    const std::string foreign = dir_.at("matcher.cm");
    // A sound file of another kind, so the refusal rests on its type and not on damage.
    ASSERT_EQ(save_clmatcher(foreign.c_str(), made.s->concept_matcher), 1);
    EXPECT_EQ(load_summarizer(foreign.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Incorrect file type in " + foreign + ".\n");
    const std::string empty = dir_.write("empty.sum", "");
    EXPECT_EQ(load_summarizer(empty.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Incorrect file type in " + empty + ".\n");
}

TEST_F(SummarizerFile, WritersRefuseWhatNoReaderCouldTakeBack)
{
    u_tokenizer_o *odd = init_u_tokenizer_o();
    ASSERT_NE(odd, nullptr);
    odd->type = 923874;
    // The test's own use. The spoiled summariser adds a second and gives it back when its holder
    // ends, so the segmenter lives until the release after the loop.
    odd->count = 1;
    const struct {
        const char *name;
        void (*spoil)(summarizer *, u_tokenizer_o *);
        const char *message;
    } cases[] = {
        {"no tokenizer",
         [](summarizer *s, u_tokenizer_o *) {
             // The summariser's use is given back before the pointer is cleared; clearing alone
             // would leak the tokenizer, and leaving the pointer would have the holder release it
             // again.
             rm_tokenizer_o(s->tokenizer, 0);
             s->tokenizer = nullptr;
         },
         "Summarizer without a tokenizer cannot be written.\n"},
        {"no concept source",
         [](summarizer *s, u_tokenizer_o *) {
             rm_clmatcher(s->concept_matcher, 0);
             s->concept_matcher = nullptr;
         },
         "Summarizer without a concept source cannot be written.\n"},
        {"foreign segmenter",
         [](summarizer *s, u_tokenizer_o *u) {
             s->u_tokenizer = u;
             u->count++;
         },
         "utkzo file is not supported.\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Held made(summarizer_fixture::make(parts{}, nullptr));
        ASSERT_NE(made.s, nullptr);
        c.spoil(made.s, odd);
        const std::string path = dir_.at("refused.sum");
        for (auto write : {write_summarizer, write_summarizer_old}) {
            qv_test::ErrorRecorder errors;
            EXPECT_EQ(write(path.c_str(), made.s), 0);
            EXPECT_EQ(errors.last(), c.message);
            struct stat st {};
            // Looked at after each writer, so a file left by the first would not be blamed on the
            // second.
            EXPECT_NE(stat(path.c_str(), &st), 0);
        }
        FILE *f = tmpfile();
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(write_record_summarizer(f, made.s, 7), 0);
        // The refusal has to come before the first byte, or the stream would keep the start of a
        // record that cannot be finished.
        EXPECT_EQ(ftell(f), 0);
        p_fclose(f);
    }
    rm_u_tokenizer_o(odd, 0);
}

TEST_F(SummarizerFile, WriteFailuresAreReported)
{
    parts p;
    p.special = true;
    p.abbreviations = true;
    p.names = true;
    Held made(summarizer_fixture::make(p, nullptr));
    ASSERT_NE(made.s, nullptr);
    const std::string record = record_of(made.s, 7);
    // A device that takes fewer bytes than the record needs, cut at spread lengths.
    for (size_t budget = 0; budget < record.size(); budget += 1 + budget / 3) {
        // Budgets run 0, 1, 2, 3, 5, 7, 10, 14 and on, close together in the header and wider
        // later, and stay below the record's size.
        SCOPED_TRACE(budget);
        qv_test::ErrorRecorder errors;
        qv_test::FailingStream device({.byte_budget = static_cast<int64_t>(budget)});
        EXPECT_EQ(write_record_summarizer(device.file(), made.s, 7), 0);
    }
    // With no budget set the same writer succeeds, so the failures above come from the missing
    // room.
    qv_test::FailingStream whole;
    EXPECT_EQ(write_record_summarizer(whole.file(), made.s, 7), 1);
    EXPECT_EQ(whole.bytes(), record);
    qv_test::ErrorRecorder errors;
    // This device opens like any file and refuses the data itself, so the report is a write error
    // and not a failure to open.
    EXPECT_EQ(write_summarizer("/dev/full", made.s), 0);
    EXPECT_EQ(errors.last(), "/dev/full: write error\n");
    struct stat st {};
    EXPECT_EQ(stat("/dev/full", &st), 0);   // a device is never removed
    // The parent folders do not exist, so opening fails before any write.
    const std::string nowhere = dir_.at("no/such/folder.sum");
    EXPECT_EQ(write_summarizer(nowhere.c_str(), made.s), 0);
    EXPECT_EQ(errors.last(), "Can't open file " + nowhere + " for writing.\n");
}

TEST(SummarizerRelease, OwnerAndUsesDecide)
{
    // This test stands outside the fixture class, so it registers the kinds itself.
    ASSERT_TRUE(summarizer_fixture::register_kinds());
    summarizer *s = summarizer_fixture::make(parts{}, nullptr);
    ASSERT_NE(s, nullptr);
    s->owner = 7;
    s->count = 2;
    // The tag 3 differs from the owner 7, so even the count must stay at 2.
    rm_summarizer(s, 3);   // a foreign owner leaves it as it is
    EXPECT_EQ(s->count, 2);
    EXPECT_NE(s->tokenizer, nullptr);
    rm_summarizer(s, 7);
    EXPECT_EQ(s->count, 1);
    EXPECT_NE(s->concept_matcher, nullptr);
    // The last use frees the record and its components, whose own tags stay 0: none is left
    // behind (the sanitizer sees a leak otherwise).
    rm_summarizer(s, 7);
    rm_summarizer(nullptr, 0);
    summarizer *empty = init_summarizer();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(present(empty), "");
    // Checked apart, because present() leaves the tokenizer out of its letters.
    EXPECT_EQ(empty->tokenizer, nullptr);
    EXPECT_EQ(empty->count, 0);
    // A summariser with no components and a count of 0 is released by a single call too.
    rm_summarizer(empty, 0);
}

}  // namespace
