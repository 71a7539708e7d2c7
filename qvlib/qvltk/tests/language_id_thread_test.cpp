// One word-list identifier, and one relocated from its image, shared by several threads,
// each identifying with its own tables, sentence and heap: every thread gets the answers
// one thread alone gets.
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qvltk/language_id/language_id.h"
#include "qvltk/language_id/language_id_identify.h"
#include "qvltk/sentence_token.h"
#include "qvltk/tests/language_id_test_support.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/qv_defs.h"
#include "zade/keyed_heaps.h"

namespace lid_thread_test {

// The latch, the result slots and the thread loop all take their size from this number, so it can
// be changed here alone.
constexpr int kThreads = 4;

using lid_test::generated;

// What one pass over a text gives: the fast answer, its tables and the ranking.
struct Answers {
    // One flat list, compared position by position. Each text adds five fast values, eight slots
    // of the top table, the ranking's length, its languages and four word counts, so the order of
    // the pushes in answer_all is part of the comparison.
    std::vector<int32_t> values;
    bool operator==(const Answers &) const = default;
};

// Each text mixes two neighbouring word sets, the first with seven more words asked for. For i = 3
// that is 13 words for 't' followed by 6 for 'e', the index wrapping round.
std::vector<std::string> texts()
{
    std::vector<std::string> out;
    for (int i = 0; i < 12; i++) {
        std::string text;
        for (const std::string &w : generated("efgt"[i % 4], 10 + i))
            text += w + " ";
        for (const std::string &w : generated("efgt"[(i + 1) % 4], 3 + i))
            text += w + " ";
        out.push_back(text);
    }
    return out;
}

// Everything written to is created inside the call, so concurrent calls have only lid and tk in
// common. Within a call the tables, heap and sentence record are reused from one text to the next.
Answers answer_all(const language_id *lid, tokenizer_o *tk, const std::vector<std::string> &all)
{
    Answers a;
    dl_tab *top = init_dl_tab(8), *offsets = init_dl_tab(8), *flags = init_dl_tab(4);
    dl_tab *langs = init_dl_tab(4), *charsets = init_dl_tab(4);
    df_tab *confidences = init_df_tab(4);
    long_info_heap *heap = init_max_long_info_heap(8);
    sent_info *si = init_sent_info();
    for (const std::string &text : all) {
        lid_fast_request r{};
        r.tokenizer = tk;
        r.max_languages = 5;
        r.confidence = 1.0f;
        r.max_words = QV_NONE;
        r.do_bilingual = 1;
        r.window_length = 15;
        r.boundary_window = 5;
        r.top_languages = top;
        r.segment_offsets = offsets;
        r.segment_flags = flags;
        lid_fast_result out{};
        which_lang_fast_text_language_id(text.c_str(), lid, &r, &out);
        a.values.insert(a.values.end(), {out.language, out.reason, out.script_flag, out.bilingual_found,
                                         static_cast<int32_t>(out.nb_segments)});
        a.values.insert(a.values.end(), top->values, top->values + 8);
        const uint32_t n = rank_language_fast_language_id(confidences, langs, charsets, text.c_str(), lid, tk, heap);
        // The length goes in before the languages, so that rankings of different lengths already
        // differ here.
        a.values.push_back(static_cast<int32_t>(n));
        for (uint32_t i = 0; i < n; i++)
            a.values.push_back(get_at_dl_tab(langs, i));
        tokenize_to_sent_info(si, text.c_str(), tk);
        // A new zeroed vector for each text keeps the counts of one text out of the next. The four
        // numbers read below are those the test builds its identifier with.
        std::vector<uint32_t> counts(LANGUAGE_ID_COUNTERS);
        nb_word_in_each_lang_language_id(counts.data(), si, lid);
        for (int32_t l : {2, 3, 5, 11})
            a.values.push_back(static_cast<int32_t>(counts[l]));
    }
    rm_sent_info(si, tk, si->owner);
    rm_long_info_heap(heap, 0);
    free_df_tab(confidences);
    for (dl_tab *t : {top, offsets, flags, langs, charsets})
        free_dl_tab(t);
    return a;
}

class LanguageIdThreads : public lid_test::LanguageIdTest {};

TEST_F(LanguageIdThreads, SharedIdentifierAnswersEveryThreadAsOne)
{
    language_id *lid = lid_test::build(
        {{2, generated('e', 40)}, {3, generated('f', 40)}, {5, generated('g', 40)}, {11, generated('t', 40)}});
    ASSERT_NE(lid, nullptr);
    const uint64_t size = mem_language_id(lid);
    // Words of 64 bits give the image 8-byte alignment. The division rounds down, hence the extra
    // word: a size of 20 gives 3 words, or 24 bytes.
    std::vector<uint64_t> block(size / 8 + 1);
    ASSERT_EQ(serialize_language_id(block.data(), lid), size);
    const image_extent extent =
        image_extent_of(block.data(), size, reinterpret_cast<uintptr_t>(block.data()), nullptr);
    language_id *relocated = offset_pointers_language_id(reinterpret_cast<const language_id *>(block.data()), &extent);
    ASSERT_NE(relocated, nullptr);

    lid_test::ClassTokenizer letters{"[a-z]"};
    const std::vector<std::string> all = texts();
    // Both identifiers are held to this one run on the built identifier, so the relocated one must
    // also agree with its source.
    const Answers alone = answer_all(lid, letters.tk, all);
    for (const language_id *shared : {static_cast<const language_id *>(lid), static_cast<const language_id *>(relocated)}) {
        // The slots exist before the first thread starts and each thread writes only its own, so
        // no lock is needed and no reallocation can move them.
        std::vector<Answers> got(kThreads);
        // A std::latch cannot be rearmed, so each identifier gets a new one.
        std::latch start(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; t++)
            threads.emplace_back([&, t] {
                // No thread goes on until all have arrived, which makes their calls overlap
                // instead of running one after another.
                start.arrive_and_wait();
                for (int round = 0; round < 5; round++)
                    got[t] = answer_all(shared, letters.tk, all);
            });
        // Joining makes the threads' writes visible here, so got may be read only after this loop.
        for (std::thread &th : threads)
            th.join();
        for (const Answers &a : got)
            EXPECT_EQ(a, alone);
    }
    // The two identifiers have different release functions. The block under the image is still in
    // scope at this point.
    rm_offset_language_id(relocated, nullptr);
    rm_language_id(lid, 0);
}

}  // namespace lid_thread_test
