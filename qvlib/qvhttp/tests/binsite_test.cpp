// The site archive: the fields of a page, the packed form's bytes, pages written across
// several chunks and read back field for field (from the archive that wrote them and from
// its table of contents), the table's bytes, a page that cannot reach a chunk, and readers
// given truncated or damaged files; the writers against files that stop growing.
#include "qvhttp/binsite.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string.h"

using qv_test::bytes_of_file;
using qv_test::ErrorRecorder;
using qv_test::ScratchDir;

namespace {

// Lays out a 32-bit value low byte first, the order the packed page and the table of contents are
// compared in: le32(9) is 09 00 00 00 and le32(-2) is FE FF FF FF.
std::string le32(int32_t value)
{
    std::string bytes(4, '\0');
    // The value goes through uint32_t before the shift, so a negative number moves down as a plain
    // bit pattern with no sign bits brought in.
    for (int i = 0; i < 4; i++)
        bytes[i] = static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
    return bytes;
}

// Replaces the whole file, since "wb" truncates it first. A failed ASSERT here leaves only this
// helper; the calling test goes on.
void write_file(const std::string &path, const std::string &bytes)
{
    FILE *out = fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), out);
    fclose(out);
}

// What page i holds: its URL, a time (negative ones too) and a few fields, one of them
// empty, one with zero bytes inside, one long.
struct PageSpec {
    std::string url;
    int32_t modified;
    std::vector<std::pair<std::string, std::string>> fields;
};

// Page i is computed from i alone, so a test can write thousands of pages and rebuild what it
// expects of each one without keeping them. The number in the URL keeps URLs of different pages
// distinct. Page 0 has the query, time 0, an empty "empty" field, "zeros" and an empty body; page
// 1 has time 1700000001, a title and 13 times 'b'.
PageSpec spec_of(int i)
{
    PageSpec s;
    s.url = "http://site.example/p/" + std::to_string(i) + (i % 7 == 0 ? "?q=a&b" : "");
    s.modified = i % 5 == 0 ? -i : 1700000000 + i;
    s.fields.push_back({"title", "Page " + std::to_string(i)});
    if (i % 3 == 0)
        s.fields.push_back({"empty", ""});
    // The explicit length 5 keeps the zero bytes, which a plain C string would drop. Only zeros
    // follow "ab" because a page cuts a value at its first zero and fills the rest with zeros;
    // other bytes there would not come back.
    if (i % 4 == 0)
        s.fields.push_back({"zeros", std::string("ab\0\0\0", 5)});
    // The body runs from 0 bytes (i a multiple of 97) to 96 * 13 = 1248, so packed pages differ in
    // length and a wrong offset does not land on a page start by chance.
    s.fields.push_back({"body", std::string(static_cast<size_t>(i % 97) * 13, static_cast<char>('a' + i % 26))});
    return s;
}

// Clearing first lets one page object be filled again and again: a field name still present from
// the previous page would make the addition return 0 and fail the ASSERT.
void fill(binsite_page *page, const PageSpec &s)
{
    clear_binsite_page(page);
    set_url_binsite_page(page, s.url.c_str());
    set_last_modified_binsite_page(page, s.modified);
    for (const auto &[name, value] : s.fields)
        ASSERT_EQ(add_data_binsite_page(page, name.c_str(), value.data(), static_cast<uint32_t>(value.size())), 1);
}

// Compares a page with its spec: names by position, which fixes the field order, and values by
// name.
void expect_page(const binsite_page *page, const PageSpec &s)
{
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(get_url_binsite_page(page, nullptr), s.url);
    EXPECT_EQ(get_last_modified_binsite_page(page), s.modified);
    // The counts must agree before the loop, which indexes the page's fields by the spec's
    // positions.
    ASSERT_EQ(get_field_count_binsite_page(page), s.fields.size());
    for (uint32_t f = 0; f < s.fields.size(); f++) {
        EXPECT_STREQ(get_field_name_binsite_page(page, f), s.fields[f].first.c_str());
        uint32_t length = 0;
        const char *data = get_data_binsite_page(page, s.fields[f].first.c_str(), &length);
        // An empty field must still give a pointer, with length 0; null is the answer for a field
        // that is absent.
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(std::string(data, length), s.fields[f].second);
    }
}

