// Name expansion from several threads: the summariser's tokenizer, name matcher and name
// patterns are shared read-only, each thread has its own working state and text-analysis
// session, and every thread rebuilds the sample text alike.
#include "qvtcat/summarizer/summarizer_names.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qvcl/clmatcher.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvtcat/summarizer/summarizer_state.h"
#include "qvtcat/tests/tx_call_test_support.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_data_io.h"
#include "qvtest/qv_test_support.h"
#include "qvtest/qv_thread_test_support.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_string.h"

namespace {

// Loads the sample resources once, cuts the sample text at its full stops, and wraps collecting
// names and rebuilding each sentence in a lambda that returns the whole result as one string. That
// lambda runs once on its own to show that names really are expanded, then goes to the thread
// helper, which compares its answers. The resources are released last, since every run reads them.
TEST(SummarizerNamesThreads, SharedMatcherAndPatternsAnswerEveryThreadAlike)
{
    register_qvfs_kinds();
    register_qvtkzo_kinds();
    register_qvltk_kinds();
    register_qvcl_kinds();
    const std::string dir = qv_test::source_path("samples/summarizer/");
    tokenizer_o *tk = universal_load_tokenizer_o((dir + "english.tkzo").c_str());
    clmatcher *matcher = load_clmatcher((dir + "names.cm").c_str());
    tx_data *patterns = load_tx_data((dir + "names.tx").c_str());
    ASSERT_NE(tk, nullptr);
    ASSERT_NE(matcher, nullptr);
    ASSERT_NE(patterns, nullptr);
    std::ifstream in(dir + "english.txt");
    std::stringstream read;
    read << in.rdbuf();
    const std::string whole = read.str();
    // Sentences at full stops (a stand-in for the segmentation).
    std::vector<std::string> sentences;
    // Each piece keeps its full stop and any blank before it: "A b. C d." gives "A b." and " C
    // d.". Text after the last full stop is dropped.
    for (size_t from = 0, at; (at = whole.find('.', from)) != std::string::npos; from = at + 1)
        sentences.push_back(whole.substr(from, at - from + 1));

    auto rebuild = [&]() {
        summarizer_internal state{};
        state.sentences = init_d_strings(64);
        for (const std::string &s : sentences)
            d_strings_add_str(state.sentences, s.c_str());
        state.nb_sentences = static_cast<uint32_t>(sentences.size());
        // Local to the call, so the engine is gone before the patterns are released; its pooled
        // sentence record holds a token of their tokenizer.
        tx_call_test::Session tx;
        const summarizer_name_sources sources{matcher, patterns, tk, tx.context, tx.engine, tx.result};
        std::string out;
        d_string *line = init_d_string(64);
        // Names are collected before any rebuild, which uses them up in sentence order. A failure
        // shortens the answer instead of asserting here.
        if (pre_post_process_summarizer_internal(&state, whole.c_str(), &sources) == 1)
            for (uint32_t i = 0; i < state.nb_sentences; i++)
                if (post_process_summarizer_internal(line, &state, i, &sources) == 1)
                    out.append(get_buff_d_string(line), last_c_d_string(line)).push_back('\n');
        free_d_string(line);
        rm_hash_string(state.names, 0);
        rm_d_strings(state.sentences, 0);
        return out;
    };
    // Without this check, runs that all returned an empty string would still agree.
    EXPECT_NE(rebuild().find("He(Smith)"), std::string::npos);
    qv_test::expect_same_answer_in_threads(rebuild);
    rm_tx_data(patterns, 0);
    rm_clmatcher(matcher, 0);
    rm_tokenizer_o(tk, 0);
}

}  // namespace
