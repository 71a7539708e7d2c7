// u_classifier: UCS-2 keys and answers over a UTF-8 string classifier.
#include "qvcjk/u_classifier.h"

#include <cstdlib>

#include "qvcl/classifier.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvuni/utf_convert.h"

namespace {

constexpr uint32_t kScratchSize = 100;   // first capacity of the look-ups' scratch strings

// The key's string info (UTF-8) into info; 1, or 0 when absent. Scratch strings are the
// call's own, so one classifier serves several threads.
int lookup_utf8(d_string *info, d_string *key_utf8, const uint16_t *key, uint32_t number, const u_classifier *u)
{
    if (ucs2_to_utf8_d_string(key_utf8, key) == nullptr)
        return 0;
    return lookup_string_entry_classifier(info, get_buff_d_string(key_utf8),
                                          static_cast<char>(static_cast<uint16_t>(number)), u->cl, nullptr);
}

struct scratch_pair {
    d_string *info = init_d_string(kScratchSize);
    d_string *key = init_d_string(kScratchSize);
    ~scratch_pair()
    {
        free_d_string(info);
        free_d_string(key);
    }
    bool ok() const { return info != nullptr && key != nullptr; }
};

u_classifier *wrap(classifier *cl)
{
    if (cl == nullptr)
        return nullptr;
    u_classifier *u = init_u_classifier();
    if (u == nullptr) {
        rm_classifier(cl, 0);
        return nullptr;
    }
    u->cl = cl;
    inc_refcount_classifier(cl);
    return u;
}

}  // namespace

u_classifier *init_u_classifier()
{
    return static_cast<u_classifier *>(qv_alloc0(sizeof(u_classifier)));
}

void rm_u_classifier(u_classifier *u, int32_t owner)
{
    if (u == nullptr || u->owner != owner)
        return;
    if (u->count >= 2) {
        u->count--;
        return;
    }
    rm_classifier(u->cl, owner);
    qv_free(u);
}

int lookup_string_entry_u_classifier(d_ustring *out, const uint16_t *key, uint32_t info, const u_classifier *u)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(key != nullptr) || QV_FAILED(u != nullptr))
        return 0;
    if (u->cl == nullptr)
        return 0;
    scratch_pair scratch;
    if (!scratch.ok() || !lookup_utf8(scratch.info, scratch.key, key, info, u))
        return 0;
    return utf8_to_ucs2_d_ustring(out, get_buff_d_string(scratch.info)) != nullptr ? 1 : 0;
}

uint32_t lookup_num_entry_u_classifier(const uint16_t *key, uint32_t info, const u_classifier *u)
{
    if (QV_FAILED(key != nullptr) || QV_FAILED(u != nullptr))
        return QV_NONE;
    if (u->cl == nullptr)
        return QV_NONE;
    scratch_pair scratch;
    if (!scratch.ok() || !lookup_utf8(scratch.info, scratch.key, key, info, u))
        return QV_NONE;
    return static_cast<uint32_t>(atol(get_buff_d_string(scratch.info)));
}

int write_u_classifier(FILE *file, const u_classifier *u)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(u != nullptr) || QV_FAILED(u->cl != nullptr))
        return 0;
    return write_classifier(file, u->cl);
}

u_classifier *load_u_classifier(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    return wrap(load_classifier(path));
}

u_classifier *read_u_classifier(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    return wrap(read_classifier(file));
}
