// The thesaurus: the user-word merge rule, the remove and restrict-output lists, the three
// stores and their order, lower-casing through a case semantic, text entries and their
// bound, the record's round trip, its failing writes and its damaged streams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvcl/classifier.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"
#include "qvthsrs/hf_text.h"
#include "qvthsrs/index_pf.h"
#include "qvthsrs/t_i_combo.h"
#include "qvthsrs/text_o.h"
#include "qvthsrs/tests/text_store_support.h"
#include "qvthsrs/tests/thesaurus_test_support.h"
#include "qvthsrs/thesaurus.h"
#include "qvtkzo/case.h"
#include "zade/hash_string.h"

using thesaurus_test::answer;

namespace {

// Builds thesauruses from user lines, a classifier, or a text and index, and checks what a look-up
// answers and how the record is written, loaded and refused. Answers are compared as a count, a
// colon and the word list; the out string starts as old, so 0:old means it was left untouched and
// 0: means it was emptied. A look-up lowers the word if there is a case semantic, then tries the
// user words, the classifier and the text in that order. The first tests run tables over small
// objects; the ThesaurusFile fixture works on a Huffman-coded text with its index.
thesaurus *with_user_lines(const std::vector<const char *> &lines)
{
    thesaurus *th = init_thesaurus();
    for (const char *line : lines)
        EXPECT_EQ(add_word_user_thesaurus(th, line), 1) << line;
    return th;
}

// ---------------------------------------------------------------- user words

struct MergeCase {
    std::vector<const char *> lines;
    const char *word;
    const char *want;   // "n:list" from an out string holding "old"
};

// A comma as first separator makes only the first word a head; a colon makes each word a head for
// the others, so a:b:c needs three cases. Merging skips words the head already has: a:b:c gives a
// the list b,c, then a,b,d adds d alone, for 3:b,c,d. In x,y,y,z both y are skipped and z is
// added.
const MergeCase kMerges[] = {
    {{"a:b:c"}, "a", "2:b,c"},
    {{"a:b:c"}, "b", "2:a,c"},
    {{"a:b:c"}, "c", "2:a,b"},
    {{"a:b:c", "a,b,d"}, "a", "3:b,c,d"},
    {{"car,automobile", "car,auto"}, "car", "2:automobile,auto"},   // whole words: auto is new
    {{"car,auto,automobile", "car,automobile,,auto"}, "car", "2:auto,automobile"},
    {{"x:y", "x,y,y,z"}, "x", "2:y,z"},
    {{"a,"}, "a", "0:old"},                           // an empty list answers nothing
    {{"a,", "a,b"}, "a", "1:b"},                      // and takes a new word without a leading comma
    {{"no separator here"}, "no separator here", "0:old"},
    {{"p,q:r"}, "p", "1:q:r"},                        // the comma comes first
    {{"p:q,r"}, "q,r", "1:p"},                        // the colon comes first
    {{"p:q,r"}, "p", "2:q,r"},                        // a list as written: its comma counts
};

TEST(Thesaurus, UserLinesMergeIntoTheirHeads)
{
    for (const MergeCase &c : kMerges) {
        SCOPED_TRACE(std::string(c.lines.front()) + " -> " + c.word);
        thesaurus *th = with_user_lines(c.lines);
        EXPECT_EQ(answer(c.word, th), c.want);
        rm_thesaurus(th);
    }
}

TEST(Thesaurus, AUserFileAloneAnswersFromItsWords)
{
    qv_test::ScratchDir dir;
    // The file mixes a CRLF ending, a blank line and a line with no separator. The last two must
    // add nothing, and the carriage return must not stay in the list, or peace would not answer
    // with exactly piece.
    const std::string user = dir.write("user.txt", "peace,piece\r\ncalm:quiet:still\n\nignored line\n");
    thesaurus *th = load_extended_thesaurus(nullptr, user.c_str());
    ASSERT_NE(th, nullptr);
    EXPECT_EQ(answer("peace", th), "1:piece");
    EXPECT_EQ(answer("quiet", th), "2:calm,still");
    // A comma line runs one way: piece stands in the list of peace but is no head itself, unlike
    // quiet on the colon line.
    EXPECT_EQ(answer("piece", th), "0:old");
    rm_thesaurus(th);

    qv_test::ErrorRecorder errors;
    EXPECT_EQ(load_extended_thesaurus(nullptr, dir.at("missing").c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + dir.at("missing") + ".");
    EXPECT_EQ(load_extended_thesaurus(nullptr, nullptr), nullptr);
}

// ---------------------------------------------------------------- filters

struct FilterCase {
    std::vector<const char *> removed;
    std::vector<const char *> kept_only;   // empty: no restrict-output list
    const char *want;
};

// All cases look up w, whose list is a,b,c. With a removed and a,b allowed, a falls to the remove
// list and c to the restrict list, leaving 1:b. An entry whose words are all filtered out still
// empties the out string rather than leaving it as old.
const FilterCase kFilters[] = {
    {{"b"}, {}, "2:a,c"},
    {{"a", "b", "c"}, {}, "0:"},          // every word removed: empty out string
    {{}, {"c", "a", "zz"}, "2:a,c"},      // order of the entry, not of the list
    {{"a"}, {"a", "b"}, "1:b"},
    {{}, {"zz"}, "0:"},
    {{"zz"}, {}, "3:a,b,c"},
};

TEST(Thesaurus, RemoveAndRestrictListsFilterTheAnswer)
{
    qv_test::ScratchDir dir;
    for (const FilterCase &c : kFilters) {
        SCOPED_TRACE(c.want);
        thesaurus *th = with_user_lines({"w,a,b,c"});
        std::string removed, kept;
        // Each word is followed by a carriage return, a newline and an empty line, so a correct
        // load has to strip the first and skip the last.
        for (const char *word : c.removed)
            removed += std::string(word) + "\r\n\n";
        for (const char *word : c.kept_only)
            kept += std::string(word) + "\n";
        FILE *in = fopen(dir.write("remove", removed).c_str(), "rb");
        EXPECT_EQ(load_remove_list_thesaurus(th, in), 1);
        fclose(in);
        if (!c.kept_only.empty()) {
            in = fopen(dir.write("keep", kept).c_str(), "rb");
            EXPECT_EQ(load_restrict_output_list_thesaurus(th, in), 1);
            fclose(in);
        }
        EXPECT_EQ(answer("w", th), c.want);
        rm_thesaurus(th);
    }
}

TEST(Thesaurus, AnEmptyListWordIsNotAdded)
{
    thesaurus *th = init_thesaurus();
    EXPECT_EQ(add_word_remove_list_thesaurus(th, ""), 1);
    EXPECT_EQ(th->remove_list, nullptr);
    EXPECT_EQ(add_word_restrict_output_list_thesaurus(th, "x"), 1);
    ASSERT_NE(th->restrict_list, nullptr);
    EXPECT_EQ(nb_elt_hash_string(th->restrict_list), 1u);
    rm_thesaurus(th);
}

// ---------------------------------------------------------------- stores and their order

classifier *info_classifier(const qv_test::ScratchDir &dir)
{
    const std::string source = dir.write("cl.txt", "peace,piece,calm\nwar,conflict\n");
    classifier *cl = build_classifier_with_strings(source.c_str(), '/', ',', 0);
    EXPECT_NE(cl, nullptr);
    return cl;
}

TEST(Thesaurus, StoresAreTriedUserWordsClassifierThenText)
{
    qv_test::ScratchDir dir;
    // The word war gets a different answer from each store, so the answer tells which one served
    // it: fight,battle from the text, conflict from the classifier, strife from the user words.
    thesaurus *th = build_thesaurus(thesaurus_test::plain_itext({{"war", "war|fight,battle;"}, {"tide", "tide|flow;"}}),
                                    0, '|', 0, ';', 100, nullptr);
    th->text_index->count = 1;   // the thesaurus's use alone
    ASSERT_NE(th, nullptr);
    EXPECT_EQ(answer("war", th), "2:fight,battle");
    EXPECT_EQ(answer("tide", th), "1:flow");

    th->cl = info_classifier(dir);
    th->cl->top.count = 1;
    EXPECT_EQ(answer("war", th), "1:conflict");       // the classifier before the text
    EXPECT_EQ(answer("peace", th), "2:piece,calm");
    EXPECT_EQ(answer("tide", th), "0:old");           // a word the classifier lacks never reaches the text

    add_word_user_thesaurus(th, "war,strife");
    add_word_user_thesaurus(th, "other,x");
    EXPECT_EQ(answer("war", th), "1:strife");         // user words before both
    // A miss in the user words goes on to the classifier, whereas a miss in the classifier ends
    // the look-up.
    EXPECT_EQ(answer("peace", th), "2:piece,calm");
    EXPECT_EQ(answer("tide", th), "0:old");           // missing from the user words and the classifier
    rm_thesaurus(th);
}

TEST(Thesaurus, ACaseSemanticLowersTheWordFirst)
{
    case_semantic *cs = thesaurus_test::lowering_case_semantic();
    ASSERT_NE(cs, nullptr);
    thesaurus *th = build_thesaurus(nullptr, 0, 0, 0, 0, 0, cs);
    add_word_user_thesaurus(th, "peace,piece");
    // The byte 0xE9 here has to be reached from 0xC9 in the look-up below, so the lowering must
    // cover bytes above ASCII.
    add_word_user_thesaurus(th, "\xE9t\xE9,summer");
    // The look-up asks for mixed after lowering, so a head written with a capital cannot be
    // reached while a case semantic is set.
    add_word_user_thesaurus(th, "Mixed,kept as written");
    EXPECT_EQ(answer("PEACE", th), "1:piece");
    EXPECT_EQ(answer("PeAcE", th), "1:piece");
    EXPECT_EQ(answer("\xC9T\xC9", th), "1:summer");
    EXPECT_EQ(answer("Mixed", th), "0:old");          // heads are stored as written
    rm_thesaurus(th);

    th = with_user_lines({"Mixed,kept"});
    EXPECT_EQ(answer("Mixed", th), "1:kept");         // without one the word is kept as given
    EXPECT_EQ(answer("mixed", th), "0:old");
    rm_thesaurus(th);
}

struct EntryCase {
    const char *entry;
    uint32_t bound;
    const char *want;
};

// The bound counts from the first byte of the entry, head and marker included. The entry w|a,bcd;
// at 6 is read as w|a,bc and gives 2:a,bc; in wwwww|a; the marker is the sixth byte, so no list
// byte is left and the out string stays old.
const EntryCase kEntries[] = {
    {"w|a,b;tail", 100, "2:a,b"},
    {"w|a,b;", 6, "2:a,b"},
    {"w|a,bcd;", 6, "2:a,bc"},     // the list is cut at the bound, head included
    {"wwwwww|a;", 6, "0:old"},     // the marker lies past the bound
    {"wwwww|a;", 6, "0:old"},      // the marker is the last byte the bound allows: no list
    {"w|a,b", 100, "2:a,b"},       // the text ends before the end marker
    {"w|;", 100, "0:old"},         // an empty list answers nothing
    {"no marker", 100, "0:old"},
};

TEST(Thesaurus, TextEntriesAreReadWithinTheirBound)
{
    for (const EntryCase &c : kEntries) {
        SCOPED_TRACE(c.entry);
        thesaurus *th = build_thesaurus(thesaurus_test::plain_itext({{"a", "a|far;"}, {"w", c.entry}}), 0, '|', 0,
                                        ';', c.bound, nullptr);
        th->text_index->count = 1;
        EXPECT_EQ(answer("w", th), c.want);
        EXPECT_EQ(answer("absent", th), "0:old");
        rm_thesaurus(th);
    }
}

// Long entries are decoded in growing chunks: the answer is still the whole bound's.
TEST(Thesaurus, LongEntriesReadAsFarAsTheirBound)
{
    // The words w0 to w299 joined by commas take 1389 bytes. With the 1000-byte head and the two
    // markers the entry is 2391 bytes, far beyond the small ones above.
    std::string list;
    for (int i = 0; i < 300; i++)
        list += (i > 0 ? ",w" : "w") + std::to_string(i);
    const std::string head(1000, 'h');
    const std::string entry = head + "|" + list + ";";
    struct LongCase {
        uint32_t bound;
        std::string want;
    };
    // A bound of 1005 leaves four bytes of list, w0,w, whose cut second word still counts as one.
    // A bound of 1000 ends just before the marker, so no list is found, while 5000 bytes too many
    // change nothing.
    const LongCase cases[] = {
        {static_cast<uint32_t>(entry.size()), "300:" + list},
        {static_cast<uint32_t>(entry.size() + 5000), "300:" + list},
        {static_cast<uint32_t>(head.size() + 1 + 4), "2:w0,w"},    // cut inside the list
        {static_cast<uint32_t>(head.size()), "0:old"},             // the marker lies past the bound
    };
    for (const LongCase &c : cases) {
        SCOPED_TRACE(c.bound);
        // The index word is h, though the text entry begins with a thousand of them: the head in
        // the text is not compared with the word but passed over up to the list marker.
        thesaurus *th = build_thesaurus(thesaurus_test::plain_itext({{"h", entry}}), 0, '|', 0, ';', c.bound, nullptr);
        EXPECT_EQ(answer("h", th), c.want);
        rm_thesaurus(th);
    }
}

TEST(Thesaurus, TheFileLookUpPrintsEachLine)
{
    qv_test::ScratchDir dir;
    thesaurus *th = with_user_lines({"a,b,c", ",empty head"});
    // Four lines: a, an empty one, zz with a carriage return, and a last a with no newline, which
    // is still looked up. The empty line answers OUT even though a user line with an empty head
    // was added.
    FILE *in = fopen(dir.write("in", "a\n\nzz\r\na").c_str(), "rb");
    FILE *out = fopen(dir.at("out").c_str(), "wb");
    lookup_file_thesaurus(out, in, th);
    fclose(in);
    fclose(out);
    in = fopen(dir.at("out").c_str(), "rb");
    EXPECT_EQ(qv_test::rest_of_stream(in), "-> b,c\nOUT\nOUT\n-> b,c\n");
    fclose(in);
    rm_thesaurus(th);
}

// ---------------------------------------------------------------- files

// A real text and index: Huffman-coded entries reached through a one-position index.
class ThesaurusFile : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(register_qvfs_kinds(), 1); }
    void SetUp() override
    {
        const std::vector<std::pair<std::string, std::string>> entries = {
            {"peace", "peace|piece,calm;"}, {"war", "war|conflict;"}, {"sea", "sea|ocean,main,deep;"}};
        std::string text, offsets;
        for (const auto &[head, entry] : entries) {
            // The byte offset of an entry is the text length before it is appended: 0, 17 and 30
            // here. The entries follow each other with no newline, as each ends with the list end
            // marker.
            offsets += std::to_string(text.size()) + "\n";
            text += entry;
        }
        const std::string text_path = dir_.write("text", text);
        const std::string in_positions = dir_.write("offsets", offsets);
        const std::string out_positions = dir_.at("bits");
        hf_text *coded = compresses_index_and_text(out_positions.c_str(), text_path.c_str(), in_positions.c_str());
        ASSERT_NE(coded, nullptr);
        FILE *bits = fopen(out_positions.c_str(), "rb");
        ASSERT_NE(bits, nullptr);
        std::string source;
        // Bit positions are written in the order the offsets were given, so walking the entries
        // again pairs each head with its own position.
        for (const auto &[head, entry] : entries) {
            unsigned long position = 0;
            ASSERT_EQ(fscanf(bits, "%lu", &position), 1);
            source += head + ":" + std::to_string(position) + "\n";
        }
        fclose(bits);
        index_pf *index = file_uniqu_to_index_pf(dir_.write("source", source).c_str(), ':');
        ASSERT_NE(index, nullptr);
        text_o *text_object = hf_text_to_text_o(coded);
        index_o *index_object = index_pf_to_index_o(index);
        itext_o *it = text_o_and_index_o_to_itext_o(text_object, index_object);
        ASSERT_NE(it, nullptr);
        // A fresh object's count 0 is its one holder: each wrapper's raised count is the
        // only use, so nothing is given back here.
        cs_ = thesaurus_test::lowering_case_semantic();
        // The second marker and the list end marker are given wider than a byte. The record reads
        // back with 0x34 and 0x3B, their low bytes, and 0x3B is the semicolon that ends the
        // entries.
        th_ = build_thesaurus(it, 7, '|', 0x1234, 0x53B, 64, cs_);
        ASSERT_NE(th_, nullptr);
    }
    void TearDown() override { rm_thesaurus(th_); }

