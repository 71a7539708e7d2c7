// Fuzz targets of the records that hold a character map: the encoding-aware case folding
// (its binary form and memory image) and the simplified/traditional conversion table (its
// file record, its old code-pair arrays and the pair text they are built from). Seeds come
// from the writers over the small complete test map; whatever a reader accepts must
// lower-case or convert sample texts and be released.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qvcl/case_semantic_ext.h"
#include "qvcl/chmap.h"
#include "qvcl/classifier.h"
#include "qvcl/gb2big5_tab.h"
#include "qvcl/huf_hash_string.h"
#include "qvcl/tests/small_chmap.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/qv_encoding.h"
#include "qvstd/temp_files.h"
#include "qvtkzo/case.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_test::small_chmap;

namespace {

// Each text is folded under several encodings, so most pairings are deliberately mismatched. The
// set includes an empty string, and its last text has the byte C9 followed by E9, which is not
// well-formed UTF-8.
const char *const kTexts[] = {"\xC3\x89T\xC3\x89 Caf\xC3\xA9", "\xE4\xB8\xAD\xE5\x9B\xBD\xE4\xBA\xBA", "",
                              "ABC \xE6\x97\xA5 \xD0\x96", "\xC9\xE9 plain"};

// Runs again for each input. Messages and build tracing are switched off first, so that rejected
// inputs, which are the common case, do not flood the output.
void start()
{
    qv_fuzz::quiet_errors();
    set_trace_build_classifier(0);
}

// A scratch directory removed with its files at the end of the scope.
class Scratch {
  public:
    Scratch()
    {
        // qv_tempdir works on a d_string of its own, so the path is copied into dir_ before that
        // buffer is released.
        d_string *name = init_d_string(64);
        const char *made = qv_tempdir(name);
        dir_ = made != nullptr ? made : "";
        free_d_string(name);
    }
    ~Scratch()
    {
        // rmdir removes only an empty directory, so the recorded files must be unlinked first. An
        // empty dir_ means no directory was made, and rmdir is skipped.
        for (const std::string &f : files_)
            unlink(f.c_str());
        if (!dir_.empty())
            rmdir(dir_.c_str());
    }
    // Writes the text under the scratch directory and records the full path, which is what gets
    // the file deleted later. A file put there by other means would not be recorded and would make
    // the final rmdir fail.
    std::string file(const std::string &name, const std::string &text)
    {
        const std::string path = dir_ + "/" + name;
        qv_fuzz::write_file_bytes(path, text);
        files_.push_back(path);
        return path;
    }

  private:
    std::string dir_;
    std::vector<std::string> files_;
};

// Builds a small case table from text held in memory. The length is sizeof text - 1, so the
// terminating NUL is not read as part of the table. Casting const away is harmless because the
// stream is opened for reading only. Returns null if the stream cannot be opened or the reader
// rejects the text; otherwise the caller owns the result.
case_semantic *latin_case()
{
    const char text[] = "CASE_STANDARD\nAa \xC0\xE0\nEe \xC9\xE9\nBb\nCc\nTt\n\n";
    FILE *in = fmemopen(const_cast<char *>(text), sizeof text - 1, "r");
    case_semantic *cs = in != nullptr ? read_from_txt_file_case_semantic(in) : nullptr;
    if (in != nullptr)
        fclose(in);
    return cs;
}

// Folds each sample under six encoding values and once through the call that takes no encoding.
// The same two buffers serve all calls, so they are also exercised with leftovers from a longer or
// shorter text.
void use_folding(const case_semantic_ext *ext)
{
    d_string *out = init_d_string(16), *scratch = init_d_string(16);
    for (const char *text : kTexts) {
        (void)tolower_case_semantic_ext(out, text, ext, scratch);
        for (int32_t encoding : {QV_ENCODING_ISO8859_1, QV_ENCODING_CP1252, QV_ENCODING_UTF8, 58, 59, 0})
            (void)tolower_enc_case_semantic_ext(out, text, encoding, ext, scratch);
    }
    free_d_string(out);
    free_d_string(scratch);
}

// Joins the case table and the test map into one folding object. The parts are released here only
// when the build did not happen or failed, and either may then be null. On success they are left
// alone, because the returned object is built on them; a caller must not release them separately.
case_semantic_ext *folding()
{
    chmap *map = small_chmap();
    case_semantic *cs = latin_case();
    case_semantic_ext *ext = map != nullptr && cs != nullptr
                                 ? build_case_semantic_ext(cs, map, QV_ENCODING_ISO8859_1, QV_ENCODING_UTF8)
                                 : nullptr;
    if (ext == nullptr) {
        rm_chmap(map, 0);
        rm_case_semantic(cs, 0);
    }
    return ext;
}

// Builds the table through real files, because the builder takes three paths. The caller owns the
// result, which is null if a step fails.
gb2big5_tab *conversion_table()
{
    chmap *map = small_chmap();
    if (map == nullptr)
        return nullptr;
    Scratch scratch;
    // The map file is first created empty so that scratch records its path for removal; save_chmap
    // then fills it.
    const std::string map_path = scratch.file("map.chm", "");
    const bool saved = save_chmap(map_path.c_str(), map) == 1;
    // The map in memory can go now, since the builder reads it back from map_path.
    rm_chmap(map, 0);
    if (!saved)
        return nullptr;
    // The second line gives two alternatives separated by a bar, so the table also holds a
    // one-to-many entry.
    const std::string s2t = scratch.file("s2t.txt", "\xE5\x9B\xBD,\xE5\x9C\x8B\n\xE5\x8F\x91,\xE7\x99\xBC|\xE9\xAB\xAE\n");
    const std::string t2s = scratch.file("t2s.txt", "\xE5\x9C\x8B,\xE5\x9B\xBD\n");
    // The table is built before scratch is destroyed, so the three files still exist while the
    // builder reads them.
    return build_gb2big5_tab(t2s.c_str(), s2t.c_str(), map_path.c_str());
}

// Converts five zero-terminated words in both directions, with per_character off and on, which
// makes 20 calls into one reused buffer. The single-code look-ups then probe the edges: 0, the
// largest 16-bit value 65535, and 70000, which no 16-bit index can hold.
void use_conversion(const gb2big5_tab *table)
{
    d_ustring *out = init_d_ustring(16);
    const uint16_t words[][4] = {{0x56FD, 0}, {0x4E2D, 0x56FD, 0x4EBA, 0}, {0x53D1, 0}, {0x570B, 0x41, 0}, {0}};
    for (const uint16_t *word : words)
        for (int direction : {0, 1})
            for (int per_character : {0, 1})
                (void)gb2big5_str(out, word, table, direction, per_character);
    for (uint32_t code : {0u, 0xA4A4u, 0xD6D0u, 65535u, 70000u}) {
        (void)gb2big5(code, table);
        (void)big52gb(code, table);
    }
    free_d_ustring(out);
}

}  // namespace

