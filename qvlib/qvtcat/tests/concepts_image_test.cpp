// The concept extractor's memory image: its size is the bytes the writer lays, an image moved
// to another address, written to a file either way and mapped, or attached from shared memory
// extracts what its source extracts (concepts, spans, relevancy, relations), and a damaged or
// missing image is refused with its error.
#include "qvtcat/concepts/concepts_image.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/shmem.h"
#include "qvstd/static_dl2_tab.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtcat/concepts/concepts_extract.h"
#include "qvtcat/concepts/concepts_file.h"
#include "qvtcat/concepts/concepts_result.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/qvltk_kinds.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvtcat/concepts/concepts_build.h"
#include "qvtcat/tests/concepts_test_support.h"
#include "qvtcat/tests/tx_build_test_support.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtcat/tests/tx_image_sample.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/tests/hntagger_store_test_support.h"
#include "qvtcat/mcatobj/mcatobj.h"
#include "qvtcat/mcatrules/mcat_concept_matcher.h"
#include "qvtcat/mcatrules/mcat_engine.h"
#include "qvtcat/mcatrules/mcat_fields.h"
#include "qvtcat/mcatrules/mcat_matcher.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"
#include "qvtcat/tests/mcatobj_sample.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvmemd/mem.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvtest/qv_test_support.h"
#include "qvstd/qv_defs.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"
#include "zade/static_hash_string_io.h"

