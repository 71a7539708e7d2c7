// li_trigset_io: the trigger automaton's file block. The reader checks every offset and
// state number it will follow, so a damaged block is refused with its name instead of
// steering a later walk outside the arrays.
#include <string>
#include <vector>

#include "qvkowa/li/li_trigset.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

constexpr const char *kModule = "VXQV.qvkowa.li.li_trigset";
constexpr const char *kWhat = "trigger automaton";

// Each value goes out as four bytes laid out by qv_encode_le rather than copied from memory, so
// the block does not depend on the byte order of the host.
void put(std::string &out, uint32_t value)
{
    unsigned char bytes[4];
    qv_encode_le(bytes, value, 4);
    out.append(reinterpret_cast<const char *>(bytes), 4);
}

template <class T> void put_all(std::string &out, const T *values, uint32_t count)
{
    // Signed values survive the trip through uint32_t: a state type of -1 is written as 4294967295
    // and take_all casts it back to -1.
    for (uint32_t i = 0; i < count; i++)
        put(out, static_cast<uint32_t>(values[i]));
}

// count 32-bit values into a new array (at least one cell), or null when they are not all there.
template <class T> T *take_all(qv_file_source &in, uint32_t count, const char *what)
{
    // Asking for the bytes first keeps a damaged count from causing a huge allocation. The product
    // is formed in 64 bits because a count of 2^30 or more would wrap in 32.
    if (!in.need(static_cast<uint64_t>(count) * 4, what))
        return nullptr;
    // An empty array still gets one cell, so a null result means failure and read_body can test
    // the pointer alone.
    auto *values = static_cast<T *>(qv_alloc0((count == 0 ? 1 : static_cast<uint64_t>(count)) * sizeof(T)));
    if (values == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < count; i++) {
        uint32_t v = 0;
        if (!in.u32(&v)) {
            qv_check_remaining_count(0, 4, what);
            qv_free(values);
            return nullptr;
        }
        values[i] = static_cast<T>(v);
    }
    return values;
}

bool take_count(qv_file_source &in, uint32_t *value, const char *what)
{
    if (in.u32(value))
        return true;
    qv_check_remaining_count(0, 4, what);
    return false;
}

// Runs inside the list and ended there, targets below n in both the runs and the slots.
bool check_stored(const li_trigset *t, const char *name)
{
    // The slot loop below would refuse this case too, since no target is below 0, but its message
    // would blame a single slot.
    if (t->m != 0 && t->n == 0) {
        QV_RAISE_AT(kModule, __LINE__, "read_li_trigset", "Corrupt trigger automaton in %s: slots without states\n",
                    name);
        return false;
    }
    for (uint32_t i = 0; i < t->m; i++)
        if (t->targets[i] >= t->n) {
            QV_RAISE_AT(kModule, __LINE__, "read_li_trigset",
                        "Corrupt trigger automaton in %s: target %u of slot %u is not a state (%u states)\n", name,
                        t->targets[i], i, t->n);
            return false;
        }
    for (uint32_t s = 0; s < t->n; s++) {
        // Pairs are stepped over two words at a time, so the end mark counts only in a letter's
        // place. With 2 states, the run 97 1 100000001 passes, while 97 5 100000001 stops at
        // target 5 and is reported. The 64-bit index keeps at + 1 from wrapping for a start near
        // the 32-bit limit.
        uint64_t at = t->trans_starts[s];
        while (at < t->trans_length && t->trans[at] != QV_END_OF_LIST) {
            if (at + 1 >= t->trans_length || t->trans[at + 1] >= t->n)
                break;
            at += 2;
        }
        if (at >= t->trans_length || t->trans[at] != QV_END_OF_LIST) {
            QV_RAISE_AT(kModule, __LINE__, "read_li_trigset",
                        "Corrupt trigger automaton in %s: transitions of state %u are damaged\n", name, s);
            return false;
        }
    }
    return true;
}

