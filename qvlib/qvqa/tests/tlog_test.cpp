// The logic language: statements compiled into a program's values, concepts, predicates and
// facts, the statement forms that add nothing or do not parse, multi-line statements, the
// program and repository files (round trip, every cut, refused heads, a full device) and
// the token listing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/qvltk_kinds.h"
#include "qvqa/tlog/tlog_parse.h"
#include "qvqa/tlog/tlog_prog.h"
#include "qvqa/tlog/tlog_repository.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"
#include "qvstd/tables_2d.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string.h"

namespace {

const char kAnnParis[] = "<born PERSON(\"Ann\") LOC(\"Paris\")>;";

// The process-wide repository for the test's length.
class TlogTest : public testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(register_qvfs_kinds(), 1);   // the readers of the lexer's alphabet and automata
        ASSERT_EQ(register_qvltk_kinds(), 1);
        ASSERT_EQ(create_tlog_repository(), 1);
        engine_ = init_tlog_engine();
        prog_ = init_tlog_prog();
        ASSERT_NE(engine_, nullptr);
        ASSERT_NE(prog_, nullptr);
    }
    void TearDown() override
    {
        rm_tlog_prog(prog_, 0);
        rm_tlog_engine(engine_, 0);
        delete_tlog_repository();
    }
    int compile(const std::string &text)
    {
        FILE *in = qv_test::stream_of(text);
        const int ok = compile_facts_tlog_facts(in, prog_, engine_);
        p_fclose(in);
        return ok;
    }
    uint32_t interp(const std::string &text)
    {
        FILE *in = qv_test::stream_of(text);
        const uint32_t parsed = interp_tlog_prog(in, prog_, engine_);
        p_fclose(in);
        return parsed;
    }
    std::string prog_bytes(const tlog_prog *prog)
    {
        return qv_test::bytes_written_by([prog](FILE *f) { EXPECT_EQ(write_tlog_prog(f, prog), 1); });
    }
    tlog_engine *engine_ = nullptr;
    tlog_prog *prog_ = nullptr;
};

void expect_ann_paris(const tlog_prog *prog)
{
    EXPECT_EQ(prog->values->nb_values, 2u);
    EXPECT_EQ(get_tlog_values(prog->values, "Ann"), 0u);
    EXPECT_EQ(get_tlog_values(prog->values, "Paris"), 1u);
    EXPECT_STREQ(get_value_tlog_values(prog->values, 1), "Paris");
    EXPECT_EQ(prog->concepts->nb_concepts, 2u);
    EXPECT_EQ(get_tlog_concepts(prog->concepts, "PERSON("), 0u);
    EXPECT_EQ(get_tlog_concepts(prog->concepts, "LOC("), 1u);
    EXPECT_EQ(prog->predicates->nb_predicates, 1u);
    EXPECT_EQ(get_tlog_predicates(prog->predicates, "<born PERSON(() LOC(()>"), 0u);
    ASSERT_EQ(prog->facts->nb_facts, 1u);
    EXPECT_EQ(get_at_dl_tab(prog->facts->predicates, 0), 0);
    EXPECT_EQ(get_at_dl2_tab(prog->facts->arguments, 0, 0), 0);
    EXPECT_EQ(get_at_dl2_tab(prog->facts->arguments, 0, 1), 1);
    const int32_t none = static_cast<int32_t>(QV_NONE);
    const int32_t whole[] = {0, 0, 1};
    const int32_t first_open[] = {0, none, 1};
    const int32_t second_open[] = {0, 0, none};
    const int32_t other[] = {0, 1, 0};
    EXPECT_EQ(find_tlog_facts(prog->facts, whole, 3), 0u);
    EXPECT_EQ(find_tlog_facts(prog->facts, first_open, 3), 0u);
    EXPECT_EQ(find_tlog_facts(prog->facts, second_open, 3), 0u);
    EXPECT_EQ(find_tlog_facts(prog->facts, other, 3), QV_NONE);
}

