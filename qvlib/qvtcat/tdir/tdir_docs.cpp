/*
 * Matches the XML documents of a list against a loaded categoriser and turns the resulting pairs
 * of document and category into one list per topic. categorise_list holds the shared matching loop
 * and hands its pairs to a callback, which prints them for reading or writes them as tagged lines.
 * build_doc_list_files chains the rest: tagged lines go to a work file, a byte-order sort brings a
 * category's lines together, and analyze_categ_result cuts the sorted file into runs, writing a
 * category once another name follows.
 */
#include "qvtcat/tdir/tdir_docs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qvltk/nxml_parse.h"
#include "qvstd/d_string.h"
#include "qvstd/file_closer.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/temp_files.h"
#include "qvtcat/mcatobj/mcatobj.h"
#include "qvtcat/mcatobj/mcatobj_context.h"
#include "qvtcat/mcatobj/mcatobj_engine.h"
#include "qvtcat/mcatobj/mcatobj_file.h"
#include "qvtcat/mcatobj/mcatobj_match.h"
#include "qvtcat/mcatobj/mcatobj_result.h"
#include "qvtcat/tdir/tdir_paths.h"
#include "qvtcat/tdir/tdir_sort.h"
#include "zade/tsort.h"

namespace {

constexpr char kFileTag[] = "<FILENAME>";
constexpr char kFileEndTag[] = "</FILENAME>";
constexpr char kDocsFile[] = "docs.txt";
constexpr char kDocsNewFile[] = ".docs.txt.new";   // written whole, then renamed over the list
// Bounds new plus old lines before a merge: 20 with ten documents per topic, so 4 new documents
// leave room for 16 old lines. At most ten new ones are collected, so the subtraction in
// write_category cannot wrap.
constexpr size_t kOldLinesKept = 2 * TDIR_DOCS_PER_TOPIC;
constexpr uint64_t kSortChunk = 64u << 20;

// One thread's records for matching documents with a loaded categoriser.
struct categorise_session {
    mcatobj *obj = nullptr;
    mcatobj_engine *engine = init_mcatobj_engine();
    mcatobj_result *result = init_mcatobj_result();
    mcatobj_context *context = init_mcatobj_context();
    mcatobj_input *input = init_mcatobj_input();
    d_string *text = init_d_string(256);
    explicit categorise_session(const char *path) : obj(path != nullptr ? load_mcatobj(path) : nullptr) {}
    ~categorise_session()
    {
        free_d_string(text);
        rm_mcatobj_input(input, 0);
        rm_mcatobj_context(context, 0);
        rm_mcatobj_result(result, 0);
        rm_mcatobj_engine(engine, 0);
        if (obj != nullptr)
            rm_mcatobj(obj, 0);
    }
    bool ready() const
    {
        return obj != nullptr && engine != nullptr && result != nullptr && context != nullptr && input != nullptr &&
               text != nullptr;
    }
};

// Calls report(document path, category string id) for every category of every document of
// the list that parses as XML; false when the categoriser is not there or report refused.
template <class Report>
bool categorise_list(const char *categoriser_path, FILE *doc_list, Report report)
{
    categorise_session s(categoriser_path);
    if (!s.ready() || doc_list == nullptr)
        return false;
    set_type_mcatobj_input(s.input, "xml");
    line_reader documents(doc_list);
    while (documents.next()) {
        const char *path = documents.text();
        if (documents.size() == 0 || load_text_nxml(s.text, path) == 0)
            continue;
        // xml points into s.text, which the next document's load refills, so it is fetched again
        // for each document. The parse fills the nxml data belonging to s.input, and s.input is
        // what the match receives.
        const char *xml = get_buff_d_string(s.text);
        set_string_mcatobj_input(s.input, xml);
        if (parse_doc_nxml(get_nxml_data_mcatobj_input(s.input), xml, get_nxml_engine_mcatobj_engine(s.engine)) == 0)
            continue;
        const int rows = match_mcatobj(s.result, s.input, s.obj, s.context, s.engine);
        for (int i = 0; i < rows; i++) {
            const char *category = get_external_stringid_mcatobj_result(i, s.result);
            if (category != nullptr && !report(path, category))
                return false;
        }
    }
    // The loop ends alike at the end of the list and on a read error; ferror tells the two apart.
    return std::ferror(doc_list) == 0;
}

// The non-empty lines of the topic's list, at most limit of them; none when it is absent.
bool read_old_list(int dir_fd, size_t limit, std::vector<std::string> &lines, bool *existed)
{
    *existed = false;
    if (file_exists_in_tdir(dir_fd, kDocsFile) == 0)
        return true;
    // A list that exists but does not open is an error, unlike an absent one: taking it for empty
    // would let an update replace it with the new documents alone.
    file_ptr in(fopen_in_tdir(dir_fd, kDocsFile, "r", 0));
    if (!in)
        return false;
    *existed = true;
    return read_lines_tdir(in.get(), limit, lines);
}

// Replaces the topic's list by lines: written beside it, then renamed over it, so a failed
// write leaves the old list as it was.
bool replace_list(int dir_fd, const std::vector<std::string> &lines)
{
    file_ptr out(fopen_in_tdir(dir_fd, kDocsNewFile, "w", 0666));
    if (!out)
        return false;
    bool ok = write_lines_tdir(out.get(), lines);
    // fclose stands first so that it runs even after a failed write, and its result counts because
    // buffered lines may fail as late as this. release() gives up ownership, which keeps file_ptr
    // from closing the file again.
    ok = std::fclose(out.release()) == 0 && ok;
    if (ok && renameat(dir_fd, kDocsNewFile, dir_fd, kDocsFile) == 0)
        return true;
    unlinkat(dir_fd, kDocsNewFile, 0);
    return false;
}

// Writes one category's documents (its first ten, in result order) under the root.
bool write_category(int root_fd, const std::string &category, std::vector<std::string> &docs, int update)
{
    if (is_safe_topic_tdir(category.c_str()) == 0) {
        TDIR_RAISE("%s: unsafe category path\n", category.c_str());
        return false;
    }
    const int dir_fd = open_topic_dir_tdir(root_fd, category.c_str(), 0);
    if (dir_fd < 0) {
        TDIR_RAISE("%s: directory not found", category.c_str());
        return false;
    }
    bool ok = true;
    if (update != 0) {
        bool existed = false;
        std::vector<std::string> old;
        ok = read_old_list(dir_fd, kOldLinesKept - docs.size(), old, &existed);
        if (ok && existed) {
            docs.insert(docs.end(), old.begin(), old.end());
            // The cut comes after the sort, so new documents have no precedence: of ten new and
            // ten old distinct lines, the ten that sort first stay, whichever side they came from.
            // Without an old list the documents keep their result order.
            sort_lines_tdir(docs, 1, 1, 0);
            if (docs.size() > static_cast<size_t>(TDIR_DOCS_PER_TOPIC))
                docs.resize(TDIR_DOCS_PER_TOPIC);
        }
    }
    ok = ok && replace_list(dir_fd, docs);
    close(dir_fd);
    return ok;
}

}  // namespace

