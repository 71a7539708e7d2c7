// stemming_queries_io: the query stemmer's stream record and its stand-alone file.
#include <cstdio>

#include "qvcl/clmatcher.h"
#include "qvmrph/mdic/mdic.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvtcat/stemming_queries/stemming_queries.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Callers match the location line of these errors: the module as they know it and the
// line each error has always carried, whatever this file's own layout.
constexpr const char kModule[] = "qvtcat/stemming_queries/stemming_queries";
constexpr int kIncorrectTypeLine = 121;
constexpr int kUnknownVersionLine = 148;
constexpr int kUnableToOpenLine = 173;
constexpr int kIncorrectFileTypeLine = 187;
constexpr const char kWhat[] = "query stemmer";

}  // namespace

// Record layout (little-endian int32 unless said):
//   323983, version 1
//   the dictionary (write_mdic)
//   the tokenizer (its kind tag, then its body)
//   3402938 and the phrase matcher (write_clmatcher), or 100000000
int write_stemming_queries(FILE *file, const stemming_queries *s)
{
    if (QV_FAILED(file != nullptr && s != nullptr && s->mdic != nullptr && s->tokenizer != nullptr))
        return 0;
    if (qv_write_int32_t(file, STEMMING_QUERIES_TYPE) != 1 || qv_write_int32_t(file, STEMMING_QUERIES_VERSION) != 1 ||
        write_mdic(file, s->mdic) != 1 || write_tokenizer_o(s->tokenizer, file) != 1)
        return 0;
    if (s->phrase_matcher == nullptr)
        return qv_write_int32_t(file, STEMMING_QUERIES_ABSENT) == 1 ? 1 : 0;
    return qv_write_int32_t(file, STEMMING_QUERIES_PHRASES_MARKER) == 1 && write_clmatcher(file, s->phrase_matcher) == 1
               ? 1
               : 0;
}

stemming_queries *read_stemming_queries(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t type = 0, version = 0;
    {
        qv_file_source head(file);   // a stream that ends early reads as 0: the wrong type
        head.i32(&type);
        if (type == STEMMING_QUERIES_TYPE)
            head.i32(&version);
    }
    if (type != STEMMING_QUERIES_TYPE) {
        QV_RAISE_AT(kModule, kIncorrectTypeLine, "read_stemming_queries", "Incorrect file type.\n");
        return nullptr;
    }
    if (version != STEMMING_QUERIES_VERSION) {
        QV_RAISE_AT(kModule, kUnknownVersionLine, "read_stemming_queries", "Unknown version.\n");
        return nullptr;
    }
    stemming_queries *s = init_stemming_queries();
    if (s == nullptr)
        return nullptr;
    if ((s->mdic = read_mdic(file)) != nullptr) {
        s->mdic->count++;
        if ((s->tokenizer = universal_read_tokenizer_o(file)) != nullptr)
            add_count_tokenizer_o(s->tokenizer);
    }
    // The marker is read like any other field: a stream cut before it is corrupt, not a
    // stemmer without phrases.
    int32_t marker = 0;
    if (s->tokenizer == nullptr || !qv_file_items{file, kWhat}.word(&marker)) {
        rm_stemming_queries(s, 0);
        return nullptr;
    }
    if (marker == STEMMING_QUERIES_PHRASES_MARKER) {
        if ((s->phrase_matcher = read_clmatcher(file)) == nullptr) {
            rm_stemming_queries(s, 0);
            return nullptr;
        }
        inc_refcount_clmatcher(s->phrase_matcher);
    }
    return s;
}

stemming_queries *load_stemming_queries(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE_AT(kModule, kUnableToOpenLine, "load_stemming_queries", "Unable to open %s.\n", path);
        return nullptr;
    }
    // The header's version is not looked at: only its type says whose file this is.
    if (read_file_type(file, nullptr) != STEMMING_QUERIES_TYPE) {
        p_fclose(file);
        QV_RAISE_AT(kModule, kIncorrectFileTypeLine, "load_stemming_queries", "Incorrect file type in %s.\n", path);
        return nullptr;
    }
    stemming_queries *s = read_stemming_queries(file);
    p_fclose(file);   // the parts' readers may have left shared-object cookies on it
    return s;
}
