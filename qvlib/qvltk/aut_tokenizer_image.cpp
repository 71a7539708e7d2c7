// The automaton tokenizer's memory image: size, copy into one block, relocation over a
// mapping, and the tokenizer object's image slots.
#include <cstring>
#include <new>

#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_image.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvltk/aut_tokenizer.h"
#include "qvltk/aut_tokenizer_io.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_strings.h"
#include "qvstd/static_d_strings.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/case_mapping.h"
#include "zade/alph_o.h"

// Image header (little-endian, 160 bytes), then the parts in place order, each 8-aligned:
//   +0  int32 count, owner, lookahead, lookahead letter
//   +16 uint32 compounds, categories, category names, contractions, parts; int32 case flag
//   +40 15 places (int64; 0 for an absent part), in this order:
constexpr uint64_t AUT_IMAGE_HEADER = 160;
// The fixed words before the places take ten 32-bit values, 10 * 4 = 40 bytes. put_header writes
// them, and the relocator reads them back in the same order.
constexpr uint64_t AUT_IMAGE_PLACES = 40;
// The values index the place table directly, and the loops write parts in this order, so
// reordering or inserting one changes the image layout. A place for part p lies at 40 + 8 * p;
// PART_NAMES, for example, is 5 and lies at +80.
enum aut_image_part : int {
    PART_AUTOMATON,
    PART_COMPOUNDS,
    PART_COMPOUND_TYPES,
    PART_COMPOUND_STARTS,
    PART_CATEGORIES,
    PART_NAMES,
    PART_CONTRACTIONS,
    PART_PART_COUNTS,
    PART_FIRST_PARTS,
    PART_PART_STRINGS,
    PART_PART_OFFSETS,
    PART_ALPHABET,
    PART_KNOWN_TYPES,
    PART_NORMALISER,
    PART_CASE_MAPPING,
    PART_COUNT
};
// 40 + 8 * 15 = 160. A new part without a larger header would push the place table over the first
// part's bytes, and this stops the build instead.
static_assert(AUT_IMAGE_PLACES + 8 * PART_COUNT == AUT_IMAGE_HEADER);

namespace {

// The one list of parts the sizer, the copier and the relocator walk.
struct part_view {
    // At most one of the pointers is set for a part, and the one that is set selects the sizing
    // and copying routine. All null with zero words means the part is absent.
    fso *automaton = nullptr;
    const void *array = nullptr;   // 32-bit words
    uint32_t words = 0;
    static_d_strings *names = nullptr;
    alph_o *alphabet = nullptr;
    case_mapping *cases = nullptr;
};

// Maps a part number to the tokenizer's field without copying anything, so the view is valid only
// as long as the tokenizer's own pointers are.
part_view part_of(const aut_tokenizer *at, int part)
{
    part_view v;
    switch (part) {
    case PART_AUTOMATON: v.automaton = at->automaton; break;
    case PART_COMPOUNDS: v.automaton = at->compound_automaton; break;
    case PART_COMPOUND_TYPES: v.array = at->compound_types, v.words = at->nb_compounds; break;
    case PART_COMPOUND_STARTS: v.array = at->compound_starts, v.words = at->nb_compounds; break;
    case PART_CATEGORIES: v.array = at->categories, v.words = at->nb_categories; break;
    case PART_NAMES: v.names = at->category_names; break;
    case PART_CONTRACTIONS: v.automaton = at->contraction_automaton; break;
    case PART_PART_COUNTS: v.array = at->contraction_part_counts, v.words = at->nb_contractions; break;
    case PART_FIRST_PARTS: v.array = at->contraction_first_parts, v.words = at->nb_contractions; break;
    case PART_PART_STRINGS: v.array = at->part_strings, v.words = at->nb_parts; break;
    case PART_PART_OFFSETS: v.array = at->part_offsets, v.words = at->nb_parts; break;
    case PART_ALPHABET: v.alphabet = at->part_alphabet; break;
    case PART_KNOWN_TYPES: v.automaton = at->known_types; break;
    case PART_NORMALISER: v.automaton = at->normaliser; break;
    case PART_CASE_MAPPING: v.cases = at->case_map; break;
    default: break;
    }
    // A null array counts as absent whatever its count field says, so copy_part never reaches
    // memcpy with a null source and a non-zero length.
    if (v.array == nullptr)
        v.words = 0;
    return v;
}

// The list form read from a tokenizer file has no image: the image holds its direct-access
// compilation instead, which the search walks to the same tokens. The compiled copy lives for
// one sizing or copying only, so the shared tokenizer itself is never changed.
class imageable_automaton {
public:
    // Compiles only when the type is FSO_AT_L13. Any other automaton, or null, leaves compiled_
    // null and is handed on as it is.
    explicit imageable_automaton(fso *f)
        : source_(f), compiled_(f != nullptr && f->type == FSO_AT_L13 ? at_l13_fso_to_at_dir_13_fso(f) : nullptr)
    {
    }
    // Releases the compilation alone; the source still belongs to the tokenizer.
    ~imageable_automaton() { rm_fsobject(compiled_); }
    // A copy would hold the same compiled_ pointer and remove it a second time.
    imageable_automaton(const imageable_automaton &) = delete;
    imageable_automaton &operator=(const imageable_automaton &) = delete;