TEST(Binsite, FieldsOfAPageLieOneAfterAnotherWithASpareByte)
{
    binsite_page *page = init_binsite_page();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(add_data_binsite_page(page, "title", "Hello", 5), 1);
    EXPECT_EQ(add_data_binsite_page(page, "body", "abc", 3), 1);
    // A name already present and an empty name are both refused with 0. Neither may use up data
    // space, which the offsets and the total below confirm.
    EXPECT_EQ(add_data_binsite_page(page, "title", "Again", 5), 0);
    EXPECT_EQ(add_data_binsite_page(page, "", "x", 1), 0);
    EXPECT_EQ(get_at_dl_tab(page->field_offsets, 0), 0);
    // "Hello" takes 5 bytes and one spare, so "body" starts at 6.
    EXPECT_EQ(get_at_dl_tab(page->field_offsets, 1), 6);
    EXPECT_EQ(get_at_dl_tab(page->field_lengths, 0), 5);
    EXPECT_EQ(get_at_dl_tab(page->field_lengths, 1), 3);
    // Both values with their spare bytes: 5 + 1 + 3 + 1 = 10.
    EXPECT_EQ(page->data_used, 10u);
    // A value stops at its first zero byte and the rest of its length is zeros.
    EXPECT_EQ(add_data_binsite_page(page, "cut", "ab\0cd", 5), 1);
    uint32_t length = 0;
    const char *cut = get_data_binsite_page(page, "cut", &length);
    EXPECT_EQ(std::string(cut, length), std::string("ab\0\0\0", 5));
    EXPECT_EQ(get_data_binsite_page(page, "absent", &length), nullptr);
    clear_binsite_page(page);
    EXPECT_EQ(get_field_count_binsite_page(page), 0u);
    EXPECT_EQ(page->data_used, 0u);
    // "title" is accepted again, so clearing forgot the names as well as the data.
    EXPECT_EQ(add_data_binsite_page(page, "title", "x", 1), 1);
    free_binsite_page(page);
}

// Builds the expected bytes by hand, which ties the test to the stored layout: a change in field
// order or integer width fails here even if packing and unpacking still agree with each other.
TEST(Binsite, APackedPageHasItsLaidOutBytesAndUnpacksToTheSamePage)
{
    binsite_page *page = init_binsite_page();
    set_url_binsite_page(page, "http://a/");
    set_last_modified_binsite_page(page, -2);
    add_data_binsite_page(page, "t", "Hi", 2);
    // URL length and URL, time, field count, then for the one field its name length, name, value
    // length and value: 4 + 9 + 4 + 4 + 4 + 1 + 4 + 2 = 32 bytes.
    const std::string body = le32(9) + "http://a/" + le32(-2) + le32(1) + le32(1) + "t" + le32(2) + "Hi";
    // Three numbers go before the body: type, version and the body's length, here 32. The whole
    // packed page is 12 + 32 = 44 bytes.
    const std::string want = le32(BINSITE_PAGE_TYPE) + le32(BINSITE_PAGE_VERSION) + le32(static_cast<int32_t>(body.size())) + body;
    // With no target string given, the bytes are found in the page's own packed string.
    const uint32_t length = pack_binsite_page(nullptr, page, nullptr);
    ASSERT_EQ(length, want.size());
    EXPECT_EQ(std::string(get_buff_d_string(page->packed), length), want);

    binsite_page *back = init_binsite_page();
    const auto *bytes = reinterpret_cast<const unsigned char *>(body.data());
    // Unpacking takes the body alone, without the 12 bytes of type, version and length.
    EXPECT_EQ(unpack_binsite_page(back, bytes, body.size()), 1);
    expect_page(back, {"http://a/", -2, {{"t", "Hi"}}});
    // Every shorter body, and one with a byte more, is refused without reading past it.
    ErrorRecorder errors;
    // The page still holds the field read above when the first cut is tried, so a refusal must
    // also empty it, not merely return 0.
    for (size_t cut = 0; cut < body.size(); cut++) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(unpack_binsite_page(back, bytes, cut), 0);
        EXPECT_EQ(get_field_count_binsite_page(back), 0u);
    }
    const std::string longer = body + "x";
    EXPECT_EQ(unpack_binsite_page(back, reinterpret_cast<const unsigned char *>(longer.data()), longer.size()), 0);
    EXPECT_EQ(errors.last(), "Corrupt page (bytes after the last field)");
    free_binsite_page(back);
    free_binsite_page(page);
}

