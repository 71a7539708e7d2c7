// Memory images of the speller: the record, then its parts in image order, laid by one field
// list; files, mappings and shared memory go through the common image steps. A rebuilt
// speller has no scratch of its own (a main-process speller): it checks and suggests with a
// caller's engine, as thread spellers give each thread.
#include "zedaziz/speller/speller_image.h"

#include <cstring>

#include "qvcl/classifier.h"
#include "qvcl/clmatcher.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_image.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_tab_l13.h"
#include "qvstd/mem_image.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/accent_char.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_core.h"
#include "zedaziz/speller/speller_rebuilt.h"

#define SPELLER_IMAGE_RAISE(...)                                                                                    \
    pup_throw_exception_format(QV_ERR_ERROR, "zedaziz/speller/speller_serialized", __LINE__, __func__, __VA_ARGS__)

namespace {

constexpr uint64_t BYTE_MAP_BYTES = 256;

// The tokenizer's operations take it writable; its image is only read from it.
uint64_t mem_tokenizer(const tokenizer_o *tk)
{
    return mem_tokenizer_o(const_cast<tokenizer_o *>(tk));   // 0 and its message without image slots
}
uint64_t serialize_tokenizer(void *buffer, const tokenizer_o *tk)
{
    return serialize_tokenizer_o(buffer, const_cast<tokenizer_o *>(tk));
}
uint64_t serialize_to_file_tokenizer(FILE *file, const tokenizer_o *tk)
{
    return serialize_to_file_tokenizer_o(file, const_cast<tokenizer_o *>(tk));
}

constexpr image_nested_ops kTableOps =
    nested_image_ops<at_tab_l13, mem_at_tab_l13, serialize_at_tab_l13, serialize_to_file_at_tab_l13,
                     offset_pointers_at_tab_l13_with_plmr>;
constexpr image_nested_ops kAccentOps =
    nested_image_ops<accentuated_char, mem_accentuated_char, serialize_accentuated_char,
                     serialize_to_file_accentuated_char, offset_pointers_accentuated_char_with_plmr>;
constexpr image_nested_ops kMatcherOps =
    nested_image_ops<clmatcher, mem_clmatcher, serialize_clmatcher, serialize_to_file_clmatcher,
                     offset_pointers_clmatcher_with_plmr>;

uint64_t byte_map_bytes(const speller *)
{
    return BYTE_MAP_BYTES;
}

// The search automaton is most often the core's main one: the image then stores the place of
// that one (the first part after the core's record) and lays it once.
bool search_is_core_main(const speller *sp)
{
    return sp->core != nullptr && sp->search_fso == sp->core->main_fso;
}

uint64_t search_mem(const speller *sp)
{
    return search_is_core_main(sp) ? 0 : amem_size(fso_nested_image_ops.mem(sp->search_fso));
}

void search_emit(image_sink &sink, const speller *sp)
{
    if (!search_is_core_main(sp))
        emit_nested_image(sink, fso_nested_image_ops, sp->search_fso);
}

uint64_t stored_place(const void *pointer)
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer));
}

int search_relocate(const image_extent *extent, const speller *image, speller *copy, plmr *region)
{
    const void *stored = image->search_fso;
    if (stored == nullptr)
        return 1;
    if (image->core != nullptr && stored_place(stored) == stored_place(image->core) + amem_size(sizeof(speller_core))) {
        if (copy->core == nullptr)
            return image_corrupt(extent);
        copy->search_fso = copy->core->main_fso;
        return 1;
    }
    copy->search_fso = static_cast<fso *>(relocate_nested_image(extent, image, fso_nested_image_ops, stored, region));
    return copy->search_fso != nullptr ? 1 : 0;
}

const image_custom_part<speller> kSearch = {search_mem, search_emit, search_relocate};

// In image order.
const image_field<speller> kSpellerFields[] = {
    image_nested<speller>(offsetof(speller, core), speller_core_nested_image_ops),
    image_nested<speller>(offsetof(speller, user_dics), user_dic_set_nested_image_ops),
    image_nested<speller>(offsetof(speller, ignore_table), kTableOps),
    image_nested<speller>(offsetof(speller, context), speller_context_nested_image_ops),
    image_custom<speller>(offsetof(speller, search_fso), kSearch),
    image_nested<speller>(offsetof(speller, accents), kAccentOps),
    image_nested<speller>(offsetof(speller, word_tokenizer), tokenizer_o_nested_image_ops),
    image_nested<speller>(offsetof(speller, tex_tokenizer), tokenizer_o_nested_image_ops),
    image_nested<speller>(offsetof(speller, html_tokenizer), tokenizer_o_nested_image_ops),
    image_array<speller>(offsetof(speller, input_map), byte_map_bytes),
    image_array<speller>(offsetof(speller, output_map), byte_map_bytes),
    image_nested<speller>(offsetof(speller, context_matcher), kMatcherOps),
    image_nested<speller>(offsetof(speller, phrases), classifier_nested_image_ops),
};

