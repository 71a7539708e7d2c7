// Term-suggestion builds: the corpus walk over a document tree, the corpus file writer, and
// the index build over the corpus list.
#include "qvix/build/rux_term_suggestions.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qvix/build/ig_doc_parsers.h"
#include "qvix/build/rux_build.h"
#include "qvix/build/rux_builder.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/html_text.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/temp_files.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtcat/concepts/concepts_extract.h"
#include "qvtcat/concepts/concepts_file.h"
#include "qvtcat/concepts/concepts_result.h"
#include "qvtcat/doc_text/doc_text.h"

namespace {

constexpr char kCdataOpen[] = "<![CDATA[";
constexpr char kCdataClose[] = "]]>";

// An empty piece succeeds without a write. put_cdata counts on this when two cuts touch or the
// text ends right at a cut.
bool put(FILE *file, const char *bytes, size_t n)
{
    return n == 0 || std::fwrite(bytes, 1, n, file) == n;
}

bool put(FILE *file, const char *text)
{
    return put(file, text, std::strlen(text));
}

// The bytes as one or more CDATA sections: a "]]>" of the text is cut after its "]]", so
// that no section ends early. NUL bytes, which end the reader's text, are written as spaces.
bool put_cdata(FILE *file, const char *text, uint64_t length)
{
    if (!put(file, kCdataOpen))
        return false;
    // Start of the run not yet written. Ordinary bytes only move i forward; a run goes out in one
    // write when a NUL, a "]]>" or the end of the text is met.
    uint64_t from = 0;
    for (uint64_t i = 0; i < length; i++) {
        if (text[i] == '\0') {
            if (!put(file, text + from, i - from) || !put(file, " ", 1))
                return false;
            from = i + 1;
        } else if (text[i] == ']' && i + 2 < length && text[i + 1] == ']' && text[i + 2] == '>') {
            // The test on i + 2 keeps the look-ahead inside the text. For "a]]>b" the match is at
            // i = 1: "a]]" is written, the section is closed and reopened, and from becomes 3, so
            // the next section holds ">b". A reader that joins the sections gets the five bytes
            // back.
            if (!put(file, text + from, i + 2 - from) || !put(file, kCdataClose) || !put(file, kCdataOpen))
                return false;
            from = i + 2;
        }
    }
    // Writes what follows the last cut. An empty text still gives one opened and closed section.
    return put(file, text + from, length - from) && put(file, kCdataClose);
}

// Lets a unique_ptr own an open directory, so that each early return or continue of the walk
// closes it.
struct DirFree {
    void operator()(DIR *dir) const { closedir(dir); }
};

// A directory already walked, by device and inode.
using place = std::pair<dev_t, ino_t>;

// What the walk carries from one directory to the next.
struct corpus_walk {
    // Borrowed from the caller, who releases it; the context, engine, result and buffers below are
    // made and released by create_corpus_files_for_term_suggestions.
    const concepts *extractor;
    FILE *list;
    const char *list_path;
    unsigned char *control_chars;         // for the converter's HTML path
    concepts_context *context;
    concepts_engine *engine;
    concepts_result *result;
    d_string *text;                       // a file's text
    d_string *raw;                        // a file's bytes
    d_string *scratch;
    place output_root;                    // never walked as input
    std::vector<place> open_dirs;         // the directories being walked, outermost first
    uint64_t written = 0;                 // corpus files written
    // Set once a failure of the list has been reported; it keeps the closing of the list from
    // raising a second error and makes the whole call return 0.
    bool list_failed = false;
};

bool make_dir(const std::string &path, uint32_t mode)
{
    struct stat status {};
    // EEXIST is also what mkdir gives for a plain file of that name, so stat must confirm a
    // directory. One that already exists is accepted and keeps its own mode.
    return mkdir(path.c_str(), mode) == 0 ||
           (errno == EEXIST && stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode));
}

