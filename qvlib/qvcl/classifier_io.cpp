// Classifier files (versions 1 to 6 read, 6 written), memory images, mapped files and shared
// memory. Every reader checks what it takes against what the stream or image holds, so a
// damaged file or image gives an error, never a look-up outside its data.
#include <cstring>

#include "qvcl/classifier.h"
#include "qvcl/compound_dict.h"
#include "qvcl/hash_match.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/core/fso_image.h"
#include "qvmemd/mem.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/shmem.h"
#include "qvzp/bit_vector.h"
#include "qvzp/hf_ascii.h"
#include "qvzp/hf_ascii_io.h"
#include "zade/alph_o.h"
#include "qvcl/text_lines.h"

void free_relocated_classifier(classifier *cl);

namespace {

using qvcl_detail::bits_for;

constexpr uint32_t kInfoVersion = 1;

// ---- info data records

bool write_code_slot(qv_file_sink &sink, FILE *file, const hf_ascii *code)
{
    // An absent code is the marker alone. The caller's sink is used so that its ok also answers
    // for the header fields written before.
    if (code == nullptr) {
        sink.u32(QV_NONE);
        return sink.ok;
    }
    sink.u32(INFO_CODE_TAG);
    return sink.ok && write_for_decode_hf_ascii(file, code) != 0;
}

// The code after its slot: true with *code set (null for an absent one), false after an error.
bool read_code_slot(FILE *file, hf_ascii **code, const char *what)
{
    qv_file_source in(file);
    uint32_t marker = 0;
    // On a truncated marker *code is left untouched, so a caller that cleans up afterwards must
    // have set it to null.
    if (!in.u32(&marker)) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt classifier info data: truncated %s\n", what);
        return false;
    }
    *code = nullptr;
    if (marker == QV_NONE)
        return true;
    if (marker != INFO_CODE_TAG) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt classifier info data: %s code marker %u\n", what, marker);
        return false;
    }
    *code = read_hf_ascii(file);
    return *code != nullptr;
}

}  // namespace

int write_info_data_for_string(FILE *file, const info_data_for_string *data)
{
    qv_file_sink sink(file);
    sink.u32(STRING_INFO_TYPE);
    sink.u32(kInfoVersion);
    return write_code_slot(sink, file, data->code) ? 1 : 0;
}

int write_info_data_for_percent_cl(FILE *file, const info_data_for_percent_cl *data)
{
    qv_file_sink sink(file);
    sink.u32(PERCENT_INFO_TYPE);
    sink.u32(kInfoVersion);
    sink.u32(data->huffman);
    if (!write_code_slot(sink, file, data->code))
        return 0;
    // The Huffman code was written to the file past the first sink, so the last two fields get a
    // sink of their own; the reader changes its source at the same point.
    qv_file_sink tail(file);
    tail.u32(data->terminator);
    tail.u32(data->category_width);
    return tail.ok ? 1 : 0;
}

info_data_for_string *read_info_data_for_string(FILE *file)
{
    qv_file_source in(file);
    uint32_t type = 0, version = 0;
    if (!in.u32(&type) || !in.u32(&version) || type != STRING_INFO_TYPE || version != kInfoVersion) {
        QV_RAISE(QV_ERR_ERROR, "Unknown file type.");
        return nullptr;
    }
    hf_ascii *code = nullptr;
    if (!read_code_slot(file, &code, "string"))
        return nullptr;
    info_data_for_string *data = init_info_data_for_string(code);
    if (data == nullptr)
        free_hf_ascii(code);
    return data;
}