// The scratch and the editable ignore list are no part of an image.
void clear_not_carried(speller *record)
{
    record->image_base = nullptr;
    record->image_map = nullptr;
    record->image_length = 0;
    record->image_pool = nullptr;
    record->engine = nullptr;
    record->ignore = nullptr;
    record->word_state = nullptr;
    record->word_engine = nullptr;
}

void fill_speller(speller *record, const speller *sp)
{
    std::memcpy(static_cast<void *>(record), sp, sizeof(speller));
    clear_not_carried(record);
}

void finish_speller(speller *record, const speller *sp)
{
    if (search_is_core_main(sp))
        record->search_fso = reinterpret_cast<fso *>(
            static_cast<uintptr_t>(stored_place(record->core) + amem_size(sizeof(speller_core))));
}

const image_record_fill<speller> kSpellerFill = {fill_speller, finish_speller};

// The speller as its image sees it: the editable ignore list carried as its read-only table
// (the one checks use when both exist). Holds the table it made while it lives.
class speller_view {
  public:
    explicit speller_view(const speller *sp)
    {
        std::memcpy(static_cast<void *>(&record_), sp, sizeof(speller));
        if (sp->ignore != nullptr) {
            made_ = at_l13_2_at_tab_l13(sp->ignore);
            ok_ = made_ != nullptr;
            record_.ignore_table = made_;
            record_.ignore = nullptr;
        }
    }
    ~speller_view()
    {
        if (made_ != nullptr)
            rm_at_tab_l13(made_, made_->owner);
    }
    speller_view(const speller_view &) = delete;
    speller_view &operator=(const speller_view &) = delete;

    // Null when the table could not be made or a present part has no image (raised).
    const speller *get() const
    {
        if (!ok_)
            return nullptr;
        if (!parts_have_images(&record_, kSpellerFields))
            return nullptr;
        if (record_.search_fso != nullptr && !search_is_core_main(&record_) &&
            fso_nested_image_ops.mem(record_.search_fso) == 0)
            return nullptr;
        return &record_;
    }

  private:
    speller record_;
    at_tab_l13 *made_ = nullptr;
    bool ok_ = true;
};

}   // namespace

const image_nested_ops tokenizer_o_nested_image_ops =
    nested_image_ops<tokenizer_o, mem_tokenizer, serialize_tokenizer, serialize_to_file_tokenizer,
                     offset_pointers_tokenizer_o_with_plmr>;
const image_nested_ops classifier_nested_image_ops =
    nested_image_ops<classifier, mem_classifier, serialize_classifier, serialize_to_file_classifier,
                     offset_pointers_classifier_with_plmr>;
const image_nested_ops hash_string_nested_image_ops =
    nested_image_ops<hash_string, mem_hash_string, serialize_hash_string, serialize_to_file_hash_string,
                     offset_pointers_hash_string_with_plmr>;

uint64_t mem_speller(const speller *x)
{
    if (QV_FAILED(x != nullptr))
        return 0;
    speller_view view(x);
    const speller *sp = view.get();
    return sp != nullptr ? mem_image_fields(sp, kSpellerFields) : 0;
}

namespace {

// A speller inside another record's image keeps its own-address word 0, as in a direct file,
// so the two forms of the holder's image agree.
uint64_t serialize_nested_speller(void *buffer, const speller *x)
{
    if (QV_FAILED(buffer != nullptr) || QV_FAILED(x != nullptr))
        return 0;
    speller_view view(x);
    const speller *sp = view.get();
    if (sp == nullptr)
        return 0;
    image_sink sink(buffer);
    const uint64_t bytes = emit_image_fields(sink, sp, kSpellerFields, kSpellerFill);
    return sink.ok() ? bytes : 0;
}

}   // namespace

uint64_t serialize_speller(void *buffer, const speller *x)
{
    const uint64_t bytes = serialize_nested_speller(buffer, x);
    if (bytes != 0)
        static_cast<speller *>(buffer)->image_base = buffer;   // a top record names where it was laid
    return bytes;
}

uint64_t serialize_to_file_speller(FILE *file, const speller *x)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(x != nullptr))
        return 0;
    speller_view view(x);
    const speller *sp = view.get();
    return sp != nullptr ? serialize_to_file_image_fields(file, sp, kSpellerFields, kSpellerFill) : 0;
}

