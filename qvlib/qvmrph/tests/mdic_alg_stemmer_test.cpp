// Tests of the rule-based prefix/suffix stemmer: thresholds, file order, the compiled form,
// its files and damaged streams, and the evaluation's conflation counts and configuration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_alg_eval.h"
#include "qvmrph/mdic/mdic_alg_stemmer.h"
#include "qvmrph/tests/mdic_test_support.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/qv_diag.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

using mdic_test::code_file;
using mdic_test::make_mdic;
using mdic_test::mdic_holder;
using qv_test::ErrorRecorder;

// Copying is deleted because two holders of one record would both remove it.
struct alg_holder {
    mdic_alg *alg;
    explicit alg_holder(mdic_alg *a) : alg(a) {}
    ~alg_holder() { rm_mdic_alg(alg, 0); }
    alg_holder(const alg_holder &) = delete;
    alg_holder &operator=(const alg_holder &) = delete;
};

// The text goes through the reader of operator files, so a test can write its operators as a
// string. The caller owns the record, usually through alg_holder.
mdic_alg *config_of(const std::string &text)
{
    return qv_test::read_from_bytes(text, [](FILE *f) { return read_config_mdic_alg(f); });
}

// The defaulted operator compares text and change flag together, and the stream operator below
// lets Google Test print both when a comparison fails.
struct stemmed {
    std::string text;
    int changed;
    bool operator==(const stemmed &) const = default;
};

std::ostream &operator<<(std::ostream &os, const stemmed &s)
{
    return os << '"' << s.text << "\" " << s.changed;
}

stemmed stem_of(const mdic_alg *alg, const char *word)
{
    d_string *out = init_d_string(4);
    // A new engine for each word keeps a result from depending on the words stemmed before it.
    mdic_alg_engine *engine = init_mdic_alg_engine();
    const int changed = stem_mdic_alg(out, word, alg, engine);
    // The text is copied into s before the buffer it came from is freed.
    stemmed s{get_buff_d_string(out), changed};
    rm_mdic_alg_engine(engine, 0);
    free_d_string(out);
    return s;
}

std::string written(const mdic_alg *alg)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_mdic_alg(f, alg), 1); });
}

// The config field stays empty where the cases share one record.
struct stem_case {
    const char *config;
    const char *word;
    stemmed expected;
};

TEST(MdicAlgStemmer, OperatorsApplyAboveTheirThresholds)
{
    // An operator applies when the word has at least 3 letters more than the pattern: "unit" has 4
    // while "un" needs 3 + 2 = 5, which "under" just reaches. Text after the comma replaces the
    // pattern, so "ponies" loses "ies" and gains "y". The flag is 1 once any operator has applied.
    // In "usefulness" the order decides: cutting ness first uncovers ful, while ful tried first
    // finds a word that ends in ness.
    for (const stem_case &c : std::vector<stem_case>{
             {"SUF:ing\n", "sing", {"sing", 0}},          // 4 < 3 + 3
             {"SUF:ing\n", "bring", {"bring", 0}},        // 5 < 6
             {"SUF:ing\n", "making", {"mak", 1}},         // 6 = 6
             {"SUF:ing\n", "walking", {"walk", 1}},
             {"SUF:ing\n", "walkings", {"walkings", 0}},  // a suffix ends the word
             {"PREF:un\n", "unhappy", {"happy", 1}},
             {"PREF:un\n", "unit", {"unit", 0}},          // 4 < 3 + 2
             {"PREF:un\n", "under", {"der", 1}},
             {"PREF:un\n", "aunty", {"aunty", 0}},
             {"PREF:re,de\n", "rebuild", {"debuild", 1}},
             {"SUF:ies,y\n", "ponies", {"pony", 1}},
             // Operators run in file order, each on the previous result.
             {"SUF:ness\nSUF:ful\n", "usefulness", {"use", 1}},
             {"SUF:ful\nSUF:ness\n", "usefulness", {"useful", 1}},
             {"PREF:un\nSUF:ness\n", "unhappiness", {"happi", 1}},
             // Lines of no operator and operators without a pattern are passed over.
             {"# comment\nSUF:\nPREF:,x\nsuf:ing\nSUF:ing\r\n", "walking", {"walk", 1}},
         }) {
        alg_holder a(config_of(c.config));
        ASSERT_NE(a.alg, nullptr) << c.config;
        EXPECT_EQ(stem_of(a.alg, c.word), c.expected) << c.config << " on " << c.word;
    }
}

