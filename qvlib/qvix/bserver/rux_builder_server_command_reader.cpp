// rux_builder_server_command_reader: the command grammar as a reader fed with bytes, and the
// blocking read of one command from a socket or a file over it.
#include "qvix/bserver/rux_builder_server_command_reader.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>

#include "qvix/build/rux_builder_server_command.h"
#include "qvmemd/mem.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"

namespace {

// The last line without its line end.
constexpr std::string_view kEndCommand(RUX_BSC_END_LINE, sizeof RUX_BSC_END_LINE - 2);
constexpr std::string_view kIndexPrefix = RUX_BSC_KEY_INDEX_PREFIX;
constexpr std::string_view kNbDocs = RUX_BSC_KEY_NB_DOCS;
constexpr std::string_view kDocUrl = RUX_BSC_KEY_DOC_URL;
constexpr std::string_view kDocType = RUX_BSC_KEY_DOC_TYPE;
constexpr std::string_view kDocLen = RUX_BSC_KEY_DOC_LEN;

// The string lists address their bytes with 32-bit offsets: the bodies of one command
// stay below that, whatever the counts claim.
constexpr uint64_t kMaxContentBytes = 0xF0000000u;
constexpr size_t kChunk = 65536;

// What the next line (or bytes) must be.
enum class Stage { kind, prefix, count, url, type, length, body, query, end, finished };

bool is_line_end(char c)
{
    return c == '\r' || c == '\n';
}

// A number of the wire text: nothing but decimal digits, 0 to 2147483647.
bool decimal(const char *value, uint32_t *out)
{
    if (*value == '\0')
        return false;
    uint64_t n = 0;
    for (; *value != '\0'; value++) {
        if (*value < '0' || *value > '9')
            return false;
        n = n * 10 + static_cast<uint64_t>(*value - '0');
        if (n > RUX_BSC_MAX_DOC_LEN)
            return false;
    }
    *out = static_cast<uint32_t>(n);
    return true;
}

}  // namespace

struct rux_bsc_reader {
    rux_builder_server_command *command;
    int32_t source;
    Stage stage = Stage::kind;
    int32_t status = RUX_BSC_READ_MORE;
    uint32_t nb_blocks = 0;     // NB_DOCS
    uint32_t blocks_read = 0;
    uint32_t used = 0;          // documents stored (repeated URLs of UPDATE_DOCS share one)
    uint32_t body_left = 0;
    bool skipping = false;      // at the start of a socket body: line ends go first
    bool begun = false;
    uint64_t lines = 0;
    uint64_t held = 0;          // bytes taken
    uint64_t stored_bytes = 0;  // against the command's limit: URLs, types and claimed body lengths
    uint64_t content_bytes = 0;
    std::string url;
    std::string type;
    // Each URL of an UPDATE_DOCS to the slot it first had: the last block wins, in the first's place.
    std::unordered_map<std::string, uint32_t> slots;

    rux_bsc_reader(rux_builder_server_command *c, int32_t from) : command(c), source(from) {}
};

