// rux_index_files: the files of one local index, P plus an extension, in one table. Each
// row says what the file holds, whether a load needs it, which build pass writes it, what
// union, delete and patch application do with it, which file sets of a builder server and
// of the size counts take it, and at which memory-map levels the loader reads it. Loading,
// maintenance, publishing and checking take their file names and sets from here.
// It forms names, and maps a whole file for the readers that take one as it lies; it knows
// no reader or writer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Row ids, in table order. The builder server's moves keep this order (the first file moved
// is the one its crash points are named after), so rows are not reordered.
enum rux_index_file_id : int32_t {
    RUX_FILE_BDR,     // ".bdr"    builder state
    RUX_FILE_IDX,     // ".idx"    term, skip and document tables
    RUX_FILE_ALPH,    // ".alph"   word table
    RUX_FILE_CHUNK,   // ".0.cnk"  first chunk file of a build
    RUX_FILE_TOC,     // ".toc"    posting lists
    RUX_FILE_CCD,     // ".ccd"    concordance text
    RUX_FILE_CTX,     // ".ctx"    contexts
    RUX_FILE_EXPT,    // ".expt"   word list of the wildcard expander
    RUX_FILE_EXPO,    // ".expo"   wildcard expander
    RUX_FILE_TKZO,    // ".tkzo"   tokenizer of a memory-image index
    RUX_FILE_SIDX,    // ".sidx"   memory image of the index record
    RUX_FILE_SALPH,   // ".salph"  memory image of the word table
    RUX_FILE_CN,      // ".cn"     character normaliser
    RUX_FILE_PCH,     // ".pch"    patch
    RUX_FILE_COUNT
};

// Whether a load needs the file.
constexpr int32_t RUX_NEED_NONE = 0;       // the loader does not read it
constexpr int32_t RUX_NEED_REQUIRED = 1;   // its absence fails the load at the levels that read it
constexpr int32_t RUX_NEED_OPTIONAL = 2;   // the index goes without it

// The step of a build that writes the file.
constexpr int32_t RUX_PASS_NONE = 0;    // no build writes it
constexpr int32_t RUX_PASS_ONE = 1;     // reading documents (kept by a chunk-only build)
constexpr int32_t RUX_PASS_TWO = 2;     // writing the index, its images and its tokenizer
constexpr int32_t RUX_PASS_CHUNK = 3;   // the chunk files
constexpr int32_t RUX_PASS_STATE = 4;   // saving the builder's state
constexpr int32_t RUX_PASS_ANY = -1;    // a selector only: every pass

// What a union of two indexes does with the file under the new prefix.
constexpr int32_t RUX_UNION_NONE = 0;     // not written
constexpr int32_t RUX_UNION_MERGED = 1;   // written from both indexes
constexpr int32_t RUX_UNION_SAVED = 2;    // written by the save of the merged index

// What rewriting an index without its deleted documents does with the rewritten file.
constexpr int32_t RUX_DELETE_NONE = 0;               // left as it is
constexpr int32_t RUX_DELETE_MOVED = 1;              // rewritten and moved over P's
constexpr int32_t RUX_DELETE_MOVED_IF_CCD = 2;       // the same, when the index has a concordance
constexpr int32_t RUX_DELETE_MOVED_IF_CONTEXTS = 3;  // the same, when the index has a context file
constexpr int32_t RUX_DELETE_MOVED_IF_PRESENT = 4;   // the same, when the save wrote it

// What applying a patch does with the file.
constexpr int32_t RUX_PATCH_NONE = 0;          // left as it is
constexpr int32_t RUX_PATCH_MOVED_FIRST = 1;   // moved over the target's before its patch goes
constexpr int32_t RUX_PATCH_MOVED = 2;         // moved over the target's after its patch went
constexpr int32_t RUX_PATCH_DROPPED = 3;       // the patch itself: removed once applied

// File sets a row belongs to (bits).
constexpr uint32_t RUX_IN_PUBLISHED = 1u << 0;   // a searchable index a builder server moves, copies and removes
constexpr uint32_t RUX_IN_WORK = 1u << 1;        // a builder server's work build and its auxiliary index
constexpr uint32_t RUX_IN_SIZED = 1u << 2;       // counted in a builder server's main index size
constexpr uint32_t RUX_IN_REWRITTEN = 1u << 3;   // written when an index is rewritten and saved (patch scratch)
constexpr uint32_t RUX_IN_APPENDED = 1u << 4;    // extended in place by a continued build (copied first)

// Memory-map levels (bits) at which the loader reads the file; -check reads what its load does.
constexpr uint32_t RUX_LEVELS_NONE = 0;
constexpr uint32_t RUX_LEVEL_0 = 1u << 0;
constexpr uint32_t RUX_LEVEL_1 = 1u << 1;
constexpr uint32_t RUX_LEVEL_2 = 1u << 2;

struct rux_index_file {
    rux_index_file_id id;     // its own row number
    const char *extension;    // after the prefix
    const char *role;         // what it holds
    int32_t need;             // RUX_NEED_*
    int32_t pass;             // RUX_PASS_*
    int32_t on_union;         // RUX_UNION_*
    int32_t on_delete;        // RUX_DELETE_*
    int32_t on_patch;         // RUX_PATCH_*
    uint32_t sets;            // RUX_IN_* bits
    uint32_t levels;          // RUX_LEVEL_* bits
};

// Access. Rows are static; nothing is allocated.
const rux_index_file &get_rux_index_file(rux_index_file_id id);   // id below RUX_FILE_COUNT
const char *extension_rux_index_file(rux_index_file_id id);        // ".idx" ...
// The extensions of the rows that belong to every set in sets, in table order; new vector.
std::vector<std::string> extensions_in_rux_index_files(uint32_t sets);
// The extensions of the rows a build pass writes (RUX_PASS_ANY: every row a build writes), in
// table order; new vector.
std::vector<std::string> extensions_of_pass_rux_index_files(int32_t pass);
// The extensions of the rows whose patch action is on_patch, in table order; new vector.
std::vector<std::string> extensions_on_patch_rux_index_files(int32_t on_patch);
// The extensions of the rows keep accepts, in table order; new vector.
std::vector<std::string> extensions_where_rux_index_files(bool (*keep)(const rux_index_file &file));

// Paths. prefix + the file's extension into *path; false after "index prefix too long: %s\n"
// on the error log when it would not stay below RUX_PATH_MAX. Loading and saving an index
// name its files through this.
bool path_rux_index_file(std::string *path, std::string_view prefix, rux_index_file_id id);
// prefix + the file's extension, unchecked: for the callers that have always formed their
// names without the length rule (builder-server staging names, the maintenance rewrites);
// the loads and saves they lead to still check through path_rux_index_file. New string.
std::string name_rux_index_file(std::string_view prefix, rux_index_file_id id);

// Mapping one whole file read-only and shared, as the loader and the rewrites read P.toc,
// P.ctx and P.ccd. A file of length 0 is mapped with an empty mapping (null, length 0).
enum class mapping_result { mapped, missing, failed };
mapping_result map_index_file(const std::string &path, const unsigned char **address, uint64_t *length);
// Unmaps what map_index_file gave (nothing when empty) and empties the two.
void unmap_index_file(const unsigned char **address, uint64_t *length);
