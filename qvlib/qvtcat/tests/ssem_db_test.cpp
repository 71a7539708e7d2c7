/*
 * Builds small semantic databases from text files, from predicate descriptions and through the
 * setters, then checks that their answers survive the static form and a trip through the binary
 * one. Most comparisons go through answers_of, which flattens the getters into one string, so a
 * single equality covers ids, names, priorities, flags and arguments. The helpers written and
 * read_bytes make the binary trip at a chosen compatibility date. The remaining tests drive the
 * failure paths: bad input, damaged bytes, failed writes and refused allocations.
 */
#include "qvtcat/ssem_db/ssem_db.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvtest/qv_test_support.h"

namespace {

using qv_test::ErrorRecorder;
using qv_test::ScratchDir;

// Releases as owner 0, whatever way the test ends. A null database may be held, so a test can wrap
// a build first and assert on it afterwards.
struct db_holder {
    ssem_db *db;
    explicit db_holder(ssem_db *d) : db(d) {}
    ~db_holder() { rm_ssem_db(db, 0); }
};

struct write_date {
    // Member initializers run before the constructor body, so the old stamp is saved before the
    // new one replaces it.
    int32_t previous = get_qv_write_time_stamp();
    explicit write_date(int32_t date) { set_qv_write_time_stamp(date); }
    ~write_date() { set_qv_write_time_stamp(previous); }
};

struct text_holder {
    d_string *s = init_d_string(16);
    ~text_holder() { free_d_string(s); }
    std::string str() const { return get_buff_d_string(s); }
};

// Every answer the getters give, one line per concept and predicate, with the ids just
// outside the ranges.
std::string answers_of(const ssem_db *db)
{
    std::string out;
    text_holder name;
    // The loop stops at the first id that has no name, so the concepts are counted without asking
    // for a total. Looking each name up again shows whether name and id lead to each other.
    for (uint32_t c = 0; get_concept_name_ssem_db(name.s, c, db) == 1; c++)
        out += "C" + std::to_string(c) + " " + name.str() + " " +
               std::to_string(get_concept_ssem_db(name.str().c_str(), db)) + "\n";
    const uint32_t n = get_nb_predicates_ssem_db(db);
    // Runs one past the last predicate. That extra line has no name to look up and shows what the
    // getters answer for an unknown id, such as "P3 0 pri 0 act 0 args 100000000".
    for (uint32_t p = 0; p <= n; p++) {
        out += "P" + std::to_string(p) + " " + std::to_string(get_predicate_name_ssem_db(name.s, p, db));
        if (p < n)
            out += " " + name.str() + " id " + std::to_string(get_predicate_id_ssem_db(name.str().c_str(), db));
        out += " pri " + std::to_string(get_predicate_priority_ssem_db(db, p)) + " act " +
               std::to_string(get_predicate_active_status_ssem_db(db, p)) + " args";
        const uint32_t k = get_predicate_nb_args_ssem_db(p, db);
        // Reads one argument past the end on purpose, so the end mark is part of the answer: two
        // arguments 0 and 1 print as "0 1 100000001".
        for (uint32_t i = 0; i <= k; i++)
            out += " " + std::to_string(get_predicate_concept_id_ssem_db(p, i, db));
        out += "\n";
    }
    return out;
}

// Ids follow the order of the lines: Person 0, City 1, Company 2, then bornIn 0, worksFor 1,
// locatedIn 2. A priority line holds for the relations after it until the next one. Several tests
// spell these ids and priorities out, so a change here must be carried into their expected
// strings.
const char kSample[] =
    "CONCEPT:Person\n"
    "CONCEPT:City\r\n"
    "CONCEPT:Company\n"
    "RELTYPE:bornIn:Person:City\n"
    "RELPRIORITY:5\n"
    "RELTYPE:worksFor:Person:Company\n"
    "RELTYPE:locatedIn:Company:City\n"
    "RELTYPE:empty:\n"
    "# a comment line\n"
    "RELPRIORITY:7\n"
    "RELTYPE:bornIn:City:Company:Person\n"
    "RELPRIORITY:9\n";

// The local recorder is there for the "already exists" message that the repeated bornIn line
// raises. The caller owns the database returned.
ssem_db *sample_db(const ScratchDir &dir)
{
    ErrorRecorder errors;
    return build_ssem_db(dir.write("sample.txt", kSample).c_str());
}

// The date is in force only while the bytes are written; the previous one is back when this
// returns.
std::string written(ssem_db *db, int32_t date)
{
    write_date at(date);
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_ssem_db(f, db), 1); });
}

