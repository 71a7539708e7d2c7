// Expansion options of the language packages: the tag-prefix cutter both the options and the
// package use, the options file and its display, the per-language tag test with and without
// the single-initial mode, the use counts, and the scratch engine's life cycle.
#include "qvtcat/tlp/language_pkg_context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvltk/sentence_token.h"
#include "qvmrph/sent_info_tags.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtag/tests/wtagger_test_support.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtag/wtagger/wtagger_tag.h"
#include "qvtcat/tlp/language_pkg.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_long.h"

namespace {

// The codes that the language names of the option lines resolve to. Code 4 is left out on purpose
// in the tests below: it stands for a language that no line names.
constexpr int32_t ENGLISH = 2;
constexpr int32_t FRENCH = 3;
constexpr int32_t GERMAN = 5;

std::string display_text(const language_pkg_context *context)
{
    return qv_test::bytes_written_by([&](FILE *f) { display_language_pkg_context(f, context); });
}

// Options read from the lines; the holder releases them.
struct loaded_options {
    // Tests that use the context must first check that it is not null; the destructor passes it on
    // in either case, which is allowed because releasing a null context does nothing.
    qv_test::ScratchDir dir;
    language_pkg_context *context = nullptr;
    explicit loaded_options(const std::string &lines)
    {
        // The path string is a temporary that lives until the end of this full expression, long
        // enough for the load; the context must not be expected to keep the pointer.
        context = load_txt_language_pkg_context(dir.write("options.txt", lines).c_str());
    }
    // The second argument has to be the owner the context was made with, here 0. Another value
    // would leave the context alone and leak it.
    ~loaded_options() { rm_language_pkg_context(context, 0); }
};

// Every prefix the cutter stored, in order.
std::vector<std::string> stored_prefixes(const dl_tab *offsets, uint32_t first, uint32_t count,
                                         const d_string *prefixes)
{
    // The offsets are starts within one shared buffer and each prefix ends in its own NUL, so a
    // plain pointer is enough to read one back. For "V", "X", "P", "N" the offsets are 0, 2, 4 and
    // 6. The argument first lets a caller pick the run of one language out of a common table.
    std::vector<std::string> out;
    for (uint32_t k = 0; k < count; k++)
        out.emplace_back(get_buff_d_string(prefixes) + get_at_dl_tab(offsets, first + k));
    return out;
}

using prefix_list = std::vector<std::string>;

// The count is the number of commas plus one: "N,,V" gives three prefixes, the middle one empty,
// and an empty list still gives one empty prefix. Blanks and tabs are dropped only right after a
// comma.
TEST(LanguagePkgTagPrefixes, ListsAreCutAtCommasAndLongNamesShortened)
{
    struct {
        const char *list;
        int with_det_pro;
        prefix_list expected;
    } cases[] = {
        {"Nouns, Verbs, Adjectives", 1, {"N", "V", "A"}},
        {"Nouns,\t Verbs", 0, {"N", "V"}},
        {"Determiners, Pronouns", 1, {"D", "P"}},
        {"Determiners, Pronouns", 0, {"Determiners", "Pronouns"}},   // the package keeps them
        {"Adjective, Adj", 1, {"Adjective", "Adj"}},                 // only "Adjectives" is shortened
        {"nouns, Nounish", 1, {"nouns", "N"}},                       // case counts; a beginning is enough
        {"N ,V", 1, {"N ", "V"}},                                    // blanks before a comma stay
        {" N", 1, {" N"}},                                           // nothing is skipped before the first item
        {"N,,V", 1, {"N", "", "V"}},
        {"N,", 1, {"N", ""}},
        {"", 1, {""}},
        {"Npl:x, V", 1, {"Npl:x", "V"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.list);
        dl_tab *offsets = init_dl_tab(2);
        // Both containers start at size 2, so the longer lists make them grow while the cutter is
        // appending: "Determiners, Pronouns" kept whole needs 21 bytes with its two NULs.
        d_string *prefixes = init_d_string(2);
        const uint32_t count = append_tag_prefixes_language_pkg(offsets, 0, prefixes, c.list, c.with_det_pro);
        EXPECT_EQ(count, c.expected.size());
        // The prefixes are compared as well as the count, because a wrong offset would leave the
        // count right.
        EXPECT_EQ(stored_prefixes(offsets, 0, count, prefixes), c.expected);
        free_dl_tab(offsets);
        free_d_string(prefixes);
    }
}

TEST(LanguagePkgTagPrefixes, AppendsAfterWhatIsStored)
{
    // The second argument of the cutter is the index at which its first offset goes, so a caller
    // appending a second list passes the number already stored, here 2. Passing 0 again would
    // overwrite the offsets of the first list.
    dl_tab *offsets = init_dl_tab(1);
    d_string *prefixes = init_d_string(1);
    ASSERT_EQ(append_tag_prefixes_language_pkg(offsets, 0, prefixes, "Verbs,X", 1), 2u);
    ASSERT_EQ(append_tag_prefixes_language_pkg(offsets, 2, prefixes, "Pro, Nouns", 1), 2u);
    // "Pro" becomes "P" although it is not the full "Pronouns", and the second list follows the
    // first in the same buffer.
    EXPECT_EQ(stored_prefixes(offsets, 0, 4, prefixes), (prefix_list{"V", "X", "P", "N"}));
    EXPECT_EQ(last_c_d_string(prefixes), 8u);   // each prefix with its NUL
    // A null list gives 0 prefixes, unlike an empty one, which gives 1. The null calls must also
    // be harmless to what is already stored.
    EXPECT_EQ(append_tag_prefixes_language_pkg(offsets, 4, prefixes, nullptr, 1), 0u);
    EXPECT_EQ(append_tag_prefixes_language_pkg(nullptr, 0, prefixes, "N", 1), 0u);
    free_dl_tab(offsets);
    free_d_string(prefixes);
}

// A tag matches when it starts with the prefix. A tag with a lower-case initial also matches on
// that letter alone, raised to upper case: "n" takes "Nx" though the prefix is longer, while "Nx"
// against "Nxy" fails. Only the tag is raised, never the prefix, so "V" does not match "v".
TEST(LanguagePkgTagPrefixes, PrefixTest)
{
    struct {
        const char *tag;
        const char *prefix;
        int expected;
    } cases[] = {
        {"N", "N", 1},     {"Npl", "N", 1},   {"noun", "N", 1},   // lower-case initial
        {"n", "Nx", 1},    {"Nx", "Nxy", 0},  {"A", "N", 0},
        {"nOUN", "nO", 1}, {"x", "", 1},      {"", "", 1},        // an empty prefix takes all
        {"", "N", 0},      {"V", "v", 0},     {"1", "1a", 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tag_matches_prefix_language_pkg(c.tag, c.prefix), c.expected) << c.tag << " / " << c.prefix;
    // Null is not treated as empty: an empty prefix takes every tag, a null one takes none.
    EXPECT_EQ(tag_matches_prefix_language_pkg(nullptr, "N"), 0);
    EXPECT_EQ(tag_matches_prefix_language_pkg("N", nullptr), 0);
}

// New options have a use count of 0, and one release must still free them. With no languages the
// display is its two header lines only, and no tag of any language is expanded.
TEST(LanguagePkgContext, EmptyOptions)
{
    language_pkg_context *context = init_language_pkg_context();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->ref_count, 0);
    EXPECT_EQ(context->nb_languages, 0);
    EXPECT_EQ(context->use_tag_initial, 0);
    EXPECT_EQ(display_text(context), "LANGUAGE_PKG_CONTEXT\nNb languages: 0\n");
    EXPECT_EQ(should_expand_tag_language_pkg_context("N", ENGLISH, context), 0);
    rm_language_pkg_context(context, 0);
}

// The name runs up to the first colon, so "EN: a:b" keeps "a:b" as one prefix. Its case is ignored
// and short codes work. Blanks after the colon are skipped by the reader, since the cutter itself
// keeps those before the first item. An empty prefix shows as two blanks in a row: "D P N  x y"
// has five prefixes, the fourth empty.
TEST(LanguagePkgContext, LinesAndTheirDisplay)
{
    struct {
        const char *lines;
        int entries;
        const char *display;
    } cases[] = {
        {"ENGLISH: Nouns, Verbs, Adjectives\n", 1, "[0: ENGLISH] 3 tag prefixes: N V A\n"},
        {"ENGLISH : N\n", 0, ""},   // the blank belongs to the name
        {"ENGLISH N, V\n", 0, ""},  // no colon
        {"KLINGON: N\n", 0, ""},
        {": N\n", 0, ""},
        {"english:N\r\nfr:\t Det,Pro, Noun,,x y\r\n", 2,
         "[0: ENGLISH] 1 tag prefixes: N\n[1: FRENCH] 5 tag prefixes: D P N  x y\n"},
        {"de:\n", 1, "[0: GERMAN] 1 tag prefixes: \n"},
        {"EN: a:b\nno line\n\nFR: Verbs", 2, "[0: ENGLISH] 1 tag prefixes: a:b\n[1: FRENCH] 1 tag prefixes: V\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lines);
        // Set up before the load so that it sees what the load raises. Lines that give no entry
        // are skipped silently: the error count stays 0 for unknown names, missing colons and
        // empty names too.
        qv_test::ErrorRecorder errors;
        loaded_options options(c.lines);
        ASSERT_NE(options.context, nullptr);
        EXPECT_EQ(errors.count(), 0u);
        EXPECT_EQ(options.context->nb_languages, c.entries);
        EXPECT_EQ(display_text(options.context),
                  "LANGUAGE_PKG_CONTEXT\nNb languages: " + std::to_string(c.entries) + "\n" + c.display);
    }
}

// The refused KLINGON line takes neither an entry number nor prefix space. German is therefore
// entry 1, and its two prefixes start at 3, right after the three of English.
TEST(LanguagePkgContext, EntryTables)
{
    loaded_options options("ENGLISH: Nouns, Verbs, Adjectives\nKLINGON: q\nde: Det, x\n");
    const language_pkg_context *c = options.context;
    ASSERT_EQ(c->nb_languages, 2);
    EXPECT_EQ(get_at_dl_tab(c->languages, 0), ENGLISH);
    EXPECT_EQ(get_at_dl_tab(c->languages, 1), GERMAN);
    EXPECT_EQ(get_info_hash_long(ENGLISH, c->language_index), 0u);
    EXPECT_EQ(get_info_hash_long(GERMAN, c->language_index), 1u);
    // An absent language must answer QV_NONE and not 0, because 0 is the number of a real entry,
    // here English.
    EXPECT_EQ(get_info_hash_long(FRENCH, c->language_index), QV_NONE);
    EXPECT_EQ(get_at_dl_tab(c->first_prefix, 1), 3);
    EXPECT_EQ(get_at_dl_tab(c->nb_prefixes, 1), 2);
    EXPECT_EQ(stored_prefixes(c->prefix_offsets, 0, 5, c->prefixes), (prefix_list{"N", "V", "A", "D", "x"}));
}

TEST(LanguagePkgContext, TagTest)
{
    // "Adj," ends in a comma and so stores "Adj" and an empty prefix, which opens French to every
    // tag. The two German lines show which entry the index keeps: "V" is expanded and "N" no
    // longer is.
    loaded_options options("ENGLISH: N, Verbs\nFRENCH: Adj,\nGERMAN: N\nGERMAN: V\n");
    language_pkg_context *c = options.context;
    struct {
        const char *tag;
        int32_t language;
        int expected;
    } cases[] = {
        {"N", ENGLISH, 1},   {"Npl", ENGLISH, 1}, {"noun", ENGLISH, 1}, {"Vpast", ENGLISH, 1},
        {"A", ENGLISH, 0},   {"", ENGLISH, 0},    {"P", FRENCH, 1},     // the empty prefix after the comma
        {"A", 4, 0},         {"N", 0, 0},         {"N", -1, 0},         // languages on no line
        {"N", GERMAN, 0},    {"V", GERMAN, 1},    // a later line of a language replaces the earlier
    };
    for (const auto &t : cases)
        EXPECT_EQ(should_expand_tag_language_pkg_context(t.tag, t.language, c), t.expected) << t.tag << " " << t.language;

    // From here one initial decides instead of the prefixes, but a language still needs its own
    // line. The comparison is exact: "adj" is refused for 'A', whereas the prefix test would have
    // raised its first letter.
    c->use_tag_initial = 1;
    c->tag_initial = 'A';
    struct {
        const char *tag;
        int32_t language;
        int expected;
    } initial_cases[] = {
        {"Adj", ENGLISH, 1}, {"A", ENGLISH, 1}, {"N", ENGLISH, 0}, {"adj", ENGLISH, 0},   // prefixes ignored
        {"A", FRENCH, 1},    {"A", 4, 0},       {"Adj", 0, 0},                            // no line, no expansion
    };
    for (const auto &t : initial_cases)
        EXPECT_EQ(should_expand_tag_language_pkg_context(t.tag, t.language, c), t.expected) << t.tag << " " << t.language;

    // The mode is read on each call, so clearing the flag is enough to bring the prefixes back;
    // they were not changed while the initial was in use.
    c->use_tag_initial = 0;   // the owner switches back between calls
    EXPECT_EQ(should_expand_tag_language_pkg_context("N", ENGLISH, c), 1);
    EXPECT_EQ(should_expand_tag_language_pkg_context(nullptr, ENGLISH, c), 0);
    EXPECT_EQ(should_expand_tag_language_pkg_context("N", ENGLISH, nullptr), 0);
}

// Past the initial table sizes: 1,200 prefixes over two lines and 150 languages.
TEST(LanguagePkgContext, TablesGrow)
{
    // Each language gets T0 to T599 with its own name as a suffix, so the tag "T599fr" can match
    // only a prefix from the French line. A mix-up of the two runs of 600 would show in the
    // answers.
    std::string lines;
    for (const char *language : {"en", "fr"}) {
        lines += std::string(language) + ":";
        for (int k = 0; k < 600; k++)
            lines += (k > 0 ? ", T" : " T") + std::to_string(k) + language;
        lines += "\n";
    }
    // n goes from 2 to 304 in steps of 2, which makes 152 lines. Repeated lines are not merged, so
    // nb_languages becomes 2 + 152 = 154.
    for (uint32_t n = 2; n < 306; n += 2)
        lines += "UTF8_ENGLISH:z\n";   // one language many times: every line is an entry
    loaded_options options(lines);
    language_pkg_context *c = options.context;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->nb_languages, 2 + 152);
    EXPECT_EQ(get_at_dl_tab(c->nb_prefixes, 1), 600);
    EXPECT_EQ(should_expand_tag_language_pkg_context("T599fr", FRENCH, c), 1);
    EXPECT_EQ(should_expand_tag_language_pkg_context("T599en", ENGLISH, c), 1);
    // The prefixes of French all begin with "T", so "z" must fail there even though it is stored
    // in the same buffer for another language.
    EXPECT_EQ(should_expand_tag_language_pkg_context("z", FRENCH, c), 0);
    EXPECT_EQ(should_expand_tag_language_pkg_context("z", 152, c), 1);
    // Here 152 is the language code the repeated name resolves to, not the number of lines. The
    // index points at the last of its entries: 154 entries are numbered 0 to 153.
    EXPECT_EQ(get_info_hash_long(152, c->language_index), 153u);
}

// A file that cannot be opened gives an error and still a context, empty but usable, which the
// caller has to release. A null result is therefore no sign of a missing file; the error and an
// nb_languages of 0 are.
TEST(LanguagePkgContext, UnopenableFile)
{
    qv_test::ErrorRecorder errors;
    language_pkg_context *context = load_txt_language_pkg_context("/nonexistent/options.txt");
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].code, QV_ERR_ERROR);
    EXPECT_EQ(errors.last(), "/nonexistent/options.txt: cannot open file\n");
    EXPECT_EQ(context->nb_languages, 0);
    EXPECT_EQ(should_expand_tag_language_pkg_context("N", ENGLISH, context), 0);
    rm_language_pkg_context(context, 0);

