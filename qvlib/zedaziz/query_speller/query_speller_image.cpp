// Query speller images: the record, then the special spellers, their word limits and
// triggers, the multi-language speller, both tokenizers, the case semantics, the default
// context, the key table, the dictionary spellers and the character map, each present part
// at a multiple of 8. The case mapping is not carried; an AT_L13 trigger is carried as its
// table. A rebuilt record is followed by the region its parts came from, as the other
// spellers' records are, and is never grown: its arrays lie in the image or the region.
#include "zedaziz/query_speller/query_speller_image.h"

#include <cstring>
#include <vector>

#include "qvcl/chmap.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_image.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_tab_l13.h"
#include "qvmemd/mem.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/case.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/case_mapping.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"
#include "zedaziz/query_speller/query_speller.h"
#include "zedaziz/query_speller/query_speller_context.h"
#include "zedaziz/rspeller/rspeller.h"
#include "zedaziz/rspeller/rspeller_image.h"
#include "zedaziz/speller/speller_multi.h"
#include "zedaziz/speller/speller_multi_image.h"
#include "zedaziz/speller/speller_rebuilt.h"
#include "zedaziz/speller/speller_thread.h"
#include "zedaziz/speller/speller_thread_image.h"

#define QS_IMAGE_RAISE(...)                                                                                         \
    pup_throw_exception_format(QV_ERR_ERROR, "zedaziz/query_speller/query_speller_serialized", __LINE__, __func__, \
                               __VA_ARGS__)

static_assert(offsetof(query_speller, image_base) == offsetof(mmap_top_words, self_address) &&
              offsetof(query_speller, image_map) == offsetof(mmap_top_words, map_address) &&
              offsetof(query_speller, image_length) == offsetof(mmap_top_words, map_length) &&
              offsetof(query_speller, image_pool) == offsetof(mmap_top_words, region));

