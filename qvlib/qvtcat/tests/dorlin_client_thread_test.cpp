// Clients of the categories and concepts server on several threads at once, each with its
// own scripted server: the clients share no state, so each reads its own server's lists.
#include <gtest/gtest.h>

#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fake_dorlin_server.h"
#include "qvtcat/dorlin_client/dorlin_client.h"

namespace {

namespace fds = fake_dorlin_server;

// Server i announces version 3.(10 + i) and a single project "project<i>", so a reply read from
// another thread's server would show in both the name and the number. Thread 2, for example, must
// end with "project2 12".
TEST(DorlinClientThreads, ClientsOnSeveralThreadsAreIndependent)
{
    constexpr int threads = 4;
    constexpr int rounds = 3;
    std::vector<std::unique_ptr<fds::server>> servers;
    for (int i = 0; i < threads; i++) {
        std::vector<fds::session> script;
        const std::string name = "project" + std::to_string(i);
        for (int round = 0; round < rounds; round++)
            script.push_back(fds::connection(3, 10 + i, {}, {name}, {name}));   // lists fetched every time
        servers.push_back(std::make_unique<fds::server>(script));
    }
    // One slot per thread, sized before the threads start, so each writes its own element without
    // a lock.
    std::vector<std::string> seen(threads);
    // Holds every client at the same point until all are set up, so that their first loads
    // overlap.
    std::latch start(threads);
    std::vector<std::thread> running;
    // The index is captured by value because the loop goes on changing it; what is captured by
    // reference outlives the joins below.
    for (int i = 0; i < threads; i++)
        running.emplace_back([&, i] {
            dorlin_client *client = init_dorlin_client();
            add_server_dorlin_client(client, "127.0.0.1", servers[static_cast<size_t>(i)]->port());
            set_read_timeout_dorlin_client(client, 5000000);
            start.arrive_and_wait();
            std::string last;
            for (int round = 0; round < rounds; round++) {
                if (load_all_projects_dorlin_client(client) != 0) {
                    last = "failed";
                    break;
                }
                // The name is copied into a string before the next load or the free can touch the
                // client's lists.
                last = std::string(get_kowa_project_dorlin_client(client, 0)) + " " +
                       std::to_string(client->minor_version);
            }
            seen[static_cast<size_t>(i)] = last;
            free_dorlin_client(client);
        });
    for (std::thread &thread : running)
        thread.join();
    for (int i = 0; i < threads; i++) {
        EXPECT_EQ(seen[static_cast<size_t>(i)], "project" + std::to_string(i) + " " + std::to_string(10 + i));
        // Each load has to open a connection of its own, so three rounds make three.
        EXPECT_EQ(servers[static_cast<size_t>(i)]->connections(), rounds);
    }
}

}  // namespace
