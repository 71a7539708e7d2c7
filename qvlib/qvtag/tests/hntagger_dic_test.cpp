// The rule-based tagger's dictionary: lookups in both modes, building from text, tag mapping,
// the binary record by version, cut and corrupt records, failing writes.
#include <gtest/gtest.h>

#include <string>

#include "qvstd/common_options.h"
#include "qvstd/file_cookies.h"
#include "qvtag/tests/hntagger_test_support.h"
#include "zade/hash_string.h"

using namespace hntagger_test;

namespace {

// Checks dictionaries built from short lists of lines, mostly by looking words up and comparing
// tags, analysis sets and roots. The rows of this type form one table that serves three times: on
// fresh dictionaries, on records read back in each version and on records with flipped bytes.
// build_dic makes a dictionary from lines, written() and read_back() take it to bytes and back,
// and lookup() gives the tag names with the number of the analysis set. Expected rows therefore
// depend on the shared word lists, and a change there has to be matched here.
struct LookupCase {
    bool suffix;
    const char *word;
    int initial;
    int case_insensitive;
    const char *tags;   // names joined by " ", "" for none
    const char *root;   // root of the first tag, null when not checked
};

// The rows show an order of attempts. The written form comes first; the lower form is tried for a
// sentence-initial word, for all capitals or when case is ignored; a capitalised word that gets
// neither is :PN. So "Walked" in mid-sentence is :PN although "walked" is known, and at the start
// of a sentence it is :VBD. The root is cut from the word as written, which gives "Walk" and not
// "walk". With endings, "darkness" loses three bytes and leaves "darkn".
const LookupCase kLookups[] = {
    // Whole words.
    {false, "walked", 0, 0, ":VBD", "walk"},
    {false, "went", 0, 0, ":VBD", "go"},
    {false, "talked", 0, 0, ":VBD", "talk"},
    {false, "walk", 0, 0, ":VB :NN", "walk"},
    {false, "walks", 0, 0, ":VBZ :NNS", "walk"},
    {false, "a", 0, 0, ":DT", "a"},                  // a cut longer than the word keeps the word
    {false, "3rd", 0, 0, ":JJ", "3rd"},
    {false, "zzz", 0, 0, "", nullptr},
    {false, "broken", 0, 0, "", nullptr},            // its line was refused
    {false, "nothing", 0, 0, "", nullptr},           // empty analysis
    {false, "Paris", 0, 0, ":PN", nullptr},          // capitalised, unknown, mid-sentence
    {false, "Paris", 1, 0, "", nullptr},             // sentence-initial: its lower form is unknown too
    {false, "Walked", 0, 0, ":PN", nullptr},
    {false, "Walked", 0, 1, ":VBD", "Walk"},         // a case-insensitive engine looks it up in lower case
    {false, "Walked", 1, 0, ":VBD", "Walk"},
    {false, "WALKED", 0, 0, ":VBD", "WALK"},         // all capitals
    {false, "IBM", 0, 0, ":NN", "IBM"},
    {false, "Apple", 0, 0, ":NNP", "Apple"},
    {false, "Apple", 1, 0, ":NNP :NN", "Apple"},     // known in both forms: the written form first
    {false, "apple", 1, 0, ":NN", "apple"},
    // Word endings.
    {true, "running", 0, 0, "", nullptr},            // a 3-byte ending gives nothing
    {true, "darkness", 0, 0, ":NN", "darkn"},        // 4 bytes or more
    {true, "readable", 0, 0, ":JJ", "readable"},
    {true, "ness", 0, 0, ":NN", "n"},
    {true, "Darkness", 0, 0, ":NN", "Darkn"},
    {true, "Darkness", 1, 0, ":NN", "Darkn"},
    {true, "Running", 0, 0, ":PN", nullptr},
    {true, "Paris", 0, 0, ":NNP", "Paris"},
    {true, "zzzz", 0, 0, "", nullptr},
};

}   // namespace

