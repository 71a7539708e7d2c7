// Inputs shared by the speller benchmarks: the word list, its one-edit misspellings, our
// English speller over the whole list and Hunspell's English dictionary.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <unistd.h>
#include <unordered_set>
#include <utility>
#include <vector>

#include <hunspell/hunspell.h>

#include "bench_support.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_core.h"
#include "zedaziz/speller/speller_core_build.h"
#include "zedaziz/speller/speller_tokenizer.h"

namespace qv_bench {

inline const char kHunspellAff[] = "/usr/share/hunspell/en_US.aff";
inline const char kHunspellDic[] = "/usr/share/hunspell/en_US.dic";
inline constexpr uint32_t kShortestMisspeltWord = 4;   // shorter words have too many one-edit neighbours to judge

enum edit_kind : uint32_t { replaced, inserted, deleted, transposed, edit_kinds };

inline double milliseconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

inline const std::vector<std::string> &speller_words()
{
    static const std::vector<std::string> list = debian_words("american-english");
    return list;
}

inline bool lower_ascii(const std::string &w)
{
    for (const char c : w)
        if (c < 'a' || c > 'z')
            return false;
    return true;
}

// The words worth misspelling: lower-case ASCII and long enough.
inline std::vector<const std::string *> misspelling_sources()
{
    std::vector<const std::string *> sources;
    for (const std::string &w : speller_words())
        if (w.size() >= kShortestMisspeltWord && lower_ascii(w))
            sources.push_back(&w);
    return sources;
}

inline std::unordered_set<std::string> listed_words()
{
    return std::unordered_set<std::string>(speller_words().begin(), speller_words().end());
}

// One edit of the given kind; positions are drawn from random, after the caller drew letter.
inline void apply_edit(std::string &typo, edit_kind kind, char letter, std::mt19937 &random)
{
    switch (kind) {
    case replaced:
        typo[random() % typo.size()] = letter;
        break;
    case inserted:
        typo.insert(typo.begin() + static_cast<std::ptrdiff_t>(random() % (typo.size() + 1)), letter);
        break;
    case deleted:
        typo.erase(random() % typo.size(), 1);
        break;
    default: {   // transposition of two neighbours
        const size_t at = random() % (typo.size() - 1);
        std::swap(typo[at], typo[at + 1]);
        break;
    }
    }
}

// The English data folder's speller with a core over the whole list in place of its sample;
// null after a failure. The two costs go to load_ms and build_ms.
inline speller *english_whole_list_speller(double *load_ms, double *build_ms)
{
    if (register_zedaziz_kinds() != 1)
        return nullptr;
    char here[4096];
    if (getcwd(here, sizeof here) == nullptr)
        return nullptr;
    const std::string dir = std::string(QV_SOURCE_DIR) + "/qvlib/zedaziz/data/en";
    if (chdir(dir.c_str()) != 0)   // the initialisation file names its parts by bare names
        return nullptr;
    auto t0 = std::chrono::steady_clock::now();
    FILE *ini = std::fopen("speller.ini", "r");
    speller *sp = ini != nullptr ? read_speller_with_init_file(ini) : nullptr;
    if (ini != nullptr)
        std::fclose(ini);
    *load_ms = milliseconds_since(t0);
    if (chdir(here) != 0 || sp == nullptr) {
        rm_speller(sp, 0);
        return nullptr;
    }
    t0 = std::chrono::steady_clock::now();
    std::vector<const char *> texts;
    texts.reserve(speller_words().size());
    for (const std::string &w : speller_words())
        texts.push_back(w.c_str());
    speller_core *core =
        build_speller_core(texts.data(), static_cast<uint32_t>(texts.size()), english_phonetic_code, 1);
    if (core == nullptr || set_core_speller(sp, core) == 0) {
        rm_speller_core(core, 0);
        rm_speller(sp, 0);
        return nullptr;
    }
    *build_ms = milliseconds_since(t0);
    return sp;
}

inline Hunhandle *shared_hunspell()
{
    static Hunhandle *h = Hunspell_create(kHunspellAff, kHunspellDic);
    return h;
}

}   // namespace qv_bench
