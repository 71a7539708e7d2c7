// The categoriser's memory image: sizes agree with what the writers lay whatever parts are
// present, an image written to a file and mapped read-only (or moved to other read-only
// pages) answers and matches like the categoriser it was made from, and damaged images are
// refused with the corruption error.
#include "qvtcat/mcatobj/mcatobj_image.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qvltk/fpat_info.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/static_d_strings.h"
#include "qvstd/static_dl2_tab.h"
#include "qvtcat/mcatobj/mcat_thesaurus.h"
#include "qvtcat/mcatobj/mcatobj.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"
#include "qvtcat/mcatrules/mcat_rule_set_image.h"
#include "qvtcat/tests/mcat_rule_set_image_fixture.h"
#include "qvtcat/tests/mcatobj_match_fixture.h"
#include "qvtcat/tests/mcatobj_sample.h"
#include "qvtest/qv_test_support.h"
#include "qvuni/case_mapping.h"
#include "zade/static_hash_string.h"
#include "zade/static_hash_string_io.h"

namespace {

using mcat_image_test::FullRules;
using mcat_image_test::Pages;

// The sample categoriser with every part, its rule set the one with matchers of every kind.
struct FullCategoriser {
    // Declaration order matters: make_full reads dir.path(), so dir has to be built before obj.
    // Members go in reverse after the destructor body, so the scratch directory outlives the
    // categoriser.
    qv_test::ScratchDir dir;
    FullRules rules;
    mcatobj *obj = mcatobj_sample::make_full(dir.path());
    FullCategoriser()
    {
        // A constructor cannot use the ASSERT_ macros, so a sample without a thesaurus is reported
        // here but does not stop the test.
        EXPECT_NE(obj->category_thesaurus, nullptr);
        // The sample's own rule set is removed before its pointer is overwritten. The fixture's
        // set then moves over, and clearing rules.r leaves the categoriser as its one holder.
        rm_mcatrules(obj->rules, 0);
        obj->rules = rules.r;
        rules.r = nullptr;
    }
    ~FullCategoriser() { rm_mcatobj(obj, 0); }
    FullCategoriser(const FullCategoriser &) = delete;
    FullCategoriser &operator=(const FullCategoriser &) = delete;
};

// Releases a relocated categoriser at the end of its scope, also when an ASSERT_ returns early.
// Declare it after the mapping or pages it was relocated from, so that it is destroyed while they
// still exist. obj is null when relocation was refused.
struct Relocated {
    mcatobj *obj;
    explicit Relocated(mcatobj *o) : obj(o) {}
    ~Relocated() { rm_offset_mcatobj(obj); }
    Relocated(const Relocated &) = delete;
    Relocated &operator=(const Relocated &) = delete;
};

// The file form written to a temporary file and mapped read-only from it.
struct MappedFile : mcat_image_test::MappedImage {
    explicit MappedFile(const mcatobj *obj) : MappedImage(obj, serialize_to_file_mcatobj, mem_mcatobj(obj)) {}
};

// The image built in one block and moved to read-only pages at another address.
std::unique_ptr<Pages> moved_image(const mcatobj *obj, uint64_t *bytes, uint64_t *built_at)
{
    // The size and writer functions are template arguments. The call fills in *bytes and
    // *built_at, the address the image was built at. Stored pointers still refer to that address,
    // so it must be handed on to image_extent_of.
    return mcat_image_test::moved_image_of<mcatobj, mem_mcatobj, serialize_mcatobj>(obj, bytes, built_at);
}

std::string text_of(const static_d_strings *table, uint32_t i)
{
    // An absent table gives "(none)" and a missing text in a present table gives "(null)", so
    // losing a whole table cannot pass for losing one entry.
    const char *text = table != nullptr ? get_at_static_d_strings(i, table) : "(none)";
    return text != nullptr ? text : "(null)";
}

std::string floats(const df_tab *table, uint32_t i)
{
    // std::to_string prints six decimals, so two values that differ by less than that can compare
    // equal.
    const float *value = get_at_df_tab(table, i);
    return value != nullptr ? std::to_string(*value) : "(none)";
}

// Everything a caller reads of a categoriser but its matches, in one comparable text.
std::string answers(const mcatobj *obj)
{
    std::string out = std::to_string(get_nb_cats_mcatobj(obj)) + " enc " + std::to_string(obj->encoding);
    // One buffer serves every getter below, so each text is copied into out before the next getter
    // is called.
    d_string *s = init_d_string(32);
    for (uint32_t i = 0; i < get_nb_cats_mcatobj(obj); i++) {
        out += "\n" + std::to_string(obj->category_ids[i]);
        get_catname_mcatobj(s, i, obj);
        out += std::string(" ") + get_buff_d_string(s);
        // Looks up the name just fetched, while s still holds it, so the hash index has to work
        // after relocation and not merely be present.
        out += " #" + std::to_string(get_info_static_hash_string(get_buff_d_string(s), obj->name_index));
        get_rule_mcatobj(s, i, obj);
        out += std::string(" | ") + get_buff_d_string(s);
        get_expansion_mcatobj(s, i, obj);
        out += std::string(" | ") + get_buff_d_string(s);
        // The weight and cut-off tables are read only when their flag is up, as a categoriser
        // without them has null tables here.
        if (obj->has_weights != 0)
            out += " w " + floats(obj->category_bias, i) + "," +
                   floats(obj->relevancy_factor, i);
        if (obj->has_cutoffs != 0)
            out += " c " + floats(obj->category_cutoff, i);
        for (const static_d_strings *meta : {obj->description, obj->unique_ids, obj->comments, obj->related_links,
                                             obj->authors, obj->creation_dates, obj->modification_dates,
                                             obj->rule_statuses})
            out += " / " + text_of(meta, i);
    }
    for (uint32_t r = 0; r < obj->nb_rules; r++) {
        out += "\nrule " + std::to_string(obj->rule_to_category[r]);
        if (obj->threshold_flags != nullptr)
            out += " t" + std::to_string(obj->threshold_flags[r]);
        if (obj->suppressed != nullptr)
            out += " s" + std::to_string(obj->suppressed[r]);
    }
    if (obj->term_normalization != nullptr)
        out += "\nnorm " + std::to_string(get_info_static_hash_string("goal", obj->term_normalization));
    // Only the size of the case mapping enters the text, so two mappings of equal size with
    // different contents would look the same here.
    if (obj->case_mapping != nullptr)
        out += "\ncase " + std::to_string(mem_case_mapping(obj->case_mapping));
    if (obj->punctuation_mapping != nullptr)
        out += "\npunct " + std::to_string(get_uni_punc_mapping_value(obj->punctuation_mapping, 0x2019));
    if (const mcatobj_thsrs *t = obj->category_thesaurus; t != nullptr && t->phrase_matcher != nullptr) {
        // Each phrase's information and each row of category sets.
        for (uint32_t entry = 0; entry < 6; entry++) {
            out += "\nphrase " + std::to_string(entry) + " " + std::to_string(get_num_info_fpat(entry, t->phrase_matcher));
            // The phrase's text is added only when the call returns 1; otherwise the line ends
            // after the number.
            if (get_info_fpat(s, entry, t->phrase_matcher) == 1)
                out += std::string(" ") + get_buff_d_string(s);
        }
        // Rows can differ in length, so each is walked to its own size. A row holding just 1 gives
        // "set 1", which MappedFileAnswersAndMatchesLikeTheCategoriser looks for.
        for (uint32_t row = 0; row < t->category_sets->nb_rows; row++) {
            out += "\nset";
            for (uint32_t c = 0; c < get_row_size_static_dl2_tab(t->category_sets, row); c++)
                out += " " + std::to_string(get_at_static_dl2_tab(t->category_sets, row, c));
        }
    }
    free_d_string(s);
    return out;
}

// The categoriser and its relocated copy report the same rows for every document, with
// and without weighing, each through its own thread's records.
void expect_same_categories(const mcatobj *loaded, const mcatobj *moved, bool some_rows)
{
    mcatobj_test::Session a, b;
    // Sums what match returned for the first categoriser over every document and mode. Two sides
    // that both report nothing would also agree, so this total shows whether the comparison meant
    // anything.
    int reported = 0;
    for (const auto &doc : mcat_image_test::kDocuments)
        for (int32_t mode : {0, 2}) {
            SCOPED_TRACE(std::string(doc.text) + " mode " + std::to_string(mode));
            set_compute_weight_mcatobj_context(a.context, mode);
            set_compute_weight_mcatobj_context(b.context, mode);
            const int want = a.match(loaded, doc.text, doc.type);
            EXPECT_EQ(b.match(moved, doc.text, doc.type), want);
            EXPECT_EQ(b.rows(), a.rows());
            reported += want;
        }
    // The bare categoriser is compared with some_rows false, because it is not required to put any
    // category.
    if (some_rows) {
        EXPECT_GT(reported, 0) << "the documents must put some category";
    }
}

// Takes the pointer by reference so that the field itself becomes null. The size function and the
// writers then see the part as absent, and the later rm_mcatobj does not meet a freed pointer.
template <class T> void drop(T *&part, void (*rm)(T *, int32_t))
{
    rm(part, 0);
    part = nullptr;
}
// free_df_tab takes no tag, so it does not fit the signature drop expects.
void drop_floats(df_tab *&part)
{
    free_df_tab(part);
    part = nullptr;
}
// Takes the pointer by value, so the caller has to null the field itself afterwards.
void drop_words(void *part) { qv_free(part); }

}  // namespace

