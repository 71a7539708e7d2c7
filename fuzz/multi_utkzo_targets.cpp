// Fuzz target of the multi-language Unicode tokenizer table's configuration file, read in a
// folder that holds a Korean tokenizer file and a character map, so that the lines of a seed
// load. What loads is asked for tokenizers by name and by language, then released.
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "sample_seeds.h"
#include "qvcjk/multi_utkzo/multi_utkzo.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/k_utkzo_support.h"
#include "qvcjk/u_tokenizer_file.h"
#include "qvcl/chmap.h"
#include "qvcl/tests/small_chmap.h"
#include "qvuni/u_tokenizer.h"

namespace {

// The files a configuration names, made once in a private folder for the process.
class Components : public qv_fuzz::SampleFolder {
  public:
    Components()
    {
        if (!ok())
            return;
        register_qvcjk_kinds();
        if (u_tokenizer_o *tk = k_utkzo_support::tokenizer_of(false)) {
            save_u_tokenizer_o(at("korean.utk").c_str(), tk);
            rm_u_tokenizer_o(tk, tk->owner);
        }
        if (chmap *map = qv_test::small_chmap()) {
            save_chmap(at("map.chm").c_str(), map);
            rm_chmap(map, map->top.owner);
        }
    }
};

const Components &components()
{
    static const Components made;
    return made;
}

}  // namespace

QV_FUZZ_TARGET(multi_utkzo_config)
{
    qv_fuzz::quiet_errors();
    const Components &parts = components();
    if (!parts.ok())
        return 0;
    const std::string text = qv_fuzz::text_of(data, size);
    // Device files never end: a line naming one is the operator's to avoid, not the loader's.
    for (const char *endless : {"/dev", "/proc", "/sys"})
        if (text.find(endless) != std::string::npos)
            return 0;
    parts.write_text("multi.cfg", text);
    multi_utkzo *table = load_config_multi_utkzo(parts.at("multi.cfg").c_str());
    if (table == nullptr)
        return 0;
    for (const char *name : {"ko", "KOREAN", "korean", "en", ""})
        (void)get_utkzo_from_name_multi_utkzo(table, name);
    (void)get_chmap_multi_utkzo(table);
    rm_multi_utkzo(table, table->owner);
    return 0;
}

QV_FUZZ_SEEDS(multi_utkzo_config)
{
    for (const char *text : {
             "# Korean twice\nko: korean.utk\nKOREAN : korean.utk, more\n",
             "  mine:korean.utk\n#x: korean.utk\nno colon\n",
             "ko: missing.utk\n",
             "CHMAP: map.chm\nko:korean.utk\n",   // a map path is taken as written, not beside the file
         })
        sink.add(text);
}
