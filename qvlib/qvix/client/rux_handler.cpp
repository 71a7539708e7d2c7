#include "qvix/client/rux_handler.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "qvix/bserver/rux_builder_server_exec.h"
#include "qvix/build/rux_builder.h"
#include "qvix/build/rux_builder_server_command.h"
#include "qvix/client/rux_setting.h"
#include "qvix/client/ruxdoc.h"
#include "qvix/index/rux_index_files.h"
#include "qvix/index/rux_index_prefix.h"
#include "qvix/serve/rux_engine_make.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/file_stat.h"
#include "qvstd/pup_exception.h"
#include "zade/at_val.h"

namespace {

// Errors the builder and the files raise while the handler works fail that operation alone:
// they are kept here, never handed to the process-wide handler (which may end the process).
struct error_trap {
    qv_error_trap trap{};
    error_trap() { set_qv_error_trap(&trap); }
    ~error_trap() { unset_qv_error_trap(&trap); }
    error_trap(const error_trap &) = delete;
    error_trap &operator=(const error_trap &) = delete;
    const char *first() const { return trap.nb_errors > 0 ? trap.first : ""; }
};

int fail(rux_handler *handler, const char *format, ...) __attribute__((format(printf, 2, 3)));
int fail(rux_handler *handler, const char *format, ...)
{
    // Sized to the text: a prefix may be as long as the index root allows, and a raised
    // error is quoted whole after it.
    va_list arguments, again;
    va_start(arguments, format);
    va_copy(again, arguments);
    const int length = vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0)
        vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    strcpy_d_string(handler->error, text.c_str());
    return -1;
}

// The prefix as a path under the index root into named: false with the error text set when the
// prefix is not a relative index name (the resolver's own words say why).
bool check_prefix(rux_handler *handler, const char *prefix, std::string *named)
{
    d_string *out = init_d_string(256);
    if (out == nullptr) {
        fail(handler, "No memory to check the index prefix.");
        return false;
    }
    int resolved;
    std::string why;
    {
        error_trap trap;
        resolved = resolve_index_prefix_rux_builder_server(out, get_index_root_rux_builder_server(), prefix);
        why = trap.first();
    }
    if (resolved == 1)
        *named = get_buff_d_string(out);
    free_d_string(out);
    if (resolved != 1)
        fail(handler, "The index prefix is refused: %s", why.empty() ? "no memory" : why.c_str());
    return resolved == 1;
}

// Whether any part of a built index is there: the main index (.tkzo, .idx, .sidx), a work
// build or an auxiliary index of the builder server (what it has before its first merge), or
// a patch of deletions.
bool has_index_files(const std::string &named)
{
    for (const std::string &file :
         {named + ".tkzo", name_rux_index_file(named, RUX_FILE_IDX), name_rux_index_file(named, RUX_FILE_SIDX),
          name_rux_index_file(named + ".work", RUX_FILE_BDR), name_rux_index_file(named + ".aux", RUX_FILE_BDR),
          name_rux_index_file(named, RUX_FILE_PCH)})
        if (qv_file_exists(file.c_str()) == 1)
            return true;
    return false;
}

void release_builder(rux_handler *handler)
{
    rm_rux_builder(handler->builder, 0);
    handler->builder = nullptr;
    clear_d_string(handler->prefix);
}

// The builder of prefix: the open one when it was opened for the same prefix, else one made
// from the saved options. False, with no builder open, when none results.
bool open_builder(rux_handler *handler, const char *prefix, const std::string &named)
{
    if (handler->builder != nullptr && std::strcmp(get_buff_d_string(handler->prefix), prefix) == 0)
        return true;
    release_builder(handler);
    const std::string options_file = named + ".sb";
    if (qv_file_exists(options_file.c_str()) != 1)
        return false;
    error_trap trap;
    at_val *options = load_at_val(options_file.c_str());
    if (options == nullptr)
        return false;
    handler->builder = make_rux_builder(nullptr, options);
    rm_at_val(options, 0);
    if (handler->builder != nullptr && strcpy_d_string(handler->prefix, prefix) == 0)
        release_builder(handler);
    return handler->builder != nullptr;
}

int no_index(rux_handler *handler, const char *prefix)
{
    return fail(handler, "Can't to find a valid index related to %s\n", prefix);
}

