// The speller core: its first-letter tables, the initialisation file, the stored form and
// the use counts.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "qvfs/algo/gene_map.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zedaziz/speller/speller_core.h"
#include "zedaziz/speller/speller_core_build.h"
#include "zedaziz/tests/speller_test_support.h"

namespace {

// The first-letter tables hold signed 32-bit entries, so the marker is converted once here to
// compare with them.
constexpr int32_t NONE = static_cast<int32_t>(QV_NONE);

// The test framework makes a new fixture object for each test, so each test gets its own scratch
// folder and no saved file leaks from one test into another.
class SpellerCoreTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(speller_test::register_speller_test_kinds()); }

    // The stored form of core.
    static std::string bytes_of(const speller_core *core)
    {
        FILE *file = tmpfile();
        EXPECT_EQ(write_speller_core(file, core), 1);
        const std::string bytes = contents(file);
        p_fclose(file);
        return bytes;
    }
    // Rewinds first, so it returns the whole file wherever the last write or read left the
    // position.
    static std::string contents(FILE *file)
    {
        std::string out;
        rewind(file);
        // The character is kept in an int so that a 0xFF byte, common in binary forms, is not
        // mistaken for the end of the file.
        for (int c; (c = fgetc(file)) != EOF;)
            out.push_back(static_cast<char>(c));
        return out;
    }
    static speller_core *read_bytes(const std::string &bytes)
    {
        FILE *file = tmpfile();
        fwrite(bytes.data(), 1, bytes.size(), file);
        // Going from writing to reading on one stream needs a repositioning call in between; this
        // one also puts the reader at the first byte.
        rewind(file);
        speller_core *core = read_speller_core(file);
        p_fclose(file);
        return core;
    }
    // Reads the text through the stream form of the loader, which knows no file name. That is why
    // its messages say "the core initialisation file" where the path form gives the path.
    static speller_core *read_init(const std::string &text)
    {
        FILE *file = tmpfile();
        fwrite(text.data(), 1, text.size(), file);
        rewind(file);
        speller_core *core = read_with_init_file_speller_core(file);
        fclose(file);
        return core;
    }

    // Files of a tiny core's objects in the scratch folder: zip, map, checking, fcheck.
    void save_parts()
    {
        // The checking variant is needed here, since only it carries the checking automaton and
        // the fcheck word directory saved below.
        speller_core *core = speller_test::make_tiny_core(true);
        ASSERT_NE(core, nullptr);
        ASSERT_EQ(save_fso(zip_.c_str(), core->main_fso), 1);
        FILE *file = fopen(map_.c_str(), "wb");
        // The map is written in two steps, a type header and then the map itself, because the
        // loader checks the type before it reads the content. The other three objects go through
        // save calls that take a path.
        ASSERT_EQ(write_file_type(file, 106, GENE_MAP_FSO_TYPE), 1);
        ASSERT_EQ(write_gene_map_fso(file, core->gene_map), 1);
        p_fclose(file);
        ASSERT_EQ(save_fso(checking_.c_str(), core->checking_fso), 1);
        ASSERT_EQ(save_at_dir_13(fcheck_.c_str(), core->fcheck), 1);
        // The saved files stand on their own, so the core can go before any test reads them.
        rm_speller_core(core, 0);
    }

    // Must stay declared before the four paths: members are initialised in declaration order, and
    // each path is made by calling this one.
    qv_test::ScratchDir dir_;
    std::string zip_ = dir_.at("core.zip");
    std::string map_ = dir_.at("core.map");
    std::string checking_ = dir_.at("core.checking");
    std::string fcheck_ = dir_.at("core.fcheck");
};

// A bare map to make cores over hand-made automata.
gene_map_fso *tiny_map()
{
    const auto &words = speller_test::tiny_words();
    return build_gene_map_speller_core(words.data(), static_cast<uint32_t>(words.size()), english_phonetic_code);
}