namespace {

using qv_test::ErrorRecorder;
using lines = std::vector<std::string>;

tx_test::data_def places()
{
    tx_test::data_def def;
    def.patterns = {{"place/CITY", TX_PATTERN_CLASSIFIER},
                    {"org/COMPANY", TX_PATTERN_CLASSIFIER},
                    {"rel/HIRES", TX_PATTERN_CLASSIFIER}};
    def.classifier_lines = {"new/york,0", "paris,0", "acme,1", "hires,2"};
    return def;
}

const std::vector<std::pair<std::string, std::string>> kRelations = {{"HIRES", "PERSON,COMPANY"}};
constexpr const char *kText = "acme hires in paris and acme in new york, paris again";

struct Quiet {
    qv_test::QuietProgress quiet;
};

// An extractor over fixture pattern data whose alphabet is frozen as a built one is.
struct Source : Quiet, concepts_test::fixture {
    Source() : concepts_test::fixture(places(), kRelations)
    {
        EXPECT_TRUE(tx_image_sample::freeze_pattern_alphabet(extractor->tx));
    }
};

// What an extraction shows: per concept its full type, text, span and relevancy, then the
// extractor's own listing (names and which are relations).
lines extracted(const concepts *c, const char *text = kText)
{
    lines out;
    concepts_context *options = init_concepts_context();
    concepts_engine *engine = init_concepts_engine();
    concepts_result *result = init_concepts_result(c);
    set_compute_frequency_concepts_context(options, 1);
    set_relevancy_type_concepts_context(options, 1);
    set_sort_by_relevancy_concepts_context(options, 1);
    extract_concepts(result, text, c, options, engine);
    d_string *type = init_d_string(16), *found = init_d_string(16);
    for (uint32_t i = 0; i < nb_concepts_result(result); i++) {
        uint32_t start = 0, end = 0;
        get_type_concepts_result(type, i, c, result);
        get_string_concepts_result(found, i, result);
        get_pos_concepts_result(&start, &end, i, result);
        out.push_back(std::string(get_buff_d_string(type)) + ":" + get_buff_d_string(found) + "@" +
                      std::to_string(start) + "-" + std::to_string(end) + " r" +
                      std::to_string(get_relevancy_concepts_result(i, result)));
    }
    d_string *listing = init_d_string(64);
    to_string_concepts(listing, c, engine);
    out.emplace_back(get_buff_d_string(listing));
    free_d_string(listing);
    free_d_string(type);
    free_d_string(found);
    rm_concepts_result(result, 0);
    rm_concepts_engine(engine, 0);
    rm_concepts_context(options, 0);
    return out;
}

// The image built in one block, then copied to read-only pages at another address.
struct Moved {
    uint64_t bytes = 0;
    void *pages = MAP_FAILED;
    explicit Moved(const concepts *c)
    {
        bytes = mem_concepts(c);
        EXPECT_GT(bytes, 0u);
        std::vector<uint64_t> built(bytes / 8);
        EXPECT_EQ(serialize_concepts(built.data(), c), bytes);
        EXPECT_EQ(reinterpret_cast<const concepts *>(built.data())->image_address,
                  reinterpret_cast<uintptr_t>(built.data()));
        pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(pages, MAP_FAILED);
        std::memcpy(pages, built.data(), bytes);
        EXPECT_EQ(mprotect(pages, bytes, PROT_READ), 0);
    }
    ~Moved()
    {
        if (pages != MAP_FAILED)
            munmap(pages, bytes);
    }
    Moved(const Moved &) = delete;
    Moved &operator=(const Moved &) = delete;
};

TEST(ConceptsImage, SizeIsTheRecordAndThePartsPresent)
{
    // No pattern data, categorisers, metadata or synonyms: names, tables and the two hashes.
    tx_test::data_def def = places();
    concepts *c = concepts_test::make_extractor(nullptr, def.patterns, kRelations);
    ASSERT_NE(c, nullptr);
    const uint64_t expected = amem_size(sizeof(concepts)) + amem_size(mem_d_string(c->names)) +
                              amem_size(mem_dl_tab(c->name_offsets)) + amem_size(mem_dl_tab(c->full_name_offsets)) +
                              amem_size(mem_static_hash_string(c->concept_ids)) +
                              amem_size(mem_static_dl2_tab(c->concept_children)) +
                              amem_size(mem_d_string(c->relation_arguments)) +
                              amem_size(mem_hash_string(c->relations)) + amem_size(mem_hash_string(c->levels));
    EXPECT_EQ(mem_concepts(c), expected);
    std::vector<uint64_t> block(expected / 8 + 4, 0);
    EXPECT_EQ(serialize_concepts(block.data(), c), expected);
    for (size_t i = expected / 8; i < block.size(); i++)
        EXPECT_EQ(block[i], 0u) << "written past the size at word " << i;

    // The direct file form lays as many bytes.
    FILE *file = tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(serialize_to_file_concepts(file, c), expected);
    EXPECT_EQ(ftell(file), static_cast<long>(expected));
    fclose(file);
    rm_concepts(c, 0);

    EXPECT_EQ(mem_concepts(nullptr), 0u);
}

TEST(ConceptsImage, AnImageMovedElsewhereExtractsAsItsSource)
{
    Source src;
    const lines expected = extracted(src.extractor);
    ASSERT_GT(expected.size(), 3u);
    EXPECT_NE(expected.back().find("CONCEPT=HIRES:1"), std::string::npos) << expected.back();

    Moved moved(src.extractor);
    const image_extent extent = image_extent_of(moved.pages, moved.bytes,
                                                static_cast<const concepts *>(moved.pages)->image_address, nullptr);
    concepts *rebuilt = offset_pointers_concepts(static_cast<const concepts *>(moved.pages), &extent);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->owner, -1);
    EXPECT_EQ(rebuilt->saved_context, nullptr);
    EXPECT_NE(rebuilt->serial, src.extractor->serial);
    EXPECT_EQ(rebuilt->nb_concepts, src.extractor->nb_concepts);
    EXPECT_EQ(rebuilt->max_level, src.extractor->max_level);
    // The data is used in place, not copied.
    const char *begin = static_cast<const char *>(moved.pages);
    EXPECT_GE(get_buff_d_string(rebuilt->names), begin);
    EXPECT_LT(get_buff_d_string(rebuilt->names), begin + moved.bytes);
    EXPECT_EQ(extracted(rebuilt), expected);