    // Without a compilation the source goes on, and its sizer raises why it has no image.
    fso *get() const { return compiled_ != nullptr ? compiled_ : source_; }

private:
    fso *source_;
    fso *compiled_;
};

// Sizer, copier and file writer all skip a part by this same test, which keeps their layouts in
// step. An array of zero words is absent and keeps place 0.
bool present(const part_view &v)
{
    return v.automaton != nullptr || v.words != 0 || v.names != nullptr || v.alphabet != nullptr || v.cases != nullptr;
}

// Bytes of one part's image; 0 after the part's own error for a part without one.
uint64_t part_bytes(const part_view &v)
{
    // The temporary lives until the end of the full expression, so the compiled automaton outlasts
    // the call that reads it and is removed right after. Keeping the result of get() in a variable
    // past this statement would leave it dangling.
    if (v.automaton != nullptr)
        return mem_fsobject(imageable_automaton(v.automaton).get());
    if (v.names != nullptr)
        return mem_static_d_strings(v.names);
    if (v.alphabet != nullptr)
        return mem_alph_o(v.alphabet);
    if (v.cases != nullptr)
        return mem_case_mapping(v.cases);
    // The multiplication is done in 64 bits: a count of 2^30 words gives 2^32 bytes, which would
    // wrap to 0 in 32 bits.
    return uint64_t{4} * v.words;
}

// Writes one part at dest and returns its unpadded length, or 0 when the part's own serializer
// refuses. The branches follow the same order as in part_bytes; the caller provides the room and
// the alignment.
uint64_t copy_part(const part_view &v, unsigned char *dest)
{
    if (v.automaton != nullptr)
        return serialize_fsobject(imageable_automaton(v.automaton).get(), dest);
    if (v.names != nullptr)
        return serialize_static_d_strings(dest, v.names);
    if (v.alphabet != nullptr)
        return serialize_alph_o(dest, v.alphabet);
    if (v.cases != nullptr)
        return serialize_case_mapping(dest, v.cases);
    memcpy(dest, v.array, uint64_t{4} * v.words);
    return uint64_t{4} * v.words;
}

// Fills exactly 160 bytes through one advancing cursor, so the order of the writes is the format.
// The places are absolute: addresses when copied to memory, stream positions when written to a
// file.
void put_header(unsigned char *dest, const aut_tokenizer *at, const uint64_t *places)
{
    unsigned char *cursor = dest;
    qv_mem_write_int32_t(&cursor, static_cast<int32_t>(at->count));
    // The stored owner is informative only: the relocator skips words[1] and sets -1 itself.
    qv_mem_write_int32_t(&cursor, at->owner);
    qv_mem_write_int32_t(&cursor, at->lookahead);
    qv_mem_write_int32_t(&cursor, at->lookahead_letter);
    qv_mem_write_int32_t(&cursor, static_cast<int32_t>(at->nb_compounds));
    qv_mem_write_int32_t(&cursor, static_cast<int32_t>(at->nb_categories));
    qv_mem_write_int32_t(&cursor, static_cast<int32_t>(at->nb_category_names));
    qv_mem_write_int32_t(&cursor, static_cast<int32_t>(at->nb_contractions));
    qv_mem_write_int32_t(&cursor, static_cast<int32_t>(at->nb_parts));
    qv_mem_write_int32_t(&cursor, at->case_flag);
    for (int p = 0; p < PART_COUNT; p++)
        qv_mem_write_int64_t(&cursor, static_cast<int64_t>(places[p]));
}

// The cast is unchecked, so the object must already be known to hold an automaton tokenizer.
aut_tokenizer *object_of(tokenizer_o *tk)
{
    return static_cast<aut_tokenizer *>(tk->object);
}

}  // namespace

