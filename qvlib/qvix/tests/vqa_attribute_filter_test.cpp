// Attribute-set answer filters: the attribute-combination kind (phrase matcher and automaton)
// and the list-set kind (greedy item segmentation, strict fillers), their files read back
// byte for byte, the older list-set layouts, and what building refuses.
#include <gtest/gtest.h>

#include <dirent.h>

#include <memory>
#include <string>
#include <vector>

#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvix/client/vqa/vqa_filter.h"
#include "qvix/client/vqa/vqa_fso_filter.h"
#include "qvix/client/vqa/vqa_lset_filter.h"
#include "qvix/index/rux.h"
#include "qvix/tests/vqa_filter_support.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/binio.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"

namespace {

using vqa_filter_support::Filter;
using vqa_filter_support::accepts;
using vqa_filter_support::file_of;
using vqa_filter_support::read_back;

// Gives the names in a directory without the "." and ".." entries, in the order readdir hands them
// out, which is not sorted. A directory that cannot be opened gives the same empty list as one
// with nothing in it.
std::vector<std::string> files_in(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// One text and the exact value the accepts helper must return for it, 1 or 0. The text pointer is
// not owned, so the cases are written with string literals.
struct Case {
    const char *text;
    int want;
};

// EXPECT rather than ASSERT lets the remaining cases run after a failure. The quoted text goes
// into the message because every case fails at the same source line.
void expect_cases(const vqa_filter *filter, const std::vector<Case> &cases)
{
    for (const Case &c : cases)
        EXPECT_EQ(accepts(filter, c.text), c.want) << '"' << c.text << '"';
}

// Each test gets a fresh fixture object, and with it its own scratch directory and its own saved
// tokenizer, so files written by one test are not seen by another.
class VqaAttributeFilter : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SetUp runs before each test, so within one process these registrations are repeated and
        // must return 1 every time, not only on the first call.
        ASSERT_EQ(register_qvfs_kinds(), 1);
        ASSERT_EQ(register_qvltk_kinds(), 1);
        ASSERT_EQ(register_fso_vqa_filter_kind(), 1);
        ASSERT_EQ(register_lset_vqa_filter_kind(), 1);
        set_no_dicnum_trace(1);
        // Hyphen and underscore belong to words here, so "new-york" would be one token and not the
        // phrase "new york". Blanks, commas and exclamation marks are outside the class.
        tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[-_A-Za-z0-9]"));
        ASSERT_NE(tk, nullptr);
        tokenizer = dir.at("words.tkzo");
        ASSERT_EQ(save_tokenizer_o(tokenizer.c_str(), tk), 1);
        // Taken from the tokenizer in memory while it is still held. The tests need these bytes to
        // put older files together by hand and to find where the tokenizer ends inside a written
        // file.
        tokenizer_bytes = qv_test::bytes_written_by([tk](FILE *f) { EXPECT_EQ(TOK_O_write_rux(tk, f), 1); });
        // The tokenizer can go now, because the filters load theirs from the saved path and the
        // bytes are a copy.
        rm_tokenizer_o(tk, 0);
    }

    // Each call writes its list under the same name. A filter built earlier in a test must
    // therefore go on working after its list file has been replaced, as the test of damaged files
    // needs for its two filters.
    Filter fso_filter(const std::string &list)
    {
        return Filter(init_fso_vqa_filter(dir.write("list.txt", list).c_str(), tokenizer.c_str()));
    }
    // Empty fillers mean that a null filler path is passed, not the path of an empty file. The
    // null before it means no case semantics. The list goes to the same list.txt that fso_filter
    // uses.
    Filter lset_filter(const std::string &list, const std::string &fillers = "", int strict = 0)
    {
        const std::string filler_path = fillers.empty() ? std::string() : dir.write("fillers.txt", fillers);
        return Filter(build_lset_vqa_filter_full(dir.write("list.txt", list).c_str(), tokenizer.c_str(), nullptr,
                                                 filler_path.empty() ? nullptr : filler_path.c_str(), strict, 100));
    }

    qv_test::ScratchDir dir;
    // Path of the saved tokenizer, which is what the build functions take.
    std::string tokenizer;
    std::string tokenizer_bytes;   // the tokenizer as the filters' files hold it
};

