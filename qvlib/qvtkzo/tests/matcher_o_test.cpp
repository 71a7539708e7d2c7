// Tests of the matcher shell: $1 templates, substitution through matchLargeStr for a kind
// without its own slot, and whole files matched block by block.
#include "qvtkzo/matcher_o.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"

namespace {

// The test kind: every occurrence of one word, with the length of each text it was given
// and the last flag it saw.
struct finder {
    explicit finder(const char *w) : word(w) {}
    std::string word;
    // One entry per call of find_words, in call order, so a file run leaves the sizes of its
    // blocks here. The length comes from strlen, so a NUL in a block shortens the entry.
    std::vector<size_t> texts;
    // Stays -1 until the first call, a value no uint8_t flag can produce, so a kind that was never
    // reached shows.
    int flag = -1;
};
constexpr int32_t kFinderType = 4242;

finder *finder_of(matcher_o *m)
{
    return static_cast<finder *>(m->object);
}

// Writes match n as a pair of byte offsets at entries 2n and 2n+1, the end exclusive, and returns
// the number of pairs. In "a cat and a cat" the word cat gives 2, 5, 12, 15 and the result 2.
int32_t find_words(matcher_o *m, dl_tab *matches, const char *text, void *, uint8_t flag)
{
    finder *f = finder_of(m);
    f->texts.push_back(strlen(text));
    f->flag = flag;
    // Scratch memory as a real kind takes it: refused, the kind finds nothing.
    void *scratch = qv_alloc(f->word.size() + 1);
    // The 0 returned here looks just like a text without matches. FileRunsRunOutOfMemoryCleanly
    // expects the file runs to tell the two apart and fail.
    if (scratch == nullptr)
        return 0;
    qv_free(scratch);
    int32_t n = 0;
    // The search goes on behind the whole word, so matches never overlap and come in rising order.
    // The word must not be empty: strstr would then return the same place for ever.
    for (const char *p = strstr(text, f->word.c_str()); p != nullptr; p = strstr(p + f->word.size(), f->word.c_str())) {
        set_at_dl_tab(matches, 2 * n, static_cast<int32_t>(p - text));
        set_at_dl_tab(matches, 2 * n + 1, static_cast<int32_t>(p - text + f->word.size()));
        n++;
    }
    return n;
}

// The matcher only borrows the finder, which has to outlive it. The tests keep finders on the
// stack and read texts and flag from them after a run.
matcher_o *finder_matcher(finder *f, bool own_substitute = false)
{
    matcher_o *m = init_matcher_o();
    m->object = f;
    m->slots.matchLargeStr = find_words;
    m->slots.getMatcherType = [](matcher_o *) { return kFinderType; };
    // Frees the record whatever the owner and leaves the finder alone, since that belongs to the
    // test.
    m->slots.rm = [](matcher_o *self, int32_t) { qv_free(self); };
    if (own_substitute)
        // Its own substitution ignores the template: every match becomes "#".
        m->slots.matchSubstituteLargeStr = [](matcher_o *self, dl_tab *matches, d_string *replacements,
                                              dl_tab *offsets, const char *text, void *argument, const char *,
                                              uint8_t flag) {
            const int32_t n = find_words(self, matches, text, argument, flag);
            clear_d_string(replacements);
            for (int32_t j = 0; j < n; j++) {
                // The offset is taken before the append, so entry j is where replacement j begins.
                // Two matches give offsets 0 and 2.
                set_at_dl_tab(offsets, j, static_cast<int32_t>(last_c_d_string(replacements)));
                // Two bytes are appended, the mark and its NUL, so that each replacement can be
                // read as a C string from its offset.
                memcat_d_string(replacements, "#", 2);
            }
            return n;
        };
    return m;
}

// Feeds the input to run as a stream and returns the bytes run wrote. The run has to report
// success with 1, so every test going through here checks the result code too.
std::string run_on(const std::string &input, const std::function<int(FILE *, FILE *)> &run)
{
    FILE *in = qv_test::stream_of(input);
    std::string out = qv_test::bytes_written_by([&](FILE *file) { EXPECT_EQ(run(file, in), 1); });
    p_fclose(in);
    return out;
}

// Runs the substitution over a whole file with no argument and flag 0, leaving the template as the
// one thing that varies.
std::string substituted(matcher_o *m, const std::string &input, const char *templ)
{
    return run_on(input, [&](FILE *out, FILE *in) { return match_substitute_file_matcher_o(out, in, m, nullptr, templ, 0); });
}

std::string marked(matcher_o *m, const std::string &input)
{
    return run_on(input, [&](FILE *out, FILE *in) { return match_file_matcher_o(out, in, m, nullptr); });
}

struct TemplateCase {
    const char *templ;
    const char *matched;
    const char *want;
};

TEST(MatcherO, TemplatesPutTheMatchInPlaceOfEachMarker)
{
    // Only "$1" is a marker. "$2$" and a lone "$" are plain text, and "$$1" with "x" gives "$x",
    // so a dollar does not escape the next one. An empty match leaves just the rest of the
    // template.
    static const TemplateCase kCases[] = {
        {"[$1]", "cat", "[cat]"}, {"none", "cat", "none"}, {"$1$1", "ab", "abab"}, {"$2$", "ab", "$2$"},
        {"$", "ab", "$"},         {"", "ab", ""},          {"$$1", "x", "$x"},     {"a$1", "", "a"},
    };
    // One string with little room serves all rows. It has to grow when needed, and a row fails if
    // text of the row before is left in it.
    d_string *out = init_d_string(1);
    for (const TemplateCase &c : kCases) {
        SCOPED_TRACE(c.templ);
        EXPECT_STREQ(substitute_local(out, c.matched, c.templ), c.want);
    }
    free_d_string(out);
}

TEST(MatcherO, FilesGetEveryMatchReplacedByItsTemplate)
{
    finder f{"cat"};
    matcher_o *m = finder_matcher(&f);
    const std::string text = "the cat sat on a cat mat\n";
    EXPECT_EQ(substituted(m, text, "X"), "the X sat on a X mat\n") << "a template without the marker";
    EXPECT_EQ(substituted(m, text, "[$1]"), "the [cat] sat on a [cat] mat\n");
    // Without a match the input has to come out as it went in, and the template must not appear.
    EXPECT_EQ(substituted(m, "no such word\n", "[$1]"), "no such word\n");
    EXPECT_EQ(substituted(m, "", "[$1]"), "");
    rm_matcher_o(m, 0);
}

TEST(MatcherO, AKindWithoutItsOwnSlotSubstitutesThroughMatchLargeStr)
{
    finder f{"cat"};
    matcher_o *m = finder_matcher(&f);
    // Makes sure the call below really takes the path through matchLargeStr, as a slot set by
    // default would hide it.
    ASSERT_EQ(m->slots.matchSubstituteLargeStr, nullptr);
    dl_tab *matches = init_dl_tab(1), *offsets = init_dl_tab(1);
    // Filled beforehand to show that the call clears the string: the exact comparison below would
    // fail if "old contents" were still in front.
    d_string *replacements = strdup_d_string("old contents");
    const char text[] = "a cat and a cat";
    // 513 is 0x201, so the low byte, which is what the uint8_t parameter of the slot can hold, is
    // 1.
    EXPECT_EQ(matchSubstituteLargeStr_matcher_o(m, matches, replacements, offsets, text, nullptr, "<$1>", 513), 2);
    EXPECT_EQ(f.flag, 1) << "the flag reaches the kind as one byte";
    // Compared with an explicit length because the replacements are separated by NULs. "<cat>" and
    // its NUL take 6 bytes, hence 12 in all and a second offset of 6.
    EXPECT_EQ(std::string(get_buff_d_string(replacements), last_c_d_string(replacements)),
              std::string("<cat>\0<cat>\0", 12));
    EXPECT_EQ(get_at_dl_tab(offsets, 0), 0);
    EXPECT_EQ(get_at_dl_tab(offsets, 1), 6);
    // Entries 2 and 3 are the second pair. "a cat and a " is 12 bytes long, so the second word
    // covers 12 up to 15.
    EXPECT_EQ(get_at_dl_tab(matches, 2), 12);
    EXPECT_EQ(get_at_dl_tab(matches, 3), 15);

    // A kind with its own slot is served by it.
    finder g{"cat"};
    matcher_o *own = finder_matcher(&g, true);
    EXPECT_EQ(matchSubstituteLargeStr_matcher_o(own, matches, replacements, offsets, text, nullptr, "<$1>", 0), 2);
    // The "#" shows that file runs use the kind's own slot as well: the shared path would have
    // given "<cat>".
    EXPECT_EQ(substituted(own, "a cat\n", "<$1>"), "a #\n");
    rm_matcher_o(own, 0);

    free_dl_tab(matches);
    free_dl_tab(offsets);
    free_d_string(replacements);
    rm_matcher_o(m, 0);
}

TEST(MatcherO, FilesGetEveryMatchMarked)
{
    finder f{"cat"};
    matcher_o *m = finder_matcher(&f);
    EXPECT_EQ(marked(m, "cat, the cat\n"), "<<cat>>, the <<cat>>\n");
    EXPECT_EQ(marked(m, "nothing here\n"), "nothing here\n");
    dl_tab *matches = init_dl_tab(1);
    // 0x1FF is cut to its low byte 0xFF, and the text "x" holds no match, so only the flag is of
    // interest in this call.
    EXPECT_EQ(matchLargeStr_matcher_o(m, matches, "x", nullptr, 0x1FF), 0);
    EXPECT_EQ(f.flag, 0xFF);
    free_dl_tab(matches);
    EXPECT_EQ(getMatcherType_matcher_o(m), kFinderType);
    rm_matcher_o(m, 0);
}

// Checks the block size from both sides: the finder's record of text lengths shows how the input
// was cut, the output shows that nothing was lost or doubled at the seams.
TEST(MatcherO, AFileIsMatchedInBlocksOfTenThousandBytesAndWrittenWhole)
{
    std::string text, want_marked, want_substituted;
    // 25000 is 3125 steps of 8 bytes, and a block of 10000 is 1250 steps, so each block ends just
    // after "dog ". There is no line end that could make a block shorter.
    while (text.size() < 25000) {   // 8 bytes a step: no word crosses a block's end
        text += "cat dog ";
        want_marked += "<<cat>> dog ";
        want_substituted += "[cat] dog ";
    }
    ASSERT_EQ(text.size(), 25000u);
    finder f{"cat"};
    matcher_o *m = finder_matcher(&f);
    EXPECT_EQ(marked(m, text), want_marked);
    EXPECT_EQ(f.texts, (std::vector<size_t>{10000, 10000, 5000}));
    f.texts.clear();
    EXPECT_EQ(substituted(m, text, "[$1]"), want_substituted);
    EXPECT_EQ(f.texts, (std::vector<size_t>{10000, 10000, 5000}));

    // Through a pipe, which hands the bytes over in pieces of its own.
    f.texts.clear();
    // A read from a pipe may give fewer bytes than asked for. The lengths expected below are the
    // same as for a file, so a short read must not end a block.
    FILE *pipe = qv_test::pipe_of(text);
    ASSERT_NE(pipe, nullptr);
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *out) { EXPECT_EQ(match_file_matcher_o(out, pipe, m, nullptr), 1); }),
              want_marked);
    EXPECT_EQ(f.texts, (std::vector<size_t>{10000, 10000, 5000}));
    p_fclose(pipe);
    rm_matcher_o(m, 0);
}