info_data_for_percent_cl *read_info_data_for_percent_cl(FILE *file)
{
    qv_file_source in(file);
    uint32_t type = 0, version = 0;
    if (!in.u32(&type) || !in.u32(&version) || type != PERCENT_INFO_TYPE || version != kInfoVersion) {
        QV_RAISE(QV_ERR_ERROR, "Unknown file type.\n");
        return nullptr;
    }
    info_data_for_percent_cl *data = init_info_data_for_percent_cl();
    if (data == nullptr)
        return nullptr;
    // The code is read straight into the record, so one call to rm_info_data_for_percent_cl frees
    // whatever has been read. A huffman flag with an absent code is accepted: the codings then
    // fall back on the plain 7 bits.
    if (!in.u32(&data->huffman) || !read_code_slot(file, &data->code, "percentage")) {
        rm_info_data_for_percent_cl(data, 0);
        return nullptr;
    }
    qv_file_source tail(file);
    // The width must hold the terminator, or decoding would not meet it: for terminator 13 a width
    // of 3 reaches no further than 7 and is refused, while 4 to 32 pass.
    if (!tail.u32(&data->terminator) || !tail.u32(&data->category_width) || data->category_width == 0 ||
        data->category_width > 32 || data->category_width < bits_for(data->terminator)) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt classifier info data: percentage widths\n");
        rm_info_data_for_percent_cl(data, 0);
        return nullptr;
    }
    return data;
}

// ---------------------------------------------------------------- classifier records

int write_classifier(FILE *file, const classifier *cl)
{
    qv_file_sink sink(file);
    sink.u32(CLASSIFIER_TYPE);
    sink.u32(CLASSIFIER_VERSION);
    // Each part: its tag and record, or the absent marker alone.
    auto slot = [&](bool present, uint32_t tag, auto write) {
        // After the first failure the remaining slots do nothing, so the result speaks for the
        // whole record.
        if (!sink.ok)
            return;
        sink.u32(present ? tag : QV_NONE);
        if (present && sink.ok && !write())
            sink.ok = false;
    };
    // The order of these calls is the file format and has to stay that of kSlotsV6. Coders are not
    // written; read_part makes them anew from the info data.
    slot(cl->patterns != nullptr, HASH_MATCH_TYPE, [&] { return write_hash_match(file, cl->patterns) != 0; });
    slot(cl->dict != nullptr, HUF_HASH_STRING_TYPE, [&] { return write_huf_hash_string(file, cl->dict) != 0; });
    slot(cl->automaton != nullptr, CLASSIFIER_FSO_TAG, [&] { return write_fso_stream(file, cl->automaton) != 0; });
    slot(cl->compounds != nullptr, HASH_COMPOUNDS_TYPE, [&] { return write_hash_compounds(file, cl->compounds) != 0; });
    slot(cl->percent_data != nullptr, PERCENT_INFO_TYPE,
         [&] { return write_info_data_for_percent_cl(file, cl->percent_data) != 0; });
    slot(cl->string_data != nullptr, STRING_INFO_TYPE,
         [&] { return write_info_data_for_string(file, cl->string_data) != 0; });
    return sink.ok ? 1 : 0;
}

