// Applying transaction batches to an alert set: numbering and its errors, ordering,
// passwords, the effects of deletions, enabling and new values, rule files and the builds
// of categorisers and alert files.
#include "qvtcat/alerts/ealert_build.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "ealert_build_fixture.h"
#include "mcat_build_test_support.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvtcat/alerts/ealert.h"
#include "qvtcat/alerts/ealert_input.h"
#include "qvtcat/alerts/ealert_password.h"
#include "qvtcat/alerts/ealert_trans.h"
#include "qvtcat/mcatobj/mcatobj.h"
#include "qvtcat/mcatobj/mcatobj_result.h"
#include "qvtcat/mcatrules/mcat_engine.h"
#include "qvtcat/mcatrules/mcat_fields.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string.h"

namespace {

using ealert_test::AlertBatch;
using ealert_test::kTwoUsers;
using ealert_test::rule_of;
using ealert_test::rules_of_user;
using ealert_test::user_of;

using AlertBuild = AlertBatch;

// The cases form one batch and depend on their order. The set starts with users 0 and 1 and rules
// 0 to 2, so the first line makes u3 user 2, and the later rule r1 of u3 becomes rule 3. Moving or
// removing an accepted line changes what the lines after it should give. The batch is numbered
// here but not applied.
TEST_F(AlertBuild, NumberingGivesEachRefusedTransactionItsCode)
{
    ASSERT_EQ(apply(kTwoUsers), 1);
    struct Case {
        const char *line;
        int32_t code;
        // A rule of -1 marks a user transaction, whose rule number is not compared. The zeros
        // beside an error code are fillers and are not compared either.
        int32_t user, rule;   // the numbers given when the code is 0
    } cases[] = {
        {R"(EA_ADD_USER: STRINGID="u3" ENDRQ)", 0, 2, -1},
        {R"(EA_ADD_USER: STRINGID="u3" ENDRQ)", EA_ERR_USER_EXISTS, 0, 0},   // added earlier in the batch
        {R"(EA_ADD_USER: STRINGID="u1" ENDRQ)", EA_ERR_USER_EXISTS, 0, 0},
        {R"(EA_ADD_USER: STRINGID="" ENDRQ)", EA_ERR_EMPTY_ID, 0, 0},
        {R"(EA_ADD_RULE: STRINGID="u3" RULENAME="" CAT="c" ENDRQ)", EA_ERR_EMPTY_ID, 0, 0},
        {R"(EA_ADD_RULE: STRINGID="nobody" RULENAME="r" CAT="c" ENDRQ)", EA_ERR_NO_USER, 0, 0},
        {R"(EA_ADD_RULE: STRINGID="u1" RULENAME="r1" CAT="c" ENDRQ)", EA_ERR_RULE_EXISTS, 0, 0},
        {R"(EA_ADD_RULE: STRINGID="u3" RULENAME="r1" CAT="c" ENDRQ)", 0, 2, 3},   // keys are per user
        {R"(EA_ADD_RULE: STRINGID="u3" RULENAME="r1" CAT="d" ENDRQ)", EA_ERR_RULE_EXISTS, 0, 0},
        {R"(EA_UPDATE_RULE: STRINGID="u1" RULENAME="" ENDRQ)", EA_ERR_EMPTY_RULE_NAME, 0, 0},
        {R"(EA_DELETE_RULE: STRINGID="u1" RULENAME="r3" ENDRQ)", EA_ERR_NO_RULE, 0, 0},   // u2's rule
        {R"(EA_ENABLE_RULE: STRINGID="u2" RULENAME="r3" ENDRQ)", 0, 1, 2},
        {R"(EA_ENABLE_RULE: STRINGID="u3" RULENAME="r1" ENDRQ)", 0, 2, 3},
        {R"(EA_UPDATE_USER: STRINGID="u1" PASSWD="wrong" INFO="x" ENDRQ)", EA_ERR_WRONG_PASSWORD, 0, 0},
        {R"(EA_ADD_RULE: STRINGID="u1" PASSWD="wrong" RULENAME="r9" CAT="c" ENDRQ)", EA_ERR_WRONG_PASSWORD, 0, 0},
        {R"(EA_UPDATE_USER: STRINGID="u2" PASSWD="any" ENDRQ)", EA_ERR_WRONG_PASSWORD, 0, 0},   // has none
        {R"(EA_UPDATE_USER: STRINGID="u1" PASSWD="pw1" INFO="x" ENDRQ)", 0, 0, -1},
        {R"(EA_ADD_RULE: STRINGID="u1" RULENAME="r9" NEW_EMAIL="n@x.org" CAT="c" ENDRQ)", EA_ERR_NEW_VALUES_REFUSED, 0,
         0},
        {R"(EA_DELETE_USER: STRINGID="u2" NEW_INFO="gone" ENDRQ)", EA_ERR_NEW_VALUES_REFUSED, 0, 0},
    };
    std::string lines;
    for (const Case &c : cases)
        lines += std::string(c.line) + "\n";
    // Every line must parse as valid, even those refused later: the errors under test come from
    // numbering. Equal counts also keep parsed(i) in step with cases[i].
    ASSERT_EQ(parse(lines), std::size(cases));
    uint32_t nb_errors = 0;
    // The return value stays 0 although many transactions are refused; refusals show up in
    // nb_errors and in each transaction's own error fields.
    EXPECT_EQ(update_ids_ealert_transactions(&nb_errors, batch, set, engine), 0);
    uint32_t expected_errors = 0;
    for (uint32_t i = 0; i < std::size(cases); i++) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.line);
        EXPECT_EQ(parsed(i)->error_code, c.code);
        EXPECT_EQ(parsed(i)->error, c.code != 0 ? 1 : 0);
        if (c.code == 0) {
            EXPECT_EQ(parsed(i)->user_number, c.user);
            if (c.rule >= 0) {
                EXPECT_EQ(parsed(i)->rule_number, c.rule);
            }
        }
        expected_errors += c.code != 0;
    }
    EXPECT_EQ(nb_errors, expected_errors);
}