// One set per line with colons between the items. An item may be several words, as in sports car,
// and naming an item twice asks for two mentions of it. The blue line ends in CR LF and the last
// line is empty, so both line endings and blank lines are covered.
const char kCombinations[] = "red:car\ncar:car\nblue\r\nred:sports car\n\n";

// Used for the filter as built and again for the one read back, so both are held to the same
// answers. In "red sports car" the items found are red and sports car, which is the fourth line of
// the list. Counting car as well would give three items, and no line lists those.
const std::vector<Case> kCombinationCases = {
    {"a red car", 1},
    {"Red, CAR!", 1},                  // lower-cased; punctuation is no item
    {"the car", 0},                    // only car
    {"red", 0},
    {"red car and blue", 0},           // a third listed item
    {"car after car", 1},              // car:car; red:car needs red
    {"red car car", 0},
    {"blue", 1},                       // the CR ending its line is no part of the item
    {"red sports car", 1},             // the longer phrase, not car
    {"nothing listed", 0},
    {"r", 0},                          // one byte: rejected before the kind is asked
};

TEST_F(VqaAttributeFilter, CombinationFilterAcceptsExactlyTheListedSetsOfItems)
{
    Filter f = fso_filter(kCombinations);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->type, T_FSO_VQA_FILTER);
    // The reader takes exactly this version for the kind, so a change of layout has to change this
    // number and the refusal test further down.
    EXPECT_EQ(f->version, 1u);
    expect_cases(f.get(), kCombinationCases);
    // Repeated mentions count: car twice is not red:car.
    Filter one = fso_filter("red:car\n");
    ASSERT_NE(one, nullptr);
    // The mentions are compared with their counts. "car and car" gives car twice and no red, while
    // "car red car" gives three items against a listed pair, so only "red car" fits.
    expect_cases(one.get(), {{"car and car", 0}, {"red car", 1}, {"car red car", 0}});
}

TEST_F(VqaAttributeFilter, CombinationFileReadsBackToTheSameBytesAndAnswers)
{
    Filter f = fso_filter(kCombinations);
    ASSERT_NE(f, nullptr);
    const std::string bytes = file_of(f.get());
    Filter back = read_back(bytes);
    ASSERT_NE(back, nullptr);
    // Writing the read filter again and comparing bytes shows that nothing was lost or reordered
    // on the way in. The cases that follow show that the structures also work after reading.
    EXPECT_EQ(file_of(back.get()), bytes);
    expect_cases(back.get(), kCombinationCases);
    const std::string path = dir.at("combination.vqa");
    // The same trip through a named file, using the save and load functions instead of the stream
    // helpers.
    ASSERT_EQ(save_vqa_filter(f.get(), path.c_str()), 1);
    Filter loaded(load_vqa_filter(path.c_str()));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(accepts(loaded.get(), "red car"), 1);
}

