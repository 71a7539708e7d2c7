// The builder's own collections over outside bytes: a file list (lines naming files) and
// the documents of a builder command, walked into field documents and token contexts the
// way a build reads them. Seeds are documents the XML writers of the tests produce.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "qvix/build/coll_context.h"
#include "qvix/index/rux_alph.h"
#include "qvix/build/rux_builder.h"
#include "qvix/build/rux_builder_server_command.h"
#include "qvix/build/rux_coll.h"
#include "qvix/index/rux_context.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"

namespace {

constexpr char kFields[] = "std:title:title\nstd:body:body\nbol:lang\nurl:link\nwildcard:body\n";

rux_builder *fuzz_builder()
{
    FILE *fields = fmemopen(const_cast<char *>(kFields), sizeof kFields - 1, "r");
    coll_context *configuration = fields != nullptr ? read_config_coll_context(fields, "fields") : nullptr;
    if (fields != nullptr)
        fclose(fields);
    rux_builder *builder = configuration != nullptr ? init_rux_builder(0) : nullptr;
    if (builder == nullptr || (builder->alph = init_rux_alph()) == nullptr) {
        rm_coll_context(configuration, 0);
        rm_rux_builder(builder, 0);
        return nullptr;
    }
    set_coll_context_rux_builder(builder, configuration);
    set_ext_type_rux_builder(builder, "xml", "xml");
    set_ext_type_rux_builder(builder, "txt", "txt");
    return builder;
}

// Every field document and context of the builder's collection; bounded by the input.
void walk(rux_builder *builder)
{
    coll_o *coll = get_coll_o_rux_builder(builder);
    if (coll == nullptr)
        return;
    doc_o *doc = coll->initDoc_o(coll);
    rux_context *context = init_rux_context();
    if (doc != nullptr && context != nullptr) {
        context->level = 1;
        for (doc_o *d = coll->firstDoc(coll, doc); d != nullptr; d = coll->nextDoc(coll, doc)) {
            (void)d->getUrl(d);
            (void)d->getConcordance(d);
            for (rux_context *c = d->getFirstContext(d, context, nullptr); c != nullptr;
                 c = d->getNextContext(d, context, nullptr)) {
            }
        }
    }
    rm_rux_context(context, 0);
    if (doc != nullptr)
        coll->rmDocO(coll, doc);
    coll->rmO(coll, 0);
}

}  // namespace

// Input: documents separated by NUL bytes, each its type, a line feed, then its content.
QV_FUZZ_TARGET(rux_mem_coll)
{
    qv_fuzz::quiet_errors();
    rux_builder *builder = fuzz_builder();
    if (builder == nullptr)
        return 0;
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    rux_builder_server_command *command = builder->command;
    for (size_t at = 0; at <= bytes.size();) {
        size_t end = bytes.find('\0', at);
        if (end == std::string::npos)
            end = bytes.size();
        const std::string one = bytes.substr(at, end - at);
        const size_t line = one.find('\n');
        const std::string type = line == std::string::npos ? one : one.substr(0, line);
        const std::string content = line == std::string::npos ? "" : one.substr(line + 1);
        d_strings_add_str(command->urls, ("u" + std::to_string(command->nb_docs)).c_str());
        d_strings_add_str(command->types, type.c_str());
        d_strings_add_str(command->contents, content.c_str());
        command->nb_docs++;
        at = end + 1;
    }
    walk(builder);
    rm_rux_builder(builder, 0);
    return 0;
}

QV_FUZZ_SEEDS(rux_mem_coll)
{
    sink.add(std::string("xml\n<doc><title>A title. Two</title><body>Body text! More?</body><lang>en;fr</lang>"
                         "<link>http://x/1</link></doc>") +
             '\0' + "txt\nplain words here" + '\0' + "xml\n<doc><title>cut" + '\0' + "pdf\n<doc/>");
    sink.add("xml\n<doc></doc>");
}

// Input: the file list; each line names a file (of the fuzzer's choosing, mostly missing).
QV_FUZZ_TARGET(rux_file_list)
{
    qv_fuzz::quiet_errors();
    qv_fuzz::TempFile list(data, size, ".list");
    rux_builder *builder = fuzz_builder();
    if (builder != nullptr && list.ok()) {
        set_file_list_rux_builder(builder, list.path());
        builder->tqx = static_cast<int32_t>(size % 2);
        walk(builder);
    }
    rm_rux_builder(builder, 0);
    return 0;
}

QV_FUZZ_SEEDS(rux_file_list)
{
    sink.add("/nonexistent/a.xml\n\r\nb.pdf\n/dev/null.txt\n");
    sink.add("");
}
