#include "qvtcat/tdir/tdir_layout.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#include "qvstd/file_closer.h"
#include "qvstd/line_reader.h"
#include "qvtcat/tdir/tdir_paths.h"

namespace {

constexpr int32_t kDefaultRatio = 10;
constexpr int32_t kBooleanRatio = 100;
// Files of a topic are the user's to serve or edit: readable by others, as the directories.
constexpr uint32_t kTopicFileMode = 0644;

bool starts_with(const char *line, const char *prefix)
{
    return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}

// The text from start up to the next double quote, or to the end of the line.
std::string up_to_quote(const char *start)
{
    const char *end = std::strchr(start, '"');
    return end != nullptr ? std::string(start, end) : std::string(start);
}

// The value of attribute (e.g. "r:id") on the line: after the attribute and the next double
// quote, up to the closing one. Null when the line has no such attribute or quote.
const char *attribute_value(const char *line, const char *attribute)
{
    const char *at = std::strstr(line, attribute);
    if (at == nullptr)
        return nullptr;
    const char *quote = std::strchr(at + std::strlen(attribute), '"');
    return quote != nullptr ? quote + 1 : nullptr;
}

// The file of one topic being written; closed, and a failed write reported, once.
class topic_output {
public:
    topic_output() = default;
    ~topic_output() { close(); }
    topic_output(const topic_output &) = delete;
    topic_output &operator=(const topic_output &) = delete;

    // Opens name in R/id (the directory is not made): true, or false after "Unable to open
    // %s.\n" naming the file. A file still open is closed first.
    bool open(int root_fd, const char *root, const std::string &id, const char *name)
    {
        close();
        path_ = topic_path_tdir(root, id) + "/" + name;
        if (root_fd >= 0) {
            const tdir_dir_fd dir(open_topic_dir_tdir(root_fd, id.c_str(), 0));
            if (dir.valid())
                file_ = fopen_in_tdir(dir.get(), name, "w", kTopicFileMode);
        }
        if (file_ == nullptr)
            TDIR_RAISE("Unable to open %s.\n", path_.c_str());
        return file_ != nullptr;
    }
    FILE *file() const { return file_; }
    // 1 when nothing is open or every byte reached the file.
    int close()
    {
        FILE *file = file_;
        file_ = nullptr;
        return file != nullptr ? close_written_tdir(file, path_.c_str()) : 1;
    }

private:
    FILE *file_ = nullptr;
    std::string path_;
};

// A "narrow" or "symbolic" link line: its subcats.txt line, or "" when the line is none.
std::string link_line(const char *line)
{
    const bool narrow = std::strstr(line, "<narrow") != nullptr;
    const bool symbolic = !narrow && std::strstr(line, "<symbolic") != nullptr;
    if (!narrow && !symbolic)
        return {};
    const char *value = attribute_value(line, "r:resource");
    if (value == nullptr)
        return {};
    const std::string resource = up_to_quote(value);
    const size_t slash = resource.rfind('/');
    if (slash == std::string::npos)
        return {};
    return resource.substr(slash + 1) + (symbolic ? "@" : "") + ":" + resource + "\n";
}

// The quoted number of a "<Ratio p=" or "<ratio p=" line into ratio; false for other lines.
bool ratio_line(const char *line, int32_t *ratio)
{
    if (!starts_with(line, "<Ratio p=") && !starts_with(line, "<ratio p="))
        return false;
    const char *quote = std::strchr(line + 9, '"');
    *ratio = quote != nullptr ? static_cast<int32_t>(std::atoi(quote + 1)) : 0;
    return true;
}

}  // namespace