// The same batch is applied twice, with one good line and one refused for its password. Without
// going on, the good line is dropped too and the set keeps two users; with going on, u3 is added
// and the refused line alone has no effect.
TEST_F(AlertBuild, ErrorsStopTheBatchUnlessGoingOnIsAsked)
{
    ASSERT_EQ(apply(kTwoUsers), 1);
    const std::string batch_text = "EA_ADD_USER: STRINGID=\"u3\" ENDRQ\n"
                                   "EA_UPDATE_USER: STRINGID=\"u1\" PASSWD=\"s3cr3t-guess\" INFO=\"x\" ENDRQ\n";
    d_string *message = init_d_string(64);
    EXPECT_EQ(apply(batch_text, 1, 0, message), 0);
    const std::string report = ealert_test::text(message);
    EXPECT_NE(report.find("u1"), std::string::npos) << report;
    // The report names the user but must not repeat the password that was tried, since it may end
    // up in a log or on a screen.
    EXPECT_EQ(report.find("s3cr3t-guess"), std::string::npos) << report;
    EXPECT_EQ(set->nb_users, 2u) << "nothing applied";
    EXPECT_EQ(set->pending, nullptr);

    // On the second run the report is looked for in the recorded diagnostics, not in the message
    // string.
    mcat_test::BuildDiagnostics diagnostics;
    EXPECT_EQ(apply(batch_text, 1, 1, message), 1);
    EXPECT_EQ(set->nb_users, 3u);
    EXPECT_EQ(user_of(set, 0).info, "first") << "the refused change is left out";
    EXPECT_NE(diagnostics.texts().find("u1"), std::string::npos);
    EXPECT_EQ(diagnostics.texts().find("s3cr3t-guess"), std::string::npos) << diagnostics.texts();
    free_d_string(message);
}

// Not going on despite errors holds even when the report cannot be made.
TEST_F(AlertBuild, ErrorsStopTheBatchWhateverAllocationIsRefused)
{
    ASSERT_EQ(apply(kTwoUsers), 1);
    bool refused = true;
    // Each round refuses a later allocation than the one before, until the whole application runs
    // without reaching the refused one. The limit of 2000 keeps the loop finite, and the check
    // after it fails if that limit is what ended it.
    for (uint64_t nth = 1; refused && nth < 2000; nth++) {
        SCOPED_TRACE(nth);
        // Parsed before the failure is armed, so the refusals hit the application and not the
        // parsing. The second line adds u1, which exists, so each round has an error to stop on.
        ASSERT_EQ(parse("EA_ADD_USER: STRINGID=\"u3\" ENDRQ\nEA_ADD_USER: STRINGID=\"u1\" ENDRQ\n"), 2u);
        qv_test::FailNthAllocation failing(nth);
        // Zero is expected in the last round too, where no allocation is refused: the repeated u1
        // alone must stop the batch.
        EXPECT_EQ(partial_update_with_ealert_transactions(nullptr, set, batch, engine, 0, 1), 0);
        refused = failing.failed();
        EXPECT_EQ(set->nb_users, 2u) << "nothing applied";
    }
    EXPECT_FALSE(refused);
}

// An application that reports success has every new string id and rule key registered,
// whatever allocation was refused on the way.
TEST(AlertBuildMemory, ASuccessfulApplicationRegistersEveryName)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.write("batch.txt", kTwoUsers);
    bool refused = true;
    for (uint64_t nth = 1; refused && nth < 5000; nth++) {
        SCOPED_TRACE(nth);
        // A new set, batch and engine for each round, so nothing a failed application left behind
        // can help or spoil the next one.
        ealert_test::SetBatchEngine run;
        ealert *set = run.set;
        ASSERT_EQ(parse_transactions_file_ealert(run.batch, path.c_str(), nullptr, 0, nullptr), 5u);
        int applied = 0;
        {
            qv_test::FailNthAllocation failing(nth);
            // Odd values of nth merge at once and even ones do not, so the lookups below are
            // checked both on merged sets and on sets applied without merging.
            applied = partial_update_with_ealert_transactions(nullptr, set, run.batch, run.engine, 1, nth % 2);
            refused = failing.failed();
        }
        // A round may fail as a whole, and then nothing is checked. What must not happen is a
        // reported success with a name missing from the indexes. The inner block has ended by now,
        // so the allocations made by these lookups are not refused.
        if (applied == 1) {
            EXPECT_EQ(get_info_hash_string("u1", set->user_index), 0u);
            EXPECT_EQ(get_info_hash_string("u2", set->user_index), 1u);
            // Rule keys join the user's number and the rule name with an underscore, so r3 of user
            // 1 is found under "1_r3".
            EXPECT_EQ(get_info_hash_string("0_r1", set->rule_index), 0u);
            EXPECT_EQ(get_info_hash_string("0_r2", set->rule_index), 1u);
            EXPECT_EQ(get_info_hash_string("1_r3", set->rule_index), 2u);
            EXPECT_EQ(user_of(set, 1).id, "u2");
            EXPECT_EQ(rule_of(set, 2).name, "r3");
        }
    }
    EXPECT_FALSE(refused);
}

