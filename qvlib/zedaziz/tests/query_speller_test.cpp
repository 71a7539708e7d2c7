// Tests of the query speller: its stored form with and without default context, absent
// triggers, the reader's errors and the writer on a failing device, the file's header, and
// the -speller_config text configuration: keys, paths, the dispatch of its lines, the
// ending conditions and the errors of parts that do not load.

#include "zedaziz/query_speller/query_speller.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "qvstd/qv_defs.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string.h"
#include "zedaziz/query_speller/query_speller_context.h"
#include "zedaziz/query_speller/query_speller_image.h"
#include "zedaziz/speller/speller_thread_image.h"
#include "zedaziz/tests/query_speller_test_support.h"

namespace {

using qv_test::le32;

// Assembles query spellers from small parts, writes them as bytes or files, reads them back
// through the binary and text loaders, and checks the record, the bytes stored again and the
// messages caught by an ErrorRecorder. The text configuration tests call write_configuration_parts
// first and then from_text; both use the folder dir_, so bare names in a text find the parts.
// Speller kinds are registered once for the suite, while the folder is new for each test. Each
// test releases what it built, and a loaded speller goes with the owner number found in it.
class QuerySpellerTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { register_speller_test_kinds(); }

    // The context comes back with no use taken by the test. Handed to qs_test::assembled, it gets
    // one use and belongs to the speller, so the later rm_query_speller(qs, 0) covers it too. Each
    // call rewrites the same "context.cfg".
    query_speller_context *context_of(const std::string &text)
    {
        return load_from_config_file_query_speller_context(dir_.write("context.cfg", text).c_str());
    }

    // The files a text configuration names: the stored query speller "qs.bin" (no special
    // speller), the thread speller "en.ts", the dictionary speller "en.rs".
    void write_configuration_parts()
    {
        query_speller *qs = qs_test::assembled(0, false, nullptr);
        qs_test::write_query_speller_file(dir_, "qs.bin", qs);
        rm_query_speller(qs, 0);
        qs_test::write_thread_speller_file(dir_, "en.ts");
        qs_test::write_rspeller_file(dir_, "en.rs");
        // "en.ss" is a fourth part, a thread speller written as a memory image for the dispatch
        // test. No "en.srs" or "qs.sqs" is written, which is why the rows naming those expect an
        // open error.
        thread_speller *ts = qs_test::tiny_thread_speller();
        EXPECT_EQ(create_mmapfile_thread_speller(ts, dir_.at("en.ss").c_str(), nullptr), 1);
        rm_thread_speller(ts, 0);
    }

    // Each call overwrites "speller.cfg", so a test can load several texts in turn. The result is
    // null when the load fails; otherwise the caller releases it.
    query_speller *from_text(const std::string &text)
    {
        return load_txt_query_speller(dir_.write("speller.cfg", text).c_str());
    }

    qv_test::ScratchDir dir_;
};

TEST_F(QuerySpellerTest, TheStoredFormWithAndWithoutDefaultContextReadsBackAlike)
{
    for (bool with_context : {false, true}) {
        query_speller_context *c = with_context ? context_of("LANGUAGES:en,fr\nBLOCKING_CHAR:@\n") : nullptr;
        query_speller *qs = qs_test::assembled(2, false, c);
        const std::string bytes = qs_test::stored_query_speller(qs);
        // Three 32-bit little-endian numbers open the stored form: the type at byte 0, the version
        // 1 at byte 4 and the number of special spellers, here 2, at byte 8.
        EXPECT_EQ(bytes.substr(0, 12), le32(QUERY_SPELLER_TYPE) + le32(1) + le32(2));
        if (with_context) {
            EXPECT_NE(bytes.find(le32(QUERY_SPELLER_CONTEXT_TYPE) + le32(QUERY_SPELLER_CONTEXT_TYPE)),
                      std::string::npos);
        } else {
            // Without a context the stored form ends in this mark instead of a context. The
            // corrupt file test replaces the same last four bytes by 5.
            EXPECT_EQ(bytes.substr(bytes.size() - 4), le32(100000000));
        }
        query_speller *back = qs_test::read_query_speller_from(bytes);
        ASSERT_NE(back, nullptr) << with_context;
        EXPECT_EQ(back->nb_special, 2u);
        // assembled gives speller i the limit 3 + i, so the two slots must come back as 3 and 4,
        // in that order.
        EXPECT_EQ(back->max_query_words[0], 3u);
        EXPECT_EQ(back->max_query_words[1], 4u);
        EXPECT_EQ(back->max_words_trigger, 4u);
        EXPECT_NE(back->first_triggers[1], nullptr);
        EXPECT_NE(back->next_triggers[1], nullptr);
        EXPECT_NE(back->html_tokenizer, nullptr);
        EXPECT_EQ(back->default_context != nullptr, with_context);
        if (with_context) {
            EXPECT_EQ(back->default_context->nb_languages, 2u);
            EXPECT_EQ(back->default_context->blocking['@'], 1);
        }
        // The language choice borrows the query tokenizer when it has none.
        EXPECT_EQ(back->ms->lid->short_text_tokenizer, back->tokenizer);
        // Storing the copy again and comparing all bytes also covers stored fields that the checks
        // above do not look at.
        EXPECT_EQ(qs_test::stored_query_speller(back), bytes);
        rm_query_speller(back, 0);
        rm_query_speller(qs, 0);   // with the context it took
    }
}