// Returns the bytes serialize_aut_tokenizer needs, header included, or 0 for a null tokenizer or a
// part that cannot be imaged. With no parts at all the result is 160.
uint64_t mem_aut_tokenizer(aut_tokenizer *at)
{
    if (at == nullptr)
        return 0;
    uint64_t total = AUT_IMAGE_HEADER;
    for (int p = 0; p < PART_COUNT; p++) {
        const part_view v = part_of(at, p);
        if (!present(v))
            continue;
        const uint64_t n = part_bytes(v);
        if (n == 0 && v.words == 0)
            return 0;   // a part without an image: its error is raised
        // Each part is rounded up to a multiple of 8 so that the next one starts aligned. An array
        // of 3 words takes 12 bytes and counts as 16.
        total += amem_size(n);
    }
    return total;
}

// Copies the parts first and the header last, and returns the total length or 0. The buffer must
// have at least the size given by mem_aut_tokenizer, since nothing here checks its capacity; after
// a failure the header has not been written.
uint64_t serialize_aut_tokenizer(void *buffer, aut_tokenizer *at)
{
    // Each part refuses on its own when it has no image: no sizing pass first, which would
    // compile a list-form automaton once more.
    if (at == nullptr || buffer == nullptr)
        return 0;
    auto *bytes = static_cast<unsigned char *>(buffer);
    // Starts at zero because skipped parts never touch their entry, and a zero place is how the
    // relocator recognises an absent part.
    uint64_t places[PART_COUNT] = {};
    uint64_t position = AUT_IMAGE_HEADER;
    for (int p = 0; p < PART_COUNT; p++) {
        const part_view v = part_of(at, p);
        if (!present(v))
            continue;
        const uint64_t n = copy_part(v, bytes + position);
        if (n == 0 && v.words == 0)
            return 0;
        // The stored value is the part's address in this buffer, not an offset from the image's
        // start; relocation translates it through the image extent.
        places[p] = reinterpret_cast<uintptr_t>(bytes + position);
        // Advances with the same rounding to 8 as the sizer: from 160, a 12-byte part moves the
        // position to 176.
        am_inc_pointer(&position, n);
    }
    put_header(bytes, at, places);
    return position;
}

// Writes the image at the stream's current position and leaves the stream just after it. The
// stream must be seekable, because the header is written twice. Returns the length, or 0 on
// failure, in which case the bytes already written stay in the stream.
uint64_t serialize_to_file_aut_tokenizer(FILE *file, aut_tokenizer *at)
{
    const long start = file != nullptr && at != nullptr ? ftell(file) : -1;
    // Parts are aligned by their position in the stream, so the image itself must start on a
    // multiple of 8. The -1 from a null argument or a failed ftell ends here too.
    if (start < 0 || start % 8 != 0) {
        QV_RAISE(QV_ERR_ERROR, "%s", "Cannot write the image of a tokenizer to this stream.");
        return 0;
    }
    uint64_t places[PART_COUNT] = {};
    // The zeroed header reserves the 160 bytes, so the parts land at their final positions before
    // their places are known.
    unsigned char header[AUT_IMAGE_HEADER] = {};
    if (!write_image_bytes(file, header, sizeof header))
        return 0;
    for (int p = 0; p < PART_COUNT; p++) {
        const part_view v = part_of(at, p);
        if (!present(v))
            continue;
        // Taken before the part is written, since this is where it begins. A failed ftell is
        // caught by the check after the write.
        const long here = ftell(file);
        uint64_t n = 0;
        if (v.automaton != nullptr)
            n = serialize_to_file_fsobject(file, imageable_automaton(v.automaton).get());
        else if (v.names != nullptr)
            n = serialize_to_file_static_d_strings(file, v.names);
        else if (v.alphabet != nullptr)
            n = serialize_to_file_alph_o(file, v.alphabet);
        else if (v.cases != nullptr)
            n = serialize_to_file_case_mapping(file, v.cases);
        else
            n = write_image_bytes(file, v.array, uint64_t{4} * v.words) ? uint64_t{4} * v.words : 0;
        // The padding must follow every part, otherwise the next position read by ftell could be
        // unaligned.
        if (here < 0 || n == 0 || !am_align_filep(file))
            return 0;
        // The place counts from the start of the stream, not of the image: with an image starting
        // at 64, its first part is stored as 64 + 160 = 224.
        places[p] = static_cast<uint64_t>(here);
    }
    const long end = ftell(file);
    put_header(header, at, places);
    // The header goes back over its place once every part's position is known.
    if (end < 0 || fseek(file, start, SEEK_SET) != 0 || !write_image_bytes(file, header, sizeof header) ||
        fseek(file, end, SEEK_SET) != 0)
        return 0;
    return static_cast<uint64_t>(end - start);
}

