// Helpers of the builder-server command tests: a command made from plain values, a record
// seen as plain values for comparison, and reading a text through a file.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvix/build/rux_builder_server_command.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"

namespace bsc_test {

struct Doc {
    std::string url;
    std::string type;
    std::string body;
};

// A record as plain values, the lists limited to its document count.
struct Plain {
    int32_t kind = 0;
    std::string prefix;
    std::vector<std::string> urls;
    std::vector<std::string> types;
    std::vector<std::string> contents;
    std::string query;

    bool operator==(const Plain &) const = default;
};

inline void PrintTo(const Plain &p, std::ostream *os)
{
    *os << "kind " << p.kind << " prefix '" << p.prefix << "' query '" << p.query << "' urls";
    for (const std::string &u : p.urls)
        *os << " '" << u << "'";
}

inline Plain plain_of(const rux_builder_server_command *c)
{
    Plain p;
    p.kind = c->kind;
    p.prefix = get_buff_d_string(c->index_prefix);
    p.query = get_buff_d_string(c->query);
    const bool blocks = c->kind == RUX_BSC_ADD_DOCS || c->kind == RUX_BSC_UPDATE_DOCS;
    for (uint32_t i = 0; i < c->nb_docs; i++) {
        p.urls.emplace_back(get_at_d_strings(nullptr, c->urls, i));
        if (blocks) {
            p.types.emplace_back(get_at_d_strings(nullptr, c->types, i));
            p.contents.emplace_back(get_at_d_strings(nullptr, c->contents, i));
        }
    }
    return p;
}

// A filled record (the caller frees it).
inline rux_builder_server_command *make_command(int32_t kind, const std::string &prefix,
                                                const std::vector<Doc> &docs = {}, const std::string &query = "")
{
    rux_builder_server_command *c = init_rux_builder_server_command();
    set_command_rux_builder_server_command(c, kind);
    set_index_prefix_rux_builder_server_command(c, prefix.c_str());
    strcpy_d_string(c->query, query.c_str());
    for (const Doc &d : docs) {
        d_strings_add_str(c->urls, d.url.c_str());
        if (kind != RUX_BSC_DEL_DOCS) {
            d_strings_add_str(c->types, d.type.c_str());
            d_strings_add_str(c->contents, d.body.c_str());
        }
    }
    c->nb_docs = static_cast<uint32_t>(docs.size());
    return c;
}

inline std::string wire_of(const rux_builder_server_command *c)
{
    d_string *text = init_d_string(16);
    EXPECT_EQ(to_string_rux_builder_server_command(text, c), 1);
    std::string wire(get_buff_d_string(text), last_c_d_string(text));
    free_d_string(text);
    return wire;
}

// Reads bytes (NULs included) through a memory file into c: the reader's result.
inline int read_from_bytes(rux_builder_server_command *c, const std::string &bytes)
{
    FILE *file = tmpfile();
    EXPECT_NE(file, nullptr);
    if (file == nullptr)
        return -1;
    fwrite(bytes.data(), 1, bytes.size(), file);
    rewind(file);
    const int read = read_rux_builder_server_command(c, -1, 0, file, nullptr);
    fclose(file);
    return read;
}

}  // namespace bsc_test
