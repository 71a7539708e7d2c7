// rux_index_files: the table of an index's files and the one function that names them.
#include "qvix/index/rux_index_files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "qvix/index/rux.h"
#include "qvix/index/rux_error_log.h"

namespace {

// Bits 1, 2 and 4 joined, so 7: the row is read whichever memory-map level the loader uses.
constexpr uint32_t kAnyLevel = RUX_LEVEL_0 | RUX_LEVEL_1 | RUX_LEVEL_2;
// Value 3, without the bit of level 2, where the images take over from these two files.
constexpr uint32_t kReadLevels = RUX_LEVEL_0 | RUX_LEVEL_1;   // read and rebuilt, not mapped as an image

// Levels: .idx and .alph are read below level 2, where the image and the mapped word table
// stand in for them. A level-2 load needs .sidx, .tkzo and the loader's .salph. .toc is
// needed when postings are loaded; .bdr when a builder prefix is. The patch is needed only
// in the sense that a damaged one fails the load.
// clang-format off
constexpr rux_index_file kFiles[RUX_FILE_COUNT] = {
    {RUX_FILE_BDR,   ".bdr",   "builder state",
     RUX_NEED_REQUIRED, RUX_PASS_STATE, RUX_UNION_NONE,   RUX_DELETE_NONE,              RUX_PATCH_NONE,
     RUX_IN_WORK, kAnyLevel},
    {RUX_FILE_IDX,   ".idx",   "term, skip and document tables",
     RUX_NEED_REQUIRED, RUX_PASS_TWO,   RUX_UNION_SAVED,  RUX_DELETE_MOVED,             RUX_PATCH_MOVED_FIRST,
     RUX_IN_PUBLISHED | RUX_IN_SIZED | RUX_IN_REWRITTEN, kReadLevels},
    {RUX_FILE_ALPH,  ".alph",  "word table",
     RUX_NEED_OPTIONAL, RUX_PASS_ONE,   RUX_UNION_MERGED, RUX_DELETE_MOVED,             RUX_PATCH_MOVED_FIRST,
     RUX_IN_PUBLISHED | RUX_IN_WORK | RUX_IN_SIZED | RUX_IN_REWRITTEN, kReadLevels},
    {RUX_FILE_CHUNK, ".0.cnk", "first chunk file of a build",
     RUX_NEED_NONE,     RUX_PASS_CHUNK, RUX_UNION_NONE,   RUX_DELETE_NONE,              RUX_PATCH_NONE,
     RUX_IN_WORK, RUX_LEVELS_NONE},
    {RUX_FILE_TOC,   ".toc",   "posting lists",
     RUX_NEED_REQUIRED, RUX_PASS_TWO,   RUX_UNION_MERGED, RUX_DELETE_MOVED,             RUX_PATCH_MOVED,
     RUX_IN_PUBLISHED | RUX_IN_SIZED | RUX_IN_REWRITTEN, kAnyLevel},
    {RUX_FILE_CCD,   ".ccd",   "concordance text",
     RUX_NEED_OPTIONAL, RUX_PASS_ONE,   RUX_UNION_NONE,   RUX_DELETE_MOVED_IF_CCD,      RUX_PATCH_MOVED,
     RUX_IN_PUBLISHED | RUX_IN_WORK | RUX_IN_SIZED | RUX_IN_REWRITTEN | RUX_IN_APPENDED, kAnyLevel},
    {RUX_FILE_CTX,   ".ctx",   "contexts",
     RUX_NEED_OPTIONAL, RUX_PASS_ONE,   RUX_UNION_MERGED, RUX_DELETE_MOVED_IF_CONTEXTS, RUX_PATCH_MOVED,
     RUX_IN_PUBLISHED | RUX_IN_WORK | RUX_IN_REWRITTEN | RUX_IN_APPENDED, kAnyLevel},
    {RUX_FILE_EXPT,  ".expt",  "word list of the wildcard expander",
     RUX_NEED_NONE,     RUX_PASS_ONE,   RUX_UNION_NONE,   RUX_DELETE_NONE,              RUX_PATCH_NONE,
     RUX_IN_WORK | RUX_IN_APPENDED, RUX_LEVELS_NONE},
    {RUX_FILE_EXPO,  ".expo",  "wildcard expander",
     RUX_NEED_OPTIONAL, RUX_PASS_TWO,   RUX_UNION_MERGED, RUX_DELETE_NONE,              RUX_PATCH_NONE,
     RUX_IN_PUBLISHED, kAnyLevel},
    {RUX_FILE_TKZO,  ".tkzo",  "tokenizer of a memory-image index",
     RUX_NEED_REQUIRED, RUX_PASS_TWO,   RUX_UNION_NONE,   RUX_DELETE_NONE,              RUX_PATCH_MOVED,
     RUX_IN_PUBLISHED | RUX_IN_SIZED, RUX_LEVEL_2},
    {RUX_FILE_SIDX,  ".sidx",  "memory image of the index record",
     RUX_NEED_REQUIRED, RUX_PASS_TWO,   RUX_UNION_NONE,   RUX_DELETE_NONE,              RUX_PATCH_MOVED,
     RUX_IN_PUBLISHED | RUX_IN_SIZED, RUX_LEVEL_2},
    {RUX_FILE_SALPH, ".salph", "memory image of the word table",
     RUX_NEED_REQUIRED, RUX_PASS_TWO,   RUX_UNION_NONE,   RUX_DELETE_NONE,              RUX_PATCH_MOVED,
     RUX_IN_PUBLISHED | RUX_IN_SIZED, RUX_LEVEL_2},
    // Written by every save while a character normaliser is installed, so by pass two too.
    {RUX_FILE_CN,    ".cn",    "character normaliser",
     RUX_NEED_OPTIONAL, RUX_PASS_TWO,   RUX_UNION_SAVED,  RUX_DELETE_MOVED_IF_PRESENT,  RUX_PATCH_MOVED,
     RUX_IN_PUBLISHED | RUX_IN_REWRITTEN, kAnyLevel},
    {RUX_FILE_PCH,   ".pch",   "patch",
     RUX_NEED_OPTIONAL, RUX_PASS_NONE,  RUX_UNION_NONE,   RUX_DELETE_NONE,              RUX_PATCH_DROPPED,
     0 /* in no set: its own moves and removals */, kAnyLevel},
};
// clang-format on

constexpr bool rows_in_id_order()
{
    // Evaluated by the compiler through the static_assert below. A row left out at the end of the
    // table would be zero-filled, so its id would be 0 and not its own position, and the test
    // would fail.
    for (int32_t i = 0; i < RUX_FILE_COUNT; i++)
        if (kFiles[i].id != i)
            return false;
    return true;
}
// The lookups below index kFiles directly with an id and never search. Two swapped rows would
// silently hand out the wrong extension, so a misplaced row has to stop the build here.
static_assert(rows_in_id_order(), "each row sits at its id");

// Shared scan behind the selectors below: keep is called once for each row in table order, and the
// accepted extensions are copied into new strings. The result is empty when no row is accepted.
template <class Keep>
std::vector<std::string> extensions_where(Keep keep)
{
    std::vector<std::string> out;
    for (const rux_index_file &file : kFiles)
        if (keep(file))
            out.emplace_back(file.extension);
    return out;
}

}  // namespace