// Every writer lays mem_ bytes whatever parts are present, and the bare categoriser's image
// is the record and its six required parts alone.
TEST(McatobjImage, SizesAgreeWithAndWithoutEachPart)
{
    const struct {
        const char *name;
        std::function<void(mcatobj *)> strip;
    } cases[] = {
        {"every part", [](mcatobj *) {}},
        {"no thesaurus", [](mcatobj *x) { drop(x->category_thesaurus, rm_mcatobj_thsrs); }},
        {"no rule texts", [](mcatobj *x) {
             // The flag goes down together with its tables. A flag left up over a null table is a
             // contradiction, which DamagedImagesAreRefused expects to be refused in the case of
             // weights.
             x->has_rule_texts = 0;
             drop(x->rule_texts, rm_d_strings);
             drop(x->rule_expansions, rm_d_strings);
         }},
        {"no custom expansions", [](mcatobj *x) {
             drop_words(x->custom_expansion_flags);
             x->custom_expansion_flags = nullptr;
             drop(x->custom_expansions, rm_d_strings);
         }},
        {"no weights", [](mcatobj *x) {
             x->has_weights = 0;
             drop_floats(x->category_bias);
             drop_floats(x->relevancy_factor);
         }},
        {"no cut-offs", [](mcatobj *x) {
             x->has_cutoffs = 0;
             drop_floats(x->category_cutoff);
         }},
        {"no mappings", [](mcatobj *x) {
             drop(x->case_mapping, rm_case_mapping);
             drop(x->punctuation_mapping, rm_uni_punc_mapping);
         }},
        {"no metadata", [](mcatobj *x) {
             // The list holds addresses of the fields, not their values, so drop nulls the fields
             // in the categoriser and not copies of them.
             for (static_d_strings **m : {&x->description, &x->unique_ids, &x->comments, &x->related_links,
                                          &x->authors, &x->creation_dates, &x->modification_dates, &x->rule_statuses})
                 drop(*m, rm_static_d_strings);
             drop(x->term_normalization, rm_static_hash_string);
         }},
        {"no flags", [](mcatobj *x) {
             drop_words(x->threshold_flags);
             drop_words(x->suppressed);
             x->threshold_flags = nullptr;
             x->suppressed = nullptr;
         }},
    };
    // Stripping is destructive, so each case starts from a newly made categoriser and measures it
    // only after the strip.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FullCategoriser full;
        c.strip(full.obj);
        const uint64_t bytes = mem_mcatobj(full.obj);
        ASSERT_GT(bytes, 0u);
        // A whole number of 8-byte words lets another part follow the image without losing
        // alignment.
        EXPECT_EQ(bytes % 8, 0u);
        // A vector of uint64_t gives the writer 8-byte alignment. The size leaves one spare word:
        // an image of 4096 bytes gets 513 words.
        std::vector<uint64_t> block(bytes / 8 + 1);
        EXPECT_EQ(serialize_mcatobj(block.data(), full.obj), bytes);
        FILE *file = tmpfile();
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(serialize_to_file_mcatobj(file, full.obj), bytes);
        // The file position checks the writer's returned count against what actually went into the
        // stream.
        EXPECT_EQ(ftell(file), static_cast<long>(bytes));
        fclose(file);
    }
    mcatobj *bare = mcatobj_sample::make_bare();
    // Three of the six parts take 8 bytes each in this sample; the names, the name index and the
    // rules are measured. Changing the bare sample's category or rule count may change those
    // constants.
    const uint64_t parts = amem_size(sizeof(mcatobj)) + 8 + 8 + amem_size(bare->names_length) +
                           amem_size(mem_static_hash_string(bare->name_index)) + 8 +
                           amem_size(mem_mcatrules(bare->rules));
    EXPECT_EQ(mem_mcatobj(bare), parts);
    // There is no spare word this time, so the block is large enough only because parts is a
    // multiple of 8.
    std::vector<uint64_t> block(parts / 8);
    EXPECT_EQ(serialize_mcatobj(block.data(), bare), parts);
    // The record lies at the start of the image, so it can be read before any relocation. Absent
    // parts must be stored as null, not as a place in the image.
    const auto *record = reinterpret_cast<const mcatobj *>(block.data());
    EXPECT_EQ(record->rule_texts, nullptr);
    EXPECT_EQ(record->category_thesaurus, nullptr);
    EXPECT_EQ(record->suppressed, nullptr);
    rm_mcatobj(bare, 0);
}

