// content_plugins: the crawler's content plug-ins. Each answers how certain it is (0-255,
// 0 = not its kind) that a document is of a kind it can convert, by MIME type, URL or
// content, and converts content into a text of a document type. Two are built in (raw and
// HTML); external ones are programs started as children and spoken to over two pipes.
// The set carries its own lock; one external plug-in serves one exchange at a time, so
// several threads may share its process.
#pragma once

#include <cstdint>

struct d_string;
struct qvlock;
struct qvrwlock;

// Operations. Texts may be null (an absent text). convert fills output and *document_type
// (0 html, 2 xml, 4 raw) and answers non-zero when it converted.
using recognize_mime_content_plugin = uint8_t (*)(const char *mime, void *data);
using recognize_url_content_plugin = uint8_t (*)(const char *url, void *data);
using recognize_content_content_plugin = uint8_t (*)(const char *content, int32_t length, void *data);
using convert_content_plugin = int32_t (*)(const char *content, int32_t length, const char *first,
                                           const char *second, d_string *output, int32_t *document_type,
                                           void *data);
using close_content_plugin = void (*)(void *data);

// Parallel tables, one entry per plug-in in registration order; any operation but convert
// may be absent (null).
struct content_plugin_set {
    recognize_mime_content_plugin *recognize_mime;
    recognize_content_content_plugin *recognize_content;
    recognize_url_content_plugin *recognize_url;
    convert_content_plugin *convert;
    close_content_plugin *close;
    void **data;
    int32_t nb_plugins;
    int32_t capacity;             // slots allocated in each table
    uint8_t certainty_threshold;  // 0 at creation
    qvrwlock *lock;               // guards the tables, the count and the threshold
};

// One entry of the set, as the callers see it.
struct content_plugin_entry {
    recognize_mime_content_plugin recognize_mime;
    recognize_content_content_plugin recognize_content;
    recognize_url_content_plugin recognize_url;
    convert_content_plugin convert;
    close_content_plugin close;
    void *data;
};

// The data of an external plug-in.
struct crawler_content_plugin {
    int to_child;               // the child's standard input; -1 once closed
    int from_child;             // the child's standard output; -1 once closed
    int32_t greeting;           // usable only when 1
    int32_t broken;             // 1 after an exchange went wrong: the streams are out of step
    int pid;                    // the child, reaped when the plug-in is closed
    uint32_t reply_timeout_ms;  // bound on every answer
    qvlock *lock;               // one exchange at a time
};

// Bounds on what a child may make the crawler wait for or hold.
constexpr uint32_t CONTENT_PLUGIN_GREETING_TIMEOUT_MS = 10000;
constexpr uint32_t CONTENT_PLUGIN_REPLY_TIMEOUT_MS = 60000;
constexpr uint32_t CONTENT_PLUGIN_EXIT_TIMEOUT_MS = 2000;    // after the close message
constexpr int32_t CONTENT_PLUGIN_MAX_REPLY = 64 * 1024 * 1024;  // bytes of converted text

// The raw plug-in's data values (its certainty for everything).
constexpr uint8_t CONTENT_PLUGIN_RAW_OFF = 0;
constexpr uint8_t CONTENT_PLUGIN_RAW_ENABLED = 8;
constexpr uint8_t CONTENT_PLUGIN_RAW_FORCED = 255;

// Life cycle. init gives null (reported) when memory ran out. free closes every plug-in
// that has a close operation, under the write lock; null passes.
content_plugin_set *init_content_plugin_set();
void free_content_plugin_set(content_plugin_set *set);

// Appends one plug-in under the write lock: 1, or 0 (reported) when memory ran out or
// convert is null.
int register_content_plugin(content_plugin_set *set, recognize_mime_content_plugin recognize_mime,
                            recognize_content_content_plugin recognize_content,
                            recognize_url_content_plugin recognize_url, convert_content_plugin convert,
                            close_content_plugin close, void *data);

// Starts the program of the null-terminated argument vector (argv[0] an absolute path,
// never searched for) as a child on two pipes, reads its greeting and registers it: 1, or
// 0 when it was refused or could not be started, or gave no greeting in time (killed and
// reaped, with a warning). A greeting other than 1 still registers the plug-in, which then
// answers 0 to everything. The child inherits no descriptor above 2.
int attach_content_plugin(content_plugin_set *set, char *const *argv);
int attach_content_plugin_with_timeout(content_plugin_set *set, char *const *argv, uint32_t greeting_ms,
                                       uint32_t reply_ms);

// The built-ins, in the order the crawler registers them: raw with its mode (0, 8 or 255),
// then HTML unless raw is forced. 1 when all were registered.
int register_raw_content_plugin(content_plugin_set *set, uint8_t raw_mode);
int register_html_content_plugin(content_plugin_set *set);
int register_builtin_content_plugins(content_plugin_set *set, uint8_t raw_mode);

// Reading the set (read lock). get_entry gives 1 and fills entry for 0 <= i < count, else 0.
int32_t get_nb_plugins_content_plugin_set(content_plugin_set *set);
int get_entry_content_plugin_set(content_plugin_set *set, int32_t i, content_plugin_entry *entry);
uint8_t get_certainty_threshold_content_plugin_set(content_plugin_set *set);
void set_certainty_threshold_content_plugin_set(content_plugin_set *set, int32_t value);  // kept as one byte

// The built-in operations; data is the raw mode for raw, unused for HTML.
uint8_t recognize_mime_raw_content_plugin(const char *mime, void *data);
uint8_t recognize_url_raw_content_plugin(const char *url, void *data);
uint8_t recognize_content_raw_content_plugin(const char *content, int32_t length, void *data);
int32_t convert_raw_content_plugin(const char *content, int32_t length, const char *first, const char *second,
                                   d_string *output, int32_t *document_type, void *data);
uint8_t recognize_mime_html_content_plugin(const char *mime, void *data);
uint8_t recognize_content_html_content_plugin(const char *content, int32_t length, void *data);
int32_t convert_html_content_plugin(const char *content, int32_t length, const char *first, const char *second,
                                    d_string *output, int32_t *document_type, void *data);

// The external operations; data is a crawler_content_plugin. A plug-in that is not usable
// warns "Condition failed: assert_crawler_content_plugin(plugin)" and answers 0; so does
// any exchange that fails (the plug-in is then marked broken).
int assert_crawler_content_plugin(const crawler_content_plugin *plugin);
uint8_t recognize_mime_crawler_content_plugin(const char *mime, void *data);
uint8_t recognize_url_crawler_content_plugin(const char *url, void *data);
uint8_t recognize_content_crawler_content_plugin(const char *content, int32_t length, void *data);
int32_t convert_content_crawler_content_plugin(const char *content, int32_t length, const char *first,
                                               const char *second, d_string *output, int32_t *document_type,
                                               void *data);
// Sends the close message, closes both pipes, reaps the child (killed when it does not end
// in time) and frees the record.
void close_crawler_content_plugin(void *data);

// A plug-in record over two descriptors already connected to a greeted peer, with no child
// to reap (pid 0); null when memory ran out. For a plug-in served in-process and for tests.
crawler_content_plugin *init_crawler_content_plugin(int to_child, int from_child, int32_t greeting,
                                                    uint32_t reply_timeout_ms);
