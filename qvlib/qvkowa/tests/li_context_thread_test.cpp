#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "qvkowa/li/li_context.h"
#include "qvkowa/tests/li_test_support.h"
#include "zade/hash_string.h"

namespace {

// Options set up once are only read by matches: two threads asking every question a match
// asks of them, the ignored-field setup included, never write (TSan watches).
TEST(LiContextThreads, SharedOptionsStayReadOnlyWhileTwoThreadsMatch)
{
    li_test::set_holder s(li_test::set_with_names({"PERSON", "CITY", "ORG"}));
    li_test::set_field_names(s.set, {"title", "meta,script"}, QV_NONE, 1);
    li_context *options = init_li_context();
    add_concepts_active_concepts_li_context(options, s.set, "PERSON,CITY", ",");
    add_ignore_fields_li_context(options, s.set, nullptr);   // at set-up, not during a match
    const uint32_t person = li_test::id_of(s.set, "PERSON"), org = li_test::id_of(s.set, "ORG");

    std::vector<int> seen(2, 0);
    auto match = [&](int slot) {
        int ok = 0;
        for (int round = 0; round < 200; round++) {
            add_ignore_fields_li_context(options, s.set, nullptr);   // finds the table made
            ok += is_active_concept_li_context(options, person) == 1;
            ok += is_active_concept_li_context(options, org) == 0;
            ok += is_active_fact_li_context(options, org) == 1;
            ok += get_info_hash_string("meta", options->ignore_fields) == 1;
            ok += get_chunk_size_li_context(options) == 8192;
        }
        seen[slot] = ok;
    };
    std::thread first(match, 0), second(match, 1);
    first.join();
    second.join();
    EXPECT_EQ(seen[0], 1000);
    EXPECT_EQ(seen[1], 1000);
    rm_li_context(options, 0);
}

}  // namespace
