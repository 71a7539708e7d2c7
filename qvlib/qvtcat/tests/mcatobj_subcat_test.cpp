// Tests of the sub-category generator: creation from its files, its record in every version
// (cut, damaged, failing writes, its own file), and the proposals, by lookup of known items
// and by the votes of an item's documents.
#include "qvtcat/mcatobj/mcatobj_subcat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mcatobj_subcat_fixture.h"

namespace {

using namespace mcatobj_subcat_test;

// ---------------------------------------------------------------- creation

TEST(McatobjSubcatCreate, KeysValuesSecondValuesAndTheirFiles)
{
    qv_test::ScratchDir dir;
    // Five lines, three keys. The field before the first ':' is dropped and may be empty, the key
    // may hold a space, and the value may be empty. The blank line is passed over like the one
    // with too few colons, so neither leaves a gap in the numbering.
    const std::string key_file = dir.write("keys", "x:sport:Sports: all\n"
                                                   "only:one colon\n"
                                                   "\n"
                                                   ":vehicle:\n"
                                                   "y:a b::c\n");
    // The blank line is not counted here either: "second" gets number 1, not 2.
    const std::string seconds = dir.write("seconds", "first\n\nsecond\n");
    mcatobj *sample = mcatobj_sample::make_full(dir.path());
    const std::string categoriser = dir.at("sample.mcatobj");
    ASSERT_EQ(save_mcatobj(categoriser.c_str(), sample), 1);
    // The sample is released once saved, so the generator below gets its categoriser from the file
    // alone.
    rm_mcatobj(sample, 0);
    clmatcher *cm = known_items_of({{"alpha", "sport"}});
    const std::string known = dir.at("known.cm");
    ASSERT_EQ(save_clmatcher(known.c_str(), cm), 1);
    rm_clmatcher(cm, 0);

    generator_guard made{create_mcatobj_subcat_generator(key_file.c_str(), categoriser.c_str(), known.c_str(),
                                                         seconds.c_str())};
    ASSERT_NE(made.g, nullptr);
    // The line with one ':' takes no number; the value keeps everything after the second ':'.
    const static_hash_string *keys = get_rules_mcatobj_subcat_generator(made.g);
    ASSERT_EQ(keys->nb_keys, 3u);
    EXPECT_EQ(get_info_static_hash_string("sport", keys), 0u);
    EXPECT_EQ(get_info_static_hash_string("vehicle", keys), 1u);
    EXPECT_EQ(get_info_static_hash_string("a b", keys), 2u);
    ASSERT_EQ(made.g->key_values->nb_strings, 3u);
    EXPECT_STREQ(get_at_static_d_strings(0, made.g->key_values), "Sports: all");
    EXPECT_STREQ(get_at_static_d_strings(1, made.g->key_values), "");
    EXPECT_STREQ(get_at_static_d_strings(2, made.g->key_values), ":c");
    ASSERT_EQ(made.g->second_values->nb_strings, 2u);
    EXPECT_STREQ(get_at_static_d_strings(1, made.g->second_values), "second");
    EXPECT_EQ(get_nb_cats_mcatobj(made.g->categoriser), 2u);
    EXPECT_NE(made.g->known_items, nullptr);

    // A null name for the known items or the second values leaves that part out and is no error,
    // unlike a name that cannot be opened.
    generator_guard bare{create_mcatobj_subcat_generator(key_file.c_str(), categoriser.c_str(), nullptr, nullptr)};
    ASSERT_NE(bare.g, nullptr);
    EXPECT_EQ(bare.g->known_items, nullptr);
    EXPECT_EQ(bare.g->second_values, nullptr);

    qv_test::ErrorRecorder errors;
    const std::string missing = dir.at("none");
    EXPECT_EQ(create_mcatobj_subcat_generator(missing.c_str(), categoriser.c_str(), nullptr, nullptr), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + missing + ".\n");
    EXPECT_EQ(create_mcatobj_subcat_generator(key_file.c_str(), categoriser.c_str(), nullptr, missing.c_str()),
              nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + missing + ".\n");
    // A categoriser or known-items file that does not load leaves no half-made generator.
    EXPECT_EQ(create_mcatobj_subcat_generator(key_file.c_str(), missing.c_str(), nullptr, nullptr), nullptr);
    EXPECT_EQ(create_mcatobj_subcat_generator(key_file.c_str(), categoriser.c_str(), missing.c_str(), nullptr),
              nullptr);
    // The key file is not optional: null in its place gives no generator.
    EXPECT_EQ(create_mcatobj_subcat_generator(nullptr, categoriser.c_str(), nullptr, nullptr), nullptr);
}

// A key refused for want of memory must not leave a generator that lacks it.
TEST(McatobjSubcatCreate, RefusedAllocationsGiveNullOrEveryKey)
{
    qv_test::ScratchDir dir;
    // Enough keys that the table grows past its first room while they are added.
    std::string lines;
    for (int i = 0; i < 1500; i++)
        lines += "x:key" + std::to_string(i) + ":value\n";
    const std::string key_file = dir.write("keys", lines);
    mcatobj *sample = mcatobj_sample::make_full(dir.path());
    const std::string categoriser = dir.at("sample.mcatobj");
    ASSERT_EQ(save_mcatobj(categoriser.c_str(), sample), 1);
    rm_mcatobj(sample, 0);
    qv_test::ErrorRecorder errors;
    // Refuses the first allocation, then the second, and so on. The loop has no fixed end: if
    // creation made 200 allocations, rounds 1 to 200 would each lose one, and round 201 would run
    // undisturbed and leave the loop.
    for (uint64_t nth = 1;; nth++) {
        mcatobj_subcat_generator *g = nullptr;
        bool failed = false;
        {
            // The refusal is confined to this block, so the release of the generator and the
            // test's own checks allocate normally. Whether it struck has to be asked before the
            // block ends.
            qv_test::FailNthAllocation failing(nth);
            g = create_mcatobj_subcat_generator(key_file.c_str(), categoriser.c_str(), nullptr, nullptr);
            failed = failing.failed();
        }
        generator_guard made{g};
        // A generator may come out in spite of a refusal, but then it must be whole. The keys are
        // numbered from 0, so the last of the 1500 has number 1499; a key dropped on the way would
        // show in the count or in that number.
        if (g != nullptr) {
            const static_hash_string *keys = get_rules_mcatobj_subcat_generator(g);
            ASSERT_EQ(keys->nb_keys, 1500u) << "allocation " << nth;
            EXPECT_EQ(get_info_static_hash_string("key1499", keys), 1499u) << "allocation " << nth;
        }
        if (!failed)
            break;
    }
}

// ---------------------------------------------------------------- record and file

struct McatobjSubcatFile : ::testing::Test {
    // Declared before the generator because members are initialised in that order and the
    // generator is built in this directory. GoogleTest makes a new fixture for each test, so a
    // test may alter full.g without affecting the others.
    qv_test::ScratchDir dir;
    generator_guard full{full_generator(dir.path())};
};

TEST_F(McatobjSubcatFile, EveryVersionReadsBackAndWritesTheSameBytes)
{
    // The optional parts a version has room for: known items from 2, key values from 3, second
    // values from 4. The keys and the categoriser are in all four.
    struct Case {
        int32_t version;
        bool values, known, seconds;
    };
    for (const Case &c : {Case{1, false, false, false}, Case{2, false, true, false}, Case{3, true, true, false},
                          Case{4, true, true, true}}) {
        SCOPED_TRACE(c.version);
        const std::string bytes = bytes_of(full.g, c.version);
        // A record opens with its type tag and its version, four bytes each with the low byte
        // first. The tests below patch these two fields by position.
        EXPECT_EQ(bytes.substr(0, 8), le32(34045675) + le32(c.version));
        generator_guard back{read_bytes(bytes)};
        ASSERT_NE(back.g, nullptr);
        EXPECT_EQ(back.g->key_values != nullptr, c.values);
        EXPECT_EQ(back.g->known_items != nullptr, c.known);
        EXPECT_EQ(back.g->second_values != nullptr, c.seconds);
        EXPECT_EQ(get_info_static_hash_string("vehicle", back.g->keys), 1u);
        EXPECT_EQ(get_nb_cats_mcatobj(back.g->categoriser), 2u);
        // Writing the generator read back in the same version must reproduce the record, which
        // also covers content that the checks above do not look at.
        EXPECT_EQ(bytes_of(back.g, c.version), bytes);
    }
    // Without known items and second values: the absent tag and a 0 flag.
    rm_clmatcher(full.g->known_items, 0);
    // Cleared after the release because the fixture's guard would otherwise release it a second
    // time.
    full.g->known_items = nullptr;
    rm_static_d_strings(full.g->second_values, 0);
    full.g->second_values = nullptr;
    const std::string bytes = bytes_of(full.g, 4);
    // These two numbers close the record: with nothing stored for either part, the tag and the
    // flag take up its last eight bytes.
    EXPECT_EQ(bytes.substr(bytes.size() - 8), le32(100000000) + le32(0));
    generator_guard back{read_bytes(bytes)};
    ASSERT_NE(back.g, nullptr);
    EXPECT_EQ(back.g->known_items, nullptr);
    EXPECT_EQ(back.g->second_values, nullptr);
}

TEST_F(McatobjSubcatFile, VersionByDateAndTheTagsReadersAccept)
{
    // Each version holds from its first day onwards: 20120119 gives 4 and the day before gives 3.
    // Date 0 stands for no date and gives the newest version.
    for (const auto &[date, version] : std::vector<std::pair<int32_t, int32_t>>{
             {0, 4}, {20120119, 4}, {20120118, 3}, {20090512, 3}, {20090511, 2}, {20031104, 2}, {20031103, 1},
             {1, 1}})
        EXPECT_EQ(version_for_date_mcatobj_subcat_generator(date), version) << date;
    // The stamp is shared by the whole process and decides which version the plain writer picks,
    // so it is put back at once; other tests count on version 4.
    const int32_t previous = get_qv_write_time_stamp();
    set_qv_write_time_stamp(20100101);
    const std::string dated = qv_test::bytes_written_by(
        [&](FILE *f) { EXPECT_EQ(write_mcatobj_subcat_generator(f, full.g), 1); });
    set_qv_write_time_stamp(previous);
    // 20100101 lies between 20090512 and 20120118, hence version 3.
    EXPECT_EQ(dated.substr(4, 4), le32(3));

    // Any tag other than 100000000 starts the known items; any non-zero flag the second values.
    // Version 4 is version 3 and the flag; version 3 puts the key values before the tag.
    std::string bytes = bytes_of(full.g, 4);
    const size_t v1 = bytes_of(full.g, 1).size(), v2 = bytes_of(full.g, 2).size(), v3 = bytes_of(full.g, 3).size();
    // Version 3 differs from version 2 only by the key values, so v3 - v2 is their size, and they
    // sit where version 1 would end. With sizes of 1000, 1200 and 1260 the key values take 60
    // bytes and the tag is at 1060.
    const size_t tag_at = v1 + (v3 - v2);
    ASSERT_EQ(bytes.substr(tag_at, 4), le32(3402938));
    bytes.replace(tag_at, 4, le32(7));
    // The flag is the first thing version 4 adds, so it starts exactly where version 3 ends.
    const size_t flag_at = v3;
    ASSERT_EQ(bytes.substr(flag_at, 4), le32(1));
    bytes.replace(flag_at, 4, le32(-3));
    generator_guard back{read_bytes(bytes)};
    ASSERT_NE(back.g, nullptr);
    EXPECT_NE(back.g->known_items, nullptr);
    EXPECT_NE(back.g->second_values, nullptr);
}

TEST_F(McatobjSubcatFile, DamagedAndCutRecordsGiveNull)
{
    qv_test::ErrorRecorder errors;
    const std::string bytes = bytes_of(full.g, 4);
    // Only the type tag is changed, by one; the rest of the record is good, so the refusal can
    // come from nothing else.
    EXPECT_EQ(read_bytes(le32(34045676) + bytes.substr(4)), nullptr);
    EXPECT_EQ(errors.last(), "Incorrect file type");
    // The values just outside the range 1 to 4, and a negative one. The bytes from 8 on stay as
    // they were.
    for (int32_t version : {0, 5, -1}) {
        EXPECT_EQ(read_bytes(le32(34045675) + le32(version) + bytes.substr(8)), nullptr);
        EXPECT_EQ(errors.last(), "Unknown version");
    }
    // Whichever part a cut falls in, the reader must give null and not a generator with parts
    // lacking.
    for (size_t n : qv_test::failure_points(bytes.size(), 400))
        EXPECT_EQ(read_bytes(bytes.substr(0, n)), nullptr) << n;
    // A stream that cannot tell its size, and one whose device fails.
    FILE *pipe = qv_test::pipe_of(bytes.substr(0, 4000));
    EXPECT_EQ(read_mcatobj_subcat_generator(pipe), nullptr);
    fclose(pipe);
    FILE *failing = qv_test::stream_failing_after(bytes.substr(0, 300));
    EXPECT_EQ(read_mcatobj_subcat_generator(failing), nullptr);
    fclose(failing);
    EXPECT_EQ(read_mcatobj_subcat_generator(nullptr), nullptr);
}

TEST_F(McatobjSubcatFile, FailingWritesAreReported)
{
    // The smallest and the largest layout. The loop gives back the bytes of the write that finally
    // succeeds, which must equal an undisturbed one: earlier failures may not alter the generator.
    for (int32_t version : {1, 4}) {
        SCOPED_TRACE(version);
        const std::string whole = qv_test::run_write_failure_loop(
            [&](FILE *f) { return write_version_mcatobj_subcat_generator(f, full.g, version) == 1; }, 64);
        EXPECT_EQ(whole, bytes_of(full.g, version));
    }
    EXPECT_EQ(write_version_mcatobj_subcat_generator(stdout, full.g, 5), 0);
    EXPECT_EQ(write_version_mcatobj_subcat_generator(stdout, full.g, 0), 0);
    qv_test::ErrorRecorder errors;
    // Taken out to make the generator incomplete and put back at the end, so that the fixture
    // still releases it.
    mcatobj *categoriser = full.g->categoriser;
    full.g->categoriser = nullptr;
    EXPECT_EQ(write_mcatobj_subcat_generator(stdout, full.g), 0);
    EXPECT_EQ(errors.last(), "Incomplete sub-category generator cannot be written\n");
    full.g->categoriser = categoriser;
}

// Read from an old record, the values live in the keys table: a newer version would lose
// them, so the writer stays at version 2.
TEST_F(McatobjSubcatFile, WithoutKeyValuesTheWriterKeepsVersionTwo)
{
    generator_guard old{read_bytes(bytes_of(full.g, 2))};
    ASSERT_NE(old.g, nullptr);
    // The date stamp alone would choose version 4 here; the lack of key values overrides it.
    const std::string written = qv_test::bytes_written_by(
        [&](FILE *f) { EXPECT_EQ(write_mcatobj_subcat_generator(f, old.g), 1); });
    EXPECT_EQ(written, bytes_of(full.g, 2));
    // Second values beside no key values have no layout to go to.
    old.g->second_values = mcatobj_test::texts_of({"x"});
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(write_version_mcatobj_subcat_generator(stdout, old.g, 4), 0);
    EXPECT_EQ(errors.last(), "Incomplete sub-category generator cannot be written\n");
}

TEST_F(McatobjSubcatFile, StandAloneFile)
{
    const std::string path = dir.at("gen.subcat");
    ASSERT_EQ(save_mcatobj_subcat_generator(path.c_str(), full.g), 1);
    // The file is a leading 1, the type tag and then the complete record. As the record opens with
    // the same tag, the tag stands there twice.
    EXPECT_EQ(qv_test::bytes_of_file(path), le32(1) + le32(34045675) + bytes_of(full.g, 4));
    generator_guard loaded{load_mcatobj_subcat_generator(path.c_str())};
    ASSERT_NE(loaded.g, nullptr);
    EXPECT_EQ(get_info_static_hash_string("sport", loaded.g->keys), 0u);

    qv_test::ErrorRecorder errors;
    const std::string missing = dir.at("none");
    EXPECT_EQ(load_mcatobj_subcat_generator(missing.c_str()), nullptr);
    // This message has no line break at its end, unlike the one creation gives for a file it
    // cannot open.
    EXPECT_EQ(errors.last(), "Unable to open " + missing + ".");
    // The leading 1 is right and only the type differs, so the loader gets as far as the tag
    // before it refuses.
    const std::string other = dir.write("other", le32(1) + le32(34389));
    EXPECT_EQ(load_mcatobj_subcat_generator(other.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unknown file type in " + other + ".");
    EXPECT_EQ(save_mcatobj_subcat_generator(dir.at("no/such/dir").c_str(), full.g), 0);
}

// ---------------------------------------------------------------- proposals

TEST(McatobjSubcatVote, VotesAddUpOverDocumentsAndTheBestThirtyStay)
{
    // 32 categories in one document, vote 1 each; c0 alone in k more documents gathers
    // 1 + k. Past 30 taken, a vote below 0.15 of the best ends the walk: 1 < 0.15 × 7.
    Voting v(std::vector<float>(32, 1.0f));
    std::string all;
    for (int k = 0; k < 32; k++)
        all += "w" + std::to_string(k) + " ";
    const std::string every = v.doc("all", all);
    std::string docs = every;
    for (int k = 0; k < 6; k++)
        docs += "*" + v.doc("only" + std::to_string(k), "w0");
    // Cuts the list at its last '*', which drops one of the six single-word documents. c0 then has
    // 1 + 5 = 6 votes and the limit is 0.15 × 6 = 0.9, so the votes of 1 still pass.
    const std::string five = every + docs.substr(every.size(), docs.rfind('*') - every.size());
    const std::vector<Item> items = v.run("plain*:" + every + "\nfive*:" + five + "\nsix*:" + docs + "\n");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].count, 32) << "more than 30 votes within reach of the best are all taken";
    EXPECT_EQ(items[1].count, 32);
    EXPECT_EQ(items[1].keys.substr(0, 3), "c0$");
    // One more document takes c0 to 7 and the limit to 1.05. The votes of 1 now fall below it, and
    // the walk ends as soon as 30 are taken.
    EXPECT_EQ(items[2].count, 30);
    EXPECT_EQ(items[2].keys.substr(0, 3), "c0$");
    EXPECT_EQ(items[2].values.substr(0, 3), "v0$");
    EXPECT_EQ(items[2].seconds, "");
}

TEST(McatobjSubcatVote, ADocumentsRowsStopAtTheFirstShareBelowTheFloor)
{
    // Rows a 1.0, b 0.1, c 0.05: b's share falls short, so c is never looked at; b keeps
    // the vote entry it got first and, with fewer than 30 taken, comes along with vote 0.
    Voting v({1.0f, 0.1f, 0.05f});
    // A share is the row's relevancy divided by the highest in the same document: 1.0 / 1.0 = 1
    // for c0 and 0.1 / 1.0 = 0.1 for c1.
    const std::string d = v.doc("d", "w0 w1 w2");
    // The extra parentheses keep the commas in the braced list from being read as further macro
    // arguments.
    EXPECT_EQ(v.run("x*:" + d + "\n"), (std::vector<Item>{{"x", 2, "c0$c1$", "v0$v1$", ""}}));
    // Shares add up over documents: c2's row alone in a document has share 1.
    const std::string e = v.doc("e", "w2");
    const std::string f = v.doc("f", "w2");
    // c2 gets 0.05 / 0.05 = 1 from each of the two short documents and nothing from d, so its 2
    // votes put it before c0 with 1 and c1 with 0.
    EXPECT_EQ(v.run("x*:" + d + "*" + e + "*" + f + "\n"),
              (std::vector<Item>{{"x", 3, "c2$c0$c1$", "v2$v0$v1$", ""}}));
}

TEST(McatobjSubcatVote, ATopRelevancyOfZeroOrBelowCastsNoVote)
{
    // Dividing by such a top would mislead: 0 / 0 has no value, and with a top of -1 the row at -2
    // would get a share of 2 and beat the best one.
    for (float top : {0.0f, -1.0f}) {
        SCOPED_TRACE(top);
        Voting v({top, top * 2, 1.0f});
        const std::string flat = v.doc("flat", "w0 w1");
        const std::string good = v.doc("good", "w2");
        // The flat document is passed over without spoiling the item: y still gets the vote of its
        // good document, and x is listed with a count of 0.
        EXPECT_EQ(v.run("x*:" + flat + "\ny*:" + flat + "*" + good + "\n"),
                  (std::vector<Item>{{"x", 0, "", "", ""}, {"y", 1, "c2$", "v2$", ""}}));
    }
}

TEST(McatobjSubcatVote, ListLinesDocumentsAndKeys)
{
    // c1 is no key; documents that are missing, empty or unnamed are left out; only the
    // first 4096 bytes of a document count.
    Voting v({1.0f, 0.5f, 0.25f}, 1);
    v.g->second_values = mcatobj_test::texts_of({"s0"});
    const std::string both = v.doc("both", "w0 w1");
    const std::string late = v.doc("late", std::string(4096, ' ') + "w2");
    const std::string empty = v.doc("empty", "");
    const std::string missing = v.dir.at("missing");
    // Line by line: without '*' there is no item, and without ':' after it there is none either
    // unless the name is a known item. What stands between '*' and ':' is ignored. "**" is an
    // empty document name and is skipped. An item whose documents yield nothing, or that names
    // none, is still listed with count 0.
    const std::vector<Item> items = v.run("no star here\n"
                                          "nocolon*" + both + "\n"
                                          "a/b/first*x:" + both + "**" + missing + "*" + empty + "\n"
                                          "\n"
                                          "second*:" + late + "*\n"
                                          "third*" + ":\n");
    EXPECT_EQ(items, (std::vector<Item>{{"a/b/first", 1, "c0$", "v0$", "s0$"},
                                        {"second", 0, "", "", ""},
                                        {"third", 0, "", "", ""}}));
    qv_test::ErrorRecorder errors;
    const std::string none = v.dir.at("no.list");
    // The outputs may be null here because the list cannot be opened and there is nothing to
    // store.
    EXPECT_EQ(expand_categories_mcatobj(none.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, v.g), 0);
    EXPECT_EQ(errors.last(), "Unable to open " + none + ".\n");
    EXPECT_EQ(expand_categories_mcatobj(none.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

// A known item takes its keys from the matcher and casts no votes, so it needs neither ':' nor
// documents. Its base name is what follows the last '/' or '\', while the item's name keeps the
// whole path.
TEST(McatobjSubcatVote, KnownItemsAreLookedUpByBaseName)
{
    Voting v({1.0f, 1.0f});
    v.g->second_values = mcatobj_test::texts_of({"s0", "s1"});
    v.g->known_items = known_items_of({{"alpha", "c1\tnokey\tc0"}});
    const std::string d = v.doc("d", "w0");
    const std::vector<Item> items = v.run("dir/sub/alpha*\n"
                                          "C:\\docs\\alpha*anything\n"
                                          "alpha*:" + d + "\n"
                                          "beta*:" + d + "\n");
    // The keys come in the order of the info, c1 before c0, and "nokey" is dropped because the
    // generator has no such key. Second values stay empty for known items although the generator
    // has them; the voted item beta does get "s0$".
    const Item known{"", 2, "c1$c0$", "v1$v0$", ""};
    ASSERT_EQ(items.size(), 4u);
    for (size_t i = 0; i < 3; i++) {
        Item expected = known;
        expected.name = items[i].name;
        EXPECT_EQ(items[i], expected) << i;
    }
    EXPECT_EQ(items[1].name, "C:\\docs\\alpha");
    EXPECT_EQ(items[3], (Item{"beta", 1, "c0$", "v0$", "s0$"}));
}

TEST(McatobjSubcatVote, ValuesFromTheKeysTableWithoutKeyValues)
{
    Voting v({1.0f});
    // The second argument is 1 here, where the numbered key tables pass 0: this table holds a text
    // for each key in place of a number.
    hash_string *h = init_hash_string(16, 1);
    add_string_elt_hash_string(h, "c0", "from keys");
    // The old table is released before its pointer is overwritten, and the new one gets a use of
    // its own, which the generator gives back when it is removed.
    rm_static_hash_string(v.g->keys, 0);
    v.g->keys = hash_string_to_static_hash_string(h);
    v.g->keys->count++;
    rm_hash_string(h, 0);
    rm_static_d_strings(v.g->key_values, 0);
    // With no key values the proposal takes the value from the keys table itself, as for a
    // generator read from a version 2 record.
    v.g->key_values = nullptr;
    const std::string d = v.doc("d", "w0");
    EXPECT_EQ(v.run("x*:" + d + "\n"), (std::vector<Item>{{"x", 1, "c0$", "from keys$", ""}}));
}

TEST(McatobjSubcatVote, VoteOrderIsDecreasing)
{
    // The struct is local to the test, so its fields must match the layout the comparison reads:
    // the vote first, then the number.
    struct pair {
        float vote;
        int32_t number;
    };
    // The greater vote has the greater number, so sorting by number would give the opposite signs.
    // Equal votes compare as 0 even with numbers 1 and 3: the number does not break ties.
    const pair big{2.0f, 1}, small{0.5f, 0}, same{2.0f, 3};
    EXPECT_EQ(compare_by_vote_weight(&big, &small), -1);
    EXPECT_EQ(compare_by_vote_weight(&small, &big), 1);
    EXPECT_EQ(compare_by_vote_weight(&big, &same), 0);
}

}  // namespace
