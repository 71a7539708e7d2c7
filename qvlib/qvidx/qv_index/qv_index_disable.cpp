// Disabling the documents a list file names: by external id, by URL, or by document file.
// Only the disabled flags change; the documents leave the lists when the disabled ones are
// deleted.
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "qvidx/collection_context/collection_context.h"
#include "qvidx/general_collection/general_collection.h"
#include "qvidx/general_collection/general_document.h"
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_maintenance.h"
#include "qvidx/qv_index/qv_index_url_table.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

constexpr uint32_t kEnd = QV_INDEX_DOCS_END;

// An index with a document table that may be written: one lying on a memory image keeps its
// flags in a read-only mapping.
bool changeable(const qv_index *index, const char *function)
{
    if (index == nullptr || index->docs == nullptr)
        return false;
    if (index->owner == -1 || index->docs->owner == -1) {
        QV_RAISE_AT("qv_index_disable", __LINE__, function, "The index lies on a memory image and cannot be changed.\n");
        return false;
    }
    return true;
}

// Internal documents made from one external document; a configuration without types makes one.
uint32_t types_of(const collection_context *configuration)
{
    const int32_t n = configuration != nullptr ? get_nb_index_field_collection_context(configuration) : 0;
    return n > 0 ? static_cast<uint32_t>(n) : 1;
}

// Calls line(text) for each line of the file, its line end removed. False when the file does
// not open.
template <typename Line>
bool for_each_line(const char *path, Line &&line)
{
    FILE *file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr)
        return false;
    d_string *text = init_d_string(256);
    while (text != nullptr && d_string_fgets(text, file))
        line(std::string_view(text->buff, text->length));
    free_d_string(text);
    fclose(file);
    return true;
}

// The line's leading decimal number (blanks and a sign before it allowed); false when the
// line starts with none or it does not fit 32 bits.
bool leading_number(std::string_view text, int64_t *out)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        i++;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    const size_t digits = i;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++) {
        value = value * 10 + (text[i] - '0');
        if (value > int64_t{UINT32_MAX})
            return false;
    }
    if (i == digits)
        return false;
    *out = negative ? -value : value;
    return *out >= INT32_MIN && *out <= INT32_MAX;
}

// Disables the internal documents of external document e; their number.
uint32_t disable_external(qv_index *index, int64_t e, uint32_t types)
{
    uint32_t disabled = 0;
    for (uint32_t k = 0; k < types; k++) {
        // Wraps as the stored 32-bit ids do when they are made.
        const auto universal = static_cast<int32_t>(static_cast<uint32_t>(e) * types + k);
        const uint32_t d = get_internal_universal_id_qv_index(universal, index);
        if (d != kEnd && disable_doc_qv_index_docs(d, index))
            disabled++;
    }
    return disabled;
}

}  // namespace

uint32_t disable_document_with_id_qv_index(qv_index *index, const void *, const char *path,
                                           const collection_context *configuration)
{
    if (!changeable(index, "disable_document_with_id_qv_index"))
        return 0;
    const uint32_t types = types_of(configuration);
    uint32_t disabled = 0;
    for_each_line(path, [&](std::string_view text) {
        int64_t e = 0;
        if (leading_number(text, &e))
            disabled += disable_external(index, e, types);
    });
    return disabled;
}

uint32_t disable_document_qv_index(qv_index *index, const void *, const char *path,
                                   const collection_context *configuration)
{
    if (!changeable(index, "disable_document_qv_index"))
        return 0;
    FILE *probe = path != nullptr ? fopen(path, "rb") : nullptr;
    if (probe == nullptr)
        return 0;   // no list: the URL table is not worth building
    fclose(probe);
    const uint32_t types = types_of(configuration);
    const uint32_t n = index->docs->nb_docs;
    const qv_index_url_table urls(index->docs);
    uint32_t disabled = 0;
    for_each_line(path, [&](std::string_view url) {
        const uint32_t d = urls.find(url);
        for (uint32_t k = 0; d != kEnd && k < types && uint64_t{d} + k < n; k++)
            disabled += disable_doc_qv_index_docs(d + k, index) ? 1 : 0;
    });
    return disabled;
}

uint32_t disable_document_qv_index_old(qv_index *index, const void *, const char *path,
                                       collection_context *configuration)
{
    // Without the id callback a parsed file names no document.
    if (!changeable(index, "disable_document_qv_index_old") || configuration == nullptr ||
        configuration->document_id == nullptr)
        return 0;
    FILE *probe = path != nullptr ? fopen(path, "rb") : nullptr;
    if (probe == nullptr)
        return 0;
    fclose(probe);
    tokenizer_o *tokenizer = index->tokenizer != nullptr ? index->tokenizer : default_tokenizer_qv_index();
    general_document *doc = tokenizer != nullptr ? init_general_document(tokenizer) : nullptr;
    if (doc == nullptr)
        return 0;
    doc->nb_types = get_nb_index_field_collection_context(configuration);
    const uint32_t types = types_of(configuration);
    int32_t count = 0;
    uint32_t disabled = 0;
    for_each_line(path, [&](std::string_view line) {
        const std::string file(line);
        // A file that does not open, is of a type the configuration does not know, or does
        // not parse, is skipped: the parsers would read a missing file as an empty text.
        FILE *source = file.empty() ? nullptr : fopen(file.c_str(), "rb");
        if (source == nullptr)
            return;
        fclose(source);
        if (parse_source_general_collection(doc, configuration, file.c_str(), file.c_str(), nullptr, file.c_str(),
                                            &count))
            disabled += disable_external(index, doc->file_number, types);
    });
    rm_general_document(doc, 0);
    return disabled;
}
