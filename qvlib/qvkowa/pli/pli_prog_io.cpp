// pli_prog_io: the program record and the program file.
#include <cstring>

#include "qvkowa/pli/pli_prog.h"
#include "qvkowa/pli/pli_sytb.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/static_d_strings.h"

namespace {

// Stores frozen programs and rebuilds them from a stream. Reading goes through small steps that
// return false on failure: single words, checked lengths, then blocks, which read_fields attaches
// to a zeroed record one after another. read_pli_prog owns that record and releases it whole if a
// step fails, so the steps do no cleanup themselves. The load and save functions wrap the record
// in a file with two leading words.
constexpr const char *kModule = "VXQV.qvkowa.pli.pli_prog_io";
constexpr const char *kWhat = "rule-script program";
constexpr uint32_t kReadTextCapacity = 100;

// The header errors keep their historic form: formatted into a bounded buffer and raised
// with code 0.
void raise_header_error(const char *text)
{
    char buffer[1000];
    snprintf(buffer, sizeof buffer, "%s", text);
    pup_exeption(0, buffer);
}

// Gives false so that a check can raise and fail in one return statement.
bool corrupt(const char *why)
{
    QV_RAISE_AT(kModule, __LINE__, "read_pli_prog", "Corrupt rule-script program: %s.\n", why);
    return false;
}

bool read_word(FILE *file, int32_t *value)
{
    if (qv_try_read_int32_t(file, value) == 1)
        return true;
    QV_RAISE_AT(kModule, __LINE__, "read_pli_prog", "Truncated rule-script program: the stream ends inside it.\n");
    return false;
}

// A length word, which must be non-negative with that many units left in the stream.
bool read_length(FILE *file, uint32_t *length, uint64_t unit, const char *what)
{
    int32_t value = 0;
    if (!read_word(file, &value))
        return false;
    // The sign is tested before the cast, as -1 would otherwise turn into 4294967295 units.
    if (value < 0)
        return corrupt(what);
    *length = static_cast<uint32_t>(value);
    // Checking against the rest of the stream comes before any allocation, so a damaged length
    // cannot ask for a huge block. The product is taken in 64 bits: 2000000000 units of 4 bytes
    // give 8000000000 without wrapping.
    return qv_check_remaining_bytes(file, unit * *length, kWhat) == 1;
}

template <class T> bool read_block(FILE *file, T **out, uint64_t count)
{
    // The target keeps its null from the zeroed record, which is the form an empty area has in a
    // frozen program.
    if (count == 0)
        return true;
    *out = static_cast<T *>(qv_alloc(sizeof(T) * count));
    if (*out == nullptr)
        return false;
    // On a short read the block stays attached to the record, and the caller's rm_pli_prog frees
    // it.
    if (fread(*out, sizeof(T), count, file) != count) {
        QV_RAISE_AT(kModule, __LINE__, "read_pli_prog", "Truncated rule-script program: the stream ends inside it.\n");
        return false;
    }
    if constexpr (sizeof(T) == 4) {
        // Stored little-endian; qv_decode_le makes this right on any host.
        auto *bytes = reinterpret_cast<unsigned char *>(*out);
        // Decoding in place works because each element's four bytes are read before that same slot
        // is written.
        for (uint64_t i = 0; i < count; i++)
            (*out)[i] = static_cast<T>(qv_decode_le(bytes + 4 * i, 4));
    }
    return true;
}

// Fields must be read in the order write_pli_prog writes them. Each result goes straight into
// prog, so whatever was read before a failure is found and freed with it.
bool read_fields(FILE *file, pli_prog *prog)
{
    int32_t imports = 0;
    if (!read_word(file, &imports))
        return false;
    if (imports < 0)
        return corrupt("negative import count");
    prog->nb_imports = imports;
    if (imports > 0) {
        if ((prog->import_files = read_static_d_strings(file)) == nullptr ||
            (prog->import_modules = read_static_d_strings(file)) == nullptr)
            return false;
        // Both tables must hold exactly as many names as the count says, or an index below
        // nb_imports could miss in one of them.
        if (prog->import_files->nb_strings != static_cast<uint32_t>(imports) ||
            prog->import_modules->nb_strings != static_cast<uint32_t>(imports))
            return corrupt("import tables disagree with the import count");
    }
    if (!read_length(file, &prog->const_length, 1, "negative constant-area length") ||
        !read_block(file, &prog->consts, prog->const_length))
        return false;
    if (!read_length(file, &prog->code_length, 4 + 4 / PLI_OP_WORDS, "negative code length"))
        return false;
    // The line count is derived from this length, so a remainder has to be refused: 21 words mean
    // 3 lines, but 20 would leave 6 words belonging to no full instruction.
    if (prog->code_length % PLI_OP_WORDS != 0)
        return corrupt("code length not a whole number of instructions");
    if (!read_block(file, &prog->code, prog->code_length) ||
        !read_block(file, &prog->lines, prog->code_length / PLI_OP_WORDS))
        return false;
    return (prog->sytb = read_pli_sytb(file)) != nullptr;
}

}  // namespace