// Gives null when the reader refuses the bytes; otherwise the caller owns the database.
ssem_db *read_bytes(const std::string &bytes)
{
    FILE *f = qv_test::stream_of(bytes);
    ssem_db *db = read_ssem_db(f);
    p_fclose(f);
    return db;
}

TEST(SsemDbText, BuildsConceptsPredicatesPrioritiesAndKeepsFirstArguments)
{
    ScratchDir dir;
    ErrorRecorder errors;
    db_holder h(build_ssem_db(dir.write("sample.txt", kSample).c_str()));
    ASSERT_NE(h.db, nullptr);
    EXPECT_TRUE(errors.any_contains("Relation bornIn already exists."));
    EXPECT_EQ(get_concept_ssem_db("City", h.db), 1u);   // the CR is not part of the name
    EXPECT_EQ(get_concept_ssem_db("Nowhere", h.db), QV_NONE);
    // "empty" listed no concept and was not added; the duplicate kept its first arguments
    // but took the priority current on its later line; the last priority line applies to none.
    EXPECT_EQ(answers_of(h.db),
              "C0 Person 0\nC1 City 1\nC2 Company 2\n"
              "P0 1 bornIn id 0 pri 7 act 1 args 0 1 100000001\n"
              "P1 1 worksFor id 1 pri 5 act 1 args 0 2 100000001\n"
              "P2 1 locatedIn id 2 pri 5 act 1 args 2 1 100000001\n"
              "P3 0 pri 0 act 0 args 100000000\n");
    EXPECT_EQ(get_predicate_id_ssem_db("empty", h.db), QV_NONE);

    // The static form drops concept_ids, so finding a concept by name can no longer rely on it.
    // Comparing with this earlier snapshot proves that the lookups still give the same ids.
    const std::string before = answers_of(h.db);
    ASSERT_EQ(make_static_ssem_db(h.db), 1);
    EXPECT_EQ(h.db->is_static, 1u);
    EXPECT_EQ(h.db->concept_ids, nullptr);
    EXPECT_EQ(answers_of(h.db), before);
    EXPECT_EQ(make_static_ssem_db(h.db), 1);   // already static: unchanged
    EXPECT_EQ(answers_of(h.db), before);
}

TEST(SsemDbText, EmptyNamesAreAddedOnceInEveryForm)
{
    ScratchDir dir;
    ErrorRecorder errors;
    // An empty name is a name like any other here. The second "CONCEPT:" finds the first, so x
    // gets id 1; "r::x" takes the arguments 0 and 1; "RELTYPE::x" is a predicate whose own name is
    // empty, hence the two spaces in its expected line.
    db_holder h(build_ssem_db(dir.write("empty.txt", "CONCEPT:\nCONCEPT:\nCONCEPT:x\nRELTYPE:r::x\nRELTYPE::x\n").c_str()));
    ASSERT_NE(h.db, nullptr) << errors.last();
    const std::string expected = "C0  0\nC1 x 1\n"
                                 "P0 1 r id 0 pri 0 act 1 args 0 1 100000001\n"
                                 "P1 1  id 1 pri 0 act 1 args 1 100000001\n"
                                 "P2 0 pri 0 act 0 args 100000000\n";
    EXPECT_EQ(answers_of(h.db), expected);
    ASSERT_EQ(make_static_ssem_db(h.db), 1);
    EXPECT_EQ(answers_of(h.db), expected);
    db_holder back(read_bytes(written(h.db, 0)));
    ASSERT_NE(back.db, nullptr) << errors.last();
    EXPECT_EQ(answers_of(back.db), expected);
}