TEST(MdicAlgStemmer, ConfigurationKeepsEachOperatorsParts)
{
    alg_holder a(config_of("PREF:re,de\nnoise\nSUF:ing\nSUF:a,b,c\n"));
    ASSERT_NE(a.alg, nullptr);
    // The line "noise" is no operator and takes no index, so "SUF:ing" is operator 1. Lines,
    // patterns, replacements and types are parallel tables, with an operator's parts at the same
    // index in each.
    ASSERT_EQ(a.alg->n_ops, 3);
    EXPECT_EQ(a.alg->compiled, 0);
    auto lines = [&](uint32_t i) { return get_at_d_strings(nullptr, a.alg->op_lines, i); };
    auto patterns = [&](uint32_t i) { return get_at_d_strings(nullptr, a.alg->patterns, i); };
    auto replacements = [&](uint32_t i) { return get_at_d_strings(nullptr, a.alg->replacements, i); };
    EXPECT_STREQ(lines(0), "PREF:re,de");
    EXPECT_STREQ(lines(2), "SUF:a,b,c");
    EXPECT_STREQ(patterns(1), "ing");
    EXPECT_STREQ(replacements(1), "");
    EXPECT_STREQ(patterns(2), "a");
    // The split is at the first comma; later commas belong to the replacement.
    EXPECT_STREQ(replacements(2), "b,c");
    EXPECT_EQ(get_buff_d_string(a.alg->op_types)[0], MDIC_ALG_PREFIX);
    EXPECT_EQ(get_buff_d_string(a.alg->op_types)[1], MDIC_ALG_SUFFIX);

    d_string *out = init_d_string(4);
    // One operator is applied by its index, so the prefix "re" stays although operator 0 would
    // match it.
    EXPECT_EQ(stem_op_mdic_alg(out, "rebuilding", 1, a.alg), 1);
    EXPECT_STREQ(get_buff_d_string(out), "rebuild");
    // The output receives the unchanged word even when the index is past the three operators, so
    // it can be used whatever the result.
    EXPECT_EQ(stem_op_mdic_alg(out, "rebuilding", 7, a.alg), 0);   // no such operator
    EXPECT_STREQ(get_buff_d_string(out), "rebuilding");
    free_d_string(out);

    EXPECT_EQ(load_config_mdic_alg("/nonexistent/operators"), nullptr);
}

TEST(MdicAlgStemmer, ARefusedAllocationLeavesTheTablesInStep)
{
    // Long enough that each of the string tables must grow to take it.
    const std::string pattern(200, 'p');
    const std::string line = "SUF:" + pattern + "," + std::string(200, 'r');
    bool added = false;
    // Each round starts from a fresh record with one operator and refuses a later allocation. Once
    // nth lies past the last allocation the call makes, nothing is refused, the operator is added
    // and the loop ends. The check after the loop shows that this point was reached below the
    // limit of 50.
    for (uint64_t nth = 1; nth < 50 && !added; nth++) {
        SCOPED_TRACE(nth);
        alg_holder a(config_of("SUF:ing\n"));
        ASSERT_NE(a.alg, nullptr);
        {
            // The block ends the refusals before the checks that follow, which need memory
            // themselves.
            ErrorRecorder errors;
            qv_test::FailNthAllocation failing(nth);
            added = add_op_mdic_alg(a.alg, line.c_str()) == 1;
        }
        // After a refusal the operator count and the four tables must stand at 1 together. A
        // leftover entry in one table would shift later operators against their parts in the
        // others.
        const auto n_ops = static_cast<uint32_t>(a.alg->n_ops);
        EXPECT_EQ(n_ops, added ? 2u : 1u);
        EXPECT_EQ(get_nb_strings_d_strings(a.alg->op_lines), n_ops);
        EXPECT_EQ(get_nb_strings_d_strings(a.alg->patterns), n_ops);
        EXPECT_EQ(get_nb_strings_d_strings(a.alg->replacements), n_ops);
        EXPECT_EQ(a.alg->op_types->length, n_ops);
        // The next operator lands in its own line, and the record still reads back.
        ASSERT_EQ(add_op_mdic_alg(a.alg, "PREF:un"), 1);
        EXPECT_STREQ(get_at_d_strings(nullptr, a.alg->op_lines, n_ops), "PREF:un");
        EXPECT_STREQ(get_at_d_strings(nullptr, a.alg->patterns, n_ops), "un");
        alg_holder b(qv_test::read_from_bytes(written(a.alg), [](FILE *f) { return read_mdic_alg(f); }));
        EXPECT_NE(b.alg, nullptr);
    }
    EXPECT_TRUE(added);
}

