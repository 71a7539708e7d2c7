// The scheduler against stub programs: shell scripts in <home>/bin that log their arguments
// to <home>/calls.log and write the files the scheduler looks for; a file fail<mode> in
// home makes that _gindex mode fail with status 3 and write nothing; a file half<mode> makes it
// succeed writing only the part of its new prefix named in that file.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sys/wait.h>
#include <tuple>
#include <sstream>
#include <string>
#include <vector>

#include "qvidx/services/scheduler/scheduler.h"
#include "qvidx/services/updater/updater.h"
#include "qvstd/flock.h"
#include "qvtest/qv_test_support.h"

namespace {

const char *const gindex_stub = R"(#!/bin/sh
echo "_gindex $*" >> ../../calls.log
mode=$1; shift
[ -e "../../fail$mode" ] && exit 3
prefix=; newprefix=
while [ $# -gt 0 ]; do
  case "$1" in -prefix) prefix=$2; shift;; -newprefix) newprefix=$2; shift;; esac
  shift
done
mk() { for f in "$@"; do echo "$mode" > "$f"; done; }
half=../../half$mode
[ -e "$half" ] && { part=$(cat "$half"); mk "$newprefix$part"; exit 0; }
case $mode in
  -build) mk "$prefix.idx" "$prefix.td" "$prefix.alph";;
  -reverse|-union|-add_del_bool|-disable) mk "$newprefix.idx" "$newprefix.td" "$newprefix.alph";;
  -create_mmap) mk "$prefix.sidx";;
  -delete_disabled|-apply_patch) mk "$newprefix.idx" "$newprefix.td";;
  -build_patch) mk "$prefix.mip";;
  -union_patch|-reverse_patch) mk "$newprefix.mip";;
esac
exit 0
)";

// Change files from the words of the taken database: ADD, DEL and BLN.
const char *const feedconv_stub = R"(#!/bin/sh
echo "_feedconv $*" >> ../../calls.log
grep -q ADD "$2.db" && echo add > "$2.doc.add"
grep -q DEL "$2.db" && echo del > "$2.doc.del"
grep -q BLN "$2.db" && echo bln > "$2.bln.add"
exit 0
)";

// A query server runs until it is stopped (its command line is in the scheduler's log).
const char *const server_stub = R"(#!/bin/sh
exec sleep 600 >/dev/null 2>&1
)";

struct Installation {
    qv_test::ScratchDir dir;
    std::string home;
    std::vector<int> waits;   // every wait the scheduler asked for
    std::function<void()> on_wait;
    scheduler *made = nullptr;   // freed at the end, so that a failed check leaves no server running

    Installation()
    {
        char *real = realpath(dir.path().c_str(), nullptr);
        home = real;
        free(real);
        for (const char *d : {"updater", "backup", "gindex", "gindex/build", "gindex/live", "config", "bin", "log"})
            mkdir((home + "/" + d).c_str(), 0755);
        script("bin/_gindex", gindex_stub);
        script("bin/_feedconv", feedconv_stub);
        script("bin/_gi1", server_stub);
        script("bin/_gi2", server_stub);
        write("config/field.txt", "fields\n");
    }
    ~Installation() { release(); }
    void release()
    {
        free_scheduler(made);
        made = nullptr;
    }
    void write(const std::string &name, const std::string &text) const
    {
        std::ofstream(home + "/" + name) << text;
    }
    void script(const std::string &name, const char *text) const
    {
        write(name, text);
        chmod((home + "/" + name).c_str(), 0755);
    }
    std::string read(const std::string &name) const
    {
        std::ifstream in(home + "/" + name);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    bool has(const std::string &name) const { return file_present_scheduler((home + "/" + name).c_str()) != 0; }
    ino_t inode(const std::string &name) const
    {
        struct stat st;
        return stat((home + "/" + name).c_str(), &st) == 0 ? st.st_ino : 0;
    }
    // The calls logged since the last look, one per line.
    std::vector<std::string> calls()
    {
        std::vector<std::string> lines;
        std::istringstream in(read("calls.log"));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        unlink((home + "/calls.log").c_str());
        return lines;
    }

    scheduler *make(const std::string &extra = "")
    {
        write("sched.cfg", "HOMEDIR=" + home + "\nPREFIX=ix\nDOC_TYPE=news\nPORT1=7001\nNB_THREADS1=2\n"
                           "TIMEOUT1=30\nPORT2=7002\nNB_THREADS2=3\nTIMEOUT2=40\nSERVER_START_INTERVAL=5\n"
                           "DAILY_CYCLE_TIME=90000\n" + extra);
        scheduler *s = init_scheduler((home + "/sched.cfg").c_str());
        release();
        made = s;
        if (s != nullptr) {
            s->context = this;
            s->wait = [](scheduler *sch, int seconds) {
                Installation *self = static_cast<Installation *>(sch->context);
                self->waits.push_back(seconds);
                if (self->on_wait)
                    self->on_wait();
            };
        }
        return s;
    }
};

bool contains(const std::vector<std::string> &calls, const std::string &part)
{
    for (const std::string &c : calls)
        if (c.find(part) != std::string::npos)
            return true;
    return false;
}

bool alive(pid_t pid) { return pid > 0 && kill(pid, 0) == 0; }

}   // namespace

