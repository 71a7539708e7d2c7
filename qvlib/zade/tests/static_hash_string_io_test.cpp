// Stored forms of the frozen string table: the exact bytes of each stream version and the
// date that selects it, reading every version back from files, pipes and memory (in place
// and copied), readers facing truncated, corrupted and flipped input, and memory images
// mapped read-only at another address and relocated.
#include "zade/static_hash_string_io.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"
#include "zade/tests/frozen_test_support.h"

using frozen_test::bytes;
using frozen_test::put32;
using frozen_test::read_only_mapping;
using frozen_test::relocation_for;
using frozen_test::words;
using frozen_test::written_by;
using frozen_test::zeroed_block;
using qv_test::ErrorRecorder;
using qv_test::FailNthAllocation;

namespace {

// Opens each stream, before the version. In a file header it comes second, after the header's own
// version word.
constexpr uint32_t TYPE = 2987832;
constexpr uint32_t NONE = QV_NONE;
constexpr uint32_t END = QV_END_OF_LIST;

// The table of a -> 3, l -> 5, b -> 4 added in that order with the id mapping on: a and l
// share bucket 9 of 11 (l first), b is alone in bucket 10.
hash_string *three_keys()
{
    // The id mapping is switched on before the first key, so the ids 0, 1, 2 follow the additions
    // a, l, b. The buckets agree with the character codes modulo 11: 97 and 108 both leave 9, and
    // 98 leaves 10.
    hash_string *table = init_hash_string(0, 0);
    set_id_mapping_hash_string(table);
    add_elt_hash_string(table, "a", 3);
    add_elt_hash_string(table, "l", 5);
    add_elt_hash_string(table, "b", 4);
    return table;
}

// The source is freed at once, so the frozen table must hold copies of what it needs. The caller
// releases it with owner 0.
static_hash_string *frozen_three_keys()
{
    hash_string *table = three_keys();
    static_hash_string *frozen = hash_string_to_static_hash_string(table);
    free_hash_string(table);
    return frozen;
}

// Its parts after the version word.
const bytes kIds = words({3, 2, 0, 4});   // ids in the order of addition: a, l, b
// The bucket count, nine empty buckets, then bucket 9 starting at cell 0 and bucket 10 at cell 5,
// after the two pairs and the end mark of bucket 9.
const bytes kBuckets = words({11, NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE, 0, 5});
// The cell count, then pairs of key offset and info: l is at offset 0 with info 5, a at 2 with 3,
// then an end mark, b at 4 with 4, and the last end mark.
const bytes kCells = words({8, 0, 5, 2, 3, END, 4, 4, END});
// The length in bytes, then the texts with their NULs. The length 6 is passed to the string
// constructor because the literal contains NULs itself. The id table above refers to these same
// offsets: 2, 0, 4.
const bytes kKeys = words({6}) + std::string("l\0a\0b\0", 6);
// Flag 1 announces value texts, followed by their length and bytes. An info is an offset into the
// bytes, so a value is the text from there to the NUL: info 5 gives "56" and info 4 gives "456".
const bytes kValues = words({1, 8}) + std::string("0123456\0", 8);   // info 3 names "3456"

// Type, version and key count, then the parts. A table without value texts ends with NONE in place
// of the flag. The parts have to be defined above this line, since objects of one source file are
// initialised in the order of their definitions.
const bytes kVersion3 = words({TYPE, 3, 3}) + kIds + kBuckets + kCells + kKeys + words({NONE});
const bytes kVersion3Values = words({TYPE, 3, 3}) + kIds + kBuckets + kCells + kKeys + kValues;
// Without an id mapping, a single NONE word replaces the id count and the offsets.
const bytes kVersion3NoIds = words({TYPE, 3, 3, NONE}) + kBuckets + kCells + kKeys + words({NONE});
// Version 2 has no place for ids: the buckets follow the key count directly. It still ends with
// the value flag.
const bytes kVersion2 = words({TYPE, 2, 3}) + kBuckets + kCells + kKeys + words({NONE});
const bytes kVersion2Values = words({TYPE, 2, 3}) + kBuckets + kCells + kKeys + kValues;
// Version 1 stops after the key bytes, with neither ids nor a value flag.
const bytes kVersion1 = words({TYPE, 1, 3}) + kBuckets + kCells + kKeys;

// Sets the compatibility date for a test and puts the newest layouts back.
struct DateGuard {
    // The destructor resets the date even when a failed ASSERT leaves the scope early. It sets 0
    // and not the previous date, so an inner guard would cancel an outer one.
    explicit DateGuard(int32_t date) { set_qv_write_time_stamp(date); }
    ~DateGuard() { set_qv_write_time_stamp(0); }
};

// The file is closed before the table is returned, so the arrays cannot depend on it. The result
// is null when the stream is refused.
static_hash_string *read_from_file(const bytes &content)
{
    FILE *file = qv_test::stream_of(content);
    static_hash_string *table = read_static_hash_string(file);
    fclose(file);
    return table;
}

// Reads content placed at the given misalignment inside an 8-aligned buffer; the table
// must not outlive the buffer, so it is checked inside.
template <typename Check>
void read_from_memory(const bytes &content, size_t misalignment, Check check)
{
    // The 16 spare bytes leave room for the shift, which is at most 4 in these tests. The reader
    // is told that the data ends at start + content.size(), so the spare bytes lie beyond what it
    // may use.
    std::vector<uint64_t> block = zeroed_block(content.size() + 16);
    auto *start = reinterpret_cast<unsigned char *>(block.data()) + misalignment;
    memcpy(start, content.data(), content.size());
    const unsigned char *position = start;
    static_hash_string *table = mem_read_static_hash_string(&position, start + content.size());
    // Hands over the table, which may be null, and the number of bytes by which the reader moved
    // the position.
    check(table, static_cast<size_t>(position - start));
    // Also reached with null after a refused stream. The table goes before the buffer, since its
    // arrays may lie inside it.
    mem_free_static_hash_string(table);
}

using entries = std::vector<std::pair<std::string, uint32_t>>;

// Collects keys and infos in the order of buckets and cells. The lambda captures nothing, so it
// converts to a plain function pointer and gets the vector through user; returning 1 keeps the
// enumeration going.
entries walk(const static_hash_string *table)
{
    entries out;
    enumerate_static_hash_string(
        table,
        [](const char *key, uint32_t length, uint32_t info, void *user) {
            static_cast<entries *>(user)->push_back({std::string(key, length), info});
            return 1;
        },
        &out);
    return out;
}

std::vector<std::string> id_keys(const static_hash_string *table)
{
    std::vector<std::string> keys;
    d_string *key = init_d_string(4);
    // Asks for ids from 0 upwards until the call returns something other than 0. A table without
    // an id mapping fails at id 0 and so gives an empty list.
    for (uint32_t id = 0; get_nth_key_static_hash_string(key, id, table) == 0; id++)
        keys.push_back(get_buff_d_string(key));
    free_d_string(key);
    return keys;
}

std::string value_of(const static_hash_string *table, const char *key)
{
    d_string *value = init_d_string(4);
    std::string text =
        get_string_static_hash_string(value, key, table) == NONE ? "<none>" : std::string(get_buff_d_string(value));
    free_d_string(value);
    return text;
}

void expect_three_keys(const static_hash_string *table, bool with_ids)
{
    ASSERT_NE(table, nullptr);
    // Walk order and id order differ on purpose: the walk meets l before a, because l was added
    // later to the same bucket, while the ids keep a first. Mixing up the two orders would
    // therefore fail one of the checks.
    EXPECT_EQ(walk(table), (entries{{"l", 5}, {"a", 3}, {"b", 4}}));
    EXPECT_EQ(get_info_static_hash_string("c", table), NONE);
    EXPECT_EQ(id_keys(table), with_ids ? (std::vector<std::string>{"a", "l", "b"}) : std::vector<std::string>{});
}

// A table with long chains, ids that differ from cell order, and value texts.
hash_string *sample_table(uint32_t n)
{
    hash_string *table = init_hash_string(0, 1);
    set_id_mapping_hash_string(table);
    // Key w7 gets the text "value of w7", so a value that ended up with the wrong key is
    // recognisable.
    for (uint32_t i = 0; i < n; i++) {
        const std::string key = "w" + std::to_string(i);
        add_string_elt_hash_string(table, key.c_str(), ("value of " + key).c_str());
    }
    return table;
}

void expect_like(const static_hash_string *copy, const static_hash_string *original)
{
    ASSERT_NE(copy, nullptr);
    // The walk compares keys, infos and their order over the whole table; the value texts are only
    // sampled. In a table of 50 keys w123 is absent, and both tables must then give the same
    // answer for it.
    EXPECT_EQ(walk(copy), walk(original));
    EXPECT_EQ(id_keys(copy), id_keys(original));
    for (const char *key : {"w0", "w7", "w123"})
        EXPECT_EQ(value_of(copy, key), value_of(original, key)) << key;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Streams.

TEST(StaticHashStringStream, WriterChoosesTheLayoutByCompatibilityDate)
{
    struct DateCase {
        int32_t date;
        const bytes *expected;
    };
    // The change lies between 20120206 and 20120207: from the later date on version 3 is written,
    // before it version 2. Date 0 means no restriction. Even 19990101 gives version 2, which is
    // why version 1 is requested by number below.
    const DateCase kDates[] = {
        {0, &kVersion3}, {20120207, &kVersion3}, {20991231, &kVersion3}, {20120206, &kVersion2}, {19990101, &kVersion2},
    };
    static_hash_string *table = frozen_three_keys();
    for (const DateCase &c : kDates) {
        SCOPED_TRACE(c.date);
        // Lives for one pass of the loop, so the date is back to 0 before the next case and before
        // the version 1 check.
        DateGuard date(c.date);
        EXPECT_EQ(written_by([&](FILE *file) { EXPECT_EQ(write_static_hash_string(file, table), 1); }), *c.expected);
    }
    EXPECT_EQ(written_by([&](FILE *file) { write_version_static_hash_string(file, table, 1); }), kVersion1);
    rm_static_hash_string(table, 0);
}

TEST(StaticHashStringStream, EveryVersionReadsBack)
{
    struct VersionCase {
        const char *name;
        const bytes *stream;
        bool ids;
        bool values;
    };
    const VersionCase kVersions[] = {
        {"3", &kVersion3, true, false},        {"3 with values", &kVersion3Values, true, true},
        {"3 without ids", &kVersion3NoIds, false, false}, {"2", &kVersion2, false, false},
        {"2 with values", &kVersion2Values, false, true}, {"1", &kVersion1, false, false},
    };
    for (const VersionCase &c : kVersions) {
        SCOPED_TRACE(c.name);
        // One check serves the file reader and the memory reader. It tests for null again because
        // the ASSERT in expect_three_keys leaves only that helper.
        auto check = [&](const static_hash_string *table) {
            expect_three_keys(table, c.ids);
            if (table != nullptr) {
                EXPECT_EQ(value_of(table, "a"), c.values ? "3456" : "<none>");
            }
        };
        static_hash_string *table = read_from_file(*c.stream);
        check(table);
        rm_static_hash_string(table, 0);
        // Offset 0 suits the arrays as they lie, 1 does not suit 32-bit words, and 4 is a multiple
        // of 4 but not of 8.
        for (size_t misalignment : {0, 1, 4}) {
            read_from_memory(*c.stream, misalignment, [&](const static_hash_string *t, size_t consumed) {
                check(t);
                // The reader must stop exactly at the end of its stream; another stream may follow
                // in the same buffer.
                EXPECT_EQ(consumed, c.stream->size());
            });
        }
    }
}

TEST(StaticHashStringStream, VersionThreeWithoutIdsCarriesOneWord)
{
    // A version 2 stream yields a table without ids. It is written with the date at 0, so version
    // 3 is chosen and the missing mapping becomes one NONE word.
    static_hash_string *table = read_from_file(kVersion2);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(written_by([&](FILE *file) { write_static_hash_string(file, table); }), kVersion3NoIds);
    rm_static_hash_string(table, 0);
}

TEST(StaticHashStringStream, RoundTripsThroughFilesPipesAndMemory)
{
    hash_string *source = sample_table(500);
    static_hash_string *table = hash_string_to_static_hash_string(source);
    const bytes stream = written_by([&](FILE *file) { write_static_hash_string(file, table); });

    static_hash_string *copy = read_from_file(stream);
    expect_like(copy, table);
    rm_static_hash_string(copy, 0);

    // Nothing reads from the pipe until the whole stream is in it, so a longer stream would block
    // the writer for good. A pipe cannot be repositioned either, so the reader has to manage by
    // reading forward.
    ASSERT_LT(stream.size(), 60000u);   // fits in the pipe without a reader
    FILE *pipe_in = qv_test::pipe_of(stream);
    ASSERT_NE(pipe_in, nullptr);
    copy = read_static_hash_string(pipe_in);
    fclose(pipe_in);
    expect_like(copy, table);
    rm_static_hash_string(copy, 0);

    // The comparison runs inside the callback, while the buffer that the table may point into
    // still exists.
    for (size_t misalignment : {0, 3})
        read_from_memory(stream, misalignment, [&](const static_hash_string *t, size_t) { expect_like(t, table); });
    rm_static_hash_string(table, 0);
    free_hash_string(source);
}

TEST(StaticHashStringStream, MemoryReaderWorksInPlaceOnTheWritersDefault)
{
    // Two version-3 streams back to back, read where they lie.
    const bytes both = kVersion3Values + kVersion3;
    // The first stream is 138 bytes long: 122 up to the value flag, then the flag, the length and
    // 8 bytes of text. The second therefore starts at an offset that is not a multiple of 4, and
    // it is found only if the first read leaves the position exactly there.
    std::vector<uint64_t> block = zeroed_block(both.size());
    auto *start = reinterpret_cast<unsigned char *>(block.data());
    memcpy(start, both.data(), both.size());
    const unsigned char *position = start;
    const unsigned char *end = start + both.size();

    static_hash_string *first = mem_read_static_hash_string(&position, end);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(position, start + kVersion3Values.size());
    EXPECT_EQ(first->owner, -1);   // the arrays are the buffer's
    // The ids lie after four words: type, version, key count and id count. The pointer itself
    // shows that they were not copied.
    EXPECT_EQ(reinterpret_cast<unsigned char *>(first->ids), start + 16);
    EXPECT_GT(reinterpret_cast<unsigned char *>(first->keys), start);
    EXPECT_LT(reinterpret_cast<unsigned char *>(first->values), start + kVersion3Values.size());
    static_hash_string *second = mem_read_static_hash_string(&position, end);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(position, end);
    expect_three_keys(first, true);
    EXPECT_EQ(value_of(first, "l"), "56");
    expect_three_keys(second, true);
    // Both tables are given back while block still exists. The same call serves tables whose
    // arrays are in the buffer and those that own copies.
    mem_free_static_hash_string(first);
    mem_free_static_hash_string(second);

    // At an odd place the arrays are copied, and the table is a plain one.
    read_from_memory(kVersion3, 1, [](const static_hash_string *t, size_t) {
        // Owner 0 instead of -1 tells a table with arrays of its own from one that borrows the
        // buffer.
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->owner, 0);
    });
}

TEST(StaticHashStringStream, LoadReadsTheFileHeaderFirst)
{
    qv_test::ScratchDir dir;
    // The header is the version word 1 and then the type; the stream that follows repeats the type
    // and has its own version.
    const std::string good = dir.write("good", words({1, TYPE}) + kVersion3);
    static_hash_string *table = load_static_hash_string(good.c_str());
    expect_three_keys(table, true);
    rm_static_hash_string(table, 0);

    ErrorRecorder errors;
    const std::string missing = dir.at("missing");
    EXPECT_EQ(load_static_hash_string(missing.c_str()), nullptr);
    // The header names the type of the integer table. The stream behind it is valid, so the
    // refusal has to come from the header.
    const std::string other = dir.write("other", words({1, 37937}) + kVersion3);
    EXPECT_EQ(load_static_hash_string(other.c_str()), nullptr);
    // An empty file opens without trouble but has no header to read, and it is reported like a
    // header that does not match.
    const std::string empty = dir.write("empty", "");
    EXPECT_EQ(load_static_hash_string(empty.c_str()), nullptr);
    ASSERT_EQ(ErrorRecorder::raised().size(), 3u);
    EXPECT_EQ(ErrorRecorder::raised()[0].text, "Unable to open " + missing + ".");
    EXPECT_EQ(ErrorRecorder::raised()[1].text, "Unknown version in " + other + ".");
    EXPECT_EQ(ErrorRecorder::raised()[2].text, "Unknown version in " + empty + ".");
    for (const auto &e : ErrorRecorder::raised())
        EXPECT_EQ(e.code, QV_ERR_ERROR);
}

TEST(StaticHashStringStream, MalformedStreamsAreRefusedWithTheirMessage)
{
    // Replaces the 32-bit word at a byte offset of the plain version 3 stream and leaves the
    // length as it is. Offsets follow from 4 bytes per word: cell 7 is at 80 + 4 × 7 = 108.
    auto with = [](size_t at, uint32_t value) {
        bytes out = kVersion3;
        bytes word;
        put32(word, value);
        out.replace(at, 4, word);
        return out;
    };
    // Offsets in kVersion3: 0 type, 4 version, 8 key count, 12 id count, 16.. ids, 28 bucket
    // count, 32.. starts (bucket 9 at 68, 10 at 72), 76 cell count, 80.. cells, 112 key length,
    // 116.. key bytes, 122 value flag.
    bytes unended = kVersion3;
    // Byte 121 is the last of the six key bytes, 116 + 5, and holds the NUL that ends "b". Without
    // it that text would run on past the key bytes.
    unended[121] = 'x';
    // The message is compared as a whole, so the numbers in it must name the right bucket, cell or
    // id as well.
    struct MalformedCase {
        const char *name;
        bytes stream;
        const char *message;
    };
    // Bucket 9 takes cells 0 to 4, so bucket 10 must start at 5 and not 4. Word 108 is the last
    // end mark; with 4 there the bucket runs beyond its 8 cells. With 6 key bytes the valid
    // offsets are 0 to 5, so 6 is refused. The huge id case raises the key count too, so that the
    // two counts agree and the length of the stream decides. The key count case lowers both counts
    // to 2 and removes one id, so that only the cells, with 3 keys, disagree.
    const MalformedCase kMalformed[] = {
        {"type", with(0, 1234), "Unknown file type."},
        {"version 4", with(4, 4), "Unknown version."},
        {"version 0", with(4, 0), "Unknown version."},
        {"empty", "", "Truncated static hash string: no type code"},
        {"id count", with(12, 2), "Corrupt static hash string: id table of 2 entries for 3 keys"},
        {"huge id count", with(8, 0x7fffffff).replace(12, 4, words({0x7fffffff})),
         "Truncated static hash string: id table of 2147483647 entries longer than the stream"},
        {"bucket count", with(28, 76916462), "Corrupt static hash string: bucket count 76916462"},
        {"huge cells", with(76, 0x40000000), "Truncated static hash string: 1073741824 cells longer than the stream"},
        {"start order", with(72, 4), "Corrupt static hash string: bucket 10 starts at cell 4 instead of 5"},
        {"start past cells", with(68, 900), "Corrupt static hash string: bucket 9 starts at cell 900 instead of 0"},
        {"offset past keys", with(80, 6), "Corrupt static hash string: key at offset 6 past the 6 key bytes"},
        {"unended bucket", with(108, 4), "Corrupt static hash string: bucket 10 runs past the 8 cells"},
        {"key count", with(8, 2).replace(12, 4, words({2})).erase(24, 4),
         "Corrupt static hash string: 3 keys for the 2 announced"},
        {"id past keys", with(20, 6), "Corrupt static hash string: id 1 at offset 6 past the key bytes"},
        {"unended keys", unended, "Corrupt static hash string: key texts not ended by a NUL"},
        {"no flag", kVersion3.substr(0, 122), "Truncated static hash string: no value flag"},
    };
    for (const MalformedCase &c : kMalformed) {
        SCOPED_TRACE(c.name);
        {
            // This recorder ends with its block, so the memory read below starts with no errors
            // recorded and must raise its own single one.
            ErrorRecorder errors;
            EXPECT_EQ(read_from_file(c.stream), nullptr);
            ASSERT_EQ(ErrorRecorder::raised().size(), 1u);
            EXPECT_EQ(ErrorRecorder::raised()[0].code, QV_ERR_ERROR);
            EXPECT_EQ(ErrorRecorder::raised()[0].text, c.message);
        }
        ErrorRecorder errors;
        read_from_memory(c.stream, 0, [](const static_hash_string *t, size_t consumed) {
            EXPECT_EQ(t, nullptr);
            EXPECT_EQ(consumed, 0u);   // the position stays where it was
        });
        ASSERT_EQ(ErrorRecorder::raised().size(), 1u);
        EXPECT_EQ(ErrorRecorder::raised()[0].text, c.message);
    }
}

TEST(StaticHashStringStream, EveryTruncationEndsInACleanError)
{
    // The three streams end in different ways: with value texts after ids, with value texts but no
    // ids, and right after the key bytes. Cutting the first at 122 bytes removes just the value
    // part and must still be refused, since version 3 requires the flag.
    for (const bytes *stream : {&kVersion3Values, &kVersion2Values, &kVersion1}) {
        for (size_t cut = 0; cut < stream->size(); cut++) {
            SCOPED_TRACE(cut);
            const bytes part = stream->substr(0, cut);
            ErrorRecorder errors;
            EXPECT_EQ(read_from_file(part), nullptr);
            read_from_memory(part, 0, [](const static_hash_string *t, size_t) { EXPECT_EQ(t, nullptr); });
            // One error from the file reader and one from the memory reader for the same prefix.
            EXPECT_EQ(ErrorRecorder::raised().size(), 2u);
        }
    }
}

TEST(StaticHashStringStream, FlippedBytesGiveAnErrorOrASoundTable)
{
    // Whatever a flip leaves readable must answer every question without leaving its arrays.
    auto exercise = [](const static_hash_string *t) {
        if (t == nullptr)
            return;
        d_string *text = init_d_string(4);
        // The walk returns copies of the keys, so each lookup starts from a text separate from the
        // table. The infos may be damaged and are passed on as offsets all the same.
        for (const auto &entry : walk(t)) {
            get_info_static_hash_string(entry.first.c_str(), t);
            get_string_static_hash_string(text, entry.first.c_str(), t);
            get_key_at_info_static_hash_string(text, entry.second, t);
        }
        // Goes one id past the last, which must be answered without reading beyond the id table. A
        // table without a mapping gets the same questions.
        for (uint32_t id = 0; id <= t->nb_keys; id++)
            get_nth_key_static_hash_string(text, id, t);
        for (const char *key : {"a", "b", "l", "", "zz"})
            get_info_static_hash_string(key, t);
        free_d_string(text);
        // Thawing visits the entries once more and builds a growable table from them.
        hash_string *thawed = static_hash_string_to_hash_string(t);
        free_hash_string(thawed);
    };
    for (const bytes *stream : {&kVersion3Values, &kVersion1}) {
        for (size_t at = 0; at < stream->size(); at++) {
            // The lowest bit, the highest bit and all bits of the byte. The number of errors is
            // not checked, because a flip in an info, for instance, can leave a valid stream.
            for (unsigned mask : {0x01u, 0x80u, 0xffu}) {
                SCOPED_TRACE(std::to_string(at) + " " + std::to_string(mask));
                bytes flipped = *stream;
                flipped[at] = static_cast<char>(flipped[at] ^ mask);
                ErrorRecorder errors;
                static_hash_string *t = read_from_file(flipped);
                exercise(t);
                // Also called with null, when the flipped stream was refused.
                rm_static_hash_string(t, 0);
                read_from_memory(flipped, 0, [&](const static_hash_string *m, size_t) { exercise(m); });
            }
        }
    }
}

TEST(StaticHashStringStream, ReadSurvivesEveryAllocationFailure)
{
    // Each way in: a file, a pipe (its blocks grow as they fill) and memory copied from a
    // misaligned buffer. A refused block is the allocator's one report, never blamed on
    // the stream.
    enum class From { file, pipe, memory };
    for (const From from : {From::file, From::pipe, From::memory}) {
        for (uint64_t nth = 1;; nth++) {
            SCOPED_TRACE(std::to_string(static_cast<int>(from)) + " " + std::to_string(nth));
            ErrorRecorder errors;
            bool failed = false;
            {
                // Held in an optional so that the check can end it early. The memory reader's
                // table is only visible inside the callback, where a plain enclosing block could
                // not end the failure before the check allocates.
                std::optional<FailNthAllocation> failure(std::in_place, nth);
                // The refusals end before the table is looked at: the check allocates too.
                const auto check = [&](const static_hash_string *table) {
                    // The outcome has to be read before reset() destroys the object that knows it.
                    failed = failure->failed();
                    failure.reset();
                    if (failed)
                        EXPECT_EQ(table, nullptr);
                    else
                        expect_three_keys(table, true);
                };
                if (from == From::memory) {
                    // The misalignment of 1 forces the arrays to be copied, so this path allocates
                    // for them too; in place there would be less to refuse.
                    read_from_memory(kVersion3Values, 1, [&](const static_hash_string *t, size_t) { check(t); });
                } else {
                    FILE *file = from == From::pipe ? qv_test::pipe_of(kVersion3Values)
                                                    : qv_test::stream_of(kVersion3Values);
                    ASSERT_NE(file, nullptr);
                    static_hash_string *table = read_static_hash_string(file);
                    fclose(file);
                    check(table);
                    rm_static_hash_string(table, 0);
                }
            }
            // The first pass whose chosen allocation is not reached has read the whole table, and
            // it ends the loop for this source.
            if (!failed)
                break;
            EXPECT_EQ(qv_test::memory_reports().size(), 1u);
            // Any error in the ordinary list would mean that the reader also blamed the stream for
            // the lack of memory.
            for (const auto &e : ErrorRecorder::raised())
                ADD_FAILURE() << "also raised: " << e.text;
            // Stops the test if the failures do not come to an end; a read is expected to need
            // fewer than 50 allocations.
            ASSERT_LT(nth, 50u);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Memory images.

TEST(StaticHashStringImage, LayoutOfTheThreeKeyTable)
{
    static_hash_string *table = frozen_three_keys();
    // record 80, starts 44 -> 48, cells 32, keys 6 -> 8, ids 12 -> 16 (no values).
    ASSERT_EQ(mem_static_hash_string(table), 184u);
    std::vector<uint64_t> block = zeroed_block(184);
    auto *base = reinterpret_cast<unsigned char *>(block.data());
    EXPECT_EQ(serialize_static_hash_string(base, table), 184u);
    // Reads eight bytes at once, so one comparison can cover two neighbouring 32-bit fields:
    // word(8) equal to 3 means key count 3 with zero after it.
    auto word = [&](size_t at) {
        uint64_t value;
        memcpy(&value, base + at, 8);
        return value;
    };
    // The address that a pointer field must hold. The parts follow one another, each padded to 8
    // bytes: 80 + 48 = 128, 128 + 32 = 160, 160 + 8 = 168, and 168 + 16 = 184 is the end.
    auto place = [&](size_t at) { return reinterpret_cast<uint64_t>(base + at); };
    EXPECT_EQ(word(0), 0u);                    // count and owner
    EXPECT_EQ(word(8), 3u);                    // key count, then the zero word
    EXPECT_EQ(word(16), place(80));            // bucket starts
    EXPECT_EQ(word(24), 11u);
    EXPECT_EQ(word(32), place(128));           // cells
    EXPECT_EQ(word(40), 8u);
    EXPECT_EQ(word(48), place(160));           // key bytes
    EXPECT_EQ(word(56), 6u);                   // key bytes length, value length 0
    EXPECT_EQ(word(64), 0u);                   // no value texts
    EXPECT_EQ(word(72), place(168));           // id table
    // Dropping the first four bytes removes the count word. The image keeps counts in the record,
    // so its arrays hold only the elements, in the same form as in the stream.
    EXPECT_EQ(bytes(reinterpret_cast<char *>(base) + 80, 44), kBuckets.substr(4));
    EXPECT_EQ(bytes(reinterpret_cast<char *>(base) + 124, 4), std::string(4, '\0'));   // padding
    EXPECT_EQ(bytes(reinterpret_cast<char *>(base) + 128, 32), kCells.substr(4));
    EXPECT_EQ(bytes(reinterpret_cast<char *>(base) + 160, 8), std::string("l\0a\0b\0\0\0", 8));
    EXPECT_EQ(bytes(reinterpret_cast<char *>(base) + 168, 16), kIds.substr(4) + std::string(4, '\0'));
    rm_static_hash_string(table, 0);
}

TEST(StaticHashStringImage, MappedReadOnlyElsewhereFindsEveryKey)
{
    hash_string *source = sample_table(400);
    static_hash_string *table = hash_string_to_static_hash_string(source);
    const uint64_t size = mem_static_hash_string(table);
    std::vector<uint64_t> block = zeroed_block(size);
    ASSERT_EQ(serialize_static_hash_string(block.data(), table), size);
    // The bytes appear at a second address without write access, so a relocation that tried to
    // patch the image in place would fault.
    read_only_mapping mapped(block.data(), size);
    ASSERT_NE(mapped.address, MAP_FAILED);
    uint64_t offset;
    int direction;
    // Gives the distance between the two addresses and its sign separately, as the distance is
    // unsigned.
    relocation_for(block.data(), mapped.address, &offset, &direction);
    block.assign(block.size(), 0xDEADBEEFDEADBEEF);   // the relocated table must not look back here

    plmr *region = init_plmr(4096);
    for (plmr *where : {static_cast<plmr *>(nullptr), region}) {
        const image_extent extent = qv_test::moved_extent(mapped.address, size, offset, direction);
        static_hash_string *relocated = offset_pointers_static_hash_string_with_plmr(
            static_cast<const static_hash_string *>(mapped.address), &extent, where);
        ASSERT_NE(relocated, nullptr);
        EXPECT_EQ(relocated->owner, -1);
        expect_like(relocated, table);
        // The four arrays must point into the mapping itself; a copy, or a pointer left at the old
        // block, would fall outside these bounds.
        for (const void *array : {static_cast<const void *>(relocated->starts), static_cast<const void *>(relocated->keys),
                                  static_cast<const void *>(relocated->values), static_cast<const void *>(relocated->ids)}) {
            EXPECT_GE(array, mapped.address);
            EXPECT_LT(array, static_cast<char *>(mapped.address) + size);
        }
        rm_static_hash_string(relocated, 1234);   // owner -1: any owner; the region's record stays
    }
    free_plmr(region);
    rm_static_hash_string(table, 0);
    free_hash_string(source);
}

TEST(StaticHashStringImage, InMemoryRelocationWorksBothWays)
{
    hash_string *source = sample_table(50);
    static_hash_string *table = hash_string_to_static_hash_string(source);
    const uint64_t size = mem_static_hash_string(table);
    std::vector<uint64_t> low = zeroed_block(size), high = zeroed_block(size);
    // Swapping the vectors exchanges their buffers, so low really has the lower address and the
    // two passes below cover one move up and one move down.
    if (low.data() > high.data())
        std::swap(low, high);
    for (auto [from, to] : {std::pair{&low, &high}, std::pair{&high, &low}}) {
        // In the second pass the source block still holds the image of the first, so it is cleared
        // before it is filled again.
        std::fill(from->begin(), from->end(), 0);
        serialize_static_hash_string(from->data(), table);
        *to = *from;
        uint64_t offset;
        int direction;
        relocation_for(from->data(), to->data(), &offset, &direction);
        const image_extent extent = qv_test::moved_extent(to->data(), size, offset, direction);
        static_hash_string *relocated =
            offset_pointers_static_hash_string(reinterpret_cast<static_hash_string *>(to->data()), &extent);
        expect_like(relocated, table);
        rm_static_hash_string(relocated, 0);
    }
    rm_static_hash_string(table, 0);
    free_hash_string(source);
}

// The relocated record is new: whatever use count the source had when imaged, one release
// gives it back (a leak under the sanitizer otherwise).
TEST(StaticHashStringImage, ARelocatedTableIsGivenBackByOneRelease)
{
    hash_string *source = sample_table(5);
    static_hash_string *table = hash_string_to_static_hash_string(source);
    table->count = 3;   // shared when it was imaged
    const uint64_t size = mem_static_hash_string(table);
    std::vector<uint64_t> image = zeroed_block(size);
    serialize_static_hash_string(image.data(), table);
    // A distance of 0 leaves the pointers as they are; only the new record and its count matter
    // here.
    const image_extent extent = qv_test::moved_extent(image.data(), size, 0, 1);
    static_hash_string *relocated =
        offset_pointers_static_hash_string(reinterpret_cast<static_hash_string *>(image.data()), &extent);
    ASSERT_NE(relocated, nullptr);
    // If the stored count of 3 were taken over, this release would merely lower it and the record
    // would stay allocated.
    rm_static_hash_string(relocated, 0);
    // The original still carries the raised count, so it is set back before its one release.
    table->count = 0;
    rm_static_hash_string(table, 0);
    free_hash_string(source);
}

TEST(StaticHashStringImage, FileImageHoldsFileOffsets)
{
    hash_string *source = sample_table(200);
    static_hash_string *table = hash_string_to_static_hash_string(source);
    FILE *file = tmpfile();
    // The prefix is 8 bytes long so that the image keeps its 8-byte alignment in the file and in
    // the mapping.
    fwrite("preamble", 1, 8, file);   // the image starts at file offset 8
    const uint64_t written = serialize_to_file_static_hash_string(file, table);
    EXPECT_EQ(written, mem_static_hash_string(table));
    read_only_mapping mapped(file, 8 + written);
    ASSERT_NE(mapped.address, MAP_FAILED);
    // The pointer fields count from the start of the file, so the built address is null and the
    // extent covers the prefix as well as the image.
    const image_extent extent = qv_test::extent_between(nullptr, mapped.address, 8 + written);
    static_hash_string *relocated = offset_pointers_static_hash_string(
        reinterpret_cast<const static_hash_string *>(static_cast<char *>(mapped.address) + 8), &extent);
    expect_like(relocated, table);
    rm_static_hash_string(relocated, -1);

    // The image built in memory holds the same table.
    std::vector<uint64_t> block = zeroed_block(written);
    serialize_static_hash_string(block.data(), table);
    // The block has not moved since it was filled, so its built and current addresses are equal.
    const image_extent block_extent = qv_test::extent_between(block.data(), block.data(), block.size() * 8);
    static_hash_string *from_memory =
        offset_pointers_static_hash_string(reinterpret_cast<static_hash_string *>(block.data()), &block_extent);
    ASSERT_NE(from_memory, nullptr);
    EXPECT_EQ(walk(from_memory), walk(table));
    rm_static_hash_string(from_memory, 0);

    ErrorRecorder errors;
    fwrite("x", 1, 1, file);   // an odd position cannot hold an image
    // A refusal is reported by a result of 0 and one error, so a caller can tell it from a written
    // image, which takes at least the record's 80 bytes.
    EXPECT_EQ(serialize_to_file_static_hash_string(file, table), 0u);
    EXPECT_EQ(ErrorRecorder::raised().size(), 1u);
    fclose(file);
    rm_static_hash_string(table, 0);
    free_hash_string(source);
}

// The image is the 80-byte record alone. Its null array pointers must come through relocation in a
// form that lookup and walk take for an empty table, giving NONE and no entries.
TEST(StaticHashStringImage, RecordWithoutArraysRelocatesToAnEmptyTable)
{
    static_hash_string *empty = init_static_hash_string();
    ASSERT_EQ(mem_static_hash_string(empty), 80u);
    std::vector<uint64_t> block = zeroed_block(80);
    EXPECT_EQ(serialize_static_hash_string(block.data(), empty), 80u);
    const image_extent extent = qv_test::extent_between(block.data(), block.data(), 80);
    static_hash_string *relocated =
        offset_pointers_static_hash_string(reinterpret_cast<static_hash_string *>(block.data()), &extent);
    ASSERT_NE(relocated, nullptr);
    EXPECT_EQ(get_info_static_hash_string("a", relocated), NONE);
    EXPECT_EQ(walk(relocated), entries{});
    rm_static_hash_string(relocated, 0);
    rm_static_hash_string(empty, 0);
}
