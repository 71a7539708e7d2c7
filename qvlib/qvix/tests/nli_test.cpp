// The command interface: the example dialogue's sentences to commands and conversation
// states, the reply sentences, the command pool, and the nli file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvix/client/nli/nli.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"

namespace {

using texts = std::vector<std::string>;

// Members are initialised in the order they are declared, so engine has to stand before n, which
// is built with it. Each test gets a new set and starts with an empty command pool and
// conversation state 0.
struct dialogue {
    nli_engine *engine = init_nli_engine();
    nli *n = create_simple_nli(engine);
    nli_plan *plan = init_nli_plan();
    nli_user_state *state = init_nli_user_state();
    d_string *name = init_d_string(16);
    // Releases in reverse order of creation. The engine goes last, because the interface was built
    // with it and its pool supplies the commands.
    ~dialogue()
    {
        free_d_string(name);
        rm_nli_user_state(state, 0);
        rm_nli_plan(plan, 0);
        rm_nli(n, 0);
        rm_nli_engine(engine, 0);
    }
};

class Nli : public testing::Test {
  protected:
    // Runs before every test of the fixture in the same process, so registering again must also
    // return 1. A failure here makes gtest skip the test body.
    void SetUp() override { ASSERT_EQ(register_qvfs_kinds(), 1); }
};

TEST_F(Nli, SentencesGiveCommands)
{
    dialogue d;
    ASSERT_NE(d.n, nullptr);
    struct row {
        const char *sentence;
        const char *name;
        int32_t code;
        texts args;
    };
    // The second argument joins two digits for the letter and two for the number: Bravo 2 gives
    // "0202", and Charlie without a number gives "0300". It is compared as text, so the leading
    // zero counts. texts(8, "0") needs round brackets to mean eight copies of "0".
    const row rows[] = {
        {"Add New Mission Task Proceed to location Bravo 2 in Minimum Fuel After task complete wait for further "
         "instructions",
         "ADD/CHANGE", 106, {"10", "0202", "1", "0", "0", "0", "0", "0"}},
        {"Change Mission Task Proceed to location Charlie in Minimum Fuel.", "ADD/CHANGE", 106,
         {"11", "0300", "1", "0", "0", "0", "0", "0"}},
        {"Change Mission Task Proceed to location Alpha 33 in Minimum Fuel", "ADD/CHANGE", 106,
         {"11", "0104", "1", "0", "0", "0", "0", "0"}},
        {"What is your current status, UAV 1?", "STATUS", 110, {"1", "0", "0", "1", "1", "0", "0", "0"}},
        {"UAV 1, RTB.", "RETURN", 105, texts(8, "0")},
        {"Proceed with original mission task.", "PROCEED", 106, {"20", "0", "0", "0", "0", "0", "0", "0"}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.sentence);
        ASSERT_EQ(generate_simple_plan_nli(d.plan, r.sentence, d.state, d.engine, d.n), 1);
        // The plan is reused for each row. A count of 1 after the second sentence shows that a new
        // sentence replaces the previous command instead of adding to it.
        ASSERT_EQ(nb_commands_nli_plan(d.plan), 1);
        int32_t code = 0, nb = 0;
        texts args;
        ASSERT_EQ(get_command_nli_plan(&code, d.name, &nb, &args, 0, d.plan), 1);
        EXPECT_STREQ(get_buff_d_string(d.name), r.name);
        EXPECT_EQ(code, r.code);
        EXPECT_EQ(nb, 8);
        EXPECT_EQ(args, r.args);
        // Index 1 is one past the only command; it must be refused with 0.
        EXPECT_EQ(get_command_nli_plan(&code, d.name, &nb, &args, 1, d.plan), 0);
    }
    // Commands stay in use until released: one per sentence, then the pool is reused.
    EXPECT_EQ(release_all_commands_nli_engine(d.engine), 6);
    ASSERT_EQ(generate_simple_plan_nli(d.plan, "UAV 1 RTB", d.state, d.engine, d.n), 1);
    // Only one command was taken since the last release, yet the result is 6 again: the return
    // value counts the whole pool, not the commands in use. A seventh command would mean the pool
    // had grown instead of being reused.
    EXPECT_EQ(release_all_commands_nli_engine(d.engine), 6);

    // A sentence that does not parse gives an empty plan and keeps no command.
    for (const char *bad : {"Hello there", "", "Add New Mission Task", "UAV 1 RTB RTB"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(generate_simple_plan_nli(d.plan, bad, d.state, d.engine, d.n), 0);
        EXPECT_EQ(nb_commands_nli_plan(d.plan), 0);
    }
    // The first free command is pool[0] only if none of the failed sentences still holds one.
    nli_command *first = get_nli_command_nli_engine(d.engine);
    EXPECT_EQ(first, d.engine->pool[0]);
    EXPECT_EQ(release_all_commands_nli_engine(d.engine), 6);
}

TEST_F(Nli, ConversationStates)
{
    dialogue d;
    ASSERT_NE(d.n, nullptr);
    // A greeting returns 0 just as a failed parse does, since the result reports commands only.
    // The conversation state is what tells the two apart.
    EXPECT_EQ(generate_simple_plan_nli(d.plan, "UAV 1, this is Parent.", d.state, d.engine, d.n), 0);
    EXPECT_EQ(get_conv_on_nli_user_state(d.state), 1);
    EXPECT_EQ(nb_commands_nli_plan(d.plan), 0);
    EXPECT_EQ(generate_simple_plan_nli(d.plan, "Go ahead, UAV 1.", d.state, d.engine, d.n), 0);
    EXPECT_EQ(get_conv_on_nli_user_state(d.state), 2);
    EXPECT_EQ(generate_simple_plan_nli(d.plan, "UAV 1, this is Parent.", d.state, d.engine, d.n), 0);
    EXPECT_EQ(get_conv_on_nli_user_state(d.state), 2);   // already answered
    EXPECT_EQ(generate_simple_plan_nli(d.plan, "Parent, out.", d.state, d.engine, d.n), 0);
    // The farewell resets the state from 2 to 0, so a later greeting would start again at 1.
    EXPECT_EQ(get_conv_on_nli_user_state(d.state), 0);
    EXPECT_EQ(d.engine->pool.size(), 0u);   // no command was taken

    // A sentence that does not parse whole leaves the conversation where it was, though a
    // greeting or the farewell at its start was reduced before the parse failed.
    for (int32_t conv : {0, 1, 2}) {
        for (const char *bad : {"UAV 1, this is Parent. RTB", "Go ahead, UAV 1. Go ahead", "Parent, out. UAV 1"}) {
            SCOPED_TRACE(std::string(bad) + " in state " + std::to_string(conv));
            // Set before every sentence so that one wrong change cannot spoil the next check.
            // Three starting states are needed because a leak can be invisible in one of them: a
            // farewell applied in state 0 still leaves 0, but from 1 or 2 it shows.
            set_conv_on_nli_user_state(d.state, conv);
            EXPECT_EQ(generate_simple_plan_nli(d.plan, bad, d.state, d.engine, d.n), 0);
            EXPECT_EQ(get_conv_on_nli_user_state(d.state), conv);
        }
    }
}

TEST(NliReply, SentencesByCode)
{
    struct row {
        int32_t code;
        std::vector<double> args;
        int32_t conv;
        const char *text;
        int32_t conv_after;
    };
    // Locations are hundreds for the letter and the rest for the number: 303 is Charlie 3, 100 is
    // Alpha alone, and 150 has no name and reads Unknown. Fractions are cut, not rounded, so 202.7
    // is Bravo 2 and 106.9 still counts as 106. 1e300 does not fit an integer, so its range must
    // be checked before any conversion, which would be undefined.
    const row rows[] = {
        {102, {106, 303}, 0, "Roger.  Acknowledge task information -- proceeding to location Charlie 3.", 0},
        {102, {106.9, 202.7}, 0, "Roger.  Acknowledge task information -- proceeding to location Bravo 2.", 0},
        {102, {106, 150}, 0, "Roger.  Acknowledge task information -- proceeding to location Unknown.", 0},
        {102, {105, 0}, 0, "Roger.  Acknowledge task inforamtion -- returning to UAV storage location.", 0},
        {102, {1, 0}, 0, "unchanged", 0},
        {107, {0, 100}, 0, "Completed transit task.  Entering location Alpha to perform pre-defined task.", 0},
        {108, {0, 0, 1.5, 2, 0, 0, 0}, 0, "Unknown threat identified in location 1.500000, 2.000000.  Please advise.", 0},
        {108, {0, 0, 1, 2, 0, 0, 1}, 0,
         "Target identified at location 1.000000, 2.000000.  Sending image of target.  Please advise.", 0},
        {108, {0, 0, 1, 2, 0, 0, 5}, 0, "unchanged", 0},
        {109, {7}, 0, "Image file number 7.000000", 0},
        {111, {11, 0, 0, 0, 0, 201, 4.5}, 0, "Current status: 4.500000 mins from location Bravo 1, sir.", 0},
        {111, {1, 0, 0, 0, 0, 0, 3}, 0, "3.000000 mins to task location.", 0},
        {100, {}, 0, "Parent, this is UAV 1.", 1},
        {100, {}, 1, "Go ahead, Parent.", 2},
        {100, {}, 2, "unchanged", 2},
        {102, {106}, 0, "unchanged", 0},             // argument 1 missing
        {111, {11, 0, 0, 0, 0, 201}, 0, "unchanged", 0},   // argument 6 missing
        {107, {0, 1e300}, 0, "Completed transit task.  Entering location Unknown to perform pre-defined task.", 0},
    };
    d_string *text = init_d_string(16);
    for (const row &r : rows) {
        SCOPED_TRACE(r.text);
        // A marker text: rows that expect "unchanged" prove that the call wrote nothing. It is set
        // again for each row because the string is shared.
        strcpy_d_string(text, "unchanged");
        int32_t conv = r.conv;
        // The result is 1 even when no sentence fits, so callers cannot use it to detect a missing
        // reply. The argument count is passed along so that a short list is noticed before an
        // absent element is read.
        EXPECT_EQ(get_sentence_nli_command(text, r.code, static_cast<int32_t>(r.args.size()), r.args.data(), &conv), 1);
        EXPECT_STREQ(get_buff_d_string(text), r.text);
        EXPECT_EQ(conv, r.conv_after);
    }
    free_d_string(text);
}

TEST_F(Nli, FileRoundTripAndErrors)
{
    qv_test::ScratchDir dir;
    dialogue d;
    ASSERT_NE(d.n, nullptr);
    const std::string path = dir.path() + "/uav.nli";
    ASSERT_EQ(save_nli(path.c_str(), d.n), 1);

    nli *back = load_nli(path.c_str());
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->grammar, nullptr);
    // The actions are bound again on reading.
    ASSERT_EQ(generate_simple_plan_nli(d.plan, "UAV 1 RTB", d.state, d.engine, back), 1);
    int32_t code = 0;
    // Null is accepted for each output the caller does not want.
    ASSERT_EQ(get_command_nli_plan(&code, nullptr, nullptr, nullptr, 0, d.plan), 1);
    EXPECT_EQ(code, 105);
    // What is read writes the same bytes again.
    const auto bytes_of = [](const nli *n) {
        FILE *f = qv_test::stream_of(std::string());
        std::string bytes;
        if (write_nli(f, n) == 1 && fflush(f) == 0) {
            bytes.resize(static_cast<size_t>(ftell(f)));
            rewind(f);
            bytes.resize(fread(bytes.data(), 1, bytes.size(), f));
        }
        p_fclose(f);
        return bytes;
    };
    // Needed before the comparison below, because two failed writes would both give empty strings
    // and compare equal.
    EXPECT_FALSE(bytes_of(d.n).empty());
    EXPECT_EQ(bytes_of(back), bytes_of(d.n));
    rm_nli(back, 0);

    // A record without a grammar reads back without one and parses nothing.
    nli *empty = init_nli();
    const std::string bytes = qv_test::run_write_failure_loop([&](FILE *f) { return write_nli(f, empty) == 1; });
    FILE *in = qv_test::stream_of(bytes);
    nli *read = read_nli(in);
    p_fclose(in);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->grammar, nullptr);
    EXPECT_EQ(generate_simple_plan_nli(d.plan, "UAV 1 RTB", d.state, d.engine, read), 0);
    rm_nli(read, 0);
    rm_nli(empty, 0);
    qv_test::run_write_failure_loop([&](FILE *f) { return write_nli(f, d.n) == 1; });

