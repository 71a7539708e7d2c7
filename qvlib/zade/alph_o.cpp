// The alphabet shell: creation, release and dispatch to the kind's slots, and the alphabet
// record of streams with its file cookie, so that an alphabet shared by several owners is
// written once and read back as one object. Reading rebuilds a kind from its tag through
// the registry of kinds, which every library fills at start-up.
#include "zade/alph_o.h"

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvstd/shared_uses.h"

static const char unknown_version[] = "Unknown version.";
static const char truncated_record[] = "Truncated alphabet record.";

// Filled at start-up by the libraries' registration calls; read without a lock afterwards.
static constinit kind_registry<alph_o_reader, alph_o_relocator> registered_kinds({
    .unknown = "error read_alph_o :Unknwon alphabet type.",
    .duplicate = "Alphabet kind %u is already registered.",
    .full = "Too many alphabet kinds.",
});

// ---------------------------------------------------------------------------------------
// Life cycle and dispatch.

alph_o *init_alph_o()
{
    auto *a = static_cast<alph_o *>(qv_alloc(sizeof(alph_o)));
    if (a == nullptr)
        return nullptr;   // memory error already reported
    a->count = 0;
    a->owner = 0;
    a->type = 0;
    a->object = nullptr;
    a->slots = alph_o_slots{};
    a->source = nullptr;
    return a;
}

void add_count_alph_o(alph_o *a)
{
    if (QV_FAILED(a != nullptr))
        return;
    take_shared_use(a->count);
}

void rm_alph_o(alph_o *a, int32_t owner)
{
    if (a == nullptr)
        return;
    if (a->slots.rmO != nullptr)
        a->slots.rmO(a, owner);
    else
        release_alph_o(a, owner, nullptr);   // no kind: only the shell to release
}

void release_alph_o(alph_o *a, int32_t owner, void (*release_object)(alph_o *a))
{
    // Engines of several threads give back uses of one model's alphabets at once.
    if (!drop_shared_use(a->count, a->owner == owner))
        return;
    if (release_object != nullptr)
        release_object(a);
    free_alph_o(a);
}

void free_alph_o(alph_o *a)
{
    qv_free(a);
}

void clear_alph_o(alph_o *a)
{
    if (a != nullptr && a->slots.clearO != nullptr)
        a->slots.clearO(a);
}

int assert_struct_alph_o(alph_o *a)
{
    if (a != nullptr && a->slots.assertO != nullptr)
        a->slots.assertO(a);
    return 1;
}

uint32_t get_object_type_alph_o(const alph_o *a)
{
    return a != nullptr ? a->type : 0;
}

uint32_t nbStrings_alph_o(alph_o *a)
{
    if (QV_FAILED(a != nullptr) || a->slots.nbStrings == nullptr)
        return QV_NONE;
    return a->slots.nbStrings(a);
}

uint32_t inAddString_alph_o(alph_o *a, const char *text)
{
    if (QV_FAILED(a != nullptr))
        return QV_NONE;
    if (a->slots.inAddString != nullptr)
        return a->slots.inAddString(a, text);
    // A kind that cannot add still knows its own letters.
    return a->slots.inString != nullptr ? a->slots.inString(a, text, nullptr) : QV_NONE;
}

uint32_t inString_alph_o(alph_o *a, const char *text, void *engine)
{
    if (QV_FAILED(a != nullptr) || QV_FAILED(a->slots.inString != nullptr))
        return QV_NONE;
    return a->slots.inString(a, text, engine);
}

int getDString_alph_o(alph_o *a, d_string *destination, uint32_t letter)
{
    if (QV_FAILED(a != nullptr) || QV_FAILED(destination != nullptr) || QV_FAILED(a->slots.getDString != nullptr))
        return static_cast<int>(QV_NONE);
    return a->slots.getDString(a, destination, letter);
}

void display_let_std_alph_o(alph_o *a, uint32_t letter)
{
    d_string *text = init_d_string(100);
    if (text == nullptr)
        return;
    getDString_alph_o(a, text, letter);
    qv_diag(QV_DIAG_OUTPUT, "%s\n", get_buff_d_string(text));
    free_d_string(text);
}

// ---------------------------------------------------------------------------------------
// Alphabet record (little-endian int32):
//   8533                       marker, not checked on reading
//   1                          version
//   flag, cookie               file cookie: 1 on the stream's first write of this alphabet
//   [106, tag, kind stream]    the kind's record (writeO), after flag 1 only