TEST(MdicAlgStemmer, CompiledFormTakesTheLongestPrefixAndSuffixOnce)
{
    alg_holder a(config_of("SUF:s\nSUF:ness\nSUF:fulness,ful\nPREF:un\nPREF:unre,re\nSUF:ing\n"));
    ASSERT_NE(a.alg, nullptr);
    // Once compiled, the operators no longer run one after another: the longest matching prefix
    // and the longest matching suffix are found in the word as given and replaced together,
    // whatever the file order.
    ASSERT_EQ(compile_mdic_alg(a.alg), 1);
    EXPECT_EQ(a.alg->compiled, 1);
    EXPECT_NE(a.alg->prefix_automaton, nullptr);
    EXPECT_NE(a.alg->suffix_automaton, nullptr);
    // In "unrewarding" both un and unre match; unre wins and becomes re, ing is cut, and re + ward
    // gives "reward". In "uness" un covers letters 1 to 2 and ness letters 2 to 5; they share a
    // letter, so the prefix is left alone. In "uns" the two meet without overlapping and leave an
    // empty stem, which is allowed.
    for (const stem_case &c : std::vector<stem_case>{
             {"", "usefulness", {"useful", 1}},       // fulness, not ness nor s
             {"", "unrewarding", {"reward", 1}},      // unre and ing at once
             {"", "unhappiness", {"happi", 1}},
             {"", "sing", {"s", 1}},                  // no thresholds
             {"", "cats", {"cat", 1}},
             {"", "table", {"table", 0}},
             {"", "un", {"un", 0}},                   // a prefix never takes the whole word
             {"", "uns", {"", 1}},
             {"", "uness", {"u", 1}},                 // un and ness overlap: the suffix alone
             {"", "", {"", 0}},
         })
        EXPECT_EQ(stem_of(a.alg, c.word), c.expected) << c.word;

    alg_holder suffixes(config_of("SUF:ing\n"));
    ASSERT_EQ(compile_mdic_alg(suffixes.alg), 1);
    EXPECT_EQ(suffixes.alg->prefix_automaton, nullptr) << "no prefix pattern, no automaton";
    // Stemming has to work without a prefix automaton: the suffix is still cut and "un" stays.
    EXPECT_EQ(stem_of(suffixes.alg, "unwalking"), (stemmed{"unwalk", 1}));
}

