// The pattern tagger's binary record and its file, writer and reader side by side in the
// field order drawn in htagger_file.h, and the tag map text file. Every part is read by its
// own reader and stored in the tagger at once, so releasing the tagger frees what a failed
// read left behind.
#include "qvtag/htagger/htagger_file.h"

#include <cstring>
#include <string>

#include "qvcl/classifier.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/hntagger/hntagger_file.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/tagger_file_common.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"
#include "zade/static_hash_string_io.h"

namespace {

constexpr int32_t kSince5 = 20090729;
constexpr int32_t kSince4 = 20030604;
// Written where an optional part is left out: as the form marker of an own-form tagger and as the
// tag map marker of a tagger without output_tags. The cast gives it the signed type that write_i32
// takes and that the reader compares markers with.
constexpr int32_t kAbsent = static_cast<int32_t>(QV_NONE);
constexpr int32_t kEncodingOfFile = 3;   // ISO-8859-1: what a tagger read from a file expects
constexpr uint32_t kTagMapBuckets = 73;

// A named array rather than a literal at the point of use, because it is a template argument of
// read_i32 below and C++ does not accept a string literal there.
const char kTruncated[] = "Truncated tagger record: %s\n";
const char kCorrupt[] = "Corrupt tagger record: %s\n";

using tagger_file::write_i32;
constexpr auto read_i32 = tagger_file::read_i32<kTruncated>;

// The name of the first part an own-form tagger lacks for the file form, or null.
const char *missing_part(const htagger *t, int32_t version)
{
    if (t->mdic == nullptr)
        return "dictionary";
    if (t->grammar == nullptr)
        return "grammar";
    if (t->tokenizer == nullptr)
        return "tokenizer";
    if (t->lexical_patterns == nullptr)
        return "lexical patterns";
    if (t->rules == nullptr)
        return "rules";
    // Layout 1 has no syntax classes, so they are required from layout 2 on. A null output_tags is
    // not reported here, since write_own_body has a marker for its absence.
    if (version >= 2 && (t->syntax_alph == nullptr || t->class_starts == nullptr || t->class_members == nullptr))
        return "syntax classes";
    return nullptr;
}

// The order of the parts is the format: nothing but position tells one part from the next, so a
// change here needs the same change in read_own_body. The && chain stops at the first part that
// fails, leaving what was already written in the stream.
bool write_own_body(FILE *file, const htagger *t, int32_t version)
{
    bool ok = write_mdic(file, t->mdic) == 1 && write_fso_stream(file, t->grammar) == 1 &&
              write_tokenizer_o(t->tokenizer, file) == 1 && write_classifier(file, t->lexical_patterns) == 1 &&
              write_rules(file, t->rules) == 1;
    if (ok && version >= 2)
        ok = write_alph_o(file, t->syntax_alph) == 1 && write_dl_tab(file, t->class_starts) == 1 &&
             write_dl_tab(file, t->class_members) == 1;
    if (ok && version >= 3) {
        if (t->output_tags != nullptr)
            ok = write_i32(file, HTAGGER_TAG_MAP_MARKER) && write_static_hash_string(file, t->output_tags) == 1;
        else
            ok = write_i32(file, kAbsent);
    }
    return ok;
}

// Layouts only grow at the end: 1 holds the five basic parts, 2 adds the syntax classes, 3 adds
// the tag map marker and its table. A layout 2 record therefore stops after class_members and
// output_tags stays null.
bool read_own_body(FILE *file, htagger *t, int32_t version)
{
    if ((t->mdic = read_mdic(file)) == nullptr || (t->grammar = read_fsobject(file)) == nullptr)
        return false;
    if ((t->tokenizer = universal_read_tokenizer_o(file)) == nullptr)
        return false;
    // This is the tagger's own use, given back by rm_tokenizer_o in rm_htagger.
    t->tokenizer->count++;
    if ((t->lexical_patterns = read_classifier(file)) == nullptr || (t->rules = read_rules(file)) == nullptr)
        return false;
    if (version >= 2) {
        if ((t->syntax_alph = read_alph_o(file)) == nullptr)
            return false;
        t->syntax_alph->count++;
        if ((t->class_starts = read_dl_tab(file)) == nullptr || (t->class_members = read_dl_tab(file)) == nullptr)
            return false;
    }
    if (version >= 3) {
        int32_t marker = 0;
        if (!read_i32(file, &marker, "tag map marker"))
            return false;
        if (marker == HTAGGER_TAG_MAP_MARKER)
            return (t->output_tags = read_static_hash_string(file)) != nullptr;
        // Only the two markers the writer knows are accepted; with another value the position in
        // the stream can no longer be relied on, so the whole read fails.
        if (marker != kAbsent) {
            QV_RAISE(QV_ERR_ERROR, kCorrupt, "tag map marker");
            return false;
        }
    }
    return true;
}

bool read_body(FILE *file, htagger *t, int32_t version)
{
    if (version >= 4) {
        // Set before the form is known. Layouts 1 to 3 skip this branch and keep the 0 (not set)
        // that qv_alloc0 left. For a wrapped tagger get_internal_encoding_htagger asks the
        // hntagger instead.
        t->internal_encoding = kEncodingOfFile;
        int32_t marker = 0;
        if (!read_i32(file, &marker, "form marker"))
            return false;
        // Another value, normally kAbsent, leads on to the own form, whose first part follows the
        // marker directly.
        if (marker == HTAGGER_WRAPPED_MARKER) {
            if ((t->hntagger = read_hntagger(file)) == nullptr)
                return false;
            t->hntagger->count++;
            return true;
        }
    }
    return read_own_body(file, t, version);
}

// A tagger read from scratch; registered under the cookie when the layout has one, so a
// later reference in this stream gives it back.
htagger *read_new_tagger(FILE *file, int32_t version, int32_t cookie)
{
    auto *t = static_cast<htagger *>(qv_alloc0(sizeof(htagger)));
    if (t == nullptr || !read_body(file, t, version)) {
        // The tagger may be null or only partly filled here; the zeroed record keeps unread parts
        // null, and its owner and use count are still 0.
        rm_htagger(t, 0);
        if (cookie >= 0)
            add_object_file_cookies(cookie, nullptr, file);
        return nullptr;
    }
    // Registration waits until the body is complete, so a later reference cannot be handed a
    // half-read tagger.
    if (cookie >= 0 && !add_typed_object_file_cookies(cookie, t, HTAGGER_TYPE, file)) {
        rm_htagger(t, 0);
        return nullptr;
    }
    return t;
}

}   // namespace