    // A null path takes the same way as a missing file: one more error, which brings the count to
    // 2, and an empty context to release.
    language_pkg_context *none = load_txt_language_pkg_context(nullptr);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(errors.count(), 2u);
    rm_language_pkg_context(none, 0);
}

TEST(LanguagePkgContext, ReadFromStream)
{
    // The reader leaves the stream open, so the one who opened it closes it. The context is
    // displayed after the close and must not depend on the stream.
    FILE *in = qv_test::stream_of("ENGLISH: Nouns\n");
    language_pkg_context *context = read_txt_language_pkg_context(in);
    fclose(in);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(display_text(context), "LANGUAGE_PKG_CONTEXT\nNb languages: 1\n[0: ENGLISH] 1 tag prefixes: N\n");
    rm_language_pkg_context(context, 0);
}

// The sink below captures nothing, so the text it collects has to be reachable without a pointer
// to the test's own variables.
std::string &diag_output()
{
    static std::string text;
    return text;
}

TEST(LanguagePkgContext, DisplayOnTheDiagnosticsOutput)
{
    loaded_options options("fr: Nouns, Pro\n");
    diag_output().clear();
    // The sink is shared by the whole process. It is put back right after the display, ahead of
    // the check, so that later output does not land in this test's text.
    const qv_diag_sink previous = get_qv_diag_sink();
    set_qv_diag_sink([](uint32_t kind, const char *text, size_t length) {
        // Other kinds of diagnostics are left out, so the text compared is the display alone. It
        // is appended by its length and needs no closing NUL.
        if (kind == QV_DIAG_OUTPUT)
            diag_output().append(text, length);
    });
    display_language_pkg_context_std(options.context);
    set_qv_diag_sink(previous);
    EXPECT_EQ(diag_output(), "LANGUAGE_PKG_CONTEXT\nNb languages: 1\n[0: FRENCH] 2 tag prefixes: N P\n");
}

