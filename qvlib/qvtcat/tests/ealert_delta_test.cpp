// Delta sets of transaction batches, pending sets extended by later batches, and the union
// of a delta set into a pending or a full alert set.
#include "qvtcat/alerts/ealert_delta.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "ealert_build_fixture.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/alerts/ealert.h"
#include "qvtcat/alerts/ealert_build.h"
#include "qvtcat/alerts/ealert_trans.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_long.h"

namespace {

using ealert_test::kTwoUsers;
using ealert_test::numbers;
using ealert_test::rule_of;
using ealert_test::rules_of_user;
using ealert_test::user_of;

using AlertDelta = ealert_test::AlertBatch;

TEST_F(AlertDelta, ABatchMakesOneRecordPerTouchedUserAndRule)
{
    // The later checks rely on the numbers this batch hands out: u1 is user 0 with rules 0 (r1)
    // and 1 (r2), u2 is user 1 with rule 2 (r3).
    ASSERT_EQ(apply(kTwoUsers), 1);
    // Two updates of r2 apart, and a new rule for u2: u1 enters as the owner of r2.
    ASSERT_EQ(apply("EA_UPDATE_RULE: STRINGID=\"u1\" RULENAME=\"r2\" CAT=\"a\" ENDRQ\n"
                    "EA_UPDATE_RULE: STRINGID=\"u2\" RULENAME=\"r3\" CAT=\"b\" ENDRQ\n"
                    "EA_UPDATE_RULE: STRINGID=\"u1\" RULENAME=\"r2\" STATUS=1 CAT=\"c\" ENDRQ\n"
                    "EA_ADD_USER: STRINGID=\"u3\" EMAIL=\"u3@x.org\" ENDRQ\n"
                    "EA_ADD_RULE: STRINGID=\"u2\" RULENAME=\"r4\" STATUS=1 CAT=\"d\" ENDRQ\n",
                    0),
              1);
    // With a last argument of 0, apply leaves the batch in set->pending instead of folding it into
    // the set.
    const ealert *delta = set->pending;
    ASSERT_NE(delta, nullptr);
    EXPECT_EQ(set->state, 5);
    EXPECT_EQ(delta->state, 3);
    EXPECT_EQ(delta->is_delta, 1);
    EXPECT_EQ(numbers(delta->delta_users, delta->nb_delta_users), (std::vector<int32_t>{0, 1, 2}));
    // Rule 0 is missing because no request names r1. Its owner u1 is still in the user list, since
    // a change to r2 brings in the user who owns it.
    EXPECT_EQ(numbers(delta->delta_rules, delta->nb_delta_rules), (std::vector<int32_t>{1, 2, 3}));
    // Records count distinct numbers, not requests: the two updates of r2 share one record.
    EXPECT_EQ(delta->nb_user_records, 3u);
    EXPECT_EQ(delta->nb_rule_records, 3u);
    // The maps lead from a global number to a record index inside the delta set. Users 0 to 2 sit
    // in records 0 to 2, but rules start at number 1, so rule 1 is in record 0 and rule 3 in
    // record 2.
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(get_info_hash_long(static_cast<int32_t>(i), delta->delta_user_map), i);
        EXPECT_EQ(get_info_hash_long(static_cast<int32_t>(i + 1), delta->delta_rule_map), i);
    }
    EXPECT_EQ(rule_of(delta, 1).data, R"(10"DAY-0800"(OR,_des:"c"))") << "the later update wins";
    EXPECT_EQ(rule_of(delta, 3).name, "r4");
    EXPECT_EQ(user_of(delta, 2).email, "u3@x.org");
    // Each user's list in the delta set is whole: its old rules and its new ones.
    EXPECT_EQ(rules_of_user(set, 0), (std::vector<int32_t>{0, 1}));
    // Rule 2 was u2's before the batch and rule 3 came with it. A list holding just the new rule
    // would hide the old one, because a lookup takes the list from the pending set.
    EXPECT_EQ(rules_of_user(set, 1), (std::vector<int32_t>{2, 3}));
    EXPECT_TRUE(rules_of_user(set, 2).empty());
    // The set itself keeps its records until the union; lookups go through the pending set.
    EXPECT_EQ(set->nb_rule_records, 3u);
    // nb_rules counts registered numbers, nb_rule_records the records the set itself holds. The
    // difference of one is r4, whose record is so far in the pending set alone.
    EXPECT_EQ(set->nb_rules, 4u);
    // Rule 1 has a record in both sets and the pending one must win; rule 0 has none in the
    // pending set, so the lookup falls back to the set's own record.
    EXPECT_EQ(rule_of(set, 1).data, R"(10"DAY-0800"(OR,_des:"c"))");
    EXPECT_EQ(rule_of(set, 0).data, R"(10"IMMEDIATE"(OR,_des:"c1"))");
}

