// d_string input and output: line readers, whole-file and stream loaders, the binary
// record over stdio and vio streams, the memory image, and marker insertion. Record
// readers check every count against what the stream still holds before allocating.
#include "qvstd/d_string_io.h"

#include <unistd.h>

#include <climits>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/file_stat.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/sys_calls.h"
#include "qvstd/viosink.h"

// Moves strings between d_string buffers and files, descriptors, vio streams and memory images.
// Loaders by path hand a load_rule to load_whole_file, loaders from an open stream share
// load_rest_of_stream, and both record readers pass through read_record_header, so a count is
// checked before a buffer is sized by it. The readers grow the buffer first, then fill it, end it
// with a NUL and set length last. The image functions work from one field table, which keeps size,
// writing and relocation in agreement. insert_mark_d_string stands apart: it goes by the NUL and
// leaves length alone.
static const char kUnableToOpen[] = "Unable to open %s.";
static const char kRecordName[] = "string record";

// ---------------------------------------------------------------------------------------
// Line readers

int d_string_fgets_strip(d_string *s, FILE *file, int strip)
{
    // Tested before the clear, so the call that finds the stream at its end leaves the last line
    // in s.
    if (feof(file) || ferror(file))
        return 0;
    clear_d_string(s);
    if (s->capacity < 1024 && !d_string_adjust_size(s, 1024))
        return 0;
    uint64_t fill = 0;
    for (;;) {
        uint64_t room = s->capacity - fill;
        // fgets takes an int while capacity has 64 bits. A larger room is read in several pieces,
        // which the loop joins like any other full read.
        int chunk = room > INT_MAX ? INT_MAX : static_cast<int>(room);
        if (fgets(s->buff + fill, chunk, file) == nullptr) {
            s->buff[fill] = '\0';   // nothing read: the previous read's NUL stays the end
            break;
        }
        // fgets reports no count, so the piece is measured up to its first NUL. A line holding
        // "ab", a NUL and "cd" therefore comes back as "ab".
        uint64_t got = strlen(s->buff + fill);
        // A piece shorter than its room was ended by LF, the end of the stream or a NUL in the
        // data. With capacity 1024, a 1500-byte line first gives 1023 bytes without LF: 1023 + 1
        // is not below 1024, so the loop goes on at fill 1023.
        if (got + 1 < static_cast<uint64_t>(chunk) || (got > 0 && s->buff[fill + got - 1] == '\n'))
            break;
        // The read filled its room without reaching LF: continue over the NUL.
        fill += got;
        // With fill on the last byte the next room would be 1, which holds just a NUL, so the
        // buffer has to grow before the next fgets.
        if (fill + 1 >= s->capacity && !d_string_double_size_buff(s)) {
            s->buff[0] = '\0';
            s->length = 0;
            return 0;   // the memory handler has been told; a cut line would pass for two
        }
    }
    uint64_t length = strlen(s->buff);
    if (strip) {
        while (length > 0 && (s->buff[length - 1] == '\n' || s->buff[length - 1] == '\r'))
            s->buff[--length] = '\0';
    }
    s->length = length;
    // An empty line inside a file also has length 0, but fgets stopped at its LF without setting
    // the end flag, so it gives 1. Only the empty read at the end gives 0.
    return (length == 0 && feof(file)) ? 0 : 1;
}

int d_string_fgets(d_string *s, FILE *file)
{
    return d_string_fgets_strip(s, file, 1);
}

int d_string_utf8_fgets(d_string *s, FILE *file)
{
    int result = d_string_fgets_strip(s, file, 1);
    static const unsigned char kBom[3] = {0xEF, 0xBB, 0xBF};
    // The test runs on whatever line was read, since nothing here records which line is the first.
    // The result stays as it was: a line of just these three bytes gives 1 and an empty string.
    if (s->length >= 3 && memcmp(s->buff, kBom, 3) == 0) {
        // The + 1 carries the NUL along. Three mark bytes before "abc" make length 6: four bytes
        // move and length becomes 3.
        memmove(s->buff, s->buff + 3, s->length - 3 + 1);
        s->length -= 3;
    }
    return result;
}

int d_string_fgets_chomp(d_string *s, FILE *file)
{
    clear_d_string(s);
    int c;
    // The reading loop below consumes one end byte. For "a\r\nb" the CR ends the first line, and
    // the LF is skipped here by the next call.
    while ((c = getc(file)) != EOF && (c == '\r' || c == '\n')) {
    }
    if (c == EOF)
        return 0;
    // c already holds the line's first byte, so it is stored before another is fetched. A last
    // line without CR or LF still gives 1.
    do {
        if (!d_string_add_char(s, c))
            return 0;
    } while ((c = getc(file)) != EOF && c != '\r' && c != '\n');
    return 1;
}