// A release by the owner lowers the count and frees the context when no use is left: 2 becomes 1,
// and the next release frees it. With the wrong owner even the count stays, which lets code that
// merely borrows the options call the release without harm.
TEST(LanguagePkgContext, UseCountAndOwner)
{
    language_pkg_context *context = init_language_pkg_context();
    ASSERT_NE(context, nullptr);
    context->ref_count = 2;
    rm_language_pkg_context(context, 7);   // not the owner: nothing happens
    EXPECT_EQ(context->ref_count, 2);
    rm_language_pkg_context(context, 0);
    EXPECT_EQ(context->ref_count, 1);
    rm_language_pkg_context(context, 0);   // frees; ASan reports any leak or second use
    rm_language_pkg_context(nullptr, 0);
}

TEST(LanguagePkgContext, RefusedMemory)
{
    qv_test::run_fault_loop([] { return init_language_pkg_context(); },
                            [](language_pkg_context *c) { rm_language_pkg_context(c, 0); });
    qv_test::ScratchDir dir;
    // Kept in a variable because the loop may call the load many times with the same pointer.
    const std::string path = dir.write("options.txt", "ENGLISH: Nouns, Verbs\nfr: Det\n");
    qv_test::run_fault_loop([&] { return load_txt_language_pkg_context(path.c_str()); },
                            [](language_pkg_context *c) {
                                // A context handed back must hold both lines. One entry would mean
                                // that a refused allocation was passed over and half the options
                                // were lost without notice.
                                EXPECT_EQ(c->nb_languages, 2);
                                rm_language_pkg_context(c, 0);
                            });
}

