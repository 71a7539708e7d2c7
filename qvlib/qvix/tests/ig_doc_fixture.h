// A small collection for the document tests: a configuration from fields-file lines, a
// tokenizer that keeps Boolean terms whole, a word table, and source documents as lists of
// (element, text) pairs loaded into a doc_xml the way a parser leaves it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "qvix/build/coll_context.h"
#include "qvix/build/ig_doc.h"
#include "qvix/index/rux_alph.h"
#include "qvix/index/rux_context.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvzp/xml_doc.h"

namespace ig_doc_test {

using Fields = std::vector<std::pair<std::string, std::string>>;

struct SourceDoc {
    std::string url;          // what the collection sets before the URL element is looked at
    Fields fields;
    bool unreadable = false;  // the reader reports it and the walk goes on
};

// Loads the fields into the document's doc_xml, as a parse does; false when memory ran out.
inline bool load_fields(ig_doc *doc, const Fields &fields)
{
    clear_doc_xml(doc->xml);
    for (const auto &[name, text] : fields)
        if (add_tag_doc_xml(doc->xml, name.c_str(), text.c_str()) != 1)
            return false;
    return true;
}

inline coll_context *config_of(const std::string &lines)
{
    FILE *in = qv_test::stream_of(lines);
    coll_context *context = read_config_coll_context(in, "test");
    fclose(in);
    return context;
}

// The collection side of the unit walk over a list of source documents.
struct ListSource {
    std::vector<SourceDoc> docs;
    size_t next = 0;
    int unreadable_reported = 0;
    struct tqx_doc *line_document = nullptr;   // for a before_unit hook that sets its line mode

    static int read_next(ig_doc *doc, void *arg)
    {
        auto *self = static_cast<ListSource *>(arg);
        if (self->next >= self->docs.size())
            return 0;
        const SourceDoc &source = self->docs[self->next++];
        if (source.unreadable) {
            self->unreadable_reported++;
            return -1;
        }
        if (!load_fields(doc, source.fields))
            return -1;
        if (!source.url.empty())
            set_url_ig_doc(doc, source.url.c_str());
        return 1;
    }
    ig_doc_source source()
    {
        ig_doc_source s;
        s.read_next = read_next;
        s.arg = this;
        return s;
    }
};

// One unit as the builder sees it.
struct Unit {
    std::string url, info, text;
    int32_t type;
};

class IgDocTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(register_qvltk_kinds(), 1);   // the sentence matchers are released through their kinds
        // Letters, digits, '_' and '-' so that "xybt-..." stays one token.
        tokenizer_ = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[-_A-Za-z0-9]"));
        ASSERT_NE(tokenizer_, nullptr);
        alph_ = init_rux_alph();
        ASSERT_NE(alph_, nullptr);
        context_record_ = init_rux_context();
        ASSERT_NE(context_record_, nullptr);
    }
    void TearDown() override
    {
        rm_rux_context(context_record_, 0);
        rm_ig_doc(doc_, 0);
        rm_coll_context(config_, 0);
        rm_rux_alph(alph_, 0);
        rm_tokenizer_o(tokenizer_, 0);
    }
    // A document over the configuration of these lines.
    void configure(const std::string &lines)
    {
        config_ = config_of(lines);
        ASSERT_NE(config_, nullptr);
        doc_ = init_ig_doc(tokenizer_);
        ASSERT_NE(doc_, nullptr);
        doc_->alph = alph_;
        doc_->context = config_;
        doc_->type_count = static_cast<uint32_t>(get_nb_index_field_coll_context(config_));
    }
    // Parse as the unit walk does and build the unit text of type t.
    void parse(const Fields &fields, int32_t t = 0)
    {
        initialize_content_ig_doc(doc_);
        doc_->fresh = 1;
        ASSERT_TRUE(load_fields(doc_, fields));
        set_info_ig_doc(doc_);
        set_type_ig_doc(doc_, t);
        update_current_text_ig_doc(doc_);
    }
    std::string text() const { return get_buff_d_string(doc_->text); }
    std::string info() const { return get_buff_d_string(doc_->info); }
    std::string word(uint32_t id) const
    {
        const char *w = get_string_rux_alph(alph_, id);
        return w != nullptr ? w : "";
    }
    // Every unit a walk over the list hands out.
    std::vector<Unit> walk(ListSource &list)
    {
        std::vector<Unit> units;
        const ig_doc_source source = list.source();
        while (next_unit_ig_doc(doc_, config_, &source) == 1)
            units.push_back({get_buff_d_string(doc_->url), get_buff_d_string(doc_->info),
                             get_buff_d_string(doc_->text), doc_->current_type});
        return units;
    }

    tokenizer_o *tokenizer_ = nullptr;
    rux_alph *alph_ = nullptr;
    rux_context *context_record_ = nullptr;
    coll_context *config_ = nullptr;
    ig_doc *doc_ = nullptr;
};

}  // namespace ig_doc_test
