// Dictionary tagger bodies: every member written and read back alike, kr and korean layouts
// by compatibility date, a tagger written twice stored once through its cookie, versions the
// readers refuse, every cut of a body and every failing write.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "qvcjk/dtagger/dtagger_file.h"
#include "qvcjk/tests/dtagger_parts_test_support.h"
#include "qvstd/common_options.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"

namespace {

using dtagger_parts_test::describe;
using dtagger_parts_test::PartsMaker;
using qv_test::le32;

// One member seen through type-erased operations, so every case runs over all seven.
struct member {
    // The case tables below pick a member by comparing this text, so a renamed entry would drop
    // out of their loops without failing anything.
    const char *name;
    std::function<void *(PartsMaker &)> make;
    // Gives 1 for a complete write and 0 for a refused one, as the typed writers do.
    std::function<int(const void *, FILE *)> write;
    std::function<void *(FILE *)> read;
    std::function<std::string(const void *)> describe;
    std::function<void(void *)> free;
};

// Wraps the typed functions of one tagger in lambdas that cast from void pointers. T also selects
// the describe overload at compile time, so a new tagger type needs its own overload before it can
// be listed.
template <class T>
member member_of(const char *name, std::function<T *(PartsMaker &)> make, int (*write)(const T *, FILE *),
                 T *(*read)(FILE *), void (*free)(T *))
{
    return {name,
            [make](PartsMaker &p) -> void * { return make(p); },
            [write](const void *t, FILE *f) { return write(static_cast<const T *>(t), f); },
            [read](FILE *f) -> void * { return read(f); },
            [](const void *t) { return describe(static_cast<const T *>(t)); },
            [free](void *t) { free(static_cast<T *>(t)); }};
}

std::vector<member> members()
{
    // The kr entry uses consolidate 5 rather than 0 or 1, so a reader or writer that reduced the
    // field to a flag would show in the description. The korean entry has both optional lists, so
    // the loops over members also cover their bodies.
    return {
        member_of<ar_tagger>("ar", [](PartsMaker &p) { return p.ar(); }, fwrite_ar_tagger, fread_ar_tagger,
                             free_ar_tagger),
        member_of<fa_tagger>("fa", [](PartsMaker &p) { return p.fa(); }, fwrite_fa_tagger, fread_fa_tagger,
                             free_fa_tagger),
        member_of<kr_tagger>("kr", [](PartsMaker &p) { return p.kr(5); }, fwrite_kr_tagger, fread_kr_tagger,
                             free_kr_tagger),
        member_of<arabic_tagger>("arabic", [](PartsMaker &p) { return p.arabic(); }, fwrite_arabic_tagger,
                                 fread_arabic_tagger, free_arabic_tagger),
        member_of<korean_tagger>("korean", [](PartsMaker &p) { return p.korean(true, true); },
                                 fwrite_korean_tagger, fread_korean_tagger, free_korean_tagger),
        member_of<def_tagger>("def", [](PartsMaker &p) { return p.def(); }, fwrite_def_tagger, fread_def_tagger,
                              free_def_tagger),
        member_of<thai_tagger>("thai", [](PartsMaker &p) { return p.thai(); }, fwrite_thai_tagger,
                               fread_thai_tagger, free_thai_tagger),
    };
}

// The expectation sits inside the lambda and does not stop the test, so after a failed write the
// caller still gets whatever bytes came out.
std::string body_of(const member &m, const void *t)
{
    return qv_test::bytes_written_by([&](FILE *s) { EXPECT_EQ(m.write(t, s), 1) << m.name; });
}

// What the reader makes of the first length bytes; the stream is left at what it read.
void *read_prefix(const member &m, const std::string &bytes, size_t length, long *consumed = nullptr)
{
    FILE *s = qv_test::stream_of(bytes.substr(0, length));
    void *t = m.read(s);
    // The position has to be taken before the stream is closed.
    if (consumed != nullptr)
        *consumed = ftell(s);
    p_fclose(s);
    return t;
}

// Assembles a little-endian word from its highest byte down: the bytes 03 00 00 00 give 3, and
// four bytes of FF give -1. The cast to unsigned char keeps bytes above 7F from being
// sign-extended into the bits already gathered. The caller must make sure that offset + 3 lies
// inside the string, because nothing is checked here.
int32_t word_at(const std::string &bytes, size_t offset)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--)
        v = (v << 8) | static_cast<unsigned char>(bytes[offset + static_cast<size_t>(i)]);
    return static_cast<int32_t>(v);
}