namespace {

// ---------------------------------------------------------------- context

constexpr image_nested_ops kLanguagesOps = nested_image_ops<dl_tab, mem_dl_tab, serialize_dl_tab,
                                                            serialize_to_file_dl_tab, offset_pointers_dl_tab_with_plmr>;

uint64_t active_bytes(const query_speller_context *c)
{
    return 4 * static_cast<uint64_t>(c->active_room);
}

// In image order.
const image_field<query_speller_context> kContextFields[] = {
    image_nested<query_speller_context>(offsetof(query_speller_context, languages), kLanguagesOps),
    image_array<query_speller_context>(offsetof(query_speller_context, active), active_bytes),
    image_nested<query_speller_context>(offsetof(query_speller_context, rcontext),
                                        rspeller_context_nested_image_ops),
};

void fill_context(query_speller_context *record, const query_speller_context *c)
{
    record->count = c->count;
    record->owner = c->owner;
    record->encoding = c->encoding;
    record->nb_languages = c->nb_languages;
    std::memcpy(record->blocking, c->blocking, sizeof record->blocking);
    record->active_room = c->active_room;
    record->single_language = c->single_language;
    record->primary_only = c->primary_only;
    record->special_dictionaries = c->special_dictionaries;
    record->min_word_length = c->min_word_length;
    record->thread_key = c->thread_key;
    record->dictionary_key = c->dictionary_key;
    record->key_index = c->key_index;
    record->correct_to_phrase = c->correct_to_phrase;
    record->block_urls = c->block_urls;
    record->html = c->html;
    record->accept_numbers = c->accept_numbers;
    record->preserve_case = c->preserve_case;
}

bool context_imageable(const query_speller_context *c)
{
    return c->languages == nullptr || mem_dl_tab(c->languages) != 0;
}

// What relocation made for a context's parts from the heap; from a region nothing.
void release_rebuilt_context_parts(query_speller_context *c, plmr *region)
{
    if (region == nullptr)
        qv_free(c->languages);   // a relocated table's copy: its values lie in the image
    rm_offset_rspeller_context(c->rcontext);
    c->languages = nullptr;
    c->rcontext = nullptr;
    c->active = nullptr;
}

// Copies read the configured languages by index and the active list to its end mark.
bool context_sound(const query_speller_context *c)
{
    if (c->rcontext == nullptr || c->active == nullptr)
        return false;
    if (c->nb_languages > 0 && (c->languages == nullptr || c->nb_languages > c->languages->size))
        return false;
    for (uint32_t i = 0; i < c->active_room; i++)
        if (c->active[i] == QUERY_SPELLER_LIST_END)
            return true;
    return false;
}

// ---------------------------------------------------------------- query speller

case_semantic *offset_pointers_case(const case_semantic *image, const image_extent *extent, plmr *region)
{
    return offset_pointers_case_semantic_with_plmr(image, extent, region);
}

constexpr image_nested_ops kCaseOps = nested_image_ops<case_semantic, mem_case_semantic, serialize_case_semantic,
                                                       serialize_to_file_case_semantic, offset_pointers_case>;
constexpr image_nested_ops kChmapOps = nested_image_ops<chmap, mem_chmap, serialize_chmap, serialize_to_file_chmap,
                                                        offset_pointers_chmap_with_plmr>;

uint64_t specials(const query_speller *qs)
{
    return qs->nb_special;
}
uint64_t limit_bytes(const query_speller *qs)
{
    return 4 * static_cast<uint64_t>(qs->nb_special);
}
uint64_t dictionaries(const query_speller *qs)
{
    return qs->nb_rspellers;
}

// In image order.
const image_field<query_speller> kFields[] = {
    image_nested_array<query_speller>(offsetof(query_speller, special), specials, thread_speller_nested_image_ops),
    image_array<query_speller>(offsetof(query_speller, max_query_words), limit_bytes),
    image_nested_array<query_speller>(offsetof(query_speller, first_triggers), specials, fso_nested_image_ops),
    image_nested_array<query_speller>(offsetof(query_speller, next_triggers), specials, fso_nested_image_ops),
    image_nested<query_speller>(offsetof(query_speller, ms), multi_speller_nested_image_ops),
    image_nested<query_speller>(offsetof(query_speller, tokenizer), tokenizer_o_nested_image_ops),
    image_nested<query_speller>(offsetof(query_speller, html_tokenizer), tokenizer_o_nested_image_ops),
    image_nested<query_speller>(offsetof(query_speller, cs), kCaseOps),
    image_nested<query_speller>(offsetof(query_speller, default_context), query_speller_context_nested_image_ops),
    image_nested<query_speller>(offsetof(query_speller, keys), hash_string_nested_image_ops),
    image_nested_array<query_speller>(offsetof(query_speller, rspellers), dictionaries, rspeller_nested_image_ops),
    image_nested<query_speller>(offsetof(query_speller, map), kChmapOps),
};

// The top words stay zero: a buffer image gets its own address after the walk, a file none.
void fill_record(query_speller *record, const query_speller *qs)
{
    record->count = qs->count;
    record->owner = qs->owner;
    record->nb_special = qs->nb_special;
    record->max_words_trigger = qs->max_words_trigger;
    record->rspeller_keys = qs->rspeller_keys;
    record->speller_keys = qs->speller_keys;
    record->rspeller_lookup = qs->rspeller_lookup;
    record->nb_rspellers = qs->nb_rspellers;
}

// Spelling indexes the special arrays and the dictionary spellers without checks.
bool sound(const query_speller *qs)
{
    if (qs->nb_special > 0) {
        if (qs->special == nullptr || qs->max_query_words == nullptr || qs->first_triggers == nullptr ||
            qs->next_triggers == nullptr)
            return false;
        for (uint32_t i = 0; i < qs->nb_special; i++)
            if (qs->special[i] == nullptr)
                return false;
    }
    if (qs->nb_rspellers > 0) {
        if (qs->rspellers == nullptr)
            return false;
        for (uint32_t i = 0; i < qs->nb_rspellers; i++)
            if (qs->rspellers[i] == nullptr)
                return false;
    }
    return true;
}

// Every present part has an image (its own error is raised otherwise): a part laid as zero
// bytes would leave a place naming the next part.
bool imageable(const query_speller *qs)
{
    if (!sound(qs)) {
        QS_IMAGE_RAISE("A query speller with a missing special or dictionary speller has no image.\n");
        return false;
    }
    return parts_have_images(qs, kFields);
}

// Heap arrays of relocated places go back; from a region they go with it.
template <typename T> void release_places(T **&places, plmr *region)
{
    if (region == nullptr)
        qv_free(places);
    places = nullptr;
}

// What relocation made for the parts (the image's bytes and the region's blocks stay); a
// part a configuration set after the rebuild (a character map, a case mapping) is released
// as its own.
void release_rebuilt_parts(query_speller *qs, plmr *region)
{
    // A count is walked only over an array relocation made with it: a damaged count
    // whose array was refused names nothing.
    for (uint32_t i = 0; qs->special != nullptr && i < qs->nb_special; i++)
        rm_offset_thread_speller(qs->special[i]);
    for (fso **triggers : {qs->first_triggers, qs->next_triggers})
        for (uint32_t i = 0; triggers != nullptr && i < qs->nb_special; i++)
            release_rebuilt_fso(triggers[i], region);
    release_places(qs->special, region);
    release_places(qs->first_triggers, region);
    release_places(qs->next_triggers, region);
    qs->max_query_words = nullptr;
    rm_offset_multi_speller(qs->ms);
    qs->ms = nullptr;
    for (tokenizer_o *tk : {qs->tokenizer, qs->html_tokenizer})
        if (tk != nullptr && tk->slots.rm_client_shmem != nullptr)
            tk->slots.rm_client_shmem(tk);
    qs->tokenizer = qs->html_tokenizer = nullptr;
    if (qs->cs != nullptr)
        rm_case_semantic(qs->cs, qs->cs->owner);
    qs->cs = nullptr;
    rm_offset_query_speller_context(qs->default_context);
    qs->default_context = nullptr;
    if (qs->keys != nullptr)
        rm_hash_string(qs->keys, qs->keys->owner);
    qs->keys = nullptr;
    if (qs->rspellers != nullptr)
        for (uint32_t i = 0; i < qs->nb_rspellers; i++)
            rm_offset_rspeller(qs->rspellers[i]);
    release_places(qs->rspellers, region);
    if (qs->map != nullptr && qs->map->top.owner == -1)
        free_relocated_chmap(qs->map);
    else if (qs->map != nullptr)
        rm_chmap(qs->map, qs->map->top.owner);
    qs->map = nullptr;
    if (qs->case_map != nullptr)
        rm_case_mapping(qs->case_map, qs->case_map->owner);
    qs->case_map = nullptr;
}

// The speller as its image sees it: a trigger built as an AT_L13 automaton, which has no
// image of its own, is carried as the AT_TAB_L13 table of the same states (it accepts the
// same words). Holds the automata and arrays it made while it lives.
class query_speller_view {
  public:
    explicit query_speller_view(const query_speller *qs)
    {
        std::memcpy(static_cast<void *>(&record_), qs, sizeof(query_speller));
        if (qs->nb_special == 0)
            return;
        record_.first_triggers = carried(qs->first_triggers, qs->nb_special, first_);
        record_.next_triggers = carried(qs->next_triggers, qs->nb_special, next_);
    }
    ~query_speller_view()
    {
        for (fso *f : made_)
            rm_fsobject(f);
    }
    query_speller_view(const query_speller_view &) = delete;
    query_speller_view &operator=(const query_speller_view &) = delete;
    const query_speller *get() const { return &record_; }

