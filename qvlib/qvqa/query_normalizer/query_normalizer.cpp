// The query normaliser's life cycle and its file: three optional components, each held by
// one use and written behind a marker word or replaced by the absent word.
#include "qvqa/query_normalizer/query_normalizer.h"

#include <cstdio>

#include "qvcl/case_semantic_ext.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_file.h"

namespace {

const char kSource[] = "VXQV.qvqa.query_normalizer.query_normalizer";

// A macro rather than a function, so that __LINE__ and __func__ name the place that raises.
#define QN_RAISE(...) pup_throw_exception_format(0, kSource, __LINE__, __func__, __VA_ARGS__)

// A component stored with owner 0 is shared with its giver: the normaliser takes a use.
template <typename Record, typename Count> void take_use(Record *r, Count Record::*count)
{
    if (r != nullptr && r->owner == 0)
        ++(r->*count);
}

// The dictionary's release frees a record of another owner at its last use; the normaliser
// took no use of such a one, so it must not give one back.
void release_dictionary(mdic *dictionary)
{
    if (dictionary != nullptr && dictionary->owner == 0)
        rm_mdic(dictionary, 0);
}

// The marker word of a component, then the component; a truncated marker counts as a wrong one.
bool read_marker(FILE *file, int32_t *marker)
{
    return qv_try_read_int32_t(file, marker) != 0;
}

}  // namespace

query_normalizer *init_query_normalizer()
{
    // Zeroed memory is already a valid normaliser, since a null pointer stands for an absent
    // component.
    return static_cast<query_normalizer *>(qv_alloc0(sizeof(query_normalizer)));
}

void set_concepts_query_normalizer(query_normalizer *n, concepts *extractor)
{
    // Storing the component that is already held changes no count.
    if (n == nullptr || n->extractor == extractor)
        return;
    // The new use is taken before the old one goes back. A null extractor passes through take_use
    // and simply clears the field.
    take_use(extractor, &concepts::ref_count);
    rm_concepts(n->extractor, 0);
    n->extractor = extractor;
}

void set_mdic_query_normalizer(query_normalizer *n, mdic *dictionary)
{
    if (n == nullptr || n->dictionary == dictionary)
        return;
    take_use(dictionary, &mdic::count);
    // Goes through release_dictionary, not straight to rm_mdic, to match take_use: a dictionary
    // with another owner tag was never counted here.
    release_dictionary(n->dictionary);
    n->dictionary = dictionary;
}

void set_case_folder_query_normalizer(query_normalizer *n, case_semantic_ext *folder)
{
    if (n == nullptr || n->folder == folder)
        return;
    take_use(folder, &case_semantic_ext::count);
    rm_case_semantic_ext(n->folder, 0);
    n->folder = folder;
}

void load_query_normalizer_from_components(query_normalizer *n, concepts *extractor, mdic *dictionary)
{
    // The case folder is left as it was; only its own setter changes it.
    set_concepts_query_normalizer(n, extractor);
    set_mdic_query_normalizer(n, dictionary);
}

// The second parameter is ignored: components are given back under owner 0 whatever the caller
// passes.
void free_query_normalizer(query_normalizer *n, int32_t)
{
    if (n == nullptr)
        return;
    rm_concepts(n->extractor, 0);
    release_dictionary(n->dictionary);
    rm_case_semantic_ext(n->folder, 0);
    qv_free(n);
}

int write_query_normalizer(FILE *file, const query_normalizer *n)
{
    if (file == nullptr || n == nullptr)
        return 0;
    // The version follows from the folder alone, so adding or clearing a folder changes which
    // version is written.
    const int32_t version = n->folder != nullptr ? QUERY_NORMALIZER_VERSION_FOLDER : QUERY_NORMALIZER_VERSION_PLAIN;
    if (!qv_write_int32_t(file, QUERY_NORMALIZER_TYPE) || !qv_write_int32_t(file, version))
        return 0;
    // An absent component still takes one word, which keeps the order fixed for the reader. With
    // no component at all the record is four words: 821523, 1, 100000000, 100000000.
    if (n->extractor != nullptr) {
        if (!qv_write_int32_t(file, QUERY_NORMALIZER_CONCEPTS_MARK) || !write_concepts(file, n->extractor))
            return 0;
    } else if (!qv_write_int32_t(file, QUERY_NORMALIZER_ABSENT)) {
        return 0;
    }
    if (n->dictionary != nullptr) {
        if (!qv_write_int32_t(file, QUERY_NORMALIZER_MDIC_MARK) || !write_mdic(file, n->dictionary))
            return 0;
    } else if (!qv_write_int32_t(file, QUERY_NORMALIZER_ABSENT)) {
        return 0;
    }
    // A missing folder gets no absent word; version 1 already tells the reader that nothing
    // follows.
    if (n->folder != nullptr &&
        (!qv_write_int32_t(file, QUERY_NORMALIZER_FOLDER_MARK) || !write_case_semantic_ext(file, n->folder)))
        return 0;
    // Catches a stream error that no single write reported. A record that fails midway stays
    // partly written in the stream.
    return ferror(file) == 0 ? 1 : 0;
}

