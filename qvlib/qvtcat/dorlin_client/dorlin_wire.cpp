// dorlin_wire: how the categories and concepts server client reads reply lines and writes
// commands. The socket stays non-blocking while the client holds it, and every wait takes
// its time from a budget, so neither a silent server nor one that stops reading can hold
// the calling thread past its time-out. Received bytes are buffered in the client: only
// these readers take bytes from the connection.
#include <cstdio>
#include <cstring>

#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvtcat/dorlin_client/dorlin_client.h"
#include "qvtcat/dorlin_client/dorlin_reply_parse.h"
#include "qvtcat/dorlin_client/dorlin_wire.h"

namespace {

// The next received byte, waiting within *budget when none is buffered: 1, or 0 at the end
// of the connection, on a time-out or a failed read.
int fill_input(dorlin_client *client, uint32_t *budget)
{
    if (client->input_start < client->input_end)
        return 1;
    client->input_start = client->input_end = 0;
    char *buffer = get_buff_d_string(client->input);
    for (;;) {
        // The wait comes first, so that even a blocking descriptor never blocks past the budget.
        if (skt_wait(client->socket, SKT_READABLE, budget) != 1)
            return 0;
        const int64_t got = skt_read_some(client->socket, buffer, DORLIN_INPUT_SIZE);
        if (got > 0) {
            client->input_end = static_cast<uint32_t>(got);
            return 1;
        }
        if (got == 0 || !skt_transfer_may_retry())
            return 0;
    }
}

bool ends_line(dorlin_line_mode mode, char c)
{
    switch (mode) {
    case dorlin_line_mode::chop:
        return c == '\0' || c == '\r' || c == '\n';
    case dorlin_line_mode::chomp:
        return c == '\r' || c == '\n';
    case dorlin_line_mode::raw:
        return c == '\n';
    }
    return true;
}

}  // namespace

int read_line_mode_dorlin_client(dorlin_client *client, dorlin_line_mode mode, uint32_t timeout)
{
    if (client == nullptr || client->line == nullptr)
        return 0;
    clear_d_string(client->line);
    if (client->socket <= 0 || client->input == nullptr)
        return 0;
    uint32_t budget = timeout;
    bool started = mode == dorlin_line_mode::raw;   // the raw reader skips nothing
    for (;;) {
        if (fill_input(client, &budget) == 0)
            return 0;
        const char *buffer = get_buff_d_string(client->input);
        uint32_t at = client->input_start;
        const uint32_t end = client->input_end;
        if (!started) {
            while (at < end && ends_line(mode, buffer[at]))
                at++;
            client->input_start = at;
            if (at == end)
                continue;
            started = true;
        }
        uint32_t stop = at;
        while (stop < end && !ends_line(mode, buffer[stop]))
            stop++;
        if (last_c_d_string(client->line) + (stop - at) > DORLIN_MAX_LINE)
            return 0;   // the caller closes: the rest of the line is never taken
        if (stop > at && memcat_d_string(client->line, buffer + at, stop - at) == 0)
            return 0;
        if (stop < end) {
            client->input_start = stop + 1;   // the terminator goes, nothing after it
            return 1;
        }
        client->input_start = end;
    }
}

int read_line_dorlin_client(dorlin_client *client)
{
    return client != nullptr ? read_line_mode_dorlin_client(client, dorlin_line_mode::chop, client->read_timeout)
                             : 0;
}

int read_raw_line_dorlin_client(dorlin_client *client)
{
    return client != nullptr ? read_line_mode_dorlin_client(client, dorlin_line_mode::raw, client->read_timeout)
                             : 0;
}

const char *line_dorlin_client(const dorlin_client *client)
{
    return client != nullptr && client->line != nullptr ? get_buff_d_string(client->line) : "";
}

const char *read_named_line_dorlin_client(dorlin_client *client, const char *prefix)
{
    if (client == nullptr || prefix == nullptr || read_line_dorlin_client(client) != 1)
        return nullptr;
    const char *line = line_dorlin_client(client);
    const size_t n = strlen(prefix);
    return strncmp(line, prefix, n) == 0 ? line + n : nullptr;
}

