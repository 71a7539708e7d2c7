#include "qvtcat/nlq/nlq.h"

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_file.h"
#include "qvtcat/nlq/nlq_release.h"
#include "qvtcat/tlp/language_pkg.h"

namespace {

constexpr const char kRecordName[] = "query expansion record";

// A part just loaded or read belongs to this object alone: it holds exactly one use, so a
// release below two frees it. A part the stream shared already carries the reader's use.
template <class T> void hold_part(T *part)
{
    if (part != nullptr && part->ref_count == 0)
        part->ref_count = 1;
}

nlq *assemble_nlq(language_pkg *pkg, concepts *extractor)
{
    nlq *object = init_nlq();
    if (object == nullptr) {
        rm_language_pkg(pkg, 0);
        rm_concepts(extractor, 0);
        return nullptr;
    }
    hold_part(pkg);
    hold_part(extractor);
    object->pkg = pkg;
    object->extractor = extractor;
    return object;
}

}  // namespace

nlq *init_nlq()
{
    auto *object = static_cast<nlq *>(qv_alloc0(sizeof(nlq)));
    return object;
}

nlq *build_nlq(const char *pkg_path, const char *concepts_path)
{
    if (pkg_path == nullptr || concepts_path == nullptr)
        return nullptr;
    language_pkg *pkg = load_language_pkg(pkg_path);
    if (pkg == nullptr)
        return nullptr;
    concepts *extractor = load_concepts(concepts_path);
    if (extractor == nullptr) {
        rm_language_pkg(pkg, 0);
        return nullptr;
    }
    return assemble_nlq(pkg, extractor);
}

void rm_nlq(nlq *object, int32_t owner)
{
    if (!last_use_nlq(object, owner))
        return;
    rm_language_pkg(object->pkg, owner);
    rm_concepts(object->extractor, owner);
    qv_free(object);
}

// Record layout (little-endian):
//   int32   type code        982373
//   int32   version          1
//   the language package record (language_pkg.h)
//   the concept extractor record (concepts_file.h)
int write_nlq(FILE *file, const nlq *object)
{
    if (file == nullptr || object == nullptr || object->pkg == nullptr || object->extractor == nullptr)
        return 0;
    if (qv_write_int32_t(file, NLQ_TYPE) != 1 || qv_write_int32_t(file, NLQ_VERSION) != 1)
        return 0;
    if (write_language_pkg(file, object->pkg) != 1 || write_concepts(file, object->extractor) != 1)
        return 0;
    return ferror(file) == 0 ? 1 : 0;
}

nlq *read_nlq(FILE *file)
{
    if (file == nullptr)
        return nullptr;
    const qv_file_items items{file, kRecordName};
    int32_t type = 0, version = 0;
    if (!items.word(&type))
        return nullptr;
    if (type != NLQ_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type");
        return nullptr;
    }
    if (!items.word(&version))
        return nullptr;
    if (version != NLQ_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version");
        return nullptr;
    }
    // Each part begins with its type code, which its reader takes silently when short.
    if (!items.need(4))
        return nullptr;
    language_pkg *pkg = read_language_pkg(file);
    if (pkg == nullptr)
        return nullptr;
    concepts *extractor = items.need(4) ? read_concepts(file) : nullptr;
    if (extractor == nullptr) {
        rm_language_pkg(pkg, 0);
        return nullptr;
    }
    // Queries expand their nouns only, whatever the package was built to expand.
    if (add_tags_language_pkg(pkg, "N") != 1) {
        rm_language_pkg(pkg, 0);
        rm_concepts(extractor, 0);
        return nullptr;
    }
    return assemble_nlq(pkg, extractor);
}

nlq *load_nlq(const char *path)
{
    FILE *file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", path != nullptr ? path : "(null)");
        return nullptr;
    }
    const int32_t type = read_file_type(file, nullptr);
    if (type != NLQ_TYPE) {
        p_fclose(file);
        QV_RAISE(QV_ERR_ERROR, "Unknown file type in %s.", path);
        return nullptr;
    }
    nlq *object = read_nlq(file);
    p_fclose(file);
    return object;
}
