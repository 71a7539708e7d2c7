// An owning FILE pointer: the stream is closed with fclose when the pointer goes, so every
// early return of a reader or writer closes what it opened. Streams registered for file
// cookies are closed with p_fclose instead (file_cookies.h) and do not belong here.
#pragma once

#include <cstdio>
#include <memory>

struct file_closer {
    void operator()(FILE *file) const
    {
        if (file != nullptr)
            fclose(file);
    }
};

using file_ptr = std::unique_ptr<FILE, file_closer>;
