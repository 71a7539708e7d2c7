// The per-language dictionary shell: the registry of kinds and the dispatch of dictionary,
// image, wrapping and result operations on the record's first word.
#include "qvmrph/mdic_o/mdic_o.h"

#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvstd/kind_registry.h"
#include "qvstd/pup_exception.h"
#include "qvstd/sys_calls.h"

using mdic_o_registry = kind_registry<mdic_o_reader, mdic_o_relocator, KIND_REGISTRY_CAPACITY, mdic_o_slots>;

// Filled at start-up by the kinds' registration calls; read without a lock afterwards.
static constinit mdic_o_registry registered_kinds({
    .unknown = MDIC_O_INVALID_TYPE,
    .duplicate = "Dictionary kind %u is already registered.",
    .full = "Too many dictionary kinds.",
});

int register_mdic_o_kind(const mdic_o_kind &kind)
{
    // The type word is cast to unsigned here and again in exact_row; the two casts must agree or a
    // registered row would not be found.
    return registered_kinds.add({.tag = static_cast<uint32_t>(kind.type),
                                 .name = kind.name,
                                 .reader = kind.reader,
                                 .relocator = kind.relocator,
                                 .facts = kind.slots});
}

static const mdic_o_registry::row *exact_row(int32_t type)
{
    return registered_kinds.find(static_cast<uint32_t>(type));
}

// The row serving a dictionary operation: the word's own, else the default kind's. A word
// of a known kind whose module is absent has no fallback: its body is not the default's.
static const mdic_o_registry::row *dictionary_row(int32_t type)
{
    const mdic_o_registry::row *row = exact_row(type);
    // Types 1 to 6 never fall back: an unregistered 3 gives null, while 42 or -1 gets the row of
    // type 0. The result is also null when the default kind itself is not registered.
    if (row != nullptr || (type >= MDIC_O_ARABIC && type <= MDIC_O_FA_SEG))
        return row;
    return exact_row(MDIC_O_DEFAULT);
}

// The slot of the row serving a dictionary operation, or null after the error raised.
template <typename Slot>
static Slot dictionary_slot(int32_t type, Slot mdic_o_slots::*slot)
{
    const mdic_o_registry::row *row = dictionary_row(type);
    // A missing row and an empty slot end in the same error, so callers need to test only the
    // returned pointer and must not raise again.
    if (row == nullptr || row->facts.*slot == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s", MDIC_O_INVALID_TYPE);
        return nullptr;
    }
    return row->facts.*slot;
}

// Image and wrapping slots: the word's own row only, never the default kind.
template <typename Slot>
static Slot own_slot(int32_t type, Slot mdic_o_slots::*slot)
{
    // Type 0 is refused even when the default kind is registered and fills the slot.
    const mdic_o_registry::row *row = type != MDIC_O_DEFAULT ? exact_row(type) : nullptr;
    if (row == nullptr || row->facts.*slot == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s", MDIC_O_INVALID_TYPE);
        return nullptr;
    }
    return row->facts.*slot;
}

// Result slots: the result's own row; no error, the caller gets null or 0.
template <typename Slot>
static Slot result_slot(const mdic_result_o *r, Slot mdic_o_slots::*slot)
{
    if (r == nullptr)
        return nullptr;
    // Null stands alike for a null result, type 0, an unregistered type and an empty slot, so the
    // result functions below need a single test.
    const mdic_o_registry::row *row = r->type != MDIC_O_DEFAULT ? exact_row(r->type) : nullptr;
    return row != nullptr ? row->facts.*slot : nullptr;
}

// ---------------------------------------------------------------------------------------
// Dictionary dispatch.

void free_mdic_o(mdic_o *d)
{
    if (d == nullptr)
        return;
    // When no kind serves the type, the error is raised and the record is left unreleased.
    if (auto release = dictionary_slot(d->type, &mdic_o_slots::free))
        release(d);
}

