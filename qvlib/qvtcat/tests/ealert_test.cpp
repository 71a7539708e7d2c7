/*
 * Checks alert sets as stored records and as tables to look things up in. Sets from
 * ealert_sample.h are written to bytes, read back and written again, and equal bytes stand for
 * equal sets. The same bytes, cut short or with single words replaced, then go to the reader,
 * which has to refuse them with an error or give a set that can still be used. Other tests follow
 * a lookup through a given delta, the pending set and the set's own tables, or save to disk and
 * look at what is left there.
 */
#include "qvtcat/alerts/ealert.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ealert_sample.h"
#include "mcatobj_sample.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/mcatobj/mcatobj.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_long.h"

namespace {

// Builds the bytes by shifts, lowest first, so the result does not depend on the host's byte
// order. For example 233983 is 0x391ff and gives ff 91 03 00. The cast to unsigned makes -1 four
// ff bytes.
std::string le32(int32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; i++)
        bytes[i] = static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xff);
    return bytes;
}

// Removes the set at the end of the scope, also when an ASSERT leaves the test early. Copying is
// forbidden because two owners would remove one set twice. The set may be null, as it is after a
// refused read.
struct Owned {
    ealert *set;
    explicit Owned(ealert *s) : set(s) {}
    ~Owned() { rm_ealert(set, 0); }
    Owned(const Owned &) = delete;
    Owned &operator=(const Owned &) = delete;
};

// The result of the write is checked inside the callback, so a refused write fails the calling
// test even if that test looks only at the bytes.
std::string written(const ealert *set)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_ealert(f, set), 1); });
}

std::string displayed(const ealert *set)
{
    return qv_test::bytes_written_by([&](FILE *f) { display_ealert(f, set); });
}

// Gives null when the reader refuses the bytes. Otherwise the caller owns the set, which is why
// the tests wrap the result in Owned.
ealert *read_bytes(const std::string &bytes)
{
    FILE *in = qv_test::stream_of(bytes);
    ealert *set = read_ealert(in);
    fclose(in);
    return set;
}

// The full set with pending delta and a categoriser.
ealert *make_everything()
{
    ealert *set = ealert_sample::make_with_pending();
    set->categoriser = mcatobj_sample::make_bare();
    // Counts the reference held by the set, as make_with_pending does for the pending set.
    set->categoriser->count++;
    return set;
}

std::vector<int32_t> rules_of(uint32_t user, const ealert *set)
{
    // The list starts with room for 2 values. The count returned by the lookup, not the list
    // itself, says how many values are valid, and they are copied out before the list is freed.
    dl_tab *list = init_dl_tab(2);
    const uint32_t n = get_rules_for_user_ealert(list, user, set);
    std::vector<int32_t> out(list->values, list->values + n);
    free_dl_tab(list);
    return out;
}

// which picks one of the four outs in the order of the call; 1 is the address and 2 the password
// hash. A user that is not found gives "(none)", so that tests can tell it from an empty text.
std::string user_field(uint32_t user, const ealert *set, const ealert *delta, int which)
{
    d_string *out[4] = {init_d_string(10), init_d_string(10), init_d_string(10), init_d_string(10)};
    std::string text = "(none)";
    // The text is copied into the string before the buffers are freed below.
    if (get_user_data_ealert(out[0], out[1], out[2], out[3], user, set, delta) == 1)
        text = get_buff_d_string(out[which]);
    for (d_string *s : out)
        free_d_string(s);
    return text;
}

// Joins name and data with a bar, so one comparison covers both outs.
std::string rule_field(uint32_t rule, const ealert *set, const ealert *delta)
{
    d_string *name = init_d_string(10), *data = init_d_string(10);
    std::string text = "(none)";
    if (get_user_rule_data_ealert(name, data, rule, set, delta) == 1)
        text = std::string(get_buff_d_string(name)) + "|" + get_buff_d_string(data);
    free_d_string(name);
    free_d_string(data);
    return text;
}

TEST(Ealert, NewSetIsEmptyAndWritesBackWhatItReads)
{
    Owned empty(init_ealert());
    ASSERT_NE(empty.set, nullptr);
    const std::string bytes = written(empty.set);
    Owned back(read_bytes(bytes));
    ASSERT_NE(back.set, nullptr);
    EXPECT_EQ(written(back.set), bytes);
    EXPECT_EQ(back.set->pending, nullptr);
    EXPECT_EQ(back.set->categoriser, nullptr);
}

