// Tiny language packages for the tests: "lemma:form/TAG,form/TAG" lines become a generation
// dictionary (lemma -> "form:tag" entries) and an analysis dictionary (form -> "lemma:tag"
// analyses), with a Latin case table, written to files with the file header; and an engine
// filled by hand for the calls that need scratch.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "qvltk/sentence_token.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/sent_info_tags.h"
#include "qvmrph/tests/mdic_test_support.h"
#include "qvstd/binio.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtcat/tlp/language_pkg.h"
#include "qvtcat/tlp/language_pkg_context.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/case.h"
#include "qvtkzo/tests/case_test_support.h"

namespace language_pkg_test {

struct form {
    std::string text;
    std::string tag;
};
using lexicon = std::map<std::string, std::vector<form>>;   // lemma -> its forms

// "lemma:form/TAG,form/TAG" lines; a form without "/" has an empty tag.
inline lexicon parse_lexicon(const std::string &text)
{
    lexicon words;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::vector<form> &forms = words[line.substr(0, colon)];
        for (size_t at = colon + 1; at <= line.size();) {
            size_t comma = line.find(',', at);
            if (comma == std::string::npos)
                comma = line.size();
            const std::string item = line.substr(at, comma - at);
            const size_t slash = item.rfind('/');
            if (!item.empty())
                forms.push_back(slash == std::string::npos ? form{item, ""}
                                                           : form{item.substr(0, slash), item.substr(slash + 1)});
            at = comma + 1;
        }
    }
    return words;
}

// The code part that makes target from word: letters cut from word's end, then the text added.
inline std::string code_part(const std::string &word, const std::string &target, const std::string &tag)
{
    size_t common = 0;
    while (common < word.size() && common < target.size() && word[common] == target[common])
        common++;
    return std::to_string(word.size() - common) + target.substr(common) + ":" + tag;
}

// A dictionary of words, each with its code parts in order (duplicates dropped).
inline mdic *dictionary_of(const std::map<std::string, std::vector<std::string>> &entries)
{
    std::vector<std::string> codes;
    mdic_test::word_codes words;
    for (const auto &[word, parts] : entries) {
        std::string line;
        std::set<std::string> seen;
        for (const std::string &p : parts)
            if (seen.insert(p).second)
                line += (line.empty() ? "" : ",") + p;
        auto found = std::find(codes.begin(), codes.end(), line);
        if (found == codes.end())
            found = codes.insert(codes.end(), line);
        words.push_back({word, static_cast<uint32_t>(found - codes.begin()) + 1});
    }
    return mdic_test::make_mdic(words, mdic_test::code_file(codes));
}

inline mdic *generation_dic_of(const lexicon &words)
{
    std::map<std::string, std::vector<std::string>> entries;
    for (const auto &[lemma, forms] : words)
        for (const form &f : forms)
            entries[lemma].push_back(code_part(lemma, f.text, f.tag));
    return dictionary_of(entries);
}

inline mdic *analysis_dic_of(const lexicon &words)
{
    std::map<std::string, std::vector<std::string>> entries;
    for (const auto &[lemma, forms] : words)
        for (const form &f : forms)
            entries[f.text].push_back(code_part(f.text, lemma, f.tag));
    return dictionary_of(entries);
}

// The Latin case table of the case tests; null after its error.
inline case_semantic *latin_case()
{
    FILE *rules = qv_test::stream_of("CASE_STANDARD\n" + case_test::latin_alphabet());
    case_semantic *cs = read_from_txt_file_case_semantic(rules);
    fclose(rules);
    return cs;
}

// A package without a tagger over the lexicon; with_case gives it the Latin case table.
inline language_pkg *make_package(const std::string &text, bool with_case = true, int32_t language = 2)
{
    const lexicon words = parse_lexicon(text);
    mdic *generation = generation_dic_of(words);
    mdic *analysis = analysis_dic_of(words);
    case_semantic *cs = with_case ? latin_case() : nullptr;
    language_pkg *pkg = build_language_pkg(nullptr, generation, analysis, language, nullptr, nullptr, cs, nullptr);
    // Fresh objects have no use: the package is their only holder.
    if (pkg == nullptr) {
        rm_mdic(generation, 0);
        rm_mdic(analysis, 0);
        rm_case_semantic(cs, 0);
    }
    return pkg;
}

// The stand-alone file: the file header, then the record. 1, or 0 on a write error.
inline int save_package(const std::string &path, const language_pkg *pkg)
{
    FILE *file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    const int ok = write_file_type(file, 1, LANGUAGE_PKG_TYPE) == 1 && write_language_pkg(file, pkg) == 1;
    return fclose(file) == 0 && ok ? 1 : 0;
}

// The package of the lexicon saved as name in dir; its path.
inline std::string write_package(qv_test::ScratchDir &dir, const std::string &name, const std::string &text,
                                 bool with_case = true, int32_t language = 2)
{
    language_pkg *pkg = make_package(text, with_case, language);
    EXPECT_NE(pkg, nullptr);
    const std::string path = dir.path() + "/" + name;
    if (pkg != nullptr) {
        EXPECT_EQ(save_package(path, pkg), 1);
    }
    rm_language_pkg(pkg, 0);
    return path;
}

// The NUL-separated strings of out, count of them.
inline std::vector<std::string> strings_of(const char *at, uint32_t count)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < count; i++) {
        out.emplace_back(at);
        at += out.back().size() + 1;
    }
    return out;
}

// An engine made of its parts, for calls that need a tag engine and a sentence.
struct engine_holder {
    language_pkg_mem_engine engine{};
    engine_holder()
    {
        engine.tag_engine = init_tag_engine();
        engine.sentence = init_sent_info();
        engine.sentence_tags = init_sent_info_tags();
    }
    ~engine_holder()
    {
        rm_sent_info_tags(engine.sentence_tags, 0);
        rm_sent_info(engine.sentence, nullptr, 0);
        rm_tag_engine(engine.tag_engine, 0);
    }
    engine_holder(const engine_holder &) = delete;
    engine_holder &operator=(const engine_holder &) = delete;
    language_pkg_mem_engine *get() { return &engine; }
};

}  // namespace language_pkg_test
