// Fixtures of the thread-speller image tests: a thread speller holding every part (speller,
// white-space speller, accepted words, predefined corrections, thesaurus check), what it
// answers over words and texts, and its images built, moved and written.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvcl/classifier.h"
#include "qvfs/algo/p_engine.h"
#include "qvltk/sentence_token.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvtest/qv_test_support.h"
#include "qvthsrs/thesaurus.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_string.h"
#include "zedaziz/cspeller/cspeller.h"
#include "zedaziz/speller/speller_text.h"
#include "zedaziz/speller/speller_thread.h"
#include "zedaziz/speller/speller_thread_image.h"
#include "zedaziz/tests/cspeller_test_support.h"
#include "zedaziz/tests/speller_text_support.h"
#include "zedaziz/tests/speller_thread_support.h"
#include "zedaziz/thsrs_speller/thsrs_speller.h"

namespace thread_speller_image_test {

// A thesaurus check of a few homophones with their phrases; null after a failure.
inline thsrs_speller *homophones_check()
{
    thesaurus *th = init_thesaurus();
    for (const char *group : {"peace,piece", "their:there", "weak,week"})
        add_word_user_thesaurus(th, group);
    qv_test::ScratchDir dir;
    classifier *cl = build_classifier_with_strings(
        dir.write("phrases", "piece/of/cake,1\nover/there,1\nnext/week,1\n").c_str(), '/', ',', 1);
    EXPECT_NE(cl, nullptr);
    return build_thsrs_speller(th, cl);
}

// Every part but the finite-state speller, which is sp (may be null).
inline thread_speller *thread_speller_over(speller *sp)
{
    cspeller *whitespace = cspeller_test::speller_of(cspeller_test::kWords);
    EXPECT_NE(whitespace, nullptr);
    thread_speller *ts = init_thread_speller(sp, whitespace);
    EXPECT_NE(ts, nullptr);
    if (ts == nullptr)
        return nullptr;
    ts->accepted = init_hash_string(10, 0);
    add_elt_hash_string(ts->accepted, "zorkish", 0);
    add_elt_hash_string(ts->accepted, "qqqqxz", 0);
    ts->phrases = speller_text_test::predefined_phrases();
    ts->thesaurus = homophones_check();
    EXPECT_NE(ts->thesaurus, nullptr);
    return ts;
}

inline tokenizer_o *letters()
{
    return charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-zA-Z']"));
}

// What ts answers, one line a question: word checks, corrections with their costs, whole-text
// checks (tokenized by the speller's word tokenizer, else by letters) and the thesaurus check.
inline std::string answers_of(thread_speller *ts)
{
    thread_speller_engine *engine = init_thread_speller_engine(ts);
    EXPECT_NE(engine, nullptr);
    if (engine == nullptr)
        return "";
    std::string all;
    std::vector<const char *> words = speller_thread_test::misspellings();
    for (const char *w : {"zorkish", "house", "darkhorse", "active", "teh", "housse", "", "Paris", "kiten", "aple",
                          "Cheek", "bta", "zo", "thn", "citty"})
        words.push_back(w);
    speller_thread_test::output_records out;
    for (const char *w : words) {
        std::string word = w;
        all += word + ":" + std::to_string(is_word_correct_thread_speller(word.data(), ts, engine)) + " ";
        const speller_thread_test::answer a = speller_thread_test::thread_correction(out, w, ts, engine);
        all += std::to_string(a.n) + " " + a.text.substr(0, a.offsets.empty() ? 0 : a.offsets.back());
        for (float cost : a.costs)
            all += " " + std::to_string(cost);
        all += "\n";
    }
    tokenizer_o *tk = letters();
    {
        speller_text_test::text_records records;
        for (const char *text : {"teh house is smaler", "thx for the adress", "recieve a darkhorse", "zorkish ok",
                                 "the kiten and an aple"}) {
            for (const auto &c : records.run(text, ts, engine, {}, nullptr, ts->sp != nullptr ? nullptr : tk)) {
                all += std::to_string(c.first_token) + "-" + std::to_string(c.after_token) + ":";
                for (const std::string &s : c.suggestions)
                    all += " " + s;
                all += "\n";
            }
        }
    }
    if (ts->thesaurus != nullptr) {
        sent_info *si = init_sent_info();
        p_engine *pool = init_p_engine();
        for (const char *sentence : {"a peace of cake", "over their", "see you next weak", "nothing here"}) {
            tokenize_to_sent_info(si, sentence, tk);
            d_string *phrase = init_d_string(16);
            dl_tab *span = init_dl_tab(2);
            const int found = check_misuse_thsrs_speller(phrase, span, si, ts->thesaurus, pool);
            all += std::string(sentence) + "=" + std::to_string(found) +
                   (found ? " " + std::string(get_buff_d_string(phrase)) : std::string()) + "\n";
            free_d_string(phrase);
            free_dl_tab(span);
        }
        rm_sent_info(si, tk, 0);
        rm_p_engine(pool, 0);
    }
    rm_tokenizer_o(tk, 0);
    rm_thread_speller_engine(engine, engine->owner);
    return all;
}

// The image as a file written at offset 0 holds it (places are offsets).
inline std::string file_image(const thread_speller *ts)
{
    return qv_test::bytes_written_by(
        [&](FILE *f) { return serialize_to_file_thread_speller(f, ts) == mem_thread_speller(ts); });
}

inline std::vector<uint64_t> words_of(const std::string &bytes)
{
    std::vector<uint64_t> words(bytes.size() / 8);
    std::memcpy(words.data(), bytes.data(), words.size() * 8);
    return words;
}

// The image built in a block of its own, then copied to a fresh block and the first freed,
// so nothing of a record rebuilt from the copy may point where it was built.
inline std::vector<uint64_t> moved_image(const thread_speller *ts)
{
    const uint64_t size = mem_thread_speller(ts);
    EXPECT_GT(size, 0u);
    auto *built = new std::vector<uint64_t>(size / 8, 0);
    EXPECT_EQ(serialize_thread_speller(built->data(), ts), size);
    std::vector<uint64_t> moved(*built);
    delete built;
    return moved;
}

}  // namespace thread_speller_image_test
