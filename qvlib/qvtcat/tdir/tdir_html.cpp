/*
 * Builds a topic's browse page from the "subcats.txt" and "docs.txt" in its directory.
 * build_all_html reaches the topics through the markup and update_branch_html through a path; both
 * end in update_branch_html_at, which opens the page, has write_branch_html fill it and closes it.
 * The page is assembled piece by piece in a string, with directory text passing through
 * append_escaped and links through append_href. Files are opened relative to the topic's
 * descriptor, while the path passed along serves the messages.
 */
#include "qvtcat/tdir/tdir_html.h"

#include <cstring>
#include <string>

#include "qvstd/d2_strings.h"
#include "qvstd/file_closer.h"
#include "qvstd/line_reader.h"
#include "qvtcat/tdir/tdir_layout.h"
#include "qvtcat/tdir/tdir_paths.h"

namespace {

constexpr uint32_t kPageMode = 0644;   // pages are there to be served

// Text of the directory as HTML text or attribute content; "_" shown as a space when asked.
void append_escaped(std::string *out, const char *text, size_t n, bool underscore_as_space)
{
    for (size_t i = 0; i < n; i++) {
        const char c = text[i];
        // Input bytes are looked at once, so the "&" of an entity just added is not escaped again.
        // Bytes of multi-byte characters fall to the default and pass unchanged, which lets
        // append_sub_sub_cats hand over one byte at a time.
        switch (c) {
        case '&': *out += "&amp;"; break;
        case '<': *out += "&lt;"; break;
        case '>': *out += "&gt;"; break;
        case '"': *out += "&quot;"; break;
        case '\'': *out += "&#39;"; break;
        case '_': *out += underscore_as_space ? ' ' : '_'; break;
        default: *out += c; break;
        }
    }
}

void append_escaped(std::string *out, const std::string &text, bool underscore_as_space)
{
    append_escaped(out, text.data(), text.size(), underscore_as_space);
}

// A relative link: each byte outside the unreserved set percent-encoded, "/" kept between
// components, and a component of dots only encoded whole so that it cannot climb.
void append_href(std::string *out, const std::string &link)
{
    static const char kHex[] = "0123456789ABCDEF";
    size_t start = 0;
    while (start <= link.size()) {
        size_t end = link.find('/', start);
        if (end == std::string::npos)
            end = link.size();
        // The search may run past this component, but it stops at the next "/" at the latest,
        // which is no dot. So "../x" becomes "%2E%2E/x", while "v1.2" keeps its dot.
        const bool dots_only = end > start && link.find_first_not_of('.', start) >= end;
        for (size_t i = start; i < end; i++) {
            // Unsigned, so that c >> 4 stays within 0 to 15 for bytes from 0x80 up: C3 A9 becomes
            // "%C3%A9". Space and ">" are encoded as well, which matters because the callers write
            // href without quotes around the value.
            const unsigned char c = static_cast<unsigned char>(link[i]);
            const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                               c == '-' || c == '_' || c == '~' || (c == '.' && !dots_only);
            if (plain) {
                *out += static_cast<char>(c);
            } else {
                *out += '%';
                *out += kHex[c >> 4];
                *out += kHex[c & 15];
            }
        }
        if (end == link.size())
            break;
        *out += '/';
        start = end + 1;
    }
}

bool is_continuation_byte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The short list of a sub-category's own sub-categories, cut where the running count (one
// per character and one per name) reaches TDIR_SUB_SUB_CATS_CUT.
void append_sub_sub_cats(std::string *out, const dd_string *names, const dd_string *links, int32_t n)
{
    *out += "<font size=\"-2\">\n";
    // Runs over the whole list, not per name: "Golf" and "Tennis" give 4 + 1 + 6 + 1 = 12. A
    // character is appended before it is counted, so the one that reaches 40 is still shown,
    // followed by the dots.
    int32_t count = 0;
    for (int32_t i = 0; i < n; i++) {
        const char *name = get_at_dd_string(names, static_cast<uint32_t>(i));
        const char *link = get_at_dd_string(links, static_cast<uint32_t>(i));
        *out += "<a href=";
        append_href(out, link != nullptr ? link : "");
        *out += ">";
        bool cut = false;
        const size_t length = name != nullptr ? std::strlen(name) : 0;
        for (size_t k = 0; k < length && !cut; k++) {
            append_escaped(out, name + k, 1, true);
            // A character of several bytes counts once, and is never cut.
            if (k + 1 < length && is_continuation_byte(name[k + 1]))
                continue;
            cut = ++count >= TDIR_SUB_SUB_CATS_CUT;
        }
        // The name itself counts one, so even empty names bring the list to its cut.
        if (!cut)
            cut = ++count >= TDIR_SUB_SUB_CATS_CUT;
        if (cut) {
            *out += "...</a>\n</font>\n";
            return;
        }
        *out += i + 1 < n ? "</a>, " : "</a>";
    }
    *out += "\n</font>\n";
}

// The identifier of the first line of "subcats.txt" (after "TOPIC:").
std::string topic_of_first_line(const char *line)
{
    static const char kTopic[] = "TOPIC:";
    return std::strncmp(line, kTopic, sizeof kTopic - 1) == 0 ? std::string(line + sizeof kTopic - 1)
                                                               : std::string(line);
}

void append_location(std::string *out, const std::string &id)
{
    size_t start = 0;
    for (;;) {
        const size_t slash = id.find('/', start);
        // The parts are escaped one by one and the separator is added between them:
        // "Sports/Ball_Games" becomes "Sports>Ball Games".
        append_escaped(out, id.data() + start, (slash == std::string::npos ? id.size() : slash) - start, true);
        if (slash == std::string::npos)
            return;
        *out += '>';
        start = slash + 1;
    }
}

bool write_text(FILE *page, const std::string &text)
{
    return std::fwrite(text.data(), 1, text.size(), page) == text.size();
}

}  // namespace