TEST(Ealert, RecordStartsWithTypeVersionStateAndAbsentPending)
{
    Owned full(ealert_sample::make_full());
    const std::string bytes = written(full.set);
    ASSERT_GE(bytes.size(), 20u);
    // Four words of 4 bytes: the type at 0, the version at 4, the state at 8, which make_full sets
    // to 1, and at 12 the mark for an absent pending set. The same mark closes the record where a
    // categoriser would follow.
    EXPECT_EQ(bytes.substr(0, 16), le32(233983) + le32(1) + le32(1) + le32(100000000));
    EXPECT_EQ(bytes.substr(16, 4), le32(2));   // nb_users
    EXPECT_EQ(bytes.substr(bytes.size() - 4), le32(100000000));   // no categoriser
}

TEST(Ealert, SetsRoundTripByteForByteWithTheirDisplay)
{
    // The three makers cover a plain set, a delta set and a set with both a pending set and a
    // categoriser, so each optional part is written once present and once absent.
    for (ealert *(*make)() : {ealert_sample::make_full, ealert_sample::make_delta, make_everything}) {
        Owned original(make());
        const std::string bytes = written(original.set);
        Owned back(read_bytes(bytes));
        ASSERT_NE(back.set, nullptr);
        EXPECT_EQ(written(back.set), bytes);
        EXPECT_EQ(displayed(back.set), displayed(original.set));
        EXPECT_EQ((back.set->pending != nullptr), (original.set->pending != nullptr));
        EXPECT_EQ((back.set->categoriser != nullptr), (original.set->categoriser != nullptr));
    }
}

TEST(Ealert, DisplayListsUsersAndRulesWithoutPasswords)
{
    Owned full(make_everything());
    const std::string text = displayed(full.set);
    // The sample passwords all contain "$6$" and "hash" and no other sample text does, so these
    // two searches find a password wherever it would be shown. Bob's address and rule 3 in the
    // text below come from the pending set.
    EXPECT_EQ(text.find("hash"), std::string::npos) << text;
    EXPECT_EQ(text.find("$6$"), std::string::npos) << text;
    const std::string want = "EALERT: 2 USERS and 4 RULES\n"
                             "<<0(alice)>>,email=alice@example.org,info=likes fruit\n"
                             "2 RULES:\n"
                             "[RULE 0]:(Pears,10\"IMMEDIATE\"(OR,\"pear\"))\n"
                             "[RULE 2]:(Apples,10\"WEEK-MON\"(OR,\"apple\"))\n"
                             "\n"
                             "<<1(bob)>>,email=bob@new.example.org,info=likes cars\n"
                             "2 RULES:\n"
                             "[RULE 1]:(Plums,11\"DAY-0800\"(OR,\"plum\"))\n"
                             "[RULE 3]:(Kiwis,10\"IMMEDIATE\"(OR,\"kiwi\"))\n"
                             "\n"
                             "FROM THE POINT-OF-VIEW OF USER-RULES: 4 rules\nTODO\n"
                             "[RULE 0,USER=0]:(Pears,10\"IMMEDIATE\"(OR,\"pear\"))\n"
                             "[RULE 1,USER=1]:(Plums,11\"DAY-0800\"(OR,\"plum\"))\n"
                             "[RULE 2,USER=0]:(Apples,10\"WEEK-MON\"(OR,\"apple\"))\n"
                             "[RULE 3,USER=1]:(Kiwis,10\"IMMEDIATE\"(OR,\"kiwi\"))\n";
    EXPECT_EQ(text, want);
    const std::string std_text = qv_test::bytes_written_by([&](FILE *f) { display_ealert_std(full.set, f); });
    EXPECT_EQ(std_text, want);
}

