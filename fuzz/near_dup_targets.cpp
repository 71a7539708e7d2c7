// Fuzz targets of the near-duplicate store: the store file (signatures, tokenizer,
// settings) and the size list of the XML fragment. Seeds come from the writers; whatever
// the readers accept must compare, print and check without leaving their bytes.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "qvcl/near_dup.h"
#include "qvltk/gram_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/text_codecs.h"
#include "qvtkzo/tokenizer_o.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

namespace {

tokenizer_o *grammar()
{
    const char config[] = "ALPHABETIC=[a-zA-Z]\nDIGIT=[0-9]\n";
    // The length leaves out the closing NUL, so the reader meets end of file right after the last
    // newline. The cast only satisfies fmemopen's signature: the stream is opened for reading.
    FILE *in = fmemopen(const_cast<char *>(config), sizeof config - 1, "r");
    gram_tokenizer *gt = read_ascii_gram_tokenizer(in);
    fclose(in);
    return gram_tokenizer_to_tokenizer_o(gt);
}

}  // namespace

QV_FUZZ_TARGET(dupdoc)
{
    qv_fuzz::quiet_errors();
    register_qvltk_kinds();
    MemFile in(data, size);
    if (dupdoc *store = read_dupdoc(in.get())) {
        FILE *sink = fopen("/dev/null", "w");
        check_for_duplicates_dupdoc(store, sink, 0.5f);
        // An accepted store may hold no signature, and index 0 exists only when the count is above
        // zero.
        if (store->nb_signatures > 0)
            print_dupdoc_signature(get_signature_dupdoc(store, 0), sink);
        fclose(sink);
        rm_dupdoc(store, store->owner);
    }
    return 0;
}

QV_FUZZ_SEEDS(dupdoc)
{
    register_qvltk_kinds();
    // Two hash modes times two n-gram sizes give four stores. Each gets its own tokenizer, and its
    // signatures are made with that same tokenizer, size and mode, so they agree with the settings
    // the store carries.
    for (int sim_hash : {0, 1})
        for (uint32_t n : {0u, 2u}) {
            tokenizer_o *tk = grammar();
            dupdoc *store = init_dupdoc();
            store->tokenizer = tk;
            store->ngram_size = n;
            store->sim_hash = static_cast<uint32_t>(sim_hash);
            for (const char *text : {"one two three. four five six.", "one two three.", ""})
                add_signature_to_dupdoc(store, text_to_dupdoc_signature(text, tk, nullptr, nullptr, nullptr, 0, n,
                                                                        sim_hash, nullptr, 0, nullptr));
            sink.add(bytes_written([&](FILE *f) { return write_dupdoc(f, store) == 1; }));
            rm_dupdoc(store, 0);
        }
}

// The fragment's reading side: Base64 atoms, then the hexadecimal sizes that follow.
QV_FUZZ_TARGET(dupdoc_xml_sizes)
{
    qv_fuzz::quiet_errors();
    const std::string text = qv_fuzz::text_of(data, size);
    // The first blank parts the two halves: in "AQAAAA== ffffffff" it stands at index 8, so eight
    // characters go to the Base64 decoder and the size list starts at index 9. Without a blank the
    // whole text is decoded and the size list is empty.
    const size_t blank = text.find(' ');
    dupdoc_signature *sig = init_dupdoc_signature("fuzz", nullptr, 0);
    d_string *bytes = init_d_string(16);
    qv_base64_decode(text.c_str(), blank == std::string::npos ? QV_BASE64_TO_NUL : blank, bytes);
    // The parity of the input's length sets the last argument, so both values are reached without
    // spending a byte on the choice: 18 bytes give 0, 39 give 1. Sizes are parsed only once the
    // atoms are set.
    if (set_dupdoc_atoms_from_d_string(bytes, sig, size % 2)) {
        const uint32_t used = parse_dupdoc_atom_sizes(blank == std::string::npos ? "" : text.c_str() + blank + 1, sig);
        (void)used;
        float ratio = 0;
        // The signature serves as both sides, whatever number of sizes the text supplied.
        compare_dupdoc_signature(sig, sig, &ratio, nullptr, 0);
    }
    free_d_string(bytes);
    rm_dupdoc_signature(sig);
    return 0;
}

QV_FUZZ_SEEDS(dupdoc_xml_sizes)
{
    sink.add("AQAAAHhWNBL///// 1 a 12c \n</sortedbody>");
    sink.add("AQAAAA== ffffffff\n");
    sink.add("AQAAAHhWNBL///// 5 7");
}
