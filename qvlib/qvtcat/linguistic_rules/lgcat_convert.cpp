// Linguistic categories into Boolean rules: term expansion, the two passes of the file
// conversion and the single-rule conversion.
#include "qvtcat/linguistic_rules/lgcat_convert.h"

#include <cinttypes>
#include <cstring>
#include <string_view>

#include "qvstd/d_string.h"
#include "qvstd/file_closer.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/string_pools.h"
#include "qvstd/temp_files.h"
#include "qvmrph/mrph_engine.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtcat/linguistic_rules/lgcat_records.h"
#include "qvtcat/tlp/language_pkg.h"
#include "qvtcat/tlp/language_pkg_context.h"
#include "qvtcat/tlp/language_pkg_scratch.h"
#include "qvthsrs/thesaurus.h"

namespace {

// Turns term lines with expansion suffixes into Boolean rules in two passes. In the first, a line
// is parsed into a line_lgcat and expand_line hands the line or lines it becomes to a callback: a
// file writer for block files, a parser filling a cat_lgcat for a single body. In the second, the
// collected terms are written as one rule; for block files the expanded text is first read back
// from a temporary file. Both routes parse expanded text with default expansion off, so nothing is
// expanded twice.
const char unable_to_open_for_writing[] = "Unable to open %s for writing.\n";
const char unable_to_write[] = "Unable to write %s.\n";

// The four resources of an expansion, released together.
struct expansion_resources {
    language_pkg *pkg = nullptr;
    language_pkg_mem_engine *engine = nullptr;
    language_pkg_context *context = nullptr;
    thesaurus *th = nullptr;
    expansion_resources() = default;
    expansion_resources(const expansion_resources &) = delete;
    expansion_resources &operator=(const expansion_resources &) = delete;
    // Released in the reverse of the loading order, so the engine goes before the package it was
    // made from. After a load that stopped halfway, the members not reached are still null here.
    ~expansion_resources()
    {
        rm_thesaurus(th);
        rm_language_pkg_context(context, 0);
        rm_language_pkg_mem_engine(engine, 0);
        rm_language_pkg(pkg, 0);
    }
};

// Both path tests are made, so that both messages can be raised.
bool resource_paths_given(const char *pkg_path, const char *context_path, const char *thesaurus_path)
{
    bool given = true;
    if (pkg_path == nullptr || context_path == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Stemming data not defined.\n");
        given = false;
    }
    if (thesaurus_path == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Thesaurus not defined.\n");
        given = false;
    }
    return given;
}

// On false, r may hold some of the resources already; they stay there for the caller's destructor
// to release.
bool load_resources(expansion_resources &r, const char *pkg_path, const char *context_path,
                    const char *thesaurus_path)
{
    r.pkg = load_language_pkg(pkg_path);
    // The context is loaded only once package and engine exist, so the single null test on context
    // below catches a failure of any of the three.
    if (r.pkg != nullptr && (r.engine = init_language_pkg_mem_engine(r.pkg)) != nullptr)
        r.context = load_txt_language_pkg_context(context_path);
    if (r.context == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open stemming data.\n");
        return false;
    }
    r.th = load_extended_thesaurus(thesaurus_path, nullptr);
    if (r.th == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open thesaurus.\n");
        return false;
    }
    return true;
}

using scratch_string = language_pkg_scratch;

// What the expansion of one line reads and its scratch.
struct expander {
    // The pointers are borrowed: whoever fills the struct keeps the resources and both strings
    // alive while it is used.
    const language_pkg *pkg;
    language_pkg_mem_engine *engine;
    language_pkg_context *context;
    const thesaurus *th;
    d_string *found;   // forms or related items
    d_string *built;   // the line being made

