// The tag map: building it from its two text files through a private working file, its
// binary record, and the longest-prefix query.
#include "qvtag/hntagger/tag_map.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_l13.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/temp_files.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_string.h"

namespace {

constexpr uint32_t kCodeBuckets = 1000;
constexpr uint32_t kDicnumBlock = 65536;
constexpr const char *kWorkFile = "tagmap.txt";   // inside the build's private directory

// The stored value is code + 1 and a hash info of QV_NONE means absent: codes stay below it.
constexpr long kMaxCode = static_cast<long>(QV_NONE) - 1;

const char kSyntax[] = "Incorrect syntax on the line [%s] in file %s";

// A library never writes to the standard streams: a malformed line is a warning through
// the error hook, which the program reports as it likes.
void warn_syntax(const char *line, const char *path)
{
    QV_RAISE(QV_ERR_WARNING, kSyntax, line, path);
}

// Every non-empty "name,value" line of path, cut at its first comma, handed to take (the
// name and the text after the comma) until take says stop; a line without a comma is a
// warning. False when the file does not open or take stopped.
template <class Take>
bool for_each_pair_line(const char *path, d_string *line, Take take)
{
    FILE *in = fopen(path, "rb");
    if (in == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", path);
        return false;
    }
    bool ok = true;
    while (ok && d_string_fgets(line, in)) {
        char *text = get_buff_d_string(line);
        if (text[0] == 0)
            continue;
        char *comma = strchr(text, ',');
        if (comma == nullptr) {
            warn_syntax(text, path);
            continue;
        }
        *comma = 0;
        ok = take(text, comma);
    }
    fclose(in);
    return ok;
}

// The code file: name -> code. False when the file does not open or memory runs out.
bool read_codes(hash_string *codes, const char *path, d_string *line)
{
    return for_each_pair_line(path, line, [&](char *text, char *comma) {
        // A decimal number from the byte after the comma, trailing text ignored; a code
        // the map cannot store is a malformed line, never a wrapped value.
        errno = 0;
        const long code = strtol(comma + 1, nullptr, 10);
        if (errno != 0 || code < 0 || code > kMaxCode) {
            *comma = ',';
            warn_syntax(text, path);
            return true;
        }
        return add_elt_hash_string(codes, text, static_cast<uint32_t>(code)) != QV_NONE;
    });
}

// The mapping file as "key,code" lines in work. False when the file does not open or a
// write fails.
bool write_keys(FILE *work, const hash_string *codes, const char *path, d_string *line)
{
    return for_each_pair_line(path, line, [&](char *text, char *comma) {
        const uint32_t code = get_info_hash_string(comma + 1, codes);
        if (code == QV_NONE) {
            QV_RAISE(QV_ERR_ERROR, "Unknown tag code %s in file %s", comma + 1, path);
            return true;
        }
        return fprintf(work, "%s,%u\n", text, code) > 0;
    });
}

// The directly indexed automaton of the working file, read from its start.
at_dir_13 *compile_keys(FILE *work)
{
    if (fflush(work) != 0 || fseek(work, 0, SEEK_SET) != 0)
        return nullptr;
    at_l13 *tree = dicnum_aut(work, ',', kDicnumBlock, DICT_WORD_NUMBER);
    if (tree == nullptr)
        return nullptr;
    at_dir_13 *direct = at_l13_to_at_dir_13(tree, nullptr, 1);
    rm_at_l13(tree, tree->owner);
    return direct;
}

// A map over automaton, which it takes; null (the automaton released) without one or
// without memory.
tag_map *init_tag_map(at_dir_13 *automaton)
{
    if (automaton == nullptr)
        return nullptr;
    auto *map = static_cast<tag_map *>(qv_alloc0(sizeof(tag_map)));
    if (map == nullptr) {
        rm_at_dir_13(automaton, automaton->owner);
        return nullptr;
    }
    map->code_fso = automaton;
    return map;
}

}   // namespace

