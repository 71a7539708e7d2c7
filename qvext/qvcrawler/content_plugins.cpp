// content_plugins: the plug-in set, the built-in raw and HTML plug-ins, and the external
// plug-ins on pipes. Every wait on a child is bounded by a deadline and every length it
// sends is capped, so a plug-in that hangs or lies cannot hold a spider or its memory.
#include "qvcrawler/content_plugins.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <strings.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvthread/qvlock.h"
#include "qvthread/qvrwlock.h"

// Keeps a growing table of content plug-ins, each a group of callbacks with a data pointer, that
// say how sure they are of a content and convert it. Built-in ones answer within this process.
// External ones are child programs: attaching starts the child, reads its greeting and registers
// callbacks whose data holds the pipes; those callbacks write a coded message and read the answer.
// The set's lock guards the tables, while a lock per child keeps one exchange from mixing with
// another. Once an exchange fails, the child is marked broken and its callbacks return 0 without
// asking it again.
extern char **environ;

namespace {

// The code that opens each message to a child. Separate programs read these values, so renumbering
// one breaks the plug-ins that already speak the protocol.
constexpr int32_t kMessageClose = 1;
constexpr int32_t kMessageMime = 2;
constexpr int32_t kMessageUrl = 3;
constexpr int32_t kMessageContent = 4;
constexpr int32_t kMessageConvert = 5;

// Values the built-in converters store through document_type; an external plug-in sends its own
// value after the converted text.
constexpr int32_t kDocumentHtml = 0;
constexpr int32_t kDocumentRaw = 4;

constexpr int32_t kFirstCapacity = 4;
constexpr size_t kReadChunk = 65536;

// ---- Timed pipe input and output --------------------------------------------------------

int64_t now_ms()
{
    // The monotonic clock does not jump when the wall clock is set, so a deadline computed from it
    // stays meaningful. The value is good for differences, not as a date.
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Waits until descriptor is ready for events or the deadline passes: 1 ready, 0 not.
int wait_ready(int descriptor, short events, int64_t deadline)
{
    for (;;) {
        // Worked out afresh on each turn, so a wait interrupted by signals continues with the time
        // that is left rather than starting the full period again.
        const int64_t left = deadline - now_ms();
        if (left <= 0)
            return 0;
        pollfd p{descriptor, events, 0};
        const int n = poll(&p, 1, static_cast<int>(left > INT32_MAX ? INT32_MAX : left));
        if (n < 0 && errno == EINTR)
            continue;
        // A hang-up or an error on the descriptor also counts as ready. The read or write that
        // follows then meets the end of file or the error and reports the failure.
        return n > 0 ? 1 : 0;
    }
}

// Exactly n bytes before the deadline: 1, or 0 at end of file, on error or time-out.
int read_exactly(int descriptor, void *buffer, size_t n, int64_t deadline)
{
    size_t done = 0;
    while (done < n) {
        // The deadline is absolute and shared by the whole transfer, so a child that sends one
        // byte at a time does not earn more time with each byte.
        if (!wait_ready(descriptor, POLLIN, deadline))
            return 0;
        const ssize_t got = read(descriptor, static_cast<char *>(buffer) + done, n - done);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // Zero is the end of file: the child closed its output before sending the n bytes, so the
        // part already in buffer must not be used.
        if (got <= 0)
            return 0;
        done += static_cast<size_t>(got);
    }
    return 1;
}

int write_exactly(int descriptor, const void *buffer, size_t n, int64_t deadline)
{
    size_t done = 0;
    while (done < n) {
        if (!wait_ready(descriptor, POLLOUT, deadline))
            return 0;
        const ssize_t put = write(descriptor, static_cast<const char *>(buffer) + done, n - done);
        if (put < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (put <= 0)
            return 0;
        done += static_cast<size_t>(put);
    }
    return 1;
}

// The wire's integers are little-endian whatever the host.
int write_int32(int descriptor, int32_t value, int64_t deadline)
{
    const uint32_t v = static_cast<uint32_t>(value);
    // Shifts on the unsigned value give the same bytes on any host: 258 goes out as 02 01 00 00,
    // and -1 as four bytes of ff.
    const unsigned char bytes[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                    static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    return write_exactly(descriptor, bytes, sizeof bytes, deadline);
}

int read_int32(int descriptor, int32_t *value, int64_t deadline)
{
    unsigned char bytes[4];
    // value is left untouched on failure. On success the bytes are widened to unsigned before
    // shifting, because a top byte of 0x80 or more shifted by 24 would not fit a signed int; ff ff
    // ff ff comes back as -1.
    if (!read_exactly(descriptor, bytes, sizeof bytes, deadline))
        return 0;
    *value = static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                                  static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
    return 1;
}

int write_text(int descriptor, const char *text, size_t length, int64_t deadline)
{
    // On the wire a text is its length as an int32 followed by the bytes, with no terminator. A
    // length of zero sends just the four length bytes, so text may then be null.
    if (length > INT32_MAX)
        return 0;
    return write_int32(descriptor, static_cast<int32_t>(length), deadline) &&
        (length == 0 || write_exactly(descriptor, text, length, deadline));
}

// A child that died closes its end; writing there must fail the exchange rather than end
// the crawler with SIGPIPE. The signal is held back in this thread only, and a pending one
// our own write raised is taken away again.
class pipe_signal_hold {
  public:
    pipe_signal_hold()
    {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // Noted before blocking, so that the destructor can tell a SIGPIPE that was already
        // waiting from one raised during the hold.
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    }
    ~pipe_signal_hold()
    {
        sigset_t pending;
        sigpending(&pending);
        // A signal that was pending beforehand belongs to someone else and is left alone. The zero
        // time-out takes the signal without ever waiting for it.
        if (!was_pending_ && sigismember(&pending, SIGPIPE) == 1) {
            const timespec zero{};
            sigtimedwait(&pipe_, nullptr, &zero);
        }
        // The old mask comes back only after the pending signal was consumed. In the other order
        // an unblocked SIGPIPE would be delivered here, and its default action ends the process.
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    pipe_signal_hold(const pipe_signal_hold &) = delete;
    pipe_signal_hold &operator=(const pipe_signal_hold &) = delete;

  private:
    sigset_t pipe_;
    sigset_t old_;
    bool was_pending_ = false;
};

void close_descriptor(int &descriptor)
{
    if (descriptor >= 0)
        close(descriptor);
    // The -1 makes a second call harmless. The error paths rely on it when they close a whole
    // group of ends, some of which are closed already; closing a number twice could hit a
    // descriptor another thread has just opened.
    descriptor = -1;
}

// ---- Children -----------------------------------------------------------------------------

// Waits for the child to end until the deadline, then kills it; it is reaped either way.
void reap_child(int pid, uint32_t grace_ms)
{
    // A pid of 0 means no child was recorded. Passing 0 or a negative number on would make waitpid
    // and kill act on process groups.
    if (pid <= 0)
        return;
    if (grace_ms > 0) {
        // Called directly: the C library's declaration of it is not usable from C++ here.
        const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        if (pidfd >= 0) {
            // A pidfd becomes readable when the process ends, so this returns as soon as the child
            // exits or when the grace runs out. If no pidfd could be opened, the grace is skipped
            // and the child is checked at once.
            wait_ready(pidfd, POLLIN, now_ms() + grace_ms);
            close(pidfd);
        }
    }
    int status = 0;
    pid_t done;
    // Does not block: it gives the pid when the child has ended and was reaped just now, or 0
    // while it still runs.
    while ((done = waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (done == pid)
        return;
    kill(pid, SIGKILL);
    // Blocks until the killed child is collected, so that it does not stay behind as a zombie.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// A copy of descriptor at 3 or above, close-on-exec, the original closed; -1 on failure.
// The child's standard descriptors are then set from copies that cannot be overwritten.
int above_standard(int descriptor)
{
    // A pipe can get a number from 0 to 2 when the crawler itself runs with a standard descriptor
    // closed. If out[1] were 0, for example, the child's dup2 of in[0] onto 0 would destroy it
    // before it could be copied to 1.
    if (descriptor < 0 || descriptor > 2)
        return descriptor;
    const int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
    close(descriptor);
    return moved;
}

// Starts argv[0] (an absolute path) with its input and output on new pipes and no other
// descriptor above 2: the pid, or 0 (ends closed). Nothing searches a path or runs a shell.
int spawn_child(char *const *argv, int *to_child, int *from_child)
{
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    // May run at any point below, because ends that were not opened, or are closed already, hold
    // -1.
    auto close_all = [&] {
        for (int *d : {&in[0], &in[1], &out[0], &out[1]})
            close_descriptor(*d);
    };
    if (pipe2(in, O_CLOEXEC) != 0)
        return 0;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close_all();
        return 0;
    }
    // When the move fails the original is already closed and the slot holds -1, so close_all does
    // not close it a second time.
    for (int *d : {&in[0], &in[1], &out[0], &out[1]})
        if ((*d = above_standard(*d)) < 0) {
            close_all();
            return 0;
        }
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        close_all();
        return 0;
    }
    // dup2 clears close-on-exec on the copies; closefrom drops whatever else the crawler
    // has open (sockets, logs, stores), close-on-exec or not.
    int made = posix_spawn_file_actions_adddup2(&actions, in[0], 0) == 0 &&
        posix_spawn_file_actions_adddup2(&actions, out[1], 1) == 0 &&
        posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
    pid_t pid = 0;
    if (made)
        made = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    // The child's ends are closed here whether or not the spawn worked. If this process kept
    // out[1] open, a read from a dead child would not see the end of file and would wait for the
    // deadline instead.
    close_descriptor(in[0]);
    close_descriptor(out[1]);
    if (!made || pid <= 0) {
        close_all();
        return 0;
    }
    *to_child = in[1];
    *from_child = out[0];
    return static_cast<int>(pid);
}

// ---- The set's tables -----------------------------------------------------------------------

template <class T> bool grow_table(T *&table, int32_t capacity)
{
    // The result goes into a separate variable, so a failed realloc leaves table pointing at the
    // old block, which is still valid and still owned by the set.
    auto *grown = static_cast<T *>(qv_realloc(table, static_cast<uint64_t>(capacity) * sizeof(T)));
    if (grown == nullptr)
        return false;
    table = grown;
    return true;
}

bool ensure_room(content_plugin_set *set)
{
    if (set->nb_plugins < set->capacity)
        return true;
    // Doubling a larger capacity would overflow int32_t.
    if (set->capacity > INT32_MAX / 2)
        return false;
    // The capacity runs 0, 4, 8, 16 and so on, so the fifth registration moves the tables from 4
    // to 8 entries.
    const int32_t capacity = set->capacity == 0 ? kFirstCapacity : set->capacity * 2;
    // Each table grows on its own; one that failed leaves the others larger, which is harmless.
    if (!grow_table(set->recognize_mime, capacity) || !grow_table(set->recognize_content, capacity) ||
        !grow_table(set->recognize_url, capacity) || !grow_table(set->convert, capacity) ||
        !grow_table(set->close, capacity) || !grow_table(set->data, capacity))
        return false;
    // Raised only once the six tables have all grown. If it were raised earlier, a failure in a
    // later table would leave an index that passes the room test above but lies beyond that
    // table's end.
    set->capacity = capacity;
    return true;
}

// ---- External exchanges -----------------------------------------------------------------------

bool usable(crawler_content_plugin *plugin)
{
    // Checked before plugin->lock is touched, since plugin may be null.
    return !QV_FAILED(assert_crawler_content_plugin(plugin));
}

// A failed exchange leaves the streams out of step: nothing more is asked of the child.
uint8_t fail_exchange(crawler_content_plugin *plugin)
{
    // Must be called with the plug-in's lock held, as the next exchange reads the mark under that
    // lock. Nothing here resets it.
    plugin->broken = 1;
    return 0;
}

// One recognition question: the code, the text, one byte of certainty.
uint8_t ask_certainty(crawler_content_plugin *plugin, int32_t message, const char *text, size_t length)
{
    if (!usable(plugin))
        return 0;
    // Refused before a byte is written, so an oversized text costs one answer and not the plug-in.
    // write_text would refuse it too, but only after the message code had gone out, and that
    // counts as a broken exchange.
    if (length > INT32_MAX)
        return 0;
    // Held from the question to the answer. Two threads writing at once would mix their messages,
    // and each could read the other's reply.
    lock_qvlock(plugin->lock);
    uint8_t certainty = 0;
    if (plugin->broken == 0) {
        pipe_signal_hold hold;
        // Taken after the lock, so time spent queuing behind another thread is not charged to this
        // exchange. The one deadline covers the message and the reply together.
        const int64_t deadline = now_ms() + plugin->reply_timeout_ms;
        if (!write_int32(plugin->to_child, message, deadline) ||
            !write_text(plugin->to_child, text, length, deadline) ||
            !read_exactly(plugin->from_child, &certainty, 1, deadline))
            certainty = fail_exchange(plugin);
    }
    unlock_qvlock(plugin->lock);
    return certainty;
}

// The converted text as it arrives, so a reply is held only as far as it was really sent.
int read_converted(int descriptor, int32_t length, d_string *output, int64_t deadline)
{
    clear_d_string(output);
    char chunk[4096];
    size_t left = static_cast<size_t>(length);
    while (left > 0) {
        // A reply of 10000 bytes is read as 4096, 4096 and 1808. On failure the output holds
        // whatever arrived so far, and the caller clears it.
        const size_t n = left < sizeof chunk ? left : sizeof chunk;
        if (!read_exactly(descriptor, chunk, n, deadline) || !memcat_d_string(output, chunk, n))
            return 0;
        left -= n;
    }
    return 1;
}

size_t text_length(const char *text)
{
    // A null text counts as empty, so a missing MIME type or URL reaches the child as length 0.
    return text == nullptr ? 0 : strlen(text);
}

}  // namespace

// ---- The set ------------------------------------------------------------------------------------

content_plugin_set *init_content_plugin_set()
{
    auto *set = static_cast<content_plugin_set *>(qv_alloc0(sizeof(content_plugin_set)));
    if (set == nullptr)
        return nullptr;
    set->lock = init_qvrwlock();
    if (set->lock == nullptr) {
        qv_free(set);
        return nullptr;
    }
    return set;
}

void free_content_plugin_set(content_plugin_set *set)
{
    if (set == nullptr)
        return;
    lock_writer_qvrwlock(set->lock);
    // The callbacks run while the write lock is held, so a close callback must not take the set's
    // lock. For an external plug-in this step also waits for its child to end.
    for (int32_t i = 0; i < set->nb_plugins; i++)
        if (set->close[i] != nullptr)
            set->close[i](set->data[i]);
    set->nb_plugins = 0;
    unlock_writer_qvrwlock(set->lock);
    qv_free(set->recognize_mime);
    qv_free(set->recognize_content);
    qv_free(set->recognize_url);
    qv_free(set->convert);
    qv_free(set->close);
    qv_free(set->data);
    free_qvrwlock(set->lock);
    qv_free(set);
}

int register_content_plugin(content_plugin_set *set, recognize_mime_content_plugin recognize_mime,
                            recognize_content_content_plugin recognize_content,
                            recognize_url_content_plugin recognize_url, convert_content_plugin convert,
                            close_content_plugin close, void *data)
{
    // Only convert is required. The recognizers and close may be null, so whoever uses an entry
    // has to test them before calling.
    if (QV_FAILED(set != nullptr) || QV_FAILED(convert != nullptr))
        return 0;
    write_hold_qvrwlock hold(set->lock);
    // On failure data stays with the caller and close is not called for it; attaching an external
    // plug-in depends on this.
    if (!ensure_room(set)) {
        QV_RAISE(QV_ERR_ERROR, "No memory to register a content plugin");
        return 0;
    }
    // The position is the plug-in's index from now on, since entries are only ever appended. The
    // write hold covers the new count and the six slots together, so no reader sees an entry half
    // filled.
    const int32_t i = set->nb_plugins++;
    set->recognize_mime[i] = recognize_mime;
    set->recognize_content[i] = recognize_content;
    set->recognize_url[i] = recognize_url;
    set->convert[i] = convert;
    set->close[i] = close;
    set->data[i] = data;
    return 1;
}

int32_t get_nb_plugins_content_plugin_set(content_plugin_set *set)
{
    read_hold_qvrwlock hold(set->lock);
    return set->nb_plugins;
}

int get_entry_content_plugin_set(content_plugin_set *set, int32_t i, content_plugin_entry *entry)
{
    // The entry is a copy that the caller uses after the lock is released, so a slow plug-in does
    // not hold up the set. Its data pointer stays good only until the set is freed.
    read_hold_qvrwlock hold(set->lock);
    if (i < 0 || i >= set->nb_plugins)
        return 0;
    *entry = {set->recognize_mime[i], set->recognize_content[i], set->recognize_url[i],
              set->convert[i],        set->close[i],             set->data[i]};
    return 1;
}

uint8_t get_certainty_threshold_content_plugin_set(content_plugin_set *set)
{
    read_hold_qvrwlock hold(set->lock);
    return set->certainty_threshold;
}

void set_certainty_threshold_content_plugin_set(content_plugin_set *set, int32_t value)
{
    write_hold_qvrwlock hold(set->lock);
    set->certainty_threshold = static_cast<uint8_t>(value);
}

// ---- Built-in plug-ins ---------------------------------------------------------------------------

uint8_t recognize_mime_raw_content_plugin(const char *, void *data)
{
    // data is not an address here but the raw mode itself, carried in the pointer's value, so it
    // must never be dereferenced or freed. The MIME type, URL and content are ignored, and the
    // three raw recognizers give the same answer.
    return static_cast<uint8_t>(reinterpret_cast<uintptr_t>(data));
}

uint8_t recognize_url_raw_content_plugin(const char *, void *data)
{
    return static_cast<uint8_t>(reinterpret_cast<uintptr_t>(data));
}

uint8_t recognize_content_raw_content_plugin(const char *, int32_t, void *data)
{
    return static_cast<uint8_t>(reinterpret_cast<uintptr_t>(data));
}

static int32_t copy_content(const char *content, int32_t length, d_string *output, int32_t *document_type,
                            int32_t type)
{
    // Null content is accepted only with length 0 and is then copied as an empty text.
    // document_type is written after the copy has worked, so a failure leaves it as it was.
    if (output == nullptr || length < 0 || (content == nullptr && length > 0))
        return 0;
    if (!memcpy_d_string(output, content == nullptr ? "" : content, static_cast<uint64_t>(length)))
        return 0;
    if (document_type != nullptr)
        *document_type = type;
    return 1;
}

int32_t convert_raw_content_plugin(const char *content, int32_t length, const char *, const char *,
                                   d_string *output, int32_t *document_type, void *)
{
    return copy_content(content, length, output, document_type, kDocumentRaw);
}

uint8_t recognize_mime_html_content_plugin(const char *mime, void *)
{
    if (mime == nullptr)
        return 0;
    // A substring search, so parameters after the type do no harm: "text/html; charset=utf-8"
    // gives 255.
    return strstr(mime, "text/html") != nullptr || strstr(mime, "application/xhtml+xml") != nullptr ? 255 : 0;
}

namespace {

struct html_row {
    const char *pattern;   // lower case
    int32_t window_start;
    int32_t window_end;
    uint8_t certainty;
};

// Rows whose window ends at 0 can never match; they are kept as the table was drawn up.
constexpr html_row kHtmlRows[] = {
    {"<!doctype html", 0, 256, 255}, {"<html", 0, 256, 255}, {"<head", 0, 256, 170}, {"<body", 0, 0, 170},
    {"<title", 0, 256, 128},         {"<h1", 0, 0, 128},     {"<!--", 0, 0, 85},
};

// The pattern at a start >= from with its last byte at an offset <= last. Every pattern
// opens with '<', so the scan jumps from one '<' to the next.
bool occurs_between(const char *content, int32_t n, const char *pattern, int32_t from, int32_t last)
{
    const int32_t m = static_cast<int32_t>(strlen(pattern));
    // With "<html" (m = 5), last = 256 and long content, starts_end is 253: the last start tried
    // is 252, whose final byte is at offset 256. In content of 20 bytes the second bound wins with
    // 16, which keeps the comparison inside the content.
    const int32_t starts_end = last - m + 2 < n - m + 1 ? last - m + 2 : n - m + 1;   // one past the last start
    for (int32_t s = from; s < starts_end; s++) {
        const void *open = memchr(content + s, pattern[0], static_cast<size_t>(starts_end - s));
        if (open == nullptr)
            return false;
        // s moves to the '<' just found, and the loop's increment then steps past it when the rest
        // of the pattern does not match.
        s = static_cast<int32_t>(static_cast<const char *>(open) - content);
        // A NUL of the content differs from every pattern byte, so the comparison ends there.
        if (strncasecmp(content + s + 1, pattern + 1, static_cast<size_t>(m - 1)) == 0)
            return true;
    }
    return false;
}

}  // namespace

uint8_t recognize_content_html_content_plugin(const char *content, int32_t length, void *)
{
    if (content == nullptr || length <= 0)
        return 0;
    // The first row that matches decides, so the order of the table matters. "<HEAD><title>x"
    // fails the first two rows and matches "<head", giving 170, although the "<title" row would
    // match as well.
    for (const html_row &row : kHtmlRows) {
        const int32_t end = row.window_end < length ? row.window_end : length;
        if (row.window_start > end)
            return 0;
        if (occurs_between(content, length, row.pattern, row.window_start, end))
            return row.certainty;
    }
    return 0;
}

int32_t convert_html_content_plugin(const char *content, int32_t length, const char *, const char *,
                                    d_string *output, int32_t *document_type, void *)
{
    return copy_content(content, length, output, document_type, kDocumentHtml);
}

int register_raw_content_plugin(content_plugin_set *set, uint8_t raw_mode)
{
    // The mode travels in the data pointer and owns nothing, hence the null close callback.
    return register_content_plugin(set, recognize_mime_raw_content_plugin, recognize_content_raw_content_plugin,
                                   recognize_url_raw_content_plugin, convert_raw_content_plugin, nullptr,
                                   reinterpret_cast<void *>(static_cast<uintptr_t>(raw_mode)));
}

int register_html_content_plugin(content_plugin_set *set)
{
    return register_content_plugin(set, recognize_mime_html_content_plugin, recognize_content_html_content_plugin,
                                   nullptr, convert_html_content_plugin, nullptr, nullptr);
}

int register_builtin_content_plugins(content_plugin_set *set, uint8_t raw_mode)
{
    if (!register_raw_content_plugin(set, raw_mode))
        return 0;
    // With the forced raw mode the HTML plug-in is left out, so the raw one is the only built-in
    // in the set.
    return raw_mode == CONTENT_PLUGIN_RAW_FORCED ? 1 : register_html_content_plugin(set);
}

// ---- External plug-ins ----------------------------------------------------------------------------

crawler_content_plugin *init_crawler_content_plugin(int to_child, int from_child, int32_t greeting,
                                                    uint32_t reply_timeout_ms)
{
    auto *plugin = static_cast<crawler_content_plugin *>(qv_alloc0(sizeof(crawler_content_plugin)));
    if (plugin == nullptr)
        return nullptr;
    plugin->lock = init_qvlock();
    if (plugin->lock == nullptr) {
        qv_free(plugin);
        return nullptr;
    }
    // The plug-in takes over both descriptors only when this function succeeds; after a null
    // result the caller still has to close them. The zeroed allocation leaves broken clear and pid
    // at 0, so closing a plug-in that was never given a pid reaps nothing.
    plugin->to_child = to_child;
    plugin->from_child = from_child;
    plugin->greeting = greeting;
    plugin->reply_timeout_ms = reply_timeout_ms;
    return plugin;
}

int assert_crawler_content_plugin(const crawler_content_plugin *plugin)
{
    // A greeting other than 1 makes the plug-in unusable: it can be registered, but its
    // recognizers and converter return 0 without writing to the child.
    return plugin != nullptr && plugin->to_child >= 0 && plugin->from_child >= 0 && plugin->greeting == 1 ? 1 : 0;
}

uint8_t recognize_mime_crawler_content_plugin(const char *mime, void *data)
{
    return ask_certainty(static_cast<crawler_content_plugin *>(data), kMessageMime, mime, text_length(mime));
}

uint8_t recognize_url_crawler_content_plugin(const char *url, void *data)
{
    return ask_certainty(static_cast<crawler_content_plugin *>(data), kMessageUrl, url, text_length(url));
}

uint8_t recognize_content_crawler_content_plugin(const char *content, int32_t length, void *data)
{
    // A negative length has to be stopped here, because the cast to size_t below would turn it
    // into a huge one.
    if (length < 0 || (content == nullptr && length > 0))
        return 0;
    return ask_certainty(static_cast<crawler_content_plugin *>(data), kMessageContent, content,
                         static_cast<size_t>(length));
}

int32_t convert_content_crawler_content_plugin(const char *content, int32_t length, const char *first,
                                               const char *second, d_string *output, int32_t *document_type,
                                               void *data)
{
    auto *plugin = static_cast<crawler_content_plugin *>(data);
    if (!usable(plugin))
        return 0;
    // Tested before the lock and before any byte is sent, so a bad argument does not mark the
    // plug-in as broken.
    if (output == nullptr || length < 0 || (content == nullptr && length > 0) || text_length(first) > INT32_MAX ||
        text_length(second) > INT32_MAX)
        return 0;
    lock_qvlock(plugin->lock);
    int32_t status = 0;
    if (plugin->broken == 0) {
        pipe_signal_hold hold;
        const int64_t deadline = now_ms() + plugin->reply_timeout_ms;
        int32_t reply_length = 0;
        int32_t type = 0;
        // The message is the code, first, second and the content, each text with its length in
        // front. The reply is a status and, when that is not 0, a length, the converted text and
        // the document type. The order is the protocol and must match the child's.
        bool ok = write_int32(plugin->to_child, kMessageConvert, deadline) &&
            write_text(plugin->to_child, first, text_length(first), deadline) &&
            write_text(plugin->to_child, second, text_length(second), deadline) &&
            write_text(plugin->to_child, content, static_cast<size_t>(length), deadline) &&
            read_int32(plugin->from_child, &status, deadline);
        // Status 0 means the child did not convert. Nothing follows it on the pipe, so the streams
        // are still in step and the plug-in stays in use for later contents.
        if (ok && status != 0) {
            ok = read_int32(plugin->from_child, &reply_length, deadline);
            // Checked before any of the text is read. The refused bytes remain in the pipe, where
            // they would be taken for the next reply, so the exchange is treated as failed.
            if (ok && (reply_length < 0 || reply_length > CONTENT_PLUGIN_MAX_REPLY)) {
                QV_RAISE(QV_ERR_WARNING, "Content plugin reply of %d bytes refused", reply_length);
                ok = false;
            }
            ok = ok && read_converted(plugin->from_child, reply_length, output, deadline) &&
                read_int32(plugin->from_child, &type, deadline);
            if (ok && document_type != nullptr)
                *document_type = type;
        }
        // status may already hold the child's success when a later read fails, so it is reset, and
        // the part of the text that did arrive is dropped.
        if (!ok) {
            status = 0;
            clear_d_string(output);
            fail_exchange(plugin);
        }
    }
    unlock_qvlock(plugin->lock);
    return status;
}

void close_crawler_content_plugin(void *data)
{
    auto *plugin = static_cast<crawler_content_plugin *>(data);
    if (plugin == nullptr)
        return;
    lock_qvlock(plugin->lock);
    // A broken child gets no close message, as it may be in the middle of an earlier one. It
    // learns of the end from the closed pipe.
    if (plugin->broken == 0 && plugin->to_child >= 0) {
        pipe_signal_hold hold;
        write_int32(plugin->to_child, kMessageClose, now_ms() + plugin->reply_timeout_ms);
    }
    // Closed before the wait below: a child blocked on reading its input then meets the end of
    // file and can leave by itself within the grace period.
    close_descriptor(plugin->to_child);
    close_descriptor(plugin->from_child);
    reap_child(plugin->pid, CONTENT_PLUGIN_EXIT_TIMEOUT_MS);
    // Released before the lock is removed. By now no other thread may be using the plug-in,
    // because both the lock and the plug-in are freed here.
    unlock_qvlock(plugin->lock);
    rm_qvlock(plugin->lock);
    qv_free(plugin);
}

int attach_content_plugin_with_timeout(content_plugin_set *set, char *const *argv, uint32_t greeting_ms,
                                       uint32_t reply_ms)
{
    if (QV_FAILED(set != nullptr) || argv == nullptr || argv[0] == nullptr)
        return 0;
    if (argv[0][0] != '/') {
        QV_RAISE(QV_ERR_WARNING, "Content plugin '%s' must be named by an absolute path", argv[0]);
        return 0;
    }
    int to_child = -1;
    int from_child = -1;
    const int pid = spawn_child(argv, &to_child, &from_child);
    if (pid == 0)
        return 0;
    int32_t greeting = 0;
    // The child must send an int32 before it is asked anything. One that does not send it in time
    // is killed without grace, since reap_child gets 0.
    if (!read_int32(from_child, &greeting, now_ms() + greeting_ms)) {
        QV_RAISE(QV_ERR_WARNING, "Content plugin '%s' gave no greeting within %u ms", argv[0], greeting_ms);
        close_descriptor(to_child);
        close_descriptor(from_child);
        reap_child(pid, 0);
        return 0;
    }
    crawler_content_plugin *plugin = init_crawler_content_plugin(to_child, from_child, greeting, reply_ms);
    if (plugin == nullptr) {
        close_descriptor(to_child);
        close_descriptor(from_child);
        reap_child(pid, 0);
        return 0;
    }
    // From here on the plug-in owns the child as well as the pipes, so
    // close_crawler_content_plugin is enough to undo everything.
    plugin->pid = pid;
    if (!register_content_plugin(set, recognize_mime_crawler_content_plugin, recognize_content_crawler_content_plugin,
                                 recognize_url_crawler_content_plugin, convert_content_crawler_content_plugin,
                                 close_crawler_content_plugin, plugin)) {
        // The set did not take the plug-in, so it is closed here; that also ends the child.
        close_crawler_content_plugin(plugin);
        return 0;
    }
    return 1;
}

int attach_content_plugin(content_plugin_set *set, char *const *argv)
{
    return attach_content_plugin_with_timeout(set, argv, CONTENT_PLUGIN_GREETING_TIMEOUT_MS,
                                              CONTENT_PLUGIN_REPLY_TIMEOUT_MS);
}
