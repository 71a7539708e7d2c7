/*
 * Creates, loads, saves and releases the nl_time record, whose four parts are two fact engines and
 * two classifiers. The overloads of release, write_part, read_part, marker_of and take_use hide
 * which kind a slot holds, so the one walk in each_part serves writing, reading and releasing.
 * That walk also fixes the order of the parts in a file, which keeps reader and writer in step. A
 * filled slot owns one use of its part, and rm_nl_time gives it back at the record's last use.
 */
#include "qvtcat/nl_time/nl_time.h"

#include <cstring>

#include "qvcl/classifier.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvstd/line_reader.h"
#include "qvstd/mem_image.h"
#include "qvstd/pup_exception.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/lei/lei_d_stream.h"

namespace {

constexpr const char *kModule = "qvtcat/nl_time/nl_time";

// The four parts in file order.
template <class Visit> bool each_part(nl_time *object, Visit visit)
{
    // The chain stops at the first visit that returns false, so a visitor that must reach the four
    // slots, as in rm_nl_time, returns true.
    return visit(&object->day_lei) && visit(&object->day_norm) && visit(&object->time_lei) &&
           visit(&object->time_norm);
}

void release(lei *engine, int32_t owner) { rm_lei(engine, owner); }
void release(classifier *cl, int32_t owner) { rm_classifier(cl, owner); }

int write_part(FILE *file, lei *engine) { return write_lei(file, engine); }
int write_part(FILE *file, classifier *cl) { return write_classifier(file, cl); }
// The slot argument is not read: its type alone picks the overload, so a slot that is still null
// will do.
lei *read_part(FILE *file, lei **) { return read_lei(file); }
classifier *read_part(FILE *file, classifier **) { return read_classifier(file); }
constexpr int32_t marker_of(lei **) { return LEI_TYPE; }
constexpr int32_t marker_of(classifier **) { return LEI_CLASSIFIER_MARK; }

void take_use(lei *engine) { engine->count++; }
void take_use(classifier *cl) { inc_refcount_classifier(cl); }

// A configuration line "KEY:path" loads the part whose key it names.
bool load_conf_line(nl_time *object, const char *line)
{
    const auto path_after = [line](const char *key) {
        const size_t n = std::strlen(key);
        return std::strncmp(line, key, n) == 0 ? line + n : nullptr;
    };
    const auto put = [](auto **slot, auto *loaded) {
        // A part that fails to load leaves the slot as it was, so an earlier line with the same
        // key still counts.
        if (loaded == nullptr)
            return;
        release(*slot, 0);   // a repeated key replaces the earlier part
        take_use(loaded);
        *slot = loaded;
    };
    if (const char *p = path_after("DAY_LEI:"))
        put(&object->day_lei, load_lei(p));
    else if (const char *p = path_after("TIME_LEI:"))
        put(&object->time_lei, load_lei(p));
    else if (const char *p = path_after("NORM_DAY:"))
        put(&object->day_norm, load_classifier(p));
    else if (const char *p = path_after("NORM_TIME:"))
        put(&object->time_norm, load_classifier(p));
    return true;
}

}  // namespace

nl_time *init_nl_time() { return static_cast<nl_time *>(qv_alloc0(sizeof(nl_time))); }

void rm_nl_time(nl_time *object, int32_t owner)
{
    if (!last_use_lei(object, owner))
        return;
    each_part(object, [owner](auto **slot) {
        release(*slot, owner);
        return true;
    });
    qv_free(object);
}

nl_time *build_from_conf_nl_time(const char *path)
{
    FILE *file = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        // A null path gets a substitute text because %s must not be given a null pointer.
        QV_RAISE_AT(kModule, __LINE__, __func__, "Unable to open %s.", path != nullptr ? path : "(null)");
        return nullptr;
    }
    nl_time *object = init_nl_time();
    if (object != nullptr) {
        // The reader's scope ends before the file is closed below.
        line_reader lines(file);
        while (lines.next())
            load_conf_line(object, lines.text());
    }
    p_fclose(file);
    return object;
}

int write_nl_time(FILE *file, const nl_time *object)
{
    if (file == nullptr || object == nullptr)
        return 0;
    lei_writer w{file};
    w.word(NL_TIME_TYPE);
    w.word(NL_TIME_VERSION);
    // The writers take their records mutable but do not change them.
    each_part(const_cast<nl_time *>(object), [&w](auto **slot) {
        // The marker comes from the slot's type and not from the part, so it can be named for an
        // absent part too.
        w.optional(marker_of(slot), *slot, [](FILE *f, auto *part) { return write_part(f, part); });
        return w.ok;
    });
    return w.ok ? 1 : 0;
}

nl_time *read_nl_time(FILE *file)
{
    if (file == nullptr)
        return nullptr;
    lei_reader r{file};
    int32_t type = 0, version = 0;
    if (!r.word(&type))
        return nullptr;
    if (type != NL_TIME_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type");
        return nullptr;
    }
    if (!r.word(&version))
        return nullptr;
    if (version != NL_TIME_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version");
        return nullptr;
    }
    nl_time *object = init_nl_time();
    if (object == nullptr)
        return nullptr;
    const bool read = each_part(object, [&r](auto **slot) {
        return r.optional(marker_of(slot), slot, [slot](FILE *f) { return read_part(f, slot); },
                          [](auto *part) { take_use(part); });
    });
    if (!read) {
        // The new record still has owner 0 and count 0, so this releases the parts read so far and
        // frees it.
        rm_nl_time(object, 0);
        return nullptr;
    }
    return object;
}

int save_nl_time(const char *path, const nl_time *object)
{
    if (path == nullptr || object == nullptr)
        return 0;
    return write_image_file(path, "wb", true, [object](FILE *file) {
        // The file header is written only here; write_nl_time alone gives a bare record.
        return write_file_type(file, 1, NL_TIME_TYPE) == 1 && write_nl_time(file, object) == 1 ? 1 : 0;
    });
}

nl_time *load_nl_time(const char *path)
{
    FILE *file = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (file == nullptr)
        return nullptr;
    // read_file_type takes the header, then read_nl_time checks the record's own type word, so a
    // saved file holds NL_TIME_TYPE twice.
    nl_time *object = read_file_type(file, nullptr) == NL_TIME_TYPE ? read_nl_time(file) : nullptr;
    p_fclose(file);
    return object;
}