TEST(Scheduler, ConfigurationKeysDefaultsAndLaterLinesWin)
{
    Installation inst;
    scheduler *s = inst.make("CYCLE_INTERVAL= 12s\nPREFIX=first\n # PORT1=9\nPREFIX=ix\nPORT1=7009\n");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->home_dir, inst.home);
    EXPECT_EQ(s->prefix, "ix");
    EXPECT_EQ(s->doc_type, "news");
    EXPECT_EQ(s->port1, 7009);
    EXPECT_EQ(s->nb_threads2, 3);
    EXPECT_EQ(s->timeout2, 40);
    EXPECT_EQ(s->cycle_interval, 12);   // its leading digits
    EXPECT_EQ(s->server_start_interval, 5);
    EXPECT_TRUE(qv_test::exists(inst.home + "/log/scheduler.log"));
}

// Prefix, document type and home end up in file names and argument lists.
TEST(Scheduler, UnsafeSettingsAreRefused)
{
    Installation inst;
    const std::string good = "HOMEDIR=" + inst.home + "\nPREFIX=ix\nDOC_TYPE=news\n";
    const std::vector<std::string> bad = {
        "HOMEDIR=" + inst.home + "\nPREFIX=../ix\nDOC_TYPE=news\n",
        "HOMEDIR=" + inst.home + "\nPREFIX=ix;rm\nDOC_TYPE=news\n",
        "HOMEDIR=" + inst.home + "\nPREFIX=\nDOC_TYPE=news\n",
        "HOMEDIR=" + inst.home + "\nPREFIX=ix\nDOC_TYPE=a b\n",
        "HOMEDIR=" + inst.home + "/../" + inst.home.substr(inst.home.rfind('/') + 1) + "\nPREFIX=ix\nDOC_TYPE=n\n",
        "HOMEDIR=relative\nPREFIX=ix\nDOC_TYPE=n\n",
        "HOMEDIR=" + inst.home + "/none\nPREFIX=ix\nDOC_TYPE=n\n",
    };
    for (const std::string &config : bad) {
        inst.write("bad.cfg", config);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(init_scheduler((inst.home + "/bad.cfg").c_str()), nullptr) << config;
        EXPECT_TRUE(errors.any_starts_with("scheduler: ")) << config;
    }
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(init_scheduler((inst.home + "/missing.cfg").c_str()), nullptr);   // no home at all
    inst.write("good.cfg", good);
    scheduler *s = init_scheduler((inst.home + "/good.cfg").c_str());
    EXPECT_NE(s, nullptr);
    free_scheduler(s);
}