// Builds a new record over a mapped image. The word arrays stay in the mapping and are only
// pointed to, so the mapping must outlive the record and the arrays must not be written through
// it. Returns null when a place, a count or a relocated part is refused.
aut_tokenizer *offset_pointers_aut_tokenizer_with_plmr(const void *image, const image_extent *extent, plmr *pool)
{
    if (!image_holds(extent, image, AUT_IMAGE_HEADER, 8))
        return nullptr;   // the corruption error already raised
    const auto *cursor = static_cast<const unsigned char *>(image);
    int32_t words[10];
    for (int32_t &w : words)
        w = qv_mem_read_int32_t(&cursor);
    uint64_t stored[PART_COUNT];
    for (uint64_t &s : stored)
        s = static_cast<uint64_t>(qv_mem_read_int64_t(&cursor));
    // Without a pool the relocated pieces come from a region of the record's own.
    plmr *region = pool != nullptr ? pool : init_plmr(4096);
    if (region == nullptr)
        return nullptr;
    auto *at = static_cast<aut_tokenizer *>(plmr_alloc(region, sizeof(aut_tokenizer)));
    if (at == nullptr) {
        if (pool == nullptr)
            free_plmr(region);
        return nullptr;
    }
    // Fields not reached before a failure must read as null, because the cleanup looks at
    // part_alphabet.
    memset(at, 0, sizeof *at);
    at->count = static_cast<uint32_t>(words[0]);
    // Marks the record as attached to an image; free_image_headers_aut_tokenizer does nothing for
    // any other owner.
    at->owner = -1;
    at->lookahead = words[2];
    at->lookahead_letter = words[3];
    at->nb_compounds = static_cast<uint32_t>(words[4]);
    at->nb_categories = static_cast<uint32_t>(words[5]);
    at->nb_category_names = static_cast<uint32_t>(words[6]);
    at->nb_contractions = static_cast<uint32_t>(words[7]);
    at->nb_parts = static_cast<uint32_t>(words[8]);
    at->case_flag = words[9];
    at->in_region = 1;
    // Set only when the region was made here. A null region tells the release functions that the
    // caller's pool holds the record and will free it.
    at->region = pool == nullptr ? region : nullptr;
    bool ok = true;
    // Resolves one array of count words. A zero place with a non-zero count is corrupt, while a
    // zero count gives null, so an empty array looks absent to the search.
    auto array = [&](int part, uint32_t count) -> const int32_t * {
        const int32_t *place = nullptr;
        if (stored[part] == 0 && count != 0)
            ok = image_corrupt(extent);
        else if (!image_place(extent, reinterpret_cast<const int32_t *>(stored[part]), count, &place))
            ok = false;
        return count != 0 ? place : nullptr;
    };
    // An absent automaton gives null without an error, and after an earlier failure nothing more
    // is relocated. Only the start of the part is checked here; the automaton's relocator receives
    // the extent for the rest.
    auto automaton = [&](int part) -> fso * {
        if (stored[part] == 0 || !ok)
            return nullptr;
        const void *place = nullptr;
        if (!image_place_bytes(extent, reinterpret_cast<const void *>(stored[part]), 8, 8, &place)) {
            ok = false;
            return nullptr;
        }
        fso *f = offset_pointers_fsobject_with_plmr(place, extent, region);
        ok = ok && f != nullptr;
        return f;
    };
    at->automaton = automaton(PART_AUTOMATON);
    at->compound_automaton = automaton(PART_COMPOUNDS);
    at->compound_types = const_cast<int32_t *>(array(PART_COMPOUND_TYPES, at->nb_compounds));
    // The words are reinterpreted as unsigned, so a stored -1 becomes 4294967295 and the range
    // check below refuses it when there are, say, 10 categories.
    at->compound_starts = reinterpret_cast<uint32_t *>(const_cast<int32_t *>(array(PART_COMPOUND_STARTS, at->nb_compounds)));
    at->categories = const_cast<int32_t *>(array(PART_CATEGORIES, at->nb_categories));
    if (ok && stored[PART_NAMES] != 0) {
        const static_d_strings *place = nullptr;
        // The relocated list may hold more strings than nb_category_names but not fewer: with a
        // count of 4, a list of 5 passes and a list of 3 is refused.
        if (!image_place(extent, reinterpret_cast<const static_d_strings *>(stored[PART_NAMES]), 1, &place) ||
            (at->category_names = offset_pointers_static_d_strings_with_plmr(place, extent, region)) == nullptr ||
            at->category_names->nb_strings < at->nb_category_names)
            ok = false;
    } else if (at->nb_category_names != 0) {
        // A count of names without a list would let a lookup go through a null pointer.
        ok = image_corrupt(extent);
    }
    at->contraction_automaton = automaton(PART_CONTRACTIONS);
    at->contraction_part_counts = reinterpret_cast<uint32_t *>(const_cast<int32_t *>(array(PART_PART_COUNTS, at->nb_contractions)));
    at->contraction_first_parts = reinterpret_cast<uint32_t *>(const_cast<int32_t *>(array(PART_FIRST_PARTS, at->nb_contractions)));
    at->part_strings = const_cast<int32_t *>(array(PART_PART_STRINGS, at->nb_parts));
    at->part_offsets = const_cast<int32_t *>(array(PART_PART_OFFSETS, at->nb_parts));
    if (ok && stored[PART_ALPHABET] != 0) {
        const void *place = nullptr;
        if (!image_place_bytes(extent, reinterpret_cast<const void *>(stored[PART_ALPHABET]), 8, 8, &place) ||
            (at->part_alphabet = offset_pointers_alph_o_with_plmr(place, extent, region)) == nullptr)
            ok = false;
    }
    at->known_types = automaton(PART_KNOWN_TYPES);
    at->normaliser = automaton(PART_NORMALISER);
    if (ok && stored[PART_CASE_MAPPING] != 0) {
        const void *place = nullptr;
        if (!image_place_bytes(extent, reinterpret_cast<const void *>(stored[PART_CASE_MAPPING]), 8, 8, &place) ||
            (at->case_map = offset_pointers_case_mapping_with_plmr(place, extent, region)) == nullptr)
            ok = false;
    }
    // The search indexes these arrays by one another: check them as the body reader does.
    for (uint32_t k = 0; ok && k < at->nb_compounds; k++)
        if (at->compound_starts[k] > at->nb_categories)
            ok = image_corrupt(extent);
    // The first test must come before the subtraction, which would otherwise wrap; subtracting
    // also avoids an overflow in first + count. With 10 parts and a first part of 8, a count of 2
    // passes and 3 is refused.
    for (uint32_t k = 0; ok && k < at->nb_contractions; k++)
        if (at->contraction_first_parts[k] > at->nb_parts ||
            at->contraction_part_counts[k] > at->nb_parts - at->contraction_first_parts[k])
            ok = image_corrupt(extent);
    if (ok && at->automaton == nullptr)
        ok = true;   // an empty tokenizer finds no token
    // The header is new, not the image's: the derived table is written before it is shared.
    if (ok)
        ok = derive_copied_bytes_aut_tokenizer(at) == 1;
    // The alphabet goes first, since the record that points to it lies in the region. Pieces
    // already taken from a caller's pool stay there until that pool is freed.
    if (!ok) {
        free_alph_o(at->part_alphabet);
        if (pool == nullptr)
            free_plmr(region);
        return nullptr;
    }
    return at;
}