TEST(MdicAlgStemmer, RoundTripKeepsOperatorsAndAutomata)
{
    for (bool compile : {false, true}) {
        alg_holder a(config_of("PREF:un\nSUF:ing\nSUF:ies,y\nPREF:re,de\n"));
        ASSERT_NE(a.alg, nullptr);
        // This differs from the 3 that the threshold cases show for a fresh record, so a value
        // lost on the way would be noticed.
        a.alg->min_suffix_stem = 2;
        if (compile) {
            ASSERT_EQ(compile_mdic_alg(a.alg), 1);
        }
        const std::string bytes = written(a.alg);
        alg_holder b(qv_test::read_from_bytes(bytes, [](FILE *f) { return read_mdic_alg(f); }));
        ASSERT_NE(b.alg, nullptr) << compile;
        // Writing the copy again must give the same bytes, which compares the stored parts at once
        // without listing the fields.
        EXPECT_EQ(written(b.alg), bytes) << compile;
        EXPECT_EQ(b.alg->min_suffix_stem, 2);
        EXPECT_EQ(b.alg->compiled, compile ? 1 : 0);
        // The word "sing" tells the two forms apart: compiled, it becomes "s"; otherwise its 4
        // letters fall short of 2 + 3 = 5 and it stays whole.
        for (const char *w : {"unwinding", "ponies", "rebuild", "sing", "rings", "unrest"})
            EXPECT_EQ(stem_of(b.alg, w), stem_of(a.alg, w)) << w << " compiled " << compile;
        // A failed write must show as a result other than 1, and the bytes the loop returns must
        // be those of an undisturbed write.
        EXPECT_EQ(qv_test::run_write_failure_loop([&](FILE *f) { return write_mdic_alg(f, a.alg) == 1; }), bytes);
    }

    qv_test::ScratchDir dir;
    alg_holder a(config_of("SUF:ing\n"));
    ASSERT_EQ(compile_mdic_alg(a.alg), 1);
    ASSERT_EQ(save_mdic_alg(dir.at("stemmer").c_str(), a.alg), 1);
    alg_holder loaded(load_mdic_alg(dir.at("stemmer").c_str()));
    ASSERT_NE(loaded.alg, nullptr);
    // A record that lost its compiled form in the file would leave "sing" whole, with 4 letters
    // against 3 + 3.
    EXPECT_EQ(stem_of(loaded.alg, "sing"), (stemmed{"s", 1}));
}

TEST(MdicAlgStemmer, DamagedStreamsAreRefused)
{
    alg_holder a(config_of("PREF:un\nSUF:ing\n"));
    ASSERT_EQ(compile_mdic_alg(a.alg), 1);
    const std::string bytes = written(a.alg);
    ErrorRecorder errors;
    auto read = [](const std::string &b) {
        return qv_test::read_from_bytes(b, [](FILE *f) { return read_mdic_alg(f); });
    };
    std::string other = bytes;
    // The type mark opens the stream and the version stands at offset 4, so these two changes
    // reach different checks of the header.
    other[0] ^= 1;
    EXPECT_EQ(read(other), nullptr);
    EXPECT_TRUE(errors.any_starts_with("Incorrect object type"));
    std::string version = bytes;
    version[4] = 2;
    EXPECT_EQ(read(version), nullptr);
    EXPECT_TRUE(errors.any_starts_with("Unknown version (2)"));
    // The cuts start at n = 0, so an empty stream must be refused as well.
    for (size_t n = 0; n < bytes.size(); n++)
        EXPECT_EQ(read(bytes.substr(0, n)), nullptr) << "cut at " << n;
    // Any one byte changed: refused, or a record that stems inside its tables.
    for (size_t at = 0; at < bytes.size(); at++) {
        std::string damaged = bytes;
        // The mask is not zero, so the byte really changes. The stems of an accepted record are
        // not compared, because its operators may differ from the original ones; the words include
        // an empty one and one shorter than the patterns.
        damaged[at] = static_cast<char>(damaged[at] ^ 0x5a);
        alg_holder d(read(damaged));
        if (d.alg == nullptr)
            continue;
        for (const char *w : {"", "u", "unwinding", "ing", "unhappy"})
            stem_of(d.alg, w);
    }
    // A kind byte or a cut that the tables cannot hold.
    alg_holder bad(config_of("SUF:ing\n"));
    // The record is changed in memory and then written, so the stream is complete and the refusal
    // comes from checking its values.
    get_buff_d_string(bad.alg->op_types)[0] = 7;
    EXPECT_EQ(read(written(bad.alg)), nullptr);
    EXPECT_TRUE(errors.any_starts_with("Corrupt stemmer: operator 0 of kind 7"));
    // The kind is put back so that the reader gets as far as the cut, whose 9 exceeds the 3
    // letters of "ing".
    get_buff_d_string(bad.alg->op_types)[0] = MDIC_ALG_SUFFIX;
    bad.alg->op_cuts->values[0] = 9;
    EXPECT_EQ(read(written(bad.alg)), nullptr);
    EXPECT_TRUE(errors.any_starts_with("Corrupt stemmer: operator 0 cuts 9"));
    bad.alg->n_ops = 2;
    EXPECT_EQ(read(written(bad.alg)), nullptr);
}