// Mapped read-only from its file, the categoriser answers every access and matches every
// document as the one it was made from; it reports owner -1, has no integer map and is
// left alone by rm_mcatobj whatever the tag.
TEST(McatobjImage, MappedFileAnswersAndMatchesLikeTheCategoriser)
{
    FullCategoriser full;
    full.obj->id_map = nullptr;
    const std::string want = answers(full.obj);
    MappedFile mapped(full.obj);
    ASSERT_NE(mapped.at, MAP_FAILED);
    // The base is 0 because the file form stores places as offsets from the file's start, not as
    // addresses.
    const image_extent extent = image_extent_of(mapped.at, mapped.length, 0, "categoriser.image");
    Relocated moved(offset_pointers_mcatobj(static_cast<const mcatobj *>(mapped.at), &extent));
    ASSERT_NE(moved.obj, nullptr);
    EXPECT_EQ(moved.obj->owner, -1);
    EXPECT_EQ(moved.obj->id_map, nullptr);
    // Relocating without a region gives the categoriser a pool of its own.
    // MovedImageInCallersRegion expects null here instead.
    EXPECT_NE(moved.obj->image_pool, nullptr);
    EXPECT_EQ(moved.obj->category_thesaurus->owner, -1);
    EXPECT_EQ(answers(moved.obj), want);
    // Makes sure the compared text really includes the thesaurus rows; without them both sides
    // could agree on nothing.
    EXPECT_NE(want.find("\nset 1\nset 0"), std::string::npos) << want;
    mcat_image_test::expect_same_matches(full.obj->rules, moved.obj->rules);
    expect_same_categories(full.obj, moved.obj, true);
    // Neither tag may release anything, which reading all the answers again confirms. The actual
    // release is rm_offset_mcatobj, called by Relocated.
    rm_mcatobj(moved.obj, 0);
    rm_mcatobj(moved.obj, -1);
    EXPECT_EQ(answers(moved.obj), want);
}