TEST_F(HntaggerTest, LookupsFollowModeCaseAndPosition)
{
    DiagRecorder diag;
    hntagger_dic *whole = build_dic(dir_, kWholeWordLines, false);
    hntagger_dic *suffix = build_dic(dir_, kSuffixLines, true);
    ASSERT_NE(whole, nullptr);
    ASSERT_NE(suffix, nullptr);
    d_string *root = init_d_string(20);
    for (const LookupCase &c : kLookups) {
        SCOPED_TRACE(std::string(c.word) + (c.suffix ? " (endings)" : "") + " initial " + std::to_string(c.initial) +
                     " insensitive " + std::to_string(c.case_insensitive));
        const hntagger_dic *dic = c.suffix ? suffix : whole;
        const lookup_answer a = lookup(dic, c.word, c.initial, c.case_insensitive);
        EXPECT_EQ(a.tags, c.tags);
        // :PN is an answer without a stored analysis, so there is no set to take a root from;
        // those rows have a null root.
        if (a.tags == ":PN") {
            EXPECT_EQ(a.set, QV_NONE);
        }
        if (c.root != nullptr) {
            // For ":VB :NN" the blank is at 3 and ":VB" remains; with a single name find gives
            // npos and substr keeps it whole.
            const std::string first_name = a.tags.substr(0, a.tags.find(' '));
            // The root is asked for by tag number, so the name is turned back into its number in
            // this dictionary.
            const uint32_t first = inString_alph_o(dic->tag_alphabet, first_name.c_str(), nullptr);
            EXPECT_EQ(root_of_word_hntagger_dic(root, c.word, a.set, first, dic), 1);
            EXPECT_STREQ(get_buff_d_string(root), c.root);
        }
    }
    free_d_string(root);
    rm_hntagger_dic(whole, 0);
    rm_hntagger_dic(suffix, 0);
}

TEST_F(HntaggerTest, BuildingNumbersSpecialTagsAndSharesAnalysisSets)
{
    DiagRecorder diag;
    hntagger_dic *dic = build_dic(dir_, kWholeWordLines, false);
    ASSERT_NE(dic, nullptr);
    // The special tags take the numbers 1 to 9 in exactly this order, whatever the word list
    // holds; :digit, the fourth, is checked by name as well.
    const int32_t special[] = {dic->inc_tag,  dic->proper_noun_tag, dic->sep_tag,  dic->digit_tag,  dic->file_tag,
                               dic->url_tag,  dic->date_tag,        dic->time_tag, dic->newline_tag};
    for (int32_t i = 0; i < 9; i++)
        EXPECT_EQ(special[i], i + 1);
    EXPECT_EQ(tag_name(dic, 4), ":digit");
    // A set stands for the whole analysis, root included. "walked" and "talked" both drop two
    // bytes and are :VBD, so they share one; "went" is :VBD too but becomes "go", so it has
    // another.
    EXPECT_EQ(lookup(dic, "walked", 0, 0).set, lookup(dic, "talked", 0, 0).set);
    EXPECT_NE(lookup(dic, "walked", 0, 0).set, lookup(dic, "went", 0, 0).set);
    // Without a mapping no outside names are added, and both limits agree.
    EXPECT_EQ(dic->max_mapped_tag, dic->max_tag);
    EXPECT_EQ(tag_name(dic, dic->max_tag), ":JJ");
    // A refused line is reported at each occurrence, even with an analysis seen before.
    EXPECT_EQ(diag.count_starting("Entry with incorrect syntax: "), 2u) << diag.all();
    EXPECT_NE(diag.all().find("Entry with incorrect syntax: shattered,xyz\n"), std::string::npos);
    rm_hntagger_dic(dic, 0);
    // The working directory went with the build.
    EXPECT_EQ(entries_in(dir_.path()), 1u);   // dic.txt alone
}