int categorize_docs(FILE *out, const char *categoriser_path, FILE *doc_list)
{
    if (out == nullptr)
        return 0;
    const bool ok = categorise_list(categoriser_path, doc_list, [out](const char *path, const char *category) {
        return std::fprintf(out, "%s%s%s%s\n", category, kFileTag, path, kFileEndTag) > 0;
    });
    return ok && std::fflush(out) == 0 && std::ferror(out) == 0 ? 1 : 0;
}

int build_categorized_filelist(FILE *console, const char *categoriser_path, const char *doc_list_path)
{
    if (console == nullptr || doc_list_path == nullptr)
        return 0;
    file_ptr list(std::fopen(doc_list_path, "rb"));
    if (!list)
        return 0;
    const bool ok = categorise_list(categoriser_path, list.get(), [console](const char *path, const char *category) {
        return std::fprintf(console, "%s ==> %s\n", path, category) > 0;
    });
    return ok && std::fflush(console) == 0 ? 1 : 0;
}

int analyze_categ_result(const char *root, FILE *sorted_result, int update)
{
    if (root == nullptr || sorted_result == nullptr)
        return 0;
    const int root_fd = open_root_tdir(root);
    if (root_fd < 0) {
        TDIR_RAISE("%s: directory not found", root);
        return 0;
    }
    bool ok = true;
    bool open = false;
    std::string category;
    std::vector<std::string> docs;
    line_reader reader(sorted_result);
    while (reader.next()) {
        if (reader.size() == 0)
            continue;
        const char *line = reader.text();
        // For "sports/golf<FILENAME>/d/1.xml</FILENAME>" the tag is at offset 11, which is the
        // length of the category; the document starts at 21, after the ten bytes of the tag, and
        // ends at 29.
        const char *tag = std::strstr(line, kFileTag);
        const char *end = tag != nullptr ? std::strstr(tag + sizeof kFileTag - 1, kFileEndTag) : nullptr;
        if (end == nullptr) {
            TDIR_RAISE("Invalid format in sorted categorization file.");
            ok = false;
            break;
        }
        const size_t name_length = static_cast<size_t>(tag - line);
        // The flag is needed beside the comparison because an empty category name would equal the
        // initial empty string. The test sees neighbouring lines only: a category that came back
        // later would be written a second time.
        if (!open || category.compare(0, std::string::npos, line, name_length) != 0) {
            if (open)
                ok = write_category(root_fd, category, docs, update) && ok;
            category.assign(line, name_length);
            docs.clear();
            open = true;
        }
        const char *doc = tag + sizeof kFileTag - 1;
        if (docs.size() < static_cast<size_t>(TDIR_DOCS_PER_TOPIC))
            docs.emplace_back(doc, static_cast<size_t>(end - doc));
    }
    // No further line follows the last category to trigger its write. The break after a format
    // error leads here too, so the documents gathered up to then are still written.
    if (open)
        ok = write_category(root_fd, category, docs, update) && ok;
    close(root_fd);
    return ok && std::ferror(sorted_result) == 0 ? 1 : 0;
}

