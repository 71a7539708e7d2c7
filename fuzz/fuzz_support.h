// Shared pieces of the fuzz targets: the entry-point macro, a quiet error regime (raised
// errors and refused allocations return to the reader, which then gives its failure value),
// and the ways a target hands the fuzzer's bytes to a reader: a stdio stream over memory, a
// temporary file for the readers that take a path, a 0-terminated copy for text parsers, an
// 8-aligned copy for memory images. Seeds are written by the library's own writers through
// a SeedSink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <sys/mman.h>

#include "qvstd/mem_image.h"

// Entry point of one target; the table in fuzz_targets.def lists every name once.
#define QV_FUZZ_TARGET(name) int fuzz_##name(const uint8_t *data, size_t size)
// Seed writer of one target: calls sink.add(bytes) for each valid input it makes.
#define QV_FUZZ_SEEDS(name) void seeds_##name(qv_fuzz::SeedSink &sink)

struct case_mapping;
struct fso;
struct u_tokenizer_o;

namespace qv_fuzz {

class SeedSink {
  public:
    virtual ~SeedSink() = default;
    virtual void add(const std::string &bytes) = 0;
};

// Installs the quiet handlers once per process: errors recorded nowhere, memory refusals
// returned to the caller, so a target goes on after what a reader raises.
void quiet_errors();

// Whether QV_FUZZ_VERBOSE=1 asks to see what the targets keep quiet.
bool verbose();

// Standard output goes nowhere for the scope (to standard error when verbose): run modes and
// builders print their progress and reports there.
class StdoutAway {
  public:
    StdoutAway();
    ~StdoutAway();
    StdoutAway(const StdoutAway &) = delete;
    StdoutAway &operator=(const StdoutAway &) = delete;

  private:
    int saved_ = -1;
};

// The bytes as a read-only stdio stream (fmemopen; tmpfile for an empty input, which
// fmemopen refuses). Closed at the end of the scope.
class MemFile {
  public:
    MemFile(const uint8_t *data, size_t size);
    ~MemFile();
    MemFile(const MemFile &) = delete;
    MemFile &operator=(const MemFile &) = delete;
    FILE *get() const { return file_; }

  private:
    FILE *file_ = nullptr;
    std::vector<uint8_t> copy_;
};

// The bytes written to a fresh temporary file; removed at the end of the scope. suffix is
// appended to the name (readers that choose by extension).
class TempFile {
  public:
    TempFile(const uint8_t *data, size_t size, const char *suffix = "");
    ~TempFile();
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
    const char *path() const { return path_.c_str(); }
    bool ok() const { return !path_.empty(); }

  private:
    std::string path_;
};

// A temporary file of text for the seeds, removed with the holder.
struct TextFile : TempFile {
    explicit TextFile(const std::string &text)
        : TempFile(reinterpret_cast<const uint8_t *>(text.data()), text.size())
    {
    }
};

// A 0-terminated copy for readers of C strings.
inline std::string text_of(const uint8_t *data, size_t size)
{
    return std::string(reinterpret_cast<const char *>(data), size);
}

// An 8-aligned copy of the bytes (images are built at 8-aligned places).
class AlignedCopy {
  public:
    AlignedCopy(const uint8_t *data, size_t size) : words_(size / 8 + 1, 0), size_(size)
    {
        if (size > 0)
            memcpy(words_.data(), data, size);
    }
    unsigned char *bytes() { return reinterpret_cast<unsigned char *>(words_.data()); }
    size_t size() const { return size_; }