TEST_F(HntaggerTest, BuildingFailsCleanlyWithoutItsFiles)
{
    DiagRecorder diag;
    qv_test::ErrorRecorder errors;
    at_val *options = init_at_val();
    // A missing "dic" option ends the build silently; only a file that is named and cannot be
    // opened raises an error.
    EXPECT_EQ(build_hntagger_dic(options, dir_.path().c_str()), nullptr);   // no "dic"
    EXPECT_EQ(errors.count(), 0u);
    set_info_at_val(options, "dic", dir_.at("absent.txt").c_str());
    EXPECT_EQ(build_hntagger_dic(options, dir_.path().c_str()), nullptr);
    EXPECT_EQ(errors.last(), dir_.at("absent.txt") + ": cannot open file\n");
    set_info_at_val(options, "dic", dir_.write("dic.txt", "dog,:NN\n").c_str());
    // The word list is readable this time, so the failure comes from the work file, which cannot
    // be created in a directory that does not exist.
    EXPECT_EQ(build_hntagger_dic(options, dir_.at("no/such/dir").c_str()), nullptr);
    EXPECT_EQ(errors.last(), "tmp.hntagger_dic.txt: cannot open file for writing\n");
    // A mapping file that cannot be opened leaves the dictionary without mapping.
    set_info_at_val(options, "tag_mapping", dir_.at("nomap.txt").c_str());
    // The same options now hold a good word list and a bad mapping path: the error is reported,
    // yet a dictionary comes back.
    hntagger_dic *dic = build_hntagger_dic(options, dir_.path().c_str());
    ASSERT_NE(dic, nullptr);
    EXPECT_EQ(errors.last(), dir_.at("nomap.txt") + ": cannot open file\n");
    EXPECT_EQ(dic->external_tags, nullptr);
    rm_hntagger_dic(dic, 0);
    rm_at_val(options, 0);
}

TEST_F(HntaggerTest, TwoBuildsInOneDirectoryNeverMeet)
{
    DiagRecorder diag;
    // Both dictionaries are alive at once while the same directory serves twice, so the first has
    // to keep its own words after the second build.
    hntagger_dic *first = build_dic(dir_, "dog,:NN\n", false);
    hntagger_dic *second = build_dic(dir_, "cat,:NN\n", false);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(lookup(first, "dog", 0, 0).tags, ":NN");
    EXPECT_EQ(lookup(first, "cat", 0, 0).tags, "");
    EXPECT_EQ(lookup(second, "cat", 0, 0).tags, ":NN");
    rm_hntagger_dic(first, 0);
    rm_hntagger_dic(second, 0);
}