class DtaggerFileTest : public testing::Test {
  protected:
    // The kinds are registered once for the suite, before its first test makes or reads a part.
    static void SetUpTestSuite() { dtagger_parts_test::register_kinds(); }
    // The write date is global state and several tests leave it set, also when an ASSERT ends them
    // early. Back at 0, the next test writes the newest layouts again.
    void TearDown() override { set_qv_write_time_stamp(0); }
    PartsMaker parts_;
};

// Compares by description as well as by bytes: equal bytes alone would not show a field that the
// writer leaves out, and equal descriptions alone would not show a changed layout.
TEST_F(DtaggerFileTest, EveryMemberReadsBackAsWritten)
{
    for (const member &m : members()) {
        SCOPED_TRACE(m.name);
        void *t = m.make(parts_);
        const std::string bytes = body_of(m, t);
        void *back = read_prefix(m, bytes, bytes.size());
        ASSERT_NE(back, nullptr);
        std::string expected = m.describe(t);
        // The description holds " rules" followed by the blank that opens " np=", which makes the
        // seven characters replaced here. So " stkzo rules np=" becomes " stkzo rules=none np=".
        // Were the text not found, replace would throw.
        if (std::string(m.name) == "thai")   // the rules are never stored
            expected.replace(expected.find(" rules "), 7, " rules=none ");
        EXPECT_EQ(m.describe(back), expected);
        // The reader hands over a record nobody uses yet, whatever uses its parts carry. The cast
        // relies on each tagger beginning with its dtagger_head.
        EXPECT_EQ(static_cast<dtagger_head *>(back)->count, 0u);
        EXPECT_EQ(static_cast<dtagger_head *>(back)->kind, static_cast<dtagger_head *>(t)->kind);
        // Written again, the tagger read gives the same bytes.
        EXPECT_EQ(body_of(m, back), bytes);
        m.free(back);
        m.free(t);
    }
}

// Each layout we write has a stored file; it must keep reading back to the same parts and, at
// its date, be written again byte for byte.
TEST_F(DtaggerFileTest, StoredLayoutsStillReadBack)
{
    kr_tagger *kr = parts_.kr(1);
    korean_tagger *korean = parts_.korean(true, true);
    kr_tagger *kr_old = parts_.kr(0);   // the older layouts keep no consolidate
    korean_tagger *korean_old = parts_.korean(true, false);   // version 1 keeps no exclusions
    const struct {
        const char *file;
        const char *member;
        int32_t date;   // -1: an old layout that is only read
        // Empty stands for the description of a freshly made member, worked out in the loop. The
        // kr and korean rows give theirs because it depends on the layout's version.
        std::string expected;
    } cases[] = {
        {"ar_tagger_v1.bin", "ar", 0, ""},
        {"fa_tagger_v1.bin", "fa", 0, ""},
        {"kr_tagger_v1.bin", "kr", 20120213, describe(kr_old)},
        {"kr_tagger_v2.bin", "kr", 20120214, describe(kr_old)},
        {"kr_tagger_v3.bin", "kr", 0, describe(kr)},
        {"arabic_tagger.bin", "arabic", 0, ""},
        {"korean_tagger_v1.bin", "korean", -1, describe(korean_old)},
        {"korean_tagger_v2.bin", "korean", 20120213, describe(korean)},
        {"korean_tagger_v3.bin", "korean", 0, describe(korean)},
        {"def_tagger.bin", "def", 0, ""},
        {"thai_tagger_v1.bin", "thai", 0, ""},
    };
    // The inner loop only looks up the member named by the case, and the other members are
    // skipped.
    for (const auto &c : cases)
        for (const member &m : members()) {
            if (std::string(m.name) != c.member)
                continue;
            SCOPED_TRACE(c.file);
            std::string expected = c.expected;
            if (expected.empty()) {
                void *t = m.make(parts_);
                expected = m.describe(t);
                m.free(t);
                if (std::string(m.name) == "thai")
                    expected.replace(expected.find(" rules "), 7, " rules=none ");
            }
            const std::string bytes =
                qv_test::bytes_of_file(qv_test::source_path(std::string("qvlib/qvcjk/tests/testdata/") + c.file));
            ASSERT_FALSE(bytes.empty());
            void *back = read_prefix(m, bytes, bytes.size());
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(m.describe(back), expected);
            // Korean version 1 has no date that produces it, since the writer gives version 2 even
            // for early dates, so its file cannot be compared with a rewritten body.
            if (c.date >= 0) {
                set_qv_write_time_stamp(c.date);
                EXPECT_EQ(body_of(m, back), bytes);
                set_qv_write_time_stamp(0);
            }
            m.free(back);
        }
    free_kr_tagger(kr);
    free_kr_tagger(kr_old);
    free_korean_tagger(korean);
    free_korean_tagger(korean_old);
}

