// Whole-file reads and staged writes of the workbench corpus, and the readable forms of a
// result file.
#include "qvkowa/workbench/wb_corpus_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "qvstd/d_string.h"
#include "qvstd/staged_file.h"
#include "qvtcat/lrt/lrt_transform.h"

int read_whole_file_lo(std::string *out, const char *path)
{
    out->clear();
    if (path == nullptr)
        return 0;
    // Non-blocking open: a FIFO among the documents must not wait for a writer forever. A
    // regular file reads the same either way.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return 0;
    }
    FILE *in = fdopen(fd, "rb");
    if (in == nullptr) {
        close(fd);
        return 0;
    }
    int ok = 1;
    char buffer[16384];
    while (ok) {
        const size_t n = fread(buffer, 1, sizeof buffer, in);
        out->append(buffer, n);
        if (n < sizeof buffer) {
            ok = ferror(in) == 0;
            break;
        }
    }
    fclose(in);
    if (!ok)
        out->clear();
    return ok;
}

int write_whole_file_lo(const std::string &path, const std::string &content)
{
    qv_staged_file out;
    // A generated name inside the corpus or build folder: whatever lies there is replaced,
    // never written through.
    if (!out.open(path.c_str(), qv_staged_file::node::replace))
        return 0;
    if (!content.empty() && fwrite(content.data(), 1, content.size(), out.stream()) != content.size()) {
        out.discard();
        return 0;
    }
    return out.place() ? 1 : 0;
}

int transform_lrt_forms_lo(std::string *xml, std::string *lrtc, const char *path)
{
    d_string *text = init_d_string(256);
    if (text == nullptr)
        return 0;
    // An unreadable file still has its forms: the transformations' one error line.
    transform_lrt_to_xml_string(text, path);
    xml->assign(get_buff_d_string(text), text->length);
    transform_lrt_to_lrtc_string(text, path);
    lrtc->assign(get_buff_d_string(text), text->length);
    free_d_string(text);
    return 1;
}