TEST_F(VqaAttributeFilter, CombinationBuildLeavesNoTemporaryFileAndRefusesWhatItCannotRead)
{
    qv_test::ScratchDir tmp;
    // Points temporary files at an empty directory of their own, so anything a build leaves behind
    // shows up in files_in. The guard is declared after the directory and is thus destroyed before
    // it.
    qv_test::EnvGuard tmpdir("TMPDIR", tmp.path().c_str());
    {
        Filter f = fso_filter("red:car\n");
        ASSERT_NE(f, nullptr);
        // Checked while the filter is still alive: the temporary files must be gone when the build
        // returns, not just when the filter is freed.
        EXPECT_EQ(files_in(tmp.path()), std::vector<std::string>{});
    }
    qv_test::ErrorRecorder errors;
    // The list is readable here, so the missing tokenizer is the only cause of failure. The next
    // build turns this round, with a good tokenizer and no list.
    EXPECT_EQ(init_fso_vqa_filter(dir.write("l.txt", "red\n").c_str(), dir.at("none.tkzo").c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Condition failed: tokenizer != NULL");
    const std::string missing = dir.at("none.txt");
    EXPECT_EQ(init_fso_vqa_filter(missing.c_str(), tokenizer.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + missing + ".");
    // Failed builds must leave the directory as empty as successful ones do.
    EXPECT_EQ(files_in(tmp.path()), std::vector<std::string>{});
    // A list without any item builds a filter that accepts nothing.
    Filter empty = fso_filter("::\n\n");
    ASSERT_NE(empty, nullptr);
    // The list held only separators, so no item can be found in the text and no set can be met.
    // The text is longer than one byte, so the kind itself gives this answer.
    EXPECT_EQ(accepts(empty.get(), "red car"), 0);
}

// The last line has a one-letter item. As such an item is ignored, that line comes down to car
// alone.
const char kSets[] = "new york:city\nnew:car\na:car\n";

TEST_F(VqaAttributeFilter, ListSetSegmentsTheLongestItemsFirst)
{
    Filter f = lset_filter(kSets);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->type, T_LSET_VQA_FILTER);
    // Version 3 is the newest layout of this kind. Files of versions 1 and 2 are still read, but a
    // filter read from them is written out as 3.
    EXPECT_EQ(f->version, 3u);
    EXPECT_EQ(get_strict_lset_vqa_filter(f.get()), 0);
    // In "new york city" the longest item at the first token is new york, which uses two tokens,
    // and city follows, so the set is the listed pair. Taking new first would strand york and give
    // new and city, which is not listed. Words such as big and the are passed over because the
    // filter is not strict.
    expect_cases(f.get(), {
                              {"new york city", 1},   // new york, then city; not new
                              {"New York, City!", 1},
                              {"city new york", 1},   // the order of mention does not count
                              {"new car", 1},
                              {"new york", 0},
                              {"a car", 1},           // the one-letter item was ignored: car alone
                              {"the big city new york", 1},
                              {"new york city car", 0},
                              {"nothing here", 0},
                          });
}

TEST_F(VqaAttributeFilter, StrictListSetAcceptsOnlyItemsAndFillers)
{
    Filter f = lset_filter("city:new york\n", "the\n", 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(get_strict_lset_vqa_filter(f.get()), 1);
    const std::vector<Case> strict = {
        {"the city new york", 1},
        {"The City New York", 1},
        {"the big city new york", 0},   // big is neither item nor filler
        {"city new york", 1},
    };
    expect_cases(f.get(), strict);
    // The flag can be changed on a finished filter. The fillers stay in place, so switching back
    // gives the earlier answers again. Only the text with big changes its answer, from 0 to 1.
    set_strict_lset_vqa_filter(f.get(), 0);
    expect_cases(f.get(), {{"the city new york", 1}, {"the big city new york", 1}});
    // Strictness has to be on again before the file is written, since the copy is expected to
    // report 1 and to give the strict answers.
    set_strict_lset_vqa_filter(f.get(), 1);
    // Strictness and fillers survive the file, byte for byte.
    const std::string bytes = file_of(f.get());
    Filter back = read_back(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(file_of(back.get()), bytes);
    EXPECT_EQ(get_strict_lset_vqa_filter(back.get()), 1);
    expect_cases(back.get(), strict);
    // A filler of several words covers as many tokens.
    Filter phrase = lset_filter("city:new york\n", "in the\n", 1);
    ASSERT_NE(phrase, nullptr);
    // The filler is the two tokens "in the" taken together. A lone "in" is not covered by it and
    // is no item either, so the strict filter rejects that text.
    expect_cases(phrase.get(), {{"city in the new york", 1}, {"city in new york", 0}});
}

TEST_F(VqaAttributeFilter, ListSetBuildOptionsAndFailures)
{
    // The short form: no fillers, not strict.
    Filter plain(build_lset_vqa_filter(dir.write("l.txt", kSets).c_str(), tokenizer.c_str()));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(get_strict_lset_vqa_filter(plain.get()), 0);
    EXPECT_EQ(accepts(plain.get(), "new york city"), 1);
    // A filler list that cannot be opened leaves the filter without fillers.
    Filter no_fillers(build_lset_vqa_filter_full(dir.at("l.txt").c_str(), tokenizer.c_str(), nullptr,
                                                 dir.at("none.txt").c_str(), 1, 10));
    // The list path is the l.txt written for the short form above; dir.at only names it. The
    // filler path was never written, and this must not make the build fail.
    ASSERT_NE(no_fillers, nullptr);
    EXPECT_EQ(accepts(no_fillers.get(), "new york city"), 1);
    // Strictness stays in force without fillers: "the" is neither item nor filler, so it spoils a
    // text that is accepted without it.
    EXPECT_EQ(accepts(no_fillers.get(), "the new york city"), 0);

    qv_test::ErrorRecorder errors;
    EXPECT_EQ(build_lset_vqa_filter("", tokenizer.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Condition failed: nonempty(list_path)");
    // The nonempty check covers both forms of a missing path: the list path above was an empty
    // string and the tokenizer path here is null.
    EXPECT_EQ(build_lset_vqa_filter(dir.at("l.txt").c_str(), nullptr), nullptr);
    EXPECT_EQ(errors.last(), "Condition failed: nonempty(tokenizer_path)");
    EXPECT_EQ(build_lset_vqa_filter(dir.at("l.txt").c_str(), dir.at("none.tkzo").c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Condition failed: tokenizer != NULL");
    EXPECT_EQ(build_lset_vqa_filter(dir.at("none.txt").c_str(), tokenizer.c_str()), nullptr);
    // The third argument is the case-semantics file. Unlike a missing filler list, a missing file
    // here makes the whole build fail.
    EXPECT_EQ(build_lset_vqa_filter_full(dir.at("l.txt").c_str(), tokenizer.c_str(), dir.at("none.cs").c_str(),
                                         nullptr, 0, 10),
              nullptr);
    EXPECT_EQ(errors.last(), "Condition failed: semantics != NULL");

    // Operations of the list-set kind on another kind change nothing.
    Filter other(init_generic_vqa_filter());
    // The setter returns nothing, so the recorded message is what shows that it refused. The
    // getter answers 0 for a foreign kind.
    set_strict_lset_vqa_filter(other.get(), 1);
    EXPECT_EQ(errors.last(), "Condition failed: me->type == T_LSET_VQA_FILTER");
    EXPECT_EQ(get_strict_lset_vqa_filter(other.get()), 0);
    // Without an engine the kinds reject.
    EXPECT_EQ(should_accept_vqa_filter(plain.get(), "new york city", -1, nullptr), 0);
    // The same filter accepted this text earlier with an engine, so the 0 comes from the missing
    // engine and not from the text.
    EXPECT_EQ(errors.last(), "Condition failed: engine != NULL");
}

// An older list-set file as its writer laid it out: editable tables, and from version 2 the
// strict flag and the filler table.
std::string older_lset_file(int32_t version, const std::string &tokenizer_bytes, int32_t strict)
{
    // Three small tables stand for the parts of a list-set filter: items with their numbers, sets
    // written in terms of those numbers, and fillers.
    hash_string *items = init_hash_string(10, 0);
    hash_string *sets = init_hash_string(10, 0);
    hash_string *fillers = init_hash_string(10, 0);
    add_elt_hash_string(items, "city", 1);
    // The words of an item are joined by a slash in its key, so this is the two-word item new
    // york.
    add_elt_hash_string(items, "new/york", 2);
    // The key lists item numbers: 1 is city and 2 is new/york, so the file's one set asks for both
    // of them.
    add_elt_hash_string(sets, "1/2", 1);
    add_elt_hash_string(fillers, "the", 1);
    std::string bytes = qv_test::bytes_written_by([&](FILE *f) {
        EXPECT_EQ(write_file_type(f, version, static_cast<int32_t>(T_LSET_VQA_FILTER)), 1);
        // The sets come before the items, although they refer to item numbers. This order is part
        // of the layout and must not be changed here.
        EXPECT_EQ(write_hash_string(f, sets), 1);
        EXPECT_EQ(write_hash_string(f, items), 1);
        // The tokenizer goes in as the raw bytes the fixture captured, with no length in front of
        // it.
        fwrite(tokenizer_bytes.data(), 1, tokenizer_bytes.size(), f);
        EXPECT_EQ(qv_write_int32_t(f, 0), 1);   // no case semantics
        // For version 1 the strict argument and the filler table are not written at all, so
        // whatever the caller passes for strict has no effect.
        if (version >= 2) {
            EXPECT_EQ(qv_write_int32_t(f, strict), 1);
            EXPECT_EQ(write_hash_string(f, fillers), 1);
        }
    });
    free_hash_string(items);
    free_hash_string(sets);
    free_hash_string(fillers);
    return bytes;
}

TEST_F(VqaAttributeFilter, OlderListSetFilesReadBackAndNewerOnesAreRefused)
{
    Filter v1 = read_back(older_lset_file(1, tokenizer_bytes, 0));
    ASSERT_NE(v1, nullptr);
    // A version 1 file holds no strict flag, so the reader has to supply 0.
    EXPECT_EQ(get_strict_lset_vqa_filter(v1.get()), 0);
    expect_cases(v1.get(), {{"the city new york", 1}, {"city", 0}});
    // Strictness can be switched on afterwards even for a filter whose file knew nothing of it.
    // "the" then rejects a text that was accepted a moment before.
    set_strict_lset_vqa_filter(v1.get(), 1);
    EXPECT_EQ(accepts(v1.get(), "the city new york"), 0) << "version 1 has no fillers";
    EXPECT_EQ(accepts(v1.get(), "city new york"), 1);
    // Read into the newest form, it is written as version 3 and reads back alike.
    const std::string rewritten = file_of(v1.get());
    Filter again = read_back(rewritten);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->version, 3u);
    // Once in the newest layout, another round trip must no longer change any byte.
    EXPECT_EQ(file_of(again.get()), rewritten);

    Filter v2 = read_back(older_lset_file(2, tokenizer_bytes, 1));
    ASSERT_NE(v2, nullptr);
    EXPECT_EQ(get_strict_lset_vqa_filter(v2.get()), 1);
    // The first text passes only if the filler table was read, since the filter is strict. The
    // second has big, which no table holds.
    expect_cases(v2.get(), {{"the city new york", 1}, {"the big city new york", 0}});

    qv_test::ErrorRecorder errors;
    std::string v4 = older_lset_file(2, tokenizer_bytes, 1);
    // The version is the first number in the file, low byte first, so changing the first byte
    // turns version 2 into version 4.
    v4[0] = 4;
    EXPECT_EQ(read_back(v4), nullptr);
    EXPECT_EQ(errors.last(), "Condition failed: version <= 3");
    Filter f = fso_filter("red:car\n");
    ASSERT_NE(f, nullptr);
    std::string fso2 = file_of(f.get());
    fso2[0] = 2;
    // The combination kind has no older layouts and takes version 1 only, so 2 is already refused.
    EXPECT_EQ(read_back(fso2), nullptr);
    EXPECT_EQ(errors.last(), "Condition failed: version == 1");
}

TEST_F(VqaAttributeFilter, DamagedFilesAndFullDevicesFailCleanly)
{
    Filter combination = fso_filter(kCombinations);
    Filter sets = lset_filter(kSets, "the\n", 1);
    ASSERT_NE(combination, nullptr);
    ASSERT_NE(sets, nullptr);
    qv_test::ErrorRecorder errors;
    for (const vqa_filter *filter : {combination.get(), sets.get()}) {
        const std::string bytes = file_of(filter);
        // The step keeps the number of cuts below a hundred whatever the file size. With 970 bytes
        // it is 1 + 10 = 11, giving cuts at 0, 11 and so on up to 968. Files under 97 bytes are
        // cut at every length. The whole file is not among the cuts, since it would read back.
        for (size_t cut = 0; cut < bytes.size(); cut += 1 + bytes.size() / 97)
            EXPECT_EQ(read_back(bytes.substr(0, cut)), nullptr) << cut;
        // On Linux, writes to this device fail as if the disk were full.
        FILE *full = fopen("/dev/full", "wb");
        ASSERT_NE(full, nullptr);
        // Without buffering the failure reaches the writer at once. With a buffer, a small file
        // could wait in memory and seem written until fclose. The call has to come before any
        // other use of the stream.
        setvbuf(full, nullptr, _IONBF, 0);
        EXPECT_EQ(write_vqa_filter(filter, full), 0);
        fclose(full);
    }
    // A case-semantics flag other than 0 or 1 is refused.
    std::string bytes = file_of(sets.get());
    // The length is given because the text has zero bytes inside and would otherwise end at the
    // first one. It spells two 32-bit numbers: 0 for no case semantics, then 1 for strict.
    const std::string zero_then_strict = std::string("\0\0\0\0\1\0\0\0", 8);
    const size_t at = bytes.find(tokenizer_bytes);
    ASSERT_NE(at, std::string::npos);
    // Confirms that the two numbers directly follow the tokenizer before one is damaged, so a
    // change of layout fails here and not in a misleading way below.
    ASSERT_EQ(bytes.compare(at + tokenizer_bytes.size(), 8, zero_then_strict), 0);
    // Only the low byte of the flag changes, making it 7. The rest of the file stays whole, so the
    // refusal can only come from the flag.
    bytes[at + tokenizer_bytes.size()] = 7;
    EXPECT_EQ(read_back(bytes), nullptr);
}

}  // namespace