query_normalizer *read_query_normalizer(FILE *file)
{
    if (file == nullptr)
        return nullptr;
    int32_t type = 0, version = 0;
    if (!qv_try_read_int32_t(file, &type) || type != QUERY_NORMALIZER_TYPE) {
        QN_RAISE("%s", "Incorrect file type");
        return nullptr;
    }
    if (!qv_try_read_int32_t(file, &version) ||
        (version != QUERY_NORMALIZER_VERSION_PLAIN && version != QUERY_NORMALIZER_VERSION_FOLDER)) {
        QN_RAISE("%s", "Unknown version");
        return nullptr;
    }
    // Made only after type and version are accepted, so the two failures above have nothing to
    // release.
    query_normalizer *n = init_query_normalizer();
    if (n == nullptr)
        return nullptr;
    // A marker other than the component's or the absent word is as corrupt as a bad component.
    int32_t marker = 0;
    // The order of the tests matters: the component is read only behind its own marker. It goes
    // straight into the field, not through the setter, so no further use is counted.
    bool ok = read_marker(file, &marker) &&
              (marker == QUERY_NORMALIZER_ABSENT ||
               (marker == QUERY_NORMALIZER_CONCEPTS_MARK && (n->extractor = read_concepts(file)) != nullptr));
    if (!ok) {
        QN_RAISE("%s", "Concepts not loaded correctly");
        free_query_normalizer(n, 0);
        return nullptr;
    }
    // The same variable takes the next marker. On failure the extractor read above is released
    // with the normaliser.
    ok = read_marker(file, &marker) &&
         (marker == QUERY_NORMALIZER_ABSENT ||
          (marker == QUERY_NORMALIZER_MDIC_MARK && (n->dictionary = read_mdic(file)) != nullptr));
    if (!ok) {
        QN_RAISE("%s", "mdic not loaded correctly");
        free_query_normalizer(n, 0);
        return nullptr;
    }
    if (version == QUERY_NORMALIZER_VERSION_FOLDER) {
        // Version 2 promises a folder, so here the absent word is refused like any wrong marker.
        ok = read_marker(file, &marker) && marker == QUERY_NORMALIZER_FOLDER_MARK &&
             (n->folder = read_case_semantic_ext(file)) != nullptr;
        if (!ok) {
            QN_RAISE("%s", "case folder not loaded correctly");
            free_query_normalizer(n, 0);
            return nullptr;
        }
    }
    return n;
}

query_normalizer *load_query_normalizer(const char *path)
{
    FILE *file = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (file == nullptr)
        return nullptr;
    // The file names its type twice, in the header and again at the start of the record; the
    // header is consumed here and the reader checks the second one.
    query_normalizer *n =
        read_file_type(file, nullptr) == QUERY_NORMALIZER_TYPE ? read_query_normalizer(file) : nullptr;
    // Reached whether or not the record could be read, so the file is closed on both paths.
    p_fclose(file);
    return n;
}

int save_query_normalizer(const char *path, const query_normalizer *n)
{
    // The normaliser is checked before the file is opened, because opening with "wb" would already
    // empty an existing file.
    FILE *file = path != nullptr && n != nullptr ? std::fopen(path, "wb") : nullptr;
    if (file == nullptr)
        return 0;
    set_binary_mode_file_cookies(file);
    const int ok = write_file_type(file, 1, QUERY_NORMALIZER_TYPE) && write_query_normalizer(file, n);
    // The close comes first in the condition so that it also happens after a failed write, and its
    // own failure, such as a last flush that does not fit on the disk, makes the result 0.
    return p_fclose(file) == 0 && ok ? 1 : 0;
}