int32_t version_for_date_htagger(int32_t date)
{
    // A stamp of 0 selects the newest layout. Both limits are inclusive: a stamp equal to kSince4
    // gives 4, one less gives 3. Layouts 1 and 2 are still read but are not chosen for writing.
    if (date == 0 || date >= kSince5)
        return 5;
    return date >= kSince4 ? 4 : 3;
}

int write_htagger(FILE *file, const htagger *t)
{
    if (QV_FAILED(file != nullptr && t != nullptr))
        return 0;
    int32_t version = version_for_date_htagger(get_qv_write_time_stamp());
    // Layout 3 has no place for a rule-based tagger: such a tagger is written in layout 4.
    if (t->hntagger != nullptr && version < 4)
        version = 4;
    // Checked before the first byte goes out, so a refused tagger leaves nothing in the stream. A
    // wrapped tagger is exempt because its own-form parts are null by design.
    if (t->hntagger == nullptr) {
        if (const char *missing = missing_part(t, version); missing != nullptr) {
            QV_RAISE(QV_ERR_ERROR, "The tagger cannot be written without its %s.\n", missing);
            return 0;
        }
    }
    if (!write_i32(file, HTAGGER_TYPE) || !write_i32(file, version))
        return 0;
    if (version >= 5) {
        int32_t cookie = 0;
        // A tagger already written to this stream is stored as type, version and cookie alone.
        // Type and version come first even then, because read_htagger checks them before it reads
        // the cookie.
        if (already_cooked_write_file_cookies(file, t, &cookie))
            return write_cookie_file_cookies(file, cookie);
        cookie = get_new_write_cookie_file_cookies(file, t);
        if (cookie < 0 || write_cookie_first_time_file_cookies(file, cookie) != 1)
            return 0;
    }
    if (version >= 4) {
        if (t->hntagger != nullptr)
            return write_i32(file, HTAGGER_WRAPPED_MARKER) && write_hntagger(file, t->hntagger) == 1 ? 1 : 0;
        if (!write_i32(file, kAbsent))
            return 0;
    }
    return write_own_body(file, t, version) ? 1 : 0;
}