TEST_F(AlertDelta, ASecondBatchExtendsThePendingSetAndAThirdMergesIt)
{
    ASSERT_EQ(apply(kTwoUsers), 1);
    ASSERT_EQ(apply("EA_ADD_USER: STRINGID=\"u3\" ENDRQ\n"
                    "EA_ADD_RULE: STRINGID=\"u3\" RULENAME=\"q\" CAT=\"x\" ENDRQ\n",
                    0),
              1);
    // Kept so that the next batch can be shown to extend this same object rather than replace it.
    const ealert *first = set->pending;
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(apply("EA_UPDATE_USER: STRINGID=\"u1\" INFO=\"changed\" ENDRQ\n"
                    "EA_ADD_RULE: STRINGID=\"u3\" RULENAME=\"q2\" CAT=\"y\" ENDRQ\n"
                    "EA_ADD_USER: STRINGID=\"u4\" ENDRQ\n",
                    0),
              1);
    ASSERT_EQ(set->pending, first) << "one pending set holds both batches";
    EXPECT_EQ(set->state, 4);
    EXPECT_EQ(first->state, 3);
    // The first batch touched user 2, the second users 0, 2 and 3. The union stays sorted and
    // holds user 2 once.
    EXPECT_EQ(numbers(first->delta_users, first->nb_delta_users), (std::vector<int32_t>{0, 2, 3}));
    EXPECT_EQ(numbers(first->delta_rules, first->nb_delta_rules), (std::vector<int32_t>{3, 4}));
    EXPECT_EQ(user_of(set, 0).info, "changed");
    EXPECT_EQ(user_of(set, 3).id, "u4");
    EXPECT_EQ(rule_of(set, 3).name, "q");
    EXPECT_EQ(rule_of(set, 4).name, "q2");
    // User 2 is in both batches, and the later record replaces the earlier one. Rule 3 survives
    // only if the second batch built its list from the pending set and not from the main set,
    // which has no record of u3 yet.
    EXPECT_EQ(rules_of_user(set, 2), (std::vector<int32_t>{3, 4}));
    EXPECT_EQ(rules_of_user(set, 0), (std::vector<int32_t>{0, 1}));

    // A last argument of 1 folds everything into the set: this batch and the two already pending.
    // The checks below therefore look for traces of all of them.
    ASSERT_EQ(apply("EA_UPDATE_USER: STRINGID=\"u2\" INFO=\"last\" ENDRQ\n", 1), 1);
    EXPECT_EQ(set->pending, nullptr);
    EXPECT_EQ(set->state, 5);
    EXPECT_EQ(set->nb_users, 4u);
    // After the union no number depends on a pending set, so record counts equal registered
    // counts.
    EXPECT_EQ(set->nb_user_records, 4u);
    EXPECT_EQ(set->nb_rules, 5u);
    EXPECT_EQ(set->nb_rule_records, 5u);
    // One value comes from the second batch and one from the third; u3 and u4 were added without
    // INFO and read back as empty texts.
    const char *infos[] = {"changed", "last", "", ""};
    const char *ids[] = {"u1", "u2", "u3", "u4"};
    for (uint32_t u = 0; u < 4; u++) {
        EXPECT_EQ(user_of(set, u).id, ids[u]);
        EXPECT_EQ(user_of(set, u).info, infos[u]);
    }
    EXPECT_EQ(rules_of_user(set, 0), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(rules_of_user(set, 1), (std::vector<int32_t>{2}));
    EXPECT_EQ(rules_of_user(set, 2), (std::vector<int32_t>{3, 4}));
    EXPECT_TRUE(rules_of_user(set, 3).empty());
    // The request that added q2 gave only a category, so the status digit is 0 and the quoted part
    // is empty.
    EXPECT_EQ(rule_of(set, 4).data, R"(00""(OR,_des:"y"))");
}

TEST_F(AlertDelta, APendingSetIsStoredAndReadBackWithItsSet)
{
    ASSERT_EQ(apply(kTwoUsers), 1);
    // The batch mixes new numbers (user 2, rule 3) with a deletion of an old one (rule 0), so the
    // stored pending set has to carry both kinds of change.
    ASSERT_EQ(apply("EA_ADD_USER: STRINGID=\"u3\" PASSWD=\"pw3\" ENDRQ\n"
                    "EA_ADD_RULE: STRINGID=\"u3\" RULENAME=\"q\" CAT=\"x\" ENDRQ\n"
                    "EA_DELETE_RULE: STRINGID=\"u1\" RULENAME=\"r1\" ENDRQ\n",
                    0),
              1);
    FILE *file = tmpfile();
    ASSERT_NE(file, nullptr);
    // One call writes the set together with its pending set; the file position must go back to the
    // start before read_ealert can find them.
    ASSERT_EQ(write_ealert(file, set), 1);
    rewind(file);
    ealert *back = read_ealert(file);
    fclose(file);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->pending, nullptr);
    EXPECT_EQ(back->state, 5);
    EXPECT_EQ(back->nb_users, 3u);
    EXPECT_EQ(back->nb_rules, 4u);
    // The lookups go through the pending set on both sides, so equal answers show that the
    // numbers, texts and rule lists survived along with the link between the two sets.
    for (uint32_t u = 0; u < 3; u++) {
        EXPECT_EQ(user_of(back, u).id, user_of(set, u).id);
        EXPECT_EQ(user_of(back, u).password, user_of(set, u).password);
        EXPECT_EQ(rules_of_user(back, u), rules_of_user(set, u)) << u;
    }
    // Deleting r1 takes number 0 out of its owner's list but does not free the number: nb_rules
    // stays 4, r2 keeps number 1, and the record of rule 0 remains with both leading digits 0.
    EXPECT_EQ(rules_of_user(back, 0), (std::vector<int32_t>{1}));
    EXPECT_EQ(rules_of_user(back, 2), (std::vector<int32_t>{3}));
    EXPECT_EQ(rule_of(back, 0).data.substr(0, 2), "00");
    EXPECT_EQ(get_at_d_string(back->rule_reserved_a, 0), 0u);
    // The set read back belongs to this test and not to the fixture, so it is released here.
    rm_ealert(back, 0);
}