TEST_F(QuerySpellerTest, AStreamThatCannotTellItsLengthIsReadToo)
{
    query_speller *qs = qs_test::assembled(2, false, context_of("LANGUAGES:en\n"));
    const std::string bytes = qs_test::stored_query_speller(qs);
    rm_query_speller(qs, 0);
    ASSERT_LT(bytes.size(), 65536u);   // within one pipe buffer
    // A pipe cannot seek, so the reader cannot learn the length by going to the end and back. The
    // whole round trip has to work from plain sequential reads.
    FILE *pipe = qv_test::pipe_of(bytes);
    ASSERT_NE(pipe, nullptr);
    qv_test::ErrorRecorder errors;
    query_speller *back = read_query_speller(pipe);
    p_fclose(pipe);
    ASSERT_NE(back, nullptr) << errors.last();
    EXPECT_EQ(back->nb_special, 2u);
    EXPECT_NE(back->default_context, nullptr);
    EXPECT_EQ(qs_test::stored_query_speller(back), bytes);
    rm_query_speller(back, 0);
}

TEST_F(QuerySpellerTest, AnAbsentTriggerIsStoredAsAbsentAndReadBackAsAbsent)
{
    // With one_trigger set, speller 0 gets the first word "find0" but no "next0", so
    // next_triggers[0] stays null while first_triggers[0] is filled.
    query_speller *qs = qs_test::assembled(1, true, nullptr);
    const std::string bytes = qs_test::stored_query_speller(qs);
    query_speller *back = qs_test::read_query_speller_from(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_NE(back->first_triggers[0], nullptr);
    EXPECT_EQ(back->next_triggers[0], nullptr);
    EXPECT_EQ(qs_test::stored_query_speller(back), bytes);
    rm_query_speller(back, 0);
    rm_query_speller(qs, 0);
}

TEST_F(QuerySpellerTest, TheWriterSurvivesEveryFailingWrite)
{
    query_speller *qs = qs_test::assembled(1, true, context_of("LANGUAGES:en\n"));
    // The callback turns the writer's result into success or failure, so a write that fails must
    // show in the return value and not just in the stream.
    qv_test::run_write_failure_loop([&](FILE *s) { return write_query_speller(s, qs) == 1; }, 300);
    rm_query_speller(qs, 0);
    query_speller *empty = init_query_speller();
    qv_test::ErrorRecorder errors;
    // A speller fresh from init_query_speller has no parts to store. Besides the result 0, the
    // empty output shows that the refusal comes before even the type number is written.
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *s) { EXPECT_EQ(write_query_speller(s, empty), 0); }), "");
    EXPECT_FALSE(errors.last().empty());
    // A save that fails leaves no file, and a folder that is not there is named.
    const std::string unwritten = dir_.at("unwritten.bin");
    EXPECT_EQ(save_query_speller(unwritten.c_str(), empty), 0);
    // Opening for reading is the test of absence: null means that the failed save left nothing
    // under this name.
    FILE *left = fopen(unwritten.c_str(), "rb");
    EXPECT_EQ(left, nullptr);
    if (left != nullptr)
        fclose(left);
    const std::string nowhere = dir_.at("absent/qs.bin");
    EXPECT_EQ(save_query_speller(nowhere.c_str(), empty), 0);
    EXPECT_EQ(errors.last(), nowhere + ": cannot open file\n");
    rm_query_speller(empty, 0);
    // A special speller slot left empty is refused too, before anything is written.
    query_speller *holed = qs_test::assembled(1, false, nullptr);
    // The pointer is kept aside while nb_special still says 1, so the writer meets a counted slot
    // that is null. It must be put back before the release, or the thread speller would leak.
    thread_speller *ts = holed->special[0];
    holed->special[0] = nullptr;
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *s) { EXPECT_EQ(write_query_speller(s, holed), 0); }), "");
    holed->special[0] = ts;
    rm_query_speller(holed, 0);
}