int d_string_fgets_last_line(d_string *s, FILE *file)
{
    constexpr long kBlock = 128;
    // Kept so that the later exits can put the stream back where the caller had it.
    long start = ftell(file);
    if (start < 0 || fseek(file, 0, SEEK_END) != 0)
        return 0;
    long size = ftell(file);
    // The string's own buffer serves as the block buffer for the backward search, so it must hold
    // kBlock bytes before the first fread. Its old text is lost even when the search fails.
    if (size < 0 || (s->capacity < kBlock + 10 && !d_string_adjust_size(s, kBlock + 10))) {
        fseek(file, start, SEEK_SET);
        return 0;
    }
    // Walk back block by block, each byte once, to the second LF from the end.
    long position = size;
    long line_start = -1;
    int line_feeds = 0;
    while (position > 0 && line_start < 0) {
        // Blocks are full except perhaps the one at the start of the file. A size of 300 is read
        // at 172, at 44 and then as 44 bytes at 0.
        long block = position >= kBlock ? kBlock : position;
        position -= block;
        if (fseek(file, position, SEEK_SET) != 0 ||
            fread(s->buff, 1, static_cast<size_t>(block), file) != static_cast<size_t>(block)) {
            fseek(file, start, SEEK_SET);
            return 0;
        }
        for (long i = block - 1; i >= 0; --i) {
            // In "one\ntwo\n" the LF at 7 counts first and the LF at 3 second, so the line starts
            // at 4 and gives "two". The count runs across blocks, because line_feeds is not reset.
            if (s->buff[i] == '\n' && ++line_feeds == 2) {
                line_start = position + i + 1;
                break;
            }
        }
    }
    if (line_start < 0)
        line_start = 0;
    if (fseek(file, line_start, SEEK_SET) != 0) {
        fseek(file, start, SEEK_SET);
        return 0;
    }
    // This also clears the search bytes out of s. Its result is not passed on: an empty file gives
    // an empty string and 1.
    d_string_fgets(s, file);
    // Besides restoring the position, a successful fseek clears the end flag that reading the last
    // line may have set.
    fseek(file, start, SEEK_SET);
    return 1;
}

// ---------------------------------------------------------------------------------------
// Whole-file loaders

namespace {

// The two sources report failure differently: fstat gives -1, stream gives 0. A rule using stream
// must therefore keep empty_is_success false, or a failed status would pass for an empty file.
enum class size_source { fstat, stream };

struct load_rule {
    const char *mode;        // fopen mode
    bool raise_on_open;      // "Unable to open %s." when it does not open
    bool clear_first;        // the string is emptied before anything is tried
    bool empty_is_success;   // an empty file gives 1 and an empty string
    bool remove_cr;          // text loaders drop every CR
    bool flat;               // NUL, LF and CR become spaces
    size_source size;        // where the file's size comes from
};

}  // namespace

// Drops every CR from the first n bytes, in place; the bytes that remain.
static uint64_t remove_cr_bytes(char *bytes, uint64_t n)
{
    // Text without a CR returns here with nothing written to the buffer.
    char *cr = static_cast<char *>(memchr(bytes, '\r', n));
    if (cr == nullptr)
        return n;
    uint64_t write = static_cast<uint64_t>(cr - bytes);
    // write never passes read, so the bytes can be moved within the buffer. "a\r\nb\r\n" has 6
    // bytes and becomes "a\nb\n" with 4.
    for (uint64_t read = write; read < n; ++read) {
        if (bytes[read] != '\r')
            bytes[write++] = bytes[read];
    }
    // At least one CR was dropped by now, so write is below n and the NUL needs no byte beyond the
    // first n.
    bytes[write] = '\0';
    return write;
}

static int64_t file_size(FILE *file, size_source source)
{
    if (source == size_source::stream)
        return qv_get_file_size_fp(file);   // raises "fstat error\n" and gives 0 itself
    qv_sys_stat_result status;
    if (qv_sys_fstat(fileno(file), &status) != 0)
        return -1;
    return status.size;
}

