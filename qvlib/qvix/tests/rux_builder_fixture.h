// Shared by the builder and build tests: a builder over a small collection of XML documents
// (title, body and a Boolean lang field) served by a callback, the command the memory
// collection reads, and a loader for what was built.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qvix/build/coll_context.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/build/rux_builder.h"
#include "qvix/build/rux_builder_server_command.h"
#include "qvix/index/rux_loader.h"
#include "qvltk/gram_tokenizer.h"
#include "qvltk/sentence_tkzo.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace builder_test {

constexpr char kFields[] = "std:title:title\nstd:body:body\nbol:lang\nwildcard:body\n";

struct BuilderFree {
    void operator()(rux_builder *b) const { rm_rux_builder(b, 0); }
};
using Builder = std::unique_ptr<rux_builder, BuilderFree>;

struct Doc {
    std::string url, type, content;
};

// What the callback collection reads: the documents in order, once.
struct Source {
    std::vector<Doc> docs;
    size_t next = 0;
    static int serve(d_string *url, d_string *type, d_string *content, void *user)
    {
        auto *s = static_cast<Source *>(user);
        if (s->next >= s->docs.size())
            return 0;
        const Doc &d = s->docs[s->next++];
        strcpy_d_string(url, d.url.c_str());
        strcpy_d_string(type, d.type.c_str());
        strcpy_d_string(content, d.content.c_str());
        return 1;
    }
};

inline std::string escaped(const std::string &text)
{
    std::string out;
    for (char c : text)
        out += c == '<' ? std::string("&lt;") : c == '&' ? std::string("&amp;") : std::string(1, c);
    return out;
}

inline Doc xml_doc(const std::string &url, const std::string &title, const std::string &body, const std::string &lang)
{
    std::string xml = "<doc>";
    if (!title.empty())
        xml += "<title>" + escaped(title) + "</title>";
    if (!body.empty())
        xml += "<body>" + escaped(body) + "</body>";
    if (!lang.empty())
        xml += "<lang>" + lang + "</lang>";
    return {url, "xml", xml + "</doc>"};
}

// Documents from (to]: a title and a body each; "common" in every body, so 250 of them give
// a term of more than two skip intervals.
inline std::vector<Doc> sample_docs(int from, int to)
{
    std::vector<Doc> docs;
    for (int i = from; i < to; i++)
        docs.push_back(xml_doc("http://example.org/" + std::to_string(i), "Title " + std::to_string(i % 7) + " of ABC",
                               "The common word. A sentence number " + std::to_string(i) + "! Words w" +
                                   std::to_string(i % 13) + " and common again?",
                               i % 2 == 0 ? "en" : "fr"));
    return docs;
}

// Words of letters, digits, dashes and underscores: Boolean terms stay whole.
inline tokenizer_o *word_tokenizer()
{
    return charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[-_A-Za-z0-9]"));
}

// Sentences end at full stops, question and exclamation marks.
inline sentence_tkzo *sentence_tokenizer()
{
    gram_tokenizer *gt = init_gram_tokenizer();
    for (unsigned b = 0; b < 128; b++) {
        gt->alphabetic[b] = isalpha(static_cast<int>(b)) ? 1 : 0;
        gt->separator[b] = ispunct(static_cast<int>(b)) ? 1 : 0;
        gt->digit[b] = isdigit(static_cast<int>(b)) ? 1 : 0;
    }
    gt->language = 2;
    return build_sentence_tkzo(gram_tokenizer_to_tokenizer_o(gt));
}

inline coll_context *configuration(const std::string &fields = kFields)
{
    FILE *in = qv_test::stream_of(fields);
    coll_context *conf = read_config_coll_context(in, "fields");
    fclose(in);
    return conf;
}

// A builder for prefix with the configuration, the xml extension (unless with_xml is false)
// and both tokenizers; the collection is the caller's to choose.
inline Builder make_builder(const std::string &prefix, uint32_t chunk_size = 0, int32_t context_level = 2,
                            int32_t concordance_level = 1, int32_t chunk_only = 0, bool with_xml = true)
{
    Builder b(init_rux_builder(chunk_size));
    EXPECT_NE(b, nullptr);
    set_prefix_rux_builder(b.get(), prefix.c_str());
    b->alph = init_rux_alph();
    set_coll_context_rux_builder(b.get(), configuration());
    if (with_xml)
        set_ext_type_rux_builder(b.get(), "xml", "xml");
    tokenizer_o *words = word_tokenizer();
    EXPECT_EQ(set_tokenizer_o_rux_builder(b.get(), words), 1);
    rm_tokenizer_o(words, 0);   // the builder holds its own use
    EXPECT_EQ(set_sent_tokenizer_o_rux_builder(b.get(), sentence_tokenizer()), 1);
    b->context_level = context_level;
    b->concordance_level = concordance_level;
    b->chunk_only = chunk_only;
    return b;
}

// The documents as one builder-server command, which the memory collection reads.
inline void set_command(rux_builder *b, const std::vector<Doc> &docs)
{
    rux_builder_server_command *c = b->command;
    clear_rux_builder_server_command(c);
    for (const Doc &d : docs) {
        d_strings_add_str(c->urls, d.url.c_str());
        d_strings_add_str(c->types, d.type.c_str());
        d_strings_add_str(c->contents, d.content.c_str());
    }
    c->nb_docs = static_cast<uint32_t>(docs.size());
}

struct Loader {
    rux_loader record{};
    explicit Loader(const std::string &prefix)
    {
        record.prefix = strdup_d_string(prefix.c_str());
        record.speller_config = init_d_string(100);
        record.load_toc = 1;
        record.load_concordance = 1;
        record.load_wildcard_expander = 1;
    }
    ~Loader()
    {
        free_d_string(record.prefix);
        free_d_string(record.speller_config);
        rm_rux_alph(record.alph, 0);
    }
    rux *load() { return load_single_from_loader_rux(&record, nullptr, nullptr); }
};

}  // namespace builder_test