// A full block ends after its last line end, or else before a character its end would cut:
// what straddles byte 10000 is matched whole in the next block.
TEST(MatcherO, BlocksEndAtALineEndOrBetweenCharacters)
{
    {
        // "cat" at 9998..10001, its line begun at 9001.
        const std::string text = std::string(9000, 'x') + "\n" + std::string(997, 'y') + "cat tail\n";
        // The first 9001 bytes, up to and including the line end, form the first block although
        // 10000 would fit. The remaining 1006 bytes hold the word uncut.
        finder f{"cat"};
        matcher_o *m = finder_matcher(&f);
        EXPECT_EQ(marked(m, text), std::string(9000, 'x') + "\n" + std::string(997, 'y') + "<<cat>> tail\n");
        EXPECT_EQ(f.texts, (std::vector<size_t>{9001, text.size() - 9001}));
        rm_matcher_o(m, 0);
    }
    // Without a line end: each character of 2, 3 and 4 bytes, started at every byte that makes
    // it cross the end, goes whole to the next block.
    for (const std::string character : {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}) {
        // A character of 3 bytes is tried at 9998 and 9999. At 9997 it would end exactly at byte
        // 10000 and not be cut, and at 10000 it would lie wholly in the next block.
        for (size_t start = 10001 - character.size(); start < 10000; start++) {
            SCOPED_TRACE(testing::Message() << character.size() << " bytes at " << start);
            const std::string text = std::string(start, 'x') + character + "xx";
            finder f{character.c_str()};
            matcher_o *m = finder_matcher(&f);
            EXPECT_EQ(marked(m, text), std::string(start, 'x') + "<<" + character + ">>xx");
            // The first block stops right before the character, so its length equals start. The
            // second holds the character and the two bytes after it.
            EXPECT_EQ(f.texts, (std::vector<size_t>{start, character.size() + 2}));
            rm_matcher_o(m, 0);
        }
    }
    // Text that is not UTF-8 (only continuation bytes) is cut where the block is full, every
    // byte still written once; an empty input writes nothing.
    finder f{"\x80\x80\x80\x80\x80"};
    matcher_o *m = finder_matcher(&f);
    const std::string bad(10003, '\x80');
    const std::string out = marked(m, bad);
    EXPECT_EQ(f.texts, (std::vector<size_t>{10000, 3}));
    // The first block holds 10000 / 5 = 2000 matches, each adding the 4 bytes of "<<" and ">>".
    // The 3 bytes of the second block are too few for a match.
    EXPECT_EQ(out.size(), bad.size() + 4 * 2000);
    f.texts.clear();
    EXPECT_EQ(marked(m, ""), "");
    // With no input the kind is not called at all, not even with an empty text.
    EXPECT_TRUE(f.texts.empty());
    rm_matcher_o(m, 0);
}