int build_doc_list_files(const char *root, const char *categoriser_path, const char *doc_list_path, int update)
{
    if (root == nullptr || categoriser_path == nullptr || doc_list_path == nullptr)
        return 0;
    file_ptr list(std::fopen(doc_list_path, "rb"));
    if (!list)
        return 0;
    d_string *dir = init_d_string(64);
    d_string *result_path = init_d_string(64);
    d_string *sorted_path = init_d_string(64);
    int rc = 0;
    if (dir != nullptr && result_path != nullptr && sorted_path != nullptr && qv_tempdir(dir) != nullptr &&
        get_buff_d_string(dir)[0] != '\0') {
        const char *work = get_buff_d_string(dir);
        file_ptr result(qv_fopen_new_in(work, "category_result", result_path));
        file_ptr sorted_touch(qv_fopen_new_in(work, "category_result_sorted", sorted_path));
        // The order matters: the sorted file is created to obtain its path and closed before the
        // sort writes to it, and the result is closed before the sort reads it by name, so that no
        // line is still buffered. t_sort_in reports success as 0, the other steps as 1 or true.
        bool ok = result && sorted_touch && std::fclose(sorted_touch.release()) == 0 &&
                  categorize_docs(result.get(), categoriser_path, list.get()) == 1 &&
                  std::fclose(result.release()) == 0 &&
                  t_sort_in(work, get_buff_d_string(result_path), get_buff_d_string(sorted_path), TSORT_MODE_BYTES, 1,
                            1, kSortChunk) == 0;
        if (ok) {
            file_ptr in(std::fopen(get_buff_d_string(sorted_path), "rb"));
            ok = in && analyze_categ_result(root, in.get(), update) == 1;
        }
        rc = ok ? 1 : 0;
        // Closes the result file if the chain stopped before releasing it, and does nothing
        // otherwise. work points into dir, so dir must outlive the removal.
        result.reset();
        qv_remove_tempdir(work);
    }
    free_d_string(sorted_path);
    free_d_string(result_path);
    free_d_string(dir);
    return rc;
}