namespace {

// The slots each version reads, in file order.
constexpr uint32_t kSlotsV2[] = {CLASSIFIER_FSO_TAG, HASH_COMPOUNDS_TYPE};
// The dictionary comes before the info data in each list that has both, because read_part attaches
// a new coder to a dictionary already read.
constexpr uint32_t kSlotsV3[] = {HUF_HASH_STRING_TYPE, CLASSIFIER_FSO_TAG, HASH_COMPOUNDS_TYPE};
constexpr uint32_t kSlotsV4[] = {HUF_HASH_STRING_TYPE, CLASSIFIER_FSO_TAG, HASH_COMPOUNDS_TYPE, PERCENT_INFO_TYPE};
constexpr uint32_t kSlotsV5[] = {HUF_HASH_STRING_TYPE, CLASSIFIER_FSO_TAG, HASH_COMPOUNDS_TYPE, PERCENT_INFO_TYPE,
                                 STRING_INFO_TYPE};
// The patterns lead for the same reason: the string coder prefers their dictionary, which must
// exist by the time the string data is read.
constexpr uint32_t kSlotsV6[] = {HASH_MATCH_TYPE,     HUF_HASH_STRING_TYPE, CLASSIFIER_FSO_TAG,
                                 HASH_COMPOUNDS_TYPE, PERCENT_INFO_TYPE,    STRING_INFO_TYPE};

bool read_part(FILE *file, classifier *cl, uint32_t tag)
{
    switch (tag) {
    case HASH_MATCH_TYPE:
        // Parts go into cl as soon as they are read, so that read_classifier can free them through
        // rm_classifier when a later step fails.
        return (cl->patterns = read_hash_match(file)) != nullptr;
    case HUF_HASH_STRING_TYPE:
        return (cl->dict = read_huf_hash_string(file)) != nullptr;
    case CLASSIFIER_FSO_TAG:
        return (cl->automaton = read_fsobject(file)) != nullptr;
    case HASH_COMPOUNDS_TYPE:
        return (cl->compounds = read_hash_compounds(file)) != nullptr;
    case PERCENT_INFO_TYPE: {
        info_data_for_percent_cl *data = read_info_data_for_percent_cl(file);
        if (data == nullptr)
            return false;
        // One use is the classifier's, and the coder made next takes a second. Without this one,
        // dropping the coder would free data that cl still points at.
        data->count = 1;
        cl->percent_data = data;
        cl->percent_coder = init_hufhash_disc_percent_cl(data);
        if (cl->percent_coder == nullptr)
            return false;
        if (cl->dict != nullptr)
            cl->dict->coder = &cl->percent_coder->coder;
        return true;
    }
    case STRING_INFO_TYPE: {
        info_data_for_string *data = read_info_data_for_string(file);
        if (data == nullptr)
            return false;
        data->count = 1;
        cl->string_data = data;
        cl->string_coder = init_hufhash_disc_string(data);
        if (cl->string_coder == nullptr)
            return false;
        // The pattern dictionary takes precedence. Without patterns the string coder goes to
        // cl->dict, where it replaces a percentage coder set by the earlier slot; with patterns
        // each dictionary keeps its own.
        huf_hash_string *target = cl->patterns != nullptr ? cl->patterns->dict : cl->dict;
        if (target != nullptr)
            target->coder = &cl->string_coder->coder;
        return true;
    }
    }
    return false;
}

}  // namespace

classifier *read_classifier(FILE *file)
{
    qv_file_source head(file);
    uint32_t type = 0, version = 0;
    if (!head.u32(&type) || type != CLASSIFIER_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "incorrect file type (%u)\n", type);
        return nullptr;
    }
    if (!head.u32(&version) || version < 1 || version > CLASSIFIER_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown file version.\n");
        return nullptr;
    }
    classifier *cl = init_classifier();
    if (cl == nullptr)
        return nullptr;
    // Version 1 has no slot markers: the automaton follows the version number directly.
    if (version == 1) {
        if (!read_part(file, cl, CLASSIFIER_FSO_TAG)) {
            rm_classifier(cl, 0);
            return nullptr;
        }
        return cl;
    }
    const uint32_t *slots = nullptr;
    size_t count = 0;
    switch (version) {
    case 2: slots = kSlotsV2, count = std::size(kSlotsV2); break;
    case 3: slots = kSlotsV3, count = std::size(kSlotsV3); break;
    case 4: slots = kSlotsV4, count = std::size(kSlotsV4); break;
    case 5: slots = kSlotsV5, count = std::size(kSlotsV5); break;
    default: slots = kSlotsV6, count = std::size(kSlotsV6); break;
    }
    for (size_t i = 0; i < count; i++) {
        qv_file_source in(file);
        uint32_t marker = 0;
        if (!in.u32(&marker)) {
            QV_RAISE(QV_ERR_ERROR, "Corrupt classifier: truncated slot %u\n", static_cast<unsigned>(i));
            rm_classifier(cl, 0);
            return nullptr;
        }
        if (marker == QV_NONE)
            continue;
        // A part is accepted only in its own slot. A known tag out of order is an error too, since
        // the slots carry no lengths by which to skip one.
        if (marker != slots[i]) {
            QV_RAISE(QV_ERR_ERROR, "Corrupt classifier: slot %u holds %u\n", static_cast<unsigned>(i), marker);
            rm_classifier(cl, 0);
            return nullptr;
        }
        if (!read_part(file, cl, slots[i])) {
            rm_classifier(cl, 0);
            return nullptr;
        }
    }
    return cl;
}