int write_pli_prog(FILE *file, const pli_prog *prog)
{
    // A growable program keeps its data in dyn while its frozen fields are still zero and null, so
    // there would be nothing usable to write.
    if (prog->dyn != nullptr) {
        QV_RAISE_AT(kModule, __LINE__, __func__, "A growable rule-script program must be frozen before it is stored\n");
        return 0;
    }
    // Every later step is guarded by ok, so writing stops at the first failure; what was already
    // written stays in the stream.
    bool ok = qv_write_int32_t(file, PLI_PROG_TYPE) == 1 && qv_write_int32_t(file, PLI_PROG_VERSION) == 1 &&
              qv_write_int32_t(file, prog->nb_imports) == 1;
    if (ok && prog->nb_imports > 0)
        ok = write_static_d_strings(file, prog->import_files) == 1 &&
             write_static_d_strings(file, prog->import_modules) == 1;
    // The length test keeps a null constant pointer away from fwrite.
    ok = ok && qv_write_int32_t(file, static_cast<int32_t>(prog->const_length)) == 1 &&
         (prog->const_length == 0 || fwrite(prog->consts, 1, prog->const_length, file) == prog->const_length);
    const uint32_t instructions = prog->code_length / PLI_OP_WORDS;
    ok = ok && qv_write_int32_t(file, static_cast<int32_t>(prog->code_length)) == 1 &&
         qv_write_int32_array(file, prog->code, prog->code_length) == prog->code_length &&
         qv_write_int32_array(file, prog->lines, instructions) == instructions;
    return ok && write_pli_sytb(file, prog->sytb) == 1 ? 1 : 0;
}

// Starts at the stream's current position and leaves the file open in all cases; closing it is up
// to the caller.
pli_prog *read_pli_prog(FILE *file)
{
    int32_t type = 0;
    int32_t version = 0;
    if (!read_word(file, &type))
        return nullptr;
    if (type != PLI_PROG_TYPE) {
        raise_header_error("Incorrect file type");
        return nullptr;
    }
    if (!read_word(file, &version))
        return nullptr;
    if (version != PLI_PROG_VERSION) {
        raise_header_error("Unknown version");
        return nullptr;
    }
    // Zeroing leaves dyn null, which makes the result a frozen program, and gives the owner and
    // count of 0 that the release below needs.
    auto *prog = static_cast<pli_prog *>(qv_alloc0(sizeof(pli_prog)));
    if (prog == nullptr)
        return nullptr;
    prog->text1 = init_d_string(kReadTextCapacity);
    prog->text2 = init_d_string(kReadTextCapacity);
    if (prog->text1 == nullptr || prog->text2 == nullptr || !read_fields(file, prog)) {
        rm_pli_prog(prog, 0);
        return nullptr;
    }
    return prog;
}

pli_prog *load_pli_prog(const char *path)
{
    FILE *file = fopen(path, "rb");
    if (file == nullptr)
        return nullptr;
    int32_t version = 0;
    int32_t type = 0;
    pli_prog *prog = nullptr;
    // These two words come before the record, which then starts with its own type word, so the
    // type appears twice in a file. A mismatch here gives null quietly, while errors found inside
    // the record are raised by read_pli_prog.
    if (qv_try_read_int32_t(file, &version) == 1 && qv_try_read_int32_t(file, &type) == 1 && type == PLI_PROG_TYPE)
        prog = read_pli_prog(file);
    fclose(file);
    return prog;
}

int save_pli_prog(const char *path, const pli_prog *prog)
{
    // Opening for writing empties an existing file at once, before the program is known to be
    // writable.
    FILE *file = fopen(path, "wb");
    if (file == nullptr) {
        QV_RAISE_AT(kModule, __LINE__, __func__, "%s: cannot open file\n", path);
        return 0;
    }
    bool ok = qv_write_int32_t(file, PLI_PROG_FILE_VERSION) == 1 && qv_write_int32_t(file, PLI_PROG_TYPE) == 1 &&
              write_pli_prog(file, prog) == 1;
    // fclose stands first so that it runs even after a failed write. Its result counts too,
    // because buffered bytes may reach the disk only at this point.
    ok = fclose(file) == 0 && ok;
    return ok ? 1 : 0;
}
