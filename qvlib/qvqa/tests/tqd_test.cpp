// Mapping data: assembly, the file in its three versions, every cut, the configuration, the
// release rule, and the Boolean builder over substituted templates.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvfs/algo/fso_fsif.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/core/fso.h"
#include "qvqa/tqd/tqd.h"
#include "qvstd/binio.h"
#include "qvstd/d_strings.h"
#include "qvstd/file_cookies.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"
#include "zade/static_hash_string_io.h"
#include "zade/stree.h"
#include "zade/zade_kinds.h"

namespace {

using qv_test::ErrorRecorder;
using qv_test::ScratchDir;

// A two-state automaton with a single arc, from state 0 to state 1. DIM 3 matches the three
// alphabets and the three parts of the arc's label: the string $CITY and two integers.
const char kTemplate[] =
    "#! fsif 1.0\n"
    "DIM: 3\n"
    "ALPHABETS: STRING INT INT\n"
    "STATE TYPE: INT\n"
    "STATES: 2\n"
    "[0,0]:- \"$CITY\",0,0 ->1\n"
    "[1,5]:\n";

// Tests call this freely, in whatever order or selection they run, because the registration itself
// happens once per process.
void register_kinds()
{
    // A function-local static is initialised on the first call and skipped on later ones, which is
    // what limits the three calls to one run.
    static const bool done = [] {
        register_zade_kinds();
        register_qvtkzo_kinds();
        register_qvfs_kinds();
        return true;
    }();
    (void)done;
}

// A fact engine with only a word tokenizer: enough to store, and to cut runs into words.
lei *word_lei()
{
    lei *engine = init_lei();
    engine->tokenizer = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
    // Records the engine's use of the tokenizer it now points to, since the tokenizer keeps a use
    // count of its own.
    add_count_tokenizer_o(engine->tokenizer);
    return engine;
}

// Parses an automaton from text through a temporary stream, which is closed before the result is
// returned. The caller receives the automaton.
fso *fsif_automaton(const char *text)
{
    FILE *in = qv_test::stream_of(std::string(text));
    fso *f = read_fsif(in, nullptr);
    std::fclose(in);
    return f;
}

// Gives an automaton as text, so that two separate objects can be compared by content instead of
// by pointer.
std::string fsif_of(fso *f)
{
    return qv_test::bytes_written_by([&](FILE *out) { write_fsif_fso(out, f); });
}

// Builds a table from key to text out of the pairs. The caller frees it, as sample_tqd does once
// the mapping data is built.
hash_string *string_map(const std::vector<std::pair<const char *, const char *>> &pairs)
{
    hash_string *map = init_hash_string(11, 1);
    for (const auto &[key, text] : pairs)
        add_string_elt_hash_string(map, key, text);
    return map;
}

// capital -> query, constraint and one automaton; concept paths as given.
tqd *sample_tqd(const std::vector<const char *> &paths = {"PLACE/CITY", "PERSON"}, bool constraints = true)
{
    register_kinds();
    lei *engine = word_lei();
    // The two predicates differ on purpose: "capital" has a query, a constraint and an automaton,
    // while "born" has a query alone. A lookup that mixes up the tables or finds too much then
    // shows in the summary.
    hash_string *queries = string_map({{"capital", "(capital|CAPITAL)&$CITY"}, {"born", "born&$PERSON"}});
    hash_string *limits = string_map({{"capital", "country=$COUNTRY"}});
    fso *automaton = fsif_automaton(kTemplate);
    const char *names[] = {"capital"};
    fso *automata[] = {automaton};
    // With constraints false a null table is passed in place of limits. The names and automata
    // arrays run in parallel, and the 1 is their common length.
    tqd *data = build_tqd_from_components(engine, queries, constraints ? limits : nullptr, names, automata, 1,
                                          paths.data(), static_cast<int32_t>(paths.size()));
    // Both tables are freed whatever the build returned, and limits even when it was not passed.
    // Tests read the query texts after this point, so the record cannot lean on these tables.
    free_hash_string(queries);
    free_hash_string(limits);
    return data;
}

// Writes the record straight to a stream, without the file header that save_tqd adds, and fails
// the calling test if the writer does not return 1.
std::string body_of(tqd *data)
{
    return qv_test::bytes_written_by([&](FILE *out) { EXPECT_EQ(write_tqd(out, data), 1); });
}

// The counterpart of body_of: reads a record from bytes in memory. It returns null when the reader
// refuses them; otherwise the caller releases the result.
tqd *read_bytes(const std::string &bytes)
{
    return qv_test::read_from_bytes(bytes, [](FILE *in) { return read_tqd(in); });
}

// What a test compares of two records.
std::string summary(const tqd *data)
{
    // One string holds the facts to compare, so a mismatch prints them together. The text variable
    // is reused: the query goes into out before the constraint lookup overwrites it.
    std::string out, text;
    get_query_string_template_tqd(&text, "capital", data);
    out += "query=" + text;
    out += get_constraint_template_tqd(&text, "capital", data) ? " constraint=" + text : " no-constraint";
    out += " templates=" + std::to_string(data->nb_templates);
    out += get_template_tqd("capital", data) != nullptr ? " capital-template" : "";
    out += get_template_tqd("born", data) != nullptr ? " born-template" : "";
    // A missing tree prints differently from a tree with a count, so the two cases cannot be
    // confused. The sample's two paths give tree=3.
    out += data->concept_tree != nullptr ? " tree=" + std::to_string(data->concept_tree->count) : " no-tree";
    // The names table may be null, as in version-2 records, and is then passed over. Three names
    // are probed, so a different name in the table would not show here.
    if (data->concept_names != nullptr)
        for (const char *name : {"CITY_", "PLACE_", "PERSON_"})
            if (get_info_hash_string(name, data->concept_names) == 1)
                out += std::string(" ") + name;
    return out;
}

TEST(TqdFile, RoundTripKeepsTablesTemplatesAndConceptNames)
{
    tqd *data = sample_tqd();
    ASSERT_NE(data, nullptr);
    ScratchDir dir;
    ASSERT_EQ(save_tqd(dir.at("m.tqd").c_str(), data), 1);
    tqd *back = load_tqd(dir.at("m.tqd").c_str());
    ASSERT_NE(back, nullptr);
    // PLACE/CITY gives CITY_; PLACE and PERSON have no "/" and give nothing.
    EXPECT_EQ(summary(back),
              "query=(capital|CAPITAL)&$CITY constraint=country=$COUNTRY templates=1 capital-template tree=3 CITY_");
    // The automata are different objects after loading, so their text forms are compared.
    EXPECT_EQ(fsif_of(get_template_tqd("capital", back)), fsif_of(get_template_tqd("capital", data)));
    EXPECT_NE(get_tokenizer_tqd(back), nullptr);
    // Written again, the record gives the same bytes.
    EXPECT_EQ(body_of(back), body_of(data));
    rm_tqd(back, 0);
    rm_tqd(data, 0);
}

TEST(TqdFile, NoConceptPathsWriteFlagZero)
{
    // An empty path list is passed, so the build gets a path count of 0 and the record has no
    // tree.
    tqd *data = sample_tqd({});
    ASSERT_NE(data, nullptr);
    const std::string bytes = body_of(data);
    // The flag for the tree is the last thing in the record, so without a tree the final four
    // bytes are a little-endian 0.
    EXPECT_EQ(bytes.substr(bytes.size() - 4), qv_test::le32(0));
    tqd *back = read_bytes(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->concept_tree, nullptr);
    EXPECT_EQ(back->concept_names, nullptr);
    rm_tqd(back, 0);
    rm_tqd(data, 0);
}

// Older files, laid out by hand from the parts' own writers.
struct OldFile {
    int32_t version;
    // Used for version 2 alone: true appends flag 1 and the tree's bytes, false appends flag 0.
    // Version 1 ends before the flag.
    bool tree;
    // The expected summary() of the record read back.
    const char *want;
};

TEST(TqdFile, ReadsVersionsOneAndTwo)
{
    tqd *data = sample_tqd();
    ASSERT_NE(data, nullptr);
    // Each part is written separately by its own writer, so the loop below can join the parts in
    // the older layouts, which write_tqd no longer produces.
    const std::string lei_bytes = qv_test::bytes_written_by([&](FILE *out) { write_lei(out, data->question_lei); });
    auto table = [](const static_hash_string *t) {
        return qv_test::bytes_written_by([&](FILE *out) { write_static_hash_string(out, t); });
    };
    fso *automaton = get_template_tqd("capital", data);
    const std::string automaton_bytes =
        qv_test::bytes_written_by([&](FILE *out) { automaton->slots.write(automaton, out); });
    const std::string tree_bytes = qv_test::bytes_written_by([&](FILE *out) { write_stree(out, data->concept_tree); });
    const OldFile cases[] = {
        {1, false, "query=(capital|CAPITAL)&$CITY no-constraint templates=1 capital-template no-tree"},
        {2, false, "query=(capital|CAPITAL)&$CITY no-constraint templates=1 capital-template no-tree"},
        // Version 2 keeps its tree but derives no concept names.
        {2, true, "query=(capital|CAPITAL)&$CITY no-constraint templates=1 capital-template tree=3"},
    };
    for (const OldFile &c : cases) {
        SCOPED_TRACE(c.version);
        // Both old layouts run: type, version, fact engine, query strings, number of automata, the
        // automaton, template index. There is no constraint table, so "capital" loses its
        // constraint although the source record has one.
        std::string bytes = qv_test::le32(TQD_FILE_TYPE) + qv_test::le32(c.version) + lei_bytes +
                            table(data->query_strings) + qv_test::le32(1) + automaton_bytes +
                            table(data->template_index);
        if (c.version == 2)
            bytes += c.tree ? qv_test::le32(1) + tree_bytes : qv_test::le32(0);
        tqd *back = read_bytes(bytes);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(summary(back), c.want);
        // The constraint a version-2 predicate lacks reads as empty.
        std::string constraint = "x";
        // The string starts as "x" to prove that a failed lookup clears it and does not leave the
        // caller's old text standing.
        EXPECT_EQ(get_constraint_template_tqd(&constraint, "capital", back), 0);
        EXPECT_EQ(constraint, "");
        // Written again it becomes a version-3 file that reads back.
        tqd *again = read_bytes(body_of(back));
        ASSERT_NE(again, nullptr);
        rm_tqd(again, 0);
        rm_tqd(back, 0);
    }
    rm_tqd(data, 0);
}

TEST(TqdFile, EveryCutAndBadHeaderFailsCleanly)
{
    tqd *data = sample_tqd();
    ASSERT_NE(data, nullptr);
    const std::string bytes = body_of(data);
    // Cuts at every length from 0 to one byte short of the full record. Each must give null and at
    // least one reported error, so a short file cannot pass for a smaller valid one.
    for (size_t n = 0; n < bytes.size(); n++) {
        ErrorRecorder errors;
        tqd *back = read_bytes(bytes.substr(0, n));
        EXPECT_EQ(back, nullptr) << n;
        EXPECT_GT(errors.count(), 0u) << n;
        rm_tqd(back, 0);
    }
    {
        ErrorRecorder errors;
        std::string version4 = bytes;
        // The version fills bytes 4 to 7, right after the four-byte type. The rest of the record
        // stays valid, so the refusal comes from the version.
        version4.replace(4, 4, qv_test::le32(4));
        EXPECT_EQ(read_bytes(version4), nullptr);
        EXPECT_TRUE(errors.any_contains("Unknown version (4)\n"));
    }
    {
        // A template number past the templates stored.
        ErrorRecorder errors;
        // Maps "capital" to template 7 while the record stores one template, whose number is 0.
        hash_string *index = init_hash_string(3, 0);
        add_elt_hash_string(index, "capital", 7);
        static_hash_string *bad = hash_string_to_static_hash_string(index);
        const std::string good_index = qv_test::bytes_written_by(
            [&](FILE *out) { write_static_hash_string(out, data->template_index); });
        const std::string bad_index =
            qv_test::bytes_written_by([&](FILE *out) { write_static_hash_string(out, bad); });
        std::string corrupt = bytes;
        // Searches from the end, so if the same bytes also occurred earlier in the record the last
        // match would be taken. The replacement need not have the same length as the original.
        const size_t at = corrupt.rfind(good_index);
        ASSERT_NE(at, std::string::npos);
        corrupt.replace(at, good_index.size(), bad_index);
        EXPECT_EQ(read_bytes(corrupt), nullptr);
        EXPECT_TRUE(errors.any_contains("Corrupt mapping data: template number"));
        rm_static_hash_string(bad, 0);
        free_hash_string(index);
    }
    rm_tqd(data, 0);
}

TEST(TqdFile, ReaderUnwindsWhenMemoryRunsOut)
{
    tqd *data = sample_tqd();
    ASSERT_NE(data, nullptr);
    const std::string bytes = body_of(data);
    // The bytes are all the loop needs, so the source record is gone before memory starts to run
    // out.
    rm_tqd(data, 0);
    FILE *in = qv_test::stream_of(bytes);
    ASSERT_NE(in, nullptr);
    ErrorRecorder errors;   // parts may name a refused block as corruption too
    qv_test::run_fault_loop(
        [&] {
            // A refused read leaves the stream partway through, so each attempt starts again from
            // the first byte.
            std::rewind(in);
            return read_tqd(in);
        },
        [](tqd *back) { rm_tqd(back, 0); }, 2000);
    p_fclose(in);
}

TEST(TqdFile, LoadNamesMissingAndForeignFiles)
{
    ScratchDir dir;
    {
        ErrorRecorder errors;
        EXPECT_EQ(load_tqd(dir.at("none.tqd").c_str()), nullptr);
        EXPECT_TRUE(errors.any_contains(dir.at("none.tqd") + ": cannot open file\n"));
    }
    {
        ErrorRecorder errors;
        // The message quotes 1234, the second word, so a file on disk has one word ahead of its
        // type. The streams given to read_tqd start with the type itself.
        const std::string path = dir.write("other.bin", qv_test::le32(1) + qv_test::le32(1234) + qv_test::le32(0));
        EXPECT_EQ(load_tqd(path.c_str()), nullptr);
        EXPECT_TRUE(errors.any_contains(path + ": incorrect file type (1234)\n"));
    }
}

TEST(TqdFile, WriterReportsAFullDevice)
{
    tqd *data = sample_tqd();
    ASSERT_NE(data, nullptr);
    FILE *full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    // Without a buffer each write reaches the device at once, so the error appears inside
    // write_tqd. With one, a small record might not fail until the stream is closed.
    std::setvbuf(full, nullptr, _IONBF, 0);
    EXPECT_EQ(write_tqd(full, data), 0);
    p_fclose(full);
    // Saving by path opens and closes its own stream, so here a failure may also come as late as
    // the close and must still give 0.
    EXPECT_EQ(save_tqd("/dev/full", data), 0);
    rm_tqd(data, 0);
}

// The second argument of rm_tqd must match the record's owner for a use to be taken off. The count
// goes 2, stays 2 for owner 5, then drops to 1, and the last call frees the record, so data must
// not be read after it.
TEST(Tqd, ReleaseFollowsOwnerAndUseCount)
{
    tqd *data = sample_tqd();
    ASSERT_NE(data, nullptr);
    add_use_tqd(data);   // a router's use
    add_use_tqd(data);   // the host's
    rm_tqd(data, 5);     // another owner: untouched
    EXPECT_EQ(data->count, 2);
    rm_tqd(data, 0);     // the host lets go; the router still converts through it
    EXPECT_EQ(data->count, 1);
    std::string text;
    EXPECT_EQ(get_query_string_template_tqd(&text, "born", data), 1);
    EXPECT_EQ(text, "born&$PERSON");
    rm_tqd(data, 0);     // the last use frees it (the sanitizers see any leak)
}

// ---------------------------------------------------------------- configuration

struct ConfigFiles {
    // Holds the input files, the configuration and the output files of a test, so the paths built
    // from it do not clash with those of another test.
    ScratchDir dir;
    std::string lei_path, config;

