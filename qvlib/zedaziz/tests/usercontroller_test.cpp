// The user dictionary controller: applying and updating it over a small speller, its stream
// form (exact bytes, round trip, failing writes, cut and absurd streams) and saving the
// dictionaries back into their files.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_user_dics.h"
#include "zedaziz/speller/usercontroller.h"
#include "zedaziz/tests/user_dic_support.h"

namespace {

struct entry {
    std::string name;
    int active;
};

// A new controller of the entries, with the default named (none for "").
usercontroller *controller_of(const std::vector<entry> &entries, const std::string &default_name = "")
{
    // Entries are numbered in the order given. The default is set after they are added, because it
    // is looked up by name among them and an unknown name is refused.
    usercontroller *uct = init_usercontroller();
    EXPECT_NE(uct, nullptr);
    for (const entry &e : entries)
        add_udic_uct(uct, e.name.c_str(), e.active);
    if (!default_name.empty()) {
        EXPECT_EQ(set_default_uct(uct, default_name.c_str()), 1);
    }
    return uct;
}

// The dictionary number the controller gives entry i.
uint32_t dic_of(const usercontroller *uct, uint32_t i)
{
    // This is a number in the speller, not in the controller, and the two can differ. It means
    // something only once the controller has been applied or used in an update; one read back from
    // a stream gives 0 for each entry.
    return static_cast<uint32_t>(get_at_dl_tab(uct->dic_ids, i));
}

std::string stream_form(const usercontroller *uct)
{
    return qv_test::bytes_written_by([&](FILE *s) { EXPECT_EQ(write_uct(s, uct), 1); });
}

// Gives null when the reader refuses the bytes; otherwise the caller releases the controller.
usercontroller *read_back(const std::string &bytes)
{
    return qv_test::read_from_bytes(bytes, [](FILE *s) { return read_uct(s); });
}

// Adds two word files to the small speller: a_ holds "cat" and b_ holds "dog", so a lookup of
// either word tells which dictionary is in effect.
class UserControllerTest : public user_dic_test::UserDicSpeller {
  protected:
    void SetUp() override
    {
        // The base makes the speller first. The files are written on each call, so a test that
        // runs SetUp again also starts from their original text.
        UserDicSpeller::SetUp();
        a_ = dir_.write("a.words", "cat\n");
        b_ = dir_.write("b.words", "dog\n");
    }

    bool knows(const char *word) { return isin_global_user_dic_speller(word, sp_) == 1; }

    qv_test::ScratchDir dir_;
    std::string a_, b_;
};

}  // namespace

TEST_F(UserControllerTest, ApplyingLoadsEveryFileActivatesTheActiveOnesAndMakesTheDefaultCurrent)
{
    usercontroller *uct = controller_of({{a_, 1}, {b_, 0}}, b_);
    ASSERT_EQ(start_apply_uct(sp_, uct), 1);
    EXPECT_EQ(nb_user_dic_speller(sp_), 2u);
    EXPECT_EQ(dic_of(uct, 0), 0u);
    EXPECT_EQ(dic_of(uct, 1), 1u);
    EXPECT_EQ(is_user_dic_active_speller(0, sp_), 1);
    // The default is b, entry 1, so the current dictionary is 1 although its entry is not flagged
    // active.
    EXPECT_EQ(current_user_dic_speller(sp_), 1u);
    EXPECT_TRUE(knows("cat"));
    rm_usercontroller(uct);
}

TEST_F(UserControllerTest, UpdatingChangesOnlyWhatDiffers)
{
    struct update_case {
        const char *name;
        bool first_default_b;   // the first controller's default is b (else none)
    };
    const update_case cases[] = {{"default b", true}, {"no default", false}};
    for (const update_case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs a fresh speller, since the previous row has already loaded and changed
        // its dictionaries.
        TearDown();
        SetUp();
        usercontroller *first = controller_of({{a_, 1}, {b_, 0}}, c.first_default_b ? b_ : "");
        ASSERT_EQ(start_apply_uct(sp_, first), 1);
        // The entry of b carries flag 0 in both rows. Being the default is what activates it in
        // the first.
        EXPECT_EQ(is_user_dic_active_speller(1, sp_), c.first_default_b ? 1 : 0);
        usercontroller *second = controller_of({{b_, 1}});
        ASSERT_EQ(update_uct(first, second, sp_), 1);
        EXPECT_EQ(is_user_dic_active_speller(0, sp_), -1) << "a's dictionary stays";
        EXPECT_EQ(is_user_dic_active_speller(1, sp_), 1);
        // Loading b a second time would add a dictionary and make the count 3.
        EXPECT_EQ(nb_user_dic_speller(sp_), 2u) << "b was loaded again";
        // b is entry 0 of the second controller but keeps the dictionary number 1 it got from the
        // first, so the update must carry numbers over by file name and not by position.
        EXPECT_EQ(dic_of(second, 0), 1u);
        EXPECT_FALSE(knows("cat"));
        EXPECT_TRUE(knows("dog"));
        rm_usercontroller(first);
        rm_usercontroller(second);
    }
}