    bool ready() const { return found != nullptr && built != nullptr; }
};

// Calls emit(text) with each line that the parsed term line (text) becomes: an OR of the
// last word's forms, one line per related item, or the mark and term text without the
// suffix. emit gives false to stop. False when memory ran out or emit stopped.
template <class Emit>
bool expand_line(const expander &x, const line_lgcat *line, const char *text, Emit emit)
{
    // These pointers look into line's own buffers, so emit must not parse into the same line_lgcat
    // while the expansion is running.
    const char *mark = get_buff_d_string(line->mark);
    const char *leading = get_buff_d_string(line->leading);
    const char *word = get_buff_d_string(line->last_word);
    d_string *built = x.built;
    if (line->morpho) {
        uint32_t n = 0;
        if (x.pkg != nullptr && x.context != nullptr) {
            // Set anew for each morphological line, otherwise the noun or verb restriction of an
            // earlier line would carry over to a word that has none.
            x.context->use_tag_initial = line->noun || line->verb ? 1 : 0;
            if (line->noun || line->verb)
                x.context->tag_initial = line->noun ? 'N' : 'V';
            n = generate_morpho_equivalent_language_pkg(x.found, word, x.context, x.pkg, x.engine);
        }
        // With fewer than two forms there is nothing to join. The text goes out with its suffix
        // still on; the later parse cuts the suffix off the term.
        if (n < 2)
            return emit(text);
        // The mark stays outside the group. For "-big dogs@N" with the forms dog and dogs the line
        // becomes -(OR,"big dog","big dogs"), which the later parse reads as one "-" term starting
        // with "(".
        bool ok = strcpy_d_string(built, mark) != 0 && fast_strcat_d_string(built, "(OR") != 0;
        const char *form = get_buff_d_string(x.found);
        // The forms lie one after another in found, each ended by a zero byte, so the step to the
        // next one is its length plus 1.
        for (uint32_t i = 0; ok && i < n; i++, form += std::strlen(form) + 1)
            ok = fast_strcat_d_string(built, ",\"") != 0 && fast_strcat_d_string(built, leading) != 0 &&
                 fast_strcat_d_string(built, form) != 0 && fast_strcat_d_string(built, "\"") != 0;
        return ok && fast_strcat_d_string(built, ")") != 0 && emit(get_buff_d_string(built));
    }
    if (line->thesaurus) {
        // found is shared by all lines, so the result of the previous lookup is emptied first.
        clear_d_string(x.found);
        const uint32_t n = x.th != nullptr ? lookup_word_thesaurus(x.found, word, x.th) : 0;
        if (n < 2)
            return emit(text);
        // The mark goes with every item: an excluded word's synonyms stay excluded.
        std::string_view items(get_buff_d_string(x.found), last_c_d_string(x.found));
        // Cuts the comma-separated list one item at a time: "a,b,c" gives three calls of emit. For
        // the last item comma is npos, substr takes the whole rest, and the loop ends after
        // emitting it.
        for (;;) {
            const size_t comma = items.find(',');
            const std::string_view item = items.substr(0, comma);
            if (strcpy_d_string(built, mark) == 0 || fast_strcat_d_string(built, leading) == 0 ||
                fast_strcat_d_string(built, " ") == 0 || memcat_d_string(built, item.data(), item.size()) == 0 ||
                !emit(get_buff_d_string(built)))
                return false;
            if (comma == std::string_view::npos)
                return true;
            items.remove_prefix(comma + 1);
        }
    }
    // Reached by lines without an expansion. "+dog@N" goes out as "+dog", since the parser cuts
    // the suffix without asking for forms, and "dog!" as "dog". A raw line passes unchanged
    // because its term holds the whole text and its mark is empty.
    return strcpy_d_string(built, mark) != 0 && fast_strcat_d_string(built, get_buff_d_string(line->term)) != 0 &&
           emit(get_buff_d_string(built));
}

// The header lines the first pass copies as they are.
bool is_header_line(const char *text)
{
    // Matched as prefixes and in these three spellings only; a line in another mix of cases is
    // treated as a term line.
    static const char *const headers[] = {"Category", "CATEGORY", "category", "Ratio",       "RATIO",
                                          "ratio",    "Min:",     "MIN:",     "min:",        "Endcategory",
                                          "ENDCATEGORY", "endcategory"};
    for (const char *h : headers)
        if (std::string_view(text).starts_with(h))
            return true;
    return false;
}

// The first pass: every line of in, expanded, onto out. False when memory ran out or a
// write failed.
bool expand_blocks(FILE *out, FILE *in, const expander &x, line_lgcat *line, int default_expansion)
{
    // Writes the line end itself, because the lines that expand_line builds carry none.
    auto put = [out](const char *text) { return std::fputs(text, out) >= 0 && std::fputc('\n', out) != EOF; };
    line_reader lines(in);
    while (lines.next()) {
        const char *text = lines.text();
        if (is_header_line(text)) {
            if (!put(text))
                return false;
            continue;
        }
        if (parse_line_lgcat(line, text, default_expansion) == 0 || !expand_line(x, line, text, put))
            return false;
    }
    // Output is buffered, so a write error may show only at the flush; without this check a
    // cut-off file could go on to the second pass.
    return std::fflush(out) == 0 && std::ferror(out) == 0;
}

// Must be declared before the stream opened in the directory: destruction runs in reverse, so the
// file is closed before its directory is removed.
struct temp_dir_guard {
    d_string *name = init_d_string(64);
    ~temp_dir_guard()
    {
        if (name != nullptr)
            qv_remove_tempdir(get_buff_d_string(name));
        free_d_string(name);
    }
};

}  // namespace