// Words whose first analyses have roots a, a and b.
mdic *abc_dictionary()
{
    // The number beside a word picks a code, counted from 1. Code 1, "1:N", cuts one letter and
    // tags N, so ax and ay have the root a and bz has b; cq takes code 2 and is tagged V.
    return make_mdic({{"ax", 1}, {"ay", 1}, {"bz", 1}, {"cq", 2}}, code_file({"1:N", "1:V"}));
}

TEST(MdicAlgEval, GroupLineCountsOrderedPairs)
{
    mdic_holder dic(abc_dictionary());
    ASSERT_NE(dic.md, nullptr);
    struct group_case {
        const char *line;
        uint64_t correct, incorrect;
    };
    // A line holds a stem and then the words that share it. In the first case ax and ay have one
    // root, which makes 2 ordered pairs correct, while bz pairs with each of them in both orders,
    // which makes 4 incorrect. The numbers after the colons do not weigh in: ay:9 still gives 2.
    for (const group_case &c : std::vector<group_case>{
             {"s,ax:3,ay:1,bz:2", 2, 4},
             {"s,ax:5", 0, 0},
             {"s,ax:1,ay:9", 2, 0},
             {"s,unknown:1,other:1", 0, 2},   // unlisted words are their own roots
             {"no comma", 0, 0},
         }) {
        const mdic_alg_conflations got = count_conflations_mdic_alg(c.line, dic.md);
        EXPECT_EQ(got.correct, c.correct) << c.line;
        EXPECT_EQ(got.incorrect, c.incorrect) << c.line;
    }
}

// The sink is a lambda without captures and cannot refer to an object of the test, so the text is
// kept in a static string. Two captures alive at once would share it.
std::string &diag_output()
{
    static std::string text;
    return text;
}

class DiagCapture {
  public:
    DiagCapture()
    {
        // The static string outlives a test, so text from an earlier capture is dropped first.
        diag_output().clear();
        previous_ = get_qv_diag_sink();
        set_qv_diag_sink([](uint32_t kind, const char *text, size_t length) {
            // Other kinds are ignored, so a test can ask for empty output while errors are being
            // raised.
            if (kind == QV_DIAG_OUTPUT)
                diag_output().append(text, length);
        });
    }
    // The destructor restores the sink even when a fatal check leaves the test early.
    ~DiagCapture() { set_qv_diag_sink(previous_); }
    DiagCapture(const DiagCapture &) = delete;
    DiagCapture &operator=(const DiagCapture &) = delete;

  private:
    qv_diag_sink previous_;
};

// The evaluation works on files, so SetUp builds the tokenizer, dictionary, operators, tag list
// and corpus in a scratch directory, and config then writes a file that names them by key.
class MdicAlgEvaluation : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(register_qvtkzo_kinds(), 1);
        // Tokens are made of the letters a to z, so the blanks and the empty line in the text give
        // no words.
        tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-z]"));
        ASSERT_NE(tk, nullptr);
        ASSERT_EQ(save_tokenizer_o(dir_.at("tkzo").c_str(), tk), 1);
        rm_tokenizer_o(tk, 0);
        // Roots walk, walk, talk; runq is tagged V only, so the histogram leaves it out.
        mdic_holder dic(make_mdic({{"walkx", 1}, {"walky", 1}, {"talkx", 1}, {"runq", 2}}, code_file({"1:N", "1:V"})));
        ASSERT_NE(dic.md, nullptr);
        ASSERT_EQ(save_mdic(dir_.at("mdic").c_str(), dic.md), 1);
        dir_.write("ops", "SUF:x,y\nPREF:t,w\n");
        dir_.write("pos", "N\n");
        const std::string text = dir_.write("text", "walkx walky talkx\n\ntalkx runq walkx walkx\n");
        // The corpus argument is a list of text paths, one to a line, not the text itself. The
        // evaluation names its output files after this list.
        list_ = dir_.write("corpus", text + "\n");
    }
    std::string config(const std::vector<std::string> &keys)
    {
        // The first line carries no known key and has to be passed over. A key left out of the
        // argument gets no line, which is how the refusal test makes its inputs.
        std::string text = "ignored line\n";
        for (const std::string &k : keys)
            text += k + ":" + dir_.at(k == "MDIC_ALG" ? "ops" : k == "MDIC" ? "mdic" : k == "TKZO" ? "tkzo" : "pos") + "\n";
        return dir_.write("config", text);
    }
    qv_test::ScratchDir dir_;
    std::string list_;
};