  private:
    std::vector<uint64_t> words_;
    size_t size_;
};

// Splits off the first byte as a selector among count readers of one target.
struct Selected {
    unsigned which;
    const uint8_t *data;
    size_t size;
};
inline bool select_reader(const uint8_t *data, size_t size, unsigned count, Selected *out)
{
    if (size == 0)
        return false;
    *out = {static_cast<unsigned>(data[0] % count), data + 1, size - 1};
    return true;
}

// An image target's input: the first byte selects among count readers, the rest is
// written to a file and mapped; use(which, map, extent) reads the mapping. Stored places
// are file offsets: the images were built at address 0.
template <class Use> int read_mapped_image(const uint8_t *data, size_t size, unsigned count, Use use)
{
    Selected s;
    if (!select_reader(data, size, count, &s))
        return 0;
    TempFile file(s.data, s.size);
    uint64_t length = 0;
    void *map = get_mmap_file(file.path(), &length);
    if (map == nullptr)
        return 0;
    const image_extent extent = image_extent_of(map, length, 0, file.path());
    use(s.which, map, &extent);
    munmap(map, length);
    return 0;
}

// The object a target reads from its selected input: reader 0 takes the bytes as a stream,
// every other reader the path of a temporary file holding them.
template <class FromStream, class FromPath>
auto read_stream_or_file(const Selected &s, FromStream from_stream, FromPath from_path)
{
    if (s.which == 0) {
        MemFile in(s.data, s.size);
        return from_stream(in.get());
    }
    TempFile file(s.data, s.size);
    return from_path(file.path());
}

// The Unicode tokenizer a target reads from its selected input (read_stream_or_file): when it
// reads, its own write slot writes it to nowhere, then use(tokenizer, text, length) runs over
// the fixed text; the tokenizer is removed at the end either way.
void read_u_tokenizer(const Selected &s, const std::function<u_tokenizer_o *(FILE *)> &from_stream,
                      const std::function<u_tokenizer_o *(const char *)> &from_path, const std::u16string &text,
                      const std::function<void(u_tokenizer_o *, const uint16_t *, size_t)> &use);

// Every token of text through a fresh token of the tokenizer, each one's info read: the walk
// must end within the text.
void walk_u_tokens(u_tokenizer_o *tokenizer, const uint16_t *text);

// The bytes as UCS-2 units, an odd last byte dropped, 0-terminated.
inline std::vector<uint16_t> ucs2_units(const uint8_t *data, size_t size)
{
    std::vector<uint16_t> units(size / 2 + 1, 0);
    if (size >= 2)
        memcpy(units.data(), data, size / 2 * 2);
    return units;
}

// The UTF-16 units of text, high byte first, as the UCS-2 list writers store them.
inline std::string utf16_high_first(const std::u16string &text)
{
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit >> 8);
        bytes += static_cast<char>(unit & 0xFF);
    }
    return bytes;
}

// The whole content of the file at path; nothing when it cannot be opened.
inline std::string read_file_bytes(const std::string &path)
{
    std::string bytes;
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return bytes;
    char buffer[65536];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;)
        bytes.append(buffer, n);
    fclose(f);
    return bytes;
}

// The bytes as the whole content of the file at path; false when it cannot be written.
inline bool write_file_bytes(const std::string &path, const std::string &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

// Four bytes of value, least significant first, as the binary writers store an int32_t.
inline std::string le32(int32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; i++)
        bytes[i] = static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
    return bytes;
}

// The fso reader of a target: the type tag, then the body through f's read slot. When the
// tag is the expected one and the body reads, use(f) runs and f goes through rmO; otherwise
// only its representation is freed (freeSurface). Nothing for a null f.
void read_fso_slot(FILE *in, fso *f, int32_t expected_tag, const std::function<void(fso *)> &use);

// What a writer put on a stream: write(file) into a tmpfile, then its bytes.
std::string bytes_written(const std::function<bool(FILE *)> &write);
// What the writer gives, the reader takes: read(stream over bytes), a trap on null, then
// rm(copy, 0).
template <class Read, class Rm> void reread_or_trap(const std::string &bytes, Read read, Rm rm)
{
    MemFile back(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    auto *copy = read(back.get());
    if (copy == nullptr)
        __builtin_trap();
    rm(copy, 0);
}
// What a writer put in a file of the given path: the file's bytes afterwards.
std::string file_written(const std::function<bool(const char *)> &write);
// The same with a selector byte first.
std::string selected(unsigned which, const std::string &bytes);

// A case mapping with Latin-1-sized tables, for small seeds.
case_mapping *small_case_mapping();

}  // namespace qv_fuzz
