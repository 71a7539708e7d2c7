// The mapping-data file. After the file header (int32 1, int32 29874938), little-endian:
//   int32   object type          29874938 (read and not checked)
//   int32   version              3 written; 1, 2 and 3 read
//   lei                          write_lei
//   query-string table           static_hash_string stream
//   constraint table             static_hash_string stream; version 3 only
//   int32   N                    automaton templates
//   N x automaton                its write slot (kind tag, then body); read_fsobject
//   template-index table         static_hash_string stream: predicate -> template number
//   int32   concept-tree flag    0 or 1; versions 2 and 3 only
//   stree                        when the flag is 1
#include "qvqa/tqd/tqd.h"

#include <cstring>
#include <string>

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/lei/lei_d.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"
#include "zade/static_hash_string_io.h"
#include "zade/stree.h"

namespace {

constexpr const char *kModule = "VXQV.qvqa.tqd.tqd_build";

// Only reports; the caller must still return its own failure.
void corrupt(const char *why)
{
    QV_RAISE_AT(kModule, __LINE__, "read_tqd", "Corrupt mapping data: %s\n", why);
}

static_hash_string *read_table(FILE *file)
{
    static_hash_string *table = read_static_hash_string(file);
    // The count is set to one use, that of the record field the table goes into.
    if (table != nullptr)
        table->count = 1;
    return table;
}

// Every template number the index gives must name a stored template.
struct index_check {
    // The bound itself is excluded: with 3 templates, numbers 0 to 2 pass and 3 is refused.
    uint32_t nb_templates;
    bool ok;
};

// Leaves the verdict in check->ok, which read_body reads once the enumeration is over. The result
// is 0 at a bad number and 1 otherwise.
int check_index_entry(const char *, uint32_t, uint32_t info, void *user)
{
    auto *check = static_cast<index_check *>(user);
    if (info >= check->nb_templates) {
        check->ok = false;
        return 0;
    }
    return 1;
}

// "NAME_" for the last part of every path that has one.
bool build_concept_names(tqd *data)
{
    const d_strings *paths = data->concept_tree->paths;
    const uint32_t n = paths != nullptr ? get_nb_strings_d_strings(paths) : 0;
    // A tree without paths asks for an empty map, n being 0, so null here means that memory ran
    // out.
    data->concept_names = init_hash_string(n * 2 + 1, 0);
    d_string *path = init_d_string(64);
    bool ok = data->concept_names != nullptr && path != nullptr;
    for (uint32_t k = 0; ok && k < n; k++) {
        const char *text = get_at_d_strings(path, paths, k);
        const char *slash = text != nullptr ? std::strrchr(text, '/') : nullptr;
        if (slash == nullptr)
            continue;
        // "animal/dog" gives "dog_". A path without a slash was skipped above.
        const std::string name = std::string(slash + 1) + "_";
        ok = add_elt_hash_string(data->concept_names, name.c_str(), 1) != HASH_STRING_ADD_FAILED;
    }
    free_d_string(path);
    return ok;
}

// Follows the order in which write_tqd writes. What is read goes into data at once, so on false
// read_tqd can release the partly filled record with rm_tqd.
bool read_body(FILE *file, tqd *data, int32_t version)
{
    data->question_lei = read_lei(file);
    if (data->question_lei == nullptr)
        return false;
    data->question_lei->count++;
    if ((data->query_strings = read_table(file)) == nullptr)
        return false;
    // Versions 1 and 2 have no such table in the stream; trying to read one there would consume
    // the template count.
    if (version == 3 && (data->constraints = read_table(file)) == nullptr)
        return false;
    int32_t n = 0;
    if (!qv_try_read_int32_t(file, &n)) {
        corrupt("template count");
        return false;
    }
    // A template takes at least its kind tag.
    if (n < 0 || n > TQD_MAX_TEMPLATES) {
        corrupt("template count");
        return false;
    }
    // n is not negative here and the product is taken in 64 bits. A count of 1000 needs 4000 more
    // bytes, so a short file is refused before any template is read.
    if (!qv_check_remaining_bytes(file, uint64_t{4} * static_cast<uint32_t>(n), "templates"))
        return false;
    for (int32_t k = 0; k < n; k++) {
        fso *f = read_fsobject(file);
        if (f == nullptr)
            return false;
        if (call_set_at_dp_tab(data->templates, static_cast<uint32_t>(k), f) == nullptr) {
            // f did not get into the record, so releasing the record would not reach it; it is
            // released here.
            if (f->slots.rmO != nullptr)
                f->slots.rmO(f, f->owner);
            return false;
        }
        f->count++;
        // Counts just the templates stored so far: if the third fails to read, the record says 2.
        data->nb_templates = k + 1;
    }
    if ((data->template_index = read_table(file)) == nullptr)
        return false;
    index_check check{static_cast<uint32_t>(n), true};
    enumerate_static_hash_string(data->template_index, check_index_entry, &check);
    if (!check.ok) {
        corrupt("template number");
        return false;
    }
    // Version 1 ends with the index table, so looking for the flag would run past the record.
    if (version == 1)
        return true;
    int32_t flag = 0;
    if (!qv_try_read_int32_t(file, &flag) || (flag != 0 && flag != 1)) {
        corrupt("concept-tree flag");
        return false;
    }
    if (flag == 1 && (data->concept_tree = read_stree(file)) == nullptr)
        return false;
    // Names are built for version 3 alone; a version 2 tree is kept without them.
    return version != 3 || data->concept_tree == nullptr || build_concept_names(data);
}

// An empty frozen table, written in place of a constraint table the record lacks.
bool write_empty_table(FILE *file)
{
    hash_string *empty = init_hash_string(1, 0);
    static_hash_string *frozen = empty != nullptr ? hash_string_to_static_hash_string(empty) : nullptr;
    free_hash_string(empty);
    const bool ok = frozen != nullptr && write_static_hash_string(file, frozen) == 1;
    rm_static_hash_string(frozen, 0);
    return ok;
}

}  // namespace

