// Tiny language packages for the tests (language_pkg_lexicon.h) with a Latin case table,
// written to files with the file header; and an engine filled by hand for the calls that
// need scratch.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/sentence_token.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/sent_info_tags.h"
#include "qvstd/binio.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtag/tests/wtagger_test_support.h"
#include "qvtcat/tests/language_pkg_lexicon.h"
#include "qvtcat/tlp/language_pkg.h"
#include "qvtcat/tlp/language_pkg_context.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/case.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tests/case_test_support.h"

namespace language_pkg_test {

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
    // Reading the package back rebuilds its automata and tokenizers by kind.
    EXPECT_EQ(register_qvfs_kinds(), 1);
    EXPECT_EQ(register_qvtkzo_kinds(), 1);
    EXPECT_EQ(register_qvltk_kinds(), 1);
    return package_of(parse_lexicon(text), with_case ? latin_case() : nullptr, language);
}

// A package over the recipe's tagger: the tagger's dictionary gets the analysis dictionary
// of the lexicon text, and two small automata over its tag alphabet stand for the grammars.
// cs and compounds, when given, have no use of their own: the package becomes their holder.
// Null after an error.
inline language_pkg *make_tagger_package(const std::string &text, case_semantic *cs = nullptr,
                                         clmatcher *compounds = nullptr,
                                         const wtagger_test::dictionary_recipe &recipe = wtagger_test::verb_noun_other())
{
    wtagger *tagger = wtagger_test::make_tagger(recipe);
    if (tagger == nullptr)
        return nullptr;
    const lexicon words = parse_lexicon(text);
    alph_o *tags = tagger->dictionary->mrph_dic->alph;
    fso *np = wtagger_test::make_model(tags, {{"N", 1}});
    fso *pn = wtagger_test::make_model(tags, {{"N", 1}, {"V", 2}});
    language_pkg *pkg =
        build_language_pkg(tagger, generation_dic_of(words), analysis_dic_of(words), 2, np, pn, cs, compounds);
    // The package keeps compact copies of the grammars, not these.
    rm_fsobject(np);
    rm_fsobject(pn);
    return pkg;
}

// The package of a test, released at the end of its scope.
struct package_holder {
    language_pkg *pkg;
    explicit package_holder(language_pkg *p) : pkg(p) {}
    ~package_holder() { rm_language_pkg(pkg, 0); }
    package_holder(const package_holder &) = delete;
    package_holder &operator=(const package_holder &) = delete;
};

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
inline std::string write_package(const qv_test::ScratchDir &dir, const std::string &name, const std::string &text,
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
