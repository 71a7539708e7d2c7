// Fixtures of the dictionary speller tests: the word lists of a dictionary speller made from
// the Debian list american-english (predefined corrections, variations, frequencies,
// compounds, blacklist, accepted words, a user dictionary), written into a scratch folder
// as the classifier files or text lists a configuration line names, next to the English
// speller of the data folder stored as "en.sp" and the test configuration en.cfg.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvcl/classifier.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/tests/speller_thread_support.h"

namespace rspeller_test {

// The lists as text: one entry a line, the key's words joined by '/', ',' before the info.
struct list_texts {
    std::string predefined;           // misspelling,correction
    std::string variations;           // word,word's:words
    std::string simple_freq;          // word,frequency
    std::string user_simple_freq;
    std::string compound_freq;        // part,first/_x;f  and  whole "a b",a/b;f
    std::string user_compound_freq;
    std::string compound_predefined;  // a/b,ab
    std::string blacklist;            // word,1
    std::string excluded;             // one word a line
    std::string user_dic;             // one word a line
};

inline bool plain_word(const std::string &w)
{
    return !w.empty() && std::all_of(w.begin(), w.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// The same words give the same lists: every choice below walks the list in its order.
inline list_texts make_list_texts()
{
    const std::vector<std::string> all = qv_test::debian_words();
    std::vector<std::string> words;
    for (const std::string &w : all)
        if (plain_word(w))
            words.push_back(w);
    const std::set<std::string> known(all.begin(), all.end());
    list_texts t;
    // Compounds: two words of 3 to 6 letters that join into a listed word; the Parts'
    // examples first.
    t.compound_freq = "york,new/_x;40\nnote book,note/book;30\n";
    t.compound_predefined = "new/yrok,new york\n";
    t.user_dic = "notebook\n";
    uint32_t compounds = 0;
    for (size_t i = 0; i < words.size() && compounds < 30; i += 97) {
        const std::string &whole = words[i];
        for (size_t cut = 3; cut + 3 <= whole.size() && cut <= 6; cut++) {
            const std::string a = whole.substr(0, cut), b = whole.substr(cut);
            if (b.size() > 6 || known.count(a) == 0 || known.count(b) == 0)
                continue;
            const std::string f = std::to_string(10 + compounds * 7 % 90);
            t.compound_freq += b + "," + a + "/_x;" + f + "\n";
            t.compound_freq += a + " " + b + "," + a + "/" + b + ";" + f + "\n";
            t.user_compound_freq += a + ",_x/" + b + ";" + f + "\n";
            t.compound_predefined += a + "/" + b + "," + whole + "\n";
            t.user_dic += whole + "\n";
            ++compounds;
            break;
        }
    }
    // Single words: a misspelling (two letters swapped), variants that the list holds,
    // frequencies; every 50th word of 4 to 8 letters.
    uint32_t n = 0;
    for (size_t i = 0; i < words.size(); i += 50) {
        const std::string &w = words[i];
        if (w.size() < 4 || w.size() > 8)
            continue;
        std::string typo = w;
        std::swap(typo[1], typo[2]);
        if (typo != w && known.count(typo) == 0 && n % 3 == 0)
            t.predefined += typo + "," + w + "\n";
        std::string forms;
        for (const std::string &form : {w + "'s", w + "s", w + "es"})
            if (known.count(form) != 0)
                forms += (forms.empty() ? "" : ":") + form;
        if (!forms.empty() && n % 2 == 0)
            t.variations += w + "," + forms + "\n";
        t.simple_freq += w + "," + std::to_string(1 + n * 37 % 1000) + "\n";
        if (n % 4 == 0)
            t.user_simple_freq += w + "," + std::to_string(1 + n * 11 % 100) + "\n";
        if (n % 5 == 0)
            t.excluded += w + "\n";
        if (n % 40 == 7)
            t.blacklist += w + ",1\n";
        ++n;
    }
    return t;
}

// A classifier built from text (patterns: the pattern kind) and saved as a classifier
// file; its path.
inline std::string write_classifier_file(const qv_test::ScratchDir &dir, const std::string &name,
                                         const std::string &text, bool patterns)
{
    const std::string source = dir.write(name + ".txt", text);
    set_trace_build_classifier(0);
    classifier *cl = build_classifier_with_strings(source.c_str(), '/', ',', patterns ? 1 : 0);
    EXPECT_NE(cl, nullptr) << name;
    const std::string path = dir.at(name + ".cl");
    if (cl != nullptr) {
        EXPECT_EQ(save_classifier(path.c_str(), cl), 1) << name;
    }
    rm_classifier(cl, 0);
    return path;
}

// The speller as a file that load_thread_speller takes (header 1, 32098, then the speller).
inline std::string write_speller_file(const qv_test::ScratchDir &dir, const speller *sp, const std::string &name)
{
    const std::string path = dir.at(name);
    FILE *out = fopen(path.c_str(), "wb");
    EXPECT_NE(out, nullptr);
    if (out == nullptr)
        return path;
    EXPECT_EQ(write_file_type(out, 1, SPELLER_TYPE), 1);
    EXPECT_EQ(write_speller(out, sp), 1);
    p_fclose(out);
    return path;
}

// The English speller stored once per process (building it takes a while).
inline const std::string &english_speller_bytes()
{
    static const std::string bytes = [] {
        speller *sp = speller_thread_test::english_speller();
        std::string stored = sp != nullptr ? speller_thread_test::stored_speller(sp, 0) : std::string();
        rm_speller(sp, 0);
        return stored;
    }();
    return bytes;
}

// Every file of the test configuration in dir (under its sub-folder folder, which must
// exist, when given): the speller "en.sp", the lists under the names en.cfg gives, and
// en.cfg itself; the configuration's path.
inline std::string write_english_configuration(const qv_test::ScratchDir &dir, const std::string &folder = "")
{
    const list_texts t = make_list_texts();
    const std::string at = folder.empty() ? "" : folder + "/";
    dir.write(at + "en.sp", qv_test::le32(1) + qv_test::le32(SPELLER_TYPE) + english_speller_bytes());
    dir.write(at + "predefined.txt", t.predefined);
    dir.write(at + "user_simple.txt", t.user_simple_freq);
    dir.write(at + "user_compound.txt", t.user_compound_freq);
    dir.write(at + "comp_predefined.txt", t.compound_predefined);
    dir.write(at + "excluded.txt", t.excluded);
    dir.write(at + "user.dic", t.user_dic);
    write_classifier_file(dir, at + "variations", t.variations, false);
    write_classifier_file(dir, at + "simple", t.simple_freq, false);
    write_classifier_file(dir, at + "compound", t.compound_freq, false);
    write_classifier_file(dir, at + "blacklist", t.blacklist, true);
    const std::string config = qv_test::bytes_of_file(qv_test::source_path("qvlib/zedaziz/tests/testdata/rspeller/en.cfg"));
    EXPECT_FALSE(config.empty());
    return dir.write(at + "en.cfg", config);
}

}   // namespace rspeller_test