TEST(Binsite, ManyPagesAcrossChunksReadBackFieldForField)
{
    ScratchDir dir;
    const std::string base = dir.at("site");
    // Chunks take 1000 pages each: ids 0 to 999, 1000 to 1999, and 2000 to 2344 in the third.
    constexpr int kPages = 2345;   // three chunks
    binsite *site = init_binsite(base.c_str());
    binsite_page *page = init_binsite_page();
    for (int i = 0; i < kPages; i++) {
        fill(page, spec_of(i));
        ASSERT_EQ(add_page_binsite(site, page), 1) << i;
    }
    EXPECT_EQ(site->page_count, static_cast<uint32_t>(kPages));
    EXPECT_EQ(site->chunk_count, 3u);
    struct stat st {};
    // Chunk files are numbered from zero, so the third is .chunk2 and .chunk3 must not exist yet.
    EXPECT_EQ(stat((base + ".chunk2").c_str(), &st), 0);
    EXPECT_NE(stat((base + ".chunk3").c_str(), &st), 0);
    // Only the chunk pages go to stays open.
    EXPECT_EQ(get_at_dp_tab(site->chunk_files, 0), nullptr);
    EXPECT_EQ(get_at_dp_tab(site->chunk_files, 1), nullptr);
    EXPECT_NE(get_at_dp_tab(site->chunk_files, 2), nullptr);
    // The first page of each chunk starts it.
    EXPECT_EQ(get_at_dl_tab(site->page_offsets, 1000), 0);
    EXPECT_EQ(get_at_dl_tab(site->page_offsets, 2000), 0);

    binsite_page *back = init_binsite_page();
    // Read from the archive that is still in writing mode, which covers chunks it has already
    // closed as well as the one it still holds open.
    for (int i = 0; i < kPages; i++) {
        SCOPED_TRACE(i);
        expect_page(get_page_from_id_binsite(back, static_cast<uint32_t>(i), site), spec_of(i));
    }
    // Ids start at zero, so the page count itself is the first id out of range.
    EXPECT_EQ(get_page_from_id_binsite(back, kPages, site), nullptr);
    EXPECT_EQ(get_page_from_url_binsite(back, "http://elsewhere/", site), nullptr);
    ASSERT_EQ(write_binsite_toc(site), 1);
    free_binsite(site);

    // From the table of contents: every page by its URL, then more pages appended.
    site = read_binsite_toc(base.c_str());
    ASSERT_NE(site, nullptr);
    EXPECT_EQ(site->page_count, static_cast<uint32_t>(kPages));
    for (int i = 0; i < kPages; i += 7) {
        SCOPED_TRACE(i);
        expect_page(get_page_from_url_binsite(back, spec_of(i).url.c_str(), site), spec_of(i));
    }
    // The URL of page 3 is known only through the table just read; a second entry must still be
    // refused with 0.
    fill(page, spec_of(3));
    EXPECT_EQ(add_page_binsite(site, page), 0);
    for (int i = kPages; i < kPages + 700; i++) {
        fill(page, spec_of(i));
        ASSERT_EQ(add_page_binsite(site, page), 1) << i;
    }
    // 2345 + 700 = 3045 pages: the additions first fill the third chunk up to id 2999, then ids
    // 3000 to 3044 open a fourth.
    EXPECT_EQ(site->chunk_count, 4u);
    EXPECT_EQ(get_at_dp_tab(site->chunk_files, 2), nullptr);
    EXPECT_NE(get_at_dp_tab(site->chunk_files, 3), nullptr);
    // Starts five pages before the old end, so the reads cross from pages written before the table
    // was saved to those appended after it.
    for (int i = kPages - 5; i < kPages + 700; i++) {
        SCOPED_TRACE(i);
        expect_page(get_page_from_id_binsite(back, static_cast<uint32_t>(i), site), spec_of(i));
    }
    // After the switch to reading, the last page of the third chunk must still be found.
    set_read_binsite(site);
    expect_page(get_page_from_id_binsite(back, 2999, site), spec_of(2999));
    free_binsite(site);
    free_binsite_page(back);
    free_binsite_page(page);
}