int read_count_line_dorlin_client(dorlin_client *client, const char *prefix, uint32_t *count)
{
    if (client == nullptr || prefix == nullptr || read_line_dorlin_client(client) != 1)
        return 0;
    return scan_count_dorlin_reply(line_dorlin_client(client), prefix, count) == 0 ? 1 : 0;
}

int has_line_break_dorlin_client(const char *text)
{
    return text != nullptr && strpbrk(text, "\r\n") != nullptr ? 1 : 0;
}

int write_bytes_dorlin_client(dorlin_client *client, const void *bytes, uint64_t n, uint32_t timeout)
{
    if (client == nullptr || client->socket <= 0 || (bytes == nullptr && n > 0))
        return 0;
    const char *at = static_cast<const char *>(bytes);
    uint32_t budget = timeout;
    while (n > 0) {
        const int64_t sent = skt_write_some(client->socket, at, n);
        if (sent > 0) {
            at += sent;
            n -= static_cast<uint64_t>(sent);
            continue;
        }
        if (sent < 0 && !skt_transfer_may_retry())
            return 0;
        if (skt_wait(client->socket, SKT_WRITABLE, &budget) != 1)
            return 0;
    }
    return 1;
}

int vsprintf_command_dorlin_client(dorlin_client *client, uint32_t timeout, const char *format, va_list args)
{
    if (client == nullptr || client->line == nullptr || format == nullptr || client->socket <= 0)
        return 0;
    // Room for the whole command first: the buffer never moves once a value (an upload's
    // password) is in it, so the one wipe of the line reaches every copy.
    va_list measure;
    va_copy(measure, args);
    const int needed = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    clear_d_string(client->line);
    if (needed < 0 || d_string_adjust_size(client->line, static_cast<uint64_t>(needed) + 2) == 0)
        return 0;
    append_vsprintf_d_string(client->line, format, args);
    const char *text = get_buff_d_string(client->line);
    const uint64_t length = last_c_d_string(client->line);
    // One command, one line: a CR or LF anywhere before the final line feed came from a value.
    if (length == 0 || text[length - 1] != '\n' || strcspn(text, "\r\n") != length - 1)
        return 0;
    return write_bytes_dorlin_client(client, text, length, timeout);
}

int sprintf_command_dorlin_client(dorlin_client *client, const char *format, ...)
{
    if (client == nullptr)
        return 0;
    va_list args;
    va_start(args, format);
    const int written = vsprintf_command_dorlin_client(client, client->read_timeout, format, args);
    va_end(args);
    return written;
}

int sprintf_command_with_timeout_dorlin_client(dorlin_client *client, uint32_t timeout, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int written = vsprintf_command_dorlin_client(client, timeout, format, args);
    va_end(args);
    return written;
}

int send_document_dorlin_client(dorlin_client *client, const char *bytes, uint64_t n)
{
    if (client == nullptr || n > UINT32_MAX || (bytes == nullptr && n > 0))
        return 0;
    return sprintf_command_dorlin_client(client, "DOCUMENT$ %u\n", static_cast<uint32_t>(n)) != 0 &&
                   write_bytes_dorlin_client(client, bytes, n, client->read_timeout) != 0
               ? 1
               : 0;
}

void wipe_line_dorlin_client(dorlin_client *client)
{
    if (client != nullptr && client->line != nullptr)
        clean_d_string(client->line);
}

void close_connection_dorlin_client(dorlin_client *client)
{
    if (client == nullptr)
        return;
    if (client->socket > 0)
        skt_close(client->socket);
    client->socket = -1;
    client->input_start = client->input_end = 0;
}

int close_unless_kept_dorlin_client(dorlin_client *client)
{
    if (client == nullptr)
        return -1;
    if (client->keep_connection == 0)
        close_connection_dorlin_client(client);
    return 0;
}

int fail_dorlin_client(dorlin_client *client)
{
    close_connection_dorlin_client(client);
    return -1;
}
