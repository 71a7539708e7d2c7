// The matcher file and the table of readable matcher kinds.
#include "qvtcat/matcher_o_2/matcher_o_2.h"

#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/matcher_o.h"

namespace {

// Filled at start-up by the registration calls; read without a lock afterwards.
constinit kind_registry<matcher_o_reader, const void *> registered_kinds({
    .unknown = "Unknown matcher type.\n",
    .duplicate = "Matcher kind %u is already registered.",
    .full = "Too many matcher kinds.",
});

}  // namespace

int register_matcher_o_kind(const matcher_o_kind &kind)
{
    return registered_kinds.add(kind);
}

const matcher_o_kind *find_matcher_o_kind(uint32_t code)
{
    return registered_kinds.find(code);
}

matcher_o *tex_read_matcher_o(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    // A stream too short for its code reads as code 0, which no kind has: the same error as
    // an unknown code.
    int32_t code = 0;
    qv_try_read_int32_t(file, &code);
    const matcher_o_kind *kind = registered_kinds.find_reader(static_cast<uint32_t>(code));
    return kind != nullptr ? kind->reader(file) : nullptr;
}

matcher_o *tex_load_matcher_o(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    FILE *file = fopen(path, "rb");
    if (file == nullptr)
        return nullptr;
    matcher_o *m = read_file_type(file, nullptr) == MATCHER_FILE_TYPE ? tex_read_matcher_o(file) : nullptr;
    p_fclose(file);
    return m;
}

int tex_write_matcher_o(FILE *file, matcher_o *m)
{
    if (QV_FAILED(file != nullptr && m != nullptr))
        return 0;
    if (m->slots.write == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Matcher kind %d cannot be written.", getMatcherType_matcher_o(m));
        return 0;
    }
    return write_file_type(file, MATCHER_FILE_VERSION, MATCHER_FILE_TYPE) != 0 && m->slots.write(m, file) != 0 ? 1 : 0;
}

int tex_save_matcher_o(const char *path, matcher_o *m)
{
    if (QV_FAILED(path != nullptr && m != nullptr))
        return 0;
    FILE *file = fopen(path, "wb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "I can't open %s for writing.\n", path);
        return 0;
    }
    bool ok = tex_write_matcher_o(file, m) != 0;
    if (p_fclose(file) != 0)
        ok = false;
    if (!ok)
        remove(path);
    return ok ? 1 : 0;
}
