// lmatcher_io: the stream record of a lexical matcher and its file.
#include <cstdio>

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvmemd/mem.h"
#include "qvmrph/wdic/wdic.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/file_cookies.h"
#include "qvstd/mem_image.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtcat/lmatcher/lmatcher.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Writes a matcher as a run of int32 words followed by its objects' own records, and reads it
// back. Saving wraps write_lmatcher in a file with a type header; loading checks that header and
// hands the open stream to read_lmatcher. Reading also accepts the two older record layouts, while
// writing produces the newest one. The kind word decides which objects follow and in what order,
// so the switch in write_lmatcher and the one in read_objects must stay in step.
constexpr const char *kModule = "qvtcat/lmatcher/lmatcher";

bool put(FILE *file, int32_t value)
{
    return qv_write_int32_t(file, value) == 1;
}

// The one use the record holds of an object just read (null passes).
template <typename Record> Record *take(Record *r)
{
    if (r != nullptr)
        r->count++;
    return r;
}

// The objects of a version-3 record of kind; false after a reader's error.
bool read_objects(FILE *file, lmatcher *lm)
{
    switch (lm->kind) {
    case LMATCHER_OVER_WTAGGER:
        // Each pointer is stored in the matcher before it is tested, so when the second object
        // fails the first is already in place for read_lmatcher to release. The && keeps the
        // stream order: the automaton is read only after a good tagger.
        return (lm->tagger = take(read_wtagger(file))) != nullptr && (lm->ltoi = take(read_fsobject(file))) != nullptr;
    case LMATCHER_OVER_WDIC:
        return (lm->dictionary = take(read_wdic(file))) != nullptr &&
               (lm->ltoi = take(read_fsobject(file))) != nullptr;
    case LMATCHER_OVER_LEXICAL:
        return (lm->lexical = take(read_fsobject(file))) != nullptr &&
               (lm->tokenizer = take(universal_read_tokenizer_o(file))) != nullptr;
    default:
        return true;   // a kind of no known objects keeps none
    }
}

// Version 2: each presence word announces its object; the kind stays 0.
bool read_version_2(FILE *file, const qv_file_items &items, lmatcher *lm)
{
    int32_t present = 0;
    if (!items.word(&present))
        return false;
    // Any other word means the object is absent: nothing is read for it and the stream goes on
    // with the next presence word. A reader's failure after a matching word, in contrast, ends the
    // whole read.
    if (present == LMATCHER_V2_WTAGGER && (lm->tagger = take(read_wtagger(file))) == nullptr)
        return false;
    if (!items.word(&present))
        return false;
    if (present == LMATCHER_V2_WDIC && (lm->dictionary = take(read_wdic(file))) == nullptr)
        return false;
    return (lm->ltoi = take(read_fsobject(file))) != nullptr;
}

}  // namespace

int write_lmatcher(FILE *file, const lmatcher *lm)
{
    if (QV_FAILED(file != nullptr && lm != nullptr))
        return 0;
    if (!put(file, LMATCHER_TYPE) || !put(file, LMATCHER_VERSION) || !put(file, static_cast<int32_t>(lm->kind)))
        return 0;
    switch (lm->kind) {
    case LMATCHER_OVER_WTAGGER:
        // The three leading words are already out when an object is found missing, so a 0 from
        // here can leave a cut record on the stream.
        if (QV_FAILED(lm->tagger != nullptr && lm->ltoi != nullptr))
            return 0;
        return write_wtagger(file, lm->tagger) == 1 && write_fso_stream(file, lm->ltoi) == 1 ? 1 : 0;
    case LMATCHER_OVER_WDIC:
        if (QV_FAILED(lm->dictionary != nullptr && lm->ltoi != nullptr))
            return 0;
        return write_wdic(file, lm->dictionary) == 1 && write_fso_stream(file, lm->ltoi) == 1 ? 1 : 0;
    case LMATCHER_OVER_LEXICAL:
        if (QV_FAILED(lm->lexical != nullptr && lm->tokenizer != nullptr))
            return 0;
        return write_fso_stream(file, lm->lexical) == 1 && write_tokenizer_o(lm->tokenizer, file) == 1 ? 1 : 0;
    default:
        return 1;
    }
}

lmatcher *read_lmatcher(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    const qv_file_items items{file, "lmatcher"};
    int32_t type = 0, version = 0;
    if (!items.word(&type) || !items.word(&version))   // the type is not compared
        return nullptr;
    if (version < 1 || version > LMATCHER_VERSION) {
        QV_RAISE_AT(kModule, __LINE__, __func__, "Unknown version.");
        return nullptr;
    }
    lmatcher *lm = init_lmatcher();
    if (lm == nullptr)
        return nullptr;
    bool ok;
    if (version == 3) {
        // The kind must be in the matcher before read_objects runs, since that is what it switches
        // on.
        ok = items.word(&lm->kind) && read_objects(file, lm);
    } else if (version == 2) {
        ok = read_version_2(file, items, lm);
    } else {
        ok = (lm->tagger = take(read_wtagger(file))) != nullptr && (lm->ltoi = take(read_fsobject(file))) != nullptr;
    }
    if (!ok) {
        // What was read holds one use each: the release takes them down to none.
        rm_lmatcher(lm, 0);
        return nullptr;
    }
    return lm;
}

lmatcher *load_lmatcher(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    FILE *file = std::fopen(path, "rb");
    if (file == nullptr)
        return nullptr;
    // The type code stands twice in a file: in the header, compared here, and again as the
    // record's first word, which read_lmatcher reads past.
    if (read_file_type(file, nullptr) != LMATCHER_TYPE) {
        // The stream is closed before the error is raised, so nothing is left open while the
        // handler runs.
        p_fclose(file);
        QV_RAISE_AT(kModule, __LINE__, __func__, "Unknown file type in %s.", path);
        return nullptr;
    }
    lmatcher *lm = read_lmatcher(file);
    p_fclose(file);   // the objects' readers may have left shared-object cookies on it
    return lm;
}

int save_lmatcher(const char *path, const lmatcher *lm)
{
    if (QV_FAILED(path != nullptr && lm != nullptr))
        return 0;
    return write_image_file(path, "wb", true, [lm](FILE *file) {
        // The header goes first because load_lmatcher reads it before the record; a failure of
        // either part makes the callback give 0.
        return write_file_type(file, LMATCHER_FILE_VERSION, LMATCHER_TYPE) == 1 && write_lmatcher(file, lm) == 1 ? 1
                                                                                                               : 0;
    });
}
