// Category directories laid out from outside markup: sub-category lists, rule files, test
// benches and browse pages (with and without sub-sub-category lists) in a fresh directory.
// Nothing may appear beside the root but the markup and the keyword list, and every page
// must close the tables, rows and cells it opens. Seeds use both topic-line forms, links,
// identifiers that try to leave the root, and unclosed elements.
#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvtcat/tdir/tdir_html.h"
#include "qvtcat/tdir/tdir_layout.h"

namespace {

const char *const kInputs[] = {
    "<RDF>\n<Topic r:id=\"Top/Arts\">\n<Keywords>arts culture</Keywords>\n<Rules type=\"BOOLEAN\">\n"
    "(OR \"art\" \"culture\")\n</Rules>\n<Ratio p=\"30\"/>\n<narrow r:resource=\"Top/Arts/Music\"/>\n"
    "<narrow r:resource=\"Top/Arts/Dance_Shows\"/>\n<symbolic r:resource=\"Top/Shop/Music\"/>\n</Topic>\n"
    "<Topic r:id=\"Top/Arts/Music\">\n<narrow r:resource=\"Top/Arts/Music/Jazz\"/>\n<Testbench>\n"
    "http://example.org/music\n</Testbench>\n</Topic>\n<Topic r:id=\"Top/Arts/Music/Jazz\">\n</Topic>\n</RDF>\n",
    "<Topic r:id=\"Top/../../escape\">\n</Topic>\n<Topic r:id=\"/abs\">\n</Topic>\n"
    "<Topic r:id=\"Top/R&B_<Live>\">\n<narrow r:resource=\"Top/R&B/..\"/>\n</Topic>\n",
    "<Topic r:id=\"Top/Open\n<Rules type=\"BOOL\n<Keywords>never closed\n<Testbench>\nline\n",
};

int remove_entry(const char *path, const struct stat *, int, FTW *)
{
    remove(path);
    return 0;
}

size_t count_of(const std::string &text, const char *part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

int check_page(const char *path, const struct stat *, int type, FTW *at)
{
    if (type != FTW_F || std::strcmp(path + at->base, "index.html") != 0)
        return 0;
    std::string page;
    if (FILE *in = fopen(path, "rb")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, in)) > 0;)
            page.append(buffer, n);
        fclose(in);
    }
    for (const char *tag : {"table", "tr", "td", "font"}) {
        if (count_of(page, (std::string("<") + tag + ">").c_str()) + count_of(page, (std::string("<") + tag + " ").c_str()) !=
            count_of(page, (std::string("</") + tag + ">").c_str()))
            abort();   // a page leaves an element open or closes one it never opened
    }
    return 0;
}

}  // namespace

QV_FUZZ_TARGET(tdir_layout)
{
    qv_fuzz::quiet_errors();
    char pattern[] = "/tmp/qvfuzz-tdir.XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 0;
    const std::string parent = pattern;
    const std::string root = parent + "/root";
    const std::string markup = parent + "/markup";
    if (FILE *out = fopen(markup.c_str(), "wb")) {
        fwrite(data, 1, size, out);
        fclose(out);
    }
    const int previous = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (mkdir(root.c_str(), 0700) == 0 && previous >= 0 && chdir(parent.c_str()) == 0) {
        extract_subcats(root.c_str(), markup.c_str());
        build_rule_files(markup.c_str(), root.c_str());
        build_testbench_files(markup.c_str(), root.c_str());
        build_all_html(root.c_str(), markup.c_str());
        update_branch_html((root + "/Top").c_str(), 1);
        update_branch_html((root + "/Top/Arts").c_str(), 1);
        nftw(root.c_str(), check_page, 16, FTW_PHYS);
        // Only the root, the markup and the keyword list beside each other.
        for (const char *name : {"escape", "abs", "Top"}) {
            struct stat st {};
            if (lstat((parent + "/" + name).c_str(), &st) == 0)
                abort();   // a topic left the root
        }
        if (fchdir(previous) != 0)
            abort();
    }
    if (previous >= 0)
        close(previous);
    nftw(parent.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    return 0;
}

QV_FUZZ_SEEDS(tdir_layout)
{
    for (const char *text : kInputs)
        sink.add(text);
}
