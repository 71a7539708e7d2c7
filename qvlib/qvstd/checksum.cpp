// Checksummed resource files: the additive checksum, the stamping of a file (a new file
// renamed over the old one, so a failure never leaves a half-written resource) and the
// check the loaders run before reading.
#include "qvstd/checksum.h"

#include <cstdio>
#include <cstdlib>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"

int32_t qv_do_checksum = 1;

static const char kUnableToOpen[] = "Unable to open %s.";
static const char kUnableToWrite[] = "Unable to write %s.";

constexpr uint32_t QV_CHECKSUM_MODULUS = 100000000;
constexpr uint32_t QV_CHECKSUM_FACTOR = 347;
constexpr size_t QV_CHECKSUM_CHUNK = 65536;   // bytes per read while summing a file

void set_checksum(int value)
{
    qv_do_checksum = value;
}

// The running sum carried on over more bytes, so files are summed chunk by chunk.
static uint32_t continue_checksum(uint32_t checksum, const unsigned char *bytes, size_t length)
{
    for (size_t i = 0; i < length; i++)
        checksum = (checksum + QV_CHECKSUM_FACTOR * bytes[i] + QV_CHECKSUM_FACTOR) % QV_CHECKSUM_MODULUS;
    return checksum;
}

uint32_t compute_checksum_buff(const char *buffer, uint32_t length)
{
    if (buffer == nullptr)
        return 0;
    return continue_checksum(0, reinterpret_cast<const unsigned char *>(buffer), length);
}

// Sums the rest of the stream; false on a read error.
static bool checksum_rest_of_file(FILE *file, uint32_t *checksum)
{
    unsigned char chunk[QV_CHECKSUM_CHUNK];
    uint32_t sum = 0;
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, file)) > 0)
        sum = continue_checksum(sum, chunk, n);
    *checksum = sum;
    return ferror(file) == 0;
}

// Copies the rest of in to out, summing it; false on a read or write error.
static bool copy_and_checksum(FILE *in, FILE *out, uint32_t *checksum)
{
    unsigned char chunk[QV_CHECKSUM_CHUNK];
    uint32_t sum = 0;
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, in)) > 0) {
        sum = continue_checksum(sum, chunk, n);
        if (fwrite(chunk, 1, n, out) != n)
            return false;
    }
    *checksum = sum;
    return ferror(in) == 0;
}

// Writes the stamped copy of in (positioned at its start) to a new file beside target and
// renames it over target. False, with nothing changed, when any step fails.
static bool write_stamped_copy(FILE *in, const char *target)
{
    d_string *name = init_sprintf_d_string("%s.XXXXXX", target);
    if (name == nullptr)
        return false;
    char *temp = get_buff_d_string(name);
    const int descriptor = mkstemp(temp);
    if (descriptor < 0) {
        free_d_string(name);
        return false;
    }
    FILE *out = fdopen(descriptor, "wb");
    if (out == nullptr) {
        close(descriptor);
        unlink(temp);
        free_d_string(name);
        return false;
    }
    // The stamped file replaces the old one: keep its permissions (mkstemp gives 0600).
    struct stat status {};
    bool ok = fstat(fileno(in), &status) == 0 && fchmod(descriptor, status.st_mode & 07777) == 0;
    uint32_t checksum = 0;
    // The header's checksum is known only after the content: write a placeholder first.
    ok = ok && qv_write_int32_t(out, QV_CHECKSUM_MAGIC) && qv_write_int32_t(out, 0) &&
         copy_and_checksum(in, out, &checksum) && fseek(out, 4, SEEK_SET) == 0 &&
         qv_write_int32_t(out, static_cast<int32_t>(checksum)) && fflush(out) == 0 && fdatasync(descriptor) == 0;
    if (fclose(out) != 0)
        ok = false;
    ok = ok && rename(temp, target) == 0;
    if (!ok)
        unlink(temp);
    free_d_string(name);
    return ok;
}

void qv_make_checksum(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return;
    FILE *in = fopen(path, "rb");
    if (in == nullptr) {
        QV_RAISE(QV_ERR_ERROR, kUnableToOpen, path);
        return;
    }
    // A stamped file stamped again would carry two headers and fail every later check.
    int32_t magic = 0;
    int32_t stored = 0;
    if (qv_try_read_int32_t(in, &magic) && qv_try_read_int32_t(in, &stored) && magic == QV_CHECKSUM_MAGIC) {
        p_fclose(in);
        return;
    }
    rewind(in);
    // Stamp the link's target rather than replacing the link with a regular file.
    char resolved[PATH_MAX];
    const bool ok = write_stamped_copy(in, realpath(path, resolved) != nullptr ? resolved : path);
    p_fclose(in);
    if (!ok)
        QV_RAISE(QV_ERR_ERROR, kUnableToWrite, path);
}

int qv_checksum_filename(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return QV_CHECKSUM_ABSENT;
    FILE *in = fopen(path, "rb");
    if (in == nullptr) {
        QV_RAISE(QV_ERR_ERROR, kUnableToOpen, path);
        return QV_CHECKSUM_ABSENT;
    }
    int32_t magic = 0;
    int32_t stored = 0;
    int result = QV_CHECKSUM_ABSENT;
    // Both words must be there: a file shorter than 8 bytes never counts as stamped.
    if (qv_try_read_int32_t(in, &magic) && qv_try_read_int32_t(in, &stored) && magic == QV_CHECKSUM_MAGIC) {
        uint32_t checksum = 0;
        const bool read = checksum_rest_of_file(in, &checksum);
        result = read && checksum == static_cast<uint32_t>(stored) ? QV_CHECKSUM_MATCH : QV_CHECKSUM_MISMATCH;
    }
    p_fclose(in);
    return result;
}