TEST(Binsite, TheSameUrlTwiceIsEnteredOnceAndWrittenOnce)
{
    ScratchDir dir;
    const std::string base = dir.at("site");
    binsite *site = init_binsite(base.c_str());
    binsite_page *page = init_binsite_page();
    fill(page, spec_of(1));
    EXPECT_EQ(add_page_binsite(site, page), 1);
    const std::string chunk = bytes_of_file(base + ".chunk0");
    // The page is added again without refilling it. The result is 0 for a known URL, not the -1 of
    // a failure, and the chunk's bytes stay as they were.
    EXPECT_EQ(add_page_binsite(site, page), 0);
    EXPECT_EQ(bytes_of_file(base + ".chunk0"), chunk);
    EXPECT_EQ(site->page_count, 1u);
    free_binsite_page(page);
    free_binsite(site);
}

TEST(Binsite, ATableOfThreePagesHasItsHeaderUrlsAndOffsets)
{
    ScratchDir dir;
    const std::string base = dir.at("three");
    binsite *site = init_binsite(base.c_str());
    binsite_page *page = init_binsite_page();
    std::vector<uint32_t> lengths;
    for (int i = 0; i < 3; i++) {
        fill(page, spec_of(i));
        // Packed once just to learn its length, from which the expected offsets are built below.
        lengths.push_back(pack_binsite_page(nullptr, page, site));
        ASSERT_EQ(add_page_binsite(site, page), 1);
    }
    ASSERT_EQ(write_binsite_toc(site), 1);
    const std::string toc = bytes_of_file(base + ".binsite");
    // 12 bytes of header and 12 of offsets make 24; the URLs lie between them, so the table must
    // be longer.
    ASSERT_GT(toc.size(), 24u);
    EXPECT_EQ(toc.substr(0, 12), le32(293847398) + le32(1) + le32(3));
    // A page's offset is the sum of the packed lengths before it in its chunk, so the first is 0
    // and the third is the first two lengths together.
    const std::string offsets = le32(0) + le32(static_cast<int32_t>(lengths[0])) +
                                le32(static_cast<int32_t>(lengths[0] + lengths[1]));
    EXPECT_EQ(toc.substr(toc.size() - 12), offsets);

    binsite *back = read_binsite_toc(base.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->page_count, 3u);
    // The number stored with a URL is its page id, so the order of addition must survive the round
    // trip.
    for (uint32_t i = 0; i < 3; i++)
        EXPECT_EQ(get_info_hash_string(spec_of(static_cast<int>(i)).url.c_str(), back->urls), i);
    free_binsite(back);
    free_binsite_page(page);
    free_binsite(site);
}

TEST(Binsite, APageThatCannotReachAChunkIsNotEntered)
{
    ErrorRecorder errors;
    ScratchDir dir;
    const std::string base = dir.at("missing/site");   // no such folder: no chunk opens
    binsite *site = init_binsite(base.c_str());
    binsite_page *page = init_binsite_page();
    fill(page, spec_of(1));
    EXPECT_EQ(add_page_binsite(site, page), -1);
    EXPECT_NE(errors.last().find("Cannot open chunk file"), std::string::npos);
    EXPECT_EQ(site->page_count, 0u);
    // The URL must not stay in the table after the failed write, or a later lookup would lead to a
    // page that was never stored.
    EXPECT_EQ(get_info_hash_string(spec_of(1).url.c_str(), site->urls), QV_NONE);
    EXPECT_EQ(get_page_from_url_binsite(page, spec_of(1).url.c_str(), site), nullptr);
    // Nor a page without URL.
    clear_binsite_page(page);
    EXPECT_EQ(add_page_binsite(site, page), -1);
    EXPECT_EQ(write_binsite_toc(site), 0);
    free_binsite_page(page);
    free_binsite(site);
}

