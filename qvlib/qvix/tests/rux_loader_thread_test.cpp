// A dynamic remote set read from P.vid by several workers at once: each engine answers from
// its own copy, so every thread sees the whole descriptor and the shared record stays empty.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "qvix/index/rux.h"
#include "qvix/index/rux_engine.h"
#include "qvix/serve/rux_engine_make.h"
#include "qvix/index/rux_load_demand.h"
#include "qvix/index/rux_loader.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvtest/qv_test_support.h"
#include "qvtest/qv_thread_test_support.h"

namespace {

TEST(RuxLoaderThreads, EachEngineReadsTheDescriptorIntoItsOwnSet)
{
    qv_test::ScratchDir dir;
    FILE *vid = std::fopen((dir.path() + "/news.vid").c_str(), "wb");
    ASSERT_NE(vid, nullptr);
    std::fputs("segment, h1, 8001 , 9001 , /ix/s0\nsegment, h2, 8002 , 9002 , /ix/s1\n"
               "segment, h1, 8003 , 9001 , /ix/s2\n",
               vid);
    std::fclose(vid);
    // Settings of the process are made before the workers start.
    set_is_dynamic_vsvr_rux(1);
    set_index_root_rux(dir.path().c_str());
    rux_loader *loader = init_rux_loader();
    loader->kind = RUX_LOADER_VSERVER;
    rux *shared = load_from_loader_rux(loader, nullptr, nullptr);
    ASSERT_NE(shared, nullptr);

    qv_test::expect_same_answer_in_threads([&] {
        rux_engine *engine = init_rux_engine();
        std::string answer;
        for (int request = 0; request < 3; request++) {
            rux *set = load_index_on_demand_rux(engine, shared, "news");
            if (set == nullptr)
                break;
            answer = std::to_string(shared->nb_components) + ":" + std::to_string(set->nb_segments);
            for (uint32_t i = 0; i < set->nb_components; i++)
                answer += std::string(" ") + get_buff_d_string(set->components[i]->host) + ":" +
                          std::to_string(set->components[i]->port) + get_buff_d_string(set->components[i]->prefix);
            unload_dynamic_vsvr_rux(engine, shared);
            release_on_demand_rux(engine);
        }
        rm_on_demand_rux(engine);
        rm_rux_engine(engine, 0);
        return answer;
    });
    EXPECT_EQ(shared->nb_components, 0u);
    rm_rux(shared, 0);
    rm_rux_loader(loader, 0);
    set_is_dynamic_vsvr_rux(0);
    set_index_root_rux("");
}

}  // namespace
