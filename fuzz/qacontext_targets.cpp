// QA contexts from outside bytes: the record read, every passage extracted and shown, a
// passage query run over it and, when it reads, written and read again. Seeds: the writer's
// record of a small context, that record cut, and a wrong version. A second target reads
// outside text as a QA repository and makes one pass over it as an index builder does.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/document_o.h"
#include "qvidx/collection_context/index_token.h"
#include "qvqa/hquery.h"
#include "qvqa/htext.h"
#include "qvqa/qa_collection/qa_collection.h"
#include "qvqa/qa_collection/qa_document.h"
#include "qvqa/qa_result.h"
#include "qvqa/qacontext/qacontext.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_diag.h"

using qv_fuzz::bytes_written;

namespace {

// Drives two readers of outside data through the calls their users make. A context record is read,
// its passages are extracted and displayed, a fixed query is matched against it, and it is written
// and reread; release() gives the reread helper a plain function for freeing the copy. A
// repository text goes through a temporary file into a collection, which is walked by document,
// token and loaded line. Kinds are registered before a context is read or built, and objects that
// depend on a context or collection are released before it.
void release(qacontext *qc, int32_t owner) { rm_qacontext(qc, owner); }

}  // namespace

QV_FUZZ_TARGET(qacontext)
{
    register_qvfs_kinds();
    qv_fuzz::MemFile in(data, size);
    qacontext *qc = read_qacontext(in.get());
    if (qc == nullptr)
        return 0;
    htext *t = get_htext_for_qacontext(qc);
    for (int32_t i = 0; t != nullptr && i < qc->nb_passages; ++i)
        if (extract_htext_qacontext(t, static_cast<uint32_t>(i), qc, qc->terms) != 1)
            __builtin_trap();   // every passage was checked when read
    rm_htext(t, 0);
    FILE *sink = std::fopen("/dev/null", "w");
    if (sink != nullptr) {
        display_qacontext(sink, qc);
        std::fclose(sink);
    }
    // Diagnostics are silenced only while the query is prepared and matched; the earlier sink is
    // kept so that it can be put back afterwards.
    const qv_diag_sink previous = get_qv_diag_sink();
    set_qv_diag_sink([](uint32_t, const char *, size_t) {});
    if (hquery *q = get_hquery_qacontext(qc)) {
        preprocess_hquery(q, "PLUS_TERMS: SKIP1\nPAT: <SKIP1/1/1> <?/0/1>*\nENDQ\n");
        if (qa_result *r = init_qa_result()) {
            match_hquery_qacontext(r, q, qc);
            rm_qa_result(r);
        }
        rm_hquery(q, 0);
    }
    set_qv_diag_sink(previous);
    const std::string again = bytes_written([qc](FILE *f) { return write_qacontext(f, qc) == 1; });
    // An empty string means there is no record to compare, so the second read is skipped.
    if (!again.empty())
        qv_fuzz::reread_or_trap(again, read_qacontext, release);
    rm_qacontext(qc, 0);
    return 0;
}

QV_FUZZ_SEEDS(qacontext)
{
    register_qvfs_kinds();
    FILE *text = std::tmpfile();
    if (text == nullptr)
        return;
    std::fputs("paris/is/the/capital/of/france\nSKIP1/NHUM/x//\n\na/b/a\n", text);
    // The stream stands at its end after the write, so without the rewind the builder would find
    // no text.
    std::rewind(text);
    qacontext *qc = build_qacontext(text, nullptr, nullptr);
    p_fclose(text);
    if (qc == nullptr)
        return;
    const std::string record = bytes_written([qc](FILE *f) { return write_qacontext(f, qc) == 1; });
    sink.add(record);
    sink.add(record.substr(0, record.size() / 2));
    sink.add(record.substr(0, record.size() - 3));
    std::string wrong_version = record;
    // The check keeps the write at offset 4 inside the string when the record is very short.
    if (wrong_version.size() > 4)
        wrong_version[4] = 2;
    sink.add(wrong_version);
    rm_qacontext(qc, 0);
}

QV_FUZZ_TARGET(qa_repository)
{
    qv_fuzz::TempFile file(data, size, ".qarep");
    if (!file.ok())
        return 0;
    collection_o *c = qa_repository_to_collection_o(file.path(), nullptr, nullptr);
    if (c == nullptr)
        return 0;
    document_o *d = c->slots.initDocument_o(c);
    index_token *it = init_index_token();
    if (d != nullptr && it != nullptr) {
        uint32_t docs = 0;
        // The cap of 10000 documents bounds the time one input can take. The same document object
        // d is handed to firstDoc and nextDoc throughout, so the walk needs no allocation here per
        // document.
        for (document_o *at = c->slots.firstDoc(c, d); at != nullptr && docs < 10000; at = c->slots.nextDoc(c, d), ++docs) {
            // The empty body is intended: fetching the tokens is the work being exercised.
            for (index_token *t = at->slots.first_token(at, it); t != nullptr; t = at->slots.next_token(at, it)) {
            }
            qa_index_token *qt = get_qa_index_token_qa_document(at);
            qa_document *qd = qa_document_of(at);
            // Runs after the tokens are used up and goes on loading until line_loaded is no longer
            // 1.
            while (qt != nullptr && qt->line_loaded == 1)
                load_next_tx_line_qadoc(qt, qd);
        }
    }
    rm_index_token(it);
    // The document is released through the collection's own slot, so the collection has to go
    // last.
    if (d != nullptr)
        c->slots.rmDocO(c, d);
    c->slots.rmO(c, 0);
    return 0;
}

QV_FUZZ_SEEDS(qa_repository)
{
    const std::string good = "__DOC: 1\nx\n__TITLE: t\n__TEXT\nab\ncd\n__ENDTEXT\n__TXTEXT\na/b/c\n///\n__ENDTXTEXT\n__ENDDOC\n";
    sink.add(good);
    sink.add(good + "__DOC: 2\nx\n__TITLE: u\n__TEXT\nxybtq r\n__ENDTEXT\n");
    // The first document never closes its __TEXT, so the reader meets an __ENDDOC inside open text
    // and then a well-formed document.
    sink.add(std::string("__DOC: 3\nx\n__TITLE: t\n__TEXT\nopen\n__ENDDOC\n") + good);
}