// Every allocation of applying two batches refused in turn: each run ends with a result,
// and the sanitizers see no leak and no bad access.
TEST(AlertDeltaMemory, ApplyingSurvivesEachRefusedAllocation)
{
    qv_test::ScratchDir dir;
    const std::string first = dir.write("first.txt", kTwoUsers);
    // The second batch updates, adds and deletes, and u2 gains a rule and is then deleted within
    // the same batch, so the refusals hit several different paths.
    const std::string second = dir.write("second.txt", "EA_UPDATE_USER: STRINGID=\"u1\" NEW_INFO=\"n\" ENDRQ\n"
                                                       "EA_ADD_RULE: STRINGID=\"u2\" RULENAME=\"r9\" CAT=\"z\" ENDRQ\n"
                                                       "EA_DELETE_RULE: STRINGID=\"u1\" RULENAME=\"r1\" ENDRQ\n"
                                                       "EA_DELETE_USER: STRINGID=\"u2\" ENDRQ\n");
    // One run with the nth allocation of the first or of the second batch refused; whether
    // a refusal happened.
    auto run = [&](uint64_t first_nth, uint64_t second_nth) {
        // A refusal can leave a set half changed, so each run starts with a fresh one.
        ealert_test::SetBatchEngine s;
        bool refused = false;
        // The first batch is left pending and the second merges, so the second run also covers
        // folding an existing pending set. An nth of 0 refuses nothing.
        for (const auto &[path, nth, merge] : {std::tuple{first, first_nth, 0}, std::tuple{second, second_nth, 1}}) {
            // Parsing comes before the failing allocator is set up, so that nth counts allocations
            // of the apply step alone.
            parse_transactions_file_ealert(s.batch, path.c_str(), nullptr, 0, nullptr);
            qv_test::FailNthAllocation failing(nth);
            const int applied = partial_update_with_ealert_transactions(nullptr, s.set, s.batch, s.engine, 1, merge);
            // Either result is acceptable here, because the test is about ending cleanly and not
            // about what was applied.
            EXPECT_TRUE(applied == 0 || applied == 1);
            refused = refused || failing.failed();
        }
        return refused;
    };
    bool refused = true;
    // nth grows until a run makes fewer than nth allocations and nothing is refused. With 40
    // allocations, nth 1 to 40 are refused and nth 41 ends the loop. The bound of 5000 stops a
    // loop that would not end, and the check after it then fails.
    for (uint64_t nth = 1; refused && nth < 5000; nth++)
        refused = run(nth, 0);
    EXPECT_FALSE(refused) << "the first batch ran without a refusal";
    refused = true;
    // The first batch now runs without refusal, so the second finds a complete pending set to
    // merge.
    for (uint64_t nth = 1; refused && nth < 5000; nth++)
        refused = run(0, nth);
    EXPECT_FALSE(refused) << "the second batch ran without a refusal";
}