// Checks the layout of the first-letter lists when one letter can lead to several states. Without
// a checking automaton these lists are used in place of the one-state-per-letter table.
TEST_F(SpellerCoreTest, FirstLetterListsFollowTheInitialStatesTransitions)
{
    // a -> 3, a -> 7, b -> 4 from state 0 of a two-band automaton.
    tr_l143 *tr = init_tr_l143(10);
    ASSERT_NE(tr, nullptr);
    // Eight additions guarantee that state 7, the highest target used below, exists.
    for (int i = 0; i < 8; i++)
        ASSERT_NE(add_state_tr_l143(tr), 0u);
    add_tr_trl143_ordered(tr, 0, 'a', '1', 3);
    // Same first letter as the transition before it but a different second symbol. Seen by first
    // letter alone, state 0 now has two targets for 'a', the case that needs a list.
    add_tr_trl143_ordered(tr, 0, 'a', '2', 7);
    add_tr_trl143_ordered(tr, 0, 'b', '1', 4);
    fso *main_fso = tr_l143_to_fsobject(tr);
    ASSERT_NE(main_fso, nullptr);
    speller_core *core = make_speller_core(main_fso, tiny_map(), nullptr, nullptr);
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->first_trans, nullptr);
    ASSERT_NE(core->first_trans_undet, nullptr);
    // The entry is a position in the states array. 'a' starts at 1 and holds 3, 7 and a marker in
    // positions 1 to 3, so 'b' starts at 4 with 4 and its marker. Position 0 is left unused
    // because an entry of 0 means that the letter has no list, as for 'c'.
    EXPECT_EQ(core->first_trans_undet['a'], 1);
    EXPECT_EQ(core->first_trans_undet['b'], 4);
    EXPECT_EQ(core->first_trans_undet['c'], 0);
    const int32_t want[] = {3, 7, NONE, 4, NONE};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(core->first_trans_undet_states[i + 1], want[i]) << i;
    // The core holds the automaton and the map, so this single call releases them as well.
    rm_speller_core(core, 0);
}

TEST_F(SpellerCoreTest, ACheckingAutomatonGivesTheDeterministicTable)
{
    at_l13 *a = init_at_l13(10);
    for (int i = 0; i < 3; i++)
        add_state_atl13(a);
    add_tr_atl13_ordered(a, 0, 'a', 1);
    add_tr_atl13_ordered(a, 0, 'b', 2);
    fso *checking = at_l13_to_fsobject(a);
    speller_core *core = speller_test::make_tiny_core(false);
    ASSERT_NE(core, nullptr);
    // Both cores share the main automaton and the map. Each core takes its own use of them, which
    // is why both must be released at the end, in whichever order.
    speller_core *with = make_speller_core(core->main_fso, core->gene_map, checking, nullptr);
    ASSERT_NE(with, nullptr);
    EXPECT_EQ(with->first_trans_undet, nullptr);
    ASSERT_NE(with->first_trans, nullptr);
    EXPECT_EQ(with->first_trans['a'], 1);
    EXPECT_EQ(with->first_trans['b'], 2);
    // Here a missing letter is marked with NONE, while the list form above marks it with 0. Code
    // that reads one table must not borrow the test for the other.
    EXPECT_EQ(with->first_trans['c'], NONE);
    EXPECT_EQ(with->first_trans[0], NONE);
    rm_speller_core(with, 0);
    rm_speller_core(core, 0);
}