int fwrite_mdic_o(mdic_o *d, FILE *file)
{
    if (QV_FAILED(d != nullptr && file != nullptr))
        return 0;
    // The slot is found before anything is written, so an unsupported type leaves the file
    // untouched.
    auto write = dictionary_slot(d->type, &mdic_o_slots::write);
    if (write == nullptr)
        return 0;
    // The word is written here because the slot writes only the body. It is the record's own word,
    // even a foreign one: a 42 served by the default kind is stored as 42 and read back through
    // the default kind again.
    if (qv_write_int32_t(file, d->type) == 0) {
        QV_RAISE(QV_ERR_ERROR, "Cannot write the dictionary's type word.");
        return 0;
    }
    return write(d, file);
}

mdic_o *fread_mdic_o(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t type = 0;
    if (qv_try_read_int32_t(file, &type) == 0) {
        QV_RAISE(QV_ERR_ERROR, "Truncated dictionary: no type word.");
        return nullptr;
    }
    // The reader is a column of the row, not a slot, so dictionary_slot cannot fetch it and its
    // two checks are repeated here. The default fallback applies as it does for writing, which
    // keeps the two directions matched.
    const mdic_o_registry::row *row = dictionary_row(type);
    if (row == nullptr || row->reader == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s", MDIC_O_INVALID_TYPE);
        return nullptr;
    }
    // The type word is already consumed, so the reader starts at the first byte of the body.
    mdic_o *d = row->reader(file);
    if (d != nullptr)
        d->type = type;   // a foreign word stays, and every later dispatch treats it as default again
    return d;
}

mdic_o *load_mdic_o(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    FILE *file = qvstdc_fopen(path, "rb");
    if (file == nullptr)
        return nullptr;
    mdic_o *d = fread_mdic_o(file);
    // The file is closed whether or not the read succeeded; a failed read leaves d null and that
    // is what the caller gets.
    p_fclose(file);
    return d;
}

uint32_t get_roots_mdic_o(d_strings *roots, d_strings *tags, const char *word, const mdic_o *d)
{
    // Only d and word are checked here. The two tables go to the kind unchecked, and
    // get_roots_kr_mdic, for one, tests them itself.
    if (QV_FAILED(d != nullptr && word != nullptr))
        return 0;
    auto get_roots = dictionary_slot(d->type, &mdic_o_slots::get_roots);
    return get_roots != nullptr ? get_roots(roots, tags, word, d) : 0;
}

uint32_t lookup_mdic_o(mdic_result_o *result, const char *word, const mdic_o *d)
{
    if (QV_FAILED(d != nullptr && word != nullptr))
        return 0;
    // Only segmenting kinds answer; every other word, default included, does nothing.
    const mdic_o_registry::row *row = d->type != MDIC_O_DEFAULT ? exact_row(d->type) : nullptr;
    // A null result quietly gives 0, unlike a null d or word, which fails the check above.
    if (row == nullptr || row->facts.lookup == nullptr || result == nullptr)
        return 0;
    return row->facts.lookup(result, word, d);
}

// ---------------------------------------------------------------------------------------
// Image and wrapping dispatch.

uint64_t mem_mdic_o(const mdic_o *d)
{
    if (QV_FAILED(d != nullptr))
        return 0;
    auto mem = own_slot(d->type, &mdic_o_slots::mem);
    // An image size of 0 means failure here, so a caller must not take it as the size of an empty
    // dictionary.
    return mem != nullptr ? mem(d) : 0;
}

uint64_t serialize_mdic_o(void *place, const mdic_o *d)
{
    if (QV_FAILED(d != nullptr && place != nullptr))
        return 0;
    auto serialize = own_slot(d->type, &mdic_o_slots::serialize);
    return serialize != nullptr ? serialize(place, d) : 0;
}