TEST(SsemDbText, FailuresReleaseTheDatabase)
{
    ScratchDir dir;
    // The empty name in "a::a" fails because no empty concept was declared, and the message then
    // ends in an empty name.
    const struct {
        const char *text;
        const char *message;   // null: fails without one
    } cases[] = {
        {"CONCEPT:a\nRELTYPE:r:a:b\n", "Unexisting concept: b."},
        {"CONCEPT:a\nRELTYPE:r:a::a\n", "Unexisting concept: ."},
        {"CONCEPT:a\nRELTYPE:noColon\n", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh recorder for each case, so that the zero count below covers this build alone.
        ErrorRecorder errors;
        EXPECT_EQ(build_ssem_db(dir.write("bad.txt", c.text).c_str()), nullptr);
        if (c.message != nullptr) {
            EXPECT_TRUE(errors.any_contains(c.message)) << errors.last();
            EXPECT_TRUE(errors.any_starts_with("[qvtcat/ssem_db/ssem_db_text,")) << errors.last();
        } else {
            EXPECT_EQ(errors.count(), 0u);
        }
    }
    ErrorRecorder errors;
    const std::string missing = dir.at("missing.txt");
    EXPECT_EQ(build_ssem_db(missing.c_str()), nullptr);
    EXPECT_TRUE(errors.any_contains("Unable to open " + missing + ".")) << errors.last();
}

TEST(SsemDbBuild, PredicateDescriptions)
{
    text_holder name;
    // Without parentheses there is no database to build, yet the name is still filled in. A null
    // result therefore does not mean that the name is unusable.
    EXPECT_EQ(parse_predicate_to_ssem_db(name.s, "bare name"), nullptr);
    EXPECT_EQ(name.str(), "bare name");

    db_holder h(parse_predicate_to_ssem_db(name.s, "meets(Person, Person,Place)"));
    ASSERT_NE(h.db, nullptr);
    EXPECT_EQ(name.str(), "meets");
    // Spaces after a comma stay in the name, so "Person" and " Person" become two concepts with
    // ids 0 and 1.
    EXPECT_EQ(answers_of(h.db), "C0 Person 0\nC1  Person 1\nC2 Place 2\n"
                                "P0 1 meets id 0 pri 0 act 1 args 0 1 2 100000001\n"
                                "P1 0 pri 0 act 0 args 100000000\n");

    // A name repeated exactly is one concept used twice, which gives the arguments 0 0.
    db_holder repeated(parse_predicate_to_ssem_db(name.s, "same(X,X)"));
    ASSERT_NE(repeated.db, nullptr);
    EXPECT_EQ(answers_of(repeated.db), "C0 X 0\nP0 1 same id 0 pri 0 act 1 args 0 0 100000001\n"
                                       "P1 0 pri 0 act 0 args 100000000\n");

    // An empty list still makes a predicate; its first argument is already the end mark.
    db_holder none(parse_predicate_to_ssem_db(name.s, "nullary()"));
    ASSERT_NE(none.db, nullptr);
    EXPECT_EQ(get_predicate_nb_args_ssem_db(0, none.db), 0u);
    EXPECT_EQ(get_predicate_concept_id_ssem_db(0, 0, none.db), QV_END_OF_LIST);
}

TEST(SsemDbBuild, SettersByNameAndTheReadOnlyForm)
{
    db_holder h(init_ssem_db());
    ASSERT_NE(h.db, nullptr);
    const uint32_t a = add_concept_ssem_db(h.db, "A");
    // Adding a known name hands back its existing id.
    EXPECT_EQ(add_concept_ssem_db(h.db, "A"), a);
    const uint32_t ids[] = {a, a};
    EXPECT_EQ(add_predicate_ssem_db(h.db, "r", 2, ids), 0u);
    set_predicate_priority_ssem_db(h.db, "r", -4);
    set_predicate_active_status_ssem_db(h.db, "r", 0);
    {
        // The scope keeps these two messages out of the later count. A setter given an unknown
        // name reports it, and the values of "r" checked below are untouched.
        ErrorRecorder errors;
        set_predicate_priority_ssem_db(h.db, "nope", 3);
        set_predicate_active_status_ssem_db(h.db, "nope", 3);
        ASSERT_EQ(errors.count(), 2u);
        EXPECT_EQ(errors.last(), "unrecognized predicate\n");
    }
    EXPECT_EQ(get_predicate_priority_ssem_db(h.db, 0), -4);
    EXPECT_EQ(get_predicate_active_status_ssem_db(h.db, 0), 0);
    // An unknown id also answers 0, so a priority of 0 does not show that the predicate exists.
    EXPECT_EQ(get_predicate_priority_ssem_db(h.db, QV_NONE), 0);

    ASSERT_EQ(make_static_ssem_db(h.db), 1);
    ErrorRecorder errors;
    // Once static, both adds return QV_NONE and the setter leaves -4 in place. Each of the three
    // calls reports one error.
    EXPECT_EQ(add_concept_ssem_db(h.db, "B"), QV_NONE);
    EXPECT_EQ(add_predicate_ssem_db(h.db, "s", 1, ids), QV_NONE);
    set_predicate_priority_ssem_db(h.db, "r", 8);
    EXPECT_EQ(errors.count(), 3u);
    EXPECT_EQ(get_predicate_priority_ssem_db(h.db, 0), -4);
    EXPECT_EQ(get_concept_ssem_db("B", h.db), QV_NONE);
}

// A predicate over a concept the database lacks (an id a failed add gave, or another
// database's) would be written as a file its reader refuses.
TEST(SsemDbBuild, PredicatesOverUnknownConceptsAreRefused)
{
    db_holder h(init_ssem_db());
    ASSERT_NE(h.db, nullptr);
    const uint32_t a = add_concept_ssem_db(h.db, "A");
    // The first value is the nearest id out of range. The valid id stands first in the list, so
    // the check has to look beyond the first argument.
    for (const uint32_t bad : {a + 1, QV_NONE}) {
        SCOPED_TRACE(bad);
        const uint32_t ids[] = {a, bad};
        ErrorRecorder errors;
        EXPECT_EQ(add_predicate_ssem_db(h.db, "r", 2, ids), QV_NONE);
        EXPECT_EQ(errors.count(), 1u);
        // A refused add leaves no trace: the count stays 0 and the name is unknown, which is why
        // the valid add after the loop still gets id 0.
        EXPECT_EQ(get_nb_predicates_ssem_db(h.db), 0u);
        EXPECT_EQ(get_predicate_id_ssem_db("r", h.db), QV_NONE);
    }
    const uint32_t ids[] = {a};
    EXPECT_EQ(add_predicate_ssem_db(h.db, "r", 1, ids), 0u);
    db_holder back(read_bytes(qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_ssem_db(f, h.db), 1); })));
    ASSERT_NE(back.db, nullptr);
    EXPECT_EQ(get_predicate_concept_id_ssem_db(0, 0, back.db), a);
}

