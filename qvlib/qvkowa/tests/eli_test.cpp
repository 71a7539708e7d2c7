/*
 * Checks the eli record in three ways: its byte layout in versions 1 and 2, its file wrappers and
 * accessors, and its pouring into a li_builder. The file tests build a sample record, write it to
 * bytes, read these back and compare the two records through describe, which turns a record into
 * text. The pouring tests call populate_li_builder_from_eli for the first set and
 * update_li_builder_with_eli for a further one, then look at the builder's tables. The tests share
 * the process-wide write date, which selects the version, so the tests that change it do so
 * through a guard that puts it back. Refusals are checked by the returned value together with the
 * recorded error text.
 */
#include "qvkowa/li/eli.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "qvkowa/li/eli_file.h"
#include "qvkowa/li_build/li_builder.h"
#include "qvkowa/li_build/li_builder_engine.h"
#include "qvkowa/li_build/li_rule.h"
#include "qvkowa/li_build/li_trigger_store.h"
#include "qvkowa/li_classifier/li_classifier_builder.h"
#include "qvkowa/tests/eli_test_support.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "zade/alph_o.h"
#include "zade/hash_long.h"
#include "zade/zade_kinds.h"

namespace {

using eli_test::holder;
using qv_test::bytes_of_file;
using qv_test::bytes_written_by;
using qv_test::ErrorRecorder;
using qv_test::le32;
using qv_test::read_from_bytes;

// Sets the write date for one scope. The destructor restores it even when a failed ASSERT leaves
// the test early, so later tests do not write with a foreign date.
struct DateGuard {
    // The member initializer runs before the constructor body, so this holds the date from before
    // the change.
    int32_t saved = get_qv_write_time_stamp();
    explicit DateGuard(int32_t date) { set_qv_write_time_stamp(date); }
    ~DateGuard() { set_qv_write_time_stamp(saved); }
};

// Owns a builder and its engine for one test. The engine is released before the builder, the
// reverse of the order in which they are made.
struct builder_holder {
    li_builder *b = init_li_builder();
    li_builder_engine *e = init_li_builder_engine();
    ~builder_holder()
    {
        rm_li_builder_engine(e, 0);
        rm_li_builder(b, 0);
    }
};

std::string name_of(const eli *s, uint32_t letter)
{
    d_string *out = init_d_string(16);
    // A letter the alphabet cannot name shows as "?", so a bad letter appears as a difference in
    // the text. The name is copied into the string before the buffer is freed.
    const std::string name = getDString_alph_o(s->alphabet, out, letter) == 1 ? get_buff_d_string(out) : "?";
    free_d_string(out);
    return name;
}

// A record as text with letters shown by name, so that two records over different
// alphabets compare by what they mean.
std::string describe(const eli *s)
{
    std::string out = "sentence " + std::to_string(s->own_sentence_tokenizer);
    // Classifiers and extractors appear only by number and the tokenizer only by presence.
    // Differences inside them do not show here; the tests that need more compare the written bytes
    // too.
    out += " classifiers " + std::to_string(s->classifiers.size()) + " tokenizer " + std::to_string(s->tokenizer != nullptr);
    out += " extractors " + std::to_string(s->extractors.size()) + " fields";
    for (uint32_t id : s->field_classifier_ids)
        out += " " + std::to_string(id);
    out += "\nprograms";
    for (const std::string &p : s->program_names)
        out += " " + p + "@" + std::to_string(s->program_index.at(p));
    out += "\ntriggers";
    for (uint32_t t = 0; t < s->nb_triggers; t++) {
        out += " [" + std::to_string(s->trigger_symbols[t]) + "/" + std::to_string(int(s->trigger_types[t])) + "/" +
               std::to_string(s->trigger_levels[t]) + ":";
        // All triggers lie in one stream, and each runs from its start to LI_TRIGGER_LONG_END. The
        // loop has no other bound, so a record must end its last trigger before it may be
        // described.
        for (size_t k = s->trigger_starts[t]; s->trigger_stream[k] != int32_t(LI_TRIGGER_LONG_END); k++)
            out += " " + std::to_string(s->trigger_stream[k]);
        out += "]";
    }
    out += " " + std::to_string(s->nb_type1_triggers) + " " + std::to_string(s->nb_type2_triggers) + " " +
           std::to_string(s->next_stream_position);
    out += "\ndeps";
    for (uint32_t v : s->dependency_pairs)
        out += " " + std::to_string(v);
    out += "\nsymbols";
    // The copy into a std::map sorts the symbols by name, so the text does not depend on the order
    // in which symbol_ids gives them.
    for (const auto &[name, id] : std::map<std::string, uint32_t>(s->symbol_ids.begin(), s->symbol_ids.end()))
        out += " " + name + "=" + std::to_string(id) + ":" + name_of(s, s->symbol_letters[id]);
    out += "\nenabled";
    for (uint32_t l : s->enabled)
        out += " " + name_of(s, l);
    out += "\nexports";
    for (size_t i = 0; i < s->export_token_letters.size(); i++)
        out += " " + name_of(s, s->export_token_letters[i]) + ":" + std::to_string(s->export_token_types[i]);
    out += "\nstemming " + std::to_string(s->has_stemming);
    for (const auto &[l, info] : s->stemming)
        out += " " + name_of(s, l) + ":" + std::to_string(info);
    out += "\nfields";
    for (size_t i = 0; i < s->field_offsets.size(); i++)
        out += std::string(" ") + (s->field_names.c_str() + s->field_offsets[i]);
    out += " " + std::to_string(s->default_fields_id) + " " + std::to_string(s->ignore_fields_id);
    d_string *buffer = init_d_string(16);
    out += "\nconcepts";
    // The count keeps the index in range. Past it the name would be null, which must not be added
    // to a std::string.
    for (uint32_t i = 0; i < get_nb_concepts_eli(s); i++)
        out += std::string(" ") + get_ith_concept_name_eli(buffer, i, s);
    out += "\npredicates";
    for (uint32_t i = 0; i < get_nb_predicates_eli(s); i++)
        out += std::string(" ") + get_ith_predicate_name_eli(buffer, i, s);
    free_d_string(buffer);
    out += "\npaths";
    // The copy lists the entries by rising letter number. The value of an entry is an index into
    // fullpath_starts, not a position in the chain itself.
    for (const auto &[l, entry] : std::map<uint32_t, uint32_t>(s->fullpath_index.begin(), s->fullpath_index.end())) {
        out += " " + name_of(s, l) + ":";
        // The chains lie end to end in fullpath_chain, each closed by ELI_NONE, so a chain without
        // its end mark would run on into what follows.
        for (size_t k = s->fullpath_starts[entry]; s->fullpath_chain[k] != ELI_NONE; k++)
            out += "/" + name_of(s, s->fullpath_chain[k]);
    }
    out += "\nrules " + std::to_string(s->debug_mode);
    for (const std::string &r : s->rule_texts)
        out += " " + r;
    out += "\ntemplates";
    // A template with index 1 whose 4 parameters begin at position 4 shows as name=1:4+4.
    for (const auto &[name, index] : s->template_index)
        out += " " + name + "=" + std::to_string(index) + ":" + std::to_string(s->template_first_param[index]) + "+" +
               std::to_string(s->template_nb_params[index]);
    out += " " + std::to_string(s->template_params.size()) + "\n";
    return out;
}

// Expects the write to succeed, so tests of refused writes call write_version_eli themselves. A
// failure is reported here, but the bytes are still returned and the test goes on.
std::string written(const eli *s, int32_t version)
{
    return bytes_written_by([&](FILE *f) { EXPECT_EQ(write_version_eli(f, s, version), 1); });
}

// Gives null when the reader refuses the bytes. Otherwise the caller owns the record, usually
// through a holder.
eli *read_bytes(const std::string &bytes)
{
    return read_from_bytes(bytes, [](FILE *f) { return read_eli(f); });
}

std::string golden_path(int version)
{
    return qv_test::source_dir() + "/qvlib/qvkowa/tests/data/eli_v" + std::to_string(version) + ".bin";
}

// Golden files are written only on request (QV_WRITE_GOLDEN=1), never to make a test pass.
bool writing_goldens() { return std::getenv("QV_WRITE_GOLDEN") != nullptr; }

// SetUp runs before each test, so the registrations must also return 1 when repeated in the same
// process. A failed ASSERT here keeps the test body from running.
class EliFile : public testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(register_zade_kinds(), 1);
        ASSERT_EQ(register_qvtkzo_kinds(), 1);
    }
};
using EliPour = EliFile;

