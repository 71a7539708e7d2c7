/*
 * Checks that a language package survives being written and read back, and that damaged or older
 * records are told apart. Packages are built from a small lexicon, written to bytes, read again
 * and written once more, so most losses show as a difference in bytes. Records of older versions,
 * bad records and cut ones are put together by hand from 32-bit words and the output of the single
 * writers. The order of the fields in these strings is therefore the file format itself, and a
 * change to the writer or the reader has to keep both in step.
 */
#include "qvtcat/tlp/language_pkg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvmrph/mdic/mdic.h"
#include "qvmrph/wdic/wdic.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvtag/tests/wtagger_test_support.h"
#include "qvtcat/tests/language_pkg_test_support.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/case.h"
#include "zade/static_hash_string.h"

namespace {

using language_pkg_test::make_package;
using language_pkg_test::package_holder;
using qv_test::le32;

constexpr char kLexicon[] = "house:house/N,houses/Npl\nrun:run/V,ran/V\n";

// The writer answers 1 when everything was written. That is checked inside the callback, so a
// failed write is reported there and not merely as a strange string.
std::string record_of(const language_pkg *pkg)
{
    return qv_test::bytes_written_by([pkg](FILE *f) { EXPECT_EQ(write_language_pkg(f, pkg), 1); });
}

// Null when the reader refuses the bytes; otherwise the caller owns the package and puts it in a
// package_holder.
language_pkg *read_record(const std::string &bytes)
{
    return qv_test::read_from_bytes(bytes, read_language_pkg);
}

// Gives the bytes of one part, written by any writer that answers 1 on success, so that a test can
// join parts into a record of its own.
template <class Write>
std::string bytes_of(Write write)
{
    return qv_test::bytes_written_by([write](FILE *f) { EXPECT_EQ(write(f), 1); });
}

language_pkg *make_tagger_package(const char *lexicon,
                                   const wtagger_test::dictionary_recipe &recipe = wtagger_test::verb_noun_other())
{
    return language_pkg_test::make_tagger_package(lexicon, language_pkg_test::latin_case(), nullptr, recipe);
}

// The smallest record is eleven 32-bit words: type, version 6, the absent markers of the tagger
// and the two dictionaries, the language, then five more absent markers. Each absent object still
// takes its marker, which keeps the later fields in place.
TEST(LanguagePkgFile, PackageWithoutObjectsRoundTrips)
{
    package_holder p(init_language_pkg());
    ASSERT_NE(p.pkg, nullptr);
    p.pkg->language = 5;
    const std::string bytes = record_of(p.pkg);
    const int32_t absent = LANGUAGE_PKG_ABSENT;
    EXPECT_EQ(bytes, le32(LANGUAGE_PKG_TYPE) + le32(6) + le32(absent) + le32(absent) + le32(absent) + le32(5) +
                         le32(absent) + le32(absent) + le32(absent) + le32(absent) + le32(absent));
    package_holder back(read_record(bytes));
    ASSERT_NE(back.pkg, nullptr);
    // The version comes from the record that was read.
    EXPECT_EQ(back.pkg->version, 6);
    EXPECT_EQ(back.pkg->language, 5);
    EXPECT_EQ(back.pkg->tagger, nullptr);
    EXPECT_EQ(back.pkg->generation_dic, nullptr);
    EXPECT_EQ(back.pkg->analysis_dic, nullptr);
    EXPECT_EQ(back.pkg->adj_tag, 0);   // no tagger: no tag numbers
    EXPECT_EQ(record_of(back.pkg), bytes);
}

TEST(LanguagePkgFile, PackageWithItsObjectsRoundTrips)
{
    qv_test::ScratchDir dir;
    package_holder p(make_tagger_package(kLexicon));
    ASSERT_NE(p.pkg, nullptr);
    ASSERT_EQ(add_user_language_pkg(p.pkg, dir.write("user.txt", "car:auto\n").c_str()), 1);
    ASSERT_NE(p.pkg->np_grammar, nullptr);
    ASSERT_NE(p.pkg->pn_grammar, nullptr);
    const std::string bytes = record_of(p.pkg);
    package_holder back(read_record(bytes));
    ASSERT_NE(back.pkg, nullptr);
    EXPECT_NE(back.pkg->tagger, nullptr);
    EXPECT_NE(back.pkg->generation_dic, nullptr);
    EXPECT_NE(back.pkg->np_grammar, nullptr);
    EXPECT_NE(back.pkg->pn_grammar, nullptr);
    EXPECT_NE(back.pkg->case_sem, nullptr);
    EXPECT_NE(back.pkg->user_equivalents, nullptr);
    EXPECT_EQ(back.pkg->noun_tag, p.pkg->noun_tag);
    // The pointer checks above show only that each object is there. Writing the package again and
    // comparing the bytes covers what the objects contain.
    EXPECT_EQ(record_of(back.pkg), bytes);
    language_pkg_test::engine_holder engine;
    d_string *out = init_d_string(16);
    // "auto" is in no line of the lexicon, only in the user file, so this shows that the user
    // equivalents still work after reading.
    EXPECT_EQ(generate_morpho_equivalent_language_pkg(out, "auto", nullptr, back.pkg, engine.get()), 2u);
    free_d_string(out);
}

TEST(LanguagePkgFile, BuildWithTaggerInstallsTheAnalysisDictionary)
{
    package_holder p(make_tagger_package(kLexicon));
    ASSERT_NE(p.pkg, nullptr);
    const wdic *wd = p.pkg->tagger->dictionary;
    ASSERT_NE(wd->mdic, nullptr);
    EXPECT_EQ(wd->mdic->words, wd->words);   // one word automaton for both
    // With a tagger, the analysis dictionary hangs on the tagger's dictionary and the package's
    // own field stays null. Code looking for it has to check both places.
    EXPECT_EQ(p.pkg->analysis_dic, nullptr);
    alph_o *tags = wd->mrph_dic->alph;
    EXPECT_EQ(p.pkg->noun_tag, static_cast<int32_t>(inString_alph_o(tags, "N", nullptr)));
    // A tagger that lacks the tag gives LANGUAGE_PKG_NO_TAG, which is not the 0 of a package read
    // without any tagger.
    EXPECT_EQ(p.pkg->adj_tag, LANGUAGE_PKG_NO_TAG);   // "Adj" is no tag of this tagger
    EXPECT_EQ(p.pkg->pn_tag, LANGUAGE_PKG_NO_TAG);
    EXPECT_EQ(p.pkg->npl_tag, static_cast<int32_t>(inString_alph_o(tags, "Npl", nullptr)));
    EXPECT_EQ(p.pkg->version, 0);
    qv_test::ErrorRecorder errors;
    // Both objects are first given to a build that is refused and then to one that succeeds. The
    // refused build must therefore leave them with the caller; if it released them, the second
    // would work on freed memory.
    wtagger *tagger = wtagger_test::make_tagger(wtagger_test::verb_noun_other());
    mdic *analysis = language_pkg_test::analysis_dic_of(language_pkg_test::parse_lexicon(kLexicon));
    // With a tagger both grammars are needed.
    EXPECT_EQ(build_language_pkg(tagger, nullptr, analysis, 2, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_GE(errors.count(), 1u);
    // The old build accepts missing grammars and sets the language to 0. The package takes over
    // the tagger itself, not a copy, so the test does not free it.
    package_holder old(build_language_pkg_old(tagger, nullptr, analysis));
    ASSERT_NE(old.pkg, nullptr);
    EXPECT_EQ(old.pkg->tagger, tagger);
    EXPECT_EQ(old.pkg->np_grammar, nullptr);
    EXPECT_EQ(old.pkg->language, 0);
}

// A build looks the plural tag up as the readers do: left at 0 it would name the alphabet's
// first letter, and plural phrase kinds would never see a real plural.
TEST(LanguagePkgFile, BuildLooksThePluralTagUp)
{
    // The tags are numbered from 0 in the order listed, so "dogs" with 2 falls on Npl, the plural
    // this test needs.
    const wtagger_test::dictionary_recipe plural{"4\nvnpx\n:V\n:N\n:Npl\n:X\n",
                                                 {{"go", 0}, {"dog", 1}, {"dogs", 2}, {"zz", 3}},
                                                 true};
    package_holder p(make_tagger_package(kLexicon, plural));
    ASSERT_NE(p.pkg, nullptr);
    alph_o *tags = p.pkg->tagger->dictionary->mrph_dic->alph;
    const int32_t npl = static_cast<int32_t>(inString_alph_o(tags, "Npl", nullptr));
    // Without this check the next comparison would also pass if the tag were missing on both
    // sides.
    ASSERT_NE(npl, LANGUAGE_PKG_NO_TAG);
    EXPECT_EQ(p.pkg->npl_tag, npl);
    EXPECT_NE(p.pkg->npl_tag, p.pkg->noun_tag);
}

// Versions 3 to 5 read the fields they had; version 2 holds a tagger without its marker.
TEST(LanguagePkgFile, OlderVersionsReadTheFieldsTheyHad)
{
    // This package only supplies the parts: its dictionaries and case table are written one by one
    // and joined into records of each version.
    package_holder source(make_package(kLexicon));
    ASSERT_NE(source.pkg, nullptr);
    const std::string generation = bytes_of([&](FILE *f) { return write_mdic(f, source.pkg->generation_dic); });
    const std::string analysis = bytes_of([&](FILE *f) { return write_mdic(f, source.pkg->analysis_dic); });
    const std::string cs = bytes_of([&](FILE *f) { return write_case_semantic(f, source.pkg->case_sem); });
    const std::string absent = le32(LANGUAGE_PKG_ABSENT), mdic_marker = le32(LANGUAGE_PKG_MDIC_MARKER);
    // The start common to versions 3 to 5: no tagger, then the generation dictionary behind its
    // marker.
    const std::string head = absent + mdic_marker + generation;
    struct version_case {
        int32_t version;
        std::string body;
        bool analysis, case_sem;
    };
    // After the language, version 3 has two more fields, version 4 three and version 5 four. The
    // version 5 row has 0 in place of the analysis marker, which is read as no analysis
    // dictionary.
    const version_case cases[] = {
        {3, head + mdic_marker + analysis + le32(7) + absent + absent, true, false},
        {4, head + mdic_marker + analysis + le32(7) + absent + absent + le32(LANGUAGE_PKG_CASE_MARKER) + cs, true,
         true},
        {5, head + le32(0) + le32(7) + absent + absent + absent + absent, false, false},
    };
    for (const version_case &c : cases) {
        SCOPED_TRACE(c.version);
        package_holder p(read_record(le32(LANGUAGE_PKG_TYPE) + le32(c.version) + c.body));
        ASSERT_NE(p.pkg, nullptr);
        EXPECT_EQ(p.pkg->version, c.version);
        EXPECT_EQ(p.pkg->language, 7);
        EXPECT_NE(p.pkg->generation_dic, nullptr);
        EXPECT_EQ(p.pkg->analysis_dic != nullptr, c.analysis);
        EXPECT_EQ(p.pkg->case_sem != nullptr, c.case_sem);
        EXPECT_EQ(p.pkg->user_equivalents, nullptr);
    }
    wtagger *tagger = wtagger_test::make_tagger(wtagger_test::verb_noun_other());
    ASSERT_NE(tagger, nullptr);
    const std::string tagger_bytes = bytes_of([&](FILE *f) { return write_wtagger(f, tagger); });
    rm_wtagger(tagger, 0);
    // Version 2 begins with the tagger itself, without a marker, and goes from the generation
    // dictionary straight to the language: it has no field for the analysis dictionary.
    package_holder v2(read_record(le32(LANGUAGE_PKG_TYPE) + le32(2) + tagger_bytes + mdic_marker + generation + le32(2) +
                                  absent + absent));
    ASSERT_NE(v2.pkg, nullptr);
    EXPECT_NE(v2.pkg->tagger, nullptr);
    EXPECT_EQ(v2.pkg->analysis_dic, nullptr);
    alph_o *tags = v2.pkg->tagger->dictionary->mrph_dic->alph;
    EXPECT_EQ(v2.pkg->noun_tag, static_cast<int32_t>(inString_alph_o(tags, "N", nullptr)));
    EXPECT_EQ(v2.pkg->adj_tag, LANGUAGE_PKG_NO_TAG);   // read under "A"
    EXPECT_EQ(v2.pkg->npl_tag, static_cast<int32_t>(inString_alph_o(tags, "Npl", nullptr)));
    EXPECT_EQ(v2.pkg->pn_tag, LANGUAGE_PKG_NO_TAG);
}

TEST(LanguagePkgFile, BadRecordsGiveTheirErrors)
{
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(read_record(le32(LANGUAGE_PKG_TYPE + 1) + le32(6)), nullptr);
    EXPECT_EQ(errors.count(), 0u);   // a wrong type says nothing
    EXPECT_EQ(read_record(""), nullptr);
    EXPECT_EQ(errors.count(), 0u);
    struct bad_case {
        std::string bytes;
        const char *message;
    };
    const std::string absent = le32(LANGUAGE_PKG_ABSENT);
    // The version is shown as unsigned, so -1 appears as 4294967295. The marker 12345 stands where
    // the tagger's marker belongs, and 99 is in the first field after the language, so a bad
    // marker is caught early and late in the record. Version 1 is refused here because it has no
    // header at all.
    const bad_case cases[] = {
        {le32(LANGUAGE_PKG_TYPE) + le32(7), "Unknown file version (7)\n"},
        {le32(LANGUAGE_PKG_TYPE) + le32(1), "Unknown file version (1)\n"},
        {le32(LANGUAGE_PKG_TYPE) + le32(-1), "Unknown file version (4294967295)\n"},
        {le32(LANGUAGE_PKG_TYPE) + le32(6) + le32(12345), "Unknown language package marker (12345)\n"},
        {le32(LANGUAGE_PKG_TYPE) + le32(6) + absent + absent + absent + le32(2) + le32(99),
         "Unknown language package marker (99)\n"},
    };
    for (const bad_case &c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(read_record(c.bytes), nullptr);
        EXPECT_EQ(errors.last(), c.message);
    }
}

// Every cut of a whole record fails cleanly, through a file and through a pipe.
TEST(LanguagePkgFile, TruncatedRecordsFailCleanly)
{
    qv_test::ScratchDir dir;
    package_holder p(make_package(kLexicon));
    ASSERT_NE(p.pkg, nullptr);
    ASSERT_EQ(add_user_language_pkg(p.pkg, dir.write("user.txt", "car:auto\n").c_str()), 1);
    const std::string bytes = record_of(p.pkg);
    // Collects the errors that the cut records raise; their number is not checked, only that no
    // package comes back.
    qv_test::ErrorRecorder errors;
    for (size_t length = 0; length < bytes.size(); length++) {
        SCOPED_TRACE(length);
        EXPECT_EQ(read_record(bytes.substr(0, length)), nullptr);
        // A pipe cannot be rewound, so it covers readers that might look ahead or back. Only every
        // sixteenth length past the type and version is tried, the first being 16.
        if (length % 16 == 0 && length > 8) {
            FILE *pipe = qv_test::pipe_of(bytes.substr(0, length));
            ASSERT_NE(pipe, nullptr);
            EXPECT_EQ(read_language_pkg(pipe), nullptr);
            p_fclose(pipe);
        }
    }
    // The full length is left out of the loop and must succeed, which proves that the cuts failed
    // for being short and not for a bad record.
    package_holder whole(read_record(bytes));
    EXPECT_NE(whole.pkg, nullptr);
}

TEST(LanguagePkgFile, WriterReportsRefusedBytes)
{
    qv_test::ScratchDir dir;
    package_holder p(make_package(kLexicon));
    ASSERT_NE(p.pkg, nullptr);
    ASSERT_EQ(add_user_language_pkg(p.pkg, dir.write("user.txt", "car:auto\n").c_str()), 1);
    // The loop also returns the bytes of a write that went through, and these must equal an
    // ordinary record.
    const std::string whole = qv_test::run_write_failure_loop([&](FILE *f) { return write_language_pkg(f, p.pkg) == 1; });
    EXPECT_EQ(whole, record_of(p.pkg));
}

TEST(LanguagePkgFile, LoadReadsTheHeaderOrTheOldFormat)
{
    qv_test::ScratchDir dir;
    const std::string path = language_pkg_test::write_package(dir, "en.pkg", kLexicon);
    {
        package_holder p(load_language_pkg(path.c_str()));
        ASSERT_NE(p.pkg, nullptr);
        EXPECT_EQ(p.pkg->version, 6);
        EXPECT_NE(p.pkg->analysis_dic, nullptr);
    }
    // The old form has no header: it begins with the tagger record.
    wtagger *tagger = wtagger_test::make_tagger(wtagger_test::verb_noun_other());
    ASSERT_NE(tagger, nullptr);
    package_holder source(make_package(kLexicon));
    // The old form is the tagger record, then the marker and the generation dictionary, and
    // nothing more. It has no language field, so the loader fills in 2 and reports version 1.
    const std::string old = bytes_of([&](FILE *f) { return write_wtagger(f, tagger); }) +
                            le32(LANGUAGE_PKG_MDIC_MARKER) +
                            bytes_of([&](FILE *f) { return write_mdic(f, source.pkg->generation_dic); });
    rm_wtagger(tagger, 0);
    {
        package_holder p(load_language_pkg(dir.write("old.pkg", old).c_str()));
        ASSERT_NE(p.pkg, nullptr);
        EXPECT_EQ(p.pkg->version, 1);
        EXPECT_EQ(p.pkg->language, 2);
        EXPECT_NE(p.pkg->tagger, nullptr);
        EXPECT_NE(p.pkg->generation_dic, nullptr);
        EXPECT_EQ(p.pkg->analysis_dic, nullptr);
    }
    qv_test::ErrorRecorder errors;
    const std::string missing = dir.at("missing.pkg");
    EXPECT_EQ(load_language_pkg(missing.c_str()), nullptr);
    EXPECT_EQ(errors.last(), missing + ": cannot open file\n");
    // Text that is neither a header nor a tagger record must fail with an error of its own: the
    // missing file gave one, so at least two are expected in all.
    EXPECT_EQ(load_language_pkg(dir.write("text.pkg", "house:house/N\n").c_str()), nullptr);
    EXPECT_GE(errors.count(), 2u);
}

}  // namespace
