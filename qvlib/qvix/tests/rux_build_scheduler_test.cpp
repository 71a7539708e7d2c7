// The build scheduler over stub programs (shell scripts written into a scratch home) and a
// clock moved by hand: its configuration, its daily and update cycles, its checks of the
// steps' results and the query servers it starts and stops.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qvix/bserver/rux_build_scheduler.h"
#include "qvtest/qv_test_support.h"

namespace {

// Records each call as [arg][arg]... in H/calls.txt and makes what the mode makes; a file
// H/fail_<mode> makes the mode fail with status 3, H/empty_<mode> succeed without a result.
const char kRuxStub[] = R"(#!/bin/sh
out=../../calls.txt
for a in "$@"; do printf '[%s]' "$a" >> "$out"; done
echo >> "$out"
mode=$1; prefix=; new=
while [ $# -gt 1 ]; do
  case "$1" in
    -prefix) prefix=$2; shift ;;
    -new_prefix) new=$2; shift ;;
  esac
  shift
done
name=${mode#-}
[ -f "../../fail_$name" ] && exit 3
[ -f "../../empty_$name" ] && exit 0
case "$mode" in
  -build) for e in idx toc alph; do echo "$name $prefix" > "$prefix.$e"; done ;;
  -create_mmap) echo "mmap $prefix" > "$prefix.sidx" ;;
  -build_patch) echo "patch" >> "$prefix.pch" ;;
  *) for e in idx toc alph; do echo "$name $new" > "$new.$e"; done ;;
esac
exit 0
)";

// Leaves the files under H/feed as this update's results.
const char kFeedStub[] = R"(#!/bin/sh
for a in "$@"; do printf '[%s]' "$a" >> ../../calls.txt; done
echo >> ../../calls.txt
for f in doc.add doc.del bln.add bln.del; do
  if [ -f "../../feed/$f" ]; then cp "../../feed/$f" "$2.$f"; fi
done
exit 0
)";

// A query server: writes its arguments to H/server.<pid>, then runs until it is stopped,
// blocked on a fifo it holds open itself (the shell stays, under the program's name).
const char kServerStub[] = R"(#!/bin/sh
for a in "$@"; do printf '[%s]' "$a"; done > ../../tmp.$$
echo >> ../../tmp.$$
mv ../../tmp.$$ ../../server.$$
mkfifo ../../fifo.$$
exec 3<> ../../fifo.$$
read never <&3
)";

struct FakeClock {
    int64_t us;
};

rux_scheduler_time now_fake(void *context)
{
    const int64_t us = static_cast<FakeClock *>(context)->us;
    const int64_t seconds = us / 1000000;
    return {us, static_cast<int32_t>(1 + seconds / 86400 % 28), static_cast<int32_t>(seconds % 86400), us};
}

void pause_fake(void *context, int64_t us)
{
    static_cast<FakeClock *>(context)->us += us;
}

constexpr int64_t kSecond = 1000000;