int save_classifier(const char *path, const classifier *cl)
{
    // The old contents of path are gone from here on, and a failed save can leave a partial file
    // behind, so the caller has to act on a 0.
    FILE *file = fopen(path, "wb");
    if (file == nullptr)
        return 0;
    qv_file_sink sink(file);
    // These two words stand before the record, which begins with the type again. load_classifier
    // takes these two, decides by the second, and leaves the stream at the record for
    // read_classifier.
    sink.u32(CLASSIFIER_FILE_HEADER);
    sink.u32(CLASSIFIER_TYPE);
    int written = sink.ok && write_classifier(file, cl) != 0;
    // Through the cookie registry: a later stream at this address must not inherit the
    // parts this one stored by reference.
    if (p_fclose(file) != 0)
        written = 0;
    // This is 0 also when the close failed, as buffered bytes may then be missing from the file.
    return written;
}

classifier *load_classifier(const char *path)
{
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Cannot open %s.\n", path);
        return nullptr;
    }
    qv_file_source head(file);
    uint32_t first = 0, type = 0;
    if (!head.u32(&first) || !head.u32(&type) || type != CLASSIFIER_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Unknown file type in %s.\n", path);
        p_fclose(file);
        return nullptr;
    }
    classifier *cl = read_classifier(file);
    p_fclose(file);
    return cl;
}

// ---------------------------------------------------------------- memory images

namespace {

constexpr image_nested_ops kCodeOps = nested_image_ops<hf_ascii, mem_hf_ascii, serialize_hf_ascii,
                                                       serialize_to_file_hf_ascii, offset_pointers_hf_ascii_with_plmr>;

// Lists the pointers that the image functions follow. The plain members are copied by fill_string,
// so a new member that belongs in the image has to go into one of the two.
const image_field<info_data_for_string> kStringFields[] = {
    image_nested<info_data_for_string>(offsetof(info_data_for_string, code), kCodeOps),
};
const image_field<info_data_for_percent_cl> kPercentFields[] = {
    image_nested<info_data_for_percent_cl>(offsetof(info_data_for_percent_cl, code), kCodeOps),
};

void fill_string(info_data_for_string *r, const info_data_for_string *d)
{
    r->count = d->count;
    r->owner = d->owner;
}
// scratch and busy are left out, as they serve a running encoder; the loader resets both.
void fill_percent(info_data_for_percent_cl *r, const info_data_for_percent_cl *d)
{
    r->count = d->count;
    r->owner = d->owner;
    r->huffman = d->huffman;
    r->terminator = d->terminator;
    r->category_width = d->category_width;
}
const image_record_fill<info_data_for_string> kStringFill = {fill_string};
const image_record_fill<info_data_for_percent_cl> kPercentFill = {fill_percent};

// Meant for records relocated on the heap: it ignores count and owner, and frees the code as a
// relocated one.
void free_relocated_string(info_data_for_string *d)
{
    if (d == nullptr)
        return;
    if (d->code != nullptr)
        free_relocated_hf_ascii(d->code);
    qv_free(d);
}
void free_relocated_percent(info_data_for_percent_cl *d)
{
    if (d == nullptr)
        return;
    if (d->code != nullptr)
        free_relocated_hf_ascii(d->code);
    qv_free(d);
}

}  // namespace

