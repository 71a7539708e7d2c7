// The rule-based stemmer's readers: a stored record (the first byte 0) or an operator file
// (any other first byte) from the rest, then words stemmed with what was read, compiled too.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "qvmrph/mdic/mdic_alg_stemmer.h"
#include "qvstd/d_string.h"

using qv_fuzz::MemFile;

namespace {

// Returns the stored form of a text configuration, going through a temporary file because the
// writer needs a stream. The result is empty when the configuration is refused, the file cannot be
// opened or the write fails.
std::string record_bytes(const char *config, bool compile)
{
    MemFile in(reinterpret_cast<const uint8_t *>(config), std::string(config).size());
    mdic_alg *alg = read_config_mdic_alg(in.get());
    std::string bytes;
    if (alg == nullptr)
        return bytes;
    if (compile)
        compile_mdic_alg(alg);
    FILE *out = tmpfile();
    if (out != nullptr) {
        // The stream stands at its end after the write, so without the rewind the loop would read
        // nothing.
        if (write_mdic_alg(out, alg) == 1 && fseek(out, 0, SEEK_SET) == 0)
            for (int c = fgetc(out); c != EOF; c = fgetc(out))
                bytes += static_cast<char>(c);
        fclose(out);
    }
    rm_mdic_alg(alg, 0);
    return bytes;
}

const char kConfig[] = "PREF:un\nSUF:ing\nSUF:ies,y\nPREF:re,de\nSUF:ness\n";

}  // namespace

QV_FUZZ_TARGET(mdic_alg_stemmer)
{
    qv_fuzz::quiet_errors();
    if (size == 0)
        return 0;
    // The size check above makes data[0] readable; an input of one byte gives an empty stream.
    MemFile in(data + 1, size - 1);
    mdic_alg *alg = data[0] == 0 ? read_mdic_alg(in.get()) : read_config_mdic_alg(in.get());
    if (alg == nullptr)
        return 0;
    d_string *out = init_d_string(16);
    mdic_alg_engine *engine = init_mdic_alg_engine();
    // The first round stems with the rules as read, the second after compiling them. A record that
    // was stored compiled gets one round.
    for (int round = 0; round < 2; round++) {
        for (const char *word : {"", "u", "unhappiness", "rebuilding", "ponies", "sing"})
            (void)stem_mdic_alg(out, word, alg, engine);
        if (alg->compiled != 0 || compile_mdic_alg(alg) == 0)
            break;
    }
    rm_mdic_alg_engine(engine, 0);
    free_d_string(out);
    rm_mdic_alg(alg, 0);
    return 0;
}

QV_FUZZ_SEEDS(mdic_alg_stemmer)
{
    // The zero byte is built by count, since a "\0" literal would convert to an empty string and
    // lose the selector.
    sink.add(std::string(1, '\0') + record_bytes(kConfig, false));
    sink.add(std::string(1, '\0') + record_bytes(kConfig, true));
    sink.add(std::string(1, '\1') + kConfig + "noise\nSUF:a,b,c\n");
}