std::string read_text(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool exists(const std::string &path)
{
    return access(path.c_str(), F_OK) == 0;
}

bool alive(pid_t pid)
{
    return kill(pid, 0) == 0;
}

class BuildScheduler : public ::testing::Test {
  protected:
    void SetUp() override
    {
        home_ = dir_.path();
        for (const char *d : {"rux", "rux/build", "rux/live", "bin", "updater", "backup", "log", "feed"})
            mkdir((home_ + "/" + d).c_str(), 0755);
        write_program("bin/_rux", kRuxStub);
        write_program("bin/_feedconv", kFeedStub);
        write_program("bin/_ru1", kServerStub);
        write_program("bin/_ru2", kServerStub);
    }

    void TearDown() override
    {
        free_rux_scheduler(scheduler_);
        for (pid_t pid : foreign_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    void write_program(const std::string &name, const std::string &text)
    {
        dir_.write(name, text);
        chmod(dir_.at(name).c_str(), 0755);
    }

    // A scheduler over H with the given extra configuration lines, its clock at start_us.
    void start(const std::string &prefix, const std::string &lines, int64_t start_us)
    {
        prefix_ = prefix;
        const std::string config = dir_.write("scheduler.cfg", "HOMEDIR=" + home_ + "\nPREFIX=" + prefix +
                                                                   "\nDOC_TYPE=xml\nPORT1=7001\nPORT2=7002\n" + lines);
        scheduler_ = init_rux_scheduler(config.c_str());
        ASSERT_NE(scheduler_, nullptr);
        clock_.us = start_us;
        set_clock_rux_scheduler(scheduler_, {now_fake, pause_fake, &clock_});
    }

    std::string build(const std::string &suffix) const { return home_ + "/rux/build/" + prefix_ + suffix; }
    std::string live(const std::string &suffix) const { return home_ + "/rux/live/" + prefix_ + suffix; }
    void put(const std::string &path, const std::string &text) const
    {
        std::ofstream(path, std::ios::binary) << text;
    }

    std::vector<std::string> calls() const
    {
        std::vector<std::string> lines;
        std::istringstream in(read_text(home_ + "/calls.txt"));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    size_t count_calls(const std::string &start) const
    {
        size_t n = 0;
        for (const std::string &line : calls())
            n += line.rfind(start, 0) == 0;
        return n;
    }

    // The arguments the started server wrote, waiting (with a deadline) for it to write them.
    std::string server_arguments(pid_t pid) const
    {
        const std::string path = home_ + "/server." + std::to_string(pid);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!exists(path) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        return read_text(path);
    }

    // A program named like a query server that the scheduler did not start.
    pid_t start_foreign(const char *name)
    {
        const std::string program = home_ + "/bin/" + name, live_dir = home_ + "/rux/live";
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(live_dir.c_str()) == 0)
                execl(program.c_str(), program.c_str(), "-foreign", static_cast<char *>(nullptr));
            _exit(127);
        }
        foreign_.push_back(pid);
        return pid;
    }

    qv_test::ScratchDir dir_;
    std::string home_, prefix_;
    FakeClock clock_ {0};
    rux_scheduler *scheduler_ = nullptr;
    std::vector<pid_t> foreign_;
};

// 02:00:05 on the given day of the fake clock.
int64_t at_two(int day)
{
    return (static_cast<int64_t>(day) * 86400 + 7205) * kSecond;
}

TEST(BuildSchedulerConfig, ReadsEachKeyAndIgnoresOtherLines)
{
    const std::string text = "# comment\nDAILY_CYCLE_TIME=7200\r\nCYCLE_INTERVAL=600\nHOMEDIR=/h ome\n"
                             "PREFIX=ix; one\nDOC_TYPE=xml\nTO_DATE_FIELD=until\nDATE_FIELD=since\nPORT1=7001\n"
                             "PORT2=7002\nNB_THREADS1=4\nNB_THREADS2=5\nTIMEOUT1=30\nTIMEOUT2=31\n"
                             "SERVER_START_INTERVAL=99\nUNKNOWN=1\n PORT1=9";
    rux_scheduler_config c;
    ASSERT_EQ(read_config_rux_scheduler(&c, text.data(), text.size()), 1);
    EXPECT_EQ(c.daily_cycle_time, 7200);
    EXPECT_EQ(c.cycle_interval, 600);
    EXPECT_EQ(c.home_dir, "/h ome");
    EXPECT_EQ(c.prefix, "ix; one");
    EXPECT_EQ(c.doc_type, "xml");
    EXPECT_EQ(c.date_field, "since");
    EXPECT_EQ(c.to_date_field, "until");
    EXPECT_EQ(c.port[0], 7001);
    EXPECT_EQ(c.port[1], 7002);
    EXPECT_EQ(c.nb_threads[0], 4);
    EXPECT_EQ(c.nb_threads[1], 5);
    EXPECT_EQ(c.timeout[0], 30);
    EXPECT_EQ(c.timeout[1], 31);
    EXPECT_EQ(c.server_start_interval, 99);

    rux_scheduler_config defaults;
    EXPECT_EQ(load_config_rux_scheduler(&defaults, "/nonexistent/scheduler.cfg"), 1);
    EXPECT_EQ(defaults.server_start_interval, 10);
    EXPECT_EQ(defaults.cycle_interval, 0);
    EXPECT_TRUE(defaults.prefix.empty());
}

TEST(BuildSchedulerConfig, RefusesMalformedValues)
{
    const std::vector<std::string> bad = {
        "PORT1=70000", "CYCLE_INTERVAL=-5", "DAILY_CYCLE_TIME=86400", "TIMEOUT1=12x", "NB_THREADS2=",
        "PORT2=99999999999999", "PREFIX=a/b", "PREFIX=..", std::string("HOMEDIR=a\0b", 11),
    };
    for (const std::string &line : bad) {
        qv_test::ErrorRecorder errors;
        rux_scheduler_config c;
        EXPECT_EQ(read_config_rux_scheduler(&c, line.data(), line.size()), 0) << line;
        EXPECT_TRUE(errors.any_starts_with("Bad scheduler configuration")) << line;
    }
}

TEST_F(BuildScheduler, DailyCycleRunsOncePerDayAtItsTime)
{
    start("ix", "DAILY_CYCLE_TIME=7200\nCYCLE_INTERVAL=600\n", at_two(0));
    for (const char *ext : {".idx", ".toc", ".alph"}) {
        put(build(ext), "old\n");
        put(build(std::string(".aux") + ext), "aux\n");
    }
    ASSERT_EQ(run_turns_rux_scheduler(scheduler_, 3), 1);
    EXPECT_EQ(clock_.us, at_two(0) + 3 * 600 * kSecond);
    EXPECT_EQ(count_calls("[-union][-prefix][ix][-prefix2][ix.aux][-new_prefix][ix.uni]"), 1u);
    EXPECT_EQ(count_calls("[-create_mmap][-prefix][ix]"), 1u);
    EXPECT_EQ(read_text(build(".idx")), "union ix.uni\n");
    EXPECT_FALSE(exists(build(".aux.idx")));
    EXPECT_FALSE(exists(build(".uni.idx")));
    for (const char *ext : {".alph", ".sidx", ".toc"})
        EXPECT_TRUE(exists(live(ext))) << ext;
    ASSERT_NE(scheduler_->server[0], 0);
    ASSERT_NE(scheduler_->server[1], 0);
    EXPECT_NE(server_arguments(scheduler_->server[0]).find("[-query][-port][7001]"), std::string::npos);
    EXPECT_NE(server_arguments(scheduler_->server[1]).find("[-prefix][ix][-log_level][2][-log_prefix][ix.2][-op]"),
              std::string::npos);

    // The next day: not before its time, then once.
    for (const char *ext : {".idx", ".toc", ".alph"})
        put(build(std::string(".aux") + ext), "aux\n");
    clock_.us = (86400 + 3600) * kSecond;
    ASSERT_EQ(run_turns_rux_scheduler(scheduler_, 1), 1);
    EXPECT_EQ(count_calls("[-union]"), 1u);
    clock_.us = at_two(1);
    ASSERT_EQ(run_turns_rux_scheduler(scheduler_, 2), 1);
    EXPECT_EQ(count_calls("[-union]"), 2u);
}

TEST_F(BuildScheduler, DailyCycleWithNothingToMergeRestartsNothing)
{
    start("ix", "DAILY_CYCLE_TIME=7200\n", at_two(0));
    put(build(".idx"), "old\n");
    ASSERT_EQ(run_turns_rux_scheduler(scheduler_, 1), 1);
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(scheduler_->server[0], 0);
    EXPECT_EQ(scheduler_->server[1], 0);
}

TEST_F(BuildScheduler, UpdateWithoutIndexOrDocumentsEndsTheTurnAtOnce)
{
    start("ix", "DAILY_CYCLE_TIME=86399\nCYCLE_INTERVAL=600\n", 0);
    put(home_ + "/updater/ix.db", "update\n");
    ASSERT_EQ(run_turns_rux_scheduler(scheduler_, 1), 1);
    EXPECT_LT(clock_.us, kSecond);
    EXPECT_EQ(calls(), std::vector<std::string>({"[-db_prefix][ix]"}));
    EXPECT_EQ(read_text(home_ + "/backup/ix.0.db"), "update\n");
    EXPECT_EQ(read_text(build(".db")), "update\n");
    EXPECT_FALSE(exists(home_ + "/updater/ix.db"));
    EXPECT_FALSE(exists(home_ + "/updater/ix.slock"));
}

// A prefix holding a blank and a ';' through the initial, first and regular cycles.
TEST_F(BuildScheduler, UpdatesRunThroughInitialFirstAndRegularCycles)
{
    const std::string p = "my ix;rm x";
    start(p, "DAILY_CYCLE_TIME=86399\n", 0);
    put(home_ + "/updater/" + p + ".db", "update 1\n");
    put(home_ + "/feed/doc.add", "FLATSITE_START\nDB_DOC_URL=u1\nFLATSITE_END\n");
    put(home_ + "/feed/bln.del", "d1\nd2");
    put(home_ + "/feed/bln.add", "a1\n");
    ASSERT_EQ(run_turns_rux_scheduler(scheduler_, 1), 1);
    EXPECT_EQ(count_calls("[-db_prefix][" + p + "]"), 1u);
    EXPECT_EQ(count_calls("[-build][-prefix][" + p + "][-flatsite][" + p + ".doc.add][-doc_start][FLATSITE_START]"), 1u);
    EXPECT_EQ(count_calls("[-create_mmap][-prefix][" + p + "][-op]"), 1u);
    EXPECT_EQ(count_calls("[-build_patch][-prefix][" + p + "][-bool][" + p + ".bln][-op]"), 1u);
    EXPECT_EQ(read_text(build(".bln")), "d1\nd2\na1\n");   // deletions first
    EXPECT_FALSE(exists(build(".doc.add")));
    EXPECT_TRUE(exists(home_ + "/backup/" + p + ".0.db"));
    ASSERT_NE(scheduler_->server[0], 0);
    EXPECT_NE(server_arguments(scheduler_->server[0]).find("[-prefix][" + p + "][-log_level]"), std::string::npos);

    // The next update's documents go to the auxiliary index, served beside the main one.
    put(home_ + "/updater/" + p + ".db", "update 2\n");
    std::remove((home_ + "/feed/bln.del").c_str());
    std::remove((home_ + "/feed/bln.add").c_str());
    ASSERT_EQ(run_turns_rux_scheduler(scheduler_, 1), 1);
    EXPECT_EQ(count_calls("[-build][-prefix][" + p + ".aux][-alph][" + p + ".alph]"), 1u);
    EXPECT_EQ(count_calls("[-build_patch]"), 1u);   // the stale P.bln of the last update is gone
    EXPECT_EQ(read_text(build(".alph")), "build " + p + ".aux\n");
    EXPECT_EQ(read_text(live(".aux1.idx")), "build " + p + ".aux\n");
    EXPECT_NE(server_arguments(scheduler_->server[1])
                  .find("[-multi_prefix][2][" + p + "][" + p + ".aux2][-alph][" + p + ".aux2.alph]"),
              std::string::npos);
    EXPECT_TRUE(exists(home_ + "/backup/" + p + ".1.db"));

    put(home_ + "/updater/" + p + ".db", "update 3\n");
    ASSERT_EQ(run_turns_rux_scheduler(scheduler_, 1), 1);
    EXPECT_EQ(count_calls("[-build][-prefix][" + p + ".aux1][-alph][" + p + ".alph]"), 1u);
    EXPECT_EQ(count_calls("[-union][-prefix][" + p + ".aux][-prefix2][" + p + ".aux1][-new_prefix][" + p + ".aux2]"),
              1u);
    EXPECT_EQ(read_text(build(".aux.idx")), "union " + p + ".aux2\n");
    EXPECT_EQ(read_text(build(".alph")), "union " + p + ".aux2\n");
    EXPECT_FALSE(exists(build(".aux1.idx")));
    EXPECT_FALSE(exists(build(".aux2.idx")));
}

// A merge that fails, or succeeds without leaving its result, beside a stale result of an
// earlier run: the main index and the auxiliary index stay as they were, nothing is served anew.
TEST_F(BuildScheduler, FailedOrMissingMergeLeavesTheIndex)
{
    for (const char *flag : {"fail_union", "empty_union"}) {
        SCOPED_TRACE(flag);
        std::remove((home_ + "/calls.txt").c_str());
        std::remove((home_ + "/fail_union").c_str());
        put(home_ + "/" + flag, "");
        free_rux_scheduler(scheduler_);
        start("ix", "DAILY_CYCLE_TIME=7200\n", at_two(0));
        for (const char *ext : {".idx", ".toc", ".alph"}) {
            put(build(ext), "old\n");
            put(build(std::string(".aux") + ext), "aux\n");
            put(build(std::string(".uni") + ext), "stale\n");
        }
        ASSERT_EQ(run_turns_rux_scheduler(scheduler_, 1), 1);
        EXPECT_EQ(count_calls("[-union]"), 1u);
        EXPECT_EQ(read_text(build(".idx")), "old\n");
        EXPECT_EQ(read_text(build(".toc")), "old\n");
        EXPECT_EQ(read_text(build(".aux.idx")), "aux\n");
        EXPECT_FALSE(exists(build(".uni.idx")));
        EXPECT_FALSE(exists(build(".uni.commit")));
        EXPECT_EQ(count_calls("[-create_mmap]"), 0u);
        EXPECT_EQ(scheduler_->server[0], 0);
        EXPECT_NE(read_text(home_ + "/log/scheduler.log").find("Error: "), std::string::npos);
    }
}

// A feed program that fails leaves nothing to build from: the update stays in its backup.
TEST_F(BuildScheduler, FailedFeedConversionBuildsNothing)
{
    write_program("bin/_feedconv", "#!/bin/sh\ncp ../../feed/doc.add \"$2.doc.add\"\nexit 2\n");
    start("ix", "DAILY_CYCLE_TIME=86399\n", 0);
    put(home_ + "/updater/ix.db", "update\n");
    put(home_ + "/feed/doc.add", "FLATSITE_START\nDB_DOC_URL=u1\nFLATSITE_END\n");
    ASSERT_EQ(run_turns_rux_scheduler(scheduler_, 1), 1);
    EXPECT_TRUE(calls().empty());
    EXPECT_FALSE(exists(build(".idx")));
    EXPECT_EQ(scheduler_->server[0], 0);
    EXPECT_EQ(read_text(home_ + "/backup/ix.0.db"), "update\n");
    EXPECT_NE(read_text(home_ + "/log/scheduler.log").find("exit status 2"), std::string::npos);
}

// A scheduler killed between its commit marker and its renames: the next turn finishes them.
TEST_F(BuildScheduler, MarkedSwitchIsFinishedByTheNextTurn)
{
    start("ix", "DAILY_CYCLE_TIME=86399\n", 0);
    for (const char *ext : {".idx", ".toc", ".alph"}) {
        put(build(ext), "old\n");
        put(build(std::string(".aux") + ext), "aux\n");
    }
    put(build(".uni.idx"), "new\n");
    put(build(".uni.toc"), "new\n");
    put(build(".uni.commit"), "1\n");
    ASSERT_EQ(run_turns_rux_scheduler(scheduler_, 1), 1);
    EXPECT_EQ(read_text(build(".idx")), "new\n");
    EXPECT_EQ(read_text(build(".toc")), "new\n");
    EXPECT_FALSE(exists(build(".aux.idx")));
    EXPECT_FALSE(exists(build(".uni.commit")));
}

// An update that cannot be taken (no H/backup) stays in H/updater: each turn retries it, but
// with no cycle interval the turns that log the error still last a second each.
TEST_F(BuildScheduler, TurnsThatLogAnErrorPauseEvenWithoutInterval)
{
    rmdir((home_ + "/backup").c_str());
    start("ix", "DAILY_CYCLE_TIME=86399\nCYCLE_INTERVAL=0\n", 0);
    put(home_ + "/updater/ix.db", "update\n");
    ASSERT_EQ(run_turns_rux_scheduler(scheduler_, 5), 1);
    EXPECT_GE(clock_.us, 5 * kSecond);
    EXPECT_TRUE(exists(home_ + "/updater/ix.db"));
    EXPECT_NE(read_text(home_ + "/log/scheduler.log").find("Error: can't take"), std::string::npos);
}

// The wall clock set back an hour during a turn's wait: the turn still lasts its interval.
struct SteppedClock {
    int64_t monotonic_us, wall_offset_us;
};

rux_scheduler_time now_stepped(void *context)
{
    const SteppedClock *c = static_cast<SteppedClock *>(context);
    const int64_t wall = c->monotonic_us + c->wall_offset_us;
    return {wall, 1, static_cast<int32_t>(wall / kSecond % 86400), c->monotonic_us};
}

void pause_stepped(void *context, int64_t us)
{
    SteppedClock *c = static_cast<SteppedClock *>(context);
    c->monotonic_us += us;
    c->wall_offset_us = -3600 * kSecond;
}

TEST_F(BuildScheduler, WallClockSetBackDoesNotStretchATurn)
{
    start("ix", "DAILY_CYCLE_TIME=86399\nCYCLE_INTERVAL=600\n", 0);
    SteppedClock stepped {7200 * kSecond, 0};
    set_clock_rux_scheduler(scheduler_, {now_stepped, pause_stepped, &stepped});
    ASSERT_EQ(run_turns_rux_scheduler(scheduler_, 1), 1);
    EXPECT_EQ(stepped.monotonic_us, (7200 + 600) * kSecond);
}

// A server program that cannot be run is logged and leaves no pid behind; the other starts.
TEST_F(BuildScheduler, ServerThatCannotStartIsLoggedWithoutAPid)
{
    std::remove((home_ + "/bin/_ru1").c_str());
    start("ix", "DAILY_CYCLE_TIME=7200\n", at_two(0));
    for (const char *ext : {".idx", ".toc", ".alph"}) {
        put(build(ext), "old\n");
        put(build(std::string(".aux") + ext), "aux\n");
    }
    ASSERT_EQ(run_turns_rux_scheduler(scheduler_, 1), 1);
    EXPECT_EQ(scheduler_->server[0], 0);
    EXPECT_NE(scheduler_->server[1], 0);
    EXPECT_NE(read_text(home_ + "/log/scheduler.log").find("Error: can't start " + home_ + "/bin/_ru1"),
              std::string::npos);
}

// A scheduler that ended without stopping its servers (killed): the next one stops them at
// its start, but not a process that holds a recorded pid and runs another program.
TEST_F(BuildScheduler, RecordedServersOfAnEarlierRunAreStopped)
{
    start("ix", "DAILY_CYCLE_TIME=7200\n", at_two(0));
    for (const char *ext : {".idx", ".toc", ".alph"}) {
        put(build(ext), "old\n");
        put(build(std::string(".aux") + ext), "aux\n");
    }
    ASSERT_EQ(run_turns_rux_scheduler(scheduler_, 1), 1);
    const pid_t left1 = scheduler_->server[0], left2 = scheduler_->server[1];
    ASSERT_NE(left1, 0);
    ASSERT_NE(left2, 0);
    EXPECT_EQ(read_text(live(".1.pid")), std::to_string(left1) + "\n");
    server_arguments(left1);
    server_arguments(left2);
    scheduler_->server[0] = scheduler_->server[1] = 0;   // as if it had been killed
    free_rux_scheduler(scheduler_);
    scheduler_ = nullptr;
    int status = 0;
    ASSERT_EQ(waitpid(left1, &status, WNOHANG), 0);

    start("ix", "DAILY_CYCLE_TIME=7200\n", at_two(1));
    EXPECT_FALSE(alive(left1));   // stopped, and reaped as it was a child of this process
    EXPECT_FALSE(alive(left2));
    EXPECT_FALSE(exists(live(".1.pid")));
    EXPECT_FALSE(exists(live(".2.pid")));
    for (pid_t pid : {left1, left2})
        if (waitpid(pid, &status, WNOHANG) == 0) {   // left running: not to outlive the test
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    free_rux_scheduler(scheduler_);
    scheduler_ = nullptr;

    write_program("bin/_other", kServerStub);
    const pid_t other = start_foreign("_other");
    ASSERT_GT(other, 0);
    server_arguments(other);
    put(live(".1.pid"), std::to_string(other) + "\n");
    start("ix", "DAILY_CYCLE_TIME=7200\n", at_two(1));
    EXPECT_EQ(waitpid(other, &status, WNOHANG), 0);
    EXPECT_FALSE(exists(live(".1.pid")));
}

TEST_F(BuildScheduler, StopsOnlyTheServersItStarted)
{
    const pid_t other1 = start_foreign("_ru1"), other2 = start_foreign("_ru2");
    ASSERT_GT(other1, 0);
    ASSERT_GT(other2, 0);
    start("ix", "DAILY_CYCLE_TIME=7200\n", at_two(0));
    for (const char *ext : {".idx", ".toc", ".alph"}) {
        put(build(ext), "old\n");
        put(build(std::string(".aux") + ext), "aux\n");
    }
    ASSERT_EQ(run_turns_rux_scheduler(scheduler_, 1), 1);
    const pid_t first = scheduler_->server[0];
    ASSERT_NE(first, 0);
    server_arguments(first);

    for (const char *ext : {".idx", ".toc", ".alph"})
        put(build(std::string(".aux") + ext), "aux\n");
    clock_.us = at_two(1);
    ASSERT_EQ(run_turns_rux_scheduler(scheduler_, 1), 1);
    EXPECT_NE(scheduler_->server[0], first);
    EXPECT_FALSE(alive(first));   // stopped and reaped
    int status = 0;
    EXPECT_EQ(waitpid(other1, &status, WNOHANG), 0);
    EXPECT_EQ(waitpid(other2, &status, WNOHANG), 0);

    const pid_t second = scheduler_->server[1];
    free_rux_scheduler(scheduler_);
    scheduler_ = nullptr;
    EXPECT_FALSE(alive(second));
    EXPECT_EQ(waitpid(other1, &status, WNOHANG), 0);
}

}  // namespace