uint64_t mem_info_data_for_string(const info_data_for_string *data)
{
    return mem_image_fields(data, kStringFields);
}
uint64_t serialize_info_data_for_string(void *dest, const info_data_for_string *data)
{
    return serialize_image_fields(dest, data, kStringFields, kStringFill);
}
uint64_t serialize_to_file_info_data_for_string(FILE *file, const info_data_for_string *data)
{
    return serialize_to_file_image_fields(file, data, kStringFields, kStringFill);
}
info_data_for_string *offset_pointers_info_data_for_string_with_plmr(const info_data_for_string *image,
                                                                     const image_extent *extent, plmr *region)
{
    // The extent is asked before the record is copied, so one that runs past the end of the image
    // is not touched.
    if (!image_holds(extent, image, sizeof(info_data_for_string), 8))
        return nullptr;
    auto *d = static_cast<info_data_for_string *>(image_copy_alloc(region, 1, sizeof(info_data_for_string)));
    if (d == nullptr)
        return nullptr;
    // Work goes on in a copy because the image may be attached read-only. Until
    // relocate_image_fields has run, the copied pointer still holds the value stored in the image.
    memcpy(static_cast<void *>(d), image, sizeof(info_data_for_string));
    d->owner = -1;
    if (!relocate_image_fields(extent, image, d, region, kStringFields)) {
        // With a region nothing is freed here: the copy belongs to the region and goes when that
        // is freed.
        if (region == nullptr)
            free_relocated_string(d);
        return nullptr;
    }
    return d;
}

uint64_t mem_info_data_for_percent_cl(const info_data_for_percent_cl *data)
{
    return mem_image_fields(data, kPercentFields);
}
uint64_t serialize_info_data_for_percent_cl(void *dest, const info_data_for_percent_cl *data)
{
    return serialize_image_fields(dest, data, kPercentFields, kPercentFill);
}
uint64_t serialize_to_file_info_data_for_percent_cl(FILE *file, const info_data_for_percent_cl *data)
{
    return serialize_to_file_image_fields(file, data, kPercentFields, kPercentFill);
}
info_data_for_percent_cl *offset_pointers_info_data_for_percent_cl_with_plmr(const info_data_for_percent_cl *image,
                                                                             const image_extent *extent, plmr *region)
{
    if (!image_holds(extent, image, sizeof(info_data_for_percent_cl), 8))
        return nullptr;
    auto *d = static_cast<info_data_for_percent_cl *>(image_copy_alloc(region, 1, sizeof(info_data_for_percent_cl)));
    if (d == nullptr)
        return nullptr;
    memcpy(static_cast<void *>(d), image, sizeof(info_data_for_percent_cl));
    d->owner = -1;
    // Whatever the image holds in these two is of no use to this process. With scratch null,
    // free_relocated_percent has no buffer to free.
    d->scratch = nullptr;
    d->busy = 0;
    // A record whose pointers relocate well can still be refused: the width test that follows is
    // the one read_info_data_for_percent_cl makes on a file.
    bool ok = relocate_image_fields(extent, image, d, region, kPercentFields) != 0;
    // Decoding trusts the category width.
    if (ok && (d->category_width == 0 || d->category_width > 32 || d->category_width < bits_for(d->terminator)))
        ok = image_corrupt(extent) != 0;
    if (!ok) {
        if (region == nullptr)
            free_relocated_percent(d);
        return nullptr;
    }
    return d;
}