TEST_F(SpellerCoreTest, TheInitialisationFileNamesTheFourObjects)
{
    save_parts();
    struct Case {
        std::string text;
        bool checking;
        int32_t complete;
    };
    // A key and its value may be parted by any mix of blanks and tabs, empty lines are skipped,
    // unknown keys are ignored and a carriage return after a path is dropped. The flag is
    // stricter: "1" sets it, but "1 " with a trailing blank and "yes" both leave it at 0 without
    // an error.
    const Case cases[] = {
        {"zip " + zip_ + "\nmap " + map_ + "\n", false, 0},
        {"zip " + zip_ + "\nmap\t \t" + map_ + "\nchecking " + checking_ + "\n", true, 0},
        {"\nzip " + zip_ + "\n\nmap " + map_ + "\nfcheck " + fcheck_ + "\nchecking_complete 1\n", false, 1},
        {"zip " + zip_ + "\nmap " + map_ + "\nchecking_complete 1 \n", false, 0},
        {"zip " + zip_ + "\nmap " + map_ + "\nchecking_complete yes\n", false, 0},
        // A line opening with a blank has an empty key, whatever follows.
        {" zip /nowhere\n\tmap /nowhere\nzip " + zip_ + "\nmap " + map_ + "\nother key\n", false, 0},
        // A key given twice keeps the last object.
        {"zip " + zip_ + "\nzip " + zip_ + "\nmap " + map_ + "\nmap " + map_ + "\r\n", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Made anew for each row, so the count of 0 below speaks of this row alone.
        qv_test::ErrorRecorder errors;
        speller_core *core = read_init(c.text);
        ASSERT_NE(core, nullptr) << errors.last();
        EXPECT_EQ(errors.count(), 0u);
        EXPECT_EQ(core->checking_fso != nullptr, c.checking);
        // Exactly one of the two first-letter tables exists: the single-target one with a checking
        // automaton, the lists without it.
        EXPECT_EQ(core->first_trans != nullptr, c.checking);
        EXPECT_EQ(core->first_trans_undet != nullptr, !c.checking);
        EXPECT_EQ(core->checking_complete, c.complete);
        EXPECT_EQ(assert_struct_speller_core(core), 1);
        rm_speller_core(core, 0);
    }
}

TEST_F(SpellerCoreTest, BadInitialisationFilesAreRefusedWithTheirMessage)
{
    save_parts();
    const std::string missing = dir_.at("missing");
    struct Case {
        std::string text;
        std::string message;
    };
    // Objects are opened as their lines are read, so a lone "zip" line with a bad path reports the
    // failed open and not the missing map. The check for missing keys comes at the end and looks
    // for the zip first, so an empty file complains of the zip alone. The wrong-type rows swap
    // real files, which open well but hold another type.
    const Case cases[] = {
        {"zip\n", "init_file: incorrect syntax."},
        {"zip " + zip_ + "\nmap\n", "init_file: incorrect syntax."},
        {"", "No zip dictionary specified."},
        {"map " + map_ + "\n", "No zip dictionary specified."},
        {"zip " + zip_ + "\n", "the core initialisation file: no map dictionary specified."},
        {"zip " + missing + "\n", "cannot open cor_init dictionary file " + missing + "."},
        {"map " + missing + "\n", "cannot open cor_inite dictionary file " + missing + "."},
        {"checking " + missing + "\n", "cannot open the checking dictionary file " + missing + "."},
        {"fcheck " + missing + "\n", "cannot open the checking dictionary file " + missing + "."},
        {"zip " + map_ + "\n", "The file " + map_ + " should be of type FSOBJECT."},
        {"map " + zip_ + "\n", "The file " + zip_ + " should be of type GENE_MAP_FSO."},
        {"checking " + fcheck_ + "\n", "The file " + fcheck_ + " should be of type FSOBJECT."},
        {"fcheck " + checking_ + "\n", "The file " + checking_ + " should be of type AT_DIR_13."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_init(c.text), nullptr);
        // The whole message is compared, so the odd spellings in the table are part of what is
        // expected.
        EXPECT_EQ(errors.last(), c.message);
    }
}

TEST_F(SpellerCoreTest, LoadingByPathNamesTheFileAndTakesPathsFromItsFolder)
{
    save_parts();
    // The file gives bare names, and the load below succeeds only if they are looked up in the
    // folder of core.ini and not in the working directory.
    const std::string init = dir_.write("core.ini", "zip core.zip\nmap core.map\nchecking core.checking\n");
    speller_core *core = load_with_init_file_speller_core(init.c_str());
    ASSERT_NE(core, nullptr);
    EXPECT_NE(core->first_trans, nullptr);
    rm_speller_core(core, 0);

    const std::string no_map = dir_.write("no_map.ini", "zip core.zip\n");
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(load_with_init_file_speller_core(no_map.c_str()), nullptr);
    // The same fault read from a stream starts with "the core initialisation file"; loaded by
    // path, the message starts with the path itself.
    EXPECT_EQ(errors.last(), no_map + ": no map dictionary specified.");
    const std::string missing = dir_.at("none.ini");
    EXPECT_EQ(load_with_init_file_speller_core(missing.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "cannot open the core initialisation file " + missing + ".");
}

TEST_F(SpellerCoreTest, TheStoredFormRoundTrips)
{
    for (bool with_checking : {false, true}) {
        SCOPED_TRACE(with_checking);
        speller_core *core = speller_test::make_tiny_core(with_checking);
        ASSERT_NE(core, nullptr);
        // Set to 1 in only one of the two passes, so a reader that always gave the same value
        // would fail one of them.
        core->checking_complete = with_checking ? 1 : 0;
        const std::string bytes = bytes_of(core);
        ASSERT_GE(bytes.size(), 8u);
        // The stored form opens with two 32-bit words: the type at byte 0 and the version at byte
        // 4. The tests below patch them at these places.
        EXPECT_EQ(read_int32_t_from_buffer(bytes.data()), SPELLER_CORE_TYPE);
        EXPECT_EQ(read_int32_t_from_buffer(bytes.data() + 4), SPELLER_CORE_VERSION);
        speller_core *back = read_bytes(bytes);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->checking_complete, core->checking_complete);
        EXPECT_EQ(back->checking_fso != nullptr, with_checking);
        EXPECT_EQ(back->fcheck != nullptr, with_checking);
        if (with_checking) {
            ASSERT_NE(back->first_trans, nullptr);
            for (int c = 0; c < 256; c++)
                EXPECT_EQ(back->first_trans[c], core->first_trans[c]) << c;
            EXPECT_NE(isin_at_dir_13("kitten", back->fcheck), QV_NONE);
            // A near miss must stay absent, so the directory that was read back does more than
            // accept whatever it is asked.
            EXPECT_EQ(isin_at_dir_13("kiten", back->fcheck), QV_NONE);
        } else {
            ASSERT_NE(back->first_trans_undet, nullptr);
            for (int c = 0; c < 256; c++) {
                ASSERT_EQ(back->first_trans_undet[c], core->first_trans_undet[c]) << c;
                // Each list runs to its marker.
                for (int32_t p = core->first_trans_undet[c]; p > 0; p++) {
                    ASSERT_EQ(back->first_trans_undet_states[p], core->first_trans_undet_states[p]);
                    if (core->first_trans_undet_states[p] == NONE)
                        break;
                }
            }
        }
        // Writing the copy again must give the same bytes, which covers stored fields that the
        // checks above do not compare one by one.
        EXPECT_EQ(bytes_of(back), bytes);
        rm_speller_core(back, 0);
        rm_speller_core(core, 0);
    }
}

TEST_F(SpellerCoreTest, AVersionTwoCoreReadsBackWithoutTheCompleteFlag)
{
    speller_core *core = speller_test::make_tiny_core(true);
    ASSERT_NE(core, nullptr);
    // Set to 1 so that the 0 read back can only come from the version 2 path and not from a stored
    // value.
    core->checking_complete = 1;
    std::string bytes = bytes_of(core);
    // The version word is rewritten in place and the last four bytes are cut, which turns a
    // current core into the older form without needing an old file.
    write_int32_t_to_buffer(bytes.data() + 4, 2);
    bytes.resize(bytes.size() - 4);   // version 2 ends after fcheck
    speller_core *back = read_bytes(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->checking_complete, 0);
    EXPECT_NE(back->fcheck, nullptr);
    rm_speller_core(back, 0);
    rm_speller_core(core, 0);
}

TEST_F(SpellerCoreTest, BadStoredFormsGiveTheirMessage)
{
    speller_core *core = speller_test::make_tiny_core(true);
    ASSERT_NE(core, nullptr);
    const std::string good = bytes_of(core);
    rm_speller_core(core, 0);
    struct Case {
        int32_t type, version;
        const char *message;
    };
    // Versions 1 and 4 are refused, while version 2 is read in the test above, so the accepted
    // range has an edge on both sides.
    const Case cases[] = {
        {24344, 3, "incorrect file type"}, {0, 3, "incorrect file type"},
        {SPELLER_CORE_TYPE, 1, "unknown version."}, {SPELLER_CORE_TYPE, 4, "unknown version."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        // Each row patches a fresh copy, so only the two header words differ from a form that
        // reads well.
        std::string bytes = good;
        write_int32_t_to_buffer(bytes.data(), c.type);
        write_int32_t_to_buffer(bytes.data() + 4, c.version);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_bytes(bytes), nullptr);
        EXPECT_EQ(errors.last(), c.message);
    }
}

TEST_F(SpellerCoreTest, EveryTruncationIsACleanError)
{
    speller_core *core = speller_test::make_tiny_core(true);
    ASSERT_NE(core, nullptr);
    const std::string good = bytes_of(core);
    rm_speller_core(core, 0);
    qv_test::ErrorRecorder errors;
    // Starts at the empty file and stops one byte short of the full form. A null result is not
    // enough: each cut must also add an error.
    for (size_t n = 0; n < good.size(); n++) {
        SCOPED_TRACE(n);
        const size_t before = errors.count();
        EXPECT_EQ(read_bytes(good.substr(0, n)), nullptr);
        EXPECT_GT(errors.count(), before);
    }
}

TEST_F(SpellerCoreTest, TheWriterSurvivesEveryFailingWrite)
{
    for (bool with_checking : {false, true}) {
        SCOPED_TRACE(with_checking);
        speller_core *core = speller_test::make_tiny_core(with_checking);
        ASSERT_NE(core, nullptr);
        // Run for both shapes of core, since the optional checking parts bring their own writes
        // and so their own points of failure.
        qv_test::run_write_failure_loop([&](FILE *s) { return write_speller_core(s, core) == 1; });
        rm_speller_core(core, 0);
    }
}

// A refused core takes no use: the caller frees its objects once (the sanitizer sees a
// double free otherwise).
TEST_F(SpellerCoreTest, ARefusedCoreLeavesTheObjectsToTheCaller)
{
    speller_core *core = speller_test::make_tiny_core(false);
    ASSERT_NE(core, nullptr);
    fso *main_fso = core->main_fso;
    // Kept so that the automaton can be made whole again before the core that owns it is released.
    const auto label = main_fso->slots.labelX;
    const uint32_t uses = main_fso->count;
    // With no checking automaton passed in, the first letters have to be gathered from the main
    // automaton. Taking away its label function makes that walk impossible, and so the new core is
    // refused.
    main_fso->slots.labelX = nullptr;
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(make_speller_core(main_fso, core->gene_map, nullptr, nullptr), nullptr);
        EXPECT_TRUE(errors.any_contains("cannot be walked for its first letters"));
    }
    main_fso->slots.labelX = label;
    // The count must be what it was before the refused call. A use taken and not given back would
    // keep the automaton alive after the release below.
    EXPECT_EQ(main_fso->count, uses);
    rm_speller_core(core, 0);
}