TEST_F(HntaggerTest, TagMappingRenamesOnlyTheOutside)
{
    DiagRecorder diag;
    qv_test::ErrorRecorder errors;
    // Five lines try the forms a mapping can take: a tab or blanks between the names, the colon
    // present or absent, a leading blank, a single name and an unknown tag. Only the first two
    // take effect.
    hntagger_dic *dic = build_dic(dir_, kWholeWordLines, false, "VBD\tVERB\n:NN   NOUN\n ignored\nlonely\nXX Y\n");
    ASSERT_NE(dic, nullptr);
    // A line opening with a blank maps the empty name; a line with one name is skipped.
    ASSERT_EQ(errors.count(), 2u);
    // A colon is put before a name that lacks one, so the empty name is reported as a colon alone.
    EXPECT_EQ(errors.raised()[0].text, "Unknown input tag name in tag mapping: :.\n");
    EXPECT_EQ(errors.last(), "Unknown input tag name in tag mapping: :XX.\n");
    ASSERT_NE(dic->external_tags, nullptr);
    const uint32_t vbd = inString_alph_o(dic->tag_alphabet, ":VBD", nullptr);
    const uint32_t nn = inString_alph_o(dic->tag_alphabet, ":NN", nullptr);
    EXPECT_EQ(tag_name(dic, static_cast<uint32_t>(dic->external_tags[vbd])), ":VERB");
    EXPECT_EQ(tag_name(dic, static_cast<uint32_t>(dic->external_tags[nn])), ":NOUN");
    // A tag without a mapping stands for itself: number 1 stays 1.
    EXPECT_EQ(dic->external_tags[1], 1);
    // :VERB and :NOUN are new names and get numbers above max_tag, which itself stays at the last
    // tag of the entries.
    EXPECT_GT(dic->max_mapped_tag, dic->max_tag);
    EXPECT_EQ(lookup(dic, "walked", 0, 0).tags, ":VBD");   // lookups stay internal
    // A tag above max_tag (added after the entries) is no input.
    d_string *s1 = init_d_string(10);
    d_string *s2 = init_d_string(10);
    // VERB is in the alphabet by now, but only as an outside name, so it is refused as an input.
    EXPECT_EQ(add_tagmap_hntagger_dic(dic, "VERB", "V", s1, s2), 0);
    EXPECT_EQ(errors.last(), "Unknown input tag name in tag mapping: :VERB.\n");
    free_d_string(s1);
    free_d_string(s2);

    hntagger *tagger = init_hntagger();
    // The tagger takes the dictionary over; rm_hntagger at the end releases both, and the
    // dictionary must not be released on its own.
    tagger->dictionary = dic;
    // The list holds outside names without their colon: VERB is in it, the VBD it replaces is not,
    // and the unmapped PN keeps its name.
    hash_string *names = create_taglist_hash_hntagger(tagger);
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(get_info_hash_string("VERB", names), 1u);
    EXPECT_EQ(get_info_hash_string("VBD", names), QV_NONE);
    EXPECT_EQ(get_info_hash_string("PN", names), 1u);
    free_hash_string(names);
    FILE *listing = tmpfile();
    ASSERT_NE(listing, nullptr);
    display_taglist_hntagger(listing, tagger);
    const std::string printed = qv_test::bytes_of_stream(listing);
    fclose(listing);
    // A search backwards from position 0 can match only at the start, so this tests how the
    // listing begins. Its first line is the tag with the empty name, the second is :inc.
    EXPECT_EQ(printed.rfind("INTERNAL: EXTERNAL:\nINTERNAL::inc EXTERNAL::inc\n", 0), 0u) << printed;
    EXPECT_NE(printed.find("INTERNAL::VBD EXTERNAL::VERB\n"), std::string::npos);
    rm_hntagger(tagger, 0);
}

namespace {

// A failed write is reported by the EXPECT, but the bytes written so far are still returned.
std::string written(const hntagger_dic *dic)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_hntagger_dic(f, dic), 1); });
}

// Null when the record is refused; otherwise the caller releases the dictionary.
hntagger_dic *read_back(const std::string &bytes)
{
    return qv_test::read_from_bytes(bytes, [](FILE *f) { return read_hntagger_dic(f); });
}

// The stored bytes of the dictionary built from lines; empty when the build failed.
std::string written_build(const qv_test::ScratchDir &dir, const std::string &lines, bool suffix)
{
    hntagger_dic *dic = build_dic(dir, lines, suffix);
    if (dic == nullptr)
        return "";
    const std::string bytes = written(dic);
    rm_hntagger_dic(dic, 0);
    return bytes;
}

}   // namespace

