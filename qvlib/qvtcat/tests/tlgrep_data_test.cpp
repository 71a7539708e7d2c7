// Linguistic grep data, options and engine: records and files (round trips, versions, cut
// records, a refusing device), the build from a grammar file, and the option setters.
#include "qvtcat/tlgrep_api/tlgrep_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvcl/clmatcher.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvltk/rtn.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtcat/tests/tlgrep_test_support.h"
#include "qvtcat/tests/tx_test_support.h"
#include "qvtcat/tlgrep_api/tlgrep_result.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtcat/tx/tx_data_io.h"
#include "qvtcat/tx/tx_result.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace {

using tlgrep_test::data_holder;

// The record alone, without the file type header that save_tlgrep_data puts before it.
std::string record_of(const tlgrep_data *d)
{
    return qv_test::bytes_written_by([d](FILE *f) { EXPECT_EQ(write_tlgrep_data(f, d), 1); });
}

// Returns null when the stream cannot be made or the reader refuses the record. Data that does
// come back has a use count of 0 and belongs to the caller, who releases it through a data_holder
// or rm_tlgrep_data.
tlgrep_data *read_back(const std::string &bytes)
{
    FILE *in = qv_test::stream_of(bytes);
    tlgrep_data *d = in != nullptr ? read_tlgrep_data(in) : nullptr;
    if (in != nullptr)
        p_fclose(in);
    return d;
}

// Reads four bytes, lowest first, whatever the byte order of the machine. Going from the last byte
// down, 2 0 0 0 gives ((0 * 256 + 0) * 256 + 0) * 256 + 2 = 2. An offset without four bytes after
// it makes at() throw instead of reading past the string.
int32_t word_at(const std::string &bytes, size_t offset)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--)
        v = v * 256 + static_cast<unsigned char>(bytes.at(offset + static_cast<size_t>(i)));
    return static_cast<int32_t>(v);
}

// What a file of the given type starts with. Put before chosen bytes, it gives the load tests
// files with a foreign type or a cut record.
std::string header_of(int32_t type)
{
    return qv_test::bytes_written_by([type](FILE *f) { EXPECT_EQ(write_file_type(f, 1, type), 1); });
}

// A semantic matcher whose "dog" entry reads "ANIMAL", over the data's own tokenizer.
clmatcher *animals(const tlgrep_data *d, const qv_test::ScratchDir &dir)
{
    EXPECT_EQ(register_qvcl_kinds(), 1);
    const std::string path = dir.write("animals.txt", "dog,ANIMAL\n");
    d_string *message = init_d_string(100);
    // May be null, which callers check. They store the matcher in the data and then count that use
    // themselves, so that releasing the data releases the matcher.
    clmatcher *cm = build_synonym_list(path.c_str(), 1, get_tokenizer_o_wtagger(d->tagger), message);
    free_d_string(message);
    return cm;
}

// Text-analysis pattern data of one word-list pattern.
tx_test::data_def cities()
{
    tx_test::data_def def;
    def.patterns = {{"a/CITY", TX_PATTERN_CLASSIFIER}};
    def.classifier_lines = {"paris,0"};
    return def;
}

// GoogleTest makes a new fixture object for each test, so the files of one test are not seen by
// another.
class TlgrepData : public ::testing::Test {
  protected:
    qv_test::ScratchDir dir_;
};