// Loads a whole file by the rule; the bytes loaded (after CR removal) through *loaded.
// 1 on success, 0 on failure (after raising where the rule says).
static int load_whole_file(d_string *s, const char *path, const load_rule &rule, uint64_t *loaded)
{
    // Done before the open, so with this rule a file that cannot be opened leaves an empty string
    // and not the previous text.
    if (rule.clear_first)
        clear_d_string(s);
    FILE *file = fopen(path, rule.mode);
    if (file == nullptr) {
        if (rule.raise_on_open)
            QV_RAISE(QV_ERR_ERROR, kUnableToOpen, path);
        return 0;
    }
    int64_t size = file_size(file, rule.size);
    // The negative size is ruled out first, because the cast in the last test would turn it into a
    // huge request. The extra byte is for the NUL.
    if (size < 0 || (size == 0 && !rule.empty_is_success) ||
        !d_string_adjust_size(s, static_cast<uint64_t>(size) + 1)) {
        p_fclose(file);
        return 0;
    }
    // The size is an upper limit: a read that comes up short without a stream error is accepted,
    // and n, not size, decides where the text ends.
    uint64_t n = size == 0 ? 0 : fread(s->buff, 1, static_cast<size_t>(size), file);
    // ferror has to be asked while the stream is still open, hence the flag kept across the close.
    bool read_failed = n < static_cast<uint64_t>(size) && ferror(file);   // a directory, an I/O error
    p_fclose(file);
    // The buffer may already be overwritten, so the string is emptied here even under a rule that
    // does not clear first.
    if (read_failed) {
        s->buff[0] = '\0';
        s->length = 0;
        return 0;
    }
    s->buff[n] = '\0';
    if (rule.remove_cr)
        n = remove_cr_bytes(s->buff, n);
    // One byte becomes one space, so the length does not change and a CR LF pair leaves two
    // spaces. With the NULs gone, strlen agrees with length.
    if (rule.flat) {
        for (uint64_t i = 0; i < n; ++i) {
            if (s->buff[i] == '\0' || s->buff[i] == '\n' || s->buff[i] == '\r')
                s->buff[i] = ' ';
        }
    }
    s->length = n;
    *loaded = n;
    return 1;
}

// The rows are filled by position, so a field added to or moved within load_rule has to be changed
// in each of them.
static constexpr load_rule kLoadFilename = {"r", true, true, false, true, false, size_source::fstat};
static constexpr load_rule kLoadFilename2 = {"r", false, true, false, true, false, size_source::fstat};
static constexpr load_rule kLoadFilename3 = {"r", false, true, true, true, false, size_source::fstat};
static constexpr load_rule kLoadBinary = {"rb", false, true, true, false, false, size_source::fstat};
static constexpr load_rule kLoadFromFile = {"r", false, false, false, true, false, size_source::stream};
static constexpr load_rule kLoadFlat = {"rb", true, true, false, false, true, size_source::stream};

int load_filename_d_string(d_string *s, const char *path)
{
    uint64_t loaded;
    return load_whole_file(s, path, kLoadFilename, &loaded);
}

int load_filename_d_string_2(d_string *s, const char *path)
{
    uint64_t loaded;
    return load_whole_file(s, path, kLoadFilename2, &loaded);
}

int load_filename_d_string_3(d_string *s, const char *path)
{
    uint64_t loaded;
    return load_whole_file(s, path, kLoadFilename3, &loaded);
}

int load_binary_filename_d_string(d_string *s, const char *path)
{
    uint64_t loaded;
    return load_whole_file(s, path, kLoadBinary, &loaded);
}

int load_binary_unicode_filename_d_string(d_string *s, const char *path)
{
    return load_binary_filename_d_string(s, path);
}

int load_from_file_d_string(d_string *s, const char *path)
{
    uint64_t loaded = 0;
    if (!load_whole_file(s, path, kLoadFromFile, &loaded))
        return 0;
    // The count is capped to fit the int result; s->length keeps the full value. A file of nothing
    // but CR bytes loads as an empty string and so gives 0 as well.
    return loaded > INT_MAX ? INT_MAX : static_cast<int>(loaded);
}

int load_flat_text_d_string(d_string *s, const char *path)
{
    uint64_t loaded;
    return load_whole_file(s, path, kLoadFlat, &loaded);
}

// ---------------------------------------------------------------------------------------
// Stream loaders and raw transfers

