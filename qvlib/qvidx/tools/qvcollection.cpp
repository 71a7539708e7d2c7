// qvcollection: shows what a collection hands the index builders. It makes a collection of
// one kind from its files and prints one whole pass on standard output: per document its
// type, numbers, date, text and information, then its tokens (the text the golden tests of
// the collection kinds compare, collection_pass_dump.h).
//   qvcollection tagged DESCRIPTION TAG_CONFIG [-pairs]
//   qvcollection xml DESCRIPTION TAG_CONFIG FIELD_CONFIG
//   qvcollection general CONFIG (-list FILE | -dir DIR ...) -ext EXT=TYPE ...
//   qvcollection flat CONFIG FILE -doc START END [-url START END] [-type START END]
//                [-default TYPE] -ext EXT=TYPE ...
//   qvcollection (web | xurl | lml | sample) LIST
// -no-tokens, anywhere, shows the documents only. -pairs ends each tagged-file document with
// its pair tokens. A TYPE of -ext is a content type ("XML", "SGML", "PQDV_HTML", "HTML",
// "PDF", "TEXT"). Progress and errors go to standard error. Exit status 0 when the pass was
// shown, 1 when an error was raised or the pass could not be made, 2 for a wrong command line.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "qvidx/collection_context/collection_context.h"
#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/collection_pass_dump.h"
#include "qvidx/flatsite_collection/flatsite_collection.h"
#include "qvidx/general_collection/general_collection.h"
#include "qvidx/general_collection/general_document.h"
#include "qvidx/general_collection/general_document_parsers.h"
#include "qvidx/collection_context/latin1_words.h"
#include "qvidx/gf_collection/gf_collection.h"
#include "qvidx/lml_collection/lml_collection.h"
#include "qvidx/qv_index/qvidx_kinds.h"
#include "qvidx/sample_collection/sample_collection.h"
#include "qvidx/web_collection/web_collection.h"
#include "qvidx/xml_collection/xml_collection.h"
#include "qvstd/d_strings.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"
#include "qvzp/xml_doc.h"