  private:
    fso **carried(fso **triggers, uint32_t n, std::vector<fso *> &out)
    {
        if (triggers == nullptr)
            return nullptr;
        out.assign(triggers, triggers + n);
        for (fso *&f : out) {
            if (f == nullptr || f->slots.memFSO != nullptr || f->type != FSO_AT_L13 || f->surface == nullptr)
                continue;
            at_tab_l13 *table = at_l13_2_at_tab_l13(static_cast<const at_l13 *>(f->surface));
            fso *made = table != nullptr ? at_tab_l13_to_fsobject(table) : nullptr;
            if (table != nullptr && made == nullptr)
                rm_at_tab_l13(table, table->owner);
            if (made != nullptr) {   // without memory the automaton's own error refuses it
                made_.push_back(made);
                f = made;
            }
        }
        return out.data();
    }

    query_speller record_;
    std::vector<fso *> first_, next_, made_;
};

// Inside another image the record is no top: its image-base word stays zero, as in a file.
uint64_t serialize_nested(void *buffer, const query_speller *x)
{
    if (QV_FAILED(buffer != nullptr) || QV_FAILED(x != nullptr))
        return 0;
    const query_speller_view view(x);
    const query_speller *qs = view.get();
    if (!imageable(qs))
        return 0;
    image_sink sink(buffer);
    const uint64_t bytes = emit_image_fields(sink, qs, kFields, {fill_record});
    return sink.ok() ? bytes : 0;
}

constexpr mmap_image_type kImageType =
    make_mmap_image_type<query_speller, mem_query_speller, serialize_query_speller,
                         serialize_to_file_query_speller, offset_pointers_query_speller_with_plmr>();

}  // namespace