    // rm_concepts leaves a rebuilt extractor alone, even named by its own tag: it still extracts.
    rm_concepts(rebuilt, 0);
    rm_concepts(rebuilt, -1);
    EXPECT_EQ(extracted(rebuilt), expected);
    rm_offset_concepts(rebuilt);

    // deserialize_ finds the distance itself, and a caller's region holds the headers.
    plmr *region = init_plmr(MMAP_IMAGE_REGION_BLOCK);
    concepts *again = deserialize_concepts(moved.pages, moved.bytes, region);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->image_region, nullptr);
    EXPECT_EQ(extracted(again), expected);
    rm_offset_concepts(again);
    free_plmr(region);
}

// Relations are optional: an extractor without them, source or rebuilt, lists every
// concept as no relation rather than looking them up in a table it lacks.
TEST(ConceptsImage, AnExtractorWithoutRelationsListsNone)
{
    const Quiet quiet;
    concepts_test::fixture fx(places());
    ASSERT_TRUE(tx_image_sample::freeze_pattern_alphabet(fx.extractor->tx));
    ASSERT_EQ(fx.extractor->relations, nullptr);
    const lines expected = extracted(fx.extractor);
    EXPECT_EQ(expected.back(), "NB_CONCEPTS=3\nCONCEPT=CITY:0\nCONCEPT=COMPANY:0\nCONCEPT=HIRES:0\n");
    Moved moved(fx.extractor);
    concepts *rebuilt = deserialize_concepts(moved.pages, moved.bytes, nullptr);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->relations, nullptr);
    EXPECT_EQ(extracted(rebuilt), expected);
    rm_offset_concepts(rebuilt);
}

TEST(ConceptsImage, BothFileFormsMapToEqualExtractors)
{
    Source src;
    const lines expected = extracted(src.extractor);
    qv_test::ScratchDir dir;
    const std::string built = dir.path() + "/built.img", direct = dir.path() + "/direct.img";
    uint64_t size = 0;
    ASSERT_EQ(create_mmapfile_concepts(src.extractor, built.c_str(), &size), 1);
    EXPECT_EQ(size, mem_concepts(src.extractor));
    ASSERT_EQ(create_mmapfile_direct_concepts(src.extractor, direct.c_str()), 1);

    for (const std::string &path : {built, direct}) {
        SCOPED_TRACE(path);
        concepts *mapped = get_mmap_concepts(path.c_str());
        ASSERT_NE(mapped, nullptr);
        EXPECT_NE(mapped->map_address, nullptr);
        EXPECT_EQ(mapped->map_length, size);
        EXPECT_NE(mapped->image_region, nullptr);
        EXPECT_EQ(extracted(mapped), expected);
        free_mmap_concepts(mapped);

        plmr *region = init_plmr(MMAP_IMAGE_REGION_BLOCK);
        concepts *in_region = get_mmap_concepts_with_plmr(path.c_str(), region);
        ASSERT_NE(in_region, nullptr);
        EXPECT_EQ(in_region->image_region, nullptr);
        EXPECT_EQ(extracted(in_region), expected);
        free_mmap_concepts(in_region);
        free_plmr(region);
    }

}

// Images written into a stream after other bytes, as a holder embeds them: the built form
// is relocatable from wherever it lies, the direct form stores file positions of the whole
// file, and both extract as their source once mapped.
// Both file writers report a device that refuses their bytes, wherever it stops them.
TEST(ConceptsImage, FileWritersReportRefusedWrites)
{
    Source src;
    const uint64_t bytes = mem_concepts(src.extractor);
    qv_test::run_file_write_failure_loop(
        [&](FILE *f) { return serialize_to_file_concepts(f, src.extractor) == bytes; }, 32);
    qv_test::run_file_write_failure_loop(
        [&](FILE *f) { return write_mmapfile_concepts(src.extractor, f, nullptr) == 1; }, 32);
}