    // Writes the fact engine and the lists a configuration refers to. Kinds are registered first
    // because the engine is saved here and loaded again by the tests.
    ConfigFiles()
    {
        register_kinds();
        lei *engine = word_lei();
        lei_path = dir.at("q.lei");
        EXPECT_EQ(save_lei(lei_path.c_str(), engine), 1);
        rm_lei(engine, 0);
        dir.write("t.fsif", kTemplate);
        // Two lines have no usable query: one lacks the comma and one has nothing after it.
        // Lookups of "no comma" and "empty" must later return 0, while the lines around them still
        // count.
        dir.write("queries.txt", "capital,(capital|CAPITAL)&$CITY\nno comma\nempty,\nborn,born&$PERSON\n");
        dir.write("constraints.txt", "capital,country=$COUNTRY\n");
        // An empty predicate and an automaton that does not load are skipped; the kept
        // lines are numbered from 0.
        dir.write("templates.txt", ",t.fsif\nmissing," + dir.at("none.fsif") + "\nborn," + dir.at("t.fsif") +
                                       "\ncapital," + dir.at("t.fsif") + "\n");
        dir.write("paths.txt", "PLACE/CITY\n\nPERSON\n");
    }

    // Takes the LEI_QUESTION line whole, so a test can pass a wrong key or a wrong path. The text
    // also holds a CRLF ending, an empty line and a line without a key, which the loader has to
    // cope with. A second call writes tqd.conf again.
    std::string write_config(const std::string &lei_line, bool with_tree)
    {
        std::string text = lei_line + "\nQUESTION_TO_QUERY_STRING:" + dir.at("queries.txt") +
                           "\r\nQUESTION_TO_QUERY_CONSTRAINT:" + dir.at("constraints.txt") +
                           "\n\nignored line\nQUESTION_TO_FSO_TEMPLATE:" + dir.at("templates.txt") + "\n";
        // Without a tree the key is left out altogether, which differs from a key naming an empty
        // list.
        if (with_tree)
            text += "BUILD_CONCEPTS_TREE:" + dir.at("paths.txt") + "\n";
        return dir.write("tqd.conf", text);
    }
};

TEST(TqdConfig, CompilesWritesAndLoads)
{
    ConfigFiles files;
    const std::string config = files.write_config("LEI_QUESTION:" + files.lei_path, true);
    const std::string out = files.dir.at("out.tqd");
    ASSERT_EQ(build_from_config_tqd(out.c_str(), config.c_str()), 1);
    tqd *data = load_tqd(out.c_str());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(summary(data),
              "query=(capital|CAPITAL)&$CITY constraint=country=$COUNTRY templates=2 capital-template born-template "
              "tree=3 CITY_");
    // In templates.txt these are the third and fourth lines. The two skipped lines use up no
    // number, so born gets 0 and capital gets 1.
    EXPECT_EQ(get_info_static_hash_string("born", data->template_index), 0u);
    EXPECT_EQ(get_info_static_hash_string("capital", data->template_index), 1u);
    std::string text;
    EXPECT_EQ(get_query_string_template_tqd(&text, "empty", data), 0);
    EXPECT_EQ(get_query_string_template_tqd(&text, "no comma", data), 0);
    rm_tqd(data, 0);
    // The configuration is the one that compiled above, so the 0 comes from the output path, whose
    // directory does not exist.
    EXPECT_EQ(build_from_config_tqd(files.dir.at("no/such/dir.tqd").c_str(), config.c_str()), 0);
}

TEST(TqdConfig, WithoutConceptPathsTheTreeIsAbsent)
{
    ConfigFiles files;
    const std::string config = files.write_config("LEI_QUESTION:" + files.lei_path, false);
    tqd *data = load_from_config_tqd(config.c_str());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->concept_tree, nullptr);
    // Leaving out the key gives the same closing flag as building with an empty path list.
    const std::string bytes = body_of(data);
    EXPECT_EQ(bytes.substr(bytes.size() - 4), qv_test::le32(0));
    rm_tqd(data, 0);
}