TEST_F(EliFile, CompatibilityDateChoosesTheVersionOrFails)
{
    struct Case {
        int32_t date;
        int32_t version;   // 0: no layout, the write fails
    };
    // The dates lie on both sides of each border: 20120327 is the first day of version 2 and
    // 20120326 the last of version 1, while 20120207 is the first day with any layout and 20120206
    // has none. Date 0 sets no limit and gives the newest version.
    const Case cases[] = {{0, 2}, {20130101, 2}, {20120327, 2}, {20120326, 1}, {20120207, 1}, {20120206, 0}, {20000101, 0}};
    // The sample is made without its concept template, since version 1 has no place for one and
    // would refuse the write.
    holder h(eli_test::sample({}, false));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.date);
        EXPECT_EQ(version_for_date_eli(c.date), c.version);
        // Made inside the loop, so the previous date is back before the next case starts.
        DateGuard date(c.date);
        ErrorRecorder errors;
        const std::string bytes = bytes_written_by([&](FILE *f) { EXPECT_EQ(write_eli(f, h.set), c.version != 0 ? 1 : 0); });
        if (c.version == 0) {
            // Once the type code alone was written and reported as success.
            EXPECT_TRUE(bytes.empty());
            EXPECT_TRUE(errors.any_contains("the first layout dates from 20120207")) << errors.last();
            continue;
        }
        // ASSERT stops here on a short result, because substr throws when its start lies past the
        // end.
        ASSERT_GE(bytes.size(), 8u);
        // The record opens with two little-endian words, the type code and then the version.
        EXPECT_EQ(bytes.substr(0, 8), le32(6965923) + le32(c.version));
        // Version 1 has no template block: the next word is the classifier count.
        EXPECT_EQ(bytes.substr(8, 4), c.version == 1 ? le32(1) : le32(100000000));
    }
}