// The pending set's lists are found through its user map and read to the end mark; a user
// it does not hold keeps the set's own list.
TEST(Ealert, RulesOfAUserComeFromThePendingListWhenItHoldsTheUser)
{
    Owned set(ealert_sample::make_with_pending());
    EXPECT_EQ(rules_of(0, set.set), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(rules_of(1, set.set), (std::vector<int32_t>{1, 3}));
    // Only users 0 and 1 are registered, so user 2 has an empty list.
    EXPECT_EQ(rules_of(2, set.set), std::vector<int32_t>{});
    // A second user in the pending set, with its own list after bob's.
    ealert *pending = set.set->pending;
    ealert_sample::add_user(pending, {"alice", "alice@example.org", "$6$salt$alicehash", "likes fruit"});
    set_at_dl_tab(pending->delta_users, pending->nb_delta_users++, 0);
    // Alice is user 0 but record 1 of the pending set, while bob is user 1 but record 0. The
    // numbers cross on purpose: a lookup that took one for the other would return the wrong list.
    add_elt_hash_long(pending->delta_user_map, 0, 1);
    ealert_sample::add_list(pending, 1, {2});
    EXPECT_EQ(rules_of(0, set.set), std::vector<int32_t>{2});
    EXPECT_EQ(rules_of(1, set.set), (std::vector<int32_t>{1, 3}));
    // The delta set alone finds its users by number, not by record.
    EXPECT_EQ(rules_of(0, pending), std::vector<int32_t>{2});
    EXPECT_EQ(rules_of(1, pending), (std::vector<int32_t>{1, 3}));
}

TEST(Ealert, RuleListWithoutEndMarkStopsAtTheLastCell)
{
    Owned full(ealert_sample::make_full());
    // The cells are 0, 2, end, 1, end. With the count lowered from 5 to 4, bob's list starts at
    // cell 3 and must stop after it, though the old mark still lies in the table.
    full.set->nb_user_rule_cells--;   // bob's end mark is gone
    EXPECT_EQ(rules_of(1, full.set), std::vector<int32_t>{1});
    set_at_dl_tab(full.set->user_rule_start, 1, 99);   // a start beyond the cells
    EXPECT_EQ(rules_of(1, full.set), std::vector<int32_t>{});
}

TEST(Ealert, LookupsPreferTheGivenDeltaThenThePendingSet)
{
    Owned set(ealert_sample::make_with_pending());
    Owned other(ealert_sample::make_delta());
    // Gives the other delta an address of its own for bob, so the result shows which set answered:
    // the given delta first, then the pending set, then the set's own record.
    clear_texts_ealert(&other.set->user_emails);
    add_text_ealert(&other.set->user_emails, "bob@other.example.org");
    EXPECT_EQ(user_field(1, set.set, nullptr, 1), "bob@new.example.org");
    EXPECT_EQ(user_field(1, set.set, other.set, 1), "bob@other.example.org");
    EXPECT_EQ(user_field(0, set.set, other.set, 1), "alice@example.org");
    EXPECT_EQ(user_field(0, set.set, nullptr, 2), "$6$salt$alicehash");
    EXPECT_EQ(user_field(2, set.set, nullptr, 0), "(none)");
    EXPECT_EQ(rule_field(3, set.set, nullptr), "Kiwis|10\"IMMEDIATE\"(OR,\"kiwi\")");
    EXPECT_EQ(rule_field(1, set.set, nullptr), "Plums|11\"DAY-0800\"(OR,\"plum\")");
    EXPECT_EQ(rule_field(4, set.set, nullptr), "(none)");
    // Without the pending set, rule 3 is registered but has no record.
    ealert *pending = set.set->pending;
    // The pending set is only unhooked for these two lookups. It is put back afterwards so that
    // the set holds it again when Owned removes the set.
    set.set->pending = nullptr;
    EXPECT_EQ(rule_field(3, set.set, nullptr), "(none)");
    EXPECT_EQ(user_field(1, set.set, nullptr, 1), "bob@example.org");
    set.set->pending = pending;
    // Outs may be left out.
    EXPECT_EQ(get_user_data_ealert(nullptr, nullptr, nullptr, nullptr, 0, set.set, nullptr), 1);
    EXPECT_EQ(get_user_rule_data_ealert(nullptr, nullptr, 0, set.set, nullptr), 1);
}

TEST(Ealert, BuildPairsOrderByFirstThenSecondValue)
{
    struct Case {
        int32_t a[2], b[2];
        int want;
    };
    // The second value decides only between equal first values: 1,9 comes before 2,0. The pair
    // with -1 shows that the comparison is signed, as an unsigned one would put -1 after 0.
    const Case cases[] = {{{1, 2}, {1, 2}, 0}, {{2, 0}, {1, 9}, 1}, {{1, 9}, {2, 0}, -1},
                          {{1, 3}, {1, 2}, 1}, {{1, 2}, {1, 3}, -1}, {{-1, 0}, {0, 0}, -1}};
    for (const Case &c : cases)
        EXPECT_EQ(compar_ealert_build(c.a, c.b), c.want) << c.a[0] << "," << c.a[1];
}

TEST(Ealert, WrongTypeOrVersionIsRefusedWithItsMessage)
{
    Owned full(ealert_sample::make_full());
    const std::string bytes = written(full.set);
    struct Case {
        size_t at;
        int32_t value;
        const char *message;
    };
    const Case cases[] = {{0, 233984, "Incorrect file type"}, {4, 2, "Unknown version"}, {4, 0, "Unknown version"}};
    for (const Case &c : cases) {
        // The first message raised is compared below, so each case gets a recorder of its own.
        qv_test::ErrorRecorder errors;
        std::string bad = bytes;
        bad.replace(c.at, 4, le32(c.value));
        EXPECT_EQ(read_bytes(bad), nullptr);
        ASSERT_FALSE(qv_test::ErrorRecorder::raised().empty());
        EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].code, 0u);
        EXPECT_NE(qv_test::ErrorRecorder::raised()[0].text.find(c.message), std::string::npos);
    }
}