QV_FUZZ_TARGET(case_semantic_ext)
{
    start();
    MemFile in(data, size);
    if (case_semantic_ext *ext = read_case_semantic_ext(in.get())) {
        use_folding(ext);
        // The release flag is the object's own owner field here, whereas the seed writer passes 0
        // for an object it built itself.
        rm_case_semantic_ext(ext, ext->owner);
    }
    return 0;
}

QV_FUZZ_SEEDS(case_semantic_ext)
{
    start();
    case_semantic_ext *ext = folding();
    // The lambda turns the writer's result into a success flag: only a return of 1 counts as a
    // complete record.
    if (ext != nullptr)
        sink.add(bytes_written([&](FILE *f) { return write_case_semantic_ext(f, ext) == 1; }));
    rm_case_semantic_ext(ext, 0);
}

QV_FUZZ_TARGET(case_semantic_ext_image)
{
    start();
    // There is one kind of image, so the count is 1 and the callback ignores its selector
    // argument.
    return qv_fuzz::read_mapped_image(data, size, 1, [](unsigned, const void *map, const image_extent *extent) {
        if (case_semantic_ext *ext = offset_pointers_case_semantic_ext(map, extent)) {
            use_folding(ext);
            // A relocated object is released with -1, unlike a built one, which takes 0.
            rm_case_semantic_ext(ext, -1);
        }
    });
}

QV_FUZZ_SEEDS(case_semantic_ext_image)
{
    start();
    case_semantic_ext *ext = folding();
    // The selector byte, then the image as a file holds it (places as offsets).
    if (ext != nullptr)
        sink.add(std::string(1, '\0') +
                 bytes_written([&](FILE *f) { return serialize_to_file_case_semantic_ext(f, ext) > 0; }));
    rm_case_semantic_ext(ext, 0);
}

QV_FUZZ_TARGET(gb2big5_tab)
{
    start();
    MemFile in(data, size);
    if (gb2big5_tab *table = read_gb2big5_tab(in.get())) {
        use_conversion(table);
        rm_gb2big5_tab(table, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(gb2big5_tab)
{
    start();
    gb2big5_tab *table = conversion_table();
    if (table != nullptr)
        sink.add(bytes_written([&](FILE *f) { return write_gb2big5_tab(f, table) == 1; }));
    rm_gb2big5_tab(table, 0);
}

QV_FUZZ_TARGET(gb2big5_tab_old)
{
    start();
    MemFile in(data, size);
    if (gb2big5_tab *table = read_gb2big5_tab_old(in.get())) {
        use_conversion(table);
        rm_gb2big5_tab(table, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(gb2big5_tab_old)
{
    // This text is only the raw material: it is built into a table, and the seed is that table
    // written in the old array format. The pair text itself is a seed of gb2big5_pair_text.
    const char text[] = "0x5650\t0xA4A4\n0x397A\t0xB0EA\n";
    FILE *in = fmemopen(const_cast<char *>(text), sizeof text - 1, "r");
    gb2big5_tab *table = in != nullptr ? build_gb2big5_tab_old(in) : nullptr;
    if (in != nullptr)
        fclose(in);
    if (table != nullptr)
        sink.add(bytes_written([&](FILE *f) { return write_gb2big5_tab_old(f, table) == 1; }));
    rm_gb2big5_tab(table, 0);
}

// Feeds the fuzz bytes to the builder as text, while gb2big5_tab_old reads the arrays made from
// such text.
QV_FUZZ_TARGET(gb2big5_pair_text)
{
    start();
    MemFile in(data, size);
    if (gb2big5_tab *table = build_gb2big5_tab_old(in.get())) {
        use_conversion(table);
        rm_gb2big5_tab(table, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(gb2big5_pair_text)
{
    sink.add("0x5650\t0xA4A4\n0x397A\t0xB0EA\n");
    // Mixes extreme codes with broken lines: a word without a number, a line with only one code,
    // an empty line, lower-case digits, and a last line with no newline.
    sink.add("0xFFFF\t0xFFFF\nshort\n0x12\n0xabcd\t0x1234\n\n0x7F7F\t0x0000");
}