// The command record, filled by the caller, run on the open builder; emptied afterwards.
int run_command(rux_handler *handler, const char *prefix)
{
    rux_builder_server_command *command = handler->command;
    int result = set_index_prefix_rux_builder_server_command(command, prefix);
    std::string why;
    if (result != 0) {
        error_trap trap;
        result = do_rux_builder_server_command(command, handler->builder, handler->engine);
        why = trap.first();
    }
    const char *name = line_of_kind_rux_builder_server_command(command->kind);
    std::string kind = name != nullptr ? name : "";
    if (kind.rfind("COMMAND=", 0) == 0)
        kind.erase(0, 8);
    clear_rux_builder_server_command(command);
    if (result != 0)
        return 0;
    if (why.empty())
        return fail(handler, "The command %s failed on the index %s.", kind.c_str(), prefix);
    return fail(handler, "The command %s failed on the index %s: %s", kind.c_str(), prefix, why.c_str());
}

// The common start of every operation on an existing index: a checked prefix and its builder.
bool start(rux_handler *handler, const char *prefix, std::string *named)
{
    clear_rux_handler(handler);
    if (!check_prefix(handler, prefix, named))
        return false;
    if (!open_builder(handler, prefix, *named)) {
        no_index(handler, prefix);
        return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- life cycle
rux_handler *init_rux_handler()
{
    auto *handler = static_cast<rux_handler *>(qv_alloc0(sizeof(rux_handler)));
    if (handler == nullptr)
        return nullptr;
    handler->prefix = init_d_string(256);
    handler->engine = init_rux_engine();
    handler->content = init_d_string(1024);
    handler->command = init_rux_builder_server_command();
    handler->error = init_d_string(256);
    if (handler->prefix == nullptr || handler->engine == nullptr || handler->content == nullptr ||
        handler->command == nullptr || handler->error == nullptr) {
        free_rux_handler(handler);
        return nullptr;
    }
    return handler;
}

void free_rux_handler(rux_handler *handler)
{
    if (handler == nullptr)
        return;
    rm_rux_builder(handler->builder, 0);
    free_d_string(handler->prefix);
    if (handler->engine != nullptr)
        rm_rux_engine(handler->engine, 0);
    free_d_string(handler->content);
    free_rux_builder_server_command(handler->command);
    free_d_string(handler->error);
    qv_free(handler);
}

void clear_rux_handler(rux_handler *handler)
{
    clear_rux_builder_server_command(handler->command);
    clear_d_string(handler->error);
}

const char *get_error_rux_handler(const rux_handler *handler)
{
    return get_buff_d_string(handler->error);
}

// ---------------------------------------------------------------- set-up
int set_setting_rux_handler(rux_handler *handler, const char *prefix, const rux_setting *setting)
{
    clear_rux_handler(handler);
    std::string named;
    if (!check_prefix(handler, prefix, &named))
        return -1;
    if (setting == nullptr)
        return fail(handler, "No setting given for the index %s.", prefix);
    if (has_index_files(named))
        return fail(handler, "Older index exist in %s, please delete it first.", prefix);
    // The directory is made below the root without passing a link, and the two files are
    // written through it, so a link planted among the index's names is never followed.
    rux_index_place *place = init_rux_index_place();
    if (place == nullptr)
        return fail(handler, "No memory to set up the index %s.", prefix);
    const std::string config = named + ".config";
    const std::string through = open_rux_index_place(place, get_index_root_rux_builder_server(), prefix, 1) == 1
                                    ? std::string(get_buff_d_string(place->files))
                                    : std::string();
    FILE *file = through.empty() ? nullptr : fopen((through + ".config").c_str(), "wb+");
    if (file == nullptr) {
        free_rux_index_place(place);
        return fail(handler, "Cann't open index configure file %s to write.", config.c_str());
    }
    release_builder(handler);
    const bool written = fwrite_rux_setting(setting, file) == 1;
    if (fclose(file) != 0 || !written) {
        free_rux_index_place(place);
        return fail(handler, "Can't write the index configure file %s.", config.c_str());
    }
    at_val *options = init_at_val();
    bool saved = options != nullptr && set_info_at_val(options, "-ext", "xml xml txt txt") != 0 &&
                 set_info_at_val(options, "-ctx", "1") != 0 && set_info_at_val(options, "-ccd", "1") != 0 &&
                 set_info_at_val(options, "-fields", config.c_str()) != 0;
    // An empty path would make every later builder fail to load its tokenizer.
    if (saved && *get_tokenizer_rux_setting(setting) != '\0')
        saved = set_info_at_val(options, "-tkzo", get_tokenizer_rux_setting(setting)) != 0;
    if (saved && *get_sent_tokenizer_rux_setting(setting) != '\0')
        saved = set_info_at_val(options, "-sent_tkzo", get_sent_tokenizer_rux_setting(setting)) != 0;
    if (saved) {
        error_trap trap;
        saved = save_at_val(options, (through + ".sb").c_str()) == 1;
    }
    rm_at_val(options, 0);
    free_rux_index_place(place);
    if (!saved)
        return fail(handler, "Can't save the index options to %s.sb.", named.c_str());
    return 0;
}

// ---------------------------------------------------------------- document commands
int update_docs_rux_handler(rux_handler *handler, const char *prefix, const ruxdoc_list *docs)
{
    std::string named;
    if (!start(handler, prefix, &named))
        return -1;
    if (docs == nullptr)
        return fail(handler, "No document list given for the index %s.", prefix);
    rux_builder_server_command *command = handler->command;
    set_command_rux_builder_server_command(command, RUX_BSC_UPDATE_DOCS);
    for (uint32_t i = 0; i < get_nb_docs_ruxdoc_list(docs); i++) {
        const ruxdoc *doc = get_doc_ruxdoc_list(docs, i);
        if (!is_one_line_ruxdoc(get_url_ruxdoc(doc))) {
            clear_rux_builder_server_command(command);
            return fail(handler, "The URL of document %u holds a line end: refused.", i);
        }
        if (to_xml_ruxdoc(handler->content, doc) == 0 || d_strings_add_str(command->types, "xml") == 0 ||
            d_strings_add_str(command->urls, get_url_ruxdoc(doc)) == 0 ||
            d_strings_add_str(command->contents, get_buff_d_string(handler->content)) == 0) {
            clear_rux_builder_server_command(command);
            return fail(handler, "No memory for the documents of the index %s.", prefix);
        }
    }
    command->nb_docs = get_nb_docs_ruxdoc_list(docs);
    clear_d_string(handler->content);
    return run_command(handler, prefix);
}

int del_docs_rux_handler(rux_handler *handler, const char *prefix, const char *const *urls, uint32_t count)
{
    clear_rux_handler(handler);
    if (count == 0)
        return 0;
    std::string named;
    if (!start(handler, prefix, &named))
        return -1;
    if (urls == nullptr)
        return fail(handler, "No URLs given to delete from the index %s.", prefix);
    rux_builder_server_command *command = handler->command;
    set_command_rux_builder_server_command(command, RUX_BSC_DEL_DOCS);
    for (uint32_t i = 0; i < count; i++) {
        if (urls[i] == nullptr || !is_one_line_ruxdoc(urls[i])) {
            clear_rux_builder_server_command(command);
            return fail(handler, "URL %u is missing or holds a line end: refused.", i);
        }
        if (d_strings_add_str(command->types, "xml") == 0 || d_strings_add_str(command->urls, urls[i]) == 0) {
            clear_rux_builder_server_command(command);
            return fail(handler, "No memory for the URLs to delete from the index %s.", prefix);
        }
    }
    command->nb_docs = count;
    return run_command(handler, prefix);
}

int del_docs_by_query_line_rux_handler(rux_handler *handler, const char *prefix, const char *request_line)
{
    std::string named;
    if (!start(handler, prefix, &named))
        return -1;
    if (request_line == nullptr || *request_line == '\0')
        return fail(handler, "The query to delete documents from %s is empty.", prefix);
    if (!is_one_line_ruxdoc(request_line))
        return fail(handler, "The query to delete documents from %s holds a line end: refused.", prefix);
    set_command_rux_builder_server_command(handler->command, RUX_BSC_DEL_DOCS_BY_QUERY);
    if (strcpy_d_string(handler->command->query, request_line) == 0) {
        clear_rux_builder_server_command(handler->command);
        return fail(handler, "No memory for the query of the index %s.", prefix);
    }
    return run_command(handler, prefix);
}

// ---------------------------------------------------------------- index commands
int optimize_index_rux_handler(rux_handler *handler, const char *prefix)
{
    std::string named;
    if (!start(handler, prefix, &named))
        return -1;
    set_command_rux_builder_server_command(handler->command, RUX_BSC_UNION);
    return run_command(handler, prefix);
}

int del_index_rux_handler(rux_handler *handler, const char *prefix)
{
    clear_rux_handler(handler);
    std::string named;
    if (!check_prefix(handler, prefix, &named))
        return -1;
    const bool built = has_index_files(named);
    if (!open_builder(handler, prefix, named)) {
        if (!built)
            return 0;   // nothing to delete
        return fail(handler, "The index related to %s is invalid, please delete it manually.", prefix);
    }
    // Set up but never given a document: the builder server would refuse to delete what is
    // not there, yet the caller's wish already holds.
    if (!built)
        return 0;
    set_command_rux_builder_server_command(handler->command, RUX_BSC_DEL_INDEX);
    return run_command(handler, prefix);
}
