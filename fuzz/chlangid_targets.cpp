// Readers of the identification model's stored forms: its record, its memory image mapped
// from a file, its configuration text, and the CJK detection information's record. What a
// reader accepts is written again (and imaged), so a part it let in half-built would show.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qvcharlang/chlangid/chlangid.h"
#include "qvcharlang/chlangid/chlangid_serialized.h"
#include "qvcjk/cjkencoding/cjk_dtcinfo.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvltk/lang_tokenizer.h"
#include "qvltk/language_id/language_id.h"
#include "qvltk/tests/language_id_words.h"
#include "qvltk/qvltk_kinds.h"
#include "qvmemd/mem.h"
#include "qvstd/file_cookies.h"
#include "qvstd/html_text.h"
#include "qvstd/mem_image.h"
#include "qvstd/qv_diag.h"
#include "zade/hash_string.h"
#include "zade/japanese_encoding/cjklang.h"
#include "zade/static_hash_string.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

namespace {

// Loaders report the part files they miss: keep the sink quiet while a configuration loads.
class QuietDiagnostics {
  public:
    QuietDiagnostics() : previous_(get_qv_diag_sink())
    {
        if (!qv_fuzz::verbose())
            set_qv_diag_sink([](uint32_t, const char *, size_t) {});
    }
    ~QuietDiagnostics() { set_qv_diag_sink(previous_); }
    QuietDiagnostics(const QuietDiagnostics &) = delete;
    QuietDiagnostics &operator=(const QuietDiagnostics &) = delete;

  private:
    qv_diag_sink previous_;
};

void write_to_null(const chlangid *model)
{
    FILE *sink = fopen("/dev/null", "w");
    if (sink != nullptr) {
        write_chlangid(sink, model);
        p_fclose(sink);   // a lexer is written through the stream's cookies
    }
}

// A small model: a two-language identifier, a character-class tokenizer, the byte tables;
// with_lexer adds a language tokenizer, whose lexer goes through the stream's cookies.
chlangid *sample_model(bool with_lexer = false)
{
    register_qvltk_kinds();
    chlangid *model = init_chlangid();
    if (model == nullptr)
        return nullptr;
    model->eulid = lid_words::build_identifier({{2, {"the", "and", "of"}}, {3, {"le", "et", "the"}}});
    model->tokenizer = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-z]"));
    if (with_lexer)
        model->utf8_tokenizer = lang_tokenizer_to_tokenizer_o(init_lang_tokenizer(2, nullptr));
    model->eu_char = create_eu_char();
    model->control_char = create_control_char();
    return model;
}

// The folder of the part files a fuzzed configuration may name, made at first use and
// removed at exit (a plain buffer: it outlives the static strings).
char parts_folder_name[64];

const char *parts_folder()
{
    static const bool made = [] {
        char pattern[] = "/tmp/qvfuzz_chlangid.XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return false;
        snprintf(parts_folder_name, sizeof parts_folder_name, "%s", pattern);
        chlangid *model = sample_model();
        if (model != nullptr) {
            save_language_id((std::string(pattern) + "/lid").c_str(), model->eulid);
            save_tokenizer_o((std::string(pattern) + "/tk").c_str(), model->tokenizer);
            rm_chlangid(model, 0);
        }
        atexit([] {
            char path[96];
            for (const char *name : {"/lid", "/tk", "/cfg"}) {
                snprintf(path, sizeof path, "%s%s", parts_folder_name, name);
                remove(path);
            }
            rmdir(parts_folder_name);
        });
        return true;
    }();
    return made ? parts_folder_name : nullptr;
}

}  // namespace