// The first database builds the main index, the next an aux index, the one after adds to it;
// each with its command sequence, links, moves and backups.
TEST(Scheduler, InitFirstAndRegularCycles)
{
    Installation inst;
    scheduler *s = inst.make();
    ASSERT_NE(s, nullptr);
    inst.write("updater/ix.db", "ADD one\n");
    ASSERT_EQ(pass_scheduler(s), 1);
    const std::string b = "cd " + inst.home + "/gindex/build;";
    std::vector<std::string> calls = inst.calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], "_feedconv -db_prefix ix");
    EXPECT_EQ(calls[1], "_gindex -build -prefix ix -flatsite ix.doc.add -doc_start FLATSITE_START -doc_end "
                        "FLATSITE_END -url_start DB_DOC_URL= -url_end  -type_start DB_DOC_TYPE= -type_end  -ext news "
                        "-config " + inst.home + "/config/field.txt -notrace -op");
    EXPECT_EQ(calls[2], "_gindex -reverse -prefix ix -newprefix ix.rev -op");
    EXPECT_EQ(calls[3], "_gindex -create_mmap -prefix ix.rev -op");
    EXPECT_FALSE(inst.has("updater/ix.db"));
    EXPECT_EQ(inst.read("backup/ix.0.db"), "ADD one\n");
    EXPECT_EQ(inst.inode("backup/ix.0.db"), inst.inode("gindex/build/ix.db"));   // shared, not copied
    EXPECT_EQ(inst.inode("gindex/build/master.alph"), inst.inode("gindex/build/ix.alph"));
    EXPECT_EQ(inst.inode("gindex/live/ix.sidx"), inst.inode("gindex/build/ix.rev.sidx"));
    EXPECT_EQ(inst.inode("gindex/live/ix.td"), inst.inode("gindex/build/ix.rev.td"));
    std::string log = inst.read("log/scheduler.log");
    const std::string l = "cd " + inst.home + "/gindex/live;" + inst.home + "/bin/";
    EXPECT_NE(log.find(l + "_gi1 -query -port 7001 -thread 2 -close_socket 1 -timeout 30 -mmap 2 -prefix ix -config " +
                       inst.home + "/config/field.txt -log 2 -log_prefix ix.1 &\n" + l +
                       "_gi2 -query -port 7002 -thread 3 -close_socket 1 -timeout 40"), std::string::npos) << log;
    EXPECT_NE(log.find(b + inst.home + "/bin/_gindex -build -prefix ix"), std::string::npos) << log;
    EXPECT_NE(log.find("cp " + inst.home + "/updater/ix.db " + inst.home + "/gindex/build/ix.db\nrm " + inst.home +
                       "/updater/ix.db\n"), std::string::npos) << log;
    const pid_t first = s->servers[0], second = s->servers[1];
    EXPECT_TRUE(alive(first));
    EXPECT_TRUE(alive(second));

    inst.write("updater/ix.db", "ADD two\n");
    inst.waits.clear();
    ASSERT_EQ(pass_scheduler(s), 1);
    calls = inst.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(contains({calls[1]}, "-build -prefix ix.aux -flatsite ix.doc.add"));
    EXPECT_TRUE(contains({calls[1]}, "-alph ./master.alph -notrace -op"));
    log = inst.read("log/scheduler.log");
    EXPECT_NE(log.find("_gi1 -query -port 7001 -thread 2 -close_socket 1 -timeout 30 -mmap 2 -prefix ix -aux_prefix "
                       "ix.aux1 -config"), std::string::npos);
    EXPECT_NE(log.find("_gi2 -query -port 7002 -thread 3 -close_socket 1 -timeout 40 -mmap 2 -prefix ix -aux_prefix "
                       "ix.aux2 -config"), std::string::npos);
    EXPECT_EQ(inst.waits, std::vector<int>{5});   // the pause between the two servers
    EXPECT_FALSE(alive(first));                   // both restarted, each by its own pid
    EXPECT_FALSE(alive(second));
    EXPECT_EQ(inst.read("backup/ix.1.db"), "ADD two\n");
    EXPECT_EQ(inst.inode("gindex/live/ix.aux1.idx"), inst.inode("gindex/build/ix.aux.idx"));
    EXPECT_EQ(inst.inode("gindex/live/ix.aux2.alph"), inst.inode("gindex/build/master.alph"));

    inst.write("updater/ix.db", "ADD three\n");
    ASSERT_EQ(pass_scheduler(s), 1);
    calls = inst.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_TRUE(contains({calls[1]}, "-build -prefix ix.aux1 -flatsite"));
    EXPECT_EQ(calls[2], "_gindex -union -prefix ix.aux -prefix2 ix.aux1 -newprefix ix.aux2 -alph master.alph -op");
    EXPECT_FALSE(inst.has("gindex/build/ix.aux1.idx"));
    EXPECT_FALSE(inst.has("gindex/build/ix.aux2.idx"));
    EXPECT_EQ(inst.read("gindex/build/ix.aux.idx"), "-union\n");
    const pid_t running = s->servers[1];
    inst.release();
    EXPECT_FALSE(alive(running));
}

