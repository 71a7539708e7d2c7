// Workers apply one compiled passage query, shared and only read, to the same passages, each
// with its own engine, passage and QA result: every worker finds the same answers.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "qvqa/hquery.h"
#include "qvqa/hquery_compile.h"
#include "qvqa/hquery_match.h"
#include "qvqa/htext.h"
#include "qvqa/qa_result.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"
#include "zade/zade_kinds.h"

namespace {

// Per answer its words and weight, in rank order.
using answers = std::vector<std::pair<std::vector<uint32_t>, int64_t>>;

answers search(const hquery *q, const std::vector<std::vector<uint32_t>> &passages)
{
    hquery_match_engine *e = init_hquery_match_engine();
    htext *t = init_htext();
    qa_result *r = init_qa_result();
    answers out;
    if (e == nullptr || t == nullptr || r == nullptr)
        return out;
    for (size_t k = 0; k < passages.size(); ++k) {
        flat_text_to_htext(t, passages[k].data(), static_cast<uint32_t>(passages[k].size()), nullptr);
        t->doc = static_cast<int32_t>(k);
        apply_hquery_pattern_new2(r, t, q, nullptr, nullptr, e);
    }
    sort_qa_result(r);
    for (uint32_t c : r->ranked)
        out.emplace_back(r->ids[c], r->weights[c]);
    rm_qa_result(r);
    rm_htext(t, 0);
    rm_hquery_match_engine(e);
    return out;
}

TEST(HqueryMatchThread, WorkersShareOneCompiledQuery)
{
    register_zade_kinds();
    alph_o *a = hash_string_to_alph_o(init_hash_string(64, 1));
    ASSERT_NE(a, nullptr);
    add_count_alph_o(a);   // the test's own use; the compiled pattern takes another
    const char *names[] = {"a", "b", "c", "d", "e"};
    std::vector<uint32_t> id;
    for (const char *n : names)
        id.push_back(inAddString_alph_o(a, n));
    hquery *q = init_hquery();
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(compile_hquery_pattern(q->pattern, "<a/1/0> (<b/0.5/1>|<c/0.25/1>)+ <d/1/0>?", a), 1);
    std::vector<std::vector<uint32_t>> passages;
    for (uint32_t k = 0; k < 60; ++k)
        passages.push_back({id[k % 5], id[0], id[1 + k % 2], id[2 - k % 2], id[3], id[(k + 1) % 5]});
    const answers expected = search(q, passages);
    ASSERT_GE(expected.size(), 2u);
    std::vector<answers> got(4);
    std::vector<std::thread> workers;
    for (size_t w = 0; w < got.size(); ++w)
        workers.emplace_back([&, w] { got[w] = search(q, passages); });
    for (std::thread &w : workers)
        w.join();
    for (const answers &g : got)
        EXPECT_EQ(g, expected);
    rm_hquery(q, 0);
    rm_alph_o(a, 0);
}

}  // namespace