// ---------------------------------------------------------------- context

uint64_t mem_query_speller_context(const query_speller_context *c)
{
    if (QV_FAILED(c != nullptr) || !context_imageable(c))
        return 0;
    return mem_image_fields(c, kContextFields);
}

uint64_t serialize_query_speller_context(void *buffer, const query_speller_context *c)
{
    if (QV_FAILED(buffer != nullptr) || QV_FAILED(c != nullptr) || !context_imageable(c))
        return 0;
    image_sink sink(buffer);
    const uint64_t bytes = emit_image_fields(sink, c, kContextFields, {fill_context});
    return sink.ok() ? bytes : 0;
}

uint64_t serialize_to_file_query_speller_context(FILE *file, const query_speller_context *c)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(c != nullptr) || !context_imageable(c))
        return 0;
    return serialize_to_file_image_fields(file, c, kContextFields, {fill_context});
}

query_speller_context *offset_pointers_query_speller_context_with_plmr(const query_speller_context *image,
                                                                       const image_extent *extent, plmr *region)
{
    if (QV_FAILED(extent != nullptr))
        return nullptr;
    query_speller_context head{};
    if (!relocate_image_record(extent, image, &head, region, kContextFields)) {
        release_rebuilt_context_parts(&head, region);
        return nullptr;
    }
    if (!context_sound(&head)) {
        image_corrupt(extent);
        release_rebuilt_context_parts(&head, region);
        return nullptr;
    }
    query_speller_context *c = alloc_rebuilt<query_speller_context>(region);
    if (c == nullptr) {
        release_rebuilt_context_parts(&head, region);
        return nullptr;
    }
    std::memcpy(static_cast<void *>(c), &head, sizeof(query_speller_context));
    c->count = 0;
    c->owner = -1;
    return c;
}

query_speller_context *offset_pointers_query_speller_context(const query_speller_context *image,
                                                             const image_extent *extent)
{
    return offset_pointers_query_speller_context_with_plmr(image, extent, nullptr);
}

void rm_offset_query_speller_context(query_speller_context *c)
{
    if (c == nullptr)
        return;
    release_rebuilt_context_parts(c, region_of_rebuilt(c));
    free_rebuilt(c);
}

const image_nested_ops query_speller_context_nested_image_ops =
    nested_image_ops<query_speller_context, mem_query_speller_context, serialize_query_speller_context,
                     serialize_to_file_query_speller_context, offset_pointers_query_speller_context_with_plmr>;

// ---------------------------------------------------------------- query speller

const image_nested_ops query_speller_nested_image_ops =
    nested_image_ops<query_speller, mem_query_speller, serialize_nested, serialize_to_file_query_speller,
                     offset_pointers_query_speller_with_plmr>;

uint64_t mem_query_speller(const query_speller *x)
{
    if (QV_FAILED(x != nullptr))
        return 0;
    const query_speller_view view(x);
    const query_speller *qs = view.get();
    return imageable(qs) ? mem_image_fields(qs, kFields) : 0;
}

