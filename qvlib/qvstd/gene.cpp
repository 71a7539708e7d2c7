// gene: path resolution for configuration loaders, whole-file copy, move and removal,
// directory listing, the one-line time stamp, the format guess from a file name and the
// accent-aware lower-casing.
#include "qvstd/gene.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

#include "qvmemd/mem.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"
#include "qvstd/str_services.h"

// Size of the stack buffer in copy_file_checked. A read that returns fewer bytes than this ends
// the copy loop: a 40000-byte file comes in as 16384, 16384 and 7232.
constexpr size_t QV_COPY_CHUNK = 16384;          // bytes per read of a whole-file copy

static bool is_separator(char c)
{
    return c == '/' || c == '\\';
}

static bool has_separator(const char *text)
{
    return strpbrk(text, "/\\") != nullptr;
}

// ---------------------------------------------------------------------------------------
// Paths

int qv_is_absolute_path(const char *path)
{
    // Only a leading '/' counts, so "C:\x" and "\x" are relative here and are refused as a base by
    // qv_get_absolute_file_path.
    return path != nullptr && path[0] == '/' ? 1 : 0;
}

// Bytes of path that make up its directory as get_path_from_file gives it.
static size_t directory_length(const char *path)
{
    // A '/' wins even when a '\' comes after it: "a/b\c" gives 2, the length of "a/". A '\' is
    // looked at only when there is no '/'; "a\b" then gives 1.
    if (const char *slash = strrchr(path, '/'))
        return static_cast<size_t>(slash - path) + 1;   // the '/' stays
    if (const char *backslash = strrchr(path, '\\'))
        return static_cast<size_t>(backslash - path);   // the '\' goes
    return 0;
}

const char *qv_file_name_of_path(const char *path)
{
    if (path == nullptr)
        return nullptr;
    const char *slash = strrchr(path, '/');
    const char *backslash = strrchr(path, '\\');
    // Takes whichever separator comes last, unlike directory_length, which prefers '/'. For
    // "a/b\c" the name is "c".
    const char *last = slash == nullptr || (backslash != nullptr && backslash > slash) ? backslash : slash;
    // The result points into path and lives no longer than it does; a path ending in a separator
    // gives the empty text.
    return last != nullptr ? last + 1 : path;
}

char *get_path_from_file(d_string *out, const char *path)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(path != nullptr))
        return nullptr;
    if (ncpy_d_string(out, path, directory_length(path)) == 0)
        return nullptr;
    return get_buff_d_string(out);
}

char *qv_get_absolute_file_path(d_string *out, const char *base, const char *relative)
{
    // A null base fails here too, and base has to be absolute even when relative would replace it.
    if (QV_FAILED(out != nullptr) || qv_is_absolute_path(base) == 0)
        return nullptr;
    if (qv_is_absolute_path(relative)) {
        if (strcpy_d_string(out, relative) == 0)
            return nullptr;
        return get_buff_d_string(out);
    }
    if (relative == nullptr)
        relative = "";
    const size_t base_length = strlen(base);
    // Every byte of relative adds at most one byte (a component gains its '/', a "./" or
    // "../" shrinks), so this room never runs out.
    const uint64_t room = base_length + strlen(relative) + 2;
    // The path is put together in a string of its own, so base and relative may lie in out's
    // buffer, and out is not touched until the result is complete.
    d_string *built = init_d_string(room);
    if (built == nullptr)
        return nullptr;
    char *text = get_buff_d_string(built);
    memcpy(text, base, base_length);
    size_t n = base_length;
    // From here on, text[0..n) never carries a separator waiting for a component, since each
    // component brings its own '/'. A base of "/" starts with n at 0.
    if (n > 0 && is_separator(text[n - 1]))
        n--;
    const char *r = relative;
    while (*r != 0) {
        // A dot component is recognised only with a separator after it, so a final "." or ".." is
        // appended like an ordinary name. The look-ahead stays inside the string because each byte
        // is tested before the next one is read.
        if (r[0] == '.' && is_separator(r[1])) {
            r += 2;
        } else if (r[0] == '.' && r[1] == '.' && is_separator(r[2])) {
            r += 3;
            // Drops the last component together with the separator in front of it. With "/a/b" and
            // "../c", n goes from 4 to 2, leaving "/a", and the next turn makes "/a/c". At n = 0
            // further climbing changes nothing.
            while (n > 0) {
                n--;
                if (is_separator(text[n]))
                    break;
            }
        } else {
            // Separators taken from relative come out as '/', while those in base stay as they
            // were. "x/y/" adds "/x/y" without the trailing one, and an empty component, as in
            // "x//y", keeps its doubled '/'.
            text[n++] = '/';
            while (*r != 0 && !is_separator(*r))
                text[n++] = *r++;
            if (*r != 0)
                r++;
        }
    }
    // Climbing out of every component leaves the root, not an empty (relative) path.
    if (n == 0)
        text[n++] = '/';
    text[n] = 0;
    // The bytes were written straight into the buffer, so the string must be given its new end.
    set_last_char_pos_d_string(built, n);
    // text belongs to built, so the copy has to come before the free.
    const int copied = strcpy_d_string(out, text);
    free_d_string(built);
    return copied ? get_buff_d_string(out) : nullptr;
}

