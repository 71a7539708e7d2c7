// Small language packages for the fuzz targets and their seeds: a case table of the ASCII
// letters and a package over a lexicon (house, run, car, nasa) that expands nouns and verbs,
// built as the tests build theirs.
#pragma once

#include <string>

#include "fuzz_support.h"
#include "qvmrph/mdic/mdic.h"
#include "qvtcat/tests/language_pkg_lexicon.h"
#include "qvtcat/tlp/language_pkg.h"
#include "qvtkzo/case.h"

namespace qv_fuzz {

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

// The lexicon of the sample package.
inline constexpr char kPackageLexicon[] =
    "car:car/N,cars/Npl\nhouse:house/N,houses/Npl\nnasa:nasa/N,nasas/Npl\nrun:run/V,runs/V,ran/V,running/N\n";

// The sample package; with_case gives it the case table. Null after an error.
inline language_pkg *sample_language_pkg(bool with_case = true)
{
    const language_pkg_test::lexicon words = language_pkg_test::parse_lexicon(kPackageLexicon);
    language_pkg *pkg = language_pkg_test::package_of(words, with_case ? small_case() : nullptr);
    if (pkg != nullptr)
        add_tags_language_pkg(pkg, "Nouns, Verbs");
    return pkg;
}

// The generation dictionary of the sample package alone; null after an error.
inline mdic *sample_generation_mdic()
{
    return language_pkg_test::generation_dic_of(language_pkg_test::parse_lexicon(kPackageLexicon));
}

}  // namespace qv_fuzz