// Loads one block at a time into the same cat_lgcat and writes its rule, until the loader reports
// no further complete block or an error.
int64_t write_rule_config_lgcat(FILE *out, FILE *blocks)
{
    cat_lgcat *cat = init_cat_lgcat();
    line_lgcat *line = init_line_lgcat();
    d_string *rule = init_d_string(256);
    // written serves as sequence number, result and error state at once: the first block is
    // written as number 0, and -1 ends the loop.
    int64_t written = cat != nullptr && line != nullptr && rule != nullptr ? 0 : -1;
    while (written >= 0) {
        const int loaded = load_from_file_cat_lgcat(cat, blocks, line);
        if (loaded <= 0) {
            if (loaded < 0)
                written = -1;
            break;
        }
        // Only a negative result is an error. A rule without std or star terms gives 0 and is
        // still written, so the numbers have no gaps.
        if (to_boolean_cat_lgcat(rule, cat) < 0 ||
            std::fprintf(out, "%" PRId64 ":%s:%s\n", written, get_buff_d_string(cat->name),
                         get_buff_d_string(rule)) < 0)
            written = -1;
        else
            written++;
    }
    if (written >= 0 && (std::fflush(out) != 0 || std::ferror(out) != 0))
        written = -1;
    free_d_string(rule);
    free_line_lgcat(line);
    free_cat_lgcat(cat);
    return written;
}

// Checks the arguments, loads the resources, expands the input into a temporary file, then builds
// the configuration from that file. The output is opened last, since opening it with "wb" empties
// it: a failure before that leaves an existing output file as it was.
int converts_linguistics_mcat(const char *output_path, const char *input_path, const char *language_pkg_path,
                              const char *language_pkg_context_path, const char *thesaurus_path,
                              int default_expansion)
{
    bool given = resource_paths_given(language_pkg_path, language_pkg_context_path, thesaurus_path);
    if (input_path == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "No input file specified.\n");
        given = false;
    }
    if (!given)
        return 0;
    // Declared before everything that uses it, so the resources are released last on each way out.
    expansion_resources r;
    if (!load_resources(r, language_pkg_path, language_pkg_context_path, thesaurus_path))
        return 0;
    file_ptr in(std::fopen(input_path, "rb"));
    if (in.get() == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.\n", input_path);
        return 0;
    }

    // The expanded blocks are the user's text: a private directory, an owner-only file.
    temp_dir_guard dir;
    d_string *temp_path = init_d_string(64);
    if (dir.name == nullptr || temp_path == nullptr) {
        free_d_string(temp_path);
        return 0;
    }
    const char *dir_name = qv_tempdir(dir.name);
    file_ptr temp(dir_name != nullptr && *dir_name != '\0' ? qv_fopen_new_in(dir_name, "blocks", temp_path, 1)
                                                              : nullptr);
    if (temp.get() == nullptr) {
        // The name may still be empty when the file could not be made, so the message then falls
        // back to a general wording.
        QV_RAISE(QV_ERR_ERROR, unable_to_open_for_writing,
                 last_c_d_string(temp_path) != 0 ? get_buff_d_string(temp_path) : "a temporary file");
        free_d_string(temp_path);
        return 0;
    }
    // Both strings come from the engine's pool, and being declared after r they go back before the
    // engine is released.
    scratch_string found(r.engine), built(r.engine);
    line_lgcat *line = init_line_lgcat();
    const expander x{r.pkg, r.engine, r.context, r.th, found.get(), built.get()};
    // Stays 0, with no message raised, when the line or a scratch string could not be allocated.
    int result = 0;
    if (line != nullptr && x.ready()) {
        if (!expand_blocks(temp.get(), in.get(), x, line, default_expansion)) {
            QV_RAISE(QV_ERR_ERROR, unable_to_write, get_buff_d_string(temp_path));
        } else if (file_ptr out(output_path != nullptr ? std::fopen(output_path, "wb") : nullptr);
                   out.get() == nullptr) {
            QV_RAISE(QV_ERR_ERROR, unable_to_open_for_writing, output_path != nullptr ? output_path : "(null)");
        } else {
            // The same stream was just written and is now read; C requires a flush or a
            // positioning call between the two, and the reading has to start at the first block.
            std::rewind(temp.get());
            const bool written = write_rule_config_lgcat(out.get(), temp.get()) >= 0;
            // release() hands the stream over so that file_ptr does not close it a second time,
            // and the result of fclose is tested because the last buffered bytes may fail only
            // there. When writing failed, fclose is skipped and file_ptr closes the stream.
            if (!written || std::fclose(out.release()) != 0)
                QV_RAISE(QV_ERR_ERROR, unable_to_write, output_path);
            else
                result = 1;
        }
    }
    free_line_lgcat(line);
    free_d_string(temp_path);
    return result;
}