// Reads the rest of the stream into s (cleared first), terminated; 1, or 0 when growth
// failed (what was read stays, terminated).
static int load_rest_of_stream(d_string *s, FILE *file)
{
    constexpr uint64_t kRequest = 1024;
    clear_d_string(s);
    if (s->capacity < kRequest && !d_string_adjust_size(s, kRequest))
        return 0;
    uint64_t length = 0;
    int grown = 1;
    // Each pass starts with at least kRequest bytes free after length, which is what allows fread
    // to be given the full request.
    for (;;) {
        size_t got = fread(s->buff + length, 1, kRequest, file);
        length += got;
        // A read error ends the loop just as the end of the stream does; a caller who must tell
        // them apart can ask ferror.
        if (got == 0)
            break;
        if (length + kRequest > s->capacity) {
            uint64_t want = length + kRequest;
            // After the first 1024 bytes want is 2048, so the size becomes 10240. At length 10240
            // want is 11264 and the size 102400; at length 102400 it is 204800.
            uint64_t size = want <= 10240 ? 10240 : (want / 102400 + 1) * 102400;
            if (!d_string_adjust_size(s, size)) {
                grown = 0;
                break;
            }
        }
    }
    // Matters after a failed growth that left the buffer full: one byte more is tried for, and if
    // that fails too, the last byte read gives way to the NUL.
    if (length + 1 > s->capacity && !d_string_adjust_size(s, length + 1)) {
        length = s->capacity - 1;   // keep room for the NUL
        grown = 0;
    }
    s->buff[length] = '\0';
    s->length = length;
    return grown;
}

int load_file_pointer_d_string(d_string *s, FILE *file)
{
    // After a failed growth the function leaves here, before CR removal, so the bytes kept still
    // hold their CRs.
    if (!load_rest_of_stream(s, file))
        return 0;
    uint64_t before = s->length;
    s->length = remove_cr_bytes(s->buff, s->length);
    uint64_t removed = before - s->length;
    return removed > INT_MAX ? INT_MAX : static_cast<int>(removed);
}

uint64_t load_binary_file_pointer_d_string(d_string *s, FILE *file)
{
    // The result is dropped on purpose of the return value: after a failed growth the length
    // covers what was kept, and nothing else tells the caller that the stream was cut.
    load_rest_of_stream(s, file);
    return s->length;
}

uint64_t fread_d_string(d_string *s, uint64_t n, FILE *file)
{
    if (!renew_d_string(s, n + 1))
        return 0;
    uint64_t got = n == 0 ? 0 : fread(s->buff, 1, n, file);
    s->buff[got] = '\0';
    s->length = got;
    return got;
}

uint64_t fwrite_d_string(FILE *file, const d_string *s)
{
    if (s->length == 0)
        return 0;
    return fwrite(s->buff, 1, s->length, file);
}

int64_t fdfwrite_d_string(int descriptor, const d_string *s)
{
    // One write call with no retry: the result can be below length, or -1, and continuing is up to
    // the caller.
    return write(descriptor, s->buff, s->length);
}

// ---------------------------------------------------------------------------------------
// Binary record

// The header of a record, as read and checked.
struct record_header {
    uint64_t count;    // bytes that follow
    uint64_t length;   // the string's length
};

// The header's fields come from the stream: check them before anyone allocates.
static int check_record_header(int64_t count, int64_t length)
{
    // The fields stay signed up to this test. Cast earlier, a count of -1 would look like an
    // enormous valid one.
    if (count < 0 || length < 0) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt %s: byte count %lld, length %lld", kRecordName, static_cast<long long>(count),
                 static_cast<long long>(length));
        return 0;
    }
    // Equality is allowed: a string may fill its buffer with no NUL inside, and the readers
    // provide a byte for one after the data.
    if (length > count) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt %s: length %lld exceeds byte count %lld", kRecordName,
                 static_cast<long long>(length), static_cast<long long>(count));
        return 0;
    }
    return 1;
}

static void raise_truncated_header()
{
    QV_RAISE(QV_ERR_ERROR, "Truncated %s: the stream ends inside its header", kRecordName);
}

// Source is the stdio or the vio reader. Both offer i32, i64 and need, so the two kinds of stream
// are parsed and refused by the same rules.
template <typename Source>
static int read_record_header(Source &source, record_header *header)
{
    int32_t first;
    int64_t count;
    int64_t length;
    if (!source.i32(&first)) {
        raise_truncated_header();
        return 0;
    }
    // Short counts stay below the marker, so a first word equal to it can only announce the long
    // form.
    if (static_cast<uint32_t>(first) == D_STRING_LONG_RECORD) {
        if (!source.i64(&count) || !source.i64(&length)) {
            raise_truncated_header();
            return 0;
        }
    } else {
        int32_t short_length;
        if (!source.i32(&short_length)) {
            raise_truncated_header();
            return 0;
        }
        count = first;
        length = short_length;
    }
    // The order matters: need takes an unsigned count, so negative values must be refused before
    // the cast.
    if (!check_record_header(count, length) || !source.need(static_cast<uint64_t>(count), kRecordName))
        return 0;
    header->count = static_cast<uint64_t>(count);
    header->length = static_cast<uint64_t>(length);
    return 1;
}