namespace {

constexpr image_nested_ops kPatternOps = nested_image_ops<hash_match, mem_hash_match, serialize_hash_match,
                                                          serialize_to_file_hash_match, offset_pointers_hash_match_with_plmr>;
constexpr image_nested_ops kDictOps =
    nested_image_ops<huf_hash_string, mem_huf_hash_string, serialize_huf_hash_string, serialize_to_file_huf_hash_string,
                     offset_pointers_huf_hash_string_with_plmr>;
constexpr image_nested_ops kCompoundOps =
    nested_image_ops<hash_compounds, mem_hash_compounds, serialize_hash_compounds, serialize_to_file_hash_compounds,
                     offset_pointers_hash_compounds_with_plmr>;
constexpr image_nested_ops kPercentOps =
    nested_image_ops<info_data_for_percent_cl, mem_info_data_for_percent_cl, serialize_info_data_for_percent_cl,
                     serialize_to_file_info_data_for_percent_cl, offset_pointers_info_data_for_percent_cl_with_plmr>;
constexpr image_nested_ops kStringOps =
    nested_image_ops<info_data_for_string, mem_info_data_for_string, serialize_info_data_for_string,
                     serialize_to_file_info_data_for_string, offset_pointers_info_data_for_string_with_plmr>;

const image_field<classifier> kClassifierFields[] = {
    image_nested<classifier>(offsetof(classifier, patterns), kPatternOps),
    image_nested<classifier>(offsetof(classifier, dict), kDictOps),
    image_nested<classifier>(offsetof(classifier, compounds), kCompoundOps),
    image_nested<classifier>(offsetof(classifier, automaton), fso_nested_image_ops),
    image_nested<classifier>(offsetof(classifier, percent_data), kPercentOps),
    image_nested<classifier>(offsetof(classifier, string_data), kStringOps),
};

// Coders are not in the image: their fields only say whether one was attached.
template <typename T> T *coder_flag(const T *coder)
{
    // A coder holds function addresses and a pointer to itself, which have no meaning in another
    // process. The value 1 is a mark and must not be followed:
    // offset_pointers_classifier_with_plmr tests it against null, then clears it.
    return coder != nullptr ? reinterpret_cast<T *>(uintptr_t{1}) : nullptr;
}

void fill_classifier(classifier *r, const classifier *cl)
{
    r->top.count = cl->top.count;
    r->top.owner = cl->top.owner;
    r->percent_coder = coder_flag(cl->percent_coder);
    r->string_coder = coder_flag(cl->string_coder);
}
const image_record_fill<classifier> kClassifierFill = {fill_classifier};

// Every header relocation made outside a region, the record itself left.
void release_relocated_parts(classifier *cl)
{
    if (cl->in_region) {
        // Records are the region's, but alphabet shells and an automaton's letters made on
        // first use come from the heap.
        rm_hash_compounds(cl->compounds, 0);
        cl->compounds = nullptr;
        if (fso *f = cl->automaton; f != nullptr) {
            rm_alph_o(f->alph0, f->owner);
            rm_alph_o(f->alph1, f->owner);
            // The automaton's record stays in the region until later, so its pointers to the freed
            // alphabets are cleared.
            f->alph0 = f->alph1 = nullptr;
        }
        return;
    }
    // Here each part was allocated by itself. The coders go last, since a dictionary may still
    // point at one, and they are freed plainly because a relocated coder took no use of its data.
    rm_hash_match(cl->patterns, 0);
    rm_huf_hash_string(cl->dict, 0);
    rm_hash_compounds(cl->compounds, 0);
    rm_fsobject(cl->automaton);
    free_relocated_percent(cl->percent_data);
    free_relocated_string(cl->string_data);
    qv_free(cl->percent_coder);
    qv_free(cl->string_coder);
    // The record outlives its parts: free_mmap_classifier still hands it to free_mmap_image, so no
    // freed pointer may stay in it.
    cl->patterns = nullptr;
    cl->dict = nullptr;
    cl->compounds = nullptr;
    cl->automaton = nullptr;
    cl->percent_data = nullptr;
    cl->string_data = nullptr;
    cl->percent_coder = nullptr;
    cl->string_coder = nullptr;
}

}  // namespace

void free_relocated_classifier(classifier *cl)
{
    // cl must not be null here; free_mmap_classifier and free_shmem_classifier test for that
    // themselves.
    release_relocated_parts(cl);
    if (!cl->in_region)
        qv_free(cl);   // else its region goes with the mapping or the segment
}