TEST(TqdConfig, RefusesMissingKeysAndAFactEngineThatDoesNotLoad)
{
    ConfigFiles files;
    {
        ErrorRecorder errors;
        // A configuration that cannot be opened gives null without an error message, so a caller
        // has to test the result.
        EXPECT_EQ(load_from_config_tqd(files.dir.at("none.conf").c_str()), nullptr);
        EXPECT_EQ(errors.count(), 0u);
    }
    {
        // The key is the text before the first ":": "LEI_QUESTION " is another key.
        ErrorRecorder errors;
        const std::string config = files.write_config("LEI_QUESTION :" + files.lei_path, true);
        EXPECT_EQ(load_from_config_tqd(config.c_str()), nullptr);
        EXPECT_EQ(errors.count(), 0u);
    }
    {
        ErrorRecorder errors;
        const std::string missing = files.dir.at("none.lei");
        const std::string config = files.write_config("LEI_QUESTION:" + missing, true);
        EXPECT_EQ(load_from_config_tqd(config.c_str()), nullptr);
        // Unlike a missing key, an engine that does not load is reported, with its path in the
        // message.
        EXPECT_TRUE(errors.any_contains(missing + ": fact engine did not load\n"));
        // The load fails before the output is opened, so no empty or partial x.tqd may be left
        // behind.
        EXPECT_EQ(build_from_config_tqd(files.dir.at("x.tqd").c_str(), config.c_str()), 0);
        EXPECT_FALSE(qv_test::exists(files.dir.at("x.tqd")));
    }
}