// Numbering that missed a repeated name (its batch hash out of memory) must not let the
// repeat take the registered number over.
TEST_F(AlertBuild, RegisteringANameTwiceKeepsItsFirstNumber)
{
    ASSERT_EQ(apply(kTwoUsers), 1);
    for (const char *line : {"EA_ADD_USER: STRINGID=\"u1\" ENDRQ\n",
                             "EA_ADD_RULE: STRINGID=\"u1\" RULENAME=\"r2\" CAT=\"c\" ENDRQ\n"}) {
        SCOPED_TRACE(line);
        ASSERT_EQ(parse(line), 1u);
        // The numbers are set by hand in place of update_ids_ealert_transactions, which would
        // refuse the repeat. Rule 3 is the next free number after 0 to 2; if registering overwrote
        // the entry, "0_r2" would give 3 instead of 1.
        parsed(0)->user_number = 0;
        parsed(0)->rule_number = 3;
        ASSERT_EQ(sort_reduce_ealert_transactions(batch, set, engine), 1);
        // Applying answers 0 for the repeat, and the counts below stay at two users and three
        // rules.
        EXPECT_EQ(applies_transactions_global_variables_ealert(set, batch), 0);
        EXPECT_EQ(get_info_hash_string("u1", set->user_index), 0u);
        EXPECT_EQ(get_info_hash_string("0_r2", set->rule_index), 1u);
        EXPECT_EQ(set->nb_users, 2u);
        EXPECT_EQ(set->nb_rules, 3u);
    }
}

// The event ids record the list order. Users sort by number: u1 (0) has event 6, u2 (1) has 2 and
// 8, u3 (2) has 4. Rules sort likewise: r2 (1) has 3, r3 (2) has 1 and 5, and the new r4 (3) has
// 7. Keeping list order among equals matters because a later change of the same user or rule must
// win over an earlier one.
TEST_F(AlertBuild, OrderingKeepsListOrderAmongEqualNumbers)
{
    ASSERT_EQ(apply(kTwoUsers), 1);
    ASSERT_EQ(parse("EA_UPDATE_RULE: EVENTID=1 STRINGID=\"u2\" RULENAME=\"r3\" ENDRQ\n"
                    "EA_UPDATE_USER: EVENTID=2 STRINGID=\"u2\" INFO=\"a\" ENDRQ\n"
                    "EA_UPDATE_RULE: EVENTID=3 STRINGID=\"u1\" RULENAME=\"r2\" ENDRQ\n"
                    "EA_ADD_USER: EVENTID=4 STRINGID=\"u3\" ENDRQ\n"
                    "EA_UPDATE_RULE: EVENTID=5 STRINGID=\"u2\" RULENAME=\"r3\" ENDRQ\n"
                    "EA_UPDATE_USER: EVENTID=6 STRINGID=\"u1\" INFO=\"b\" ENDRQ\n"
                    "EA_ADD_RULE: EVENTID=7 STRINGID=\"u1\" RULENAME=\"r4\" CAT=\"c\" ENDRQ\n"
                    "EA_UPDATE_USER: EVENTID=8 STRINGID=\"u2\" INFO=\"c\" ENDRQ\n"
                    "EA_ADD_USER: EVENTID=9 STRINGID=\"u1\" ENDRQ\n"),   // refused: left out
              9u);
    // Must come before the sort, which orders by the numbers given here and leaves out the
    // transactions marked as refused.
    ASSERT_EQ(update_ids_ealert_transactions(nullptr, batch, set, engine), 0);
    ASSERT_EQ(sort_reduce_ealert_transactions(batch, set, engine), 1);
    auto events = [](const dp_tab *list, uint32_t n) {
        std::vector<int32_t> ids;
        for (uint32_t i = 0; i < n; i++)
            ids.push_back(static_cast<ealert_trans *>(get_at_dp_tab(list, i))->event_id);
        return ids;
    };
    EXPECT_EQ(events(batch->users, batch->nb_users), (std::vector<int32_t>{6, 2, 8, 4}));
    EXPECT_EQ(events(batch->rules, batch->nb_rules), (std::vector<int32_t>{3, 1, 5, 7}));
}

// Shows how the fields of a transaction become the stored string: one digit for the status, one
// for the HTML format, the delivery time in quotes, then the expression. Several categories are
// joined by OR, the PTERMS entry stands beside them under AND, and the MTERMS entry goes under
// NOT.
TEST_F(AlertBuild, TheTransactionExampleGivesItsRuleString)
{
    ASSERT_EQ(apply("EA_ADD_USER: STRINGID=\"u1\" EMAIL=\"x@y.org\" INFO=\"i\" ENDRQ\n"), 1);
    // Applied with going on turned off, so the result of 1 also shows that the line was not
    // refused.
    ASSERT_EQ(apply(R"(EA_ADD_RULE: STRINGID="u1" RULENAME="r" STATUS=1 FORMAT="HTML" PTIME="d" )"
                    R"(CAT="c1","c2" PTERMS="t" MTERMS="m" ENDRQ)",
                    1, 0),
              1);
    EXPECT_EQ(set->nb_rules, 1u);
    EXPECT_EQ(get_info_hash_string("0_r", set->rule_index), 0u);
    EXPECT_EQ(rule_of(set, 0).name, "r");
    EXPECT_EQ(rule_of(set, 0).data, R"(11"d"(AND,(OR,_des:"c1",_des:"c2"),"t",(NOT,"m")))");
    EXPECT_EQ(rules_of_user(set, 0), (std::vector<int32_t>{0}));
    EXPECT_EQ(set->state, 5);
}