TEST(ConceptsImage, ImagesWrittenAfterOtherBytesRelocateFromTheirPlace)
{
    Source src;
    const lines expected = extracted(src.extractor);
    qv_test::ScratchDir dir;
    const uint64_t prefix = 64;
    const std::vector<char> head(prefix, 'x');
    for (const bool direct : {false, true}) {
        SCOPED_TRACE(direct ? "direct" : "built");
        const std::string path = dir.path() + (direct ? "/direct.bin" : "/built.bin");
        FILE *file = fopen(path.c_str(), "w+b");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(fwrite(head.data(), 1, prefix, file), prefix);
        uint64_t size = 0;
        if (direct) {
            size = serialize_to_file_concepts(file, src.extractor);
        } else {
            EXPECT_EQ(write_mmapfile_concepts(src.extractor, file, &size), 1);
        }
        EXPECT_EQ(size, mem_concepts(src.extractor));
        EXPECT_EQ(ftell(file), static_cast<long>(prefix + size));
        fclose(file);

        uint64_t length = 0;
        void *map = get_mmap_file(path.c_str(), &length);
        ASSERT_NE(map, nullptr);
        ASSERT_EQ(length, prefix + size);
        const char *image = static_cast<const char *>(map) + prefix;
        const auto *record = reinterpret_cast<const concepts *>(image);
        // The direct form counts from the file's start, the built one from its own block.
        const image_extent extent =
            direct ? image_extent_of(map, length, 0, path.c_str())
                   : image_extent_of(image, size, record->image_address, path.c_str());
        EXPECT_EQ(record->image_address == 0, direct);
        concepts *rebuilt = offset_pointers_concepts(record, &extent);
        ASSERT_NE(rebuilt, nullptr);
        EXPECT_EQ(extracted(rebuilt), expected);
        rm_offset_concepts(rebuilt);
        munmap(map, length);
    }
}

TEST(ConceptsImage, MissingUnwritableAndUnmappedFilesGiveTheirErrors)
{
    Source src;
    qv_test::ScratchDir dir;
    ErrorRecorder errors;
    const std::string missing = dir.path() + "/missing.img";
    EXPECT_EQ(get_mmap_concepts(missing.c_str()), nullptr);
    EXPECT_EQ(errors.last(), missing + ": cannot open file\n");
    plmr *region = init_plmr(MMAP_IMAGE_REGION_BLOCK);
    EXPECT_EQ(get_mmap_concepts_with_plmr(missing.c_str(), region), nullptr);
    EXPECT_EQ(errors.last(), missing + ": cannot open file\n");
    free_plmr(region);

    const std::string nowhere = dir.path() + "/no/such/dir.img";
    EXPECT_EQ(create_mmapfile_concepts(src.extractor, nowhere.c_str(), nullptr), 0);
    EXPECT_EQ(errors.last(), nowhere + ": cannot open file for writing\n");
    EXPECT_EQ(create_mmapfile_direct_concepts(src.extractor, nowhere.c_str()), 0);
    EXPECT_EQ(errors.last(), nowhere + ": cannot open file for writing\n");

    // An empty file cannot be mapped.
    const std::string empty = dir.path() + "/empty.img";
    fclose(fopen(empty.c_str(), "wb"));
    EXPECT_EQ(get_mmap_concepts(empty.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "mmap() load error\n");

    // An extractor that was never mapped is refused by the unmapping, its headers still freed.
    Moved moved(src.extractor);
    concepts *rebuilt = deserialize_concepts(moved.pages, moved.bytes, nullptr);
    ASSERT_NE(rebuilt, nullptr);
    free_mmap_concepts(rebuilt);
    EXPECT_EQ(errors.last(), "Not a valid mmap()'ed object\n");
}

size_t open_descriptors()
{
    size_t n = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        n++;
    }
    return n;
}

