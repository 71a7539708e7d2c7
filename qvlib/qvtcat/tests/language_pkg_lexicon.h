// Tiny language packages from a lexicon of "lemma:form/TAG,form/TAG" lines: a generation
// dictionary (lemma -> "form:tag" entries) and an analysis dictionary (form -> "lemma:tag"
// analyses). Free of the test framework, so fuzz targets and benches build their packages
// the way the tests do.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "qvmrph/mdic/mdic.h"
#include "qvmrph/tests/mdic_word_codes.h"
#include "qvtcat/tlp/language_pkg.h"
#include "qvtkzo/case.h"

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

// A package without a tagger over the lexicon, holding cs when given (it and the two
// dictionaries are released when the build fails). Null after an error.
inline language_pkg *package_of(const lexicon &words, case_semantic *cs, int32_t language = 2)
{
    mdic *generation = generation_dic_of(words);
    mdic *analysis = analysis_dic_of(words);
    language_pkg *pkg = analysis != nullptr
                            ? build_language_pkg(nullptr, generation, analysis, language, nullptr, nullptr, cs, nullptr)
                            : nullptr;
    // Fresh objects have no use: the package is their only holder.
    if (pkg == nullptr) {
        rm_mdic(generation, 0);
        rm_mdic(analysis, 0);
        rm_case_semantic(cs, 0);
    }
    return pkg;
}

}  // namespace language_pkg_test