// The stored text cannot be compared with a fixed value because of its salt, so the test asks
// whether it has the form of a hash and whether "pw1" checks against it.
TEST_F(AlertBuild, PasswordsAreKeptAsSaltedHashesAndProveOwnChanges)
{
    ASSERT_EQ(apply(kTwoUsers), 1);
    const std::string stored = user_of(set, 0).password;
    EXPECT_NE(stored, "pw1");
    EXPECT_EQ(is_password_hash_ealert(stored.c_str()), 1);
    EXPECT_EQ(check_password_ealert("pw1", stored.c_str()), 1);
    EXPECT_EQ(user_of(set, 1).password, "") << "no password given, none kept";

    // The right password lets the user change their own record and keeps the hash.
    ASSERT_EQ(apply(R"(EA_UPDATE_USER: STRINGID="u1" PASSWD="pw1" EMAIL="new@x.org" ENDRQ)"), 1);
    EXPECT_EQ(user_of(set, 0).email, "new@x.org");
    // The text is the same as before, so the update did not hash the password anew; a new salt
    // would have changed it.
    EXPECT_EQ(user_of(set, 0).password, stored);
    // A wrong one changes nothing.
    ASSERT_EQ(apply(R"(EA_UPDATE_USER: STRINGID="u1" PASSWD="pw2" EMAIL="evil@x.org" ENDRQ)"), 1);
    // The application above still returned 1, since apply goes on despite errors; the kept address
    // is what shows the refusal.
    EXPECT_EQ(user_of(set, 0).email, "new@x.org");
}

// Follows one user through successive password changes, so each step relies on the password the
// step before it left: pw1, then pw9, then pw7.
TEST_F(AlertBuild, NewValuesReplaceTheUsersOwn)
{
    ASSERT_EQ(apply(kTwoUsers), 1);
    ASSERT_EQ(apply(R"(EA_UPDATE_USER: STRINGID="u1" PASSWD="pw1" NEW_EMAIL="n@x.org" NEW_PASSWD="pw9" )"
                    R"(NEW_INFO="renamed" ENDRQ)"),
              1);
    const ealert_test::UserData u = user_of(set, 0);
    EXPECT_EQ(u.email, "n@x.org");
    EXPECT_EQ(u.info, "renamed");
    EXPECT_EQ(check_password_ealert("pw9", u.password.c_str()), 1);
    // The old password must stop working, not merely be joined by the new one.
    EXPECT_EQ(check_password_ealert("pw1", u.password.c_str()), 0);
    // The user now proves changes with the new password only.
    ASSERT_EQ(parse(R"(EA_UPDATE_USER: STRINGID="u1" PASSWD="pw1" INFO="x" ENDRQ)"), 1u);
    EXPECT_EQ(update_ids_ealert_transactions(nullptr, batch, set, engine), 0);
    EXPECT_EQ(parsed(0)->error_code, EA_ERR_WRONG_PASSWORD);
    // A later change of the same batch, proved with the password it started with, keeps
    // the new one.
    ASSERT_EQ(apply("EA_UPDATE_USER: STRINGID=\"u1\" PASSWD=\"pw9\" NEW_PASSWD=\"pw7\" ENDRQ\n"
                    "EA_UPDATE_USER: STRINGID=\"u1\" PASSWD=\"pw9\" INFO=\"again\" ENDRQ\n"),
              1);
    // Both lines gave pw9 and both took effect, so passwords are checked against the set as it
    // stood before the batch. The second line's PASSWD must not be stored over pw7.
    EXPECT_EQ(check_password_ealert("pw7", user_of(set, 0).password.c_str()), 1);
    EXPECT_EQ(user_of(set, 0).info, "again");
    // A user added in the batch takes the password an update gives.
    ASSERT_EQ(apply("EA_ADD_USER: STRINGID=\"u3\" PASSWD=\"a\" ENDRQ\n"
                    "EA_UPDATE_USER: STRINGID=\"u3\" PASSWD=\"b\" ENDRQ\n"),
              1);
    EXPECT_EQ(check_password_ealert("b", user_of(set, 2).password.c_str()), 1);
    // The owner's channel changes a user without a password.
    ASSERT_EQ(apply(R"(EA_UPDATE_USER: STRINGID="u2" NEW_EMAIL="m@x.org" ENDRQ)"), 1);
    EXPECT_EQ(user_of(set, 1).email, "m@x.org");
    // The update gave no INFO, so the old text stays.
    EXPECT_EQ(user_of(set, 1).info, "second");
}

// A deleted rule keeps its number and a string marked "00", while its name leaves the index.
// Numbers are not reused, so anything that still holds number 0 cannot come to mean a different
// rule.
TEST_F(AlertBuild, ADeletedRuleLeavesItsUserAndTheRuleFile)
{
    ASSERT_EQ(apply(kTwoUsers), 1);
    ASSERT_EQ(apply(R"(EA_DELETE_RULE: STRINGID="u1" RULENAME="r1" ENDRQ)"), 1);
    EXPECT_EQ(rules_of_user(set, 0), (std::vector<int32_t>{1}));
    EXPECT_EQ(get_at_d_string(set->rule_reserved_a, 0), 0u);
    EXPECT_EQ(rule_of(set, 0).data.substr(0, 2), "00") << "inactive for any categoriser still holding it";
    const std::string rule_file = dir.at("rules.cfg");
    ASSERT_EQ(write_rulefile_ealert(rule_file.c_str(), set), 1);
    // Rule 2 is written although its status is 0: being inactive does not keep a rule out of the
    // file, being deleted does. Each line has the rule number twice and then the expression.
    EXPECT_EQ(mcat_test::read_whole_file(rule_file), "1:1:(AND,\"t\")\n2:2:(OR,_des:\"c3\")\n");
    // The name is free again and gets a new number; the old one stays deleted.
    ASSERT_EQ(parse(R"(EA_UPDATE_RULE: STRINGID="u1" RULENAME="r1" ENDRQ)"), 1u);
    EXPECT_EQ(update_ids_ealert_transactions(nullptr, batch, set, engine), 0);
    EXPECT_EQ(parsed(0)->error_code, EA_ERR_NO_RULE);
    ASSERT_EQ(apply(R"(EA_ADD_RULE: STRINGID="u1" RULENAME="r1" STATUS=1 CAT="again" ENDRQ)"), 1);
    // Rules 0 to 2 were handed out before, so the second r1 gets 3, and the user's list becomes 1
    // and 3.
    EXPECT_EQ(get_info_hash_string("0_r1", set->rule_index), 3u);
    EXPECT_EQ(rules_of_user(set, 0), (std::vector<int32_t>{1, 3}));
}

