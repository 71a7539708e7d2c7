// Category directory result and related-item files from outside text: sorted categorisation
// results analysed under a scratch root (nothing may land outside it), related-items inputs
// grouped (every group closed) and ranked, and article elements and keyed lines read from documents. The
// first byte selects the reader; seeds are made by the writers of these files.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvstd/d_string.h"
#include "qvstd/temp_files.h"
#include "qvtcat/tdir/tdir_docs.h"
#include "qvtcat/tdir/tdir_related.h"

namespace {

constexpr unsigned kReaders = 4;

std::string read_all(FILE *f)
{
    std::string text;
    char chunk[4096];
    std::rewind(f);
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
        text.append(chunk, n);
    return text;
}

void analyse(const uint8_t *data, size_t size, int update)
{
    d_string *root = init_d_string(64);
    if (root == nullptr || qv_tempdir(root) == nullptr || get_buff_d_string(root)[0] == '\0') {
        free_d_string(root);
        return;
    }
    const std::string dir = get_buff_d_string(root);
    const std::string topic = dir + "/a";
    mkdir(topic.c_str(), 0700);
    qv_fuzz::MemFile in(data, size);
    if (in.get() != nullptr)
        analyze_categ_result(dir.c_str(), in.get(), update);
    // Only the one topic's list may have been written.
    if (unlink((topic + "/docs.txt").c_str()) != 0 && access((topic + "/docs.txt").c_str(), F_OK) == 0)
        abort();
    if (rmdir(topic.c_str()) != 0 || qv_remove_tempdir(dir.c_str()) != 0)
        abort();   // something else was left in the root
    free_d_string(root);
}

void group_and_rank(const uint8_t *data, size_t size)
{
    qv_fuzz::TempFile in(data, size);
    FILE *out = std::tmpfile();
    if (!in.ok() || out == nullptr) {
        if (out != nullptr)
            std::fclose(out);
        return;
    }
    if (build_related_to(out, in.path(), nullptr) == 1) {
        const std::string list = read_all(out);
        if (!list.empty() && list.size() >= 10 && list.compare(list.size() - 10, 10, "___END___\n") != 0)
            abort();   // the last group was not closed
        qv_fuzz::TextFile related(list);
        qv_fuzz::TextFile rule("_des:\"\"\n");
        const std::string topics = std::string(related.path()) + ".topics";
        create_topics(topics.c_str(), related.path(), rule.path());
        remove(topics.c_str());
    }
    std::fclose(out);
}

void rank(const uint8_t *data, size_t size)
{
    qv_fuzz::TempFile related(data, size);
    qv_fuzz::TextFile rule("x _des:\"t\" _des:\"\n");
    if (!related.ok())
        return;
    const std::string topics = std::string(related.path()) + ".topics";
    create_topics(topics.c_str(), related.path(), rule.path());
    remove(topics.c_str());
}

void article(const uint8_t *data, size_t size)
{
    qv_fuzz::TempFile doc(data, size);
    d_string *out = init_d_string(64);
    if (doc.ok() && out != nullptr) {
        get_info_from_doc(out, doc.path());
        qv_fuzz::MemFile lines(data, size);
        // Each keyed line is taken once: the reading ends with the input.
        size_t found = 0;
        while (lines.get() != nullptr && find_file_info(out, "<source>", lines.get()) == 1)
            if (++found > size)
                abort();
    }
    free_d_string(out);
}

}  // namespace

QV_FUZZ_TARGET(tdir_docs)
{
    qv_fuzz::quiet_errors();
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, kReaders, &s))
        return 0;
    switch (s.which) {
    case 0:
        analyse(s.data, s.size, (data[0] / kReaders) & 1);
        break;
    case 1:
        group_and_rank(s.data, s.size);
        break;
    case 2:
        rank(s.data, s.size);
        break;
    default:
        article(s.data, s.size);
        break;
    }
    return 0;
}

QV_FUZZ_SEEDS(tdir_docs)
{
    const std::string result = "a<FILENAME>/d/2.xml</FILENAME>\na<FILENAME>/d/1.xml</FILENAME>\n"
                               "../b<FILENAME>x</FILENAME>\nb<FILENAME>x</FILENAME>\nc<FILENAME>bad\n";
    sink.add(std::string(1, '\0') + result);
    sink.add(std::string(1, '\4') + result);
    const std::string input = "t1;a;b\nt1;a\n\n;x\nnone\nt2;;c;\n";
    sink.add(std::string(1, '\1') + input);
    // The ranking reader's seed is what the grouping writes.
    qv_fuzz::TextFile in(input);
    FILE *out = std::tmpfile();
    if (out != nullptr) {
        if (build_related_to(out, in.path(), nullptr) == 1)
            sink.add(std::string(1, '\2') + read_all(out));
        std::fclose(out);
    }
    sink.add(std::string(1, '\2') + "TOPIC:t\nx::99999999999999999999\nx::9223372036854775807\n___END___\n");
    sink.add(std::string(1, '\3') + "<source>AP</source><pubdate>1</pubdate>\n<section>W</section><abstract>x\n"
                                    "<headline>H</headline>\n");
}
