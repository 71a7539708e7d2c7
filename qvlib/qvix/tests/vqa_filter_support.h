// What the answer-filter tests share: an owning handle, one question asked with a fresh
// engine, a filter's file bytes and their reading back, a small tokenizer file, and the
// check that threads sharing a filter with engines of their own answer as one thread does.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "qvix/client/vqa/vqa_filter.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"

namespace vqa_filter_support {

struct FilterDeleter {
    void operator()(vqa_filter *f) const { free_vqa_filter(f); }
};
using Filter = std::unique_ptr<vqa_filter, FilterDeleter>;

// Asks with a fresh engine freed afterwards.
inline int accepts(const vqa_filter *filter, const std::string &text)
{
    void *engine = create_engine_vqa_filter(filter);
    const int answer = should_accept_vqa_filter(filter, text.data(), static_cast<int32_t>(text.size()), engine);
    free_engine_vqa_filter(filter, engine);
    return answer;
}

inline std::string file_of(const vqa_filter *filter)
{
    return qv_test::bytes_written_by([filter](FILE *f) { EXPECT_EQ(write_vqa_filter(filter, f), 1); });
}

inline Filter read_back(const std::string &bytes)
{
    FILE *f = qv_test::stream_of(bytes);
    Filter filter(read_vqa_filter(f));
    fclose(f);
    return filter;
}

// A tokenizer of the characters regset names (a character-class text), saved at path: 1 or 0.
inline int save_charset_tokenizer(const std::string &path, const char *regset)
{
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize(regset));
    if (tk == nullptr)
        return 0;
    const int saved = save_tokenizer_o(path.c_str(), tk);
    rm_tokenizer_o(tk, 0);
    return saved == 1 ? 1 : 0;
}

// The answers to texts, in order, from one engine.
inline std::vector<int> answers_of(const vqa_filter *filter, const std::vector<std::string> &texts)
{
    std::vector<int> answers;
    void *engine = create_engine_vqa_filter(filter);
    for (const std::string &text : texts)
        answers.push_back(should_accept_vqa_filter(filter, text.c_str(), -1, engine));
    free_engine_vqa_filter(filter, engine);
    return answers;
}

// Four threads share the filters, each with its own engine per filter, and ask every text
// rounds times: each answer must be the one a single thread got.
inline void expect_threads_answer_alike(const std::vector<const vqa_filter *> &filters,
                                        const std::vector<std::string> &texts, int rounds)
{
    std::vector<std::vector<int>> expected;
    for (const vqa_filter *filter : filters)
        expected.push_back(answers_of(filter, texts));
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < mismatches.size(); t++)
        threads.emplace_back([&, t] {
            for (size_t f = 0; f < filters.size(); f++) {
                void *own = create_engine_vqa_filter(filters[f]);
                for (int round = 0; round < rounds; round++)
                    for (size_t i = 0; i < texts.size(); i++)
                        if (should_accept_vqa_filter(filters[f], texts[i].c_str(), -1, own) != expected[f][i])
                            mismatches[t]++;
                free_engine_vqa_filter(filters[f], own);
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    for (int count : mismatches)
        EXPECT_EQ(count, 0);
}

}  // namespace vqa_filter_support