TEST_F(AlertBuild, EnablingARuleMakesItActive)
{
    ASSERT_EQ(apply(kTwoUsers), 1);
    // The rule was added with STATUS=0 and HTML, hence 01, and without PTIME, hence the empty
    // quotes.
    EXPECT_EQ(rule_of(set, 2).data, R"(01""(OR,_des:"c3"))");
    ASSERT_EQ(apply(R"(EA_ENABLE_RULE: STRINGID="u2" RULENAME="r3" ENDRQ)"), 1);
    // Enabling turns the first digit to 1 and leaves the format, time and expression alone.
    EXPECT_EQ(rule_of(set, 2).data, R"(11""(OR,_des:"c3"))");
    // A rule deleted in the same batch stays deleted.
    ASSERT_EQ(apply("EA_DELETE_RULE: STRINGID=\"u1\" RULENAME=\"r2\" ENDRQ\n"
                    "EA_ENABLE_RULE: STRINGID=\"u1\" RULENAME=\"r2\" ENDRQ\n"),
              1);
    // The enabling line comes after the deletion in the batch and must not bring the rule back,
    // neither in its string nor in the user's list.
    EXPECT_EQ(rule_of(set, 1).data.substr(0, 2), "00");
    EXPECT_EQ(rules_of_user(set, 0), (std::vector<int32_t>{0}));
}

// The second line of the batch adds a rule to the user the first line deletes. That rule still
// gets number 3, and it has to be switched off along with rules 0 and 1, or it would stay active
// without an owner.
TEST_F(AlertBuild, ADeletedUserTakesItsRulesAndIsNoUserAfterwards)
{
    ASSERT_EQ(apply(kTwoUsers), 1);
    ASSERT_EQ(apply("EA_DELETE_USER: STRINGID=\"u1\" ENDRQ\n"
                    "EA_ADD_RULE: STRINGID=\"u1\" RULENAME=\"late\" STATUS=1 CAT=\"c\" ENDRQ\n"),
              1);
    EXPECT_EQ(get_at_d_string(set->user_reserved, 0), static_cast<unsigned>(EALERT_USER_DELETED));
    EXPECT_TRUE(rules_of_user(set, 0).empty());
    for (uint32_t rule : {0u, 1u, 3u}) {
        SCOPED_TRACE(rule);
        // An unknown rule would give empty data and fail here, so this also shows that rule 3 was
        // really created.
        EXPECT_EQ(rule_of(set, rule).data.substr(0, 1), "0");
        EXPECT_EQ(get_at_d_string(set->rule_reserved_a, rule), 0u);
    }
    EXPECT_EQ(user_of(set, 0).password, "") << "nobody signs in as a deleted user";
    EXPECT_EQ(rules_of_user(set, 1), (std::vector<int32_t>{2}));
    FILE *out = tmpfile();
    ASSERT_EQ(write_rule_lines_ealert(out, set), 1);
    rewind(out);
    char line[128] = {};
    ASSERT_NE(fgets(line, sizeof line, out), nullptr);
    // The rule of u2 is the one line left; the next read must find the end of the file.
    EXPECT_STREQ(line, "2:2:(OR,_des:\"c3\")\n");
    EXPECT_EQ(fgets(line, sizeof line, out), nullptr);
    fclose(out);

    ASSERT_EQ(parse("EA_UPDATE_USER: STRINGID=\"u1\" INFO=\"back\" ENDRQ\n"
                    "EA_ADD_USER: STRINGID=\"u1\" ENDRQ\n"),
              2u);
    EXPECT_EQ(update_ids_ealert_transactions(nullptr, batch, set, engine), 0);
    // The two codes differ on purpose: for an update the deleted user is gone, while for an
    // addition the id is still taken. A deleted rule's name, by contrast, can be used again.
    EXPECT_EQ(parsed(0)->error_code, EA_ERR_NO_USER);
    EXPECT_EQ(parsed(1)->error_code, EA_ERR_USER_EXISTS);
}

// Rule r2 starts with the term "t" and the time DAY-0800. A new body replaces the old expression
// as a whole, so the term is gone once CAT="x" is given.
TEST_F(AlertBuild, AnUpdateWithARuleBodyReplacesTheRuleString)
{
    ASSERT_EQ(apply(kTwoUsers), 1);
    ASSERT_EQ(apply(R"(EA_UPDATE_RULE: STRINGID="u1" RULENAME="r2" STATUS=1 PTIME="WEEK-MON" CAT="x" ENDRQ)"), 1);
    EXPECT_EQ(rule_of(set, 1).data, R"(10"WEEK-MON"(OR,_des:"x"))");
    // Without one the rule stays as it was.
    ASSERT_EQ(apply(R"(EA_UPDATE_RULE: STRINGID="u1" RULENAME="r2" ENDRQ)"), 1);
    EXPECT_EQ(rule_of(set, 1).data, R"(10"WEEK-MON"(OR,_des:"x"))");
}