TEST(MatcherO, BadMatchesOfAKindArePassedOverAndEveryByteWrittenOnce)
{
    // Reversed, overlapping, past the block, and more matches announced than given.
    matcher_o *m = init_matcher_o();
    m->slots.matchLargeStr = [](matcher_o *, dl_tab *matches, const char *, void *, uint8_t) {
        // Five pairs, of which only 2..4 is usable: 5..3 is reversed, 3..5 begins inside the match
        // already taken, 100000 lies past the 8 bytes of text and -7 before it.
        const int32_t pairs[] = {5, 3, 2, 4, 3, 5, 100000, 100001, -7, 2};
        for (int32_t i = 0; i < 10; i++)
            set_at_dl_tab(matches, i, pairs[i]);
        // Announces 40000 matches where the table holds five pairs, so whoever reads them has to
        // stop at the end of the table.
        return int32_t{40000};
    };
    EXPECT_EQ(marked(m, "abcdefgh"), "ab<<cd>>efgh");
    // The count a kind gives does not set the work: only the pairs in the table are built.
    m->slots.matchLargeStr = [](matcher_o *, dl_tab *matches, const char *, void *, uint8_t) {
        // Only entry 1 is written. With entry 0 at 0 this makes the single pair 0..1, the "a" of
        // "ab".
        set_at_dl_tab(matches, 1, 1);
        return INT32_MAX;
    };
    dl_tab *matches = init_dl_tab(2), *offsets = init_dl_tab(1);
    d_string *replacements = init_d_string(1);
    // The result is the number of replacements built, 1, and not the INT32_MAX the kind returned.
    EXPECT_EQ(matchSubstituteLargeStr_matcher_o(m, matches, replacements, offsets, "ab", nullptr, "<$1>", 0), 1);
    EXPECT_EQ(std::string(get_buff_d_string(replacements), last_c_d_string(replacements)), std::string("<a>\0", 4));
    free_dl_tab(matches);
    free_dl_tab(offsets);
    free_d_string(replacements);
    // Puts the bad pairs back, so that substitution is held to the same rules as marking.
    m->slots.matchLargeStr = [](matcher_o *, dl_tab *matches, const char *, void *, uint8_t) {
        const int32_t pairs[] = {5, 3, 2, 4, 3, 5, 100000, 100001, -7, 2};
        for (int32_t i = 0; i < 10; i++)
            set_at_dl_tab(matches, i, pairs[i]);
        return int32_t{40000};
    };
    EXPECT_EQ(substituted(m, "abcdefgh", "[$1]"), "ab[cd]efgh");
    // A NUL inside a block hides the rest from the kind, not from the output.
    EXPECT_EQ(marked(m, std::string("ab\0cdefgh", 9)), std::string("ab\0cdefgh", 9).insert(2, "<<").insert(6, ">>"));
    // This matcher has no rm slot, and rm_matcher_o does nothing without one, so the record is
    // freed directly.
    qv_free(m);
}