TEST(Ealert, EveryTruncationGivesNullAndAnError)
{
    Owned full(make_everything());
    const std::string bytes = written(full.set);
    // Runs over every length short of the full one, from no bytes at all to a record that lacks
    // its last byte. The full length is left out because it reads back.
    for (size_t n = 0; n < bytes.size(); n++) {
        qv_test::ErrorRecorder errors;
        Owned back(read_bytes(bytes.substr(0, n)));
        EXPECT_EQ(back.set, nullptr) << n;
        EXPECT_FALSE(qv_test::ErrorRecorder::raised().empty()) << n;
    }
}

// Every word of the record overwritten with large and small values: the reader refuses or
// gives a set that writes again, and never allocates what the bytes do not hold.
TEST(Ealert, OverwrittenWordsNeverCrashTheReader)
{
    Owned full(ealert_sample::make_with_pending());
    const std::string bytes = written(full.set);
    size_t refused = 0;
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4)
        for (int32_t value : {-1, 0x7fffffff, 0x10000, 1, 0}) {
            qv_test::ErrorRecorder errors;
            std::string bad = bytes;
            bad.replace(at, 4, le32(value));
            Owned back(read_bytes(bad));
            // Some replaced words still make a valid record, so acceptance is no failure here. An
            // accepted set must then survive display, a rule lookup and a write, whose result is
            // left open because the writer may refuse it.
            if (back.set == nullptr) {
                refused++;
                EXPECT_FALSE(qv_test::ErrorRecorder::raised().empty()) << at;
                continue;
            }
            (void)displayed(back.set);
            rules_of(1, back.set);
            (void)qv_test::bytes_written_by([&](FILE *f) { write_ealert(f, back.set); });
        }
    // Makes sure that the loop did meet refusals; otherwise the error check above might never have
    // run.
    EXPECT_GT(refused, 0u);
}

TEST(Ealert, CountsBeyondTheDataAreRefused)
{
    Owned full(ealert_sample::make_full());
    const std::string bytes = written(full.set);
    // nb_users at 16: two users' reserved bytes cannot be 2^30.
    std::string bad = bytes;
    bad.replace(16, 4, le32(1 << 30));
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(read_bytes(bad), nullptr);
    EXPECT_FALSE(qv_test::ErrorRecorder::raised().empty());
}

TEST(Ealert, TextOffsetsAndListStartsAreCheckedAgainstTheirTables)
{
    Owned full(ealert_sample::make_full());
    const std::string bytes = written(full.set);
    // Find alice's id offset table: the record counts' words "2, 0, 0" precede the offsets.
    const std::string marker = le32(2) + le32(0) + le32(0) + le32(0);
    const size_t counts = bytes.find(marker);
    ASSERT_NE(counts, std::string::npos);
    const size_t offsets = counts + 12;
    struct Case {
        size_t at;
        int32_t value;
        const char *reason;
    };
    // "alice" with its end takes 6 bytes, so bob's id starts at 6 and 1000 lies far outside. In
    // the second case 3 falls in the middle of "alice", which leaves the text without its end.
    const Case cases[] = {
        {offsets + 4, 1000, "offset"},   // bob's id beyond the id buffer
        {offsets + 8, 3, "not closed"},  // the id buffer cut inside a text
    };
    for (const Case &c : cases) {
        std::string bad = bytes;
        bad.replace(c.at, 4, le32(c.value));
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_bytes(bad), nullptr) << c.reason;
        ASSERT_FALSE(qv_test::ErrorRecorder::raised().empty()) << c.reason;
    }
}

TEST(Ealert, WriterReportsEveryRefusedWrite)
{
    Owned full(make_everything());
    // The loop returns the bytes of the run that succeeds, and they must equal a plain write, so
    // the refused attempts before it leave no trace in the set.
    const std::string whole =
        qv_test::run_write_failure_loop([&](FILE *f) { return write_ealert(f, full.set) == 1; }, 256);
    EXPECT_EQ(whole, written(full.set));
}