TEST_F(TlogTest, StatementCompilesToValuesConceptsPredicateAndOneFact)
{
    ASSERT_EQ(compile(std::string(kAnnParis) + "\n"), 1);
    expect_ann_paris(prog_);
    // The same line again, and in the same file twice: still one fact.
    ASSERT_EQ(compile(std::string(kAnnParis) + "\n" + kAnnParis + "\r\n"), 1);
    expect_ann_paris(prog_);
}

struct LineCase {
    const char *line;
    uint32_t predicates;   // after compiling into an empty program
    uint32_t values;
    const char *string_id; // of predicate 0, or null for none
};

const LineCase kLines[] = {
    // A variable stands for no quoted value: no argument is added.
    {"<born PERSON(x)>;", 1, 0, "<born>"},
    {"<born PERSON( x )  LOC(\"Paris\") >  ;", 1, 1, "<born LOC(()>"},
    // A label parses like the unlabelled statement.
    {"X: <born PERSON(\"Ann\")>;", 1, 1, "<born PERSON(()>"},
    {"<born PERSON(\"Ann Lee\")>;", 1, 1, "<born PERSON(()>"},
    {"<a b c>;", 1, 0, "<a b c>"},
    // Lines that do not parse are passed over.
    {"<born PERSON(\"Ann\")>", 0, 0, nullptr},
    {"<born PERSON(\"\")>;", 0, 0, nullptr},
    {"<>;", 0, 0, nullptr},
    {"born;", 0, 0, nullptr},
    {"<born PERSON(\"Ann\">;", 0, 0, nullptr},
    {"<born PERSON(12)>;", 0, 0, nullptr},
    {"", 0, 0, nullptr},
    {"<born>; <died>;", 0, 0, nullptr},
};

TEST_F(TlogTest, StatementFormsTable)
{
    for (const LineCase &c : kLines) {
        SCOPED_TRACE(c.line);
        tlog_prog *prog = init_tlog_prog();
        ASSERT_NE(prog, nullptr);
        FILE *in = qv_test::stream_of(std::string(c.line) + "\n");
        EXPECT_EQ(compile_facts_tlog_facts(in, prog, engine_), 1);
        p_fclose(in);
        EXPECT_EQ(prog->predicates->nb_predicates, c.predicates);
        EXPECT_EQ(prog->facts->nb_facts, c.predicates);
        EXPECT_EQ(prog->values->nb_values, c.values);
        if (c.string_id != nullptr) {
            EXPECT_EQ(get_tlog_predicates(prog->predicates, c.string_id), 0u);
        }
        rm_tlog_prog(prog, 0);
    }
}

TEST_F(TlogTest, InterpreterJoinsLinesUpToTheSemicolon)
{
    // One statement over two lines, then one on a line, then an unfinished one.
    EXPECT_EQ(interp("<born PERSON(\"Ann\")\n LOC(\"Paris\")>;\n<born\nLOC(\"Rome\")>;\n<died"), 2u);
    EXPECT_EQ(engine_->data->predicate_closed, 1);
    EXPECT_STREQ(get_string_id_tlog_single_predicate(engine_->data->predicate), "<born LOC(()>");
    // Nothing is added to the program.
    EXPECT_EQ(prog_->predicates->nb_predicates, 0u);
    EXPECT_EQ(prog_->values->nb_values, 0u);
    EXPECT_EQ(interp("<born PERSON(\"Ann\")>\n"), 0u);
}