TEST(MatcherO, AWrapperTakesOneUseOfAnUnownedObject)
{
    struct object {
        int32_t count;
        int32_t owner;
    };
    // With owner 0 the count goes from 0 to 1, while with owner 9 it stays at 0. Both objects live
    // on the stack, so only the wrappers are freed at the end.
    object unowned{0, 0}, owned{0, 9};
    matcher_o *a = wrap_matcher_o(init_matcher_o, &unowned), *b = wrap_matcher_o(init_matcher_o, &owned);
    EXPECT_EQ(a->object, &unowned);
    EXPECT_EQ(unowned.count, 1);
    EXPECT_EQ(owned.count, 0) << "an object another owner holds is not counted";
    qv_free(a);
    qv_free(b);
}

TEST(MatcherO, AKindThatCannotMatchIsRefused)
{
    qv_test::ErrorRecorder errors;
    matcher_o *m = init_matcher_o();
    // The kind number is set because the error text names it.
    m->slots.getMatcherType = [](matcher_o *) { return int32_t{42}; };
    dl_tab *matches = init_dl_tab(1);
    EXPECT_EQ(matchLargeStr_matcher_o(m, matches, "x", nullptr, 0), 0);
    EXPECT_EQ(errors.last(), "Matcher kind 42 cannot match.");
    FILE *in = qv_test::stream_of("x");
    FILE *out = tmpfile();
    EXPECT_EQ(match_file_matcher_o(out, in, m, nullptr), 0);
    EXPECT_EQ(match_substitute_file_matcher_o(out, in, m, nullptr, "$1", 0), 0);
    // One error from the direct call and one from each file run. The file runs have to fail with 0
    // and not copy the text as if nothing matched.
    EXPECT_EQ(errors.count(), 3u);
    rm_matcher_o(m, 0);   // no rm slot: nothing
    rm_matcher_o(nullptr, 0);
    qv_free(m);
    free_dl_tab(matches);
    p_fclose(in);
    p_fclose(out);
}

