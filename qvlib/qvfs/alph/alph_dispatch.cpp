// The alphabet operations that choose by kind: each is one look-up of the kind's rows (the
// shell's registry for reading and relocation, the operations rows here for the rest) with
// the operation's own failure path for a tag that has no branch.
#include "qvfs/alph/alph_dispatch.h"

#include <cstring>

#include "qvfs/core/fso.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvstd/shared_uses.h"
#include "zade/hash_alph.h"
#include "zade/static_hash_string.h"
#include "zade/static_hash_string_io.h"

static const char cannot_create[] = "I can't create this type of alphabet in init_alph_o_from_type";
static const char unknown_compressed_type[] = "Unknown alphabet type.";

// ---------------------------------------------------------------------------------------
// Operations rows. Filled at start-up by the libraries' registration calls (before any
// thread starts) and read without a lock afterwards.

namespace {

constexpr size_t KIND_OPS_CAPACITY = 16;

struct kind_ops_table {
    alph_o_kind_ops rows[KIND_OPS_CAPACITY] = {};
    size_t count = 0;
};

constinit kind_ops_table registered_ops;

bool same_ops(const alph_o_kind_ops &a, const alph_o_kind_ops &b)
{
    return a.create == b.create && a.create_star == b.create_star && a.read_compressed == b.read_compressed &&
           a.refused_in_compressed_files == b.refused_in_compressed_files && a.compress == b.compress &&
           a.set_point == b.set_point && a.reset == b.reset && a.nb_elt == b.nb_elt && a.display == b.display &&
           a.list == b.list && a.image_form == b.image_form && a.from_fso == b.from_fso;
}

}  // namespace

int register_alph_o_kind_ops(const alph_o_kind_ops &ops)
{
    if (const alph_o_kind_ops *known = find_alph_o_kind_ops(ops.tag)) {
        if (same_ops(*known, ops))
            return 1;
        QV_RAISE(QV_ERR_ERROR, "Alphabet kind %u already has its operations.", ops.tag);
        return 0;
    }
    if (registered_ops.count == KIND_OPS_CAPACITY) {
        QV_RAISE(QV_ERR_ERROR, "Too many alphabet kinds.");
        return 0;
    }
    registered_ops.rows[registered_ops.count++] = ops;
    return 1;
}

const alph_o_kind_ops *find_alph_o_kind_ops(uint32_t tag)
{
    for (size_t i = 0; i < registered_ops.count; i++)
        if (registered_ops.rows[i].tag == tag)
            return &registered_ops.rows[i];
    return nullptr;
}

// The kind's column, or null when the kind has no row or leaves the column empty.
template <typename Column>
static Column ops_column(const alph_o *a, Column alph_o_kind_ops::*column)
{
    const alph_o_kind_ops *ops = a != nullptr ? find_alph_o_kind_ops(a->type) : nullptr;
    return ops != nullptr ? ops->*column : nullptr;
}

// ---------------------------------------------------------------------------------------
// Creating by type.

alph_o *init_alph_o_from_type(uint32_t type)
{
    const alph_o_kind_ops *ops = find_alph_o_kind_ops(type);
    if (ops == nullptr || ops->create == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s", cannot_create);
        return nullptr;
    }
    return ops->create(0);
}

alph_o *init_alph_o_from_model(alph_o *model)
{
    if (QV_FAILED(model != nullptr))
        return nullptr;
    return init_alph_o_from_type(model->type);
}

alph_o *init_default_alph_o(uint32_t size)
{
    const alph_o_kind_ops *ops = find_alph_o_kind_ops(ALPH_DICTIONARY);
    if (ops == nullptr || ops->create == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s", cannot_create);
        return nullptr;
    }
    return ops->create(size);
}