TEST_F(TlgrepData, RecordReadsBackByteForByteWithAndWithoutASemanticMatcher)
{
    for (const bool semantic : {false, true}) {
        SCOPED_TRACE(semantic ? "with a semantic matcher" : "without");
        data_holder data(tlgrep_test::make_data({"## N dog"}));
        ASSERT_NE(data.d, nullptr);
        if (semantic) {
            data.d->semantic_matcher = animals(data.d, dir_);
            ASSERT_NE(data.d->semantic_matcher, nullptr);
            inc_refcount_clmatcher(data.d->semantic_matcher);
        }
        const std::string bytes = record_of(data.d);
        // Type, version and the closing semantic marker alone take 12 bytes, so a record with real
        // parts must be longer.
        ASSERT_GT(bytes.size(), 12u);
        EXPECT_EQ(word_at(bytes, 0), TLGREP_DATA_TYPE);
        EXPECT_EQ(word_at(bytes, 4), TLGREP_DATA_VERSION);
        if (!semantic) {
            // Without a matcher nothing follows the marker, so it is the last four bytes.
            EXPECT_EQ(word_at(bytes, bytes.size() - 4), TLGREP_DATA_ABSENT);
        }
        data_holder back(read_back(bytes));
        ASSERT_NE(back.d, nullptr);
        // The data comes back unclaimed, while the tagger and the rtn each have one use, held by
        // the data.
        EXPECT_EQ(back.d->ref_count, 0);
        EXPECT_EQ(back.d->tagger->count, 1);
        EXPECT_EQ(back.d->rtn->count, 1u);
        EXPECT_EQ(back.d->semantic_matcher != nullptr, semantic);
        // Writing the copy again must give the same bytes, which compares all the written parts
        // without looking into them.
        EXPECT_EQ(record_of(back.d), bytes);
        // The parts come back over one alphabet, as the lattices and the parse need them.
        alph_o *tags = back.d->tagger->dictionary->mrph_dic->alph;
        // The alphabets are compared by address: equal contents in separate objects would not do.
        EXPECT_EQ(back.d->pattern->slots.getAlph(back.d->pattern, 0), tags);
        EXPECT_EQ(alph_rtn(back.d->rtn), tags);
    }
}

TEST_F(TlgrepData, AVersionOneRecordHasNoSemanticMatcher)
{
    data_holder data(tlgrep_test::make_data({"## N dog"}));
    ASSERT_NE(data.d, nullptr);
    std::string bytes = record_of(data.d);
    bytes.resize(bytes.size() - 4);   // no marker in version 1
    // Byte 4 is the low byte of the version, which follows the four bytes of the type.
    bytes[4] = 1;
    data_holder back(read_back(bytes));
    ASSERT_NE(back.d, nullptr);
    EXPECT_EQ(back.d->semantic_matcher, nullptr);
    EXPECT_NE(back.d->rtn, nullptr);
}

TEST_F(TlgrepData, HeadErrorsCarryTheirMessages)
{
    data_holder data(tlgrep_test::make_data({"## N dog"}));
    ASSERT_NE(data.d, nullptr);
    const std::string record = record_of(data.d);
    std::string wrong_type = record, version_3 = record;
    // Byte 0 belongs to the type and byte 4 to the version, so each copy is wrong in one field
    // only. The empty record fails like a wrong type, since there is no type to read.
    wrong_type[0] = 0x10;
    version_3[4] = 3;
    const std::string prefix = "[qvtcat/tlgrep_api/tlgrep_data_io,";
    const struct {
        std::string bytes;
        std::string message;
    } cases[] = {
        {wrong_type, "Incorrect data type"},
        {"", "Incorrect data type"},
        {version_3, "Unknown version"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_back(c.bytes), nullptr);
        ASSERT_EQ(errors.count(), 1u);
        EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].code, 0u);
        // The error text must start with the prefix. The number between the path and the function
        // name is left out of both checks, so it may change without failing the test.
        EXPECT_EQ(errors.last().rfind(prefix, 0), 0u) << errors.last();
        EXPECT_NE(errors.last().find(",read_tlgrep_data] error 0.\n" + c.message), std::string::npos)
            << errors.last();
    }
}