namespace {

int32_t fail(rux_bsc_reader *r)
{
    r->stage = Stage::finished;
    return r->status = RUX_BSC_READ_FAILED;
}

// The value after key when the line starts with it; null otherwise. Values are used as
// text, so a NUL inside one ends it.
const char *value_after(const d_string *line, std::string_view key)
{
    const std::string_view text(get_buff_d_string(line), last_c_d_string(line));
    return text.substr(0, key.size()) == key ? get_buff_d_string(line) + key.size() : nullptr;
}

// The next block, or END_COMMAND once every block came.
void next_block(rux_bsc_reader *r)
{
    r->blocks_read++;
    r->stage = r->blocks_read == r->nb_blocks ? Stage::end : Stage::url;
}

// The body is complete: stored, or for a repeated URL of an UPDATE_DOCS put in its first
// slot. A NUL in a body is a word break like a blank, so the body is kept whole.
int32_t finish_body(rux_bsc_reader *r)
{
    rux_builder_server_command *c = r->command;
    char *body = get_buff_d_string(c->body);
    const uint64_t length = last_c_d_string(c->body);
    std::replace(body, body + length, '\0', ' ');
    r->content_bytes += length + 1;
    if (r->content_bytes > kMaxContentBytes)
        return fail(r);
    if (c->kind == RUX_BSC_UPDATE_DOCS) {
        const auto found = r->slots.find(r->url);
        if (found != r->slots.end()) {
            if (set_at_d_strings(c->types, found->second, r->type.c_str()) == 0 ||
                set_at_d_strings(c->contents, found->second, body) == 0)
                return fail(r);
            next_block(r);
            return RUX_BSC_READ_MORE;
        }
        r->slots.emplace(r->url, r->used);
    }
    if (d_strings_add_str(c->urls, r->url.c_str()) == 0 || d_strings_add_str(c->types, r->type.c_str()) == 0 ||
        d_strings_add_str(c->contents, body) == 0)
        return fail(r);
    r->used++;
    next_block(r);
    return RUX_BSC_READ_MORE;
}

// One complete, non-empty line in the command's scratch line.
int32_t take_line(rux_bsc_reader *r)
{
    rux_builder_server_command *c = r->command;
    const d_string *line = c->line;
    const char *value = nullptr;
    r->lines++;
    // The writers never put a NUL in a line: one there would cut a value short unseen.
    if (std::memchr(get_buff_d_string(line), '\0', last_c_d_string(line)) != nullptr)
        return fail(r);
    switch (r->stage) {
    case Stage::kind: {
        const std::string_view text(get_buff_d_string(line), last_c_d_string(line));
        for (int32_t kind = RUX_BSC_ADD_DOCS; kind <= RUX_BSC_STOP; kind++)
            if (text == line_of_kind_rux_builder_server_command(kind))
                set_command_rux_builder_server_command(c, kind);
        if (c->kind == RUX_BSC_NONE)
            return fail(r);
        r->stage = c->kind == RUX_BSC_STOP ? Stage::end : Stage::prefix;
        break;
    }
    case Stage::prefix:
        if ((value = value_after(line, kIndexPrefix)) == nullptr ||
            set_index_prefix_rux_builder_server_command(c, value) == 0)
            return fail(r);
        r->stage = c->kind == RUX_BSC_ADD_DOCS || c->kind == RUX_BSC_UPDATE_DOCS || c->kind == RUX_BSC_DEL_DOCS
                       ? Stage::count
                       : c->kind == RUX_BSC_DEL_DOCS_BY_QUERY ? Stage::query : Stage::end;
        break;
    case Stage::count:
        // A count is a number like a length: "1abc" is no count of one.
        if ((value = value_after(line, kNbDocs)) == nullptr || !decimal(value, &r->nb_blocks) ||
            r->nb_blocks > c->max_nb_docs)
            return fail(r);
        r->stage = r->nb_blocks == 0 ? Stage::end : Stage::url;
        break;
    case Stage::url:
        if ((value = value_after(line, kDocUrl)) == nullptr)
            return fail(r);
        r->url = value;
        r->stored_bytes += r->url.size() + 1;
        if (r->stored_bytes > c->max_command_bytes)
            return fail(r);
        if (c->kind == RUX_BSC_DEL_DOCS) {
            if (d_strings_add_str(c->urls, value) == 0)
                return fail(r);
            r->used++;
            next_block(r);
        } else {
            r->stage = Stage::type;
        }
        break;
    case Stage::type:
        if ((value = value_after(line, kDocType)) == nullptr)
            return fail(r);
        r->type = value;
        r->stage = Stage::length;
        break;
    case Stage::length:
        // Refused on the claimed numbers, before a byte of the body is read.
        if ((value = value_after(line, kDocLen)) == nullptr || !decimal(value, &r->body_left))
            return fail(r);
        r->stored_bytes += r->type.size() + 1 + uint64_t{r->body_left};
        if (r->body_left > c->max_doc_len || r->stored_bytes > c->max_command_bytes)
            return fail(r);
        clear_d_string(c->body);
        if (r->body_left == 0) {
            clear_d_string(c->line);
            return finish_body(r);
        }
        r->stage = Stage::body;
        r->skipping = r->source == RUX_BSC_FROM_SOCKET;
        break;
    case Stage::query:
        if (strcpy_d_string(c->query, get_buff_d_string(line)) == 0)
            return fail(r);
        r->stage = Stage::end;
        break;
    case Stage::end:
        if (std::string_view(get_buff_d_string(line), last_c_d_string(line)) != kEndCommand)
            return fail(r);
        c->nb_docs = c->kind == RUX_BSC_UPDATE_DOCS ? r->used : r->nb_blocks;
        r->stage = Stage::finished;
        return r->status = RUX_BSC_READ_DONE;
    default:
        return fail(r);
    }
    clear_d_string(c->line);
    return RUX_BSC_READ_MORE;
}

int32_t feed(rux_bsc_reader *r, const char *bytes, uint64_t n, uint64_t *taken)
{
    rux_builder_server_command *c = r->command;
    uint64_t i = 0;
    while (i < n && r->status == RUX_BSC_READ_MORE) {
        if (r->stage == Stage::body) {
            if (r->skipping) {
                while (i < n && is_line_end(bytes[i]))
                    i++;
                if (i == n)
                    break;
                r->skipping = false;
            }
            const uint64_t take = std::min<uint64_t>(r->body_left, n - i);
            if (memcat_d_string(c->body, bytes + i, take) == 0) {
                fail(r);
                break;
            }
            i += take;
            r->body_left -= static_cast<uint32_t>(take);
            if (r->body_left == 0)
                finish_body(r);
            continue;
        }
        if (is_line_end(bytes[i])) {
            i++;
            if (last_c_d_string(c->line) > 0)   // line ends before any text are skipped
                take_line(r);
            continue;
        }
        uint64_t end = i;
        while (end < n && !is_line_end(bytes[end]))
            end++;
        r->begun = true;
        if (last_c_d_string(c->line) + (end - i) > RUX_BSC_MAX_LINE || memcat_d_string(c->line, bytes + i, end - i) == 0) {
            fail(r);
            break;
        }
        i = end;
    }
    *taken = i;
    r->held += i;
    return r->status;
}

// ---------------------------------------------------------------- the blocking drivers
int read_from_file(rux_bsc_reader *r, FILE *file)
{
    char chunk[kChunk];
    uint64_t taken = 0;
    while (r->status == RUX_BSC_READ_MORE) {
        // Only what the reader can take: the file holds the next command after this one.
        const size_t want = static_cast<size_t>(std::min<uint64_t>(wants_rux_bsc_reader(r), sizeof chunk));
        size_t got;
        if (want == 1) {
            const int ch = getc(file);
            chunk[0] = static_cast<char>(ch);
            got = ch == EOF ? 0 : 1;
        } else {
            got = fread(chunk, 1, want, file);
        }
        if (got == 0)
            return end_rux_bsc_reader(r) == RUX_BSC_READ_DONE ? 1 : 0;
        feed(r, chunk, got, &taken);
    }
    return r->status == RUX_BSC_READ_DONE ? 1 : 0;
}

// From a socket each line must come within the time-out and each wait inside a body gets
// the time-out anew; a peer that closes or stalls before the end fails the command. Bytes
// are peeked at and only those the reader took are consumed, so nothing of what follows
// the command is lost (the standalone mode reads several commands from one descriptor).
int read_from_socket(rux_bsc_reader *r, int socket, uint32_t timeout)
{
    char chunk[kChunk];
    uint32_t budget = timeout;
    bool peekable = true;
    while (r->status == RUX_BSC_READ_MORE) {
        if (skt_wait(socket, POLLIN, timeout == SKT_NO_TIMEOUT ? nullptr : &budget) != 1)
            return 0;
        const uint64_t lines = r->lines;
        const bool was_in_body = r->stage == Stage::body;
        const uint64_t want = std::min<uint64_t>(wants_rux_bsc_reader(r), sizeof chunk);
        ssize_t got;
        uint64_t taken = 0;
        if (peekable && want == 1) {
            // Between parts a whole line is looked at in one call instead of one a byte.
            got = recv(socket, chunk, sizeof chunk, MSG_PEEK);
            if (got < 0 && errno == ENOTSOCK) {
                peekable = false;
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            if (got > 0) {
                feed(r, chunk, static_cast<uint64_t>(got), &taken);
                if (taken > 0 && recv(socket, chunk, taken, 0) != static_cast<ssize_t>(taken))
                    return 0;
            }
        } else {
            // Inside a body nothing beyond it is asked for: no peek is needed.
            got = skt_read_some(socket, chunk, static_cast<size_t>(want));
            if (got > 0)
                feed(r, chunk, static_cast<uint64_t>(got), &taken);
        }
        if (got == 0)
            return end_rux_bsc_reader(r) == RUX_BSC_READ_DONE ? 1 : 0;
        if (got < 0)
            return 0;
        if (was_in_body || r->stage == Stage::body || r->lines != lines)
            budget = timeout;
    }
    return r->status == RUX_BSC_READ_DONE ? 1 : 0;
}

}  // namespace

rux_bsc_reader *init_rux_bsc_reader(rux_builder_server_command *command, int32_t source)
{
    if (command == nullptr)
        return nullptr;
    void *memory = qv_alloc(sizeof(rux_bsc_reader));
    if (memory == nullptr)
        return nullptr;
    auto *reader = new (memory) rux_bsc_reader(command, source);
    clear_rux_builder_server_command(command);
    return reader;
}

void free_rux_bsc_reader(rux_bsc_reader *reader)
{
    if (reader == nullptr)
        return;
    reader->~rux_bsc_reader();
    qv_free(reader);
}

void restart_rux_bsc_reader(rux_bsc_reader *reader)
{
    rux_builder_server_command *command = reader->command;
    const int32_t source = reader->source;
    reader->~rux_bsc_reader();
    new (reader) rux_bsc_reader(command, source);
    clear_rux_builder_server_command(command);
}

int32_t feed_rux_bsc_reader(rux_bsc_reader *reader, const char *bytes, uint64_t n, uint64_t *taken)
{
    uint64_t ignored = 0;
    uint64_t *out = taken != nullptr ? taken : &ignored;
    *out = 0;
    try {
        return feed(reader, bytes, n, out);
    } catch (const std::bad_alloc &) {
        return fail(reader);   // the URL table could not grow
    }
}

int32_t end_rux_bsc_reader(rux_bsc_reader *reader)
{
    if (reader->status != RUX_BSC_READ_MORE)
        return reader->status;
    if (reader->source == RUX_BSC_FROM_FILE && reader->stage != Stage::body &&
        last_c_d_string(reader->command->line) > 0) {
        try {
            take_line(reader);
        } catch (const std::bad_alloc &) {
            return fail(reader);
        }
        if (reader->status == RUX_BSC_READ_DONE)
            return reader->status;
    }
    return fail(reader);
}

int32_t status_rux_bsc_reader(const rux_bsc_reader *reader)
{
    return reader->status;
}

uint64_t lines_rux_bsc_reader(const rux_bsc_reader *reader)
{
    return reader->lines;
}

int in_body_rux_bsc_reader(const rux_bsc_reader *reader)
{
    return reader->stage == Stage::body ? 1 : 0;
}

uint64_t wants_rux_bsc_reader(const rux_bsc_reader *reader)
{
    return reader->stage == Stage::body && !reader->skipping ? reader->body_left : 1;
}

int has_begun_rux_bsc_reader(const rux_bsc_reader *reader)
{
    return reader->begun ? 1 : 0;
}

uint64_t held_bytes_rux_bsc_reader(const rux_bsc_reader *reader)
{
    return reader->held;
}

int read_rux_builder_server_command(rux_builder_server_command *command, int socket, uint32_t timeout, FILE *file,
                                    rux_engine *)
{
    clear_rux_builder_server_command(command);
    if (file == nullptr && socket < 0)
        return 0;
    rux_bsc_reader reader(command, file != nullptr ? RUX_BSC_FROM_FILE : RUX_BSC_FROM_SOCKET);
    try {
        return file != nullptr ? read_from_file(&reader, file) : read_from_socket(&reader, socket, timeout);
    } catch (const std::bad_alloc &) {
        return 0;
    }
}