TEST_F(QuerySpellerTest, TheReaderFailsWholeOnAnyMissingOrCorruptPart)
{
    query_speller *qs = qs_test::assembled(1, false, context_of("LANGUAGES:en\n"));
    // The damage below is placed by offset: type at 0, version at 4, special count at 8, context
    // mark in the last four bytes. The closing loop cuts at every length near both ends and in
    // steps of 211 between, which keeps the number of reads small.
    const std::string bytes = qs_test::stored_query_speller(qs);
    rm_query_speller(qs, 0);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(qs_test::read_query_speller_from(le32(7) + bytes.substr(4)), nullptr);
    EXPECT_EQ(errors.last(), "Unknown object type\n");
    EXPECT_EQ(qs_test::read_query_speller_from(bytes.substr(0, 4) + le32(3) + bytes.substr(8)), nullptr);
    EXPECT_EQ(errors.last(), "Unknown version (3)\n");
    // As an unsigned count, -1 is 4294967295, far more spellers than the bytes can hold. Only the
    // null result is checked here, not a message.
    EXPECT_EQ(qs_test::read_query_speller_from(bytes.substr(0, 8) + le32(-1) + bytes.substr(12)), nullptr);
    // A speller stored without context is needed here, since only then is the context mark the
    // last number of the bytes.
    query_speller *plain = qs_test::assembled(0, false, nullptr);
    const std::string without_context = qs_test::stored_query_speller(plain);
    rm_query_speller(plain, 0);
    EXPECT_EQ(qs_test::read_query_speller_from(without_context.substr(0, without_context.size() - 4) + le32(5)),
              nullptr);
    EXPECT_EQ(errors.last(), "Corrupt query speller file: context mark 5.\n");
    // Cut anywhere, the read fails rather than giving a speller with a part missing.
    for (size_t n = 0; n < bytes.size(); n += (n < 64 || bytes.size() - n < 300 ? 1 : 211))
        EXPECT_EQ(qs_test::read_query_speller_from(bytes.substr(0, n)), nullptr) << n;
}

TEST_F(QuerySpellerTest, AFileIsCheckedByItsHeaderAndAcquiredForTheThread)
{
    query_speller *qs = qs_test::assembled(1, false, nullptr);
    const std::string path = qs_test::write_query_speller_file(dir_, "qs.bin", qs);
    rm_query_speller(qs, 0);
    // The second argument becomes the owner of the query speller and also of its special spellers
    // and its multi speller, as the next three checks show.
    query_speller *loaded = load_query_speller(path.c_str(), 9);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->owner, 9);
    EXPECT_EQ(loaded->special[0]->owner, 9);
    EXPECT_EQ(loaded->ms->owner, 9);
    rm_query_speller(loaded, 3);   // not the owner: nothing
    // Reading the record here is valid only because the release with owner 3 was refused. The
    // release with 9 on the next line is the real one.
    EXPECT_EQ(loaded->owner, 9);
    rm_query_speller(loaded, 9);

    qv_test::ErrorRecorder errors;
    // The header is well formed up to its type, 99, and sixteen zero bytes follow, so the failure
    // comes from the unknown type and not from a file that ends too soon.
    const std::string other = dir_.write("other.bin", le32(1) + le32(99) + std::string(16, '\0'));
    EXPECT_EQ(load_query_speller(other.c_str(), 0), nullptr);
    EXPECT_EQ(errors.last(), other + ": unknown file type\n");
    const std::string absent = dir_.at("absent.bin");
    EXPECT_EQ(load_query_speller(absent.c_str(), 0), nullptr);
    EXPECT_EQ(errors.last(), absent + ": cannot open file\n");
    EXPECT_EQ(get_mmap_query_speller("x.sqs"), nullptr);
    EXPECT_EQ(errors.last(), "x.sqs: cannot open file\n");
}

