// Golden dumps of a whole pass over a collection, shared by the tests of every collection
// kind: dump_collection_pass walks the collection as the index builders do and writes what
// each document gives through its slots; expect_golden compares the text with a committed
// file of the source tree. QV_UPDATE_GOLDEN=1 in the environment rewrites the file instead.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/document_o.h"
#include "qvidx/collection_context/index_token.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

struct alph_o;

namespace qv_test {

// One line per value: control characters and the backslash are written escaped, so a
// dump keeps one document field a line.
inline void append_escaped_dump(std::string &out, const char *text)
{
    if (text == nullptr) {
        out += "(null)";
        return;
    }
    for (const char *p = text; *p != '\0'; ++p) {
        switch (*p) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\\': out += "\\\\"; break;
        default: out += *p;
        }
    }
}

struct collection_dump_options {
    alph_o *alph = nullptr;       // given to the chunk pair
    bool tokens = true;           // false: document slots only
    uint32_t max_tokens = 100000; // a runaway token loop fails the test instead of hanging it
    uint32_t max_documents = 100000;
};

// Walks one whole pass: initDocument_o, firstDoc, nextDoc until null, rmDocO. Per document:
// "DOC n", then "type", "extern", "fid" and "date" (each "-" when the kind leaves the slot
// empty), "text" and "info" escaped (empty slot "-"), then one line per token:
// "tok <text>\t<field>\t<Boolean flag>", read through the chunk pair, or the first pair when
// the kind has only that one.
inline std::string dump_collection_pass(collection_o *collection, const collection_dump_options &options = {})
{
    std::string out;
    if (collection == nullptr || collection->slots.initDocument_o == nullptr ||
        collection->slots.firstDoc == nullptr || collection->slots.nextDoc == nullptr) {
        ADD_FAILURE() << "collection without the slots of a pass";
        return out;
    }
    document_o *document = collection->slots.initDocument_o(collection);
    if (document == nullptr) {
        ADD_FAILURE() << "initDocument_o gave no document object";
        return out;
    }
    index_token *token = init_index_token();
    const auto number = [&out](const char *name, int32_t (*slot)(document_o *), document_o *d) {
        out += name;
        out += slot == nullptr ? std::string(" -") : " " + std::to_string(slot(d));
        out += "\n";
    };
    const auto text = [&out](const char *name, const char *(*slot)(document_o *), document_o *d) {
        out += name;
        out += " ";
        if (slot == nullptr)
            out += "-";
        else
            append_escaped_dump(out, slot(d));
        out += "\n";
    };
    uint32_t n = 0;
    for (document_o *d = collection->slots.firstDoc(collection, document); d != nullptr;
         d = collection->slots.nextDoc(collection, document)) {
        if (n == options.max_documents) {
            ADD_FAILURE() << "more than " << options.max_documents << " documents";
            break;
        }
        out += "DOC " + std::to_string(n++) + "\n";
        const document_o_slots &s = d->slots;
        number("type", s.getDocType, d);
        number("extern", s.getExternDocId, d);
        number("fid", s.getDocFID, d);
        number("date", s.getDate, d);
        text("text", s.getText, d);
        text("info", s.getInfo, d);
        if (!options.tokens || token == nullptr)
            continue;
        const bool chunk = s.first_chunk_token != nullptr && s.next_chunk_token != nullptr;
        const bool plain = s.first_token != nullptr && s.next_token != nullptr;
        if (!chunk && !plain)
            continue;
        uint32_t count = 0;
        for (index_token *t = chunk ? s.first_chunk_token(d, token, options.alph) : s.first_token(d, token);
             t != nullptr; t = chunk ? s.next_chunk_token(d, token, options.alph) : s.next_token(d, token)) {
            if (count++ == options.max_tokens) {
                ADD_FAILURE() << "more than " << options.max_tokens << " tokens in document " << n - 1;
                break;
            }
            out += "tok ";
            append_escaped_dump(out, get_buff_d_string(t->text));
            out += "\t" + std::to_string(t->field) + "\t" + std::to_string(t->is_boolean) + "\n";
        }
    }
    if (collection->slots.rmDocO != nullptr)
        collection->slots.rmDocO(collection, document);
    else if (document->slots.rmO != nullptr)
        document->slots.rmO(document);
    rm_index_token(token);
    return out;
}

// Compares text with the committed file at relative_path (from the source root, e.g.
// "qvlib/qvidx/tests/testdata/gf_collection/pass.golden"). With QV_UPDATE_GOLDEN=1 the file
// is rewritten instead and the test passes.
inline void expect_golden(const std::string &relative_path, const std::string &text)
{
    const std::string path = source_path(relative_path);
    const char *update = getenv("QV_UPDATE_GOLDEN");
    if (update != nullptr && strcmp(update, "1") == 0) {
        FILE *file = fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr) << "cannot write " << path;
        const size_t written = fwrite(text.data(), 1, text.size(), file);
        EXPECT_EQ(fclose(file), 0) << path;
        EXPECT_EQ(written, text.size()) << path;
        return;
    }
    std::string want;
    FILE *file = fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr) << "no golden file " << path << " (run with QV_UPDATE_GOLDEN=1 to make it)";
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, file)) > 0;)
        want.append(buffer, got);
    fclose(file);
    EXPECT_EQ(text, want) << "the pass differs from " << path << " (QV_UPDATE_GOLDEN=1 rewrites it)";
}

}   // namespace qv_test