// The bare categoriser and the full one moved to other read-only pages, relocated into a
// caller's region, which keeps the records.
TEST(McatobjImage, MovedImageInCallersRegion)
{
    FullCategoriser full;
    mcatobj *bare = mcatobj_sample::make_bare();
    // The region holds the records of both turns of the loop, so it is freed only after the loop,
    // when each Relocated has already gone.
    plmr *region = init_plmr(4096);
    ASSERT_NE(region, nullptr);
    for (const mcatobj *obj : {static_cast<const mcatobj *>(bare), static_cast<const mcatobj *>(full.obj)}) {
        uint64_t bytes = 0, built_at = 0;
        std::unique_ptr<Pages> image = moved_image(obj, &bytes, &built_at);
        const image_extent extent = image_extent_of(image->at, bytes, built_at, nullptr);
        Relocated moved(offset_pointers_mcatobj_with_plmr(static_cast<const mcatobj *>(image->at), &extent, region));
        ASSERT_NE(moved.obj, nullptr);
        EXPECT_EQ(moved.obj->image_pool, nullptr);
        EXPECT_EQ(answers(moved.obj), answers(obj));
        expect_same_categories(obj, moved.obj, obj != bare);
    }
    free_plmr(region);
    rm_mcatobj(bare, 0);
}