// A build that fails leaves the shared word table and the served files as they were, and
// says so; the next pass works again.
TEST(Scheduler, FailedBuildKeepsWordTable)
{
    Installation inst;
    scheduler *s = inst.make();
    ASSERT_NE(s, nullptr);
    inst.write("updater/ix.db", "ADD one\n");
    ASSERT_EQ(pass_scheduler(s), 1);
    const ino_t table = inst.inode("gindex/build/master.alph");
    inst.write("fail-build", "");
    inst.write("updater/ix.db", "ADD two\n");
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(pass_scheduler(s), 0);
        EXPECT_TRUE(errors.any_contains("_gindex failed with status 3")) << errors.last();
    }
    EXPECT_EQ(inst.inode("gindex/build/master.alph"), table);
    EXPECT_FALSE(inst.has("gindex/build/ix.aux.idx"));
    EXPECT_NE(inst.read("log/scheduler.log").find("failed (status 3): cd "), std::string::npos);
}

TEST(Scheduler, LinksKeepTheDestinationWhenTheSourceIsMissing)
{
    Installation inst;
    scheduler *s = inst.make();
    ASSERT_NE(s, nullptr);
    inst.write("a", "table\n");
    const std::string a = inst.home + "/a", b = inst.home + "/b";
    EXPECT_EQ(copy_scheduler((inst.home + "/none").c_str(), a.c_str(), s), 0);
    EXPECT_EQ(inst.read("a"), "table\n");
    EXPECT_EQ(move_scheduler((inst.home + "/none").c_str(), a.c_str(), s), 0);
    EXPECT_EQ(inst.read("a"), "table\n");
    EXPECT_EQ(copy_scheduler(a.c_str(), b.c_str(), s), 1);
    EXPECT_EQ(copy_scheduler(a.c_str(), b.c_str(), s), 1);   // already one file: no temporary left
    EXPECT_EQ(inst.inode("a"), inst.inode("b"));
    EXPECT_EQ(move_scheduler(b.c_str(), (inst.home + "/c").c_str(), s), 1);
    EXPECT_FALSE(qv_test::exists(b));
    EXPECT_EQ(qv_test::run_shell("ls " + inst.home + " | grep -c link-").second.substr(0, 1), "0");
    {
        // A link that cannot be made is raised and, as the service's loop traps it, logged.
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(copy_scheduler(a.c_str(), (inst.home + "/none/d").c_str(), s), 0);
        EXPECT_TRUE(errors.any_contains("scheduler: cannot link " + a + " as " + inst.home + "/none/d: "))
            << errors.last();
        EXPECT_NE(inst.read("log/scheduler.log").find("cannot link: " + a + " " + inst.home + "/none/d\n"),
                  std::string::npos);
    }
    EXPECT_NE(inst.read("log/scheduler.log").find("cp " + b + " " + inst.home + "/c\nrm " + b + "\n"),
              std::string::npos);
}