// Every stored place of the record, pushed outside the image, and the image cut short are
// refused with the corruption error, never followed.
TEST(ConceptsImage, DamagedImagesAreRefused)
{
    Source src;
    const uint64_t bytes = mem_concepts(src.extractor);
    std::vector<uint64_t> good(bytes / 8);
    ASSERT_EQ(serialize_concepts(good.data(), src.extractor), bytes);
    const auto base = reinterpret_cast<uintptr_t>(good.data());

    struct Case {
        const char *what;
        size_t word;
        uint64_t value;
    };
    std::vector<Case> cases;
    for (size_t w = 1; w < sizeof(concepts) / 8; w++) {
        const uint64_t stored = good[w];
        if (stored >= base && stored < base + bytes && w != offsetof(concepts, image_address) / 8) {
            cases.push_back({"place past the end", w, base + bytes + 64});
            cases.push_back({"place before the record", w, base - 4096});
            cases.push_back({"place inside the record", w, base + 8});
        }
    }
    ASSERT_GE(cases.size(), 27u);   // every present part of the fixture
    ErrorRecorder errors;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.what) + " at word " + std::to_string(c.word));
        std::vector<uint64_t> damaged = good;
        damaged[c.word] = c.value;
        errors.raised().clear();
        const image_extent extent = image_extent_of(damaged.data(), bytes, base, "damaged");
        concepts *rebuilt = offset_pointers_concepts(reinterpret_cast<const concepts *>(damaged.data()), &extent);
        EXPECT_EQ(rebuilt, nullptr);
        EXPECT_TRUE(errors.any_contains("corrupt image")) << errors.last();
        rm_offset_concepts(rebuilt);
    }

    // Cut: the record alone, half the image, all but the last word.
    for (const uint64_t cut : {uint64_t{sizeof(concepts)}, bytes / 2, bytes - 8}) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        errors.raised().clear();
        EXPECT_EQ(deserialize_concepts(good.data(), cut, nullptr), nullptr);
        EXPECT_TRUE(errors.any_contains("corrupt image")) << errors.last();
    }
    EXPECT_EQ(deserialize_concepts(good.data(), sizeof(concepts) - 8, nullptr), nullptr);

    // A name table shorter than the concepts it must name.
    std::vector<uint64_t> short_names = good;
    reinterpret_cast<concepts *>(short_names.data())->nb_concepts = src.extractor->nb_concepts + 5;
    errors.raised().clear();
    EXPECT_EQ(deserialize_concepts(short_names.data(), bytes, nullptr), nullptr);
    EXPECT_TRUE(errors.any_contains("corrupt image")) << errors.last();

    // A damaged file is refused at mapping, with the file named.
    qv_test::ScratchDir dir;
    const std::string path = dir.path() + "/damaged.img";
    ASSERT_EQ(create_mmapfile_direct_concepts(src.extractor, path.c_str()), 1);
    FILE *file = fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    const uint64_t far = 1u << 30;
    fseek(file, offsetof(concepts, names), SEEK_SET);
    fwrite(&far, 8, 1, file);
    fclose(file);
    errors.raised().clear();
    const size_t open_before = open_descriptors();
    EXPECT_EQ(get_mmap_concepts(path.c_str()), nullptr);
    EXPECT_EQ(errors.last(), path + ": corrupt image\n");
    // Refused in a caller's region: the file is closed and only that region holds anything
    // (the leak check sees the rest).
    plmr *region = init_plmr(MMAP_IMAGE_REGION_BLOCK);
    errors.raised().clear();
    EXPECT_EQ(get_mmap_concepts_with_plmr(path.c_str(), region), nullptr);
    EXPECT_EQ(errors.last(), path + ": corrupt image\n");
    free_plmr(region);
    EXPECT_EQ(open_descriptors(), open_before);
}

// A tagger-mode extractor names no concepts of its own: its image rebuilds with the tagger,
// and one that claims concepts without the tables naming them is refused like any other,
// not listed name by name up to the count it claims.
class ConceptsTaggerImage : public hntagger_store_test::StoreTest {};

