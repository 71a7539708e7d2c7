// Bounded stress of the locks: every acquisition form of qvrwlock from several threads, and
// several processes on one lock file, one of them killed while it holds. Exclusion is
// checked with atomic counts of the holders, progress by a watchdog, and every bounded
// form must answer within its time-out plus generous scheduling slack (slow machines,
// sanitizers): a check that the bound holds, not a speed measurement.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <random>
#include <sys/mman.h>
#include <thread>
#include <vector>

#include "qvthread/file_rwlock.h"
#include "qvthread/qvrwlock.h"
#include "qvthread/tests/file_rwlock_test_support.h"
#include "qvthread/tests/thread_test_support.h"

using namespace file_rwlock_test;

namespace {

using steady = std::chrono::steady_clock;

constexpr auto kRunFor = std::chrono::milliseconds(1500);
constexpr long kFewestSteps = 600;   // mixed even where the machine is too busy to do much in kRunFor
constexpr auto kStall = std::chrono::seconds(15);   // no progress this long is a hang
// Beyond its time-out a bounded form may take this long to be scheduled again: many times
// any delay of a loaded machine under a sanitizer.
constexpr auto kBoundSlack = std::chrono::seconds(10);
constexpr auto kGiveUp = std::chrono::minutes(2);   // processes left running by a failed test end by themselves

// Holders inside the lock, and what went wrong, shared by every thread or process.
struct Tally {
    std::atomic<int> readers{0};
    std::atomic<int> writers{0};
    std::atomic<int> exclusion_broken{0};
    std::atomic<int> bound_overrun{0};
    std::atomic<long> progress{0};
    std::atomic<long> refused{0};
    std::atomic<int> running{0};   // workers not yet done
    std::atomic<long> held{0};     // holds obtained
    std::atomic<int> stop{0};      // the test has seen enough

    void enter_read()
    {
        readers++;
        if (writers.load() != 0)
            exclusion_broken++;
    }
    void leave_read() { readers--; }
    void enter_write()
    {
        if (writers.fetch_add(1) != 0 || readers.load() != 0)
            exclusion_broken++;
    }
    void leave_write() { writers--; }
    // A bounded form that answered: within its time-out plus slack?
    void answered(steady::time_point start, uint32_t ms)
    {
        if (steady::now() - start > std::chrono::milliseconds(ms) + kBoundSlack)
            bound_overrun++;
    }
};

// Waits until every worker is done; fails (and ends the program, as a hang would) when
// progress stops for kStall.
void watch(const Tally &tally, const std::function<bool()> &all_done)
{
    long seen = tally.progress.load();
    auto last_change = steady::now();
    while (!all_done()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const long now_seen = tally.progress.load();
        if (now_seen != seen) {
            seen = now_seen;
            last_change = steady::now();
        } else if (steady::now() - last_change > kStall) {
            fprintf(stderr, "lock stress: no progress for %lld s: readers %d writers %d\n",
                    static_cast<long long>(kStall.count()), tally.readers.load(), tally.writers.load());
            std::abort();
        }
    }
}

// One step of a qvrwlock worker: one acquisition form chosen at random, the hold checked
// and given back.
void rwlock_step(qvrwlock *rw, Tally &tally, std::mt19937 &random)
{
    const uint32_t ms = std::uniform_int_distribution<uint32_t>(0, 20)(random);
    const auto start = steady::now();
    switch (std::uniform_int_distribution<int>(0, 8)(random)) {
    case 0:
        lock_reader_qvrwlock(rw);
        tally.enter_read();
        tally.leave_read();
        unlock_reader_qvrwlock(rw);
        break;
    case 1: {
        const int got = lock_reader_with_timeout_qvrwlock(rw, ms);
        tally.answered(start, ms);
        if (got == 0) {
            tally.refused++;
            break;
        }
        tally.enter_read();
        tally.leave_read();
        unlock_reader_qvrwlock(rw);
        break;
    }
    case 2:
        lock_writer_qvrwlock(rw);
        tally.enter_write();
        tally.leave_write();
        unlock_writer_qvrwlock(rw);
        break;
    case 3:
    case 4: {
        const int got = std::uniform_int_distribution<int>(0, 1)(random) == 0
                            ? lock_writer_with_timeout_qvrwlock(rw, ms)
                            : lock_single_writer_with_timeout_qvrwlock(rw, ms);
        tally.answered(start, ms);
        if (got == 0) {
            tally.refused++;
            break;
        }
        tally.enter_write();
        tally.leave_write();
        unlock_writer_qvrwlock(rw);
        break;
    }
    case 5:
        if (lock_single_writer_qvrwlock(rw) == 0) {
            tally.refused++;
            break;
        }
        tally.enter_write();
        tally.leave_write();
        unlock_writer_qvrwlock(rw);
        break;
    case 6:
        // The unbounded conversion gives the read hold up before it waits.
        lock_reader_qvrwlock(rw);
        tally.enter_read();
        tally.leave_read();
        change_reader_into_writer_qvrwlock(rw);
        tally.enter_write();
        tally.leave_write();
        unlock_writer_qvrwlock(rw);
        break;
    case 7: {
        lock_reader_qvrwlock(rw);
        tally.enter_read();
        const auto converting = steady::now();
        const int got = change_reader_into_writer_with_timeout_qvrwlock(rw, ms);
        tally.answered(converting, ms);
        if (got == 0) {
            tally.refused++;
            tally.leave_read();
            unlock_reader_qvrwlock(rw);
            break;
        }
        tally.leave_read();
        tally.enter_write();
        tally.leave_write();
        unlock_writer_qvrwlock(rw);
        break;
    }
    default:
        lock_writer_qvrwlock(rw);
        tally.enter_write();
        tally.leave_write();
        tally.readers++;   // counted as a reader before others can be let in
        change_writer_into_reader_qvrwlock(rw);
        if (tally.writers.load() != 0)
            tally.exclusion_broken++;
        tally.leave_read();
        unlock_reader_qvrwlock(rw);
        break;
    }
    tally.progress++;
}

}  // namespace

