// Question-router configurations from outside text. "@" in the input stands for a scratch
// directory holding an analyser's noise list (name "fz"), so seeds reach real loads; the
// router made is converted with once and released. Seeds are the configuration lines the
// router reads.
#include <cstdio>
#include <string>

#include <unistd.h>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvqa/qql.h"
#include "qvqa/tis_router/tis_router.h"

namespace {

struct scratch_dir {
    std::string path;
    scratch_dir()
    {
        char pattern[] = "/tmp/tis_router_fuzz.XXXXXX";
        if (mkdtemp(pattern) != nullptr)
            path = pattern;
    }
    ~scratch_dir()
    {
        if (path.empty())
            return;
        std::remove((path + "/fz.noise").c_str());
        std::remove((path + "/router.conf").c_str());
        rmdir(path.c_str());
    }
};

}  // namespace

QV_FUZZ_TARGET(tis_router_config)
{
    qv_fuzz::quiet_errors();
    scratch_dir dir;
    if (dir.path.empty() || !qv_fuzz::write_file_bytes(dir.path + "/fz.noise", "the\nof\n"))
        return 0;
    std::string config;
    for (const char c : qv_fuzz::text_of(data, size))
        if (c == '@')
            config += dir.path;
        else
            config.push_back(c);
    const std::string path = dir.path + "/router.conf";
    if (!qv_fuzz::write_file_bytes(path, config))
        return 0;
    tis_router *router = load_config_tis_router(path.c_str());
    if (router == nullptr)
        return 0;
    tis_engine *engine = init_tis_engine();
    qql_query *query = init_qql_query();
    if (engine != nullptr && query != nullptr) {
        query->text = "what is the capital of france";
        set_type_qql_query(query, QQL_QUESTION);
        level_1_to_0_tis_router(query, router, engine);
    }
    rm_qql_query(query);
    rm_tis_engine(engine, 0);
    rm_tis_router(router, router->owner);
    return 0;
}

QV_FUZZ_SEEDS(tis_router_config)
{
    sink.add("qsy:@:fz\nsyndic:@/none.syndic\n");
    sink.add("qsy:@:fz\r\n");
    sink.add("syndic:@/none.syndic\nqsy:@:fz\n");
    sink.add("qsy:@\n qsy:@:fz\nqsy:@:fz\nqsy::\nsyndic:\n");
    sink.add("qsy:@:missing\n\n\r\n");
}