TEST(MatcherO, FileRunsReportAFullDeviceAndAnUnreadableInput)
{
    finder f{"cat"};
    matcher_o *m = finder_matcher(&f);
    std::string text;
    // 1700 times 6 bytes is 10200, so the second block is short and the failures also fall into
    // writing after the first block.
    for (int i = 0; i < 1700; i++)
        text += "a cat ";   // more than one block
    auto loop = [&](bool substitute) {
        return qv_test::run_write_failure_loop(
            [&](FILE *file) {
                // The stream is made anew for each run, since the run before has already read from
                // it.
                FILE *in = qv_test::stream_of(text);
                const int ok = substitute ? match_substitute_file_matcher_o(file, in, m, nullptr, "[$1]", 0)
                                          : match_file_matcher_o(file, in, m, nullptr);
                p_fclose(in);
                return ok == 1;
            },
            48);   // points sampled: each run matches a whole block
    };
    // The loop's result is compared with a normal run, so the device failures must leave no trace
    // in the matcher that changes a later output.
    EXPECT_EQ(loop(false), marked(m, text));
    EXPECT_EQ(loop(true), substituted(m, text, "[$1]"));

    qv_test::ErrorRecorder errors;
    // Reading from a stream opened for writing only is an error and not an end of file, so the run
    // must not take it for an empty input, which would succeed.
    FILE *write_only = fopen("/dev/null", "w");
    FILE *out = tmpfile();
    ASSERT_NE(write_only, nullptr);
    EXPECT_EQ(match_file_matcher_o(out, write_only, m, nullptr), 0);
    EXPECT_EQ(errors.last(), "Cannot read the text to match.");
    p_fclose(write_only);
    p_fclose(out);
    rm_matcher_o(m, 0);
}

TEST(MatcherO, FileRunsRunOutOfMemoryCleanly)
{
    finder f{"cat"};
    matcher_o *m = finder_matcher(&f);
    struct RunCase {
        bool substitute;
        const char *want;
    };
    for (const RunCase &run : {RunCase{true, "a [cat]\n"}, RunCase{false, "a <<cat>>\n"}}) {
        SCOPED_TRACE(run.want);
        bool completed = false;
        // Refuses the first allocation, then the second and so on, until a run finishes without
        // reaching the refused one. That run has to give the full output.
        for (uint64_t nth = 1; nth < 50 && !completed; nth++) {
            SCOPED_TRACE(nth);
            FILE *in = qv_test::stream_of("a cat\n");
            FILE *out = tmpfile();
            bool failed;
            int ok;
            {
                // The scope limits the refusals to the run itself, so that closing the streams and
                // reading the result back are not hit. failed() is read before the scope ends.
                qv_test::FailNthAllocation failing(nth);
                ok = run.substitute ? match_substitute_file_matcher_o(out, in, m, nullptr, "[$1]", 0)
                                    : match_file_matcher_o(out, in, m, nullptr);
                failed = failing.failed();
            }
            p_fclose(in);
            completed = !failed;
            if (!failed) {
                EXPECT_EQ(ok, 1);
                EXPECT_EQ(qv_test::bytes_of_stream(out), run.want);
            } else {
                EXPECT_EQ(ok, 0) << "a refused allocation must not pass for a block without matches";
            }
            p_fclose(out);
        }
        // Fails if 49 rounds were not enough to reach an undisturbed run, in which case the output
        // would never have been checked.
        EXPECT_TRUE(completed);
    }
    rm_matcher_o(m, 0);
}

}   // namespace