TEST(TqdConfig, ConceptPathsCountNonEmptyLines)
{
    ScratchDir dir;
    d_strings *paths = init_d_strings(4);
    // Of the three lines "A/B", "" and "C", the empty one is not counted, and the CRLF after "C"
    // does not matter, which gives 2.
    EXPECT_EQ(load_concept_paths(paths, dir.write("p.txt", "A/B\n\nC\r\n").c_str()), 2);
    // A missing file also returns 0, so the result alone does not tell it from a file without
    // paths.
    EXPECT_EQ(load_concept_paths(paths, dir.at("none.txt").c_str()), 0);
    rm_d_strings(paths, 0);
}

// The repository's sample configuration, its paths taken from the source tree and its fact
// engine written here.
TEST(TqdConfig, SampleConfigurationCompiles)
{
    ConfigFiles files;
    FILE *in = std::fopen(qv_test::source_path("samples/qa/tqd/tqd.conf").c_str(), "rb");
    ASSERT_NE(in, nullptr);
    std::string text;
    // The character is kept in an int so that EOF stays distinct from every byte value.
    for (int c; (c = std::fgetc(in)) != EOF;)
        text += static_cast<char>(c);
    std::fclose(in);
    std::string config;
    for (size_t from = 0, end; from < text.size(); from = end + 1) {
        end = text.find('\n', from);
        // A last line without a newline ends at the end of the text. The next start is then one
        // past the size, which stops the loop.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(from, end - from);
        // The engine's path is swapped for the one written by ConfigFiles. For other lines with a
        // colon the source directory goes after the first one, so "KEY:a/b" becomes "KEY:", the
        // directory, then "/a/b". Lines without a colon stay as they are.
        if (line.rfind("LEI_QUESTION:", 0) == 0)
            line = "LEI_QUESTION:" + files.lei_path;
        else if (const size_t colon = line.find(':'); colon != std::string::npos)
            line = line.substr(0, colon + 1) + qv_test::source_dir() + "/" + line.substr(colon + 1);
        config += line + "\n";
    }
    // The template file names its automata from the repository root too.
    std::string templates;
    for (const char *predicate : {"capital", "born"})
        templates += std::string(predicate) + "," + qv_test::source_path("samples/qa/tqd/") + predicate + ".fsif\n";
    const std::string template_list = files.dir.write("sample_templates.txt", templates);
    const size_t at = config.find("QUESTION_TO_FSO_TEMPLATE:");
    ASSERT_NE(at, std::string::npos);
    // Replaces the line up to its newline but not the newline itself. One is sure to be found,
    // because the loop above ended each line with it.
    config.replace(at, config.find('\n', at) - at, "QUESTION_TO_FSO_TEMPLATE:" + template_list);
    tqd *data = load_from_config_tqd(files.dir.write("sample.conf", config).c_str());
    ASSERT_NE(data, nullptr);
    // Automata that do not load are skipped without failing the build, so the count is what proves
    // that both sample files were read.
    EXPECT_EQ(data->nb_templates, 2);
    std::string query;
    EXPECT_EQ(get_query_string_template_tqd(&query, "capital", data), 1);
    EXPECT_EQ(query, "(capital|CAPITAL)&$COUNTRY");
    tqd *back = read_bytes(body_of(data));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(get_info_hash_string("CITY_", back->concept_names), 1u);
    EXPECT_EQ(get_info_hash_string("COUNTRY_", back->concept_names), 1u);
    EXPECT_NE(get_template_tqd("born", back), nullptr);
    rm_tqd(back, 0);
    rm_tqd(data, 0);
}