// Nested in a larger file, the image lies after what its holder wrote first: its places are
// offsets from the file's start, and it relocates from there.
TEST(McatobjImage, FileImageAfterItsHoldersBytes)
{
    FullCategoriser full;
    FILE *file = tmpfile();
    ASSERT_NE(file, nullptr);
    // The 19 characters are padded with zeros to 24 bytes, a multiple of 8, so the image after
    // them stays aligned.
    const char lead[24] = "holder's own record";
    ASSERT_EQ(fwrite(lead, 1, sizeof lead, file), sizeof lead);
    const uint64_t bytes = serialize_to_file_mcatobj(file, full.obj);
    // The writer's count covers the image alone, although the stream was already at 24.
    EXPECT_EQ(bytes, mem_mcatobj(full.obj));
    const long length = ftell(file);
    ASSERT_EQ(static_cast<uint64_t>(length), sizeof lead + bytes);
    // Bytes still in the stdio buffer would be missing from the mapping, so they are flushed
    // first. Closing the file afterwards is fine, since a mapping outlives its descriptor.
    fflush(file);
    void *at = mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_PRIVATE, fileno(file), 0);
    fclose(file);
    ASSERT_NE(at, MAP_FAILED);
    // The extent spans the whole file from its first byte, holder's bytes included, while the
    // record handed to relocation starts 24 bytes in.
    const image_extent extent = image_extent_of(at, static_cast<uint64_t>(length), 0, "nested.image");
    {
        // The inner scope ends the relocated categoriser before munmap takes away the pages under
        // it.
        Relocated moved(offset_pointers_mcatobj(
            reinterpret_cast<const mcatobj *>(static_cast<const char *>(at) + sizeof lead), &extent));
        ASSERT_NE(moved.obj, nullptr);
        EXPECT_EQ(answers(moved.obj), answers(full.obj));
        expect_same_categories(full.obj, moved.obj, true);
    }
    munmap(at, static_cast<size_t>(length));
}

// A thesaurus has an image of its own, which keeps the reference count.
TEST(McatobjImage, ThesaurusOnItsOwn)
{
    FullCategoriser full;
    const mcatobj_thsrs *t = full.obj->category_thesaurus;
    const uint64_t bytes = mem_mcatobj_thsrs(t);
    Pages image(bytes);
    ASSERT_EQ(serialize_mcatobj_thsrs(image.at, t), bytes);
    // Sealed once the writer is done; from here the pages are read-only, so relocation has to put
    // its changes elsewhere.
    image.seal();
    // This image was not moved, so the address it was built at is the address where it lies.
    const image_extent extent = image_extent_of(image.at, bytes, reinterpret_cast<uintptr_t>(image.at), nullptr);
    mcatobj_thsrs *moved = offset_pointers_mcatobj_thsrs(static_cast<const mcatobj_thsrs *>(image.at), &extent);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->owner, -1);
    EXPECT_EQ(moved->count, t->count);
    EXPECT_EQ(moved->category_sets->nb_rows, t->category_sets->nb_rows);
    for (uint32_t entry = 0; entry < 6; entry++)
        EXPECT_EQ(get_num_info_fpat(entry, moved->phrase_matcher), get_num_info_fpat(entry, t->phrase_matcher)) << entry;
    // Must leave the relocated thesaurus alone, as rm_offset_mcatobj_thsrs still needs it on the
    // next line.
    rm_mcatobj_thsrs(moved, -1);
    rm_offset_mcatobj_thsrs(moved);
}