uint64_t mem_classifier(const classifier *cl)
{
    return mem_image_fields(cl, kClassifierFields);
}

uint64_t serialize_classifier(void *dest, const classifier *cl)
{
    const uint64_t used = serialize_image_fields(dest, cl, kClassifierFields, kClassifierFill);
    // The address the image was built at: a loader relocates from it.
    static_cast<classifier *>(dest)->top.self_address = reinterpret_cast<uintptr_t>(dest);
    return used;
}

uint64_t serialize_to_file_classifier(FILE *file, const classifier *cl)
{
    return serialize_to_file_image_fields(file, cl, kClassifierFields, kClassifierFill);
}

classifier *offset_pointers_classifier_with_plmr(const classifier *image, const image_extent *extent, plmr *region)
{
    if (!image_holds(extent, image, sizeof(classifier), 8))
        return nullptr;
    auto *cl = static_cast<classifier *>(image_copy_alloc(region, 1, sizeof(classifier)));
    if (cl == nullptr)
        return nullptr;
    memcpy(static_cast<void *>(cl), image, sizeof(classifier));
    // The flags must be read before the two pointers are cleared below; the values in the image
    // are marks, not addresses.
    const bool percent_flag = cl->percent_coder != nullptr, string_flag = cl->string_coder != nullptr;
    cl->top.owner = -1;
    // Mapping and region belong to the process that loads, so values from the image are dropped;
    // get_shmem_classifier fills them in after this call.
    cl->top.map_address = nullptr;
    cl->top.map_length = 0;
    cl->top.region = nullptr;
    cl->percent_coder = nullptr;
    cl->string_coder = nullptr;
    // Set before the parts are relocated, because free_relocated_classifier goes by it to decide
    // what to free after a failure.
    cl->in_region = region != nullptr;
    bool ok = relocate_image_fields(extent, image, cl, region, kClassifierFields) != 0;
    // A coder is rebuilt when the source had one and both its data and its dictionary came
    // through. If either is absent the classifier loads without it, and that is no error.
    if (ok && percent_flag && cl->percent_data != nullptr && cl->dict != nullptr) {
        cl->percent_coder = relocated_hufhash_disc_percent_cl(cl->percent_data, region);
        ok = cl->percent_coder != nullptr;
        if (ok)
            cl->dict->coder = &cl->percent_coder->coder;
    }
    // Same choice as in read_part, so a loaded image gives each dictionary the coder it would have
    // after reading a file. Coming second, the string coder wins where both aim at cl->dict.
    huf_hash_string *string_dict = cl->patterns != nullptr ? cl->patterns->dict : cl->dict;
    if (ok && string_flag && cl->string_data != nullptr && string_dict != nullptr) {
        cl->string_coder = relocated_hufhash_disc_string(cl->string_data, region);
        ok = cl->string_coder != nullptr;
        if (ok)
            string_dict->coder = &cl->string_coder->coder;
    }
    if (!ok) {
        // On the heap the parts made so far are freed here; with a region the memory is left to
        // the caller, which owns that region.
        if (region == nullptr)
            free_relocated_classifier(cl);
        return nullptr;
    }
    return cl;
}

classifier *offset_pointers_classifier(const classifier *image, const image_extent *extent)
{
    return offset_pointers_classifier_with_plmr(image, extent, nullptr);
}

classifier *deserialize_classifier(const void *address, uint64_t length)
{
    if (address == nullptr || length < sizeof(classifier)) {
        QV_RAISE(QV_ERR_ERROR, "%s: corrupt image\n", "classifier");
        return nullptr;
    }
    // Pointers in the image count from the address it was built at: built at 4096, a stored 4160
    // means 64 bytes into the image, wherever that now lies. The parts may go on using those
    // bytes, so they must stay in place as long as the classifier does.
    const uint64_t built_at = static_cast<const classifier *>(address)->top.self_address;
    const image_extent extent = image_extent_of(address, length, built_at, nullptr);
    return offset_pointers_classifier(static_cast<const classifier *>(address), &extent);
}

