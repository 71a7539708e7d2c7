// The QA index build over outside passages and the validation over damaged occurrence and
// corpus bytes. index_qa_build: the first byte chooses the form (tagged-file or general),
// the rest is cut at each \x01 into documents' texts; whatever they hold, the build must
// succeed and its index must validate. index_qa_check: an index built once from fixed
// passages, loaded, then changed at the (offset, byte) pairs of the input; the validation may
// report a mismatch but must never read outside what was loaded. Seeds: passages written here.
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "qvidx/index_qa/index_qa.h"
#include "qvidx/index_qa/index_qa_build.h"
#include "qvidx/index_qa/index_qa_check.h"
#include "qvidx/qv_index/qvidx_kinds.h"
#include "qvidx/tests/text_collection.h"
#include "qvstd/qv_diag.h"

namespace {

// A scratch folder for the four files, emptied and removed at the end.
struct ScratchPrefix {
    ScratchPrefix()
    {
        char pattern[] = "/tmp/qvfuzz_qa.XXXXXX";
        if (mkdtemp(pattern) != nullptr)
            dir = pattern;
    }
    ~ScratchPrefix()
    {
        if (dir.empty())
            return;
        if (DIR *d = opendir(dir.c_str())) {
            while (dirent *e = readdir(d))
                if (e->d_name[0] != '.')
                    unlink((dir + "/" + e->d_name).c_str());
            closedir(d);
        }
        rmdir(dir.c_str());
    }
    std::string prefix() const { return dir + "/qa"; }
    std::string dir;
};

// Progress lines go nowhere while a build runs.
struct QuietDiag {
    QuietDiag() : previous(get_qv_diag_sink())
    {
        if (!qv_fuzz::verbose())
            set_qv_diag_sink([](uint32_t, const char *, size_t) {});
    }
    ~QuietDiag() { set_qv_diag_sink(previous); }
    qv_diag_sink previous;
};

int build(std::vector<std::string> texts, index_qa_form form, const std::string &prefix)
{
    // The info text of each document is its number.
    qv_test::text_collection::Docs docs;
    for (size_t i = 0; i < texts.size(); i++)
        docs.emplace_back(std::move(texts[i]), "id=" + std::to_string(i) + "\n");
    qv_test::text_collection t(std::move(docs));
    return form == index_qa_form::tagged
               ? make_index_qa_from_doc_collection(t.get(), prefix.c_str(), nullptr, nullptr)
               : make_index_qa_from_doc_collection_ves(t.get(), prefix.c_str(), nullptr, nullptr);
}

std::vector<std::string> split_documents(const uint8_t *data, size_t size)
{
    std::vector<std::string> out(1);
    for (size_t i = 0; i < size; i++) {
        if (data[i] == 1)
            out.emplace_back();
        else if (data[i] != 0)
            out.back() += static_cast<char>(data[i]);
    }
    return out;
}

}  // namespace

QV_FUZZ_TARGET(index_qa_build)
{
    qv_fuzz::quiet_errors();
    register_qvidx_kinds();
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, 2, &s) || s.size > 20000)
        return 0;
    index_qa_form form = s.which == 0 ? index_qa_form::tagged : index_qa_form::general;
    ScratchPrefix scratch;
    if (scratch.dir.empty())
        return 0;
    QuietDiag quiet;
    if (!build(split_documents(s.data, s.size), form, scratch.prefix()))
        __builtin_trap();   // nothing in a passage may fail a build
    if (access((scratch.prefix() + ".index_qa").c_str(), F_OK) == 0 && !check_index_qa(scratch.prefix().c_str()))
        __builtin_trap();   // every built index validates
    return 0;
}

QV_FUZZ_SEEDS(index_qa_build)
{
    const std::string tagged = std::string(1, '\0');
    sink.add(tagged + "x __IDOCS d1__ENDIDOCS __TCXTEXT /The/cat/sat/qqq./on/the/mat\x01no passage\x01"
                      "__TCXTEXT /./qqq./Paris/Paris/qqq.//x\nafter");
    std::string many = tagged + "__TCXTEXT /";
    for (int i = 0; i < 140; i++)
        many += "river/qqq./";
    sink.add(many);
    sink.add(std::string(1, '\1') + "/alpha/beta/ \x01 \x01gamma/\n/delta/ ");
}

QV_FUZZ_TARGET(index_qa_check)
{
    qv_fuzz::quiet_errors();
    register_qvidx_kinds();
    static index_qa *qa = [] {
        ScratchPrefix scratch;
        QuietDiag quiet;
        std::string passage = "__TCXTEXT /";
        for (int i = 0; i < 130; i++)
            passage += i % 3 ? "river/bank/qqq./" : "Bank/./qqq./";
        if (scratch.dir.empty() ||
            !build({"__TCXTEXT /alpha/beta/qqq./alpha", "empty", passage, "__TCXTEXT /beta/gamma"},
                   index_qa_form::tagged, scratch.prefix()))
            return static_cast<index_qa *>(nullptr);
        return load_index_qa(scratch.prefix().c_str(), 1);
    }();
    if (qa == nullptr)
        return 0;
    std::vector<unsigned char> tocc(qa->tocc, qa->tocc + qa->tocc_size);
    std::vector<unsigned char> corpus(qa->corpus, qa->corpus + qa->corpus_size);
    for (size_t i = 0; i + 2 < size; i += 3) {
        std::vector<unsigned char> &bytes = data[i] & 1 ? corpus : tocc;
        if (!bytes.empty())
            bytes[data[i + 1] % bytes.size()] = data[i + 2];
    }
    index_qa damaged = *qa;
    damaged.tocc = tocc.data();
    damaged.corpus = corpus.data();
    QuietDiag quiet;
    check_loaded_index_qa(&damaged);
    return 0;
}

QV_FUZZ_SEEDS(index_qa_check)
{
    sink.add(std::string("\0\x05\x02\x01\x03\x07\0\x10\xff", 9));
    sink.add(std::string("\x01\x00\x80\x00\x01\x81", 6));
}
