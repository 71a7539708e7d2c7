// Preprocessor plug-ins: both ends of the pipe protocol.
#include "qvix/build/preprocessor_plugin.h"

#include <cstring>
#include <new>

#include "qvix/index/rux.h"
#include "qvstd/binio.h"
#include "qvstd/child_process.h"
#include "qvstd/pup_exception.h"

namespace {

// Sends one text frame: the length as an int32, then the bytes. Gives 1 when both went out, 0
// otherwise. An empty text is the length 0 alone, which read_text turns back into an empty string.
int write_text(FILE *file, const void *bytes, uint64_t length)
{
    // The length travels as a signed int32 and read_text refuses a negative one, so a longer text
    // is refused before its length is written.
    if (length > INT32_MAX)
        return 0;
    return qv_write_int32_t(file, static_cast<int32_t>(length)) == 1 &&
        (length == 0 || std::fwrite(bytes, 1, length, file) == length);
}

// Reads a length-prefixed text into out as it arrives, so a false length allocates no more
// than the bytes really sent.
int read_text(FILE *file, d_string *out)
{
    int32_t length = 0;
    if (qv_try_read_int32_t(file, &length) != 1 || length < 0)
        return 0;
    clear_d_string(out);
    char chunk[4096];
    uint64_t left = static_cast<uint64_t>(length);
    while (left > 0) {
        // The last piece may be shorter: 10000 bytes are asked for as 4096, 4096 and 1808.
        const size_t want = left < sizeof chunk ? static_cast<size_t>(left) : sizeof chunk;
        const size_t got = std::fread(chunk, 1, want, file);
        if (got > 0 && memcat_d_string(out, chunk, got) != 1)
            return 0;
        // fread comes up short only at the end of the stream or on an error, so the text is
        // incomplete. What arrived stays in out, and the caller must drop it.
        if (got != want)
            return 0;
        left -= got;
    }
    return 1;
}

}  // namespace

rux_doc_preprocessor_plugin *open_rux_doc_preprocessor_plugin(const char *command_line)
{
    // A line without a word names no program: nothing to start, nothing to raise.
    if (command_line == nullptr || command_line[std::strspn(command_line, " \t\r\n")] == '\0')
        return nullptr;
    FILE *to = nullptr;
    FILE *from = nullptr;
    if (qvpopen_cl(&to, &from, nullptr, command_line) == 0)
        return nullptr;
    // setvbuf has to come before the first transfer on a stream, hence before the greeting is
    // read.
    std::setvbuf(to, nullptr, _IONBF, 0);
    std::setvbuf(from, nullptr, _IONBF, 0);
    int32_t greeting = 0;
    // Waits until the program writes its greeting; one that exits without a word ends the stream
    // and fails here.
    if (qv_try_read_int32_t(from, &greeting) != 1) {
        p_fclose_rux(to);
        p_fclose_rux(from);
        return nullptr;
    }
    auto *plugin = new (std::nothrow) rux_doc_preprocessor_plugin{greeting, to, from};
    // No record took over the streams, so they are closed here.
    if (plugin == nullptr) {
        p_fclose_rux(to);
        p_fclose_rux(from);
    }
    return plugin;
}

int32_t apply_rux_doc_preprocessor_plugin(rux_doc_preprocessor_plugin *plugin, const char *extension,
                                          const d_string *content, d_string *out)
{
    if (QV_FAILED(plugin != nullptr && extension != nullptr && content != nullptr && out != nullptr))
        return 0;
    int sent = 0;
    {
        qv_pipe_signal_hold held;
        // The order is the one the plug-in loop reads in, and the chain stops at the first failed
        // write. The whole request goes out before any answer is read, so a plug-in has to take in
        // the content before it writes a long result, or both sides could block on full pipes.
        sent = qv_write_int32_t(plugin->to_plugin, 1) == 1 &&
            write_text(plugin->to_plugin, extension, std::strlen(extension)) == 1 &&
            write_text(plugin->to_plugin, get_buff_d_string(content), last_c_d_string(content)) == 1 &&
            std::fflush(plugin->to_plugin) == 0;
    }
    int32_t status = 0;
    // After a failed send no status is read: the plug-in may still be waiting for the rest of the
    // request.
    if (!sent || qv_try_read_int32_t(plugin->from_plugin, &status) != 1) {
        QV_RAISE(0, "Document preprocessor plugin does not answer.");
        return 0;
    }
    // No text follows a status of 0, so reading on would wait for bytes that are not coming.
    if (status == 0)
        return 0;
    if (read_text(plugin->from_plugin, out) != 1) {
        clear_d_string(out);
        QV_RAISE(0, "Document preprocessor plugin sent a broken answer.");
        return 0;
    }
    return status;
}

void close_rux_doc_preprocessor_plugin(rux_doc_preprocessor_plugin *plugin)
{
    if (plugin == nullptr)
        return;
    {
        qv_pipe_signal_hold held;
        // The result is not looked at: a plug-in already gone is closed the same way.
        qv_write_int32_t(plugin->to_plugin, 0);
        p_fclose_rux(plugin->to_plugin);
    }
    p_fclose_rux(plugin->from_plugin);
    delete plugin;
}

int run_rux_doc_preprocessor_plugin_on(rux_doc_preprocessor_function function, void *user, FILE *in, FILE *out)
{
    if (QV_FAILED(in != nullptr && out != nullptr))
        return 0;
    std::setvbuf(in, nullptr, _IONBF, 0);
    std::setvbuf(out, nullptr, _IONBF, 0);
    if (qv_write_int32_t(out, 1) != 1)
        return 0;
    d_string *extension = init_d_string(16);
    d_string *content = init_d_string(1024);
    d_string *result = init_d_string(1024);
    int ended = 0;
    // If a buffer is missing the loop is skipped, and ended still being 0 makes the result 0.
    int ok = extension != nullptr && content != nullptr && result != nullptr;
    while (ok) {
        int32_t command = 0;
        if (qv_try_read_int32_t(in, &command) != 1)
            break;   // the builder went away without the end frame: nothing left to serve
        if (command == 0) {
            ended = 1;
            break;
        }
        // Only the command value is skipped: the next four bytes are read as a command again, so
        // an unknown command must carry no data.
        if (command != 1)
            continue;
        if (read_text(in, extension) != 1 || read_text(in, content) != 1)
            break;
        clear_d_string(result);
        const int32_t status = function != nullptr ? function(extension, content, result, user) : 0;
        // The result follows only a status other than 0, matching what
        // apply_rux_doc_preprocessor_plugin reads.
        ok = qv_write_int32_t(out, status) == 1 &&
            (status == 0 || write_text(out, get_buff_d_string(result), last_c_d_string(result)) == 1) &&
            std::fflush(out) == 0;
    }
    free_d_string(extension);
    free_d_string(content);
    free_d_string(result);
    return ended && ok;
}

int run_rux_doc_preprocessor_plugin(rux_doc_preprocessor_function function, void *user, FILE *in, FILE *out)
{
    return run_rux_doc_preprocessor_plugin_on(function, user, in, out) == 1 ? 0 : 1;
}
