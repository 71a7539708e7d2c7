// Test support of the general and flat-file collections: a configuration loaded from a
// file with the html, txt and xml extensions registered (and the time-stamp and file-number
// callbacks the question-answering build installs), the documents of a pass as (URL, type,
// file number) rows, and the scratch paths taken out of a dump.
#pragma once

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvidx/collection_context/collection_context.h"
#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/document_o.h"
#include "qvidx/general_collection/general_document.h"
#include "qvidx/general_collection/general_document_parsers.h"
#include "qvstd/d_strings.h"
#include "qvzp/xml_doc.h"

namespace qv_test {

class GeneralCollectionContext {
  public:
    explicit GeneralCollectionContext(const std::string &config, bool callbacks = true)
        : context_(load_config_collection_context(config.c_str())), options_(init_options_xml())
    {
        if (context_ == nullptr || options_ == nullptr)
            return;
        d_strings *names = init_d_strings(10), *extensions = init_d_strings(10);
        for (const auto &[extension, name] : {std::pair{"html", "HTML"}, {"txt", "TEXT"}, {"xml", "XML"}}) {
            d_strings_add_str(extensions, extension);
            d_strings_add_str(names, name);
        }
        set_content_type_collection_context(names, extensions, options_, context_);
        rm_d_strings(names, 0);
        rm_d_strings(extensions, 0);
        if (callbacks) {
            set_time_stamp_collection_context(context_, [](general_document *doc, const char *) {
                return time_stamp_general_document(doc, 0);
            });
            set_get_document_id_collection_context(context_, get_document_id_general_document);
        }
    }
    ~GeneralCollectionContext()
    {
        rm_collection_context(context_, 0);
        free_options_xml(options_);
    }
    GeneralCollectionContext(const GeneralCollectionContext &) = delete;
    GeneralCollectionContext &operator=(const GeneralCollectionContext &) = delete;
    bool ok() const { return context_ != nullptr && options_ != nullptr; }
    collection_context *get() const { return context_; }

  private:
    collection_context *context_;
    options_xml *options_;
};

struct general_pass_document {
    std::string url;   // the "url=" line of the information ("" on the further types)
    int32_t type;
    int32_t fid;
    bool operator==(const general_pass_document &) const = default;
};

inline std::ostream &operator<<(std::ostream &out, const general_pass_document &d)
{
    return out << "{" << d.url << ", " << d.type << ", " << d.fid << "}";
}

// One pass through the collection's slots.
inline std::vector<general_pass_document> collect_general_pass(collection_o *collection)
{
    std::vector<general_pass_document> out;
    document_o *document = collection->slots.initDocument_o(collection);
    EXPECT_NE(document, nullptr);
    if (document == nullptr)
        return out;
    for (document_o *d = collection->slots.firstDoc(collection, document); d != nullptr;
         d = collection->slots.nextDoc(collection, document)) {
        std::string info = d->slots.getInfo(d);
        std::string url;
        if (info.rfind("url=", 0) == 0)
            url = info.substr(4, info.find('\n') - 4);
        out.push_back({url, d->slots.getDocType(d), d->slots.getDocFID(d)});
        if (out.size() > 1000) {
            ADD_FAILURE() << "runaway pass";
            break;
        }
    }
    collection->slots.rmDocO(collection, document);
    return out;
}

// Every occurrence of prefix removed, so that a golden dump does not hold the checkout's path.
inline void strip_path_prefix(std::string &text, const std::string &prefix)
{
    for (size_t at; !prefix.empty() && (at = text.find(prefix)) != std::string::npos;)
        text.erase(at, prefix.size());
}

}   // namespace qv_test
