// Fuzz target of the pattern-file combinations: the bytes as a word file (plain, folded,
// phrase-matcher form), as an expression file and as a merged expression file. Whatever is
// built must be whole, and the working directory must be left empty. Seeds are the files
// the combination tests write.
#include <dirent.h>

#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "qvcl/classifier.h"
#include "qvcl/huf_hash_string.h"
#include "qvltk/fpat.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/temp_files.h"
#include "qvtcat/tx/tx_combine.h"
#include "zade/hash_string.h"

using qv_fuzz::Selected;
using qv_fuzz::TempFile;

namespace {

// The sample mixes sound and odd lines: york and York differ only in case, one condition never
// closes its brace, one line has no comma and the last has two.
const char kWords[] = "york,x\nball,__QVIF:{sport AND team}:game\nnet,__QVUNLESS:{fish}:web\nodd,__QVIF:{open\n"
                      "York,a\nNEW/YORK,n\nno comma here\nrome,r,s\n";
// The expressions overlap on purpose of coverage: 42 fits both [0-9]+ and 4[0-9], and x+ comes
// twice with different information. The lone parenthesis does not compile as a group.
const char kExpressions[] = "__REGEX__ any header text\na,b,comma\n[0-9]+,num\nx+,first\n4[0-9],forty\nx+,second\n"
                            "(,broken\nno comma\n";

void start()
{
    qv_fuzz::quiet_errors();
    set_trace_build_classifier(0);
    register_qvltk_kinds();
}

// A directory that cannot be opened counts as not empty, so the caller traps on it just as on a
// leftover file. The entries . and .. are skipped because readdir reports them even in an empty
// directory.
bool empty_dir(const char *path)
{
    DIR *d = opendir(path);
    if (d == nullptr)
        return false;
    bool empty = true;
    for (dirent *e = readdir(d); e != nullptr; e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            empty = false;
    closedir(d);
    return empty;
}

}  // namespace

QV_FUZZ_TARGET(tx_combine)
{
    start();
    Selected in{};
    if (!qv_fuzz::select_reader(data, size, 4, &in))
        return 0;
    TempFile file(in.data, in.size);
    d_string *name = init_d_string(64);
    d_strings *files = init_d_strings(2);
    hash_string *patterns = init_hash_string(4, 1);
    const char *dir = qv_tempdir(name);
    // An empty dir would turn the path built below into /rules.txt, at the root of the file
    // system.
    if (file.ok() && dir != nullptr && dir[0] != '\0' && files != nullptr && patterns != nullptr) {
        d_strings_add_str(files, file.path());
        add_elt_hash_string(patterns, file.path(), 3);
        const std::string rules = std::string(dir) + "/rules.txt";
        int32_t flag = 0;
        // Selectors 0 and 1 make the same call; only the next-to-last argument, the selector
        // itself, differs.
        if (in.which < 2) {
            const tx_combined c = combine_with_info_classifiers_from_files(
                &flag, dir, rules.c_str(), files, patterns, nullptr, nullptr, 1, static_cast<int>(in.which), 1);
            rm_classifier(c.cl, 0);
            rm_fpat(c.fp, 0);
            // The rules file has to go before the check below, which would otherwise find it and
            // trap.
            std::remove(rules.c_str());
        } else if (in.which == 2) {
            rm_fpat(combine_with_info_regex_from_files(dir, files, patterns, 1, 0), 0);
        } else {
            // Selector 3 reads the same input twice, first directly as an expression file, then
            // through the classifier combination.
            rm_fpat(build_simple_regex_fpat_tx_data(file.path(), 1), 0);
            rm_classifier(combine_classifiers_from_files(dir, files, 1), 0);
        }
        // This must run before the directory is removed, since empty_dir returns false for a
        // missing one.
        if (!empty_dir(dir))
            __builtin_trap();
        qv_remove_tempdir(dir);
    }
    rm_hash_string(patterns, 0);
    rm_d_strings(files, 0);
    free_d_string(name);
    return 0;
}

QV_FUZZ_SEEDS(tx_combine)
{
    start();
    // The count constructor keeps a zero selector as a real byte, where a literal "\0" taken as a
    // C string would add nothing.
    for (char which : {'\0', '\1', '\3'})
        sink.add(std::string(1, which) + kWords);
    for (char which : {'\2', '\3'})
        sink.add(std::string(1, which) + kExpressions);
}