// The cases run in order on one set, and each expected string builds on the ones before it. After
// the first case r1 has category c9, and the later changes of its time, format and status must all
// keep it.
TEST_F(AlertBuild, AnUpdateChangesOnlyWhatItGives)
{
    // r1 starts 10"IMMEDIATE"(OR,_des:"c1"), r3 01""(OR,_des:"c3").
    const struct {
        const char *line;
        uint32_t rule;
        const char *data;
    } cases[] = {
        {R"(EA_UPDATE_RULE: STRINGID="u1" RULENAME="r1" CAT="c9" ENDRQ)", 0, R"(10"IMMEDIATE"(OR,_des:"c9"))"},
        {R"(EA_UPDATE_RULE: STRINGID="u2" RULENAME="r3" PTERMS="p" ENDRQ)", 2, R"(01""(AND,"p"))"},
        {R"(EA_UPDATE_RULE: STRINGID="u1" RULENAME="r1" PTIME="DAY-0900" ENDRQ)", 0, R"(10"DAY-0900"(OR,_des:"c9"))"},
        {R"(EA_UPDATE_RULE: STRINGID="u1" RULENAME="r1" FORMAT="HTML" ENDRQ)", 0, R"(11"DAY-0900"(OR,_des:"c9"))"},
        {R"(EA_UPDATE_RULE: STRINGID="u1" RULENAME="r1" STATUS=0 ENDRQ)", 0, R"(01"DAY-0900"(OR,_des:"c9"))"},
        {R"(EA_UPDATE_RULE: STRINGID="u2" RULENAME="r3" STATUS=1 FORMAT="text" RULE=(OR,"z") PTIME="WEEK-SUN" ENDRQ)",
         2, R"(10"WEEK-SUN"(OR,"z"))"},
    };
    ASSERT_EQ(apply(kTwoUsers), 1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(apply(c.line), 1);
        EXPECT_EQ(rule_of(set, c.rule).data, c.data);
    }
}

// ---------------------------------------------------------------- rule files

TEST(AlertRuleFile, DescriptorsAreRewrittenInsideTheirQuotes)
{
    // Inside quotes, underscores and commas become spaces; outside them they are kept, as in the
    // name _des or in plain_text. A descriptor starting with "!" loses that mark and has its field
    // changed from _des to _edir. A quote that is never closed is handled like the others, up to
    // the end of the text.
    struct Case {
        const char *expression, *want;
    } cases[] = {
        {R"((OR,_des:"!a_b",_des:"c,d"))", R"((OR,_edir:"a b",_des:"c d"))"},
        {R"((AND,"x_y",_title:"p,q"))", R"((AND,"x y",_title:"p q"))"},
        {R"(plain_text,more)", R"(plain_text,more)"},
        {R"((OR,"a_b",_des:"!z"))", R"((OR,"a b",_edir:"z"))"},
        {R"(_des:"!open_end)", R"(_edir:"open end)"},
        {"", ""},
    };
    d_string *out = init_d_string(8);
    for (const Case &c : cases) {
        // The same output string serves every case, so each call has to replace what the last one
        // left; the empty expression at the end must give an empty text.
        substitute_des_tdir(out, c.expression);
        EXPECT_EQ(ealert_test::text(out), c.want) << c.expression;
    }
    free_d_string(out);
}

// Provides one user with three rules of different shapes: rule 0 built from categories, rule 1
// given as pieces separated by bars, and rule 2 given as a complete expression.
class AlertRuleLines : public AlertBatch {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(apply("EA_ADD_USER: STRINGID=\"u1\" ENDRQ\n"
                        "EA_ADD_RULE: STRINGID=\"u1\" RULENAME=\"a\" CAT=\"!x_y\",\"p,q\" ENDRQ\n"
                        "EA_ADD_RULE: STRINGID=\"u1\" RULENAME=\"b\" RULE=\"one\"|\"two\"||\"three\" ENDRQ\n"
                        "EA_ADD_RULE: STRINGID=\"u1\" RULENAME=\"c\" RULE=(AND,\"k\") ENDRQ\n"),
                  1);
    }
};

TEST_F(AlertRuleLines, ExpressionsAndPiecesBecomeNumberedLines)
{
    // A data string without its delivery-time quotes gives no line.
    char *data = const_cast<char *>(get_text_ealert(&set->rule_data, 2));
    ASSERT_STREQ(data, R"(00""(AND,"k"))");
    // Index 2 is the opening quote of the delivery time, right after the two digits. The stored
    // text is changed in place, so the set itself is damaged until the quote is put back below.
    data[2] = 'X';
    const std::string path = dir.at("rules.cfg");
    ASSERT_EQ(write_rulefile_ealert(path.c_str(), set), 1);
    // Rule 1 is split at its bars into four lines with the same number. The empty piece between
    // the two adjoining bars keeps its own line, "1:1:" with nothing after it. Rule 2 is skipped
    // without stopping the rest.
    EXPECT_EQ(mcat_test::read_whole_file(path), "0:0:(OR,_edir:\"x y\",_des:\"p q\")\n"
                                                "1:1:\"one\"\n1:1:\"two\"\n1:1:\n1:1:\"three\"\n");
    // With the quote back the same rule is written again, which shows that the missing quote alone
    // had held it back.
    data[2] = '"';
    ASSERT_EQ(write_rulefile_ealert(path.c_str(), set), 1);
    EXPECT_NE(mcat_test::read_whole_file(path).find("2:2:(AND,\"k\")\n"), std::string::npos);
}

// Covers two kinds of failure: writes that fail on an open file, and a file that cannot be opened
// because its directory does not exist.
TEST_F(AlertRuleLines, WriteFailuresAreReported)
{
    const std::string whole =
        qv_test::run_write_failure_loop([&](FILE *out) { return write_rule_lines_ealert(out, set) == 1; });
    EXPECT_NE(whole.find("2:2:(AND,\"k\")\n"), std::string::npos);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(write_rulefile_ealert(dir.at("no/such/dir/rules").c_str(), set), 0);
    EXPECT_TRUE(errors.any_starts_with("Unable to open ")) << errors.last();
    EXPECT_TRUE(errors.any_contains(" for writing.")) << errors.last();
}

