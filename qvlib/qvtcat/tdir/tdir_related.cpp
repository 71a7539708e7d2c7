/*
 * Counts items per topic and ranks those counts again for single rules. build_related_to writes
 * blocks of a topic line, "item::count" lines and an end mark; read_related_blocks loads such
 * blocks, and rank_topics adds up the counts of the blocks a rule's descriptors select. The block
 * list therefore has to be finished before topics are ranked. create_topics works on paths it is
 * given, while build_topics takes its topics from markup and opens their files below the root's
 * descriptor. Two independent readers at the end pick elements or a keyed line out of text.
 */
#include "qvtcat/tdir/tdir_related.h"

#include <unistd.h>

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/file_closer.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/temp_files.h"
#include "qvtcat/tdir/tdir_paths.h"
#include "qvtcat/tdir/tdir_sort.h"

namespace {

constexpr char kTopicMark[] = "TOPIC:";
constexpr char kEndMark[] = "___END___";
constexpr char kTopicStart[] = "<Topic r:id=\"";
constexpr char kDescriptor[] = "_des:\"";
constexpr char kSubcatsFile[] = "subcats.txt";
constexpr char kRuleFile[] = "rule.txt";
constexpr char kTopicsFile[] = "topics.txt";

bool starts_with(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// One group: its items sorted and counted, between the topic line and the end mark.
bool write_group(FILE *out, FILE *topic_list, const std::string &topic, std::vector<std::string> &items)
{
    // Sorting puts equal items side by side, so the length of each run is the item's count: b, a,
    // b becomes "a::1" and "b::2". The caller's vector is left reordered.
    sort_lines_tdir(items, 0, 0, 0);
    bool ok = std::fprintf(out, "%s%s\n", kTopicMark, topic.c_str()) > 0;
    for (size_t i = 0; ok && i < items.size();) {
        size_t j = i + 1;
        while (j < items.size() && items[j] == items[i])
            j++;
        ok = std::fprintf(out, "%s::%zu\n", items[i].c_str(), j - i) > 0;
        i = j;
    }
    ok = ok && std::fprintf(out, "%s\n", kEndMark) > 0;
    // The topic is listed only once its whole block was written without an error.
    if (ok && topic_list != nullptr)
        ok = std::fprintf(topic_list, "%s\n", topic.c_str()) > 0;
    return ok;
}

// A block of the related-items list: the topic lower-cased and its item lines.
struct related_block {
    std::string lower_topic;
    std::vector<std::string> lines;
};

// Loads the blocks in file order; a topic that occurs twice gives two blocks. Lines before the
// first topic line or after an end mark belong to no block and are dropped. False means the file
// did not open or a read error cut it short.
bool read_related_blocks(const char *path, std::vector<related_block> &blocks)
{
    file_ptr in(path != nullptr ? std::fopen(path, "rb") : nullptr);
    if (!in)
        return false;
    line_reader reader(in.get());
    bool inside = false;
    while (reader.next()) {
        const std::string_view line(reader.text(), reader.size());
        if (starts_with(line, kTopicMark)) {
            // sizeof counts the terminating NUL, so one less is the length of the mark. Only A to
            // Z are lowered, whatever the locale; other bytes stay as they are.
            std::string lower(line.substr(sizeof kTopicMark - 1));
            for (char &c : lower)
                c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            blocks.push_back({std::move(lower), {}});
            inside = true;
        } else if (starts_with(line, kEndMark)) {
            inside = false;
        } else if (inside && !line.empty()) {
            blocks.back().lines.emplace_back(line);
        }
    }
    return std::ferror(in.get()) == 0;
}

// Every "_des:" value of the rule file, each up to its closing quote (or its line's end).
bool read_descriptors(FILE *rule, std::vector<std::string> &descriptors)
{
    line_reader reader(rule);
    while (reader.next()) {
        const std::string_view line(reader.text(), reader.size());
        // The search resumes after each closing quote, so one line can give several values:
        // _des:"top/arts" _des:"top/news" gives top/arts and top/news. Without a closing quote the
        // rest of the line is the value and npos ends the loop.
        for (size_t at = line.find(kDescriptor); at != std::string_view::npos;) {
            const size_t start = at + sizeof kDescriptor - 1;
            const size_t end = line.find('"', start);
            descriptors.emplace_back(line.substr(start, end == std::string_view::npos ? end : end - start));
            at = end == std::string_view::npos ? end : line.find(kDescriptor, end + 1);
        }
    }
    return std::ferror(rule) == 0;
}

// The ranked lines of topics.txt for the rule's descriptors over the related blocks.
std::vector<std::string> rank_topics(const std::vector<std::string> &descriptors,
                                     const std::vector<related_block> &blocks)
{
    std::vector<std::string> lines;
    // Descriptors are compared as they stand with the lower-cased topics. A block that two
    // descriptors match is added twice, and its counts then weigh double.
    for (const std::string &d : descriptors)
        for (const related_block &b : blocks)
            if (starts_with(b.lower_topic, d))
                lines.insert(lines.end(), b.lines.begin(), b.lines.end());
    // Equal items must be adjacent for the summing below: "x::2", "x::3" and "y::1" become "5:x"
    // and "1:y".
    sort_lines_tdir(lines, 0, 0, 0);
    std::vector<std::string> totals;
    // A view into the strings of lines, which must not change until the last total has been
    // pushed.
    std::string_view item;
    int64_t total = 0;
    bool started = false;
    for (const std::string &line : lines) {
        const size_t mark = line.find("::");
        const std::string_view this_item = std::string_view(line).substr(0, mark);
        const int64_t count = mark == std::string::npos ? 0 : std::strtol(line.c_str() + mark + 2, nullptr, 10);
        // started tells "no item yet" from an item that is empty; without it the first line would
        // push a stray "0:" entry.
        if (started && this_item != item) {
            totals.push_back(std::to_string(total) + ":" + std::string(item));
            total = 0;
        }
        item = this_item;
        // Counts are outside text: a total past the 64-bit range stops at its end.
        if (__builtin_add_overflow(total, count, &total))
            total = count < 0 ? INT64_MIN : INT64_MAX;
        started = true;
    }
    // The last item goes out after the loop, so an empty collection still gives "0:".
    totals.push_back(std::to_string(total) + ":" + std::string(item));
    sort_lines_tdir(totals, 1, 0, 1);
    return totals;
}

// Closing is part of writing: buffered bytes may be refused only at this point. release gives up
// ownership first, so that file_ptr does not close the stream a second time. The file must not be
// null.
bool close_ok(file_ptr &file)
{
    return std::fclose(file.release()) == 0;
}

// topics.txt for the rule over the blocks, into the file open_out gives; opened only once the
// rule was read whole, so that a rule that fails mid-read leaves an old ranking in place.
template <class Open>
bool write_topics(FILE *rule, const std::vector<related_block> &blocks, Open open_out)
{
    std::vector<std::string> descriptors;
    if (!read_descriptors(rule, descriptors))
        return false;
    file_ptr out(open_out());
    // The result is kept instead of returned at once, so that the stream is closed and its close
    // checked even when writing failed.
    const bool written = out && write_lines_tdir(out.get(), rank_topics(descriptors, blocks));
    return out && close_ok(out) && written;
}

// Reads the stream from where it stands and stops at the first line that names a sub-category. An
// empty file counts as a leaf; a read error does not.
bool leaf_subcats(FILE *subcats)
{
    line_reader reader(subcats);
    while (reader.next())
        if (reader.size() != 0 && !starts_with(std::string_view(reader.text(), reader.size()), kTopicMark))
            return false;
    return std::ferror(subcats) == 0;
}

}  // namespace

// Collects items while the topic stays the same and writes the group when the topic changes. Only
// the current group is held in memory, so a topic that returns after another one starts a second
// group. Input without a usable line writes nothing and still gives 1.
int build_related_to(FILE *out, const char *input_path, FILE *topic_list)
{
    if (out == nullptr || input_path == nullptr)
        return 0;
    file_ptr in(std::fopen(input_path, "rb"));
    if (!in)
        return 0;
    line_reader reader(in.get());
    bool ok = true;
    bool open = false;
    std::string topic;
    std::vector<std::string> items;
    while (ok && reader.next()) {
        const std::string_view line(reader.text(), reader.size());
        const size_t first = line.find(';');
        if (line.empty() || first == 0 || first == std::string_view::npos)
            continue;
        const std::string_view name = line.substr(0, first);
        if (!open || name != topic) {
            if (open)
                ok = write_group(out, topic_list, topic, items);
            // A copy, because the name is compared with later lines, after this line is gone.
            topic.assign(name);
            items.clear();
            open = true;
        }
        // For "a;x;;y" at takes the values 2, 4 and 5: x is added, the empty item at 4 is passed
        // over and y ends at the line's size. Then at is 7, past the size of 6, and the loop
        // stops.
        for (size_t at = first + 1; at <= line.size();) {
            size_t end = line.find(';', at);
            if (end == std::string_view::npos)
                end = line.size();
            if (end > at)
                items.emplace_back(line.substr(at, end - at));
            at = end + 1;
        }
    }
    // No topic change follows the last group, so it is written here.
    if (ok && open)
        ok = write_group(out, topic_list, topic, items);
    // out belongs to the caller and stays open; flushing it brings a refused write to light before
    // 1 is returned.
    return ok && std::ferror(in.get()) == 0 && std::fflush(out) == 0 ? 1 : 0;
}

int build_related(FILE *out, const char *input_path)
{
    file_ptr topic_list(qv_fopen_in(".", "related_topic_list", nullptr, "wb"));
    if (!topic_list)
        return 0;
    const int rc = build_related_to(out, input_path, topic_list.get());
    // The topic list is closed whatever rc is, and a failed close turns a success into 0.
    return close_ok(topic_list) ? rc : 0;
}

int is_leaf_and_has_rule(const char *subcats_path, const char *rule_path)
{
    if (subcats_path == nullptr || rule_path == nullptr || access(rule_path, F_OK) != 0)
        return 0;
    file_ptr subcats(std::fopen(subcats_path, "rb"));
    return subcats && leaf_subcats(subcats.get()) ? 1 : 0;
}

int create_topics(const char *topics_path, const char *related_list_path, const char *rule_path)
{
    std::vector<related_block> blocks;
    file_ptr rule(rule_path != nullptr ? std::fopen(rule_path, "rb") : nullptr);
    // The rule and the related list are opened before topics_path is touched, so a missing input
    // leaves an existing ranking as it was.
    if (topics_path == nullptr || !rule || !read_related_blocks(related_list_path, blocks))
        return 0;
    return write_topics(rule.get(), blocks, [topics_path] { return std::fopen(topics_path, "wb"); }) ? 1 : 0;
}

int build_topics(const char *markup_path, const char *related_list_path, const char *root)
{
    if (markup_path == nullptr || root == nullptr)
        return 0;
    std::vector<related_block> blocks;
    file_ptr markup(std::fopen(markup_path, "rb"));
    // The blocks are read once and serve every topic of the markup.
    if (!markup || !read_related_blocks(related_list_path, blocks))
        return 0;
    const int root_fd = open_root_tdir(root);
    if (root_fd < 0)
        return 0;
    bool ok = true;
    line_reader reader(markup.get());
    while (reader.next()) {
        const std::string_view line(reader.text(), reader.size());
        if (!starts_with(line, kTopicStart))
            continue;
        const std::string_view rest = line.substr(sizeof kTopicStart - 1);
        const std::string topic(rest.substr(0, rest.find('"')));
        if (is_safe_topic_tdir(topic.c_str()) == 0) {
            TDIR_RAISE("%s: unsafe category path\n", topic.c_str());
            // A refused topic makes the final result 0, but the walk goes on with the topics after
            // it.
            ok = false;
            continue;
        }
        const int dir_fd = open_topic_dir_tdir(root_fd, topic.c_str(), 0);
        // A directory that does not open is passed over without changing the result.
        if (dir_fd < 0)
            continue;
        file_ptr subcats(fopen_in_tdir(dir_fd, kSubcatsFile, "r", 0));
        // The rule is opened only for a leaf. A topic without a sub-category file, with
        // sub-categories or without a rule ends up with a null rule and is skipped, which is no
        // failure.
        file_ptr rule(subcats && leaf_subcats(subcats.get()) ? fopen_in_tdir(dir_fd, kRuleFile, "r", 0) : nullptr);
        // write_topics stands left of ok so that it still runs after an earlier topic failed.
        // dir_fd has to stay open until it returns, since the lambda opens the output relative to
        // it.
        if (rule)
            ok = write_topics(rule.get(), blocks, [dir_fd] { return fopen_in_tdir(dir_fd, kTopicsFile, "w", 0666); }) &&
                 ok;
        close(dir_fd);
    }
    close(root_fd);
    return ok && std::ferror(markup.get()) == 0 ? 1 : 0;
}

// Within a line the elements are taken in table order, not in the order they stand in, and at most
// one of each kind. An element whose end tag is on another line is ignored.
int get_info_from_doc(d_string *out, const char *document_path)
{
    static const char *const kElements[][2] = {{"<source>", "</source>"},
                                               {"<section>", "</section>"},
                                               {"<headline>", "</headline>"},
                                               {"<abstract>", "</abstract>"},
                                               {"<pubdate>", "</pubdate>"}};
    if (out == nullptr || document_path == nullptr)
        return 0;
    file_ptr in(std::fopen(document_path, "rb"));
    if (!in) {
        TDIR_RAISE("%s: document not found\n", document_path);
        return 0;
    }
    clear_d_string(out);
    int found = 0;
    line_reader reader(in.get());
    while (reader.next()) {
        const char *line = reader.text();
        for (size_t k = 0; k < 5; k++) {
            const char *start = std::strstr(line, kElements[k][0]);
            const char *end = start != nullptr ? std::strstr(start + std::strlen(kElements[k][0]), kElements[k][1]) : nullptr;
            if (end == nullptr)
                continue;
            // Both tags are included: for "<source>X</source>" end lies 9 past start and the end
            // tag adds 9, so 18 bytes are copied.
            const size_t n = static_cast<size_t>(end - start) + std::strlen(kElements[k][1]);
            // Entry 0 is the source element, which drops whatever was gathered before it; found
            // stays set.
            if (k == 0)
                clear_d_string(out);
            if (memcat_d_string(out, start, n) == 0)
                return 0;
            found = 1;
        }
    }
    // A path that opens but cannot be read (a directory) is no document without elements.
    if (std::ferror(in.get()) != 0) {
        TDIR_RAISE("%s: document not found\n", document_path);
        return 0;
    }
    return found;
}

int find_file_info(d_string *out, const char *key, FILE *file)
{
    if (out == nullptr || key == nullptr || file == nullptr)
        return 0;
    clear_d_string(out);
    const size_t n = std::strlen(key);
    line_reader reader(file);
    // The size is compared first, so memcmp does not read past a line shorter than the key. With
    // the key "CATEGORY:" the line "CATEGORY:Top" gives "Top"; an empty key matches the first line
    // read.
    while (reader.next())
        if (reader.size() >= n && std::memcmp(reader.text(), key, n) == 0)
            return ncpy_d_string(out, reader.text() + n, reader.size() - n) != 0 ? 1 : 0;
    return 0;
}