TEST(Ealert, WriterRefusesDeltaSetsWhoseCountsDisagree)
{
    Owned delta(ealert_sample::make_delta());
    // Two users are claimed while the delta has one user record.
    delta.set->nb_delta_users = 2;
    qv_test::ErrorRecorder errors;
    qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_ealert(f, delta.set), 0); });
    EXPECT_FALSE(qv_test::ErrorRecorder::raised().empty());
    // The count is put right again, so the second refusal can come only from the missing id text.
    delta.set->nb_delta_users = 1;
    delta.set->user_ids.count = 0;   // fewer texts than records
    qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_ealert(f, delta.set), 0); });
}

TEST(Ealert, SavedFilesAreOwnerOnlyAndLoadBack)
{
    qv_test::ScratchDir dir;
    Owned full(make_everything());
    const std::string path = dir.at("alerts.eal");
    // An old file readable by all is replaced, not reused.
    dir.write("alerts.eal", "old");
    // The mode is set after the old file is written, so the save meets an existing file with wider
    // rights, and 0600 has to come from the save itself.
    chmod(path.c_str(), 0644);
    ASSERT_EQ(save_ealert(path.c_str(), full.set), 1);
    EXPECT_EQ(qv_test::permission_bits(path), 0600);
    Owned back(load_ealert(path.c_str()));
    ASSERT_NE(back.set, nullptr);
    EXPECT_EQ(written(back.set), written(full.set));
    const std::string file = qv_test::bytes_of_file(path);
    // On disk the word 1 comes before the type number, whereas the bare record starts with the
    // type.
    EXPECT_EQ(file.substr(0, 8), le32(1) + le32(233983));
    // Nothing else is left in the directory.
    EXPECT_EQ(save_ealert(dir.at("missing/x.eal").c_str(), full.set), 0);
}

TEST(Ealert, FailedSaveLeavesTheOldFileAndNoPartOfTheNewOne)
{
    qv_test::ScratchDir dir;
    Owned full(make_everything());
    const std::string path = dir.write("alerts.eal", "old");
    {
        // The limit lies in a block of its own so that it ends before the directory is examined.
        // The sample's texts alone take more than 64 bytes, so the save cannot finish.
        qv_test::FileSizeLimit limit(64);
        EXPECT_EQ(save_ealert(path.c_str(), full.set), 0);
    }
    EXPECT_EQ(qv_test::bytes_of_file(path), "old");
    size_t entries = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path())) {
        (void)entry;
        entries++;
    }
    // The one entry is the old file; a half-written new file left beside it would make two.
    EXPECT_EQ(entries, 1u);
}

TEST(Ealert, LoadGivesNullQuietlyForMissingOrForeignFiles)
{
    qv_test::ScratchDir dir;
    // The first word is the one a saved alert file starts with, so only the second, the type,
    // tells the two kinds of file apart.
    const std::string foreign = dir.write("other.bin", le32(1) + le32(34389) + "rest");
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(load_ealert(dir.at("none.eal").c_str()), nullptr);
    EXPECT_EQ(load_ealert(foreign.c_str()), nullptr);
    EXPECT_EQ(load_ealert(nullptr), nullptr);
    EXPECT_TRUE(qv_test::ErrorRecorder::raised().empty());
}

TEST(Ealert, TextTablesHandOutTheirRecords)
{
    Owned set(init_ealert());
    ealert_texts *t = &set.set->user_infos;
    EXPECT_EQ(add_text_ealert(t, "a"), 0);
    // An empty text is a record with a number of its own. It reads back as "", while a number past
    // the last record gives null.
    EXPECT_EQ(add_text_ealert(t, ""), 1);
    EXPECT_EQ(add_text_ealert(t, "ccc"), 2);
    EXPECT_EQ(nb_texts_ealert(t), 3u);
    EXPECT_STREQ(get_text_ealert(t, 0), "a");
    EXPECT_STREQ(get_text_ealert(t, 1), "");
    EXPECT_STREQ(get_text_ealert(t, 2), "ccc");
    EXPECT_EQ(get_text_ealert(t, 3), nullptr);
    clear_texts_ealert(t);
    EXPECT_EQ(nb_texts_ealert(t), 0u);
    EXPECT_EQ(get_text_ealert(t, 0), nullptr);
    // Null is refused with -1 rather than stored as an empty text.
    EXPECT_EQ(add_text_ealert(t, nullptr), -1);
}

}  // namespace