TEST_F(TlgrepData, EveryCutRecordIsRefused)
{
    data_holder data(tlgrep_test::make_data({"## N dog"}));
    ASSERT_NE(data.d, nullptr);
    data.d->semantic_matcher = animals(data.d, dir_);
    ASSERT_NE(data.d->semantic_matcher, nullptr);
    inc_refcount_clmatcher(data.d->semantic_matcher);
    const std::string record = record_of(data.d);
    // Every cut near the start, the end and the seams between the parts (where the next
    // reader meets the end of the stream), and evenly spread ones in between.
    std::vector<size_t> seams;
    {
        // Writes the same parts in the record's order to a scratch file; the position after each
        // part is an offset where one reader stops and the next begins.
        FILE *f = tmpfile();
        ASSERT_NE(f, nullptr);
        auto seam = [&](bool written) {
            // A failed assertion here leaves only the lambda, not the test.
            ASSERT_TRUE(written);
            seams.push_back(static_cast<size_t>(ftell(f)));
        };
        // Two four-byte values, so the first seam is at 8.
        seam(qv_write_int32_t(f, TLGREP_DATA_TYPE) == 1 && qv_write_int32_t(f, TLGREP_DATA_VERSION) == 1);
        seam(write_wtagger(f, data.d->tagger) == 1);
        seam(write_fso_stream(f, data.d->lex_syntax) == 1);
        seam(write_fso_stream(f, data.d->pattern) == 1);
        seam(write_rtn(f, data.d->rtn) == 1);
        seam(qv_write_int32_t(f, TLGREP_DATA_SEMANTIC_MARKER) == 1);
        p_fclose(f);
    }
    // The last seam follows the semantic marker, so the matcher's own bytes must still come after
    // it.
    ASSERT_LT(seams.back(), record.size());
    auto near_seam = [&](size_t cut) {
        // Accepts up to 8 bytes on either side: the seam at 8 covers cuts 0 to 16. Adding to cut
        // rather than subtracting from the seam keeps the unsigned values from wrapping near 0.
        for (size_t at : seams)
            if (cut + 8 >= at && cut <= at + 8)
                return true;
        return false;
    };
    std::vector<size_t> cuts;
    // The step keeps the number of spread cuts at 700 or fewer: a record of 7000 bytes gives 7000
    // / 700 + 1 = 11, hence 637 cuts. The full length is not among them, as that record is valid.
    for (size_t cut = 0; cut < record.size(); cut++)
        if (cut < 64 || cut + 64 >= record.size() || near_seam(cut) || cut % (record.size() / 700 + 1) == 0)
            cuts.push_back(cut);
    for (size_t length : cuts) {
        SCOPED_TRACE(length);
        qv_test::ErrorRecorder errors;
        tlgrep_data *d = read_back(record.substr(0, length));
        EXPECT_EQ(d, nullptr);
        // Null when the test passes; otherwise this frees the data that was read, so a failure
        // does not also show up as a leak.
        rm_tlgrep_data(d, 0);
        EXPECT_GE(errors.count(), 1u);   // inside a part its own reader says why
    }
}

TEST_F(TlgrepData, WriterReportsARefusingDevice)
{
    data_holder data(tlgrep_test::make_data({"## N dog"}));
    ASSERT_NE(data.d, nullptr);
    const std::string whole =
        qv_test::run_write_failure_loop([&](FILE *f) { return write_tlgrep_data(f, data.d) == 1; });
    // The bytes from the loop equal those of an ordinary write, so the refused writes did not
    // change the data.
    EXPECT_EQ(whole, record_of(data.d));
    // Data that lacks a part or wraps pattern data has no record of its own.
    tlgrep_data *empty = init_tlgrep_data();
    FILE *f = tmpfile();
    EXPECT_EQ(write_tlgrep_data(f, empty), 0);
    fclose(f);
    rm_tlgrep_data(empty, 0);
}

TEST_F(TlgrepData, FilesLoadTheRecordOrWrapPatternData)
{
    data_holder data(tlgrep_test::make_data({"## N dog"}));
    ASSERT_NE(data.d, nullptr);
    const std::string record = record_of(data.d);
    const std::string path = dir_.at("np.tlg");
    ASSERT_EQ(save_tlgrep_data(path.c_str(), data.d), 1);
    // A saved file is the type header followed by exactly the record.
    EXPECT_EQ(qv_test::bytes_of_file(path), header_of(TLGREP_DATA_TYPE) + record);
    data_holder loaded(load_tlgrep_data(path.c_str()));
    ASSERT_NE(loaded.d, nullptr);
    EXPECT_EQ(loaded.d->tx_data, nullptr);
    EXPECT_EQ(record_of(loaded.d), record);

    // A file of text-analysis pattern data loads as data that wraps it.
    tx_test::fixture patterns(cities());
    const std::string tx_path = dir_.at("cities.tx");
    ASSERT_EQ(save_tx_data(tx_path.c_str(), patterns.data), 1);
    data_holder wrapped(load_tlgrep_data(tx_path.c_str()));
    ASSERT_NE(wrapped.d, nullptr);
    ASSERT_NE(wrapped.d->tx_data, nullptr);
    // The one use is the wrapper's. Wrapped data has no tagger of its own, so code that takes a
    // loaded file must look at tx_data before it touches the grammar parts.
    EXPECT_EQ(wrapped.d->tx_data->ref_count, 1);
    EXPECT_EQ(wrapped.d->tagger, nullptr);
    EXPECT_EQ(wrapped.d->tx_data->nb_patterns, 1u);
    // Saving wrapped data writes the pattern data's own file.
    const std::string again = dir_.at("again.tx");
    ASSERT_EQ(save_tlgrep_data(again.c_str(), wrapped.d), 1);
    EXPECT_EQ(qv_test::bytes_of_file(again), qv_test::bytes_of_file(tx_path));
}