// ---------------------------------------------------------------- scratch engine

TEST(LanguagePkgMemEngine, OneUseOfEachPart)
{
    // The engine can be made without a package. Each of its three parts starts with a count of 1,
    // held by the engine itself, while the engine's own count starts at 0.
    language_pkg_mem_engine *engine = init_language_pkg_mem_engine(nullptr);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->ref_count, 0);
    ASSERT_NE(engine->tag_engine, nullptr);
    ASSERT_NE(engine->sentence, nullptr);
    ASSERT_NE(engine->sentence_tags, nullptr);
    EXPECT_EQ(engine->tag_engine->count, 1u);
    EXPECT_EQ(engine->sentence->count, 1);
    EXPECT_EQ(engine->sentence_tags->count, 1);
    // With two uses the first release only lowers the count to 1 and the parts stay; the second
    // frees the engine and its parts.
    engine->ref_count = 2;
    rm_language_pkg_mem_engine(engine, nullptr);   // a holder drops its use
    EXPECT_EQ(engine->ref_count, 1);
    rm_language_pkg_mem_engine(engine, nullptr);
    rm_language_pkg_mem_engine(nullptr, nullptr);
}

TEST(LanguagePkgMemEngine, RefusedMemory)
{
    qv_test::run_fault_loop([] { return init_language_pkg_mem_engine(nullptr); },
                            [](language_pkg_mem_engine *e) { rm_language_pkg_mem_engine(e, nullptr); });
}