TEST(SsemDbBuild, ReleaseFollowsOwnerAndUseCount)
{
    // A raw pointer, since db_holder releases as owner 0 and this database is given owner 7. A
    // release by the matching owner lowers the count from 2 to 1, and the next one frees it, so db
    // must not be touched after that.
    ssem_db *db = init_ssem_db();
    ASSERT_NE(db, nullptr);
    db->owner = 7;
    db->count = 2;
    rm_ssem_db(db, 3);   // another owner: nothing
    EXPECT_EQ(db->count, 2u);
    rm_ssem_db(db, 7);
    EXPECT_EQ(db->count, 1u);
    rm_ssem_db(db, 7);   // freed; the sanitizer checks nothing leaks
    rm_ssem_db(nullptr, 0);
}

// Reads four bytes, lowest first, without checking the length: offset + 4 must lie within bytes.
int32_t word_at(const std::string &bytes, size_t offset)
{
    return static_cast<int32_t>(qv_decode_le(reinterpret_cast<const unsigned char *>(bytes.data() + offset), 4));
}

TEST(SsemDbFile, VersionsByCompatibilityDateReadBack)
{
    ScratchDir dir;
    db_holder h(sample_db(dir));
    ASSERT_NE(h.db, nullptr);
    // Gives one predicate a flag that differs from the default, so that a version which does not
    // store flags visibly loses something.
    set_predicate_active_status_ssem_db(h.db, "worksFor", 0);
    const std::string full = answers_of(h.db);
    // The dates sit on both sides of each change: 20070225 is the first to give version 3 and
    // 20070224 still gives 2; 20050614 is the first to give 2 and 20050613 gives 1. Date 0 selects
    // version 3, as a far later date does.
    const struct {
        int32_t date;
        int32_t version;
    } cases[] = {{0, 3}, {20070225, 3}, {20991231, 3}, {20070224, 2}, {20050614, 2}, {20050613, 1}, {19990101, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.date);
        EXPECT_EQ(get_write_version_ssem_db(c.date), c.version);
        const std::string bytes = written(h.db, c.date);
        EXPECT_EQ(word_at(bytes, 0), SSEM_DB_TYPE);
        EXPECT_EQ(word_at(bytes, 4), c.version);
        ErrorRecorder errors;
        db_holder back(read_bytes(bytes));
        ASSERT_NE(back.db, nullptr) << errors.last();
        EXPECT_EQ(back.db->is_static, 1u);
        std::string expected = full;
        // The flag is patched before the priorities because the search text contains "pri 5",
        // which the next step rewrites. Only worksFor matches, and 11 is the length of the text
        // replaced.
        if (c.version < 3)   // without stored flags every predicate is active
            expected.replace(expected.find("pri 5 act 0"), 11, "pri 5 act 1");
        // Version 1 loses the priorities as well. Each pass changes the first match left, so the
        // first "pri 5" is that of worksFor and the second that of locatedIn.
        if (c.version < 2)
            for (const char *from : {"pri 7", "pri 5", "pri 5"})
                expected.replace(expected.find(from), 5, "pri 0");
        EXPECT_EQ(answers_of(back.db), expected);
        // A read database writes the same bytes again.
        EXPECT_EQ(written(back.db, c.date), bytes);
    }
}