int32_t get_sub_sub_cats_at(dd_string *names, dd_string *links, int topic_fd, const char *name)
{
    if (names == nullptr || links == nullptr)
        return 0;
    // Cleared before the other checks, so that a caller reusing the tables does not see the
    // entries of the previous sub-category when this one has none.
    clear_dd_string(names);
    clear_dd_string(links);
    if (name == nullptr || is_safe_component_tdir(name, std::strlen(name)) == 0)
        return 0;
    const tdir_dir_fd sub(open_topic_dir_tdir(topic_fd, name, 0));
    if (!sub.valid())
        return 0;
    const file_ptr subcats(fopen_in_tdir(sub.get(), "subcats.txt", "r", 0));
    if (!subcats)
        return 0;
    line_reader lines(subcats.get());
    if (!lines.next())
        return 0;
    int32_t n = 0;
    while (lines.next()) {
        const char *line = lines.text();
        if (*line == '\0')
            continue;
        const char *colon = std::strchr(line, ':');
        const size_t length = colon != nullptr ? static_cast<size_t>(colon - line) : std::strlen(line);
        const std::string link = std::string(name) + "/" + std::string(line, length) + "/index.html";
        // n advances only after both entries are stored, so blank lines leave no gap and a failure
        // at n still leaves 0 to n - 1 paired. Under "Sports", the line "Golf:Top/Sports/Golf"
        // gives the name "Golf" and the link "Sports/Golf/index.html".
        if (set_at_dd_string_with_len(names, static_cast<uint32_t>(n), line, length) == 0 ||
            set_at_dd_string(links, static_cast<uint32_t>(n), link.c_str()) == 0)
            break;
        n++;
    }
    return n;
}

int32_t get_sub_sub_cats(dd_string *names, dd_string *links, const char *topic_dir, const char *name)
{
    // A directory that does not open is passed on as -1 instead of returning here, so the tables
    // are cleared in that case too.
    const tdir_dir_fd dir(open_root_tdir(topic_dir));
    return get_sub_sub_cats_at(names, links, dir.valid() ? dir.get() : -1, name);
}