// First shortens the declared length of a good image, then alters single fields of its record, and
// last a value inside a table. Each must give a null categoriser.
TEST(McatobjImage, DamagedImagesAreRefused)
{
    FullCategoriser full;
    uint64_t bytes = 0, built_at = 0;
    std::unique_ptr<Pages> image = moved_image(full.obj, &bytes, &built_at);
    qv_test::ErrorRecorder errors;
    // The step grows with the cut, by about half of it, so the start is tried densely and a large
    // image still takes few rounds: 0, 8, 16, 32, 56, 88. Every cut is a multiple of 8.
    for (uint64_t cut = 0; cut < bytes; cut += 8 + cut / 16 * 8) {
        // Only the declared length shrinks; the pages stay whole. Reading past the cut would not
        // fault, so the refusal has to come from checks against the extent.
        const image_extent extent = image_extent_of(image->at, cut, built_at, "cut.image");
        Relocated moved(offset_pointers_mcatobj(static_cast<const mcatobj *>(image->at), &extent));
        ASSERT_EQ(moved.obj, nullptr) << cut;
    }
    EXPECT_EQ(errors.last(), "cut.image: corrupt image\n");
    const struct {
        const char *name;
        // Each function edits stored values, which still refer to built_at. Adding bytes to names
        // puts it past the end wherever it lay, 8 is below the image, and 1u << 28 categories
        // would need 2^30 bytes of ids alone.
        std::function<void(mcatobj *)> damage;
    } cases[] = {
        {"names past the end", [bytes](mcatobj *x) { x->names = x->names + bytes; }},
        {"ids before the image", [](mcatobj *x) { x->category_ids = reinterpret_cast<int32_t *>(8); }},
        {"misaligned name offsets", [](mcatobj *x) { x->name_offsets = reinterpret_cast<uint32_t *>(reinterpret_cast<uintptr_t>(x->name_offsets) + 2); }},
        {"category count past the tables", [](mcatobj *x) { x->nb_categories = 1u << 28; }},
        {"a name offset past the names", [](mcatobj *x) { x->names_length = 3; }},
        {"rules left out", [](mcatobj *x) { x->rules = nullptr; }},
        {"weights announced, none stored", [](mcatobj *x) { x->category_bias = nullptr; }},
        {"rule set pointing at the record", [built_at](mcatobj *x) { x->rules = reinterpret_cast<mcatrules *>(built_at); }},
        {"thesaurus pointing at the record", [built_at](mcatobj *x) { x->category_thesaurus = reinterpret_cast<mcatobj_thsrs *>(built_at); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case keeps one damage from hiding another, and the damage has to
        // be done before sealing.
        Pages copy(bytes);
        std::memcpy(copy.at, image->at, bytes);
        c.damage(static_cast<mcatobj *>(copy.at));
        copy.seal();
        const image_extent extent = image_extent_of(copy.at, bytes, built_at, "damaged.image");
        Relocated moved(offset_pointers_mcatobj(static_cast<const mcatobj *>(copy.at), &extent));
        EXPECT_EQ(moved.obj, nullptr);
        EXPECT_EQ(errors.last(), "damaged.image: corrupt image\n");
    }
    // A rule index past the categories is caught by the categoriser's own check.
    Pages copy(bytes);
    std::memcpy(copy.at, image->at, bytes);
    auto *record = static_cast<mcatobj *>(copy.at);
    // The stored pointer refers to the address the image was built at. Subtracting built_at gives
    // the offset, and adding the copy's address gives the writable place: built_at + 256 becomes
    // copy.at + 256.
    auto *rule_to_category = reinterpret_cast<uint32_t *>(reinterpret_cast<uintptr_t>(record->rule_to_category) -
                                                          built_at + reinterpret_cast<uintptr_t>(copy.at));
    // Every pointer and length is still in range, so checks on the extent alone would accept this
    // image.
    rule_to_category[1] = 2;
    const image_extent extent = image_extent_of(copy.at, bytes, built_at, "damaged.image");
    Relocated moved(offset_pointers_mcatobj(record, &extent));
    EXPECT_EQ(moved.obj, nullptr);
}

// A device that refuses a write fails the file writer, never a short image reported whole.
TEST(McatobjImage, FileWriterReportsEveryFailedWrite)
{
    FullCategoriser full;
    // The punctuation table is a full code-point table: leave it out to keep the loop short.
    drop(full.obj->punctuation_mapping, rm_uni_punc_mapping);
    // Measured after the drop, since the write below is compared with this size.
    const uint64_t bytes = mem_mcatobj(full.obj);
    // A write counts as successful only if the writer returns the full size, so a short count is
    // taken as a reported failure.
    const std::string written = qv_test::run_file_write_failure_loop(
        [&](FILE *file) { return serialize_to_file_mcatobj(file, full.obj) == bytes; }, 256);
    ASSERT_EQ(written.size(), bytes);
    Pages image(bytes);
    std::memcpy(image.at, written.data(), bytes);
    image.seal();
    // These bytes came from the file writer, so the base is 0 even though they now lie in memory
    // pages.
    const image_extent extent = image_extent_of(image.at, bytes, 0, "written.image");
    Relocated moved(offset_pointers_mcatobj(static_cast<const mcatobj *>(image.at), &extent));
    ASSERT_NE(moved.obj, nullptr);
    // Equal size alone would not show that the bytes are right, so the written image is also
    // relocated and read in full.
    EXPECT_EQ(answers(moved.obj), answers(full.obj));
}
