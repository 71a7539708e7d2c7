// _fetchd: the crawler program. The process's streams are handed to the library here.
#include <cstdio>

#include "qvcrawler/fetchd.h"

int main(int argc, char **argv)
{
    return fetchd_main(argc, argv, stdout, stderr);
}
