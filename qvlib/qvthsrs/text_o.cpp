// text_o: the shell of the thesaurus texts, its reading switchboard and its tools.
#include "qvthsrs/text_o.h"

#include <cerrno>
#include <cstdlib>

#include <unistd.h>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvthsrs/hf_text.h"
#include "qvthsrs/hf_text_file.h"
#include "qvthsrs/kind_shell.h"

std::atomic<text_o_read_hook> external_read_text_o{nullptr};

// Set once at start-up, read by every reader after.
static std::atomic<int> hf_text_onfile_switch{0};

static const char unknown_object_type[] =
    "Unknown object type: the link between read_fsobject andfso->read might be missing. You should probably update "
    "thefunction read_fsobject";

text_o *init_text_o()
{
    // No constructor runs on this memory: the zeroed bytes themselves stand for no uses, no record
    // and empty slots.
    return static_cast<text_o *>(qv_alloc0(sizeof(text_o)));
}

void free_text_o_record(text_o *text)
{
    qv_free(text);
}

void rm_text_o(text_o *text)
{
    rm_kind_shell(text);
}

uint32_t get_ds_at_text_o(text_o *text, d_string *out, uint32_t position, uint32_t length)
{
    return call_kind_slot(text, &text_o_slots::getDsAt, out, position, length);
}

int hf_text_onfile()
{
    // Acquire pairs with the release store in set_hf_text_onfile, so a thread that sees 1 also
    // sees what was written before the switch was set.
    return hf_text_onfile_switch.load(std::memory_order_acquire);
}

void set_hf_text_onfile()
{
    hf_text_onfile_switch.store(1, std::memory_order_release);
}

text_o *read_internal_text_o(FILE *file, uint32_t tag)
{
    // The tags 302913 and 393843 are refused here as well: the on-file kind is reached through tag
    // 30293 and the switch, not through its own tag.
    if (tag != TEXT_O_HF_TEXT) {
        QV_RAISE(QV_ERR_ERROR, "%s", unknown_object_type);
        return nullptr;
    }
    return fill_kind_shell(hf_text_onfile() ? init_text_o_hf_text_file() : init_text_o_hf_text(), file);
}

text_o *read_text_o(FILE *file)
{
    return read_tagged_kind_shell(file, external_read_text_o, read_internal_text_o);
}

uint32_t read_at_text_o(int fd, int64_t offset, void *dest, uint32_t n)
{
    if (fd < 0 || offset < 0)
        return 0;
    auto *bytes = static_cast<unsigned char *>(dest);
    uint32_t got = 0;
    // A regular file reads short only at its end; other descriptors may read short anywhere.
    while (got < n) {
        // Each turn asks only for the rest: with n = 100 and 60 bytes got, the next call asks for
        // 40 at offset + 60.
        const ssize_t step = pread(fd, bytes + got, n - got, static_cast<off_t>(offset) + got);
        // An interrupted call moved no bytes, so the same range is asked for again.
        if (step < 0 && errno == EINTR)
            continue;
        // Zero is the end of the file, a negative step an error; bytes gathered before either
        // still count in the result.
        if (step <= 0)
            break;
        got += static_cast<uint32_t>(step);
    }
    return got;
}

void view_pos_from_file_text_o(FILE *out, FILE *in, uint32_t length, text_o *text)
{
    d_string *piece = init_d_string(length);
    if (piece == nullptr)
        return;
    line_reader lines(in);
    while (lines.next()) {
        const char *line = lines.text();
        // Testing the first character keeps out signs and leading blanks, which strtoul would
        // accept: "-5" would wrap to a huge value. "12abc" passes and reads position 12.
        if (*line < '0' || *line > '9')
            continue;
        const unsigned long position = strtoul(line, nullptr, 10);
        if (position > UINT32_MAX)
            continue;   // no text reaches there
        get_ds_at_text_o(text, piece, static_cast<uint32_t>(position), length);
        fprintf(out, "%s\n", get_buff_d_string(piece));
    }
    free_d_string(piece);
}

int save_text_o(const char *path)
{
    // Mode "wb" truncates, so an existing file at path loses its contents.
    FILE *file = fopen(path, "wb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "I can't open %s in write mode.", path);
        return 0;
    }
    // A failed close also gives 0, though the file may already exist by then.
    return p_fclose(file) == 0 ? 1 : 0;
}