TEST_F(TlogTest, ProgramFileRoundTripAndBadFiles)
{
    ASSERT_EQ(compile(std::string(kAnnParis) + "\n<died PERSON(\"Bob\")>;\n"), 1);
    const std::string bytes = prog_bytes(prog_);
    ASSERT_GE(bytes.size(), 16u);
    EXPECT_EQ(bytes.substr(0, 16), qv_test::le32(TLOG_PROG_TYPE) + qv_test::le32(1) +
                                       qv_test::le32(TLOG_VALUES_TYPE) + qv_test::le32(1));
    FILE *in = qv_test::stream_of(bytes);
    tlog_prog *back = read_tlog_prog(in);
    p_fclose(in);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(prog_bytes(back), bytes);
    EXPECT_EQ(back->facts->nb_facts, 2u);
    EXPECT_EQ(get_tlog_values(back->values, "Bob"), 2u);
    // A loaded program goes on numbering where it stopped.
    tlog_prog *saved = prog_;
    prog_ = back;
    ASSERT_EQ(compile("<died PERSON(\"Cy\")>;\n<lives PERSON(\"Cy\")>;\n"), 1);
    EXPECT_EQ(get_tlog_values(back->values, "Cy"), 3u);
    EXPECT_EQ(back->predicates->nb_predicates, 3u);
    EXPECT_EQ(back->facts->nb_facts, 3u);
    prog_ = saved;
    rm_tlog_prog(back, 0);

    struct Head {
        size_t offset;
        const char *message;
    };
    const Head heads[] = {{0, "Incorrect file type"}, {4, "Unknown version"}, {8, "Incorrect type"},
                          {12, "Unknown version"}};
    for (const Head &h : heads) {
        qv_test::ErrorRecorder errors;
        std::string bad = bytes;
        bad[h.offset] ^= 0x40;
        FILE *f = qv_test::stream_of(bad);
        EXPECT_EQ(read_tlog_prog(f), nullptr);
        p_fclose(f);
        EXPECT_EQ(errors.last(), h.message) << h.offset;
    }
    // The key table's stream may stop before its last flag (a table without id mapping), so
    // the cut 4 bytes short of the end reads the same program.
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        if (cut == bytes.size() - 4)
            continue;
        qv_test::ErrorRecorder errors;
        FILE *f = qv_test::stream_of(bytes.substr(0, cut));
        tlog_prog *cut_prog = read_tlog_prog(f);
        p_fclose(f);
        EXPECT_EQ(cut_prog, nullptr) << cut << " of " << bytes.size();
        rm_tlog_prog(cut_prog, 0);
    }
    // A device that stops taking bytes anywhere in the record: the writer says so.
    for (int64_t budget = 0; budget < static_cast<int64_t>(bytes.size()); budget += 1 + budget / 8) {
        qv_test::StreamFault fault;
        fault.byte_budget = budget;
        qv_test::FailingStream device(fault);
        EXPECT_EQ(write_tlog_prog(device.file(), prog_), 0) << budget;
        EXPECT_TRUE(device.faulted()) << budget;
    }
    // A table whose numbers pass its count would hand them out again: refused.
    ASSERT_EQ(chg_info_hash_string(prog_->predicates->index, "<born PERSON(() LOC(()>", 7), 1);
    {
        qv_test::ErrorRecorder errors;
        const std::string damaged = prog_bytes(prog_);
        FILE *f = qv_test::stream_of(damaged);
        EXPECT_EQ(read_tlog_prog(f), nullptr);
        p_fclose(f);
        EXPECT_EQ(errors.last(), "Corrupt logic program record");
    }
    FILE *full = fopen("/dev/full", "wb");
    if (full != nullptr) {
        setvbuf(full, nullptr, _IONBF, 0);
        EXPECT_EQ(write_tlog_prog(full, prog_), 0);
        p_fclose(full);
    }
}

// A fact whose argument names a concept the program does not hold would hand that number
// out as a concept: refused like the other numbers past their table's count.
TEST_F(TlogTest, FactArgumentPastTheConceptsIsRefused)
{
    ASSERT_EQ(compile(std::string(kAnnParis) + "\n"), 1);
    struct Damage {
        uint32_t column;
        int32_t concept_number;
    };
    const Damage damages[] = {{1, 2}, {0, -1}, {1, static_cast<int32_t>(QV_NONE)}};
    for (const Damage &d : damages) {
        const int32_t kept = get_at_dl2_tab(prog_->facts->arguments, 0, d.column);
        ASSERT_NE(set_at_dl2_tab(prog_->facts->arguments, 0, d.column, d.concept_number), nullptr);
        const std::string damaged = prog_bytes(prog_);
        ASSERT_NE(set_at_dl2_tab(prog_->facts->arguments, 0, d.column, kept), nullptr);
        qv_test::ErrorRecorder errors;
        FILE *f = qv_test::stream_of(damaged);
        tlog_prog *back = read_tlog_prog(f);
        p_fclose(f);
        EXPECT_EQ(back, nullptr) << d.concept_number;
        EXPECT_EQ(errors.last(), "Corrupt logic program record") << d.concept_number;
        rm_tlog_prog(back, 0);
    }
    // The record as compiled still reads.
    FILE *f = qv_test::stream_of(prog_bytes(prog_));
    tlog_prog *back = read_tlog_prog(f);
    p_fclose(f);
    ASSERT_NE(back, nullptr);
    expect_ann_paris(back);
    rm_tlog_prog(back, 0);
}