TEST(SsemDbFile, SaveAndLoad)
{
    ScratchDir dir;
    db_holder h(sample_db(dir));
    ASSERT_NE(h.db, nullptr);
    const std::string path = dir.at("db.bin");
    ASSERT_EQ(save_ssem_db(path.c_str(), h.db), 1);
    const std::string bytes = qv_test::bytes_of_file(path);
    // A saved file has one more word in front than the bare record, so the type stands at offset 4
    // here and not at 0.
    EXPECT_EQ(word_at(bytes, 0), 1);
    EXPECT_EQ(word_at(bytes, 4), SSEM_DB_TYPE);
    db_holder back(load_ssem_db(path.c_str()));
    ASSERT_NE(back.db, nullptr);
    EXPECT_EQ(answers_of(back.db), answers_of(h.db));

    // None of these three failures reports an error, so the return value is all that a caller
    // gets.
    ErrorRecorder errors;
    EXPECT_EQ(save_ssem_db(dir.at("no/such/dir").c_str(), h.db), 0);
    EXPECT_EQ(load_ssem_db(dir.at("absent").c_str()), nullptr);
    // Keeps the leading word and replaces only the type. The length 8 is needed because the
    // literal contains zero bytes, at the first of which the string would otherwise end.
    const std::string other = dir.write("other.bin", std::string("\1\0\0\0\7\0\0\0", 8) + bytes.substr(8));
    EXPECT_EQ(load_ssem_db(other.c_str()), nullptr);
    EXPECT_EQ(errors.count(), 0u);
}

