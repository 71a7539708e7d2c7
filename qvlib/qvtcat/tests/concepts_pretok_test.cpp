// Tests of concepts_pretok: configurations rewritten to pretokenized lists, the variants a
// list entry gains, the way back to a plain list, and the string-mapping matcher.
#include "qvtcat/concepts/concepts_pretok.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "qvcl/clmatcher.h"
#include "qvltk/gram_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/tokenizer_o_2.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/case.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tests/case_test_support.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/case_mapping.h"

namespace {

// Binary mode keeps carriage returns and bytes above 127 as they are. A file that does not open
// gives an empty string, so a comparison with non-empty text also shows that the file is there.
std::string file_text(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string case_semantic_text()
{
    return "CASE_STANDARD\n" + case_test::latin_alphabet();
}

// A whitespace tokenizer with its token record and the scratch strings of the list writer.
struct list_writer {
    // Members are initialised in the order they are declared, so tk has to stay above t, whose
    // initialiser uses it.
    tokenizer_o *tk = regset_to_tokenizer_o("[^ ]");
    token *t = tk != nullptr ? getToken_tokenizer_o(tk) : nullptr;
    d_string *s[6] = {init_d_string(8), init_d_string(8), init_d_string(8),
                      init_d_string(8), init_d_string(8), init_d_string(8)};
    case_semantic *cases = nullptr;
    list_writer()
    {
        if (tk != nullptr)
            add_count_tokenizer_o(tk);   // ours, whoever else takes it
    }
    // The token goes back to its tokenizer first, while the tokenizer is still held.
    ~list_writer()
    {
        for (d_string *d : s)
            free_d_string(d);
        if (t != nullptr)
            rmToken_tokenizer_o(tk, t, t->owner);
        rm_tokenizer_o(tk, 0);
        rm_case_semantic(cases, 0);
    }
    // Runs the file writer with the scratch objects of this struct. A null tokenizer is a case the
    // tests need, so it cannot stand for "use the default". The pointer value 1 does that instead;
    // it is only compared and never followed.
    int run(const std::string &in, const std::string &out, int tokenize, int upper, int accent, int charref,
            bool with_cases = true, tokenizer_o *tokenizer = reinterpret_cast<tokenizer_o *>(1))
    {
        // The case table is read on first need and kept for later runs. A run with with_cases
        // false passes null even when the table is already loaded.
        if (with_cases && cases == nullptr) {
            FILE *stream = qv_test::stream_of(case_semantic_text());
            cases = read_from_txt_file_case_semantic(stream);
            fclose(stream);
        }
        tokenizer_o *use = tokenizer == reinterpret_cast<tokenizer_o *>(1) ? tk : tokenizer;
        // The token belongs to the tokenizer, so it is passed only together with one. The flags go
        // in the order tokenize, upper, accent, charref, the same as in the table of variants
        // below.
        return pretokenize_concepts_classifier_file(in.c_str(), out.c_str(), use, use != nullptr ? t : nullptr, s[0],
                                                    s[1], s[2], s[3], s[4], s[5], tokenize, upper, accent, charref,
                                                    with_cases ? cases : nullptr, nullptr);
    }
};

class ConceptsPretok : public ::testing::Test {
  protected:
    // Kinds are registered before a test saves or loads its tokenizers and matchers.
    void SetUp() override
    {
        ASSERT_EQ(register_qvtkzo_kinds(), 1);
        ASSERT_EQ(register_qvltk_kinds(), 1);
    }
    qv_test::ScratchDir dir;
    qv_test::QuietProgress quiet;   // the classifier builds count their blocks
};

TEST_F(ConceptsPretok, ConfigurationPointsClassifierListsToTokenizedCopies)
{
    list_writer w;
    // A configuration names its tokenizer by path, so the one in memory has to be saved first.
    const std::string tokenizer = dir.at("ws.tkzo");
    ASSERT_EQ(save_tokenizer_o(tokenizer.c_str(), w.tk), 1);
    const std::string x = dir.write("x.txt", "New York,city\n");
    const std::string y = dir.write("y.txt", "Los Angeles,city\n");
    const std::string early = dir.write("early.txt", "San Jose,city\n");
    const std::string regex = dir.write("r.txt", "__REGEX__\n[0-9]+,number\n");
    // The order of the lines matters, because they are handled from top to bottom: E stands before
    // TOKENIZER= and keeps its path, while X and Y after it are pointed to cut copies. NOKIND has
    // no kind and is dropped from the output. The grammar concept and the LEVEL line are copied
    // unchanged.
    const std::string config = dir.write("in.config", "CONCEPT=E:CLASSIFIER:" + early + "\nTOKENIZER=" + tokenizer +
                                                          "\nCONCEPT=X:CLASSIFIER:" + x +
                                                          "\nCONCEPT=Y:CLASSIFIER/I:" + y +
                                                          "\nCONCEPT=R:CLASSIFIER:" + regex +
                                                          "\nCONCEPT=NOKIND\nCONCEPT=G:GRAMMAR:g.txt\nLEVEL=1\n");
    const std::string out = dir.at("out.config");
    EXPECT_EQ(pretokenize_from_config_file_concepts(out.c_str(), config.c_str(), 1, 0, 0, 0), 1);
    EXPECT_EQ(file_text(out), "CONCEPT=E:CLASSIFIER:" + early + "\nTOKENIZER=" + tokenizer +
                                  "\nCONCEPT=X:CLASSIFIER:" + x + ".pretokenized\nCONCEPT=Y:CLASSIFIER/I:" + y +
                                  ".pretokenized\nCONCEPT=R:CLASSIFIER:" + regex +
                                  "\nCONCEPT=G:GRAMMAR:g.txt\nLEVEL=1\n");
    // The blank separates New and York, the slash joins them again, and everything from the comma
    // on is kept.
    EXPECT_EQ(file_text(x + ".pretokenized"), "New/York,city\n");
    EXPECT_EQ(file_text(y + ".pretokenized"), "Los/Angeles,city\n");
    // Before its TOKENIZER= line a list is not cut, and an expression list never is.
    EXPECT_FALSE(qv_test::exists(early + ".pretokenized"));
    EXPECT_FALSE(qv_test::exists(regex + ".pretokenized"));
}

TEST_F(ConceptsPretok, ConfigurationWithoutResourcesIsCopiedAndGivesZero)
{
    const std::string config = dir.write("in.config", "CONCEPT=X:CLASSIFIER:x.txt\nCONCEPT=BAD\n");
    const std::string out = dir.at("out.config");
    // All four changes are asked for, but the configuration names no tokenizer and no case table,
    // so the result is 0. The output is written all the same, without the malformed BAD line, so 0
    // does not mean that no file was made.
    EXPECT_EQ(pretokenize_from_config_file_concepts(out.c_str(), config.c_str(), 1, 1, 1, 1), 0);
    EXPECT_EQ(file_text(out), "CONCEPT=X:CLASSIFIER:x.txt\n");
    // An input that does not open writes nothing, leaving what was there.
    dir.write("kept.config", "old\n");
    EXPECT_EQ(pretokenize_from_config_file_concepts(dir.at("kept.config").c_str(), dir.at("none").c_str(), 1, 0, 0, 0),
              0);
    EXPECT_EQ(file_text(dir.at("kept.config")), "old\n");
}

TEST_F(ConceptsPretok, CaseSemanticLineBringsUpperCaseVariants)
{
    qv_test::ErrorRecorder errors;
    const std::string cases = dir.write("case.txt", case_semantic_text());
    const std::string x = dir.write("x.txt", "New York,city\n");
    // The first table does not exist and the second does. The upper-case variant in the result
    // shows that the second is still read after the first one failed.
    const std::string config = dir.write("in.config", "CASE_SEMANTIC=" + dir.at("none") + "\nCASE_SEMANTIC=" + cases +
                                                          "\nCONCEPT=X:CLASSIFIER:" + x + "\n");
    const std::string out = dir.at("out.config");
    // Tokenizing is off, so the variant keeps its blank, NEW YORK and not NEW/YORK. The copy gets
    // the .pretokenized ending even though nothing was cut.
    EXPECT_EQ(pretokenize_from_config_file_concepts(out.c_str(), config.c_str(), 0, 1, 0, 0), 1);
    EXPECT_EQ(file_text(out), "CASE_SEMANTIC=" + dir.at("none") + "\nCASE_SEMANTIC=" + cases +
                                  "\nCONCEPT=X:CLASSIFIER:" + x + ".pretokenized\n");
    EXPECT_EQ(file_text(x + ".pretokenized"), "New York,city\nNEW YORK,city\n");
    EXPECT_EQ(errors.count(), 0u);   // a table that does not open is passed over
}

TEST_F(ConceptsPretok, CaseMappingLineBringsUtf8UpperCaseVariants)
{
    case_mapping *cm = init_case_mapping();
    ASSERT_NE(cm, nullptr);
    // Upper-case ASCII letters lie 32 below the lower-case ones, so 97 for 'a' maps to 65 for 'A'.
    for (int c = 'a'; c <= 'z'; c++)
        set_at_dl_tab(cm->upper, c, c - 32);
    // The table is indexed by code point while the list holds UTF-8. The two bytes C3 A9 have to
    // be read as E9, mapped to C9 and written as C3 89, which the last check of this test expects.
    set_at_dl_tab(cm->upper, 0xE9, 0xC9);
    const std::string mapping = dir.at("case.map");
    // Saved and then released, because the configuration loads the table again by its path.
    ASSERT_EQ(save_case_mapping(mapping.c_str(), cm), 1);
    rm_case_mapping(cm, 0);
    const std::string x = dir.write("x.txt", "caf\xC3\xA9 noir,drink\n");
    const std::string config = dir.write("in.config", "CASE_MAPPING=" + mapping + "\nCONCEPT=X:CLASSIFIER:" + x + "\n");
    const std::string out = dir.at("out.config");
    EXPECT_EQ(pretokenize_from_config_file_concepts(out.c_str(), config.c_str(), 0, 1, 0, 0), 1);
    EXPECT_EQ(file_text(x + ".pretokenized"), "caf\xC3\xA9 noir,drink\nCAF\xC3\x89 NOIR,drink\n");
}

// The four flags are passed on to run() in this order, and want is the whole output file, so the
// order of the variants counts too.
struct variant_case {
    const char *name;
    const char *list;
    int tokenize, upper, accent, charref;
    const char *want;
};

// An entry comes first, then its accent-stripped form, then the upper case of both, as the four
// lines for \xE9l\xE8ve show. A variant equal to one already written is left out, so IBM stays a
// single line. Byte E9 is 233, which gives one decimal reference and two hexadecimal ones that
// differ in letter case. Since the slash joins tokens, a slash inside a token is written as a
// blank and an s: and/or becomes "and sor". A comma inside a token stays as \c.
const variant_case kVariants[] = {
    {"tokens joined by a slash", "New York,city\n", 1, 0, 0, 0, "New/York,city\n"},
    {"upper-case variant", "New York,city\n", 1, 1, 0, 0, "New/York,city\nNEW/YORK,city\n"},
    {"upper case of an upper-case entry adds nothing", "IBM,co\n", 1, 1, 0, 0, "IBM,co\n"},
    {"accent-stripped variant and the upper case of both", "\xE9l\xE8ve,x\n", 0, 1, 1, 0,
     "\xE9l\xE8ve,x\neleve,x\n\xC9L\xC8VE,x\nELEVE,x\n"},
    {"character references of byte 233", "caf\xE9,x\n", 0, 0, 0, 1,
     "caf\xE9,x\ncaf&#233;,x\ncaf&#xe9;,x\ncaf&#xE9;,x\n"},
    {"markup escaped once", "A&B,x\n", 0, 0, 0, 1, "A&B,x\nA&amp;B,x\n"},
    {"each variant once", "New York,city\n", 0, 1, 0, 1, "New York,city\nNEW YORK,city\n"},
    {"comma and slash inside a token", "1\\c000 and/or,x\n", 1, 0, 0, 0, "1\\c000/and sor,x\n"},
    {"entry without information", "Boston\n", 1, 0, 0, 0, "Boston,\n"},
    {"information kept whole", "Paris,city,FR\n", 1, 0, 0, 0, "Paris,city,FR\n"},
    {"empty entries and entries without tokens dropped", "\n,x\n   ,y\nRome,z\n", 1, 0, 0, 0, "Rome,z\n"},
};

TEST_F(ConceptsPretok, EntriesGainTheAskedVariants)
{
    for (const variant_case &c : kVariants) {
        SCOPED_TRACE(c.name);
        // A new writer for each case, so that no scratch string or token carries over from the one
        // before. The file names are reused and the output is replaced each time.
        list_writer w;
        const std::string in = dir.write("list.txt", c.list);
        const std::string out = dir.at("list.txt.pretokenized");
        EXPECT_EQ(w.run(in, out, c.tokenize, c.upper, c.accent, c.charref), 1);
        EXPECT_EQ(file_text(out), c.want);
    }
}

TEST_F(ConceptsPretok, ListsThatCannotBeWrittenLeaveTheOutputAsItWas)
{
    list_writer w;
    const std::string in = dir.write("list.txt", "New York,city\n");
    const std::string regex = dir.write("r.txt", "__REGEX__\nNew.*,city\n");
    // The old content makes any write visible. One comparison after the three failures is enough,
    // because each of them would have to leave it alone.
    const std::string out = dir.write("out.txt", "old\n");
    // Three different reasons to refuse: an expression list, an input that does not open, and
    // tokenizing without a tokenizer.
    EXPECT_EQ(w.run(regex, out, 1, 0, 0, 0), 0);
    EXPECT_EQ(w.run(dir.at("missing.txt"), out, 1, 0, 0, 0), 0);
    EXPECT_EQ(w.run(in, out, 1, 0, 0, 0, true, nullptr), 0);   // nothing to cut with
    EXPECT_EQ(file_text(out), "old\n");
    // Without tokenizing no tokenizer is needed.
    EXPECT_EQ(w.run(in, out, 0, 0, 0, 0, false, nullptr), 1);
    EXPECT_EQ(file_text(out), "New York,city\n");
    // A final name that cannot be replaced: no staged file stays behind.
    const std::string blocked = dir.at("blocked");
    // A file cannot be renamed onto a directory, so this run fails only at its last step, when the
    // staged copy already exists and has to be removed.
    ASSERT_EQ(mkdir(blocked.c_str(), 0700), 0);
    EXPECT_EQ(w.run(in, blocked, 1, 0, 0, 0), 0);
    EXPECT_TRUE(qv_test::is_directory(blocked));
    // The pattern asks for a dot after "blocked", so the directory itself does not count and only
    // a staged name derived from it would. Only the printed count is compared, because grep
    // reports no match as a failing status.
    EXPECT_EQ(qv_test::run_shell("ls -A " + dir.path() + " | grep -c '^blocked\\.'").second, "0\n");
}

TEST_F(ConceptsPretok, RewrittenOutputsKeepTheirModeAndNewOnesFollowTheUmask)
{
    // With mask 022 a file created as 0666 ends up as 0644, the mode expected for new.txt. The
    // mask belongs to the whole process, so the old one is put back at the end.
    const mode_t old_mask = umask(022);
    list_writer w;
    const std::string in = dir.write("list.txt", "New York,city\n");
    const std::string regex = dir.write("r.txt", "__REGEX__\nNew.*,city\n");
    EXPECT_EQ(w.run(in, dir.at("new.txt"), 1, 0, 0, 0), 1);
    EXPECT_EQ(qv_test::permission_bits(dir.at("new.txt")), 0644);
    const std::string out = dir.write("out.txt", "old\n");
    // 0640 differs from the 0644 of a new file, so the checks below can tell a kept mode from a
    // new one.
    ASSERT_EQ(chmod(out.c_str(), 0640), 0);
    EXPECT_EQ(w.run(regex, out, 1, 0, 0, 0), 0);   // a failure leaves file and mode
    EXPECT_EQ(file_text(out), "old\n");
    EXPECT_EQ(qv_test::permission_bits(out), 0640);
    EXPECT_EQ(w.run(in, out, 1, 0, 0, 0), 1);
    EXPECT_EQ(qv_test::permission_bits(out), 0640);
    ASSERT_EQ(chmod(out.c_str(), 0644), 0);
    EXPECT_EQ(untokenize_concepts_classifier_file(out.c_str(), in.c_str(), nullptr, nullptr), 1);
    // The way back keeps the mode as well; the tighter mode of a private temporary would show
    // here.
    EXPECT_EQ(qv_test::permission_bits(out), 0644);
    umask(old_mask);
}

TEST_F(ConceptsPretok, DeviceOutputsAreWrittenInPlaceNotReplaced)
{
    // A node of the full device in the scratch folder (made only where the test may).
    const std::string full = dir.at("full");
    // On Linux, character device 1,7 is the full device: it opens for writing, but the data is
    // refused for lack of space. Creating a node needs privileges, so the test is skipped where
    // that fails.
    if (mknod(full.c_str(), S_IFCHR | 0600, makedev(1, 7)) != 0)
        GTEST_SKIP() << "no device nodes here";
    list_writer w;
    const std::string in = dir.write("list.txt", "New York,city\n");
    // The failure must come from the write itself. A writer that staged a copy and renamed it
    // would succeed here and put a regular file in place of the device.
    EXPECT_EQ(w.run(in, full, 1, 0, 0, 0), 0);
    struct stat st;
    ASSERT_EQ(lstat(full.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(untokenize_concepts_classifier_file(full.c_str(), in.c_str(), nullptr, nullptr), 0);
    ASSERT_EQ(lstat(full.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    // Nor through a link to it.
    const std::string link = dir.at("full.link");
    ASSERT_EQ(symlink(full.c_str(), link.c_str()), 0);
    // Writing through the link must fail in the same way. Both the link and the node behind it are
    // looked at again, since either could have been replaced.
    EXPECT_EQ(w.run(in, link, 1, 0, 0, 0), 0);
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(lstat(full.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(ConceptsPretok, LinkedOutputsKeepTheirLinks)
{
    list_writer w;
    const std::string in = dir.write("list.txt", "New York,city\n");
    // Uses lstat, which describes the link itself; stat would follow it and never report a link.
    auto is_link = [](const std::string &path) {
        struct stat st;
        return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    };
    // A link to a file: the file is replaced, the link stays.
    const std::string target = dir.write("target.txt", "old\n");
    const std::string link = dir.at("out.link");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    // A rename onto the link's own name would replace the link, so the writer has to find the file
    // behind it first and replace that.
    EXPECT_EQ(w.run(in, link, 1, 0, 0, 0), 1);
    EXPECT_TRUE(is_link(link));
    EXPECT_EQ(file_text(target), "New/York,city\n");
    // A link like /dev/stdout, through the process's descriptor of a file.
    const std::string captured = dir.write("captured.txt", "");
    // Held open only so that its descriptor exists for the link under /proc/self/fd. It is opened
    // for reading, so the output cannot go through this stream; the writer has to reach the file
    // by way of the link. It is closed only after the call, because the link leads nowhere once
    // the descriptor is gone.
    FILE *held = fopen(captured.c_str(), "r");
    ASSERT_NE(held, nullptr);
    const std::string descriptor_link = dir.at("stdout.link");
    ASSERT_EQ(symlink(("/proc/self/fd/" + std::to_string(fileno(held))).c_str(), descriptor_link.c_str()), 0);
    EXPECT_EQ(untokenize_concepts_classifier_file(descriptor_link.c_str(), in.c_str(), nullptr, nullptr), 1);
    fclose(held);
    EXPECT_TRUE(is_link(descriptor_link));
    EXPECT_EQ(file_text(captured), "New York,city\n");
    // A link to nothing makes what it names.
    const std::string dangling = dir.at("dangling.link");
    ASSERT_EQ(symlink(dir.at("made.txt").c_str(), dangling.c_str()), 0);
    EXPECT_EQ(w.run(in, dangling, 1, 0, 0, 0), 1);
    EXPECT_TRUE(is_link(dangling));
    EXPECT_EQ(file_text(dir.at("made.txt")), "New/York,city\n");
    // No staged copy stays beside any of them.
    EXPECT_EQ(qv_test::run_shell("ls -A " + dir.path() + " | grep -c -E '\\.(link|txt)\\.'").second, "0\n");
}

TEST_F(ConceptsPretok, StreamWriterReportsEveryRefusedWrite)
{
    list_writer w;
    FILE *cases_stream = qv_test::stream_of(case_semantic_text());
    w.cases = read_from_txt_file_case_semantic(cases_stream);
    fclose(cases_stream);
    const std::string list = "New York,city\ncaf\xE9,x\n";
    // The function under test reads its input to the end, so each call of the lambda opens a new
    // stream. The lambda reports success only for a return of 1, so that a refused write taken for
    // success shows up.
    const std::string whole = qv_test::run_write_failure_loop([&](FILE *out) {
        FILE *in = qv_test::stream_of(list);
        const int done = pretokenize_classifier_stream_concepts(out, in, w.tk, w.t, w.s[0], w.s[1], w.s[2], w.s[3],
                                                                w.s[4], w.s[5], 1, 1, 0, 1, w.cases, nullptr);
        fclose(in);
        return done == 1;
    });
    // References follow after all case variants, first those of the entry and then those of its
    // upper case: 233 is E9 and 201 is C9. New York contains nothing to escape and gets two lines
    // only.
    EXPECT_EQ(whole, "New/York,city\nNEW/YORK,city\ncaf\xE9,x\nCAF\xC9,x\ncaf&#233;,x\ncaf&#xe9;,x\ncaf&#xE9;,x\n"
                     "CAF&#201;,x\nCAF&#xc9;,x\nCAF&#xC9;,x\n");
    // The way back gets the same treatment, with a case table so that dropping a variant is also
    // on the path.
    qv_test::run_write_failure_loop([&](FILE *out) {
        FILE *in = qv_test::stream_of("New/York,city\nNEW/YORK,city\n");
        const int done = untokenize_classifier_stream_concepts(out, in, w.cases, nullptr);
        fclose(in);
        return done == 1;
    });
}

TEST_F(ConceptsPretok, ConfigurationStreamReportsEveryRefusedWrite)
{
    list_writer w;
    const std::string tokenizer = dir.at("ws.tkzo");
    ASSERT_EQ(save_tokenizer_o(tokenizer.c_str(), w.tk), 1);
    const std::string x = dir.write("x.txt", "New York,city\n");
    const std::string config = "TOKENIZER=" + tokenizer + "\nCONCEPT=X:CLASSIFIER:" + x + "\nLEVEL=1\n";
    const std::string whole = qv_test::run_write_failure_loop([&](FILE *out) {
        FILE *in = qv_test::stream_of(config);
        // Set to 0 on each call, so the check below shows that this very call loaded the
        // tokenizer. It is expected also when the output refuses a write.
        int loaded = 0;
        const int done = pretokenize_config_stream_concepts(out, in, 1, 0, 0, 0, &loaded);
        fclose(in);
        EXPECT_EQ(loaded, 1);
        return done == 1;
    });
    EXPECT_EQ(whole, "TOKENIZER=" + tokenizer + "\nCONCEPT=X:CLASSIFIER:" + x + ".pretokenized\nLEVEL=1\n");
}

TEST_F(ConceptsPretok, RegexListsAreToldApart)
{
    // The marker counts with or without text after it. One underscore less makes an ordinary list,
    // and an empty or missing file gives the same 0, so the answer does not tell whether the file
    // could be read.
    EXPECT_EQ(is_regex_classifier_file(dir.write("r.txt", "__REGEX__\n").c_str()), 1);
    EXPECT_EQ(is_regex_classifier_file(dir.write("r2.txt", "__REGEX__ extra\na,b\n").c_str()), 1);
    EXPECT_EQ(is_regex_classifier_file(dir.write("c.txt", "__REGEX_\n").c_str()), 0);
    EXPECT_EQ(is_regex_classifier_file(dir.write("e.txt", "").c_str()), 0);
    EXPECT_EQ(is_regex_classifier_file(dir.at("missing").c_str()), 0);
}

struct decode_case {
    const char *entry;
    const char *want;
};

// A slash becomes a blank except around certain marks. An apostrophe, hyphen or asterisk is joined
// on both sides, while a full stop, colon, semicolon or comma is joined only to the word before
// it: "end/./Next" gives "end. Next". The escape \c is turned into a real comma, and a slash at
// the end adds no blank. "and sor" contains no slash and comes back as it is.
const decode_case kDecodes[] = {
    {"New/York", "New York"}, {"don/'t", "don't"},   {"Wal/-/Mart", "Wal-Mart"}, {"a/*/b", "a*b"},
    {"end/./Next", "end. Next"}, {"x/:/y/;", "x: y;"}, {"a/\\c/b", "a, b"},   {"trailing/", "trailing"},
    {"and sor", "and sor"},   {"", ""},
};

TEST_F(ConceptsPretok, PretokenizedEntriesDecode)
{
    // One string serves all cases, so each decode has to replace what the one before left in it.
    d_string *out = init_d_string(8);
    for (const decode_case &c : kDecodes) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(decode_pretokenized_entry_concepts(out, c.entry, strlen(c.entry)), 1);
        EXPECT_EQ(std::string(get_buff_d_string(out)), c.want);
    }
    free_d_string(out);
}

TEST_F(ConceptsPretok, UntokenizingDropsVariantsAndRepeats)
{
    const std::string cases = dir.write("case.txt", case_semantic_text());
    // NEW/YORK and eleve are the upper-case and accent-stripped forms of entries above them. The
    // last line repeats New York with other information.
    const std::string in = dir.write("x.pretokenized", "New/York,city\nNEW/YORK,city\ndon/'t,v\n\xE9l\xE8ve,x\n"
                                                       "eleve,x\na/\\c/b,q\nNew/York,again\n");
    const std::string out = dir.at("x.txt");
    EXPECT_EQ(untokenize_concepts_classifier_file(out.c_str(), in.c_str(), cases.c_str(), nullptr), 1);
    // The first line of an entry wins, so "again" is lost with its line. Here \c stays escaped,
    // unlike in the decoder's own result, because a real comma would end the entry in the list.
    EXPECT_EQ(file_text(out), "New York,city\ndon't,v\n\xE9l\xE8ve,x\na\\c b,q\n");
    // Without case semantics nothing is known as a variant.
    EXPECT_EQ(untokenize_concepts_classifier_file(out.c_str(), in.c_str(), nullptr, nullptr), 1);
    // The repeated New York is dropped here too, so finding repeats needs no case table; only the
    // variants do.
    EXPECT_EQ(file_text(out), "New York,city\nNEW YORK,city\ndon't,v\n\xE9l\xE8ve,x\neleve,x\na\\c b,q\n");
    const std::string regex = dir.write("r.txt", "__REGEX__\na/b,c\n");
    EXPECT_EQ(untokenize_concepts_classifier_file(out.c_str(), regex.c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(untokenize_concepts_classifier_file(out.c_str(), dir.at("none").c_str(), nullptr, nullptr), 0);
}

TEST_F(ConceptsPretok, UntokenizingWithTablesThatDoNotLoadWritesNothing)
{
    qv_test::ErrorRecorder errors;
    const std::string in = dir.write("x.pretokenized", "New/York,city\nNEW/YORK,city\n");
    const std::string out = dir.write("x.txt", "old\n");
    const std::string missing = dir.at("missing");
    // A table that was asked for but cannot be read stops the whole call. Going on without it
    // would write the variants out as entries of their own.
    EXPECT_EQ(untokenize_concepts_classifier_file(out.c_str(), in.c_str(), missing.c_str(), nullptr), 0);
    EXPECT_EQ(errors.last(), "Unable to open " + missing + ".");
    EXPECT_EQ(untokenize_concepts_classifier_file(out.c_str(), in.c_str(), nullptr, missing.c_str()), 0);
    EXPECT_EQ(errors.last(), "Unable to open " + missing + ".");
    // A mapping in text form is refused here. The function wants the saved matcher that
    // build_strmap_concepts and save_clmatcher produce.
    const std::string not_a_matcher = dir.write("map.cm", "New York,NYC\n");
    EXPECT_EQ(untokenize_concepts_classifier_file(out.c_str(), in.c_str(), nullptr, not_a_matcher.c_str()), 0);
    EXPECT_EQ(file_text(out), "old\n");
}

TEST_F(ConceptsPretok, PretokenizedListComesBackAsItWas)
{
    list_writer w;
    const std::string plain = "New York,city\nrock 'n roll,music\n\xE9l\xE8ve,x\n";
    const std::string in = dir.write("x.txt", plain);
    // Tokens, upper case and accents are asked for, so the intermediate list holds several lines
    // for most entries, and the case table below is needed to get back to one line each.
    ASSERT_EQ(w.run(in, in + ".pretokenized", 1, 1, 1, 0), 1);
    const std::string cases = dir.write("case.txt", case_semantic_text());
    const std::string back = dir.at("back.txt");
    ASSERT_EQ(untokenize_concepts_classifier_file(back.c_str(), (in + ".pretokenized").c_str(), cases.c_str(), nullptr), 1);
    // One entry does not return exactly: the token 'n begins with an apostrophe and is joined to
    // the word before it, so "rock 'n roll" becomes "rock'n roll".
    EXPECT_EQ(file_text(back), "New York,city\nrock'n roll,music\n\xE9l\xE8ve,x\n");
}

TEST_F(ConceptsPretok, StringMapReplacesMatchesWhenUntokenizing)
{
    list_writer w;
    // The second line has no comma and is passed over, while the first still gives a matcher.
    const std::string mapping = dir.write("map.txt", "New York,NYC\nno comma here\n");
    clmatcher *cm = build_strmap_concepts(mapping.c_str(), w.tk);
    ASSERT_NE(cm, nullptr);
    const std::string saved = dir.at("map.cm");
    // The matcher is handed over by path, so it is saved and the one in memory released.
    ASSERT_EQ(save_clmatcher(saved.c_str(), cm), 1);
    rm_clmatcher(cm, 0);
    const std::string in = dir.write("x.pretokenized", "I/love/New/York,x\nI/love/NYC,y\nBoston,z\n");
    const std::string out = dir.at("x.txt");
    EXPECT_EQ(untokenize_concepts_classifier_file(out.c_str(), in.c_str(), nullptr, saved.c_str()), 1);
    EXPECT_EQ(file_text(out), "I love NYC,x\nBoston,z\n");
}

TEST_F(ConceptsPretok, OneByteSeparatorReplacementGluesItsNeighbours)
{
    // The hyphen is declared as a separator and the ampersand is not, which is the difference this
    // test turns on.
    FILE *settings = qv_test::stream_of("ALPHABETIC=[a-zA-Z]\nSEPERATOR=[-]\n");
    gram_tokenizer *gt = read_ascii_gram_tokenizer(settings);
    fclose(settings);
    ASSERT_NE(gt, nullptr);
    tokenizer_o *tk = gram_tokenizer_to_tokenizer_o(gt);
    ASSERT_NE(tk, nullptr);
    // Takes the test's own use before the matcher is built, so that the release after the build
    // gives back only that one.
    add_count_tokenizer_o(tk);
    const std::string mapping = dir.write("map.txt", "dash,-\nand,&\n");
    clmatcher *cm = build_strmap_concepts(mapping.c_str(), tk);
    rm_tokenizer_o(tk, 0);
    ASSERT_NE(cm, nullptr);
    const std::string saved = dir.at("map.cm");
    ASSERT_EQ(save_clmatcher(saved.c_str(), cm), 1);
    rm_clmatcher(cm, 0);
    const std::string in = dir.write("x.pretokenized", "Jean/dash/Paul,x\nSalt/and/Pepper,y\n");
    const std::string out = dir.at("x.txt");
    EXPECT_EQ(untokenize_concepts_classifier_file(out.c_str(), in.c_str(), nullptr, saved.c_str()), 1);
    // The replacement "-" is a single separator byte and takes the blanks on both sides with it.
    // "&" is also one byte but no separator here, so its blanks stay.
    EXPECT_EQ(file_text(out), "Jean-Paul,x\nSalt & Pepper,y\n");
}

TEST_F(ConceptsPretok, StringMapWithoutEntriesOrFileGivesNoMatcher)
{
    list_writer w;
    qv_test::ErrorRecorder errors;
    // A file that can be read but has no usable line gives null without an error. A file that
    // cannot be opened gives null with one, so the recorder is what tells the two apart.
    EXPECT_EQ(build_strmap_concepts(dir.write("map.txt", "no comma\nnone here\n").c_str(), w.tk), nullptr);
    EXPECT_EQ(errors.count(), 0u);
    const std::string missing = dir.at("missing.txt");
    EXPECT_EQ(build_strmap_concepts(missing.c_str(), w.tk), nullptr);
    EXPECT_EQ(errors.last(), missing + ": cannot open string mapping file\n");
}

TEST_F(ConceptsPretok, StringMapWithoutWorkDirectoryRaises)
{
    list_writer w;
    const std::string not_a_directory = dir.write("plain-file", "x\n");
    // No directory can be made below a plain file, so creating the work directory fails whatever
    // rights the test runs with.
    qv_test::EnvGuard tmpdir("TMPDIR", not_a_directory.c_str());
    qv_test::ErrorRecorder errors;
    const std::string mapping = dir.write("map.txt", "New York,NYC\n");
    EXPECT_EQ(build_strmap_concepts(mapping.c_str(), w.tk), nullptr);
    // The message names the mapping file with .tmp added, although the work file would have been
    // under TMPDIR.
    EXPECT_EQ(errors.last(), mapping + ".tmp: cannot open temporary file\n");
}

TEST_F(ConceptsPretok, StringMapWorkFileStaysPrivate)
{
    list_writer w;
    // A temporary root of its own, so that the listing at the end shows only what the build left
    // behind.
    const std::string tmp_root = dir.at("tmp");
    ASSERT_EQ(mkdir(tmp_root.c_str(), 0700), 0);
    qv_test::EnvGuard tmpdir("TMPDIR", tmp_root.c_str());
    // A link where the old fixed work name lay must not be followed or removed.
    const std::string target = dir.write("target.txt", "untouched\n");
    const std::string mapping = dir.write("map.txt", "New York,NYC\n");
    ASSERT_EQ(symlink(target.c_str(), (mapping + ".tmp").c_str()), 0);
    clmatcher *cm = build_strmap_concepts(mapping.c_str(), w.tk);
    EXPECT_NE(cm, nullptr);
    rm_clmatcher(cm, 0);
    // Writing through the link would have changed this text. The lstat below then checks that the
    // link itself is still there, which stat could not tell from its target.
    EXPECT_EQ(file_text(target), "untouched\n");
    struct stat st;
    EXPECT_EQ(lstat((mapping + ".tmp").c_str(), &st), 0);
    // The private work directory went with the build.
    EXPECT_EQ(qv_test::run_shell("ls -A " + tmp_root).second, "");
}

TEST_F(ConceptsPretok, LargeWordListRoundTrips)
{
    const std::vector<std::string> words = qv_test::debian_words("american-english", 50);
    // With no words both texts would be empty and the comparison at the end would pass without
    // testing anything.
    ASSERT_FALSE(words.empty());
    std::string plain;
    // The words are taken in pairs, so each entry has one blank to cut at, and a last word without
    // a partner is left out. The index serves as information that differs from line to line.
    for (size_t i = 0; i + 1 < words.size(); i += 2)
        plain += words[i] + " " + words[i + 1] + "," + std::to_string(i) + "\n";
    list_writer w;
    const std::string in = dir.write("words.txt", plain);
    // Without variants each entry gives exactly one line, and the way back is given no case table,
    // so no pair can be dropped as a variant of another.
    ASSERT_EQ(w.run(in, in + ".pretokenized", 1, 0, 0, 0, false), 1);
    const std::string back = dir.at("back.txt");
    ASSERT_EQ(untokenize_concepts_classifier_file(back.c_str(), (in + ".pretokenized").c_str(), nullptr, nullptr), 1);
    // A word with an apostrophe stays one token, so the list comes back whole.
    EXPECT_EQ(file_text(back), plain);
}

}  // namespace
