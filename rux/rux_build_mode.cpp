// The -build run mode: build, then keep what the build is for: the builder state of a
// chunk-only build, the index with its memory images, or the index without the documents
// the build marked deleted.
#include "rux_build_mode.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "qvix/rux.h"
#include "qvix/rux_build.h"
#include "qvix/rux_builder.h"
#include "qvix/rux_builder_state.h"
#include "qvix/rux_delete.h"
#include "qvix/rux_image.h"
#include "qvstd/binio.h"
#include "qvtkzo/tokenizer_file.h"
#include "zade/at_val.h"

namespace {

// The longest extension the mode puts after a prefix (".del.alph"), with room to spare.
constexpr size_t kLongestExtension = 16;

// The index files with the memory images the loader maps at level 2.
int save_with_images(const std::string &prefix, rux *index)
{
    if (save_rux(prefix.c_str(), index) != 0)
        return 1;
    if (create_mmapfile_rux(index, (prefix + ".sidx").c_str(), nullptr) != 1)
        return 1;
    const std::string tokenizer_path = prefix + ".tkzo";
    FILE *file = std::fopen(tokenizer_path.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "Error:  Cannot create the tokenizer file \"%s\".\n", tokenizer_path.c_str());
        return 1;
    }
    // With the tokenizer file's header, as every P.tkzo the loader reads.
    const int written = qv_write_int32_t(file, 1) && qv_write_int32_t(file, TOKENIZER_FILE_TYPE) &&
                        write_tokenizer_rux(index, file) == 1;
    if (p_fclose_rux(file) != 0 || !written) {
        std::fprintf(stderr, "Error:  Cannot write the tokenizer file \"%s\".\n", tokenizer_path.c_str());
        return 1;
    }
    return convert_to_mmapfile_rux_alph(prefix.c_str()) != 0 ? 0 : 1;
}

}  // namespace

int run_build_mode_rux(const at_val *options, rux_engine *engine)
{
    const char *prefix_option = get_info_value_at_val("-prefix", options);
    if (prefix_option != nullptr && std::strlen(prefix_option) + kLongestExtension >= RUX_PATH_MAX) {
        std::fprintf(stderr, "Error:  The index prefix is too long (at most %u bytes).\n",
                     static_cast<unsigned>(RUX_PATH_MAX - kLongestExtension - 1));
        return 1;
    }
    rux_builder *builder = make_rux_builder(nullptr, options);
    if (builder == nullptr)
        return 0;
    const std::string prefix = get_prefix_rux_builder(builder);
    rux *index = build_rux(builder, engine);
    int status = 0;
    if (builder->chunk_only != 0) {
        status = save_rux_builder(builder, (prefix + ".bdr").c_str()) == 0 ? 0 : 1;
        rm_rux(index, 0);
    } else if (index == nullptr) {
        status = 1;   // the build said why
    } else if (builder->mmap != 0) {
        // A mapped index is loaded as it is: no rewrite without deleted documents.
        status = save_with_images(prefix, index);
        rm_rux(index, 0);
    } else {
        status = save_rux(prefix.c_str(), index) != 0 ? 1 : 0;
        rm_rux(index, 0);
        if (status == 0 && builder->delete_marks_length != 0)
            status = rebuild_without_deleted_rux_builder(builder, prefix.c_str());
    }
    rm_rux_builder(builder, 0);
    return status;
}