htagger *read_htagger(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t type = 0, version = 0;
    if (!qv_try_read_int32_t(file, &type) || type != HTAGGER_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type");
        return nullptr;
    }
    if (!qv_try_read_int32_t(file, &version) || version < 1 || version > HTAGGER_LAST_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version");
        return nullptr;
    }
    // These layouts carry no cookie; -1 makes read_new_tagger skip the registration.
    if (version < 5)
        return read_new_tagger(file, version, -1);
    int32_t first_time = 0;
    const int32_t cookie = read_cookie(file, &first_time);
    if (cookie < 0) {
        QV_RAISE(QV_ERR_ERROR, kTruncated, "file cookie");
        return nullptr;
    }
    // A reference hands back the tagger read before; its holders take their own uses.
    if (!first_time)
        return static_cast<htagger *>(get_typed_object_from_file_cookies(cookie, HTAGGER_TYPE, file));
    return read_new_tagger(file, version, cookie);
}

htagger *load_htagger(const char *path)
{
    return tagger_file::load_typed<htagger, read_htagger>(path, HTAGGER_TYPE, {"Unable to open %s.", "Unknown file type in %s."});
}

int save_htagger(const char *path, const htagger *t)
{
    return tagger_file::save_typed<htagger, write_htagger>(path, HTAGGER_TYPE, t);
}

// ---------------------------------------------------------------- tag map text file

htagger *load_tagmap_htagger(const char *tagger_path, const char *map_path)
{
    htagger *t = load_htagger(tagger_path);
    if (t == nullptr)
        return nullptr;
    FILE *in = map_path != nullptr ? fopen(map_path, "rb") : nullptr;
    if (in == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Couldn't open %s", map_path != nullptr ? map_path : "(null)");
        return t;
    }
    // Pairs are collected in a growable table and then frozen into the static form that
    // output_tags holds.
    hash_string *pairs = init_hash_string(kTagMapBuckets, 1);
    bool ok = pairs != nullptr;
    line_reader lines(in);
    std::string name;
    while (ok && lines.next()) {
        const char *line = lines.text();
        const char *equal = strchr(line, '=');
        if (equal == nullptr)
            continue;
        // The name ends at the first '=', so "A=B=C" maps "A" to "B=C". Blanks around the sign are
        // not trimmed here and become part of the name or the value.
        name.assign(line, equal);
        ok = add_string_elt_hash_string(pairs, name.c_str(), equal + 1) != HASH_STRING_ADD_FAILED;
    }
    fclose(in);
    static_hash_string *frozen = ok ? hash_string_to_static_hash_string(pairs) : nullptr;
    rm_hash_string(pairs, 0);
    // A table that came with the tagger file is replaced, not merged, and only once the new one
    // exists: after a failure the tagger is returned with its former output_tags.
    if (frozen != nullptr) {
        if (t->output_tags != nullptr)
            rm_static_hash_string(t->output_tags, t->owner);
        t->output_tags = frozen;
    }
    return t;
}
