// Tests of tcalc: evaluation and rendering with units, the temperature offsets, failures,
// the operator test, the unit table, locale independence and a reloaded repository.
#include "qvltk/tcalc.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/parse_repository.h"
#include "qvltk/tcalc_units.h"
#include "qvltk/ty.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/plmr.h"
#include "qvtest/qv_test_support.h"

namespace {

// Shares one calculator across the suite, since the calls take it as const, and gives each test
// its own engine and output string. Tests go through calculate, which folds the return code and
// the output into one string to compare with a table entry.
class Tcalc : public ::testing::Test {
  protected:
    // The kinds are registered before the calculator is built.
    static void SetUpTestSuite()
    {
        ASSERT_EQ(register_qvfs_kinds(), 1);
        calculator_ = init_tcalc();
        ASSERT_NE(calculator_, nullptr);
    }
    static void TearDownTestSuite()
    {
        free_tcalc(calculator_);
        calculator_ = nullptr;
    }
    // A new engine for each test keeps a pool grown by one long text from affecting the next test.
    void SetUp() override
    {
        engine_ = init_tcalc_engine();
        output_ = init_d_string(16);
        ASSERT_NE(engine_, nullptr);
    }
    void TearDown() override
    {
        free_d_string(output_);
        free_tcalc_engine(engine_);
    }
    // "-1" for a failure (after checking the output is empty), else the output.
    std::string calculate(const char *text, const tcalc *calculator = calculator_)
    {
        // The old content makes a failure that leaves the output untouched visible: the check for
        // an empty output below would then find "stale".
        strcpy_d_string(output_, "stale");
        const int32_t rc = calculate_tcalc(calculator, engine_, text, output_);
        if (rc != 0) {
            EXPECT_EQ(rc, -1);
            EXPECT_STREQ(get_buff_d_string(output_), "") << text;
            // A result of minus one would read the same as a failure, so the tables must not hold
            // a text whose value is -1.
            return "-1";
        }
        return get_buff_d_string(output_);
    }
    // The default argument of calculate is evaluated at each call, so it picks up the pointer
    // stored by SetUpTestSuite and not the initial null.
    static tcalc *calculator_;
    tcalc_engine *engine_ = nullptr;
    d_string *output_ = nullptr;
};
tcalc *Tcalc::calculator_ = nullptr;

// One text and the exact string expected for it, so the number format and the order of the units
// are tested too.
struct CalcCase {
    const char *text;
    const char *want;   // "-1" for a failure
};

// A conversion with "in" gives a bare number of up to six significant digits, 1.60934, while a
// plain result keeps its units and up to ten digits, 2.777777778 m / s. Units after the slash all
// belong to the denominator. In "2 to the power of 3 squared" the postfix square takes the 3
// first: 2^9 is 512. In "square root of 4 m^2" the root gives 2, then 2 m is squared to 4 m^2.
const CalcCase kCases[] = {
    {"2 + 3", "5"},
    {"3 meters times 2", "6 m"},
    {"1 newton", "1 kg m / s^2"},
    {"1 mile in km", "1.60934"},
    {"2 meters plus 3 seconds", "-1"},
    {"sin 90 degrees", "1"},
    {"(2 m)^0.5", "-1"},
    // The root takes the unary 4 only; inside the parentheses the power binds looser than
    // juxtaposition, so (4 m^2) is (4 m)^2.
    {"square root of 4 m^2", "4 m^2"},
    {"square root of (4 m^2)", "4 m"},
    {"square root of (4 (m squared))", "2 m"},
    {"4 m squared", "-1"},   // a postfix square follows a unary operand, not a juxtaposition
    {"-8 ^ (1/3)", "-1"},
    {"-8 ^ 3", "-512"},
    {"two million", "2000000"},
    {"the answer to life, the universe, and everything", "42"},
    {"a baker's dozen", "-1"},   // "a" is no unit
    {"baker's dozen", "13"},
    {"2 hours in minutes", "120"},
    {"1 kilowatt hour in joules", "3.6e+06"},
    {"10 kilometers per hour", "2.777777778 m / s"},
    {"1 volt", "1 kg m^2 / s^3 A"},
    {"2 Kim", "2048 m"},
    {"1 exbimeter in m", "1.15292e+18"},
    {"1 Eim in Pim", "1024"},
    {"60 mph in km per hour", "96.5606"},
    {"1 ohm", "1 kg m^2 / s^3 A^2"},
    {"1 light year in AU", "63241.1"},
    // "in a" is one token ("in an hour"), so a unit after "in" cannot start with "a".
    {"1 light year in astronomical units", "-1"},
    {"the speed of light", "299792458 m / s"},
    {"absolute zero in C", "-273.15"},
    {"3 ft in m", "0.9144"},
    {"1 kt in knots", "1"},
    {"2 divided by 0", "-1"},
    {"1 / (2 - 2)", "-1"},
    {"5 meters in seconds", "-1"},
    {"1 m in 0 m", "-1"},
    {"ln 0", "-1"},
    {"log 1000", "3"},
    {"log2 8", "3"},
    {"ln (2 m)", "-1"},
    {"arcsin 2", "-1"},
    {"arccos 1", "0"},
    {"cos 0 + 1", "2"},
    {"sin (1 m)", "-1"},
    {"0 ^ 0", "-1"},
    {"0 ^ -1", "-1"},
    {"2 ^ 10", "1024"},
    {"2 to the power of 3 squared", "512"},
    {"(3 m) ^ 2", "9 m^2"},
    {"(3 m) ^ 0", "-1"},
    {"(2 m) ^ -1", "0.5 / m"},
    {"square root of -4", "-1"},
    {"square root of (9 m)", "-1"},
    {"cubic 2 m", "8 m"},
    {"(2 m) cubed", "8 m^3"},
    {"square 3", "9"},
    {"5 dozen", "60"},
    {"50 percent of 10", "5"},
    {"2 m F", "-1"},
    {"1 m in C", "-1"},
    {"frobnitz", "-1"},
    {"2 +", "-1"},
    {"", "-1"},
    {"2, 3", "-1"},
    {"1.5.7 + 1", "2.5"},
    {". + 1", "1"},
    {"1 googol", "1e+100"},
    {"1 centillion times 1 centillion", "-1"},   // not finite
    {"10 ^ 400", "-1"},
    {"2 ^ 2 ^ 2 ^ 2 ^ 2 ^ 2", "4294967296"},     // left-associative: 2^32
    {"10 ^ 10 ^ 10 ^ 10", "-1"},                 // 1e1000 is not finite
    {"(1 m) ^ 2000000000 ^ 2", "-1"},             // exponents past 32 bits
    {"centillion hundred thousand K in F", "-1"},  // 1.8e308 degrees
    {"centillion K in F", "1.8e+303"},
};

// The fixed phrases of the word token read as one unit each.
const CalcCase kPhrases[] = {
    {"1 astronomical unit", "1.495978707e+11 m"},
    {"2 astronomical units in m", "2.99196e+11"},
    {"absolute zero", "0 K"},
    {"electron charge", "1.602176634e-19 s A"},
    {"2 metric tons", "2000 kg"},
    {"1 metric ton in tonnes", "1"},
    {"3 nautical miles", "5556 m"},
    {"1 nautical mile in m", "1852"},
    {"2 fl oz in ml", "59.1471"},
    {"2 fluid ounces in fl ounces", "2"},
    {"1 fluid oz in floz", "1"},
    // "fluid " alone is the longest match before "ounce": no unit of that name.
    {"1 fluid ounce", "-1"},
    {"baker's dozen", "13"},
    {"the speed of light", "299792458 m / s"},
    {"speed of light", "299792458 m / s"},
    {"1 light year in km", "9.46073e+12"},
    {"2 light years in light year", "2"},
    {"the answer to life the universe and everything", "42"},
    {"the answer to life, the universe and everything", "42"},
    {"the answer to life the universe, and everything", "42"},
};

// The factor shows that the whole phrase was read: 3 nautical miles are 3 times 1852, or 5556 m.
// The phrase about life is accepted with either comma, both or none.
TEST_F(Tcalc, FixedPhrasesReadAsOneUnit)
{
    for (const CalcCase &c : kPhrases)
        EXPECT_EQ(calculate(c.text), c.want) << c.text;
}

TEST_F(Tcalc, EdgeCasesEvaluateOrFail)
{
    // The same engine evaluates the whole table, so failures and successes alternate on it: "2
    // meters plus 3 seconds" fails, and "sin 90 degrees" right after it must still give 1.
    for (const CalcCase &c : kCases)
        EXPECT_EQ(calculate(c.text), c.want) << c.text;
}

// Celsius and Fahrenheit use 273.15: 0 degrees C is the freezing point of water in kelvin,
// and conversions between the two scales still land on whole degrees.
const CalcCase kTemperatures[] = {
    {"0 degrees C", "273.15 K"},
    {"0 C", "273.15 K"},
    {"100 degrees C in F", "212"},
    {"100 degrees Celsius in degrees Fahrenheit", "212"},
    {"32 F in C", "0"},
    {"212 degrees Fahrenheit in celsius", "100"},
    {"-40 F in C", "-40"},
    {"0 K in C", "-273.15"},
    {"273.15 K in C", "0"},
    {"20 centigrade in kelvin", "293.15"},
    {"50 F", "283.15 K"},
    {"1 rankine in K", "0.555556"},
};

// 100 degrees C are 373.15 K; times 1.8 that is 671.67, less 459.67 gives 212 F. The rankine has
// no offset, only the factor 5/9, hence 0.555556 K.
TEST_F(Tcalc, TemperaturesUseTheKelvinOffsetOfWater)
{
    for (const CalcCase &c : kTemperatures)
        EXPECT_EQ(calculate(c.text), c.want) << c.text;
    // The 273 offset would render 273 K here.
    EXPECT_NE(calculate("0 degrees C"), "273 K");
}

TEST_F(Tcalc, NullOutputOnlyReportsSuccess)
{
    // Without an output the text is still evaluated in full, so the mismatch of metres and seconds
    // on the next line is reported. A null text or a null calculator fails with -1 as well.
    EXPECT_EQ(calculate_tcalc(calculator_, engine_, "2 + 3", nullptr), 0);
    EXPECT_EQ(calculate_tcalc(calculator_, engine_, "2 m + 3 s", nullptr), -1);
    EXPECT_EQ(calculate_tcalc(calculator_, engine_, nullptr, output_), -1);
    EXPECT_EQ(calculate_tcalc(nullptr, engine_, "1", output_), -1);
}

TEST_F(Tcalc, DeepNestingEvaluatesOrFailsWithoutCrashing)
{
    // A depth of 100000 checks that nesting in the text does not exhaust the call stack.
    std::string deep(100000, '(');
    deep += "2";
    deep += std::string(100000, ')');
    EXPECT_EQ(calculate(deep.c_str()), "2");
    // Removes one closing parenthesis, so the same depth now has to end as a syntax failure.
    deep.pop_back();
    EXPECT_EQ(calculate(deep.c_str()), "-1");
    std::string squares;
    // Each "square " doubles the exponent of m, so 40 of them ask for m to the power
    // 1099511627776, far past 32 bits.
    for (int i = 0; i < 40; i++)
        squares += "square ";
    squares += "m";
    EXPECT_EQ(calculate(squares.c_str()), "-1");   // 2^40 as an exponent
    const std::string huge = "1" + std::string(400, '0');   // past the largest double
    EXPECT_EQ(calculate(huge.c_str()), "-1");
    // The number itself must be refused. If it were read as infinity, the division would quietly
    // give 0.
    EXPECT_EQ(calculate(("1 / " + huge).c_str()), "-1");
    // The count is even, so the signs cancel out to 1.
    std::string minus(50000, '-');
    minus += "1";
    EXPECT_EQ(calculate(minus.c_str()), "1");
}

// want is 1 or 0 as a truth value. The test compares both sides with != 0, so any nonzero return
// counts as yes.
struct OperatorCase {
    const char *text;
    int want;
};

// Juxtaposition is no explicit operator, so "five dozen" gives 0. "cosmos" begins with the letters
// of cos but is one word, also 0. "sin x" and "a - b ^ c" give 1 because the question is about the
// operators, not about whether the text has a value. "7 divided  by 2" has two spaces on purpose.
const OperatorCase kOperators[] = {
    {"2 * 3", 1}, {"five dozen", 0}, {"2, 3", 0},          {"two plus two", 1}, {"(3)", 0},
    {"", 0},      {"sin x", 1},      {"1 mile into km", 1}, {"log2 8", 1},       {"square root of 9", 1},
    {"inch", 0},  {"a - b ^ c", 1},  {"4 squared", 1},      {"cosmos", 0},       {"7 divided  by 2", 1},
};

TEST_F(Tcalc, OperatorTestSeesOnlyExplicitOperators)
{
    for (const OperatorCase &c : kOperators)
        EXPECT_EQ(expression_uses_an_explicit_operator_tcalc(calculator_, engine_, c.text) != 0, c.want != 0)
            << c.text;
    EXPECT_EQ(expression_uses_an_explicit_operator_tcalc(calculator_, engine_, nullptr), 0);
}

// A long text grows the engine's pool and its parser's texts; the engine keeps neither.
TEST_F(Tcalc, LongTextsLeaveTheEngineTrimmed)
{
    // The first 1 and 19999 additions make 20000.
    std::string sum = "1";
    for (int i = 1; i < 20000; i++)
        sum += " + 1";
    EXPECT_EQ(calculate(sum.c_str()), "20000");
    // Measured right after the call, so the evaluation itself must have brought the pool back
    // under the limit.
    EXPECT_LE(mem_plmr(engine_->pool), TCALC_POOL_KEPT);
    EXPECT_EQ(calculate("2 + 3"), "5");   // the renewed pool serves

    // A comma the operator lexer does not know: the parser's error text holds the rest.
    const std::string refused = "2 + 3, " + std::string(20000, 'x');
    EXPECT_EQ(expression_uses_an_explicit_operator_tcalc(calculator_, engine_, refused.c_str()), 0);
    // A return of 0 means there was nothing left to release. This has to follow the operator test
    // directly, since the call trims the parser itself and another use would change its state.
    EXPECT_EQ(trim_ty_engine(engine_->parser), 0) << "the operator test left room to give back";
    EXPECT_NE(expression_uses_an_explicit_operator_tcalc(calculator_, engine_, "2 + 3"), 0);
}

TEST_F(Tcalc, UnitTableHoldsEveryPrefixedForm)
{
    const tcalc_units *units = calculator_->units;
    // Every generated row is an entry after the rule-made ones: one row a line, each "{".
    uint32_t customary = 0;
    // Counting the rows in the source file keeps the expected total right when the table is
    // regenerated with more or fewer units.
    FILE *rows = fopen(qv_test::source_path("qvlib/qvltk/tcalc_units_customary.inc").c_str(), "r");
    ASSERT_NE(rows, nullptr);
    // fgets takes up to 255 characters at a time. A longer row would arrive in pieces, and only a
    // piece starting with "{" is counted.
    for (char line[256]; fgets(line, sizeof line, rows) != nullptr;)
        customary += line[0] == '{' ? 1 : 0;
    fclose(rows);
    EXPECT_EQ(units->nb_entries, TCALC_NB_SI_ENTRIES + TCALC_NB_BINARY_ENTRIES + customary);
    // A factor of 0 marks a name that must not be found. kilogram is the exponent of that base
    // unit.
    struct Entry {
        const char *name;
        double factor;
        int32_t kilogram;
    };
    // Mass is based on the kilogram, so a dag, 10 g, has the factor 0.01. A farad has kilogram in
    // its denominator, hence -1 for uF. The larger binary factors are rounded decimals: Pim has
    // 1.12589991e15, where 2^50 is 1125899906842624. EXPECT_DOUBLE_EQ allows four units in the
    // last place, so these figures have to match the table's own rounding.
    const Entry kEntries[] = {
        {"kilometre", 1000, 0},  {"km", 1000, 0},       {"Megawatts", 1e6, 1},   {"uF", 1e-6, -1},
        {"dag", 1e-2, 1},        {"decagram", 0, 0},    {"dekagram", 1e-2, 1},   {"kibibyte", 0, 0},
        {"Kis", 1024, 0},        {"exbisecond", 1.1529215e18, 0}, {"Pim", 1.12589991e15, 0}, {"pebim", 0, 0},
        {"tebigram", 1.0995116278e9, 1}, {"smoots", 1.7018, 0}, {"Gigasmeet", 1.7018e9, 0},
        {"gigasmoot", 1.7018e9, 0}, {"Kilometre", 0, 0}, {"KM", 1000, 0},        {"ft", 0.3048, 0},
        {"degree", 0.017453292519943295, 0}, {"Meter", 0, 0}, {"yottametre", 1e24, 0},
        {"ohms", 1, 1},          {"Ohm", 0, 0},         {"t", 1000, 1},          {"Hz", 1, 0},
    };
    for (const Entry &e : kEntries) {
        const tcalc_unit *unit = get_tcalc_units(units, e.name);
        if (e.factor == 0) {
            EXPECT_EQ(unit, nullptr) << e.name;
            continue;
        }
        // Fatal, because the lines below read through the pointer.
        ASSERT_NE(unit, nullptr) << e.name;
        EXPECT_DOUBLE_EQ(unit->factor, e.factor) << e.name;
        EXPECT_EQ(unit->exponents[TCALC_KILOGRAM], e.kilogram) << e.name;
    }
    // The rule-made groups end where their counts say.
    EXPECT_STREQ(units->entries[TCALC_NB_SI_ENTRIES - 1].name, "Yottasmeet");
    // The entries lie in three runs: SI forms from 0, binary forms from TCALC_NB_SI_ENTRIES, and
    // customary units after both. Checking the names on each side of a border catches a count that
    // no longer fits its group.
    EXPECT_STREQ(units->entries[TCALC_NB_SI_ENTRIES].name, "kibisecond");
    EXPECT_STREQ(units->entries[TCALC_NB_SI_ENTRIES + TCALC_NB_BINARY_ENTRIES - 1].name, "exbismeet");
    EXPECT_STREQ(units->entries[TCALC_NB_SI_ENTRIES + TCALC_NB_BINARY_ENTRIES].name, "minute");
    // Every name made by rule is found again as itself.
    for (uint32_t i = 0; i < TCALC_NB_SI_ENTRIES + TCALC_NB_BINARY_ENTRIES; i++)
        ASSERT_NE(get_tcalc_units(units, units->entries[i].name), nullptr) << units->entries[i].name;
}

// The committed customary table is what the generator makes of the installed definitions.
TEST(TcalcUnits, CustomaryTableIsRegeneratedFromTheDefinitionsFile)
{
    // The definitions come from the system. Without them there is nothing to compare against, so
    // the test is skipped and does not fail.
    const char definitions[] = "/usr/share/units/definitions.units";
    FILE *probe = fopen(definitions, "r");
    if (probe == nullptr)
        GTEST_SKIP() << definitions << " is missing: install the package units";
    fclose(probe);
    const std::string command =
        "python3 " + qv_test::source_path("scripts/tcalc_units_gen.py") + " " + definitions;
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string generated;
    // Appends exactly the n bytes read, so the chunk needs no terminator, and stops at the first
    // empty read.
    for (char chunk[4096]; size_t n = fread(chunk, 1, sizeof chunk, pipe);)
        generated.append(chunk, n);
    // The exit status is checked before the texts are compared, so a generator that fails is
    // reported with its command and not as a difference in the table.
    ASSERT_EQ(pclose(pipe), 0) << command;
    std::string committed;
    FILE *file = fopen(qv_test::source_path("qvlib/qvltk/tcalc_units_customary.inc").c_str(), "r");
    ASSERT_NE(file, nullptr);
    for (char chunk[4096]; size_t n = fread(chunk, 1, sizeof chunk, file);)
        committed.append(chunk, n);
    fclose(file);
    // The comparison is byte for byte, so the row order and the layout of the committed table
    // count too.
    EXPECT_EQ(generated, committed);
}

TEST_F(Tcalc, NumbersReadAndPrintTheSameUnderACommaLocale)
{
    const char *previous = setlocale(LC_NUMERIC, nullptr);
    // The pointer from setlocale may be invalidated by the next call to it, so the name is copied
    // before the locale changes.
    const std::string saved = previous != nullptr ? previous : "C";
    // A setlocale that returns null changes nothing, so skipping here leaves no locale to restore.
    if (setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    // German writes the decimal sign as a comma. "1.5" must still read as one and a half, results
    // must print with a point, and "1,5" must stay a failure.
    const CalcCase kLocaleCases[] = {
        {"1.5 + 1", "2.5"}, {"1 mile in km", "1.60934"}, {"0 degrees C", "273.15 K"},
        {"10 kilometers per hour", "2.777777778 m / s"}, {"1,5", "-1"},
    };
    for (const CalcCase &c : kLocaleCases)
        EXPECT_EQ(calculate(c.text), c.want) << c.text;
    // The locale belongs to the whole process, so later tests would inherit it. The loop uses
    // EXPECT, so a failing case still reaches this line.
    setlocale(LC_NUMERIC, saved.c_str());
}

TEST_F(Tcalc, GrammarsBuiltFromAReloadedRepositoryGiveTheSameResults)
{
    qv_test::ScratchDir dir;
    ASSERT_EQ(create_parse_repository(), 1);
    FILE *file = tmpfile();
    // The repository makes a round trip: written to a stream, taken out as bytes, stored in a
    // scratch file and set again from there.
    ASSERT_EQ(write_rep_parse_repository(file), 1);
    const std::string bytes = qv_test::bytes_of_stream(file);
    p_fclose(file);
    ASSERT_NE(set_parse_repository(dir.write("rep.bin", bytes).c_str()), nullptr);
    // Made only after the reloaded repository is in place.
    tcalc *reloaded = init_tcalc();
    ASSERT_NE(reloaded, nullptr);
    // The engine comes from the fixture while the calculator is the new one: an engine is not tied
    // to one calculator.
    for (const CalcCase &c : kCases)
        EXPECT_EQ(calculate(c.text, reloaded), c.want) << c.text;
    for (const OperatorCase &c : kOperators)
        EXPECT_EQ(expression_uses_an_explicit_operator_tcalc(reloaded, engine_, c.text) != 0, c.want != 0) << c.text;
    // The calculator goes before the repository it was made under.
    free_tcalc(reloaded);
    EXPECT_EQ(delete_parse_repository(), 1);
    EXPECT_EQ(get_parse_repository(), nullptr);
}

}  // namespace

namespace {

// A refused allocation during an evaluation gives -1 and an empty output, never a wrong
// result; the pool grows past its first block on this text.
TEST_F(Tcalc, RefusedAllocationsFailTheEvaluationCleanly)
{
    std::string sum = "1";
    for (int i = 1; i < 200; i++)
        sum += " + 1";
    bool completed = false;
    // Refuses the first allocation, then the second, and so on, until an evaluation finishes
    // before its nth allocation. The upper bound only stops a loop that would never get there, and
    // the last assertion reports that case.
    for (uint64_t nth = 1; !completed && nth < 100000; nth++) {
        // Engine and output are made before the refusal is armed, so only the evaluation can be
        // hit. They are new in each round, so the pool has to grow again each time.
        tcalc_engine *engine = init_tcalc_engine();
        // Starts with room for 1, so writing "200" may have to allocate as well, which puts the
        // output string within reach of the refusal.
        d_string *output = init_d_string(1);
        ASSERT_NE(engine, nullptr);
        int32_t rc = 0;
        {
            qv_test::ErrorRecorder errors;   // the pool reports its refusal as an error
            qv_test::FailNthAllocation refuse(nth);
            rc = calculate_tcalc(calculator_, engine, sum.c_str(), output);
            // Read inside the block, while the refusal object exists. After the block allocations
            // work again for the checks and the clean-up.
            completed = !refuse.failed();
        }
        // A refused allocation may still end in success, but then the result must be right: rc 0
        // goes with "200", anything else with an empty output.
        EXPECT_STREQ(get_buff_d_string(output), rc == 0 ? "200" : "") << nth;
        EXPECT_TRUE(!completed || rc == 0) << nth;
        free_d_string(output);
        free_tcalc_engine(engine);
    }
    EXPECT_TRUE(completed);
}

TEST(TcalcUnits, RefusedAllocationsWhileFillingTheTableLeaveNothingBehind)
{
    bool completed = false;
    // Steps by 1 up to 64, then by 37 (64, 101, 138, ...), so the early allocations are each
    // refused once and the long fill is sampled. The loop ends when nth passes the number of
    // allocations made.
    for (uint64_t nth = 1; !completed; nth += nth < 64 ? 1 : 37) {
        tcalc_units *units = nullptr;
        {
            qv_test::ErrorRecorder errors;
            qv_test::FailNthAllocation refuse(nth);
            units = init_tcalc_units();
            completed = !refuse.failed();
        }
        // Stricter than the evaluation above: a single refusal has to make the whole init return
        // null, never a table with entries left out.
        EXPECT_EQ(units != nullptr, completed) << nth;
        // Also reached with null, after each refused init.
        free_tcalc_units(units);
    }
}

}  // namespace