TEST(LockStress, QvRwLockKeepsExclusionBoundsAndProgressUnderEveryForm)
{
    qvrwlock *rw = init_qvrwlock();
    ASSERT_NE(rw, nullptr);
    Tally tally;
    std::atomic<int> running{0};
    std::vector<std::thread> workers;
    const auto until = steady::now() + kRunFor;
    for (unsigned seed = 1; seed <= 6; seed++) {
        running++;
        workers.emplace_back([&, seed] {
            std::mt19937 random(seed);
            while (steady::now() < until || tally.progress.load() < kFewestSteps)
                rwlock_step(rw, tally, random);
            running--;
        });
    }
    watch(tally, [&] { return running.load() == 0; });
    for (std::thread &worker : workers)
        worker.join();
    EXPECT_EQ(tally.exclusion_broken.load(), 0);
    EXPECT_EQ(tally.bound_overrun.load(), 0);
    EXPECT_GT(tally.progress.load(), 0);
    const qvrwlock_counts counts = get_counts_qvrwlock(rw);
    EXPECT_EQ(counts.readers, 0u);
    EXPECT_EQ(counts.writers, 0u);
    EXPECT_EQ(counts.waiting_writers, 0u);
    free_qvrwlock(rw);
}

namespace {

// One process of the file stress: bounded read and write holds until the test says stop.
int file_worker(const std::string &path, Tally &tally, unsigned seed, steady::time_point give_up)
{
    free_file_rwlock();   // a new process: forget the test process's entries
    set_poll_interval_file_rwlock(2);
    std::mt19937 random(seed);
    while (tally.stop.load() == 0 && steady::now() < give_up) {
        const uint32_t ms = std::uniform_int_distribution<uint32_t>(0, 50)(random);
        const bool write = std::uniform_int_distribution<int>(0, 2)(random) == 0;
        const auto start = steady::now();
        file_rwlock *entry = write ? acquire_file_write_lock_with_timeout(path.c_str(), ms)
                                   : acquire_file_read_lock_with_timeout(path.c_str(), ms);
        tally.answered(start, ms);
        if (entry == nullptr) {
            tally.refused++;
        } else if (write) {
            tally.held++;
            tally.enter_write();
            tally.leave_write();
            release_file_write_lock(entry);
        } else {
            tally.held++;
            tally.enter_read();
            tally.leave_read();
            release_file_read_lock(entry);
        }
        tally.progress++;
    }
    tally.running--;
    return 0;
}

}  // namespace

// Processes take bounded holds of one file; one of them takes the write hold and is killed
// while it holds. Nobody gets in while it holds, everybody goes on after its death, and at
// the end a process that never used the file gets the write hold at once.
TEST(LockStress, FileLockKeepsExclusionAcrossProcessesAndOutlivesAKilledHolder)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.at("index.lock");
    void *shared = mmap(nullptr, sizeof(Tally), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    Tally &tally = *new (shared) Tally;

    Child victim = start_child([&](int in, int out) {
        free_file_rwlock();
        if (acquire_file_write_lock(path.c_str()) == nullptr)
            return 2;
        tally.enter_write();   // counted while it holds
        send(out, 'L');
        receive(in);
        return 0;
    });
    ASSERT_EQ(receive(victim.from_child), 'L');
    const auto give_up = steady::now() + kGiveUp;
    std::vector<Child> workers;
    for (unsigned seed = 1; seed <= 4; seed++) {
        tally.running++;
        workers.push_back(start_child([&, seed](int, int) { return file_worker(path, tally, seed, give_up); }));
    }
    // The others run against the held file a while: their refusals show they tried.
    EXPECT_TRUE(thread_test::eventually([&] { return tally.refused.load() >= 8; }));
    EXPECT_EQ(tally.held.load(), 0);
    tally.leave_write();   // before the kill, so that nothing counts a dead holder
    kill_child(victim);
    // Its death frees the file: the others get holds again, and go on mixing a while.
    EXPECT_TRUE(thread_test::eventually([&] { return tally.held.load() > 0 || tally.running.load() == 0; }));
    const long after_kill = tally.progress.load();
    EXPECT_TRUE(thread_test::eventually([&] { return tally.progress.load() >= after_kill + 200 || tally.running.load() == 0; }));
    tally.stop = 1;

    watch(tally, [&] { return tally.running.load() == 0; });
    for (Child &worker : workers)
        EXPECT_EQ(finish(worker), 0);
    EXPECT_GT(tally.held.load(), 0);
    EXPECT_EQ(tally.exclusion_broken.load(), 0);
    EXPECT_EQ(tally.bound_overrun.load(), 0);

    const auto start = steady::now();
    file_rwlock *entry = acquire_file_write_lock_with_timeout(path.c_str(), 5000);
    EXPECT_NE(entry, nullptr);
    EXPECT_LT(steady::now() - start, std::chrono::milliseconds(5000));
    if (entry != nullptr)
        release_file_write_lock(entry);
    EXPECT_EQ(first_byte(path), '0');
    tally.~Tally();
    munmap(shared, sizeof(Tally));
}
