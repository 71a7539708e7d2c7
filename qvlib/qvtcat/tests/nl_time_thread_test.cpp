// One nl_time object shared by four threads, each with its own engine, query and result
// reused over every question: each thread answers what one thread alone answers.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "qvtcat/nl_time/nl_time.h"
#include "qvtcat/tests/nl_time_fixture.h"
#include "qvzp/qv_time.h"

namespace {

// A null member means that part is left out: the loop in answers then never sets that string on
// the query.
struct question {
    const char *day;
    const char *time;
};
const question kQuestions[] = {
    {"tomorrow", "4"}, {"next month 5th", nullptr}, {"12/25/2024", "at 5"},
    {"next friday", "2"}, {nullptr, "in 2"}, {"gibberish", nullptr},
};

// The object is only read here, while engine, query and result are created per call, so concurrent
// calls share nothing they write. The list is emptied at the start of every round, so what comes
// back is the last round, after the reused structures have seen every question before.
std::vector<std::string> answers(const nl_time *object, int rounds)
{
    nl_time_engine *engine = init_nl_time_engine();
    nl_time_query *query = init_nl_time_query();
    nl_time_result *result = init_nl_time_result();
    std::vector<std::string> all;
    std::tm eve{};
    // tm_year counts from 1900 and tm_mon from 0, so this is 2026-12-31 15:30. One day later lies
    // in another month and another year.
    eve.tm_year = 126;
    eve.tm_mon = 11;
    eve.tm_mday = 31;
    eve.tm_hour = 15;
    eve.tm_min = 30;
    set_clock_nl_time_query(query, static_cast<int64_t>(timegm(&eve)), "GMT");
    for (int round = 0; round < rounds; round++) {
        all.clear();
        for (const question &q : kQuestions) {
            clear_nl_time_query(query);
            if (q.day != nullptr)
                set_day_string_nl_time_query(query, q.day);
            if (q.time != nullptr)
                set_time_string_nl_time_query(query, q.time);
            // An answer is the return code, then date and time as packed numbers when the result
            // holds a time: code 1 with 2027-01-01 4:05 gives "1 20270101 405".
            std::string answer = std::to_string(get_time_nl_time(result, query, object, engine));
            if (const qv_time *t = get_qv_time_nl_time_result(result))
                answer += " " + std::to_string(t->year * 10000 + t->month * 100 + t->day) + " " +
                          std::to_string(t->hour * 100 + t->minute);
            all.push_back(answer);
        }
    }
    rm_nl_time_result(result, 0);
    rm_nl_time_query(query, 0);
    free_nl_time_engine(engine);
    return all;
}

class NlTimeThreads : public lei_test::registered_kinds {};

TEST_F(NlTimeThreads, SharedObjectAnswersAlike)
{
    qv_test::ScratchDir dir;
    nl_time *object = nl_time_fixture::full_object(dir);
    const std::vector<std::string> alone = answers(object, 1);
    // Without this check the comparison below would also hold if every question failed alike.
    EXPECT_EQ(alone[0].substr(0, 1), "1");
    // Sized before any thread starts and never resized, so the reference each thread keeps to its
    // own element stays valid.
    std::vector<std::vector<std::string>> got(4);
    std::vector<std::thread> threads;
    for (auto &g : got)
        threads.emplace_back([&g, object] { g = answers(object, 5); });
    // The joins must precede both the reading of got and the release of the object.
    for (std::thread &t : threads)
        t.join();
    for (const auto &g : got)
        EXPECT_EQ(g, alone);
    rm_nl_time(object, 0);
}

}  // namespace
