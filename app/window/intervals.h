#pragma once

// Waits of the window that suit a person and a real network but would make a
// test sit still: a test of a server that never answers sets a short one.

namespace intervals {

inline int download_stall = 8000;

} // namespace intervals

// How long a download may receive nothing before it gives up, in
// milliseconds; each byte that arrives starts the wait again.
inline int download_stall_ms()
{
    return intervals::download_stall;
}

inline void set_download_stall_ms(int ms)
{
    intervals::download_stall = ms;
}