// A pending batch that reports success is reachable whatever allocation was refused: each
// user and rule it touched reads back changed.
TEST(AlertDeltaMemory, APendingBatchThatSucceededIsReachable)
{
    qv_test::ScratchDir dir;
    const std::string first = dir.write("first.txt", kTwoUsers);
    const std::string second = dir.write("second.txt", "EA_UPDATE_USER: STRINGID=\"u1\" INFO=\"changed\" ENDRQ\n"
                                                       "EA_ADD_USER: STRINGID=\"u3\" ENDRQ\n"
                                                       "EA_ADD_RULE: STRINGID=\"u3\" RULENAME=\"q\" CAT=\"z\" ENDRQ\n");
    bool refused = true;
    for (uint64_t nth = 1; refused && nth < 5000; nth++) {
        SCOPED_TRACE(nth);
        ealert_test::SetBatchEngine run;
        ealert *set = run.set;
        parse_transactions_file_ealert(run.batch, first.c_str(), nullptr, 0, nullptr);
        // This batch must succeed, since the checks below need its records. It stays pending, so
        // the second batch has to extend an existing pending set.
        ASSERT_EQ(partial_update_with_ealert_transactions(nullptr, set, run.batch, run.engine, 1, 0), 1);
        parse_transactions_file_ealert(run.batch, second.c_str(), nullptr, 0, nullptr);
        int applied = 0;
        {
            // The inner block ends the refusals before the checks, whose strings and vectors
            // allocate too. The flag is read while the object still exists.
            qv_test::FailNthAllocation failing(nth);
            applied = partial_update_with_ealert_transactions(nullptr, set, run.batch, run.engine, 1, 0);
            refused = failing.failed();
        }
        // Only a result of 1 promises that the changes can be read, so after a 0 the contents are
        // not examined.
        if (applied == 1) {
            EXPECT_EQ(user_of(set, 0).info, "changed");
            // User 1 is not named in the second batch and must still be found while the pending
            // set is being extended.
            EXPECT_EQ(user_of(set, 1).id, "u2");
            EXPECT_EQ(user_of(set, 2).id, "u3");
            EXPECT_EQ(rule_of(set, 3).name, "q");
            EXPECT_EQ(rules_of_user(set, 2), (std::vector<int32_t>{3}));
            // Changing a user's info must not lose the rule list stored in the same record.
            EXPECT_EQ(rules_of_user(set, 0), (std::vector<int32_t>{0, 1}));
        }
    }
    EXPECT_FALSE(refused);
}

