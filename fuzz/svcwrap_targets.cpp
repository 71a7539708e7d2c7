// The service wrapper's readers of outside text: its command line (words one a line), whose
// accepted settings must keep their limits, and the typed reads of a settings value of any
// type and bytes, served by an in-memory row (the first byte picks the caller's buffer
// size), which must never run past the buffer and always leave a terminated text.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "svc_args.h"
#include "svc_settings.h"

namespace {

// The value every query of the in-memory row answers with.
uint32_t value_type = 0;
std::string value_bytes;

int queryValue_memory(svc_key *, const char *, uint32_t *type, void *data, uint32_t *size)
{
    *type = value_type;
    const auto stored = static_cast<uint32_t>(value_bytes.size());
    if (data != nullptr && *size < stored) {
        *size = stored;
        return SVC_SETTINGS_TOO_BIG;
    }
    if (data != nullptr)
        memcpy(data, value_bytes.data(), stored);
    *size = stored;
    return SVC_SETTINGS_OK;
}

const svc_settings_slots memory_settings = {.queryValue = queryValue_memory};

std::string encode_value(uint32_t type, const std::string &bytes)
{
    std::string out(1, static_cast<char>(17));
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>(type >> shift);
    return out + bytes;
}

}  // namespace

QV_FUZZ_TARGET(svcwrap_command_line)
{
    std::vector<std::string> words;
    const char *at = reinterpret_cast<const char *>(data);
    const char *end = at + size;
    while (at < end && words.size() < 600) {
        const char *line = static_cast<const char *>(std::memchr(at, '\n', end - at));
        const char *stop = line == nullptr ? end : line;
        words.emplace_back(at, stop);
        at = stop + 1;
    }
    std::vector<const char *> argv{"svcwrap"};
    for (const std::string &w : words)
        argv.push_back(w.c_str());
    svc_args args;
    if (!parse_svc_args(static_cast<int>(argv.size()), argv.data(), &args))
        return 0;
    if (args.mode == SVC_MODE_NONE || (args.mode == SVC_MODE_INSTALL && args.child_arguments.empty()) ||
        args.child_arguments.size() > SVC_ARGS_MAX_ARGUMENTS || args.helper_arguments.size() > SVC_ARGS_MAX_ARGUMENTS ||
        args.terminal_exit_codes.size() > SVC_ARGS_MAX_EXIT_CODES || args.shutdown_helper_timeout == 0 ||
        args.shutdown_helper_timeout < -1 || args.maximum_lifespan == 0 || args.maximum_lifespan < -1)
        std::abort();
    return 0;
}

QV_FUZZ_SEEDS(svcwrap_command_line)
{
    sink.add("--install\nS\n--child\na.exe\n--arg\nx\n--shutdown-helper\nb.exe\n--arg\ny");
    sink.add("--install\nS\n--quiet\n--watchdog\n--maximum-lifespan\n60000\n--no-restart-on-exit-code\n-3\na.exe\n-port");
    sink.add("--uninstall\nS\n--quiet");
}

QV_FUZZ_TARGET(svcwrap_settings_value)
{
    if (size < 5)
        return 0;
    const size_t buffer_size = data[0];
    value_type = data[1] | (uint32_t{data[2]} << 8) | (uint32_t{data[3]} << 16) | (uint32_t{data[4]} << 24);
    value_bytes.assign(reinterpret_cast<const char *>(data) + 5, size - 5);
    // Exactly the caller's size on the heap, so that a write past it is caught.
    std::vector<char> buffer(buffer_size == 0 ? 1 : buffer_size);
    const int status = read_text_svc_settings(&memory_settings, nullptr, "Arg0", buffer.data(), buffer_size);
    if (buffer_size > 0 && memchr(buffer.data(), '\0', buffer.size()) == nullptr)
        std::abort();
    if (status == SVC_SETTINGS_OK &&
        (value_bytes.size() > buffer_size || (value_bytes.size() == buffer_size && value_bytes.back() != '\0')))
        std::abort();
    uint32_t number = 0;
    if (read_dword_svc_settings(&memory_settings, nullptr, "Watchdog", &number) == SVC_SETTINGS_OK &&
        (value_type != SVC_REG_DWORD || value_bytes.size() != 4))
        std::abort();
    query_presence_svc_settings(&memory_settings, nullptr, "Watchdog");
    return 0;
}

QV_FUZZ_SEEDS(svcwrap_settings_value)
{
    sink.add(encode_value(SVC_REG_SZ, std::string("C:\\a.exe") + '\0'));
    sink.add(encode_value(SVC_REG_EXPAND_SZ, "%SystemRoot%"));
    sink.add(encode_value(SVC_REG_DWORD, std::string("\x60\xea\0\0", 4)));
    sink.add(encode_value(SVC_REG_NONE, ""));
}
