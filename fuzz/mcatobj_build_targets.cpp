// Categoriser configurations from outside text, with a weights file, a macro file and a
// metadata file cut from the same input at lines "%%": a built categoriser must keep one rule per category,
// hold its weights tables when it says so, and pass its own reader when written and read
// back. Seeds are small configurations with weights, macros and descriptions.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "mcat_build_fuzz_dir.h"
#include "qvstd/d_strings.h"
#include "qvtcat/mcatobj/mcatobj.h"
#include "qvtcat/mcatobj/mcatobj_build.h"
#include "qvtcat/mcatobj/mcatobj_file.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"

namespace {

constexpr char kPartSeparator[] = "\n%%\n";

const char *const kInputs[] = {
    "12:Cars:\"auto\",\"sedan\"\n7:Fruit:(OR,\"apple\",\"pear\")\n%%\n2:0.5\nCars:1:2:0.3:1\nFruit:0.5\n",
    "12:Cars:\"auto\"\n7:Fruit:\"pear\"\n%%\n%%\n%%\nCars:fast ones\nFruit\nNobody:x\n:\n",
    "1:A:\"x\"\n1:A:MIN_2,\"a\",\"b\",\"c\"\n2:B:(AND,_tmac:\"@A\",_tmac:\"@Extra\")\n%%\n1.5\n%%\nExtra\t0\n",
    "5:A:\"x\"\n5:B:\"y\"\n6:Sales__QV_COLON__Europe:-\"bad\"\n6:Sales__QV_COLON__Europe:\"good\"\n%%\n"
    "1\nSales__QV_COLON__Europe:3:1\n",
    "3:T:(OR,\"zqxTHRESHOLDzqx\")\n4:Bad:(AND,_tmac:\"@Nowhere\n:::\nx:y:z\n%%\n\n%%\n\t\n",
};


// The next part of the input, up to a separator line or the end.
std::string next_part(const std::string &input, size_t *at)
{
    if (*at > input.size())
        return "";
    const size_t end = input.find(kPartSeparator, *at);
    const size_t stop = end == std::string::npos ? input.size() : end;
    std::string part = input.substr(*at, stop - *at);
    *at = end == std::string::npos ? input.size() + 1 : end + sizeof kPartSeparator - 1;
    return part;
}

}  // namespace

QV_FUZZ_TARGET(mcatobj_build)
{
    qv_fuzz::quiet_errors();
    const std::string &dir = mcat_fuzz::build_work_dir();
    if (dir.empty())
        return 0;
    const std::string input = qv_fuzz::text_of(data, size);
    size_t at = 0;
    const std::string config = next_part(input, &at), weights = next_part(input, &at),
                      macros = next_part(input, &at), metadata = next_part(input, &at);
    qv_fuzz::TempFile config_file(reinterpret_cast<const uint8_t *>(config.data()), config.size(), ".cfg");
    if (!config_file.ok())
        return 0;
    const std::string weights_path = std::string(config_file.path()) + ".wt";
    const std::string macro_path = std::string(config_file.path()) + ".macros";
    const std::string metadata_path = std::string(config_file.path()) + ".desc";
    if (!qv_fuzz::write_file_bytes(weights_path, weights) || !qv_fuzz::write_file_bytes(macro_path, macros) ||
        !qv_fuzz::write_file_bytes(metadata_path, metadata)) {
        remove(weights_path.c_str());
        remove(macro_path.c_str());
        return 0;
    }
    // The fourth part is a metadata file, read as the categories' descriptions.
    d_strings *metadata_paths = init_d_strings(1), *metadata_names = init_d_strings(1);
    if (metadata_paths == nullptr || metadata_names == nullptr) {
        rm_d_strings(metadata_paths, 0);
        rm_d_strings(metadata_names, 0);
        remove(weights_path.c_str());
        remove(macro_path.c_str());
        remove(metadata_path.c_str());
        return 0;
    }
    d_strings_add_str(metadata_paths, metadata_path.c_str());
    d_strings_add_str(metadata_names, "Description");
    const std::string tokenizer = dir + "/words.tkzo";
    mcatobj_build_options options;
    options.config_path = config_file.path();
    options.tokenizer_path = tokenizer.c_str();
    options.keep_rule_texts = 1;
    options.macro_path = macro_path.c_str();
    options.log_directory = dir.c_str();
    options.metadata_paths = metadata_paths;
    options.metadata_names = metadata_names;
    options.nb_metadata = 1;
    mcatobj *obj = build_from_config_mcatobj(options);
    rm_d_strings(metadata_paths, 0);
    rm_d_strings(metadata_names, 0);
    remove(weights_path.c_str());
    remove(macro_path.c_str());
    remove(metadata_path.c_str());
    if (obj == nullptr)
        return 0;
    if (obj->rules == nullptr || obj->rules->nb_rules != obj->nb_rules || obj->nb_categories != obj->nb_rules ||
        (obj->has_weights != 0 && (obj->category_bias == nullptr || obj->relevancy_factor == nullptr)) ||
        (obj->has_cutoffs != 0 && obj->category_cutoff == nullptr))
        abort();   // the categoriser disagrees with itself
    if (FILE *file = tmpfile(); file != nullptr) {
        if (write_mcatobj(file, obj) == 1) {
            rewind(file);
            mcatobj *back = read_mcatobj(file);
            if (back == nullptr)
                abort();   // the build made what its own reader refuses
            rm_mcatobj(back, 0);
        }
        fclose(file);
    }
    rm_mcatobj(obj, 0);
    return 0;
}

QV_FUZZ_SEEDS(mcatobj_build)
{
    for (const char *text : kInputs)
        sink.add(text);
}