// ---------------------------------------------------------------- text configuration

TEST_F(QuerySpellerTest, KeysKeepABlankBeforeTheColonAndBareNamesOpenBesideTheConfiguration)
{
    write_configuration_parts();
    qv_test::ErrorRecorder errors;
    // Bare names are read in the configuration's folder; a name with a separator as written.
    query_speller *qs = from_text("# a comment\n\nBINDATA=  qs.bin\r\nen :en.ts\n  de:" + dir_.at("en.ts") +
                                  ", EXCLUDED_WORDS=absent-list\n");
    EXPECT_EQ(qs, nullptr);   // the word list does not exist: the line fails whole
    EXPECT_TRUE(errors.any_contains("de:"));

    // The key runs up to the colon: "en :" gives "en " with its blank, while the blanks before
    // "de" are dropped. So "en" without the blank finds nothing below.
    qs = from_text("BINDATA=qs.bin\nen :en.ts\n  de:" + dir_.at("en.ts") + "\n");
    ASSERT_NE(qs, nullptr);
    EXPECT_EQ(qs->speller_keys, 1);
    EXPECT_NE(get_speller_for_lang_query_speller(qs, "en "), nullptr);
    EXPECT_EQ(get_speller_for_lang_query_speller(qs, "en"), nullptr);
    EXPECT_NE(get_speller_for_lang_query_speller(qs, "de"), nullptr);
    query_speller_context *c = create_default_context_query_speller(qs);
    EXPECT_EQ(set_active_key_query_speller_context(c, "de", qs), 1);
    // "de" stands on the second key line, and positions count from 0, so choosing it sets
    // thread_key to 1.
    EXPECT_EQ(c->thread_key, 1);
    rm_query_speller_context(c, 0);
    rm_query_speller(qs, qs->owner);
}

TEST_F(QuerySpellerTest, LinesDispatchByWhatTheyHold)
{
    write_configuration_parts();
    struct Case {
        std::string text;
        bool loads;
        // Looked for in every recorded message, not just the last. An empty string skips the
        // check, so it does not claim silence: the row whose "en en.ts" line is skipped with a
        // warning has "" too.
        const char *error;        // a part of the last error or warning ("" for none)
    };
    // Order and kind both matter. A key line before BINDATA ends in "Missing BINDATA" even though
    // BINDATA follows. A line without a colon fails the load when it names an ".rs" file, but is
    // passed over when it names a ".ts" file.
    const Case cases[] = {
        {"BINDATA=qs.bin\nen: en.rs\n", true, ""},                              // a dictionary speller
        {"BINDATA=qs.bin\nen: en.srs\n", false, "en.srs: cannot open file\n"},  // its memory image, mapped
        {"BINDATA=qs.sqs\n", false, "qs.sqs: cannot open file\n"},              // a query speller image, mapped
        {"BINDATA=qs.bin\nen: en.ss\n", true, ""},                              // a thread speller image
        {"BINDATA=qs.bin\nen: en.ts\n", true, ""},                              // a thread speller
        {"BINDATA=qs.bin\nen en.rs\n", false, "en en.rs"},                      // no colon after the key
        {"BINDATA=qs.bin\nen: absent.rs\n", false, "en: absent.rs"},            // data that is not there
        {"BINDATA=qs.bin\nen en.ts\nfr: en.ts\n", true, ""},                    // skipped with a warning
        {"en: en.ts\nBINDATA=qs.bin\n", false, "Missing BINDATA\n"},
        {"en: en.rs\nBINDATA=qs.bin\n", false, "Missing BINDATA\n"},
        {"BINDATA=absent.bin\nen: en.ts\n", false, "absent.bin: cannot open file\n"},
        {"BINDATA=qs.bin\nCHMAP=absent.map\nen: en.ts\n", false, "absent.map"},
    };
    for (const Case &c : cases) {
        // A new recorder for each row keeps a message of one row from satisfying the next.
        qv_test::ErrorRecorder errors;
        query_speller *qs = from_text(c.text);
        EXPECT_EQ(qs != nullptr, c.loads) << c.text;
        if (*c.error != '\0') {
            EXPECT_TRUE(errors.any_contains(c.error)) << c.text << " gave " << errors.last();
        }
        if (qs != nullptr && c.text.find("en.ss") != std::string::npos) {
            EXPECT_NE(get_speller_for_lang_query_speller(qs, "en"), nullptr);
        }
        // ".srs" does not contain ".rs", so image rows do not enter here. A dictionary speller
        // must be reachable both by its key and as the thread speller of its language.
        if (qs != nullptr && c.text.find(".rs") != std::string::npos) {
            EXPECT_NE(get_rspeller_from_key_query_speller(qs, "en"), nullptr);
            EXPECT_NE(get_speller_for_lang_query_speller(qs, "en"), nullptr);
        }
        // Failed rows come through here too, so the owner is read only when there is a speller.
        rm_query_speller(qs, qs != nullptr ? qs->owner : 0);
    }
}

