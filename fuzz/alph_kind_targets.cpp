// Readers of alphabet records of the finite-state library's kinds (CHAR, INT, FLOAT) among
// the others: the ordinary reader, the reader of files with compressed dictionaries, and the
// relocation of an alphabet's memory image.
#include <algorithm>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/alph/alph_kinds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/mem_image.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

using qv_fuzz::AlignedCopy;
using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;
using qv_fuzz::SeedSink;

namespace {

// Every answer of an alphabet read: letters, texts and epsilon.
void use_alphabet(alph_o *a)
{
    d_string *text = init_d_string(16);
    const uint32_t n = nbStrings_alph_o(a);
    for (uint32_t i = 0; n != QV_NONE && i < n && i < 300; i++)
        if (getDString_alph_o(a, text, i) == 1)
            (void)inString_alph_o(a, get_buff_d_string(text), nullptr);
    if (a->slots.epsilon != nullptr)
        (void)getDString_alph_o(a, text, a->slots.epsilon(a));
    free_d_string(text);
}

// Records of a stream until one is refused; a shell read again (a reference) is released once.
template <typename Read>
void read_records(const uint8_t *data, size_t size, Read read)
{
    MemFile in(data, size);
    alph_o *distinct[8] = {};
    size_t nb_distinct = 0;
    for (int record = 0; record < 8; record++) {
        alph_o *a = read(in.get());
        if (a == nullptr)
            break;
        if (std::find(distinct, distinct + nb_distinct, a) != distinct + nb_distinct)
            continue;
        use_alphabet(a);
        distinct[nb_distinct++] = a;
    }
    for (size_t i = 0; i < nb_distinct; i++)
        rm_alph_o(distinct[i], 0);
}

}  // namespace

// Selector 0: read_alph_o; 1: fsz_read_alph_o; 2: an alphabet's memory image.
QV_FUZZ_TARGET(alph_kind)
{
    qv_fuzz::quiet_errors();
    Selected s;
    if (!select_reader(data, size, 3, &s))
        return 0;
    if (s.which == 0) {
        read_records(s.data, s.size, read_alph_o);
    } else if (s.which == 1) {
        read_records(s.data, s.size, fsz_read_alph_o);
    } else {
        AlignedCopy copy(s.data, s.size);
        const image_extent extent = image_extent_of(copy.bytes(), copy.size(), 0, nullptr);
        if (alph_o *a = offset_pointers_alph_o(copy.bytes(), &extent)) {
            use_alphabet(a);
            rm_alph_o(a, 0);
        }
    }
    return 0;
}

QV_FUZZ_SEEDS(alph_kind)
{
    alph_o *bytes = get_alp_ascii_alph_o('#');
    alph_o *numbers = new_alp_int_alph_o(ALP_INT_MULTIPLICATIVE);
    alph_o *weights = new_alp_float_alph_o(ALP_FLOAT_ADDITIVE);
    for (alph_o *a : {bytes, numbers, weights}) {
        const std::string record = bytes_written([&](FILE *f) { return write_alph_o(f, a) == 1; });
        sink.add(selected(0, record));
        sink.add(selected(1, record));
    }
    // Several records in one stream, one of them referenced again.
    sink.add(selected(0, bytes_written([&](FILE *f) {
        return write_alph_o(f, bytes) == 1 && write_alph_o(f, numbers) == 1 && write_alph_o(f, weights) == 1 &&
               write_alph_o(f, bytes) == 1;
    })));
    // The image of a CHAR alphabet, built at address 0 like a file's.
    std::string image(mem_alph_o(bytes), '\0');
    serialize_alph_o(image.data(), bytes);
    sink.add(selected(2, image));
    for (alph_o *a : {bytes, numbers, weights})
        rm_alph_o(a, 0);
}