// One corpus file for the document at input; false only when the list could not be written.
bool write_corpus_file(corpus_walk *walk, const std::string &input, const std::string &output)
{
    // The list holds one path a line.
    if (output.find_first_of("\r\n") != std::string::npos) {
        // Such a name would read back as two paths. Only this document is dropped: true lets the
        // walk go on.
        QV_RAISE(QV_ERR_WARNING, "%s: a line end in the name, passed over", input.c_str());
        return true;
    }
    clear_d_string(walk->text);
    if (get_file_text_and_convert(walk->text, input.c_str(), nullptr, nullptr, walk->control_chars, nullptr,
                                  nullptr, 0, walk->raw) < 1 ||
        walk->text->length == 0)
        return true;   // no text: nothing to suggest from
    // The concepts are found in the text the index will hold, NUL bytes read as spaces.
    blank_nul_bytes_ig_doc(walk->text->buff, walk->text->length);
    extract_concepts(walk->result, walk->text->buff, walk->extractor, walk->context, walk->engine);
    FILE *file = std::fopen(output.c_str(), "w");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_WARNING, "%s: cannot create the corpus file, passed over", output.c_str());
        return true;
    }
    const bool written = write_corpus_text_term_suggestions(file, walk->text->buff, walk->text->length,
                                                            walk->result, walk->scratch) == 1;
    // fclose stands first in the condition so that the stream is closed even when the writing
    // failed. Its own result matters too, since buffered bytes may fail only then.
    if (std::fclose(file) != 0 || !written) {
        std::remove(output.c_str());   // a cut corpus file would be indexed as it is
        QV_RAISE(QV_ERR_WARNING, "%s: cannot write the corpus file, passed over", output.c_str());
        return true;
    }
    // Listed only once whole.
    if (std::fprintf(walk->list, "%s\n", output.c_str()) < 0) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot write the corpus list", walk->list_path);
        walk->list_failed = true;
        // False passes up through each level of walk_corpus_dir and ends the walk. Troubles with a
        // single document return true instead.
        return false;
    }
    walk->written++;
    return true;
}

// Every entry of the open directory dir at input, into output (made first); false when the
// walk must stop.
bool walk_corpus_dir(corpus_walk *walk, const std::string &input, const std::string &output, DIR *dir, uint32_t mode)
{
    // Only this subtree is lost: true lets the parent directory continue with its next entry.
    if (!make_dir(output, mode)) {
        QV_RAISE(QV_ERR_WARNING, "%s: cannot create the corpus directory, passed over", output.c_str());
        return true;
    }
    while (const dirent *entry = readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        const std::string in = input + "/" + name, out = output + "/" + name;
        // Opening is the test for a directory, and it follows links. Whatever does not open is
        // tried as a document, so a file a/b.txt under the input becomes a/b.txt.xml under the
        // output.
        std::unique_ptr<DIR, DirFree> sub(opendir(in.c_str()));
        if (sub == nullptr) {
            if (!write_corpus_file(walk, in, out + ".xml"))
                return false;
            continue;
        }
        struct stat status {};
        // The status is taken from the open handle, not from the path, so it describes the very
        // directory that would be walked.
        if (fstat(dirfd(sub.get()), &status) != 0)
            continue;
        // Device and inode identify a directory whatever path or link led to it; comparing names
        // would miss a loop through a link.
        const place here{status.st_dev, status.st_ino};
        // A link back up the tree would never end; the output inside the input would feed itself.
        if (here == walk->output_root || std::find(walk->open_dirs.begin(), walk->open_dirs.end(), here) !=
                                             walk->open_dirs.end())
            continue;
        // The stack holds only the directories from the input root down to this one. A directory
        // reached by links from two separate branches is therefore walked twice, with corpus files
        // under both output paths.
        walk->open_dirs.push_back(here);
        const bool go_on = walk_corpus_dir(walk, in, out, sub.get(), RUX_SUGGEST_DIR_MODE);
        // Popped before the result is tested, so the stack is back to the parent's state on both
        // ways out.
        walk->open_dirs.pop_back();
        if (!go_on)
            return false;
    }
    return true;
}

}  // namespace

