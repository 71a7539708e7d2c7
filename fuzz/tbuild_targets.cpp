// Fuzz targets of the Thai dictionary builder: the length check over a numbered 16-bit list,
// seeded by the numbered list the builder writes, and the whole UTF-8 builder over a word
// list and a template list (split at the first NUL byte), whose output must load.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvcjk/thai/thai_build.h"
#include "qvcjk/thai/thai_utkzo.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/file_cookies.h"
#include "qvstd/temp_files.h"

namespace {

const char kWords[] = "ผม\nสวัสดี\nครับ\nกขคงจ\n";
const char kTemplates[] = "ซฌ/ญฎฏ\nกข/คงจ\nภาษา/ไทย\n";

std::string read_all(const std::string &path)
{
    std::string bytes;
    if (FILE *f = fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.append(buffer, n);
        p_fclose(f);
    }
    return bytes;
}

void write_all(const std::string &path, const char *data, size_t size)
{
    if (FILE *f = fopen(path.c_str(), "wb")) {
        fwrite(data, 1, size, f);
        p_fclose(f);
    }
}

// Builds from the lists in a fresh private directory; the working directory's numbered
// list ("" when the build failed) and whether the output loads.
std::string build_in_private_dir(const std::string &words, const std::string &templates, bool *loads)
{
    *loads = false;
    d_string *name = init_d_string(64);
    const char *made = name != nullptr ? qv_tempdir_in(nullptr, name) : nullptr;
    const std::string dir = made != nullptr ? made : "";
    free_d_string(name);
    if (dir.empty())
        return "";
    write_all(dir + "/words.txt", words.data(), words.size());
    write_all(dir + "/templ.txt", templates.data(), templates.size());
    write_all(dir + "/punc.txt", "\xE0\xB8\xAF\n", 4);
    const std::string out = dir + "/thai.utkzo";
    std::string numbered;
    if (build_utf8_thai_utkzo(out.c_str(), (dir + "/words.txt").c_str(), (dir + "/punc.txt").c_str(),
                              (dir + "/templ.txt").c_str(), dir.c_str(), nullptr) == 1) {
        numbered = read_all(dir + "/pre-dicnum.txt");
        if (FILE *f = fopen(out.c_str(), "rb")) {
            int32_t tag = 0;
            thai_utkzo *tk = qv_try_read_int32_t(f, &tag) == 1 ? read_thai_utkzo(f) : nullptr;
            *loads = tk != nullptr;
            if (tk != nullptr)
                rm_thai_utkzo(tk, 0);
            p_fclose(f);
        }
    }
    qv_remove_tempdir(dir.c_str());
    return numbered;
}

}  // namespace

QV_FUZZ_TARGET(thai_dicnum_lines)
{
    qv_fuzz::quiet_errors();
    d_strings *infos = init_d_strings(4);
    if (infos == nullptr)
        return 0;
    // Infos of the forms the builder numbers, and a damaged one.
    for (const char *info : {"2/3", "2", "6", "4", "5", "3/4", "1/x"})
        d_strings_add_str(infos, info);
    FILE *in = tmpfile();
    FILE *out = fopen("/dev/null", "wb");
    if (in != nullptr && out != nullptr && fwrite(data, 1, size, in) == size) {
        rewind(in);
        check_lengths_thai_build(in, out, infos);
    }
    if (in != nullptr)
        p_fclose(in);
    if (out != nullptr)
        p_fclose(out);
    rm_d_strings(infos, 0);
    return 0;
}

QV_FUZZ_SEEDS(thai_dicnum_lines)
{
    qv_fuzz::quiet_errors();
    bool loads = false;
    const std::string numbered = build_in_private_dir(kWords, kTemplates, &loads);
    if (!numbered.empty())
        sink.add(numbered);
}

QV_FUZZ_TARGET(thai_build_lists)
{
    qv_fuzz::quiet_errors();
    const char *bytes = reinterpret_cast<const char *>(data);
    const char *nul = static_cast<const char *>(memchr(bytes, 0, size));
    const size_t cut = nul != nullptr ? static_cast<size_t>(nul - bytes) : size;
    const std::string words(bytes, cut);
    const std::string templates = nul != nullptr ? std::string(nul + 1, size - cut - 1) : std::string();
    bool loads = false;
    // A build that reports success must have written a tokenizer its reader takes.
    if (!build_in_private_dir(words, templates, &loads).empty() && !loads)
        abort();
    return 0;
}

QV_FUZZ_SEEDS(thai_build_lists)
{
    std::string seed(kWords);
    seed.push_back('\0');
    seed += kTemplates;
    sink.add(seed);
    // Empty parts and a "/" inside a character's bytes.
    static const char kCut[] = "ผม\n\0/กข//คง/\nกข/\xE0\xB8/\x84\n";
    sink.add(std::string(kCut, sizeof kCut - 1));
}