TEST_F(DtaggerFileTest, KrLayoutFollowsTheCompatibilityDateAndEachReadsBack)
{
    const struct {
        // The pairs of neighbouring days fix both borders: version 2 begins on 20120214 and
        // version 3 on 20120704. Only 0 means no date; 1 counts as a very early one and gives
        // version 1.
        int32_t date, version;
    } cases[] = {{20120213, 1}, {20120214, 2}, {20120703, 2}, {20120704, 3}, {0, 3}, {20300101, 3}, {1, 1}};
    kr_tagger *t = parts_.kr(1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.date);
        EXPECT_EQ(write_version_kr_tagger(c.date), c.version);
        set_qv_write_time_stamp(c.date);
        const std::string bytes =
            qv_test::bytes_written_by([&](FILE *s) { EXPECT_EQ(fwrite_kr_tagger(t, s), 1); });
        // Guards the fixed offsets below: the version takes bytes 0 to 3, and from version 2 on
        // the appearance word and the cookie take bytes 4 to 11.
        ASSERT_GE(bytes.size(), 12u);
        EXPECT_EQ(word_at(bytes, 0), c.version);
        if (c.version >= 2) {
            EXPECT_EQ(bytes.substr(4, 8), le32(1) + le32(0));   // first appearance, cookie 0
        }
        if (c.version == 3) {
            EXPECT_EQ(bytes.substr(bytes.size() - 4), le32(1));   // consolidate last
        }
        kr_tagger *back = qv_test::read_from_bytes(bytes, fread_kr_tagger);
        ASSERT_NE(back, nullptr);
        // The tagger itself is changed to form the expected text, after its bytes were written. It
        // must be set back to 1 before the next round, or a version 3 body would end in 0 and fail
        // the check on its last word.
        t->consolidate = c.version == 3 ? 1 : 0;   // older layouts do not keep it
        EXPECT_EQ(describe(back), describe(t));
        t->consolidate = 1;
        free_kr_tagger(back);
    }
    free_kr_tagger(t);
}