int build_file_with_same_path(d_string *out, const char *existing, const char *name)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(existing != nullptr) || QV_FAILED(name != nullptr))
        return 0;
    const size_t length = directory_length(existing);
    // Built aside: name may lie inside out's own buffer.
    d_string *built = init_d_string(length + strlen(name) + 2);
    if (built == nullptr)
        return 0;
    int ok = 1;
    if (length > 0) {
        // A directory that holds a '\' is joined with '\', any other with '/'. "C:\d\f" gives the
        // directory "C:\d", which lacks its separator and gets one below; "a/f" gives "a/", which
        // needs none.
        const char separator = memchr(existing, '\\', length) != nullptr ? '\\' : '/';
        ok = ncpy_d_string(built, existing, length);
        if (ok && existing[length - 1] != separator)
            ok = d_string_add_char(built, separator);
    }
    if (ok)
        ok = fast_strcat_d_string(built, name);
    if (ok)
        ok = strcpy_d_string(out, get_buff_d_string(built));
    free_d_string(built);
    return ok ? 1 : 0;
}

int adjust_path_local(d_string *name, const char *directory)
{
    // Without a directory there is nothing to add, which counts as success and leaves the name as
    // it is.
    if (QV_FAILED(name != nullptr) || directory == nullptr)
        return name != nullptr ? 1 : 0;
    const char *text = get_buff_d_string(name);
    if (text != nullptr && has_separator(text))
        return 1;
    const size_t length = text != nullptr ? strlen(text) : 0;
    // The prefix counts the '/' as well: "/a" and "b.txt" give 3 + 5 characters, and the
    // terminator makes 9 bytes.
    const size_t prefix = strlen(directory) + 1;
    if (d_string_adjust_size(name, length + prefix + 1) == 0)
        return 0;
    // Growing may have moved the buffer, so the pointer fetched earlier must not be used any more.
    char *buff = get_buff_d_string(name);
    // The old name moves up first, terminator included, before the directory overwrites its place;
    // the two ranges can overlap, hence memmove.
    memmove(buff + prefix, buff, length + 1);
    memcpy(buff, directory, prefix - 1);
    buff[prefix - 1] = '/';
    set_last_char_pos_d_string(name, length + prefix);
    return 1;
}