TEST_F(ConceptsTaggerImage, ATaggerModeImageClaimingConceptsWithoutNamesIsRefused)
{
    hntagger *tagger = imageable_tagger();
    tagger->count++;   // the fixture keeps its own use
    concepts *tagged = hntagger_to_concepts(tagger);
    ASSERT_NE(tagged, nullptr);
    const uint64_t bytes = mem_concepts(tagged);
    ASSERT_GT(bytes, 0u);
    std::vector<uint64_t> image(bytes / 8);
    ASSERT_EQ(serialize_concepts(image.data(), tagged), bytes);
    concepts *rebuilt = deserialize_concepts(image.data(), bytes, nullptr);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_NE(rebuilt->hntagger, nullptr);
    EXPECT_EQ(rebuilt->nb_concepts, 0u);
    rm_offset_concepts(rebuilt);

    reinterpret_cast<concepts *>(image.data())->nb_concepts = 0x7FFFFFFF;
    ErrorRecorder errors;
    EXPECT_EQ(deserialize_concepts(image.data(), bytes, nullptr), nullptr);
    EXPECT_TRUE(errors.any_contains("corrupt image")) << errors.last();
    rm_concepts(tagged, 0);
}

TEST(ConceptsImage, SharedMemoryAttachesReadOnlyAndExtractsAsTheSource)
{
    Source src;
    const lines expected = extracted(src.extractor);
    const int key = qv_test::fresh_segment_key(0x5C0C0000);
    ErrorRecorder errors;
    uint64_t size = 0;
    void *segment = share_mem_concepts(src.extractor, key, &size);
    if (segment == nullptr)
        GTEST_SKIP() << "shmget refused here: " << errors.last();
    EXPECT_EQ(size, mem_concepts(src.extractor));
    int id = -1;
    qv_test::expect_owner_only_segment(key, &id);

    concepts *attached = get_shmem_concepts(key, size);
    ASSERT_NE(attached, nullptr);
    EXPECT_EQ(attached->owner, -1);
    EXPECT_EQ(extracted(attached), expected);
    free_shmem_concepts(attached);

    // A size past the segment is refused by the attach; one below the record by the loader.
    EXPECT_EQ(get_shmem_concepts(key, size + 4096 * 16), nullptr);
    errors.raised().clear();
    EXPECT_EQ(get_shmem_concepts(key, 16), nullptr);
    EXPECT_TRUE(errors.any_contains("corrupt image")) << errors.last();
    qv_remove_shmem(key, segment);
    EXPECT_EQ(get_shmem_concepts(key, size), nullptr);
}

// An extractor built from a configuration of word lists, an expression list, grammars (one
// a level up) and a relation.
struct Built : Quiet {
    qv_test::ScratchDir dir;
    concepts *extractor = nullptr;
    Built()
    {
        EXPECT_EQ(register_qvfs_kinds(), 1);
        EXPECT_EQ(register_qvltk_kinds(), 1);
        EXPECT_EQ(register_qvcl_kinds(), 1);
        EXPECT_EQ(register_qvtkzo_kinds(), 1);
        EXPECT_EQ(register_qvmrph_kinds(), 1);
        const std::string bigdog = dir.write("bigdog.gram", "# ROOT *BIG\n*BIG = big *NOUN\n*NOUN = dog\n");
        const std::string config = dir.write(
            "c.txt", "TAGGER=" + tx_build_test::save_tagger(dir) +
                         "\nLEXSYNTAX=" + tx_build_test::save_lex_syntax(dir) +
                         "\nCONCEPT=ORG/COMPANY:CLASSIFIER:" + dir.write("companies.txt", "acme,c\n") +
                         "\nCONCEPT=CITY:CLASSIFIER/I:" + dir.write("cities.txt", "boston,b\n") +
                         "\nCONCEPT=NUMBER:REGEX:" + dir.write("numbers.txt", "[0-9]+,n\n") +
                         "\nCONCEPT=BIGDOG:GRAMMAR:" + bigdog +
                         "\nCONCEPT=HQ:GRAMMAR:" + dir.write("hq.gram", "# ROOT *HQ\n*HQ = !COMPANY !CITY\n") +
                         "\nCONCEPT=ORG:CLASSIFIER:" + dir.write("o.txt", "bank,o\n") +
                         "\nRELATION=OWNS:GRAMMAR:" + bigdog + ":PERSON, ORG\n");
        extractor = build_concepts(config.c_str(), dir.at("built").c_str());
    }
    ~Built() { rm_concepts(extractor, 0); }
    Built(const Built &) = delete;
    Built &operator=(const Built &) = delete;
};