TEST_F(DtaggerFileTest, KoreanLayoutFollowsTheDateAndAbsentListsReadBackAbsent)
{
    EXPECT_EQ(write_version_korean_tagger(20120213), 2);
    EXPECT_EQ(write_version_korean_tagger(20120214), 3);
    EXPECT_EQ(write_version_korean_tagger(0), 3);
    // One date for each layout the writer can produce: 20120213 gives version 2, without a cookie,
    // and 0 gives version 3, with one. The optional lists close the body in both.
    for (int32_t date : {20120213, 0}) {
        SCOPED_TRACE(date);
        set_qv_write_time_stamp(date);
        korean_tagger *t = parts_.korean(true, false);
        const std::string bytes =
            qv_test::bytes_written_by([&](FILE *s) { EXPECT_EQ(fwrite_korean_tagger(t, s), 1); });
        EXPECT_EQ(word_at(bytes, 0), date == 0 ? 3 : 2);
        EXPECT_EQ(bytes.substr(bytes.size() - 4), le32(0));   // the exclusions' presence flag
        korean_tagger *back = qv_test::read_from_bytes(bytes, fread_korean_tagger);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->np_exclusions, nullptr);
        EXPECT_NE(back->np_patterns, nullptr);
        EXPECT_EQ(describe(back), describe(t));
        free_korean_tagger(back);
        free_korean_tagger(t);
    }
    // Neither list: two zero flags.
    korean_tagger *bare = parts_.korean(false, false);
    // The loop ended with date 0, so this body is version 3. Its last eight bytes are the flag of
    // the patterns followed by that of the exclusions.
    const std::string bytes =
        qv_test::bytes_written_by([&](FILE *s) { EXPECT_EQ(fwrite_korean_tagger(bare, s), 1); });
    EXPECT_EQ(bytes.substr(bytes.size() - 8), le32(0) + le32(0));
    korean_tagger *back = qv_test::read_from_bytes(bytes, fread_korean_tagger);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(describe(back), describe(bare));
    free_korean_tagger(back);
    free_korean_tagger(bare);
}

TEST_F(DtaggerFileTest, KoreanVersionOneIsStillRead)
{
    // Version 1 is version 2 without the exclusions' flag.
    set_qv_write_time_stamp(20120101);
    korean_tagger *t = parts_.korean(true, false);
    std::string bytes = qv_test::bytes_written_by([&](FILE *s) { EXPECT_EQ(fwrite_korean_tagger(t, s), 1); });
    // Drops the old version word in front and the exclusions' flag behind. From a body of N bytes,
    // substr keeps bytes 4 to N - 5, and the new version word brings the result to N - 4 bytes.
    // This works only because the tagger has no exclusions, which makes the flag the last word.
    bytes = le32(1) + bytes.substr(4, bytes.size() - 8);
    korean_tagger *back = qv_test::read_from_bytes(bytes, fread_korean_tagger);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(describe(back), describe(t));
    free_korean_tagger(back);
    free_korean_tagger(t);
}

// Written twice into one stream, a layout with a cookie stores the parts once and reads back
// as one record; a layout without one stores and reads two.
TEST_F(DtaggerFileTest, ATaggerWrittenTwiceIsStoredOnceAndReadAsOneRecord)
{
    // At 20120213 neither layout has a cookie (kr version 1, korean version 2); at the two other
    // dates both have one.
    for (int32_t date : {20120213, 20120214, 0}) {
        SCOPED_TRACE(date);
        set_qv_write_time_stamp(date);
        const bool kr_cookie = write_version_kr_tagger(date) >= 2;
        const bool korean_cookie = write_version_korean_tagger(date) >= 3;
        // With consolidate 0 the description also holds for kr versions 1 and 2, which do not
        // store the field and read back as 0.
        kr_tagger *kr = parts_.kr(0);
        korean_tagger *korean = parts_.korean(true, true);
        FILE *s = tmpfile();
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(fwrite_kr_tagger(kr, s), 1);
        const long kr_once = ftell(s);
        ASSERT_EQ(fwrite_kr_tagger(kr, s), 1);
        // The first kr body starts at offset 0, so kr_once is both its end and its length. The
        // korean sizes below must be taken relative to kr_end instead.
        EXPECT_EQ(ftell(s) - kr_once, kr_cookie ? 12 : kr_once);   // version and the reference alone
        const long kr_end = ftell(s);
        ASSERT_EQ(fwrite_korean_tagger(korean, s), 1);
        const long korean_once = ftell(s) - kr_end;
        ASSERT_EQ(fwrite_korean_tagger(korean, s), 1);
        EXPECT_EQ(ftell(s) - kr_end - korean_once, korean_cookie ? 12 : korean_once);
        const std::string bytes = qv_test::bytes_of_stream(s);
        p_fclose(s);

        // All four reads share one stream and follow the order of writing, because a reference can
        // only be resolved after the body that introduced its cookie has been read from that
        // stream.
        s = qv_test::stream_of(bytes);
        kr_tagger *r1 = fread_kr_tagger(s);
        kr_tagger *r2 = fread_kr_tagger(s);
        korean_tagger *k1 = fread_korean_tagger(s);
        korean_tagger *k2 = fread_korean_tagger(s);
        // Shows that the readers took exactly the bytes written, the short references included.
        EXPECT_EQ(fgetc(s), EOF);
        p_fclose(s);
        ASSERT_NE(r1, nullptr);
        ASSERT_NE(r2, nullptr);
        ASSERT_NE(k1, nullptr);
        ASSERT_NE(k2, nullptr);
        EXPECT_EQ(r2 == r1, kr_cookie);
        EXPECT_EQ(k2 == k1, korean_cookie);
        EXPECT_EQ(describe(r2), describe(kr));
        EXPECT_EQ(describe(k2), describe(korean));
        // With a cookie both reads return the same pointer, and freeing it twice would corrupt the
        // heap. Without one they are two records and each needs its own free.
        if (r2 != r1)
            free_kr_tagger(r2);
        if (k2 != k1)
            free_korean_tagger(k2);
        free_kr_tagger(r1);
        free_korean_tagger(k1);
        free_kr_tagger(kr);
        free_korean_tagger(korean);
    }
}