TEST(SsemDbFile, BadTypeVersionAndTruncationAreClearErrors)
{
    ScratchDir dir;
    db_holder h(sample_db(dir));
    ASSERT_NE(h.db, nullptr);
    const std::string bytes = written(h.db, 0);
    {
        ErrorRecorder errors;
        std::string other = bytes;
        // Changes one bit of the type and leaves the version valid, so the refusal comes from the
        // type check.
        other[0] ^= 1;
        EXPECT_EQ(read_bytes(other), nullptr);
        EXPECT_TRUE(errors.any_contains("] error 0.\nIncorrect type")) << errors.last();
    }
    // The values just outside the known versions 1 to 3. Changing the low byte is enough, as the
    // other three bytes of the version are zero.
    for (int32_t version : {0, 4}) {
        ErrorRecorder errors;
        std::string other = bytes;
        other[4] = static_cast<char>(version);
        EXPECT_EQ(read_bytes(other), nullptr);
        EXPECT_TRUE(errors.any_contains("Unknown version")) << errors.last();
    }
    // Tries every proper prefix, from no bytes at all to all but the last one. Each must give null
    // and at least one error, wherever the data runs out.
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        SCOPED_TRACE(cut);
        ErrorRecorder errors;
        EXPECT_EQ(read_bytes(bytes.substr(0, cut)), nullptr);
        EXPECT_GE(errors.count(), 1u);
    }
}

TEST(SsemDbFile, InconsistentPartsAreRefused)
{
    // An argument naming a concept the database lacks: the record of a database whose
    // predicate uses concept 1 of 2, written, then told it has one concept fewer names.
    db_holder h(init_ssem_db());
    ASSERT_NE(h.db, nullptr);
    add_concept_ssem_db(h.db, "a");
    const uint32_t id = add_concept_ssem_db(h.db, "b");
    add_predicate_ssem_db(h.db, "r", 1, &id);
    std::string bytes = written(h.db, 0);
    // The count follows the type and version words, four bytes each. Lowering it from 2 to 1 puts
    // the predicate's argument, id 1, out of range.
    bytes[8] = 1;   // nb_concepts
    ErrorRecorder errors;
    EXPECT_EQ(read_bytes(bytes), nullptr);
    EXPECT_TRUE(errors.any_contains("Corrupt semantic database")) << errors.last();
}

TEST(SsemDbFile, WriterReportsEveryFailedWrite)
{
    ScratchDir dir;
    // These dates select versions 3, 2 and 1, so the failing writes are tried on each layout.
    for (int32_t date : {0, 20060101, 20040101}) {
        SCOPED_TRACE(date);
        db_holder h(sample_db(dir));
        ASSERT_NE(h.db, nullptr);
        // Stays in force for the whole loop, as every attempt must write the same version. The
        // call to written below sets the same date again and then restores it.
        write_date at(date);
        const std::string whole = qv_test::run_write_failure_loop([&](FILE *f) { return write_ssem_db(f, h.db) == 1; });
        EXPECT_EQ(whole, written(h.db, date));
    }
}