namespace {

const char usage_text[] =
    "usage: qvcollection tagged DESCRIPTION TAG_CONFIG [-pairs]\n"
    "       qvcollection xml DESCRIPTION TAG_CONFIG FIELD_CONFIG\n"
    "       qvcollection general CONFIG (-list FILE | -dir DIR ...) -ext EXT=TYPE ...\n"
    "       qvcollection flat CONFIG FILE -doc START END [-url START END] [-type START END]\n"
    "                    [-default TYPE] -ext EXT=TYPE ...\n"
    "       qvcollection (web | xurl | lml | sample) LIST\n"
    "       -no-tokens (anywhere) shows the documents only\n";

int usage()
{
    qv_diag_text(QV_DIAG_ERROR, usage_text);
    return 2;
}

int errors_seen = 0;

// Errors are shown and the work goes on to its failure value: the status is decided here.
void report(uint32_t code, const char *text)
{
    if (code != QV_ERR_WARNING)
        errors_seen++;
    const size_t n = strlen(text);
    qv_diag(code == QV_ERR_WARNING ? QV_DIAG_WARNING : QV_DIAG_ERROR, "%s%s%s", code == QV_ERR_WARNING ? "warning: " : "",
            text, n == 0 || text[n - 1] != '\n' ? "\n" : "");
}

// Several kinds take a missing file or directory for an empty collection: a path named on
// the command line that cannot be read is refused here, before anything is made.
bool readable(const char *path, bool directory)
{
    struct stat st;
    const char *why = nullptr;
    if (stat(path, &st) != 0)
        why = strerror(errno);
    else if (directory && !S_ISDIR(st.st_mode))
        why = "not a directory";
    else if (!directory && S_ISDIR(st.st_mode))
        why = "a directory, not a file";
    else if (!directory) {
        FILE *file = fopen(path, "rb");
        if (file == nullptr)
            why = strerror(errno);
        else
            fclose(file);
    }
    if (why != nullptr)
        qv_diag(QV_DIAG_ERROR, "qvcollection: cannot read %s: %s\n", path, why);
    return why == nullptr;
}

bool all_readable(std::initializer_list<const char *> files)
{
    for (const char *file : files)
        if (!readable(file, false))
            return false;
    return true;
}

// The pass of a made collection on standard output, then the collection released.
int show(collection_o *collection, const collection_pass_dump_options &options, const char *what)
{
    if (collection == nullptr) {
        qv_diag(QV_DIAG_ERROR, "qvcollection: no collection made from %s\n", what);
        return 1;
    }
    FILE *out = qv_diag_stream(QV_DIAG_OUTPUT);
    const collection_pass_dump_status status =
        out != nullptr ? write_collection_pass_dump(out, collection, options) : COLLECTION_PASS_DUMP_WRITE_FAILED;
    qv_diag_flush();
    collection->slots.rmO(collection, 0);
    if (status != COLLECTION_PASS_DUMP_OK) {
        qv_diag(QV_DIAG_ERROR, "qvcollection: %s\n", text_of_collection_pass_dump_status(status));
        return 1;
    }
    return errors_seen == 0 ? 0 : 1;
}

int tagged(const std::vector<const char *> &args, const collection_pass_dump_options &options)
{
    const bool pairs = args.size() == 3 && strcmp(args[2], "-pairs") == 0;
    if (args.size() != 2 && !pairs)
        return usage();
    if (!all_readable({args[0], args[1]}))
        return 1;
    collection_o *collection = index_description_to_collection_o(args[0], args[1], nullptr, 0);
    if (collection != nullptr && pairs && collection->kind == COLLECTION_O_TAGGED_FILE)
        static_cast<gf_collection *>(collection->object)->pair_flag = 1;
    return show(collection, options, args[0]);
}

int xml(const std::vector<const char *> &args, const collection_pass_dump_options &options)
{
    if (args.size() != 3)
        return usage();
    if (!all_readable({args[0], args[1], args[2]}))
        return 1;
    return show(create_collection_o_xml_collection(args[0], args[1], args[2], nullptr), options, args[0]);
}

// The settings the general and flat kinds share: "-ext EXT=TYPE" pairs, and the arguments
// each kind reads itself.
struct general_settings {
    std::vector<std::pair<std::string, std::string>> extensions;
    std::vector<const char *> lists, dirs;
    const char *doc[2] = {nullptr, nullptr};
    const char *url[2] = {nullptr, nullptr};
    const char *type[2] = {nullptr, nullptr};
    const char *default_type = nullptr;
    std::vector<const char *> positional;
};

// False for a malformed command line. flat: the flat kind's options are accepted.
bool parse_general(const std::vector<const char *> &args, bool flat, general_settings &s)
{
    for (size_t i = 0; i < args.size(); i++) {
        const char *a = args[i];
        const size_t left = args.size() - i - 1;
        auto take_pair = [&](const char **into) {
            if (left < 2)
                return false;
            into[0] = args[++i];
            into[1] = args[++i];
            return true;
        };
        if (strcmp(a, "-ext") == 0) {
            const char *pair = left >= 1 ? args[++i] : nullptr;
            const char *equal = pair != nullptr ? strchr(pair, '=') : nullptr;
            if (equal == nullptr || equal == pair || equal[1] == '\0')
                return false;
            s.extensions.emplace_back(std::string(pair, equal), equal + 1);
        } else if (!flat && (strcmp(a, "-list") == 0 || strcmp(a, "-dir") == 0)) {
            if (left < 1)
                return false;
            (a[1] == 'l' ? s.lists : s.dirs).push_back(args[++i]);
        } else if (flat && strcmp(a, "-doc") == 0) {
            if (!take_pair(s.doc))
                return false;
        } else if (flat && strcmp(a, "-url") == 0) {
            if (!take_pair(s.url))
                return false;
        } else if (flat && strcmp(a, "-type") == 0) {
            if (!take_pair(s.type))
                return false;
        } else if (flat && strcmp(a, "-default") == 0) {
            if (left < 1)
                return false;
            s.default_type = args[++i];
        } else if (a[0] == '-') {
            return false;
        } else {
            s.positional.push_back(a);
        }
    }
    if (s.extensions.empty())
        return false;
    if (flat)
        return s.positional.size() == 2 && s.doc[0] != nullptr;
    return s.positional.size() == 1 && s.lists.size() + s.dirs.size() > 0 && s.lists.size() <= 1;
}

// The configuration with the extensions registered and the callbacks of the index builds
// (the "pdate=" time stamp, the running document count). Null after the reason was shown.
collection_context *load_general_context(const char *path, const general_settings &s, options_xml *options)
{
    collection_context *context = load_config_collection_context(path);
    if (context == nullptr) {
        qv_diag(QV_DIAG_ERROR, "qvcollection: cannot load the configuration %s\n", path);
        return nullptr;
    }
    d_strings *names = init_d_strings(8), *extensions = init_d_strings(8);
    bool ok = names != nullptr && extensions != nullptr;
    for (size_t i = 0; ok && i < s.extensions.size(); i++)
        ok = d_strings_add_str(extensions, s.extensions[i].first.c_str()) == 1 &&
             d_strings_add_str(names, s.extensions[i].second.c_str()) == 1;
    if (ok)
        set_content_type_collection_context(names, extensions, options, context);
    rm_d_strings(names, 0);
    rm_d_strings(extensions, 0);
    for (size_t i = 0; ok && i < s.lists.size(); i++)
        ok = set_file_list_collection_context(context, s.lists[i]) != 0;
    for (const char *dir : s.dirs)
        set_dir_collection_context(context, dir);   // 0 also for a directory named twice
    if (!ok) {
        qv_diag(QV_DIAG_ERROR, "qvcollection: out of memory\n");
        rm_collection_context(context, 0);
        return nullptr;
    }
    set_time_stamp_collection_context(context, [](general_document *doc, const char *) {
        return time_stamp_general_document(doc, 0);
    });
    set_get_document_id_collection_context(context, get_document_id_general_document);
    return context;
}

int general_or_flat(const std::vector<const char *> &args, bool flat, const collection_pass_dump_options &options)
{
    general_settings s;
    if (!parse_general(args, flat, s))
        return usage();
    bool found = readable(s.positional[0], false) && (!flat || readable(s.positional[1], false));
    for (size_t i = 0; found && i < s.lists.size(); i++)
        found = readable(s.lists[i], false);
    for (size_t i = 0; found && i < s.dirs.size(); i++)
        found = readable(s.dirs[i], true);
    if (!found)
        return 1;
    // The configuration borrows the parser options: they outlive it.
    options_xml *parser_options = init_options_xml();
    if (parser_options == nullptr)
        return 1;
    collection_context *context = load_general_context(s.positional[0], s, parser_options);
    int status = 1;
    if (context != nullptr) {
        collection_o *collection =
            flat ? create_collection_o_flatsite_collection(context, nullptr, s.positional[1], s.doc[0], s.doc[1],
                                                           s.url[0], s.url[1], s.type[0], s.type[1], s.default_type)
                 : create_collection_o_general_collection(context, nullptr);
        status = show(collection, options, flat ? s.positional[1] : s.positional[0]);
        rm_collection_context(context, 0);
    }
    free_options_xml(parser_options);
    return status;
}

// The kinds over a list of files, one path a line; lml items are numbered in a fresh word table.
int listed(const std::string &kind, const std::vector<const char *> &args, collection_pass_dump_options options)
{
    if (args.size() != 1)
        return usage();
    if (!all_readable({args[0]}))
        return 1;
    tokenizer_o *tokenizer = kind == "lml" ? nullptr : init_latin1_word_tokenizer_o(1);
    collection_o *collection = nullptr;
    if (kind == "sample") {
        collection = create_collection_o_sample_collection(args[0], tokenizer);
    } else {
        FILE *list = fopen(args[0], "rb");
        if (list != nullptr) {
            collection = kind == "web"    ? filespec_to_web_collection_o(list, tokenizer)
                         : kind == "xurl" ? filespec_to_xurl_collection_o(list, tokenizer)
                                          : filespec_to_lml_collection_o(list, tokenizer);
            fclose(list);
        }
    }
    if (collection == nullptr)
        rm_tokenizer_o(tokenizer, 0);
    alph_o *words = kind == "lml" ? hash_string_to_alph_o(init_hash_string(1000, 0)) : nullptr;
    options.alph = words;
    const int status = show(collection, options, args[0]);
    rm_alph_o(words, 0);
    return status;
}

}  // namespace

int main(int argc, char **argv)
{
    collection_pass_dump_options options;
    std::vector<const char *> args;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "-no-tokens") == 0)
            options.tokens = false;
        else
            args.push_back(argv[i]);
    }
    if (args.empty())
        return usage();
    set_pcatch(report);
    if (register_qvidx_kinds() != 1)
        return 1;
    const std::string kind = args[0];
    args.erase(args.begin());
    if (kind == "tagged")
        return tagged(args, options);
    if (kind == "xml")
        return xml(args, options);
    if (kind == "general")
        return general_or_flat(args, false, options);
    if (kind == "flat")
        return general_or_flat(args, true, options);
    if (kind == "web" || kind == "xurl" || kind == "lml" || kind == "sample")
        return listed(kind, args, options);
    return usage();
}