// Needs no temporary file: each expanded line is parsed at once and added to a category in memory,
// which is then written as the rule.
int convert_linguistic_rule_to_boolean_preloaded_data(d_string *out, const char *body, const language_pkg *pkg,
                                                      language_pkg_mem_engine *engine,
                                                      language_pkg_context *context, const thesaurus *th,
                                                      int default_expansion, int32_t ratio)
{
    clear_d_string(out);
    scratch_string found(engine), built(engine), piece(engine);
    line_lgcat *line = init_line_lgcat();
    // A second line object is needed because add runs inside expand_line, which still reads the
    // mark, leading text and word of the first.
    line_lgcat *again = init_line_lgcat();
    cat_lgcat *cat = init_cat_lgcat();
    const expander x{pkg, engine, context, th, found.get(), built.get()};
    bool ok = line != nullptr && again != nullptr && cat != nullptr && piece.get() != nullptr && x.ready();
    uint32_t added = 0;
    // Counts the lines that come out of the expansion, not those of the body: one "~" line with
    // three related items counts as 3.
    auto add = [&](const char *text) {
        added++;
        return parse_line_lgcat(again, text, 0) != 0 && add_parsed_line_to_lgcat(again, cat) != 0;
    };
    // Runs of CR and LF part the lines: no empty line comes of them.
    for (const char *at = body != nullptr ? body : ""; ok && *at != '\0';) {
        const size_t length = std::strcspn(at, "\r\n");
        if (length > 0) {
            // Copied to get a terminated string. The buffer pointer is fetched after the copy,
            // since the copy may have to enlarge the buffer.
            ok = ncpy_d_string(piece.get(), at, length) != 0;
            const char *text = get_buff_d_string(piece.get());
            ok = ok && parse_line_lgcat(line, text, default_expansion) == 1 && expand_line(x, line, text, add);
        }
        at += length;
        at += std::strspn(at, "\r\n");
    }
    if (ok) {
        // A raw rule stands alone only if a single line came out. "dog@N" alone may become
        // (OR,"dog","dogs"), which is then the whole rule; next to a second line it is one term
        // among others.
        if (added != 1)
            cat->raw = 0;
        // A ratio of 25 gives a divisor of 4. Zero means 10 here, thus a divisor of 10, while a
        // block file's "Ratio:0" counts as 1.
        cat->divisor = 100.0 / (ratio == 0 ? 10 : ratio);
        // An empty body is no error: no line is added, the rule is "(OR)" and the call returns 1.
        ok = to_boolean_cat_lgcat(out, cat) >= 0;
    }
    free_cat_lgcat(cat);
    free_line_lgcat(again);
    free_line_lgcat(line);
    return ok ? 1 : 0;
}

int convert_linguistic_rule_to_boolean(d_string *out, const char *body, const char *language_pkg_path,
                                       const char *language_pkg_context_path, const char *thesaurus_path,
                                       int default_expansion, int32_t ratio)
{
    if (!resource_paths_given(language_pkg_path, language_pkg_context_path, thesaurus_path))
        return 0;
    expansion_resources r;
    if (!load_resources(r, language_pkg_path, language_pkg_context_path, thesaurus_path))
        return 0;
    // The result is complete in out before r goes out of scope, so nothing in it depends on the
    // resources that are then released.
    return convert_linguistic_rule_to_boolean_preloaded_data(out, body, r.pkg, r.engine, r.context, r.th,
                                                             default_expansion, ratio);
}