// A delta set made by hand: each user's four values "user<number><tag>", each rule's name
// "rule<number>".
struct HandDelta {
    ealert *delta = init_ealert();
    HandDelta(const char *tag, std::vector<std::pair<int32_t, std::vector<int32_t>>> users, std::vector<int32_t> rules)
    {
        // Counted as held by this struct, which gives the set up through rm_ealert in its
        // destructor.
        delta->count++;
        delta->is_delta = 1;
        for (auto &[number, list] : users) {
            const std::string id = "user" + std::to_string(number) + tag;
            // The four text tables are parallel: a user's record index is the same in all of them,
            // so each needs one text per user.
            for (ealert_texts *t : {&delta->user_ids, &delta->user_emails, &delta->user_passwords, &delta->user_infos})
                add_text_ealert(t, id.c_str());
            set_at_dl_tab(delta->delta_users, delta->nb_delta_users, number);
            // The start cell is noted before the rules are appended, and the user count rises only
            // here, so number and start share one index. Users {1, {10}}, {3, {30}}, {7, {}} fill
            // the cells 10, end, 30, end, end and get the starts 0, 2 and 4.
            set_at_dl_tab(delta->user_rule_start, delta->nb_delta_users++, static_cast<int32_t>(delta->nb_user_rule_cells));
            for (int32_t r : list)
                set_at_dl_tab(delta->user_rules, delta->nb_user_rule_cells++, r);
            // An empty list gets its end mark too; without it a reader would run on into the next
            // user's rules.
            set_at_dl_tab(delta->user_rules, delta->nb_user_rule_cells++, EALERT_END_OF_RULES);
        }
        for (int32_t number : rules) {
            const std::string name = "rule" + std::to_string(number);
            add_text_ealert(&delta->rule_names, name.c_str());
            add_text_ealert(&delta->rule_data, "10\"\"x");
            set_at_dl_tab(delta->delta_rules, delta->nb_delta_rules++, number);
        }
        delta->nb_user_records = delta->nb_delta_users;
        delta->nb_rule_records = delta->nb_delta_rules;
        // Builds the maps from numbers to records, so it has to follow the last number added.
        update_localhash_ealert(delta);
    }
    ~HandDelta() { rm_ealert(delta, 0); }
};

