#pragma once
// System calls that a signal may interrupt are repeated until they end for another reason.
#include <cerrno>

template<class Call> auto retriedWhileInterrupted(Call call)
{
    decltype(call()) result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}