// The reference is to a static row, so it stays valid and must not be freed. The id is used as an
// array index without a check; RUX_FILE_COUNT itself is already past the end.
const rux_index_file &get_rux_index_file(rux_index_file_id id)
{
    return kFiles[id];
}

const char *extension_rux_index_file(rux_index_file_id id)
{
    return kFiles[id].extension;
}

// A row must carry all the bits asked for, not just one of them. RUX_IN_WORK | RUX_IN_APPENDED (2
// | 16 = 18) selects .ccd, .ctx and .expt, while .alph drops out because it has only the work bit.
// With sets 0 the test holds for every row, .pch included.
std::vector<std::string> extensions_in_rux_index_files(uint32_t sets)
{
    return extensions_where([sets](const rux_index_file &f) { return (f.sets & sets) == sets; });
}

// RUX_PASS_ANY is -1 and stands in no row, so it needs its own branch; it selects every row but
// .pch, whose pass is RUX_PASS_NONE. Other values are compared exactly: RUX_PASS_CHUNK gives just
// .0.cnk.
std::vector<std::string> extensions_of_pass_rux_index_files(int32_t pass)
{
    return extensions_where(
        [pass](const rux_index_file &f) { return pass == RUX_PASS_ANY ? f.pass != RUX_PASS_NONE : f.pass == pass; });
}

// An exact match on one action, not a bit test: RUX_PATCH_MOVED_FIRST gives .idx and .alph, and
// RUX_PATCH_DROPPED gives .pch alone.
std::vector<std::string> extensions_on_patch_rux_index_files(int32_t on_patch)
{
    return extensions_where([on_patch](const rux_index_file &f) { return f.on_patch == on_patch; });
}

// For choices that depend on several columns of a row. keep is called for every row, so it must
// not be null.
std::vector<std::string> extensions_where_rux_index_files(bool (*keep)(const rux_index_file &file))
{
    return extensions_where(keep);
}

std::string name_rux_index_file(std::string_view prefix, rux_index_file_id id)
{
    return std::string(prefix).append(kFiles[id].extension);
}

bool path_rux_index_file(std::string *path, std::string_view prefix, rux_index_file_id id)
{
    *path = name_rux_index_file(prefix, id);
    // The limit counts the terminating null: a name of RUX_PATH_MAX - 1 characters is the longest
    // accepted. The name has already been stored by now, so after a false return *path holds the
    // overlong name and must not be used.
    if (path->size() >= RUX_PATH_MAX) {
        // A string_view need not end in a null, hence the explicit length in the format.
        write_to_error_log_rux("index prefix too long: %.*s\n", static_cast<int>(prefix.size()), prefix.data());
        return false;
    }
    return true;
}

// Both outputs are emptied first and filled only once mmap has succeeded, so after missing or
// failed they can still be passed to unmap_index_file. A caller tells an empty file from a missing
// one by the result, since both leave a null address.
mapping_result map_index_file(const std::string &path, const unsigned char **address, uint64_t *length)
{
    *address = nullptr;
    *length = 0;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Any failure of open ends here, a refused permission as well as an absent file.
    if (fd < 0)
        return mapping_result::missing;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        close(fd);
        return mapping_result::failed;
    }
    // mmap rejects a length of 0, so an empty file is answered before the call and counts as
    // mapped.
    if (st.st_size == 0) {
        close(fd);
        return mapping_result::mapped;
    }
    void *map = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    close(fd);   // the mapping keeps the file
    // MAP_FAILED is not null. It must be caught before the address is stored, because
    // unmap_index_file tests only for null.
    if (map == MAP_FAILED)
        return mapping_result::failed;
    *address = static_cast<const unsigned char *>(map);
    *length = static_cast<uint64_t>(st.st_size);
    return mapping_result::mapped;
}

// Needs the length exactly as map_index_file gave it. Clearing both values makes a second call do
// nothing.
void unmap_index_file(const unsigned char **address, uint64_t *length)
{
    if (*address != nullptr)
        munmap(const_cast<unsigned char *>(*address), *length);
    *address = nullptr;
    *length = 0;
}