TEST_F(DtaggerFileTest, AReferenceToACookieNeverReadGivesNoTagger)
{
    // Each body is a version, a 0 for "seen before", and a cookie: number 4 in version 3 and
    // number 0 in version 2. Both streams are fresh, so neither number was introduced.
    for (const std::string &bytes : {le32(3) + le32(0) + le32(4), le32(2) + le32(0) + le32(0)}) {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(qv_test::read_from_bytes(bytes, fread_kr_tagger), nullptr);
        EXPECT_TRUE(errors.any_contains("Object not recovered from cookie."));
    }
    // A kr cookie is never taken for a korean tagger of the same stream.
    kr_tagger *kr = parts_.kr(0);
    FILE *s = tmpfile();
    ASSERT_EQ(fwrite_kr_tagger(kr, s), 1);
    // The kr body introduces cookie 0, and the appended words are a korean version 3 reference to
    // that same number. The cookie is therefore known in the stream, but for another type of
    // tagger.
    const std::string bytes = qv_test::bytes_of_stream(s) + le32(3) + le32(0) + le32(0);
    p_fclose(s);
    s = qv_test::stream_of(bytes);
    kr_tagger *back = fread_kr_tagger(s);
    ASSERT_NE(back, nullptr);
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(fread_korean_tagger(s), nullptr);
        EXPECT_TRUE(errors.any_contains("Object not recovered from cookie."));
    }
    p_fclose(s);
    free_kr_tagger(back);
    free_kr_tagger(kr);
}

TEST_F(DtaggerFileTest, VersionsTheReadersDoNotTakeGiveNoTaggerAndReadNothingMore)
{
    // The values lie just outside what each reader takes, such as 0 and 4 for kr with its versions
    // 1 to 3. The arabic and def bodies are not listed, as they do not open with a version word.
    const struct {
        const char *member;
        int32_t version;
    } cases[] = {{"thai", 2}, {"thai", 0}, {"ar", 2}, {"fa", -1}, {"kr", 4}, {"kr", 0}, {"korean", 4}, {"korean", 0}};
    for (const auto &c : cases)
        for (const member &m : members()) {
            if (std::string(m.name) != c.member)
                continue;
            SCOPED_TRACE(std::string(c.member) + " " + std::to_string(c.version));
            void *t = m.make(parts_);
            std::string bytes = body_of(m, t);
            bytes.replace(0, 4, le32(c.version));
            long consumed = 0;
            EXPECT_EQ(read_prefix(m, bytes, bytes.size(), &consumed), nullptr);
            // A whole valid body follows the changed word, so stopping at 4 proves that the
            // version was rejected before any part was read.
            EXPECT_EQ(consumed, 4);
            m.free(t);
        }
}