int write_corpus_text_term_suggestions(FILE *file, const char *text, uint64_t length, const concepts_result *result,
                                       d_string *scratch)
{
    if (file == nullptr || scratch == nullptr)
        return 0;
    // The flag carries the first failed write forward: the loop stops and the && chains below skip
    // the rest.
    bool sound = put(file, "<xml>\n");
    const uint32_t n = nb_concepts_result(result);
    for (uint32_t i = 0; sound && i < n; i++) {
        // The file is left cut here; write_corpus_file sees a result other than 1 and removes it.
        if (get_string_concepts_result(scratch, i, result) == 0)
            return 0;
        // The index's reader would make two Boolean terms of the two sections it needs.
        if (std::strstr(scratch->buff, kCdataClose) != nullptr) {
            QV_RAISE(QV_ERR_WARNING, "the concept \"%s\" holds \"]]>\" and cannot be written whole, passed over",
                     scratch->buff);
            continue;
        }
        sound = put(file, "  <phrase>") && put_cdata(file, scratch->buff, scratch->length) && put(file, "</phrase>\n");
    }
    // A null text is written as an empty body, whatever length says.
    sound = sound && put(file, "  <body>") &&
            put_cdata(file, text != nullptr ? text : "", text != nullptr ? length : 0) &&
            put(file, "</body>\n</xml>\n");
    // Flushing brings a late failure, such as a full disk, into this result. The stream stays
    // open, for the caller to close.
    return sound && std::fflush(file) == 0 && std::ferror(file) == 0 ? 1 : 0;
}

int create_corpus_files_for_term_suggestions(const char *input_dir, const char *output_dir, const concepts *extractor,
                                             const char *list_file)
{
    if (input_dir == nullptr || output_dir == nullptr || list_file == nullptr)
        return 0;
    // The list is created, and an earlier one emptied, before the input directory is tried, so a
    // wrong input path leaves an empty list behind.
    FILE *list = std::fopen(list_file, "w");
    if (list == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot create the corpus list", list_file);
        return 0;
    }
    std::unique_ptr<DIR, DirFree> dir(opendir(input_dir));
    if (dir == nullptr) {
        std::fclose(list);
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open the input directory", input_dir);
        return 0;
    }
    corpus_walk walk{};
    walk.extractor = extractor;
    walk.list = list;
    walk.list_path = list_file;
    walk.control_chars = create_control_char();
    walk.context = init_concepts_context();
    walk.engine = init_concepts_engine();
    walk.result = init_concepts_result(extractor);
    walk.text = init_d_string(1000);
    walk.raw = init_d_string(1000);
    walk.scratch = init_d_string(100);
    // The allocations are tested together, and before the two setters, which need a context. A
    // failure does not return here: it clears the flag, and control still reaches the common
    // release below.
    bool sound = walk.control_chars != nullptr && walk.context != nullptr && walk.engine != nullptr &&
                 walk.result != nullptr && walk.text != nullptr && walk.raw != nullptr && walk.scratch != nullptr &&
                 set_format_concepts_context(walk.context, "text") == 1 &&
                 set_match_type_concepts_context(walk.context, 0) == 1;
    struct stat status {};
    // The directory is made first so that stat finds it. The status it fills gives the device and
    // inode for the comparison below and for output_root.
    if (sound && (!make_dir(output_dir, RUX_SUGGEST_ROOT_MODE) || stat(output_dir, &status) != 0)) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot create the output directory", output_dir);
        sound = false;
    }
    struct stat input {};
    if (sound && fstat(dirfd(dir.get()), &input) != 0) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot read the input directory", input_dir);
        sound = false;
    }
    // Corpus files written beside the documents would be walked as documents in turn.
    if (sound && input.st_dev == status.st_dev && input.st_ino == status.st_ino) {
        QV_RAISE(QV_ERR_ERROR, "%s: the output directory is the input directory", output_dir);
        sound = false;
    }
    if (sound) {
        walk.output_root = {status.st_dev, status.st_ino};
        // The input root goes on the stack too, so that a link from below back to it is not
        // followed.
        walk.open_dirs.push_back({input.st_dev, input.st_ino});
        // The result is not needed: the walk returns false only after list_failed has been set.
        walk_corpus_dir(&walk, input_dir, output_dir, dir.get(), RUX_SUGGEST_ROOT_MODE);
    }
    rm_concepts_result(walk.result, 0);
    rm_concepts_engine(walk.engine, 0);
    rm_concepts_context(walk.context, 0);
    qv_free(walk.control_chars);
    free_d_string(walk.text);
    free_d_string(walk.raw);
    free_d_string(walk.scratch);
    // Closing writes out the last buffered lines, so the list can still fail here after each
    // fprintf succeeded.
    if (std::fclose(list) != 0 && !walk.list_failed) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot write the corpus list", list_file);
        walk.list_failed = true;
    }
    // A walk that wrote no corpus file counts as a failure, even when nothing went wrong on the
    // way.
    return sound && !walk.list_failed && walk.written > 0 ? 1 : 0;
}