    std::string written(const thesaurus *th) const
    {
        FILE *out = tmpfile();
        EXPECT_EQ(write_thesaurus(out, th), 1);
        rewind(out);
        std::string bytes = qv_test::rest_of_stream(out);
        p_fclose(out);
        return bytes;
    }
    thesaurus *read_back(const std::string &bytes) const
    {
        FILE *in = fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "rb");
        thesaurus *th = read_thesaurus(in);
        // Closed before the thesaurus is used, so its text has to be in memory by then; the tests
        // that turn the on-file switch on do not go through this helper.
        p_fclose(in);
        return th;
    }
    static void expect_answers(const thesaurus *th)
    {
        // PEACE is found only through the case semantic, and calm, which occurs only inside a
        // list, is not a word of the index.
        EXPECT_EQ(answer("PEACE", th), "2:piece,calm");
        EXPECT_EQ(answer("sea", th), "3:ocean,main,deep");
        EXPECT_EQ(answer("war", th), "1:conflict");
        EXPECT_EQ(answer("calm", th), "0:old");
    }

    qv_test::ScratchDir dir_;
    case_semantic *cs_ = nullptr;
    thesaurus *th_ = nullptr;
};

TEST_F(ThesaurusFile, ARecordReadsBackWithItsMarkersAndCaseSemantic)
{
    expect_answers(th_);
    const std::string bytes = written(th_);
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(read_int32_t_from_buffer(bytes.data()), THESAURUS_TYPE);
    EXPECT_EQ(read_int32_t_from_buffer(bytes.data() + 4), THESAURUS_VERSION);
    thesaurus *th = read_back(bytes);
    ASSERT_NE(th, nullptr);
    EXPECT_EQ(th->first_marker, 7);
    EXPECT_EQ(th->list_start_marker, '|');
    EXPECT_EQ(th->second_marker, 0x34u);
    EXPECT_EQ(th->list_end_marker, 0x3Bu);
    EXPECT_EQ(th->max_entry_length, 64u);
    ASSERT_NE(th->cs, nullptr);
    expect_answers(th);
    EXPECT_EQ(written(th), bytes);
    rm_thesaurus(th);
}