// The record gets a region of its own, so it must be released with
// free_image_headers_aut_tokenizer.
aut_tokenizer *offset_pointers_aut_tokenizer(const void *image, const image_extent *extent)
{
    return offset_pointers_aut_tokenizer_with_plmr(image, extent, nullptr);
}

// Releases what relocation allocated and leaves the image untouched. For a pooled record only the
// alphabet is freed here.
void free_image_headers_aut_tokenizer(aut_tokenizer *at)
{
    if (at == nullptr || at->owner != -1)
        return;
    // The alphabet relocator takes its shell from the heap whatever the pool.
    free_alph_o(at->part_alphabet);
    // A pooled record survives this call, and the null keeps a second call from freeing the same
    // alphabet again. It has to be cleared before the region, and the record with it, goes away.
    at->part_alphabet = nullptr;
    if (at->region != nullptr)
        free_plmr(at->region);   // the record and every other header lie in it
}

// ---------------------------------------------------------------------------------------
// The tokenizer object's image: its record, then the tokenizer's at the next multiple of 8.

uint64_t memO_aut_tokenizer(tokenizer_o *tk)
{
    // A zero from the tokenizer is passed on as it is, so that a failure is not mistaken for an
    // image consisting of the record alone.
    const uint64_t n = mem_aut_tokenizer(object_of(tk));
    return n != 0 ? amem_size(TKZO_IMAGE_RECORD) + n : 0;
}