int build_rux_for_term_suggestions_from_corpus(const char *prefix, const char *list_file, const char *tokenizer_file,
                                               const char *sent_tokenizer_file)
{
    if (prefix == nullptr || list_file == nullptr)
        return 0;
    rux_builder *builder = init_rux_builder(RUX_SUGGEST_CHUNK_SIZE);
    if (builder == nullptr)
        return 0;
    // The configuration is read at once; its file is private and gone before the build.
    d_string *fields = init_d_string(100);
    FILE *stream = nullptr;
    bool sound = fields != nullptr && qv_tempfile(fields, &stream, nullptr) == 0;
    if (sound) {
        const bool written = put(stream, RUX_SUGGEST_FIELDS);
        // The stream is closed before the builder reads the file by name, otherwise the text could
        // still sit in the buffer. The write's result is held in its own variable so that the
        // close happens in either case.
        sound = std::fclose(stream) == 0 && written && set_fields_rux_builder(builder, fields->buff) == 1;
        std::remove(fields->buff);
        if (!sound)
            QV_RAISE(QV_ERR_ERROR, "%s: cannot write the field configuration", fields->buff);
    } else {
        QV_RAISE(QV_ERR_ERROR, "cannot create a temporary file for the field configuration");
    }
    // Freed only now because the removal and the error message above still use the name.
    free_d_string(fields);
    if (sound) {
        set_prefix_rux_builder(builder, prefix);
        set_file_list_rux_builder(builder, list_file);
        // Matches the ".xml" that walk_corpus_dir adds to each corpus file's name.
        sound = set_ext_type_rux_builder(builder, "xml", "xml") == 1;
    }
    // A null tokenizer path is no error: the builder is then left as it was. The sentence
    // tokenizer below follows the same rule.
    if (sound && tokenizer_file != nullptr && set_tokenizer_rux_builder(builder, tokenizer_file) == 0) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot load the tokenizer", tokenizer_file);
        sound = false;
    }
    if (sound && sent_tokenizer_file != nullptr && set_sent_tokenizer_rux_builder(builder, sent_tokenizer_file) == 0) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot load the sentence tokenizer", sent_tokenizer_file);
        sound = false;
    }
    if (sound) {
        // The builder's word table is released and replaced by a new one before the build starts.
        // If none can be made, the build is skipped.
        rm_rux_alph(builder->alph, 0);
        builder->alph = init_rux_alph();
        sound = builder->alph != nullptr;
    }
    rux *index = sound ? build_rux(builder, nullptr) : nullptr;
    // An index can come back although the builder has marked a failure, so both are checked; such
    // an index is not saved, only released below.
    sound = index != nullptr && builder->failed == 0;
    // Here 0 means success, unlike the setters above, which answer 1.
    if (sound && save_rux(prefix, index) != 0) {
        rm_failed_build_files_rux(builder);   // an index without its P.idx is no index
        sound = false;
    }
    rm_rux(index, 0);
    rm_rux_builder(builder, 0);
    return sound ? 1 : 0;
}

int build_rux_for_term_suggestions(const char *input_dir, const char *output_dir, const char *concept_file,
                                   const char *list_file, const char *tokenizer_file, const char *sent_tokenizer_file,
                                   const char *prefix)
{
    concepts *extractor = load_concepts(concept_file);
    if (extractor == nullptr)
        return 0;
    // The first step writes list_file and the second reads it. The && keeps the build from
    // starting unless at least one corpus file was written and the list was closed without error.
    const int built = create_corpus_files_for_term_suggestions(input_dir, output_dir, extractor, list_file) == 1 &&
                      build_rux_for_term_suggestions_from_corpus(prefix, list_file, tokenizer_file,
                                                                 sent_tokenizer_file) == 1;
    // Only the corpus step uses the concepts, but they are released here on success and failure
    // alike.
    rm_concepts(extractor, 0);
    return built ? 1 : 0;
}
