// Shared pieces of the fuzz targets: the quiet error regime and the ways input reaches a reader.
#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "qvfs/core/fso.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvuni/u_tokenizer.h"

namespace qv_fuzz {

bool verbose()
{
    // Read from the environment on each call. Only the first character decides: unset, empty, "0"
    // and "01" all mean quiet, "1" or "yes" mean verbose.
    const char *value = getenv("QV_FUZZ_VERBOSE");
    return value != nullptr && *value != '\0' && *value != '0';
}

StdoutAway::StdoutAway()
{
    // Text still buffered from before the scope must leave through the old descriptor, or it would
    // come out at the new destination.
    fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    const int away = verbose() ? dup(STDERR_FILENO) : open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (away >= 0) {
        dup2(away, STDOUT_FILENO);
        close(away);
    }
}

StdoutAway::~StdoutAway()
{
    // The mirror of the constructor's flush: output buffered during the scope goes out before
    // descriptor 1 is put back.
    fflush(stdout);
    if (saved_ >= 0) {
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }
}

void quiet_errors()
{
    // The initialiser of a function-local static runs once, so verbose() is asked at the first
    // call and a later change of the variable leaves these handlers as they are.
    static const bool installed = [] {
        // QV_FUZZ_VERBOSE=1 shows what the readers raise (to see why an input is refused).
        if (verbose())
            set_pcatch([](uint32_t code, const char *text) { fprintf(stderr, "raised (%u): %s\n", code, text); });
        else
            set_silent_pcatch();
        set_pmemcatch([](uint32_t, const char *) {});
        return true;
    }();
    (void)installed;
}

void read_fso_slot(FILE *in, fso *f, int32_t expected_tag, const std::function<void(fso *)> &use)
{
    if (f == nullptr)
        return;
    int32_t tag = 0;
    // The order matters: the tag is consumed first, and the body is read only when the tag
    // matches. Input too short for a tag also ends in the else branch.
    if (qv_try_read_int32_t(in, &tag) && tag == expected_tag && f->slots.read(f, in)) {
        use(f);
        f->slots.rmO(f, 0);
    } else {
        f->slots.freeSurface(f);
    }
}

MemFile::MemFile(const uint8_t *data, size_t size)
{
    if (size == 0) {
        file_ = tmpfile();
        return;
    }
    // fmemopen reads the buffer in place; a copy keeps the fuzzer's bytes const.
    copy_.assign(data, data + size);
    // The stream points into copy_, so copy_ must stay unchanged while it is open. The destructor
    // body closes the stream before the members are destroyed.
    file_ = fmemopen(copy_.data(), copy_.size(), "rb");
}

MemFile::~MemFile()
{
    if (file_ != nullptr)
        p_fclose(file_);   // readers may have registered the stream for cookies
}

TempFile::TempFile(const uint8_t *data, size_t size, const char *suffix)
{
    const char *dir = getenv("TMPDIR");
    std::string pattern = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/qvfuzz.XXXXXX" + suffix;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkstemps rewrites the six X in place, hence the writable, 0-terminated copy, and needs the
    // suffix length to find them. On failure path_ stays empty, so ok() is false and nothing is
    // unlinked.
    const int descriptor = mkstemps(name.data(), static_cast<int>(strlen(suffix)));
    if (descriptor < 0)
        return;
    size_t done = 0;
    while (done < size) {
        // write may take fewer bytes than asked, so each round resumes at done.
        const ssize_t n = write(descriptor, data + done, size - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    close(descriptor);
    path_ = name.data();
}

TempFile::~TempFile()
{
    if (!path_.empty())
        unlink(path_.c_str());
}

void read_u_tokenizer(const Selected &s, const std::function<u_tokenizer_o *(FILE *)> &from_stream,
                      const std::function<u_tokenizer_o *(const char *)> &from_path, const std::u16string &text,
                      const std::function<void(u_tokenizer_o *, const uint16_t *, size_t)> &use)
{
    u_tokenizer_o *tokenizer = read_stream_or_file(s, from_stream, from_path);
    if (tokenizer != nullptr) {
        if (FILE *sink = fopen("/dev/null", "w"); sink != nullptr) {
            if (tokenizer->slots.write != nullptr)
                tokenizer->slots.write(sink, tokenizer);
            p_fclose(sink);
        }
        use(tokenizer, reinterpret_cast<const uint16_t *>(text.c_str()), text.size());
    }
    rm_u_tokenizer_o(tokenizer, 0);
}

void walk_u_tokens(u_tokenizer_o *tokenizer, const uint16_t *text)
{
    utoken *token = get_token_u_tokenizer_o(tokenizer);
    if (token == nullptr)
        return;
    // One token object serves the whole walk; t only signals the end by being null, and token is
    // what gets removed.
    for (utoken *t = first_token_u_tokenizer_o(tokenizer, token, text); t != nullptr;
         t = next_token_u_tokenizer_o(tokenizer, token, text))
        (void)get_info_buff_utoken(t);
    rm_token_u_tokenizer_o(tokenizer, token, 0);
}

std::string bytes_written(const std::function<bool(FILE *)> &write)
{
    FILE *file = tmpfile();
    if (file == nullptr)
        return std::string();
    std::string bytes;
    // A writer that reports failure yields an empty string, and whatever it had already written is
    // dropped.
    if (write(file)) {
        fflush(file);
        rewind(file);
        char buffer[65536];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, file)) > 0;)
            bytes.append(buffer, n);
    }
    p_fclose(file);   // writers may have registered the stream for cookies
    return bytes;
}

std::string file_written(const std::function<bool(const char *)> &write)
{
    // Null data is fine with size 0, as the write loop never runs. The file exists only until this
    // scope ends, so its bytes are read before the return.
    TempFile file(nullptr, 0);
    if (!file.ok() || !write(file.path()))
        return std::string();
    return read_file_bytes(file.path());
}

std::string selected(unsigned which, const std::string &bytes)
{
    // The inverse of select_reader: selected(1, "ab") gives the bytes 1, 'a', 'b', and with two
    // readers 1 % 2 picks reader 1 again. which must stay below the target's reader count to come
    // back unchanged.
    return std::string(1, static_cast<char>(which)) + bytes;
}

}  // namespace qv_fuzz