TEST(SsemDbPrint, StaticDatabaseLines)
{
    ScratchDir dir;
    db_holder h(sample_db(dir));
    ASSERT_NE(h.db, nullptr);
    auto print = [&](auto call) {
        return qv_test::bytes_written_by([&](FILE *f) { call(f); });
    };
    // The building form prints its counts only.
    EXPECT_EQ(print([&](FILE *f) { display_ssem_db(f, h.db); }), "SSEM_DB: 3 concepts, 3 predicates\n");
    ASSERT_EQ(make_static_ssem_db(h.db), 1);
    EXPECT_EQ(print([&](FILE *f) { display_ssem_db(f, h.db); }),
              "SSEM_DB: 3 concepts, 3 predicates\n"
              "CONCEPT 0: Person\nCONCEPT 1: City\nCONCEPT 2: Company\n"
              "PREDICATE 0 (bornIn):2 args:  Person    City  \n"
              "PREDICATE 1 (worksFor):2 args:  Person    Company  \n"
              "PREDICATE 2 (locatedIn):2 args:  Company    City  \n");
    // Ids run from 0 to 2, so 3 is the first one out of range and prints nothing.
    EXPECT_EQ(print([&](FILE *f) { display_predicate_ssem_db(f, h.db, 3); }), "");
    EXPECT_EQ(print([&](FILE *f) { display_concept_ssem_db(f, h.db, 3); }), "");
}

// The sink below is a lambda without captures, so it reaches its buffer through this static. The
// text outlives a test, hence the clear before use.
std::string &shown_output()
{
    static std::string text;
    return text;
}

TEST(SsemDbPrint, StandardFormsGoToTheOutputSink)
{
    ScratchDir dir;
    db_holder h(sample_db(dir));
    ASSERT_NE(h.db, nullptr);
    ASSERT_EQ(make_static_ssem_db(h.db), 1);
    // Built from the stream forms before the sink is replaced, in the same order as the calls
    // below, since the sink joins all output into one string.
    const std::string expected =
        qv_test::bytes_written_by([&](FILE *f) { display_ssem_db(f, h.db); }) +
        qv_test::bytes_written_by([&](FILE *f) { display_concept_ssem_db(f, h.db, 1); }) +
        qv_test::bytes_written_by([&](FILE *f) { display_predicate_ssem_db(f, h.db, 2); });
    const qv_diag_sink previous = get_qv_diag_sink();
    shown_output().clear();
    set_qv_diag_sink([](uint32_t kind, const char *text, size_t length) {
        // Text of any other kind is dropped, so an error message would not show up in the
        // comparison.
        if (kind == QV_DIAG_OUTPUT)
            shown_output().append(text, length);
    });
    display_ssem_db_std(h.db);
    display_concept_ssem_db_std(h.db, 1);
    display_predicate_ssem_db_std(h.db, 2);
    display_concept_ssem_db_std(h.db, 3);   // out of range: nothing
    // Put back before the check, so that later output goes to the usual sink again.
    set_qv_diag_sink(previous);
    EXPECT_EQ(shown_output(), expected);
}

TEST(SsemDbMemory, RefusedAllocationsLeaveNoHalfDatabase)
{
    ScratchDir dir;
    ssem_db *sample = sample_db(dir);
    ASSERT_NE(sample, nullptr);
    const std::string bytes = written(sample, 0);
    // From here on the bytes are enough, so the sample is released before any allocation is
    // refused.
    rm_ssem_db(sample, 0);
    auto release = [](ssem_db *db) { rm_ssem_db(db, 0); };
    ErrorRecorder errors;
    qv_test::run_sampled_fault_loop([&] { return read_bytes(bytes); }, release);
    // The file is written once, outside the loop, so that the refusals fall on the build and not
    // on preparing its input.
    const std::string path = dir.write("sample.txt", kSample);
    qv_test::run_sampled_fault_loop(
        [&] {
            ssem_db *db = build_ssem_db(path.c_str());
            // The build may succeed and the static step then be refused. That database is released
            // here and the attempt counts as failed, so the loop never receives one still in its
            // building form.
            if (db != nullptr && make_static_ssem_db(db) != 1) {
                rm_ssem_db(db, 0);
                // The cast gives both returns the same type, which the lambda's deduced return
                // type requires.
                return static_cast<ssem_db *>(nullptr);
            }
            return db;
        },
        release);
    text_holder name;
    // The name string is shared by all attempts and belongs to text_holder, so release has only
    // the database to free.
    qv_test::run_fault_loop([&] { return parse_predicate_to_ssem_db(name.s, "meets(Person,Place,Time)"); }, release);
}

}  // namespace
