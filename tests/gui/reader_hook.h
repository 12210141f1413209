// The focus events the reader hook saw, in a block both processes map.
#pragma once
#include <windows.h>

inline constexpr wchar_t k_reader_events_name[] = L"Local\\WelvoTestReaderEvents";
inline constexpr unsigned k_reader_events_max = 256;

struct reader_event_seen {
    LONG hwnd, object, child;
};
struct reader_events {
    volatile LONG count;
    reader_event_seen event[k_reader_events_max];
};