TEST_F(QuerySpellerTest, EndingConditionsAndTheMainDictionaryWarning)
{
    write_configuration_parts();
    dir_.write("excluded.txt", "zoo\n");
    struct Case {
        std::string text;
        bool loads;
        bool warned;   // "No main dictionary loaded"
    };
    // The warning does not depend on the load failing. In the second row "en" names a dictionary,
    // yet the "fr" line, which has options but no speller file, still brings it; BINDATA alone
    // does so as well.
    const Case cases[] = {
        // CHMAP before BINDATA ends the reading: the later lines are not applied.
        {"CHMAP=absent.map\nBINDATA=qs.bin\nen: en.rs\n", false, true},
        {"BINDATA=qs.bin\nen: en.rs\nfr: EXCLUDED_WORDS=excluded.txt\n", true, true},
        {"BINDATA=qs.bin\nen: en.rs\n", true, false},
        {"BINDATA=qs.bin\nen: en.ts, EXCLUDED_WORDS=excluded.txt\n", true, false},
        {"BINDATA=qs.bin\n", true, true},
    };
    for (const Case &c : cases) {
        qv_test::ErrorRecorder errors;
        query_speller *qs = from_text(c.text);
        EXPECT_EQ(qs != nullptr, c.loads) << c.text;
        // Comparing with c.warned checks both directions: the rows marked false prove that the
        // warning is absent.
        EXPECT_EQ(errors.any_starts_with("No main dictionary loaded"), c.warned) << c.text;
        rm_query_speller(qs, qs != nullptr ? qs->owner : 0);
    }
    qv_test::ErrorRecorder errors;
    const std::string absent = dir_.at("absent.cfg");
    EXPECT_EQ(load_txt_query_speller(absent.c_str()), nullptr);
    EXPECT_EQ(errors.last(), absent + ": cannot open file\n");
}

TEST_F(QuerySpellerTest, ExcludedWordsAndTheUserDictionaryAreAccepted)
{
    write_configuration_parts();
    dir_.write("excluded.txt", "qzx\n");
    dir_.write("user.dic", "wxq\n");
    qv_test::ErrorRecorder errors;
    query_speller *qs = from_text("BINDATA=qs.bin\nen: en.ts,EXCLUDED_WORDS=excluded.txt, USER_DIC=user.dic\n");
    ASSERT_NE(qs, nullptr) << errors.last();
    const uint32_t position = get_info_hash_string("en", qs->ms->keys);
    // This must stop the test before the position is used, since a key that was not found would
    // index outside secondary.
    ASSERT_LT(position, qs->ms->nb_positions);
    const thread_speller *ts = qs->ms->secondary[position];
    ASSERT_NE(ts->accepted, nullptr);
    // Words from EXCLUDED_WORDS and from USER_DIC end up in the same accepted table of the thread
    // speller: "qzx" comes from the first list and "wxq" from the second.
    EXPECT_NE(get_info_hash_string("qzx", ts->accepted), QV_NONE);
    EXPECT_NE(get_info_hash_string("wxq", ts->accepted), QV_NONE);
    rm_query_speller(qs, qs->owner);

    // A user dictionary that does not open fails the whole load and the line is named.
    qv_test::ErrorRecorder missing;
    // The word list on this line exists and only the user dictionary is absent, so the failure can
    // be put down to USER_DIC. The message must quote the line as written.
    const std::string line = "en: en.ts,EXCLUDED_WORDS=excluded.txt, USER_DIC=absent.dic";
    EXPECT_EQ(from_text("BINDATA=qs.bin\n" + line + "\n"), nullptr);
    EXPECT_TRUE(missing.any_contains("absent.dic: cannot open file\n")) << missing.last();
    EXPECT_TRUE(missing.any_contains(line)) << missing.last();
}

}   // namespace
