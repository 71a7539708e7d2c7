// Shared by the tests of index rewrites (deletion, union, patches, Boolean updates): indexes built from small XML collections in
// a scratch directory, and an index seen by words rather than term ids (postings, Boolean
// terms, document table), so a rewritten index can be compared with one built directly.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qvix/build/ig_doc.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/build/rux_build.h"
#include "qvix/build/rux_builder.h"
#include "qvix/maint/rux_check.h"
#include "qvix/index/rux_concordance.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_posting.h"
#include "qvix/tests/rux_builder_fixture.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/character_normalizer.h"

namespace rewrite_test {

using builder_test::Doc;

struct Index {
    rux *index = nullptr;
    builder_test::Loader loader;
    explicit Index(const std::string &prefix) : loader(prefix) { index = loader.load(); }
    ~Index() { rm_rux(index, 0); }
    rux *release()
    {
        rux *out = index;
        index = nullptr;
        return out;
    }
};

struct Posting {
    uint32_t doc;
    uint32_t delta;   // as stored: the distance from the term's previous document
    std::vector<uint32_t> positions;
    bool operator==(const Posting &) const = default;
};

inline std::vector<Posting> postings_of(const rux *index, const std::string &word)
{
    std::string w = word;
    const uint32_t term = get_id_rux_alph(index->alph, w.data(), 0, 0, 0, nullptr);
    std::vector<Posting> out;
    if (term == QV_NONE || term >= index->nb_terms)
        return out;
    const unsigned char *p = index->toc + index->term_toc_offset[term];
    const unsigned char *end = index->toc + index->toc_length;
    uint32_t doc = 0;
    for (uint32_t i = 0; i < index->term_df[term]; i++) {
        rux_posting posting{};
        const char *reason = nullptr;
        EXPECT_NE(read_posting_rux(&posting, p, end, index->context_level >= 1, &reason), 0u) << reason;
        doc += posting.delta;
        std::vector<uint32_t> positions(posting.tf);
        read_differences_rux(posting.positions, posting.tf, positions.data());
        out.push_back({doc, posting.delta, positions});
        p = posting.end;
    }
    return out;
}

// The documents of a word's postings, no positions.
inline std::vector<uint32_t> docs_of(const rux *index, const std::string &word)
{
    std::vector<uint32_t> out;
    for (const Posting &p : postings_of(index, word))
        out.push_back(p.doc);
    return out;
}

// The concordance text of document doc.
inline std::string text_of(const rux *index, uint32_t doc)
{
    d_string *out = init_d_string(100);
    get_text_rux_concordance(out, index->concordance, doc, nullptr);
    std::string text = get_buff_d_string(out);
    free_d_string(out);
    return text;
}

inline std::string bool_strings(const rux *index, uint32_t vdoc)
{
    d_string *out = init_d_string(100);
    get_bool_strings_rux_docs(out, index, vdoc);
    std::string text = get_buff_d_string(out);
    free_d_string(out);
    return text;
}

// Findings of the structural check of term tables, postings and document table; "" for a
// sound index.
inline std::string check_findings(const rux *index)
{
    return qv_test::bytes_written_by(
        [&](FILE *out) { check_without_context_to_rux(out, const_cast<rux *>(index)); });
}

inline bool is_boolean_word(const char *word)
{
    return strncmp(word, "xybt-", 5) == 0 || strncmp(word, "stbt-", 5) == 0;
}

// The term of a field value, as the builder names it: "xybt-" or, standard, "stbt-".
inline std::string boolean_word(const std::string &field, const std::string &value, bool standard)
{
    d_string *out = init_d_string(100);
    if (standard)
        get_std_boolean_term_ig_doc(out, field.c_str(), value.c_str(), static_cast<unsigned>(value.size()));
    else
        get_boolean_term_ig_doc(out, field.c_str(), value.c_str(), static_cast<unsigned>(value.size()));
    std::string word = get_buff_d_string(out);
    free_d_string(out);
    return word;
}

// The same collection: documents, URLs, infos, Boolean terms by text, every word's postings.
// Words only want knows are compared; got may hold more (a word table only grows). With
// boolean_docs_only, Boolean words compare by their documents alone (an update posts a
// value at position 1, not where the builder found it).
// Words in ignored are not compared.
inline void expect_same_collection(const rux *got, const rux *want, bool boolean_docs_only = false,
                                   const std::vector<std::string> &ignored = {})
{
    const rux_docs *g = got->docs, *w = want->docs;
    ASSERT_EQ(g->nb_vdocs, w->nb_vdocs);
    ASSERT_EQ(g->nb_docs, w->nb_docs);
    for (uint32_t v = 0; v < g->nb_vdocs; v++) {
        EXPECT_STREQ(get_url_rux_docs(g, v), get_url_rux_docs(w, v));
        EXPECT_STREQ(get_info_rux_docs(g, v), get_info_rux_docs(w, v));
        EXPECT_EQ(g->first_doc[v], w->first_doc[v]);
        EXPECT_EQ(bool_strings(got, v), bool_strings(want, v)) << v;
    }
    for (uint32_t d = 0; d < g->nb_docs; d++) {
        EXPECT_EQ(g->vdoc_of_doc[d], w->vdoc_of_doc[d]);
        EXPECT_EQ(g->field_of_doc[d], w->field_of_doc[d]);
    }
    for (uint32_t t = 0; t < want->alph->nb_ids; t++) {
        const char *word = get_string_rux_alph(want->alph, t);
        if (word == nullptr || *word == '\0' || std::find(ignored.begin(), ignored.end(), word) != ignored.end())
            continue;
        if (boolean_docs_only && is_boolean_word(word)) {
            EXPECT_EQ(docs_of(got, word), docs_of(want, word)) << word;
        } else {
            EXPECT_EQ(postings_of(got, word), postings_of(want, word)) << word;
        }
    }
}

class RewriteTest : public testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(register_qvltk_kinds(), 1);
        set_global_character_normalizer(nullptr);
    }
    void TearDown() override { set_global_character_normalizer(nullptr); }

    std::string prefix(const std::string &name) const { return dir.path() + "/" + name; }

    void build(const std::string &name, const std::vector<Doc> &docs)
    {
        builder_test::Source source{docs};
        builder_test::Builder b = builder_test::make_builder(prefix(name));
        if (!fields.empty()) {
            set_coll_context_rux_builder(b.get(), builder_test::configuration(fields));
            set_ext_type_rux_builder(b.get(), "xml", "xml");   // the extensions belong to the configuration
        }
        set_callback_coll_callback_rux_builder(b.get(), builder_test::Source::serve, &source);
        rux *index = build_rux(b.get(), nullptr);
        ASSERT_NE(index, nullptr);
        ASSERT_EQ(index->docs->nb_vdocs, docs.size());
        ASSERT_EQ(save_rux(prefix(name).c_str(), index), 0);
        rm_rux(index, 0);
    }

    std::string file(const std::string &name, const std::string &text) const { return dir.write(name, text); }

    qv_test::ScratchDir dir;
    std::string fields;   // the collection's field lines; empty: the builder fixture's
};

}  // namespace rewrite_test
