// The one syntax table shared by concurrent builds: threads, each with its own alphabet,
// start together on a table not loaded yet, and every one gets the paths a single build gets.
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qvcl/qvcl_kinds.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/mrph_dic/mrph_dic_build_with_syntax_file.h"
#include "qvmrph/mrph_dic/mrph_dic_builder.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace {

// The labels of every code's template, as texts, "|" between codes.
std::string template_text(const mrph_dic *md)
{
    // Labels are written as text, so dictionaries whose alphabets number the same strings
    // differently still compare equal.
    std::string text;
    d_string *label = init_d_string(16);
    for (uint32_t i = 0; i < md->n_trans; i++) {
        if (md->trans[i] == MRPH_DIC_END) {
            text += "|";
            continue;
        }
        getDString_alph_o(md->alph, label, md->trans[i]);
        text += std::string(get_buff_d_string(label)) + ">" + std::to_string(md->trans[i + 1]) + " ";
        // A transition takes two words, label then target, while an END takes one. Skipping the
        // target keeps a state number from being read as a label or an END.
        i++;
    }
    free_d_string(label);
    return text;
}

std::string build_text(const std::string &list)
{
    FILE *in = qv_test::stream_of(list);
    mrph_dic *md = build_mrph_dic(in, ',', 0, nullptr, gram_with_syntax_file, gram_default_with_syntax_file);
    fclose(in);
    if (md == nullptr)
        return "null";
    std::string text = template_text(md);
    rm_mrph_dic(md, 0);
    return text;
}

TEST(MrphDicSyntaxFileThreads, ConcurrentBuildsShareOneTable)
{
    ASSERT_EQ(register_qvcl_kinds(), 1);
    qv_test::ScratchDir dir;
    const std::string file = dir.write("syntax.txt", "Vpt /V/Past/CAN/WORD\nNs /N/Sg/WORD\nNpl /N/Pl/CAN/WORD\n");
    // Vpt_3 and Vpt use the same syntax line with and without a weight, so a build that altered
    // the shared table would change later results.
    const std::string list = "2\n\ned:Vpt_3,s:Npl\n:Ns,:Vpt\n";
    ASSERT_EQ(set_build_mrph_dic_syntax_file(file.c_str()), 1);
    const std::string expected = build_text(list);
    // Without this check, builds that all failed would return "null" everywhere and compare equal.
    ASSERT_NE(expected, "null");

    constexpr int threads = 4;
    for (int round = 0; round < 3; round++) {
        ASSERT_EQ(set_build_mrph_dic_syntax_file(file.c_str()), 1);   // not loaded again yet
        // The vector has its full size before any thread starts, and each thread appends only to
        // its own element, so no lock is needed.
        std::vector<std::string> got(threads);
        std::latch start(threads);
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; t++)
            workers.emplace_back([&, t] {
                // The latch opens once all four threads have arrived, so their first builds
                // compete to load the table.
                start.arrive_and_wait();
                for (int k = 0; k < 5; k++)
                    got[t] += build_text(list);
            });
        // The workers hold references to the latch and the results, so they must be joined before
        // either is read or goes out of scope.
        for (std::thread &w : workers)
            w.join();
        for (int t = 0; t < threads; t++)
            EXPECT_EQ(got[t], expected + expected + expected + expected + expected) << t;
    }
    end_wdic_compile();
}

}   // namespace
