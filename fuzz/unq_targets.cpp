// Stored near-duplicate signatures as duplicate detection reads them back: a document's info
// block from a query server's reply, and an XML file. Any bytes give 1 or 0 without fault,
// and what decodes has whole atoms, each with its size, that compare with themselves.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "qvcl/near_dup.h"
#include "qvix/client/unq_context.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_diag.h"

namespace {

void check(const dupdoc_signature *sig)
{
    float ratio = 0;
    compare_dupdoc_signature(sig, sig, &ratio, nullptr, 0);
    for (uint32_t i = 0; i < sig->nb_atoms; i++)
        if (get_atom_dupdoc_signature(sig, i, nullptr, nullptr, nullptr) != 1)
            abort();
}

}  // namespace

QV_FUZZ_TARGET(unq_stored_signature)
{
    qv_fuzz::quiet_errors();
    set_qv_diag_sink([](uint32_t, const char *, size_t) {});
    const std::string text = qv_fuzz::text_of(data, size);
    dupdoc_signature *sig = init_dupdoc_signature("fuzz", nullptr, 0);
    d_string *work = init_d_string(16);
    if (rux_info_to_dupdoc_signature(text.c_str(), work, sig) == 1)
        check(sig);
    qv_fuzz::TempFile file(data, size, ".xml");
    if (file.ok() && xml_file_to_dupdoc_signature(file.path(), work, sig) == 1)
        check(sig);
    free_d_string(work);
    rm_dupdoc_signature(sig);
    set_qv_diag_sink(nullptr);
    return 0;
}

QV_FUZZ_SEEDS(unq_stored_signature)
{
    // What the signature writer stores, as an XML file and as the info lines an index gives.
    dupdoc_signature *sig = init_dupdoc_signature("doc", nullptr, 0);
    for (uint32_t a : {3u, 0x12345678u, 0xFFFFFFF0u})
        add_atom_to_dupdoc_signature_sorted(sig, a, a % 7 + 1, 1.0f);
    d_string *out = init_d_string(64), *scratch = init_d_string(64);
    if (dupdoc_sig_to_xml(out, sig, "http://x/1", "1", scratch) != nullptr) {
        std::string xml = get_buff_d_string(out);
        sink.add(xml);
        const size_t from = xml.find("<sortedbody>") + 12, to = xml.find("</sortedbody>");
        std::string value = xml.substr(from, to - from);
        for (char &c : value)
            c = c == '\n' ? ' ' : c;
        sink.add("url=u\nrel=1.0\ncnt=4\nlink=http://x/1\nsortedbody=" + value + "\n");
    }
    sink.add("sortedbody=04 AQID 1\n");
    sink.add("sortedbody=0ff AQAA 1\nlink=x\n");
    free_d_string(out);
    free_d_string(scratch);
    rm_dupdoc_signature(sig);
}
