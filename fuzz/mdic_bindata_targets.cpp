// Reader of the build data of a dictionary with user entries: the record from a stream and
// a saved file by its path. What is read is walked through its getters and released.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvcl/classifier.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic_bindata.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvtkzo/case.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;
using qv_fuzz::TempFile;

namespace {

// Takes ownership of b and releases it. Null, which a reader returns for input it refuses, is
// accepted, so callers can pass a reader's result straight in.
void use_bindata(mdic_bindata *b)
{
    if (b == nullptr)
        return;
    uint32_t size = 0;
    const char *codes = get_ref_codes_mdic_bindata(&size, b);
    // Volatile keeps the compiler from dropping the reads, which are the point of the loop: each
    // of the size bytes must be readable.
    volatile unsigned total = 0;
    for (uint32_t i = 0; i < size; i++)
        total = total + static_cast<unsigned char>(codes[i]);
    (void)get_autref_mdic_bindata(b)->nb_states;
    rm_mdic_bindata(b, 0);
}

at_l13 *sample_words()
{
    const char list[] = "haus,0\nhaus#,1\n!haus,2\n";
    MemFile in(reinterpret_cast<const uint8_t *>(list), strlen(list));
    return lst_atl13(in.get(), 1, ',', 10);
}

// Builds the record the seeds are written from. Without objects it holds just the reference words
// and codes; with them the case table, both classifiers and the normalizer are filled as well, so
// the writer is tried with and without these parts.
mdic_bindata *sample_bindata(bool with_objects)
{
    mdic_bindata *b = init_mdic_bindata();
    b->reference_words = sample_words();
    // The count is raised for the record's own hold on the object, as for the other counted parts
    // below.
    b->reference_words->count++;
    const char codes[] = "0:N\n0:N.P\n0:N.S\n";
    b->reference_codes_size = static_cast<uint32_t>(strlen(codes));
    // The codes are kept by length, with no closing NUL: the three lines take 4 + 6 + 6 = 16 bytes
    // and exactly 16 are copied. Readers of this field must go by the size, not by strlen.
    b->reference_codes = static_cast<char *>(qv_alloc(b->reference_codes_size));
    memcpy(b->reference_codes, codes, b->reference_codes_size);
    if (!with_objects)
        return b;
    b->case_semantic = init_case_semantic();
    b->case_semantic->count++;
    const char lines[] = "haustuer,haus#tuer\n";
    TempFile source(reinterpret_cast<const uint8_t *>(lines), strlen(lines));
    b->predefined_compounds = build_classifier_with_strings(source.path(), '/', ',', 0);
    // A build that fails leaves the field null, so the count is touched only when there is an
    // object.
    if (b->predefined_compounds != nullptr)
        b->predefined_compounds->top.count++;
    b->prefix_roots = build_classifier_with_strings(source.path(), '/', ',', 0);
    if (b->prefix_roots != nullptr)
        b->prefix_roots->top.count++;
    // A second word automaton is built here, so the normalizer does not share the one held by
    // reference_words.
    b->normalizer = at_l13_to_fsobject(sample_words());
    b->normalizer->count++;
    return b;
}

}  // namespace

QV_FUZZ_TARGET(mdic_bindata)
{
    register_qvcl_kinds();
    register_qvmrph_kinds();
    Selected s;
    if (!select_reader(data, size, 2, &s))
        return 0;
    if (s.which == 0) {
        MemFile in(s.data, s.size);
        use_bindata(read_mdic_bindata(in.get()));
    } else {
        TempFile file(s.data, s.size);
        use_bindata(load_mdic_bindata(file.path()));
    }
    return 0;
}

QV_FUZZ_SEEDS(mdic_bindata)
{
    register_qvcl_kinds();
    register_qvmrph_kinds();
    for (bool with_objects : {false, true}) {
        mdic_bindata *b = sample_bindata(with_objects);
        for (int32_t date : {0, 20041201, 20050601}) {
            // The time stamp is global state that selects the layout written, so it must be set
            // before the write and put back to 0 after it, or later writes would inherit the date.
            set_qv_write_time_stamp(date);
            const std::string record = bytes_written([&](FILE *f) { return write_mdic_bindata(f, b) == 1; });
            if (!record.empty()) {   // the old layouts refuse a record without its tables
                sink.add(selected(0, record));
                // The path loader expects a saved file, so its seed carries the type header before
                // the same record that the stream seed holds bare.
                sink.add(selected(1, bytes_written([&](FILE *f) {
                                      return write_file_type(f, 1, MDIC_BINDATA_TYPE) == 1 &&
                                             write_mdic_bindata(f, b) == 1;
                                  })));
            }
            set_qv_write_time_stamp(0);
        }
        rm_mdic_bindata(b, 0);
    }
}