uint64_t serialize_query_speller(void *buffer, const query_speller *qs)
{
    const uint64_t bytes = serialize_nested(buffer, qs);
    if (bytes == 0)
        return 0;
    // The address the image was built at: a loader relocates from it.
    static_cast<query_speller *>(buffer)->image_base = buffer;
    return bytes;
}

uint64_t serialize_to_file_query_speller(FILE *file, const query_speller *x)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(x != nullptr))
        return 0;
    const query_speller_view view(x);
    const query_speller *qs = view.get();
    if (!imageable(qs))
        return 0;
    return serialize_to_file_image_fields(file, qs, kFields, {fill_record});
}

query_speller *offset_pointers_query_speller_with_plmr(const query_speller *image, const image_extent *extent,
                                                       plmr *region)
{
    if (QV_FAILED(extent != nullptr))
        return nullptr;
    query_speller head{};
    const bool placed = relocate_image_record(extent, image, &head, region, kFields);
    // Never carried: a stored word here would name nothing of ours.
    head.case_map = nullptr;
    if (!placed) {
        release_rebuilt_parts(&head, region);
        return nullptr;
    }
    if (!sound(&head)) {
        image_corrupt(extent);
        release_rebuilt_parts(&head, region);
        return nullptr;
    }
    query_speller *qs = alloc_rebuilt<query_speller>(region);
    if (qs == nullptr) {
        release_rebuilt_parts(&head, region);
        return nullptr;
    }
    std::memcpy(static_cast<void *>(qs), &head, sizeof(query_speller));
    qs->count = 0;
    qs->owner = QUERY_SPELLER_MAPPED_OWNER;
    qs->image_map = nullptr;
    qs->image_length = 0;
    qs->image_pool = nullptr;
    return qs;
}

query_speller *offset_pointers_query_speller(const query_speller *image, const image_extent *extent)
{
    return offset_pointers_query_speller_with_plmr(image, extent, nullptr);
}

void rm_offset_query_speller(query_speller *qs)
{
    if (qs == nullptr)
        return;
    release_rebuilt_parts(qs, region_of_rebuilt(qs));
    free_rebuilt(qs);
}

// ---------------------------------------------------------------- top-level image

int create_mmapfile_query_speller(const query_speller *qs, const char *path, uint64_t *size)
{
    return create_mmapfile_image(qs, path, size, &kImageType);
}

int write_mmapfile_query_speller(const query_speller *qs, FILE *file, uint64_t *size)
{
    return write_mmapfile_image(qs, file, size, &kImageType);
}

int create_mmapfile_direct_query_speller(const query_speller *qs, const char *path)
{
    return create_mmapfile_direct_image(qs, path, &kImageType);
}

query_speller *get_mmap_query_speller(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    return static_cast<query_speller *>(get_mmap_image(path, &kImageType));
}

query_speller *get_mmap_query_speller_with_plmr(const char *path, plmr *region)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    return static_cast<query_speller *>(get_mmap_image_with_plmr(path, region, &kImageType));
}

query_speller *deserialize_query_speller(const void *image, uint64_t length, plmr *region)
{
    return deserialize_rebuilt_top<query_speller>(image, length, region, offset_pointers_query_speller_with_plmr);
}

void free_mmap_query_speller(query_speller *qs)
{
    if (qs == nullptr)
        return;
    if (qs->image_map == nullptr) {
        // Not from a mapping: nothing of it is touched (a segment's region is its own).
        QS_IMAGE_RAISE("Not a valid mmap()'ed object\n");
        return;
    }
    release_rebuilt_top(qs, rm_offset_query_speller, free_mmap_image);
}

void *share_mem_query_speller(const query_speller *qs, int key, uint64_t *size)
{
    return share_mem_image(qs, key, size, &kImageType);
}

query_speller *get_shmem_query_speller(int key, uint64_t size)
{
    return static_cast<query_speller *>(get_shmem_image(key, size, "query speller", &kImageType));
}

void free_shmem_query_speller(query_speller *qs)
{
    if (qs == nullptr)
        return;
    release_rebuilt_top(qs, rm_offset_query_speller, free_shmem_image);
}