// Backups of an earlier run of the scheduler are never overwritten.
TEST(Scheduler, BackupsAreNumberedAfterTheHighest)
{
    Installation inst;
    inst.write("backup/ix.7.db", "old seven\n");
    inst.write("backup/ix.2.db", "old two\n");
    inst.write("backup/ix.x.db", "not a number\n");
    inst.write("backup/other.20.db", "other prefix\n");
    scheduler *s = inst.make();
    ASSERT_NE(s, nullptr);
    inst.write("updater/ix.db", "nothing\n");
    EXPECT_EQ(pass_scheduler(s), 1);
    EXPECT_EQ(inst.read("backup/ix.7.db"), "old seven\n");
    EXPECT_EQ(inst.read("backup/ix.8.db"), "nothing\n");
    inst.write("updater/ix.db", "again\n");
    EXPECT_EQ(pass_scheduler(s), 1);
    EXPECT_EQ(inst.read("backup/ix.9.db"), "again\n");
}

// While the updater holds its lock the scheduler retries every 2 seconds and leaves the
// database alone; a lock file whose holder died is taken over; a lock never freed gives up.
TEST(Scheduler, LockRetriesWhileTheUpdaterHoldsIt)
{
    Installation inst;
    scheduler *s = inst.make("LOCK_TIMEOUT=10\n");
    ASSERT_NE(s, nullptr);
    const std::string ulock = inst.home + "/updater/ix.ulock";
    const std::string slock = inst.home + "/updater/ix.slock";
    inst.write("updater/ix.db", "ADD one\n");
    int fd = open(ulock.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(qv_lock_fd(fd, QV_LOCK_EXCLUSIVE_NOWAIT), 0);
    ASSERT_EQ(write(fd, "locked by updater\n", 18), 18);
    // A thread of this process cannot see its own lock as held: a child process holds it.
    close(fd);
    const pid_t holder = fork();
    if (holder == 0) {
        const int held = open(ulock.c_str(), O_RDWR);
        qv_lock_fd(held, QV_LOCK_EXCLUSIVE);
        pause();
        _exit(0);
    }
    ASSERT_GT(holder, 0);
    // Held once the child has it: a shared try fails from here on.
    for (int tries = 0; tries < 100000; ++tries) {
        const int probe = open(ulock.c_str(), O_RDONLY);
        const int free_now = qv_lock_fd(probe, QV_LOCK_SHARED_NOWAIT) == 0;
        close(probe);
        if (!free_now)
            break;
        sched_yield();
    }
    inst.on_wait = [&]() {
        EXPECT_TRUE(inst.has("updater/ix.db"));
        EXPECT_FALSE(qv_test::exists(slock));
        if (inst.waits.size() == 3) {
            kill(holder, SIGKILL);
            waitpid(holder, nullptr, 0);
            unlink(ulock.c_str());
        }
    };
    EXPECT_EQ(lock_db_scheduler(s), 1);
    EXPECT_EQ(inst.waits, (std::vector<int>{2, 2, 2}));
    EXPECT_EQ(inst.read("updater/ix.slock"), "locked by scheduler\n");
    EXPECT_EQ(unlock_db_scheduler(s), 1);
    EXPECT_FALSE(qv_test::exists(slock));

    // A dead updater's file (whole text, nobody holding it) is taken over at once.
    inst.write("updater/ix.ulock", "locked by updater\n");
    inst.waits.clear();
    inst.on_wait = nullptr;
    EXPECT_EQ(lock_db_scheduler(s), 1);
    EXPECT_TRUE(inst.waits.empty());
    EXPECT_FALSE(qv_test::exists(ulock));
    EXPECT_EQ(unlock_db_scheduler(s), 1);

    // One being written (no line end yet) counts as held, up to the time-out.
    inst.write("updater/ix.ulock", "locked by upd");
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(pass_scheduler(s), 0);
    EXPECT_EQ(inst.waits.size(), 5u);
    EXPECT_TRUE(errors.any_contains("was not free for 10 seconds")) << errors.last();
    EXPECT_EQ(inst.read("updater/ix.db"), "ADD one\n");
    EXPECT_FALSE(qv_test::exists(slock));
    EXPECT_TRUE(inst.calls().empty());
}

// A new patch is moved into place when none stands, else united with the standing one.
TEST(Scheduler, PatchesAreBroughtIn)
{
    Installation inst;
    scheduler *s = inst.make();
    ASSERT_NE(s, nullptr);
    for (const char *f : {"gindex/build/ix.rev.idx", "gindex/build/master.alph", "gindex/build/ix.rev.alph"})
        inst.write(f, "x\n");
    inst.write("updater/ix.db", "DEL u\n");
    ASSERT_EQ(pass_scheduler(s), 1);
    std::vector<std::string> calls = inst.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], "_gindex -build_patch -mmap 2 -prefix ix.rev -del_doc ix.doc.del -config " + inst.home +
                            "/config/field.txt");
    EXPECT_EQ(inst.read("gindex/build/ix.mip"), "-build_patch\n");
    EXPECT_FALSE(inst.has("gindex/build/ix.rev.mip"));
    EXPECT_EQ(inst.inode("gindex/live/ix.mip"), inst.inode("gindex/build/ix.mip"));

    inst.write("updater/ix.db", "BLN t\n");
    ASSERT_EQ(pass_scheduler(s), 1);
    calls = inst.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_TRUE(contains({calls[1]}, "-build_patch -mmap 2 -prefix ix.rev -del_bln ix.bln.del -add_bln ix.bln.add"));
    EXPECT_EQ(calls[2], "_gindex -union_patch -prefix ix -prefix2 ix.rev -newprefix ix.umip");
    EXPECT_EQ(inst.read("gindex/build/ix.mip"), "-union_patch\n");
    EXPECT_EQ(inst.inode("gindex/live/ix.mip"), inst.inode("gindex/build/ix.mip"));
    EXPECT_EQ(inst.inode("gindex/live/ix.alph"), inst.inode("gindex/build/ix.rev.alph"));

    // The change files of the last database are not applied again with the next one.
    inst.write("updater/ix.db", "nothing\n");
    ASSERT_EQ(pass_scheduler(s), 1);
    EXPECT_EQ(inst.calls(), std::vector<std::string>{"_feedconv -db_prefix ix"});
}