int write_alph_o(FILE *file, alph_o *a)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(a != nullptr))
        return 0;
    int32_t cookie = 0;
    if (already_cooked_write_file_cookies(file, a, &cookie)) {
        return qv_write_int32_t(file, ALPH_O_MARKER) & qv_write_int32_t(file, ALPH_O_VERSION) &
               write_cookie_file_cookies(file, cookie);
    }
    if (a->slots.writeO == nullptr) {
        // Checked before any byte: a reader must never meet a record without its kind.
        QV_RAISE(QV_ERR_ERROR, "Alphabet kind %u cannot be written.", a->type);
        return 0;
    }
    cookie = get_new_write_cookie_file_cookies(file, a);
    if (cookie < 0)
        return 0;   // memory error already reported
    int ok = qv_write_int32_t(file, ALPH_O_MARKER) & qv_write_int32_t(file, ALPH_O_VERSION) &
             write_cookie_first_time_file_cookies(file, cookie);
    return ok != 0 && a->slots.writeO(a, file) != 0 ? 1 : 0;
}

int save_alph_o(const char *path, alph_o *a)
{
    if (QV_FAILED(path != nullptr))
        return 0;
    FILE *file = fopen(path, "wb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "I can't open %s for writing.\n", path);
        return 0;
    }
    int ok = write_file_type(file, ALPH_O_KIND_HEADER, ALPH_O_MARKER) != 0 && write_alph_o(file, a) != 0;
    if (p_fclose(file) != 0)
        ok = 0;
    return ok ? 1 : 0;
}

alph_o *read_alph_o(FILE *file)
{
    return read_alph_o_by(file, [](uint32_t tag) -> alph_o_reader {
        const alph_o_kind *kind = registered_kinds.find_reader(tag);
        return kind != nullptr ? kind->reader : nullptr;
    });
}

alph_o *read_alph_o_by(FILE *file, alph_o_reader (*reader_of)(uint32_t tag))
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t marker = 0;
    int32_t version = 0;
    if (!qv_try_read_int32_t(file, &marker) || !qv_try_read_int32_t(file, &version)) {
        QV_RAISE(QV_ERR_ERROR, "%s", truncated_record);
        return nullptr;
    }
    if (version != ALPH_O_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "%s", unknown_version);
        return nullptr;
    }
    int32_t first_time = 0;
    int32_t cookie = read_cookie(file, &first_time);
    if (cookie < 0) {
        QV_RAISE(QV_ERR_ERROR, "%s", truncated_record);
        return nullptr;
    }
    if (!first_time)
        return static_cast<alph_o *>(get_typed_object_from_file_cookies(cookie, ALPH_O_MARKER, file));

    int32_t header = 0;
    int32_t tag = 0;
    if (!qv_try_read_int32_t(file, &header) || !qv_try_read_int32_t(file, &tag)) {
        QV_RAISE(QV_ERR_ERROR, "%s", truncated_record);
        add_object_file_cookies(cookie, nullptr, file);
        return nullptr;
    }
    const alph_o_reader reader = reader_of(static_cast<uint32_t>(tag));
    if (reader == nullptr) {
        add_object_file_cookies(cookie, nullptr, file);
        return nullptr;
    }
    alph_o *a = reader(file);
    if (a == nullptr) {
        add_object_file_cookies(cookie, nullptr, file);   // the kind reader raised its error
        return nullptr;
    }
    // Registered before it is returned, so later references in this stream share it.
    if (!add_typed_object_file_cookies(cookie, a, ALPH_O_MARKER, file)) {
        rm_alph_o(a, a->owner);
        return nullptr;
    }
    return a;
}

alph_o *dt_read_alph_o(FILE *file)
{
    return read_alph_o(file);
}

alph_o *load_alph_o(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", path);
        return nullptr;
    }
    alph_o *a = nullptr;
    int32_t version = 0;
    int32_t type = read_file_type(file, &version);
    if (type != ALPH_O_MARKER)
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type (%u)", static_cast<uint32_t>(type));
    else
        a = read_alph_o(file);
    // The stream's cookies go with it; the alphabet read stays the caller's.
    p_fclose(file);
    return a;
}

// ---------------------------------------------------------------------------------------
// Kinds.

int register_alph_o_kind(const alph_o_kind &kind)
{
    return registered_kinds.add(kind);
}

const alph_o_kind *find_alph_o_kind(uint32_t tag)
{
    return registered_kinds.find(tag);
}

std::span<const alph_o_kind> alph_o_kinds()
{
    return registered_kinds.rows();
}
