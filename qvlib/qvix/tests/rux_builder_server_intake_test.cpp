// How the builder servers' intake accepts when descriptors run short.
#include "qvix/bserver/rux_builder_server_intake.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <sys/resource.h>

#include "qvskt/skt.h"
#include "qvskt/tests/skt_test_support.h"

namespace {

// Out of descriptors, the pending client cannot be taken while the listener reads as ready:
// the intake rests between tries (counted here instead of slept) and takes the client once a
// descriptor is free. An intake that spins never reaches the count, the limit is never
// raised again and the client is never held.
TEST(RuxBsIntakeAccept, RestsWhileDescriptorsRunShortThenTakesTheClient)
{
    const int result = skt_test::run_in_child(
        [] {
            const int listener = skt_listen("127.0.0.1", 0);
            if (listener < 0)
                return 10;
            struct Rests {
                std::atomic<int> count{0};
                rlimit saved{};
            } rests;
            std::atomic<int32_t> stop{0};
            rux_bs_intake_settings settings{};
            settings.timeout = 5000000;
            settings.deadline_ms = 10000;
            settings.queue_size = 1;
            settings.failed_reply = "FAILED\n";
            settings.stop_reply = "STOPPED\n";
            settings.stop = &stop;
            settings.accept_rest.context = &rests;
            settings.accept_rest.rest = [](void *context, uint32_t) {
                auto *r = static_cast<Rests *>(context);
                if (++r->count == 3)
                    setrlimit(RLIMIT_NOFILE, &r->saved);
            };
            rux_bs_intake *intake = init_rux_bs_intake(&settings);
            if (intake == nullptr)
                return 11;
            std::thread serving(serve_rux_bs_intake, intake, listener);
            rests.saved = skt_test::exhaust_descriptors(1);   // the client's socket, and no more
            const int client = skt_open_with_timeout("127.0.0.1", skt_local_port(listener), 5000000);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (client >= 0 && nb_connections_rux_bs_intake(intake) == 0 && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            const bool held = nb_connections_rux_bs_intake(intake) == 1;
            stop.store(1);
            wake_rux_bs_intake(intake);
            serving.join();
            free_rux_bs_intake(intake);
            if (client >= 0)
                skt_close(client);
            skt_close(listener);
            return held && rests.count.load() >= 3 ? 0 : 12;
        },
        20000);
    EXPECT_EQ(result, 0);
}

}  // namespace