QV_FUZZ_TARGET(chlangid_record)
{
    register_qvltk_kinds();
    MemFile in(data, size);
    chlangid *model = read_chlangid(in.get());
    if (model != nullptr) {
        write_to_null(model);
        if (const uint64_t bytes = mem_chlangid(model); bytes != 0) {
            std::vector<uint64_t> image(bytes / 8 + 1, 0);
            if (serialize_chlangid(image.data(), model) == bytes) {
                chlangid *back = deserialize_chlangid(image.data(), bytes, nullptr);
                rm_offset_chlangid(back);
            }
        }
        rm_chlangid(model, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(chlangid_record)
{
    for (bool with_lexer : {false, true}) {
        chlangid *model = sample_model(with_lexer);
        if (model == nullptr)
            return;
        sink.add(bytes_written([&](FILE *f) { return write_chlangid(f, model) == 1; }));
        rm_chlangid(model, 0);
    }
}

// The image mapped from a file (stored places are file offsets).
QV_FUZZ_TARGET(chlangid_image)
{
    register_qvltk_kinds();
    return qv_fuzz::read_mapped_image(data, size, 1, [&](unsigned, void *map, const image_extent *extent) {
        if (chlangid *model = offset_pointers_chlangid_with_plmr(static_cast<const chlangid *>(map), extent, nullptr)) {
            write_to_null(model);
            rm_offset_chlangid(model);
        }
    });
}

QV_FUZZ_SEEDS(chlangid_image)
{
    for (bool with_lexer : {false, true}) {
        chlangid *model = sample_model(with_lexer);
        if (model == nullptr)
            return;
        sink.add(std::string(1, '\0') +
                 bytes_written([&](FILE *f) { return serialize_to_file_chlangid(f, model) > 0; }));
        rm_chlangid(model, 0);
    }
}

// Configuration text. Values may name only files of the parts folder: a value is taken as a
// name there, and one that climbs out of it is dropped, so no input reaches a device or a
// file of the machine.
QV_FUZZ_TARGET(chlangid_config)
{
    register_qvltk_kinds();
    const char *folder_name = parts_folder();
    if (folder_name == nullptr)
        return 0;
    const std::string folder = folder_name;
    std::string text, line;
    const std::string input = qv_fuzz::text_of(data, size);
    for (size_t at = 0; at <= input.size(); at++) {
        if (at < input.size() && input[at] != '\n') {
            line += input[at];
            continue;
        }
        const size_t colon = line.find(':');
        if (colon != std::string::npos && line.find("..") == std::string::npos &&
            line.find('\0') == std::string::npos)
            text += line.substr(0, colon + 1) + folder + "/" + line.substr(colon + 1) + "\n";
        line.clear();
    }
    const std::string path = folder + "/cfg";
    FILE *out = fopen(path.c_str(), "wb");
    if (out == nullptr)
        return 0;
    fwrite(text.data(), 1, text.size(), out);
    fclose(out);
    QuietDiagnostics quiet;
    chlangid *model = load_config_chlangid(path.c_str());
    if (model != nullptr && model->eulid != nullptr)
        write_to_null(model);
    rm_chlangid(model, 0);
    return 0;
}

QV_FUZZ_SEEDS(chlangid_config)
{
    sink.add("# model\nEULID:lid\nTOKENIZER:tk\nUTF8_TOKENIZER:tk\n");
    sink.add("EULID:lid\nEULID:lid\nTOKENIZER:tk\nTOKENIZER:tk\nCHMAP:tk\nCJK:\nCASE_SEMANTIC:lid\nEUCJK:tk\n");
}

QV_FUZZ_TARGET(cjk_dtcinfo)
{
    MemFile in(data, size);
    cjk_dtcinfo *info = read_cjk_dtcinfo(in.get());
    if (info != nullptr) {
        FILE *sink = fopen("/dev/null", "w");
        if (sink != nullptr) {
            write_cjk_dtcinfo(sink, info);
            fclose(sink);
        }
    }
    rm_cjk_dtcinfo(info);
    return 0;
}

QV_FUZZ_SEEDS(cjk_dtcinfo)
{
    auto *info = static_cast<cjk_dtcinfo *>(qv_alloc0(sizeof(cjk_dtcinfo)));
    if (info == nullptr)
        return;
    info->tables = init_cjk_langmap_tab();
    hash_string *hash = init_hash_string(CJK_ESCAPE_HASH_SIZE, 0);
    if (hash != nullptr) {
        read_hash_escstr_bytes(hash, "1,$B\n2,$)C\n0,$)A\n", 17, "seed");
        info->escapes = hash_string_to_static_hash_string(hash);
        free_hash_string(hash);
    }
    if (info->tables != nullptr) {
        info->tables->lang_of_pair[0xB0][0xA1] = 6;
        sink.add(bytes_written([&](FILE *f) { return write_cjk_dtcinfo(f, info) == 1; }));
        static_hash_string *escapes = info->escapes;
        info->escapes = nullptr;
        sink.add(bytes_written([&](FILE *f) { return write_cjk_dtcinfo(f, info) == 1; }));
        info->escapes = escapes;
    }
    rm_cjk_dtcinfo(info);
}