TEST_F(SpellerCoreTest, ReadingSurvivesEveryFailedAllocation)
{
    speller_core *core = speller_test::make_tiny_core(true);
    ASSERT_NE(core, nullptr);
    const std::string good = bytes_of(core);
    rm_speller_core(core, 0);
    qv_test::ErrorRecorder errors;
    // The loop has no fixed end: it fails the first allocation, then the second and so on, until a
    // pass finishes with no allocation failed. That pass must give a whole core.
    for (uint64_t nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        // The file is made and filled before the failure is armed, so that the numbered allocation
        // falls inside the reader.
        FILE *file = tmpfile();
        fwrite(good.data(), 1, good.size(), file);
        rewind(file);
        speller_core *back = nullptr;
        bool failed = false;
        {
            qv_test::FailNthAllocation failure(nth);
            back = read_speller_core(file);
            // Has to be read while the failure object still exists. The inner block then ends it,
            // so the checks and the release below run with normal allocation.
            failed = failure.failed();
        }
        p_fclose(file);
        if (!failed) {
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(bytes_of(back), good);
            // If the reader's allocations went unseen, the first pass would succeed at once and
            // the test would prove nothing. Requiring more than ten rules that out.
            EXPECT_GT(nth, 10u) << "the reader's allocations were not seen";
            rm_speller_core(back, 0);
            break;
        }
        rm_speller_core(back, 0);
    }
}