alph_o *cp_alph_o(alph_o *a)
{
    if (QV_FAILED(a != nullptr))
        return nullptr;
    // A kind that numbers no letters has nothing to copy letter by letter.
    const uint32_t nb_letters = nbStrings_alph_o(a);
    if (nb_letters == QV_NONE || a->slots.getDString == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Alphabet kind %u has no letter list.", a->type);
        return nullptr;
    }
    alph_o *copy = init_alph_o_from_model(a);
    d_string *text = copy != nullptr ? init_d_string(100) : nullptr;
    if (text == nullptr) {
        rm_alph_o(copy, 0);
        return nullptr;
    }
    for (uint32_t letter = 0; letter < nb_letters; letter++) {
        if (a->slots.getDString(a, text, letter) != 1) {
            QV_RAISE(QV_ERR_ERROR, "Alphabet kind %u gives no text for letter %u.", a->type, letter);
            rm_alph_o(copy, 0);
            copy = nullptr;
            break;
        }
        inAddString_alph_o(copy, get_buff_d_string(text));
    }
    free_d_string(text);
    return copy;
}

// ---------------------------------------------------------------------------------------
// Reading files whose dictionary alphabets are stored compressed.

static alph_o_reader compressed_reader_of(uint32_t tag)
{
    const alph_o_kind_ops *ops = find_alph_o_kind_ops(tag);
    if (ops != nullptr && ops->refused_in_compressed_files) {
        QV_RAISE(QV_ERR_ERROR, "%s", unknown_compressed_type);
        return nullptr;
    }
    if (ops != nullptr && ops->read_compressed != nullptr)
        return ops->read_compressed;
    const alph_o_kind *kind = find_alph_o_kind(tag);
    if (kind == nullptr || kind->reader == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s", unknown_compressed_type);
        return nullptr;
    }
    return kind->reader;
}

alph_o *fsz_read_alph_o(FILE *file)
{
    return read_alph_o_by(file, compressed_reader_of);
}

// ---------------------------------------------------------------------------------------
// Operations only some kinds answer.

alph_o *compress_alph_o(alph_o *a)
{
    auto compress = ops_column(a, &alph_o_kind_ops::compress);
    return compress != nullptr ? compress(a) : nullptr;
}

void set_point_alph_o(alph_o *a)
{
    if (auto set_point = ops_column(a, &alph_o_kind_ops::set_point))
        set_point(a);
}

int reset_alph_o(alph_o *a)
{
    auto reset = ops_column(a, &alph_o_kind_ops::reset);
    return reset != nullptr ? reset(a) : 0;
}

uint32_t nb_elt_alph_o(alph_o *a)
{
    auto nb_elt = ops_column(a, &alph_o_kind_ops::nb_elt);
    return nb_elt != nullptr ? nb_elt(a) : QV_NONE;
}

void display_alph_o(FILE *file, alph_o *a)
{
    if (QV_FAILED(file != nullptr))
        return;
    fprintf(file, "ALPH_O: alphabet\n");
    if (auto display = ops_column(a, &alph_o_kind_ops::display))
        display(file, a);
}

void display_alph_o_std(alph_o *a)
{
    display_alph_o(qv_diag_stream(QV_DIAG_OUTPUT), a);
}

void lst_alph_o(FILE *file, alph_o *a)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(a != nullptr))
        return;
    if (auto list = ops_column(a, &alph_o_kind_ops::list)) {
        list(file, a);
        return;
    }
    // QV_NONE letters means no letter list (INT, FLOAT), not a hundred million lines.
    const uint32_t nb_letters = nbStrings_alph_o(a);
    if (nb_letters == QV_NONE || a->slots.getDString == nullptr)
        return;
    d_string *text = init_d_string(100);
    if (text == nullptr)
        return;
    for (uint32_t letter = 0; letter < nb_letters; letter++)
        if (a->slots.getDString(a, text, letter) == 1)
            fprintf(file, "%s\n", get_buff_d_string(text));
    free_d_string(text);
}

void lst_alph_o_str(alph_o *a)
{
    lst_alph_o(qv_diag_stream(QV_DIAG_OUTPUT), a);
}

