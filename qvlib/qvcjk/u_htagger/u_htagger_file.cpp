// The hierarchical Unicode tagger's record and file, writer and reader side by side in the
// layout drawn in u_htagger_file.h. Each part is stored in the record as soon as it is
// read, so releasing the record frees what a failed read left behind.
#include "qvcjk/u_htagger/u_htagger_file.h"

#include "qvcjk/dtagger/tagger_o.h"
#include "qvcjk/u_htagger/u_htagger.h"
#include "qvcjk/u_segmenter_kinds.h"
#include "qvcl/chmap.h"
#include "qvltk/fpat.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/htagger/htagger_file.h"
#include "qvtag/tagger_file_common.h"
#include "qvuni/u_tokenizer.h"
#include "zade/alph_o.h"

namespace {

// Writes and reads the tagger as one binary record: type code, version, mode, then the parts. The
// mode chooses between two pairs of routines, and the writer and reader of a pair must visit the
// fields in the same order, since the stream does not name its parts. The writer derives the
// version from the current compatibility date, while the reader takes it from the stream and skips
// the fields that version lacks. The load and save functions wrap the record in a typed file.
constexpr int32_t kSince5 = 20110518;
constexpr int32_t kSince4 = 20110511;
// Cast to signed so that it compares directly with the int32 values read back.
constexpr int32_t kAbsent = static_cast<int32_t>(QV_NONE);
constexpr int32_t kPresent = 1;

bool write_int(FILE *file, int32_t value)
{
    return qv_write_int32_t(file, value) == 1;
}

bool write_mode0(FILE *file, const u_htagger *t)
{
    // The required parts are checked before any of them is written, but type, version and mode are
    // already in the stream by then. A result of 0 therefore leaves a partial record for the
    // caller to discard.
    if (t->htagger == nullptr || t->utkzo == nullptr || t->utkzo->slots.write == nullptr || t->chmap == nullptr)
        return false;
    if (write_htagger(file, t->htagger) != 1 || !write_int(file, t->utkzo->type) ||
        t->utkzo->slots.write(file, t->utkzo) != 1 || write_chmap(file, t->chmap) != 1)
        return false;
    // The writer produces versions 3 to 5 only, so this marker is written for every mode-0 record;
    // read_mode0 expects none in version 1.
    if (t->np_patterns == nullptr)
        return write_int(file, kAbsent);
    return write_int(file, kPresent) && write_fpat(file, t->np_patterns) == 1;
}

bool write_dictionary_mode(FILE *file, const u_htagger *t, int32_t version)
{
    if (t->tagger == nullptr || fwrite_tagger_o(t->tagger, file) != 1)
        return false;
    // Version 3 ends with the tagger: a map or syntax held by the record is left out and the write
    // still succeeds.
    if (version == 3)
        return true;
    // The whole condition is true on failure. Without a map only the absent marker is written;
    // with one, the present marker and then the map.
    if (t->chmap == nullptr ? !write_int(file, kAbsent) : !write_int(file, kPresent) || write_chmap(file, t->chmap) != 1)
        return false;
    if (version == 4)
        return true;
    // The size doubles as the presence marker, so a syntax lacking any of its tables is written as
    // absent rather than in part.
    if (t->syntax_size == 0 || t->syntax_alph == nullptr || t->class_start == nullptr || t->class_members == nullptr)
        return write_int(file, kAbsent);
    return write_int(file, t->syntax_size) && write_alph_o(file, t->syntax_alph) == 1 &&
           write_dl_tab(file, t->class_start) == 1 && write_dl_tab(file, t->class_members) == 1;
}

// Version 1 streams may carry only the Japanese and Chinese tags; the other three are accepted
// from version 2 on. The tag is tested before the body is read because it selects how the body is
// read.
bool known_segmenter(int32_t version, uint32_t tag)
{
    if (tag == U_SEGMENTER_JAPANESE || tag == U_SEGMENTER_CHINESE)
        return true;
    return version >= 2 &&
           (tag == U_SEGMENTER_KOREAN || tag == U_SEGMENTER_CHINESE_UTF8 || tag == U_SEGMENTER_VIETNAMESE);
}

bool read_mode0(FILE *file, u_htagger *t, int32_t version)
{
    t->mode = U_HTAGGER_MODE_HTAGGER;
    t->htagger = read_htagger(file);
    if (t->htagger == nullptr)
        return false;
    // A tagger this stream gave before comes back as the same record: take our own use.
    acquire_htagger(t->htagger);
    int32_t tag = 0;
    if (qv_try_read_int32_t(file, &tag) == 0)
        return false;
    if (!known_segmenter(version, static_cast<uint32_t>(tag))) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version");
        return false;
    }
    t->utkzo = read_body_u_segmenter(file, static_cast<uint32_t>(tag));
    if (t->utkzo == nullptr)
        return false;
    // The record takes its own use of the segmenter, once it is known not to be null.
    t->utkzo->count++;
    t->chmap = read_chmap(file);
    if (t->chmap == nullptr)
        return false;
    if (version == 1)
        return true;
    int32_t marker = 0;
    if (qv_try_read_int32_t(file, &marker) == 0)
        return false;
    // Any value other than 1 means no matcher, not just the absent marker.
    if (marker != kPresent)
        return true;
    t->np_patterns = read_fpat(file);
    return t->np_patterns != nullptr;
}

