#pragma once

// Puts a filter in front of std::cout and std::cerr for the rest of the process: every text
// written to either is freed of the secrets the process holds (WcomSecretMask::maskHeld)
// before it reaches the stream's own buffer. Lines are masked whole; a flush writes out
// what is pending. Called once at start-up, before other threads write; a second call does
// nothing. Writes of several threads are serialised by the filter.
class WcomMaskedStreams {
public:
    static void install();
};