TEST_F(HntaggerTest, RecordsReadBackInEveryVersion)
{
    DiagRecorder diag;
    struct VersionCase {
        int32_t date;
        int32_t version;
    };
    // A date selects the version written, and 0 selects the newest. The neighbouring days 20041226
    // and 20041227 mark the step from version 3 to 4, and 20030610 and 20030611 the step from 1 to
    // 2.
    const VersionCase kVersions[] = {{0, 4}, {20041227, 4}, {20041226, 3}, {20030715, 3}, {20030611, 2}, {20030610, 1}};
    // Only this dictionary has a tag mapping, so the comparison of external_tags below covers a
    // stored mapping as well as none.
    hntagger_dic *whole = build_dic(dir_, kWholeWordLines, false, "VBD VERB\n");
    hntagger_dic *suffix = build_dic(dir_, kSuffixLines, true);
    ASSERT_NE(whole, nullptr);
    ASSERT_NE(suffix, nullptr);
    for (const VersionCase &v : kVersions) {
        SCOPED_TRACE("date " + std::to_string(v.date));
        set_qv_write_time_stamp(v.date);
        EXPECT_EQ(version_hntagger_dic(), v.version);
        for (const hntagger_dic *dic : {whole, suffix}) {
            if (dic->suffix_mode == 1 && v.version == 1)
                continue;   // version 1 knows no suffix dictionaries
            const std::string bytes = written(dic);
            EXPECT_EQ(bytes.substr(0, 8), qv_test::le32(HNTAGGER_DIC_TYPE) + qv_test::le32(v.version));
            hntagger_dic *back = read_back(bytes);
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->suffix_mode, dic->suffix_mode);
            EXPECT_EQ(back->set_count, dic->set_count);
            EXPECT_EQ(back->sep_tag, dic->sep_tag);
            // Versions before 4 do not carry these two tags, so they come back as QV_NONE, while
            // sep_tag is there in every version.
            EXPECT_EQ(back->url_tag, v.version == 4 ? dic->url_tag : static_cast<int32_t>(QV_NONE));
            EXPECT_EQ(back->newline_tag, v.version == 4 ? dic->newline_tag : static_cast<int32_t>(QV_NONE));
            EXPECT_EQ(back->external_tags != nullptr, dic->external_tags != nullptr);
            for (const LookupCase &c : kLookups) {
                if (c.suffix != (dic->suffix_mode == 1))
                    continue;
                // The expected answer is taken from the dictionary still in memory and not from
                // the table, so the set numbers can be compared too.
                const lookup_answer want = lookup(dic, c.word, c.initial, c.case_insensitive);
                const lookup_answer got = lookup(back, c.word, c.initial, c.case_insensitive);
                EXPECT_EQ(got.tags, want.tags) << c.word;
                EXPECT_EQ(got.set, want.set) << c.word;
            }
            rm_hntagger_dic(back, 0);
        }
    }
    rm_hntagger_dic(whole, 0);
    rm_hntagger_dic(suffix, 0);
}

TEST_F(HntaggerTest, EveryCutRecordIsRefused)
{
    DiagRecorder diag;
    const std::string bytes = written_build(dir_, kSuffixLines, true);
    ASSERT_FALSE(bytes.empty());
    qv_test::ErrorRecorder errors;
    for (size_t n = 0; n < bytes.size(); n++) {
        SCOPED_TRACE("cut at " + std::to_string(n));
        // The count is taken anew for each cut: every single refusal has to raise an error of its
        // own.
        const size_t before = errors.count();
        hntagger_dic *back = read_back(bytes.substr(0, n));
        EXPECT_EQ(back, nullptr);
        EXPECT_GT(errors.count(), before);
        // Does work only if a cut was wrongly accepted; the EXPECT above does not stop the loop.
        rm_hntagger_dic(back, 0);
    }
}

TEST_F(HntaggerTest, BadHeadersAndStoredIndexesAreRefused)
{
    DiagRecorder diag;
    const std::string bytes = written_build(dir_, kWholeWordLines, false);
    ASSERT_FALSE(bytes.empty());
    qv_test::ErrorRecorder errors;
    // Bytes 0 to 3 hold the type and 4 to 7 the version, so each check replaces one field and
    // keeps the rest intact. Version 5 is the first above the newest.
    EXPECT_EQ(read_back(qv_test::le32(7) + bytes.substr(4)), nullptr);
    EXPECT_EQ(errors.last(), "Incorrect object type (7)\n");
    EXPECT_EQ(read_back(bytes.substr(0, 4) + qv_test::le32(5) + bytes.substr(8)), nullptr);
    EXPECT_EQ(errors.last(), "Unknown version (5)\n");
    // Flip every byte after the header in turn: each read either succeeds or fails cleanly, and
    // an accepted record answers lookups without leaving its arrays (the sanitizers watch).
    for (size_t at = 8; at < bytes.size(); at++) {
        std::string bad = bytes;
        bad[at] = static_cast<char>(bad[at] ^ 0x5a);
        hntagger_dic *back = read_back(bad);
        // The answers are not compared, since a flip can change a tag or a cut and still leave a
        // valid record.
        if (back != nullptr) {
            for (const LookupCase &c : kLookups)
                if (!c.suffix)
                    lookup(back, c.word, c.initial, c.case_insensitive);
            rm_hntagger_dic(back, 0);
        }
    }
}