// The daily merge runs on the first pass at or after its time, once a day; a pass with
// nothing to do only waits for the next one.
TEST(Scheduler, DailyCycleOncePerDay)
{
    Installation inst;
    scheduler *s = inst.make("DAILY_CYCLE_TIME=3600\nCYCLE_INTERVAL=60\n");
    ASSERT_NE(s, nullptr);
    static time_t clock;
    s->now = [](scheduler *) { return clock; };
    auto at = [](int day, int hour, int minute) {
        struct tm t = {};
        t.tm_year = 126;
        t.tm_mon = 4;
        t.tm_mday = day;
        t.tm_hour = hour;
        t.tm_min = minute;
        t.tm_isdst = -1;
        return mktime(&t);
    };
    clock = at(10, 0, 30);
    EXPECT_EQ(pass_scheduler(s), 1);   // before its time, no database, no live index
    EXPECT_TRUE(inst.calls().empty());
    EXPECT_EQ(inst.waits, std::vector<int>{60});
    EXPECT_EQ(s->servers[0], 0);
    EXPECT_EQ(s->done_today, 0);

    inst.write("gindex/build/ix.mip", "patch\n");
    inst.write("gindex/build/master.alph", "words\n");
    const char *const merge[] = {"_gindex -reverse_patch -prefix ix -newprefix ix.rev_patch",
                                 "_gindex -apply_patch -prefix ix -prefix2 ix.rev_patch -newprefix ix.app_patch",
                                 "_gindex -reverse -prefix ix -newprefix ix.rev -op",
                                 "_gindex -create_mmap -prefix ix.rev -op"};
    for (const auto &[day, hour, runs] : {std::tuple{11, 2, true}, {11, 23, false}, {12, 0, false}, {12, 1, true}}) {
        if (runs)
            inst.write("gindex/build/ix.mip", "patch\n");
        clock = at(day, hour, 0);
        EXPECT_EQ(pass_scheduler(s), 1);
        std::vector<std::string> calls = inst.calls();
        if (!runs) {
            EXPECT_TRUE(calls.empty()) << day << " " << hour;   // an idle restart at most
            continue;
        }
        ASSERT_EQ(calls.size(), 4u) << day << " " << hour;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(calls[i], merge[i]);
        EXPECT_FALSE(inst.has("gindex/build/ix.mip"));
        EXPECT_EQ(inst.inode("gindex/build/ix.idx"), inst.inode("gindex/build/ix.app_patch.idx"));
        EXPECT_EQ(inst.inode("gindex/live/ix.sidx"), inst.inode("gindex/build/ix.rev.sidx"));
        EXPECT_EQ(inst.inode("gindex/live/ix.alph"), inst.inode("gindex/build/master.alph"));
    }
}