// ---------------------------------------------------------------- builds

bool nothing_in(const std::string &path)
{
    DIR *listing = opendir(path.c_str());
    // A directory that cannot be opened counts as empty, so the check also holds when the
    // directory itself has been removed.
    if (listing == nullptr)
        return true;
    int found = 0;
    // The entries "." and ".." are listed in an empty directory too and must not be counted.
    while (const dirent *entry = readdir(listing))
        found += std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0;
    closedir(listing);
    return found == 0;
}

// The order of the members matters, because they are initialised from top to bottom: dir refers
// into workspace, and semantic_path and transactions write their files through dir.
class AlertFiles : public ::testing::Test {
  protected:
    mcat_test::BuildWorkspace workspace;
    const qv_test::ScratchDir &dir = workspace.dir;
    mcat_test::BuildDiagnostics diagnostics;
    std::string semantic_path = dir.write("case.txt", "CASE_STANDARD\n\n");
    // Transactions files as their owner keeps them, whatever the umask.
    std::string owner_file(const std::string &name, const std::string &content) const
    {
        const std::string path = dir.write(name, content);
        // The mode is set explicitly because the umask may leave a new file writable by the group,
        // and such a file would be refused by the build.
        EXPECT_EQ(chmod(path.c_str(), 0600), 0);
        return path;
    }
    // Rule 0 needs category c1 or c2 together with "t" and without "m"; rule 1 needs the word
    // "other". The documents routed in the tests are chosen to meet or miss these conditions.
    std::string transactions =
        owner_file("alerts.txt", "EA_ADD_USER: STRINGID=\"u1\" EMAIL=\"x@y.org\" PASSWD=\"pw1\" INFO=\"i\" ENDRQ\n"
                                "EA_ADD_RULE: STRINGID=\"u1\" RULENAME=\"r\" STATUS=1 FORMAT=\"HTML\" "
                                "PTIME=\"d\" CAT=\"c1\",\"c2\" PTERMS=\"t\" MTERMS=\"m\" ENDRQ\n"
                                "EA_ADD_RULE: STRINGID=\"u1\" RULENAME=\"s\" STATUS=1 PTERMS=\"other\" ENDRQ\n");

    int build(ealert *set, const std::string &path)
    {
        // The field list is left null here; the test of an unreadable list makes this call itself
        // to pass a path.
        return build_from_protocol_ealert(set, path.c_str(), workspace.tokenizer_path.c_str(), semantic_path.c_str(),
                                          nullptr, 0, nullptr, dir.path().c_str());
    }
    // The rule numbers the set's categoriser reports for an XML document.
    std::vector<std::string> route(const ealert *set, const std::string &xml)
    {
        EXPECT_EQ(init_mcat(), 1);
        ealert_input *input = init_ealert_input();
        ealert_engine *engine = init_ealert_engine();
        ealert_result *result = init_ealert_result();
        set_string_ealert_input(input, xml.c_str());
        set_format_ealert_input(input, "xml");
        std::vector<std::string> ids;
        // A document that cannot be formatted gives an empty list, the same as a document that
        // matches no rule.
        if (format_in_xml_ealert_input(input, engine) != 0) {
            const int rows = route_ealert(result, input, set, engine);
            for (int i = 0; i < rows; i++)
                ids.push_back(get_external_stringid_mcatobj_result(i, result->categoriser_result));
        }
        rm_ealert_result(result, 0);
        rm_ealert_engine(engine, 0);
        rm_ealert_input(input, 0);
        return ids;
    }
};

TEST_F(AlertFiles, AProtocolBuildsTheCategoriserOfItsRules)
{
    ealert *set = init_ealert();
    // Takes a hold on the set, which the rm_ealert at the end gives back.
    set->count++;
    ASSERT_EQ(build(set, transactions), 1) << diagnostics.texts();
    EXPECT_EQ(set->state, 1);
    EXPECT_EQ(set->pending, nullptr) << "merged";
    ASSERT_NE(set->categoriser, nullptr);
    EXPECT_EQ(get_nb_cats_mcatobj(set->categoriser), 2u);
    EXPECT_FALSE(qv_test::exists(transactions + ".tmpeal1"));
    EXPECT_TRUE(nothing_in(workspace.temp_dir)) << "the rule file's directory is removed";
    // Three documents try the built rules: c2 with "t" gives rule 0, adding "m" excludes it again
    // through the NOT, and "other" gives rule 1 without any category.
    EXPECT_EQ(route(set, "<xml><des>c2</des><body>a t here</body></xml>"), (std::vector<std::string>{"0"}));
    EXPECT_TRUE(route(set, "<xml><des>c2</des><body>a t and m</body></xml>").empty());
    EXPECT_EQ(route(set, "<xml><body>other</body></xml>"), (std::vector<std::string>{"1"}));

    // A second protocol changes the set and builds the categoriser again.
    const std::string more = owner_file("more.txt", "EA_DELETE_RULE: STRINGID=\"u1\" RULENAME=\"s\" ENDRQ\n");
    ASSERT_EQ(build(set, more), 1);
    // One category is left of two, so the build made the categoriser again from the changed set
    // and did not keep the earlier one.
    EXPECT_EQ(get_nb_cats_mcatobj(set->categoriser), 1u);
    EXPECT_TRUE(route(set, "<xml><body>other</body></xml>").empty());
    // With no rule left the categoriser is rebuilt empty: none built before the deletion
    // stays to match the deleted rule.
    const std::string last = owner_file("last.txt", "EA_DELETE_RULE: STRINGID=\"u1\" RULENAME=\"r\" ENDRQ\n");
    ASSERT_EQ(build(set, last), 1);
    EXPECT_EQ(get_nb_cats_mcatobj(set->categoriser), 0u);
    EXPECT_TRUE(route(set, "<xml><des>c2</des><body>a t here</body></xml>").empty());

    // Nothing valid: nothing applied, the categoriser kept.
    const std::string none = owner_file("none.txt", "EA_NOTHING: ENDRQ\n");
    // A file without a valid transaction makes the build return 0, yet the set keeps the
    // categoriser it had.
    EXPECT_EQ(build(set, none), 0);
    EXPECT_NE(set->categoriser, nullptr);
    rm_ealert(set, 0);
}