TEST_F(SpellerCoreTest, UsesDropOnlyForTheOwnerUntilTheLast)
{
    speller_core *core = speller_test::make_tiny_core(false);
    ASSERT_NE(core, nullptr);
    core->count = 2;
    core->owner = 5;
    // The count is above 1 and 3 is not the owner, so this call changes nothing. The same caller
    // does free the core below, once a single use is left.
    rm_speller_core(core, 3);
    EXPECT_EQ(core->count, 2u);
    rm_speller_core(core, 5);
    EXPECT_EQ(core->count, 1u);
    rm_speller_core(core, 3);   // the last use: freed whoever asks (the sanitizer sees a leak otherwise)
}

TEST_F(SpellerCoreTest, TheMemoryReportNamesEachPart)
{
    speller_core *core = speller_test::make_tiny_core(true);
    ASSERT_NE(core, nullptr);
    FILE *out = tmpfile();
    const uint64_t total = display_memory_speller_core(out, core);
    const std::string text = contents(out);
    fclose(out);
    // The 72 is the exact size of the core structure, so adding or removing a field in it means
    // changing this line.
    EXPECT_EQ(text.rfind("Memory used within SPELLER_CORE:\nThe structure itself:72\n", 0), 0u) << text;
    EXPECT_NE(text.find("the extended mapping GENE_MAP: "), std::string::npos);
    EXPECT_NE(text.find("TOTAL MEMORY OF SPELLER CORE:" + std::to_string(total) + ".\n"), std::string::npos) << text;
    // The structure plus the 256 four-byte entries of the first-letter table already make 72 +
    // 1024 = 1096 bytes, and the automata and the map come on top.
    EXPECT_GT(total, 72u + 256u * 4u);
    rm_speller_core(core, 0);
}

}   // namespace