// The program refuses settings that would put outside text into paths and stops with status 1.
TEST(Scheduler, ProgramRefusesUnsafeSettings)
{
    Installation inst;
    inst.write("bad.cfg", "HOMEDIR=" + inst.home + "\nPREFIX=ix x\nDOC_TYPE=news\n");
    const std::string program = qv_test::build_path("qvlib/qvidx/services/qv_scheduler");
    const auto [status, output] = qv_test::run_shell(program + " " + inst.home + "/bad.cfg 2>&1");
    EXPECT_EQ(status, 1) << output;
    EXPECT_NE(output.find("scheduler: PREFIX and DOC_TYPE must be made of"), std::string::npos) << output;
    EXPECT_EQ(qv_test::run_shell(program + " 2>&1").first, 2);
}

// One byte from the other process, or false once it is gone or 20 s have passed.
static bool read_within(int fd, char *c)
{
    struct pollfd p = {fd, POLLIN, 0};
    return poll(&p, 1, 20000) == 1 && read(fd, c, 1) == 1;
}

// The scheduler and an updater in two processes share one set of lock files: the scheduler
// waits while the updater holds its lock, and the updater cannot take its lock while the
// scheduler holds its own. Each step of the child is driven through pipes, not the clock.
TEST(Scheduler, SharesTheDatabaseLockWithAnUpdaterProcess)
{
    Installation inst;
    scheduler *s = inst.make("LOCK_TIMEOUT=20\n");
    ASSERT_NE(s, nullptr);
    inst.write("upd.cfg", "DB_PREFIX=" + inst.home + "/updater/ix\n");
    int to_child[2], to_parent[2];
    ASSERT_EQ(pipe(to_child), 0);
    ASSERT_EQ(pipe(to_parent), 0);
    const std::string config = inst.home + "/upd.cfg";
    const pid_t child = fork();
    if (child == 0) {
        close(to_child[1]);
        close(to_parent[0]);
        updater *u = init_updater(config.c_str());
        char c = u != nullptr && lock_db_updater(u, 5000) == 1 ? 'L' : 'F';
        if (write(to_parent[1], &c, 1) == 1 && read_within(to_child[0], &c)) {
            c = unlock_db_updater(u) == 1 ? 'U' : 'F';
            if (write(to_parent[1], &c, 1) == 1 && read_within(to_child[0], &c)) {
                c = lock_db_updater(u, 0) == 0 ? 'W' : 'F';
                if (write(to_parent[1], &c, 1) == 1)
                    (void)read_within(to_child[0], &c);
            }
        }
        free_updater(u);
        _exit(0);
    }
    ASSERT_GT(child, 0);
    close(to_child[0]);
    close(to_parent[1]);
    auto say = [&](char c) { EXPECT_EQ(write(to_child[1], &c, 1), 1); };
    auto hear = [&]() {
        char c = 0;
        EXPECT_TRUE(read_within(to_parent[0], &c));   // fails at once if the child died
        return c;
    };
    EXPECT_EQ(hear(), 'L');
    EXPECT_EQ(inst.read("updater/ix.ulock"), "locked by updater\n");
    inst.on_wait = [&]() {
        EXPECT_FALSE(qv_test::exists(inst.home + "/updater/ix.slock"));
        if (inst.waits.size() == 2) {
            say('u');
            EXPECT_EQ(hear(), 'U');
        }
    };
    EXPECT_EQ(lock_db_scheduler(s), 1);
    EXPECT_EQ(inst.waits, (std::vector<int>{2, 2}));
    say('t');
    EXPECT_EQ(hear(), 'W');   // the updater gave way to the scheduler's lock
    EXPECT_FALSE(qv_test::exists(inst.home + "/updater/ix.ulock"));
    EXPECT_EQ(unlock_db_scheduler(s), 1);
    say('q');
    close(to_child[1]);
    close(to_parent[0]);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A command that leaves only part of an index moves nothing into place: the main index keeps
// its .idx and .td together, and the aux index and the patch stay for the next merge.
TEST(Scheduler, PartialOutputsReplaceNothing)
{
    Installation inst;
    scheduler *s = inst.make("DAILY_CYCLE_TIME=0\n");
    ASSERT_NE(s, nullptr);
    for (const char *f : {"ix.idx", "ix.td", "ix.aux.idx", "ix.aux.td", "ix.aux.alph", "master.alph"})
        inst.write(std::string("gindex/build/") + f, std::string("old ") + f + "\n");
    inst.write("half-union", ".idx");
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(pass_scheduler(s), 0);
        EXPECT_TRUE(errors.any_contains("the command left no ix.uni.td")) << errors.last();
    }
    EXPECT_EQ(inst.read("gindex/build/ix.idx"), "old ix.idx\n");
    EXPECT_EQ(inst.read("gindex/build/ix.td"), "old ix.td\n");
    EXPECT_TRUE(inst.has("gindex/build/ix.aux.idx"));

    unlink((inst.home + "/half-union").c_str());
    inst.write("half-apply_patch", ".td");
    inst.write("gindex/build/ix.mip", "patch\n");
    s->done_today = 0;
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(pass_scheduler(s), 0);
        EXPECT_TRUE(errors.any_contains("the command left no ix.app_patch.idx")) << errors.last();
    }
    EXPECT_EQ(inst.read("gindex/build/ix.td"), "old ix.td\n");
    EXPECT_EQ(inst.read("gindex/build/ix.idx"), "old ix.idx\n");
    EXPECT_TRUE(inst.has("gindex/build/ix.mip"));
}

// The change files of a database are gone by the next pass: a failed deletion patch still
// lets the same database's new documents be indexed, and the pass reports the failure.
TEST(Scheduler, FailedStepKeepsTheOtherChanges)
{
    Installation inst;
    scheduler *s = inst.make();
    ASSERT_NE(s, nullptr);
    inst.write("updater/ix.db", "ADD one\n");
    ASSERT_EQ(pass_scheduler(s), 1);
    inst.calls();
    inst.write("fail-build_patch", "");
    inst.write("updater/ix.db", "DEL u\nADD two\n");
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(pass_scheduler(s), 0);
        EXPECT_TRUE(errors.any_contains("_gindex failed with status 3")) << errors.last();
    }
    const std::vector<std::string> calls = inst.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_TRUE(contains({calls[1]}, "-build_patch -mmap 2 -prefix ix.rev -del_doc ix.doc.del"));
    EXPECT_TRUE(contains({calls[2]}, "-build -prefix ix.aux -flatsite ix.doc.add"));
    EXPECT_TRUE(inst.has("gindex/build/ix.aux.idx"));
    EXPECT_EQ(inst.inode("gindex/live/ix.aux1.idx"), inst.inode("gindex/build/ix.aux.idx"));
}
