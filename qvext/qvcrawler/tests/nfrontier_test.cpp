// Tests of the frontier queues: per-host order and politeness under a stepped clock, the
// shared schedule of one queue, spill files of exactly c URLs with the order kept across
// rings and files, blocked hosts, save and load into a fresh frontier, segment numbers found
// by load, reset, and the faults of missing, short, long and corrupt files.
#include "qvcrawler/nfrontier.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string.h"

namespace {

// Time stands still until a test moves it, so due times can be checked to the second.
struct StepClock {
    uint32_t now = 1000;
};

// The frontier hands back the pointer given to set_clock_nfrontier, here the fixture's clock,
// which therefore has to live as long as the frontier is used.
uint32_t step_clock(void *data)
{
    return static_cast<StepClock *>(data)->now;
}

class NFrontierTest : public testing::Test {
  protected:
    // Builds a frontier of n queues with ring size c on the scratch directory. EXPECT is used
    // because gtest's ASSERT cannot stand in a function that returns a value.
    nfrontier *make(uint32_t n, uint32_t c)
    {
        nfrontier *f = init_nfrontier(dir.path().c_str(), n, c);
        EXPECT_NE(f, nullptr);
        if (f != nullptr) {
            set_clock_nfrontier(f, step_clock, &clock);
            // The frontier exists before its clock is replaced, so the due times are set by hand;
            // values from another clock would mean nothing next to 1000.
            for (uint32_t i = 0; i < n; i++)
                f->next_times[i] = clock.now;
        }
        return f;
    }
    // Every URL the frontier gives while the clock jumps ahead whenever it is asked to wait.
    std::vector<std::string> take_all(nfrontier *f)
    {
        std::vector<std::string> urls;
        d_string *url = init_d_string(64);
        uint32_t due = 0;
        // The bound ends the loop even if the frontier never reports that it is empty; the test
        // then fails on its comparison instead of hanging.
        for (int guard = 0; guard < 1000000; guard++) {
            const int answer = next_url_nfrontier(url, &due, f);
            if (answer == NFRONTIER_EMPTY)
                break;
            // due holds the moment the earliest queue may be asked, so jumping straight there lets
            // the next call succeed without stepping through the wait.
            if (answer == NFRONTIER_NOT_DUE)
                clock.now = due;
            else
                urls.emplace_back(url->buff, url->length);
        }
        free_d_string(url);
        return urls;
    }
    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        if (DIR *d = opendir(dir.path().c_str())) {
            // Skipping names with a leading dot leaves out "." and "..". The sort is needed
            // because readdir promises no order.
            while (dirent *e = readdir(d))
                if (e->d_name[0] != '.')
                    names.push_back(e->d_name);
            closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    qv_test::ScratchDir dir;
    StepClock clock;
};

TEST_F(NFrontierTest, OneHostIsAskedOncePerIntervalAndWaitsAreAnnounced)
{
    nfrontier *f = make(7, 4);
    // Traced: the first URL goes out at 1000, which makes the queue due again at 1000 + 30 = 1030.
    // At 1029 the answer is still a wait, and at 1030 itself the second URL is given, so the due
    // time is inclusive.
    f->interval = 30;
    ASSERT_EQ(add_url_nfrontier(f, "http://a.example:8080/1", nullptr), 1);
    ASSERT_EQ(add_url_nfrontier(f, "http://a.example:8080/2", nullptr), 1);
    EXPECT_EQ(get_size_nfrontier(f), 2u);
    d_string *url = init_d_string(16);
    uint32_t due = 0;
    ASSERT_EQ(next_url_nfrontier(url, &due, f), NFRONTIER_TAKEN);
    EXPECT_STREQ(url->buff, "http://a.example:8080/1");
    EXPECT_EQ(due, 1000u);
    clock.now = 1029;
    EXPECT_EQ(next_url_nfrontier(url, &due, f), NFRONTIER_NOT_DUE);
    EXPECT_EQ(due, 1030u);
    clock.now = 1030;
    ASSERT_EQ(next_url_nfrontier(url, &due, f), NFRONTIER_TAKEN);
    EXPECT_STREQ(url->buff, "http://a.example:8080/2");
    EXPECT_EQ(due, 1030u);
    // With nothing held the answer is EMPTY and not NOT_DUE, although the interval after the last
    // take has not passed.
    EXPECT_EQ(next_url_nfrontier(url, &due, f), NFRONTIER_EMPTY);
    free_d_string(url);
    free_nfrontier(f);
}

TEST_F(NFrontierTest, HostsKeepTheirOwnOrderAndTheEarliestQueueGoesFirst)
{
    nfrontier *f = make(64, 3);
    f->interval = 10;
    // The hosts differ in scheme, port and form, one having no dot at all, and each gets three
    // URLs numbered in the order they must come back.
    const std::vector<std::string> hosts = {"http://a.test", "https://b.test", "http://c.test:81", "ftp://x"};
    for (const std::string &h : hosts)
        for (int k = 0; k < 3; k++)
            add_url_nfrontier(f, (h + "/" + std::to_string(k)).c_str(), nullptr);
    std::vector<std::vector<std::string>> seen(hosts.size());
    std::vector<uint32_t> last_time(hosts.size(), 0);
    d_string *url = init_d_string(16);
    uint32_t due = 0;
    for (int guard = 0; guard < 1000; guard++) {
        const int answer = next_url_nfrontier(url, &due, f);
        if (answer == NFRONTIER_EMPTY)
            break;
        if (answer == NFRONTIER_NOT_DUE) {
            // An announced wait must lie strictly ahead; a due time equal to now would keep this
            // loop from moving on.
            EXPECT_GT(due, clock.now);
            clock.now = due;
            continue;
        }
        const std::string u = url->buff;
        // The host is compared together with the slash after it, so a URL is credited to a host on
        // a full match, not on a shared beginning.
        for (size_t h = 0; h < hosts.size(); h++)
            if (u.rfind(hosts[h] + "/", 0) == 0) {
                // The first URL of a host has no earlier take to be measured against.
                if (!seen[h].empty()) {
                    EXPECT_GE(clock.now, last_time[h] + 10) << u;   // distinct queues here
                }
                seen[h].push_back(u);
                last_time[h] = clock.now;
            }
    }
    for (size_t h = 0; h < hosts.size(); h++)
        EXPECT_EQ(seen[h], (std::vector<std::string>{hosts[h] + "/0", hosts[h] + "/1", hosts[h] + "/2"}));
    free_d_string(url);
    free_nfrontier(f);
}

TEST_F(NFrontierTest, OneQueueMakesEveryHostShareOneSchedule)
{
    // With one queue both hosts fall into it, so taking a's URL at 1000 holds back b's until 1005
    // even though b was not asked yet.
    nfrontier *f = make(1, 2);
    f->interval = 5;
    add_url_nfrontier(f, "http://a/1", nullptr);
    add_url_nfrontier(f, "http://b/1", nullptr);
    d_string *url = init_d_string(16);
    uint32_t due = 0;
    EXPECT_EQ(next_url_nfrontier(url, &due, f), NFRONTIER_TAKEN);
    EXPECT_EQ(next_url_nfrontier(url, &due, f), NFRONTIER_NOT_DUE);
    EXPECT_EQ(due, 1005u);
    free_d_string(url);
    free_nfrontier(f);
}

TEST_F(NFrontierTest, SpillFilesHoldExactlyCUrlsAndTheOrderHolds)
{
    const uint32_t c = 3;
    nfrontier *f = make(1, c);
    std::vector<std::string> added;
    // A full tail is spilled when the next URL arrives, not when it fills up. URLs 0 to 2 fill the
    // head, 3 to 5 the tail, and number 6 sends those three to segment 0; number 15 does the same
    // for 12 to 14, leaving 15 and 16 in the tail.
    for (int k = 0; k < 17; k++) {
        added.push_back("http://h/" + std::to_string(k));
        ASSERT_EQ(add_url_nfrontier(f, added.back().c_str(), nullptr), 1);
    }
    // 3 in the head, 3 + 3 + 3 + 3 in segments 0 to 3, 2 in the tail.
    EXPECT_EQ(files(), (std::vector<std::string>{"nfrontier.0.0.txt", "nfrontier.0.1.txt", "nfrontier.0.2.txt",
                                                 "nfrontier.0.3.txt"}));
    for (int s = 0; s < 4; s++) {
        std::string want;
        // Segment s starts after the head's three and the 3 * s URLs spilled earlier: segment 2
        // holds 9, 10 and 11, one to a line.
        for (int k = 3 * s + 3; k < 3 * s + 6; k++)
            want += "http://h/" + std::to_string(k) + "\n";
        EXPECT_EQ(qv_test::bytes_of_file(dir.at("nfrontier.0." + std::to_string(s) + ".txt")), want);
    }
    // Taking some and adding more in between keeps one order through rings and files.
    std::vector<std::string> taken;
    d_string *url = init_d_string(16);
    uint32_t due = 0;
    // Five takes use up the head and go two into segment 0, so the later adds meet a queue that is
    // partly read. The interval is left as created, and no clock step is needed between takes.
    for (int k = 0; k < 5; k++) {
        ASSERT_EQ(next_url_nfrontier(url, &due, f), NFRONTIER_TAKEN);
        taken.emplace_back(url->buff);
    }
    for (int k = 17; k < 30; k++) {
        added.push_back("http://h/" + std::to_string(k));
        add_url_nfrontier(f, added.back().c_str(), nullptr);
    }
    for (const std::string &u : take_all(f))
        taken.push_back(u);
    EXPECT_EQ(taken, added);
    EXPECT_EQ(get_size_nfrontier(f), 0u);
    // A segment's file is removed once it has been read, so a drained queue leaves nothing on
    // disk.
    EXPECT_TRUE(files().empty());
    free_d_string(url);
    free_nfrontier(f);
}

TEST_F(NFrontierTest, BlockedHostsAreDroppedExceptAQueuesLastUrl)
{
    nfrontier *f = make(1, 4);
    // The value decides, not the presence of the key: "bad" with 1 is blocked, "fine" with 0 is
    // not.
    f->blocked_hosts = init_hash_string(100, 0);
    add_elt_hash_string(f->blocked_hosts, "bad", 1);
    add_elt_hash_string(f->blocked_hosts, "fine", 0);
    for (const char *u : {"http://bad/1", "http://bad/2", "http://fine/1", "http://bad/3", "http://bad/4"})
        add_url_nfrontier(f, u, nullptr);
    // bad/1 and bad/2 are passed over on the way to fine/1, then bad/3. bad/4 is the last URL in
    // the queue and is given although its host is blocked, so a caller can still receive such a
    // URL.
    EXPECT_EQ(take_all(f), (std::vector<std::string>{"http://fine/1", "http://bad/4"}));
    EXPECT_EQ(get_size_nfrontier(f), 0u);
    free_nfrontier(f);   // frees the dictionary too
}

TEST_F(NFrontierTest, SaveThenLoadIntoAFreshFrontierGivesTheSameUrlsInOrder)
{
    const uint32_t n = 5, c = 4;
    nfrontier *f = make(n, c);
    std::vector<std::string> added;
    // Nine hosts spread over five queues, so at least one queue mixes hosts, and 200 URLs are far
    // more than the rings of four can hold, which forces segments onto disk.
    for (int k = 0; k < 200; k++) {
        added.push_back("http://host" + std::to_string(k % 9) + ".test/p" + std::to_string(k));
        add_url_nfrontier(f, added.back().c_str(), nullptr);
    }
    d_string *url = init_d_string(16);
    uint32_t due = 0;
    std::vector<std::string> before_save;
    // Taking eleven first means that the save starts from heads that are partly used, not from a
    // frontier just filled.
    for (int k = 0; k < 11; k++) {
        ASSERT_EQ(next_url_nfrontier(url, &due, f), NFRONTIER_TAKEN);
        before_save.emplace_back(url->buff);
    }
    ASSERT_EQ(save_nfrontier(f), 1);
    const uint32_t held = get_size_nfrontier(f);

    // g works on the same directory with the same n and c: n decides which queue a URL belongs to,
    // and c how many URLs a segment holds.
    nfrontier *g = make(n, c);
    ASSERT_EQ(load_nfrontier(g), 1);
    EXPECT_EQ(get_size_nfrontier(g), held);
    // Per queue, both give the same sequence.
    auto per_queue = [&](nfrontier *x) {
        // URLs are sorted by queue because the order between queues depends on the schedule, while
        // the order inside one queue is what save and load must keep.
        std::vector<std::vector<std::string>> q(n);
        for (const std::string &u : take_all(x))
            q[queue_of_url_nfrontier(x, u.c_str())].push_back(u);
        return q;
    };
    const auto from_g = per_queue(g);
    free_nfrontier(g);   // the segments are read: f is left with its rings
    for (uint32_t i = 0; i < n; i++) {
        // The expected sequence comes from the list of added URLs, less the eleven already taken.
        // It can't be drawn from f, whose segment files g has consumed.
        std::vector<std::string> want;
        for (const std::string &u : added)
            if (queue_of_url_nfrontier(f, u.c_str()) == i &&
                std::find(before_save.begin(), before_save.end(), u) == before_save.end())
                want.push_back(u);
        EXPECT_EQ(from_g[i], want) << "queue " << i;
    }
    free_d_string(url);
    free_nfrontier(f);
}

TEST_F(NFrontierTest, LoadCountsSegmentFilesByTheirNumbers)
{
    const uint32_t c = 2;
    // The first number in a name is the queue and the second the segment. The numbers start at 3
    // and leave out 4, so load can't take the first segment to be 0 or the range to be unbroken.
    dir.write("nfrontier.0.3.txt", "http://a/1\nhttp://a/2\n");
    dir.write("nfrontier.0.5.txt", "http://a/3\nhttp://a/4\n");
    dir.write("nfrontier.0.tail.txt", "http://a/5\n");
    dir.write("nfrontier.9.1.txt", "http://ignored\n");      // index not below n
    dir.write("nfrontier.0.x.txt", "http://ignored\n");      // no segment number
    dir.write("nfrontier.99999999999.1.txt", "http://x\n");  // index past 32 bits
    dir.write("other.0.1.txt", "http://ignored\n");
    nfrontier *f = make(1, c);
    ASSERT_EQ(load_nfrontier(f), 1);
    host_queue *q = f->queues[0];
    // first_segment is the lowest number found and next_segment one past the highest, 5 + 1 = 6.
    // nb_segments counts the files, 2, and not the span of 3.
    EXPECT_EQ(q->first_segment, 3u);
    EXPECT_EQ(q->next_segment, 6u);
    EXPECT_EQ(q->nb_segments, 2u);
    // Two segments of c = 2 URLs and the one in the tail make 5.
    EXPECT_EQ(get_size_nfrontier(f), 2 * c + 1);
    qv_test::ErrorRecorder errors;   // segment 4 is a gap: reported, skipped, nothing lost
    EXPECT_EQ(take_all(f), (std::vector<std::string>{"http://a/1", "http://a/2", "http://a/3", "http://a/4", "http://a/5"}));
    EXPECT_TRUE(errors.any_starts_with("missing spill segment "));
    EXPECT_EQ(get_size_nfrontier(f), 0u);
    free_nfrontier(f);
}

TEST_F(NFrontierTest, AMissingOrShortSegmentIsReportedAndItsUrlsLeaveTheCount)
{
    nfrontier *f = make(1, 2);
    for (int k = 0; k < 9; k++)
        add_url_nfrontier(f, ("http://h/" + std::to_string(k)).c_str(), nullptr);
    // head 0 1, segments 0: 2 3, 1: 4 5, 2: 6 7, tail 8.
    ASSERT_EQ(remove(dir.at("nfrontier.0.0.txt").c_str()), 0);
    // Overwrites segment 1 with one URL where it held two; with the two lost in segment 0, six of
    // the nine URLs are left to be given.
    dir.write("nfrontier.0.1.txt", "http://h/4\n");
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(take_all(f), (std::vector<std::string>{"http://h/0", "http://h/1", "http://h/4", "http://h/6",
                                                     "http://h/7", "http://h/8"}));
    // Exactly one message: the missing file raises it, the short one adds none.
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.raised()[0].code, QV_ERR_WARNING);
    EXPECT_EQ(errors.last(), "missing spill segment " + dir.at("nfrontier.0.0.txt") + "\n");
    // The three lost URLs were counted when added, so a zero here shows that they were taken off
    // again.
    EXPECT_EQ(get_size_nfrontier(f), 0u);
    free_nfrontier(f);
}

TEST_F(NFrontierTest, AQueueWhoseEverySpillFileIsGoneLeavesTheFrontierConsistent)
{
    // At c = 1 the four URLs lie in the head, segment 0, segment 1 and the tail, one in each.
    nfrontier *f = make(1, 1);
    for (int k = 0; k < 4; k++)
        add_url_nfrontier(f, ("http://h/" + std::to_string(k)).c_str(), nullptr);
    d_string *url = init_d_string(16);
    uint32_t due = 0;
    ASSERT_EQ(next_url_nfrontier(url, &due, f), NFRONTIER_TAKEN);   // h/0 from the head
    for (const char *name : {"nfrontier.0.0.txt", "nfrontier.0.1.txt"})
        remove(dir.at(name).c_str());
    qv_test::ErrorRecorder errors;
    // The previous take did not refill the head, or h/1 would already be in memory and be given
    // here. Now both missing segments have to be passed over within one call, and the tail
    // supplies h/3.
    ASSERT_EQ(next_url_nfrontier(url, &due, f), NFRONTIER_TAKEN);
    EXPECT_STREQ(url->buff, "http://h/3");
    EXPECT_EQ(next_url_nfrontier(url, &due, f), NFRONTIER_EMPTY);
    EXPECT_EQ(get_size_nfrontier(f), 0u);
    EXPECT_FALSE(errors.any_starts_with("the "));   // no broken-books error
    free_d_string(url);
    free_nfrontier(f);
}

TEST_F(NFrontierTest, CorruptQueueFilesGiveErrorsNotCrashes)
{
    // Stands before the load so that the messages of both the load and the later takes are
    // recorded.
    qv_test::ErrorRecorder errors;
    dir.write("nfrontier.0.head.txt", "http://a/1\nhttp://a/2\nhttp://a/3\n");   // c is 2
    dir.write("nfrontier.0.0.txt", "http://a/4\nhttp://a/5\nhttp://a/6\n");
    nfrontier *f = make(1, 2);
    // A result of 0 does not mean that nothing was loaded: the first two URLs of the overlong head
    // are kept and the queue can still be used.
    EXPECT_EQ(load_nfrontier(f), 0);
    EXPECT_TRUE(errors.any_contains("this buffer contains too many data\n"));
    const std::vector<std::string> urls = take_all(f);
    // What goes past c is dropped from both files, a/3 from the head and a/6 from the segment, and
    // the count still ends at zero.
    EXPECT_EQ(urls, (std::vector<std::string>{"http://a/1", "http://a/2", "http://a/4", "http://a/5"}));
    EXPECT_TRUE(errors.any_contains("holds more than 2 urls"));
    EXPECT_EQ(get_size_nfrontier(f), 0u);
    free_nfrontier(f);
    // A frontier with no queues, or with rings that hold nothing, is refused with a null result.
    EXPECT_EQ(init_nfrontier(dir.path().c_str(), 0, 4), nullptr);
    EXPECT_EQ(init_nfrontier(dir.path().c_str(), 4, 0), nullptr);
    nfrontier *g = init_nfrontier(dir.at("missing").c_str(), 2, 2);
    // Loading from a directory that does not exist is reported as a failure, not treated as an
    // empty frontier.
    EXPECT_EQ(load_nfrontier(g), 0);
    free_nfrontier(g);
}

TEST_F(NFrontierTest, ResetEmptiesQueuesAndScheduleAndDueTimes)
{
    nfrontier *f = make(3, 2);
    f->interval = 100;
    // Two hosts get six URLs each, so a queue in use holds at least six at c = 2: two in the head,
    // two in the tail and one or more segments. The reset thus has rings, files and counts to
    // clear.
    for (int k = 0; k < 12; k++)
        add_url_nfrontier(f, ("http://r" + std::to_string(k % 2) + "/" + std::to_string(k)).c_str(), nullptr);
    d_string *url = init_d_string(16);
    uint32_t due = 0;
    // One take moves that queue's due time on by 100, so the reset has a pending wait to wipe out
    // as well.
    ASSERT_EQ(next_url_nfrontier(url, &due, f), NFRONTIER_TAKEN);
    reset_nfrontier(f);
    EXPECT_EQ(get_size_nfrontier(f), 0u);
    EXPECT_EQ(next_url_nfrontier(url, &due, f), NFRONTIER_EMPTY);
    for (uint32_t i = 0; i < 3; i++) {
        // Zero is below the stepped time, so no queue is left waiting after a reset.
        EXPECT_EQ(f->next_times[i], 0u);
        EXPECT_EQ(f->queues[i]->nb_urls, 0u);
        EXPECT_EQ(f->queues[i]->nb_segments, 0u);
    }
    // The frontier works on after a reset; due times restart from now.
    add_url_nfrontier(f, "http://again/1", nullptr);
    EXPECT_EQ(take_all(f), std::vector<std::string>{"http://again/1"});
    free_d_string(url);
    free_nfrontier(f);
}

TEST_F(NFrontierTest, TheRingWritersSurviveEveryFailingWrite)
{
    nfrontier *f = make(1, 3);
    // At c = 3 the five URLs put three in the head and two in the tail, so the save has two rings
    // to write and no segment gets in the way.
    for (int k = 0; k < 5; k++)
        add_url_nfrontier(f, ("http://w/" + std::to_string(k)).c_str(), nullptr);
    const std::string head = dir.at("nfrontier.0.head.txt");
    // The lambda must report success exactly when save_nfrontier gives 1; a write that failed
    // unnoticed would show up here.
    qv_test::run_output_failure_loop(head, [&] { return save_nfrontier(f) == 1; });
    free_nfrontier(f);
}

TEST_F(NFrontierTest, AFailedSpillKeepsTheTailAndRefusesTheUrl)
{
    nfrontier *f = make(1, 1);
    add_url_nfrontier(f, "http://s/0", nullptr);
    // At c = 1 the head and the tail are now both full, so the next URL can't be taken in without
    // a spill.
    add_url_nfrontier(f, "http://s/1", nullptr);
    qv_test::ErrorRecorder errors;
    {
        // The limit lasts for the inner block alone, so the write fails for s/2 and works again
        // for s/3. The recorder stands outside so that its messages can still be read afterwards.
        qv_test::FileSizeLimit cap(0);
        EXPECT_EQ(add_url_nfrontier(f, "http://s/2", nullptr), 0);
    }
    EXPECT_TRUE(errors.any_starts_with("can't write spill file "));
    // A failed spill leaves no partial file behind, which a later load would otherwise count as a
    // segment.
    EXPECT_FALSE(qv_test::exists(dir.at("nfrontier.0.0.txt")));
    EXPECT_EQ(get_size_nfrontier(f), 2u);
    // This add repeats the spill that failed, with s/1 still in the tail. The final order lacks
    // just s/2, the URL refused with 0.
    EXPECT_EQ(add_url_nfrontier(f, "http://s/3", nullptr), 1);
    EXPECT_EQ(take_all(f), (std::vector<std::string>{"http://s/0", "http://s/1", "http://s/3"}));
    free_nfrontier(f);
}

}  // namespace