TEST_F(EliFile, BothVersionsMatchTheirGoldensAndReadBackWhatTheyHold)
{
    DateGuard date(0);
    for (int v = 1; v <= 2; v++) {
        SCOPED_TRACE(v);
        // Only version 2 gets a sample with the concept template, so both versions can hold all
        // that they are given.
        holder h(eli_test::sample({}, v == 2));
        const std::string bytes = written(h.set, v);
        // When goldens are requested, the file is written just before it is compared, so the
        // golden check below then cannot fail on a changed layout. The checks on reading back
        // still count.
        if (writing_goldens()) {
            FILE *out = std::fopen(golden_path(v).c_str(), "wb");
            ASSERT_NE(out, nullptr);
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
        EXPECT_EQ(bytes, bytes_of_file(golden_path(v))) << "golden of version " << v << " differs";
        holder back(read_bytes(bytes));
        ASSERT_NE(back.set, nullptr);
        // describe compares the meaning and the second write compares the bytes, which also
        // catches a loss in the parts that describe shows only by number.
        EXPECT_EQ(describe(back.set), describe(h.set));
        EXPECT_EQ(written(back.set, v), bytes);
        // The reader's uses: the record holds one of each sub-object it read.
        EXPECT_EQ(back.set->classifiers[0]->count, 1u);
        EXPECT_EQ(back.set->programs[0]->count, 1);
    }
}

TEST_F(EliFile, AnEmptyRecordRoundTripsWithEveryBlockNone)
{
    holder h(eli_test::sample());
    holder empty(init_eli());
    // The empty record borrows the sample's alphabet, because a record without one cannot be
    // written. The extra use is needed since both holders release their record, and without it the
    // alphabet would be released once too often.
    empty.set->alphabet = h.set->alphabet;
    add_count_alph_o(empty.set->alphabet);
    holder back(read_bytes(written(empty.set, 2)));
    ASSERT_NE(back.set, nullptr);
    EXPECT_EQ(describe(back.set), describe(empty.set));
    EXPECT_EQ(back.set->default_fields_id, ELI_NONE);
}

TEST_F(EliFile, WritesItCannotHoldAreRefused)
{
    holder h(eli_test::sample());
    {
        ErrorRecorder errors;
        // This sample carries one concept template, which version 1 cannot hold. The write must be
        // refused before the first byte, so that no partial record is left in the file.
        EXPECT_TRUE(bytes_written_by([&](FILE *f) { EXPECT_EQ(write_version_eli(f, h.set, 1), 0); }).empty());
        EXPECT_TRUE(errors.any_contains("no place for the 1 concept templates")) << errors.last();
    }
    {
        ErrorRecorder errors;
        // Version 3 is the first number past the known layouts.
        EXPECT_EQ(bytes_written_by([&](FILE *f) { EXPECT_EQ(write_version_eli(f, h.set, 3), 0); }), "");
    }
    holder bare(init_eli());
    ErrorRecorder errors;
    EXPECT_EQ(bytes_written_by([&](FILE *f) { EXPECT_EQ(write_version_eli(f, bare.set, 2), 0); }), "");
    EXPECT_TRUE(errors.any_contains("without its alphabet")) << errors.last();
}

TEST_F(EliFile, BadInputIsRefusedWithItsError)
{
    holder h(eli_test::sample());
    // A valid record is the base for the cases below, which replace its leading words: type at
    // byte 0, version at byte 4, template count at byte 8.
    const std::string bytes = written(h.set, 2);
    struct Case {
        std::string bytes;
        const char *message;
    };
    // The last two cases end right after the changed word, so the refusal has to come from that
    // word and not from what would follow it.
    const Case cases[] = {
        {le32(2093840) + bytes.substr(4), "Incorrect file type"},
        {bytes.substr(0, 4) + le32(3) + bytes.substr(8), "Unknown version"},
        {bytes.substr(0, 4) + le32(0), "Unknown version"},
        {bytes.substr(0, 8) + le32(-5), "negative template count"},
    };
    // Ids past the symbol table would be read out of bounds once poured into a builder.
    struct Change {
        void (*change)(eli *);
        const char *message;
    };
    // The sample has two symbols, with ids 0 and 1. So 2 is the first id out of range and 7 lies
    // well past it. The third change overwrites the mark that closes the last trigger.
    const Change changes[] = {
        {[](eli *s) { s->trigger_symbols[1] = 7; }, "a trigger names no symbol"},
        {[](eli *s) { s->dependency_pairs[0] = 2; }, "a dependency names no symbol"},
        {[](eli *s) { s->trigger_stream.back() = 4; }, "does not end its last trigger"},
    };
    for (const Change &c : changes) {
        SCOPED_TRACE(c.message);
        holder bad(eli_test::sample());
        c.change(bad.set);
        ErrorRecorder errors;
        // written expects success, so the writer accepts these records as they are and the refusal
        // must come from the reader.
        EXPECT_EQ(read_bytes(written(bad.set, 2)), nullptr);
        EXPECT_TRUE(errors.any_contains(c.message)) << errors.last();
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        ErrorRecorder errors;
        EXPECT_EQ(read_bytes(c.bytes), nullptr);
        EXPECT_TRUE(errors.any_contains(c.message)) << errors.last();
    }
    // Every cut of the record fails with an error, never a crash or a half record.
    for (size_t cut = 0; cut < bytes.size(); cut += 7) {
        SCOPED_TRACE(cut);
        ErrorRecorder errors;
        // Steps of 7 bytes cut four-byte words at every offset: 7, 14, 21 and 28 leave 3, 2, 1 and
        // 0 bytes of a word. The loop stops short of the full size, since the whole record would
        // be read.
        EXPECT_EQ(read_bytes(bytes.substr(0, cut)), nullptr);
        EXPECT_GT(errors.count(), 0u);
    }
}

TEST_F(EliFile, FilesRoundTripAndWriteErrorsFail)
{
    qv_test::ScratchDir dir;
    holder h(eli_test::sample());
    const std::string path = dir.path() + "/set.eli";
    ASSERT_EQ(save_eli(path.c_str(), h.set), 1);
    const std::string file = bytes_of_file(path);
    // Counting back from the end skips whatever save_eli puts ahead of the record. No date is set
    // in this test, so the current write date has to select version 2 for the bytes to match.
    EXPECT_EQ(file.substr(file.size() - written(h.set, 2).size()), written(h.set, 2));
    holder back(load_eli(path.c_str()));
    ASSERT_NE(back.set, nullptr);
    EXPECT_EQ(describe(back.set), describe(h.set));

    ErrorRecorder errors;
    EXPECT_EQ(load_eli((dir.path() + "/missing.eli").c_str()), nullptr);
    const std::string other = dir.path() + "/other.bin";
    FILE *f = std::fopen(other.c_str(), "wb");
    // A well-formed type word of another kind, so that load_eli meets a file that exists but holds
    // something else.
    write_file_type(f, 1, 12345);
    std::fclose(f);
    EXPECT_EQ(load_eli(other.c_str()), nullptr);
    // A missing file and a file of another type both give null without an error message. The count
    // is taken before the failing saves below, which may report theirs.
    EXPECT_EQ(errors.count(), 0u);
    EXPECT_EQ(save_eli((dir.path() + "/no/such/dir.eli").c_str(), h.set), 0);

    // On Linux /dev/full opens normally, but writing to it fails as on a full disk.
    FILE *full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    // Without a buffer the failure shows at the write itself. With one, a short record could seem
    // written until the stream is flushed.
    std::setvbuf(full, nullptr, _IONBF, 0);
    EXPECT_EQ(savef_eli(full, h.set), 0);
    p_fclose(full);
    // save_eli opens the path itself, so here a failure that shows only at the flush or the close
    // must also reach the result.
    EXPECT_EQ(save_eli("/dev/full", h.set), 0);
}

TEST_F(EliFile, AccessorsGiveNamesAndRefuseWhatIsNotThere)
{
    holder h(eli_test::sample());
    d_string *out = init_d_string(8);
    EXPECT_EQ(get_nb_concepts_eli(h.set), 2u);
    EXPECT_STREQ(get_ith_concept_name_eli(out, 1, h.set), "CITY");
    // With two concepts the valid indexes are 0 and 1, so 2 is the first one past the end.
    EXPECT_EQ(get_ith_concept_name_eli(out, 2, h.set), nullptr);
    // A concept name is built in the caller's buffer and is refused without one. A predicate name,
    // below, is given even when the buffer is null.
    EXPECT_EQ(get_ith_concept_name_eli(nullptr, 0, h.set), nullptr);
    EXPECT_EQ(get_nb_predicates_eli(h.set), 1u);
    EXPECT_STREQ(get_ith_predicate_name_eli(nullptr, 0, h.set), "lives_in(PERSON, CITY)");
    EXPECT_STREQ(get_ith_predicate_name_eli(out, 0, h.set), "lives_in(PERSON, CITY)");
    EXPECT_EQ(get_ith_predicate_name_eli(out, 1, h.set), nullptr);
    // A null record counts as empty, so a loop over its names does not run.
    EXPECT_EQ(get_nb_concepts_eli(nullptr), 0u);
    EXPECT_EQ(get_nb_predicates_eli(nullptr), 0u);
    free_d_string(out);
}

// The builder's view of one trigger, letters by name (numbers past the program pointer).
std::string builder_trigger(li_builder *b, uint32_t t)
{
    std::string out = b->symbol_names[b->trigger_symbols[t]] + "/" + std::to_string(int(b->trigger_types[t])) + ":";
    d_string *name = init_d_string(16);
    // Two states decide whether a number is shown as a letter. field is true only for the one
    // value after LI_START_FIELD, while letters turns false at LI_TOP_SET_PROG_POINTER and stays
    // so to the end of the trigger.
    bool letters = true, field = false;
    for (const uint32_t *l = get_trigger_sequence_li_builder(b, t); *l != LI_TRIGGER_LONG_END; l++) {
        // The alphabet may also have a letter numbered like an operand, so the states are tested
        // before the name is looked up. In "LI_START_FIELD 1 paris" the 1 is a field id and must
        // not turn into the name of letter 1.
        if (letters && !field && getDString_alph_o(b->alphabet, name, *l) == 1)
            out += std::string(" ") + get_buff_d_string(name);
        else
            out += " " + std::to_string(*l);
        // The states change after the output, so a marker is itself shown by name and only what
        // follows it is affected.
        field = *l == LI_START_FIELD;
        letters = letters && *l != LI_TOP_SET_PROG_POINTER;
    }
    free_d_string(name);
    return out;
}

TEST_F(EliPour, TheFirstSetIsPouredInAsItIs)
{
    holder h(eli_test::sample());
    builder_holder bh;
    li_builder *b = bh.b;
    b->extension_mode = 1;   // records the dependency pairs it is given
    ASSERT_EQ(populate_li_builder_from_eli(b, h.set, bh.e), 1);
    // Pointers are compared: the builder works on the set's own alphabet, which is why letters and
    // trigger stream can be taken over without translation.
    EXPECT_EQ(b->alphabet, h.set->alphabet);
    EXPECT_EQ(b->own_sentence_tokenizer, 1u);
    ASSERT_EQ(b->nb_triggers, 3u);
    EXPECT_EQ(b->trigger_stream, h.set->trigger_stream);
    EXPECT_EQ(builder_trigger(b, 0), "PERSON/0: smith");
    EXPECT_EQ(builder_trigger(b, 1), "CITY/0: LI_START_FIELD 1 paris LI_TOP_SET_PROG_POINTER 3");
    EXPECT_EQ(b->nb_type1_triggers, 1);
    EXPECT_EQ(b->program_index.at("main.pli"), 0u);
    EXPECT_EQ(b->program_paths, std::vector<std::string>{""});
    EXPECT_EQ(get_symbol_id_li_builder(b, "CITY"), 1u);
    EXPECT_EQ(b->symbol_letters, h.set->symbol_letters);
    // The pairs are stored flat, the dependent symbol first: 1, 0 says that CITY depends on
    // PERSON.
    EXPECT_EQ(b->dependency_pairs, (std::vector<uint32_t>{1, 0}));
    EXPECT_EQ(b->nb_enabled, 1u);
    EXPECT_EQ(b->nb_export_tokens, 1u);
    EXPECT_EQ(b->stemming_map.size(), 1u);
    EXPECT_EQ(b->nb_fields, 3u);
    EXPECT_EQ(b->field_ids.at("body"), 1u);
    EXPECT_EQ(b->default_fields_id, 2u);
    EXPECT_EQ(b->nb_fullpaths, 1u);
    EXPECT_EQ(b->predicate_text_index.count("lives_in(PERSON, CITY)"), 1u);
    // The concept must also be known to the classifier builder, not only to the symbol table.
    EXPECT_NE(get_concept_id_from_name_li_classifier_builder(b->classifier, "CITY"), LI_CLASSIFIER_BUILDER_NONE);
    EXPECT_EQ(b->template_index.at("T_CITY"), 0u);
    EXPECT_EQ(b->template_params_length, 4u);
}

TEST_F(EliPour, ASetReadFromItsFileTakesTheProjectsNewNames)
{
    holder h(eli_test::sample());
    // Unlike the sample, this record has an alphabet rebuilt from the bytes, which must still
    // accept new names once the builder uses it.
    holder back(read_bytes(written(h.set, 2)));
    ASSERT_NE(back.set, nullptr);
    builder_holder bh;
    ASSERT_EQ(populate_li_builder_from_eli(bh.b, back.set, bh.e), 1);
    EXPECT_EQ(builder_trigger(bh.b, 0), "PERSON/0: smith");
    // The project built on it adds its own names after the set's.
    const uint32_t known = get_letter_li_builder(bh.b, "CITY");
    // Asking for an unknown name adds it. The new letter must lie above the known ones, since the
    // poured tables refer to letters by number, and asking again must give the same letter.
    const uint32_t added = get_letter_li_builder(bh.b, "RIVER");
    EXPECT_NE(added, QV_NONE);
    EXPECT_GT(added, known);
    EXPECT_EQ(get_letter_li_builder(bh.b, "RIVER"), added);
    // PERSON and CITY hold ids 0 and 1, so the first symbol of the project gets 2.
    EXPECT_EQ(register_symbol_li_builder(bh.b, "RIVER", LI_SYMBOL_CONCEPT), 2u);
}

TEST_F(EliPour, AFurtherSetIsMergedByName)
{
    holder first(eli_test::sample());
    // The second set shares PERSON with the first and has its own second concept, program and
    // field, so the merge meets both known and new names.
    holder second(eli_test::sample({"PERSON", "TOWN", "second.pli", "text"}));
    builder_holder bh;
    li_builder *b = bh.b;
    b->extension_mode = 1;
    ASSERT_EQ(populate_li_builder_from_eli(b, first.set, bh.e), 1);
    // Only the first set may be taken as it is. From the second on, its ids and letters have to be
    // translated to the builder's, because both sets count from 0.
    ASSERT_EQ(update_li_builder_with_eli(b, second.set, bh.e), 1);

    // The shared concept is one symbol; the second set's concept comes after.
    EXPECT_EQ(b->nb_symbols, 3u);
    EXPECT_EQ(get_symbol_id_li_builder(b, "PERSON"), 0u);
    EXPECT_EQ(get_symbol_id_li_builder(b, "TOWN"), 2u);
    // Programs: the second set's is found by name after the first set's.
    EXPECT_EQ(b->program_index.at("main.pli"), 0u);
    EXPECT_EQ(b->program_index.at("second.pli"), 1u);
    EXPECT_EQ(b->program_names[1], "second.pli");
    // Triggers: both sets' PERSON triggers name one symbol; the field id goes through the
    // field's name to the builder's new field; the program operand is copied unchanged.
    const struct {
        uint32_t trigger;
        const char *text;
    } triggers[] = {
        {0, "PERSON/0: smith"},
        {1, "CITY/0: LI_START_FIELD 1 paris LI_TOP_SET_PROG_POINTER 3"},
        {2, "CITY/1: PERSON"},
        {3, "PERSON/0: smith"},
        {4, "TOWN/0: LI_START_FIELD 3 paris LI_TOP_SET_PROG_POINTER 3"},
        {5, "TOWN/1: PERSON"},
    };
    // ASSERT is needed because builder_trigger reads the trigger tables without a range check.
    ASSERT_EQ(b->nb_triggers, 6u);
    for (const auto &t : triggers)
        EXPECT_EQ(builder_trigger(b, t.trigger), t.text);
    // The texts would match even if PERSON had been registered twice, so the ids themselves are
    // compared.
    EXPECT_EQ(b->trigger_symbols[0], b->trigger_symbols[3]);
    EXPECT_EQ(b->field_ids.at("text"), 3u);
    EXPECT_EQ(b->nb_fields, 4u);
    // Field 0 has the same name in both sets and keeps its id, whereas field 1 of the second set
    // became 3 in trigger 4 above.
    EXPECT_EQ(get_mapped_eli_field_id_li_builder_engine(bh.e, second.set, 0), 0u);
    // Dependencies: TOWN on PERSON, by the builder's ids.
    EXPECT_EQ(b->dependency_pairs, (std::vector<uint32_t>{1, 0, 2, 0}));
    EXPECT_EQ(nb_elt_hash_long(b->enabled), 1u);   // PERSON enabled by both, held once
    EXPECT_EQ(b->nb_export_tokens, 2u);
    EXPECT_EQ(b->stemming_map.at(get_letter_li_builder(b, "TOWN")), 1u);
    EXPECT_EQ(b->nb_fullpaths, 1u);   // both chains end in CAPITAL: the first holds
    EXPECT_EQ(b->predicate_text_index.count("lives_in(PERSON, TOWN)"), 1u);
    EXPECT_EQ(b->nb_default_fields, 2u);   // title and body, once each
    // Templates: the next index, its parameters after the first set's.
    EXPECT_EQ(b->template_index.at("T_TOWN"), 1u);
    // The first template owns parameters 0 to 3, so the second starts at 4 and the total becomes
    // 8.
    EXPECT_EQ(b->template_first_param[1], 4u);
    EXPECT_EQ(b->template_params_length, 8u);
    EXPECT_EQ(b->own_sentence_tokenizer, 1u);
}

TEST_F(EliPour, ATriggerOnAnUnknownFieldFailsTheMerge)
{
    holder first(eli_test::sample());
    holder second(eli_test::sample({"PERSON", "TOWN", "second.pli", "text"}));
    // Trigger 1 begins with LI_START_FIELD, so the value one past its start is the field id.
    second.set->trigger_stream[second.set->trigger_starts[1] + 1] = 9;   // no field 9
    builder_holder bh;
    ASSERT_EQ(populate_li_builder_from_eli(bh.b, first.set, bh.e), 1);
    ErrorRecorder errors;
    // The field id is translated through its name, and an id without a name has no translation, so
    // the merge gives 0 instead of copying the number.
    EXPECT_EQ(update_li_builder_with_eli(bh.b, second.set, bh.e), 0);
    EXPECT_TRUE(errors.any_contains("Invalid field id in li trigger translation")) << errors.last();
    // A null builder or a null set is refused with 0 and is not read.
    EXPECT_EQ(populate_li_builder_from_eli(nullptr, first.set, bh.e), 0);
    EXPECT_EQ(update_li_builder_with_eli(bh.b, nullptr, bh.e), 0);
}

}  // namespace