constexpr const char *kBuiltText = "acme and Boston and BOSTON paid 42 for the big dog, acme boston, the bank";

// The image of c moved to another address, written to a file either way and mapped, and
// attached from shared memory: each extracts what c does and keeps its relations and levels.
// False when shared memory is refused here (the rest is checked).
bool images_extract_alike(const concepts *c, const qv_test::ScratchDir &dir)
{
    const lines expected = extracted(c, kBuiltText);
    ErrorRecorder errors;
    {
        SCOPED_TRACE("moved");
        Moved moved(c);
        concepts *rebuilt = deserialize_concepts(moved.pages, moved.bytes, nullptr);
        EXPECT_NE(rebuilt, nullptr) << errors.last();
        if (rebuilt == nullptr)
            return true;
        EXPECT_EQ(extracted(rebuilt, kBuiltText), expected);
        EXPECT_NE(rebuilt->levels, nullptr);
        EXPECT_NE(rebuilt->relations, nullptr);
        if (rebuilt->levels != nullptr && rebuilt->relations != nullptr) {
            EXPECT_EQ(get_info_hash_string("HQ", rebuilt->levels), get_info_hash_string("HQ", c->levels));
            const uint32_t at = get_info_hash_string("OWNS", rebuilt->relations);
            EXPECT_NE(at, QV_NONE);
            if (at != QV_NONE) {
                EXPECT_STREQ(get_buff_d_string(rebuilt->relation_arguments) + at, "PERSON,ORG");
            }
        }
        rm_offset_concepts(rebuilt);
    }
    EXPECT_EQ(extracted(c, kBuiltText), expected) << "the source after its image was released";
    for (const bool direct : {false, true}) {
        SCOPED_TRACE(direct ? "direct file" : "file");
        const std::string path = dir.at(direct ? "direct.img" : "built.img");
        EXPECT_EQ(direct ? create_mmapfile_direct_concepts(c, path.c_str())
                         : create_mmapfile_concepts(c, path.c_str(), nullptr),
                  1)
            << errors.last();
        concepts *mapped = get_mmap_concepts(path.c_str());
        EXPECT_NE(mapped, nullptr) << errors.last();
        if (mapped != nullptr) {
            EXPECT_EQ(extracted(mapped, kBuiltText), expected);
        }
        free_mmap_concepts(mapped);
    }
    const int key = qv_test::fresh_segment_key(0x5C0D0000);
    uint64_t size = 0;
    void *segment = share_mem_concepts(c, key, &size);
    if (segment == nullptr)
        return false;
    concepts *attached = get_shmem_concepts(key, size);
    EXPECT_NE(attached, nullptr) << errors.last();
    if (attached != nullptr) {
        EXPECT_EQ(extracted(attached, kBuiltText), expected);
    }
    free_shmem_concepts(attached);
    qv_remove_shmem(key, segment);
    return true;
}

// The whole road: a built extractor, and the same saved and loaded as a server would, extract
// the same concepts, spans, relevancies and relations wherever their images lie.
TEST(ConceptsImage, ABuiltExtractorExtractsAlikeWhereverItsImageLies)
{
    Built b;
    ASSERT_NE(b.extractor, nullptr);
    const lines expected = extracted(b.extractor, kBuiltText);
    ASSERT_GT(expected.size(), 5u) << ::testing::PrintToString(expected);
    EXPECT_NE(expected.back().find("CONCEPT=OWNS:1"), std::string::npos) << expected.back();
    const bool shared = images_extract_alike(b.extractor, b.dir);

    const std::string saved = b.dir.at("built.cpt");
    ASSERT_EQ(save_concepts(saved.c_str(), b.extractor), 1);
    concepts *loaded = load_concepts(saved.c_str());
    ASSERT_NE(loaded, nullptr);
    images_extract_alike(loaded, b.dir);
    rm_concepts(loaded, 0);
    if (!shared)
        GTEST_SKIP() << "shmget refused here: the shared-memory forms were not checked";
}

