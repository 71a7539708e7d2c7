// Framed values and lines on a socket. Lengths announced by the peer are checked in 64
// bits against the caller's maximum before any room is made for them.
#include "qvskt/skt_frame.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "qvskt/bsockin.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"

namespace {

// n bytes; with a time-out every read waits first (the whole time-out each time) and one
// that runs out ends the call. The bytes that came, -1 on a read error.
int64_t read_whole(int socket, void *buffer, size_t n, uint32_t timeout)
{
    if (timeout == 0)
        return read_skt_size_t(socket, buffer, n);
    char *p = static_cast<char *>(buffer);
    // A short count is how a time-out or a closed peer shows: callers compare the result with n,
    // so 3 bytes out of 4 count as a failed length word.
    size_t done = 0;
    while (done < n) {
        // Set again for each read, because skt_wait takes the time it spent out of the budget.
        // Declared before the loop, one time-out would be shared by all the reads.
        uint32_t budget = timeout;
        if (skt_wait(socket, SKT_READABLE, &budget) != 1)
            break;
        // Asks for all that is still missing, since a stream may deliver a value in pieces: with 8
        // bytes wanted and 3 then 5 delivered, done goes 0, 3, 8.
        const int64_t got = skt_read_some(socket, p + done, n - done);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(done);
}

// One wait for writability (none for time-out 0), then all n bytes: true when they went.
bool write_whole(int socket, const void *bytes, size_t n, uint32_t timeout)
{
    if (timeout != 0 && skt_is_ready_to_write(socket, timeout) == 0)
        return false;
    return write_n_skt_size_t(socket, bytes, n) == static_cast<int64_t>(n);
}

// With time-out 0 the socket is not asked at all and the read that follows simply blocks.
bool ready_to_read(int socket, uint32_t timeout)
{
    return timeout == 0 || skt_is_ready_to_read(socket, timeout) != 0;
}

// The shifts work on the value and not on its memory, so the bytes are the same on any host: 300
// goes out as 00 00 01 2C, and -1 cast to uint32_t as FF FF FF FF.
void put_big_endian(unsigned char *out, uint32_t value)
{
    out[0] = static_cast<unsigned char>(value >> 24);
    out[1] = static_cast<unsigned char>(value >> 16);
    out[2] = static_cast<unsigned char>(value >> 8);
    out[3] = static_cast<unsigned char>(value);
}

// Each byte is widened before its shift. Left as unsigned char it would be promoted to int, where
// 0x80 << 24 does not fit.
uint32_t get_big_endian(const unsigned char *in)
{
    return static_cast<uint32_t>(in[0]) << 24 | static_cast<uint32_t>(in[1]) << 16 |
           static_cast<uint32_t>(in[2]) << 8 | static_cast<uint32_t>(in[3]);
}

// A length word whose four bytes all came: true with the signed value in *length.
bool read_length_word(int socket, uint32_t timeout, int64_t *length)
{
    // The word passes through int32_t before it is widened, so FF FF FF FF becomes -1 and not
    // 4294967295. A short word leaves *length untouched.
    unsigned char word[4];
    if (read_whole(socket, word, 4, timeout) != 4)
        return false;
    *length = static_cast<int32_t>(get_big_endian(word));
    return true;
}

// A length outside 0 .. max: the stream can no longer be trusted, nothing more is read.
bool refused_length(int socket, int64_t length, uint32_t max_length)
{
    // The cap leaves room for the NUL: n + 1 still fits in an int32_t even when the caller's
    // maximum is UINT32_MAX. With a maximum of 1000, the lengths 0 and 1000 pass while -1 and 1001
    // are refused.
    const int64_t most = std::min<int64_t>(max_length, INT32_MAX - 1);
    if (length >= 0 && length <= most)
        return false;
    skt_shutdown(socket, SKT_SHUT_RDWR);
    return true;
}

// n announced bytes into s with a NUL after them: true when all came.
bool read_counted_bytes(int socket, d_string *s, int64_t n, uint32_t timeout)
{
    // Room for the NUL is made before the payload is read, so the terminator stored at [got] stays
    // inside the buffer even when all n bytes come.
    if (d_string_adjust_size(s, static_cast<uint64_t>(n) + 1) == 0)
        return false;
    int64_t got = read_whole(socket, get_buff_d_string(s), static_cast<size_t>(n), timeout);
    // A read error gives -1, which must not become an index, so s ends up empty. After a time-out
    // or an early close the part that came is kept with its true length, though the result is
    // false.
    if (got < 0)
        got = 0;
    get_buff_d_string(s)[got] = '\0';
    set_last_char_pos_d_string(s, static_cast<uint64_t>(got));
    return got == n;
}

// Sends the bytes as they lie in memory, with no swapping, unlike the network longs. Both ends
// must therefore agree on the byte order and the size of T.
template <class T> int32_t write_host_order(int socket, T value)
{
    return write_n_skt(socket, &value, sizeof value);
}

template <class T> T read_host_order(int socket, uint32_t timeout)
{
    T value;
    // A partly filled value is dropped and 0 returned in its place, so the result alone does not
    // tell a failure from a 0 that was sent.
    if (read_whole(socket, &value, sizeof value, timeout) != static_cast<int64_t>(sizeof value))
        return 0;
    return value;
}

template <class T> int write_host_order_with_timeout(int socket, uint32_t timeout, T value)
{
    return write_whole(socket, &value, sizeof value, timeout) ? 1 : 0;
}

template <class T> T read_host_order_with_timeout(int socket, uint32_t timeout)
{
    return ready_to_read(socket, timeout) ? read_host_order<T>(socket, timeout) : 0;
}

// End of stream and read error both give 0; the line readers built on this stop in either case.
int read_one_byte(int socket, unsigned char *byte)
{
    return skt_read_some(socket, byte, 1) == 1 ? 1 : 0;
}

// Only CRs at the very end go: "a\rb\r\r", 5 bytes long, becomes "a\rb" with 3. The stored length
// and the NUL are moved together, because s is read both by length and as a C string.
void remove_trailing_crs(d_string *s)
{
    uint64_t n = last_c_d_string(s);
    while (n > 0 && get_buff_d_string(s)[n - 1] == '\r')
        n--;
    if (n != last_c_d_string(s)) {
        set_last_char_pos_d_string(s, n);
        get_buff_d_string(s)[n] = '\0';
    }
}

// Trimming comes first, so a line made only of CRs counts as empty and is not logged. It also
// happens without a log, so the caller gets the same text whether logging is on or off.
void log_line(d_string *s, int log_flag, FILE *log)
{
    remove_trailing_crs(s);
    if (log != nullptr && log_flag != 0 && last_c_d_string(s) > 0)
        skt_write_timestamp_log(log, get_buff_d_string(s), time(nullptr));
}

// One byte of a timed line reader: 1 with the byte, 0 on time-out, end or error.
int next_line_byte(int socket, uint32_t *budget, unsigned char *byte)
{
    // The caller sets the kind of limit by where it declares the budget: inside its loop each byte
    // gets the full time, outside it the bytes share one, and a null budget waits without limit.
    return skt_wait(socket, SKT_READABLE, budget) == 1 && read_one_byte(socket, byte) == 1 ? 1 : 0;
}

}  // namespace

// ---------------------------------------------------------------- integers, floats, doubles
int32_t skt_write_network_long(int socket, int32_t value)
{
    unsigned char word[4];
    put_big_endian(word, static_cast<uint32_t>(value));
    return write_n_skt(socket, word, 4);
}

int32_t skt_read_network_long(int socket)
{
    int64_t value;
    // Here the word is a plain value and not a length, so negative numbers pass and no maximum
    // applies.
    return read_length_word(socket, 0, &value) ? static_cast<int32_t>(value) : static_cast<int32_t>(QV_NONE);
}

int skt_write_network_long_with_timeout(int socket, int32_t value, uint32_t timeout)
{
    unsigned char word[4];
    put_big_endian(word, static_cast<uint32_t>(value));
    return write_whole(socket, word, 4, timeout) ? 1 : 0;
}

int32_t skt_read_network_long_with_timeout(int socket, uint32_t timeout)
{
    int64_t value;
    if (!ready_to_read(socket, timeout) || !read_length_word(socket, timeout, &value))
        return static_cast<int32_t>(QV_NONE);
    return static_cast<int32_t>(value);
}

int32_t skt_write_float(int socket, float value) { return write_host_order(socket, value); }
int32_t skt_write_double(int socket, double value) { return write_host_order(socket, value); }
float skt_read_float(int socket) { return read_host_order<float>(socket, 0); }
double skt_read_double(int socket) { return read_host_order<double>(socket, 0); }

int skt_write_float_with_timeout(int socket, uint32_t timeout, float value)
{
    return write_host_order_with_timeout(socket, timeout, value);
}

int skt_write_double_with_timeout(int socket, uint32_t timeout, double value)
{
    return write_host_order_with_timeout(socket, timeout, value);
}

float skt_read_float_with_timeout(int socket, uint32_t timeout)
{
    return read_host_order_with_timeout<float>(socket, timeout);
}

double skt_read_double_with_timeout(int socket, uint32_t timeout)
{
    return read_host_order_with_timeout<double>(socket, timeout);
}

// ---------------------------------------------------------------- strings and blobs
int skt_write_blob_with_length_with_timeout(int socket, int32_t n, const void *bytes, uint32_t timeout)
{
    // A null pointer is accepted only together with n == 0, which is how an absent text gets
    // through as an empty string.
    if (n < 0 || (n > 0 && bytes == nullptr))
        return 0;
    unsigned char word[4];
    put_big_endian(word, static_cast<uint32_t>(n));
    // The length and the payload are two writes, each with its own wait. A zero length stops after
    // the first, so bytes is not touched then.
    if (!write_whole(socket, word, 4, timeout))
        return 0;
    if (n == 0)
        return 1;
    return write_whole(socket, bytes, static_cast<size_t>(n), timeout) ? 1 : 0;
}

int skt_write_blob_with_length(int socket, int32_t n, const void *bytes)
{
    return skt_write_blob_with_length_with_timeout(socket, n, bytes, 0);
}

int skt_write_string_with_length_with_timeout(int socket, const char *text, uint32_t timeout)
{
    const size_t n = text == nullptr ? 0 : strlen(text);
    // The length word is signed, so a larger n would turn negative in the cast below. A reader
    // with the default maximum already refuses anything above 67108864 bytes.
    if (n > static_cast<size_t>(INT32_MAX))
        return 0;
    return skt_write_blob_with_length_with_timeout(socket, static_cast<int32_t>(n), text, timeout);
}

int skt_write_string_with_length(int socket, const char *text)
{
    return skt_write_string_with_length_with_timeout(socket, text, 0);
}

const char *skt_read_string_with_length_with_timeout(int socket, d_string *s, uint32_t timeout, uint32_t max_length)
{
    clear_d_string(s);
    // This wait is separate from those inside read_length_word so that a time-out with nothing
    // received gives null, while a length word cut short gives the empty text. A closed peer
    // counts as ready and so takes the second way.
    if (!ready_to_read(socket, timeout))
        return nullptr;
    int64_t n;
    if (!read_length_word(socket, timeout, &n))
        return get_buff_d_string(s);
    if (refused_length(socket, n, max_length))
        return nullptr;
    // Must return before the next wait: no payload follows a zero length, and waiting for one
    // would use up the time-out or react to the next value.
    if (n == 0)
        return get_buff_d_string(s);
    if (!ready_to_read(socket, timeout) || !read_counted_bytes(socket, s, n, timeout))
        return nullptr;
    return get_buff_d_string(s);
}

const char *skt_read_string_with_length(int socket, d_string *s, uint32_t max_length)
{
    return skt_read_string_with_length_with_timeout(socket, s, 0, max_length);
}

int32_t skt_read_blob_with_length_with_timeout(int socket, d_string *s, uint32_t timeout, uint32_t max_length)
{
    clear_d_string(s);
    int64_t n;
    if (!ready_to_read(socket, timeout) || !read_length_word(socket, timeout, &n))
        return 0;
    // refused_length stands first because it also shuts the connection down. A zero length gives
    // the same result 0 but leaves the connection open.
    if (refused_length(socket, n, max_length) || n == 0)
        return 0;
    if (!ready_to_read(socket, timeout) || !read_counted_bytes(socket, s, n, timeout))
        return 0;
    // The cast loses nothing, as refused_length let through at most INT32_MAX - 1.
    return static_cast<int32_t>(n);
}

int32_t skt_read_blob_with_length(int socket, d_string *s, uint32_t max_length)
{
    return skt_read_blob_with_length_with_timeout(socket, s, 0, max_length);
}

// ---------------------------------------------------------------- interchange framing
int skt_write_iff_uint32_with_timeout(int socket, uint32_t timeout, uint32_t value)
{
    unsigned char word[4];
    put_big_endian(word, value);
    if (timeout == 0)
        return write_n_skt(socket, word, 4);
    // A failure at the fourth byte means three have already gone; the -1 does not say how many.
    for (unsigned char byte : word)
        if (skt_is_ready_to_write(socket, timeout) == 0 || write_n_skt(socket, &byte, 1) != 1)
            return -1;
    return 4;
}

int skt_read_iff_uint32_with_timeout(int socket, uint32_t timeout, uint32_t *value)
{
    unsigned char word[4];
    if (timeout == 0) {
        if (read_skt(socket, word, 4) != 4)
            return -1;
    } else {
        // The reference lets each byte land straight in word, and *value is assigned only once all
        // four are there.
        for (unsigned char &byte : word) {
            uint32_t budget = timeout;
            if (next_line_byte(socket, &budget, &byte) != 1)
                return -1;
        }
    }
    *value = get_big_endian(word);
    return 4;
}

int64_t skt_write_iff_utf8_with_timeout(int socket, uint32_t timeout, const char *text)
{
    const size_t n = text == nullptr ? 0 : strlen(text);
    // The size is tested first, so a text too long for 32 bits is turned away before the cast
    // could shorten its length and before anything is sent.
    if (n > UINT32_MAX || skt_write_iff_uint32_with_timeout(socket, timeout, static_cast<uint32_t>(n)) != 4)
        return -1;
    if (timeout == 0)
        return write_n_skt_size_t(socket, text, n);
    for (size_t i = 0; i < n; i++)
        if (skt_is_ready_to_write(socket, timeout) == 0 || write_n_skt(socket, text + i, 1) != 1)
            return -1;
    return static_cast<int64_t>(n);
}

int64_t skt_read_iff_utf8_with_timeout(int socket, uint32_t timeout, d_string *s, uint32_t max_length)
{
    uint32_t n;
    // The length is unsigned here: FF FF FF FF is 4294967295 and is refused for its size, not its
    // sign. s has not been cleared yet, so it keeps its old content on this failure.
    if (skt_read_iff_uint32_with_timeout(socket, timeout, &n) != 4 || refused_length(socket, n, max_length))
        return -1;
    clear_d_string(s);
    if (d_string_adjust_size(s, static_cast<uint64_t>(n) + 1) == 0)
        return -1;
    char *buffer = get_buff_d_string(s);
    if (timeout == 0) {
        if (read_skt_size_t(socket, buffer, n) != static_cast<int64_t>(n))
            return -1;
    } else {
        for (uint32_t i = 0; i < n; i++) {
            uint32_t budget = timeout;
            if (next_line_byte(socket, &budget, reinterpret_cast<unsigned char *>(buffer + i)) != 1)
                return -1;
        }
    }
    buffer[n] = '\0';
    set_last_char_pos_d_string(s, n);
    // The count includes the NUL, so an empty text gives 1. For "abc" this returns 4 where the
    // writer returned 3.
    return static_cast<int64_t>(n) + 1;
}

// ---------------------------------------------------------------- lines
int skt_fgets(d_string *s, int socket)
{
    clear_d_string(s);
    unsigned char byte;
    // When the stream ends without an LF the result is 0, but the bytes that came stay in s.
    while (read_one_byte(socket, &byte) == 1) {
        if (byte == '\n')
            return 1;
        if (d_string_add_char(s, byte) == 0)
            return 0;
    }
    return 0;
}

int64_t skt_fgets_return_size(d_string *s, int socket)
{
    // An empty line gives 0, which keeps it apart from the -1 of a line that was not finished.
    return skt_fgets(s, socket) == 1 ? static_cast<int64_t>(last_c_d_string(s)) : -1;
}

int skt_fgets_chop(d_string *s, int socket)
{
    clear_d_string(s);
    unsigned char byte;
    bool started = false;
    while (read_one_byte(socket, &byte) == 1) {
        const bool ends = byte == '\0' || byte == '\n' || byte == '\r';
        // From "\r\nabc\r\n" the first two bytes are skipped and the CR after "abc" ends the line.
        // The last LF stays on the socket, where the next call skips it as a leading line end.
        if (ends && started)
            return 1;
        if (ends)
            continue;
        started = true;
        if (d_string_add_char(s, byte) == 0)
            return 0;
    }
    return 0;
}

int skt_fgets_with_timeout(d_string *s, int socket, uint32_t timeout)
{
    clear_d_string(s);
    for (;;) {
        // Fresh for each byte, so the limit is on the gap between bytes and not on the line: "abc"
        // and its LF may take up to four time-outs.
        uint32_t budget = timeout;
        unsigned char byte;
        if (next_line_byte(socket, &budget, &byte) == 0)
            return 0;
        if (byte == '\n')
            return 1;
        if (d_string_add_char(s, byte) == 0)
            return 0;
    }
}

int skt_fgets_without_timeout(d_string *s, int socket)
{
    clear_d_string(s);
    for (;;) {
        unsigned char byte;
        // The null budget waits until something can be read, so unlike skt_fgets this also works
        // on a non-blocking socket that has nothing to give yet.
        if (next_line_byte(socket, nullptr, &byte) == 0)
            return 0;
        if (byte == '\n')
            return 1;
        if (d_string_add_char(s, byte) == 0)
            return 0;
    }
}

int skt_fgets_with_timeout_chomp(d_string *s, int socket, uint32_t timeout)
{
    clear_d_string(s);
    // Declared outside the loop so that skt_wait's deductions add up: of 2000000 microseconds, a
    // first byte after 1500000 leaves 500000 for the rest. Skipped line ends spend from it too.
    uint32_t budget = timeout;
    for (;;) {
        unsigned char byte;
        if (next_line_byte(socket, &budget, &byte) == 0)
            return 0;
        if (byte == '\r' || byte == '\n') {
            if (last_c_d_string(s) > 0)
                return 1;
            continue;
        }
        if (d_string_add_char(s, byte) == 0)
            return 0;
    }
}

int skt_fgets_with_log(d_string *s, int socket, FILE *log)
{
    const int read = skt_fgets(s, socket);
    if (log != nullptr && read == 1 && last_c_d_string(s) > 0) {
        // Written by length, so a NUL inside the line does not cut the record short.
        fwrite(get_buff_d_string(s), 1, last_c_d_string(s), log);
        fputc('\n', log);
        fflush(log);
    }
    return read;
}

int skt_read_token(d_string *s, const char *delimiter, int socket)
{
    clear_d_string(s);
    // With an empty delimiter the loop does not run: the result is 1 and nothing is read.
    const size_t length = strlen(delimiter);
    size_t matched = 0;
    unsigned char byte;
    while (matched < length) {
        if (read_one_byte(socket, &byte) == 0) {
            // The stream ended inside a partial match: those bytes were data after all.
            memcat_d_string(s, delimiter, matched);
            return 0;
        }
        if (byte == static_cast<unsigned char>(delimiter[matched])) {
            matched++;
            continue;
        }
        // The bytes held back as a possible delimiter turn out to be data and go in ahead of the
        // new byte. With delimiter "\r\n" and input "a\rb\r\n", the first CR is held, then stored
        // when b arrives, and s ends as "a\rb".
        if (memcat_d_string(s, delimiter, matched) == 0 || d_string_add_char(s, byte) == 0)
            return 0;
        matched = 0;
    }
    return 1;
}

// ---------------------------------------------------------------- time-stamped logs
void skt_write_timestamp_log(FILE *log, const char *line, time_t when)
{
    tm local{};
    localtime_r(&when, &local);
    fprintf(log, "TIME=%.2d/%.2d/%.4d %.2d:%.2d:.%2d\n", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900,
            local.tm_hour, local.tm_min, local.tm_sec);
    fputs(line, log);
    fputc('\n', log);
    fflush(log);
}

int skt_fgets_with_timeout_with_timestamp_log(d_string *s, int socket, uint32_t timeout, int log_flag, FILE *log)
{
    const int read = skt_fgets_with_timeout(s, socket, timeout);
    // Runs whatever read says, so a part received before a time-out is logged too.
    log_line(s, log_flag, log);
    return read;
}

int skt_fgets_without_timeout_with_timestamp_log(d_string *s, int socket, int log_flag, FILE *log)
{
    const int read = skt_fgets_without_timeout(s, socket);
    log_line(s, log_flag, log);
    return read;
}

int fast_skt_fgets_with_timeout_with_timestamp_log(d_string *s, bsockin *reader, uint32_t timeout, int log_flag,
                                                   FILE *log)
{
    // The buffered reader reports success as 0; this turns it into the 1 or 0 of the other line
    // readers.
    const int read = read_line_with_timeout_bsockin(reader, s, timeout) == 0 ? 1 : 0;
    log_line(s, log_flag, log);
    return read;
}

int skt_write_with_timeout_with_log(int socket, const char *text, uint32_t timeout, int log_flag, FILE *log)
{
    const int written = skt_write_with_timeout(socket, text, timeout);
    // The text is logged whether or not the write succeeded, so the record shows what was to be
    // sent.
    if (log != nullptr && log_flag != 0) {
        fputs(text, log);
        fputc('\n', log);
        fflush(log);
    }
    return written;
}