// what names the block in truncation errors, name the file in corruption errors.
bool read_body(qv_file_source &in, li_trigset *t, const char *name, const char *what)
{
    if (!take_count(in, &t->n, what))
        return false;
    // Four words and a byte per state must follow before anything is allocated for them.
    if (!in.need(static_cast<uint64_t>(t->n) * 17, what))
        return false;
    // The order of the reads is the file order, and each array is stored in t at once so that the
    // caller can free a half-read automaton.
    if ((t->state_types = take_all<int32_t>(in, t->n, what)) == nullptr ||
        (t->out_degrees = take_all<int32_t>(in, t->n, what)) == nullptr)
        return false;
    t->or_flags = static_cast<uint8_t *>(qv_alloc0(t->n == 0 ? 1 : t->n));
    if (t->or_flags == nullptr)
        return false;
    if (!in.bytes(t->or_flags, t->n)) {
        qv_check_remaining_count(0, t->n, what);
        return false;
    }
    if ((t->trans_starts = take_all<uint32_t>(in, t->n, what)) == nullptr || !take_count(in, &t->trans_length, what) ||
        (t->trans = take_all<uint32_t>(in, t->trans_length, what)) == nullptr ||
        (t->bases = take_all<uint32_t>(in, t->n, what)) == nullptr || !take_count(in, &t->m, what) ||
        (t->check = take_all<uint32_t>(in, t->m, what)) == nullptr)
        return false;
    uint32_t length = 0;
    if (!take_count(in, &length, what))
        return false;
    // The slot count stands in the block twice, before check and before targets. One m serves both
    // arrays later, so the two counts must agree.
    if (length != t->m) {
        QV_RAISE_AT(kModule, __LINE__, "read_li_trigset",
                    "Corrupt trigger automaton in %s: %u targets for %u slots\n", name, length, t->m);
        return false;
    }
    if ((t->targets = take_all<uint32_t>(in, length, what)) == nullptr)
        return false;
    return check_stored(t, name);
}

}  // namespace

int write_li_trigset(FILE *file, const li_trigset *trigset)
{
    if (QV_FAILED(file != nullptr && trigset != nullptr && trigset->list == nullptr))
        return 0;
    const li_trigset *t = trigset;
    std::string out;
    // 12 bytes for type, version and n, 17 per state, then the other arrays and their three
    // counts. With 2 states, 6 words in trans and 4 slots that is 12 + 34 + (6 + 8 + 3) * 4 = 114
    // bytes.
    out.reserve(12 + static_cast<size_t>(t->n) * 17 + (static_cast<size_t>(t->trans_length) + 2 * t->m + 3) * 4);
    put(out, LI_TRIGSET_TYPE);
    put(out, LI_TRIGSET_VERSION);
    put(out, t->n);
    put_all(out, t->state_types, t->n);
    put_all(out, t->out_degrees, t->n);
    out.append(reinterpret_cast<const char *>(t->or_flags), t->n);
    put_all(out, t->trans_starts, t->n);
    put(out, t->trans_length);
    put_all(out, t->trans, t->trans_length);
    put_all(out, t->bases, t->n);
    put(out, t->m);
    put_all(out, t->check, t->m);
    put(out, t->m);
    put_all(out, t->targets, t->m);
    return fwrite(out.data(), 1, out.size(), file) == out.size() ? 1 : 0;
}

li_trigset *read_li_trigset(FILE *file, const char *name)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    const std::string named = name != nullptr ? std::string(kWhat) + " in " + name : std::string(kWhat);
    const char *what = named.c_str();
    // This follows the building of named, which needs to know whether a name was given; done
    // earlier, named would read "trigger automaton in trigger automaton".
    if (name == nullptr)
        name = kWhat;
    qv_file_source in(file);
    uint32_t type = 0, version = 0;
    if (!take_count(in, &type, what))
        return nullptr;
    if (type != static_cast<uint32_t>(LI_TRIGSET_TYPE)) {
        QV_RAISE_AT(kModule, __LINE__, __func__, "Incorrect file type\n");
        return nullptr;
    }
    if (!take_count(in, &version, what))
        return nullptr;
    if (version != static_cast<uint32_t>(LI_TRIGSET_VERSION)) {
        QV_RAISE_AT(kModule, __LINE__, __func__, "Unknown version\n");
        return nullptr;
    }
    auto *t = static_cast<li_trigset *>(qv_alloc0(sizeof(li_trigset)));
    if (t == nullptr)
        return nullptr;
    if (!read_body(in, t, name, what)) {
        // The zeroed block has owner 0 and count 0, so this call matches the owner and frees
        // whatever read_body had stored before it failed.
        rm_li_trigset(t, 0);
        return nullptr;
    }
    return t;
}
