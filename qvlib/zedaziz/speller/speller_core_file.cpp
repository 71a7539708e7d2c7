// speller_core files: the text initialisation file that names the core's four stored objects,
// and the core's stored form inside a speller file.
#include <string>

#include "qvfs/algo/gene_map.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/repr/at_dir_13.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zedaziz/speller/speller_core.h"

// Builds a speller core from either of two sources and writes it back in one stored form. The text
// route splits each line into a key and a value, opens the typed file the value names and puts the
// object into a speller_core_parts. The binary route fills the same struct from consecutive
// records of one stream. Both end in make_core, reached only when the main automaton and the map
// are present. Writer and reader must keep the same record order, since a stored core is embedded
// in a larger speller file.
static const char kFsobjectType[] = "The file %s should be of type FSOBJECT.";
static const char kCheckingOpen[] = "cannot open the checking dictionary file %s.";
static const char kUnnamedInitFile[] = "the core initialisation file";

// ------------------------------------------------------------------ initialisation file

// A relative path of a line is taken from dir when one is given.
static std::string resolve_path(const char *value, const char *dir)
{
    // With dir "/d/e", "a.fso" becomes "/d/e/a.fso" while "/a.fso" stays as it is. A null or empty
    // dir leaves a relative name to the working folder.
    if (dir == nullptr || *dir == '\0' || value[0] == '/')
        return value;
    std::string path(dir);
    // Both forms of dir arrive here: load_with_init_file_speller_core keeps the last slash,
    // folder_of_path in speller_file.cpp drops it.
    if (path.back() != '/')
        path += '/';
    return path + value;
}

// Opens path, checks its type header and reads the object with read. Null after the
// message of the step that failed; the file is closed either way.
template <typename Object, typename Read>
static Object *read_typed_file(const std::string &path, const char *open_error, int32_t type, const char *type_error,
                               Read read)
{
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, open_error, path.c_str());
        return nullptr;
    }
    Object *object = nullptr;
    // The type is checked before read runs, so a body reader is not started on a file of another
    // kind.
    if (read_file_type(file, nullptr) != type)
        QV_RAISE(QV_ERR_ERROR, type_error, path.c_str());
    else
        object = read(file);
    p_fclose(file);
    return object;
}

// Lets a repeated key replace its earlier object without leaking it. The place is taken by
// reference, so the slot itself is updated.
template <typename Object, typename Release> static void keep_last(Object *&place, Object *object, Release release)
{
    if (place != nullptr)
        release(place);
    place = object;
}

// Leaves file open for the caller to close. A syntax error, a failed load or a missing zip or map
// gives null for the whole core, while an unknown key is skipped without a message.
speller_core *read_with_init_file_in_speller_core(FILE *file, const char *name, const char *dir)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    const char *shown = name != nullptr ? name : kUnnamedInitFile;
    // Holds the loaded objects until make_core; the early returns below release nothing by hand,
    // so cleaning up after a failure rests on this struct.
    speller_core_parts parts;
    int32_t complete = 0;
    bool seen_zip = false;
    line_reader line(file);
    while (line.next()) {
        const char *text = line.text();
        if (text[0] == '\0')
            continue;
        // The key ends at the first blank or tab and the value starts after the whole run of them:
        // "zip", two blanks, "a.fso" gives "zip" and "a.fso". A line that starts with a blank has
        // an empty key, which matches no setting.
        size_t key_end = 0;
        while (text[key_end] != '\0' && text[key_end] != ' ' && text[key_end] != '\t')
            key_end++;
        // A key with no separator after it refuses the whole file, even when the key is unknown.
        if (text[key_end] == '\0') {
            QV_RAISE(QV_ERR_ERROR, "init_file: incorrect syntax.");
            return nullptr;
        }
        const std::string key(text, key_end);
        const char *value = text + key_end;
        while (*value == ' ' || *value == '\t')
            value++;
        if (key == "zip") {
            fso *f = read_typed_file<fso>(resolve_path(value, dir), "cannot open cor_init dictionary file %s.",
                                          FSO_FILE_TYPE, kFsobjectType, read_fsobject);
            if (f == nullptr)
                return nullptr;
            keep_last(parts.main_fso, f, rm_fsobject);
            seen_zip = true;
        } else if (key == "map") {
            gene_map_fso *g = read_typed_file<gene_map_fso>(resolve_path(value, dir),
                                                            "cannot open cor_inite dictionary file %s.",
                                                            GENE_MAP_FSO_TYPE, "The file %s should be of type GENE_MAP_FSO.",
                                                            read_gene_map_fso);
            if (g == nullptr)
                return nullptr;
            keep_last(parts.map, g, [](gene_map_fso *old) { rm_gene_map_fso(old, 0); });
        } else if (key == "checking") {
            fso *f = read_typed_file<fso>(resolve_path(value, dir), kCheckingOpen, FSO_FILE_TYPE, kFsobjectType,
                                          read_fsobject);
            if (f == nullptr)
                return nullptr;
            keep_last(parts.checking, f, rm_fsobject);
        } else if (key == "fcheck") {
            at_dir_13 *a = read_typed_file<at_dir_13>(resolve_path(value, dir), kCheckingOpen, AT_DIR_13_TYPE,
                                                      "The file %s should be of type AT_DIR_13.", read_at_dir_13);
            if (a == nullptr)
                return nullptr;
            keep_last(parts.fcheck, a, [](at_dir_13 *old) { rm_at_dir_13(old, 0); });
        } else if (key == "checking_complete") {
            // Only the exact text "1" turns the flag on; "01" or "yes" gives 0. The last such line
            // wins.
            complete = std::string(value) == "1" ? 1 : 0;
        }
    }
    if (!seen_zip) {
        QV_RAISE(QV_ERR_ERROR, "No zip dictionary specified.");
        return nullptr;
    }
    // Every core needs its phonetic map: refuse here rather than make a core without one.
    if (parts.map == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: no map dictionary specified.", shown);
        return nullptr;
    }
    return parts.make_core(complete);
}

