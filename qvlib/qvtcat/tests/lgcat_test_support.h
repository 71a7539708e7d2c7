// Resource files for the linguistic category tests: a language package in the stand-in's
// text form, its context, and thesaurus files over a Huffman text and a word index, built
// from given entries or from MyThes data (Debian mythes-en-us).
#pragma once

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"
#include "qvthsrs/hf_text.h"
#include "qvthsrs/index_pf.h"
#include "qvthsrs/mythes_import.h"
#include "qvthsrs/t_i_combo.h"
#include "qvthsrs/thesaurus.h"

namespace lgcat_test {

// A thesaurus file (header 1, 30987, then the record) whose entries are "head|a,b,...\n",
// in dir under name; "" when a step failed.
inline std::string write_thesaurus_file(const qv_test::ScratchDir &dir, const std::string &name,
                                        const std::vector<std::pair<std::string, std::string>> &entries)
{
    static const int registered = register_qvfs_kinds();
    set_no_dicnum_trace(1);
    if (registered != 1 || entries.empty())
        return "";
    std::string text, offsets;
    for (const auto &[head, list] : entries) {
        offsets += std::to_string(text.size()) + "\n";
        text += head + "|" + list + "\n";
    }
    const std::string bits_path = dir.at(name + ".bits");
    hf_text *coded = compresses_index_and_text(bits_path.c_str(), dir.write(name + ".text", text).c_str(),
                                               dir.write(name + ".offsets", offsets).c_str());
    if (coded == nullptr)
        return "";
    std::string source;
    FILE *bits = fopen(bits_path.c_str(), "rb");
    for (const auto &entry : entries) {
        unsigned long position = 0;
        if (bits == nullptr || fscanf(bits, "%lu", &position) != 1)
            break;
        source += entry.first + ":" + std::to_string(position) + "\n";
    }
    if (bits != nullptr)
        fclose(bits);
    index_pf *index = file_uniqu_to_index_pf(dir.write(name + ".source", source).c_str(), ':');
    if (index == nullptr) {
        rm_hf_text(coded);
        return "";
    }
    itext_o *it = text_o_and_index_o_to_itext_o(hf_text_to_text_o(coded), index_pf_to_index_o(index));
    thesaurus *th = build_thesaurus(it, 0, MYTHES_LIST_START, 0, MYTHES_LIST_END, 4096, nullptr);
    if (th == nullptr)
        return "";
    const std::string path = dir.at(name);
    FILE *out = fopen(path.c_str(), "wb");
    const bool ok = out != nullptr && write_file_type(out, 1, THESAURUS_TYPE) == 1 && write_thesaurus(out, th) == 1;
    if (out != nullptr && p_fclose(out) != 0)
        return "";
    rm_thesaurus(th);
    return ok ? path : "";
}

// The entries MyThes gives the head words (head, comma-separated related words), read
// through the system's import from the installed English data; empty when it is absent.
inline std::vector<std::pair<std::string, std::string>> mythes_entries(const std::set<std::string> &heads)
{
    std::ifstream in("/usr/share/mythes/th_en_US_v2.dat");
    if (!in)
        return {};
    std::string dat = "UTF-8\n", line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        const size_t bar = line.find('|');
        if (bar == std::string::npos || line[0] == '(')
            continue;
        const bool wanted = heads.count(line.substr(0, bar)) != 0;
        const int meanings = std::atoi(line.c_str() + bar + 1);
        if (wanted)
            dat += line + "\n";
        for (int i = 0; i < meanings && std::getline(in, line); i++)
            if (wanted)
                dat += line + "\n";
    }
    FILE *source = qv_test::stream_of(dat);
    FILE *files[3] = {tmpfile(), tmpfile(), tmpfile()};
    const uint32_t n = import_mythes(source, files[0], files[1], files[2]);
    const std::string entries = qv_test::bytes_of_stream(files[0]);
    for (FILE *f : files)
        fclose(f);
    fclose(source);
    std::vector<std::pair<std::string, std::string>> out;
    if (n == 0 || n == QV_NONE)
        return out;
    size_t at = 0;
    while (at < entries.size()) {
        const size_t end = entries.find('\n', at);
        const std::string entry = entries.substr(at, end - at);
        const size_t bar = entry.find('|');
        if (bar != std::string::npos)
            out.emplace_back(entry.substr(0, bar), entry.substr(bar + 1));
        at = end == std::string::npos ? entries.size() : end + 1;
    }
    return out;
}

// A language package line "word:form/TAG,..." for each word given its WordNet forms: the
// word itself and the inflections the exception lists give for it (noun.exc, verb.exc),
// tagged N or V. Empty when WordNet (Debian wordnet-base) is not installed.
inline std::string wordnet_package(const std::set<std::string> &words)
{
    std::map<std::string, std::vector<std::string>> forms;
    for (const auto &[file, tag] : {std::pair{"noun.exc", "N"}, std::pair{"verb.exc", "V"}}) {
        std::ifstream in(std::string("/usr/share/wordnet/") + file);
        if (!in)
            return "";
        std::string inflected, base;
        while (in >> inflected >> base) {
            in.ignore(1 << 20, '\n');
            if (words.count(base) == 0)
                continue;
            std::vector<std::string> &list = forms[base];
            const std::string own = base + "/" + tag;
            if (std::find(list.begin(), list.end(), own) == list.end())
                list.push_back(own);
            list.push_back(inflected + "/" + tag);
        }
    }
    // Regular plurals are not exceptions: the index lists the noun, its plural is made here.
    std::ifstream index("/usr/share/wordnet/index.noun");
    if (!index)
        return "";
    std::string line;
    while (std::getline(index, line)) {
        const std::string lemma = line.substr(0, line.find(' '));
        if (words.count(lemma) != 0 && forms.count(lemma) == 0)
            forms[lemma] = {lemma + "/N", lemma + "s/N"};
    }
    std::string text;
    for (const auto &[word, list] : forms) {
        text += word + ":";
        for (size_t i = 0; i < list.size(); i++)
            text += (i ? "," : "") + list[i];
        text += "\n";
    }
    return text;
}

}  // namespace lgcat_test
