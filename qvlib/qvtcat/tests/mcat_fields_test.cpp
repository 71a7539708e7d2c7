// The field manager: numbering of named and default fields, the macro field, ignored and
// longest-match fields, and its stored record in every version a compatibility date picks,
// the older versions read from bytes laid out by hand, and damaged records.
#include "qvtcat/mcatrules/mcat_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvstd/common_options.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"
#include "qvstd/static_d_strings.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"

namespace {

// Owns a manager and the scratch index its default names are registered through, and releases both
// at the end of the scope, so a test that stops at a failed ASSERT still frees them. The helpers
// return the slot a name was given, or QV_NONE when the registration was refused.
struct Manager {
    mcat_field_manager *m = init_field_manager();
    hash_string *scratch = init_hash_string(31, 0);
    Manager() = default;
    // Takes over a manager that was read. This initializer replaces the default one of m, so no
    // fresh manager is made and lost. The pointer is null after a refused read, which is why the
    // tests assert on it before they use it.
    explicit Manager(mcat_field_manager *read) : m(read) {}
    ~Manager()
    {
        rm_mcat_field_manager(m, 0);
        free_hash_string(scratch);
    }
    // A copy would share both pointers, and its destructor would free them a second time.
    Manager(const Manager &) = delete;
    Manager &operator=(const Manager &) = delete;
    uint32_t named(const char *name) { return in_add_field_name(m, name); }
    uint32_t fallback(const char *name) { return in_add_default_field_name(m, name, scratch); }
};

// Everything a reader of the manager sees, in one comparable text.
std::string view(const mcat_field_manager *m)
{
    // nb_fields counts the named fields, while the loop runs over the slots, which include the one
    // the default fields share: three named fields and two default ones give slots 0 to 3.
    std::string out = "fields " + std::to_string(m->nb_fields) + ":";
    for (uint32_t i = 0; i < nb_slots_mcat_field_manager(m); i++) {
        const char *name = get_field_name_mcat_field_manager(i, m);
        out += " " + std::to_string(i) + "=" + name;
        // The slot table and the name index must agree in both directions, so a mismatch is put
        // into the text and fails the comparison there. The default slot has an empty name and is
        // left out of this check.
        if (*name != '\0' && get_field_number_mcat_field_manager(name, m) != i)
            out += "(index disagrees)";
        if (m->has_longest_match && get_at_dl_tab(m->longest_match, i) == 1)
            out += "*";
    }
    out += " | macro " + std::to_string(m->macro_field);
    // Absent without default fields, so a version 3 record, which turns them into a named field,
    // shows no default part after reading.
    if (m->nb_default_fields > 0) {
        out += " | default " + std::to_string(m->default_field) + ":";
        for (uint32_t i = 0; i < m->nb_default_fields; i++)
            out += std::string(" ") + get_at_d_strings(nullptr, m->default_field_names, i);
    }
    out += " | ignored " + std::to_string(m->nb_ignored_fields) + ":";
    for (uint32_t i = 0; i < m->nb_ignored_fields; i++)
        out += std::string(" [") + get_at_static_d_strings(i, m->ignored_fields) + "]";
    out += " | anchor " + std::to_string(m->anchor_individual_instances);
    return out;
}

// The writer picks its version from a shared write date, so the date is set around the write and
// the earlier one put back; otherwise later writes would use this layout too. EXPECT, unlike
// ASSERT, lets the restoring line run after a failed write.
std::string stored(const mcat_field_manager *m, int32_t date)
{
    const int32_t previous = get_qv_write_time_stamp();
    set_qv_write_time_stamp(date);
    std::string bytes = qv_test::bytes_written_by([&](FILE *s) { EXPECT_EQ(write_mcat_field_manager(s, m), 1); });
    set_qv_write_time_stamp(previous);
    return bytes;
}

// The caller owns the result, which is null for a record the reader refuses. The stream is closed
// before the return, so the manager must stand without it.
mcat_field_manager *read_bytes(const std::string &bytes)
{
    FILE *in = qv_test::stream_of(bytes);
    mcat_field_manager *m = read_mcat_field_manager(in);
    p_fclose(in);
    return m;
}

// The index counts 4-byte words from the start of the record, so it fits only where everything
// before has a length divisible by 4; after the names that need not hold. The caller makes sure
// that 4 * index + 4 bytes exist. The copy avoids reading through a misaligned pointer.
int32_t word_at(const std::string &bytes, size_t index)
{
    int32_t value = 0;
    memcpy(&value, bytes.data() + 4 * index, 4);
    return value;
}

// Appends the word in the machine's own byte order, the one word_at reads.
void add_word(std::string &bytes, int32_t value)
{
    bytes.append(reinterpret_cast<const char *>(&value), 4);
}

// A manager with everything set: named fields around the default fields, the macro field,
// longest-match marks, ignored fields and the anchor flag.
void fill(Manager &f, const qv_test::ScratchDir &dir)
{
    // The order of the calls fixes the numbers the expected texts rely on: title 0, tmac 1, slot 2
    // for both default fields, author/name 3.
    f.named("title");
    f.named("tmac");
    f.fallback("body");
    f.fallback("abstract");
    f.named("author/name");
    // The list is split at the comma alone, so the second entry keeps its leading space.
    add_ignore_fields_field_manager(f.m, "script, style");
    // Marks go to fields already registered, so the file is loaded after them. It mixes a CRLF
    // line, a name no field has, an empty line and a last line without an end; slots 3 and 0 are
    // marked.
    load_use_longest_match_config_file_field_manager(f.m, dir.write("longest", "author/name\r\nnone\n\ntitle").c_str());
    set_anchor_individual_field_instances(f.m, 1);
}

TEST(McatFields, NumbersAroundTheDefaultFields)
{
    {
        Manager f;
        // The first default name reserves slot 0 and the later ones share it. The repeated title
        // is not counted again, so the count is 2. Named fields then start at 1, and nb_fields
        // leaves the default slot out.
        EXPECT_EQ(f.fallback("title"), 0u);
        EXPECT_EQ(f.fallback("body"), 0u);
        EXPECT_EQ(f.fallback("title"), 0u);
        EXPECT_EQ(f.m->nb_default_fields, 2u);
        EXPECT_EQ(f.named("author"), 1u);
        EXPECT_EQ(f.named("date"), 2u);
        EXPECT_EQ(f.m->nb_fields, 2u);
    }
    {
        Manager f;
        // Here the default slot is reserved after two named fields, so c gets number 3 although it
        // is the third named field.
        EXPECT_EQ(f.named("a"), 0u);
        EXPECT_EQ(f.named("b"), 1u);
        EXPECT_EQ(f.fallback("body"), 2u);
        EXPECT_EQ(f.named("c"), 3u);
        EXPECT_EQ(get_field_name_mcat_field_manager(3, f.m), std::string("c"));
        EXPECT_EQ(get_field_name_mcat_field_manager(2, f.m), std::string(""));   // the default slot
        EXPECT_EQ(get_field_name_mcat_field_manager(4, f.m), std::string(""));   // no such slot
        EXPECT_EQ(get_field_name_mcat_field_manager(QV_NONE, f.m), std::string(""));
    }
    {
        // Without a scratch index the stored default names are compared.
        Manager f;
        EXPECT_EQ(in_add_default_field_name(f.m, "body", nullptr), 0u);
        EXPECT_EQ(in_add_default_field_name(f.m, "body", nullptr), 0u);
        EXPECT_EQ(f.m->nb_default_fields, 1u);
    }
}

TEST(McatFields, MacroFieldAndKnownNames)
{
    Manager f;
    EXPECT_EQ(f.m->macro_field, MCAT_NO_FIELD);
    f.named("x");
    // Registering this very name is what sets the macro field; the field gets an ordinary number
    // like the others.
    EXPECT_EQ(f.named("tmac"), 1u);
    EXPECT_EQ(f.m->macro_field, 1u);
    // Kept to show that a known name gives back its number without appending anything to the
    // stored names.
    const uint32_t length = f.m->names_length;
    EXPECT_EQ(f.named("x"), 0u);
    EXPECT_EQ(f.m->nb_fields, 2u);
    EXPECT_EQ(f.m->names_length, length);
    EXPECT_EQ(f.m->field_flags[1], 0);
    // Many fields: the per-slot arrays grow and keep what they held.
    for (int i = 0; i < 500; i++)
        f.named(("f" + std::to_string(i)).c_str());
    // x and tmac hold 0 and 1, so f0 gets 2 and f499 gets 501.
    EXPECT_EQ(get_field_name_mcat_field_manager(501, f.m), std::string("f499"));
    EXPECT_EQ(get_field_name_mcat_field_manager(1, f.m), std::string("tmac"));
}

TEST(McatFields, IgnoredAndLongestMatchFields)
{
    qv_test::ScratchDir dir;
    Manager f;
    f.named("title");
    f.named("body");
    // Splitting trims nothing and drops nothing: the empty piece between the two commas counts as
    // well, which makes four entries.
    EXPECT_EQ(add_ignore_fields_field_manager(f.m, "a, b,,c"), 1);
    EXPECT_EQ(view(f.m).substr(view(f.m).find("ignored")), "ignored 4: [a] [ b] [] [c] | anchor 0");
    // A null list is a valid request: it empties the list and reports success.
    EXPECT_EQ(add_ignore_fields_field_manager(f.m, nullptr), 1);
    EXPECT_EQ(f.m->nb_ignored_fields, 0u);

    // A missing file reports 0 and leaves the flag off, so no marks come into use.
    EXPECT_EQ(load_use_longest_match_config_file_field_manager(f.m, dir.at("missing").c_str()), 0);
    EXPECT_EQ(f.m->has_longest_match, 0u);
    // A name without a field is no error, and body is recognized despite the carriage return after
    // it.
    EXPECT_EQ(load_use_longest_match_config_file_field_manager(f.m, dir.write("l", "body\r\nunknown\n\n").c_str()), 1);
    EXPECT_EQ(f.m->has_longest_match, 1u);
    EXPECT_EQ(get_at_dl_tab(f.m->longest_match, 0), 0);
    EXPECT_EQ(get_at_dl_tab(f.m->longest_match, 1), 1);
}

// Each date, the version it picks and what survives it.
TEST(McatFields, RoundTripInEveryVersion)
{
    qv_test::ScratchDir dir;
    Manager f;
    fill(f, dir);
    const std::string full = view(f.m);
    ASSERT_EQ(full, "fields 3: 0=title* 1=tmac 2= 3=author/name* | macro 1 | default 2: body abstract"
                    " | ignored 2: [script] [ style] | anchor 1");
    struct Case {
        int32_t date;
        int32_t version;
        std::string expected;
    };
    // The anchor flag is the last character of the text, so swapping that digit gives what version
    // 6 keeps.
    const std::string no_anchor = full.substr(0, full.size() - 1) + "0";
    const std::string no_ignored = "fields 3: 0=title* 1=tmac 2= 3=author/name* | macro 1 | default 2: body abstract"
                                   " | ignored 0: | anchor 0";
    // The dates stand on both sides of each change: 20070927 is the first day of version 7,
    // 20070926 the last of version 6. Date 0 picks version 7. Before 20061115 the default slot is
    // written as a field named "all", so the field count rises from 3 to 4 and the default names
    // are lost.
    const Case cases[] = {
        {0, 7, full},
        {20090101, 7, full},
        {20070927, 7, full},
        {20070926, 6, no_anchor},
        {20070817, 6, no_anchor},
        {20070816, 5, no_ignored},
        {20070215, 5, no_ignored},
        {20070214, 4, no_ignored},
        {20061115, 4, no_ignored},
        {20061114, 3, "fields 4: 0=title* 1=tmac 2=all 3=author/name* | macro 1 | ignored 0: | anchor 0"},
        {19990101, 3, "fields 4: 0=title* 1=tmac 2=all 3=author/name* | macro 1 | ignored 0: | anchor 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.date);
        EXPECT_EQ(version_for_date_mcat_field_manager(c.date), c.version);
        const std::string bytes = stored(f.m, c.date);
        // word_at checks no bounds, so the type and version words must be known to exist first.
        ASSERT_GE(bytes.size(), 8u);
        EXPECT_EQ(word_at(bytes, 0), MCAT_FIELD_MANAGER_TYPE);
        EXPECT_EQ(word_at(bytes, 1), c.version);
        Manager back(read_bytes(bytes));
        ASSERT_NE(back.m, nullptr);
        EXPECT_EQ(view(back.m), c.expected);
        // What was read writes the same bytes again.
        EXPECT_EQ(stored(back.m, c.date), bytes);
        // A stream that cannot tell its length reads the same.
        FILE *pipe = qv_test::pipe_of(bytes);
        ASSERT_NE(pipe, nullptr);
        Manager piped(read_mcat_field_manager(pipe));
        // Closed before the assertion, which would otherwise leave the stream open after a failed
        // read.
        p_fclose(pipe);
        ASSERT_NE(piped.m, nullptr);
        EXPECT_EQ(view(piped.m), c.expected);
    }
}

TEST(McatFields, OnlyDefaultFields)
{
    Manager f;
    f.fallback("title");
    f.fallback("body");
    {
        SCOPED_TRACE("before 20061115");
        Manager back(read_bytes(stored(f.m, 20061114)));
        ASSERT_NE(back.m, nullptr);
        // Version 3 has no place for default names, so both become the single field "all", whose
        // stored name takes 4 bytes with its terminator.
        EXPECT_EQ(view(back.m), "fields 1: 0=all | macro 100000000 | ignored 0: | anchor 0");
        EXPECT_EQ(back.m->names_length, 4u);
        EXPECT_EQ(back.m->field_flags[0], 0);
    }
    // These dates pick versions 7, 6, 5 and 4, which all keep the default names.
    for (int32_t date : {0, 20070817, 20070215, 20061115}) {
        SCOPED_TRACE(date);
        const std::string bytes = stored(f.m, date);
        Manager back(read_bytes(bytes));
        ASSERT_NE(back.m, nullptr);
        EXPECT_EQ(view(back.m), view(f.m));
        // The next named field still skips the default slot.
        EXPECT_EQ(back.named("x"), 1u);
    }
    // From version 5 on, the presence flags leave the tables out: flag 0, names length 0, flag 0.
    const std::string v7 = stored(f.m, 0);
    // These indexes hold because no name offsets or names are stored here, so the name index
    // follows straight after the second flag, at word 8.
    EXPECT_EQ(word_at(v7, 5), 0);
    EXPECT_EQ(word_at(v7, 6), 0);
    EXPECT_EQ(word_at(v7, 7), 0);
    EXPECT_EQ(word_at(v7, 8), HASH_STRING_FILE_TYPE);
}

// An older record of default fields alone may carry names no field uses; the newer layouts
// leave the names out for such a manager, so its rewrite must not promise them.
TEST(McatFields, DefaultFieldsAloneWithStrayNamesRewrite)
{
    Manager f;
    f.fallback("body");
    std::string bytes = stored(f.m, 20061115);
    ASSERT_EQ(word_at(bytes, 1), 4);
    ASSERT_EQ(word_at(bytes, 5), 0);   // the names length, the names following
    const int32_t stray = 4;
    // The names length sits at byte 20 and the names start at byte 24. Raising the length to 4 and
    // inserting 4 bytes keeps the record well formed, so the reader takes it.
    memcpy(&bytes[4 * 5], &stray, 4);
    // The explicit length keeps the terminator; built from the literal alone, the string would
    // stop before it and be one byte short of the length just stored.
    bytes.insert(4 * 6, std::string("abc\0", 4));
    qv_test::ErrorRecorder errors;
    Manager back(read_bytes(bytes));
    ASSERT_NE(back.m, nullptr);
    // Versions 7, 6 and 5. A rewrite that announced 4 bytes of names and then left them out would
    // make the reader take the bytes that follow for names and lose its place.
    for (int32_t date : {0, 20070817, 20070215}) {
        SCOPED_TRACE(date);
        Manager again(read_bytes(stored(back.m, date)));
        ASSERT_NE(again.m, nullptr);
        EXPECT_EQ(view(again.m), view(f.m));
    }
}

TEST(McatFields, EmptyManagerRoundTrips)
{
    Manager f;
    // One date for each of the versions 7 down to 3. Version 3 adds no "all" field here, since
    // there are no default fields for it to stand for.
    for (int32_t date : {0, 20070817, 20070215, 20061115, 20061114}) {
        SCOPED_TRACE(date);
        Manager back(read_bytes(stored(f.m, date)));
        ASSERT_NE(back.m, nullptr);
        EXPECT_EQ(view(back.m), view(f.m));
    }
}

// Gives the bytes of a name index that maps each name to its position in the list, for records put
// together by hand.
std::string index_stream(const std::vector<std::string> &names)
{
    hash_string *index = init_hash_string(MCAT_FIELD_NAME_INDEX_SIZE, 0);
    for (size_t i = 0; i < names.size(); i++)
        add_elt_hash_string(index, names[i].c_str(), static_cast<uint32_t>(i));
    std::string bytes = qv_test::bytes_written_by([&](FILE *s) { EXPECT_EQ(write_hash_string(s, index), 1); });
    free_hash_string(index);
    return bytes;
}

// Versions 1 and 2 as their layout says: no macro field stored, so a field named "tmac" there
// stays an ordinary field.
TEST(McatFields, ReadsTheOldestVersions)
{
    for (int32_t version : {1, 2}) {
        SCOPED_TRACE(version);
        std::string bytes;
        add_word(bytes, MCAT_FIELD_MANAGER_TYPE);
        add_word(bytes, version);
        // Two fields, the offsets of their names, 0 and 6, and the names length 11: "title" takes
        // 6 bytes with its terminator and "tmac" takes 5.
        add_word(bytes, 2);
        add_word(bytes, 0);
        add_word(bytes, 6);
        add_word(bytes, 11);
        bytes.append("title\0tmac\0", 11);
        bytes += index_stream({"title", "tmac"});
        // A version 1 record ends after these two zero words.
        add_word(bytes, 0);
        add_word(bytes, 0);
        if (version == 2) {
            // Version 2 goes on with the longest-match part: a word saying that marks follow, then
            // 0 for title and 1 for tmac, hence the star in the expected text.
            add_word(bytes, 1);
            add_word(bytes, 0);
            add_word(bytes, 1);
        }
        Manager back(read_bytes(bytes));
        ASSERT_NE(back.m, nullptr);
        EXPECT_EQ(view(back.m), version == 1 ? "fields 2: 0=title 1=tmac | macro 100000000 | ignored 0: | anchor 0"
                                             : "fields 2: 0=title 1=tmac* | macro 100000000 | ignored 0: | anchor 0");
    }
}

// The stored layouts as kept files: each still reads to the same manager and is written again
// byte for byte under a date that picks its version.
TEST(McatFields, ReadsTheKeptLayouts)
{
    // In these records the default slot is number 1, between named fields, so version 3 shows
    // "all" in the middle.
    const std::string v4_v5 = "fields 3: 0=title* 1= 2=tmac 3=author/name | macro 2 | default 1: body abstract"
                              " | ignored 0: | anchor 0";
    struct Case {
        const char *file;
        int32_t date;
        std::string expected;
    };
    const Case cases[] = {
        {"mcat_fields_v7.bin", 0,
         "fields 3: 0=title* 1= 2=tmac 3=author/name | macro 2 | default 1: body abstract"
         " | ignored 2: [script] [style] | anchor 1"},
        {"mcat_fields_v6.bin", 20070817,
         "fields 3: 0=title* 1= 2=tmac 3=author/name | macro 2 | default 1: body abstract"
         " | ignored 2: [script] [style] | anchor 0"},
        {"mcat_fields_v5.bin", 20070215, v4_v5},
        {"mcat_fields_v4.bin", 20061115, v4_v5},
        {"mcat_fields_v3.bin", 20061114, "fields 4: 0=title* 1=all 2=tmac 3=author/name | macro 2 | ignored 0: | anchor 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string kept =
            qv_test::bytes_of_file(qv_test::source_path(std::string("qvlib/qvtcat/tests/testdata/") + c.file));
        ASSERT_FALSE(kept.empty());
        Manager back(read_bytes(kept));
        ASSERT_NE(back.m, nullptr);
        EXPECT_EQ(view(back.m), c.expected);
        // The expected bytes come from a file and not from the writer under test, so a change made
        // alike in reader and writer, which a round trip would let pass, fails here.
        EXPECT_EQ(stored(back.m, c.date), kept);
    }
}

TEST(McatFields, RefusesDamagedRecords)
{
    qv_test::ScratchDir dir;
    Manager f;
    fill(f, dir);
    // In place before the first read, because the reports are looked up after both loops.
    qv_test::ErrorRecorder errors;
    for (int32_t date : {0, 20070817, 20070215, 20061115, 20061114}) {
        SCOPED_TRACE(date);
        const std::string bytes = stored(f.m, date);
        // Every cut leaves an incomplete record.
        for (size_t cut = 0; cut < bytes.size(); cut++) {
            mcat_field_manager *m = read_bytes(bytes.substr(0, cut));
            EXPECT_EQ(m, nullptr) << cut;
            // The pointer is null when the test passes; the call releases a manager the reader
            // should not have returned.
            rm_mcat_field_manager(m, 0);
        }
    }
    std::string bytes = stored(f.m, 0);
    struct Patch {
        size_t word;
        int32_t value;
        const char *why;
    };
    // The word numbers follow from what fill registers: word 3 is the field count, words 6 to 9
    // are the name offsets of the four slots and word 10 is the names length. A count of -1 is
    // 0xFFFFFFFF unsigned, and one more for the default slot wraps to 0. An offset equal to the
    // names length points just past the last byte.
    const Patch patches[] = {
        {0, 39873, "type code"},
        {1, 8, "version"},
        {1, 0, "version"},
        {3, 0x20000000, "field count beyond the bytes left"},
        {3, -1, "field count that wraps the slot count"},
        {6, static_cast<int32_t>(f.m->names_length), "name offset at the end of the names"},
        {10, 2000000000, "names length beyond the bytes left"},
    };
    for (const Patch &p : patches) {
        SCOPED_TRACE(p.why);
        // A fresh copy for each patch, so that a refusal has one cause.
        std::string bad = bytes;
        memcpy(&bad[4 * p.word], &p.value, 4);
        mcat_field_manager *m = read_bytes(bad);
        EXPECT_EQ(m, nullptr);
        rm_mcat_field_manager(m, 0);
    }
    EXPECT_TRUE(errors.any_starts_with("Truncated field manager"));
    EXPECT_TRUE(errors.any_starts_with("Corrupt field manager record"));
    EXPECT_TRUE(errors.any_starts_with("Incorrect file type (39873)"));
    EXPECT_TRUE(errors.any_starts_with("Unknown version (8)"));
}

// A registration refused for memory leaves the manager as it was: what it writes reads back,
// and the same registration later succeeds.
TEST(McatFields, RefusedRegistrationLeavesTheManagerWhole)
{
    struct Step {
        const char *name;
        bool is_default;
    };
    // The order gives each step a different starting point: body reserves the default slot,
    // abstract joins it, tmac also sets the macro field, and author is numbered behind them all.
    const Step steps[] = {{"title", false}, {"body", true}, {"abstract", true}, {"tmac", false}, {"author", false}};
    qv_test::ErrorRecorder errors;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        // Moves the refused allocation one further each round, until the registration finishes
        // without reaching it and the loop ends.
        for (uint64_t nth = 1; nth < 40; nth++) {
            SCOPED_TRACE(nth);
            Manager f;
            for (const Step &before : steps) {
                // Both loops refer to elements of the same array, so comparing addresses finds the
                // step under test.
                if (&before == &step)
                    break;
                before.is_default ? f.fallback(before.name) : f.named(before.name);
            }
            const std::string was = view(f.m);
            uint32_t number = 0;
            bool refused = false;
            {
                // The refusal is confined to this block: the earlier registrations come before it,
                // and the views, the writing and the reading after it must get their memory.
                qv_test::FailNthAllocation failing(nth);
                number = step.is_default ? f.fallback(step.name) : f.named(step.name);
                refused = failing.failed();
            }
            if (!refused)
                break;
            // A refused allocation need not fail the call. When a number comes back anyway, the
            // view may have changed, and the round trip below is what must hold.
            if (number == QV_NONE) {
                EXPECT_EQ(view(f.m), was);
                EXPECT_EQ(f.m->nb_default_fields, get_nb_strings_d_strings(f.m->default_field_names));
            }
            Manager back(read_bytes(stored(f.m, 0)));
            ASSERT_NE(back.m, nullptr);
            EXPECT_EQ(view(back.m), view(f.m));
            // Runs on the same manager and scratch index, so a half-made entry left in either
            // would show here.
            EXPECT_NE(step.is_default ? f.fallback(step.name) : f.named(step.name), QV_NONE);
        }
    }
}

// An ignored list refused for memory is empty, and the manager still writes a record it reads.
TEST(McatFields, RefusedIgnoredListLeavesAnEmptyList)
{
    qv_test::ErrorRecorder errors;
    for (uint64_t nth = 1; nth < 40; nth++) {
        SCOPED_TRACE(nth);
        Manager f;
        f.named("title");
        // An earlier list is set first, so that the empty list expected below shows it was
        // dropped, not kept.
        add_ignore_fields_field_manager(f.m, "old");
        int answer = 0;
        bool refused = false;
        {
            qv_test::FailNthAllocation failing(nth);
            answer = add_ignore_fields_field_manager(f.m, "script,style");
            refused = failing.failed();
        }
        if (!refused)
            break;
        // Unlike a registration, this call must report failure whenever an allocation was refused.
        EXPECT_EQ(answer, 0);
        EXPECT_EQ(f.m->nb_ignored_fields, 0u);
        Manager back(read_bytes(stored(f.m, 0)));
        ASSERT_NE(back.m, nullptr);
        EXPECT_EQ(view(back.m), view(f.m));
    }
}

// Memory refused at any point of a read gives null with one report and leaks nothing.
TEST(McatFields, ReaderUnderRefusedAllocations)
{
    qv_test::ScratchDir dir;
    Manager f;
    fill(f, dir);
    qv_test::ErrorRecorder errors;
    // Version 7 and version 3, the newest and the oldest layout the writer produces.
    for (int32_t date : {0, 20061114}) {
        SCOPED_TRACE(date);
        const std::string bytes = stored(f.m, date);
        qv_test::run_fault_loop([&] { return read_bytes(bytes); },
                                [](mcat_field_manager *m) { rm_mcat_field_manager(m, 0); });
    }
}

// A name index that gives a named field the default fields' number, or more names than the
// named fields, is refused: the parser would otherwise match that field's terms as unfielded.
TEST(McatFields, RefusesAnIndexThatNamesTheDefaultSlot)
{
    Manager f;
    f.fallback("body");
    std::string bytes = stored(f.m, 0);
    const size_t index_at = 4 * 8;
    ASSERT_EQ(word_at(bytes, 8), HASH_STRING_FILE_TYPE);
    hash_string *index = init_hash_string(MCAT_FIELD_NAME_INDEX_SIZE, 0);
    // This manager has no named fields, so an empty index of the same size has the length of the
    // stored one. It must be measured before the name is added.
    const size_t old_length = qv_test::bytes_written_by([&](FILE *s) { write_hash_string(s, index); }).size();
    // Number 0 is the default slot here, and there are no named fields, so this one entry breaks
    // both rules.
    add_elt_hash_string(index, "body", 0);
    const std::string bad_index = qv_test::bytes_written_by([&](FILE *s) { write_hash_string(s, index); });
    free_hash_string(index);
    // Whatever follows the index keeps its bytes, so the index alone is wrong.
    bytes.replace(index_at, old_length, bad_index);
    qv_test::ErrorRecorder errors;
    mcat_field_manager *m = read_bytes(bytes);
    EXPECT_EQ(m, nullptr);
    rm_mcat_field_manager(m, 0);
    EXPECT_TRUE(errors.any_starts_with("Corrupt field manager record"));
}

TEST(McatFields, WriterReportsEveryFailedWrite)
{
    qv_test::ScratchDir dir;
    Manager f;
    fill(f, dir);
    for (int32_t date : {0, 20061114}) {
        SCOPED_TRACE(date);
        // The date is set by hand because stored() expects the write to succeed.
        const int32_t previous = get_qv_write_time_stamp();
        set_qv_write_time_stamp(date);
        uint64_t calls = 0;
        {
            qv_test::FailingStream sound;
            // A run without a fault counts the write calls, so the loop below can fail them one
            // after another, from 1 to that count.
            EXPECT_EQ(write_mcat_field_manager(sound.file(), f.m), 1);
            calls = sound.write_calls();
        }
        ASSERT_GT(calls, 0u);
        for (uint64_t call = 1; call <= calls; call++) {
            qv_test::FailingStream stream(qv_test::StreamFault{call, true});
            EXPECT_EQ(write_mcat_field_manager(stream.file(), f.m), 0) << call;
            // Shows that the fault was reached, so the 0 above is not due to something else.
            EXPECT_TRUE(stream.faulted());
        }
        set_qv_write_time_stamp(previous);
    }
}

}  // namespace
