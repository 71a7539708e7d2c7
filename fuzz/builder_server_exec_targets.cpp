// Builder-server command streams executed as the standalone builder server executes them:
// documents parsed and indexed by a live builder, published, merged, deleted by URL and by
// query, indexes removed. Each input runs in a fresh index root under the private directory
// of the index sets, removed afterwards.
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "index_sets.h"
#include "qvix/build/rux_builder.h"
#include "qvix/bserver/rux_builder_server.h"
#include "qvix/build/rux_builder_server_command.h"
#include "qvix/bserver/rux_builder_server_exec.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvthread/file_rwlock.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxCommands = 6;          // commands one input runs
constexpr size_t kMaxInputBytes = 8192;     // and their bytes: every document stays small
constexpr char kEndCommand[] = "END_COMMAND";

// The shared builder of a builder server over the index sets' tokenizers and fields, kept
// for the process as the server keeps it; its builds merge every second document so that
// commands reach the merge into the main index.
rux_builder *shared_builder()
{
    static rux_builder *made = [] {
        qv_fuzz::quiet_errors();
        init_file_rwlock();
        const std::string &root = qv_fuzz::index_root();
        if (root.empty())
            return static_cast<rux_builder *>(nullptr);
        return qv_fuzz::make_builder_from_words(
            {"-builder_server", "-prefix", root + "/unused", "-ext", "xml", "xml", "-tkzo", root + "/words.tkzo",
             "-fields", root + "/all.fields", "-sent_tkzo", root + "/words.stkzo", "-ccd", "1", "-ctx", "2",
             "-save_nb_doc_terms", "-max_vdocs_in_builder", "2"});
    }();
    return made;
}

// The input up to the end of its kMaxCommands-th command, at most kMaxInputBytes.
std::string bounded(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), std::min(size, kMaxInputBytes));
    size_t at = 0;
    for (size_t n = 0; n < kMaxCommands; n++) {
        at = text.find(kEndCommand, at);
        if (at == std::string::npos)
            return text;
        at += sizeof kEndCommand - 1;
    }
    return text.substr(0, at);
}

}  // namespace

QV_FUZZ_TARGET(builder_server_exec)
{
    rux_builder *shared = shared_builder();
    if (shared == nullptr)
        return 0;
    const std::string root = qv_fuzz::index_root() + "/commands";
    std::error_code ignored;
    fs::remove_all(root, ignored);
    if (!fs::create_directory(root, ignored) || set_index_root_rux_builder_server(root.c_str()) == 0)
        return 0;
    clear_full_marks_rux_builder_server();
    const std::string commands = bounded(data, size);
    qv_fuzz::MemFile in(reinterpret_cast<const uint8_t *>(commands.data()), commands.size());
    FILE *out = fopen("/dev/null", "w");
    if (in.get() != nullptr && out != nullptr) {
        qv_fuzz::StdoutAway quiet;   // the builds' progress
        answer_standalone_rux_builder_server(shared, in.get(), -1, qv_fuzz::verbose() ? stderr : out);
    }
    if (out != nullptr)
        fclose(out);
    fs::remove_all(root, ignored);
    return 0;
}

// Streams the command writer writes: documents added to two indexes, updated, deleted by URL
// and by query, the indexes merged and removed, then a stop.
QV_FUZZ_SEEDS(builder_server_exec)
{
    struct Command {
        int32_t kind;
        const char *prefix;
        std::vector<std::vector<std::string>> docs;   // URL, type, content
        const char *query;
    };
    const std::string doc1 = "<doc><link>http://ex.org/a</link><title>Harbour lights</title><body>The keeper lit "
                             "the lantern. Gulls!</body><lang>en</lang><year>2001</year></doc>";
    const std::string doc2 = "<doc><link>http://ex.org/b</link><title>Beans</title><body>Beans and roses in the "
                             "garden? Fog.</body><lang>fr</lang><at>1</at><au>u1</au></doc>";
    const std::string doc3 = "<doc><link>http://ex.org/c</link><title>Dawn</title><body>Ships at dawn.</body>"
                             "<lang>de</lang><date>20030303</date></doc>";
    const char *search = "FSEARCH FROM=0 TO=99 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 TYPE=\"body\" "
                         "QUERY=\"fog\" ENDTYPE ENDRQ";
    const std::vector<std::vector<Command>> streams = {
        {{RUX_BSC_ADD_DOCS, "ix/a", {{"http://ex.org/a", "xml", doc1}, {"http://ex.org/b", "xml", doc2}}, ""},
         {RUX_BSC_ADD_DOCS, "ix/a", {{"http://ex.org/c", "xml", doc3}}, ""},
         {RUX_BSC_UNION, "ix/a", {}, ""},
         {RUX_BSC_UPDATE_DOCS, "ix/a", {{"http://ex.org/b", "xml", doc3}}, ""},
         {RUX_BSC_DEL_DOCS, "ix/a", {{"http://ex.org/a", "", ""}}, ""},
         {RUX_BSC_STOP, "", {}, ""}},
        {{RUX_BSC_ADD_DOCS, "b", {{"http://ex.org/a", "xml", doc1}, {"http://ex.org/c", "xml", doc3}}, ""},
         {RUX_BSC_DEL_DOCS_BY_QUERY, "b", {}, search},
         {RUX_BSC_UNION, "b", {}, ""},
         {RUX_BSC_DEL_INDEX, "b", {}, ""}},
        {{RUX_BSC_ADD_DOCS, "c", {{"http://ex.org/b", "xml", doc2}}, ""},
         {RUX_BSC_UPDATE_DOCS, "c", {{"http://ex.org/b", "xml", doc1}, {"http://ex.org/d", "xml", doc2}}, ""},
         {RUX_BSC_UNION, "c", {}, ""},
         {RUX_BSC_DEL_DOCS_BY_QUERY, "c", {}, search}},
    };
    rux_builder_server_command *command = init_rux_builder_server_command();
    d_string *text = init_d_string(256);
    for (const std::vector<Command> &stream : streams) {
        std::string bytes;
        for (const Command &c : stream) {
            clear_rux_builder_server_command(command);
            set_command_rux_builder_server_command(command, c.kind);
            set_index_prefix_rux_builder_server_command(command, c.prefix);
            strcpy_d_string(command->query, c.query);
            for (const std::vector<std::string> &d : c.docs) {
                d_strings_add_str(command->urls, d[0].c_str());
                d_strings_add_str(command->types, d[1].c_str());
                d_strings_add_str(command->contents, d[2].c_str());
            }
            command->nb_docs = static_cast<uint32_t>(c.docs.size());
            if (to_string_rux_builder_server_command(text, command) == 1)
                bytes += std::string(get_buff_d_string(text), last_c_d_string(text));
        }
        sink.add(bytes);
    }
    free_d_string(text);
    free_rux_builder_server_command(command);
}