TEST_F(TlgrepData, LoadErrorsNameTheFile)
{
    const std::string prefix = "[qvtcat/tlgrep_api/tlgrep_data_io,";
    qv_test::ErrorRecorder errors;
    const std::string missing = dir_.at("missing.tlg");
    EXPECT_EQ(load_tlgrep_data(missing.c_str()), nullptr);
    EXPECT_EQ(errors.last().rfind(prefix, 0), 0u);
    EXPECT_NE(errors.last().find(",load_tlgrep_data] error 0.\nUnable to open " + missing + "."), std::string::npos)
        << errors.last();
    // The file opens and its header is readable, but the loader knows no type 5, so the message
    // must name the file.
    const std::string other = dir_.write("other.tlg", header_of(5) + "xxxx");
    EXPECT_EQ(load_tlgrep_data(other.c_str()), nullptr);
    EXPECT_NE(errors.last().find("Unknown file type in " + other + "."), std::string::npos) << errors.last();
    // The header is right but the record ends inside its first value. The loader passes the file
    // on, and the complaint comes from the record reader, with its own message.
    const std::string cut = dir_.write("cut.tlg", header_of(TLGREP_DATA_TYPE) + "\x72");
    EXPECT_EQ(load_tlgrep_data(cut.c_str()), nullptr);
    EXPECT_NE(errors.last().find("Incorrect data type"), std::string::npos) << errors.last();
}

TEST_F(TlgrepData, BuildCompilesTheGrammarOverTheTaggersTags)
{
    data_holder parts(tlgrep_test::make_data({"## N dog"}));
    ASSERT_NE(parts.d, nullptr);
    // Borrowed from parts, which holds its only use, so the counts below start from 1.
    wtagger *t = parts.d->tagger;
    alph_o *tags = t->dictionary->mrph_dic->alph;
    // The paths are built over the tagger's own alphabet, so their letters mean the same to the
    // tagger and to the compiled pattern.
    fso *syntax = label_paths::tree_of_paths(tags, {"#w WORD CAN N", "#w WORD CAN V"});
    syntax->count++;   // the test's use
    const std::string grammar = dir_.write("np.gram", "*NP = the *N\n*N = dog\n");
    tlgrep_data *built = build_tlgrep_data(t, syntax, nullptr, grammar.c_str(), "*NP");
    ASSERT_NE(built, nullptr);
    // The built data shares the tagger and the syntax and adds a use to each, 1 to 2; releasing it
    // takes both back to 1.
    EXPECT_EQ(t->count, 2);
    EXPECT_EQ(syntax->count, 2u);
    ASSERT_NE(built->pattern, nullptr);
    ASSERT_NE(built->rtn, nullptr);
    EXPECT_EQ(built->pattern->slots.getAlph(built->pattern, 0), tags);
    EXPECT_GT(built->pattern->nb_states, 0u);
    rm_tlgrep_data(built, 0);
    EXPECT_EQ(t->count, 1);
    EXPECT_EQ(syntax->count, 1u);

    qv_test::ErrorRecorder errors;
    const std::string missing = dir_.at("none.gram");
    EXPECT_EQ(build_tlgrep_data(t, syntax, nullptr, missing.c_str(), "*NP"), nullptr);
    // The whole message is compared here, including the number between path and function name, so
    // that number is part of what the test fixes.
    EXPECT_EQ(errors.last(),
              "[qvtcat/tlgrep_api/tlgrep_data,94,build_tlgrep_data] error 0.\nUnable to open " + missing + ".\n");
    // Drops the test's use, the last one left: the failed build must not have kept another.
    syntax->slots.rmO(syntax, 0);
}