int write_branch_html(FILE *page, int topic_fd, const char *path, int sub_sub_cats)
{
    const file_ptr subcats(fopen_in_tdir(topic_fd, "subcats.txt", "r", 0));
    if (!subcats) {
        TDIR_RAISE("Unable to open %s.\n", (std::string(path) + "/subcats.txt").c_str());
        return 0;
    }
    line_reader lines(subcats.get());
    // An empty file gives an empty id, and the page is then written with empty name and location.
    // Otherwise the name is the part after the last slash: "Ball_Games" of "Sports/Ball_Games",
    // shown as "Ball Games".
    const std::string id = lines.next() ? topic_of_first_line(lines.text()) : std::string();
    const size_t last_slash = id.rfind('/');
    const std::string name_id = last_slash == std::string::npos ? id : id.substr(last_slash + 1);
    std::string name;
    append_escaped(&name, name_id, true);
    std::string location;
    append_location(&location, id);

    std::string text = "<html>\n<title>" + name + "  " + location + "</title>\n";
    text += "<b>Category : " + name + "</b><p>\n";
    text += "<b>Location : " + location + "</b><p>\n";
    text += "<p>\n<b>Sub-Categories</b><p>\n";
    // The sub-categories sit two to a row in a table inside the cell of an outer one.
    text += "<table>\n<tr>\n<td>\n<table>\n";
    bool ok = write_text(page, text);

    // One pair of tables serves all sub-categories. They are null when the lists are off or memory
    // ran out; in the latter case n is 0 below and the list comes out empty.
    dd_string *names = sub_sub_cats != 0 ? init_dd_string(16) : nullptr;
    dd_string *links = sub_sub_cats != 0 ? init_dd_string(16) : nullptr;
    int32_t shown = 0;
    while (ok && lines.next()) {
        const char *line = lines.text();
        if (*line == '\0')
            continue;
        const char *colon = std::strchr(line, ':');
        const std::string sub(line, colon != nullptr ? static_cast<size_t>(colon - line) : std::strlen(line));
        text.clear();
        // shown counts the cells already written, blank lines excluded. With three sub-categories,
        // rows open at 0 and 2, the first closes when the count reaches 2, and the second is
        // closed after the loop because 3 is odd.
        if (shown % 2 == 0)
            text += "<tr>\n";
        text += "<td>\n<font face=\"Arial\">\n<font size=\"+1\">\n<a href=";
        append_href(&text, sub + "/index.html");
        text += ">";
        append_escaped(&text, sub, true);
        text += "</a><br>\n";
        if (sub_sub_cats != 0) {
            const int32_t n = names != nullptr && links != nullptr
                                  ? get_sub_sub_cats_at(names, links, topic_fd, sub.c_str())
                                  : 0;
            append_sub_sub_cats(&text, names, links, n);
        }
        text += "</font>\n</font>\n</td>\n";
        if (++shown % 2 == 0)
            text += "</tr>\n";
        ok = write_text(page, text);
    }
    rm_dd_string(names, 0);
    rm_dd_string(links, 0);

    text = shown % 2 != 0 ? "</tr>\n" : "";
    text += "</table>\n</td>\n</tr>\n</table>\n<p>\n<p><b>List of Documents</b></p>\n";
    ok = ok && write_text(page, text);
    // A topic without this file gets a page with an empty document list, which is no error.
    // Underscores are kept here, since the lines are document paths.
    if (const file_ptr docs{fopen_in_tdir(topic_fd, "docs.txt", "r", 0)}) {
        line_reader doc_lines(docs.get());
        while (ok && doc_lines.next()) {
            if (doc_lines.text()[0] == '\0')
                continue;
            text = "<p>Document: ";
            append_escaped(&text, doc_lines.text(), std::strlen(doc_lines.text()), false);
            text += "</p>\n";
            ok = write_text(page, text);
        }
    }
    ok = ok && write_text(page, "<p>\n</html>\n");
    return ok && std::ferror(page) == 0 ? 1 : 0;
}

int update_branch_html_at(int topic_fd, const char *path, int sub_sub_cats)
{
    const std::string subcats_path = std::string(path) + "/subcats.txt";
    // Checked before the page is opened, because mode "w" empties an existing page: without
    // "subcats.txt" the old one stays as it was.
    if (file_exists_in_tdir(topic_fd, "subcats.txt") == 0) {
        TDIR_RAISE("Unable to open %s.\n", subcats_path.c_str());
        return 0;
    }
    const std::string page_path = std::string(path) + "/index.html";
    FILE *page = fopen_in_tdir(topic_fd, "index.html", "w", kPageMode);
    if (page == nullptr) {
        TDIR_RAISE("Unable to open %s.\n", page_path.c_str());
        return 0;
    }
    const int written = write_branch_html(page, topic_fd, path, sub_sub_cats);
    // The close stands first so that it happens even when the writing failed.
    return close_written_tdir(page, page_path.c_str()) != 0 && written != 0 ? 1 : 0;
}

int update_branch_html(const char *topic_dir, int sub_sub_cats)
{
    const tdir_dir_fd dir(open_root_tdir(topic_dir));
    if (!dir.valid()) {
        TDIR_RAISE("%s: directory not found", topic_dir != nullptr ? topic_dir : "");
        return 0;
    }
    return update_branch_html_at(dir.get(), topic_dir, sub_sub_cats);
}

int build_all_html(const char *root, const char *markup_path)
{
    int ok = 1;
    std::string id;
    const int read = walk_markup_tdir(markup_path, root, [&](const char *line, int root_fd) {
        if (topic_id_in_line_tdir(line, &id) == 0)
            return true;
        const std::string path = topic_path_tdir(root, id);
        // With no root directory, root_fd is negative and the topics are reported one by one as
        // not found. The callback returns true even then, so one bad topic does not end the walk;
        // ok remembers the failure.
        const tdir_dir_fd dir(root_fd >= 0 ? open_topic_dir_tdir(root_fd, id.c_str(), 0) : -1);
        if (!dir.valid()) {
            TDIR_RAISE("%s: directory not found", path.c_str());
            ok = 0;
            return true;
        }
        ok &= update_branch_html_at(dir.get(), path.c_str(), 0);
        return true;
    });
    return ok & read;
}
