// The package record in its five versions and the older headerless form. The writer and the
// reader walk the same field list; the version read decides which fields are there.
//
// Record layout (little-endian int32):
//   123098 type, version (6 written; 2 to 6 read)
//   430238 + wtagger record | 100000000        (version 2: the wtagger record, no marker)
//   90532 + generation mdic | any other word
//   90532 + analysis mdic | any other word      (3 and later)
//   language number
//   543 + noun-phrase automaton | 100000000
//   543 + proper-name automaton | 100000000
//   230983 + case_semantic | 100000000          (4 and later)
//   3402938 + clmatcher | 100000000             (5 and later)
//   2987832 + static_hash_string | 100000000    (6)
// Old form: a wtagger record, then 90532 + generation mdic | any other word.
#include "qvtcat/tlp/language_pkg.h"

#include "qvcl/clmatcher.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvmrph/mdic/mdic.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtcat/tlp/language_pkg_tags.h"
#include "qvtkzo/case.h"
#include "zade/static_hash_string.h"
#include "zade/static_hash_string_io.h"

#include <memory>

namespace {

constexpr int32_t kOldestVersion = 2;
constexpr int32_t kOldFormatVersion = 1;
constexpr int32_t kEnglish = 2;
static const char kTruncated[] = "Truncated language package\n";

// ------------------------------------------------------------------ writing

struct record_writer {
    FILE *file;
    bool ok = true;

    void word(int32_t value) { ok = ok && qv_write_int32_t(file, value) == 1; }
    // The marker and the object, or the absent marker.
    template <class T, class Write>
    void item(int32_t marker, const T *object, Write write)
    {
        word(object != nullptr ? marker : LANGUAGE_PKG_ABSENT);
        if (ok && object != nullptr)
            ok = write(file, object) == 1;
    }
};

int write_grammar(FILE *file, const fso *grammar)
{
    // The automaton's write slot takes a mutable record but only reads it.
    return write_fsobject(const_cast<fso *>(grammar), file);
}

// ------------------------------------------------------------------ reading

struct record_reader {
    FILE *file;
    bool ok = true;

    bool word(int32_t *value)
    {
        if (ok && qv_try_read_int32_t(file, value) == 0) {
            QV_RAISE(QV_ERR_ERROR, kTruncated);
            ok = false;
        }
        return ok;
    }
    // An object after its marker; the absent marker gives none. Any other word is corrupt,
    // unless lenient (the dictionaries take any other word as none).
    template <class T, class Read>
    T *item(int32_t marker, Read read, bool lenient = false)
    {
        int32_t found = 0;
        if (!word(&found))
            return nullptr;
        if (found == marker) {
            T *object = read(file);
            ok = object != nullptr;
            return object;
        }
        if (found != LANGUAGE_PKG_ABSENT && !lenient) {
            QV_RAISE(QV_ERR_ERROR, "Unknown language package marker (%d)\n", found);
            ok = false;
        }
        return nullptr;
    }
};

}  // namespace

int write_language_pkg(FILE *file, const language_pkg *pkg)
{
    if (QV_FAILED(file != nullptr && pkg != nullptr))
        return 0;
    record_writer w{file};
    w.word(LANGUAGE_PKG_TYPE);
    w.word(LANGUAGE_PKG_VERSION);
    w.item(LANGUAGE_PKG_WTAGGER_MARKER, pkg->tagger, write_wtagger);
    w.item(LANGUAGE_PKG_MDIC_MARKER, pkg->generation_dic, write_mdic);
    w.item(LANGUAGE_PKG_MDIC_MARKER, pkg->analysis_dic, write_mdic);
    w.word(pkg->language);
    w.item(LANGUAGE_PKG_GRAMMAR_MARKER, pkg->np_grammar, write_grammar);
    w.item(LANGUAGE_PKG_GRAMMAR_MARKER, pkg->pn_grammar, write_grammar);
    w.item(LANGUAGE_PKG_CASE_MARKER, pkg->case_sem, write_case_semantic);
    w.item(LANGUAGE_PKG_COMPOUNDS_MARKER, pkg->compounds, write_clmatcher);
    w.item(LANGUAGE_PKG_USER_MARKER, pkg->user_equivalents, write_static_hash_string);
    return w.ok ? 1 : 0;
}

