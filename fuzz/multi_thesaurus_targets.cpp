// Readers of the thesaurus table's configurations as outside text: the language list and the
// named configuration, read from a private folder that holds one thesaurus file and one
// user word file; names of files the folder lacks make the loaders fail. Whatever loads is
// looked up by language and by name.
#include <string>

#include "fuzz_support.h"
#include "sample_seeds.h"
#include "thesaurus_samples.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvthsrs/multi_thesaurus.h"
#include "qvthsrs/thesaurus.h"

using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;

namespace {

enum ConfigReader : unsigned { LANGUAGE_LIST, NAMED_CONFIG, CONFIG_READERS };

// The folder of the run: "th.bin" (a thesaurus file) and "user.txt"; null when it could not
// be made.
const qv_fuzz::SampleFolder *sample_folder()
{
    static const qv_fuzz::SampleFolder folder;
    static const bool filled = [] {
        if (!folder.ok())
            return false;
        qv_fuzz::register_thesaurus_kinds();
        static const char *const words[3] = {"peace", "war", "sea"};
        thesaurus *th = qv_fuzz::small_thesaurus("peace|piece,calm;war|conflict;sea|ocean,main;", "0\n17\n30\n", words);
        if (th == nullptr)
            return false;
        const std::string file = qv_fuzz::bytes_written(
            [&](FILE *f) { return write_file_type(f, 1, THESAURUS_TYPE) == 1 && write_thesaurus(f, th) == 1; });
        rm_thesaurus(th);
        return folder.write_text("th.bin", file) && folder.write_text("user.txt", "sky:air\nhead,one,two\n");
    }();
    return filled ? &folder : nullptr;
}

void use_multi_thesaurus(const multi_thesaurus *mt)
{
    d_string *out = init_d_string(16);
    for (uint32_t language : {0u, 2u, 3u, 5u, 306u})
        if (const thesaurus *th = get_thsrs_multi_thesaurus(mt, language))
            (void)lookup_word_thesaurus(out, "peace", th);
    for (const char *name : {"main", "en", "users", "", "a"})
        if (const thesaurus *th = get_thsrs_from_name_multi_thesaurus(mt, name))
            (void)lookup_word_thesaurus(out, "sky", th);
    free_d_string(out);
}

}  // namespace

QV_FUZZ_TARGET(multi_thesaurus_config)
{
    Selected s;
    if (!select_reader(data, size, CONFIG_READERS, &s))
        return 0;
    const std::string text = qv_fuzz::text_of(s.data, s.size);
    // Names with a folder would leave the private folder: devices and pipes could block.
    if (text.find_first_of("/\\") != std::string::npos)
        return 0;
    const qv_fuzz::SampleFolder *folder = sample_folder();
    if (folder == nullptr || !folder->write_text("in.cfg", text))
        return 0;
    const std::string path = folder->at("in.cfg");
    multi_thesaurus *mt = s.which == LANGUAGE_LIST ? load_txt_multi_thesaurus(path.c_str())
                                                   : load_config_multi_thesaurus(path.c_str());
    if (mt != nullptr) {
        use_multi_thesaurus(mt);
        rm_multi_thesaurus(mt, mt->owner);
    }
    return 0;
}

QV_FUZZ_SEEDS(multi_thesaurus_config)
{
    sink.add(selected(LANGUAGE_LIST, "# list\r\nen:th.bin,user.txt\r\nfr:,user.txt\nklingon:th.bin\nno colon\nde:\n"));
    sink.add(selected(LANGUAGE_LIST, "en:th.bin\nfr:missing.bin\n"));
    sink.add(selected(NAMED_CONFIG, "# named\n main : th.bin , USER=user.txt\r\nusers:USER=user.txt\nempty:\n:th.bin\n"));
    sink.add(selected(NAMED_CONFIG, "a: th.bin user.txt, USER=user.txt USER=missing.txt\n"));
}