TEST_F(HntaggerTest, TheWriterSurvivesEveryFailingWrite)
{
    DiagRecorder diag;
    hntagger_dic *dic = build_dic(dir_, kSuffixLines, true);
    ASSERT_NE(dic, nullptr);
    // True means that the whole record was written; the loop makes the stream fail at different
    // points.
    qv_test::run_write_failure_loop([&](FILE *f) { return write_hntagger_dic(f, dic) == 1; });
    rm_hntagger_dic(dic, 0);
}

TEST_F(HntaggerTest, ReverseCompoundOnlyKeepsProperEndingsAlone)
{
    DiagRecorder diag;
    hntagger_dic *dic = build_dic(dir_, kSuffixLines, true);
    ASSERT_NE(dic, nullptr);
    // The switch is global and not part of the dictionary. "darkness" has something in front of
    // the ending "ness" and keeps its tag; "ness" has nothing and loses it.
    set_reverse_compound_only(1);
    EXPECT_EQ(lookup(dic, "darkness", 0, 0).tags, ":NN");
    EXPECT_EQ(lookup(dic, "ness", 0, 0).tags, "");   // a whole word is no compound
    // Must be switched back, or later lookups of "ness" in this process would find nothing; the
    // lookup after it shows that the dictionary itself did not change.
    set_reverse_compound_only(0);
    EXPECT_EQ(lookup(dic, "ness", 0, 0).tags, ":NN");
    rm_hntagger_dic(dic, 0);
}

TEST_F(HntaggerTest, ReadingAndBuildingSurviveRefusedAllocations)
{
    DiagRecorder diag;
    // The bytes are made before the first loop, so refused allocations there strike the reading
    // alone.
    const std::string bytes = written_build(dir_, kSuffixLines, true);
    ASSERT_FALSE(bytes.empty());
    qv_test::ErrorRecorder errors;
    qv_test::run_sampled_fault_loop([&] { return read_back(bytes); }, [](hntagger_dic *d) { rm_hntagger_dic(d, 0); });
    // Here the whole build runs under refused allocations. The second callback releases each
    // dictionary that is built all the same.
    qv_test::run_sampled_fault_loop([&] { return build_dic(dir_, kWholeWordLines, false); },
                                    [](hntagger_dic *d) { rm_hntagger_dic(d, 0); }, 48);
}