std::string file_text(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "rb");
    std::string text;
    // A file that cannot be opened reads as empty text, which then fails the comparison with the
    // expected content.
    if (f == nullptr)
        return text;
    // The character is held as an int so that the byte 0xff is not taken for EOF.
    for (int c = fgetc(f); c != EOF; c = fgetc(f))
        text += static_cast<char>(c);
    fclose(f);
    return text;
}

TEST_F(MdicAlgEvaluation, CountsEachOperatorsConflations)
{
    DiagCapture capture;
    EXPECT_EQ(compute_stats_conf_mdic_alg(config({"MDIC_ALG", "MDIC", "TKZO", "POS"}).c_str(), list_.c_str()), 0);
    // One walkx on the first line of the text and two on the last make 3; the histogram is in
    // order of the words.
    EXPECT_EQ(file_text(list_ + ".histo"), "2 talkx\n3 walkx\n1 walky\n");
    // SUF:x,y joins walkx to walky (one root); PREF:t,w joins talkx to walkx (two roots).
    EXPECT_EQ(file_text(list_ + ".tmp6"), "walkx,talkx:2,walkx:3\nwalky,walky:1\n");
    EXPECT_EQ(diag_output(),
              "RESULTS FOR OPERATOR 0 <SUF:x,y>\n2 correct conflations\n0 incorrect conflations\n"
              "RESULTS FOR OPERATOR 1 <PREF:t,w>\n0 correct conflations\n2 incorrect conflations\n");
}

TEST_F(MdicAlgEvaluation, RefusesAMissingKeyOrObject)
{
    ErrorRecorder errors;
    DiagCapture capture;
    for (const char *missing : {"MDIC_ALG", "MDIC", "TKZO", "POS"}) {
        std::vector<std::string> keys;
        for (const char *k : {"MDIC_ALG", "MDIC", "TKZO", "POS"})
            if (std::string(k) != missing)
                keys.emplace_back(k);
        const std::string path = config(keys);
        // A refusal returns -1, against 0 for a finished evaluation, and the message names both
        // the configuration file and the key.
        EXPECT_EQ(compute_stats_conf_mdic_alg(path.c_str(), list_.c_str()), -1) << missing;
        EXPECT_EQ(errors.last(), path + ": no " + missing + ": line\n");
    }
    dir_.write("ops", "");
    // The configuration still names the operator file, so the key is found and the failure comes
    // from opening the file.
    remove(dir_.at("ops").c_str());
    EXPECT_EQ(compute_stats_conf_mdic_alg(config({"MDIC_ALG", "MDIC", "TKZO", "POS"}).c_str(), list_.c_str()), -1);
    EXPECT_TRUE(errors.any_starts_with(dir_.at("ops") + ": cannot open operator file"));
    EXPECT_EQ(compute_stats_conf_mdic_alg(dir_.at("none").c_str(), list_.c_str()), -1);
    EXPECT_EQ(errors.last(), dir_.at("none") + ": cannot open configuration file\n");
    EXPECT_EQ(compute_stats_mdic_alg(nullptr, nullptr, nullptr, nullptr, list_.c_str()), -1);
    EXPECT_EQ(errors.last(), "The evaluation has no stemmer\n");
    EXPECT_EQ(diag_output(), "") << "nothing evaluated";
}

}  // namespace