// Saved and loaded, the built extractor still finds its expression concept (NUMBER:42) and
// every other concept it found before.
TEST(ConceptsImage, ASavedAndLoadedExtractorExtractsAsTheBuiltOne)
{
    Built b;
    ASSERT_NE(b.extractor, nullptr);
    const std::string saved = b.dir.at("built.cpt");
    ASSERT_EQ(save_concepts(saved.c_str(), b.extractor), 1);
    concepts *loaded = load_concepts(saved.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(extracted(loaded, kBuiltText), extracted(b.extractor, kBuiltText));
    rm_concepts(loaded, 0);
}


mcat_concept_matcher *borrowing_matcher(concepts *extractor)
{
    mcat_concept_matcher *cm = init_mcat_concept_matcher();
    add_elt_hash_string(cm->names, "HIRES", 0);
    cm->nb_names = 1;
    cm->name_sets = static_cast<int32_t *>(qv_alloc0(sizeof(int32_t)));
    cm->concept_extractor = extractor;
    cm->extractor_borrowed = 1;
    return cm;
}

// The relations categoriser's concept matchers borrow the extractor that holds them: its
// image lays them without the extractor, and the rebuilt extractor is the one they borrow
// (not a copy parsed from the image), wherever the image lies.
TEST(ConceptsImage, RelationMatchersBorrowTheRebuiltExtractor)
{
    ASSERT_EQ(init_mcat(), 1);
    Source src;
    tokenizer_o *words = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z]"));
    ASSERT_NE(words, nullptr);
    mcatobj *obj = mcatobj_sample::make_bare();
    mcatrules *rules = obj->rules;
    EXPECT_NE(in_add_field_name(rules->field_manager, "body"), QV_NONE);
    const uint32_t slots = nb_slots_mcatrules(rules);
    rules->matchers = static_cast<mcat_matcher **>(qv_alloc0(sizeof(mcat_matcher *) * (slots + 1)));
    mcat_matcher *m = init_mcat_matcher();
    m->tokenizer = words;   // one use for each of the two holders
    add_count_tokenizer_o(words);
    m->concept_matcher = borrowing_matcher(src.extractor);
    rules->matchers[0] = m;
    rules->concept_matcher = borrowing_matcher(src.extractor);
    rules->concept_matcher->tokenizer = words;
    add_count_tokenizer_o(words);
    src.extractor->relations_mcatobj = obj;
    const lines expected = extracted(src.extractor);

    const auto borrow_the_rebuilt = [&](concepts *rebuilt) {
        ASSERT_NE(rebuilt, nullptr);
        ASSERT_NE(rebuilt->relations_mcatobj, nullptr);
        const mcatrules *r = rebuilt->relations_mcatobj->rules;
        for (const mcat_concept_matcher *cm : {r->matchers[0]->concept_matcher, r->concept_matcher}) {
            ASSERT_NE(cm, nullptr);
            EXPECT_EQ(cm->concept_extractor, rebuilt);
            EXPECT_EQ(cm->extractor_borrowed, 1u);
        }
        EXPECT_EQ(extracted(rebuilt), expected);
    };
    Moved moved(src.extractor);
    concepts *rebuilt = deserialize_concepts(moved.pages, moved.bytes, nullptr);
    borrow_the_rebuilt(rebuilt);
    rm_offset_concepts(rebuilt);

    qv_test::ScratchDir dir;
    const std::string path = dir.path() + "/direct.img";
    ASSERT_EQ(create_mmapfile_direct_concepts(src.extractor, path.c_str()), 1);
    concepts *mapped = get_mmap_concepts(path.c_str());
    borrow_the_rebuilt(mapped);
    free_mmap_concepts(mapped);
}

}  // namespace
