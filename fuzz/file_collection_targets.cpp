// The file collection's list file over outside bytes: every line names a path inside a
// scratch folder of this process (so no input reaches another file), some of which exist.
// The collection may keep no more files than the list has lines, and a whole pass over it
// ends with one document per kept file. Seeds: lists written here.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "fuzz_support.h"
#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/document_o.h"
#include "qvidx/collection_context/index_token.h"
#include "qvidx/collection_context/latin1_words.h"
#include "qvidx/file_collection/file_collection.h"
#include "qvstd/qv_diag.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// A folder with the files "a" and "b" and the folder "d"; made once, removed at exit.
struct scratch_folder {
    std::string path;
    scratch_folder()
    {
        char pattern[] = "/tmp/qv_fuzz_file_collection_XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return;
        path = pattern;
        for (const char *name : {"a", "b"})
            if (FILE *f = fopen((path + "/" + name).c_str(), "wb")) {
                fputs("alpha beta alpha", f);
                fclose(f);
            }
        mkdir((path + "/d").c_str(), 0700);
    }
    ~scratch_folder()
    {
        if (path.empty())
            return;
        unlink((path + "/a").c_str());
        unlink((path + "/b").c_str());
        rmdir((path + "/d").c_str());
        rmdir(path.c_str());
    }
};

const std::string &scratch()
{
    static const scratch_folder folder;
    return folder.path;
}

}   // namespace

QV_FUZZ_TARGET(file_collection_list)
{
    qv_fuzz::quiet_errors();
    const qv_diag_sink previous = get_qv_diag_sink();
    set_qv_diag_sink([](uint32_t, const char *, size_t) {});
    if (scratch().empty())
        return 0;
    // Each line, with "/" and "." taken out so it stays in the folder.
    std::string list;
    for (size_t i = 0; i < size; i++) {
        const char c = static_cast<char>(data[i]);
        if (c == '\n' || c == '\r')
            list += c;
        else if (c != '/' && c != '.' && c != '\0')
            list += (list.empty() || list.back() == '\n' ? scratch() + "/" : std::string()) + c;
    }
    const size_t lines = static_cast<size_t>(std::count(list.begin(), list.end(), '\n')) + 1;
    qv_fuzz::MemFile file(reinterpret_cast<const uint8_t *>(list.data()), list.size());
    tokenizer_o *tk = init_latin1_word_tokenizer_o(1);
    collection_o *c = tk != nullptr && file.get() != nullptr ? filespec_to_collection_o(file.get(), tk) : nullptr;
    if (c != nullptr) {
        auto *fc = static_cast<file_collection *>(c->object);
        if (static_cast<size_t>(fc->nb_files) > lines)
            __builtin_trap();
        document_o *d = c->slots.initDocument_o(c);
        index_token *it = init_index_token();
        int32_t docs = 0;
        for (document_o *cur = d != nullptr ? c->slots.firstDoc(c, d) : nullptr; cur != nullptr && it != nullptr;
             cur = c->slots.nextDoc(c, d), docs++)
            for (index_token *t = cur->slots.first_token(cur, it); t != nullptr; t = cur->slots.next_token(cur, it))
                if (t->field != docs)
                    __builtin_trap();
        if (d != nullptr && it != nullptr && docs != fc->nb_files)
            __builtin_trap();
        rm_index_token(it);
        if (d != nullptr)
            c->slots.rmDocO(c, d);
        c->slots.rmO(c, 0);
    } else {
        rm_tokenizer_o(tk, 0);
    }
    set_qv_diag_sink(previous);
    return 0;
}

QV_FUZZ_SEEDS(file_collection_list)
{
    sink.add("a\n\nb\r\nd\nmissing\n*\n");
    sink.add("b\na\na");
    sink.add("");
}