TEST_F(UserControllerTest, ADefaultMovedBackBecomesCurrentAgain)
{
    usercontroller *first = controller_of({{a_, 1}, {b_, 1}}, b_);
    ASSERT_EQ(start_apply_uct(sp_, first), 1);
    ASSERT_EQ(current_user_dic_speller(sp_), 1u);
    // Same files and flags, only the default differs. The update has to notice that alone and move
    // current from 1 to 0 without loading anything.
    usercontroller *second = controller_of({{a_, 1}, {b_, 1}}, a_);
    ASSERT_EQ(update_uct(first, second, sp_), 1);
    EXPECT_EQ(current_user_dic_speller(sp_), 0u);
    EXPECT_EQ(nb_user_dic_speller(sp_), 2u);
    rm_usercontroller(first);
    rm_usercontroller(second);
}

TEST_F(UserControllerTest, AMissingFileGivesAnEmptyDictionary)
{
    qv_test::ErrorRecorder errors;
    usercontroller *uct = controller_of({{dir_.at("none.words"), 1}, {a_, 1}});
    ASSERT_EQ(start_apply_uct(sp_, uct), 1);
    // A file that does not exist yet is no error: its entry gets an empty, active dictionary with
    // number 0, and a's words follow as number 1.
    EXPECT_EQ(errors.count(), 0u);
    EXPECT_EQ(nb_user_dic_speller(sp_), 2u);
    EXPECT_EQ(is_user_dic_active_speller(0, sp_), 1);
    // No default was named, so activation alone does not make a dictionary current.
    EXPECT_EQ(current_user_dic_speller(sp_), QV_NONE);
    EXPECT_TRUE(knows("cat"));
    rm_usercontroller(uct);
}

TEST_F(UserControllerTest, ANameListedTwiceSharesOneDictionary)
{
    usercontroller *uct = controller_of({{a_, 0}, {a_, 1}});
    ASSERT_EQ(start_apply_uct(sp_, uct), 1);
    EXPECT_EQ(nb_user_dic_speller(sp_), 1u);
    EXPECT_EQ(dic_of(uct, 1), 0u);
    // Both entries lead to dictionary 0. The first asks for inactive and the second for active,
    // and one request is enough to activate it.
    EXPECT_EQ(is_user_dic_active_speller(0, sp_), 1);
    rm_usercontroller(uct);
}

TEST_F(UserControllerTest, SavingWritesEachDictionaryIntoItsFile)
{
    usercontroller *uct = controller_of({{a_, 1}, {b_, 0}});
    ASSERT_EQ(start_apply_uct(sp_, uct), 1);
    char word[] = "cow";
    ASSERT_EQ(add_word_user_dic_speller(0, sp_, word), 1);
    EXPECT_EQ(save_uct(uct, sp_), 1);
    // The file is rewritten from the dictionary, in path order, so the added "cow" follows "cat".
    EXPECT_EQ(qv_test::bytes_of_file(a_), "cat\ncow\n");
    EXPECT_EQ(qv_test::bytes_of_file(b_), "dog\n");

    // A number that names no dictionary leaves its file, and the save reports it.
    ASSERT_EQ(rm_user_dic_speller(sp_, 1), 1);
    EXPECT_EQ(save_uct(uct, sp_), 0);
    EXPECT_EQ(qv_test::bytes_of_file(b_), "dog\n");
    usercontroller *empty = init_usercontroller();
    // Saving a controller without entries also gives 0, so that result does not by itself mean
    // that a write failed.
    EXPECT_EQ(save_uct(empty, sp_), 0);
    rm_usercontroller(empty);
    rm_usercontroller(uct);
}

TEST(UserController, EntriesAreFoundByTheirExactName)
{
    usercontroller *uct = controller_of({{"x/a", 1}, {"x/b", 0}, {"x/a", 0}});
    EXPECT_EQ(get_nb_users_uct(uct), 3u);
    EXPECT_STREQ(get_filename_uct(uct, 1), "x/b");
    EXPECT_EQ(get_filename_uct(uct, 3), nullptr);
    // The name occurs as entries 0 and 2, and the first one wins. The whole name must match: the
    // prefix "x/" finds nothing.
    EXPECT_EQ(get_id_from_filename_uct(uct, "x/a"), 0u);
    EXPECT_EQ(get_id_from_filename_uct(uct, "x/"), QV_NONE);
    EXPECT_EQ(get_is_active_uct(uct, 0), 1);
    EXPECT_EQ(get_is_active_uct(uct, 1), 0);
    EXPECT_EQ(get_default_id_uct(uct), QV_NONE);
    EXPECT_EQ(get_default_filename_uct(uct), nullptr);
    ASSERT_EQ(set_default_uct(uct, "x/b"), 1);
    // A refused name leaves the earlier default in place, as the next two checks show.
    EXPECT_EQ(set_default_uct(uct, "x/c"), 0);
    EXPECT_EQ(get_default_id_uct(uct), 1u);
    EXPECT_STREQ(get_default_filename_uct(uct), "x/b");
    clear_usercontroller(uct);
    EXPECT_EQ(get_nb_users_uct(uct), 0u);
    EXPECT_EQ(get_default_filename_uct(uct), nullptr);
    // Clearing empties the controller but leaves it usable, so it can take entries again before it
    // is released.
    EXPECT_EQ(add_udic_uct(uct, "y", 1), 1u);
    rm_usercontroller(uct);
    rm_usercontroller(nullptr);
}