speller *offset_pointers_speller_with_plmr(const speller *image, const image_extent *extent, plmr *region)
{
    if (QV_FAILED(image != nullptr) || QV_FAILED(extent != nullptr))
        return nullptr;
    speller *sp = alloc_rebuilt<speller>(region);
    if (sp == nullptr)
        return nullptr;
    const int ok = relocate_image_record(extent, image, sp, region, kSpellerFields);
    clear_not_carried(sp);
    sp->owner = -1;
    sp->count = 0;
    // No scratch of its own: the word state counts as lent, the word engine is found absent.
    sp->word_state_free = 0;
    sp->word_engine_free = 1;
    if (!ok) {
        rm_offset_speller(sp);
        return nullptr;
    }
    // Searches start from initial_state: it must be a state of the search automaton.
    const bool start_known = sp->search_fso == nullptr || sp->initial_state == QV_NONE ||
                             sp->initial_state < sp->search_fso->nb_states;
    if (!start_known) {
        image_corrupt(extent);
        rm_offset_speller(sp);
        return nullptr;
    }
    return sp;
}

speller *offset_pointers_speller(const speller *image, const image_extent *extent)
{
    return offset_pointers_speller_with_plmr(image, extent, nullptr);
}

void rm_offset_speller(speller *x)
{
    if (x == nullptr)
        return;
    plmr *region = region_of_rebuilt(x);
    if (x->search_fso != nullptr && (x->core == nullptr || x->search_fso != x->core->main_fso))
        release_rebuilt_fso(x->search_fso, region);
    x->search_fso = nullptr;
    rm_offset_speller_core(x->core);
    rm_offset_user_dic_set(x->user_dics);
    if (x->ignore_table != nullptr)
        rm_at_tab_l13(x->ignore_table, -1);
    rm_offset_speller_context(x->context);
    if (x->accents != nullptr)
        rm_accentuated_char(x->accents, -1);
    for (tokenizer_o *tk : {x->word_tokenizer, x->tex_tokenizer, x->html_tokenizer})
        if (tk != nullptr && tk->slots.rm_client_shmem != nullptr)
            tk->slots.rm_client_shmem(tk);
    if (x->context_matcher != nullptr)
        rm_clmatcher(x->context_matcher, -1);
    if (x->phrases != nullptr)
        rm_classifier(x->phrases, -1);
    free_rebuilt(x);
}

const image_nested_ops speller_nested_image_ops =
    nested_image_ops<speller, mem_speller, serialize_nested_speller, serialize_to_file_speller,
                     offset_pointers_speller_with_plmr>;

// ---------------------------------------------------------------- top-level image

namespace {

constexpr mmap_image_type kSpellerImageType =
    make_mmap_image_type<speller, mem_speller, serialize_speller, serialize_to_file_speller,
                         offset_pointers_speller_with_plmr>();

}   // namespace

int create_mmapfile_speller(const speller *x, const char *path, uint64_t *size)
{
    return create_mmapfile_image(x, path, size, &kSpellerImageType);
}

int write_mmapfile_speller(const speller *x, FILE *file, uint64_t *size)
{
    if (QV_FAILED(x != nullptr) || QV_FAILED(file != nullptr))
        return 0;
    return write_mmapfile_image(x, file, size, &kSpellerImageType);
}

int create_mmapfile_direct_speller(const speller *x, const char *path)
{
    return create_mmapfile_direct_image(x, path, &kSpellerImageType);
}

speller *get_mmap_speller(const char *path)
{
    return static_cast<speller *>(get_mmap_image(path, &kSpellerImageType));
}

speller *get_mmap_speller_with_plmr(const char *path, plmr *region)
{
    return static_cast<speller *>(get_mmap_image_with_plmr(path, region, &kSpellerImageType));
}

speller *deserialize_speller(const void *image, uint64_t length, plmr *region)
{
    return deserialize_rebuilt_top<speller>(image, length, region, offset_pointers_speller_with_plmr);
}

void free_mmap_speller(speller *x)
{
    if (x == nullptr)
        return;
    if (x->owner != -1 || x->image_map == nullptr) {
        SPELLER_IMAGE_RAISE("Not a valid mmap()'ed object\n");
        return;   // not a mapping: nothing here is ours to free
    }
    release_rebuilt_top(x, rm_offset_speller, free_mmap_image);
}

void *share_mem_speller(const speller *x, int key, uint64_t *size)
{
    if (QV_FAILED(x != nullptr))
        return nullptr;
    return share_mem_image(x, key, size, &kSpellerImageType);
}

speller *get_shmem_speller(int key, uint64_t size)
{
    return static_cast<speller *>(get_shmem_image(key, size, "shared speller", &kSpellerImageType));
}

void free_shmem_speller(speller *x)
{
    if (x == nullptr)
        return;
    release_rebuilt_top(x, rm_offset_speller, free_shmem_image);
}