TEST(Binsite, TablesOfContentsThatDoNotHoldTogetherAreRefused)
{
    ScratchDir dir;
    const std::string base = dir.at("site");
    binsite *site = init_binsite(base.c_str());
    binsite_page *page = init_binsite_page();
    for (int i = 0; i < 5; i++) {
        fill(page, spec_of(i));
        ASSERT_EQ(add_page_binsite(site, page), 1);
    }
    ASSERT_EQ(write_binsite_toc(site), 1);
    free_binsite(site);
    const std::string toc = bytes_of_file(base + ".binsite");

    ErrorRecorder errors;
    // A table that does not exist gives null without raising an error, unlike the damaged ones
    // below.
    EXPECT_EQ(read_binsite_toc(dir.at("none").c_str()), nullptr);
    EXPECT_EQ(errors.count(), 0u);
    struct BadCase {
        const char *name;
        std::string bytes;
        const char *message;   // the start of the error raised
    };
    // The header holds kind, version and page count at bytes 0, 4 and 8, and each case replaces
    // one piece. The case with six pages also gets a sixth offset, so its count disagrees with the
    // five URLs and not with the number of offsets.
    const BadCase cases[] = {
        {"wrong kind", le32(293847397) + toc.substr(4), "Incorrect file type (293847397)"},
        {"wrong version", toc.substr(0, 4) + le32(2) + toc.substr(8), "Unknown version (2)"},
        {"more pages than URLs", toc.substr(0, 8) + le32(6) + toc.substr(12) + le32(0), "Corrupt table of contents"},
        {"fewer pages than URLs", toc.substr(0, 8) + le32(4) + toc.substr(12), "Corrupt table of contents"},
        {"a negative offset", toc.substr(0, toc.size() - 4) + le32(-1), "Corrupt table of contents"},
    };
    for (const BadCase &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(base + ".binsite", c.bytes);
        EXPECT_EQ(read_binsite_toc(base.c_str()), nullptr);
        EXPECT_EQ(errors.last().rfind(c.message, 0), 0u) << errors.last();
    }
    // Cuts the table at each length from nothing to one byte short; none may be accepted as a
    // smaller table.
    for (size_t cut = 0; cut < toc.size(); cut++) {
        SCOPED_TRACE(cut);
        write_file(base + ".binsite", toc.substr(0, cut));
        EXPECT_EQ(read_binsite_toc(base.c_str()), nullptr);
    }
    free_binsite_page(page);
}