bool read_dictionary_mode(FILE *file, u_htagger *t, int32_t version)
{
    t->tagger = fread_tagger_o(file);
    if (t->tagger == nullptr)
        return false;
    if (version == 3)
        return true;
    int32_t marker = 0;
    if (qv_try_read_int32_t(file, &marker) == 0)
        return false;
    // The map is stored in the record by the assignment inside the test. As in mode 0, any marker
    // other than 1 means the part is absent.
    if (marker == kPresent && (t->chmap = read_chmap(file)) == nullptr)
        return false;
    if (version == 4)
        return true;
    int32_t n = 0;
    if (qv_try_read_int32_t(file, &n) == 0)
        return false;
    // The absent marker is a positive number, so without this test it would pass the sign check
    // below and be taken for a syntax size.
    if (n == 0 || n == kAbsent)
        return true;
    if (n < 0) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type");
        return false;
    }
    t->syntax_alph = read_alph_o(file);
    if (t->syntax_alph == nullptr)
        return false;
    add_count_alph_o(t->syntax_alph);
    t->class_start = read_dl_tab(file);
    // The second table is read only if the first one was, so the null test on class_members covers
    // both.
    t->class_members = t->class_start != nullptr ? read_dl_tab(file) : nullptr;
    if (t->class_members == nullptr)
        return false;
    // Set last, so a read that fails earlier never leaves a size announcing tables that are not
    // there.
    t->syntax_size = n;
    return true;
}

}   // namespace

int32_t version_for_date_u_htagger(int32_t date)
{
    // Zero has to be tested by itself: as a plain number it lies below both thresholds and would
    // select version 3 instead of the newest.
    if (date == 0 || date >= kSince5)
        return 5;
    return date >= kSince4 ? 4 : 3;
}

int write_u_htagger(FILE *file, const u_htagger *t)
{
    if (QV_FAILED(file != nullptr && t != nullptr))
        return 0;
    const int32_t version = version_for_date_u_htagger(get_qv_write_time_stamp());
    if (!write_int(file, U_HTAGGER_TYPE) || !write_int(file, version) || !write_int(file, t->mode))
        return 0;
    const bool ok = t->mode == U_HTAGGER_MODE_HTAGGER ? write_mode0(file, t) : write_dictionary_mode(file, t, version);
    return ok ? 1 : 0;
}

u_htagger *read_u_htagger(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t type = 0;
    if (qv_try_read_int32_t(file, &type) == 0 || type != U_HTAGGER_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type");
        return nullptr;
    }
    int32_t version = 0;
    if (qv_try_read_int32_t(file, &version) == 0 || version < 1 || version > U_HTAGGER_LAST_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version");
        return nullptr;
    }
    // This default stands for versions 1 and 2, which go straight on to the mode-0 body.
    int32_t mode = U_HTAGGER_MODE_HTAGGER;
    if (version >= 3) {
        if (qv_try_read_int32_t(file, &mode) == 0)
            return nullptr;
        // A mode outside the five would later be taken for a tagger it is not.
        if (mode < U_HTAGGER_MODE_HTAGGER || mode > U_HTAGGER_MODE_PERSIAN) {
            QV_RAISE(QV_ERR_ERROR, "Unknown version");
            return nullptr;
        }
    }
    // The record is allocated only after the header has passed, so the returns above have nothing
    // to free.
    u_htagger *t = init_u_htagger();
    if (t == nullptr)
        return nullptr;
    bool ok = false;
    if (mode == U_HTAGGER_MODE_HTAGGER) {
        ok = read_mode0(file, t, version);
    } else {
        t->mode = mode;
        ok = read_dictionary_mode(file, t, version);
        // The tagger's kind decides what its results are made of: a mode that disagrees
        // with it would read one member's result as another's.
        if (ok && mode_of_kind_u_htagger(get_type_tagger_o(t->tagger)) != mode) {
            QV_RAISE(QV_ERR_ERROR, "Incorrect file type");
            ok = false;
        }
    }
    if (!ok) {
        // The new record still has use count 0, so this call frees it together with the parts read
        // so far.
        rm_u_htagger(t, 0);
        return nullptr;
    }
    return t;
}

u_htagger *load_u_htagger(const char *path)
{
    // The type code stands twice in a file: the loader is given it for the file header, and
    // read_u_htagger tests it again as the first int of the record.
    return tagger_file::load_typed<u_htagger, read_u_htagger>(path, U_HTAGGER_TYPE, {"Unable to open %s.\n", "Unknown file type in %s.\n"});
}

int save_u_htagger(const char *path, const u_htagger *t)
{
    return tagger_file::save_typed<u_htagger, write_u_htagger>(path, U_HTAGGER_TYPE, t);
}