TEST_F(AlertFiles, AlertFilesAreOwnerOnlyAndLoadBack)
{
    const std::string empty = owner_file("empty.txt", "\n");
    const std::string longest = dir.write("longest.txt", "des\n");
    // The blank line between the two paths must be passed over: the output names two files, not
    // three.
    const std::string list = dir.write("list.txt", transactions + "\n\n" + empty + "\n");
    const std::string out = dir.at("out.txt");
    ASSERT_EQ(build_eal_files(out.c_str(), list.c_str(), workspace.tokenizer_path.c_str(), semantic_path.c_str(),
                              nullptr, 0, nullptr, longest.c_str(), dir.path().c_str()),
              1)
        << diagnostics.texts();
    // Each alert file lies beside its input under the same name with ".eal" added, and the output
    // file lists them in input order.
    EXPECT_EQ(mcat_test::read_whole_file(out), transactions + ".eal\n" + empty + ".eal\n");
    EXPECT_EQ(qv_test::permission_bits(transactions + ".eal"), 0600);
    EXPECT_EQ(qv_test::permission_bits(empty + ".eal"), 0600);

    ealert *set = load_ealert((transactions + ".eal").c_str());
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->nb_users, 1u);
    EXPECT_EQ(set->nb_rules, 2u);
    EXPECT_EQ(user_of(set, 0).email, "x@y.org");
    EXPECT_NE(user_of(set, 0).password, "pw1");
    EXPECT_EQ(rule_of(set, 0).data, R"(11"d"(AND,(OR,_des:"c1",_des:"c2"),"t",(NOT,"m")))");
    ASSERT_NE(set->categoriser, nullptr);
    // The longest-match list given to the build names the field des; the flag shows that this
    // setting is saved with the set and comes back on loading.
    EXPECT_EQ(set->categoriser->rules->field_manager->has_longest_match, 1u);
    EXPECT_EQ(route(set, "<xml><des>c1</des><body>t</body></xml>"), (std::vector<std::string>{"0"}));
    rm_ealert(set, 0);
    // The password is searched for in the raw bytes, so a plain copy anywhere in the file would be
    // found, not just one in the user's record.
    EXPECT_EQ(mcat_test::read_whole_file(transactions + ".eal").find("pw1"), std::string::npos);

    // An input without a valid transaction makes a set without categoriser.
    set = load_ealert((empty + ".eal").c_str());
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->categoriser, nullptr);
    EXPECT_EQ(set->nb_users, 0u);
    rm_ealert(set, 0);

    qv_test::ErrorRecorder errors;
    // Two failures to open a file follow, first the list that is read and then the output that is
    // written. Each returns 0 and records an error.
    EXPECT_EQ(build_eal_files(out.c_str(), dir.at("missing").c_str(), nullptr, nullptr, nullptr, 0, nullptr, nullptr),
              0);
    EXPECT_TRUE(errors.any_starts_with("Unable to open ")) << errors.last();
    EXPECT_EQ(build_eal_files(dir.at("no/dir/out").c_str(), list.c_str(), nullptr, nullptr, nullptr, 0, nullptr,
                              nullptr),
              0);
    EXPECT_TRUE(errors.any_contains("for writing.")) << errors.last();
}

TEST_F(AlertFiles, ATransactionsFileOthersMayWriteIsRefused)
{
    ealert *set = init_ealert();
    set->count++;
    qv_test::ErrorRecorder errors;
    // 0620 lets the group write, 0602 lets others write, and 0666 lets both; any one of these is
    // enough for a refusal.
    for (mode_t mode : {0620, 0602, 0666}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(chmod(transactions.c_str(), mode), 0);
        EXPECT_EQ(build(set, transactions), 0);
        EXPECT_TRUE(errors.any_contains("no one else can write")) << errors.last();
        EXPECT_EQ(set->nb_users, 0u) << "nothing of it applied";
    }
    // Reading by others is allowed: with 0644 only the owner can write, and the same file is now
    // built.
    ASSERT_EQ(chmod(transactions.c_str(), 0644), 0);
    EXPECT_EQ(build(set, transactions), 1);
    EXPECT_EQ(set->nb_users, 1u);
    rm_ealert(set, 0);
}

// An unreadable field list does not stop the build, which still returns 1; the diagnostics are
// where the problem shows, with the path that could not be opened.
TEST_F(AlertFiles, AFieldListThatCannotBeReadIsReported)
{
    ealert *set = init_ealert();
    set->count++;
    EXPECT_EQ(build_from_protocol_ealert(set, transactions.c_str(), workspace.tokenizer_path.c_str(),
                                         semantic_path.c_str(), nullptr, 0, dir.at("nofields").c_str(),
                                         dir.path().c_str()),
              1);
    EXPECT_NE(diagnostics.texts().find("Can't open config file: " + dir.at("nofields") + "\n"), std::string::npos)
        << diagnostics.texts();
    rm_ealert(set, 0);
}

}  // namespace