int get_language_and_file_multi_ling(d_string *language, d_string *file, const char *line, const char *list_path)
{
    if (QV_FAILED(language != nullptr) || QV_FAILED(file != nullptr) || QV_FAILED(line != nullptr))
        return 0;
    // The list file's directory and the separator that joins it to a bare name.
    size_t directory = 0;
    char separator = 0;
    // separator stays 0 when the list path has no usable directory. A '\' path is accepted only if
    // its second byte is ':' or its third is '\', so "dir\list" does not qualify and file names
    // are then taken as written.
    if (list_path != nullptr) {
        const size_t path_length = strlen(list_path);
        if (const char *slash = strrchr(list_path, '/')) {
            separator = '/';
            // The separator is not counted here, unlike in directory_length. For "/list" the
            // length is 0 yet separator is '/', which is why the test further down looks at
            // separator and not at the length.
            directory = static_cast<size_t>(slash - list_path);
        } else if (const char *backslash = strrchr(list_path, '\\');
                   backslash != nullptr &&
                   ((path_length > 1 && list_path[1] == ':') || (path_length > 2 && list_path[2] == '\\'))) {
            separator = '\\';
            directory = static_cast<size_t>(backslash - list_path);
        }
    }
    // The first ':' splits the line, so "en:C:\x" gives "en" and "C:\x".
    const char *colon = strchr(line, ':');
    const size_t language_length = colon != nullptr ? static_cast<size_t>(colon - line) : strlen(line);
    // Written before the missing ':' is reported, so that language holds the whole line in that
    // case.
    if (ncpy_d_string(language, line, language_length) == 0)
        return 0;
    if (colon == nullptr)
        return 0;
    const char *part = colon + 1;
    if (separator == 0 || has_separator(part))
        return strcpy_d_string(file, part) ? 1 : 0;
    d_string *built = init_d_string(directory + strlen(part) + 2);
    if (built == nullptr)
        return 0;
    // The chain stops at the first step that fails, and file is written only by the last one.
    int ok = ncpy_d_string(built, list_path, directory) && d_string_add_char(built, separator) &&
             fast_strcat_d_string(built, part) && strcpy_d_string(file, get_buff_d_string(built));
    free_d_string(built);
    return ok ? 1 : 0;
}

// ---------------------------------------------------------------------------------------
// Whole files

int file_exists_gene(const char *path)
{
    if (path == nullptr)
        return 0;
    // Existence is tested by opening, so a file this process may not read counts as absent.
    FILE *file = fopen(path, "rb");
    if (file == nullptr)
        return 0;
    fclose(file);
    return 1;
}

int remove_file_gene(const char *path)
{
    if (path == nullptr)
        return -1;
    // On POSIX, remove also deletes an empty directory.
    return remove(path) == 0 ? 0 : -1;
}

// True when the path names the file already open on descriptor: writing it with "wb+"
// would truncate the source before a byte was read.
static bool same_file(int descriptor, const char *path)
{
    struct stat open_status {};
    struct stat path_status {};
    // A destination that does not exist yet fails stat and so counts as a different file.
    if (fstat(descriptor, &open_status) != 0 || stat(path, &path_status) != 0)
        return false;
    // Device and inode together identify a file, so hard links and symbolic links to the source
    // are caught as well as equal paths.
    return open_status.st_dev == path_status.st_dev && open_status.st_ino == path_status.st_ino;
}

// The copy itself; with sync the destination reaches the disk before success is told.
static int copy_file_checked(const char *source, const char *destination, bool sync)
{
    if (source == nullptr || destination == nullptr)
        return -1;
    FILE *in = fopen(source, "rb");
    if (in == nullptr)
        return -1;
    // Must come before the destination is opened, because "wb+" empties it at once.
    if (same_file(fileno(in), destination)) {
        fclose(in);
        return -1;
    }
    FILE *out = fopen(destination, "wb+");
    if (out == nullptr) {
        qv_diag(QV_DIAG_ERROR, "Unable to open file %s to write.\n", destination);
        fclose(in);
        return -1;
    }
    char chunk[QV_COPY_CHUNK];
    bool complete = true;
    for (;;) {
        const size_t n = fread(chunk, 1, sizeof chunk, in);
        // Written before the test for a short read, or the last partial chunk would be lost. An
        // empty source makes no write and still succeeds.
        if (n > 0 && fwrite(chunk, 1, n, out) != n) {
            complete = false;
            break;
        }
        if (n < sizeof chunk)
            break;   // end of file or a read error; ferror tells which
    }
    // Has to be asked before fclose, which ends the stream's life.
    if (ferror(in))
        complete = false;
    fclose(in);
    // fflush hands the buffered bytes to the system first; fdatasync on the descriptor would not
    // see them otherwise.
    if (fflush(out) != 0 || (sync && fdatasync(fileno(out)) != 0))
        complete = false;
    // Closing can still report a write error, so its result counts too. On failure the partial
    // destination stays; move_file_gene clears it up itself.
    if (fclose(out) != 0)
        complete = false;
    return complete ? 0 : -1;
}

int copy_large_file_gene(const char *source, const char *destination)
{
    return copy_file_checked(source, destination, false);
}

int copy_file_gene(const char *source, const char *destination)
{
    return copy_file_checked(source, destination, false);
}