alph_o *fso_to_alph_o(fso *f)
{
    if (QV_FAILED(f != nullptr))
        return nullptr;
    alph_o *letters = f->slots.getAlph != nullptr ? f->slots.getAlph(f, 0) : nullptr;
    if (letters == nullptr || letters->type != ALPH_CHAR)
        return nullptr;
    const alph_o_kind_ops *dictionary = find_alph_o_kind_ops(ALPH_DICTIONARY);
    if (dictionary == nullptr || dictionary->from_fso == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Alphabet kind %u cannot be made from an automaton.", ALPH_DICTIONARY);
        return nullptr;
    }
    return dictionary->from_fso(f);
}

int get_match_tp_alph_o(const alph_o *a, const alph_o *b, const alph_o *c)
{
    return get_object_type_alph_o(a) == ALPH_CHAR && get_object_type_alph_o(b) == ALPH_CHAR &&
                   get_object_type_alph_o(c) == ALPH_CHAR
               ? 1
               : 0;
}

uint32_t match_lets_alph_o(alph_o *, alph_o *, uint32_t first, alph_o *, uint32_t second, int match_type)
{
    if (match_type != 1)
        return 0;
    return first == second ? first : QV_NONE;
}

// ---------------------------------------------------------------------------------------
// Memory images (8-aligned):
//   int32 inner tag, 4 zero bytes
//   the inner kind's image (memO / serializeO of the alphabet, or of its image form)

namespace {

// The alphabet whose image stands for a: its image form when the kind has one (released by
// the destructor), else a itself. Null after the image form's error.
class image_source {
public:
    explicit image_source(alph_o *a)
    {
        if (auto form = ops_column(a, &alph_o_kind_ops::image_form)) {
            made_ = form(a);
            inner_ = made_;
        } else {
            inner_ = a;
        }
        if (inner_ != nullptr && (inner_->slots.memO == nullptr || inner_->slots.serializeO == nullptr)) {
            QV_RAISE(QV_ERR_ERROR, "Alphabet kind %u has no memory image.", inner_->type);
            inner_ = nullptr;
        }
    }
    ~image_source() { rm_alph_o(made_, 0); }
    image_source(const image_source &) = delete;
    image_source &operator=(const image_source &) = delete;

    alph_o *inner() const { return inner_; }

private:
    alph_o *made_ = nullptr;
    alph_o *inner_ = nullptr;
};

// The frozen table's relocation as an alphabet row would give it: the table over the image
// in a new shell, which releases the table with itself.
alph_o *relocate_static_hash_string_alph_o(const void *image, const image_extent *extent, plmr *pool)
{
    static_hash_string *table =
        offset_pointers_static_hash_string_with_plmr(static_cast<const static_hash_string *>(image), extent, pool);
    if (table == nullptr)
        return nullptr;
    alph_o *a = static_hash_string_to_alph_o(table);
    if (a == nullptr)
        free_static_hash_string(table);
    return a;
}

}  // namespace

uint64_t mem_alph_o(alph_o *a)
{
    if (QV_FAILED(a != nullptr))
        return 0;
    image_source source(a);
    if (source.inner() == nullptr)
        return 0;
    return ALPH_O_IMAGE_HEADER + amem_size(source.inner()->slots.memO(source.inner()));
}

uint64_t serialize_alph_o(void *buffer, alph_o *a)
{
    if (QV_FAILED(buffer != nullptr) || QV_FAILED(a != nullptr))
        return 0;
    image_source source(a);
    alph_o *inner = source.inner();
    if (inner == nullptr)
        return 0;
    auto *bytes = static_cast<unsigned char *>(buffer);
    memset(bytes, 0, ALPH_O_IMAGE_HEADER);
    write_int32_t_to_buffer(bytes, static_cast<int32_t>(inner->type));
    const uint64_t used = inner->slots.serializeO(inner, bytes + ALPH_O_IMAGE_HEADER);
    return amem_size(ALPH_O_IMAGE_HEADER + used);
}

uint64_t serialize_to_file_alph_o(FILE *, alph_o *)
{
    // Owners write their alphabets into image files through serialize_alph_o.
    QV_RAISE(QV_ERR_ERROR, "NOT IMPLEMENTED");
    return 0;
}

