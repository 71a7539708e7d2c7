// Reply sentences of the example dialogue: the aircraft's answer to a command code and its
// numeric arguments, and the greeting replies that move the conversation on.
#include <cmath>
#include <cstdio>
#include <string>

#include "qvix/client/nli/nli.h"
#include "qvstd/d_string.h"

namespace {

// Truncated toward zero; a value no int32 holds (or not a number) matches no case.
int64_t whole(double v)
{
    if (!(v > -2147483648.0 && v < 2147483648.0))
        return INT64_MIN;
    return static_cast<int64_t>(v);
}

std::string location_name(double value)
{
    const int64_t code = whole(value);
    const char *names[] = {"Alpha", "Bravo", "Charlie"};
    const int64_t place = code / 100, num = code % 100;
    if (code >= 100 && place <= 3 && num <= 3)
        return num == 0 ? names[place - 1] : std::string(names[place - 1]) + " " + std::to_string(num);
    return "Unknown";
}

std::string real(double v)
{
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%f", v);
    return buffer;
}

}  // namespace

int get_sentence_nli_command(d_string *text, int32_t code, int32_t nb_args, const double *args, int32_t *conv)
{
    if (text == nullptr)
        return 1;
    // Only the first eight are looked at; a case whose arguments are missing changes nothing.
    const int32_t given = args == nullptr || nb_args < 0 ? 0 : (nb_args > NLI_NB_ARGUMENTS ? NLI_NB_ARGUMENTS : nb_args);
    auto has = [given](int32_t k) { return k < given; };
    std::string reply;
    switch (code) {
    case 102:
        if (has(0) && whole(args[0]) == 106 && has(1))
            reply = "Roger.  Acknowledge task information -- proceeding to location " + location_name(args[1]) + ".";
        else if (has(0) && whole(args[0]) == 105)
            reply = "Roger.  Acknowledge task inforamtion -- returning to UAV storage location.";
        break;
    case 107:
        if (has(1))
            reply = "Completed transit task.  Entering location " + location_name(args[1]) + " to perform pre-defined task.";
        break;
    case 108:
        if (has(6) && whole(args[6]) == 0)
            reply = "Unknown threat identified in location " + real(args[2]) + ", " + real(args[3]) + ".  Please advise.";
        else if (has(6) && whole(args[6]) == 1)
            reply = "Target identified at location " + real(args[2]) + ", " + real(args[3]) +
                    ".  Sending image of target.  Please advise.";
        break;
    case 109:
        if (has(0))
            reply = "Image file number " + real(args[0]);
        break;
    case 111:
        if (has(6) && whole(args[0]) == 11)
            reply = "Current status: " + real(args[6]) + " mins from location " + location_name(args[5]) + ", sir.";
        else if (has(6) && whole(args[0]) == 1)
            reply = real(args[6]) + " mins to task location.";
        break;
    default:
        if (conv != nullptr && *conv == 0) {
            reply = "Parent, this is UAV 1.";
            *conv = 1;
        } else if (conv != nullptr && *conv == 1) {
            reply = "Go ahead, Parent.";
            *conv = 2;
        }
        break;
    }
    if (!reply.empty())
        strcpy_d_string(text, reply.c_str());
    return 1;
}
