// Memory images of the legacy index: both writers map back to the same index, relocation in
// both directions, shared memory, and damaged images refused.
#include "qvidx/qv_index/qv_index_serialized.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/tests/qv_index_image_sample.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/shmem.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/bytetkzo.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/g_hash_long.h"

using qv_index_image_sample::SampleIndex;

namespace {

// Copies the used entries of a table so that two tables can be compared by content. A null table
// gives an empty list and therefore equals a table without entries.
std::vector<int32_t> values(const dl_tab *t)
{
    if (t == nullptr)
        return {};
    return std::vector<int32_t>(t->values, t->values + t->size);
}

// Tests the half-open range from begin to begin + length. The addresses are compared as integers
// because ordering pointers into unrelated objects has no defined result.
bool inside(const void *at, const void *begin, uint64_t length)
{
    const auto a = reinterpret_cast<uintptr_t>(at);
    const auto b = reinterpret_cast<uintptr_t>(begin);
    return a >= b && a < b + length;
}

// The rebuilt index holds what the source holds, read-only over the image.
void expect_same_index(const qv_index *got, const qv_index *want, const void *image, uint64_t length)
{
    // A failed ASSERT ends this helper only; the calling test goes on after it.
    ASSERT_NE(got, nullptr);
    // Owner -1 marks an object rebuilt over an image; the index, its type and its document table
    // all carry it.
    EXPECT_EQ(got->owner, -1);
    EXPECT_EQ(values(got->ft), values(want->ft));
    EXPECT_EQ(values(got->docft), values(want->docft));
    EXPECT_EQ(values(got->tdpos), values(want->tdpos));
    EXPECT_EQ(values(got->lastdoc), values(want->lastdoc));
    EXPECT_EQ(got->nb_terms, want->nb_terms);
    EXPECT_EQ(got->max_term, want->max_term);
    EXPECT_EQ(got->alph_size, want->alph_size);
    EXPECT_EQ(got->td_width, want->td_width);
    EXPECT_EQ(got->td_in_file, want->td_in_file);
    EXPECT_EQ(got->has_docft, want->has_docft);
    EXPECT_EQ(got->header_word, want->header_word);
    // The word table is not carried in an image, so it is null whatever the source index holds.
    EXPECT_EQ(got->alph, nullptr);
    ASSERT_NE(got->index_type, nullptr);
    EXPECT_EQ(got->index_type->owner, -1);
    EXPECT_EQ(got->index_type->docs_per_text_file, want->index_type->docs_per_text_file);
    EXPECT_EQ(0, std::memcmp(got->index_type->kind_values, want->index_type->kind_values,
                             sizeof want->index_type->kind_values));
    ASSERT_NE(got->docs, nullptr);
    EXPECT_EQ(got->docs->owner, -1);
    EXPECT_EQ(got->docs->nb_docs, want->docs->nb_docs);
    EXPECT_EQ(values(got->docs->doc_lengths), values(want->docs->doc_lengths));
    EXPECT_EQ(values(got->docs->extern_ids), values(want->docs->extern_ids));
    // Looks up an external id to show that the hash table works after relocation: id 99 is
    // document 2.
    EXPECT_EQ(get_info_g_hash_long(99, got->docs->extern_to_intern), 2u);
    EXPECT_STREQ(got->docs->infos->buff + 6, "url=b");
    EXPECT_EQ(got->docs->type_bits, nullptr);       // not part of an image
    EXPECT_EQ(got->docs->sets_per_type, nullptr);
    EXPECT_EQ(got->docs->type_bytes, want->docs->type_bytes);
    // Only the presence of a tokenizer is compared, since the rebuilt one is a different object.
    EXPECT_EQ(got->tokenizer != nullptr, want->tokenizer != nullptr);
    // The tables are used in place, never copied.
    EXPECT_TRUE(inside(got->ft->values, image, length));
    EXPECT_TRUE(inside(got->docs->doc_lengths->values, image, length));
}

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string, so
// callers that compare sizes or contents notice it.
std::string file_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(QvIndexImage, BothWritersMapBackToTheSameIndex)
{
    SampleIndex sample;
    qv_test::ScratchDir dir;
    const std::string block = dir.at("block.sidx");
    const std::string direct = dir.at("direct.sidx");
    uint64_t size = 0;
    ASSERT_EQ(create_mmapfile_qv_index(&sample.index, block.c_str(), &size), 1);
    EXPECT_EQ(size, mem_qv_index(&sample.index));
    ASSERT_EQ(create_mmapfile_direct_qv_index(&sample.index, direct.c_str()), 1);
    // Just the sizes are compared here, because the two files may differ in the places they store.
    EXPECT_EQ(file_bytes(direct).size(), size);

    for (const std::string &path : {block, direct}) {
        SCOPED_TRACE(path);
        qv_index *mapped = get_mmap_qv_index(path.c_str());
        ASSERT_NE(mapped, nullptr);
        // The index made this way has a pool of its own, unlike the one further down that is built
        // in the caller's pool.
        EXPECT_NE(mapped->image_pool, nullptr);
        EXPECT_EQ(mapped->image_size, size);
        expect_same_index(mapped, &sample.index, mapped->image_map, mapped->image_size);
        free_mmap_qv_index(mapped);
    }

    // With the caller's pool the index owns none; the pool outlives it.
    plmr *pool = init_plmr(4096);
    qv_index *mapped = get_mmap_qv_index_with_plmr(direct.c_str(), pool);
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(mapped->image_pool, nullptr);
    expect_same_index(mapped, &sample.index, mapped->image_map, mapped->image_size);
    // The index has to go before the pool: its rebuilt records lie in that pool, and freeing the
    // pool first would leave this call reading released memory.
    free_mmap_qv_index(mapped);
    free_plmr(pool);
}

// The block written by the first writer is the direct file but for its places.
TEST(QvIndexImage, BlockImageEqualsDirectFileButForPlaces)
{
    SampleIndex sample(false);
    qv_test::ScratchDir dir;
    const std::string direct = dir.at("direct.sidx");
    ASSERT_EQ(create_mmapfile_direct_qv_index(&sample.index, direct.c_str()), 1);
    // The image in memory stores places as addresses counted from where it was built, the direct
    // file as offsets. Turning the first into offsets makes the two comparable byte by byte.
    const std::string as_offsets = qv_test::buffer_image_as_offsets(&sample.index, mem_qv_index, serialize_qv_index);
    ASSERT_FALSE(as_offsets.empty());
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both binary images.
    EXPECT_TRUE(as_offsets == file_bytes(direct));
}

// An image copied above and below the place it was built at relocates both ways.
TEST(QvIndexImage, RelocatesAboveAndBelowItsBase)
{
    SampleIndex sample;
    const uint64_t size = mem_qv_index(&sample.index);
    ASSERT_GT(size, 0u);
    // Room for three images side by side, with the original in the middle. The 64-bit elements
    // give the alignment the records need, and the size has to be a multiple of 8 for the slots to
    // fit: 800 bytes take 300 elements, which is 2400 bytes.
    std::vector<uint64_t> room(3 * size / 8, 0);
    char *middle = reinterpret_cast<char *>(room.data()) + size;
    ASSERT_EQ(serialize_qv_index(middle, &sample.index), size);
    // The image records the address it was built at, and relocation starts from it.
    EXPECT_EQ(reinterpret_cast<qv_index *>(middle)->image_base, middle);
    for (char *at : {reinterpret_cast<char *>(room.data()), middle + size}) {
        SCOPED_TRACE(at < middle ? "below" : "above");
        std::memcpy(at, middle, size);
        // Each copy lies exactly one image length from its base, so the offset equals size both
        // times and only the direction differs: -1 below, 1 above.
        const image_extent extent = image_extent_of(at, size, reinterpret_cast<uintptr_t>(middle), nullptr);
        EXPECT_EQ(extent.offset, size);
        EXPECT_EQ(extent.direction, at < middle ? -1 : 1);
        std::memset(middle, 0, size);   // nothing may still read the original
        qv_index *moved = deserialize_qv_index(at, size, nullptr);
        expect_same_index(moved, &sample.index, at, size);
        rm_offset_qv_index(moved);
        // Puts the original back, since the next pass copies from the middle slot again.
        std::memcpy(middle, at, size);
    }
}

TEST(QvIndexImage, FileErrors)
{
    qv_test::ScratchDir dir;
    qv_test::ErrorRecorder errors;
    const std::string missing = dir.at("none.sidx");
    EXPECT_EQ(get_mmap_qv_index(missing.c_str()), nullptr);
    EXPECT_EQ(errors.last(), missing + ": cannot open file\n");
    // An empty file can be opened but not mapped, as mmap refuses a length of zero, so it has a
    // message of its own.
    const std::string empty = dir.write("empty.sidx", "");
    EXPECT_EQ(get_mmap_qv_index(empty.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "mmap() load error\n");
    // Sixty-four zero bytes can be mapped but do not make an image, so the refusal comes from the
    // check of the contents.
    const std::string shorter = dir.write("short.sidx", std::string(64, '\0'));
    EXPECT_EQ(get_mmap_qv_index(shorter.c_str()), nullptr);
    EXPECT_EQ(errors.last(), shorter + ": corrupt image\n");

    SampleIndex sample;
    // The parent directory does not exist, so neither writer can create its file; both return 0
    // and name the path.
    const std::string nowhere = dir.at("no/such/dir.sidx");
    EXPECT_EQ(create_mmapfile_qv_index(&sample.index, nowhere.c_str(), nullptr), 0);
    EXPECT_EQ(errors.last(), nowhere + ": cannot open file for writing\n");
    EXPECT_EQ(create_mmapfile_direct_qv_index(&sample.index, nowhere.c_str()), 0);
    EXPECT_EQ(errors.last(), nowhere + ": cannot open file for writing\n");

    // An index that was never mapped is reported and not unmapped.
    qv_index not_mapped{};
    free_mmap_qv_index(&not_mapped);
    EXPECT_EQ(errors.last(), "Not a valid mmap()'ed object\n");
}

// Both writers report every write the device refuses, and lay the same bytes when none is.
TEST(QvIndexImage, WritersReportRefusedWrites)
{
    SampleIndex sample(false);
    // The two writers signal success differently: this one returns 1, the direct one below returns
    // the number of bytes laid.
    const std::string block = qv_test::run_write_failure_loop(
        [&](FILE *file) { return write_mmapfile_qv_index(&sample.index, file, nullptr) == 1; });
    EXPECT_EQ(block.size(), mem_qv_index(&sample.index));
    // The direct writer patches its file through a mapping: a real file on a full disk.
    const std::string direct = qv_test::run_file_write_failure_loop(
        [&](FILE *file) { return serialize_to_file_qv_index(file, &sample.index) == mem_qv_index(&sample.index); });
    EXPECT_TRUE(direct == qv_test::buffer_image_as_offsets(&sample.index, mem_qv_index, serialize_qv_index));
}

// A table shorter than the counts of its record is damage: look-ups by term or document
// read them without bounds.
TEST(QvIndexImage, TablesShorterThanTheirCountsAreRefused)
{
    SampleIndex sample(false);
    const uint64_t size = mem_qv_index(&sample.index);
    std::vector<uint64_t> image(size / 8);
    ASSERT_EQ(serialize_qv_index(image.data(), &sample.index), size);
    // The untouched image must load first, so that the refusals below can be put down to the
    // changed counts.
    qv_index *ok = deserialize_qv_index(image.data(), size, nullptr);
    ASSERT_NE(ok, nullptr);
    rm_offset_qv_index(ok);

    qv_test::ErrorRecorder errors;
    // Term 5 now counts as valid while the term tables keep the length they were built with, so a
    // look-up of it would read past their end.
    reinterpret_cast<qv_index *>(image.data())->max_term = 5;
    EXPECT_EQ(deserialize_qv_index(image.data(), size, nullptr), nullptr);
    EXPECT_EQ(errors.last(), "memory image: corrupt image\n");
    // Restores the count, so that the next refusal comes from the document table alone.
    reinterpret_cast<qv_index *>(image.data())->max_term = 4;
    // The document table follows the kind; its nb_docs sits at byte 12 of its record.
    const qv_index *stored = reinterpret_cast<const qv_index *>(image.data());
    // The stored pointer is an address based on image_base. The difference of the two is the
    // record's offset, which is then added to the start of the buffer.
    auto *docs = reinterpret_cast<char *>(image.data()) +
                 (reinterpret_cast<uintptr_t>(stored->docs) - reinterpret_cast<uintptr_t>(stored->image_base));
    reinterpret_cast<qv_index_docs *>(docs)->nb_docs = 4;
    // Both refusals have the same text, so the first one is removed; otherwise it could pass for
    // the second.
    errors.raised().clear();
    EXPECT_EQ(deserialize_qv_index(image.data(), size, nullptr), nullptr);
    EXPECT_EQ(errors.last(), "memory image: corrupt image\n");
}

// A count whose table the image lacks is damage too: the document table's look-ups read
// such a table by that count.
TEST(QvIndexImage, CountsWithoutTheirTablesAreRefused)
{
    // Each forge function sets one count in the document table and leaves the table that belongs
    // to it null.
    struct Case {
        const char *name;
        void (*forge)(qv_index_docs *);
    };
    const Case cases[] = {
        {"term_kinds", [](qv_index_docs *d) { d->term_kinds_length = 3; }},
        {"disabled", [](qv_index_docs *d) { d->disabled_length = 2; }},
        {"bool_string_offsets", [](qv_index_docs *d) { d->nb_bool_strings = 4; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SampleIndex sample(false);   // holds none of these tables
        // The count is set before the image is written. The writer accepts it and stores it as it
        // is, so the refusal has to come from the reader.
        c.forge(&sample.docs);
        const uint64_t size = mem_qv_index(&sample.index);
        std::vector<uint64_t> image(size / 8);
        ASSERT_EQ(serialize_qv_index(image.data(), &sample.index), size);
        qv_test::ErrorRecorder errors;
        qv_index *got = deserialize_qv_index(image.data(), size, nullptr);
        EXPECT_EQ(got, nullptr);
        // If an image is accepted after all, the index is released and the loop goes on, so one
        // failing case does not hide the others.
        if (got != nullptr) {
            rm_offset_qv_index(got);
            continue;
        }
        EXPECT_EQ(errors.last(), "memory image: corrupt image\n");
    }
}

// Returns an empty string if writing fails. The file is read before the scratch directory goes out
// of scope at the end of the function.
std::string direct_image_bytes()
{
    SampleIndex sample(false);
    qv_test::ScratchDir dir;
    const std::string path = dir.at("damaged.sidx");
    if (create_mmapfile_direct_qv_index(&sample.index, path.c_str()) != 1)
        return std::string();
    return file_bytes(path);
}

TEST(QvIndexImage, DamagedImagesAreRefusedOrSafe)
{
    // Bundles what the shared check needs: a source of image bytes, a loader that may return null,
    // a reader and a release function. An image that is accepted is read through touch_tables, so
    // a bad table shows up there and not in some later look-up.
    qv_test::damaged_image_kind kind = {
        "qv_index",
        direct_image_bytes,
        [](const void *image, const image_extent *extent) -> void * {
            return offset_pointers_qv_index(static_cast<const qv_index *>(image), extent);
        },
        [](const void *object) { qv_index_image_sample::touch_tables(static_cast<const qv_index *>(object)); },
        [](void *object) { rm_offset_qv_index(static_cast<qv_index *>(object)); },
    };
    qv_test::check_damaged_images(kind);
}

TEST(QvIndexImage, SharedMemoryIsOwnerOnlyAndAttachedReadOnly)
{
    SampleIndex sample;
    const int key = qv_test::fresh_segment_key(0x51D00000);
    qv_test::ErrorRecorder errors;
    uint64_t size = 0;
    void *segment = share_mem_qv_index(&sample.index, key, &size);
    // The system may not allow shared memory segments at all, which says nothing about this code,
    // so the test is skipped and not failed.
    if (segment == nullptr)
        GTEST_SKIP() << "shmget refused here: " << errors.last();
    EXPECT_EQ(size, mem_qv_index(&sample.index));
    int id = -1;
    qv_test::expect_owner_only_segment(key, &id);

    qv_index *attached = get_shmem_qv_index(key, size);
    ASSERT_NE(attached, nullptr);
    // image_base serves as the start of the image here, so it must give the address at which the
    // segment is attached now; the checks on the tables' places depend on it.
    expect_same_index(attached, &sample.index, attached->image_base, size);
    EXPECT_NE(attached->image_pool, nullptr);
    free_shmem_qv_index(attached);

    errors.raised().clear();
    // Sixteen bytes cannot hold the index record, so the size given is refused although the
    // segment itself is intact.
    EXPECT_EQ(get_shmem_qv_index(key, 16), nullptr);
    EXPECT_EQ(errors.last(), "qv_index: corrupt image\n");
    // The segment is removed after the attached index has been freed; from then on the key leads
    // to nothing.
    qv_remove_shmem(key, segment);
    EXPECT_EQ(get_shmem_qv_index(key, size), nullptr);
}

}  // namespace

namespace {

// A document table filled the way a build fills it round-trips through its image.
TEST(QvIndexImage, BuiltDocumentTableRoundTrips)
{
    ASSERT_EQ(register_qvtkzo_kinds(), 1);
    qv_index_docs *docs = init_qv_index_docs(40);
    const int32_t end = 100000000;
    for (uint32_t d = 0; d < 40; d++) {
        const std::string info = "url=http://example.org/" + std::to_string(d);
        store_info_qv_index_docs(docs, d, info.c_str(), 20200101, end);
        // Every third document has type 0 and the others type 1; file numbers rise by one every
        // four documents, so documents 0 to 3 have 0 and document 39 has 9.
        set_doc_type_qv_index_docs(docs, d, d % 3 == 0 ? 0 : 1);
        set_fid_qv_index_docs(docs, d, static_cast<int32_t>(d / 4));
        set_at_dl_tab(docs->doc_lengths, d, static_cast<int32_t>(d + 1));
        add_bt_qv_index_docs(&end, 1, d, docs);
    }
    // A disabled document makes the table hold a part that the plain sample lacks, and the copy is
    // asked for it below.
    set_disabled_qv_index_docs(5, docs);
    const uint64_t size = mem_qv_index_docs(docs);
    ASSERT_GT(size, 0u);
    std::vector<uint64_t> image(size / 8);
    ASSERT_EQ(serialize_qv_index_docs(image.data(), docs), size);
    qv_test::ErrorRecorder errors;
    // The image is read where it was built, so source and target address are the same.
    const image_extent extent = qv_test::extent_between(image.data(), image.data(), size);
    plmr *pool = init_plmr(4096);
    qv_index_docs *back =
        offset_pointers_qv_index_docs_with_plmr(reinterpret_cast<const qv_index_docs *>(image.data()), &extent, pool);
    ASSERT_NE(back, nullptr) << errors.last();
    EXPECT_EQ(back->nb_docs, docs->nb_docs);
    EXPECT_EQ(values(back->doc_lengths), values(docs->doc_lengths));
    EXPECT_EQ(get_disabled_qv_index_docs(5, back), 1);
    // Freeing the pool releases the rebuilt table with everything in it, so back needs no removal
    // of its own, while the source table does.
    free_plmr(pool);
    rm_qv_index_docs(docs, 0);
}

}  // namespace

// An index saved without a word table, beside its image, loads back from both: the empty
// .alph the saver leaves means "no table", never a damaged one.
TEST(QvIndexImage, SavedIndexWithoutAWordTableLoads)
{
    ASSERT_EQ(register_qvtkzo_kinds(), 1);
    qv_index *index = init_qv_index();
    index->index_type = init_index_type();
    index->docs = init_qv_index_docs(2);
    store_info_qv_index_docs(index->docs, 0, "url=a", 20240101, 0);
    store_info_qv_index_docs(index->docs, 1, "url=b", 20240102, 0);
    // Terms count from 1, so the tables hold max_term + 1 = 3 entries and entry 0 belongs to no
    // term.
    index->max_term = 2;
    index->nb_terms = 2;
    index->alph_size = 3;
    index->ft = qv_index_image_sample::table_of({0, 1, 2});
    index->tdpos = qv_index_image_sample::table_of({0, 0, 2});
    index->lastdoc = qv_index_image_sample::table_of({0, 1, 1});
    qv_test::ScratchDir dir;
    const std::string prefix = dir.at("plain");
    ASSERT_EQ(save_index_qv_index(index, prefix.c_str()), 1);
    // The image gets the same prefix as the saved files, so that a loader given the prefix can
    // find both.
    ASSERT_EQ(create_mmapfile_direct_qv_index(index, (prefix + ".sidx").c_str()), 1);
    // The source index is gone before loading starts, so what is checked below can only come from
    // the files.
    rm_qv_index(index, 0);

    qv_test::ErrorRecorder errors;
    // Runs the same checks through the ordinary loader and the one that maps the image.
    for (qv_index *(*load)(const char *) : {load_qv_index, load_mmap_qv_index}) {
        qv_index *loaded = load(prefix.c_str());
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->alph, nullptr);
        ASSERT_NE(loaded->ft, nullptr);
        ASSERT_GE(loaded->ft->size, 3u);
        EXPECT_EQ(loaded->ft->values[2], 2);
        EXPECT_EQ(get_nb_doc_qv_index(loaded), 2u);
        // The two loaders may set different owners, so the index's own is passed back.
        rm_qv_index(loaded, loaded->owner);
    }
    EXPECT_FALSE(errors.any_contains("Truncated alphabet record."));
}

// A document table relocates on its own; without a pool a refused table gives back every
// part it had already rebuilt on the heap (ASan watches).
TEST(QvIndexImage, DocumentTableRelocatesOnTheHeap)
{
    SampleIndex sample(false);
    const uint64_t size = mem_qv_index_docs(&sample.docs);
    ASSERT_GT(size, 0u);
    std::vector<uint64_t> image(size / 8);
    ASSERT_EQ(serialize_qv_index_docs(image.data(), &sample.docs), size);
    const auto *stored = reinterpret_cast<const qv_index_docs *>(image.data());
    // The name given here opens the error messages, hence "docs: corrupt image" below, where the
    // index tests that pass null get "memory image".
    const image_extent extent =
        image_extent_of(image.data(), size, reinterpret_cast<uintptr_t>(image.data()), "docs");
    plmr *pool = init_plmr(4096);
    qv_index_docs *docs = offset_pointers_qv_index_docs_with_plmr(stored, &extent, pool);
    ASSERT_NE(docs, nullptr);
    EXPECT_EQ(docs->owner, -1);
    // External id 7 is document 1; the look-up needs the rebuilt hash table and not just the plain
    // ones.
    EXPECT_EQ(get_internal_id_qv_index_docs(7, docs), 1u);
    EXPECT_EQ(values(docs->doc_lengths), values(sample.docs.doc_lengths));
    free_plmr(pool);

    qv_test::ErrorRecorder errors;
    reinterpret_cast<qv_index_docs *>(image.data())->nb_docs = 4;   // longer than its tables
    // Without a pool the parts are allocated one by one. The caller gets null and has nothing to
    // free, so the function must release them itself.
    EXPECT_EQ(offset_pointers_qv_index_docs(stored, &extent), nullptr);
    EXPECT_EQ(errors.last(), "docs: corrupt image\n");
    // Restores the true count, so that the bad place set next is the only damage.
    reinterpret_cast<qv_index_docs *>(image.data())->nb_docs = 3;
    // A place past the image, after the parts before it were rebuilt.
    reinterpret_cast<qv_index_docs *>(image.data())->fids = reinterpret_cast<dl_tab *>(
        reinterpret_cast<uintptr_t>(image.data()) + size + 64);
    // The expected message is the same as before, so the earlier one is dropped first.
    errors.raised().clear();
    EXPECT_EQ(offset_pointers_qv_index_docs(stored, &extent), nullptr);
    EXPECT_EQ(errors.last(), "docs: corrupt image\n");
}