TEST_F(TlgrepData, DashGluingNeedsTheGrammarTokenizer)
{
    data_holder data(tlgrep_test::make_data({"## N dog"}));
    ASSERT_NE(data.d, nullptr);
    qv_test::ErrorRecorder errors;
    set_glue_dashes_tlgrep_data(data.d);
    // This data's tokenizer is of another kind, so the request ends in a message that carries no
    // source prefix.
    EXPECT_EQ(errors.last(), "Dashes and HTML modification cannot be applied on this type of tokenization\n");
    tlgrep_data *empty = init_tlgrep_data();
    set_glue_dashes_tlgrep_data(empty);   // no tokenizer: nothing happens
    // Still the one error from before: the call on empty data raised none.
    EXPECT_EQ(errors.count(), 1u);
    rm_tlgrep_data(empty, 0);
    EXPECT_EQ(load_from_pieces_tlgrep_data(), 0);
}

TEST(TlgrepContext, StartsWithItsDefaultsAndTheSettersChangeTheirFields)
{
    tlgrep_context *c = init_tlgrep_context();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->use_tagging, 0);
    EXPECT_EQ(c->analyze, 1);
    EXPECT_EQ(c->full_analysis, 1);
    EXPECT_EQ(c->longest_match, 1);
    // Sums stand for several flags at once: with no negative value among them, 0 means that all
    // are off.
    EXPECT_EQ(c->html + c->meta + c->maxchar, 0);
    EXPECT_EQ(c->show_analysis + c->show_range + c->show_full_analysis + c->show_string + c->show_result_nb, 0);
    ASSERT_NE(c->tx_context, nullptr);
    // The nested options start with tagging and analysis off, although analyze and full_analysis
    // are on in the outer record.
    EXPECT_EQ(c->tx_context->tagging, 0);
    EXPECT_EQ(c->tx_context->analysis, 0);
    EXPECT_EQ(c->tx_context->nonoverlapping, 1);

    set_show_full_analysis_tlgrep_context(c, 1);
    // One setter switches three flags: the display of the full analysis and the two analyses it
    // depends on.
    EXPECT_EQ(c->show_full_analysis + c->full_analysis + c->analyze, 3);
    set_show_full_analysis_tlgrep_context(c, 0);   // switches the analyses off too
    EXPECT_EQ(c->show_full_analysis + c->full_analysis + c->analyze, 0);
    set_longest_match_tlgrep_context(c, 0);
    set_show_range_tlgrep_context(c, 1);
    set_show_string_tlgrep_context(c, 1);
    set_show_analysis_tlgrep_context(c, 1);
    set_show_result_nb_tlgrep_context(c, 1);
    set_html_tlgrep_context(c, 1);
    set_maxchar_tlgrep_context(c, 40);
    set_use_tagging_tlgrep_context(c, 1);   // accepted, no effect
    set_glue_hyphens_tlgrep_context(c, 1);
    EXPECT_EQ(c->longest_match, 0);
    // Five flags, each set to 1 by its own setter.
    EXPECT_EQ(c->show_range + c->show_string + c->show_analysis + c->show_result_nb + c->html, 5);
    EXPECT_EQ(get_maxchar_tlgrep_context(c), 40);
    EXPECT_EQ(c->use_tagging, 0);
    EXPECT_EQ(use_meta_tlgrep_context(c), 0);
    set_meta_keywords_tlgrep_context(c);
    EXPECT_EQ(use_meta_tlgrep_context(c), 1);
    // Asking for meta keywords reaches the nested options too, so the two records must be changed
    // together, through the setter.
    EXPECT_EQ(c->tx_context->reserved_a, 1);

    // The release rule: another owner changes nothing, a second use is only dropped.
    c->ref_count = 2;
    rm_tlgrep_context(c, 7);
    rm_tlgrep_context(c, 0);
    EXPECT_EQ(c->ref_count, 1);
    rm_tlgrep_context(c, 0);
}

