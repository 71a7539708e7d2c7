// Numeric settings of the services' configuration files: leading digits are the value, and
// a value that is not a number stops every loader with its message instead of becoming 0.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "qvidx/services/event_db/ipdb.h"
#include "qvidx/services/scheduler/scheduler.h"
#include "qvidx/services/settings/number_setting.h"
#include "qvidx/services/update_server/idx_pdb.h"
#include "qvidx/services/updater/updater.h"
#include "qvtest/qv_test_support.h"

namespace {

// Checks the rule for numeric settings twice: first by calling read_number_setting with single
// values, then by writing whole configuration files and running the loaders of four services over
// them. A refused value gives 0 from the reader and one message made of the service name, the key
// and the value. Each loader must turn that refusal into a null result while its own service name
// and key reach the message. The loader test ends with a file of proper numbers, so a loader that
// refused everything would fail too.
TEST(NumberSetting, LeadingDigitsAreTheValueAndAnythingElseIsRefused) {
    const struct {
        const char *value;
        int ok;
        int32_t number;
    } cases[] = {
        {"5", 1, 5},          {"  7\r\n", 1, 7},      {"12abc", 1, 12},    {"0", 1, 0},
        {"2147483647", 1, INT32_MAX},                 {"", 0, 0},          {"abc", 0, 0},
        {"-1", 0, 0},         {"+3", 0, 0},           {"\n", 0, 0},        {"2147483648", 0, 0},
        {"99999999999999999999", 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        qv_test::ErrorRecorder errors;
        // The reader cannot produce -7, since a minus sign is refused, so finding it afterwards
        // shows that a refusal left the output alone. For "2147483648", one more than INT32_MAX,
        // it stays -7 instead of becoming a wrapped number.
        int32_t out = -7;
        EXPECT_EQ(c.ok, read_number_setting("svc", "KEY=", c.value, &out));
        EXPECT_EQ(c.ok ? c.number : -7, out);
        EXPECT_EQ(c.ok ? 0u : 1u, errors.count());
    }
    qv_test::ErrorRecorder errors;
    int32_t out = 0;
    // The line end of the value is not quoted: "one day\r\n" appears as "one day", and the message
    // ends in a newline of its own.
    EXPECT_EQ(0, read_number_setting("scheduler", "COMMAND_TIMEOUT=", "one day\r\n", &out));
    EXPECT_EQ("scheduler: COMMAND_TIMEOUT=one day is not a number\n", errors.last());
    // The message quotes at most 40 characters of the value, so 20 of these 60 are dropped.
    EXPECT_EQ(0, read_number_setting("svc", "K=", std::string(60, 'x').c_str(), &out));
    EXPECT_EQ("svc: K=" + std::string(40, 'x') + " is not a number\n", errors.last());
}

// Every service refuses a configuration with a numeric value that is not a number: its
// loader gives null and says which line it was.
TEST(NumberSetting, EveryServiceLoaderRefusesAValueThatIsNotANumber) {
    qv_test::ScratchDir dir;
    char *real = realpath(dir.path().c_str(), nullptr);
    // With a null second argument realpath allocates its result, so the text is copied here before
    // it is freed.
    const std::string home = real;
    free(real);
    mkdir((home + "/log").c_str(), 0755);
    const std::string store = "pdb_home=" + home + "\npdb_prefix=up\n";
    const std::string scheduler_base = "HOMEDIR=" + home + "\nPREFIX=ix\nDOC_TYPE=news\n";
    const struct {
        const char *service;
        std::string config;
        const char *message;
    } cases[] = {
        {"event database", "PORT=4711\nMAX_REPLY_EVENTS=many\n", "event database: MAX_REPLY_EVENTS=many is not a number\n"},
        {"event database", "CLOSE_SOCKET=yes\n", "event database: CLOSE_SOCKET=yes is not a number\n"},
        {"update server", store + "pdb_update_port=http\n", "update server: pdb_update_port=http is not a number\n"},
        {"update server", store + "pdb_forward_interval_ms=-5\n", "update server: pdb_forward_interval_ms=-5 is not a number\n"},
        {"updater", "HOST=h\nCYCLE_INTERVAL=\n", "updater: CYCLE_INTERVAL= is not a number\n"},
        {"updater", "PORT=x1\n", "updater: PORT=x1 is not a number\n"},
        {"scheduler", scheduler_base + "COMMAND_TIMEOUT=abc\n", "scheduler: COMMAND_TIMEOUT=abc is not a number\n"},
        {"scheduler", scheduler_base + "PORT2=99999999999\n", "scheduler: PORT2=99999999999 is not a number\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.config);
        const std::string path = dir.write("svc.cfg", c.config);
        // Made anew for each case, so last() cannot answer with the message of the case before.
        qv_test::ErrorRecorder errors;
        const std::string service = c.service;
        if (service == "event database") {
            EXPECT_EQ(nullptr, load_config_ipdb(path.c_str()));
        } else if (service == "update server") {
            EXPECT_EQ(nullptr, load_idx_pdb(path.c_str()));
        } else if (service == "updater") {
            EXPECT_EQ(nullptr, init_updater(path.c_str()));
        } else {
            EXPECT_EQ(nullptr, init_scheduler(path.c_str()));
        }
        EXPECT_EQ(c.message, errors.last());
    }
    // The same files with numbers load.
    const std::string good = dir.write("good.cfg", "PORT=4711\nMAX_REPLY_EVENTS=3\nCYCLE_INTERVAL=2\n");
    // Both loaders read this one file, so a setting meant for the other service must not make
    // either of them fail.
    ipdb_config *config = load_config_ipdb(good.c_str());
    ASSERT_NE(nullptr, config);
    EXPECT_EQ(3, config->max_reply_events);
    free_ipdb_config(config);
    updater *u = init_updater(good.c_str());
    ASSERT_NE(nullptr, u);
    EXPECT_EQ(2, u->cycle_interval);
    free_updater(u);
}

}  // namespace
