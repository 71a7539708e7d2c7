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

int is_xml_text_lo(const char *text, size_t length)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *end = p + length;
    while (p < end) {
        const unsigned lead = *p++;
        if (lead < 0x80) {
            if (lead < 0x20 && lead != '\t' && lead != '\n' && lead != '\r')
                return 0;
            continue;
        }
        // Strict decoding: no overlong forms, no surrogates, nothing past U+10FFFF.
        unsigned code, follow;
        if (lead >= 0xc2 && lead <= 0xdf) {
            code = lead & 0x1f;
            follow = 1;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            code = lead & 0x0f;
            follow = 2;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            code = lead & 0x07;
            follow = 3;
        } else {
            return 0;
        }
        if (static_cast<size_t>(end - p) < follow)
            return 0;
        for (unsigned i = 0; i < follow; i++) {
            if ((p[i] & 0xc0) != 0x80)
                return 0;
            code = (code << 6) | (p[i] & 0x3f);
        }
        p += follow;
        static constexpr unsigned kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (code < kLeast[follow] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff) || code == 0xfffe ||
            code == 0xffff)
            return 0;
    }
    return 1;
}