TEST(AlertUnion, EqualNumbersTakeTheDeltaRecordAndNumbersStayInOrder)
{
    // User 3 is in both sets. The tag "d" on the later texts shows which set a merged record came
    // from.
    HandDelta pending("", {{1, {10}}, {3, {30}}, {7, {}}}, {});
    // Rules 4 and 2 are given out of order on purpose: the union has to sort them.
    HandDelta later("d", {{0, {1}}, {3, {31, 32}}, {5, {}}}, {4, 2});
    ASSERT_EQ(partial_union_ealert(pending.delta, later.delta), 1);
    // The union moves records, for example user 1 from index 0 to 1, so the maps are rebuilt
    // before anything is looked up.
    update_localhash_ealert(pending.delta);
    const ealert *d = pending.delta;
    EXPECT_EQ(numbers(d->delta_users, d->nb_delta_users), (std::vector<int32_t>{0, 1, 3, 5, 7}));
    EXPECT_EQ(d->nb_user_records, 5u);
    const char *ids[] = {"user0d", "user1", "user3d", "user5d", "user7"};
    // For user 3 the later list replaces the earlier one: 31 and 32 remain, and 30 is not joined
    // to them.
    const std::vector<int32_t> lists[] = {{1}, {10}, {31, 32}, {}, {}};
    for (uint32_t i = 0; i < 5; i++) {
        EXPECT_STREQ(get_text_ealert(&d->user_ids, i), ids[i]);
        EXPECT_STREQ(get_text_ealert(&d->user_passwords, i), ids[i]) << "all four values travel";
        const uint32_t record = get_info_hash_long(d->delta_users->values[i], d->delta_user_map);
        EXPECT_EQ(record, i);
    }
    // Rule lists through the lookup a routing set uses.
    ealert *full = init_ealert();
    // This set has no records of its own, so the answers below can come only from the pending set.
    full->count++;
    full->pending = pending.delta;
    const int32_t users[] = {0, 1, 3, 5, 7};
    for (uint32_t i = 0; i < 5; i++)
        EXPECT_EQ(rules_of_user(full, static_cast<uint32_t>(users[i])), lists[i]) << users[i];
    // Detached first, because the delta set belongs to the HandDelta object, which releases it
    // itself.
    full->pending = nullptr;
    rm_ealert(full, 0);
    EXPECT_EQ(numbers(d->delta_rules, d->nb_delta_rules), (std::vector<int32_t>{2, 4}));
    // Sorting moves the texts along with the numbers: rule 2 was added second but is now record 0.
    EXPECT_STREQ(get_text_ealert(&d->rule_names, 0), "rule2");
}

TEST(AlertUnion, AFullSetGetsARecordForEveryRegisteredNumber)
{
    ealert *full = init_ealert();
    full->count++;
    full->nb_users = 3;   // registered; 0 and 2 reach it only through the delta set
    full->nb_rules = 1;
    // The users come unsorted, and 9 lies beyond the three registered ones. Numbers 0 and 2 get
    // their delta records, 1 gets an empty one, and 9 is dropped without raising nb_users.
    HandDelta delta("d", {{2, {0}}, {0, {}}, {9, {}}}, {0});
    ASSERT_EQ(partial_union_ealert(full, delta.delta), 1);
    EXPECT_EQ(full->nb_users, 3u);
    EXPECT_EQ(full->nb_user_records, 3u);
    EXPECT_STREQ(get_text_ealert(&full->user_ids, 0), "user0d");
    // In a full set the record index is the user number itself, so a number without data still
    // needs a record; otherwise user 2 would land at index 1.
    EXPECT_STREQ(get_text_ealert(&full->user_ids, 1), "");
    EXPECT_STREQ(get_text_ealert(&full->user_ids, 2), "user2d");
    EXPECT_EQ(rules_of_user(full, 2), (std::vector<int32_t>{0}));
    EXPECT_TRUE(rules_of_user(full, 1).empty());
    EXPECT_EQ(full->nb_rule_records, 1u);
    EXPECT_STREQ(get_text_ealert(&full->rule_names, 0), "rule0");
    rm_ealert(full, 0);
}

TEST(AlertRuleData, StatusDigitsOfEveryPairChange)
{
    // The digits before the first quote form pairs, and the first digit of each pair is replaced.
    // "0110" with '1' splits into 01 and 10 and becomes 11 and 10. A lone digit is no pair and
    // stays, as do digits after a quote.
    struct Case {
        const char *data;
        char digit;
        const char *want;
    } cases[] = {
        {"11\"d\"x", '0', "01\"d\"x"}, {"0110\"d\"9", '1', "1110\"d\"9"}, {"1", '0', "1"}, {"", '0', ""},
        {"\"DAY\"11", '0', "\"DAY\"11"},
    };
    for (const Case &c : cases) {
        // The function writes in place, so it gets a copy it may change; the length stays the
        // same.
        std::string data = c.data;
        set_status_rule_data_ealert(data.data(), c.digit);
        EXPECT_EQ(data, c.want) << c.data;
    }
}

}  // namespace