// Records written by every layout stay readable: stored files of each version answer as the
// dictionary built from the same lines does now.
TEST_F(HntaggerTest, StoredRecordsOfEveryVersionReadBack)
{
    DiagRecorder diag;
    // These lines have to stay those of the stored files, because the dictionaries built from them
    // give the expected answers. The number before the tag is how many bytes to drop and the
    // letters after it what to add: "walked" with 2 becomes "walk", "went" with 4go becomes "go".
    const std::string whole_lines = "walked,2:VBD\nwent,4go:VBD\nwalk,:VB,:NN\nWalked,:NNP\n";
    const std::string suffix_lines = "ing,:VBG;1\nness,3:NN;1\nable,:JJ;0\n";
    hntagger_dic *whole = build_dic(dir_, whole_lines, false);
    hntagger_dic *suffix = build_dic(dir_, suffix_lines, true);
    ASSERT_NE(whole, nullptr);
    ASSERT_NE(suffix, nullptr);
    // Each stored file is paired with the dictionary it has to answer like. Version 1 has no
    // suffix file, as it knows only whole words.
    const struct {
        const char *file;
        const hntagger_dic *like;
        int32_t version;
    } stored[] = {{"hntagger_dic_v1.bin", whole, 1},        {"hntagger_dic_v2.bin", whole, 2},
                  {"hntagger_dic_v3.bin", whole, 3},        {"hntagger_dic_v4.bin", whole, 4},
                  {"hntagger_dic_suffix_v2.bin", suffix, 2}, {"hntagger_dic_suffix_v4.bin", suffix, 4}};
    const char *const words[] = {"walked", "Walked", "WALKED", "went", "walk", "darkness", "Darkness", "running",
                                 "readable", "ness", "zzzz"};
    d_string *want_root = init_d_string(20);
    d_string *got_root = init_d_string(20);
    for (const auto &s : stored) {
        SCOPED_TRACE(s.file);
        const std::string bytes =
            qv_test::bytes_of_file(qv_test::source_path(std::string("qvlib/qvtag/tests/testdata/") + s.file));
        ASSERT_GT(bytes.size(), 8u);
        // Makes sure that the file really has the layout its name promises, so that no version
        // goes untested.
        EXPECT_EQ(bytes.substr(4, 4), qv_test::le32(s.version));
        hntagger_dic *back = read_back(bytes);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->suffix_mode, s.like->suffix_mode);
        // The date tag is stored from version 4 on; older records give QV_NONE.
        EXPECT_EQ(back->date_tag, s.version == 4 ? s.like->date_tag : static_cast<int32_t>(QV_NONE));
        for (const char *w : words)
            for (int initial = 0; initial < 2; initial++) {
                const lookup_answer want = lookup(s.like, w, initial, 0);
                const lookup_answer got = lookup(back, w, initial, 0);
                EXPECT_EQ(got.tags, want.tags) << w;
                // One tag, the first of set 0, serves for all words, also for those whose set
                // lacks it or that have no set. The roots are therefore not checked against fixed
                // values, only for being equal on both sides. The number comes from the built
                // dictionary and is used on the stored one too, so both have to number their tags
                // alike.
                const uint32_t tag = static_cast<uint32_t>(s.like->entry_tags[s.like->set_start[0]]);
                root_of_word_hntagger_dic(want_root, w, want.set, tag, s.like);
                root_of_word_hntagger_dic(got_root, w, got.set, tag, back);
                EXPECT_STREQ(get_buff_d_string(got_root), get_buff_d_string(want_root)) << w;
            }
        rm_hntagger_dic(back, 0);
    }
    free_d_string(want_root);
    free_d_string(got_root);
    rm_hntagger_dic(whole, 0);
    rm_hntagger_dic(suffix, 0);
}

TEST_F(HntaggerTest, WordsWithBackslashesAreLookedUpAsWritten)
{
    // The doubled backslashes belong to the C++ literal: the first word in the file is the four
    // characters a, backslash, t, b, and the last one ends in a single backslash right before the
    // comma.
    const std::string lines = "a\\tb,:NN\nc\\\\d,:VB\ne\\/f,:JJ\nx\\x41,:DT\nend\\,:RB\n";
    // Each word is at least four bytes long, so it also counts as an ending in suffix mode, where
    // shorter endings give nothing.
    for (bool suffix : {false, true}) {
        SCOPED_TRACE(suffix ? "endings" : "whole words");
        hntagger_dic *dic = build_dic(dir_, lines, suffix);
        ASSERT_NE(dic, nullptr);
        EXPECT_EQ(lookup(dic, "a\\tb", 0, 0).tags, ":NN");
        EXPECT_EQ(lookup(dic, "c\\\\d", 0, 0).tags, ":VB");
        EXPECT_EQ(lookup(dic, "e\\/f", 0, 0).tags, ":JJ");
        EXPECT_EQ(lookup(dic, "x\\x41", 0, 0).tags, ":DT");
        EXPECT_EQ(lookup(dic, "end\\", 0, 0).tags, ":RB");
        // A real tab is another word: had the build turned the backslash and t into a tab, this
        // lookup would succeed and the first one fail.
        EXPECT_EQ(lookup(dic, "a\tb", 0, 0).tags, "");
        rm_hntagger_dic(dic, 0);
    }
}
