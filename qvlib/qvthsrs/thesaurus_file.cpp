// thesaurus_file: the thesaurus record inside its holders' files, the thesaurus file (a
// record or a classifier behind the file header) and the loading of a thesaurus together
// with a user word file.
#include <cstdio>

#include "qvcl/classifier.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvthsrs/hf_text_file.h"
#include "qvthsrs/itext_o.h"
#include "qvthsrs/t_i_combo.h"
#include "qvthsrs/text_o.h"
#include "qvthsrs/thesaurus.h"
#include "qvtkzo/case.h"

namespace {

const char kModule[] = "qvthsrs/thesaurus/thesaurus";
const char kUnableToOpen[] = "Unable to open %s.";

// A decoded entry is held whole by each look-up: a larger bound is a damaged record.
constexpr uint32_t kMaxEntryLengthLimit = 1u << 24;

#define THESAURUS_RAISE_IN(function, ...) \
    pup_throw_exception_format(QV_ERR_ERROR, kModule, __LINE__, function, __VA_ARGS__)
#define THESAURUS_RAISE(...) THESAURUS_RAISE_IN(__func__, __VA_ARGS__)

}  // namespace

// Record layout (little-endian int32):
//   30987                 type
//   2                     version (1: no case semantic part)
//   88347428 ...          the text and index, through its write slot
//   4 x int32             first marker, list-start marker, second marker, list-end marker
//   int32                 maximum entry length
//   v2: 230983 and the case semantic record, or 100000000
int write_thesaurus(FILE *file, const thesaurus *th)
{
    if (file == nullptr || th == nullptr)
        return 0;
    if (th->text_index == nullptr) {
        // The record has no form without one: its reader requires the text and index.
        THESAURUS_RAISE("%s", "A thesaurus without a text and index cannot be written.");
        return 0;
    }
    if (!qv_write_int32_t(file, THESAURUS_TYPE) || !qv_write_int32_t(file, THESAURUS_VERSION) ||
        !write_itext_o(file, th->text_index))
        return 0;
    if (!qv_write_int32_t(file, th->first_marker) || !qv_write_int32_t(file, th->list_start_marker) ||
        !qv_write_int32_t(file, static_cast<int32_t>(th->second_marker & 0xFF)) ||
        !qv_write_int32_t(file, static_cast<int32_t>(th->list_end_marker & 0xFF)) ||
        !qv_write_int32_t(file, static_cast<int32_t>(th->max_entry_length)))
        return 0;
    if (th->cs == nullptr)
        return qv_write_int32_t(file, static_cast<int32_t>(QV_NONE));
    return qv_write_int32_t(file, THESAURUS_CASE_TAG) && write_case_semantic(file, th->cs);
}