alph_o *offset_pointers_alph_o_with_plmr(const void *image, const image_extent *extent, plmr *pool)
{
    if (QV_FAILED(extent != nullptr) || !image_holds(extent, image, ALPH_O_IMAGE_HEADER, 8))
        return nullptr;
    const auto tag = static_cast<uint32_t>(read_int32_t_from_buffer(image));
    if (tag == ALPH_DICTIONARY) {
        // A dictionary is imaged as its frozen table, never as itself.
        QV_RAISE(QV_ERR_ERROR, "There should be a STATIC_HASH_STRING here.\n");
        return nullptr;
    }
    const alph_o_kind *kind = find_alph_o_kind(tag);
    alph_o_relocator relocate = kind != nullptr ? kind->relocator : nullptr;
    if (relocate == nullptr && tag == ALPH_STATIC_HASH_STRING)
        relocate = relocate_static_hash_string_alph_o;   // the frozen table's row has no relocator
    if (relocate == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unknown ALPH_O inner object type (%u)\n", tag);
        return nullptr;
    }
    return relocate(static_cast<const char *>(image) + ALPH_O_IMAGE_HEADER, extent, pool);
}

namespace {

// A shell in a region goes with the region: a release only gives back a shared use.
void rm_region_shell(alph_o *a, int32_t owner)
{
    drop_shared_use(a->count, a->owner == owner);
}

void free_region_shell(alph_o *) {}

// The kind's relocator makes its shell on the heap even when its records are the region's;
// an owner relocated into a region never releases it, so the shell moves there too.
alph_o *shell_into_region(alph_o *a, plmr *pool)
{
    auto *shell = static_cast<alph_o *>(plmr_alloc(pool, sizeof(alph_o)));
    if (shell == nullptr) {
        rm_alph_o(a, 0);
        return nullptr;
    }
    memcpy(static_cast<void *>(shell), a, sizeof(alph_o));
    shell->slots.rmO = rm_region_shell;
    shell->slots.freeFSO = free_region_shell;
    free_alph_o(a);
    return shell;
}

}  // namespace

alph_o *relocate_nested_alph_o(const void *image, const image_extent *extent, plmr *pool)
{
    if (QV_FAILED(extent != nullptr) || !image_holds(extent, image, ALPH_O_IMAGE_HEADER, 8))
        return nullptr;
    const auto tag = static_cast<uint32_t>(read_int32_t_from_buffer(image));
    const alph_o_kind *kind = find_alph_o_kind(tag);
    const bool relocatable = (kind != nullptr && kind->relocator != nullptr) || tag == ALPH_STATIC_HASH_STRING;
    if (!relocatable || tag == ALPH_DICTIONARY) {
        image_corrupt(extent);
        return nullptr;
    }
    alph_o *a = offset_pointers_alph_o_with_plmr(image, extent, pool);
    return a != nullptr && pool != nullptr ? shell_into_region(a, pool) : a;
}

namespace {

uint64_t mem_nested_alph(const alph_o *a)
{
    return mem_alph_o(const_cast<alph_o *>(a));
}
uint64_t serialize_nested_alph(void *buffer, const alph_o *a)
{
    return serialize_alph_o(buffer, const_cast<alph_o *>(a));
}
uint64_t serialize_to_file_nested_alph(FILE *file, const alph_o *a)
{
    return serialize_to_file_alph_o(file, const_cast<alph_o *>(a));
}
alph_o *relocate_nested_alph(const alph_o *image, const image_extent *extent, plmr *region)
{
    return relocate_nested_alph_o(image, extent, region);
}

}  // namespace

const image_nested_ops alph_o_nested_image_ops = nested_image_ops<alph_o, mem_nested_alph, serialize_nested_alph,
                                                                  serialize_to_file_nested_alph, relocate_nested_alph>;

alph_o *offset_pointers_alph_o(const void *image, const image_extent *extent)
{
    return offset_pointers_alph_o_with_plmr(image, extent, nullptr);
}