tag_map *build_tag_map(const char *mapping_path, const char *code_path)
{
    if (QV_FAILED(mapping_path != nullptr && code_path != nullptr))
        return nullptr;
    hash_string *codes = init_hash_string(kCodeBuckets, 0);
    d_string *line = init_d_string(1000);
    d_string *dir = init_d_string(200);
    d_string *work_path = init_d_string(200);
    FILE *work = nullptr;
    at_dir_13 *automaton = nullptr;
    bool ok = codes != nullptr && line != nullptr && dir != nullptr && work_path != nullptr &&
              read_codes(codes, code_path, line);
    if (ok) {
        // The working file lives in a fresh private directory, named by the build, never
        // after an input path: two builds never meet, and a path with directories works.
        if (qv_tempdir_in(nullptr, dir)[0] != 0)
            work = qv_fopen_new_in(get_buff_d_string(dir), kWorkFile, work_path, 1);
        if (work == nullptr) {
            QV_RAISE(QV_ERR_ERROR, "Unable to open file %s with write permissions", kWorkFile);
            ok = false;
        }
    }
    ok = ok && write_keys(work, codes, mapping_path, line);
    if (ok)
        automaton = compile_keys(work);
    if (work != nullptr)
        fclose(work);
    if (dir != nullptr && get_buff_d_string(dir)[0] != 0)
        qv_remove_tempdir(get_buff_d_string(dir));
    free_d_string(dir);
    free_d_string(work_path);
    free_d_string(line);
    free_hash_string(codes);
    return init_tag_map(automaton);
}

void rm_tag_map(tag_map *map, int32_t owner)
{
    if (!release_owned_use_record(map, owner))
        return;
    if (map->code_fso != nullptr)
        rm_at_dir_13(map->code_fso, map->code_fso->owner);
    qv_free(map);
}

// ---------------------------------------------------------------- binary record
int write_tag_map(FILE *file, const tag_map *map)
{
    if (file == nullptr || map == nullptr || map->code_fso == nullptr)
        return 0;
    return qv_write_int32_t(file, TAG_MAP_TYPE) == 1 && qv_write_int32_t(file, TAG_MAP_VERSION) == 1 &&
                   write_at_dir_13(file, map->code_fso) == 1
               ? 1
               : 0;
}

tag_map *read_tag_map(FILE *file)
{
    if (file == nullptr)
        return nullptr;
    int32_t type = 0;
    int32_t version = 0;
    if (!qv_try_read_int32_t(file, &type) || type != TAG_MAP_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Unknown data type in read_tag_map");
        return nullptr;
    }
    if (!qv_try_read_int32_t(file, &version) || version != TAG_MAP_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version in read_tag_map");
        return nullptr;
    }
    return init_tag_map(read_at_dir_13(file));
}

tag_map *load_tag_map(const char *path)
{
    FILE *file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", path != nullptr ? path : "(null)");
        return nullptr;
    }
    tag_map *map = nullptr;
    const int32_t type = read_file_type(file, nullptr);
    if (type != TAG_MAP_TYPE)
        QV_RAISE(QV_ERR_ERROR, "%s: incorrect file type (%u)\n", path, static_cast<uint32_t>(type));
    else
        map = read_tag_map(file);
    p_fclose(file);
    return map;
}

// ---------------------------------------------------------------- query
int32_t map_tag(int32_t *code, const char *string, const tag_map *map)
{
    *code = TAG_MAP_NO_CODE;
    const at_dir_13 *a = map != nullptr ? map->code_fso : nullptr;
    if (a == nullptr || a->targets32 == nullptr || string == nullptr)
        return TAG_MAP_NO_CLASS;
    uint32_t state = 0;
    uint32_t remembered = 0;
    for (const auto *p = reinterpret_cast<const unsigned char *>(string); *p != 0; p++) {
        const uint32_t next = transition_at_dir_13(a, state, *p);
        if (next == QV_NONE)
            break;
        state = next;
        if (const uint32_t type = state_type_at_dir_13(a, state); type != 0)
            remembered = type - 1;
    }
    // A key of code 0 counts only where the walk ends: as a shorter prefix it is no answer.
    const uint32_t last = state_type_at_dir_13(a, state);
    if (last != 0)
        remembered = last - 1;
    if (last == 0 && remembered == 0)
        return TAG_MAP_NO_CLASS;
    *code = static_cast<int32_t>(remembered);
    return *code > TAG_MAP_CLASS_BASE ? *code - TAG_MAP_CLASS_BASE : TAG_MAP_NO_CLASS;
}