namespace {

// The text left in its file under a text and index, or null.
hf_text_file *on_file_text(const itext_o *text_index)
{
    if (text_index == nullptr || text_index->kind != ITEXT_O_T_I_COMBO || text_index->object == nullptr)
        return nullptr;
    const text_o *text = static_cast<const t_i_combo *>(text_index->object)->text;
    return text != nullptr && text->kind == TEXT_O_HF_TEXT_FILE ? static_cast<hf_text_file *>(text->object) : nullptr;
}

// Releases a text and index read from file by a record that failed after it: a text left in
// its file gives the stream back first, so that the stream stays its caller's.
void drop_read_text_index(itext_o *text_index)
{
    if (hf_text_file *text = on_file_text(text_index))
        release_stream_hf_text_file(text);
    rm_itext_o(text_index);
}

// The record. On failure the stream is the caller's again.
thesaurus *read_record(FILE *file)
{
    int32_t type = 0, version = 0;
    if (!qv_try_read_int32_t(file, &type) || type != THESAURUS_TYPE) {
        THESAURUS_RAISE_IN("read_thesaurus", "%s", "Incorrect file type.");
        return nullptr;
    }
    if (!qv_try_read_int32_t(file, &version) || (version != 1 && version != 2)) {
        THESAURUS_RAISE_IN("read_thesaurus", "%s", "Unknown version.");
        return nullptr;
    }
    itext_o *text_index = read_itext_o(file);
    if (text_index == nullptr)
        return nullptr;
    int32_t fields[5] = {};
    for (int32_t &field : fields) {
        if (!qv_try_read_int32_t(file, &field)) {
            THESAURUS_RAISE_IN("read_thesaurus", "%s", "Corrupt thesaurus: the record ends before its markers.");
            drop_read_text_index(text_index);
            return nullptr;
        }
    }
    const auto max_entry_length = static_cast<uint32_t>(fields[4]);
    if (max_entry_length > kMaxEntryLengthLimit) {
        THESAURUS_RAISE_IN("read_thesaurus", "Corrupt thesaurus: entry length %u.", max_entry_length);
        drop_read_text_index(text_index);
        return nullptr;
    }
    case_semantic *cs = nullptr;
    if (version == 2) {
        int32_t tag = 0;
        if (!qv_try_read_int32_t(file, &tag)) {
            THESAURUS_RAISE_IN("read_thesaurus", "%s", "Corrupt thesaurus: the record ends before its case semantic.");
            drop_read_text_index(text_index);
            return nullptr;
        }
        if (tag == THESAURUS_CASE_TAG && (cs = read_case_semantic(file)) == nullptr) {
            drop_read_text_index(text_index);
            return nullptr;
        }
    }
    // The new thesaurus is the one holder of what was just read: counts stay as read.
    thesaurus *th = init_thesaurus();
    if (th == nullptr) {
        drop_read_text_index(text_index);
        rm_case_semantic(cs, 0);
        return nullptr;
    }
    th->text_index = text_index;
    th->first_marker = static_cast<uint8_t>(fields[0]);
    th->list_start_marker = static_cast<uint8_t>(fields[1]);
    th->second_marker = static_cast<uint32_t>(fields[2]) & 0xFF;
    th->list_end_marker = static_cast<uint32_t>(fields[3]) & 0xFF;
    th->max_entry_length = max_entry_length;
    th->cs = cs;
    return th;
}

}  // namespace

thesaurus *read_thesaurus(FILE *file)
{
    return file != nullptr ? read_record(file) : nullptr;
}

thesaurus *load_thesaurus(const char *path)
{
    FILE *file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        THESAURUS_RAISE("I can't open %s.", path != nullptr ? path : "(null)");
        return nullptr;
    }
    int32_t type = 0;
    int32_t version = 0;
    const bool whole_header = qv_try_read_int32_t(file, &version) && qv_try_read_int32_t(file, &type);
    thesaurus *th = nullptr;
    bool text_keeps_stream = false;
    if (whole_header && type == THESAURUS_TYPE) {
        th = read_record(file);
        // A text left in its file reads from this stream for as long as it lives and closes
        // it when it goes.
        text_keeps_stream = th != nullptr && on_file_text(th->text_index) != nullptr;
    } else if (whole_header && type == THESAURUS_CLASSIFIER_TYPE) {
        classifier *cl = read_classifier(file);
        if (cl != nullptr && (th = init_thesaurus()) != nullptr) {
            th->cl = cl;   // its one holder
        } else {
            rm_classifier(cl, 0);
        }
    } else {
        THESAURUS_RAISE("%s", "Unknown file type.");
    }
    if (!text_keeps_stream)
        p_fclose(file);
    return th;
}

thesaurus *load_extended_thesaurus(const char *thesaurus_path, const char *user_path)
{
    FILE *user = nullptr;
    if (user_path != nullptr && (user = fopen(user_path, "rb")) == nullptr) {
        THESAURUS_RAISE(kUnableToOpen, user_path);
        return nullptr;
    }
    thesaurus *th = nullptr;
    if (thesaurus_path != nullptr)
        th = load_thesaurus(thesaurus_path);
    else if (user != nullptr)
        th = init_thesaurus();
    if (th != nullptr && user != nullptr && !load_user_file_thesaurus(th, user)) {
        rm_thesaurus(th);
        th = nullptr;
    }
    if (user != nullptr)
        p_fclose(user);
    return th;
}