// Returns 1 when everything was written and 0 otherwise. constraints and concept_tree may be null;
// the other parts must be there. The stream stays open for the caller.
int write_tqd(FILE *file, tqd *data)
{
    if (file == nullptr || data == nullptr || data->question_lei == nullptr || data->query_strings == nullptr ||
        data->template_index == nullptr)
        return 0;
    // ok links the steps: after the first failure nothing more is written.
    bool ok = qv_write_int32_t(file, TQD_FILE_TYPE) && qv_write_int32_t(file, TQD_VERSION) &&
              write_lei(file, data->question_lei) == 1 && write_static_hash_string(file, data->query_strings) == 1;
    ok = ok && (data->constraints != nullptr ? write_static_hash_string(file, data->constraints) == 1
                                             : write_empty_table(file));
    ok = ok && qv_write_int32_t(file, data->nb_templates);
    for (int32_t k = 0; ok && k < data->nb_templates; k++) {
        fso *f = static_cast<fso *>(get_at_dp_tab(data->templates, static_cast<uint32_t>(k)));
        ok = f != nullptr && f->slots.write != nullptr && f->slots.write(f, file) == 1;
    }
    ok = ok && write_static_hash_string(file, data->template_index) == 1;
    ok = ok && qv_write_int32_t(file, data->concept_tree != nullptr ? 1 : 0);
    if (ok && data->concept_tree != nullptr)
        ok = write_stree(file, data->concept_tree) == 1;
    // ferror also catches an error the stream noted earlier.
    return ok && std::ferror(file) == 0 ? 1 : 0;
}

// Expects the stream past the file header, which load_tqd has consumed with read_file_type; the
// pair read here is the record's own type and version. The stream is not closed here.
tqd *read_tqd(FILE *file)
{
    int32_t type = 0;
    int32_t version = 0;
    if (file == nullptr || !qv_try_read_int32_t(file, &type) || !qv_try_read_int32_t(file, &version)) {
        corrupt("header");
        return nullptr;
    }
    if (version < 1 || version > 3) {
        QV_RAISE_AT(kModule, __LINE__, "read_tqd", "Unknown version (%u)\n", static_cast<uint32_t>(version));
        return nullptr;
    }
    tqd *data = init_tqd();
    if (data == nullptr)
        return nullptr;
    if (!read_body(file, data, version)) {
        rm_tqd(data, 0);
        return nullptr;
    }
    return data;
}

tqd *load_tqd(const char *path)
{
    FILE *file = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        QV_RAISE_AT(kModule, __LINE__, "load_tqd", "%s: cannot open file\n", path != nullptr ? path : "(null)");
        return nullptr;
    }
    // Handed to read_file_type and not looked at again; read_tqd reads the record's version
    // itself.
    int32_t version = 0;
    const int32_t type = read_file_type(file, &version);
    if (type != TQD_FILE_TYPE) {
        QV_RAISE_AT(kModule, __LINE__, "load_tqd", "%s: incorrect file type (%u)\n", path,
                    static_cast<uint32_t>(type));
        p_fclose(file);
        return nullptr;
    }
    tqd *data = read_tqd(file);
    p_fclose(file);   // the fact engine's reader files cookies on the stream
    return data;
}

int save_tqd(const char *path, tqd *data)
{
    FILE *file = path != nullptr ? std::fopen(path, "wb") : nullptr;
    if (file == nullptr)
        return 0;
    // The 1 and the type form the file header that load_tqd reads first; write_tqd then writes the
    // type again, with the record's version.
    const bool ok = write_file_type(file, 1, TQD_FILE_TYPE) == 1 && write_tqd(file, data) == 1;
    // p_fclose comes first in the test, so the file is closed even when writing failed, and an
    // error while the last bytes are flushed turns the result into 0.
    return p_fclose(file) == 0 && ok ? 1 : 0;
}
