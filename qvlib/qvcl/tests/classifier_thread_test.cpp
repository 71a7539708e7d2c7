// Built and mapped classifiers are shared read-only: threads that look up through one
// classifier at once, each with its own engine, all get the single-thread answers.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvcl/classifier.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"

namespace {

// Puts one fixed set of questions per round into a text. Round 1 asks w1, w8 and so on to w57;
// since only w0 to w49 are stored, each round also includes misses. Kinds that lack an answer form
// add their own constant result.
std::string answers(const classifier *cl, int round)
{
    // The engine is working storage for look-ups, so each call makes its own; only the classifier
    // is shared between threads.
    classifier_engine *engine = init_classifier_engine();
    d_string *info = init_d_string(8);
    dl_tab *pairs = init_dl_tab(4), *words = init_dl_tab(4), *chars = init_dl_tab(4);
    std::string out;
    for (int i = round % 7; i < 60; i += 7) {
        const std::string key = "w" + std::to_string(i);
        out += std::to_string(lookup_entry_classifier(key.c_str(), ' ', cl));
        if (lookup_string_entry_classifier(info, key.c_str(), '/', cl, engine))
            out += std::string(get_buff_d_string(info), last_c_d_string(info));
        const uint32_t n = lookup_percent_entry_classifier(pairs, ',', key.c_str(), ',', cl, engine);
        for (uint32_t j = 0; j < 2 * n; j++)
            out += "," + std::to_string(get_at_dl_tab(pairs, j));
        out += ";";
    }
    // Only the number of matches is recorded. The text contains three stored pairs, w1/w2, w2/w3
    // and w3/w4, and the round also selects the mode.
    out += std::to_string(match_pattern_with_string_classifier(words, chars, info, "w1/w2/w3/w4", '/', cl, round % 4, 1,
                                                               engine));
    rm_classifier_engine(engine, 0);
    free_d_string(info);
    free_dl_tab(pairs);
    free_dl_tab(words);
    free_dl_tab(chars);
    return out;
}

TEST(ClassifierThreads, ThreadsLookUpThroughSharedClassifiers)
{
    ASSERT_EQ(register_qvfs_kinds(), 1);
    set_trace_build_classifier(0);
    set_no_dicnum_trace(1);
    qv_test::ScratchDir dir;
    std::string strings, percents, patterns, numbers;
    for (int i = 0; i < 50; i++) {
        const std::string w = "w" + std::to_string(i);
        strings += w + ",info of " + w + "\n";
        // The remainder by 101 keeps the percentage within 0 to 100, and the first number stays
        // below 9, so it never equals that of the second pair.
        percents += w + "," + std::to_string(i % 9) + "-" + std::to_string(i * 3 % 101) + ",9-1\n";
        patterns += w + "/w" + std::to_string(i + 1) + ",pair " + w + "\n";
        numbers += w + "," + std::to_string(i * 11) + "\n";
    }
    std::vector<classifier *> shared = {
        build_classifier_with_strings(dir.write("s.txt", strings).c_str(), '/', ',', 0),
        build_classifier_with_percentages(dir.write("p.txt", percents).c_str(), '/', ','),
        build_classifier_with_strings(dir.write("m.txt", patterns).c_str(), '/', ',', 1),
        build_classifier_charsequ(dir.write("n.txt", numbers).c_str(), ','),
    };
    for (classifier *cl : shared)
        ASSERT_NE(cl, nullptr);
    ASSERT_EQ(create_mmapfile_classifier(shared[3], dir.at("n.img").c_str()), 1);
    classifier *mapped = get_mmap_classifier(dir.at("n.img").c_str());
    ASSERT_NE(mapped, nullptr);
    shared.push_back(mapped);

    // The reference answers are all computed before any thread starts.
    std::vector<std::vector<std::string>> want(shared.size());
    for (size_t c = 0; c < shared.size(); c++)
        for (int round = 0; round < 8; round++)
            want[c].push_back(answers(shared[c], round));

    // Each thread writes its own int. A vector of bool would pack the flags into shared words, and
    // those writes would race.
    std::vector<int> agreed(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&, t] {
            bool same = true;
            // The shift by t makes threads start on different rounds, thread 3 on round 3, while
            // each still covers all eight.
            for (int round = 0; round < 8; round++)
                for (size_t c = 0; c < shared.size(); c++)
                    same = same && answers(shared[c], (round + t) % 8) == want[c][(round + t) % 8];
            agreed[t] = same;
        });
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < 4; t++)
        EXPECT_TRUE(agreed[t]) << "thread " << t;
    // The mapped classifier is the last element and has its own release, so the loop below stops
    // one short of the end.
    free_mmap_classifier(mapped);
    for (size_t c = 0; c + 1 < shared.size(); c++)
        rm_classifier(shared[c], 0);
}

}  // namespace