uint64_t serializeO_aut_tokenizer(tokenizer_o *tk, void *dest)
{
    auto *bytes = static_cast<unsigned char *>(dest);
    // The tokenizer goes in first, behind the space left for the record, so the record is written
    // only when there is a complete image for it to point to.
    const uint64_t n = serialize_aut_tokenizer(bytes + amem_size(TKZO_IMAGE_RECORD), object_of(tk));
    if (n == 0)
        return 0;
    put_tokenizer_o_image_record(bytes, tk, reinterpret_cast<uintptr_t>(bytes) + amem_size(TKZO_IMAGE_RECORD));
    return amem_size(TKZO_IMAGE_RECORD) + n;
}

tokenizer_o *offset_pointersO_aut_tokenizer_with_plmr(const void *image, const image_extent *extent, plmr *pool)
{
    uint32_t kind = 0;
    const void *place = tokenizer_o_image_kind_place(image, extent, &kind);
    if (place == nullptr)
        return nullptr;
    // object_of casts without a check, so an image of another tokenizer kind has to be refused
    // before its bytes are read as this header.
    if (kind != TKZO_AUTOMATON) {
        image_corrupt(extent);
        return nullptr;
    }
    aut_tokenizer *at = offset_pointers_aut_tokenizer_with_plmr(place, extent, pool);
    if (at == nullptr)
        return nullptr;
    tokenizer_o *tk = init_tokenizer_o_aut_tokenizer_with_plmr(pool);
    if (tk == nullptr) {
        // With a null pool this frees the tokenizer's region and alphabet; with a pool the record
        // itself is left to the pool.
        free_image_headers_aut_tokenizer(at);
        return nullptr;
    }
    tk->count = read_int32_t_from_buffer(image);
    tk->owner = -1;
    tk->object = at;
    return tk;
}

tokenizer_o *offset_pointersO_aut_tokenizer(const void *image, const image_extent *extent)
{
    return offset_pointersO_aut_tokenizer_with_plmr(image, extent, nullptr);
}

// Detaches a tokenizer object from its image. Objects whose owner is not -1 are left alone.
void rm_client_shmemO_aut_tokenizer(tokenizer_o *tk)
{
    if (tk == nullptr || tk->owner != -1)
        return;
    aut_tokenizer *at = object_of(tk);
    // Must be read before the headers are freed, because an unpooled record disappears with its
    // region.
    const bool pooled = at != nullptr && at->region == nullptr;
    free_image_headers_aut_tokenizer(at);
    tk->object = nullptr;
    // Without a pool the object is a separate heap block outside the tokenizer's region, so it
    // needs its own free; a pooled one goes with its pool.
    if (!pooled)
        qv_free(tk);
}