TEST(Binsite, ADamagedChunkGivesNoPageAndAnError)
{
    ScratchDir dir;
    const std::string base = dir.at("site");
    binsite *site = init_binsite(base.c_str());
    binsite_page *page = init_binsite_page();
    for (int i = 0; i < 3; i++) {
        fill(page, spec_of(i));
        ASSERT_EQ(add_page_binsite(site, page), 1);
    }
    set_read_binsite(site);
    const std::string chunk = bytes_of_file(base + ".chunk0");
    const auto second = static_cast<size_t>(get_at_dl_tab(site->page_offsets, 1));
    ErrorRecorder errors;
    // Each byte of the second page's header and URL length in turn.
    for (size_t at = second; at < second + 16; at++) {
        SCOPED_TRACE(at);
        std::string damaged = chunk;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x40);
        write_file(base + ".chunk0", damaged);
        const size_t before = errors.count();
        EXPECT_EQ(get_page_from_id_binsite(page, 1, site), nullptr);
        EXPECT_GT(errors.count(), before);
        // Damage to the second page must not spoil the first one in the same chunk, nor the page
        // object after a failed read.
        expect_page(get_page_from_id_binsite(page, 0, site), spec_of(0));
    }
    // A changed URL byte still reads as a page, but not as the page of its URL.
    std::string renamed = chunk;
    // Byte 16 is the URL's first letter, so 'h' becomes 'i'. The lengths still fit, so reading by
    // id succeeds; only the lookup by URL has something to compare it with.
    renamed[second + 16] = static_cast<char>(renamed[second + 16] ^ 0x01);
    write_file(base + ".chunk0", renamed);
    EXPECT_NE(get_page_from_id_binsite(page, 1, site), nullptr);
    EXPECT_EQ(get_page_from_url_binsite(page, spec_of(1).url.c_str(), site), nullptr);
    EXPECT_NE(errors.last().find("is not the page of its URL"), std::string::npos);
    // Ends the file 10 bytes into the second page's 12-byte header.
    write_file(base + ".chunk0", chunk.substr(0, second + 10));
    EXPECT_EQ(get_page_from_id_binsite(page, 1, site), nullptr);
    remove((base + ".chunk0").c_str());
    EXPECT_EQ(get_page_from_id_binsite(page, 0, site), nullptr);
    EXPECT_NE(errors.last().find("Cannot open chunk file"), std::string::npos);
    free_binsite_page(page);
    free_binsite(site);
}

TEST(Binsite, ReadersGiveNothingWhenMemoryRunsOut)
{
    ScratchDir dir;
    const std::string base = dir.at("site");
    binsite *site = init_binsite(base.c_str());
    binsite_page *page = init_binsite_page();
    for (int i = 0; i < 4; i++) {
        fill(page, spec_of(i));
        ASSERT_EQ(add_page_binsite(site, page), 1);
    }
    ASSERT_EQ(write_binsite_toc(site), 1);
    free_binsite_page(page);
    ErrorRecorder errors;
    qv_test::run_fault_loop([&] { return read_binsite_toc(base.c_str()); }, [](binsite *s) { free_binsite(s); });
    qv_test::run_fault_loop(
        [&]() -> binsite_page * {
            binsite_page *read = init_binsite_page();
            // A page is handed out only when it was read whole. Otherwise it is freed here,
            // because a null result leaves the caller nothing to free; the page may itself be null
            // at that point.
            if (read == nullptr || get_page_from_url_binsite(read, spec_of(0).url.c_str(), site) == nullptr) {
                free_binsite_page(read);
                return nullptr;
            }
            return read;
        },
        [](binsite_page *p) { free_binsite_page(p); });
    free_binsite(site);
}

TEST(Binsite, WritersReportFilesThatStopGrowing)
{
    ScratchDir dir;
    const std::string base = dir.at("site");
    binsite_page *page = init_binsite_page();
    // The chunk: a page whose bytes did not all reach the file is not entered.
    qv_test::run_output_failure_loop(base + ".chunk0", [&] {
        binsite *site = init_binsite(base.c_str());
        bool ok = true;
        for (int i = 0; i < 3 && ok; i++) {
            fill(page, spec_of(i));
            const int added = add_page_binsite(site, page);
            ok = added == 1;
            if (!ok) {
                // If page i fails, exactly the i pages before it are counted: a failure on the
                // third leaves 2.
                EXPECT_EQ(site->page_count, static_cast<uint32_t>(i));
            }
        }
        // The archive is freed on success and failure alike, and each run starts a new one under
        // the same name.
        free_binsite(site);
        return ok;
    }, 256);
    // The table of contents, replaced whole or not at all.
    remove((base + ".chunk0").c_str());
    binsite *site = init_binsite(base.c_str());
    for (int i = 0; i < 3; i++) {
        fill(page, spec_of(i));
        ASSERT_EQ(add_page_binsite(site, page), 1);
    }
    set_read_binsite(site);
    // The archive is built once outside the loop, so the table is the only file these runs write.
    qv_test::run_output_failure_loop(base + ".binsite", [&] { return write_binsite_toc(site) == 1; }, 256);
    free_binsite(site);
    free_binsite_page(page);
}

}  // namespace
