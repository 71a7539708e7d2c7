// Small language packages for the fuzz targets and their seeds: dictionaries built from
// word lists and code texts, a case table of the ASCII letters, and a package over both
// (house, run, car, nasa) that expands nouns and verbs.
#pragma once

#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_builder.h"
#include "qvtcat/tlp/language_pkg.h"
#include "qvtkzo/case.h"

namespace qv_fuzz {

// A dictionary of "word,type" lines (types from 0, words sorted) and a code text; null after
// the builder's error.
inline mdic *small_mdic(const char *list, const char *codes)
{
    MemFile words(reinterpret_cast<const uint8_t *>(list), strlen(list));
    at_l13 *a = lst_atl13(words.get(), 1, ',', 100);
    if (a == nullptr)
        return nullptr;
    MemFile text(reinterpret_cast<const uint8_t *>(codes), strlen(codes));
    return mk_mdic_from_fso(at_l13_to_fsobject(a), text.get(), nullptr);
}

// The case table of the ASCII letters; null after its error.
inline case_semantic *small_case()
{
    std::string text = "CASE_STANDARD\n";
    for (char c = 'A'; c <= 'Z'; c++)
        text += std::string(1, c) + static_cast<char>(c + 32) + "\n";
    text += "\n";
    MemFile in(reinterpret_cast<const uint8_t *>(text.data()), text.size());
    return read_from_txt_file_case_semantic(in.get());
}

// Lemmas to their forms, and forms to their analyses.
inline constexpr char kPackageGenerationList[] = "car,0\nhouse,1\nnasa,2\nrun,3\n";
inline constexpr char kPackageGenerationCodes[] = "4\n100\n0:N,0s:Npl\n0:N,0s:Npl\n0:N,0s:Npl\n0:V,0s:V,2an:V,0ning:N\n";
inline constexpr char kPackageAnalysisList[] =
    "car,0\ncars,1\nhouse,0\nhouses,1\nnasa,0\nnasas,1\nran,2\nrun,3\nrunning,4\nruns,5\n";
inline constexpr char kPackageAnalysisCodes[] = "6\n100\n0:N\n1:Npl\n2un:V\n0:V\n4:N\n1:V\n";

// The sample package; with_case gives it the case table. Null after an error.
inline language_pkg *sample_language_pkg(bool with_case = true)
{
    mdic *generation = small_mdic(kPackageGenerationList, kPackageGenerationCodes);
    mdic *analysis = small_mdic(kPackageAnalysisList, kPackageAnalysisCodes);
    case_semantic *cs = with_case ? small_case() : nullptr;
    language_pkg *pkg = analysis != nullptr
                            ? build_language_pkg(nullptr, generation, analysis, 2, nullptr, nullptr, cs, nullptr)
                            : nullptr;
    if (pkg == nullptr) {
        rm_mdic(generation, 0);
        rm_mdic(analysis, 0);
        rm_case_semantic(cs, 0);
        return nullptr;
    }
    add_tags_language_pkg(pkg, "Nouns, Verbs");
    return pkg;
}

}  // namespace qv_fuzz