static void raise_truncated_bytes(uint64_t count, uint64_t got)
{
    QV_RAISE(QV_ERR_ERROR, "Truncated %s: %llu bytes announced, %llu read", kRecordName,
             static_cast<unsigned long long>(count), static_cast<unsigned long long>(got));
}

int write_d_string_2(FILE *file, const d_string *s, int whole)
{
    uint64_t count = s->capacity;
    // "abc" in a buffer of 64 is written as 4 bytes here and as 64 with whole set. When length
    // equals capacity there is no NUL to include, and count stays the capacity.
    if (!whole && s->length < s->capacity)
        count = s->length + 1;   // the text and its NUL
    int ok;
    // The long form has a header of 20 bytes, 4 + 8 + 8, against 8 for the short one. The && chain
    // stops at the first failed write.
    if (count >= D_STRING_LONG_RECORD) {
        ok = qv_write_int32_t(file, static_cast<int32_t>(D_STRING_LONG_RECORD)) &&
             qv_write_int64_t(file, static_cast<int64_t>(count)) &&
             qv_write_int64_t(file, static_cast<int64_t>(s->length));
    } else {
        ok = qv_write_int32_t(file, static_cast<int32_t>(count)) &&
             qv_write_int32_t(file, static_cast<int32_t>(s->length));
    }
    return ok && (count == 0 || fwrite(s->buff, 1, count, file) == count);
}

int write_d_string(FILE *file, const d_string *s)
{
    return write_d_string_2(file, s, 1);
}

d_string *read_d_string(FILE *file)
{
    qv_file_source source(file);
    record_header header;
    if (!read_record_header(source, &header))
        return nullptr;
    d_string *s = init_d_string(header.count);
    if (s == nullptr)
        return nullptr;
    uint64_t got = source.read(s->buff, header.count);
    // The check in the header does not replace this one, since the read itself can still come up
    // short.
    if (got != header.count) {
        raise_truncated_bytes(header.count, got);
        free_d_string(s);
        return nullptr;
    }
    s->length = header.length;
    return s;
}

int vio_write_d_string(const d_string *s, vio_handle *handle)
{
    uint64_t count = s->capacity;
    int ok;
    if (count >= D_STRING_LONG_RECORD) {
        ok = write_le_int32_vio_handle(handle, static_cast<int32_t>(D_STRING_LONG_RECORD)) &&
             write_le_int64_vio_handle(handle, static_cast<int64_t>(count)) &&
             write_le_int64_vio_handle(handle, static_cast<int64_t>(s->length));
    } else {
        ok = write_le_int32_vio_handle(handle, static_cast<int32_t>(count)) &&
             write_le_int32_vio_handle(handle, static_cast<int32_t>(s->length));
    }
    return ok && (count == 0 || write_vio_handle(handle, s->buff, count) == count);
}

d_string *vio_read_d_string(vio_handle *handle, d_string *s)
{
    qv_vio_source source(handle);
    record_header header;
    if (!read_record_header(source, &header))
        return nullptr;
    // A string passed in stays the caller's: the failure paths below release only one made here.
    d_string *target = s != nullptr ? s : init_d_string(header.count);
    if (target == nullptr)
        return nullptr;
    if (s != nullptr && !d_string_adjust_size(s, header.count + 1))
        return nullptr;
    uint64_t got = source.read(target->buff, header.count);
    if (got != header.count) {
        raise_truncated_bytes(header.count, got);
        if (s == nullptr)
            free_d_string(target);
        return nullptr;
    }
    // This is why the buffer needs count + 1 bytes. In a reused string it also cuts off older text
    // beyond the record.
    target->buff[header.count] = '\0';
    target->length = header.length;
    return target;
}

// ---------------------------------------------------------------------------------------
// Memory image

static constexpr uint64_t kRecordSize = sizeof(d_string);

static uint64_t buffer_bytes(const d_string *s)
{
    // The capacity, not the length: the record stores capacity as it is, so the image must hold
    // that many bytes for the field to be true.
    return s->capacity;
}