    qv_test::ErrorRecorder errors;
    EXPECT_EQ(load_nli((dir.path() + "/none.nli").c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + dir.path() + "/none.nli.");
    const std::string other = dir.path() + "/other.nli";
    FILE *out = fopen(other.c_str(), "wb");
    // The length is given explicitly because the data contains zero bytes, which would end a C
    // string early.
    fwrite("\x01\x00\x00\x00\x20\x00\x00\x00", 1, 8, out);
    p_fclose(out);
    EXPECT_EQ(load_nli(other.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Incorrect file type in " + other + ".");

    // The record alone: another type raises; another version, a bad flag or a cut grammar give null.
    std::string whole;
    {
        FILE *f = qv_test::stream_of(std::string());
        ASSERT_EQ(write_nli(f, d.n), 1);
        fflush(f);
        whole.resize(static_cast<size_t>(ftell(f)));
        rewind(f);
        ASSERT_EQ(fread(whole.data(), 1, whole.size(), f), whole.size());
        p_fclose(f);
    }
    // Reports only whether a record came back. rm_nli is also reached with null here, whenever the
    // read fails.
    auto read_bytes = [](const std::string &b) {
        FILE *f = qv_test::stream_of(b);
        nli *r = read_nli(f);
        p_fclose(f);
        const bool got = r != nullptr;
        rm_nli(r, 0);
        return got;
    };
    EXPECT_TRUE(read_bytes(whole));
    std::string wrong = whole;
    wrong[0] ^= 1;
    // Emptied so that the message checked next can only come from this read. Unlike the message
    // from load_nli, it carries no path.
    errors.raised().clear();
    EXPECT_FALSE(read_bytes(wrong));
    EXPECT_EQ(errors.last(), "Incorrect file type.");
    std::string version = whole;
    // The version starts at byte 4, after the type, and the grammar flag at byte 8.
    version[4] = 2;
    EXPECT_FALSE(read_bytes(version));
    std::string flag = whole;
    flag[8] = 7;
    EXPECT_FALSE(read_bytes(flag));
    // The cuts leave nothing at all, end inside the version, end soon after the flag, halve the
    // record, and drop just its last byte.
    for (size_t cut : {size_t{0}, size_t{6}, size_t{12}, whole.size() / 2, whole.size() - 1})
        EXPECT_FALSE(read_bytes(whole.substr(0, cut))) << cut;
}

TEST(NliRecords, ParsingDataAndLegacyCommand)
{
    nli_parsing_data *own = init_nli_parsing_data(1);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(own->engine, nullptr);
    // Pointer equality shows that the command is borrowed from the engine's pool and is not a
    // separate allocation. The flag given to init is repeated in the free call.
    EXPECT_EQ(own->command, own->engine->pool[0]);
    free_nli_parsing_data(own, 1);
    nli_parsing_data *bare = init_nli_parsing_data(0);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->engine, nullptr);
    free_nli_parsing_data(bare, 0);

    mit_command *m = init_mit_command();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->code, 100);
    EXPECT_EQ(m->args[7], 0.0);
    free_mit_command(m);

    nli_command *c = init_nli_command();
    // Every field gets a non-empty value first, so the checks below can see that mapping a null
    // tree returns 1 and clears them all.
    c->code = 5;
    c->name = "X";
    c->args = {"1"};
    c->nb_args = 1;
    EXPECT_EQ(predicate_to_command_nli("anything"), NLI_NO_COMMAND);
    EXPECT_EQ(map_parse_tree_to_command_nli(c, nullptr), 1);
    EXPECT_EQ(c->code, 0);
    EXPECT_TRUE(c->name.empty() && c->args.empty() && c->nb_args == 0);
    rm_nli_command(c, 0);
}

}  // namespace