TEST(UserController, TheStreamFormIsExact)
{
    usercontroller *uct = controller_of({{"a", 1}, {"bc", 0}}, "bc");
    using qv_test::le32;
    // The order is tag, count, each name as length and bytes without a terminator, then one flag
    // byte per entry together, and last the default's entry number. That makes 4 + 4 + 5 + 6 + 2 +
    // 4 = 25 bytes. The flag string is given its length because its second byte is zero.
    EXPECT_EQ(stream_form(uct), le32(12) + le32(2) + le32(1) + "a" + le32(2) + "bc" + std::string("\x01\x00", 2) +
                                    le32(1));
    rm_usercontroller(uct);
    usercontroller *empty = init_usercontroller();
    EXPECT_EQ(stream_form(empty), le32(12) + le32(0) + le32(static_cast<int32_t>(QV_NONE)));
    rm_usercontroller(empty);
}

TEST(UserController, ARoundTripKeepsNamesFlagsAndDefaultButNotNumbers)
{
    usercontroller *uct = controller_of({{"/tmp/first.words", 0}, {"second", 1}}, "second");
    // Distinct nonzero numbers are planted so that the zeros read back prove they were not carried
    // by the stream.
    set_at_dl_tab(uct->dic_ids, 0, 4);
    set_at_dl_tab(uct->dic_ids, 1, 7);
    usercontroller *back = read_back(stream_form(uct));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(get_nb_users_uct(back), 2u);
    for (uint32_t i = 0; i < 2; i++) {
        EXPECT_STREQ(get_filename_uct(back, i), get_filename_uct(uct, i));
        EXPECT_EQ(get_is_active_uct(back, i), get_is_active_uct(uct, i));
        EXPECT_EQ(dic_of(back, i), 0u);
    }
    EXPECT_EQ(get_default_id_uct(back), 1u);
    rm_usercontroller(back);
    rm_usercontroller(uct);
}

TEST(UserController, TheWriterSurvivesEveryFailingWrite)
{
    usercontroller *uct = controller_of({{"first", 1}, {"second", 0}}, "first");
    qv_test::run_write_failure_loop([&](FILE *s) { return write_uct(s, uct) == 1; });
    rm_usercontroller(uct);
}

TEST(UserController, CutAndAbsurdStreamsGiveNull)
{
    usercontroller *uct = controller_of({{"first", 1}, {"second", 0}}, "first");
    const std::string whole = stream_form(uct);
    rm_usercontroller(uct);
    for (size_t cut = 0; cut < whole.size(); cut++) {
        // Every proper prefix is read twice, from bytes in memory and through a pipe. A pipe
        // cannot be sought or measured, so the reader must also notice the end while reading.
        SCOPED_TRACE(cut);
        EXPECT_EQ(read_back(whole.substr(0, cut)), nullptr);
        FILE *pipe = qv_test::pipe_of(whole.substr(0, cut));
        ASSERT_NE(pipe, nullptr);
        EXPECT_EQ(read_uct(pipe), nullptr);
        fclose(pipe);
    }
    using qv_test::le32;
    // Each stream breaks one rule. In the fourth, a name claims 2147483647 bytes where only 6
    // follow.
    const std::string absurd[] = {
        le32(11) + le32(0) + le32(0),                                  // not the tag
        le32(12) + le32(-1) + le32(0),                                 // a negative count
        le32(12) + le32(0x7FFFFFFF) + le32(0),                         // more entries than bytes
        le32(12) + le32(1) + le32(0x7FFFFFFF) + "ab" + le32(0),        // a name past the stream
        le32(12) + le32(1) + le32(-5) + "ab" + le32(0),                // a negative name length
    };
    // Refuses requests above 1 MiB (1 << 20) and records them, so a huge length taken from the
    // stream shows up without using the memory.
    qv_test::RefuseLargeAllocations guard(1 << 20);
    for (const std::string &bytes : absurd) {
        EXPECT_EQ(read_back(bytes), nullptr);
        FILE *pipe = qv_test::pipe_of(bytes);
        ASSERT_NE(pipe, nullptr);
        EXPECT_EQ(read_uct(pipe), nullptr);
        fclose(pipe);
    }
    // Null alone would not prove enough, because a refused allocation could lead to it too. The
    // empty record shows that the reader rejected the length before asking for memory.
    EXPECT_TRUE(guard.refused().empty()) << "a length from the stream was allocated";
}