// Two names stored with one number would make their facts one: a concept or predicate
// table must number its names apart.
TEST_F(TlogTest, TwoNamesWithOneNumberAreRefused)
{
    ASSERT_EQ(compile(std::string(kAnnParis) + "\n<died PERSON(\"Bob\")>;\n"), 1);
    struct Damage {
        hash_string *table;
        const char *name;
        uint32_t number;   // the other name's
    };
    const Damage damages[] = {{prog_->concepts->index, "LOC(", 0},
                              {prog_->predicates->index, "<died PERSON(()>", 0}};
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.name);
        const uint32_t kept = get_info_hash_string(d.name, d.table);
        ASSERT_EQ(chg_info_hash_string(d.table, d.name, d.number), 1);
        const std::string damaged = prog_bytes(prog_);
        ASSERT_EQ(chg_info_hash_string(d.table, d.name, kept), 1);
        qv_test::ErrorRecorder errors;
        FILE *f = qv_test::stream_of(damaged);
        tlog_prog *back = read_tlog_prog(f);
        p_fclose(f);
        EXPECT_EQ(back, nullptr);
        EXPECT_EQ(errors.last(), "Corrupt logic program record");
        rm_tlog_prog(back, 0);
    }
}

TEST_F(TlogTest, SavedFilesLoadByTheirHeaderType)
{
    ASSERT_EQ(compile(std::string(kAnnParis) + "\n"), 1);
    qv_test::ScratchDir dir;
    const std::string prog_path = dir.path() + "/p.tlog";
    const std::string facts_path = dir.path() + "/f.tlog";
    ASSERT_EQ(save_tlog_prog(prog_path.c_str(), prog_), 1);
    ASSERT_EQ(save_tlog_facts(facts_path.c_str(), prog_->facts), 1);
    tlog_prog *loaded = load_tlog_prog(prog_path.c_str());
    ASSERT_NE(loaded, nullptr);
    expect_ann_paris(loaded);
    rm_tlog_prog(loaded, 0);
    tlog_facts *facts = load_tlog_facts(facts_path.c_str());
    ASSERT_NE(facts, nullptr);
    EXPECT_EQ(facts->nb_facts, 1u);
    rm_tlog_facts(facts, 0);
    // The other's header, or no file at all.
    EXPECT_EQ(load_tlog_prog(facts_path.c_str()), nullptr);
    EXPECT_EQ(load_tlog_facts(prog_path.c_str()), nullptr);
    EXPECT_EQ(load_tlog_prog((dir.path() + "/none").c_str()), nullptr);

    qv_test::ErrorRecorder errors;
    EXPECT_EQ(compile_facts_from_file_tlog(prog_, (dir.path() + "/none").c_str(), engine_), 0);
    EXPECT_EQ(errors.last(), "Unable to open " + dir.path() + "/none.");
}