// The one pointer field; the size counter, writers and relocator all walk this list.
static const image_field<d_string> kImageFields[] = {image_array<d_string>(offsetof(d_string, buff), buffer_bytes)};

// The scalar fields; the writer's pool word stays 0, so equal strings give equal bytes.
static void fill_image_record(d_string *record, const d_string *s)
{
    record->count = s->count;
    record->length = s->length;
    record->capacity = s->capacity;
}

uint64_t mem_d_string(const d_string *s)
{
    return mem_image_fields(s, kImageFields);
}

uint64_t serialize_d_string(void *buffer, const d_string *s)
{
    return serialize_image_fields(buffer, s, kImageFields, {fill_image_record});
}

uint64_t serialize_to_file_d_string(FILE *file, const d_string *s)
{
    return serialize_to_file_image_fields(file, s, kImageFields, {fill_image_record});
}

d_string *offset_pointers_d_string_with_plmr(const d_string *image, const image_extent *extent, plmr *region)
{
    d_string record;
    // Relocation and checks work on a local record, so a refused image returns before any memory
    // is taken. With capacity 8, a length of 8 is refused and 7 passes if a NUL is present.
    if (!relocate_image_record(extent, image, &record, nullptr, kImageFields))
        return nullptr;
    // Every string has a buffer; readers stop at length, or at the first NUL: both must lie
    // inside its bytes.
    if (record.buff == nullptr || record.length >= record.capacity ||
        memchr(record.buff, '\0', record.capacity) == nullptr) {
        image_corrupt(extent);
        return nullptr;
    }
    void *memory = region != nullptr ? plmr_alloc(region, kRecordSize) : qv_alloc(kRecordSize);
    if (memory == nullptr)
        return nullptr;
    d_string *copy = static_cast<d_string *>(memory);
    memcpy(static_cast<void *>(copy), &record, kRecordSize);
    // Replaces whatever the image record held in this word, so the copy names the region it was
    // allocated from, or null for the heap.
    copy->pool = region;
    return copy;
}

d_string *offset_pointers_d_string(const d_string *image, const image_extent *extent)
{
    return offset_pointers_d_string_with_plmr(image, extent, nullptr);
}

// ---------------------------------------------------------------------------------------
// Marked insertion

int insert_mark_d_string(d_string *s, dl_tab *map, uint32_t position, const char *mark)
{
    // Measured by strlen because length is not updated by earlier insertions.
    uint64_t text_length = strlen(s->buff);
    uint64_t mark_length = strlen(mark);
    // Offsets here are 32-bit; this bound keeps the sum in grown from wrapping.
    if (text_length + mark_length + 1 > UINT32_MAX)
        return 0;
    uint32_t length = static_cast<uint32_t>(text_length);
    uint32_t at = position;
    // Insertions only push bytes to the right, so the search can start at position itself. With
    // "<b>" inserted at 2 in "abcd", the map is 0 1 2 2 2 2 3 4, and position 3 is found at index
    // 6. The NUL's entry counts too, which allows a mark at the end.
    while (at <= length && static_cast<uint32_t>(get_at_dl_tab(map, at)) != position)
        ++at;
    if (at > length)
        return 0;
    if (mark_length == 0)
        return 1;
    // The mark may lie in the buffer that is about to move.
    char *own_copy = nullptr;
    if (mark >= s->buff && mark < s->buff + s->capacity) {
        own_copy = qv_strdup(mark);
        if (own_copy == nullptr)
            return 0;
        mark = own_copy;
    }
    uint32_t grown = length + static_cast<uint32_t>(mark_length) + 1;
    // Both buffers are grown before either is changed, so a failure leaves text and map matching.
    int ok = d_string_adjust_size(s, grown) && dl_tab_adjust_size(map, grown);
    if (ok) {
        // Fetched after the growth, which may have moved the table.
        int32_t *values = get_pointer_dl_tab(map);
        // For "<b>" at 2 in "abcd" this is 4 - 2 + 1 = 3: "c", "d" and the NUL move from 2 to 5,
        // and their map entries with them.
        uint32_t moved = length - at + 1;   // the NUL and its entry included
        memmove(s->buff + at + mark_length, s->buff + at, moved);
        memmove(values + at + mark_length, values + at, moved * sizeof(int32_t));
        memcpy(s->buff + at, mark, mark_length);
        for (uint64_t k = 0; k < mark_length; ++k)
            values[at + k] = static_cast<int32_t>(position);
    }
    qv_free(own_copy);
    return ok;
}