TEST_F(ThesaurusFile, AVersionOneRecordHasNoCaseSemanticPart)
{
    // Version 1 is the record without its last part: write one without a case semantic and
    // cut its "none" tag.
    thesaurus *plain = build_thesaurus(th_->text_index, 7, '|', 0x34, 0x3B, 64, nullptr);
    const std::string no_case = written(plain);
    // plain shares the text and index of th_; removing it gives back its own use, and th_ keeps
    // them for TearDown.
    rm_thesaurus(plain);
    // Four bytes go from the end, then the version field at byte 4 is set to 1. Without that
    // change the shortened record would be refused as a damaged version 2.
    std::string v1 = no_case.substr(0, no_case.size() - 4);
    write_int32_t_to_buffer(v1.data() + 4, 1);
    thesaurus *th = read_back(v1);
    ASSERT_NE(th, nullptr);
    EXPECT_EQ(th->cs, nullptr);
    EXPECT_EQ(answer("war", th), "1:conflict");
    EXPECT_EQ(answer("WAR", th), "0:old");
    rm_thesaurus(th);
}

TEST_F(ThesaurusFile, LoadsFromAThesaurusOrAClassifierFile)
{
    const std::string record = written(th_);
    // A file, unlike a bare record, begins with eight more bytes: the number 1 and then the type
    // that tells the loader what follows.
    std::string header(8, '\0');
    write_int32_t_to_buffer(header.data(), 1);
    write_int32_t_to_buffer(header.data() + 4, THESAURUS_TYPE);
    const std::string path = dir_.write("th.bin", header + record);
    thesaurus *th = load_extended_thesaurus(path.c_str(), dir_.write("user", "war,fight\nsky:air\n").c_str());
    ASSERT_NE(th, nullptr);
    EXPECT_EQ(answer("war", th), "1:fight");
    EXPECT_EQ(answer("sea", th), "3:ocean,main,deep");
    EXPECT_EQ(answer("air", th), "1:sky");
    rm_thesaurus(th);

    classifier *cl = info_classifier(dir_);
    const std::string cl_path = dir_.at("cl.bin");
    ASSERT_EQ(save_classifier(cl_path.c_str(), cl), 1);
    rm_classifier(cl, 0);
    th = load_thesaurus(cl_path.c_str());
    ASSERT_NE(th, nullptr);
    EXPECT_EQ(answer("peace", th), "2:piece,calm");
    EXPECT_EQ(answer("sea", th), "0:old");
    rm_thesaurus(th);
}