// ---------------------------------------------------------------- Boolean builder

struct BoolCase {
    // The input to the builder, already in the form a template has after substitution.
    const char *text;
    const char *want;   // to_string_qql_query_nbool
    // The requested concept types in order, each followed by a comma, so a single type reads
    // "CITY_,".
    const char *concept_types;
};

// Prints each entry in brackets with its alternatives split by "|", so the entries {a, b} and {c}
// give "[a|b][c]". An entry without alternatives and one holding a single empty string both print
// as "[]".
std::string nbool_text(const qql_nbool &b)
{
    std::string out;
    for (const auto &entry : b) {
        out += "[";
        for (size_t k = 0; k < entry.size(); k++)
            out += (k ? "|" : "") + entry[k];
        out += "]";
    }
    return out;
}

TEST(TqdBoolean, GroupsRunsAndConceptTerms)
{
    tqd *data = sample_tqd({});
    ASSERT_NE(data, nullptr);
    tqd_engine *engine = init_tqd_engine();
    ASSERT_NE(engine, nullptr);
    // Outside a group, text is cut into words: "capital of FRANCE" gives three entries. There
    // "Who" becomes "who", while the capitalised FRANCE becomes the concept term FRANCE_ and is
    // also requested as a type. Inside a group PARIS stays as written. An unclosed group is
    // dropped, but entries before it remain, so "x&(y|Z" keeps [x].
    const BoolCase cases[] = {
        {"(a|b)&(c|d)", "[a|b][c|d]", ""},
        {"()", "", ""},
        {"(Paris|PARIS)&capital of FRANCE", "[Paris|PARIS][capital][of][FRANCE_]", "FRANCE_,"},
        {"(a|b", "", ""},                         // an open group ends the build
        {"x&(y|Z", "[x]", ""},
        {"Who&&(a)", "[who][][][a]", ""},         // "&" after a run leaves an empty entry
        {"capital&france&(y)", "[capital][][france][][y]", ""},
        {"(Q&A|x)&CITY", "[Q&A|x][CITY_]", "CITY_,"},   // group texts are verbatim: Q&A stays one
        {"", "", ""},
    };
    for (const BoolCase &c : cases) {
        SCOPED_TRACE(c.text);
        qql_query *query = init_qql_query();
        // Both flags are set because concept types are requested only when the two are on
        // together.
        query->concept_set_given = 1;
        query->all_concept_types = 1;
        // Old content is put in first to show that a build replaces it, even for "()" and "",
        // which leave the result empty.
        query->norm_bool = {{"stale"}};
        // The return is 1 for an unclosed group and for empty text too, so it does not tell a
        // caller whether entries were made. One engine serves all the cases, so nothing from one
        // text may carry over into the next.
        EXPECT_EQ(build_norm_bool_tqd(query, c.text, data, engine), 1);
        EXPECT_EQ(nbool_text(query->norm_bool), c.want);
        std::string types;
        for (const std::string &t : query->concept_types)
            types += t + ",";
        EXPECT_EQ(types, c.concept_types);
        rm_qql_query(query);
    }
    // Without both concept flags no concept type is requested.
    qql_query *query = init_qql_query();
    // The second flag is left as init_qql_query set it, so the uppercase CITY must add no type.
    query->concept_set_given = 1;
    build_norm_bool_tqd(query, "CITY", data, engine);
    EXPECT_TRUE(query->concept_types.empty());
    rm_qql_query(query);
    rm_tqd_engine(engine, 0);
    rm_tqd(data, 0);
}

TEST(TqdEngine, TraceAndReleaseRule)
{
    tqd_engine *engine = init_tqd_engine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->trace_on, 0);
    // The trace object exists although tracing is off, so its fields can be filled by hand and
    // read back through the getters.
    engine->trace->query_string = "q";
    engine->trace->fsq = "FSO[]";
    EXPECT_STREQ(get_query_string_tqd_trace(engine->trace), "q");
    EXPECT_STREQ(get_fsq_tqd_trace(engine->trace), "FSO[]");
    clear_tqd_trace(engine->trace);
    EXPECT_STREQ(get_query_string_tqd_trace(engine->trace), "");
    // The getter accepts a null trace and returns an empty string, the same result as for a
    // cleared one.
    EXPECT_STREQ(get_fsq_tqd_trace(nullptr), "");
    // The count is set directly to stand for two users. Owner 3 leaves it at 2, the first release
    // for owner 0 makes it 1, and the second frees the engine together with the test's last use of
    // it.
    engine->count = 2;
    rm_tqd_engine(engine, 3);   // another owner: untouched
    rm_tqd_engine(engine, 0);
    EXPECT_EQ(engine->count, 1);
    rm_tqd_engine(engine, 0);
}

}  // namespace