namespace {

// One table of the image functions serves the mapping and writing calls below, so these calls need
// no knowledge of the layout.
constexpr mmap_image_type kImageType =
    make_mmap_image_type<classifier, mem_classifier, serialize_classifier, serialize_to_file_classifier,
                         offset_pointers_classifier_with_plmr>();

}  // namespace

classifier *get_mmap_classifier(const char *path)
{
    return static_cast<classifier *>(get_mmap_image(path, &kImageType));
}

classifier *get_mmap_classifier_with_plmr(const char *path, plmr *region)
{
    return static_cast<classifier *>(get_mmap_image_with_plmr(path, region, &kImageType));
}

void free_mmap_classifier(classifier *cl)
{
    if (cl == nullptr)
        return;
    // Read first, because with a region the record itself may be gone after free_mmap_image.
    const bool in_region = cl->in_region != 0;
    release_relocated_parts(cl);   // before the data they may look at goes
    free_mmap_image(cl);
    if (!in_region)
        qv_free(cl);
}

int create_mmapfile_classifier(const classifier *cl, const char *path)
{
    return create_mmapfile_image(cl, path, nullptr, &kImageType);
}

int create_mmapfile_direct_classifier(const classifier *cl, const char *path)
{
    return create_mmapfile_direct_image(cl, path, &kImageType);
}

int write_mmapfile_classifier(const classifier *cl, FILE *file, uint64_t *size)
{
    return write_mmapfile_image(cl, file, size, &kImageType);
}

void *share_mem_classifier(const classifier *cl, int key, uint64_t *size)
{
    const uint64_t bytes = mem_classifier(cl);
    void *segment = qv_create_shmem(key, bytes);
    if (segment == nullptr)
        return nullptr;
    // The image records this process's address of the segment; a process that attaches it
    // elsewhere relocates from that.
    serialize_classifier(segment, cl);
    // Readers have to pass a size to get_shmem_classifier, and this is the one that covers the
    // whole image.
    if (size != nullptr)
        *size = bytes;
    // The segment stays attached, and giving it up is left to the caller.
    return segment;
}

classifier *get_shmem_classifier(int key, uint64_t size)
{
    if (size < sizeof(classifier)) {
        QV_RAISE(QV_ERR_ERROR, "%s: corrupt image\n", "shared classifier");
        return nullptr;
    }
    const void *address = qv_get_shmem_read_only(key, size);
    if (address == nullptr)
        return nullptr;
    // The segment is attached read-only, so the relocated records need memory of their own; one
    // region holds them and can be released in one step.
    plmr *region = init_plmr(MMAP_IMAGE_REGION_BLOCK);
    if (region == nullptr) {
        qv_detach_shmem(address);
        return nullptr;
    }
    const uint64_t built_at = static_cast<const classifier *>(address)->top.self_address;
    const image_extent extent = image_extent_of(address, size, built_at, "shared classifier");
    classifier *cl = offset_pointers_classifier_with_plmr(static_cast<const classifier *>(address), &extent, region);
    if (cl == nullptr) {
        free_plmr(region);
        qv_detach_shmem(address);
        return nullptr;
    }
    // These have to be set after the relocation, which clears them. The cast serves to store the
    // address; the memory stays read-only.
    cl->top.map_address = const_cast<void *>(address);
    cl->top.map_length = size;
    cl->top.region = region;
    return cl;
}

void free_shmem_classifier(classifier *cl)
{
    if (cl == nullptr)
        return;
    // Both are taken out first because cl lives in the region. The parts go while segment and
    // region still exist, then the segment, and the region last.
    const void *address = cl->top.map_address;
    plmr *region = cl->top.region;   // holds the record
    release_relocated_parts(cl);
    qv_detach_shmem(address);
    free_plmr(region);
}