FILE *open_markup_tdir(const char *markup_path)
{
    FILE *markup = markup_path != nullptr ? std::fopen(markup_path, "r") : nullptr;
    // A directory opens for reading but gives no line: refused here, before any operation
    // replaces a file of its own on the strength of an empty markup.
    struct stat st {};
    if (markup != nullptr && fstat(fileno(markup), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(markup);
        markup = nullptr;
    }
    if (markup == nullptr)
        TDIR_RAISE("Unable to open %s.\n", markup_path != nullptr ? markup_path : "");
    return markup;
}

std::string topic_path_tdir(const char *root, const std::string &id)
{
    return std::string(root != nullptr ? root : "") + "/" + id;
}

int topic_id_in_line_tdir(const char *line, std::string *id)
{
    if (std::strstr(line, "<Topic") == nullptr)
        return 0;
    const char *value = attribute_value(line, "r:id");
    if (value == nullptr)
        return 0;
    *id = up_to_quote(value);
    return 1;
}

int topic_id_at_line_start_tdir(const char *line, std::string *id)
{
    static const char kStart[] = "<Topic r:id=\"";
    if (!starts_with(line, kStart))
        return 0;
    *id = up_to_quote(line + sizeof kStart - 1);
    return 1;
}

int walk_markup_tdir(const char *markup_path, const char *root,
                     const std::function<bool(const char *line, int root_fd)> &use)
{
    const file_ptr markup(open_markup_tdir(markup_path));
    if (!markup)
        return 0;
    const tdir_dir_fd root_fd(open_root_tdir(root));
    line_reader lines(markup.get());
    while (lines.next()) {
        if (!use(lines.text(), root_fd.get()))
            return 0;
    }
    // A read that stops on an error is no shorter markup.
    if (std::ferror(markup.get()) != 0) {
        TDIR_RAISE("Unable to open %s.\n", markup_path);
        return 0;
    }
    return 1;
}

int extract_subcats(const char *root, const char *markup_path)
{
    std::string id;
    std::string pending;
    bool in_topic = false;
    return walk_markup_tdir(markup_path, root, [&](const char *line, int root_fd) {
        // One line may start a topic, link and end it.
        if (topic_id_in_line_tdir(line, &id)) {
            pending = "TOPIC:" + id + "\n";
            in_topic = true;
        }
        pending += link_line(line);
        if (std::strstr(line, "</Topic") == nullptr || !in_topic)
            return true;
        in_topic = false;
        const std::string path = topic_path_tdir(root, id);
        const tdir_dir_fd dir(root_fd >= 0 ? open_topic_dir_tdir(root_fd, id.c_str(), 1) : -1);
        if (!dir.valid()) {
            TDIR_RAISE("%s: can't create directory\n", path.c_str());
            return false;
        }
        const std::string file_path = path + "/subcats.txt";
        FILE *out = fopen_in_tdir(dir.get(), "subcats.txt", "w", kTopicFileMode);
        if (out == nullptr) {
            TDIR_RAISE("Unable to open %s.\n", file_path.c_str());
            return false;
        }
        std::fwrite(pending.data(), 1, pending.size(), out);
        pending.clear();
        return close_written_tdir(out, file_path.c_str()) != 0;
    });
}

int build_rule_files(const char *markup_path, const char *root)
{
    // The keyword list goes to the current directory: it is the user's to read afterwards.
    // The markup is checked first so that a missing one leaves an old list in place.
    if (const file_ptr markup{open_markup_tdir(markup_path)}; !markup)
        return 0;
    FILE *keywords = fopen_in_tdir(AT_FDCWD, TDIR_KEYWORDS_FILE, "w", kTopicFileMode);
    if (keywords == nullptr) {
        TDIR_RAISE("Unable to open %s.\n", TDIR_KEYWORDS_FILE);
        return 0;
    }
    int ok = 1;
    std::string id;
    std::string rule;
    int32_t ratio = kDefaultRatio;
    bool in_rule = false;
    topic_output out;
    const int read = walk_markup_tdir(markup_path, root, [&](const char *line, int root_fd) {
        if (*line == '\0')
            return true;
        if (topic_id_at_line_start_tdir(line, &id)) {
            ok &= out.close();   // the topic before was never closed
            ok &= out.open(root_fd, root, id, "rule.txt") ? 1 : 0;
            rule.clear();
            ratio = kDefaultRatio;
            in_rule = false;   // an unclosed rule element ends with its topic
        } else if (starts_with(line, "<Keywords>")) {
            const char *text = line + std::strlen("<Keywords>");
            const char *end = std::strstr(text, "</Keywords>");
            const std::string words = end != nullptr ? std::string(text, end) : std::string(text);
            std::fprintf(keywords, "%s -- %s\n", id.c_str(), words.c_str());
        } else if (starts_with(line, "<Rules type=\"")) {
            in_rule = true;
            if (starts_with(line + std::strlen("<Rules type=\""), "BOOLEAN"))
                ratio = kBooleanRatio;
        } else if (in_rule && starts_with(line, "</Rules>")) {
            in_rule = false;
        } else if (ratio_line(line, &ratio)) {
        } else if (starts_with(line, "</Topic>")) {
            if (out.file() != nullptr) {
                std::fprintf(out.file(), "CATEGORY:%s\nRatio:%d\n", id.c_str(), ratio);
                std::fwrite(rule.data(), 1, rule.size(), out.file());
                std::fputs("ENDCATEGORY\n", out.file());
                ok &= out.close();
            }
        } else if (in_rule) {
            rule += line;
            rule += '\n';
        }
        return true;
    });
    ok &= out.close();
    ok &= close_written_tdir(keywords, TDIR_KEYWORDS_FILE);
    return ok & read;
}

int build_testbench_files(const char *markup_path, const char *root)
{
    int ok = 1;
    std::string id;
    bool have_topic = false;
    bool in_bench = false;
    topic_output out;
    const int read = walk_markup_tdir(markup_path, root, [&](const char *line, int root_fd) {
        if (*line == '\0')
            return true;
        if (!in_bench && topic_id_at_line_start_tdir(line, &id)) {
            have_topic = true;
        } else if (!in_bench && starts_with(line, "<Testbench>")) {
            in_bench = true;
            if (have_topic)
                ok &= out.open(root_fd, root, id, "testbench.txt") ? 1 : 0;
        } else if (in_bench && starts_with(line, "</Testbench>")) {
            in_bench = false;
            ok &= out.close();
        } else if (in_bench && out.file() != nullptr) {
            std::fputs(line, out.file());
            std::fputc('\n', out.file());
        }
        return true;
    });
    ok &= out.close();
    return ok & read;
}
