#include "qvidx/bundle_collection/db_cmd_text.h"

bool is_marker_like_db_cmd_text(std::string_view line)
{
    const size_t bare = line.find_first_not_of('\\');
    if (bare == std::string_view::npos)
        return false;
    line.remove_prefix(bare);
    return line.starts_with("DB_") || line.starts_with("IPDB_");
}

int escape_line_db_cmd_text(d_string *out, std::string_view line)
{
    if (is_marker_like_db_cmd_text(line) && !memcat_d_string(out, "\\", 1))
        return 0;
    return line.empty() || memcat_d_string(out, line.data(), line.size());
}

std::string_view unescape_line_db_cmd_text(std::string_view line)
{
    if (line.size() > 1 && line[0] == '\\' && is_marker_like_db_cmd_text(line.substr(1)))
        line.remove_prefix(1);
    return line;
}