int move_file_gene(const char *source, const char *destination)
{
    if (source == nullptr || destination == nullptr)
        return -1;
    // Any failed rename, not just one across file systems, falls through to the copy.
    if (rename(source, destination) == 0)
        return 0;
    errno = 0;
    if (copy_file_checked(source, destination, true) != 0) {
        // The source is whole; a partial copy would only mislead. Only a regular file
        // other than the source is removed (never a device the copy was pointed at).
        struct stat source_status {};
        struct stat destination_status {};
        // lstat does not follow a symbolic link, so a destination that is a link is not a regular
        // file here and stays.
        if (stat(source, &source_status) == 0 && lstat(destination, &destination_status) == 0 &&
            S_ISREG(destination_status.st_mode) &&
            (source_status.st_dev != destination_status.st_dev || source_status.st_ino != destination_status.st_ino))
            remove(destination);
        return -1;
    }
    // If the removal fails the result is -1 although the destination is complete, and both files
    // exist.
    return remove_file_gene(source);
}

int time_stamp_gene(FILE *stream)
{
    if (QV_FAILED(stream != nullptr))
        return -1;
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    // tm_mon counts from 0 and tm_year from 1900, hence the additions. Minutes and seconds are
    // padded to two digits, the hour is not: 9:05:07.
    return fprintf(stream, "%d/%d/%d %d:%2.2d:%2.2d\n", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900,
                   local.tm_hour, local.tm_min, local.tm_sec);
}

const char *detect_filename_format(const char *name)
{
    if (name == nullptr || name[0] == 0)
        return "txt";
    if (name[strlen(name) - 1] == '/')
        return "html";
    const char *extension = strrchr(name, '.');
    if (extension == nullptr)
        return "txt";
    // Four bytes only: ".html" and ".docx" fall under ".htm" and ".doc".
    static const struct {
        const char *extension;
        const char *format;
    } formats[] = {
        {".htm", "html"}, {".xml", "xml"}, {".sgm", "txt"}, {".pdf", "pdf"}, {".rtf", "rtf"}, {".doc", "doc"},
    };
    // The first match wins; an extension outside the list ends as "txt".
    for (const auto &f : formats)
        if (qv_strncasecmp(extension, f.extension, 4) == 0)
            return f.format;
    return "txt";
}

// ---------------------------------------------------------------------------------------
// Case conversion

unsigned char *create_upper_accentuated_table()
{
    // ISO 8859-1 capitals with accent, tilde, diaeresis or stroke, and EE.
    static const unsigned char accented[] = {
        0xD1, 0xC1, 0xC0, 0xC2, 0xC4, 0xC9, 0xC8, 0xCA, 0xCB, 0xCD, 0xCC, 0xCE,
        0xCF, 0xEE, 0xD3, 0xD2, 0xD4, 0xD6, 0xDA, 0xD9, 0xDB, 0xDC, 0xD8,
    };
    // Zeroed memory leaves every byte not listed above unmarked.
    auto *table = static_cast<unsigned char *>(qv_alloc0(256));
    if (table == nullptr)
        return nullptr;
    for (unsigned char byte : accented)
        table[byte] = 1;
    return table;
}

char *tolower_or_strcpy(char *destination, const char *source, const unsigned char *table)
{
    if (QV_FAILED(destination != nullptr) || QV_FAILED(source != nullptr))
        return destination;
    bool capital = false;
    bool marked = false;
    for (const char *p = source; *p != 0; p++) {
        // Bytes from 0x80 up would be negative indexes into the table where char is signed.
        const auto byte = static_cast<unsigned char>(*p);
        if (byte >= 'A' && byte <= 'Z')
            capital = true;
        else if (table != nullptr && table[byte] != 0)
            marked = true;
    }
    const size_t length = strlen(source);
    // One marked byte keeps the whole text as it is: "ABC" becomes "abc", but "ABC" followed by
    // 0xC9 is copied unchanged. With a null table nothing is marked and every 'A'..'Z' is lowered.
    if (capital && !marked) {
        // Runs through index length so that the terminator is copied as well; destination needs
        // length + 1 bytes.
        for (size_t i = 0; i <= length; i++) {
            const char c = source[i];
            destination[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
    } else if (destination != source) {
        memmove(destination, source, length + 1);
    }
    return destination;
}