// Without a dir, relative paths are opened as written, and a missing map is reported under the
// generic file name.
speller_core *read_with_init_file_speller_core(FILE *file)
{
    return read_with_init_file_in_speller_core(file, nullptr, nullptr);
}

speller_core *load_with_init_file_speller_core(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    FILE *file = fopen(path, "r");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "cannot open the core initialisation file %s.", path);
        return nullptr;
    }
    const std::string whole(path);
    const size_t slash = whole.rfind('/');
    // The slash is kept: "/d/core.init" gives "/d/" and "/core.init" gives "/", so the root folder
    // does not turn into an empty text. A bare "core.init" gives the empty text, which
    // resolve_path treats as no folder.
    const std::string dir = slash == std::string::npos ? std::string() : whole.substr(0, slash + 1);
    speller_core *core = read_with_init_file_in_speller_core(file, path, dir.c_str());
    fclose(file);
    return core;
}

// ------------------------------------------------------------------------ stored form

// Stored form (little-endian int32 unless said):
//   24343, version 3 (2 reads too)
//   main automaton       its stream form: tag, body (write_fso_stream)
//   phonetic map         write_gene_map_fso
//   543 and the checking automaton's stream form, or 100000000
//   486949 and write_at_dir_13, or 100000000
//   checking_complete    version 3 only
// The first-letter tables are rebuilt by the reader, never stored.
int write_speller_core(FILE *file, const speller_core *core)
{
    // The null test on core must come before the two that read its fields. The automaton and the
    // map are required because read_speller_core cannot return a core without them.
    if (QV_FAILED(file != nullptr) || QV_FAILED(core != nullptr) || QV_FAILED(core->main_fso != nullptr) ||
        QV_FAILED(core->gene_map != nullptr))
        return 0;
    if (!qv_write_int32_t(file, SPELLER_CORE_TYPE) || !qv_write_int32_t(file, SPELLER_CORE_VERSION))
        return 0;
    if (!write_fso_stream(file, core->main_fso) || !write_gene_map_fso(file, core->gene_map))
        return 0;
    // An absent optional object still writes one word, so the reader finds a tag at this place in
    // either case.
    if (core->checking_fso != nullptr) {
        if (!qv_write_int32_t(file, SPELLER_CHECKING_TAG) || !write_fso_stream(file, core->checking_fso))
            return 0;
    } else if (!qv_write_int32_t(file, static_cast<int32_t>(QV_NONE))) {
        return 0;
    }
    if (core->fcheck != nullptr) {
        if (!qv_write_int32_t(file, SPELLER_FCHECK_TAG) || !write_at_dir_13(file, core->fcheck))
            return 0;
    } else if (!qv_write_int32_t(file, static_cast<int32_t>(QV_NONE))) {
        return 0;
    }
    return qv_write_int32_t(file, core->checking_complete);
}

// Raises the truncation message itself, so callers only have to return null.
static int read_word_of_core(FILE *file, int32_t *value)
{
    if (qv_try_read_int32_t(file, value))
        return 1;
    QV_RAISE(QV_ERR_ERROR, "Truncated speller core\n");
    return 0;
}

speller_core *read_speller_core(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t type = 0;
    int32_t version = 0;
    // A file too short for its first word is reported as a wrong type, not as truncated.
    if (!qv_try_read_int32_t(file, &type) || type != SPELLER_CORE_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "incorrect file type");
        return nullptr;
    }
    if (!read_word_of_core(file, &version))
        return nullptr;
    if (version != 2 && version != SPELLER_CORE_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "unknown version.");
        return nullptr;
    }
    speller_core_parts parts;
    int32_t complete = 0;
    parts.main_fso = read_fsobject(file);
    if (parts.main_fso == nullptr)
        return nullptr;
    parts.map = read_gene_map_fso(file);
    if (parts.map == nullptr)
        return nullptr;
    int32_t tag = 0;
    if (!read_word_of_core(file, &tag))
        return nullptr;
    // Any other word means no checking automaton, and reading goes on with the next word; the
    // fcheck tag below works the same way.
    if (tag == SPELLER_CHECKING_TAG) {
        parts.checking = read_fsobject(file);
        if (parts.checking == nullptr)
            return nullptr;
    }
    if (!read_word_of_core(file, &tag))
        return nullptr;
    if (tag == SPELLER_FCHECK_TAG) {
        parts.fcheck = read_at_dir_13(file);
        if (parts.fcheck == nullptr)
            return nullptr;
    }
    // Version 2 has no such word, so complete stays 0. Reading one anyway would swallow the first
    // word of the speller context that follows the core in a speller file.
    if (version == SPELLER_CORE_VERSION && !read_word_of_core(file, &complete))
        return nullptr;
    return parts.make_core(complete);
}