language_pkg *read_language_pkg(FILE *file)
{
    int32_t type = 0;
    if (qv_try_read_int32_t(file, &type) == 0 || type != LANGUAGE_PKG_TYPE)
        return nullptr;
    record_reader r{file};
    int32_t version = 0;
    if (!r.word(&version))
        return nullptr;
    if (version < kOldestVersion || version > LANGUAGE_PKG_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown file version (%u)\n", static_cast<uint32_t>(version));
        return nullptr;
    }
    language_pkg *pkg = init_language_pkg();
    if (pkg == nullptr)
        return nullptr;
    pkg->version = version;
    if (version == kOldestVersion) {
        pkg->tagger = hold_language_pkg_part(read_wtagger(file));
        r.ok = pkg->tagger != nullptr;
    } else {
        pkg->tagger = hold_language_pkg_part(r.item<wtagger>(LANGUAGE_PKG_WTAGGER_MARKER, read_wtagger));
    }
    if (r.ok && (version == kOldestVersion || pkg->tagger != nullptr))
        set_tag_numbers_language_pkg(pkg, "A");
    if (r.ok)
        pkg->generation_dic = hold_language_pkg_part(r.item<mdic>(LANGUAGE_PKG_MDIC_MARKER, read_mdic, true));
    if (r.ok && version >= 3)
        pkg->analysis_dic = hold_language_pkg_part(r.item<mdic>(LANGUAGE_PKG_MDIC_MARKER, read_mdic, true));
    if (r.ok)
        r.word(&pkg->language);
    if (r.ok)
        pkg->np_grammar = hold_language_pkg_part(r.item<fso>(LANGUAGE_PKG_GRAMMAR_MARKER, read_fsobject));
    if (r.ok)
        pkg->pn_grammar = hold_language_pkg_part(r.item<fso>(LANGUAGE_PKG_GRAMMAR_MARKER, read_fsobject));
    if (r.ok && version >= 4)
        pkg->case_sem = hold_language_pkg_part(r.item<case_semantic>(LANGUAGE_PKG_CASE_MARKER, read_case_semantic));
    if (r.ok && version >= 5)
        pkg->compounds = hold_language_pkg_part(r.item<clmatcher>(LANGUAGE_PKG_COMPOUNDS_MARKER, read_clmatcher));
    if (r.ok && version >= 6)
        pkg->user_equivalents =
            hold_language_pkg_part(r.item<static_hash_string>(LANGUAGE_PKG_USER_MARKER, read_static_hash_string));
    if (!r.ok) {
        rm_language_pkg(pkg, 0);
        return nullptr;
    }
    return pkg;
}

language_pkg *read_language_pkg_old(FILE *file)
{
    wtagger *tagger = read_wtagger(file);
    if (tagger == nullptr)
        return nullptr;
    language_pkg *pkg = init_language_pkg();
    if (pkg == nullptr) {
        rm_wtagger(tagger, 0);
        return nullptr;
    }
    pkg->tagger = hold_language_pkg_part(tagger);
    pkg->version = kOldFormatVersion;
    pkg->language = kEnglish;
    set_tag_numbers_language_pkg(pkg, "A");
    record_reader r{file};
    pkg->generation_dic = hold_language_pkg_part(r.item<mdic>(LANGUAGE_PKG_MDIC_MARKER, read_mdic, true));
    if (!r.ok) {
        rm_language_pkg(pkg, 0);
        return nullptr;
    }
    return pkg;
}

namespace {

// Sub-object readers may register the stream for file cookies: p_fclose closes it.
struct cookie_file_closer {
    void operator()(FILE *file) const
    {
        if (file != nullptr)
            p_fclose(file);
    }
};
using cookie_file = std::unique_ptr<FILE, cookie_file_closer>;

}  // namespace

language_pkg *load_language_pkg(const char *path)
{
    cookie_file file(fopen(path, "rb"));
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", path);
        return nullptr;
    }
    int32_t header_version = 0;
    if (read_file_type(file.get(), &header_version) == LANGUAGE_PKG_TYPE)
        return read_language_pkg(file.get());
    file.reset(fopen(path, "rb"));
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", path);
        return nullptr;
    }
    return read_language_pkg_old(file.get());
}