// The sentence of a tagging holds tokens of the package's tokenizer: releasing the engine
// with the package hands them back to it (ASan sees any token left behind).
TEST(LanguagePkgMemEngine, ReleasedWithThePackageTokenizer)
{
    // The tagger must outlive the engine, because the tokens in the engine's sentence go back to
    // its tokenizer. That is why it is released last, and why the engine is released with the
    // package it was made for.
    wtagger *tagger = wtagger_test::make_tagger();
    ASSERT_NE(tagger, nullptr);
    // Zeroed, with only the tagger set. The package lives on the stack and is not released itself,
    // so the tagger stays the test's to free.
    language_pkg pkg{};
    pkg.tagger = tagger;
    language_pkg_mem_engine *engine = init_language_pkg_mem_engine(&pkg);
    ASSERT_NE(engine, nullptr);
    EXPECT_GT(tag_str_wtagger(engine->sentence, engine->sentence_tags, "dogs walk", tagger, engine->tag_engine, 0), 0u);
    EXPECT_EQ(engine->sentence->nb_words, 2u);
    rm_language_pkg_mem_engine(engine, &pkg);

    language_pkg no_tagger{};   // a package without a tagger: plain tokens
    engine = init_language_pkg_mem_engine(&no_tagger);
    ASSERT_NE(engine, nullptr);
    rm_language_pkg_mem_engine(engine, &no_tagger);
    rm_wtagger(tagger, 0);
}

}  // namespace