TEST_F(DtaggerFileTest, EveryCutBodyIsRefusedCleanly)
{
    for (const member &m : members()) {
        SCOPED_TRACE(m.name);
        void *t = m.make(parts_);
        const std::string bytes = body_of(m, t);
        const std::string name = m.name;
        const bool versioned = name != "arabic" && name != "def";
        qv_test::ErrorRecorder errors;
        // Every cut among our own words at both ends, an even spread through the parts.
        for (uint64_t length : qv_test::failure_points(bytes.size(), 320)) {
            // One recorder serves all cuts of a member, so a new error shows only as a rise in the
            // count.
            const size_t before = errors.count();
            void *back = read_prefix(m, bytes, static_cast<size_t>(length));
            EXPECT_EQ(back, nullptr) << "cut at " << length << " of " << bytes.size();
            // Whatever is cut, the version word included, says so.
            EXPECT_GT(errors.count(), before) << "cut at " << length;
            // With fewer than four bytes the version word is incomplete, and the message must name
            // it. Bodies without that word report something else.
            if (versioned && length < 4) {
                EXPECT_EQ(errors.last(), "Truncated tagger body: version\n");
            }
            if (back != nullptr)
                m.free(back);
        }
        m.free(t);
    }
}

TEST_F(DtaggerFileTest, ACorruptPresenceFlagIsRefused)
{
    korean_tagger *t = parts_.korean(false, false);
    std::string bytes = qv_test::bytes_written_by([&](FILE *s) { EXPECT_EQ(fwrite_korean_tagger(t, s), 1); });
    // With both lists absent the last word is the exclusions' flag. Only 0 and 1 are presence
    // values, so 2 must be refused rather than read as "present".
    bytes.replace(bytes.size() - 4, 4, le32(2));
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(qv_test::read_from_bytes(bytes, fread_korean_tagger), nullptr);
    EXPECT_EQ(errors.last(), "Corrupt tagger body: noun-phrase exclusions\n");
    free_korean_tagger(t);
}

TEST_F(DtaggerFileTest, ATaggerMissingAPartIsNotWritten)
{
    ar_tagger *ar = parts_.ar();
    rm_fsobject(ar->np_grammar);
    // Cleared after the release so that free_ar_tagger does not release the grammar a second time;
    // the word list below is treated alike.
    ar->np_grammar = nullptr;
    korean_tagger *korean = parts_.korean(true, true);
    rm_fsobject(korean->words);
    korean->words = nullptr;
    qv_test::ErrorRecorder errors;
    // The empty text matters as much as the result 0: the parts must be checked before the version
    // word goes out, or a refused tagger would leave a partial body in the stream.
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *s) { EXPECT_EQ(fwrite_ar_tagger(ar, s), 0); }), "");
    EXPECT_EQ(errors.last(), "The tagger cannot be written without its noun-phrase grammar.\n");
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *s) { EXPECT_EQ(fwrite_korean_tagger(korean, s), 0); }), "");
    EXPECT_EQ(errors.last(), "The tagger cannot be written without its word list.\n");
    free_ar_tagger(ar);
    free_korean_tagger(korean);
}

TEST_F(DtaggerFileTest, TheWritersSurviveEveryFailingWrite)
{
    // These dates take kr through versions 3, 2 and 1 and korean through 3, 3 and 2, so the
    // layouts with and without cookies both meet failing writes.
    for (int32_t date : {0, 20120214, 20120213}) {
        set_qv_write_time_stamp(date);
        for (const member &m : members()) {
            SCOPED_TRACE(std::string(m.name) + " " + std::to_string(date));
            void *t = m.make(parts_);
            // The same tagger serves the whole loop and is freed afterwards, so a failed write
            // must leave its parts intact. The lambda turns the writer's result into plain success
            // or failure.
            qv_test::run_write_failure_loop([&](FILE *s) { return m.write(t, s) == 1; }, 256);
            m.free(t);
        }
    }
}

}   // namespace
