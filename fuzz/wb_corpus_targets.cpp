// Workbench corpora from outside bytes: the bytes are the corpus's Corpus.xml, read into a
// corpus whose folder holds the reference files "a" and "b" (and a file beside the folder
// that a listed "../" name would reach). Every reference read must be one of the two inside,
// and the corpus must save and read back to the same list. Seeds: Corpus.xml files saved by
// the corpus itself, a split CDATA section and a truncated file.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvkowa/workbench/wb_corpus.h"
#include "qvkowa/workbench/wb_reference.h"
#include "qvkowa/workbench/wb_requests.h"

namespace {

// parent/"c" holding a.lrt and b.lrt, and parent/outside.lrt; made once, removed at exit.
struct corpus_folder {
    std::string parent;
    corpus_folder()
    {
        char pattern[] = "/tmp/qv_fuzz_wb_corpus_XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return;
        parent = std::string(pattern) + "/";
        lo_corpus *corpus = init_lo_corpus();
        if (corpus != nullptr && new_corpus_lo_corpus(corpus, "c", parent.c_str(), nullptr)) {
            qv_fuzz::write_file_bytes(parent + "c/a.lrt", "d.txt:city:Paris:0-4\n");
            qv_fuzz::write_file_bytes(parent + "c/b.lrt", "");
            qv_fuzz::write_file_bytes(parent + "outside.lrt", "secret\n");
        }
        free_lo_corpus(corpus);
    }
    ~corpus_folder()
    {
        if (parent.empty())
            return;
        for (const char *name : {"c/a.lrt", "c/b.lrt", "c/Corpus.xml", "outside.lrt"})
            unlink((parent + name).c_str());
        rmdir((parent + "c").c_str());
        rmdir(parent.c_str());
    }
};

const std::string &folder()
{
    static const corpus_folder made;
    return made.parent;
}

std::string corpus_list(lo_corpus *corpus)
{
    std::string list;
    for (const lo_ref *ref : corpus->refs)
        list += ref->name + "\n";
    return list;
}

}  // namespace

QV_FUZZ_TARGET(wb_corpus)
{
    qv_fuzz::quiet_errors();
    const std::string &parent = folder();
    if (parent.empty())
        return 0;
    qv_fuzz::write_file_bytes(parent + "c/Corpus.xml", qv_fuzz::text_of(data, size));
    lo_corpus *corpus = init_lo_corpus();
    lo_response *response = init_lo_response();
    if (corpus != nullptr && response != nullptr) {
        const int opened = open_corpus_lo_corpus(response, corpus, "c", parent.c_str());
        for (const lo_ref *ref : corpus->refs)
            if (ref->name != "a" && ref->name != "b")
                __builtin_trap();   // a reference read from elsewhere than the corpus folder
        // What was read saves and reads back to the same references and definition.
        if (opened && save_corpus_lo_corpus(corpus)) {
            const std::string list = corpus_list(corpus), dir = corpus->document_dir, type = corpus->document_type;
            if (!open_corpus_lo_corpus(response, corpus, "c", parent.c_str()) || corpus_list(corpus) != list ||
                corpus->document_dir != dir || corpus->document_type != type)
                __builtin_trap();
        }
    }
    free_lo_response(response);
    free_lo_corpus(corpus);
    return 0;
}

QV_FUZZ_SEEDS(wb_corpus)
{
    const std::string &parent = folder();
    if (parent.empty())
        return;
    lo_corpus *corpus = init_lo_corpus();
    if (corpus == nullptr)
        return;
    if (new_corpus_lo_corpus(corpus, "c", parent.c_str(), nullptr)) {
        set_def_lo_corpus(corpus, "/docs]]>here", "txt");
        if (save_corpus_lo_corpus(corpus))
            sink.add(qv_fuzz::read_file_bytes(parent + "c/Corpus.xml"));
        new_reference_lo_corpus(corpus, "a", (parent + "c/a.lrt").c_str(), nullptr);
        new_reference_lo_corpus(corpus, "b", (parent + "c/b.lrt").c_str(), nullptr);
        if (save_corpus_lo_corpus(corpus)) {
            const std::string saved = qv_fuzz::read_file_bytes(parent + "c/Corpus.xml");
            sink.add(saved);
            sink.add(saved.substr(0, saved.size() / 2));
        }
    }
    free_lo_corpus(corpus);
    sink.add("<Corpus><Ref><ID><![CDATA[a]]><![CDATA[]]></ID></Ref><Ref><ID>../outside</ID></Ref></Corpus>");
}