mdic_o *offset_pointers_mdic_o_with_plmr(void *image, const image_extent *extent, plmr *pool)
{
    if (QV_FAILED(image != nullptr))
        return nullptr;
    const auto *head = static_cast<const mdic_o *>(image);
    // The type is read from the image's own first word, before any relocation. The default kind is
    // refused as in own_slot, which cannot be used because the relocator is not a slot.
    const mdic_o_registry::row *row = head->type != MDIC_O_DEFAULT ? exact_row(head->type) : nullptr;
    if (row == nullptr || row->relocator == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s", MDIC_O_INVALID_TYPE);
        return nullptr;
    }
    return row->relocator(image, extent, pool);
}

mdic_o *offset_pointers_mdic_o(void *image, const image_extent *extent)
{
    // A null pool puts the header on the heap, so rm_offset_mdic_o must later be given a null pool
    // as well.
    return offset_pointers_mdic_o_with_plmr(image, extent, nullptr);
}

void rm_offset_mdic_o(mdic_o *d, plmr *pool)
{
    if (d == nullptr)
        return;
    // Uses free_image rather than free, and without the default fallback: a foreign type raises
    // the error and releases nothing.
    if (auto release = own_slot(d->type, &mdic_o_slots::free_image))
        release(d, pool);
}

mdic *init_mdic_mdic_o(mdic_o *d)
{
    if (QV_FAILED(d != nullptr))
        return nullptr;
    auto wrap = own_slot(d->type, &mdic_o_slots::init_mdic);
    return wrap != nullptr ? wrap(d) : nullptr;
}

// ---------------------------------------------------------------------------------------
// Result dispatch.

mdic_result_o *init_mdic_result_o(int32_t type)
{
    // There is no result record to read a type from yet, so the row is looked up directly instead
    // of through result_slot. An unsuitable type gives null without an error.
    const mdic_o_registry::row *row = type != MDIC_O_DEFAULT ? exact_row(type) : nullptr;
    if (row == nullptr || row->facts.init_result == nullptr)
        return nullptr;
    return row->facts.init_result();
}

void free_mdic_result_o(mdic_result_o *r)
{
    // A null result, or one whose type has no such slot, is passed over silently.
    if (auto release = result_slot(r, &mdic_o_slots::free_result))
        release(r);
}

void clear_mdic_result_o(mdic_result_o *r)
{
    if (auto clear = result_slot(r, &mdic_o_slots::clear_result))
        clear(r);
}

uint32_t get_nb_results_mdic_result_o(const mdic_result_o *r)
{
    auto count = result_slot(r, &mdic_o_slots::nb_results);
    // A 0 can mean either no segmentations or a type that makes no results; the two are not told
    // apart.
    return count != nullptr ? count(r) : 0;
}

uint32_t get_nb_segs_mdic_result_o(const mdic_result_o *r, uint32_t segmentation)
{
    auto count = result_slot(r, &mdic_o_slots::nb_segs);
    // The segmentation index is not checked here; its range is left to the kind's slot. The same
    // holds for both indexes in the three text getters below.
    return count != nullptr ? count(r, segmentation) : 0;
}

char *get_term_mdic_result_o(d_string *buffer, const mdic_result_o *r, uint32_t segmentation, uint32_t segment)
{
    auto text = result_slot(r, &mdic_o_slots::term);
    return text != nullptr ? text(buffer, r, segmentation, segment) : nullptr;
}

char *get_stem_mdic_result_o(d_string *buffer, const mdic_result_o *r, uint32_t segmentation, uint32_t segment)
{
    auto text = result_slot(r, &mdic_o_slots::stem);
    // A null buffer is handed on as it is, since the choice of a scratch buffer belongs to the
    // kind.
    return text != nullptr ? text(buffer, r, segmentation, segment) : nullptr;
}

char *get_tag_mdic_result_o(d_string *buffer, const mdic_result_o *r, uint32_t segmentation, uint32_t segment)
{
    auto text = result_slot(r, &mdic_o_slots::tag);
    return text != nullptr ? text(buffer, r, segmentation, segment) : nullptr;
}