TEST_F(ThesaurusFile, BadFilesAndRecordsGiveTheirErrors)
{
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(load_thesaurus(dir_.at("missing").c_str()), nullptr);
    EXPECT_EQ(errors.last(), "I can't open " + dir_.at("missing") + ".");
    std::string header(8, '\0');
    write_int32_t_to_buffer(header.data(), 1);
    write_int32_t_to_buffer(header.data() + 4, 4242);
    EXPECT_EQ(load_thesaurus(dir_.write("other", header).c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unknown file type.");
    EXPECT_EQ(load_thesaurus(dir_.write("short", "ab").c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unknown file type.");
    EXPECT_EQ(load_extended_thesaurus(dir_.at("missing").c_str(), nullptr), nullptr);

    std::string bytes = written(th_);
    write_int32_t_to_buffer(bytes.data() + 4, 3);
    EXPECT_EQ(read_back(bytes), nullptr);
    EXPECT_EQ(errors.last(), "Unknown version.");
    // The version is still the wrong 3 from above, yet the type error is the one reported: the
    // type is checked first.
    write_int32_t_to_buffer(bytes.data(), 30988);
    EXPECT_EQ(read_back(bytes), nullptr);
    EXPECT_EQ(errors.last(), "Incorrect file type.");

    // A thesaurus without a text and index has no record.
    thesaurus *user_only = with_user_lines({"a,b"});
    FILE *out = tmpfile();
    EXPECT_EQ(write_thesaurus(out, user_only), 0);
    p_fclose(out);
    rm_thesaurus(user_only);
}

TEST_F(ThesaurusFile, EveryCutOfARecordIsRefused)
{
    qv_test::ErrorRecorder errors;
    const std::string bytes = written(th_);
    for (size_t length = 0; length < bytes.size(); length++) {
        SCOPED_TRACE(length);
        thesaurus *th = read_back(bytes.substr(0, length));
        // A version-2 record cut exactly before its case part would still be damaged.
        EXPECT_EQ(th, nullptr);
        rm_thesaurus(th);
    }
}

TEST_F(ThesaurusFile, AnEntryBoundPastTheLimitIsRefused)
{
    qv_test::ErrorRecorder errors;
    // The writer takes a bound of 2147483647 without complaint; the limit is enforced when the
    // record is read.
    thesaurus *wide = build_thesaurus(th_->text_index, 0, '|', 0, ';', 0x7FFFFFFF, nullptr);
    const std::string bytes = written(wide);
    rm_thesaurus(wide);
    EXPECT_EQ(read_back(bytes), nullptr);
    EXPECT_TRUE(errors.any_starts_with("Corrupt thesaurus"));
}

// The on-file switch cannot be turned off: the loads run in a child process.
TEST_F(ThesaurusFile, ATextLeftInItsFileKeepsTheLoadedStream)
{
    const std::string record = written(th_);
    std::string header(8, '\0');
    write_int32_t_to_buffer(header.data(), 1);
    write_int32_t_to_buffer(header.data() + 4, THESAURUS_TYPE);
    const std::string whole = dir_.write("th.bin", header + record);
    // Cut after its text: the record fails once the text holds the stream.
    const std::string cut = dir_.write("cut.bin", header + record.substr(0, record.size() - 12));
    // The first load has to keep its file open after returning, since the sea entry is read from
    // it later; rm_thesaurus then ends that use. The parent sees the result only through the exit
    // status.
    EXPECT_EXIT(
        {
            set_silent_pcatch();
            set_hf_text_onfile();
            thesaurus *th = load_thesaurus(whole.c_str());
            const bool answered = th != nullptr && answer("sea", th) == "3:ocean,main,deep";
            rm_thesaurus(th);
            const bool refused = load_thesaurus(cut.c_str()) == nullptr;
            exit(answered && refused ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A stream-read record that fails after its text left in the file gives the stream back:
// its caller closes it once, as after any other failure.
TEST_F(ThesaurusFile, AFailedStreamReadLeavesTheStreamToItsCaller)
{
    const std::string record = written(th_);
    EXPECT_EXIT(
        {
            set_silent_pcatch();
            set_hf_text_onfile();
            bool ok = true;
            for (size_t cut : {size_t{4}, size_t{12}}) {
                FILE *in = thsrs_test::stream_of(record.substr(0, record.size() - cut));
                // ftello and fgetc are called on the stream after the failure, which is valid only
                // if the reader has not closed it; EOF shows that no bytes are left to read.
                ok = ok && read_thesaurus(in) == nullptr && ftello(in) >= 0 && fgetc(in) == EOF;
                // The close is the left operand so that it runs even when ok is already false.
                ok = p_fclose(in) == 0 && ok;
            }
            FILE *in = thsrs_test::stream_of(record);
            thesaurus *th = read_thesaurus(in);   // takes the stream
            ok = ok && th != nullptr && answer("sea", th) == "3:ocean,main,deep";
            rm_thesaurus(th);
            exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ThesaurusFile, TheWriterSurvivesEveryFailingWrite)
{
    qv_test::run_write_failure_loop([&](FILE *s) { return write_thesaurus(s, th_) == 1; });
}

}  // namespace
