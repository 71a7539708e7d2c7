// Mapping data loaded once and read by several workers, each with its own engine: the
// Boolean forms and template lookups every worker gets are those of a lone worker.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvqa/tqd/tqd.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_string.h"
#include "zade/zade_kinds.h"

namespace {

// Builds the data set that the test writes out and reads back: one stored query under the key
// "capital", plus an engine whose tokenizer is made from a character set of letters and digits.
tqd *shared_data()
{
    register_zade_kinds();
    register_qvtkzo_kinds();
    register_qvfs_kinds();
    lei *engine = init_lei();
    engine->tokenizer = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
    add_count_tokenizer_o(engine->tokenizer);
    hash_string *queries = init_hash_string(5, 1);
    add_string_elt_hash_string(queries, "capital", "(capital|CAPITAL)&city of FRANCE");
    tqd *data = build_tqd_from_components(engine, queries, nullptr, nullptr, nullptr, 0, nullptr, 0);
    free_hash_string(queries);
    return data;
}

// Turns the stored query into one comparable string, with each entry of the Boolean form in
// brackets and a ";" after each alternative, so (capital|CAPITAL) gives "[capital;CAPITAL;]". The
// query object is made per call, and data is taken as const; only the caller's engine is passed as
// writable.
std::string convert(const tqd *data, tqd_engine *engine)
{
    std::string text, out;
    get_query_string_template_tqd(&text, "capital", data);
    qql_query *query = init_qql_query();
    build_norm_bool_tqd(query, text.c_str(), data, engine);
    for (const auto &entry : query->norm_bool) {
        out += "[";
        for (const std::string &alternative : entry)
            out += alternative + ";";
        out += "]";
    }
    rm_qql_query(query);
    return out;
}

TEST(TqdThreads, WorkersShareLoadedDataThroughTheirOwnEngines)
{
    tqd *loaded = shared_data();
    ASSERT_NE(loaded, nullptr);
    // The shared copy is the one a worker would load from the file.
    const std::string bytes = qv_test::bytes_written_by([&](FILE *out) { write_tqd(out, loaded); });
    tqd *data = qv_test::read_from_bytes(bytes, [](FILE *in) { return read_tqd(in); });
    ASSERT_NE(data, nullptr);
    tqd_engine *lone = init_tqd_engine();
    const std::string want = convert(data, lone);
    rm_tqd_engine(lone, 0);
    // Pins the reference itself, since workers that all agreed with an empty or wrong string would
    // otherwise pass.
    EXPECT_EQ(want, "[capital;CAPITAL;][city;][of;][FRANCE_;]");
    // Sized before the threads start and never resized, so each worker writes its own element
    // without a lock.
    std::vector<std::string> got(4);
    std::vector<std::thread> workers;
    for (size_t w = 0; w < got.size(); w++)
        workers.emplace_back([&, w] {
            tqd_engine *engine = init_tqd_engine();
            for (int round = 0; round < 50; round++)
                got[w] = convert(data, engine);
            rm_tqd_engine(engine, 0);
        });
    // Joining comes before the results are read and before the data the workers use is released.
    for (std::thread &t : workers)
        t.join();
    for (const std::string &g : got)
        EXPECT_EQ(g, want);
    rm_tqd(data, 0);
    rm_tqd(loaded, 0);
}

}  // namespace