TEST(TlgrepContext, OptionsFromDataTakeThePatternDatasOwn)
{
    data_holder grammar(tlgrep_test::make_data({"## N dog"}));
    ASSERT_NE(grammar.d, nullptr);
    tlgrep_context *plain = get_from_data_tlgrep_context(grammar.d);
    tlgrep_context *initial = init_tlgrep_context();
    ASSERT_TRUE(plain != nullptr && initial != nullptr);
    // Grammar data wraps no pattern data, so its options must match a freshly made record.
    EXPECT_EQ(plain->analyze, initial->analyze);
    EXPECT_EQ(plain->tx_context->nonoverlapping, 1);
    EXPECT_EQ(plain->tx_context->longest_match, initial->tx_context->longest_match);
    rm_tlgrep_context(plain, 0);
    rm_tlgrep_context(initial, 0);

    tx_test::fixture patterns(cities());
    // Priorities in the data would switch their use on: delegated matching goes without.
    patterns.data->priorities = static_cast<int32_t *>(qv_alloc0(sizeof(int32_t)));
    patterns.data->has_priorities = 1;
    tlgrep_data *wrapped = init_tlgrep_data();
    // Borrowed from the fixture without counting a use, so it must be taken out again before the
    // wrapper is released.
    wrapped->tx_data = patterns.data;
    tlgrep_context *c = get_from_data_tlgrep_context(wrapped);
    ASSERT_NE(c, nullptr);
    // Both the array and the flag say there are priorities, yet the options must leave them off,
    // along with tagging and analysis.
    EXPECT_EQ(c->tx_context->use_priorities, 0);
    EXPECT_EQ(c->tx_context->tagging, 0);
    EXPECT_EQ(c->tx_context->analysis, 0);
    EXPECT_EQ(c->tx_context->nonoverlapping, 1);
    EXPECT_EQ(c->tx_context->ref_count, 1);
    rm_tlgrep_context(c, 0);
    // Left in place, it would be released with the wrapper although the fixture still holds it.
    wrapped->tx_data = nullptr;   // the fixture's own
    rm_tlgrep_data(wrapped, 0);
}

TEST(TlgrepEngine, MakesItsScratchAndKeepsTheReleaseRule)
{
    tlgrep_engine *e = init_tlgrep_engine();
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(e->tag_engine != nullptr && e->classifier_engine != nullptr && e->tx_result != nullptr &&
                e->tx_engine != nullptr);
    // The getter gives the parse engine inside the tag engine, not one of its own.
    EXPECT_EQ(get_p_engine_tlgrep_engine(e), e->tag_engine->p_engine);
    // Same rule as for the options: a foreign owner is ignored, then 2 goes to 1, then the engine
    // is freed.
    e->ref_count = 2;
    rm_tlgrep_engine(e, 3);
    rm_tlgrep_engine(e, 0);
    EXPECT_EQ(e->ref_count, 1);
    rm_tlgrep_engine(e, 0);
}

// A holder that tags its options, engine or result with its own owner still gives back the
// parts they made for themselves: each part keeps the owner it was made with.
TEST(TlgrepOwners, PartsMadeForTheRecordGoWithItUnderAnyOwner)
{
    tlgrep_engine *e = init_tlgrep_engine();
    ASSERT_NE(e, nullptr);
    // Set after the parts were made, so the engine now has owner 7 while its parts keep theirs.
    // Releasing them with the engine's owner would not match and would leave them behind.
    e->owner = 7;
    tx_result *engine_part = e->tx_result;
    engine_part->ref_count = 2;   // the test's use keeps it past the engine
    rm_tlgrep_engine(e, 7);
    // Going from 2 to 1 shows that the engine gave up its use; an unmatched release would have
    // left 2.
    EXPECT_EQ(engine_part->ref_count, 1);
    // With the count cleared, the next release under the part's own owner frees it.
    engine_part->ref_count = 0;
    rm_tx_result(engine_part, 0);

    tlgrep_context *c = init_tlgrep_context();
    ASSERT_NE(c, nullptr);
    c->owner = 7;
    tx_context *options = c->tx_context;
    options->ref_count = 3;
    rm_tlgrep_context(c, 7);
    // Three uses drop by exactly one, so the options are released once and not twice.
    EXPECT_EQ(options->ref_count, 2);
    options->ref_count = 0;
    rm_tx_context(options, 0);

    tlgrep_result *r = init_tlgrep_result();
    ASSERT_NE(r, nullptr);
    r->owner = 7;
    tlgrep_tree_set *trees = r->trees;
    tx_result *delegated = r->tx_result;
    // A result makes two parts for itself, the tree set and the delegated result. Each gets an
    // extra use, so both can still be read after the result has gone.
    trees->ref_count = 2;
    delegated->ref_count = 2;
    rm_tlgrep_result(r, 7);
    EXPECT_EQ(trees->ref_count, 1);
    EXPECT_EQ(delegated->ref_count, 1);
    trees->ref_count = 0;
    delegated->ref_count = 0;
    rm_tlgrep_tree_set(trees, 0);
    rm_tx_result(delegated, 0);
}

}  // namespace