TEST_F(TlogTest, RepositoryFileRoundTripParsesTheSame)
{
    // The program grammar names symbols no rule defines; it is built as it stands and
    // stored, and never parses.
    ASSERT_NE(get_tlog_repository(), nullptr);
    EXPECT_NE(get_tlog_repository()->program, nullptr);
    qv_test::ScratchDir dir;
    const std::string path = dir.path() + "/rep.bin";
    FILE *out = fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    set_binary_mode_file_cookies(out);
    ASSERT_EQ(write_rep_tlog_repository(out), 1);
    ASSERT_EQ(p_fclose(out), 0);

    ASSERT_NE(set_tlog_repository(path.c_str()), nullptr);
    EXPECT_NE(get_tlog_repository()->program, nullptr);
    ASSERT_EQ(compile(std::string(kAnnParis) + "\n"), 1);
    expect_ann_paris(prog_);

    const std::string bytes = qv_test::bytes_of_file(path);
    ASSERT_GT(bytes.size(), 8u);
    for (size_t cut = 8; cut < bytes.size(); cut += 1 + cut / 16) {
        qv_test::ErrorRecorder errors;
        FILE *f = qv_test::stream_of(bytes.substr(8, cut - 8));
        tlog_repository *r = read_tlog_repository(f);
        p_fclose(f);
        EXPECT_EQ(r, nullptr) << cut;
        rm_tlog_repository(r, 0);
    }
    EXPECT_EQ(set_tlog_repository((dir.path() + "/none").c_str()), nullptr);
    EXPECT_EQ(get_tlog_repository(), nullptr);
    {
        qv_test::ErrorRecorder errors;
        FILE *f = tmpfile();
        EXPECT_EQ(write_rep_tlog_repository(f), 0);
        EXPECT_EQ(errors.last(), "Non existant tlog repository");
        EXPECT_EQ(ftell(f), 0);
        p_fclose(f);
    }
    EXPECT_EQ(compile(std::string(kAnnParis) + "\n"), 0);   // no repository: nothing parses
    EXPECT_EQ(delete_tlog_repository(), 0);
}

// A device that stops taking bytes anywhere in the repository file: the writer says so.
TEST_F(TlogTest, RepositoryWriterReportsAFailingDevice)
{
    const std::string bytes = qv_test::bytes_written_by([](FILE *f) { EXPECT_EQ(write_rep_tlog_repository(f), 1); });
    ASSERT_GT(bytes.size(), 8u);
    for (int64_t budget = 0; budget < static_cast<int64_t>(bytes.size()); budget += 1 + budget / 8) {
        qv_test::StreamFault fault;
        fault.byte_budget = budget;
        qv_test::FailingStream device(fault);
        EXPECT_EQ(write_rep_tlog_repository(device.file()), 0) << budget;
        EXPECT_TRUE(device.faulted()) << budget;
    }
}

TEST_F(TlogTest, SampleFileCompilesAndChecks)
{
    const std::string path = qv_test::source_path("samples/qa/tlog/facts.tlog");
    ASSERT_EQ(compile_facts_from_file_tlog(prog_, path.c_str(), engine_), 1);
    EXPECT_EQ(prog_->values->nb_values, 7u);
    EXPECT_EQ(prog_->concepts->nb_concepts, 4u);
    EXPECT_EQ(prog_->predicates->nb_predicates, 4u);
    EXPECT_EQ(get_tlog_predicates(prog_->predicates, "<likes FOOD(()>"), 3u);
    // A fact is keyed by its predicate and argument concepts: the two births are one fact.
    EXPECT_EQ(prog_->facts->nb_facts, 4u);
    FILE *in = fopen(path.c_str(), "r");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(interp_tlog_prog(in, prog_, engine_), 5u);
    fclose(in);
}

TEST_F(TlogTest, TokenListingShowsEveryToken)
{
    FILE *out = tmpfile();
    ASSERT_EQ(tkz_statement_tlog(out, "X: <born PERSON(\"Ann\")>;", engine_), 1);
    const std::string listing = qv_test::bytes_of_stream(out);
    p_fclose(out);
    for (const char *token : {"VARIABLE", "COLUMN", "OPEN_ANGLE", "NAME", "CONCEPT_NAME", "QUOTED_STRING",
                              "CLOSE_ANGLE", "SMCOLUMN"})
        EXPECT_NE(listing.find(token), std::string::npos) << token;
    out = tmpfile();
    EXPECT_EQ(tkz_statement_tlog(out, "<born ?>;", engine_), 0);
    p_fclose(out);
}

}  // namespace
