// Small build-data records for the build-data and builder tests: a reference word list with
// code numbers, its code text, and the optional case table, compound and prefix-root tables
// and normaliser, each made here from a few lines.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "qvcl/classifier.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic_bindata.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/case.h"

namespace bindata_test {

using word_codes = std::vector<std::pair<std::string, uint32_t>>;   // word, code number from 1

struct bindata_parts {
    word_codes words;                  // the reference words
    std::vector<std::string> codes;    // code list k is code number k + 1
    bool case_table = true;
    std::string compounds;             // lines "word,factors" of the predefined compounds; "" none
    std::string prefix_roots;          // lines "root,info"; "" none
    std::string normalizer;            // words of the normaliser, one a line; "" none
};

// The tree of the words, each word's type its code number; its table is no larger than
// the words need, so that readers of its stored form stay cheap.
inline at_l13 *words_automaton(word_codes words)
{
    std::sort(words.begin(), words.end(), [](const auto &x, const auto &y) {
        return std::lexicographical_compare(x.first.begin(), x.first.end(), y.first.begin(), y.first.end(),
                                            [](char c, char d) { return static_cast<unsigned char>(c) <
                                                                        static_cast<unsigned char>(d); });
    });
    std::string list;
    for (const auto &[word, code] : words)
        list += word + "," + std::to_string(code - 1) + "\n";   // a line's type is its number + 1
    FILE *in = qv_test::stream_of(list);
    at_l13 *tree = lst_atl13(in, 1, ',', static_cast<uint32_t>(words.size() + 1));
    fclose(in);
    at_l13 *a = duplicate_at_l13(tree);
    free_at_l13(tree);
    return a;
}

inline classifier *strings_classifier(const qv_test::ScratchDir &dir, const std::string &name,
                                      const std::string &lines)
{
    if (lines.empty())
        return nullptr;
    classifier *cl = build_classifier_with_strings(dir.write(name, lines).c_str(), '/', ',', 0);
    EXPECT_NE(cl, nullptr);
    if (cl != nullptr)
        cl->top.count++;
    return cl;
}

inline mdic_bindata *make_bindata(const bindata_parts &parts, const qv_test::ScratchDir &dir)
{
    mdic_bindata *b = init_mdic_bindata();
    if (b == nullptr)
        return nullptr;
    b->reference_words = words_automaton(parts.words);
    b->reference_words->count++;
    if (parts.case_table) {
        b->case_semantic = init_case_semantic();
        b->case_semantic->case_type = CASE_STANDARD;
        b->case_semantic->count++;
    }
    b->predefined_compounds = strings_classifier(dir, "compounds.txt", parts.compounds);
    b->prefix_roots = strings_classifier(dir, "prefix_roots.txt", parts.prefix_roots);
    std::string text;
    for (const std::string &c : parts.codes)
        text += c + "\n";
    b->reference_codes_size = static_cast<uint32_t>(text.size());
    b->reference_codes = static_cast<char *>(qv_alloc(text.size() + 1));
    std::copy(text.begin(), text.end(), b->reference_codes);
    if (!parts.normalizer.empty()) {
        FILE *in = qv_test::stream_of(parts.normalizer);
        at_l13 *n = lst_atl13(in, 0, ',', 1000);
        fclose(in);
        b->normalizer = at_l13_to_fsobject(n);
        b->normalizer->count++;
    }
    return b;
}

// A German reference list: code 1 a singular noun, 2 its genitive, 3 a plural.
inline bindata_parts german_parts()
{
    bindata_parts p;
    p.words = {{"haus", 1}, {"hauses", 2}, {"baum", 1}, {"baumes", 2}, {"b\xe4ume", 3}};
    p.codes = {"0:N.SG", "2:N.GEN", "4aum:N.PL"};
    p.compounds = "haustuer,haus#tuer\n";
    p.prefix_roots = "haus,1\n";
    p.normalizer = "strasse\n";
    return p;
}

// A marked reference list as the German builder takes it: standalone words, first factors
// ending in '#' and last factors starting with '!'; its codes in the builder's own diff
// form, so that user entries with the same analyses reuse them.
inline bindata_parts marked_parts()
{
    bindata_parts p;
    p.words = {{"haus", 1}, {"hauses", 2}, {"haus#", 1}, {"!haus", 1}, {"!tuer", 1}, {"tuer", 1},
               {"baum", 1}, {"b\xe4ume", 3}};
    p.codes = {":N.SG", "2:N.GEN", "4aum:N.PL"};
    p.compounds = "haustuer,haus#tuer\n";
    p.prefix_roots = "haus,1\n";
    p.normalizer = "strasse\n";
    return p;
}

// The entries of a directory, for checking that a build leaves it as it was.
inline std::vector<std::string> entries_of(const std::string &dir)
{
    std::vector<std::string> out;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                out.push_back(e->d_name);
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

struct bindata_holder {
    mdic_bindata *b;
    explicit bindata_holder(mdic_bindata *x) : b(x) {}
    ~bindata_holder() { rm_mdic_bindata(b, 0); }
    bindata_holder(const bindata_holder &) = delete;
    bindata_holder &operator=(const bindata_holder &) = delete;
};

}  // namespace bindata_test
